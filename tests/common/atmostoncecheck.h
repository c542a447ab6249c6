#pragma once

#include "connectplugininterface.h"
#include "dcmessagepack.h"
#include "kudemoserver.h"
#include "kunottaken.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <functional>

// The rule of kuabstractconn.h ("Orders and logins: at most once") checked on a connection
// plug-in through ConnectPluginInterface and kuAbstractConn alone, against a demo server whose
// link fails in one way. The plug-in logs in as DEMO/demo; then the six order requests go out on
// that connection and a login on a new one, all at once. Each must reach the server once, on a
// connection that carried nothing before, and end in exactly one reply (on_receivedOrderStatus
// for an order, with the order object's "requestMark" unchanged; on_receivedAuthorizedData for
// the login): kuNotTaken::reply(307) when the server redirected it, a body when it answered, empty
// when no answer came; empty also for an answer or redirect that came only at the plug-in's
// time-out or later, as on a loaded machine. The check waits for the replies far beyond the
// time-out, then listens for a second one until listenMs() past the later of the plug-in's
// time-out and the server's last answer to the requests.
//   AtMostOnceCheck check(server, requestTimeoutMs);
//   const auto breaches = check.run(plugin, AtMostOnceCheck::Dropped);
//   QVERIFY2(breaches.isEmpty(), qPrintable(AtMostOnceCheck::describe(breaches)));
// GUI thread; the server lives there too.
class AtMostOnceCheck
{
public:
    enum Fault
    {
        Answered,
        AnswerLost,         // the server carries the request out and never answers
        Dropped,            // the server reads the request and closes the connection unanswered
        RedirectedToItself, // answered 307 with the request's own target
        SlowAnswer,         // the answer comes after the plug-in's time-out
        LateRedirect,       // answered 307 to itself after the plug-in's time-out
    };
    enum Kind
    {
        SentAgain,      // the server saw the request more than once
        NeverSent,      // nor once
        KeptConnection, // it went on a connection that had carried another request
        NoReply,        // no reply by the bound
        ManyReplies,    // more than one
        WrongReply,     // the one reply says what the link did not bring
        StrayReply,     // a reply for no request sent
        NoSession,      // the login before the requests failed: nothing was checked
        MarkLost,       // the order object came back without its "requestMark" unchanged
    };
    struct Breach
    {
        QString request; // "newOrder" ... "cancelStopOrder", "authorize"
        Kind kind;
        QString text;
    };

    static QString faultName(Fault fault)
    {
        static const char* const names[] = {"answered", "answer lost", "connection dropped after the request",
                                            "answered 307 to itself", "slow answer",
                                            "answered 307 after the time-out"};
        return QString::fromLatin1(names[fault]);
    }

    // The requests checked, as breaches name them.
    static QStringList requestNames()
    {
        QStringList names;
        for (const Request& r : requests())
            names << QString::fromLatin1(r.name);
        return names;
    }

    static QString describe(const QList<Breach>& breaches)
    {
        QStringList lines;
        for (const Breach& b : breaches)
            lines << b.request + QStringLiteral(": ") + b.text;
        return lines.join(QLatin1Char('\n'));
    }

    // The plug-in's connections end a request unanswered after timeoutMs.
    AtMostOnceCheck(kuDemoServer* server, int timeoutMs) : m_server(server), m_timeoutMs(timeoutMs) {}

    // How long the check listens for a second reply past the time-out and the server's last answer.
    int listenMs() const { return qMax(4000, m_timeoutMs); }
    // How long it waits for the first: a reply later than this is missing, however loaded the machine.
    int replyBoundMs() const { return m_timeoutMs + qMax(30000, 2 * m_timeoutMs); }

