#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "fakesession.h"
#include "kuaccount.h"
#include "kudemoserver.h"
#include "kuordersinflight.h"
#include "kuorderwatch.h"
#include "kupaperlist.h"
#include "kupluginloader.h"
#include "kustopstore.h"
#include "msgpackfixture.h"
#include "relogin.h"
#include "serverclock.h"

#include <cmath>
#include <memory>

namespace {

// An order of the orders stream: number, time placed, kind, status and reason; the rest as the server fills it.
QVariantList orderRecord(qint64 id, const QByteArray& time, int act, int status, const QString& reason)
{
    return {id, QByteArray("2026-12-09"), time, 9200, act, 10, 250.5, 0.0, status, 0,
            0,  bin(koi8(reason)),        0,    0,    0,   0,  0.0,   0.0, 0.0,    0.0};
}

// Where a field of an order request stands in an order of the stream.
const QHash<QString, int> recordPlace{{"paperID", 3},   {"amount", 5},      {"price", 6},      {"isMarket", 9},
                                      {"fcond", 12},    {"scond", 13},      {"isMarket1", 14}, {"isMarket2", 15},
                                      {"ifPrice1", 16}, {"stopPrice1", 17}, {"ifPrice2", 18},  {"stopPrice2", 19}};

// "NAME=VALUE" words: fields other than the fixture's, in a request or a record.
bool isField(const QString& word)
{
    return recordPlace.contains(word.section('=', 0, 0)) && word.contains('=');
}

QVariant fieldValue(const QString& word)
{
    const QString value = word.section('=', 1);
    return value.contains('.') ? QVariant(value.toDouble()) : QVariant(value.toInt());
}

const QString stockAccount = QStringLiteral("Фондовый-DEMO");

// An order of the orders stream as the converter hands it on: 10 ОРД at 250.5 on the stock account.
QJsonObject listedOrder(qint64 id, int act, int status, const QString& time = QStringLiteral("10:00:00"),
                        const QString& reason = QString())
{
    return {{"order_id", id}, {"date", "2026-12-09"}, {"time", time},     {"paper_id", 9200}, {"act", act},
            {"amount", 10},   {"price", 250.5},       {"status", status}, {"type", 0},        {"reason", reason}};
}

// One run of the program as its order watch sees it, fed through the converter's signals.
struct WatchedRun
{
    WatchedRun() : watch(&converter, [this] { return now; })
    {
        QObject::connect(&converter, &dcMessagePack::on_errorMessage, &converter,
                         [this](const QString& text) { told << text; });
        QObject::connect(&converter, &dcMessagePack::on_infoMessage, &converter,
                         [this](const QString& text) { told << text; });
        emit converter.on_sessionStarted(1);
    }
    // The server took an order of 10 ОРД on the stock account and gave it the number.
    void taken(int type, int action, qint64 id)
    {
        emit converter.on_orderTaken(QJsonObject{{"type", type},
                                                 {"partID", stockAccount},
                                                 {"paperID", 9200},
                                                 {"action", action},
                                                 {"amount", 10}},
                                     id, 1);
    }
    void listed(bool update, const QJsonArray& orders)
    {
        emit converter.on_ordersRead(QJsonObject{{stockAccount, orders}}, update, 1);
    }

    dcMessagePack converter;
    qint64 now = 1000;
    kuOrderWatch watch;
    QStringList told;
};

const QString storedServer = QStringLiteral("https://127.0.0.1:47510");

} // namespace

// What the orders stream is watched for after an order goes out: a refusal listed there is told
// once, after the confirmation, and only within the session that sent the order; a stop also
// when the stream lists it live, whoever placed it, and across a close of the program; an order
// whose answer was lost, when the stream lists it.
class tst_OrderWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void refusals_data();
    void refusals();
    void followedAtTheBound_data();
    void followedAtTheBound();
    void stopsKeptAcrossAClose_data();
    void stopsKeptAcrossAClose();
};

