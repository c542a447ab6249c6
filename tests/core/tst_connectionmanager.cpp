#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "cannedconverter.h"
#include "dcmessagepack.h"
#include "kuaccountstreams.h"
#include "kuconnectionmanager.h"
#include "kudemoserver.h"
#include "kuordersinflight.h"
#include "kupluginloader.h"
#include "kusessionloss.h"
#include "pluginconn.h"
#include "recordingconnector.h"
#include "relogin.h"
#include "serverclock.h"
#include "sessionbreak.h"

namespace {

kuConnectionManager::Connectors connectors(const QList<int>& priorities, int dataType = 3)
{
    kuConnectionManager::Connectors list;
    for (int p : priorities)
        list << QSharedPointer<ConnectPluginInterface>(new RecordingConnector(QString::number(p), quint8(p), dataType));
    return list;
}

const QString noServer =
        QStringLiteral("Не удалось подключиться к выбранному серверу. Пожалуйста, выберите другой сервер...");

kuConnectionManager::Connectors pluginConnectors(const QList<int>& priorities)
{
    kuConnectionManager::Connectors list;
    for (int p : priorities)
        list << QSharedPointer<ConnectPluginInterface>(new PluginConnector(QString::number(p), quint8(p)));
    return list;
}

// The two plug-in builds, both pointed at the server.
kuConnectionManager::Connectors pluginsFor(const kuDemoServer& server)
{
    const QByteArray host = QByteArray("127.0.0.1:") + QByteArray::number(server.port());
    qputenv("VELMORAN_MAINLINK_HOST", host);
    qputenv("VELMORAN_SPARELINK_HOST", host);
    const auto found = loadPlugins<ConnectPluginInterface>(pkConnection, {qEnvironmentVariable("VELMORAN_PLUGIN_DIR")});
    return kuConnectionManager::Connectors(found.cbegin(), found.cend());
}

PluginConn* pluginConn(kuConnectionManager& manager)
{
    return qobject_cast<PluginConn*>(manager.connection().data());
}

const QString closedByAnotherLogin = QStringLiteral("Сессия закрыта: этот пользователь вошел с другого терминала.");
const QString closedByTheServer = QStringLiteral("Сервер закрыл сессию.");
const QString noData = QStringLiteral("Сервер принимает вход, но не выдает данные.");
const QString noAnswer = QStringLiteral("Сервер не отвечает.");
// A connection that does not say why it gave its session up.
constexpr int notTold = -1;

} // namespace

class tst_ConnectionManager : public QObject
{
    Q_OBJECT

private slots:
    // Higher priority first, compared as unsigned bytes; the first is the default choice.
    void order_data()
    {
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("primary and spare") << QList<int>{5, 10} << QStringList{"10", "5"};
        QTest::newRow("200 before 10") << QList<int>{10, 200, 5} << QStringList{"200", "10", "5"};
    }