    QList<Breach> run(ConnectPluginInterface& plugin, Fault fault)
    {
        QList<Breach> breaches;
        QObject owner; // of the connections
        QObject here;  // receives their signals, from whatever thread they come
        const QPointer<kuAbstractConn> conn = plugin.create(&owner);
        if (!conn || !logIn(conn, &here)) {
            breaches.append({QStringLiteral("authorize"), NoSession,
                             QStringLiteral("no session without a fault: nothing was checked")});
            return breaches;
        }

        QHash<int, QList<Reply>> replies; // by request code, 0 the login
        QList<QJsonObject> strays;
        QList<int> untyped; // codes whose reply did not carry "type"
        QElapsedTimer clock;
        QObject::connect(conn, &kuAbstractConn::on_receivedOrderStatus, &here,
                         [&](const QByteArray& body, const QJsonObject& order) {
                             const int code = codeOf(order);
                             if (code == 0) {
                                 strays << order;
                                 return;
                             }
                             replies[code] << Reply{body, clock.elapsed(), order};
                             if (order.value(QStringLiteral("type")).toInt() != code)
                                 untyped << code;
                         });
        const QPointer<kuAbstractConn> fresh = plugin.create(&owner);
        if (fresh)
            QObject::connect(fresh, &kuAbstractConn::on_receivedAuthorizedData, &here,
                             [&](const QByteArray& body) { replies[0] << Reply{body, clock.elapsed(), {}}; });
        // When the last of the requests (or a copy) reached the server, which answers it then or,
        // slowly, that much later.
        qint64 lastSeenMs = 0;
        QObject::connect(m_server, &kuDemoServer::requestReceived, &here, [&](const QString& target) {
            if (target.contains(QLatin1String("/kuOrderManager")) || target.contains(QLatin1String("/kuAuthorized")))
                lastSeenMs = clock.elapsed();
        });

        m_server->clearRequests();
        setFault(fault, true);
        clock.start();
        for (const Request& r : requests()) {
            if (r.code == 0) {
                if (fresh)
                    fresh->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                                     QStringLiteral("Linux"));
            } else {
                (conn->*r.send)(order(r.code));
            }
        }
        // Every request has broken the rule already and been replied to: nothing more to learn.
        const auto allBroken = [&] {
            for (const Request& r : requests()) {
                const int got = replies.value(r.code).size();
                if (got < 2 && (got < 1 || timesSeen(r.code) < 2))
                    return false;
            }
            return true;
        };
        // The replies, however late a loaded machine brings them.
        (void)QTest::qWaitFor(
                [&] {
                    for (const Request& r : requests()) {
                        if (replies.value(r.code).isEmpty())
                            return allBroken();
                    }
                    return true;
                },
                replyBoundMs());
        // Then a while for any second reply: past the time-out and the server's last answer.
        const int answerDelayMs = fault == SlowAnswer || fault == LateRedirect ? slowAnswerMs() : 0;
        (void)QTest::qWaitFor(
                [&] {
                    return allBroken() ||
                           clock.elapsed() >= qMax<qint64>(m_timeoutMs, lastSeenMs + answerDelayMs) + listenMs();
                },
                replyBoundMs() + answerDelayMs + listenMs());
        setFault(fault, false);
        QObject::disconnect(m_server, nullptr, &here, nullptr);

