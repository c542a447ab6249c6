/*
 * Turns each order-book array into levels sorted by key: offers from the highest price, then bids
 * from the highest price. Only the window of rows nearest the spread is exposed, which is the
 * lowest depth offers followed by the highest depth bids. When a new book shows as many rows as
 * before and their keys are distinct, the rows stay and only runs of changed rows emit
 * dataChanged; otherwise the model resets. Own orders, kept by ID, add their amount to the amount
 * cell at an equal price and lighten that row's background.
 */
#include "kuorderbookmodel.h"

#include "kufunctions.h"
#include "kulook.h"
#include "kuorderbookitem.h"
#include "kurecordkeys.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
namespace ob = kuKeys::orderBook;

constexpr int bidColumn = 2;
constexpr int offerColumn = 4;

// A record's whole count, clamped rather than overflowing.
qint64 wholeNumber(const QJsonValue& value)
{
    // Strings go to kuKeys::wholeNumber. Numbers are clamped to ±9e18, inside qint64's range,
    // before truncation: 1e19 gives 9e18, 2.7 gives 2, and NaN gives 0.
    if (value.isString())
        return kuKeys::wholeNumber(value);
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    constexpr double limit = 9.0e18;
    return qint64(std::trunc(qBound(-limit, number, limit)));
}

qint64 timesLot(qint64 amount, int lot)
{
    qint64 product = 0;
    // On overflow the product saturates at the qint64 bound picked by the amount's sign.
    if (__builtin_mul_overflow(amount, qint64(lot), &product))
        return amount < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return product;
}
} // namespace

kuOrderBookModel::kuOrderBookModel(QObject* parent) : kuTableViewModel(parent)
{}

kuOrderBookModel::~kuOrderBookModel() = default;

void kuOrderBookModel::setOrderBook(const QJsonArray& orderBook, int lot, int decimals)
{
    QVector<QSharedPointer<kuObjectModelAbstractItem>> items;
    items.reserve(orderBook.size());
    for (const QJsonValue& element : orderBook) {
        const QJsonObject record = element.toObject();
        const qint64 amount = timesLot(wholeNumber(record.value(ob::amount)), lot);
        const int action = record.value(ob::action).toInt();
        const double price = record.value(ob::price).toDouble();
        const double yield = kuKeys::figure(record.value(ob::yield));
        // Action 1 makes an offer. Any other value, a missing one included, makes a bid.
        const int side = action == 1 ? kuOrderBookItem::Offer : kuOrderBookItem::Bid;
        items.append(QSharedPointer<kuOrderBookItem>::create(amount, price, yield, side, decimals));
    }
    // Descending keys: offers from the highest price, then bids from the highest price.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return static_cast<const kuOrderBookItem*>(a.data())->sortKey() >
               static_cast<const kuOrderBookItem*>(b.data())->sortKey();
    });
    const Window shown = visibleWindow(items);
    if (!sameRowsShown(items, shown)) {
        beginResetModel();
        m_items.swap(items);
        m_firstRow = shown.firstRow;
        m_visibleRows = shown.rows;
        endResetModel();
        return;
    }
    // As many rows in the same key order: the rows stay, the changed ones repaint.
    QVector<bool> changed(shown.rows, false);
    // The old shown rows are compared with the new ones at the same positions before the swap
    // replaces the old items.
    for (int row = 0; row < shown.rows; ++row) {
        const auto* was = level(row);
        const auto* now = static_cast<const kuOrderBookItem*>(items.at(shown.firstRow + row).data());
        changed[row] = !was->looksLike(*now);
    }
    m_items.swap(items);
    m_firstRow = shown.firstRow;
    const int lastColumn = std::max(0, columnCount() - 1);
    // Each run of changed rows emits one dataChanged over all columns. For example, changes in
    // rows 1, 2 and 4 give two signals: rows 1–2 and row 4.
    for (int row = 0; row < shown.rows;) {
        if (!changed.at(row)) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < shown.rows && changed.at(last + 1))
            ++last;
        emit dataChanged(index(row, 0), index(last, lastColumn));
        row = last + 1;
    }
}

