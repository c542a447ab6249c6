#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class dcMessagePack;

// The orders one session sent that the server took, followed in the orders stream until it shows
// how they ended, so that a refusal listed there reaches the message bar after the confirmation,
// and the refusals the stream listed before their order's own answer came. Order numbers are the
// server's, which may number anew after a restart or a new trading day: what is watched belongs to
// the connection of one session and goes with it. GUI thread.
class kuOrderWatch : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // An order's answer comes within its request's time-out (8 s, one resend by the network layer
    // at most) or not at all: a refusal the stream listed first waits for it this long.
    static constexpr qint64 refusalHoldMs = 30000;
    // A refusal comes moments after the server took the order; an order whose end the stream
    // never shows (its window was closed) is followed no longer than this.
    static constexpr qint64 followMs = 3600000;
    // The latest refusals held at most, whatever their age.
    static constexpr int heldRefusalsKept = 64;
    // A refusal stays on the message bar until the trader closes it.
    static constexpr int refusedOrderMs = 0;

    // Follows the orders the converter reports taken and the orders stream it decodes; what it
    // tells goes out through the converter's message bar signal.
    kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent = nullptr);

    // The server took the order request (its "type", account, paper and side) and gave it orderID.
    void follow(const QJsonObject& orderObject, qint64 orderID);
    // The records of an orders snapshot or update.
    void check(const QJsonObject& jsonOrders, bool update);

signals:
    void refused(QString text, int timeoutMs);

private:
    struct Followed
    {
        QString ticker;
        int action = 0;
        bool stop = false;
        bool change = false;
        qint64 since = 0;
    };
    struct Held
    {
        QString reason;
        qint64 since = 0;
    };
    // Account and order number: another account's orders never match.
    using OrderKey = QPair<QString, qint64>;

    void forgetOld();
    static QString refusalText(const Followed& order, qint64 orderID, const QString& reason);

    Clock m_clock;
    QHash<OrderKey, Followed> m_followed;
    QHash<OrderKey, Held> m_held;
    // Held refusals, oldest first.
    QList<OrderKey> m_heldOrder;
};
