#pragma once

#include "kuorderfills.h"
#include "wintype.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class kuAbstractConn;
class kuAbstractDataConverter;

// The account streams the terminal follows itself, whatever windows are open: the orders, from
// which the order watch learns how the orders sent end, and the trades, which give the filled
// part of an order to a change of it. A server sends a session the records of a stream only once
// the session asked for its snapshot, so they are asked for in every session; again when their
// snapshot failed (after the next healthy poll) or when updates were lost. They are never given
// back: a window of the stream that closes leaves them to the terminal. GUI thread.
class kuAccountStreams : public QObject
{
    Q_OBJECT
public:
    explicit kuAccountStreams(kuAbstractDataConverter* converter, QObject* parent = nullptr);

    kuAbstractDataConverter* converter() const { return m_converter; }
    // The streams the terminal holds itself: no window gives them back to the server.
    static bool keeps(WinType winType);

    // The connection has a session, after a login or once its polls are back: a session not
    // seen before is asked for the streams. True for a new session.
    bool sessionUp(kuAbstractConn* connection);
    // What the streams carried since the last poll that came may be lost: their snapshots again.
    void askAgain();

    // The filled parts of the orders of the current session.
    const kuOrderFills& fills() const { return m_fills; }

signals:
    void fillsChanged();

private:
    void ask(WinType winType);
    void takeTrades(const QJsonObject& jsonTrades, bool snapshot);

    void snapshotCame(WinType winType);

    QPointer<kuAbstractDataConverter> m_converter;
    QPointer<kuAbstractConn> m_connection;
    QString m_session;
    // Streams asked for whose snapshot has not come: a failure of theirs is ours.
    QSet<int> m_awaiting;
    // Streams whose snapshot failed, asked again once a poll answers.
    QSet<int> m_failed;
    kuOrderFills m_fills;
};
