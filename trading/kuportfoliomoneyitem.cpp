/*
 * Shows an account's money in fixed columns. Text, alignment, colour and tooltip each switch on
 * the column number. Column 9 shows the record's profit plus the positions' change that the model
 * stores with setPositionsChange.
 */
#include "kuportfoliomoneyitem.h"

#include "kufunctions.h"
#include "kurecordkeys.h"

namespace {
const int alignLeft = Qt::AlignLeft | Qt::AlignVCenter;
const int alignRight = Qt::AlignRight | Qt::AlignVCenter;
} // namespace

kuPortfolioMoneyItem::kuPortfolioMoneyItem(double balance, double blocked, double expected, double profit)
    : m_balance(balance), m_blocked(blocked), m_expected(expected), m_profit(profit)
{}

bool kuPortfolioMoneyItem::sameFigures(const kuPortfolioMoneyItem& o) const
{
    // The positions' change counts as well, so two rows that differ only in the stored sum are not
    // the same.
    return kuKeys::sameFigure(m_balance, o.m_balance) && kuKeys::sameFigure(m_blocked, o.m_blocked) &&
           kuKeys::sameFigure(m_expected, o.m_expected) && kuKeys::sameFigure(m_profit, o.m_profit) &&
           kuKeys::sameFigure(m_positionsChange, o.m_positionsChange);
}

QString kuPortfolioMoneyItem::displayText(int column) const
{
    const QChar blank(' ');
    switch (column) {
    case 2:
        return tr("Деньги");
    case 7:
        return formatNumber(m_balance, 2, blank);
    case 9:
        // For example, a profit of 100 and a positions' change of -30 show 70.
        return formatNumber(m_profit + m_positionsChange, 2, blank);
    case 11:
        return formatNumber(m_blocked, 2, blank);
    case 12:
        return formatNumber(m_expected, 2, blank);
    default:
        return QString();
    }
}

QVariant kuPortfolioMoneyItem::decoration(int) const
{
    return QVariant();
}

int kuPortfolioMoneyItem::alignment(int column) const
{
    return column == 7 || column == 9 || column == 11 || column == 12 ? alignRight : alignLeft;
}

QColor kuPortfolioMoneyItem::color(int column) const
{
    // Colour follows the sign of the same figure the cell shows.
    if (column == 7)
        return signColor(m_balance);
    if (column == 9)
        return signColor(m_profit + m_positionsChange);
    return QColor();
}

QString kuPortfolioMoneyItem::toolTip(int column) const
{
    switch (column) {
    case 7:
        return tr("Сумма свободных денежных средств");
    case 11:
        return tr("Сумма блокированных денежных средств");
    case 12:
        return tr("Сумма ожидаемых денежных средств");
    default:
        return QString();
    }
}

QVariant kuPortfolioMoneyItem::sortValue(int) const
{
    // Above every digit and letter; the proxy places the row by its kind all the same.
    return QString(QChar(0x07C0));
}
