#pragma once

#include "kuordercodes.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class kuAbstractConn;
class kuAbstractDataConverter;

// The order requests sent on each connection whose answer has not come. A connection answers
// each with one on_receivedOrderStatus (an empty one at its time-out); a connection given up
// first (replaced, or blocked for the log-out) never will, though the server may have taken the
// request. Its requests are then told as unanswered, once, the way an empty answer is told:
// through the converter's slot_orderStatus, so that they end in on_orderOutcome(ooNoReply).
// GUI thread.
class kuOrdersInFlight : public QObject
{
    Q_OBJECT

public:
    // A connection ends a request at its time-out (8 s unless set otherwise): the close waits
    // for the answers this long at most, should a connection keep one beyond it.
    static constexpr int answerWaitMs = 10000;

    explicit kuOrdersInFlight(QObject* parent = nullptr);
    ~kuOrdersInFlight() override;

    // Takes the connection's answers off the list. To be called before the converter is wired to
    // the connection: an answer is then off the list before what tells it runs (a box, whose event
    // loop may see the connection given up).
    void watch(kuAbstractConn* connection);
    // Sends the request on the connection, its object marked under "requestMark" with a number of
    // its own (kuabstractconn.h), and keeps it until its answer comes.
    void send(kuAbstractConn* connection, kuOrder::Request request, const QJsonObject& order);
    // The connection answers no more: each request it still owes is told by the converter as
    // unanswered, at once or, queued, once the caller is done (a box must not hold it up).
    void giveUp(kuAbstractConn* connection, kuAbstractDataConverter* converter, bool queued);
    // Requests whose answer has not come.
    int count() const { return m_sent.size(); }

    // The answer a connection handed back is for that request: by the terminal's mark, or, from a
    // connection that hands back no mark, by the keys sent, none of them changed.
    static bool isMarkedAnswerTo(const QJsonObject& answer, const QJsonObject& sent);
    static bool isAnswerTo(const QJsonObject& answer, const QJsonObject& sent);

signals:
    // No request awaits its answer any more.
    void settled();
    // A request goes out now, as its answer will hand it back (with its "type").
    void sent(const QJsonObject& order);

private:
    struct Sent
    {
        const kuAbstractConn* connection = nullptr;
        QJsonObject order;
    };

    void answered(const kuAbstractConn* connection, const QJsonObject& order);
    void forget(const kuAbstractConn* connection);

    QList<Sent> m_sent;
    qint64 m_lastMark = 0;
};
