/*
 * One trade row holds its deal number, time, price and quantity, plus the decimals and lot it was
 * built with. create builds a row from a JSON record. The model sets its direction, which
 * backgroundColor turns into green, pink or transparent. Every column sorts by the deal number.
 */
#include "kulasttradesitem.h"

#include "kufunctions.h"
#include "kurecordkeys.h"

#include <QLocale>

namespace lt = kuKeys::lastTrade;

kuLastTradesItem::kuLastTradesItem(quint64 dealID, const QDateTime& time, double price, qint64 amount, int decimals,
                                   int lot)
    : m_time(time), m_price(price), m_dealID(dealID), m_amount(amount), m_decimals(decimals), m_lot(lot)
{}

QSharedPointer<kuLastTradesItem> kuLastTradesItem::create(const QJsonObject& trade, int decimals, int lot)
{
    if (trade.isEmpty())
        return {};
    // The deal number is parsed here; the other overload takes one that a caller has already
    // parsed.
    return create(trade, kuKeys::wholeNumber(trade.value(lt::dealID)), decimals, lot);
}

QSharedPointer<kuLastTradesItem> kuLastTradesItem::create(const QJsonObject& trade, qint64 deal, int decimals, int lot)
{
    if (trade.isEmpty())
        return {};
    // The server's seconds, deal numbers and quantities outgrow an int. A time the
    // record lacks leaves the cell empty.
    const std::optional<qint64> time = kuKeys::wholeFigure(trade.value(lt::unixtime));
    // A non-positive deal number becomes 0, the mark of an unnumbered trade; for example, -5 is
    // stored as 0.
    return QSharedPointer<kuLastTradesItem>::create(
            deal > 0 ? quint64(deal) : 0, time ? dateTimeFromUnix(*time) : QDateTime(),
            trade.value(lt::price).toDouble(), kuKeys::wholeNumber(trade.value(lt::amount)), decimals, lot);
}

QColor kuLastTradesItem::backgroundColor() const
{
    switch (m_direction) {
    case up:
        return QColor(QStringLiteral("#90EE90"));
    case down:
        return QColor(QStringLiteral("#FFC0CB"));
    default:
        return QColor(Qt::transparent);
    }
}

QString kuLastTradesItem::displayText(int column) const
{
    switch (column) {
    case colTime:
        // An invalid time, from a record without one, gives an empty cell.
        return m_time.toString(QStringLiteral("HH:mm:ss"));
    case colPrice:
        return formatNumber(m_price, m_decimals, QLatin1Char(' '));
    case colAmount:
        // Quantities show as whole numbers with spaces between digit groups.
        return formatNumber(double(m_amount), 0, QLatin1Char(' '));
    case colDealID:
        // Exact beyond a double's 53 bits; a trade without a number shows none.
        if (m_dealID == 0)
            return QString();
        // English grouping puts in commas, which become spaces: 1234567 shows as "1 234 567".
        return QLocale(QLocale::English, QLocale::AnyCountry)
                .toString(qulonglong(m_dealID))
                .replace(QLatin1Char(','), QLatin1Char(' '));
    default:
        return QString();
    }
}

QVariant kuLastTradesItem::decoration(int) const
{
    return QVariant();
}

int kuLastTradesItem::alignment(int column) const
{
    // Price is centred; every other column is right-aligned.
    if (column == colPrice)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

QColor kuLastTradesItem::color(int) const
{
    return QColor(Qt::black);
}

QString kuLastTradesItem::toolTip(int) const
{
    return QString();
}

// Whatever the column, sorting follows the deal number.
QVariant kuLastTradesItem::sortValue(int) const
{
    return QVariant::fromValue<quint64>(m_dealID);
}
