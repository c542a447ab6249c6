#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// How much of each order is filled, added up from the trades of the trades stream whose note
// names their order ("Сделка по поручению 1028"). An order whose trades the stream has not
// shown, or whose notes name no order, has no known filled part.
class kuOrderFills
{
public:
    // A snapshot replaces what was known; an update adds the trades not seen yet (none before a snapshot).
    void take(const QJsonObject& jsonTrades, bool snapshot);
    void clear();
    // Whether a snapshot of the trades came since the last clear.
    bool known() const { return m_known; }
    // The pieces of the account's order filled so far; none while no trade names the order.
    std::optional<qint64> filled(const QString& account, qint64 orderID) const;

    // The order a trade's note names; 0 for none.
    static qint64 orderOfNote(const QString& note);

private:
    using OrderKey = QPair<QString, qint64>;
    using TradeKey = QPair<QString, qint64>;

    QHash<OrderKey, qint64> m_filled;
    QSet<TradeKey> m_seen;
    bool m_known = false;
};
