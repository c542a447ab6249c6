#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "dcmessagepackwarnings.h"
#include "kupaperlist.h"
#include "kurepeatedwarnings.h"

using namespace dcMessagePackImpl;

// Replies that are decoded on the decoding thread, in arrival order, and what each stream emits.

template <typename Job>
void dcMessagePack::enqueue(const QByteArray& hexData, const char* kind, Job job)
{
    QByteArray body = hexData;
    const qint64 size = body.size();
    qint64 queued = m_queuedBytes.load();
    bool admitted = false;
    while (queued + size <= maxQueuedBytes && !admitted)
        admitted = m_queuedBytes.compare_exchange_weak(queued, queued + size);
    qint64 held = size;
    if (!admitted) {
        held = 0;
        body.clear();
        qint64 unlogged = 0;
        if (repeatedWarnings().note(QStringLiteral("queue full"), &unlogged))
            qWarning().noquote() << "Decoding queue full:" << kind << "reply of" << size << "bytes dropped"
                                 << kuRepeatedWarnings::moreSince(unlogged);
    } else {
        qint64 most = m_mostQueuedBytes.load();
        while (queued + size > most && !m_mostQueuedBytes.compare_exchange_weak(most, queued + size)) {}
    }
    // The session the reply came in: a failure it tells is no news once a later one started.
    const quint64 session = m_streamFailures.session();
    m_decoder.post([this, body = std::move(body), held, job = std::move(job), session] {
        {
            const kuStreamFailures::ReplyScope scope(session);
            job(body);
        }
        m_queuedBytes -= held;
    });
}

void dcMessagePack::slot_marketDataReceived(QByteArray hexData, int paperID, WinType winType)
{
    switch (winType) {
    case wtQuotes:
    case wtChart:
    case wtOrderBook:
    case wtLastTrades:
        enqueue(hexData, "market data",
                [this, paperID, winType](const QByteArray& body) { processMarketData(body, paperID, winType); });
        break;
    default:
        break;
    }
}

void dcMessagePack::slot_tradeDataReceived(QByteArray hexData, WinType winType)
{
    switch (winType) {
    case wtPortfolio:
    case wtOrders:
    case wtTrades:
    case wtInitInfo:
        enqueue(hexData, "trade data", [this, winType](const QByteArray& body) { processTradeData(body, winType); });
        break;
    default:
        break;
    }
}

void dcMessagePack::slot_additionalDataReceived(QByteArray hexData, WinType winType, QVariantMap args)
{
    if (winType != wtReportData && winType != wtPluginList)
        return;
    enqueue(hexData, "additional data",
            [this, winType, args](const QByteArray& body) { processAdditionalData(body, winType, args); });
}

void dcMessagePack::slot_receivedUpdates(QByteArray hexData)
{
    if (hexData.isEmpty())
        return;
    enqueue(hexData, "update", [this](const QByteArray& body) {
        if (!body.isEmpty())
            processUpdates(body);
        emit on_updatesDecoded();
    });
}

void dcMessagePack::processMarketData(const QByteArray& hexData, int paperID, WinType winType)
{
    switch (winType) {
    case wtChart:
        // The chart keeps what it shows when no candles come; an empty load would drop its live ones.
        // The candles are read from the reply a run at a time.
        if (snapshotList(winType, hexData, paperID, kuMsgPackReader::Build::Runs)) {
            const QVariant uncached = storeCandles(paperID, threadReader());
            streamAnswered(winType, paperID);
            emit on_snapshotChart(paperID, uncached);
        }
        break;
    case wtOrderBook:
        if (const msgpack_object* list = snapshotList(winType, hexData, paperID)) {
            streamAnswered(winType, paperID);
            emit on_snapshotOrderBook(paperID, buildOrderBook(*list, 0, paperID));
        }
        break;
    case wtLastTrades:
        if (const msgpack_object* list = snapshotList(winType, hexData, paperID)) {
            streamAnswered(winType, paperID);
            emit on_snapshotLastTrades(paperID, buildLastTrades(*list, 0, paperID));
        }
        break;
    case wtQuotes:
        if (const msgpack_object* list = snapshotList(winType, hexData, paperID)) {
            // A list without the quote's figures gives the row none either.
            const QJsonObject quote = buildQuotes(*list, 0);
            if (quote.isEmpty()) {
                snapshotNotGiven(winType, paperID, tr("ответ сервера не распознан."));
                break;
            }
            streamAnswered(winType, paperID);
            emit on_snapshotQuotes(paperID, quote);
        }
        break;
    default:
        break;
    }
}

