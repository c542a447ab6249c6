/*
 * Shows one trade or money-operation row. The operation kind, commission, balance and note columns
 * are handled here, and the rest by kuAccountRowItem. Operation kinds map to texts, buys and sales
 * get a row color, and sameColumn compares two rows column by column.
 */
#include "kutradesitem.h"

#include "kufunctions.h"
#include "kurecordkeys.h"

namespace {
// A plain space groups the digits of the commission and the balance, both shown with two decimals.
const QChar blank(QLatin1Char(' '));
} // namespace

kuTradesItem::kuTradesItem(qint64 tradeID, int paperID, const QDateTime& dateTime, int act,
                           std::optional<qint64> amount, double price, double total, double comiss, double balance,
                           const QString& note)
    : kuAccountRowItem(paperID, dateTime, act, amount, price, total), m_tradeID(tradeID), m_comiss(comiss),
      m_balance(balance), m_note(note)
{}

QString kuTradesItem::actText(int act)
{
    // Several kinds share a text: 3, 6 and 10 are credits, and 4, 7 and 11 debits.
    switch (act) {
    case 1:
        return tr("Покупка");
    case 2:
        return tr("Продажа");
    case 3:
    case 6:
    case 10:
        return tr("Зачисление");
    case 4:
    case 7:
    case 11:
        return tr("Списание");
    case 5:
        return tr("Пересчет");
    case 8:
        return tr("Процент");
    case 9:
        return tr("Депозитарный сбор");
    default:
        return QString();
    }
}

QString kuTradesItem::displayText(int column) const
{
    switch (column) {
    case 4:
        return actText(m_act);
    case 8:
        return formatNumber(m_comiss, 2, blank);
    case 9:
        return formatNumber(m_balance, 2, blank);
    case 10:
        return m_note;
    default:
        return kuAccountRowItem::displayText(column);
    }
}

int kuTradesItem::alignment(int column) const
{
    switch (column) {
    case 8:
    case 9:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return kuAccountRowItem::alignment(column);
    }
}

QColor kuTradesItem::actColor(int) const
{
    // Buys are light green, sales pink and everything else transparent, whatever the column.
    switch (m_act) {
    case 1:
        return QColor(QStringLiteral("#90EE90"));
    case 2:
        return QColor(QStringLiteral("#FFC0CB"));
    default:
        return QColor(Qt::transparent);
    }
}

bool kuTradesItem::sameColumn(const kuTradesItem& other, int column) const
{
    switch (column) {
    case 2:
    case 3:
        // The tool tip tells the issuer.
        return sameSharedColumn(other, column) && m_issuer == other.m_issuer;
    case 4:
        // Compared by text, so kinds 3 and 6 match, as do any two outside 1 to 11.
        return actText(m_act) == actText(other.m_act);
    case 8:
        return kuKeys::sameFigure(m_comiss, other.m_comiss);
    case 9:
        return kuKeys::sameFigure(m_balance, other.m_balance);
    case 10:
        return m_note == other.m_note;
    default:
        return sameSharedColumn(other, column);
    }
}

QString kuTradesItem::toolTip(int column) const
{
    switch (column) {
    case 10:
        return m_note;
    default:
        return kuAccountRowItem::toolTip(column);
    }
}

QVariant kuTradesItem::sortValue(int column) const
{
    switch (column) {
    // Commission and balance sort as numbers, not as the spaced text shown.
    case 8:
        return m_comiss;
    case 9:
        return m_balance;
    default:
        return kuAccountRowItem::sortValue(column);
    }
}

int kuTradesItem::itemType() const
{
    return itTrades;
}
