/*
 * Holds one order row and turns it into per-column text, tool tips, alignment, sort values and a
 * status colour. Over the shared account row fields it stores the order's number, type, status,
 * term, up to two stop conditions and the reason. sameColumn tells, column by column, whether two
 * items would show the same, comparing the fields that column's text or tip draws on. kinds and
 * conditionText describe stop orders from their flags: fcond is the condition on a falling price,
 * scond the one on a rising price.
 */
#include "kuordersitem.h"

#include "kufunctions.h"
#include "kurecordkeys.h"

namespace {
// Passed to formatWhole with the amount and put between the words of the condition text.
const QChar blank(QLatin1Char(' '));
} // namespace

kuOrdersItem::kuOrdersItem(qint64 orderID, int paperID, const QDateTime& dateTime, int act,
                           std::optional<qint64> amount, double price, double balance, int status, int type,
                           int limitation, int fcond, int isMarket1, double ifPrice1, double stopPrice1, int scond,
                           int isMarket2, double ifPrice2, double stopPrice2, const QString& reason)
    : kuAccountRowItem(paperID, dateTime, act, amount, price, balance), m_orderID(orderID), m_type(type),
      m_status(status), m_limitation(limitation), m_fcond(fcond), m_scond(scond), m_isMarket1(isMarket1),
      m_isMarket2(isMarket2), m_ifPrice1(ifPrice1), m_ifPrice2(ifPrice2), m_stopPrice1(stopPrice1),
      m_stopPrice2(stopPrice2), m_reason(reason)
{}

// Both cancel kinds read the same, and an act with no case gives empty text.
QString kuOrdersItem::actText(int act)
{
    switch (act) {
    case kuOrder::Buy:
        return tr("Покупка");
    case kuOrder::Sale:
        return tr("Продажа");
    case kuOrder::CancelRequest:
    case kuOrder::CancelRequestOther:
        return tr("Отменить");
    case kuOrder::StopBuy:
        return tr("Стоп покупка");
    case kuOrder::StopSale:
        return tr("Стоп продажа");
    default:
        return QString();
    }
}

// A status with no case gives empty text.
QString kuOrdersItem::statusText(int status)
{
    switch (status) {
    case kuOrder::New:
        return tr("Новое");
    case kuOrder::Accepted:
        return tr("Принято к исполнению");
    case kuOrder::PartlyFilled:
        return tr("Частично исполнено");
    case kuOrder::Filled:
        return tr("Полностью исполнено");
    case kuOrder::PartlyFilledClosed:
        return tr("Частично исполнено и закрыто");
    case kuOrder::Refused:
        return tr("Отклонено");
    case kuOrder::Cancelled:
        return tr("Отменено");
    default:
        return QString();
    }
}

QString kuOrdersItem::displayText(int column) const
{
    switch (column) {
    case 4:
        return actText(m_act);
    case 6:
        // When the item shows triggers, the price column shows the trigger prices instead: both
        // conditions give "if1 / if2", and fcond 1 with scond 0 gives only ifPrice1.
        if (showsTriggers()) {
            if (m_fcond != 0 && m_scond != 0)
                return priceText(m_ifPrice1) + QStringLiteral(" / ") + priceText(m_ifPrice2);
            return priceText(m_fcond != 0 ? m_ifPrice1 : m_ifPrice2);
        }
        return kuAccountRowItem::displayText(column);
    case 7:
        // The sum cell is left empty whenever hidesSum holds.
        return hidesSum() ? QString() : kuAccountRowItem::displayText(column);
    case 8: {
        const auto [first, second] = kinds();
        const auto kindText = [](int market) { return market != 0 ? tr("Рыночное") : tr("Лимитированное"); };
        // A second kind of -1 shows one word, so a stop order with two market conditions reads
        // "market" only once.
        return second < 0 ? kindText(first) : kindText(first) + QStringLiteral(" / ") + kindText(second);
    }
    case 9:
        return statusText(m_status);
    // Buy and Sale show a month term when m_limitation is nonzero and a day term otherwise.
    case 10:
        // The term: a stop order stands until it fires or is cancelled; a cancel request has none.
        // The reason has a column of its own.
        if (m_act == kuOrder::Buy || m_act == kuOrder::Sale)
            return m_limitation != 0 ? tr("Месяц") : tr("День");
        return isStop() ? tr("До отмены") : QString();
    case 11:
        return m_reason;
    default:
        return kuAccountRowItem::displayText(column);
    }
}

int kuOrdersItem::alignment(int column) const
{
    switch (column) {
    case 9:
    case 10:
        // The status and term columns are centred; all others keep the base alignment.
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return kuAccountRowItem::alignment(column);
    }
}

QColor kuOrdersItem::statusColor() const
{
    // Each status has its own background; New and any unlisted status stay transparent.
    switch (m_status) {
    case kuOrder::Accepted:
        return QColor(QStringLiteral("#87CEFA"));
    case kuOrder::PartlyFilled:
        return QColor(QStringLiteral("#C0C0FF"));
    case kuOrder::Filled:
    case kuOrder::PartlyFilledClosed:
        return QColor(QStringLiteral("#90EE90"));
    case kuOrder::Refused:
        return QColor(QStringLiteral("#CD853F"));
    case kuOrder::Cancelled:
        return QColor(QStringLiteral("#FFC0CB"));
    default:
        return QColor(Qt::transparent);
    }
}