void dcMessagePack::processTradeData(const QByteArray& hexData, WinType winType)
{
    if (winType == wtPortfolio || winType == wtOrders || winType == wtTrades) {
        const msgpack_object* list = snapshotList(winType, hexData, 0);
        if (!list)
            return;
        streamAnswered(winType, 0);
        const Elements elements = elementsOf(*list);
        const msgpack_object* const begin = elements.ptr;
        const msgpack_object* const end = elements.ptr + elements.size;
        if (winType == wtPortfolio) {
            emit on_snapshotPositions(buildPositions(begin, end));
        } else if (winType == wtOrders) {
            const QJsonObject orders = buildOrders(begin, end);
            emit on_snapshotOrders(orders);
            emit on_ordersRead(orders, false, m_streamFailures.replySession());
        } else {
            emit on_snapshotTrades(buildTrades(begin, end));
        }
        return;
    }
    if (winType != wtInitInfo)
        return;
    const msgpack_object& list = decodeList(threadReader(), winType, hexData, noPaper);
    // A list that failed, or holds no instrument, restores no layout: the windows wait
    // for the one asked for again after the next healthy poll. The failure was reported
    // by the decoding; an empty list is reported here.
    const auto papers = buildPapers(list);
    if (papers.isEmpty()) {
        // The list itself came, as it is: no failure was reported for it.
        if (!hexData.isEmpty() && &list == &threadReader().root()) {
            qWarning() << "Instrument list holds no instrument:" << elementsOf(list).size << "values";
            tellStreamFailure(winType, noPaper,
                              tr("Список инструментов не получен: сервер прислал пустой список. Он будет "
                                 "запрошен снова."));
        }
        m_papersWanted = true;
        return;
    }
    streamAnswered(winType, noPaper);
    for (const auto& paper : papers)
        paper->moveToThread(thread());
    // The registry is read on the GUI thread: fill it there, in one step,
    // and only then tell the windows.
    QMetaObject::invokeMethod(
            this,
            [this, papers] {
                const auto registry = kuPaperList::instance();
                for (const auto& paper : papers)
                    registry->addPaper(paper->id(), paper);
                emit on_snapshotPapers();
            },
            Qt::QueuedConnection);
}

const msgpack_object* dcMessagePack::snapshotList(WinType winType, const QByteArray& hexData, int paperID,
                                                  kuMsgPackReader::Build build)
{
    kuMsgPackReader& reader = threadReader();
    if (hexData.isEmpty()) {
        reportFailedRequest(winType, paperID);
        snapshotFailed(winType, paperID);
    } else if (readReply(reader, hexData, build) && reader.root().type == MSGPACK_OBJECT_ARRAY) {
        return &reader.root();
    } else {
        // A server error or a body that is no list: no more an answer than no body at all.
        const bool refused = reader.root().type == MSGPACK_OBJECT_MAP;
        snapshotNotGiven(winType, paperID,
                         refused ? serverErrorText(toInt(mapValue(reader.root(), errorCodeField)))
                                 : tr("ответ сервера не распознан."));
    }
    return nullptr;
}

void dcMessagePack::snapshotNotGiven(WinType winType, int paperID, const QString& reason)
{
    const QString instrument = paperID > 0 ? QStringLiteral(" (instrument %1)").arg(paperID) : QString();
    qWarning().noquote() << "Snapshot of stream" << int(winType) << "not given:" << reason + instrument;
    tellStreamFailure(winType, paperID, tr("Сервер не выдал %1: %2").arg(streamName(winType), reason));
    snapshotFailed(winType, paperID);
}

void dcMessagePack::snapshotFailed(WinType winType, int paperID)
{
    // An empty list would read as "nothing open": the window says it has nothing and asks again.
    m_snapshotsWanted = true;
    emit on_snapshotFailed(winType, paperID);
}

