/*
 * Holds the tape as rows in the order they were appended, oldest at row 0, at most m_rowLimit of
 * them. m_dealIDs mirrors the numbered deals among the rows so that duplicates are skipped.
 * appendTrades filters, trims and tints a batch, drops the oldest rows to stay under the limit,
 * then inserts at the end. mergeTrades places missing deals among the existing rows and resets the
 * model. Both tint each row by its price against the row before it, and dropOldest and clear keep
 * m_dealIDs in step with the rows.
 */
#include "kulasttradesmodel.h"

#include "kulasttradesitem.h"
#include "kurecordkeys.h"

#include <algorithm>

kuLastTradesModel::kuLastTradesModel(QObject* parent) : kuTableViewModel(parent)
{}

void kuLastTradesModel::appendTrade(const QJsonObject& trade, int decimals, int lot)
{
    appendTrades(QVector<QJsonObject>{trade}, decimals, lot);
}

const kuLastTradesItem* kuLastTradesModel::trade(int row) const
{
    // Out of range gives null, so trade(size - 1) on an empty tape yields no previous row.
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return qobject_cast<const kuLastTradesItem*>(m_items.at(row).data());
}

void kuLastTradesModel::appendTrades(const QVector<QJsonObject>& trades, int decimals, int lot)
{
    QVector<qint64> deals;
    deals.reserve(trades.size());
    for (const QJsonObject& trade : trades)
        deals.append(kuKeys::wholeNumber(trade.value(kuKeys::lastTrade::dealID)));
    appendTrades(trades, deals, decimals, lot);
}

void kuLastTradesModel::appendTrades(const QVector<QJsonObject>& trades, const QVector<qint64>& deals, int decimals,
                                     int lot)
{
    // Which trades go on the tape follows from their deal numbers alone: rows are made
    // only for those kept, none for the older part of a batch larger than the tape.
    QVector<int> accepted;
    accepted.reserve(trades.size());
    QSet<quint64> batchIDs;
    // Stops at the shorter of the two vectors.
    for (int i = 0; i < trades.size() && i < deals.size(); ++i) {
        if (trades.at(i).isEmpty())
            continue;
        const quint64 deal = deals.at(i) > 0 ? quint64(deals.at(i)) : 0;
        // A trade without a number cannot be matched; numbered ones come once.
        if (deal != 0) {
            if (m_dealIDs.contains(deal) || batchIDs.contains(deal))
                continue;
            batchIDs.insert(deal);
        }
        accepted.append(i);
    }
    if (accepted.isEmpty())
        return;
    // A batch larger than the tape keeps its newest part.
    const int keptFrom = qMax(0, accepted.size() - m_rowLimit);
    // Each trade is tinted against the one appended just before it, kept or not.
    bool first = m_items.isEmpty() && keptFrom == 0;
    bool hasPrevious = false;
    double previousPrice = 0;
    // The last skipped trade still seeds the comparison, read straight from its JSON.
    if (keptFrom > 0) {
        previousPrice = trades.at(accepted.at(keptFrom - 1)).value(kuKeys::lastTrade::price).toDouble();
        hasPrevious = true;
    } else if (const kuLastTradesItem* last = trade(m_items.size() - 1)) {
        previousPrice = last->price();
        hasPrevious = true;
    }
    QVector<QSharedPointer<kuObjectModelAbstractItem>> added;
    added.reserve(accepted.size() - keptFrom);
    for (int k = keptFrom; k < accepted.size(); ++k) {
        const int i = accepted.at(k);
        const QSharedPointer<kuLastTradesItem> item = kuLastTradesItem::create(trades.at(i), deals.at(i), decimals, lot);
        if (!item)
            continue;
        const double p = item->price();
        const double q = hasPrevious ? previousPrice : p;
        // A previous price of 10.5 and a new one of 10.6 give up; the first trade of an empty tape
        // is unchanged.
        item->setDirection(first || q == p ? kuLastTradesItem::unchanged
                                           : (q < p ? kuLastTradesItem::up : kuLastTradesItem::down));
        first = false;
        hasPrevious = true;
        previousPrice = p;
        added.append(item);
    }
    if (added.isEmpty())
        return;
    // With 90 rows, 20 added and a limit of 100, the 10 oldest rows go first; added never exceeds
    // the limit, so the total then fits.
    const int overflow = m_items.size() + added.size() - m_rowLimit;
    if (overflow > 0)
        dropOldest(overflow);
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row + added.size() - 1);
    for (const QSharedPointer<kuObjectModelAbstractItem>& item : qAsConst(added)) {
        // Unnumbered trades are not recorded, so any number of them can sit on the tape.
        if (const quint64 deal = static_cast<const kuLastTradesItem*>(item.data())->dealID())
            m_dealIDs.insert(deal);
        m_items.append(item);
    }
    endInsertRows();
}

