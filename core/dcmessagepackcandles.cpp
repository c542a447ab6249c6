#include "dcmessagepack.h"

#include "dcmessagepackrecords.h"
#include "kucandlestore.h"
#include "kupaperlist.h"

using namespace dcMessagePackImpl;

void dcMessagePack::buildCandles(const msgpack_object& entry, HandOver* later)
{
    const Elements values = elementsOf(entry);
    if (values.size <= 2)
        return;
    QJsonObject message;
    message.insert(kuKeys::candle::updateType, toInt(values.at(2)));
    message.insert(kuKeys::candle::candles, records(candleLayout, values, 3, Owner{toInt(values.at(1)), QString()}));
    const int paperID = toInt(values.at(1));
    handOver(later, [this, paperID, message] { emit on_updateChart(paperID, QVariant(message)); });
}

void dcMessagePack::setCandleStore(std::unique_ptr<kuCandleStore> store)
{
    candleStore = std::move(store);
}

QVariant dcMessagePack::storeCandles(int paperID, kuMsgPackReader& reader)
{
    // Rows of one thread reuse the same memory from reply to reply.
    thread_local QVector<kuCandleStore::Candle> candles;
    const int width = candleLayout.width;
    // Candles of one run: their objects stay in the processor's cache while they are read.
    constexpr int runCandles = 128;
    int left = reader.listSize() / width;
    // Written in place and cut to the rows kept: no per-row append.
    candles.resize(left);
    kuCandleStore::Candle* out = candles.data();
    while (left > 0) {
        const kuMsgPackReader::Run run = reader.nextRun(qMin(left, runCandles) * width);
        const int n = run.size / width;
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i) {
            const msgpack_object* const v = run.ptr + i * width;
            kuCandleStore::Candle& c = *out;
            c.start = toULongLong(v[5]);
            c.timeFrame = toInt(v[6]);
            // Every figure of a candle is needed: one that is missing drops the candle.
            if (finiteFigure(v[0], &c.open) && finiteFigure(v[1], &c.close) && finiteFigure(v[2], &c.high) &&
                finiteFigure(v[3], &c.low) && finiteFigure(v[4], &c.volume) && isNumber(v[5]))
                ++out;
        }
        left -= n;
    }
    candles.resize(int(out - candles.data()));
    QString failure;
    int lost = 0;
    QVariant uncached;
    if (!candleStore->insert(paperID, candles, &failure, &lost)) {
        // The chart is drawn from what came. Shared: the next reply's rows go to memory of their own.
        uncached = QVariant::fromValue(candles);
        const auto paper = kuPaperList::instance()->paper(paperID);
        const QString name = paper ? paper->ticker() : QString::number(paperID);
        // Stays on the message bar until the trader closes it: the next chart asks again for what was not kept.
        emit on_errorMessage(
                (lost >= candles.size()
                         ? tr("История графика %1 не сохранена: %2. График построен по свечам, полученным с "
                              "сервера; при следующем открытии графика они будут запрошены снова.")
                         : tr("История графика %1 сохранена не полностью: %2. График построен по всем полученным "
                              "свечам; несохранённые будут запрошены у сервера при следующем открытии графика."))
                        .arg(name, failure),
                0);
    }
    if (size_t(candles.capacity()) * sizeof(kuCandleStore::Candle) > kuMsgPackReader::keptObjectBytes)
        candles = QVector<kuCandleStore::Candle>();
    return uncached;
}
