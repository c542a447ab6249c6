/*
 * Keeps one top row per account, with that account's margin figures in marginParams at the same
 * index, and position and money rows beneath it. Callers push updates with setData on a top-row
 * index using one of three write roles. setData passes each update to setLastPrice, setRows or
 * setMargin. Each of these announces only the cells whose shown text, colour or decoration
 * changed, plus the top row when the account's formatted total moves. Reads of child rows go
 * through itemData, which answers the position roles. The top row answers the title, account,
 * summary and margin roles from m_topNames and marginParams.
 */
#include "kuportfoliomodel.h"

#include "kufunctions.h"
#include "kuportfoliomoneyitem.h"
#include "kuportfoliopositionitem.h"
#include "kurecordkeys.h"

#include <QIcon>

kuPortfolioModel::kuPortfolioModel(QObject* parent) : kuTreeViewModel(parent)
{
    // Every instance registers the value types, so the types are known at run time before any
    // setData or signal carries them.
    registerTypes();
}

void kuPortfolioModel::registerTypes()
{
    qRegisterMetaType<marginParam>("kuPortfolioModel::marginParam");
    qRegisterMetaType<LastPrice>("QPair<int,double>");
    qRegisterMetaType<Rows>("QList<QSharedPointer<kuObjectModelAbstractItem>>");
}

int kuPortfolioModel::appendTopItem(const QString& name)
{
    // The margin entry is added before the base class inserts the row, so it exists as soon as the
    // row does. A negative row means the base class refused, and the entry is dropped again so
    // that marginParams stays the same length as the top rows.
    marginParams.append(marginParam());
    const int row = kuTreeViewModel::appendTopItem(name);
    if (row < 0)
        marginParams.removeLast();
    return row;
}

void kuPortfolioModel::removeTopRow(int row)
{
    // A row outside the top rows changes neither list, so the two lists stay the same length.
    if (row < 0 || row >= rowCount())
        return;
    marginParams.remove(row);
    kuTreeViewModel::removeTopRow(row);
}

QVariant kuPortfolioModel::itemData(int topRow, int childRow, int column, int role) const
{
    // The roles from PaperIDRole to LastPriceRole are answered only by a position row.
    // QList::value gives a null pointer for a child row out of range, so qobject_cast yields null
    // and the call falls through to the base class.
    if (role >= PaperIDRole && role <= LastPriceRole && topRow >= 0 && topRow < m_children.size()) {
        const auto* position =
                qobject_cast<const kuPortfolioPositionItem*>(m_children.at(topRow).value(childRow).data());
        if (position) {
            switch (role) {
            case PaperIDRole:
                return position->paperID();
            case PaperTypeRole:
                return position->type();
            case AmountRole:
                // A position with no amount answers an invalid QVariant rather than 0.
                return position->amount() ? QVariant(*position->amount()) : QVariant();
            default:
                return position->lastPrice();
            }
        }
    }
    // Money rows, other roles and other rows are answered by the base class.
    return kuTreeViewModel::itemData(topRow, childRow, column, role);
}

QVariant kuPortfolioModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    if (index.parent().isValid())
        return itemData(topRowOf(index), index.row(), index.column(), role);
    const int top = index.row();
    // A top row without a name or a margin entry answers nothing in any role.
    if (top >= m_topNames.size() || top >= marginParams.size())
        return QVariant();
    const bool headerRole = role == TitleRole || role == AccountRole || role == SummaryRole;
    // MarginRole in any column, and the header roles in every column but 0, answer the account's
    // margin figures. So only column 0 carries the title, the name and the summary.
    if (role == MarginRole || (headerRole && index.column() != 0))
        return QVariant::fromValue(marginParams.at(top));
    switch (role) {
    case TitleRole:
        return tr("Состояние счета %1").arg(m_topNames.at(top));
    case AccountRole:
        return m_topNames.at(top);
    case SummaryRole:
        // A total with a missing term is itself missing: no figure rather than a wrong one.
        return tr("Баланс. стоимость %1").arg(accountTotal(top)).trimmed();
    default:
        return QVariant();
    }
}

// Adds every money row's balance and every position's marketValue, which is 0 for futures and
// options. For example, a balance of 1000 and 10 shares at 25.5 give a total of 1255. The result
// is formatted with two decimals, so callers compare what the user sees rather than raw doubles.
// top must be a valid account row.
QString kuPortfolioModel::accountTotal(int top) const
{
    double total = 0;
    for (const auto& row : m_children.at(top)) {
        if (const auto* money = qobject_cast<const kuPortfolioMoneyItem*>(row.data()))
            total += money->balance();
        else if (const auto* position = qobject_cast<const kuPortfolioPositionItem*>(row.data()))
            total += position->marketValue();
    }
    return formatNumber(total, 2, QLatin1Char(' '));
}