void kuLastTradesModel::mergeTrades(const QVector<QJsonObject>& trades, const QVector<qint64>& deals, int decimals,
                                    int lot)
{
    QVector<std::pair<quint64, int>> missing;
    QSet<quint64> batchIDs;
    for (int i = 0; i < trades.size() && i < deals.size(); ++i) {
        const quint64 deal = deals.at(i) > 0 ? quint64(deals.at(i)) : 0;
        // Unlike appendTrades, a merge skips trades without a number, since they cannot be placed
        // by deal.
        if (deal == 0 || trades.at(i).isEmpty() || m_dealIDs.contains(deal) || batchIDs.contains(deal))
            continue;
        batchIDs.insert(deal);
        missing.append({deal, i});
    }
    if (missing.isEmpty())
        return;
    // Pairs sort by deal number first, then by batch index.
    std::sort(missing.begin(), missing.end());
    quint64 newest = 0;
    // newest stays 0 on an empty tape, so every missing deal counts as newer.
    for (int row = 0; row < m_items.size(); ++row) {
        if (const kuLastTradesItem* item = trade(row))
            newest = qMax(newest, item->dealID());
    }
    QVector<QJsonObject> sorted;
    QVector<qint64> sortedDeals;
    sorted.reserve(missing.size());
    sortedDeals.reserve(missing.size());
    for (const auto& m : qAsConst(missing)) {
        sorted.append(trades.at(m.second));
        sortedDeals.append(deals.at(m.second));
    }
    // All newer than the tape: a batch like any other.
    if (missing.constFirst().first > newest) {
        appendTrades(sorted, sortedDeals, decimals, lot);
        return;
    }
    // Older ones among them: the tape is laid anew in deal order, an unnumbered trade where it was.
    QVector<QSharedPointer<kuObjectModelAbstractItem>> merged;
    QVector<bool> added;
    merged.reserve(m_items.size() + sorted.size());
    added.reserve(m_items.size() + sorted.size());
    int next = 0;
    const auto takeNext = [&] {
        if (const QSharedPointer<kuLastTradesItem> item =
                    kuLastTradesItem::create(sorted.at(next), sortedDeals.at(next), decimals, lot)) {
            merged.append(item);
            added.append(true);
        }
        ++next;
    };
    // Before each numbered row go the missing deals below it: a tape of 5 and 9 with 3, 7 and 12
    // missing becomes 3, 5, 7, 9, 12; an unnumbered row takes none before it.
    for (int row = 0; row < m_items.size(); ++row) {
        const kuLastTradesItem* item = trade(row);
        const quint64 deal = item ? item->dealID() : 0;
        while (deal != 0 && next < sorted.size() && missing.at(next).first < deal)
            takeNext();
        merged.append(m_items.at(row));
        added.append(false);
    }
    while (next < sorted.size())
        takeNext();
    // Only the newest m_rowLimit rows of the merged tape are kept.
    const int keptFrom = qMax(0, merged.size() - m_rowLimit);
    for (int k = keptFrom; k < merged.size(); ++k) {
        // Only added rows and the row just after one need retinting, because only their
        // predecessor changed.
        if (!added.at(k) && (k == 0 || !added.at(k - 1)))
            continue;
        auto* item = static_cast<kuLastTradesItem*>(merged.at(k).data());
        // Row 0 has nothing before it to compare with.
        if (k == 0) {
            item->setDirection(kuLastTradesItem::unchanged);
            continue;
        }
        const double before = static_cast<const kuLastTradesItem*>(merged.at(k - 1).data())->price();
        const double p = item->price();
        item->setDirection(before == p ? kuLastTradesItem::unchanged
                                       : (before < p ? kuLastTradesItem::up : kuLastTradesItem::down));
    }
    // Rows enter in the middle, so a reset replaces per-row insertions.
    beginResetModel();
    m_items = merged.mid(keptFrom);
    // Rebuilt from the kept rows, so deals cut by the limit leave the set too.
    m_dealIDs.clear();
    for (int row = 0; row < m_items.size(); ++row) {
        if (const quint64 deal = trade(row)->dealID())
            m_dealIDs.insert(deal);
    }
    endResetModel();
}

void kuLastTradesModel::dropOldest(int count)
{
    // The count is clamped to the rows present; zero or less does nothing.
    count = qMin(count, m_items.size());
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, count - 1);
    for (int i = 0; i < count; ++i) {
        if (const auto* item = qobject_cast<const kuLastTradesItem*>(m_items.at(i).data()))
            m_dealIDs.remove(item->dealID());
    }
    m_items.remove(0, count);
    endRemoveRows();
}

void kuLastTradesModel::clear()
{
    beginResetModel();
    m_items.clear();
    m_dealIDs.clear();
    endResetModel();
}

QVariant kuLastTradesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    // The tint is served here; every other role goes to the base model.
    if (role == Qt::BackgroundRole && index.row() < m_items.size()) {
        if (const auto* item = qobject_cast<const kuLastTradesItem*>(m_items.at(index.row()).data()))
            return item->backgroundColor();
    }
    return kuTableViewModel::data(index, role);
}
