/*
 * Builds market-data records from decoded lists: one quote object, plus order-book and last-trade
 * arrays tagged with their instrument, each read from a start offset through its layout. It also
 * hands each last-price update over to the windows.
 */
#include "dcmessagepack.h"

#include "dcmessagepackrecords.h"

using namespace dcMessagePackImpl;

QJsonObject dcMessagePack::buildQuotes(const msgpack_object& list, int start) const
{
    const Elements values = elementsOf(list);
    QJsonObject quote;
    // A list too short for the quote layout from start, or a record that fails, gives an empty
    // object, which callers take as no quote.
    if (start < 0 || values.size - start < quoteLayout.width ||
        !record(prepared(quoteLayout), values.ptr + start, quote, Owner()))
        return QJsonObject();
    return quote;
}

QJsonArray dcMessagePack::buildOrderBook(const msgpack_object& list, int start, int paperID) const
{
    return records(orderBookLayout, elementsOf(list), start, Owner{paperID, QString()});
}

QJsonArray dcMessagePack::buildLastTrades(const msgpack_object& list, int start, int paperID) const
{
    return records(lastTradeLayout, elementsOf(list), start, Owner{paperID, QString()});
}

void dcMessagePack::emitLastPrices(const msgpack_object& entry, HandOver* later)
{
    const Elements values = elementsOf(entry);
    // Pair i holds the instrument at 1+2i and its price at 2+2i, so pair 1 reads indices 3 and 4.
    const int n = groupCount(values, 1, 2);
    for (int i = 0; i < n; ++i) {
        double price = 0;
        // A price that is not a finite figure skips only its own pair.
        if (finiteFigure(values.at(2 + i * 2), &price)) {
            const int paperID = toInt(values.at(1 + i * 2));
            handOver(later, [this, paperID, price] { emit on_updateLastPrice(paperID, price); });
        }
    }
}
