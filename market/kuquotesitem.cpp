/*
 * Builds one quote row from a record's figures and the instrument's registry data, then answers
 * the table's per-column questions: text, arrow, alignment, up/down colour, tooltip and sort
 * order. The constructor copies the figures, seeds the previous bid, offer and last with the
 * current ones, and then runs fillFromPaper() and calculate(); the setPrev* setters are the only
 * public way to change an item afterwards. priceAt() and isPriceColumn() send every price column
 * through one formatting, comparison and sorting path. sortKey() feeds both sortValue() and
 * compareSortValues(), so the two order rows alike, and sameCell() compares two items the way
 * their cells would look.
 */
#include "kuquotesitem.h"

#include "kufunctions.h"
#include "kuiconmanager.h"
#include "kulook.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QtMath>

#include <cmath>

namespace {
QString number(double value, int decimals)
{
    return formatNumber(value, decimals, QLatin1Char(' '));
}

QString number(const kuQuotesItem::Volume& value)
{
    return formatWhole(value, QLatin1Char(' '));
}

// A three-way comparison giving 1, -1 or 0; when either side is NaN both tests fail, so the result
// is 0. For example, compare(NaN, 0) is 0.
int compare(double a, double b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}
} // namespace

kuQuotesItem::kuQuotesItem(int paperID, double buy, Volume toBuy, double sell, Volume toSell, Volume toBuyTotal,
                           Volume toSellTotal, double open, double min, double max, double last, double avg,
                           Volume volume, double moneyVol, Volume paperVol, double bestBuy, double bestSell,
                           double price)
    : m_paperID(paperID), m_buy(buy), m_sell(sell), m_toBuy(toBuy), m_toSell(toSell), m_toBuyTotal(toBuyTotal),
      m_toSellTotal(toSellTotal), m_volume(volume), m_paperVol(paperVol), m_open(open), m_min(min), m_max(max),
      m_last(last), m_avg(avg), m_prevBuy(buy), m_prevSell(sell), m_prevLast(last), m_moneyVol(moneyVol),
      m_bestBuy(bestBuy), m_bestSell(bestSell), m_price(price)
{
    // The order matters: calculate() multiplies by m_lot, which only fillFromPaper() sets.
    fillFromPaper();
    calculate();
}

void kuQuotesItem::fillFromPaper()
{
    // An id the registry does not know leaves the defaults: 2 decimals, a lot of 1, empty texts,
    // and a coupon and nominal of 0.
    const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(m_paperID);
    if (!paper)
        return;
    m_decimals = paper->decimals();
    m_ticker = paper->ticker();
    m_issuer = paper->issuer();
    m_lot = paper->lot();
    m_shortName = paper->shortName();
    // Only paper types 2 and 9 carry an accrued coupon and a nominal; for any other type both stay
    // 0, which displayText() shows as an empty cell.
    const bool bond = paper->type() == 2 || paper->type() == 9;
    m_accruedCoupon = bond ? paper->accruedCoupon() : 0.0;
    m_nominal = bond ? paper->nominal() : 0.0;
}

void kuQuotesItem::calculate()
{
    // For last 105 and price 100 this gives (1.05 - 1) * 100 = 5. A non-positive price or last
    // leaves the initial 0, so the cell shows "0.00 %" with no arrow.
    if (qIsNaN(m_price) || qIsNaN(m_last))
        m_changePercent = qQNaN();
    else if (m_price > 0 && m_last > 0)
        m_changePercent = (m_last / m_price - 1.0) * 100.0;
    // Converts lots to pieces: 3 lots with a lot size of 10 give 30. Only the bid and offer
    // volumes are scaled. This must run only once, since a second call would multiply again.
    if (m_toBuy)
        *m_toBuy *= m_lot;
    if (m_toSell)
        *m_toSell *= m_lot;
}

void kuQuotesItem::setPrevLast(double value)
{
    // A NaN also fails value > 0, so a NaN keeps the item's own last price. Prev and current are
    // then equal and direction() sees no move.
    m_prevLast = value > 0 ? value : m_last;
}

void kuQuotesItem::setPrevBuy(double value)
{
    m_prevBuy = value > 0 ? value : m_buy;
}

void kuQuotesItem::setPrevSell(double value)
{
    m_prevSell = value > 0 ? value : m_sell;
}

double kuQuotesItem::priceAt(int column) const
{
    // The default branch also serves colLast and every non-price column.
    switch (column) {
    case colBuy:
        return m_buy;
    case colSell:
        return m_sell;
    case colOpen:
        return m_open;
    case colMax:
        return m_max;
    case colMin:
        return m_min;
    case colAvg:
        return m_avg;
    case colBestBuy:
        return m_bestBuy;
    case colBestSell:
        return m_bestSell;
    case colPrice:
        return m_price;
    default:
        return m_last;
    }
}