bool kuPortfolioModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only top-row indexes of this model are written, and a child index is refused. Any role other
    // than the three write roles returns false, so ordinary edits never change the model.
    if (!index.isValid() || index.model() != this || index.parent().isValid())
        return false;
    const int top = index.row();
    if (top >= m_children.size() || top >= marginParams.size())
        return false;
    switch (role) {
    case SetLastPriceRole:
        return setLastPrice(top, value);
    case SetRowsRole:
        return setRows(top, value);
    case SetMarginRole:
        return setMargin(top, value);
    default:
        return false;
    }
}

void kuPortfolioModel::rowChanged(const QModelIndex& parent, int row)
{
    // The whole row, from column 0 to the last column, with the last column kept at least 0.
    const int last = qMax(0, columnCount() - 1);
    emit dataChanged(index(row, 0, parent), index(row, last, parent));
}

void kuPortfolioModel::cellsChanged(const QModelIndex& parent, int row, int first, int last)
{
    // The range is clamped to the columns the model has. For example, columns 6 to 10 in a model
    // of 8 columns become 6 to 7, and a range left empty emits nothing.
    last = qMin(last, columnCount() - 1);
    if (first <= last)
        emit dataChanged(index(row, first, parent), index(row, last, parent));
}

bool kuPortfolioModel::setLastPrice(int top, const QVariant& value)
{
    // A value that is not a paper and price pair becomes (0, 0.0), which reaches only a position
    // whose paper ID is 0.
    const LastPrice price = value.canConvert<LastPrice>() ? value.value<LastPrice>() : LastPrice(0, 0.0);
    const Rows& rows = m_children.at(top);
    QList<int> changed;
    QString total;
    double sum = 0;
    for (int row = 0; row < rows.size(); ++row) {
        auto* position = qobject_cast<kuPortfolioPositionItem*>(rows.at(row).data());
        if (!position)
            continue;
        // The same price again shows nothing new.
        if (position->paperID() == price.first && !(position->lastPrice() == price.second)) {
            // The total is taken once, before the first position moves, so the comparison at the
            // end measures every update this call made.
            if (changed.isEmpty())
                total = accountTotal(top);
            position->updateLastPrice(price.first, price.second);
            changed << row;
        }
        // Every position is summed, not just the ones updated, because the money row shows the
        // change of the whole account.
        sum += position->moneyRowChange();
    }
    int moneyRow = -1;
    bool moneyChanged = false;
    // Only the first money row of the account receives the sum.
    for (int row = 0; row < rows.size() && moneyRow < 0; ++row) {
        if (auto* money = qobject_cast<kuPortfolioMoneyItem*>(rows.at(row).data())) {
            // A change the row's rounding hides repaints nothing.
            const int column = kuPortfolioMoneyItem::changeColumn;
            // The text and colour are captured before the new sum is stored and compared after it.
            // moneyChanged is true only when a figure that differs also shows differently.
            const bool figureChanged = !kuKeys::sameFigure(money->positionsChange(), sum);
            const QString text = figureChanged ? money->displayText(column) : QString();
            const QColor colour = figureChanged ? money->color(column) : QColor();
            money->setPositionsChange(sum);
            moneyChanged = figureChanged && (money->displayText(column) != text || money->color(column) != colour);
            moneyRow = row;
        }
    }
    // No position held that paper with a different price: nothing is announced, though the money
    // row's sum is still stored above.
    if (changed.isEmpty())
        return false;
    // What shows the price: the rows' price columns, the money row's change and the account's total.
    const QModelIndex parent = index(top, 0);
    for (int row : qAsConst(changed))
        cellsChanged(parent, row, kuPortfolioPositionItem::firstPriceColumn, kuPortfolioPositionItem::lastPriceColumn);
    if (moneyChanged)
        cellsChanged(parent, moneyRow, kuPortfolioMoneyItem::changeColumn, kuPortfolioMoneyItem::changeColumn);
    // The formatted totals before and after are compared, and the top row repaints only if its
    // summary text moved.
    if (accountTotal(top) != total)
        rowChanged(QModelIndex(), top);
    return true;
}

namespace {
// The roles a view or a caller reads from a child row.
constexpr int shownRoles[] = {Qt::DisplayRole,    Qt::ToolTipRole,           Qt::TextAlignmentRole,
                              Qt::ForegroundRole, kuTreeViewModel::SortRole, kuTreeViewModel::ItemTypeRole};

// QIcon has no equality operator, so icons are compared by cache key, which copies of one icon
// share. Values of different types, or one valid and one not, always differ.
bool sameDecoration(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid() || a.userType() != b.userType())
        return false;
    if (a.userType() == QMetaType::QIcon)
        return a.value<QIcon>().cacheKey() == b.value<QIcon>().cacheKey();
    return a == b;
}
} // namespace

