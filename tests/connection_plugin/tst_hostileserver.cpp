#include "../common/conntimings.h"
#include "../common/logcapture.h"
#include "dcmessagepack.h"
#include "demorequests.h"
#include "kuconnectionwiring.h"
#include "kudemoserver.h"
#include "kumainconn.h"
#include "kumsgpackcheck.h"
#include "kusessionloss.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Nothing polls unless a case asks; every time-out short.
kuConnTimings shortTimings()
{
    kuConnTimings t;
    t.marketPollMs = t.updatesPollMs = t.timePollMs = 3600000;
    t.pollTimeoutMs = 300;
    t.requestTimeoutMs = 600;
    t.dataTimeoutMs = 600;
    t.probeCount = 3;
    return t;
}

} // namespace

// The connection against a server that answers badly, wired to the converter
// as the terminal wires them: it stays alive, bounded and honest about health.
class tst_HostileServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<kuDemoServer> m_server;
    std::unique_ptr<dcMessagePack> m_converter;
    std::optional<LogCapture> m_log;
    QString m_noLogin;

    std::unique_ptr<kuMainConn> connection(const kuConnTimings& timings)
    {
        auto conn = std::make_unique<kuMainConn>(m_server->baseUrl());
        conn->setTimings(timings);
        m_converter = std::make_unique<dcMessagePack>();
        // As the terminal wires them, acknowledgement of decoded updates included.
        wireConnection(conn.get(), m_converter.get());
        return conn;
    }

    // A connection logged in with the ordinary time-outs, the lists that follow the login
    // answered, then given the case's timings; null, with why in m_noLogin, when the login fails.
    std::unique_ptr<kuMainConn> loggedIn(const kuConnTimings& timings)
    {
        const kuConnTimings login = loginTimings();
        auto conn = connection(login);
        QSignalSpy reply(conn.get(), &kuAbstractConn::on_receivedAuthorizedData);
        QSignalSpy list(conn.get(), &kuAbstractConn::on_receivedTradeData);
        QSignalSpy time(conn.get(), &kuAbstractConn::on_receivedDateTime);
        conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                        QStringLiteral("Linux"));
        const auto body = [](const QSignalSpy& spy) {
            return spy.isEmpty() ? QByteArray() : spy.first().first().toByteArray();
        };
        // Each request ends by its time-out at the latest: the login, then the list and the time.
        (void)QTest::qWaitFor(
                [&] {
                    return (!reply.isEmpty() && body(reply).isEmpty()) ||
                           (!conn->sessionId().isEmpty() && !list.isEmpty() && !time.isEmpty());
                },
                login.requestTimeoutMs + login.dataTimeoutMs + 10000);
        if (body(reply).isEmpty())
            m_noLogin = reply.isEmpty() ? QStringLiteral("the login has no outcome") : QStringLiteral("no login reply");
        else if (conn->sessionId().isEmpty())
            m_noLogin = QStringLiteral("no session from the login reply");
        else if (body(list).isEmpty())
            m_noLogin = QStringLiteral("no instrument list after the login");
        else if (body(time).isEmpty())
            m_noLogin = QStringLiteral("no server time after the login");
        // The snapshots that follow a login are answered before a case begins.
        else if (!m_converter->waitForDone(30000))
            m_noLogin = QStringLiteral("the replies of the login still not decoded");
        else
            m_noLogin.clear();
        if (!m_noLogin.isEmpty())
            return nullptr;
        applyTimings(conn.get(), timings);
        return conn;
    }