QString kuQuotesItem::changeText(double changePercent)
{
    if (qIsNaN(changePercent))
        return QString();
    // Rounds away a sign-only result: -0.004 shows as "0.00 %", not "-0.00 %", while 1.234 shows
    // as "1.23 %".
    const QString text = qAbs(changePercent) < 0.009 ? QStringLiteral("0.00") : QString::number(changePercent, 'f', 2);
    return text + QStringLiteral(" %");
}

bool kuQuotesItem::isPriceColumn(int column)
{
    switch (column) {
    case colBuy:
    case colSell:
    case colOpen:
    case colMax:
    case colMin:
    case colLast:
    case colAvg:
    case colBestBuy:
    case colBestSell:
    case colPrice:
        return true;
    default:
        return false;
    }
}

QString kuQuotesItem::displayText(int column) const
{
    // Prices use the instrument's own decimals; the money volume below always uses 2.
    if (isPriceColumn(column))
        return number(priceAt(column), m_decimals);
    switch (column) {
    case colTicker:
        return m_ticker;
    case colShortName:
        return m_shortName;
    case colChange:
        return changeText(m_changePercent);
    case colToBuy:
        return number(m_toBuy);
    case colToSell:
        return number(m_toSell);
    case colToBuyTotal:
        return number(m_toBuyTotal);
    case colToSellTotal:
        return number(m_toSellTotal);
    case colVolume:
        return number(m_volume);
    case colPaperVol:
        return number(m_paperVol);
    case colMoneyVol:
        return number(m_moneyVol, 2);
    case colAccruedCoupon: {
        const QString text = number(m_accruedCoupon, 2);
        // A coupon that formats as 0.00, including the 0 set for other paper types, leaves the
        // cell empty.
        return text == QLatin1String("0.00") ? QString() : text;
    }
    case colNominal: {
        const QString text = number(m_nominal, 0);
        return text == QLatin1String("0") ? QString() : text;
    }
    default:
        return QString();
    }
}

bool kuQuotesItem::sameCell(const kuQuotesItem* a, const kuQuotesItem* b, int column)
{
    if (a == b)
        return true;
    // A change of decimals changes every price's text, so two rows with different decimals never
    // count as the same cell.
    if (!a || !b || a->m_paperID != b->m_paperID || a->m_decimals != b->m_decimals)
        return false;
    // The direction decides the colour, so a change of colour alone already makes the cells
    // differ.
    if (a->direction(column) != b->direction(column))
        return false;
    if (isPriceColumn(column))
        return kuKeys::sameFigure(a->priceAt(column), b->priceAt(column));
    switch (column) {
    case colTicker:
        return a->m_ticker == b->m_ticker;
    case colShortName:
        return a->m_shortName == b->m_shortName;
    case colChange:
        return kuKeys::sameFigure(a->m_changePercent, b->m_changePercent);
    case colToBuy:
        return a->m_toBuy == b->m_toBuy;
    case colToSell:
        return a->m_toSell == b->m_toSell;
    case colToBuyTotal:
        return a->m_toBuyTotal == b->m_toBuyTotal;
    case colToSellTotal:
        return a->m_toSellTotal == b->m_toSellTotal;
    case colVolume:
        return a->m_volume == b->m_volume;
    case colPaperVol:
        return a->m_paperVol == b->m_paperVol;
    case colMoneyVol:
        return kuKeys::sameFigure(a->m_moneyVol, b->m_moneyVol);
    case colAccruedCoupon:
        // The coupon and the nominal are compared exactly, not through sameFigure.
        return a->m_accruedCoupon == b->m_accruedCoupon;
    case colNominal:
        return a->m_nominal == b->m_nominal;
    default:
        // Columns that show nothing are always alike.
        return true;
    }
}

QVariant kuQuotesItem::decoration(int column) const
{
    // No arrow for a change of exactly 0 or for NaN.
    if (column != colChange || m_changePercent == 0 || qIsNaN(m_changePercent))
        return QVariant();
    return kuIconManager::icon(m_changePercent > 0 ? QStringLiteral("quotes.up.arrow.png")
                                                   : QStringLiteral("quotes.down.arrow.png"));
}