        for (const Request& r : requests()) {
            const QString name = QString::fromLatin1(r.name);
            int earlier = 0;
            const int seen = timesSeen(r.code, &earlier);
            if (seen > 1)
                breaches.append({name, SentAgain, QStringLiteral("the server saw it %1 times").arg(seen)});
            else if (seen == 0)
                breaches.append({name, NeverSent, QStringLiteral("it never reached the server")});
            if (earlier > 0)
                breaches.append(
                        {name, KeptConnection,
                         QStringLiteral("it went on a connection kept alive from earlier requests (%1)").arg(earlier)});
            const QList<Reply> got = replies.value(r.code);
            if (got.isEmpty()) {
                breaches.append({name, NoReply, QStringLiteral("no reply within %1 ms").arg(replyBoundMs())});
                continue;
            }
            if (got.size() > 1)
                breaches.append({name, ManyReplies,
                                 QStringLiteral("%1 replies, the last %2 ms after the request")
                                         .arg(got.size())
                                         .arg(got.last().atMs)});
            const QString wrong = wrongReply(fault, got.first());
            if (!wrong.isEmpty())
                breaches.append({name, WrongReply, wrong});
            if (untyped.contains(r.code))
                breaches.append({name, WrongReply,
                                 QStringLiteral("its order object came back without \"type\": %1").arg(r.code)});
            if (r.code != 0) {
                for (const Reply& reply : got) {
                    if (reply.order.value(markKey()) != order(r.code).value(markKey())) {
                        breaches.append({name, MarkLost,
                                         QStringLiteral("its order object came back with \"requestMark\" %1, not %2")
                                                 .arg(reply.order.value(markKey()).toVariant().toString())
                                                 .arg(markOf(r.code))});
                        break;
                    }
                }
            }
        }
        for (const QJsonObject& order : qAsConst(strays))
            breaches.append({QStringLiteral("?"), StrayReply,
                             QStringLiteral("a reply for no request sent, order %1")
                                     .arg(order.value(QStringLiteral("orderID")).toInt())});
        return breaches;
    }

