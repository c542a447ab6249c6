#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "fakesession.h"
#include "kudemoserver.h"
#include "kupaperlist.h"
#include "kupluginloader.h"
#include "msgpackfixture.h"
#include "relogin.h"

#include <cmath>
#include <memory>

namespace {

// An order of the orders stream: number, time placed, kind, status and reason; the rest as the server fills it.
QVariantList orderRecord(qint64 id, const QByteArray& time, int act, int status, const QString& reason)
{
    return {id, QByteArray("2026-12-09"), time, 9200, act, 10, 250.5, 0.0, status, 0,
            0,  bin(koi8(reason)),        0,    0,    0,   0,  0.0,   0.0, 0.0,    0.0};
}

const QString stockAccount = QStringLiteral("Фондовый-DEMO");

} // namespace

// What the orders stream is watched for after an order goes out: a refusal listed there is told
// once, after the confirmation, and only within the session that sent the order; a stop also
// when a session's first snapshot lists it live, whoever placed it.
class tst_OrderWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void serverRestart_data();
    void serverRestart();
};

void tst_OrderWatch::initTestCase()
{
    kuPaperList::instance()->addPaper(9200, QSharedPointer<kuPaperInfo>::create(9200, "ОРД", "", 1, 1, 0.01, 0.0, 0,
                                                                                0.0, true, "", "", 1, "ММВБ"));
}

