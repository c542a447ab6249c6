#include "askingproxy.h"
#include "conntimings.h"
#include "dcmessagepack.h"
#include "demorequests.h"
#include "kuconnectionwiring.h"
#include "kudemocertificate.h"
#include "kudemohostile.h"
#include "kudemoserver.h"
#include "kuhttpexchange.h"
#include "kuhttptransport.h"
#include "kumainconn.h"
#include "logcapture.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

kuConnTimings quietTimings()
{
    kuConnTimings t;
    t.marketPollMs = t.updatesPollMs = t.timePollMs = 3600000;
    return t;
}

const QJsonObject order{{"paperID", 1}, {"partID", "Счёт-1"}, {"orderID", 77}, {"action", 1},
                        {"amount", 10}, {"price", 100.0},     {"fcond", 1},    {"ifPrice1", 99.0}};

// Sends the login (type 0), the order request of that type, or else the server time.
void send(kuMainConn& conn, int type)
{
    const QHash<int, std::function<void()>> requests{
            {0, [&] { conn.authorize("DEMO", "demo", "1.6.3", "Linux"); }},
            {1001, [&] { conn.newOrder(order); }},
            {1002, [&] { conn.modifyOrder(order); }},
            {1003, [&] { conn.cancelOrder(order); }},
            {1010, [&] { conn.newStopOrder(order); }},
            {1011, [&] { conn.modifyStopOrder(order); }},
            {1012, [&] { conn.cancelStopOrder(order); }},
    };
    requests.value(type, [&] { conn.getDateTime(); })();
}

