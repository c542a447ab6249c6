/*
 * Builds the orders tree's account rows and order rows and reports order-book changes. Each
 * account row gets a title and a summary of how many of its orders have status 0 and status 1.
 * Each order row answers the kuOrdersModel data roles by reading its kuOrdersItem. The base
 * kuAccountRowsModel calls rowAdded and rowReplaced as rows arrive. Those two hooks compare
 * whether the old and new rows belong in the book and emit on_showOrder or on_hideOrder only when
 * that changes or a shown figure moves.
 */
#include "kuordersmodel.h"

kuOrdersModel::kuOrdersModel(QObject* parent) : kuAccountRowsModel("kuOrdersModel: no room for", "orders", parent)
{}

QString kuOrdersModel::topTitle(const QString& account) const
{
    return tr("Поручения по счету %1").arg(account);
}

QVariant kuOrdersModel::topSummary(int topRow) const
{
    // Builds the summary from two counts over the account's children, status 0 then status 1. An
    // out-of-range topRow gives 0 for both, so the text still forms.
    return tr("Новые: %1 /").arg(countByStatus(topRow, 0)) + QLatin1Char(' ') +
           tr("На исполн.: %1").arg(countByStatus(topRow, 1));
}

void kuOrdersModel::rowAdded(const kuOrdersItem& row)
{
    // isShownInBook requires amount() to hold a value, so dereferencing it here cannot reach an
    // empty optional. Rows off the market, or without price or quantity, are never sent.
    if (row.isShownInBook())
        emit on_showOrder(row.paperID(), row.orderID(), row.price(), *row.amount());
}

void kuOrdersModel::rowReplaced(const kuOrdersItem& old, const kuOrdersItem& now)
{
    // The row's background changes with its status column; the window repaints
    // the whole view after an update. An order whose price or quantity is missing
    // cannot be placed in the book.
    if (now.isShownInBook()) {
        // Re-sends the order when it newly enters the book or when its status, quantity or price
        // changed. For example, a price move from 850.5 to 851 re-emits, while an identical row
        // emits nothing. Both prices are non-NaN whenever both rows are shown, so the inequality
        // test is exact.
        if (!old.isShownInBook() || old.status() != now.status() || old.amount() != now.amount() ||
            old.price() != now.price())
            emit on_showOrder(now.paperID(), now.orderID(), now.price(), *now.amount());
    } else if (old.isShownInBook()) {
        // Hides the order using the old row's paper and id, which are the ones the book was given
        // when it showed the order.
        emit on_hideOrder(old.paperID(), old.orderID());
    }
}

QVariant kuOrdersModel::itemData(int topRow, int childRow, int column, int role) const
{
    const kuOrdersItem* row = item(topRow, childRow);
    // When item() finds no order row at these coordinates (for example an account row), the
    // generic tree data answers.
    if (!row)
        return kuTreeViewModel::itemData(topRow, childRow, column, role);
    switch (role) {
    case Qt::BackgroundRole:
        return row->statusColor();
    case OrderIDRole:
        return row->orderID();
    case PaperIDRole:
        return row->paperID();
    case AmountRole:
        // A missing quantity becomes an invalid QVariant rather than 0, so readers can tell
        // "absent" from "zero" with isValid().
        return row->amount() ? QVariant(*row->amount()) : QVariant();
    case ActRole:
        return row->act();
    case StatusRole:
        return row->status();
    case PriceRole:
        return row->price();
    case FcondRole:
        return row->fcond();
    case ScondRole:
        return row->scond();
    case IsMarket1Role:
        return row->isMarket1();
    case IsMarket2Role:
        return row->isMarket2();
    case IfPrice1Role:
        return row->ifPrice1();
    case IfPrice2Role:
        return row->ifPrice2();
    case StopPrice1Role:
        return row->stopPrice1();
    case StopPrice2Role:
        return row->stopPrice2();
    case TypeRole:
        return row->type();
    case LimitationRole:
        return row->limitation();
    default:
        return kuTreeViewModel::itemData(topRow, childRow, column, role);
    }
}

int kuOrdersModel::countByStatus(int topRow, int status) const
{
    // A row index outside m_children counts 0 instead of failing.
    if (topRow < 0 || topRow >= m_children.size())
        return 0;
    int count = 0;
    for (const auto& entry : m_children.at(topRow)) {
        // Entries that are not kuOrdersItem are skipped by the qobject_cast null check, so they
        // never count toward any status.
        if (auto* row = qobject_cast<const kuOrdersItem*>(entry.data()); row && row->status() == status)
            ++count;
    }
    return count;
}