private:
    struct Request
    {
        const char* name;
        int code; // the order request's code, also its order number here; 0 the login
        void (kuAbstractConn::*send)(const QJsonObject&);
    };
    struct Reply
    {
        QByteArray body;
        qint64 atMs; // after the requests went out
        QJsonObject order;
    };

    static QString markKey() { return QStringLiteral("requestMark"); }
    // The terminal's mark of a request, unlike any key of the order.
    static int markOf(int code) { return 700000 + code; }

    // The request a reply is for: by its mark, else by its order number; 0 for none sent.
    static int codeOf(const QJsonObject& order)
    {
        for (int code : {order.value(markKey()).toInt() - markOf(0), order.value(QStringLiteral("orderID")).toInt()}) {
            if (code != 0 && !requestNamed(code).isEmpty())
                return code;
        }
        return 0;
    }

    static const QList<Request>& requests()
    {
        static const QList<Request> all{
                {"newOrder", 1001, &kuAbstractConn::newOrder},
                {"modifyOrder", 1002, &kuAbstractConn::modifyOrder},
                {"cancelOrder", 1003, &kuAbstractConn::cancelOrder},
                {"newStopOrder", 1010, &kuAbstractConn::newStopOrder},
                {"modifyStopOrder", 1011, &kuAbstractConn::modifyStopOrder},
                {"cancelStopOrder", 1012, &kuAbstractConn::cancelStopOrder},
                {"authorize", 0, nullptr},
        };
        return all;
    }

    static QString requestNamed(int code)
    {
        for (const Request& r : requests()) {
            if (r.code == code)
                return QString::fromLatin1(r.name);
        }
        return QString();
    }

    // An order of DEMO's stock account that every request takes; its number tells the replies apart.
    static QJsonObject order(int code)
    {
        return {{"paperID", 1},      {"partID", QStringLiteral("Фондовый-DEMO")},
                {"orderID", code},   {"action", 1},
                {"amount", 1},       {"price", 100.0},
                {"fcond", 1},        {"ifPrice1", 99.0},
                {"stopPrice1", 98.0}, {markKey(), markOf(code)}};
    }

    int slowAnswerMs() const { return 2 * m_timeoutMs; }

    // The login the requests need, without a fault; tried again should a loaded machine time it out.
    bool logIn(kuAbstractConn* conn, QObject* here)
    {
        dcMessagePack converter;
        QObject::connect(conn, &kuAbstractConn::on_receivedAuthorizedData, &converter,
                         &kuAbstractDataConverter::slot_authorizedData);
        QObject::connect(&converter, &kuAbstractDataConverter::on_statusAuthorization, conn,
                         &kuAbstractConn::statusAuthorization);
        int replies = 0;
        QObject::connect(conn, &kuAbstractConn::on_receivedAuthorizedData, here, [&replies] { ++replies; });
        for (int attempt = 0; attempt < 3 && conn->sessionId().isEmpty(); ++attempt) {
            const int before = replies;
            conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                            QStringLiteral("Linux"));
            // The session is set once the converter has read the reply.
            if (QTest::qWaitFor([&] { return !conn->sessionId().isEmpty() || replies > before; }, 20000))
                (void)QTest::qWaitFor([&] { return !conn->sessionId().isEmpty(); }, 1000);
        }
        QObject::disconnect(conn, nullptr, &converter, nullptr);
        QObject::disconnect(conn, nullptr, here, nullptr);
        return !conn->sessionId().isEmpty();
    }

    void setFault(Fault fault, bool on)
    {
        for (const QString& script : {QStringLiteral("kuOrderManager"), QStringLiteral("kuAuthorized")}) {
            switch (fault) {
            case Answered:
                break;
            case AnswerLost:
                m_server->setHostile(on ? kuDemoHostile::Hang : kuDemoHostile::None, script);
                break;
            case Dropped:
                m_server->setDropConnections(on, script);
                break;
            case RedirectedToItself:
                m_server->setReplyStatus(on ? 307 : 0, script);
                break;
            case SlowAnswer:
                m_server->setReplyDelay(on ? slowAnswerMs() : 0, script);
                break;
            case LateRedirect:
                m_server->setReplyDelay(on ? slowAnswerMs() : 0, script);
                m_server->setReplyStatus(on ? 307 : 0, script);
                break;
            }
        }
    }

    // How often the server saw the request (an order by its code, the login by its script) and
    // the most requests a connection it came on had carried before it.
    int timesSeen(int code, int* earlier = nullptr) const
    {
        const QString base = QLatin1String(kuDemoServer::basePath) + QLatin1Char('/');
        const QStringList targets = m_server->requests();
        const QList<int> before = m_server->earlierOnConnection();
        int n = 0;
        for (int i = 0; i < targets.size(); ++i) {
            const QUrl url(targets.at(i));
            const bool its = code == 0 ? url.path() == base + QLatin1String("kuAuthorized")
                                       : url.path() == base + QLatin1String("kuOrderManager") &&
                                                 QUrlQuery(url).queryItemValue(QStringLiteral("TYPE")).toInt() == code;
            if (!its)
                continue;
            ++n;
            if (earlier)
                *earlier = qMax(*earlier, before.value(i));
        }
        return n;
    }

    // What is wrong with the one reply to a request under the fault; empty when nothing is.
    QString wrongReply(Fault fault, const Reply& reply) const
    {
        const QString shown = QString::fromLatin1(reply.body.left(40));
        // A timer may fire a little early (coarse timers, by up to 5 %), never late enough to matter here.
        const bool timedOut = reply.atMs >= m_timeoutMs * 9 / 10;
        if (reply.body.isEmpty()) {
            // Unknown is right once the time-out has passed, whatever was on the way.
            if (timedOut || (fault != Answered && fault != RedirectedToItself))
                return QString();
            return QStringLiteral("an empty reply %1 ms after the request, before the time-out, though the server %2")
                    .arg(reply.atMs)
                    .arg(fault == Answered ? QStringLiteral("answered") : QStringLiteral("redirected it"));
        }
        switch (fault) {
        case Answered:
            return QString();
        case RedirectedToItself:
        case LateRedirect:
            return reply.body == kuNotTaken::reply(307)
                           ? QString()
                           : QStringLiteral("the reply to a redirect is not kuNotTaken::reply(307) but '%1'").arg(shown);
        default:
            return QStringLiteral("the reply is not empty, though no answer came in time: '%1'").arg(shown);
        }
    }

    kuDemoServer* m_server;
    const int m_timeoutMs;
};