private slots:
    void initTestCase()
    {
        m_log.emplace(std::initializer_list<QtMsgType>{QtCriticalMsg, QtFatalMsg});
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.startMs = 1796806800000LL;
        options.tickMs = 50;
        m_server = std::make_unique<kuDemoServer>(options);
        QVERIFY2(m_server->start({0}), qPrintable(m_server->errorString()));
    }

    void init()
    {
        m_log->clear();
        m_server->setHostile(kuDemoHostile::None);
        m_server->clearRequests();
    }

    void cleanup()
    {
        m_server->setHostile(kuDemoHostile::None);
        for (const QString& s :
             {QStringLiteral("kuMarketDataUpdate"), QStringLiteral("kuGetUpdates"), QStringLiteral("kuGetDateTime"),
              QStringLiteral("kuGetInitInfo"), QStringLiteral("kuAuthorized"), QStringLiteral("kuOrderManager")})
            m_server->setHostile(kuDemoHostile::None, s);
    }

    void cleanupTestCase() { m_log.reset(); }

    // A body counts only when it came whole, within the reader's limit, in time.
    void bodies_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("logged");
        // Long where only the limit may stop the reply: tens of megabytes through TLS take their
        // time on a loaded machine, with the server in the same thread.
        QTest::addColumn<int>("timeoutMs");
        const int longMs = 120000;
        const QString timedOut = QStringLiteral("time-out: no answer within 1000 ms");
        QTest::newRow("gzip") << int(kuDemoHostile::Gzip) << true << QString() << longMs;
        QTest::newRow("gzip bomb") << int(kuDemoHostile::GzipBomb) << false << QStringLiteral("inflates more than")
                                   << longMs;
        QTest::newRow("oversized") << int(kuDemoHostile::Oversized) << false << QStringLiteral("larger than") << longMs;
        QTest::newRow("cut off") << int(kuDemoHostile::CutOff) << false << QStringLiteral("network error") << longMs;
        QTest::newRow("slow") << int(kuDemoHostile::Slow) << false << timedOut << 1000;
        QTest::newRow("hang") << int(kuDemoHostile::Hang) << false << timedOut << 1000;
    }

    void bodies()
    {
        QFETCH(int, mode);
        QFETCH(bool, delivered);
        QFETCH(QString, logged);
        QFETCH(int, timeoutMs);
        kuConnTimings timings = shortTimings();
        timings.dataTimeoutMs = timeoutMs;
        auto conn = loggedIn(timings);
        QVERIFY2(conn, qPrintable(m_noLogin));
        const qint64 bomb = qint64(64) * 1024 * 1024;
        kuDemoHostile::gzipBomb(bomb); // made once, before the clock runs
        m_server->setOversizedBytes(kuMsgPackCheck::maxHexBytes + 100);
        m_server->setBombBytes(bomb);
        m_server->setSlowBodyMs(4000);
        m_server->setHostile(kuDemoHostile::Mode(mode), QStringLiteral("kuGetInitInfo"));
        QSignalSpy data(conn.get(), &kuAbstractConn::on_receivedTradeData);
        conn->getInitInfo();
        // The reply ends by its time-out at the latest.
        QVERIFY(data.wait(timeoutMs + 30000));
        const QByteArray body = data.first().first().toByteArray();
        QCOMPARE(!body.isEmpty(), delivered);
        if (delivered)
            QVERIFY(kuMsgPackCheck::isDataReply(body));
        else
            QVERIFY2(m_log->contains(logged), qPrintable(m_log->lines().join('\n')));
    }

    // Each request that cannot succeed fails on its time-out, reported as the failure of that request.
    void everyRequestTimesOut()
    {
        auto conn = loggedIn(shortTimings());
        QVERIFY2(conn, qPrintable(m_noLogin));
        m_server->clearRequests();
        const int hungBefore = m_server->hungRequests();
        m_server->setHostile(kuDemoHostile::Hang);
        QSignalSpy errors(m_converter.get(), &kuAbstractDataConverter::on_receviedError);
        QSignalSpy outcomes(m_converter.get(), &kuAbstractDataConverter::on_orderOutcome);
        QSignalSpy trade(conn.get(), &kuAbstractConn::on_receivedTradeData);
        QSignalSpy market(conn.get(), &kuAbstractConn::on_receivedMarketData);
        QSignalSpy additional(conn.get(), &kuAbstractConn::on_receivedAdditionalData);
        QSignalSpy time(conn.get(), &kuAbstractConn::on_receivedDateTime);
        QSignalSpy orders(conn.get(), &kuAbstractConn::on_receivedOrderStatus);
        QSignalSpy login(conn.get(), &kuAbstractConn::on_receivedAuthorizedData);
        conn->getInitInfo();
        conn->getPortfolio();
        conn->getOrders();
        conn->getTrades();
        conn->getCandles(1, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
        conn->getOrderBook(1);
        conn->getLastTrades(1);
        conn->getQuotes(1);
        conn->getReportData(1, QStringLiteral("2026-12-01"), QStringLiteral("2026-12-09"), QStringLiteral("A"));
        conn->getPluginList(QStringLiteral("linux"), QStringLiteral("x86_64"));
        conn->getDateTime();
        conn->newOrder(QJsonObject{{"paperID", 1}, {"partID", "A"}, {"amount", 1}, {"price", 1.0}});
        kuMainConn fresh(m_server->baseUrl());
        fresh.setTimings(shortTimings());
        connect(&fresh, &kuAbstractConn::on_receivedAuthorizedData, m_converter.get(),
                &kuAbstractDataConverter::slot_authorizedData);
        QSignalSpy freshLogin(&fresh, &kuAbstractConn::on_receivedAuthorizedData);
        fresh.authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"), QStringLiteral("L"));
        // Well before the ordinary time-outs would end them (8 s for a request, 30 s for data,
        // a timer firing up to 5% early): the short ones did, however late a loaded machine runs.
        const int patience = kuConnTimings().requestTimeoutMs * 3 / 4;
        QTRY_VERIFY_WITH_TIMEOUT(trade.count() == 4 && market.count() == 4 && additional.count() == 2 &&
                                         time.count() == 1 && orders.count() == 1 && freshLogin.count() == 1,
                                 patience);
        for (const QSignalSpy* spy : {&trade, &market, &additional, &time, &orders, &freshLogin}) {
            for (const QList<QVariant>& args : *spy)
                QVERIFY(args.first().toByteArray().isEmpty());
        }
        // Each ended on its time-out, logged as one. One may end so before a busy server has
        // even read it; whatever the server read, it left hanging.
        const QStringList timedOut = m_log->lines().filter(QStringLiteral("time-out: no answer within"));
        for (const char* name : {"kuGetInitInfo", "kuGetPortfolio", "kuGetOrders", "kuGetTrades", "kuGetCandles",
                                 "kuGetOrderBook", "kuLastTrades", "kuGetQuotes", "kuGetReportData", "kuGetPluginList",
                                 "kuGetDateTime", "kuOrderManager", "kuAuthorized"})
            QVERIFY2(!timedOut.filter(QStringLiteral("/%1?").arg(QLatin1String(name))).isEmpty(), name);
        // The login form and the order window hear of it.
        QVERIFY(m_converter->waitForDone(30000));
        bool loginError = false;
        for (const QList<QVariant>& e : qAsConst(errors)) {
            loginError |= e.at(0).toInt() == 1000 && e.at(2).toInt() == 7 &&
                          e.at(1).toString() == dcMessagePack::serverErrorText(9);
        }
        QVERIFY(loginError);
        QCOMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.first().at(1).toInt(), int(kuAbstractDataConverter::ooNoReply));
        QVERIFY(fresh.sessionId().isEmpty());

        // The blocking requests return on their time-out too.
        QElapsedTimer clock;
        clock.start();
        conn->requestLastPrice(1);
        conn->unsubscribe(wtQuotes, 77);
        QVERIFY2(clock.elapsed() < patience, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_server->hungRequests() - hungBefore, m_server->requests().size());
        QCOMPARE(login.count(), 0);
    }

    // The instrument list times out: the user is told, and the list is asked for again once
    // a poll has an answer; only that one reaches the windows.
    void listAskedAgainAfterTimeOut()
    {
        kuConnTimings timings = withOrdinaryTimeouts(shortTimings());
        timings.updatesPollMs = 200;
        timings.dataTimeoutMs = shortTimings().dataTimeoutMs;
        auto conn = connection(timings);
        // Lists hang until the user is told: on a loaded machine the first may time out before
        // the server has read it. The one asked for again gets the ordinary time-out.
        const int hungBefore = m_server->hungRequests();
        m_server->setHostile(kuDemoHostile::Hang, QStringLiteral("kuGetInitInfo"));
        QSignalSpy messages(m_converter.get(), &dcMessagePack::on_errorMessage);
        QSignalSpy papers(m_converter.get(), &kuAbstractDataConverter::on_snapshotPapers);
        connect(m_converter.get(), &dcMessagePack::on_errorMessage, this, [&] {
            m_server->setHostile(kuDemoHostile::None, QStringLiteral("kuGetInitInfo"));
            conn->setTimings(withOrdinaryTimeouts(timings));
        });
        int toldBeforeList = -1;
        connect(m_converter.get(), &kuAbstractDataConverter::on_snapshotPapers, this,
                [&] { toldBeforeList = messages.count(); });
        conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                        QStringLiteral("Linux"));
        QTRY_COMPARE_WITH_TIMEOUT(papers.count(), 1, 30000);
        disconnect(m_converter.get(), nullptr, this, nullptr);
        QCOMPARE(toldBeforeList, 1);
        QVERIFY(messages.first().first().toString().startsWith(QStringLiteral("Список инструментов не получен")));
        // Asked for twice, answered once.
        const int hung = m_server->hungRequests() - hungBefore;
        QVERIFY(hung <= 1);
        QCOMPARE(countOf(m_server->requests(), "kuGetInitInfo"), hung + 1);
        QCOMPARE(m_log->lines().filter(QStringLiteral("The instrument list is asked for again")).size(), 1);
        QVERIFY(m_log->contains(QStringLiteral("Request of stream 1001 failed")));
    }

    // Replies far faster than they can be decoded: no poll of a kind goes out
    // while its last reply waits, so the queue holds one reply at most.
    void decodingQueueStaysBounded()
    {
        kuConnTimings timings = shortTimings();
        timings.marketPollMs = 5;
        timings.pollTimeoutMs = 5000;
        auto conn = loggedIn(timings);
        QVERIFY2(conn, qPrintable(m_noLogin));
        const int replyBytes = 4 * 1024 * 1024;
        m_server->setOversizedBytes(replyBytes);
        m_server->setHostile(kuDemoHostile::Oversized, QStringLiteral("kuMarketDataUpdate"));
        std::atomic<int> decoded{0};
        connect(
                m_converter.get(), &dcMessagePack::on_updatesDecoded, this, [&] { ++decoded; }, Qt::DirectConnection);
        int polls = 0;
        int early = 0;
        connect(m_server.get(), &kuDemoServer::requestReceived, this, [&](const QString& target) {
            if (script(target) != QLatin1String("kuMarketDataUpdate"))
                return;
            // The previous reply must have been decoded before this poll went out.
            early += decoded.load() < polls ? 1 : 0;
            ++polls;
        });
        QTRY_VERIFY_WITH_TIMEOUT(polls >= 6, 30000);
        m_server->disconnect(this);
        conn->stopUpdater();
        QCOMPARE(early, 0);
        QVERIFY(m_converter->mostQueuedBytes() <= replyBytes + 64);
        QVERIFY(m_converter->mostQueuedBytes() <= dcMessagePack::maxQueuedBytes);
        QVERIFY(m_converter->waitForDone(10000));
        QCOMPARE(m_converter->queuedBytes(), 0);
    }

    // Polls that come back but do not decode are no health: the status goes
    // red; a probe the server can answer restores it once, and a run that again
    // never decodes hands the connection over instead of flapping.
    void undecodablePollsHandOver()
    {
        // Every reply comes, so no time-out is shortened: a late probe that timed out
        // would look like a server that does not answer.
        kuConnTimings timings = withOrdinaryTimeouts(shortTimings());
        timings.marketPollMs = 10;
        timings.maxFailedPolls = 3;
        auto conn = loggedIn(timings);
        QVERIFY2(conn, qPrintable(m_noLogin));
        QSignalSpy statuses(conn.get(), &kuAbstractConn::on_connStatusChange);
        QSignalSpy broken(conn.get(), &kuAbstractConn::on_brokenConnection);
        QSignalSpy lost(conn.get(), &kuMainConn::on_sessionLost);
        // Hex digits that never form one value.
        m_server->setBombBytes(1000);
        m_server->setHostile(kuDemoHostile::GzipBomb, QStringLiteral("kuMarketDataUpdate"));
        QVERIFY(broken.wait(30000));
        QCOMPARE(statuses.count(), 3);
        QCOMPARE(statuses.at(0).first().toBool(), false);
        QCOMPARE(statuses.at(1).first().toBool(), true);
        QCOMPARE(statuses.at(2).first().toBool(), false);
        QVERIFY(!conn->isPolling());
        QVERIFY(!conn->isReconnecting());
        // The server answers, but gives the session nothing to show.
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toInt(), int(slNoData));
    }

    // A server slower than a poll may take (but within a request's time) fails
    // the probes alike: red, then the hand-over, never green again.
    void slowServerHandsOver()
    {
        // The body comes well after the poll's time-out, even when a loaded machine fires it late.
        const int slowBodyMs = 1500;
        kuConnTimings timings = shortTimings();
        timings.marketPollMs = 10;
        timings.maxFailedPolls = 2;
        timings.pollTimeoutMs = 200;
        timings.requestTimeoutMs = slowBodyMs + 500;
        auto conn = loggedIn(timings);
        QVERIFY2(conn, qPrintable(m_noLogin));
        QSignalSpy statuses(conn.get(), &kuAbstractConn::on_connStatusChange);
        QSignalSpy broken(conn.get(), &kuAbstractConn::on_brokenConnection);
        m_server->setSlowBodyMs(slowBodyMs);
        m_server->setHostile(kuDemoHostile::Slow);
        QVERIFY(broken.wait(timings.probeCount * timings.requestTimeoutMs + 10000));
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(statuses.first().first().toBool(), false);
    }

    // A login reply with nil for a session is no login.
    void loginWithoutSession()
    {
        // A login that timed out would fail alike: it gets the ordinary time-outs.
        auto conn = connection(withOrdinaryTimeouts(shortTimings()));
        QSignalSpy errors(m_converter.get(), &kuAbstractDataConverter::on_receviedError);
        QSignalSpy statuses(conn.get(), &kuAbstractConn::on_connStatusChange);
        m_server->setHostile(kuDemoHostile::NoSession, QStringLiteral("kuAuthorized"), 1);
        conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"), QStringLiteral("L"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 30000);
        QCOMPARE(errors.first().at(0).toInt(), 1000);
        QCOMPARE(errors.first().at(1).toString(), dcMessagePack::serverErrorText(9));
        QCOMPARE(errors.first().at(2).toInt(), 7);
        QVERIFY(conn->sessionId().isEmpty());
        QVERIFY(!conn->isPolling());
        QCOMPARE(statuses.count(), 0);
        // Nor does a session that is a number reach the connection.
        conn->statusAuthorization({QVariant(42)});
        QVERIFY(conn->sessionId().isEmpty());
        QVERIFY(!conn->isPolling());
    }

    // Failed polls and orders are logged without the session, the server's
    // bytes quoted, and the same failure once, then counted.
    void logsMaskSessionsAndRepeats()
    {
        // Polls fail on their bodies, not on a time-out that a loaded machine may run into first.
        kuConnTimings timings = withOrdinaryTimeouts(shortTimings());
        timings.marketPollMs = 10;
        timings.maxFailedPolls = 1000;
        auto conn = loggedIn(timings);
        QVERIFY2(conn, qPrintable(m_noLogin));
        const QString session = conn->sessionId();
        m_server->setBombBytes(1000);
        m_server->setHostile(kuDemoHostile::GzipBomb, QStringLiteral("kuMarketDataUpdate"));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(m_server->requests(), "kuMarketDataUpdate") >= 20, 30000);
        conn->newOrder(QJsonObject{{"paperID", 1}, {"partID", "A"}, {"amount", 1}, {"price", 1.0}});
        QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QStringLiteral("kuOrderManager")), 30000);
        conn->stopUpdater();
        const QStringList lines = m_log->lines();
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(session), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("PW=demo")), qPrintable(line));
        }
        QVERIFY(m_log->contains(QStringLiteral("ID=***")));
        QVERIFY(m_log->contains(QStringLiteral("Body: \"000000")));
        QCOMPARE(lines.filter(QStringLiteral("Connection error:")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("Unreadable reply:")).size() <= 1);
    }
};

QTEST_GUILESS_MAIN(tst_HostileServer)
#include "tst_hostileserver.moc"
