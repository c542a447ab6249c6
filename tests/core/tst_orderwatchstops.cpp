#include <QScopeGuard>
#include <QtTest>

#include "dcmessagepack.h"
#include "kuaccount.h"
#include "kudiskwrite.h"
#include "kuorderwatch.h"
#include "kupaperlist.h"
#include "kustopstore.h"

namespace {

const QString stockAccount = QStringLiteral("Фондовый-DEMO");
const QString storedServer = QStringLiteral("https://127.0.0.1:47510");

// An order of the orders stream as the converter hands it on: 10 ОРД at 250.5 on the stock account,
// with other fields when given.
QJsonObject listedOrder(qint64 id, int act, int status, const QString& time = QStringLiteral("10:00:00"),
                        const QString& reason = QString(), const QJsonObject& fields = QJsonObject())
{
    QJsonObject order{{"order_id", id}, {"date", "2026-12-09"}, {"time", time},     {"paper_id", 9200}, {"act", act},
                      {"amount", 10},   {"price", 250.5},       {"status", status}, {"type", 0},        {"reason", reason}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        order.insert(it.key(), it.value());
    return order;
}

// One run of the program as its order watch sees it, fed through the converter's signals; what
// it tells on the message bar in told.
struct WatchedRun
{
    WatchedRun() : watch(&converter, [] { return qint64(1000); })
    {
        QObject::connect(&converter, &dcMessagePack::on_errorMessage, &converter,
                         [this](const QString& text) { told << text; });
        QObject::connect(&converter, &dcMessagePack::on_infoMessage, &converter,
                         [this](const QString& text) { told << text; });
        emit converter.on_sessionStarted(1);
    }
    // The server took a stop of 10 ОРД on the stock account, with other fields when given, and
    // gave it the number.
    void taken(int type, int action, qint64 id, const QJsonObject& fields = QJsonObject())
    {
        QJsonObject order{{"type", type}, {"partID", stockAccount}, {"paperID", 9200}, {"action", action}, {"amount", 10}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            order.insert(it.key(), it.value());
        emit converter.on_orderTaken(order, id, 1);
    }
    void listed(bool update, const QJsonArray& orders)
    {
        emit converter.on_ordersRead(QJsonObject{{stockAccount, orders}}, update, 1);
    }

    dcMessagePack converter;
    kuOrderWatch watch;
    QStringList told;
};

} // namespace

// The stops the order watch keeps for the next run of the program: told there only as the very
// stops they were, and kept as soon as the disk lets them be.
class tst_OrderWatchStops : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void stopKnownAcrossAClose_data();
    void stopKnownAcrossAClose();
    void stopsNotKept_data();
    void stopsNotKept();
};

void tst_OrderWatchStops::initTestCase()
{
    kuPaperList::instance()->addPaper(9200, QSharedPointer<kuPaperInfo>::create(9200, "ОРД", "", 1, 1, 0.01, 0.0, 0,
                                                                                0.0, true, "", "", 1, "ММВБ"));
}

void tst_OrderWatchStops::init()
{
    kuAccount::instance()->setLogin(QString(), QString());
    QVERIFY(QFileInfo(kuStopStore().path("DEMO", storedServer)).dir().removeRecursively());
}

void tst_OrderWatchStops::stopKnownAcrossAClose_data()
{
    QTest::addColumn<bool>("listedBeforeClose");
    QTest::addColumn<QJsonObject>("conditions");
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QStringList>("expected");
    // A run sends stop 1041, to buy when the price reaches 240.5, and closes once the stream listed
    // it placed at 10:00:00, or before; store, when given, is found in place of what it kept. The
    // next run's first snapshot lists stop 1041 to buy ОРД placed at 10:00:00, with conditions,
    // refused: the same stop, or another one under its number after the server numbered anew.
    const QJsonObject sent{{"fcond", 1}, {"ifPrice1", 240.5}, {"isMarket1", 1}};
    const QString closed = "Стоп-поручение № 1041 на покупку ОРД отклонено, пока программа была закрыта: "
                           "Недостаточно средств";
    QTest::newRow("listed, then refused as it was") << true << sent << QByteArray() << QStringList{closed};
    QTest::newRow("closed before the stream listed it") << false << sent << QByteArray() << QStringList{};
    QTest::newRow("another price under its number")
            << true << QJsonObject{{"fcond", 1}, {"ifPrice1", 260.5}, {"isMarket1", 1}} << QByteArray()
            << QStringList{};
    QTest::newRow("a limit under its number")
            << true << QJsonObject{{"fcond", 1}, {"ifPrice1", 240.5}, {"stopPrice1", 241.0}} << QByteArray()
            << QStringList{};
    // An earlier version kept no conditions; its file is still read.
    QTest::newRow("kept by an earlier version")
            << true << sent
            << QByteArray("{\"format\":1,\"user\":\"DEMO\",\"server\":\"https://127.0.0.1:47510\",\"stops\":"
                          "[{\"account\":\"Фондовый-DEMO\",\"orderID\":1041,\"paperID\":9200,\"act\":5,"
                          "\"placed\":\"2026-12-09 10:00:00\",\"ticker\":\"ОРД\"}]}")
            << QStringList{};
}

// A stop kept for the next run is told as refused only when the next run is shown that very stop.
void tst_OrderWatchStops::stopKnownAcrossAClose()
{
    QFETCH(bool, listedBeforeClose);
    QFETCH(QJsonObject, conditions);
    QFETCH(QByteArray, store);
    QFETCH(QStringList, expected);
    const QJsonObject sent{{"fcond", 1}, {"ifPrice1", 240.5}, {"isMarket1", 1}};
    kuAccount::instance()->setLogin("DEMO", storedServer);
    {
        WatchedRun first;
        first.listed(false, {});
        first.taken(1010, 1, 1041, sent);
        if (listedBeforeClose)
            first.listed(true, {listedOrder(1041, 5, 1, "10:00:00", QString(), sent)});
    }
    if (!store.isEmpty()) {
        QFile file(kuStopStore().path("DEMO", storedServer));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(store), qint64(store.size()));
    }
    WatchedRun second;
    second.listed(false, {listedOrder(1041, 5, 5, "10:00:00", "Недостаточно средств", conditions)});
    QCOMPARE(second.told, expected);
}

