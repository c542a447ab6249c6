/*
 * Builds the shared cells of an order or trade row and answers them from stored fields. The
 * constructor looks the instrument up once in the paper registry and copies its decimals, ticker,
 * issuer and short name. The display, alignment, tool tip and sort methods then read only the
 * fields held on the row. sameSharedColumn compares what each column shows, so the model can tell
 * which cells changed between an old and a new row.
 */
#include "kuaccountrowitem.h"

#include "kufunctions.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

namespace {
const QChar blank(QLatin1Char(' '));
} // namespace

kuAccountRowItem::kuAccountRowItem(int paperID, const QDateTime& dateTime, int act, std::optional<qint64> amount,
                                   double price, double sum)
    : m_paperID(paperID), m_amount(amount), m_act(act), m_price(price), m_sum(sum), m_dateTime(dateTime)
{
    // An unknown paper leaves the ticker empty, which makes paperID() return 0, and keeps the
    // default of 2 decimals.
    if (const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(paperID)) {
        m_decimals = paper->decimals();
        m_ticker = paper->ticker();
        m_issuer = paper->issuer();
        m_shortName = paper->shortName();
    }
}

QString kuAccountRowItem::displayText(int column) const
{
    switch (column) {
    case 1:
        // An invalid date-time gives an empty cell rather than a formatted placeholder.
        return m_dateTime.isValid() ? m_dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
    case 2:
        return m_ticker;
    case 3:
        return m_shortName;
    case 5:
        return formatWhole(m_amount, blank);
    case 6:
        return priceText(m_price);
    case 7:
        return formatNumber(m_sum, 2, blank);
    default:
        return QString();
    }
}

QVariant kuAccountRowItem::decoration(int) const
{
    return QVariant();
}

int kuAccountRowItem::alignment(int column) const
{
    switch (column) {
    case 1:
    case 4:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 5:
    case 6:
    case 7:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QColor kuAccountRowItem::color(int) const
{
    return QColor();
}

QString kuAccountRowItem::toolTip(int column) const
{
    switch (column) {
    case 2:
    case 3:
        return m_issuer;
    default:
        return QString();
    }
}

QVariant kuAccountRowItem::sortValue(int column) const
{
    switch (column) {
    case 1:
        return m_dateTime;
    case 5:
        return m_amount ? QVariant(*m_amount) : QVariant();
    case 6:
        return m_price;
    case 7:
        return m_sum;
    default:
        // Columns that displayText leaves empty all sort as the same empty string.
        return displayText(column);
    }
}

QString kuAccountRowItem::priceText(double value) const
{
    // Uses the instrument's own precision, for example 4 decimals shows 4 places.
    return formatNumber(value, m_decimals, blank);
}

bool kuAccountRowItem::sameSharedColumn(const kuAccountRowItem& other, int column) const
{
    switch (column) {
    case 1:
        return sameDateTime(other);
    case 2:
        return m_ticker == other.m_ticker;
    case 3:
        return m_shortName == other.m_shortName;
    case 5:
        // The comparison is between optionals, so two missing amounts count as equal, while a
        // missing amount differs from 0.
        return m_amount == other.m_amount;
    case 6:
        // Decimals are compared too, because an equal price shown with different precision gives
        // different text.
        return kuKeys::sameFigure(m_price, other.m_price) && m_decimals == other.m_decimals;
    case 7:
        return kuKeys::sameFigure(m_sum, other.m_sum);
    default:
        return true;
    }
}

bool kuAccountRowItem::sameDateTime(const kuAccountRowItem& other) const
{
    // date() and time() read the stored value; comparing date-times would consult the time zone.
    return m_dateTime.isValid() == other.m_dateTime.isValid() && m_dateTime.date() == other.m_dateTime.date() &&
           m_dateTime.time() == other.m_dateTime.time();
}
