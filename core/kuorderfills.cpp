#include "kuorderfills.h"

#include "kurecordkeys.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tk = kuKeys::trade;

// A trade of the stream carries no order number: the server sends eleven values a trade
// (trade_id, date, time, paper_id, act, amount, price, total, comiss, account, note), and the
// note it writes, "Сделка по поручению N", is the one place a trade names its order.
qint64 kuOrderFills::orderOfNote(const QString& note)
{
    static const QRegularExpression order(QStringLiteral("поручению\\s*(?:№\\s*)?(\\d{1,18})(?!\\d)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = order.match(note);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

void kuOrderFills::clear()
{
    m_filled.clear();
    m_seen.clear();
    m_known = false;
}

void kuOrderFills::take(const QJsonObject& jsonTrades, bool snapshot)
{
    if (snapshot) {
        clear();
        m_known = true;
    }
    // Updates alone would add up only the latest trades of an order.
    if (!m_known)
        return;
    for (auto account = jsonTrades.constBegin(); account != jsonTrades.constEnd(); ++account) {
        for (const QJsonValue& value : account.value().toArray()) {
            const QJsonObject trade = value.toObject();
            const qint64 orderID = orderOfNote(trade.value(tk::note).toString());
            const qint64 amount = kuKeys::wholeNumber(trade.value(tk::amount));
            if (orderID == 0 || amount <= 0)
                continue;
            // An update may bring a trade again; one without a number cannot be told apart.
            const qint64 tradeID = kuKeys::wholeNumber(trade.value(tk::trade_id));
            if (tradeID != 0) {
                const TradeKey key(account.key(), tradeID);
                if (m_seen.contains(key))
                    continue;
                m_seen.insert(key);
            }
            m_filled[OrderKey(account.key(), orderID)] += amount;
        }
    }
}

std::optional<qint64> kuOrderFills::filled(const QString& account, qint64 orderID) const
{
    const auto it = m_filled.constFind(OrderKey(account, orderID));
    if (it == m_filled.constEnd())
        return std::nullopt;
    return *it;
}
