/*
 * Keeps one row per instrument, with m_rows mapping instrument id to row and m_stale holding the
 * ids whose figures did not come. appendQuote() adds a row for an instrument not yet shown.
 * updateQuote() goes through setData() with QuoteRole, which builds a fresh item with makeItem(),
 * has replaceItem() carry the old row's bid, offer and last into it as previous values, and
 * signals the whole row. removeQuote() keeps m_rows in step by shifting later rows. data() adds
 * the price and id roles, greys stale rows, and turns each item's colour into the foreground.
 */
#include "kuquotesmodel.h"

#include "kuiconmanager.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QColor>

namespace q = kuKeys::quote;

kuQuotesModel::kuQuotesModel(QObject* parent) : kuTableViewModel(parent)
{}

namespace {
// The record's fields the row is built from.
enum Field
{
    fPaperID,
    fBuy,
    fToBuy,
    fSell,
    fToSell,
    fToBuyTotal,
    fToSellTotal,
    fOpen,
    fMin,
    fMax,
    fLast,
    fAvg,
    fVolume,
    fMoneyVol,
    fPaperVol,
    fBestBuy,
    fBestSell,
    fPrice,
    // fieldCount sizes both fieldKeys and the values array, so a new field needs an entry in
    // fieldKeys too.
    fieldCount
};

struct FieldKey
{
    QLatin1String key;
    Field field;
};

// In the order of the keys: a record keeps its keys sorted, so that a record of all the
// fields meets each one at the next place of this list.
const FieldKey fieldKeys[fieldCount] = {
        {q::avg, fAvg},
        {q::bestBuy, fBestBuy},
        {q::bestSell, fBestSell},
        {q::buy, fBuy},
        {q::last, fLast},
        {q::max, fMax},
        {q::min, fMin},
        {q::moneyVol, fMoneyVol},
        {q::open, fOpen},
        {q::paperID, fPaperID},
        {q::paperVol, fPaperVol},
        {q::price, fPrice},
        {q::sell, fSell},
        {q::toBuy, fToBuy},
        {q::toBuyTotal, fToBuyTotal},
        {q::toSell, fToSell},
        {q::toSellTotal, fToSellTotal},
        {q::volume, fVolume},
};

// Compares a UTF-16 key with a Latin-1 literal unit by unit, without building a QString; different
// lengths fail at once.
bool sameKey(const QString& key, QLatin1String other)
{
    if (key.size() != other.size())
        return false;
    const QChar* a = key.constData();
    for (int i = 0; i < other.size(); ++i) {
        if (a[i].unicode() != uchar(other.data()[i]))
            return false;
    }
    return true;
}

// The field of key, -1 for none; next is the place in fieldKeys to try first, moved past a match.
int fieldOf(const QString& key, int& next)
{
    // When the record's keys come in this list's order, each one matches at the expected place
    // with a single comparison. A key found elsewhere moves next just past it, and a key not in
    // the list costs a full scan and leaves next unchanged.
    if (next < fieldCount && sameKey(key, fieldKeys[next].key))
        return fieldKeys[next++].field;
    for (int i = 0; i < fieldCount; ++i) {
        if (sameKey(key, fieldKeys[i].key)) {
            next = i + 1;
            return fieldKeys[i].field;
        }
    }
    return -1;
}
} // namespace

QSharedPointer<kuQuotesItem> kuQuotesModel::makeItem(const QJsonObject& quote)
{
    // An empty record gives a null item.
    if (quote.isEmpty())
        return {};
    // One pass over the record: a lookup per field searches its keys anew each time,
    // and every poll brings a record per instrument. A missing field reads as null, as
    // a lookup would give it.
    QJsonValue values[fieldCount];
    int next = 0;
    for (auto it = quote.constBegin(), end = quote.constEnd(); it != end; ++it) {
        const int field = fieldOf(it.key(), next);
        // Keys outside the list are skipped; fields never met stay a null QJsonValue.
        if (field >= 0)
            values[field] = it.value();
    }
    // A record without an id reads as 0. An id the registry does not know gives a null item, so no
    // row is shown for it.
    const int paperID = values[fPaperID].toInt();
    if (!kuPaperList::instance()->paper(paperID))
        return {};
    // A figure the record lacks stays missing: an empty cell, not 0.
    auto integer = [&values](Field field) { return kuKeys::wholeFigure(values[field]); };
    auto real = [&values](Field field) { return kuKeys::figure(values[field]); };
    // The arguments follow kuQuotesItem's constructor order, which differs from the Field order.
    return QSharedPointer<kuQuotesItem>::create(paperID, real(fBuy), integer(fToBuy), real(fSell), integer(fToSell),
                                                integer(fToBuyTotal), integer(fToSellTotal), real(fOpen), real(fMin),
                                                real(fMax), real(fLast), real(fAvg), integer(fVolume), real(fMoneyVol),
                                                integer(fPaperVol), real(fBestBuy), real(fBestSell), real(fPrice));
}

kuQuotesItem* kuQuotesModel::quoteAt(int row) const
{
    // An out-of-range row gives null, and so does a row holding an item of another type, through
    // qobject_cast.
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return qobject_cast<kuQuotesItem*>(m_items.at(row).data());
}

QSharedPointer<kuQuotesItem> kuQuotesModel::quote(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    return qSharedPointerObjectCast<kuQuotesItem>(m_items.at(row));
}