// A loopback server that answers each request on its connection with what answerTo makes of the
// request's head, then closes it; requests counts them.
class OneAnswerServer : public QTcpServer
{
public:
    explicit OneAnswerServer(std::function<QByteArray(const QByteArray& head)> answerTo)
    {
        connect(this, &QTcpServer::newConnection, this, [this, answerTo] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answerTo] {
                    const QByteArray head = socket->readAll();
                    if (!head.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(answerTo(head));
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }

    int requests = 0;
};

// A keep-alive server that answers every request with "answer N", N the number of its
// connection, and on demand says something nobody asked for on its first connection.
class KeptServer : public QTcpServer
{
public:
    explicit KeptServer(const kuDemoCertificate* tls) : m_tls(tls) {}

    int connections() const { return m_sockets.size(); }
    bool firstGone() const { return !m_sockets.isEmpty() && !m_sockets.first(); }
    void sayUnasked()
    {
        if (!m_sockets.isEmpty() && m_sockets.first())
            m_sockets.first()->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nunasked");
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        m_sockets << socket;
        const int number = m_sockets.size();
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [socket, number, pending] {
            QByteArray& in = *pending;
            in += socket->readAll();
            while (in.contains("\r\n\r\n")) {
                in.remove(0, in.indexOf("\r\n\r\n") + 4);
                const QByteArray body = "answer " + QByteArray::number(number);
                socket->write("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
            secure->setLocalCertificate(m_tls->certificate());
            secure->setPrivateKey(m_tls->key());
            secure->startServerEncryption();
        }
    }

private:
    const kuDemoCertificate* m_tls;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace

// How requests travel: each that changes something goes once, on a connection of its own,
// whatever happens to the answer; answers are read and inflated off the thread that asked.
class tst_HttpTransport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<kuDemoServer> m_server;
    std::optional<LogCapture> m_log;
    // The demo server's certificate, for servers of the tests' own.
    kuDemoCertificate m_certificate;

    kuDemoServer::Options options() const
    {
        kuDemoServer::Options o;
        o.dataDir = m_dir.path();
        o.startMs = 1796806800000LL;
        o.tickMs = 0;
        return o;
    }

private slots:
    void initTestCase()
    {
        m_log.emplace(std::initializer_list<QtMsgType>{QtCriticalMsg, QtFatalMsg});
        m_server = std::make_unique<kuDemoServer>(options());
        QVERIFY2(m_server->start({0}), qPrintable(m_server->errorString()));
        QVERIFY2(m_certificate.load(m_dir.path()), qPrintable(m_certificate.errorString()));
    }

    void init()
    {
        m_log->clear();
        m_server->clearRequests();
    }

    void cleanupTestCase() { m_log.reset(); }

    // The server takes the request and closes the connection unanswered: the request is
    // not sent again, and the outcome is told as unknown, never as success.
    void lostAnswersAreNeverSentAgain_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("type"); // of the order, 0 for the login
        QTest::newRow("new order") << "kuOrderManager" << 1001;
        QTest::newRow("change") << "kuOrderManager" << 1002;
        QTest::newRow("cancel") << "kuOrderManager" << 1003;
        QTest::newRow("new stop order") << "kuOrderManager" << 1010;
        QTest::newRow("stop order change") << "kuOrderManager" << 1011;
        QTest::newRow("stop order cancel") << "kuOrderManager" << 1012;
        QTest::newRow("login") << "kuAuthorized" << 0;
    }

    void lostAnswersAreNeverSentAgain()
    {
        QFETCH(QString, script);
        QFETCH(int, type);
        kuMainConn conn(m_server->baseUrl());
        conn.setTimings(quietTimings());
        dcMessagePack converter;
        wireConnection(&conn, &converter);
        QSignalSpy outcomes(&converter, &kuAbstractDataConverter::on_orderOutcome);
        QSignalSpy errors(&converter, &kuAbstractDataConverter::on_receviedError);
        m_server->setDropConnections(true, script);
        const int connections = m_server->acceptedConnections();
        send(conn, type);
        if (type == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
            QCOMPARE(errors.first().at(0).toInt(), int(wtAuthorization));
            QCOMPARE(errors.first().at(2).toInt(), int(kuAbstractDataConverter::llNoReply));
            QVERIFY(conn.sessionId().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 20000);
            QCOMPARE(outcomes.first().at(0).toJsonObject().value("type").toInt(), type);
            QCOMPARE(outcomes.first().at(1).toInt(), int(kuAbstractDataConverter::ooNoReply));
        }
        m_server->setDropConnections(false, script);
        QCOMPARE(countOf(m_server->requests(), script), 1);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->acceptedConnections(), connections + 1);
    }

    // A login or an order answered with a redirect is not followed: a box in front that sends
    // the request back to itself gets it once. The login is told as not taken, the order as of
    // unknown outcome (the server may have carried it out), each with the code. Data requests
    // still follow it.
    void redirectsOfOrdersAndLogins_data()
    {
        QTest::addColumn<int>("type"); // of the order, 0 for the login, -1 for a data request
        QTest::addColumn<int>("status");
        QTest::newRow("new order, 307") << 1001 << 307;
        QTest::newRow("change, 308") << 1002 << 308;
        QTest::newRow("cancel, 302") << 1003 << 302;
        QTest::newRow("new stop order, 303") << 1010 << 303;
        QTest::newRow("stop order change, 301") << 1011 << 301;
        QTest::newRow("stop order cancel, 307") << 1012 << 307;
        QTest::newRow("login, 307") << 0 << 307;
        QTest::newRow("server time, 307") << -1 << 307;
    }

    void redirectsOfOrdersAndLogins()
    {
        QFETCH(int, type);
        QFETCH(int, status);
        // Every request is sent back to where it went: followed, it would come again and again.
        OneAnswerServer web([status](const QByteArray& head) {
            return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + head.split(' ').value(1) +
                   "\r\nContent-Length: 0\r\n\r\n";
        });
        QVERIFY(web.isListening());
        kuMainConn conn(QStringLiteral("http://127.0.0.1:%1/base").arg(web.serverPort()));
        conn.setTimings(quietTimings());
        dcMessagePack converter;
        wireConnection(&conn, &converter);
        QSignalSpy outcomes(&converter, &kuAbstractDataConverter::on_orderOutcome);
        QSignalSpy errors(&converter, &kuAbstractDataConverter::on_receviedError);
        QSignalSpy times(&conn, &kuAbstractConn::on_receivedDateTime);
        const QString notTaken = QStringLiteral("Ответ с кодом %1 (перенаправление) — запрос не принят и повторно не "
                                                "отправлялся.")
                                         .arg(status);
        const QString unknown = QStringLiteral("Ответ с кодом %1 (перенаправление): неизвестно, принял ли сервер "
                                               "запрос; повторно он не отправлялся.")
                                        .arg(status);
        send(conn, type);
        if (type < 0) {
            QTRY_COMPARE_WITH_TIMEOUT(times.count(), 1, 20000);
            QCOMPARE(web.requests, kuHttpExchange::maxRedirects + 1);
            return;
        }
        if (type == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
            QCOMPARE(errors.first().at(0).toInt(), int(wtAuthorization));
            QCOMPARE(errors.first().at(1).toString(), notTaken);
            QCOMPARE(errors.first().at(2).toInt(), int(kuAbstractDataConverter::llServerTrouble));
            QVERIFY(conn.sessionId().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 20000);
            QCOMPARE(outcomes.first().at(0).toJsonObject().value("type").toInt(), type);
            QCOMPARE(outcomes.first().at(1).toInt(), int(kuAbstractDataConverter::ooNoReply));
            QCOMPARE(outcomes.first().at(2).toString(), unknown);
        }
        QCoreApplication::processEvents();
        QCOMPARE(web.requests, 1);
        QCOMPARE(outcomes.count() + errors.count(), 1);
    }

    // Polls keep one connection per kind; orders and logins never ride on one
    // that served another request, so none can be resent with it.
    void onlyPollsShareConnections()
    {
        auto conn = std::make_unique<kuMainConn>(m_server->baseUrl());
        conn->setTimings(loginTimings());
        dcMessagePack converter;
        wireConnection(conn.get(), &converter);
        QSignalSpy time(conn.get(), &kuAbstractConn::on_receivedDateTime);
        conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                        QStringLiteral("Linux"));
        QTRY_VERIFY_WITH_TIMEOUT(!conn->sessionId().isEmpty() && time.count() == 1, 20000);
        QVERIFY(converter.waitForDone(10000));
        kuConnTimings timings = quietTimings();
        timings.marketPollMs = 10;
        timings.updatesPollMs = 15;
        applyTimings(conn.get(), timings);
        m_server->clearRequests();
        int before = m_server->acceptedConnections();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(m_server->requests(), "kuMarketDataUpdate") >= 20 &&
                                         countOf(m_server->requests(), "kuGetUpdates") >= 20,
                                 20000);
        // A loaded machine may see a poll time out and its connection replaced, rarely.
        QVERIFY2(m_server->acceptedConnections() - before <= 4,
                 qPrintable(QString::number(m_server->acceptedConnections() - before)));
        conn->stopUpdater();
        QVERIFY(converter.waitForDone(10000));

        before = m_server->acceptedConnections();
        QSignalSpy outcomes(&converter, &kuAbstractDataConverter::on_orderOutcome);
        for (int i = 0; i < 3; ++i)
            conn->cancelOrder(order);
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 3, 20000);
        QCOMPARE(m_server->acceptedConnections() - before, 3);
    }

    // The server closes a kept poll connection after reading the poll: that poll fails and
    // is not sent again, on that connection or a new one; each later poll goes once, on a
    // new connection, until the failures end the polls.
    void aPollLostOnAKeptConnectionIsNotResent()
    {
        auto conn = std::make_unique<kuMainConn>(m_server->baseUrl());
        conn->setTimings(loginTimings());
        dcMessagePack converter;
        wireConnection(conn.get(), &converter);
        QSignalSpy broken(conn.get(), &kuAbstractConn::on_brokenConnection);
        // The server time the login asks for goes on a connection of its own, kept: on a loaded
        // machine it may come after the count starts, and would count as a probe of the polls.
        QSignalSpy time(conn.get(), &kuAbstractConn::on_receivedDateTime);
        conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                        QStringLiteral("Linux"));
        QTRY_VERIFY_WITH_TIMEOUT(!conn->sessionId().isEmpty() && time.count() == 1, 20000);
        QVERIFY(converter.waitForDone(10000));
        kuConnTimings timings = withOrdinaryTimeouts(quietTimings());
        timings.marketPollMs = 10;
        timings.maxFailedPolls = 3;
        timings.probeCount = 1;
        applyTimings(conn.get(), timings);
        // A few polls in, the connection is kept and busy.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(m_server->requests(), "kuMarketDataUpdate") >= 3, 20000);
        // The server reads nothing between these lines: it lives in this thread.
        m_server->setDropConnections(true, "kuMarketDataUpdate");
        m_server->setDropConnections(true, "kuGetDateTime"); // no probe brings the polls back
        m_server->clearRequests();
        const int before = m_server->acceptedConnections();
        QTRY_COMPARE_WITH_TIMEOUT(broken.count(), 1, 20000);
        m_server->setDropConnections(false, "kuMarketDataUpdate");
        m_server->setDropConnections(false, "kuGetDateTime");
        const QStringList requests = m_server->requests();
        QCOMPARE(countOf(requests, "kuMarketDataUpdate"), timings.maxFailedPolls);
        // The first lost poll went on the kept connection; the probes on their own.
        QCOMPARE(m_server->acceptedConnections() - before,
                 timings.maxFailedPolls - 1 + countOf(requests, "kuGetDateTime"));
    }

    // The replies the GUI thread decodes itself are small by nature: a large one is refused
    // while it arrives, so its decoding never stalls the windows; data replies may be large.
    void smallRepliesStaySmall_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("server time") << "kuGetDateTime" << false;
        QTest::newRow("order") << "kuOrderManager" << false;
        QTest::newRow("login") << "kuAuthorized" << false;
        QTest::newRow("order book") << "kuGetOrderBook" << true;
    }

    void smallRepliesStaySmall()
    {
        QFETCH(QString, script);
        QFETCH(bool, delivered);
        kuMainConn conn(m_server->baseUrl());
        conn.setTimings(quietTimings());
        QByteArray body = "untold";
        const auto take = [&body](const QByteArray& b) { body = b; };
        connect(&conn, &kuAbstractConn::on_receivedDateTime, this, take);
        connect(&conn, &kuAbstractConn::on_receivedAuthorizedData, this, take);
        connect(&conn, &kuAbstractConn::on_receivedOrderStatus, this, take);
        connect(&conn, &kuAbstractConn::on_receivedMarketData, this, take);
        m_server->setOversizedBytes(1024 * 1024);
        m_server->setHostile(kuDemoHostile::Oversized, script, 1);
        if (script == "kuGetDateTime")
            conn.getDateTime();
        else if (script == "kuOrderManager")
            conn.newOrder(order);
        else if (script == "kuAuthorized")
            conn.authorize("DEMO", "demo", "1.6.3", "Linux");
        else
            conn.getOrderBook(1);
        QTRY_VERIFY_WITH_TIMEOUT(body != "untold", 20000);
        QCOMPARE(body.size() > 512 * 1024, delivered);
        QCOMPARE(body.isEmpty(), !delivered);
        QCOMPARE(m_log->contains("announced, larger than"), !delivered);
    }

    // What a server may send, and what of it counts as a body.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        const QByteArray gzip = kuDemoHostile::gzip("c0ffee");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nc0ffee")
                                << QByteArray("c0ffee");
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3\r\nc0f\r\n3;ext=1\r\nfee\r\n0\r\nX-Trailer: 1\r\n\r\n")
                                 << QByteArray("c0ffee");
        QTest::newRow("until closed") << QByteArray("HTTP/1.0 200 OK\r\n\r\nc0ffee") << QByteArray("c0ffee");
        QTest::newRow("interim answer first")
                << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nc0ffee")
                << QByteArray("c0ffee");
        QTest::newRow("gzip, chunked")
                << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           QByteArray::number(gzip.size(), 16) + "\r\n" + gzip + "\r\n0\r\n\r\n"
                << QByteArray("c0ffee");
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\nc0ffee") << QByteArray();
        QTest::newRow("cut in a chunk") << QByteArray(
                                                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nc0ffee")
                                        << QByteArray();
        QTest::newRow("gzip cut short") << "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" +
                                                   gzip.left(gzip.size() - 4)
                                        << QByteArray();
        QTest::newRow("unknown encoding") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: "
                                                        "6\r\n\r\nc0ffee")
                                          << QByteArray();
        QTest::newRow("status 500") << QByteArray(
                                               "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\nc0ffee")
                                    << QByteArray();
        QTest::newRow("no HTTP") << QByteArray("c0ffee\r\n\r\n") << QByteArray();
        QTest::newRow("closed unanswered") << QByteArray() << QByteArray();
    }

    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        OneAnswerServer web([answer](const QByteArray&) { return answer; });
        QVERIFY(web.isListening());
        kuMainConn conn(QStringLiteral("http://127.0.0.1:%1/base").arg(web.serverPort()));
        QSignalSpy replies(&conn, &kuAbstractConn::on_receivedDateTime);
        conn.getDateTime();
        QVERIFY(replies.wait(10000));
        QCOMPARE(replies.first().first().toByteArray(), body);
        QCOMPARE(web.requests, 1);
    }

    // The thread that asks does nothing while an answer is read and inflated, or refused:
    // here it waits without an event loop until the answer has been told elsewhere.
    void answersAreReadOffTheAskingThread_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("failure");
        QTest::newRow("gzip") << int(kuDemoHostile::Gzip) << true << QString();
        QTest::newRow("gzip bomb") << int(kuDemoHostile::GzipBomb) << false << "inflates more than";
        QTest::newRow("oversized") << int(kuDemoHostile::Oversized) << false << "larger than";
    }

    void answersAreReadOffTheAskingThread()
    {
        QFETCH(int, mode);
        QFETCH(bool, delivered);
        QFETCH(QString, failure);
        kuDemoHostile::gzipBomb(qint64(256) * 1024 * 1024); // made once, outside the exchange
        QThread serverThread;
        auto* server = new kuDemoServer(options());
        server->setBombBytes(qint64(256) * 1024 * 1024);
        server->setOversizedBytes(kuMsgPackCheck::maxHexBytes + 100);
        server->setHostile(kuDemoHostile::Mode(mode), QStringLiteral("kuGetDateTime"));
        server->moveToThread(&serverThread);
        serverThread.start();
        bool started = false;
        QMetaObject::invokeMethod(
                server, [&] { started = server->start({0}); }, Qt::BlockingQueuedConnection);
        QVERIFY(started);

        QThread receiverThread;
        QObject receiver;
        receiver.moveToThread(&receiverThread);
        receiverThread.start();
        kuHttpResult result;
        QThread* toldIn = nullptr;
        QSemaphore told;
        {
            kuHttpTransport transport;
            // The server makes its tens of megabytes first: on a busy machine that outlasts
            // a poll's time-out, which is not what this case is about.
            kuHttpOptions unhurried;
            unhurried.timeoutMs = 60000;
            transport.get(QUrl(server->baseUrl() + QStringLiteral("/kuGetDateTime?ID=")), unhurried, &receiver,
                          [&](const kuHttpResult& r) {
                              result = r;
                              toldIn = QThread::currentThread();
                              told.release();
                          });
            QVERIFY(told.tryAcquire(1, 60000));
            QVERIFY(transport.thread() != QThread::currentThread());
        }
        QCOMPARE(toldIn, &receiverThread);
        QCOMPARE(!result.body.isEmpty(), delivered);
        QVERIFY2(result.failure.contains(failure), qPrintable(result.failure));
        QCOMPARE(result.status, 200);

        QMetaObject::invokeMethod(
                server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        receiverThread.quit();
        QVERIFY(serverThread.wait(10000));
        QVERIFY(receiverThread.wait(10000));
    }

    // Bytes the server sends on a kept connection between two polls are no answer to the
    // next: the connection goes, and the next poll is answered on a new one.
    void unaskedBytesEndAKeptConnection_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void unaskedBytesEndAKeptConnection()
    {
        QFETCH(bool, tls);
        KeptServer server(tls ? &m_certificate : nullptr);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        kuHttpOptions options;
        options.keepAlive = true;
        const QUrl url(QStringLiteral("%1://127.0.0.1:%2/kuMarketDataUpdate?ID=1")
                               .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                               .arg(server.serverPort()));
        kuHttpExchange exchange(url, options);
        QStringList answers;
        const auto poll = [&] {
            exchange.start([&](const kuHttpResult& result) { answers << result.body + result.failure; });
        };
        poll();
        QTRY_COMPARE_WITH_TIMEOUT(answers, QStringList{"answer 1"}, 10000);
        poll();
        QTRY_COMPARE_WITH_TIMEOUT(answers, (QStringList{"answer 1", "answer 1"}), 10000);
        QCOMPARE(server.connections(), 1);

        server.sayUnasked();
        QTRY_VERIFY_WITH_TIMEOUT(server.firstGone(), 10000);
        poll();
        QTRY_COMPARE_WITH_TIMEOUT(answers, (QStringList{"answer 1", "answer 1", "answer 2"}), 10000);
        QCOMPARE(server.connections(), 2);
    }

    // The login form's proxy carries the connection: the exchange asks it, with the proxy's
    // own credentials, for a tunnel to the server by its name, and the answer or the TLS
    // handshake goes through the tunnel. (Qt never sends a loopback host to a proxy, so the
    // server here has a name the proxy alone resolves.)
    void answersComeThroughTheProxy_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https, a name the certificate lacks") << true;
    }

    void answersComeThroughTheProxy()
    {
        QFETCH(bool, tls);
        KeptServer target(tls ? &m_certificate : nullptr);
        QVERIFY(target.listen(QHostAddress::LocalHost));
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArrayList asked;
        connect(&proxy, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* client = proxy.nextPendingConnection();
            auto* server = new QTcpSocket(client);
            auto head = std::make_shared<QByteArray>();
            connect(client, &QIODevice::readyRead, client, [&, client, server, head] {
                if (server->state() != QAbstractSocket::UnconnectedState) {
                    server->write(client->readAll());
                    return;
                }
                *head += client->readAll();
                if (!head->contains("\r\n\r\n"))
                    return;
                asked << head->left(head->indexOf("\r\n"));
                if (!head->contains("Proxy-Authorization: Basic " + QByteArray("trader:secret").toBase64())) {
                    client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                                  "realm=\"p\"\r\nContent-Length: 0\r\n\r\n");
                    head->clear();
                    return;
                }
                connect(server, &QAbstractSocket::connected, client,
                        [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
                connect(server, &QIODevice::readyRead, client, [client, server] { client->write(server->readAll()); });
                connect(server, &QAbstractSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                server->connectToHost(QHostAddress::LocalHost, target.serverPort());
            });
            connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
        });
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         proxy.serverPort(), QStringLiteral("trader"),
                                                         QStringLiteral("secret")));
        const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });

        const QString host = QStringLiteral("broker.example.com:%1").arg(target.serverPort());
        const QUrl url(QStringLiteral("%1://%2/kuGetDateTime?ID=").arg(tls ? "https" : "http", host));
        kuHttpExchange exchange(url, kuHttpOptions());
        std::optional<kuHttpResult> result;
        exchange.start([&](const kuHttpResult& done) { result = done; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(asked.value(0), "CONNECT " + host.toLatin1() + " HTTP/1.1");
        QCOMPARE(asked.size(), 2);
        if (!tls) {
            QVERIFY2(result->succeeded(), qPrintable(result->failure));
            QCOMPARE(result->body, QByteArray("answer 1"));
        } else {
            QVERIFY(!result->succeeded());
            QVERIFY2(result->certificateRefusal.contains(QStringLiteral("имя сервера не совпадает")),
                     qPrintable(result->certificateRefusal));
            QVERIFY(m_log->contains("Certificate of broker.example.com refused"));
        }
    }

    // A login that gets no answer to take says why, in the user's words, before its empty
    // reply: the proxy or the server by its address, or why the answer was refused. A proxy
    // gets credentials only when the user gave some.
    void loginFailuresAreNamed_data()
    {
        QTest::addColumn<QString>(
                "where"); // "proxy" (a proxy of the test's own), "closed proxy", "server" or "closed server"
        QTest::addColumn<QString>("user");           // of the proxy
        QTest::addColumn<int>("hostile");            // what the demo server does to the login
        QTest::addColumn<int>("status");             // the demo server's HTTP status for the login, 0: its own
        QTest::addColumn<QString>("reason");         // %1: the proxy's port, %2: the server's
        QTest::addColumn<QByteArray>("credentials"); // the proxy's Proxy-Authorization once it asked
        const QByteArray none;
        QTest::newRow("nothing listens at the proxy")
                << "closed proxy" << QString() << 0 << 0
                << "Прокси-сервер 127.0.0.1:%1 не отвечает: по этому адресу соединения не принимаются. Проверьте "
                   "адрес и порт прокси-сервера."
                << none;
        QTest::newRow("a proxy that wants credentials, none given")
                << "proxy" << QString() << 0 << 0
                << "Прокси-сервер 127.0.0.1:%1 требует имя пользователя и пароль. Укажите их в настройках "
                   "прокси-сервера."
                << none;
        QTest::newRow("a proxy that refuses the credentials given")
                << "proxy" << QStringLiteral("trader") << 0 << 0
                << "Прокси-сервер 127.0.0.1:%1 не принял имя пользователя и пароль. Проверьте их в настройках "
                   "прокси-сервера."
                << "Basic " + QByteArray("trader:wrong").toBase64();
        QTest::newRow("a login answer too large") << "server" << QString() << int(kuDemoHostile::Oversized) << 0
                                                  << "Ответ сервера 127.0.0.1:%2 не принят: он больше 256 КБ." << none;
        QTest::newRow("a server in trouble")
                << "server" << QString() << 0 << 503 << "Ответ сервера 127.0.0.1:%2 не принят: код HTTP 503." << none;
        QTest::newRow("a server that does not answer")
                << "server" << QString() << int(kuDemoHostile::Hang) << 0 << "Сервер 127.0.0.1:%2 не отвечает." << none;
        QTest::newRow("nothing listens at the server")
                << "closed server" << QString() << 0 << 0 << "Сервер 127.0.0.1:%2 не принимает соединений." << none;
    }

    void loginFailuresAreNamed()
    {
        QFETCH(QString, where);
        QFETCH(QString, user);
        QFETCH(int, hostile);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, credentials);
        AskingProxy proxy;
        QVERIFY(proxy.isListening());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();

        const quint16 proxyPort = where == "closed proxy" ? closedPort : proxy.serverPort();
        const quint16 serverPort = where == "closed server" ? closedPort : m_server->port();
        QString url = m_server->baseUrl();
        if (where.endsWith("proxy"))
            url = QStringLiteral("https://broker.example.com/base");
        else if (where == "closed server")
            url = QStringLiteral("https://127.0.0.1:%1/base").arg(closedPort);
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        if (where.endsWith("proxy")) {
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                             proxyPort, user,
                                                             user.isEmpty() ? QString() : QStringLiteral("wrong")));
        }
        const auto restore = qScopeGuard([&] {
            QNetworkProxy::setApplicationProxy(before);
            m_server->setHostile(kuDemoHostile::None, QStringLiteral("kuAuthorized"));
            m_server->setReplyStatus(0, QStringLiteral("kuAuthorized"));
        });
        m_server->setOversizedBytes(1024 * 1024);
        if (hostile)
            m_server->setHostile(kuDemoHostile::Mode(hostile), QStringLiteral("kuAuthorized"), 1);
        if (status)
            m_server->setReplyStatus(status, QStringLiteral("kuAuthorized"), 1);

        kuMainConn conn(url);
        kuConnTimings timings = quietTimings();
        // Short only where the time-out is the case: every other row ends by its own failure, which
        // a loaded machine may take seconds to reach (a large answer read up to the limit).
        const bool silent = hostile == int(kuDemoHostile::Hang);
        timings.requestTimeoutMs = silent ? 1000 : 60000;
        conn.setTimings(timings);
        QStringList told;
        connect(&conn, &kuMainConn::on_loginFailed, this, [&](const QString& why) { told << why; });
        connect(&conn, &kuAbstractConn::on_receivedAuthorizedData, this,
                [&](const QByteArray& body) { told << QStringLiteral("reply of %1 bytes").arg(body.size()); });
        conn.authorize("DEMO", "demo", "1.6.3", "Linux");
        QTRY_VERIFY_WITH_TIMEOUT(told.size() >= 2, timings.requestTimeoutMs + 30000);
        reason.replace("%1", QString::number(proxyPort)).replace("%2", QString::number(serverPort));
        QCOMPARE(told, (QStringList{reason, QStringLiteral("reply of 0 bytes")}));
        // Credentials go only where they were given, only once the proxy asked for them, and
        // once: a password the proxy refused is not tried again.
        if (where == "proxy") {
            QCOMPARE(proxy.asked, credentials.isEmpty() ? QByteArrayList{QByteArray()}
                                                        : (QByteArrayList{QByteArray(), credentials}));
        } else {
            QVERIFY(proxy.asked.isEmpty());
        }
    }

    // A connection that goes while requests are in flight tells nothing afterwards.
    void deletedWithRequestsInFlight()
    {
        m_server->setReplyDelay(2000);
        bool told = false;
        {
            kuMainConn conn(m_server->baseUrl());
            connect(&conn, &kuAbstractConn::on_receivedOrderStatus, this, [&] { told = true; });
            conn.newOrder(order);
            conn.getInitInfo();
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 20000);
        }
        m_server->setReplyDelay(0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!told);
    }
};

QTEST_GUILESS_MAIN(tst_HttpTransport)
#include "tst_httptransport.moc"