int kuQuotesItem::alignment(int column) const
{
    if (column == colTicker || column == colShortName)
        return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

int kuQuotesItem::direction(int column) const
{
    // Each coloured column falls through to the next one's comparison when its own is equal.
    switch (column) {
    // Example: with a change of 0 (or NaN, which compare() treats as equal), the change cell takes
    // the bid's move. If the bid stays at 10 while the offer goes from 10.5 to 11, both the change
    // and bid cells get +1.
    case colChange:
        if (const int d = compare(m_changePercent, 0))
            return d;
        Q_FALLTHROUGH();
    case colBuy:
        if (const int d = compare(m_buy, m_prevBuy))
            return d;
        Q_FALLTHROUGH();
    case colSell:
        if (const int d = compare(m_sell, m_prevSell))
            return d;
        Q_FALLTHROUGH();
    case colLast:
        return compare(m_last, m_prevLast);
    default:
        return 0;
    }
}

QColor kuQuotesItem::color(int column) const
{
    // No move gives an invalid QColor; the model turns that into no value.
    const int d = direction(column);
    if (d > 0)
        return kuLook::upColor();
    if (d < 0)
        return kuLook::downColor();
    return QColor();
}

QString kuQuotesItem::toolTip(int column) const
{
    switch (column) {
    case colTicker:
    case colShortName:
        // Both the ticker and the short name show the issuer as their tooltip.
        return m_issuer;
    case colPaperVol:
    case colMoneyVol:
        return displayText(column);
    default:
        return QString();
    }
}

kuQuotesItem::SortKey kuQuotesItem::sortKey(int column) const
{
    SortKey key;
    // Each lambda fills the one shared key and returns a copy of it.
    auto real = [&key](double value) {
        key.type = SortKey::Real;
        key.real = value;
        return key;
    };
    auto whole = [&key](const Volume& value) {
        // An absent volume becomes Missing with whole set to 0, so it never compares as a real 0.
        key.type = value ? SortKey::Whole : SortKey::Missing;
        key.whole = value.value_or(0);
        return key;
    };
    auto text = [&key](const QString& value) {
        key.type = SortKey::Text;
        // The key points into this item's string, so it must not outlive the item.
        key.text = &value;
        return key;
    };
    if (isPriceColumn(column))
        return real(priceAt(column));
    switch (column) {
    case colTicker:
        return text(m_ticker);
    case colShortName:
        return text(m_shortName);
    case colChange:
        return real(m_changePercent);
    case colToBuy:
        return whole(m_toBuy);
    case colToSell:
        return whole(m_toSell);
    case colToBuyTotal:
        return whole(m_toBuyTotal);
    case colToSellTotal:
        return whole(m_toSellTotal);
    case colVolume:
        return whole(m_volume);
    case colPaperVol:
        return whole(m_paperVol);
    case colMoneyVol:
        return real(m_moneyVol);
    case colAccruedCoupon:
        return real(m_accruedCoupon);
    case colNominal:
        return real(m_nominal);
    default:
        // Columns not handled above leave the type None; sortValue() then gives 0.
        return key;
    }
}

QVariant kuQuotesItem::sortValue(int column) const
{
    const SortKey key = sortKey(column);
    switch (key.type) {
    case SortKey::Real:
        return key.real;
    case SortKey::Whole:
        return key.whole;
    case SortKey::Text:
        return *key.text;
    case SortKey::Missing:
        // Before every number, as kuSortValue places nothing.
        return QVariant();
    case SortKey::None:
        break;
    }
    return 0;
}

int kuQuotesItem::compareSortValues(const kuQuotesItem& a, const kuQuotesItem& b, int column)
{
    // One column holds one kind of value; the order is kuSortValue's, NaN before any number.
    const SortKey left = a.sortKey(column);
    const SortKey right = b.sortKey(column);
    // A missing volume sorts before every number.
    if (left.type == SortKey::Missing || right.type == SortKey::Missing)
        return int(right.type == SortKey::Missing) - int(left.type == SortKey::Missing);
    switch (left.type) {
    case SortKey::Real: {
        const bool leftNaN = std::isnan(left.real);
        const bool rightNaN = std::isnan(right.real);
        // If only the left is NaN the result is -1, if only the right is NaN it is 1, and two NaNs
        // compare equal.
        if (leftNaN || rightNaN)
            return int(rightNaN) - int(leftNaN);
        return compare(left.real, right.real);
    }
    case SortKey::Whole:
        return left.whole < right.whole ? -1 : (left.whole > right.whole ? 1 : 0);
    case SortKey::Text: {
        // This is a case-sensitive comparison, clamped to -1, 0 or 1.
        const int c = QString::compare(*left.text, *right.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SortKey::Missing:
    // Missing was handled above; None columns all compare equal.
    case SortKey::None:
        break;
    }
    return 0;
}
