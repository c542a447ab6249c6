#pragma once

#include "kuorderfills.h"
#include "wintype.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class kuAbstractConn;
class kuAbstractDataConverter;

// The account streams the terminal follows itself, whatever windows are open: the orders, from
// which the order watch learns how the orders sent end, and the trades, which give the filled
// part of an order to a change of it. A server sends a session the records of a stream only once
// the session asked for its snapshot, so they are asked for in every session; again when updates
// were lost, and when their snapshot failed: after the next healthy poll, waiting longer after
// each failure in a row (the pauses the windows wait). They are never given back: a window of the
// stream that closes leaves them to the terminal.
//
// The streams alone ask for these snapshots, the windows of the two streams too (want()): one
// request serves them all, since a reply does not say whose request it answers. GUI thread.
class kuAccountStreams : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // A snapshot on its way longer than this is taken for lost: a window that wants it asks anew.
    static constexpr qint64 inFlightMs = 60000;

    kuAccountStreams(kuAbstractDataConverter* converter, Clock clock, QObject* parent = nullptr);

    kuAbstractDataConverter* converter() const { return m_converter; }
    // The streams the terminal holds itself: no window gives them back to the server.
    static bool keeps(WinType winType);

    // The connection has a session, after a login or once its polls are back: the streams not
    // asked for in it yet are asked. True for a session not told up before.
    bool sessionUp(kuAbstractConn* connection);
    // What the streams carried since the last poll that came may be lost: their snapshots again
    // (one on its way is asked again once it came: it may be older than the lost poll).
    void askAgain();
    // A window of the stream wants its snapshot on the connection: asked unless one is on its way,
    // whose answer serves the window too. Whether a request went out.
    bool want(WinType winType, kuAbstractConn* connection);
    // The stream's snapshot failed and it waits out a pause before it is asked again.
    bool retryPending(WinType winType) const;
    // The stream's snapshot is on its way: a window that wants it now is served by its answer.
    bool onItsWay(WinType winType) const;

    // The filled parts of the orders of the current session.
    const kuOrderFills& fills() const { return m_fills; }

signals:
    void fillsChanged();

private:
    struct Stream
    {
        bool asked = false;      // in the current session
        qint64 askedAt = -1;     // its snapshot is on its way since then, -1 when none is
        bool failed = false;     // asked again once a poll answers
        int failures = 0;        // in a row
        qint64 due = -1;         // when a failed one is asked again, -1 until a poll answered
        bool againAfter = false; // updates were lost while its snapshot was on its way
    };

    Stream& stream(WinType winType) { return winType == wtOrders ? m_orders : m_trades; }
    const Stream& stream(WinType winType) const { return winType == wtOrders ? m_orders : m_trades; }
    bool inFlight(const Stream& stream) const;
    // The connection's session from now on; nothing of the last one is kept.
    void adopt(kuAbstractConn* connection);
    void ask(WinType winType);
    void askDue();
    void takeTrades(const QJsonObject& jsonTrades, bool snapshot);
    void snapshotCame(WinType winType);
    void snapshotFailed(WinType winType);

    QPointer<kuAbstractDataConverter> m_converter;
    Clock m_clock;
    QPointer<kuAbstractConn> m_connection;
    QString m_session;
    // sessionUp() told the session up.
    bool m_sessionTold = false;
    Stream m_orders;
    Stream m_trades;
    QTimer m_retry;
    kuOrderFills m_fills;
};