bool kuPortfolioModel::sameCell(int top, int row, const QSharedPointer<kuObjectModelAbstractItem>& other,
                                int column) const
{
    // top and row must exist. The old item is read from the model and compared role by role over
    // shownRoles, then by decoration.
    const kuObjectModelAbstractItem* item = m_children.at(top).at(row).data();
    for (const int role : shownRoles) {
        if (item->roleData(column, role, SortRole, ItemTypeRole) !=
            other->roleData(column, role, SortRole, ItemTypeRole))
            return false;
    }
    return sameDecoration(item->decoration(column), other->decoration(column));
}

bool kuPortfolioModel::sameFigures(const kuObjectModelAbstractItem* a, const kuObjectModelAbstractItem* b)
{
    const auto* positionA = qobject_cast<const kuPortfolioPositionItem*>(a);
    const auto* positionB = qobject_cast<const kuPortfolioPositionItem*>(b);
    // Two rows of different kinds, or two rows that are neither positions nor money, never count
    // as the same.
    if (positionA && positionB)
        return positionA->sameFigures(*positionB);
    const auto* moneyA = qobject_cast<const kuPortfolioMoneyItem*>(a);
    const auto* moneyB = qobject_cast<const kuPortfolioMoneyItem*>(b);
    return moneyA && moneyB && moneyA->sameFigures(*moneyB);
}

bool kuPortfolioModel::sameRowSet(int top, const Rows& rows) const
{
    const Rows& current = m_children.at(top);
    // Any change in count, kind, null item or paper order means the rows cannot be swapped in
    // place.
    if (current.size() != rows.size())
        return false;
    for (int row = 0; row < rows.size(); ++row) {
        const kuObjectModelAbstractItem* was = current.at(row).data();
        const kuObjectModelAbstractItem* now = rows.at(row).data();
        if (!was || !now || was->itemType() != now->itemType())
            return false;
        const auto* wasPosition = qobject_cast<const kuPortfolioPositionItem*>(was);
        const auto* nowPosition = qobject_cast<const kuPortfolioPositionItem*>(now);
        if (bool(wasPosition) != bool(nowPosition) || (wasPosition && wasPosition->paperID() != nowPosition->paperID()))
            return false;
    }
    return true;
}

bool kuPortfolioModel::setRows(int top, const QVariant& value)
{
    const Rows rows = value.value<Rows>();
    // An empty list is refused and leaves the account's rows as they were.
    if (rows.isEmpty())
        return false;
    if (sameRowSet(top, rows)) {
        // The same rows again: the new items take their places and only the cells that
        // show something else repaint.
        const QString total = accountTotal(top);
        const QModelIndex parent = index(top, 0);
        const int columns = columnCount();
        for (int row = 0; row < rows.size(); ++row) {
            QVector<bool> changed(columns, false);
            // A row of the same figures shows the same in every cell; another is compared cell by cell.
            if (!sameFigures(m_children.at(top).at(row).data(), rows.at(row).data())) {
                for (int column = 0; column < columns; ++column)
                    changed[column] = !sameCell(top, row, rows.at(row), column);
            }
            // The new item replaces the old one only after the comparison, because sameCell reads
            // the old item from m_children.
            m_children[top][row] = rows.at(row);
            // Runs of changed columns become one dataChanged each. For example, columns 3, 4 and 6
            // changed emit 3 to 4, then 6 to 6.
            for (int column = 0; column < columns;) {
                if (!changed.at(column)) {
                    ++column;
                    continue;
                }
                int last = column;
                while (last + 1 < columns && changed.at(last + 1))
                    ++last;
                emit dataChanged(index(row, column, parent), index(row, last, parent));
                column = last + 1;
            }
        }
        if (accountTotal(top) != total)
            rowChanged(QModelIndex(), top);
        return true;
    }
    // A different set of rows is announced as the removal of all old rows and the addition of the
    // new ones, so views drop any state tied to the old rows.
    const int count = m_children.at(top).size();
    if (count > 0) {
        beginRemoveRows(index(top, 0), 0, count - 1);
        m_children[top].clear();
        endRemoveRows();
    }
    appendChildren(top, rows);
    // The top row repaints unconditionally because its total was made from the rows just replaced.
    rowChanged(QModelIndex(), top);
    return true;
}

bool kuPortfolioModel::setMargin(int top, const QVariant& value)
{
    // A value of any other type becomes zero margins, which are stored like any other value.
    const marginParam margin =
            value.userType() == qMetaTypeId<marginParam>() ? value.value<marginParam>() : marginParam();
    marginParam& stored = marginParams[top];
    // The same figures again change nothing the account row shows.
    if (kuKeys::sameFigure(stored.initMargin, margin.initMargin) &&
        kuKeys::sameFigure(stored.marginPortfolio, margin.marginPortfolio) &&
        kuKeys::sameFigure(stored.minMargin, margin.minMargin))
        return true;
    stored = margin;
    rowChanged(QModelIndex(), top);
    return true;
}