void kuQuotesModel::setStale(int paperID, bool stale)
{
    // An unchanged flag emits nothing.
    if (stale == m_stale.contains(paperID))
        return;
    if (stale)
        m_stale.insert(paperID);
    else
        m_stale.remove(paperID);
    const int row = findRow(paperID);
    // The flag is kept even without a row, so a row appended later for that id already shows as
    // stale. qMax keeps the last column at 0 when there are no columns.
    if (row != -1)
        emit dataChanged(index(row, 0), index(row, qMax(columnCount() - 1, 0)));
}

bool kuQuotesModel::isStaleRow(int row) const
{
    // Skips the row lookup entirely while nothing is stale.
    const kuQuotesItem* item = m_stale.isEmpty() ? nullptr : quoteAt(row);
    return item && m_stale.contains(item->paperID());
}

QString kuQuotesModel::staleText()
{
    return tr("Котировки не получены с сервера: показаны прежние значения. "
              "Запрос повторится, когда сервер снова ответит.");
}

int kuQuotesModel::findRow(int paperID) const
{
    return m_rows.value(paperID, -1);
}

int kuQuotesModel::appendItem(const QSharedPointer<kuObjectModelAbstractItem>& item)
{
    auto* quote = qobject_cast<kuQuotesItem*>(item.data());
    // A second row for the same instrument is refused with -1. Items of other types are appended
    // but never indexed.
    if (quote && m_rows.contains(quote->paperID()))
        return -1;
    const int row = kuTableViewModel::appendItem(item);
    if (quote)
        m_rows.insert(quote->paperID(), row);
    return row;
}

void kuQuotesModel::appendQuote(const QJsonObject& quote)
{
    if (!quote.contains(q::paperID))
        return;
    // Checks the id before building an item, so a duplicate costs no parsing.
    if (findRow(quote.value(q::paperID).toInt()) != -1)
        return;
    if (const QSharedPointer<kuQuotesItem> item = makeItem(quote))
        appendItem(item);
}

void kuQuotesModel::updateQuote(const QJsonObject& quote)
{
    const auto paperID = quote.constFind(q::paperID);
    if (paperID == quote.constEnd())
        return;
    const int row = findRow(paperID.value().toInt());
    if (row == -1)
        return;
    // The column is irrelevant: setData() finds the row again from the record's id.
    setData(index(row, 0), quote, QuoteRole);
}

void kuQuotesModel::removeQuote(const QModelIndex& index)
{
    if (!index.isValid() || !index.model())
        return;
    // The id comes from the index's own model, so an index from a proxy works too. An id of 0 is
    // treated as no instrument.
    const int paperID = index.data(PaperIDRole).toInt();
    if (paperID == 0)
        return;
    const int row = findRow(paperID);
    if (row == -1)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Later rows move up by one, so their stored positions drop too: removing row 2 turns 5 into
    // 4.
    m_items.remove(row);
    m_rows.remove(paperID);
    m_stale.remove(paperID);
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it.value() > row)
            --it.value();
    }
    endRemoveRows();
}

void kuQuotesModel::replaceItem(int row, const QSharedPointer<kuQuotesItem>& item)
{
    const kuQuotesItem* old = quoteAt(row);
    if (!old || !item)
        return;
    // A non-positive old figure keeps the new item's own, so an old row without figures gives no
    // colour.
    item->setPrevLast(old->last());
    item->setPrevBuy(old->buy());
    item->setPrevSell(old->sell());
    // Emits nothing; setData() signals the row after calling this.
    m_items[row] = item;
}

QVariant kuQuotesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // These roles answer before any stale handling, so a stale row still gives its price and id.
    // PriceRole on a non-price column gives the last price.
    if (role == PriceRole || role == PaperIDRole) {
        const kuQuotesItem* item = quoteAt(index.row());
        if (!item)
            return QVariant();
        return role == PriceRole ? QVariant(item->priceAt(index.column())) : QVariant(item->paperID());
    }
    // A stale row overrides only the foreground, the tooltip and the ticker's icon; other roles
    // and columns fall through, so the change arrow still shows.
    if (isStaleRow(index.row())) {
        switch (role) {
        case Qt::ForegroundRole:
            return QColor(Qt::gray);
        case Qt::ToolTipRole:
            return staleText();
        case Qt::DecorationRole:
            if (index.column() == kuQuotesItem::colTicker)
                return kuIconManager::icon(QStringLiteral("error.png"));
            break;
        default:
            break;
        }
    }
    if (role == Qt::ForegroundRole) {
        // No colour is no value: the view then keeps its palette instead of
        // setting an invalid brush into it for every cell it paints.
        if (const kuQuotesItem* item = quoteAt(index.row())) {
            const QColor colour = item->color(index.column());
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
    }
    return kuTableViewModel::data(index, role);
}

bool kuQuotesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != QuoteRole)
        return false;
    const QSharedPointer<kuQuotesItem> item = makeItem(value.toJsonObject());
    if (!item)
        return false;
    // The row comes from the record's id, not from the index passed in.
    const int row = findRow(item->paperID());
    if (row == -1)
        return false;
    replaceItem(row, item);
    // The whole row: a sorted proxy re-sorts by whatever column it sorts on.
    emit dataChanged(this->index(row, 0), this->index(row, qMax(columnCount() - 1, 0)));
    return true;
}