void dcMessagePack::processAdditionalData(const QByteArray& hexData, WinType winType, const QVariantMap& args)
{
    kuMsgPackReader& reader = threadReader();
    const msgpack_object& decoded = decodeList(reader, winType, hexData, noPaper);
    if (&decoded == &reader.root())
        streamAnswered(winType, noPaper);
    const QVariantList list = kuMsgPackReader::toVariant(decoded).toList();
    if (winType == wtPluginList) {
        QString failure;
        const QStringList guids = storePluginList(list, &failure);
        // The reader drops rows that vanished from the catalogue, only after a whole catalogue came.
        QVariantMap withGuids = args;
        if (!failure.isEmpty())
            withGuids.insert(QStringLiteral("failure"), failure);
        else if (!list.isEmpty())
            withGuids.insert(QStringLiteral("guids"), guids);
        emit on_snapshotAdditionalData(winType, QVariantList(), withGuids);
    } else {
        emit on_snapshotAdditionalData(winType, list, args);
    }
}

void dcMessagePack::processUpdates(const QByteArray& hexData)
{
    kuMsgPackReader& reader = threadReader();
    const bool readable = readReply(reader, hexData);
    const msgpack_object& root = reader.root();
    if (!readable || root.type != MSGPACK_OBJECT_ARRAY) {
        // Reported, so that a closed session is not taken for a quiet poll.
        const int errorCode = root.type == MSGPACK_OBJECT_MAP ? toInt(mapValue(root, errorCodeField)) : 0;
        const QString msg = serverErrorText(errorCode);
        emit on_receviedError(static_cast<WinType>(0), msg, noPaper);
        emit on_updatesFailed(errorCode, msg);
        return;
    }
    if (m_papersWanted.exchange(false))
        emit on_papersWanted();
    if (m_snapshotsWanted.exchange(false))
        emit on_snapshotsWanted();
    // The windows take one reply's values in one go, on their own thread, and repaint once
    // for it: values handed over one by one would be painted as they came.
    HandOver later;
    const Elements entries = elementsOf(root);
    for (int i = 0; i < entries.size; ++i) {
        const msgpack_object& item = entries.at(i);
        const Elements entry = elementsOf(item);
        if (entry.size == 0)
            continue;
        const int kind = toInt(entry.at(0));
        const msgpack_object* const rest = entry.ptr + 1;
        const msgpack_object* const end = entry.ptr + entry.size;
        switch (kind) {
        case wtQuotes:
            if (entry.size >= 2) {
                const int paperID = toInt(entry.at(1));
                const QJsonObject quote = buildQuotes(item, 2);
                // A quote whose snapshot failed has its figures now.
                if (!quote.isEmpty())
                    streamAnswered(wtQuotes, paperID);
                later.emplace_back([this, paperID, quote] { emit on_updateQuotes(paperID, quote); });
            }
            break;
        case wtOrderBook:
            if (entry.size >= 2) {
                const int paperID = toInt(entry.at(1));
                const QJsonArray book = buildOrderBook(item, 2, paperID);
                later.emplace_back([this, paperID, book] { emit on_updateOrderBook(paperID, book); });
            }
            break;
        case wtLastTrades:
            if (entry.size >= 2) {
                const int paperID = toInt(entry.at(1));
                const QJsonArray trades = buildLastTrades(item, 2, paperID);
                later.emplace_back([this, paperID, trades] { emit on_updateLastTrades(paperID, trades); });
            }
            break;
        case wtChart:
            buildCandles(item, &later);
            break;
        case wtLastPrice:
            emitLastPrices(item, &later);
            break;
        case wtPortfolio:
            later.emplace_back([this, values = buildPositions(rest, end)] { emit on_updatePositions(values); });
            break;
        case wtOrders:
            later.emplace_back([this, values = buildOrders(rest, end), session = m_streamFailures.replySession()] {
                emit on_updateOrders(values);
                emit on_ordersRead(values, true, session);
            });
            break;
        case wtTrades:
            later.emplace_back([this, values = buildTrades(rest, end)] { emit on_updateTrades(values); });
            break;
        default:
            break;
        }
    }
    if (later.empty())
        return;
    QMetaObject::invokeMethod(
            this,
            [later = std::move(later)] {
                for (const auto& emitIt : later)
                    emitIt();
            },
            Qt::QueuedConnection);
}