bool kuOrdersItem::sameColumn(const kuOrdersItem& other, int column) const
{
    switch (column) {
    case 6:
        // Column 6 compares exactly what its text uses: whether triggers show, which conditions
        // are set, and both trigger prices.
        return showsTriggers() == other.showsTriggers() && (m_fcond != 0) == (other.m_fcond != 0) &&
               (m_scond != 0) == (other.m_scond != 0) && kuKeys::sameFigure(m_ifPrice1, other.m_ifPrice1) &&
               kuKeys::sameFigure(m_ifPrice2, other.m_ifPrice2) && sameSharedColumn(other, column);
    case 7:
        return hidesSum() == other.hidesSum() && sameSharedColumn(other, column);
    // conditionText also uses the amount, ticker and decimals, so these are compared with every
    // condition field.
    case 4:
        // The tool tip tells the stop conditions.
        return m_act == other.m_act && m_amount == other.m_amount && m_ticker == other.m_ticker &&
               m_fcond == other.m_fcond && m_scond == other.m_scond && m_isMarket1 == other.m_isMarket1 &&
               m_isMarket2 == other.m_isMarket2 && kuKeys::sameFigure(m_ifPrice1, other.m_ifPrice1) &&
               kuKeys::sameFigure(m_ifPrice2, other.m_ifPrice2) &&
               kuKeys::sameFigure(m_stopPrice1, other.m_stopPrice1) &&
               kuKeys::sameFigure(m_stopPrice2, other.m_stopPrice2) && m_decimals == other.m_decimals;
    case 8:
        // Comparing the kinds pair covers both the limit or market word and whether a second word
        // shows.
        return kinds() == other.kinds();
    case 9:
        return m_status == other.m_status;
    case 10:
        return m_act == other.m_act && m_limitation == other.m_limitation;
    case 11:
        return m_reason == other.m_reason;
    default:
        return sameSharedColumn(other, column);
    }
}

// Returns 1 for market and 0 for limit, with -1 as second when one word suffices. A non-stop item
// uses m_type. Example: fcond 1, scond 1, isMarket1 1, isMarket2 0 gives {1, 0}; both market gives
// {1, -1}; fcond 0 takes first from isMarket2.
std::pair<int, int> kuOrdersItem::kinds() const
{
    if (!showsTriggers())
        return {m_type != 0 ? 1 : 0, -1};
    // A stop order places, when it fires, the order its condition names.
    const int first = (m_fcond != 0 ? m_isMarket1 : m_isMarket2) != 0 ? 1 : 0;
    // second can be 1 only when both conditions are set, because a lone scond has already set
    // first.
    const int second = m_fcond != 0 && m_scond != 0 && m_isMarket2 != 0 ? 1 : 0;
    return {first, m_fcond != 0 && m_scond != 0 && second != first ? second : -1};
}

QString kuOrdersItem::conditionText() const
{
    const QString head = formatWhole(m_amount, blank) + blank + m_ticker + QStringLiteral(" - ") + m_issuer + blank;
    // StopBuy starts with "buy" and any other act with "sell", followed by the amount, ticker and
    // issuer.
    const QString start = (m_act == kuOrder::StopBuy ? tr("Купить ") : tr("Продать ")) + head;
    const QString price1 = m_isMarket1 != 0 ? tr("по рыночной цене") : tr("по цене ") + priceText(m_stopPrice1);
    const QString price2 = m_isMarket2 != 0 ? tr("по рыночной цене") : tr("по цене ") + priceText(m_stopPrice2);
    const QString condition1 = m_fcond != 0 ? tr(" если цена станет ниже ") + priceText(m_ifPrice1) : QString();
    const QString condition2 = m_scond != 0 ? tr(" если цена станет выше ") + priceText(m_ifPrice2) : QString();
    // Each condition pairs its own price (market or stopPrice) with its trigger; with both set
    // they are joined by "or" on a new line.
    if (m_fcond != 0 && m_scond != 0)
        return start + price1 + condition1 + tr("\nили ") + price2 + condition2;
    if (m_fcond != 0)
        return start + price1 + condition1;
    if (m_scond != 0)
        return start + price2 + condition2;
    return start;
}

QString kuOrdersItem::toolTip(int column) const
{
    switch (column) {
    case 4:
        // Only stop rows get a tip on column 4; the tip spells out their conditions.
        return isStop() ? conditionText() : QString();
    case 8:
    case 9:
    case 11:
        // These columns repeat their full cell text as the tip.
        return displayText(column);
    default:
        return kuAccountRowItem::toolTip(column);
    }
}

QVariant kuOrdersItem::sortValue(int column) const
{
    // Sorting matches the displayed text: a stop row sorts by its first shown trigger price, and a
    // hidden sum sorts as a null value.
    if (column == 6 && showsTriggers())
        return m_fcond != 0 ? m_ifPrice1 : m_ifPrice2;
    if (column == 7 && hidesSum())
        return QVariant();
    return kuAccountRowItem::sortValue(column);
}

int kuOrdersItem::itemType() const
{
    // Tells this row apart from other account row types.
    return itOrders;
}