void tst_OrderWatchStops::stopsNotKept_data()
{
    QTest::addColumn<bool>("atClose");
    QTest::newRow("kept at the next change") << false;
    QTest::newRow("kept at the close") << true;
}

// Stops that cannot be kept for the next run are told once, and kept once they can.
void tst_OrderWatchStops::stopsNotKept()
{
    QFETCH(bool, atClose);
    kuAccount::instance()->setLogin("DEMO", storedServer);
    const auto roomBack = qScopeGuard([] { kuDiskWrite::setSpaceLeftForTesting(-1); });
    kuDiskWrite::setSpaceLeftForTesting(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The stops followed were not kept for the next run"));
    WatchedRun run;
    run.listed(false, {});
    for (const qint64 id : {1041, 1042}) {
        run.taken(1010, 1, id);
        run.listed(true, {listedOrder(id, 5, 1)});
    }
    QCOMPARE(run.told, QStringList{"Стоп-поручения не сохранены до следующего запуска программы: недостаточно места "
                                   "на диске. Если стоп-поручение отклонят, пока программа закрыта, при следующем "
                                   "входе об этом не будет сообщено. Сохранение будет повторено при следующем "
                                   "изменении стоп-поручений и при выходе из программы."});
    const kuStopStore store;
    QCOMPARE(store.load("DEMO", storedServer).size(), 0);

    kuDiskWrite::setSpaceLeftForTesting(-1);
    QList<qint64> expected{1041, 1042};
    if (atClose) {
        QVERIFY(run.watch.saveNow());
    } else {
        run.taken(1010, 1, 1043);
        run.listed(true, {listedOrder(1043, 5, 1)});
        expected << 1043;
    }
    QList<qint64> kept;
    for (const kuStopStore::Stop& stop : store.load("DEMO", storedServer))
        kept << stop.orderID;
    QCOMPARE(kept, expected);
    QCOMPARE(run.told.size(), 1);
}

QTEST_GUILESS_MAIN(tst_OrderWatchStops)
#include "tst_orderwatchstops.moc"