void tst_OrderWatch::refusals_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // "sent TYPE ACTION ACCOUNT ID": the server's answer [ID] to an order of 10 ОРД on ACCOUNT;
    // "lost TYPE ACTION ACCOUNT": the answer to such an order did not come;
    // "update|snapshot ACCOUNT ID[@HH:mm:ss] ACT STATUS [REASON]": that order, placed at 10:00:00
    // unless told, in the orders stream; "others N": an update refusing N orders of other terminals;
    // "login": the connection is given up and a new one logs in; "login after STEP": the same, with
    // the update or snapshot STEP of the last session still being decoded; "wait MS": time passes.
    const QString taken = "info Поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000";
    const QString sold = "info Поручение на продажу ОРД в количестве 10. Успешно отправлено. 5000";
    const QString noMoney = "errorMessage Поручение № 1041 на покупку ОРД отклонено: Недостаточно средств 0";
    const QString stopTaken = "info Стоп-поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000";
    const QString stopNoMoney = "errorMessage Стоп-поручение № 1041 на покупку ОРД отклонено: Недостаточно средств 0";
    QTest::newRow("refused in an update")
            << QStringList{"sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{taken, noMoney};
    QTest::newRow("refused before its answer came")
            << QStringList{"update Фондовый 1041 1 5 Недостаточно средств", "sent 1001 1 Фондовый 1041"}
            << QStringList{taken, noMoney};
    QTest::newRow("accepted, then refused")
            << QStringList{"sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 0", "update Фондовый 1041 1 1",
                           "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{taken, noMoney};
    QTest::newRow("refused in the snapshot of a window opened later")
            << QStringList{"sent 1001 1 Фондовый 1041", "snapshot Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{taken, noMoney};
    QTest::newRow("told once") << QStringList{"sent 1001 1 Фондовый 1041",
                                              "update Фондовый 1041 1 5 Недостаточно средств",
                                              "update Фондовый 1041 1 5 Недостаточно средств",
                                              "snapshot Фондовый 1041 1 5 Недостаточно средств"}
                               << QStringList{taken, noMoney};
    QTest::newRow("a stop sale, no reason, futures account")
            << QStringList{"sent 1010 -1 Срочный 3000000000", "update Срочный 3000000000 6 5"}
            << QStringList{"info Стоп-поручение на продажу ОРД в количестве 10. Успешно отправлено. 5000",
                           "errorMessage Стоп-поручение № 3000000000 на продажу ОРД отклонено. 0"};
    const QString changeSent = "info Изменение поручения № 77: продажа ОРД в количестве 10. Успешно отправлено. 5000";
    QTest::newRow("a change refused")
            << QStringList{"sent 1002 -1 Срочный 77", "update Срочный 77 2 5 Цена вне лимитов"}
            << QStringList{changeSent,
                           "errorMessage Изменение поручения № 77 на продажу ОРД отклонено: Цена вне лимитов 0"};
    QTest::newRow("a change refused before its answer came")
            << QStringList{"update Срочный 77 2 5 Цена вне лимитов", "sent 1002 2 Срочный 77"}
            << QStringList{changeSent,
                           "errorMessage Изменение поручения № 77 на продажу ОРД отклонено: Цена вне лимитов 0"};
    QTest::newRow("a change of a stop refused")
            << QStringList{"sent 1010 1 Срочный 78", "sent 1011 1 Срочный 78", "update Срочный 78 5 5"}
            << QStringList{"info Стоп-поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000",
                           "info Изменение стоп-поручения № 78: покупка ОРД в количестве 10. Успешно отправлено. 5000",
                           "errorMessage Изменение стоп-поручения № 78 на покупку ОРД отклонено. 0"};
    QTest::newRow("filled, then shown refused") << QStringList{"sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 3",
                                                               "update Фондовый 1041 1 5 Недостаточно средств"}
                                                << QStringList{taken};
    QTest::newRow("the same id on another account")
            << QStringList{"sent 1001 1 Фондовый 1041", "update Срочный 1041 1 5 Недостаточно средств"}
            << QStringList{taken};
    QTest::newRow("refused before this session, in the snapshot")
            << QStringList{"snapshot Фондовый 1040 1 5 Недостаточно средств"} << QStringList{};
    QTest::newRow("refused, never sent from here")
            << QStringList{"update Фондовый 1040 1 5 Недостаточно средств", "sent 1001 1 Фондовый 1041"}
            << QStringList{taken};
    QTest::newRow("a cancel request is not followed")
            << QStringList{"sent 1003 1 Фондовый 1041", "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{"info Запрос на отмену поручения на покупку по инструменту ОРД в количестве 10. Успешно "
                           "отправлен. 5000"};

    // The server numbers its orders anew after a restart: a number of the last session is another order now.
    QTest::newRow("refused with its answer lost, a new login, the number taken again")
            << QStringList{"lost 1001 1 Фондовый", "update Фондовый 1041 1 5 Недостаточно средств", "login",
                           "sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 1"}
            << QStringList{taken};
    QTest::newRow("followed in the last session, refused under its number after a new login")
            << QStringList{"sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 1", "login",
                           "update Фондовый 1041 2 5 Недостаточно средств"}
            << QStringList{taken};
    QTest::newRow("a new login, then a sale under the number refused")
            << QStringList{"sent 1001 1 Фондовый 1041", "login", "sent 1001 -1 Фондовый 1041",
                           "update Фондовый 1041 2 5 Недостаточно средств"}
            << QStringList{taken, sold,
                           "errorMessage Поручение № 1041 на продажу ОРД отклонено: Недостаточно средств 0"};

    QTest::newRow("an update of the last session still decoded at the new login")
            << QStringList{"lost 1001 1 Фондовый", "login after update Фондовый 1041 1 5 Недостаточно средств",
                           "sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 1"}
            << QStringList{taken};
    QTest::newRow("a snapshot of the last session still decoded at the new login")
            << QStringList{"sent 1010 1 Фондовый 1041", "update Фондовый 1041 5 1",
                           "login after snapshot Фондовый 1041 5 1", "snapshot Фондовый 1040 1 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken};

    // A stop waits for its condition for hours or days; a new login to the same server lists it
    // live in the first orders snapshot, as it was. A restarted server has no such order, or
    // another one under its number.
    QTest::newRow("a stop refused days after it was placed")
            << QStringList{"sent 1010 1 Фондовый 1041", "update Фондовый 1041 5 1", "wait 259200000",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken, stopNoMoney};
    QTest::newRow("a stop listed live after a new login, refused later")
            << QStringList{"sent 1010 1 Фондовый 1041",
                           "update Фондовый 1041 5 1",
                           "login",
                           "snapshot Фондовый 1041 5 1",
                           "update Фондовый 1041 5 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken, stopNoMoney};
    QTest::newRow("a stop refused while the terminal logged in again")
            << QStringList{"sent 1010 1 Фондовый 1041", "login", "login",
                           "snapshot Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken, stopNoMoney};
    QTest::newRow("a stop not in the first snapshot after a new login")
            << QStringList{"sent 1010 1 Фондовый 1041",
                           "update Фондовый 1041 5 1",
                           "login",
                           "snapshot Фондовый 1040 1 1",
                           "update Фондовый 1041 5 5 Недостаточно средств",
                           "snapshot Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken};
    // The number is now the stop the new session lists: its refusal is told as that stop's.
    QTest::newRow("a stop's number another stop's after a new login")
            << QStringList{"sent 1010 1 Фондовый 1041", "update Фондовый 1041 5 1", "login",
                           "snapshot Фондовый 1041@11:30:00 5 1", "update Фондовый 1041@11:30:00 5 5"}
            << QStringList{stopTaken, "errorMessage Стоп-поручение № 1041 на покупку ОРД отклонено. 0"};
    QTest::newRow("a stop's number a stop sale's after a new login")
            << QStringList{"sent 1010 1 Фондовый 1041", "login", "snapshot Фондовый 1041 6 1",
                           "update Фондовый 1041 6 5"}
            << QStringList{stopTaken, "errorMessage Стоп-поручение № 1041 на продажу ОРД отклонено. 0"};
    QTest::newRow("a stop of an earlier run, listed live at the start")
            << QStringList{"snapshot Фондовый 1041 5 1", "update Фондовый 1041 5 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopNoMoney};
    QTest::newRow("a stop of an earlier run that ended before the start")
            << QStringList{"snapshot Фондовый 1041 5 5 Недостаточно средств", "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{};
    QTest::newRow("a plain order of an earlier run, listed live at the start")
            << QStringList{"snapshot Фондовый 1041 1 1", "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{};
    QTest::newRow("a stop listed only in a later snapshot after a new login")
            << QStringList{"sent 1010 1 Фондовый 1041",
                           "update Фондовый 1041 5 1",
                           "login",
                           "snapshot Фондовый 1040 1 1",
                           "snapshot Фондовый 1041 5 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken};

    // An answer comes within its request's time-out (8 s) or never; a slow one is still awaited.
    QTest::newRow("held while the answer may come")
            << QStringList{"update Фондовый 1041 1 5 Недостаточно средств", "wait 16000", "sent 1001 1 Фондовый 1041"}
            << QStringList{taken, noMoney};
    QTest::newRow("held among refusals of other terminals' orders")
            << QStringList{"update Фондовый 1041 1 5 Недостаточно средств", "others 200", "wait 8000", "others 200",
                           "sent 1001 1 Фондовый 1041"}
            << QStringList{taken, noMoney};
    QTest::newRow("held no longer: the number given again the next day")
            << QStringList{"update Фондовый 1041 1 5 Недостаточно средств", "wait 86400000",
                           "sent 1001 1 Фондовый 1041"}
            << QStringList{taken};
    QTest::newRow("an order refused hours after it was taken")
            << QStringList{"sent 1001 1 Фондовый 1041", "update Фондовый 1041 1 1", "wait 18000000",
                           "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{taken, noMoney};
}

void tst_OrderWatch::refusals()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    BasicFakeSession<dcMessagePack> session;
    qint64 now = 1000;
    session.manager()->setClock([&now] { return now; });
    ConverterRecorder recorder(session.converter());
    QStringList messages;
    int logins = 1;
    // An update or a snapshot of the orders stream, from its step's words.
    auto sendRecords = [](RecordingConn* conn, const QStringList& words) {
        const QStringList number = words.at(2).split('@');
        const QByteArray time = number.value(1, QStringLiteral("10:00:00")).toLatin1();
        const QVariantMap orders{{"part_id", koi8(words.at(1))},
                                 {"orders", orderRecord(number.at(0).toLongLong(), time, words.at(3).toInt(),
                                                        words.at(4).toInt(), words.mid(5).join(' '))}};
        if (words.first() == "update")
            emit conn->on_receivedUpdates(packHex(QVariantList{QVariant(QVariantList{82, orders})}));
        else
            emit conn->on_receivedTradeData(packHex(QVariantList{orders}), wtOrders);
    };
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        const QString kind = words.first();
        RecordingConn* conn = session.conn();
        if (kind == "login") {
            const QString id = QStringLiteral("S%1").arg(++logins);
            if (words.value(1) == "after") {
                // Given up while the reply is on the decoding queue: the new login comes before it is read.
                sendRecords(conn, words.mid(2));
                session.manager()->slot_brokenConnection();
            } else {
                emit conn->on_brokenConnection();
                QTRY_VERIFY(session.conn() != conn);
            }
            QVERIFY(session.conn() != conn);
            session.conn()->session = id;
            emit session.conn()->on_receivedAuthorizedData(packHex(QVariantMap{
                    {"session", QVariantList{id.toLatin1()}}, {"a", QVariantList{koi8("Фондовый"), 1, 1, 1}}}));
        } else if (kind == "others") {
            QVariantList records;
            for (int i = 0; i < words.at(1).toInt(); ++i)
                records += orderRecord(5000 + i, "10:00:00", 1, 5, QStringLiteral("Недостаточно средств"));
            emit conn->on_receivedUpdates(packHex(QVariantList{
                    QVariant(QVariantList{82, QVariantMap{{"part_id", koi8("Фондовый")}, {"orders", records}}})}));
        } else if (kind == "wait") {
            now += words.at(1).toLongLong();
        } else if (kind == "sent" || kind == "lost") {
            // A change names the order it changes; a new order has no number yet.
            const int type = words.at(1).toInt();
            const bool change = type == 1002 || type == 1011;
            const QJsonObject order{
                    {"paperID", 9200}, {"type", type},          {"action", words.at(2).toInt()},
                    {"amount", 10},    {"partID", words.at(3)}, {"orderID", change ? words.value(4).toLongLong() : 0}};
            emit conn->on_receivedOrderStatus(
                    kind == "sent" ? packHex(QVariantList{words.at(4).toLongLong()}) : QByteArray("9"), order);
        } else {
            sendRecords(conn, words);
        }
        for (const QString& event : recorder.take()) {
            if (event.startsWith("info ") || event.startsWith("errorMessage "))
                messages << event;
        }
    }
    QCOMPARE(messages, expected);
}

void tst_OrderWatch::serverRestart_data()
{
    QTest::addColumn<bool>("takenFirst");
    // The answer to the refused order is lost; the other order is taken, under the same number.
    QTest::newRow("a refusal of the last session") << false;
    QTest::newRow("an order of the last session") << true;
}

// The demo server restarts and numbers its orders from the first number again; the terminal
// logs in anew by itself. Nothing of the last session is told of the order under the same number.
void tst_OrderWatch::serverRestart()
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

    kuDemoInstrument share;
    for (const kuDemoInstrument& i : server->market().instruments()) {
        if (i.exchangeId == 1 && i.type == 1 && !share.id)
            share = i;
    }
    QVERIFY(share.id);
    // An order at rest far under the market, or one beyond the account's money, refused.
    auto send = [&](bool refused) {
        const double price = std::round(server->market().bestBid(share.id) / share.step - 20) * share.step;
        const int lots = refused ? int(std::ceil(5e6 / share.value(price) / share.lot)) : 1;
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
    auto logIn = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!manager.connection()->sessionId().isEmpty(), 15000);
        manager.connection()->getOrders();
    };

    relogin.action();
    logIn();
    const qint64 number = nextId();
    send(!takenFirst);
    QTRY_COMPARE_WITH_TIMEOUT(
            outcomes,
            QList<int>{takenFirst ? kuAbstractDataConverter::ooConfirmed : kuAbstractDataConverter::ooNoReply}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed.value(number), takenFirst ? 1 : 5, 10000);

    server.reset();
    server = std::make_unique<kuDemoServer>(options);
    QVERIFY2(server->start({port}), qPrintable(server->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(relogin.calls >= 1, 20000);
    logIn();
    QCOMPARE(nextId(), number);
    send(takenFirst);
    QTRY_COMPARE_WITH_TIMEOUT(
            outcomes,
            QList<int>{takenFirst ? kuAbstractDataConverter::ooNoReply : kuAbstractDataConverter::ooConfirmed}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed.value(number), takenFirst ? 5 : 1, 10000);
    QCOMPARE(server->market().order(int(number))->status, takenFirst ? 5 : 1);
    converter->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(refusals, QStringList());
    manager.connection()->unAuthorize("Unknown");
}

QTEST_GUILESS_MAIN(tst_OrderWatch)
#include "tst_orderwatch.moc"
