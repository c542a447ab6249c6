#include <QTemporaryDir>
#include <QtTest>

#include "dcmessagepack.h"
#include "kuaccount.h"
#include "kuconnectionmanager.h"
#include "kudemoserver.h"
#include "kuorderwatch.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kupluginloader.h"
#include "relogin.h"

#include <cmath>
#include <memory>

namespace {

const QString stockAccount = QStringLiteral("Фондовый-DEMO");

} // namespace

// The order watch against a demo server that restarts under it.
class tst_OrderWatchRestart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void serverRestart_data();
    void serverRestart();
};

void tst_OrderWatchRestart::init()
{
    // No login: nothing is kept for the next run.
    kuAccount::instance()->setLogin(QString(), QString());
}

void tst_OrderWatchRestart::serverRestart_data()
{
    QTest::addColumn<bool>("takenFirst");
    // The answer to the refused order is lost; the other order is taken, under the same number.
    QTest::newRow("a refusal of the last session") << false;
    QTest::newRow("an order of the last session") << true;
}

// The demo server restarts and numbers its orders from the first number again; the terminal
// logs in anew by itself. The refused order whose answer was lost is told in its own session;
// nothing of the last session is told of the order under the same number.
void tst_OrderWatchRestart::serverRestart()
{
    QFETCH(bool, takenFirst);
    QTemporaryDir dir;
    kuDemoServer::Options options;
    options.dataDir = dir.path();
    options.tickMs = 0;
    auto server = std::make_unique<kuDemoServer>(options);
    QVERIFY2(server->start({0}), qPrintable(server->errorString()));
    const quint16 port = server->port();
    // Polls that fail twice give the session up: the new login follows the restart at once.
    qputenv("VELMORAN_CONN_TIMINGS", "marketPollMs=200,updatesPollMs=200,maxFailedPolls=2");
    const QByteArray host = QByteArray("127.0.0.1:") + QByteArray::number(port);
    qputenv("VELMORAN_MAINLINK_HOST", host);
    qputenv("VELMORAN_SPARELINK_HOST", host);
    const auto found = loadPlugins<ConnectPluginInterface>(pkConnection, {qEnvironmentVariable("VELMORAN_PLUGIN_DIR")});
    QCOMPARE(found.size(), 2);
    kuConnectionManager manager(kuConnectionManager::Connectors(found.cbegin(), found.cend()));
    auto* converter = qobject_cast<dcMessagePack*>(manager.dataConverter().data());
    QVERIFY(converter);
    Relogin relogin;
    relogin.action = [&manager] { manager.connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
    manager.setReloginReceiver(&relogin);

    QStringList refusals;
    connect(converter, &dcMessagePack::on_errorMessage, this, [&refusals](QString text, int) {
        if (text.contains(QStringLiteral("отклонено")))
            refusals << text;
    });
    // The latest status of each order the stream listed.
    QHash<qint64, int> listed;
    connect(converter, &kuAbstractDataConverter::on_updateOrders, this, [&listed](QJsonObject orders) {
        for (const QJsonValue& order : orders.value(stockAccount).toArray())
            listed.insert(order["order_id"].toVariant().toLongLong(), order["status"].toInt());
    });
    QList<int> outcomes;
    connect(converter, &kuAbstractDataConverter::on_orderOutcome, this,
            [&outcomes](QJsonObject, int outcome, QString) { outcomes << outcome; });
    bool snapshot = false;
    connect(converter, &kuAbstractDataConverter::on_snapshotOrders, this, [&snapshot] { snapshot = true; });

    kuDemoInstrument share;
    for (const kuDemoInstrument& i : server->market().instruments()) {
        if (i.exchangeId == 1 && i.type == 1 && !share.id)
            share = i;
    }
    QVERIFY(share.id);
    // An order at rest far under the market, or one beyond the account's money, refused.
    // The refused order as the watch tells it, its answer lost.
    QString refusedRequest;
    auto send = [&](bool refused) {
        const double price = std::round(server->market().bestBid(share.id) / share.step - 20) * share.step;
        const int lots = refused ? int(std::ceil(5e6 / share.value(price) / share.lot)) : 1;
        if (refused)
            refusedRequest = QStringLiteral("Ответ на поручение на покупку %1 в количестве %2 по цене %3 не получен.")
                                     .arg(share.ticker)
                                     .arg(lots * share.lot)
                                     .arg(QString::number(price, 'f', kuPaperInfo::decimalsOf(share.step)));
        outcomes.clear();
        listed.clear();
        if (!refused)
            server->setHostile(kuDemoHostile::None, "kuOrderManager");
        else
            server->setHostile(kuDemoHostile::Garbage, "kuOrderManager", 1);
        manager.connection()->newOrder(QJsonObject{{"partID", stockAccount},
                                                   {"paperID", share.id},
                                                   {"action", 1},
                                                   {"amount", lots * share.lot},
                                                   {"isMarket", 0},
                                                   {"price", price},
                                                   {"ordTime", 1},
                                                   {"execFlag", 0}});
    };
    // The server numbers the orders of the accounts' history first.
    auto nextId = [&] {
        qint64 id = 1001;
        while (server->market().order(int(id)))
            ++id;
        return id;
    };
    // The orders there are when the session starts, listed before the order goes out; true once
    // they are. The bounds lie far beyond the login's and the list's own time-outs.
    auto loggedIn = [&] {
        if (!QTest::qWaitFor([&] { return !manager.connection()->sessionId().isEmpty(); }, 60000))
            return false;
        snapshot = false;
        manager.connection()->getOrders();
        return QTest::qWaitFor([&] { return snapshot; }, 60000);
    };
    // The refused order's answer was lost: the stream tells it, in its own session, once the time
    // its answer might take is over.
    const qint64 refusedId = nextId();
    const auto told = [&] {
        return QStringList{refusedRequest +
                           QStringLiteral(" После его отправки в списке поручений появилось поручение № %1 с теми же "
                                          "счетом, инструментом, направлением, количеством и ценой: отклонено "
                                          "(Недостаточно средств).")
                                   .arg(refusedId)};
    };

    relogin.action();
    QVERIFY2(loggedIn(), "no session or no orders from the first login");
    const qint64 number = nextId();
    send(!takenFirst);
    QTRY_COMPARE_WITH_TIMEOUT(
            outcomes,
            QList<int>{takenFirst ? kuAbstractDataConverter::ooConfirmed : kuAbstractDataConverter::ooNoReply}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed.value(number), takenFirst ? 1 : 5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(refusals, takenFirst ? QStringList() : told(), 10000 + kuOrderWatch::answerBoundMs);

    server.reset();
    server = std::make_unique<kuDemoServer>(options);
    QVERIFY2(server->start({port}), qPrintable(server->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(relogin.calls >= 1, 20000);
    QVERIFY2(loggedIn(), "no session or no orders from the login after the restart");
    QCOMPARE(nextId(), number);
    send(takenFirst);
    QTRY_COMPARE_WITH_TIMEOUT(
            outcomes,
            QList<int>{takenFirst ? kuAbstractDataConverter::ooNoReply : kuAbstractDataConverter::ooConfirmed}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed.value(number), takenFirst ? 5 : 1, 10000);
    QCOMPARE(server->market().order(int(number))->status, takenFirst ? 5 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(refusals, told(), 10000 + kuOrderWatch::answerBoundMs);
    converter->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(refusals, told());
    manager.connection()->unAuthorize("Unknown");
}

QTEST_GUILESS_MAIN(tst_OrderWatchRestart)
#include "tst_orderwatchrestart.moc"
