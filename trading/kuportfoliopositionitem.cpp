/*
 * Holds one position's record figures, plus instrument details read from the paper list when the
 * position is constructed. revalue derives the market value, the change sum and the change per
 * cent from the amount, the last price and the cost. It runs at construction and after every
 * updateLastPrice. m_basePrice keeps the record's price, so the price cell is coloured by the move
 * since the record. Futures and options (types 4 and 5) leave cost, value and per cent blank, and
 * report 0 to the account totals.
 */
#include "kuportfoliopositionitem.h"

#include "kuapplication.h"
#include "kufunctions.h"
#include "kuiconmanager.h"
#include "kulook.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QtMath>

namespace {
const int alignLeft = Qt::AlignLeft | Qt::AlignVCenter;
const int alignRight = Qt::AlignRight | Qt::AlignVCenter;
const int alignCenter = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

kuPortfolioPositionItem::kuPortfolioPositionItem(int paperID, std::optional<qint64> amount, double avgPrice,
                                                 double price, double cost, double blocked, double expected,
                                                 const QDate& date)
    : m_paperID(paperID), m_date(date), m_amount(amount), m_avgPrice(avgPrice), m_cost(cost), m_blocked(blocked),
      m_expected(expected), m_lastPrice(price), m_basePrice(price)
{
    // A paper the list does not know keeps the defaults: 2 decimals, type 0, nominal 0 and price
    // step 1.
    if (const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(paperID)) {
        m_decimals = paper->decimals();
        m_ticker = paper->ticker();
        m_issuer = paper->issuer();
        m_type = paper->type();
        m_nominal = paper->nominal();
        m_accruedCoupon = paper->accruedCoupon();
        m_priceStep = paper->priceStep();
    }
    // The derived figures exist before the first price update.
    revalue();
}

void kuPortfolioPositionItem::updateLastPrice(int paperID, double price)
{
    // A price for another paper leaves the row untouched.
    if (paperID != m_paperID)
        return;
    m_lastPrice = price;
    revalue();
}

bool kuPortfolioPositionItem::sameFigures(const kuPortfolioPositionItem& o) const
{
    const auto same = [](double a, double b) { return kuKeys::sameFigure(a, b); };
    return m_paperID == o.m_paperID && m_date == o.m_date && m_amount == o.m_amount && m_type == o.m_type &&
           m_decimals == o.m_decimals && same(m_avgPrice, o.m_avgPrice) && same(m_cost, o.m_cost) &&
           same(m_blocked, o.m_blocked) && same(m_expected, o.m_expected) && same(m_nominal, o.m_nominal) &&
           same(m_accruedCoupon, o.m_accruedCoupon) && same(m_priceStep, o.m_priceStep) &&
           same(m_lastPrice, o.m_lastPrice) && same(m_basePrice, o.m_basePrice) &&
           same(m_marketValue, o.m_marketValue) && same(m_changeSum, o.m_changeSum) &&
           same(m_changePercent, o.m_changePercent) && m_ticker == o.m_ticker && m_issuer == o.m_issuer;
}

void kuPortfolioPositionItem::revalue()
{
    // A missing amount becomes NaN, so every figure made from it is NaN too.
    const double amount = m_amount ? double(*m_amount) : qQNaN();
    if (isDerivative()) {
        m_marketValue = amount * m_lastPrice;
        // For example, an amount of 2 at 100 against a cost of 190, with a nominal of 10 and a
        // step of 1, gives (200 - 190) * 10 / 1 = 100.
        m_changeSum = (amount * m_lastPrice - m_cost) * m_nominal / m_priceStep;
        m_changePercent = 0;
        return;
    }
    if (isBond())
        m_marketValue = amount * (m_accruedCoupon + m_nominal * m_lastPrice / 100);
    else
        m_marketValue = amount * m_lastPrice;
    m_changeSum = m_marketValue - m_cost;
    if (qIsNaN(m_marketValue) || qIsNaN(m_cost))
        m_changePercent = qQNaN();
    else
        // Against the cost's size: a short's cost is negative, and its change keeps the sign of its money.
        m_changePercent = qAbs(m_cost) > 1e-8 ? m_changeSum / qAbs(m_cost) * 100 : 0;
}

void kuPortfolioPositionItem::markRecordChange()
{
    // Until this is called, m_recordChange stays NaN.
    m_recordChange = m_changeSum;
}

double kuPortfolioPositionItem::moneyRowChange() const
{
    if (!isDerivative())
        return m_changeSum;
    // The record's profit holds the running result at the record's own last price: only what
    // the price did since then is added, so the money row and the rows tell the same moment.
    const double since = m_changeSum - m_recordChange;
    // While unmarked, the difference is NaN, and a derivative adds 0.
    return qIsNaN(since) ? 0 : since;
}

double kuPortfolioPositionItem::marketValue() const
{
    // Derivatives are left out of the account total in accountTotal.
    return isDerivative() ? 0 : m_marketValue;
}

double kuPortfolioPositionItem::changeSum() const
{
    return isDerivative() ? 0 : m_changeSum;
}

QString kuPortfolioPositionItem::displayText(int column) const
{
    const QChar blank(' ');
    switch (column) {
    case 2:
        return m_ticker;
    case 3:
        return formatWhole(m_amount, blank);
    case 4:
        return m_date.toString(QStringLiteral("dd.MM.yyyy"));
    case 5:
        return formatNumber(m_avgPrice, m_decimals, blank);
    case 6: {
        const QString price = formatNumber(m_lastPrice, m_decimals, blank);
        return isBond() ? price + QStringLiteral(" (") + formatNumber(m_accruedCoupon, 2, blank) + QLatin1Char(')')
                        : price;
    }
    case 7:
        return isDerivative() ? QString() : formatNumber(m_cost, 2, blank);
    case 8:
        return isDerivative() ? QString() : formatNumber(m_marketValue, 2, blank);
    case 9:
        // A sum of money, as the money row's: the rows add up to it.
        return formatNumber(m_changeSum, 2, blank);
    case 10:
        if (isDerivative() || qIsNaN(m_changePercent))
            return QString();
        // Magnitudes under 0.009 show 0.00. For example, -0.004 shows "0.00 %" rather than "-0.00
        // %".
        return (qAbs(m_changePercent) < 0.009 ? QStringLiteral("0.00") : QString::number(m_changePercent, 'f', 2)) +
               QStringLiteral(" %");
    case 11:
        return formatNumber(m_blocked, 0, blank);
    case 12:
        return formatNumber(m_expected, 0, blank);
    default:
        return QString();
    }
}

QVariant kuPortfolioPositionItem::decoration(int column) const
{
    // No arrow is shown for zero or NaN, and that includes every derivative, whose per cent is 0.
    if (column != 10 || m_changePercent == 0 || qIsNaN(m_changePercent))
        return QVariant();
    const QString name =
            m_changePercent > 0 ? QStringLiteral("quotes.up.arrow.png") : QStringLiteral("quotes.down.arrow.png");
    // Without the application object (late paints, tools) the default theme serves.
    const auto app = kuApplication::instance();
    return kuIconManager::icon(name, app ? app->themePath() : QString());
}

int kuPortfolioPositionItem::alignment(int column) const
{
    if (column == 4)
        return alignCenter;
    return column >= 3 && column <= 12 ? alignRight : alignLeft;
}

QColor kuPortfolioPositionItem::color(int column) const
{
    switch (column) {
    case 3:
        return m_amount ? signColor(double(*m_amount)) : QColor();
    case 6:
        // A price equal to the record's price is coloured by the sign of the change instead.
        if (m_lastPrice > m_basePrice)
            return kuLook::upColor();
        if (m_lastPrice < m_basePrice)
            return kuLook::downColor();
        return signColor(m_changeSum);
    case 9:
        return signColor(m_changeSum);
    case 10:
        return signColor(m_changePercent);
    default:
        return QColor();
    }
}

QString kuPortfolioPositionItem::toolTip(int column) const
{
    if (column == 2)
        return m_issuer;
    if (column == 6 && isBond())
        return tr("Рын. цена (НКД)");
    return QString();
}

QVariant kuPortfolioPositionItem::sortValue(int column) const
{
    // Type and ticker sort by their raw values. The other columns sort by their shown text.
    if (column == 1)
        return m_type;
    if (column == 2)
        return m_ticker;
    return displayText(column);
}