void tst_OrderWatch::initTestCase()
{
    kuPaperList::instance()->addPaper(9200, QSharedPointer<kuPaperInfo>::create(9200, "ОРД", "", 1, 1, 0.01, 0.0, 0,
                                                                                0.0, true, "", "", 1, "ММВБ"));
}

void tst_OrderWatch::init()
{
    // No login: nothing is kept for the next run unless a row logs in.
    kuAccount::instance()->setLogin(QString(), QString());
    // The orders of the rows are placed at this time unless told.
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(10, 0, 0)));
    QVERIFY(QFileInfo(kuStopStore().path("DEMO", storedServer)).dir().removeRecursively());
}

void tst_OrderWatch::refusals_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // "sent TYPE ACTION ACCOUNT ID [FIELD=VALUE...]": the server's answer [ID] to an order of 10 ОРД
    // at 250.5 on ACCOUNT, with other fields when told; "lost TYPE ACTION ACCOUNT [ID] [FIELD=VALUE...]":
    // the answer to such an order (a change: of order ID) did not come; "update|snapshot ACCOUNT
    // ID[@HH:mm:ss] ACT STATUS [FIELD=VALUE...] [REASON]": that order, placed at 10:00:00 unless
    // told, in the orders stream; "others N": an update refusing N orders of other terminals;
    // "login": the connection is given up and a new one logs in; "login after STEP": the same, with
    // the update or snapshot STEP of the last session still being decoded; "wait MS": time passes.
    // "sending ..." as "lost ...": the request goes out, its answer not yet come; "unanswered": the
    // oldest such request ends without an answer; "outcome N": it ends with outcome N, neither a
    // confirmation nor a refusal. "bound": the time a request's answer may come in passes, and
    // the stream lists an order of another account; "bound told": the time passes, nothing listed,
    // until the watch tells something.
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
            << QStringList{"errorMessage Ответ на поручение на покупку ОРД в количестве 10 по цене 250.50 не получен. "
                           "После его отправки в списке поручений появилось поручение № 1041 с теми же счетом, "
                           "инструментом, направлением, количеством и ценой: отклонено (Недостаточно средств). 0",
                           taken};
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
    // Not the stop of the last session, which the first snapshot did not list: one placed since.
    QTest::newRow("a stop listed only in a later snapshot after a new login")
            << QStringList{"sent 1010 1 Фондовый 1041",
                           "update Фондовый 1041 5 1",
                           "login",
                           "snapshot Фондовый 1040 1 1",
                           "snapshot Фондовый 1041 5 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken, stopNoMoney};
    // Another terminal of the user places stops while this one runs.
    QTest::newRow("a stop first seen in an update")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 5 0", "update Фондовый 1041 5 1",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopNoMoney};
    QTest::newRow("a stop first seen in an update, refused at once")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 5 5 Недостаточно средств",
                           "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{};
    QTest::newRow("a plain order first seen in an update")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 1 1",
                           "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{};

    // An order whose answer was lost (its request timed out, its connection went or the answer
    // proved nothing): a new order of the same account, paper, side, quantity and price the stream
    // first lists after the request went out, within the time its answer may take, is told as found
    // there, with its number and state, once that time is over. The request names no order: it
    // may be another terminal's.
    const QString lostHead = "Ответ на поручение на покупку ОРД в количестве 10 по цене 250.50 не получен. После его "
                             "отправки в списке поручений ";
    const QString alike = "с теми же счетом, инструментом, направлением, количеством и ценой";
    const QString found = "info " + lostHead + "появилось поручение № 1041 " + alike + ": принято. 0";
    const QString foundRefused =
            "errorMessage " + lostHead + "появилось поручение № 1041 " + alike + ": отклонено (Недостаточно средств). 0";
    QTest::newRow("answer lost: the order listed taken")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "update Фондовый 1041 1 1", "bound",
                           "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{found, noMoney};
    QTest::newRow("answer lost: the order listed refused")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый",
                           "update Фондовый 1041 1 5 Недостаточно средств",
                           "update Фондовый 1041 1 5 Недостаточно средств", "bound"}
            << QStringList{foundRefused};
    // The stream lists the order within a second; its request is given up 8 s later.
    QTest::newRow("answer lost: the order listed refused before the request was given up")
            << QStringList{"snapshot Фондовый 1040 1 1", "sending 1001 1 Фондовый",
                           "update Фондовый 1041 1 5 Недостаточно средств", "wait 8000", "unanswered", "bound"}
            << QStringList{foundRefused};
    QTest::newRow("answer lost: the order listed taken before the request was given up")
            << QStringList{"snapshot Фондовый 1040 1 1", "sending 1001 1 Фондовый", "update Фондовый 1041 1 1",
                           "wait 8000", "unanswered", "bound", "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{found, noMoney};
    QTest::newRow("answer lost: an order listed long before is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 1 1", "wait 60000",
                           "lost 1001 1 Фондовый", "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{};
    // Another terminal of the user placed the same order just before this one went out.
    QTest::newRow("answer lost: an order listed just before the request went out is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 1 1", "wait 1000",
                           "lost 1001 1 Фондовый", "bound"}
            << QStringList{};
    QTest::newRow("answer lost: another's refusal listed before, this one's order after")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 1 5 Недостаточно средств", "wait 6000",
                           "sending 1001 1 Фондовый", "wait 1000", "update Фондовый 1042 1 1", "wait 7000",
                           "unanswered", "bound"}
            << QStringList{"info " + lostHead + "появилось поручение № 1042 " + alike + ": принято. 0"};
    QTest::newRow("answer lost: an order listed long after is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "wait 69000",
                           "update Фондовый 1041 1 1"}
            << QStringList{};
    QTest::newRow("answer lost: an order placed before the request went out is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "update Фондовый 1041@09:59:59 1 1",
                           "bound"}
            << QStringList{};
    QTest::newRow("answer lost: two orders alike, neither is picked")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "update Фондовый 1041 1 1",
                           "update Фондовый 1042 1 5 Недостаточно средств", "bound",
                           "update Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{"errorMessage " + lostHead + "появились поручения " + alike +
                           ": № 1041 — принято; № 1042 — отклонено (Недостаточно средств). Которое из них ответ на "
                           "него, неизвестно: проверьте список поручений. 0"};
    // A redirect, or any answer that is neither a confirmation nor a refusal, leaves it unknown.
    QTest::newRow("answer unknown of another kind")
            << QStringList{"snapshot Фондовый 1040 1 1", "sending 1001 1 Фондовый", "outcome 3",
                           "update Фондовый 1041 1 1", "bound"}
            << QStringList{found};
    QTest::newRow("answer lost: an order of the first snapshot is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "snapshot Фондовый 1040 1 1",
                           "update Фондовый 1040 1 5 Недостаточно средств"}
            << QStringList{};
    QTest::newRow("answer lost before the session's first snapshot, which cannot tell new from old")
            << QStringList{"lost 1001 1 Фондовый", "snapshot Фондовый 1041 1 1", "update Фондовый 1042 1 1"}
            << QStringList{};
    // Listed after the request went out: it may be its answer, or another terminal's order.
    QTest::newRow("answer lost: the same order sent again, with its answer, is not it")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "sent 1001 1 Фондовый 1041",
                           "update Фондовый 1041 1 1", "update Фондовый 1042 1 1", "bound"}
            << QStringList{taken, "info " + lostHead + "появилось поручение № 1042 " + alike + ": принято. 0"};
    QTest::newRow("answer lost: told once")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "update Фондовый 1041 1 1", "bound",
                           "update Фондовый 1042 1 1", "bound"}
            << QStringList{found};
    const QString twoTaken = "errorMessage " + lostHead + "появились поручения " + alike +
                             ": № 1041 — принято; № 1042 — принято. Которое из них ответ на него, неизвестно: "
                             "проверьте список поручений. 0";
    QTest::newRow("answers lost: two requests and two orders alike, neither is picked")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "lost 1001 1 Фондовый",
                           "update Фондовый 1041 1 1", "update Фондовый 1042 1 1", "bound"}
            << QStringList{twoTaken, twoTaken};
    QTest::newRow("answer lost: a market order")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 -1 Фондовый isMarket=1 price=0",
                           "update Фондовый 1041 2 1 price=251.5", "update Фондовый 1042 2 3 isMarket=1 price=251.5",
                           "bound"}
            << QStringList{"info Ответ на поручение на продажу ОРД в количестве 10 по рыночной цене не получен. После "
                           "его отправки в списке поручений появилось поручение № 1042 " +
                           alike + ": исполнено. 0"};
    QTest::newRow("answer lost: a stop")
            << QStringList{"snapshot Фондовый 1040 1 1",
                           "lost 1010 1 Фондовый fcond=1 ifPrice1=240 stopPrice1=241",
                           "update Фондовый 1041 5 1 fcond=1 ifPrice1=239 stopPrice1=241",
                           "update Фондовый 1042 5 1 fcond=1 ifPrice1=240 isMarket1=1",
                           "update Фондовый 1043 5 1 fcond=1 ifPrice1=240 stopPrice1=241",
                           "bound",
                           "update Фондовый 1043 5 5 Недостаточно средств"}
            << QStringList{"info Ответ на стоп-поручение на покупку ОРД в количестве 10 не получен. После его "
                           "отправки в списке поручений появилось стоп-поручение № 1043 с теми же счетом, "
                           "инструментом, направлением, количеством и условиями: принято. 0",
                           "errorMessage Стоп-поручение № 1043 на покупку ОРД отклонено: Недостаточно средств 0"};
    // A change keeps its order's number.
    QTest::newRow("answer lost: a change listed")
            << QStringList{"snapshot Фондовый 77 1 1", "lost 1002 1 Фондовый 77 amount=20 price=250",
                           "update Фондовый 77 1 2", "update Фондовый 77 1 2 amount=20 price=250"}
            << QStringList{"info Изменение поручения № 77 на покупку ОРД в количестве 20 принято. 0"};
    QTest::newRow("answer lost: a change refused")
            << QStringList{"snapshot Фондовый 77 6 1", "lost 1011 -1 Фондовый 77 amount=20",
                           "update Фондовый 77 6 5 Цена вне лимитов"}
            << QStringList{"errorMessage Изменение стоп-поручения № 77 на продажу ОРД отклонено: Цена вне лимитов 0"};
    QTest::newRow("answer lost: a change listed so before it went out is not told")
            << QStringList{"snapshot Фондовый 77 1 1", "update Фондовый 77 1 1 amount=20 price=250", "wait 1000",
                           "lost 1002 1 Фондовый 77 amount=20 price=250"}
            << QStringList{};
    // A cancel names its order: the order's own record tells what became of it.
    const QString cancelHead = "Ответ на запрос на отмену поручения № 1041 не получен. После его отправки ";
    QTest::newRow("answer lost: a cancel, the order listed cancelled")
            << QStringList{"snapshot Фондовый 1041 1 1", "lost 1003 1 Фондовый 1041",
                           "update Фондовый 1041 1 6 Снято по запросу клиента"}
            << QStringList{"info " + cancelHead + "поручение значится в списке поручений снятым. 0"};
    QTest::newRow("answer lost: a cancel, the order listed filled")
            << QStringList{"snapshot Фондовый 1041 1 1", "lost 1003 1 Фондовый 1041", "update Фондовый 1041 1 3"}
            << QStringList{"errorMessage " + cancelHead + "поручение значится в списке поручений исполненным. 0"};
    QTest::newRow("answer lost: a cancel, the order stays live")
            << QStringList{"snapshot Фондовый 1041 1 1", "lost 1003 1 Фондовый 1041", "update Фондовый 1041 1 2",
                           "bound told", "update Фондовый 1041 1 6"}
            << QStringList{"errorMessage " + cancelHead +
                           "поручение значится в списке поручений активным: проверьте, снято ли оно. 0"};
    QTest::newRow("answer lost: a cancel before the first snapshot, which lists the order live")
            << QStringList{"snapshot Фондовый 1041 1 1", "login", "lost 1003 1 Фондовый 1041",
                           "snapshot Фондовый 1041 1 1", "update Фондовый 1041 1 6"}
            << QStringList{"info " + cancelHead + "поручение значится в списке поручений снятым. 0"};
    QTest::newRow("answer lost: a cancel, the order not listed since")
            << QStringList{"snapshot Фондовый 1040 1 1", "update Фондовый 1041 1 6", "wait 1000",
                           "lost 1003 1 Фондовый 1041", "bound told"}
            << QStringList{"errorMessage " + cancelHead +
                           "список поручений не показал поручение снятым: проверьте, снято ли оно. 0"};
    QTest::newRow("answer lost: a cancel of a stop, listed cancelled")
            << QStringList{"sent 1010 1 Фондовый 1041", "update Фондовый 1041 5 1", "lost 1012 1 Фондовый 1041",
                           "update Фондовый 1041 5 6", "update Фондовый 1041 5 5 Недостаточно средств"}
            << QStringList{stopTaken, "info Ответ на запрос на отмену стоп-поручения № 1041 не получен. После его "
                                      "отправки поручение значится в списке поручений снятым. 0"};
    // The answer of an order sent just before the connection went is in the next session's first
    // snapshot, among the orders the last session listed.
    QTest::newRow("answer lost at a lost connection: not new in the next session's first snapshot")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "login", "snapshot Фондовый 1040 1 1",
                           "snapshot Фондовый 1041 1 1"}
            << QStringList{};
    QTest::newRow("answer lost at a lost connection: new in the next session's first snapshot")
            << QStringList{"snapshot Фондовый 1040 1 1", "lost 1001 1 Фондовый", "login",
                           "snapshot Фондовый 1041 1 5 Недостаточно средств"}
            << QStringList{foundRefused};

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
    // Requests gone out whose answer has not come, oldest first.
    QList<QJsonObject> pending;
    int logins = 1;
    // An update or a snapshot of the orders stream, from its step's words.
    auto sendRecords = [](RecordingConn* conn, const QStringList& words) {
        const QStringList number = words.at(2).split('@');
        const QByteArray time = number.value(1, QStringLiteral("10:00:00")).toLatin1();
        QStringList reason = words.mid(5);
        QVariantList record =
                orderRecord(number.at(0).toLongLong(), time, words.at(3).toInt(), words.at(4).toInt(), QString());
        while (!reason.isEmpty() && isField(reason.first())) {
            const QString field = reason.takeFirst();
            record[recordPlace.value(field.section('=', 0, 0))] = fieldValue(field);
        }
        record[11] = bin(koi8(reason.join(' ')));
        const QVariantMap orders{{"part_id", koi8(words.at(1))}, {"orders", record}};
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
        } else if (kind == "bound" && words.size() == 1) {
            now += kuOrderWatch::answerBoundMs + 1;
            sendRecords(conn, {"update", "Прочий", "9999", "1", "1"});
        } else if (kind == "bound") {
            now += kuOrderWatch::answerBoundMs + 1;
            const int before = messages.size();
            // The watch looks again by itself, once a second.
            QVERIFY(QTest::qWaitFor(
                    [&] {
                        for (const QString& event : recorder.take()) {
                            if (event.startsWith("info ") || event.startsWith("errorMessage "))
                                messages << event;
                        }
                        return messages.size() > before;
                    },
                    10000));
        } else if (kind == "unanswered") {
            QVERIFY(!pending.isEmpty());
            emit conn->on_receivedOrderStatus("9", pending.takeFirst());
        } else if (kind == "outcome") {
            QVERIFY(!pending.isEmpty());
            emit session.converter()->on_orderOutcome(pending.takeFirst(), words.at(1).toInt(), QString());
        } else if (kind == "sent" || kind == "lost" || kind == "sending") {
            // A change or a cancel names its order; a new order has no number yet. A cancel, as the
            // orders window asks it, names no account.
            const int type = words.at(1).toInt();
            const bool named = type == 1002 || type == 1011 || type == 1003 || type == 1012;
            const QString number = isField(words.value(4)) ? QString() : words.value(4);
            QJsonObject order{{"paperID", 9200},
                              {"action", words.at(2).toInt()},
                              {"amount", 10},
                              {"price", 250.5},
                              {"partID", words.at(3)},
                              {"orderID", named ? number.toLongLong() : 0}};
            if (type == 1003 || type == 1012)
                order = {{"orderID", number.toLongLong()}, {"paperID", 9200}, {"action", words.at(2).toInt()},
                         {"amount", 10}};
            for (const QString& word : words.mid(4)) {
                if (isField(word))
                    order.insert(word.section('=', 0, 0), QJsonValue::fromVariant(fieldValue(word)));
            }
            session.manager()->ordersInFlight()->send(conn, kuOrder::Request(type), order);
            order.insert("type", type);
            if (kind == "sending")
                pending << order;
            else
                emit conn->on_receivedOrderStatus(
                        kind == "sent" ? packHex(QVariantList{number.toLongLong()}) : QByteArray("9"), order);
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

void tst_OrderWatch::followedAtTheBound_data()
{
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("plain");
    QTest::addColumn<QList<qint64>>("refusedNumbers");
    QTest::addColumn<QList<qint64>>("toldNumbers");
    // Stops are numbered from 1, plain orders from 100001, in the order they are sent.
    const int kept = kuOrderWatch::followedKept;
    QTest::newRow("a live stop behind resting orders")
            << 1 << kept << QList<qint64>{1, 100001, 100000 + kept} << QList<qint64>{1, 100000 + kept};
    QTest::newRow("a plain order beyond stops")
            << kept << 1 << QList<qint64>{1, kept, 100001} << QList<qint64>{1, kept};
    QTest::newRow("stops alone") << kept + 1 << 0 << QList<qint64>{1, 2, kept + 1} << QList<qint64>{2, kept + 1};
}

// The watch follows so many orders at most: what it lets go first is what matters least.
void tst_OrderWatch::followedAtTheBound()
{
    QFETCH(int, stops);
    QFETCH(int, plain);
    QFETCH(QList<qint64>, refusedNumbers);
    QFETCH(QList<qint64>, toldNumbers);
    WatchedRun run;
    // Each kind listed live once, as it rests; the stops first.
    QJsonArray resting;
    for (int i = 1; i <= stops; ++i) {
        run.taken(1010, 1, i);
        resting << listedOrder(i, 5, 1);
    }
    run.listed(true, resting);
    resting = {};
    for (int i = 1; i <= plain; ++i) {
        run.taken(1001, 1, 100000 + i);
        resting << listedOrder(100000 + i, 1, 1);
    }
    run.listed(true, resting);
    QJsonArray refusals;
    for (qint64 id : refusedNumbers)
        refusals << listedOrder(id, id > 100000 ? 1 : 5, 5, "10:00:00", "Недостаточно средств");
    run.listed(true, refusals);
    QStringList expected;
    for (qint64 id : toldNumbers)
        expected << QStringLiteral("%1 № %2 на покупку ОРД отклонено: Недостаточно средств")
                            .arg(id > 100000 ? "Поручение" : "Стоп-поручение")
                            .arg(id);
    QCOMPARE(run.told, expected);
}

void tst_OrderWatch::stopsKeptAcrossAClose_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("placed");
    QTest::addColumn<int>("act");
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QStringList>("expected");
    // The next run logs in as user at server; its first snapshot lists stop 1041 refused, placed
    // then, as act; store, when given, is found in place of what the first run kept.
    const QString closed = "Стоп-поручение № 1041 на покупку ОРД отклонено, пока программа была закрыта: "
                           "Недостаточно средств";
    QTest::newRow("refused while the program was closed")
            << "DEMO" << storedServer << "10:00:00" << 5 << QByteArray() << QString() << QStringList{closed};
    QTest::newRow("another stop under its number")
            << "DEMO" << storedServer << "11:30:00" << 5 << QByteArray() << QString() << QStringList{};
    QTest::newRow("a stop sale under its number")
            << "DEMO" << storedServer << "10:00:00" << 6 << QByteArray() << QString() << QStringList{};
    QTest::newRow("another user") << "OTHER" << storedServer << "10:00:00" << 5 << QByteArray() << QString()
                                  << QStringList{};
    QTest::newRow("another server") << "DEMO"
                                    << "https://127.0.0.1:47511"
                                    << "10:00:00" << 5 << QByteArray() << QString() << QStringList{};
    QTest::newRow("a damaged store") << "DEMO" << storedServer << "10:00:00" << 5 << QByteArray("{\"format\":1,\"st")
                                     << "damaged" << QStringList{};
    QTest::newRow("a store of another user")
            << "DEMO" << storedServer << "10:00:00" << 5
            << QByteArray("{\"format\":1,\"user\":\"OTHER\",\"server\":\"https://127.0.0.1:47510\",\"stops\":"
                          "[{\"account\":\"Фондовый-DEMO\",\"orderID\":1041,\"paperID\":9200,\"act\":5}]}")
            << "kept for OTHER" << QStringList{};
    QTest::newRow("a store of something else") << "DEMO" << storedServer << "10:00:00" << 5 << QByteArray("[1041]")
                                               << "not a file of followed stops" << QStringList{};
    QTest::newRow("an entry that makes no sense")
            << "DEMO" << storedServer << "10:00:00" << 5
            << QByteArray("{\"format\":1,\"user\":\"DEMO\",\"server\":\"https://127.0.0.1:47510\",\"stops\":"
                          "[{\"account\":\"Фондовый-DEMO\",\"orderID\":\"many\",\"paperID\":9200,\"act\":5},7]}")
            << "2 unreadable entries" << QStringList{};
}