    void order()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QStringList, names);
        kuConnectionManager manager(connectors(priorities));
        QCOMPARE(manager.connectorNames(), names);
        QCOMPARE(manager.connection()->objectName(), names.first());
    }

    void changeConnector_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("chosen");
        QTest::newRow("valid") << 1 << 1;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("one past the end") << 2 << 0;
    }

    void changeConnector()
    {
        QFETCH(int, index);
        QFETCH(int, chosen);
        kuConnectionManager manager(connectors({10, 5}));
        manager.changeConnector(index);
        QCOMPARE(manager.currentIndex(), chosen);
        QCOMPARE(manager.connection()->objectName(), manager.connectorNames().at(chosen));
    }

    // Another server chosen before a login succeeded gets the next login; a
    // connection with a session stays until it breaks.
    void changeConnectorAfterAConnectionExists_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("next");
        QTest::newRow("no session") << QString() << "5";
        QTest::newRow("logged in") << "f00d"
                                   << "10";
    }

    void changeConnectorAfterAConnectionExists()
    {
        QFETCH(QString, session);
        QFETCH(QString, next);
        kuConnectionManager manager(connectors({10, 5}));
        const QPointer<kuAbstractConn> first = manager.connection();
        dynamic_cast<RecordingConn*>(first.data())->session = session;
        manager.changeConnector(1);
        QCOMPARE(manager.currentIndex(), 1);
        QCOMPARE(manager.connection()->objectName(), next);
        if (session.isEmpty()) {
            // A late login reply of the dropped connection reaches nobody.
            QVERIFY(first->signalsBlocked());
            QTRY_VERIFY(!first);
        }
        manager.changeConnector(1);
        QCOMPARE(manager.connection()->objectName(), next);
    }

    // Without a usable plug-in the connection is the inert fallback, and the login form is told why.
    void fallback_data()
    {
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<QString>("error");
        QTest::newRow("no plug-in") << QList<int>{} << 3 << noServer;
        QTest::newRow("unknown data type") << QList<int>{10} << 9
                                           << QStringLiteral("Не удалось подобрать нужный вариант протокола обработки "
                                                             "данных. Пожалуйста, выберите другой сервер...");
    }

    void fallback()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(int, dataType);
        QFETCH(QString, error);
        kuConnectionManager manager(connectors(priorities, dataType));
        QSignalSpy errors(&manager, &kuConnectionManager::connectError);
        const QPointer<kuAbstractConn> conn = manager.connection();
        QVERIFY(conn);
        QCOMPARE(conn->metaObject(), &kuAbstractConn::staticMetaObject);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), error);
        QCOMPARE(manager.connection(), conn);
        QSignalSpy status(conn.data(), &kuAbstractConn::on_connStatusChange);
        QTest::ignoreMessage(QtCriticalMsg, "Не удалось получить котировку по данному инструменту");
        conn->getQuotes(5);
        QCOMPARE(status.count(), 1);
    }

    // The connection's replies reach the converter and come back to the connection.
    void wiring()
    {
        kuConnectionManager manager(connectors({10}));
        auto* conn = dynamic_cast<RecordingConn*>(manager.connection().data());
        QVERIFY(conn);
        QVERIFY(qobject_cast<dcMessagePack*>(manager.dataConverter().data()));
        QSignalSpy status(&manager, &kuConnectionManager::on_connStatusChange);
        emit conn->on_connStatusChange(true);
        QCOMPARE(status.count(), 1);
        // An empty login reply: the converter reports the failure to the connection.
        emit conn->on_receivedAuthorizedData(QByteArray());
        QCOMPARE(conn->statuses.size(), 1);
        QVERIFY(conn->statuses.first().isEmpty());
    }

    // Converters given to the manager serve the connections of their data type, wired the same way.
    void givenConverters()
    {
        CannedConverter converter;
        kuConnectionManager manager(connectors({10}), {{3, &converter}});
        QCOMPARE(manager.dataConverter().data(), &converter);
        auto* conn = dynamic_cast<RecordingConn*>(manager.connection().data());
        QVERIFY(conn);
        converter.statusAuthorization({"f00d"});
        QCOMPARE(conn->statuses, (QList<QVariantList>{{"f00d"}}));
    }

    // The instance set for tests is what instance() hands out; setting another returns it.
    void instanceForTests()
    {
        kuConnectionManager outer(connectors({10}));
        kuConnectionManager inner(connectors({5}));
        QVERIFY(!kuConnectionManager::setInstanceForTests(&outer));
        QCOMPARE(kuConnectionManager::instance().data(), &outer);
        kuConnectionManager* previous = kuConnectionManager::setInstanceForTests(&inner);
        QCOMPARE(previous, &outer);
        QCOMPARE(kuConnectionManager::instance().data(), &inner);
        QCOMPARE(kuConnectionManager::setInstanceForTests(previous), &inner);
        QCOMPARE(kuConnectionManager::instance().data(), &outer);
        QCOMPARE(kuConnectionManager::setInstanceForTests(nullptr), &outer);
        QVERIFY(kuConnectionManager::instance() != &outer);
    }

    // A broken connection is replaced after its signal has returned, by the
    // next plug-in's (round the list), and the login form logs in again.
    void handOver()
    {
        kuConnectionManager manager(connectors({10, 5}));
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        const QPointer<kuAbstractConn> first = manager.connection();
        emit first->on_brokenConnection();
        emit first->on_brokenConnection(); // a late second notice changes nothing
        QVERIFY(first);
        QCOMPARE(relogin.calls, 0);
        QTRY_COMPARE(relogin.calls, 1);
        QCoreApplication::processEvents();
        QCOMPARE(relogin.calls, 1);
        QCOMPARE(manager.currentIndex(), 1);
        const QPointer<kuAbstractConn> second = manager.connection();
        QCOMPARE(second->objectName(), QStringLiteral("5"));
        QTRY_VERIFY(!first);

        emit second->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 2);
        QCOMPARE(manager.currentIndex(), 0);
        QCOMPARE(manager.connection()->objectName(), QStringLiteral("10"));
    }

    // A session that stops polling breaks the connection; after the probes, the
    // hand-over. The re-login goes to the other plug-in each time (with one, to the
    // same one anew), after a pause that doubles up to the longest one, and it
    // runs hidden: no error reaches the login form, whose box would wait for the
    // user. Tries go on until ten minutes after the break, not after the hand-over.
    void reloginRetries_data()
    {
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QStringList>("tried");
        QTest::newRow("two plug-ins") << QList<int>{10, 5} << QStringList{"5", "10", "5", "10", "5", "10", "5"};
        QTest::newRow("one plug-in") << QList<int>{10} << QStringList{"10", "10", "10", "10", "10", "10", "10"};
    }

    void reloginRetries()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QStringList, tried);
        kuConnectionManager manager(connectors(priorities));
        qint64 now = 0;
        manager.setClock([&now] { return now; });
        manager.setReloginTimings(1, 4, 600000);
        QSignalSpy errors(&manager, &kuConnectionManager::connectError);
        QSignalSpy status(&manager, &kuConnectionManager::restoringStatus);
        Relogin relogin;
        QStringList went;
        QList<bool> scheduled;
        QStringList whys;
        QStringList shown;
        // Each re-login fails for a network reason 80 s on; the bottom row says which until the next.
        relogin.action = [&] {
            went << manager.connection()->objectName();
            now += 80000;
            whys << QStringLiteral("Сервер 127.0.0.%1:47560 не принимает соединений.").arg(went.size());
            scheduled << manager.retryRelogin(whys.last());
            shown << manager.restoreReason();
        };
        manager.setReloginReceiver(&relogin);

        breakSession(manager, now);
        QTRY_VERIFY(scheduled.contains(false));
        QVERIFY(!manager.isRestoring());
        setServerTime(QTime::currentTime());

        QCOMPARE(went, tried);
        QCOMPARE(scheduled, (QList<bool>{true, true, true, true, true, true, false}));
        QCOMPARE(shown, whys);
        QCOMPARE(manager.brokenAt(), QTime(20, 7, 31));
        QCOMPARE(errors.count(), 0);
        QList<int> pauses;
        int ends = 0;
        for (const auto& args : qAsConst(status)) {
            ends += args.at(0).toBool() ? 0 : 1;
            if (args.at(0).toBool() && args.at(1).toInt() >= 0)
                pauses << args.at(1).toInt();
        }
        QCOMPARE(ends, 1);
        QCOMPARE(pauses, (QList<int>{1, 2, 4, 4, 4, 4}));
        QCOMPARE(status.last(), (QVariantList{false, -1}));
        QVERIFY(!manager.isReloginScheduled());
    }

    // Without a session lost before, the ten minutes count from the hand-over: a
    // failed login's status is no break, and a session back after a probe forgets one.
    void restoreWindowWithoutABreak_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no status") << "";
        QTest::newRow("failed login") << "no session";
        QTest::newRow("restored by a probe") << "probe";
    }

    void restoreWindowWithoutABreak()
    {
        QFETCH(QString, before);
        kuConnectionManager manager(connectors({10}));
        qint64 now = 0;
        manager.setClock([&now] { return now; });
        manager.setReloginTimings(1, 4, 600000);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        auto* first = dynamic_cast<RecordingConn*>(manager.connection().data());
        first->session = before == "no session" ? QString() : QStringLiteral("S1");
        if (!before.isEmpty())
            emit first->on_connStatusChange(false);
        if (before == "probe")
            emit first->on_connStatusChange(true);
        now = 50000;
        emit first->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 1);
        now = 649999;
        QVERIFY(manager.retryRelogin());
        now = 650000;
        QVERIFY(!manager.retryRelogin());
        QVERIFY(!manager.isRestoring());
    }

    // A session again, a refusal or the user's cancel, or the log-out on close
    // end restoring at once: the re-login already scheduled never comes, with
    // one plug-in as with two.
    void reloginRetriesEnd_data()
    {
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QString>("how");
        for (const auto& plugins : {QList<int>{10, 5}, QList<int>{10}}) {
            const char* count = plugins.size() == 1 ? "one plug-in" : "two plug-ins";
            QTest::addRow("%s, session again", count) << plugins << "session";
            QTest::addRow("%s, refused or cancelled", count) << plugins << "end";
            QTest::addRow("%s, logged out on close", count) << plugins << "logout";
        }
    }

    void reloginRetriesEnd()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QString, how);
        kuConnectionManager manager(connectors(priorities));
        manager.setReloginTimings(5, 5, 60000);
        QSignalSpy status(&manager, &kuConnectionManager::restoringStatus);
        QSignalSpy errors(&manager, &kuConnectionManager::connectError);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        emit manager.connection()->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 1);
        QVERIFY(manager.isRestoring());
        QVERIFY(manager.retryRelogin());
        QVERIFY(manager.isReloginScheduled());
        QCOMPARE(status.last(), (QVariantList{true, 5}));
        if (how == "session")
            emit manager.connection()->on_connStatusChange(true);
        else if (how == "end")
            manager.endRestoring();
        else
            manager.blockAllSignals(true);
        QVERIFY(!manager.isRestoring());
        if (how != "logout")
            QCOMPARE(status.last(), (QVariantList{false, -1}));
        QVERIFY(!manager.isReloginScheduled());
        QVERIFY(!manager.retryRelogin());
        // A timer started after the re-login's, for far longer, fires after it would have.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(200);
        QVERIFY(fired.wait());
        QCOMPARE(relogin.calls, 1);
        QCOMPARE(errors.count(), 0);
    }

    // A session that a re-login gave and that is lost soon after it (within the longest
    // pause), or before any poll brought data, is a failed try of the same restore: the
    // window keeps counting from the first break, and the restore says why, as far as the
    // terminal knows, until the form comes back with it. The next re-login's pause keeps
    // doubling while the sessions bring nothing; after one that brought data (a server
    // restarted) it is the first pause again. The windows' data stopped with the last
    // session that brought any.
    void sessionsLostSoonAfterTheLogin_data()
    {
        QTest::addColumn<int>("why");
        QTest::addColumn<bool>("data");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QTime>("dataUntil");
        QTest::addColumn<QList<int>>("pauses");
        const QTime firstBreak(20, 7, 31);
        // The last re-login's session, the seventh, stops polling at 20:17:00.
        const QTime lastSession(20, 17, 0);
        const QList<int> doubling{1, 2, 4, 8, 16, 32};
        QTest::newRow("closed by the server (a restart)")
                << int(slClosed) << true << 10 << closedByTheServer << lastSession << QList<int>{1, 1, 1, 1, 1, 1};
        QTest::newRow("closed before any data")
                << int(slClosed) << false << 10 << closedByTheServer << firstBreak << doubling;
        QTest::newRow("answered without data") << int(slNoData) << false << 10 << noData << firstBreak << doubling;
        QTest::newRow("no data, lost late") << int(slNoData) << false << 100 << noData << firstBreak << doubling;
        QTest::newRow("server gone before any data")
                << int(slUnreachable) << false << 100 << noAnswer << firstBreak << doubling;
        QTest::newRow("not told, without data") << notTold << false << 100 << noData << firstBreak << doubling;
    }

    void sessionsLostSoonAfterTheLogin()
    {
        QFETCH(int, why);
        QFETCH(bool, data);
        QFETCH(int, heldMs);
        QFETCH(QString, reason);
        QFETCH(QTime, dataUntil);
        QFETCH(QList<int>, pauses);
        kuConnectionManager manager(pluginConnectors({10, 5}));
        qint64 now = 0;
        manager.setClock([&now] { return now; });
        // The longest pause, 32 ms, is also what "soon" is.
        manager.setReloginTimings(1, 32, 600000);
        QSignalSpy status(&manager, &kuConnectionManager::restoringStatus);
        QSignalSpy reasons(&manager, &kuConnectionManager::restoreReasonChanged);
        QSignalSpy expired(&manager, &kuConnectionManager::restoreExpired);
        QSignalSpy takenOver(&manager, &kuConnectionManager::sessionTakenOver);
        QSignalSpy errors(&manager, &kuConnectionManager::connectError);
        Relogin relogin;
        QStringList went;
        // Each re-login gets a session 80 s on, which is lost heldMs after it; its polls
        // stop at 20:1n:00 by the server's clock, n counting the re-logins.
        relogin.action = [&] {
            PluginConn* conn = pluginConn(manager);
            went << conn->objectName();
            now += 80000;
            conn->session = QStringLiteral("S%1").arg(went.size());
            emit conn->on_connStatusChange(true);
            if (data)
                emit conn->on_pollHealth(true);
            now += heldMs;
            setServerTime(QTime(20, 10 + went.size(), 0));
            emit conn->on_pollHealth(false);
            setServerTime(QTime(20, 10 + went.size(), 40));
            emit conn->on_connStatusChange(false);
            if (why != notTold)
                emit conn->on_sessionLost(why);
            emit conn->on_brokenConnection();
        };
        manager.setReloginReceiver(&relogin);

        breakSession(manager, now);
        QTRY_COMPARE(expired.count(), 1);
        setServerTime(QTime::currentTime());

        // The first re-login goes at once, the others after their pauses, on the plug-ins in
        // turn, until the one whose session is lost ten minutes after the break.
        QCOMPARE(went, (QStringList{"5", "10", "5", "10", "5", "10", "5"}));
        QList<int> waited;
        for (const auto& args : qAsConst(status)) {
            if (args.at(0).toBool() && args.at(1).toInt() >= 0)
                waited << args.at(1).toInt();
        }
        QCOMPARE(waited, pauses);
        QCOMPARE(status.last(), (QVariantList{false, -1}));
        QVERIFY(!manager.isRestoring());
        QVERIFY(!manager.isReloginScheduled());
        QCOMPARE(manager.brokenAt(), dataUntil);
        QCOMPARE(manager.restoreReason(), reason);
        QCOMPARE(reasons.first().first().toString(), reason);
        QCOMPARE(takenOver.count(), 0);
        QCOMPARE(errors.count(), 0);
        // The user's next login goes out on a new connection, not on the one given up.
        const QPointer<kuAbstractConn> next = manager.connection();
        QVERIFY(!next->signalsBlocked());
        QVERIFY(next->sessionId().isEmpty());
        QCOMPARE(next->objectName(), went.last());
    }

    // A session that brought data is restored like any when it held longer than the
    // longest pause, or when its server went away: its loss is a new break, logged in
    // again at once, and the window counts from it. A probe that gives the same session
    // back starts the count of how long it held anew. Another login of the user is said
    // at once.
    void sessionLostLikeAnyOther_data()
    {
        QTest::addColumn<int>("why");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed after it held") << int(slClosed) << 120 << QString();
        QTest::newRow("no data after it held") << int(slNoData) << 120 << QString();
        QTest::newRow("server gone soon after") << int(slUnreachable) << 30 << QString();
        QTest::newRow("first closure by another login") << int(slOtherLogin) << 120 << closedByAnotherLogin;
    }

    void sessionLostLikeAnyOther()
    {
        QFETCH(int, why);
        QFETCH(int, heldMs);
        QFETCH(QString, reason);
        kuConnectionManager manager(pluginConnectors({10, 5}));
        qint64 now = 0;
        manager.setClock([&now] { return now; });
        manager.setReloginTimings(1, 32, 600000);
        QSignalSpy status(&manager, &kuConnectionManager::restoringStatus);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        breakSession(manager, now);
        QTRY_COMPARE(relogin.calls, 1);
        PluginConn* conn = pluginConn(manager);
        const qint64 up = now;
        conn->session = QStringLiteral("S2");
        emit conn->on_connStatusChange(true);
        emit conn->on_pollHealth(true);
        QVERIFY(!manager.isRestoring());
        now += 10;
        emit conn->on_connStatusChange(false);
        now += 10;
        emit conn->on_connStatusChange(true);
        now = up + heldMs;
        setServerTime(QTime(20, 10, 0));
        emit conn->on_connStatusChange(false);
        emit conn->on_sessionLost(why);
        emit conn->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 2);
        QCOMPARE(manager.connection()->objectName(), QStringLiteral("10"));
        QCOMPARE(status.last(), (QVariantList{true, -1}));
        QVERIFY(!manager.isReloginScheduled());
        QCOMPARE(manager.brokenAt(), QTime(20, 10, 0));
        QCOMPARE(manager.restoreReason(), reason);
        now += 599999;
        QVERIFY(manager.retryRelogin());
        setServerTime(QTime::currentTime());
    }

    // The re-logins go round the plug-ins; once the session is given up to another login,
    // the user's next login goes to the server the user chose.
    void takenOverSessionBackOnTheChosenServer_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("the first") << 0;
        QTest::newRow("the second") << 1;
    }

    void takenOverSessionBackOnTheChosenServer()
    {
        QFETCH(int, chosen);
        kuConnectionManager manager(pluginConnectors({10, 5}));
        manager.setReloginTimings(1, 32, 600000);
        QSignalSpy takenOver(&manager, &kuConnectionManager::sessionTakenOver);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        manager.changeConnector(chosen);
        for (int session = 1; session <= 2; ++session) {
            PluginConn* conn = pluginConn(manager);
            conn->session = QStringLiteral("S%1").arg(session);
            emit conn->on_connStatusChange(true);
            emit conn->on_pollHealth(true);
            emit conn->on_connStatusChange(false);
            emit conn->on_sessionLost(slOtherLogin);
            emit conn->on_brokenConnection();
            QTRY_COMPARE(relogin.calls + takenOver.count(), session);
        }
        QCOMPARE(takenOver.count(), 1);
        QCOMPARE(manager.currentIndex(), chosen);
        QCOMPARE(manager.connection()->objectName(), manager.connectorNames().at(chosen));
        setServerTime(QTime::currentTime());
    }

    // Two terminals of one user on a server that keeps one session per user close each
    // other's sessions with every login. The first closure by another login is retaken at
    // once; the second, however long its session held, ends the re-logins and says why, with
    // the time the windows' data stopped. A login by hand starts the count anew.
    void sessionTakenByAnotherLogin_data()
    {
        QTest::addColumn<qint64>("heldMs");
        QTest::newRow("soon after the re-login") << qint64(10);
        QTest::newRow("an hour after it") << qint64(3600000);
    }

    void sessionTakenByAnotherLogin()
    {
        QFETCH(qint64, heldMs);
        kuConnectionManager manager(pluginConnectors({10}));
        qint64 now = 0;
        manager.setClock([&now] { return now; });
        manager.setReloginTimings(1, 32, 600000);
        QSignalSpy takenOver(&manager, &kuConnectionManager::sessionTakenOver);
        QSignalSpy expired(&manager, &kuConnectionManager::restoreExpired);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        // The current connection's session comes, brings data, and heldMs later another
        // login of the user closes it; its polls stop at pollsStop by the server's clock.
        const auto closedElsewhere = [&](const QString& session, const QTime& pollsStop) {
            PluginConn* conn = pluginConn(manager);
            conn->session = session;
            emit conn->on_connStatusChange(true);
            emit conn->on_pollHealth(true);
            now += heldMs;
            setServerTime(pollsStop);
            emit conn->on_pollHealth(false);
            setServerTime(pollsStop.addSecs(5));
            emit conn->on_connStatusChange(false);
            emit conn->on_sessionLost(slOtherLogin);
            emit conn->on_brokenConnection();
        };

        closedElsewhere("S1", QTime(10, 0, 0));
        QTRY_COMPARE(relogin.calls, 1);
        QVERIFY(manager.isRestoring());
        QCOMPARE(manager.restoreReason(), closedByAnotherLogin);

        closedElsewhere("S2", QTime(11, 0, 0));
        QTRY_COMPARE(takenOver.count(), 1);
        QVERIFY(!manager.isRestoring());
        QVERIFY(!manager.isReloginScheduled());
        QCOMPARE(manager.restoreReason(), closedByAnotherLogin);
        QCOMPARE(manager.brokenAt(), QTime(11, 0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(relogin.calls, 1);
        QCOMPARE(expired.count(), 0);

        // The user logs in by hand, on a new connection: its session is retaken once again.
        const QPointer<kuAbstractConn> byHand = manager.connection();
        QVERIFY(!byHand->signalsBlocked());
        QVERIFY(byHand->sessionId().isEmpty());
        closedElsewhere("S3", QTime(12, 0, 0));
        QTRY_COMPARE(relogin.calls, 2);
        QVERIFY(manager.isRestoring());
        QCOMPARE(takenOver.count(), 1);
        manager.endRestoring();
        setServerTime(QTime::currentTime());
    }

    // From the first failed poll the manager tells that the connection is being
    // checked, while the session still counts as up; a working poll ends it, and so
    // does the restore that takes over, whose text comes in its place.
    void pollTroubleFromTheFirstFailedPoll()
    {
        kuConnectionManager manager(pluginConnectors({10, 5}));
        QSignalSpy trouble(&manager, &kuConnectionManager::pollTrouble);
        QSignalSpy status(&manager, &kuConnectionManager::on_connStatusChange);
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        PluginConn* conn = pluginConn(manager);
        conn->session = QStringLiteral("S1");
        emit conn->on_connStatusChange(true);
        emit conn->on_pollHealth(true);
        QVERIFY(trouble.isEmpty());
        emit conn->on_pollHealth(false);
        QCOMPARE(trouble.count(), 1);
        QCOMPARE(trouble.last().first().toBool(), true);
        QVERIFY(manager.hasPollTrouble());
        QCOMPARE(status.count(), 1);
        emit conn->on_pollHealth(true);
        QCOMPARE(trouble.last().first().toBool(), false);

        emit conn->on_pollHealth(false);
        emit conn->on_connStatusChange(false);
        QVERIFY(manager.hasPollTrouble());
        emit conn->on_sessionLost(slUnreachable);
        emit conn->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 1);
        QVERIFY(manager.isRestoring());
        QVERIFY(!manager.hasPollTrouble());
        QCOMPARE(trouble.count(), 4);
    }

    // An order request whose answer has not come when its connection is given up is told as
    // unanswered, once, through the converter's own outcome signal; an answer that comes first
    // is told as it is. The given-up connection's own late answer tells nothing more.
    void ordersInFlightWhenTheConnectionGoes_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("gone"); // how the connection is given up
        const QList<int> requests{kuOrder::NewOrder,     kuOrder::ChangeOrder,
                                  kuOrder::CancelOrder,  kuOrder::NewStopOrder,
                                  kuOrder::ChangeStopOrder, kuOrder::CancelStopOrder};
        for (const QString gone : {"broken", "another server chosen", "logged out"}) {
            for (int request : requests)
                QTest::addRow("%d, %s", request, qPrintable(gone)) << request << gone;
        }
    }

    void ordersInFlightWhenTheConnectionGoes()
    {
        QFETCH(int, request);
        QFETCH(QString, gone);
        kuConnectionManager manager(connectors({10, 5}));
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        const QPointer<RecordingConn> conn = dynamic_cast<RecordingConn*>(manager.connection().data());
        QVERIFY(conn);
        const QJsonObject answered{{"paperID", 5}, {"partID", "ACC1"}, {"orderID", 11}, {"amount", 1}};
        const QJsonObject pending{{"paperID", 5}, {"partID", "ACC1"}, {"orderID", 12}, {"amount", 2}};
        QJsonObject late = pending;
        late.insert("type", request);
        QList<QPair<int, int>> told; // type, outcome
        connect(manager.dataConverter(), &kuAbstractDataConverter::on_orderOutcome, this,
                [&told, &conn, &late](const QJsonObject& order, int outcome, const QString&) {
                    told << qMakePair(order.value("type").toInt(), outcome);
                    // The connection's own answer comes while the trader reads the box.
                    if (outcome == kuAbstractDataConverter::ooNoReply && conn)
                        emit conn->on_receivedOrderStatus("9118", late);
                });
        kuOrdersInFlight* orders = manager.ordersInFlight();
        orders->send(conn, kuOrder::Request(request), answered);
        orders->send(conn, kuOrder::Request(request), pending);
        QCOMPARE(conn->requests.size(), 2);
        QCOMPARE(orders->count(), 2);
        QJsonObject typed = answered;
        typed.insert("type", request);
        // A refusal: the server's error map with code 10.
        emit conn->on_receivedOrderStatus("81aa6572726f725f636f64650a", typed);
        QCOMPARE(told, (QList<QPair<int, int>>{{request, kuAbstractDataConverter::ooRefused}}));
        QCOMPARE(orders->count(), 1);

        if (gone == "broken")
            manager.slot_brokenConnection();
        else if (gone == "another server chosen")
            manager.changeConnector(1);
        else
            manager.blockAllSignals(true);
        QCOMPARE(orders->count(), 0);
        const QList<QPair<int, int>> expected{{request, kuAbstractDataConverter::ooRefused},
                                              {request, kuAbstractDataConverter::ooNoReply}};
        QTRY_COMPARE(told, expected);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(told, expected);
        manager.blockAllSignals(false);
    }

    // The plug-in as it is: deleted with an order in flight, it says nothing of it (tst_httptransport's
    // deletedWithRequestsInFlight); the manager that gives it up tells the order as unanswered, once.
    void pluginGivenUpWithAnOrderInFlight()
    {
        QTemporaryDir dir;
        kuDemoServer::Options options;
        options.dataDir = dir.path();
        kuDemoServer server(options);
        QVERIFY2(server.start({0}), qPrintable(server.errorString()));
        const kuConnectionManager::Connectors plugins = pluginsFor(server);
        QCOMPARE(plugins.size(), 2);
        kuConnectionManager manager(plugins);
        Relogin relogin;
        relogin.action = [&manager] { manager.connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
        manager.setReloginReceiver(&relogin);
        relogin.action();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.connection()->sessionId().isEmpty(), 10000);
        QList<int> told;
        connect(manager.dataConverter(), &kuAbstractDataConverter::on_orderOutcome, this,
                [&told](const QJsonObject& order, int outcome, const QString&) {
                    QCOMPARE(order.value("type").toInt(), int(kuOrder::NewOrder));
                    told << outcome;
                });
        server.setHostile(kuDemoHostile::Hang, "kuOrderManager");
        const QPointer<kuAbstractConn> first = manager.connection();
        manager.ordersInFlight()->send(first, kuOrder::NewOrder,
                                       {{"paperID", 1}, {"partID", "Фондовый-DEMO"}, {"action", 1}, {"amount", 1}});
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().filter("kuOrderManager").size(), 1, 10000);

        manager.slot_brokenConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!first && !manager.connection()->sessionId().isEmpty(), 10000);
        QTRY_COMPARE(told, QList<int>{kuAbstractDataConverter::ooNoReply});
        QCoreApplication::processEvents();
        QCOMPARE(told, QList<int>{kuAbstractDataConverter::ooNoReply});
        QCOMPARE(server.requests().filter("kuOrderManager").size(), 1);
        server.setHostile(kuDemoHostile::None);
        manager.connection()->unAuthorize("Unknown");
    }

    void accountStreamsOfEverySession_data()
    {
        QTest::addColumn<bool>("tellsPollHealth");
        QTest::newRow("plug-in that tells how its polls go") << true;
        QTest::newRow("plug-in without it") << false;
    }

    // The terminal asks for the orders and the trades in every session itself, with no window
    // open; again, with the windows' snapshots, when the polls of the same session come back
    // (lost answers in between), but not while they work; and anew in the session of a re-login.
    void accountStreamsOfEverySession()
    {
        QFETCH(bool, tellsPollHealth);
        kuConnectionManager manager(tellsPollHealth ? pluginConnectors({10, 5}) : connectors({10, 5}));
        Relogin relogin;
        manager.setReloginReceiver(&relogin);
        QSignalSpy lost(&manager, &kuConnectionManager::updatesLost);
        auto* conn = dynamic_cast<RecordingConn*>(manager.connection().data());
        emit conn->on_connStatusChange(true); // no session: a login that failed
        QCOMPARE(conn->take(), QStringList());
        conn->session = QStringLiteral("S1");
        emit conn->on_connStatusChange(true);
        QCOMPARE(conn->take(), (QStringList{"getOrders", "getTrades"}));
        if (tellsPollHealth)
            emit qobject_cast<PluginConn*>(conn)->on_pollHealth(true);
        QCOMPARE(conn->take(), QStringList());
        QCOMPARE(lost.count(), 0);
        emit manager.dataConverter()->on_snapshotOrders(QJsonObject());
        emit manager.dataConverter()->on_snapshotTrades(QJsonObject());

        // The polls stop and a probe brings the session back.
        if (tellsPollHealth)
            emit qobject_cast<PluginConn*>(conn)->on_pollHealth(false);
        emit conn->on_connStatusChange(false);
        emit conn->on_connStatusChange(true);
        if (tellsPollHealth) {
            // Asked once the polls bring data again.
            QCOMPARE(conn->take(), QStringList());
            QCOMPARE(lost.count(), 0);
            emit qobject_cast<PluginConn*>(conn)->on_pollHealth(true);
        }
        QCOMPARE(conn->take(), (QStringList{"getOrders", "getTrades"}));
        QCOMPARE(lost.count(), 1);

        // A re-login on the other plug-in: its session asks anew, nothing was lost there.
        emit conn->on_brokenConnection();
        QTRY_COMPARE(relogin.calls, 1);
        auto* next = dynamic_cast<RecordingConn*>(manager.connection().data());
        QVERIFY(next && next != conn);
        QCOMPARE(next->take(), QStringList());
        next->session = QStringLiteral("S2");
        emit next->on_connStatusChange(true);
        if (tellsPollHealth)
            emit qobject_cast<PluginConn*>(next)->on_pollHealth(true);
        QCOMPARE(next->take(), (QStringList{"getOrders", "getTrades"}));
        QCOMPARE(lost.count(), 1);
        // A login again on the same connection is a new session too.
        next->session = QStringLiteral("S3");
        emit next->on_connStatusChange(true);
        QCOMPARE(next->take(), (QStringList{"getOrders", "getTrades"}));
        QCOMPARE(lost.count(), 1);
    }

    // A poll that failed may have been read by the server, which moved the session on in its
    // streams: once a poll brings data again, the snapshots are asked anew, once for any number
    // of failures. A snapshot of the terminal's streams that fails is asked again after the next
    // healthy poll, as the windows ask theirs.
    void lostPollAsksTheSnapshotsAgain()
    {
        kuConnectionManager manager(pluginConnectors({10}));
        QSignalSpy lost(&manager, &kuConnectionManager::updatesLost);
        PluginConn* conn = pluginConn(manager);
        conn->session = QStringLiteral("S1");
        emit conn->on_connStatusChange(true);
        emit conn->on_pollHealth(true);
        conn->take();
        for (int i = 0; i < 3; ++i)
            emit conn->on_pollHealth(false);
        QCOMPARE(lost.count(), 0);
        emit conn->on_pollHealth(true);
        emit conn->on_pollHealth(true);
        QCOMPARE(lost.count(), 1);
        // The login's snapshots are on their way: asked again once each came, as it may be older
        // than the poll lost.
        QCOMPARE(conn->take(), QStringList());
        emit manager.dataConverter()->on_snapshotOrders(QJsonObject());
        emit manager.dataConverter()->on_snapshotTrades(QJsonObject());
        QTRY_COMPARE(conn->requests.size(), 2);
        QCOMPARE(conn->take(), (QStringList{"getOrders", "getTrades"}));

        auto* converter = qobject_cast<dcMessagePack*>(manager.dataConverter().data());
        QVERIFY(converter);
        // The orders snapshot comes back empty, the trades one with its list.
        emit conn->on_receivedTradeData(QByteArray(), wtOrders);
        emit conn->on_receivedTradeData(QByteArray("90"), wtTrades);
        QTRY_VERIFY(manager.accountStreams()->fills().known());
        QVERIFY(converter->waitForDone(60000));
        QCoreApplication::processEvents();
        QCOMPARE(conn->take(), QStringList());
        // The next healthy poll: the orders alone again.
        emit conn->on_receivedUpdates(QByteArray("90"));
        QTRY_COMPARE(conn->count("getOrders"), 1);
        QCOMPARE(conn->take(), QStringList{"getOrders"});
        QCOMPARE(lost.count(), 1);
    }

    void blockAllSignals()
    {
        kuConnectionManager manager(connectors({10}));
        const auto conn = manager.connection();
        QCOMPARE(manager.blockAllSignals(true), false);
        QVERIFY(conn->signalsBlocked() && manager.dataConverter()->signalsBlocked() && manager.signalsBlocked());
        QCOMPARE(manager.blockAllSignals(false), true);
        QVERIFY(!conn->signalsBlocked() && !manager.dataConverter()->signalsBlocked());
    }

    // Two terminals of one user on a server that keeps one session per user, with the
    // plug-ins as they are: the second's login closes the first's session, which is taken
    // back once; when the second takes it again, the first logs in no more. Four logins in
    // all, and the second keeps its session.
    void twoTerminalsOfOneUserSettle()
    {
        QTemporaryDir dir;
        kuDemoServer::Options options;
        options.dataDir = dir.path();
        options.oneSessionPerUser = true;
        kuDemoServer server(options);
        QVERIFY2(server.start({0}), qPrintable(server.errorString()));
        const kuConnectionManager::Connectors plugins = pluginsFor(server);
        QCOMPARE(plugins.size(), 2);

        kuConnectionManager first(plugins);
        kuConnectionManager second(plugins);
        QSignalSpy firstTaken(&first, &kuConnectionManager::sessionTakenOver);
        QSignalSpy secondTaken(&second, &kuConnectionManager::sessionTakenOver);
        QSignalSpy firstUp(&first, &kuConnectionManager::on_connStatusChange);
        Relogin firstLogin;
        Relogin secondLogin;
        firstLogin.action = [&first] { first.connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
        secondLogin.action = [&second] { second.connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
        first.setReloginReceiver(&firstLogin);
        second.setReloginReceiver(&secondLogin);

        firstLogin.action();
        QTRY_VERIFY_WITH_TIMEOUT(!firstUp.isEmpty(), 10000);
        secondLogin.action();
        QTRY_COMPARE_WITH_TIMEOUT(firstTaken.count(), 1, 60000);
        QCOMPARE(first.restoreReason(), closedByAnotherLogin);
        QVERIFY(!first.isRestoring());
        QCOMPARE(firstLogin.calls, 1);
        QCOMPARE(secondLogin.calls, 1);
        QCOMPARE(server.requests().filter("kuAuthorized").size(), 4);
        QCOMPARE(secondTaken.count(), 0);
        QVERIFY(!second.isRestoring());
        server.clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().filter("kuGetUpdates").size() >= 2, 10000);
        QVERIFY(!second.hasPollTrouble());
        QCOMPARE(server.requests().filter("kuAuthorized").size(), 0);
        second.connection()->unAuthorize("Unknown");
    }

    // The two plug-in builds against two demo servers: the primary stops listening,
    // the spare takes over and the user is logged in there. With the ordinary timings:
    // the refused primary is given up at its first probe, not after seven slots of 8 s.
    void deadPrimaryHandsOverToSpare()
    {
        QTemporaryDir dir;
        kuDemoServer::Options options;
        options.dataDir = dir.path();
        kuDemoServer primary(options);
        kuDemoServer spare(options);
        QVERIFY2(primary.start({0}), qPrintable(primary.errorString()));
        QVERIFY2(spare.start({0}), qPrintable(spare.errorString()));
        qputenv("VELMORAN_MAINLINK_HOST", QByteArray("127.0.0.1:") + QByteArray::number(primary.port()));
        qputenv("VELMORAN_SPARELINK_HOST", QByteArray("127.0.0.1:") + QByteArray::number(spare.port()));
        const auto found =
                loadPlugins<ConnectPluginInterface>(pkConnection, {qEnvironmentVariable("VELMORAN_PLUGIN_DIR")});
        QCOMPARE(found.size(), 2);

        kuConnectionManager manager(kuConnectionManager::Connectors(found.cbegin(), found.cend()));
        QSignalSpy status(&manager, &kuConnectionManager::on_connStatusChange);
        Relogin relogin;
        relogin.action = [&manager] { manager.connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
        manager.setReloginReceiver(&relogin);
        relogin.action();
        QTRY_VERIFY_WITH_TIMEOUT(primary.requests().join(' ').contains("kuMarketDataUpdate"), 10000);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), true);

        // The failed polls are told first, while the session still counts as up.
        QStringList told;
        connect(&manager, &kuConnectionManager::pollTrouble, this,
                [&told](bool trouble) { told << (trouble ? "checking" : "checked"); });
        connect(&manager, &kuConnectionManager::on_connStatusChange, this,
                [&told](bool up) { told << (up ? "up" : "down"); });
        primary.stopListening();
        QTRY_VERIFY_WITH_TIMEOUT(spare.requests().join(' ').contains("kuMarketDataUpdate"), 30000);
        QCOMPARE(relogin.calls, 1);
        QCOMPARE(manager.currentIndex(), 1);
        QVERIFY(spare.requests().join(' ').contains("kuAuthorized"));
        QCOMPARE(status.at(1).first().toBool(), false);
        QTRY_COMPARE(status.last().first().toBool(), true);
        QCOMPARE(told, (QStringList{"checking", "down", "checked", "up"}));

        // Logging out on close stops polling without a reconnection.
        QCOMPARE(manager.connection()->unAuthorize("Unknown"), 0);
        QVERIFY(spare.requests().join(' ').contains("kuUnAuthorized"));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionManager)
#include "tst_connectionmanager.moc"