bool kuOrderBookModel::sameRowsShown(const QVector<QSharedPointer<kuObjectModelAbstractItem>>& items,
                                     const Window& shown) const
{
    // A change in the row count resets, and so does having no rows.
    if (shown.rows != m_visibleRows || shown.rows == 0)
        return false;
    // The table sorts the rows on their keys; equal keys would leave their order to that
    // sort, which only a reset asks for again.
    quint64 previous = 0;
    for (int row = 0; row < shown.rows; ++row) {
        const quint64 key = static_cast<const kuOrderBookItem*>(items.at(shown.firstRow + row).data())->sortKey();
        if (row > 0 && key == previous)
            return false;
        previous = key;
    }
    return true;
}

void kuOrderBookModel::setDepth(int depth)
{
    // A new depth moves the window's first row and its size, so the model resets.
    beginResetModel();
    m_depth = depth;
    updateVisibleRows();
    endResetModel();
}

kuOrderBookModel::Window
kuOrderBookModel::visibleWindow(const QVector<QSharedPointer<kuObjectModelAbstractItem>>& items) const
{
    int bids = 0;
    int offers = 0;
    for (const auto& item : items) {
        if (static_cast<const kuOrderBookItem*>(item.data())->side() == kuOrderBookItem::Offer)
            ++offers;
        else
            ++bids;
    }
    // A negative depth shows nothing. For example, 5 offers, 3 bids and depth 2 give first row 3
    // and 4 rows: the two lowest offers, then the two highest bids.
    const int depth = std::max(0, m_depth);
    return Window{std::max(0, offers - depth), std::min(bids, depth) + std::min(offers, depth)};
}

void kuOrderBookModel::updateVisibleRows()
{
    const Window shown = visibleWindow(m_items);
    m_firstRow = shown.firstRow;
    m_visibleRows = shown.rows;
}

void kuOrderBookModel::showOrder(qint64 orderID, double price, qint64 amount)
{
    // Inserting replaces an order with the same ID. No signal is emitted, so the window repaints
    // on its own.
    m_ownOrders.insert(orderID, OwnOrder{amount, price});
}

void kuOrderBookModel::hideOrder(qint64 orderID)
{
    m_ownOrders.remove(orderID);
}

void kuOrderBookModel::clearOrders()
{
    m_ownOrders.clear();
}

int kuOrderBookModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_visibleRows;
}

const kuOrderBookItem* kuOrderBookModel::level(int row) const
{
    if (row < 0 || row >= m_visibleRows)
        return nullptr;
    const int at = m_firstRow + row;
    // Guards a window that was computed for a larger item list.
    if (at >= m_items.size())
        return nullptr;
    return static_cast<const kuOrderBookItem*>(m_items.at(at).data());
}

qint64 kuOrderBookModel::ownAmountAt(double price) const
{
    qint64 sum = 0;
    for (const OwnOrder& order : m_ownOrders) {
        // Orders whose price qFuzzyCompare finds equal to the level's price are summed; orders of
        // 10 and 5 at 101.5 give 15.
        if (qFuzzyCompare(order.price, price))
            sum += order.amount;
    }
    return sum;
}

QVariant kuOrderBookModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.model() != this)
        return QVariant();
    const kuOrderBookItem* item = level(index.row());
    if (!item)
        return QVariant();
    const bool bid = item->side() != kuOrderBookItem::Offer;
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = item->displayText(index.column());
        // Only the amount cell of the level's own side gets the own-order suffix; an own amount of
        // 15 appends " (15)" to the text.
        const bool amountCell = bid ? index.column() == bidColumn : index.column() == offerColumn;
        if (!amountCell)
            return text;
        const qint64 own = ownAmountAt(item->price());
        if (own == 0)
            return text;
        return text + QStringLiteral(" (") + formatNumber(double(own), 0, QLatin1Char(' ')) + QLatin1Char(')');
    }
    case Qt::BackgroundRole: {
        const QColor color = bid ? m_bidColor : m_offerColor;
        if (!color.isValid())
            return QVariant(); // no colour set: the view's own background
        return ownAmountAt(item->price()) != 0 ? color.lighter(130) : color;
    }
    case PriceRole:
        return item->price();
    case AmountRole:
        return item->amount();
    default:
        // Other roles go to the item's generic role data, together with the model's sort and
        // item-type roles.
        return item->roleData(index.column(), role, SortRole, ItemTypeRole);
    }
}