// A protective stop may be refused while the program is closed: the next run tells it, once.
void tst_OrderWatch::stopsKeptAcrossAClose()
{
    QFETCH(QString, user);
    QFETCH(QString, server);
    QFETCH(QString, placed);
    QFETCH(int, act);
    QFETCH(QByteArray, store);
    QFETCH(QString, logged);
    QFETCH(QStringList, expected);
    const QString noMoney = QStringLiteral("Недостаточно средств");
    kuAccount::instance()->setLogin("DEMO", storedServer);
    {
        WatchedRun first;
        first.listed(false, {});
        first.taken(1010, 1, 1041);
        first.listed(true, {listedOrder(1041, 5, 1)});
        // Closed before the stream listed it.
        first.taken(1010, -1, 1042);
        QCOMPARE(first.told, QStringList());
    }
    if (!store.isEmpty()) {
        QFile file(kuStopStore().path("DEMO", storedServer));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(store), qint64(store.size()));
    }
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    kuAccount::instance()->setLogin(user, server);
    {
        WatchedRun second;
        // 1043 is a stop this terminal never followed.
        second.listed(false, {listedOrder(1041, act, 5, placed, noMoney), listedOrder(1042, 6, 1),
                              listedOrder(1043, 5, 5, "10:00:00", noMoney)});
        // Placed by another terminal of the user while this run goes on.
        second.listed(true, {listedOrder(1050, 5, 1, "12:00:00")});
        QCOMPARE(second.told, expected);
    }
    // What the last run told, or did not follow, is not told again; what it followed is.
    WatchedRun third;
    third.listed(false, {listedOrder(1041, act, 5, placed, noMoney), listedOrder(1042, 6, 5, "10:00:00", noMoney),
                         listedOrder(1043, 5, 5, "10:00:00", noMoney), listedOrder(1050, 5, 5, "12:00:00", noMoney)});
    QCOMPARE(third.told,
             QStringList({"Стоп-поручение № 1042 на продажу ОРД отклонено, пока программа была закрыта: " + noMoney,
                          "Стоп-поручение № 1050 на покупку ОРД отклонено, пока программа была закрыта: " + noMoney}));
}

QTEST_GUILESS_MAIN(tst_OrderWatch)
#include "tst_orderwatch.moc"
