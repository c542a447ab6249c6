#pragma once

#include "dcmessagepack.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

// The orders the terminal sent that the server took, followed in the orders stream until it shows
// how they ended, so that a refusal listed there reaches the message bar after the confirmation,
// and the refusals the stream listed before their order's own answer came. Order numbers are the
// server's, which may number anew after a restart or a new trading day: an order is followed in
// the session that sent it. A stop lives on across a new login when the new session's first orders
// snapshot lists it live, as it was: then the server is the same and the number still its own.
// Every stop a session's first snapshot lists live is followed too, as that session numbers it:
// one placed by an earlier run or another terminal of the user is the trader's all the same.
// GUI thread.
class kuOrderWatch : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // An order's answer comes within its request's time-out (8 s; a request is never sent twice)
    // or not at all: a refusal the stream listed first waits for it this long.
    static constexpr qint64 refusalHoldMs = 30000;
    // Orders followed at most, the latest ones; a stop may wait days for its condition.
    static constexpr int followedKept = 1024;
    // A refusal stays on the message bar until the trader closes it.
    static constexpr int refusedOrderMs = 0;

    // Follows the orders the converter reports taken and the orders stream it decodes; what it
    // tells goes out through the converter's message bar signal.
    kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent = nullptr);

    dcMessagePack* converter() const { return m_converter; }

    // The server took the order request (its "type", account, paper and side) and gave it orderID.
    void follow(const QJsonObject& orderObject, qint64 orderID, quint64 session);
    // The records of an orders snapshot or update that came in the given session.
    void check(const QJsonObject& jsonOrders, bool update, quint64 session);
    // A login started a new session.
    void startSession(quint64 session);

signals:
    void refused(QString text, int timeoutMs);

private:
    struct Followed
    {
        QString ticker;
        int paperID = 0;
        int action = 0;
        bool stop = false;
        bool change = false;
        // Date and time the stream lists for the order, blank until it listed it.
        QString placed;
        // A stop of an earlier session, until the first orders snapshot of this one shows it live.
        bool carried = false;
        quint64 serial = 0;
    };
    struct Held
    {
        QString reason;
        qint64 since = 0;
    };
    // Account and order number: another account's orders never match.
    using OrderKey = QPair<QString, qint64>;

    void forgetOld();
    // Followed from now on; the oldest goes beyond followedKept.
    void keep(const OrderKey& key, const Followed& order);
    // The record is the order followed, as it was: same paper, side and kind, placed at the same time.
    static bool sameOrder(const Followed& order, const QJsonObject& record);
    static QString refusalText(const Followed& order, qint64 orderID, const QString& reason);

    QPointer<dcMessagePack> m_converter;
    Clock m_clock;
    quint64 m_session = 0;
    bool m_snapshotSeen = false;
    quint64 m_nextSerial = 0;
    QHash<OrderKey, Followed> m_followed;
    QHash<OrderKey, Held> m_held;
    // Held refusals in the order they came; an entry whose refusal was told or replaced is stale.
    std::deque<QPair<OrderKey, qint64>> m_heldOrder;
};
