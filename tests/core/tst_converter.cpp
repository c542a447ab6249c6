/*
 * Drives the MessagePack data converter through its slots with fixed reply bodies, and compares
 * the signals it emits, recorded as text lines, with the expected lines. Each test gets a fresh
 * converter and recorder from init(). run() calls one or more slots and returns what the recorder
 * took since the last take, so a test can check several steps in turn. The _data functions feed
 * rows of body, stream kind and expected events; helpers in the anonymous namespaces build sound
 * records and their JSON forms, which tests then spoil one figure at a time. The shared
 * instrument, account and server clock registries are read back to check side effects.
 */
#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "kuaccount.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"
#include "logcapture.h"
#include "msgpackfixture.h"
#include "serverclock.h"

#include <QtTest>

#include <functional>

namespace {

// Expected texts that rows compare verbatim with the converter's output, so any change in the
// converter's wording has to be mirrored in these constants and in the tables below.
const QString unknownError = QStringLiteral("Сервер сообщил об ошибке с неизвестным кодом.");
const QString networkError = QStringLiteral("Ошибка сетевого доступа.");
const QString wrongPassword = QStringLiteral("Неверное имя пользователя или пароль.");
// The whole event line expected when the instrument list arrives with no instrument in it: the
// message text, then 10000, then the tag of stream 1001, built like the other errorMessage lines
// in this file.
const QString emptyPapers =
        QStringLiteral("errorMessage Список инструментов не получен: сервер прислал пустой список. Он будет запрошен "
                       "снова. 10000 @stream 1001");

// Concatenates group with itself times times; with times zero or negative the loop never runs and
// the result is empty. repliesKeepArrivalOrder uses it to make a snapshot large enough to take
// longer than a small update.
QVariantList repeat(const QVariantList& group, int times)
{
    QVariantList out;
    for (int i = 0; i < times; ++i)
        out += group;
    return out;
}

// A quote record of 18 values in wire order: the paper id first, then the figures at positions 1
// to 17 that shownOnly names. Each figure is distinct, so a field read from the wrong position
// shows in the comparison. The whole values at positions 2, 4, 5, 6, 12 and 13 are the quantity
// positions that largeNumbers_data raises to 3e9.
QVariantList quoteValues(int id)
{
    return {id, 1.5, 2, 3.5, 4, 5, 6, 7.5, 8.5, 9.5, 10.5, 11.5, 12, 13, 14.5, 15.5, 16.5, 17.5};
}

// The JSON the converter is expected to give for quoteValues(id), with keys in sorted order as
// QJsonObject writes them. For example, position 1 (1.5) appears as "buy":1.5 and position 17
// (17.5) as "price":17.5.
const char* quoteJson(int id)
{
    // Static so the returned pointer outlives the call. Each call overwrites the text, so the
    // pointer is valid only until the next call, and callers copy it into a QString at once.
    static QByteArray text;
    text = QStringLiteral(
                   "{\"avg\":11.5,\"bestBuy\":15.5,\"bestSell\":16.5,\"buy\":1.5,\"last\":10.5,\"max\":8.5,\"min\":9.5,"
                   "\"moneyVol\":14.5,\"open\":7.5,\"paperID\":%1,\"paperVol\":12,\"price\":17.5,\"sell\":3.5,"
                   "\"toBuy\":2,"
                   "\"toBuyTotal\":5,\"toSell\":4,\"toSellTotal\":6,\"volume\":13}")
                   .arg(id)
                   .toUtf8();
    return text.constData();
}

// An order record of 20 values. reason fills position 11, so rows can give it as plain text, as
// bin, or as empty bytes. Position 0 is the order id, which the needed table lists. Positions 5,
// 6, 7 and 16 to 19 are the figures an order is still shown without, per shownOnly.
QVariantList orderValues(int id, const QVariant& reason)
{
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:00"),
            42,
            1,
            10,
            250.5,
            5.0,
            2,
            1,
            0,
            reason,
            3,
            4,
            0,
            1,
            1.25,
            2.25,
            3.25,
            4.25};
}

// The JSON form of orderValues(id, reason), with the reason as decoded text and keys sorted. The
// whole double 5.0 at position 7 prints as "balance":5, with no fraction.
QString orderJson(int id, const QString& reason)
{
    return QStringLiteral(
                   "{\"act\":1,\"amount\":10,\"balance\":5,\"date\":\"2026-12-09\",\"fcond\":3,\"ifPrice1\":1.25,"
                   "\"ifPrice2\":3.25,\"isMarket1\":0,\"isMarket2\":1,\"limitation\":0,\"order_id\":%1,\"paper_id\":42,"
                   "\"price\":250.5,\"reason\":\"%2\",\"scond\":4,\"status\":2,\"stopPrice1\":2.25,\"stopPrice2\":4.25,"
                   "\"time\":\"10:00:00\",\"type\":1}")
            .arg(id)
            .arg(reason);
}

// A trade record of 11 values. account sits at position 9, so rows can check that an integer
// account (4001) and a fractional one (4002.5) both stay numbers. Position 10 is a note as the
// KOI8-R bytes of a word, given through bin.
QVariantList tradeValues(int id, const QVariant& account)
{
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:01"),
            42,
            -1,
            3,
            99.5,
            298.5,
            0.25,
            account,
            bin(koi8(QStringLiteral("Заметка")))};
}

// The JSON form of tradeValues(id, account). account is spliced in unquoted, so "4001" and
// "4002.5" appear as numbers, and the note appears as decoded text.
QString tradeJson(int id, const QString& account)
{
    return QStringLiteral("{\"account\":%2,\"act\":-1,\"amount\":3,\"comiss\":0.25,\"date\":\"2026-12-09\",\"note\":"
                          "\"Заметка\","
                          "\"paper_id\":42,\"price\":99.5,\"time\":\"10:00:01\",\"total\":298.5,\"trade_id\":%1}")
            .arg(id)
            .arg(account);
}

// An instrument record of 14 values, the unit papers_data counts in: two records make 28 values,
// and 13 values hold no whole instrument. The papers test expects lot 10, exchange id 3, two
// decimals and nominal 1000 from the fixed values. Issuer and short name sit at positions 10 and
// 11, which papersKeepTheirOwnTexts overwrites.
QVariantList paperValues(int id, int type, const QVariant& ticker, const QVariant& exchange)
{
    return {id,
            type,
            10,
            3,
            0,
            0,
            0.01,
            1000.0,
            0.0,
            ticker,
            bin(koi8(QStringLiteral("ПАО Сбербанк"))),
            koi8(QStringLiteral("Сбер")),
            QByteArray(),
            exchange};
}

} // namespace

// Each slot is one behaviour of the converter. QtTest runs init() before and cleanup() after every
// test function and every data row, so each row starts with a new converter and an empty recorder.
class tst_Converter : public QObject
{
    Q_OBJECT
private slots:
    // The converter state is renewed here, but kuPaperList and kuAccount are reached through
    // instance(), so what a test puts in them stays there for later tests.
    void init();
    void cleanup();

    void interfaceOrder();
    void serverErrors_data();
    void serverErrors();
    void everyStreamAfterError_data();
    void everyStreamAfterError();
    void unhandledKindsIgnored();
    void failedRequests_data();
    void failedRequests();
    void papersAskedAgainAfterHealthyPoll();
    void snapshotsAskedAgainAfterHealthyPoll_data();
    void snapshotsAskedAgainAfterHealthyPoll();
    void snapshots_data();
    void snapshots();
    void hostileNumbers_data();
    void hostileNumbers();
    void nonFiniteFigures_data();
    void nonFiniteFigures();
    void neededFigures_data();
    void neededFigures();
    void missingFiguresLoggedOnce();
    void largeNumbers_data();
    void largeNumbers();
    void wholeNumbersReadBack();
    void updates_data();
    void updates();
    void repliesKeepArrivalOrder();
    void accountRecords_data();
    void accountRecords();
    void papers_data();
    void papers();
    void papersKeepTheirOwnTexts();
    void papersReachRegistryOnGuiThread();
    void failedInstrumentLists_data();
    void failedInstrumentLists();
    void login_data();
    void login();
    void loginDisconnectsStatusReceivers();
    void serverClock_data();
    void serverClock();
    void orderStatus_data();
    void orderStatus();
    void reportData();

private:
    // Calls the given code on the current converter and returns the events recorded since the
    // previous take. Consecutive run calls in one test therefore see only their own events, which
    // lets a test check several steps in turn.
    QStringList run(const std::function<void(dcMessagePack*)>& call)
    {
        call(converter);
        return recorder->take();
    }

    // Owned by the test: made in init() and deleted in cleanup().
    dcMessagePack* converter = nullptr;
    // Built on the converter in init(). run() and papersReachRegistryOnGuiThread read what it
    // recorded through take().
    ConverterRecorder* recorder = nullptr;
};

void tst_Converter::init()
{
    converter = new dcMessagePack;
    // The recorder is given the converter it records, so it must be created after the converter.
    recorder = new ConverterRecorder(converter);
}

void tst_Converter::cleanup()
{
    // Deleted before the converter it was built on, so it never refers to a converter that is
    // gone.
    delete recorder;
    delete converter;
}

void tst_Converter::interfaceOrder()
{
    // Plug-ins and saved connections address these by meta-object index.
    const QStringList expected{"on_statusAuthorization(QVariantList)",
                               "on_statusAuthorization()",
                               "on_snapshotPapers()",
                               "on_snapshotChart(int,QVariant)",
                               "on_updateChart(int,QVariant)",
                               "on_snapshotOrderBook(int,QJsonArray)",
                               "on_updateOrderBook(int,QJsonArray)",
                               "on_snapshotLastTrades(int,QJsonArray)",
                               "on_updateLastTrades(int,QJsonArray)",
                               "on_snapshotQuotes(int,QJsonObject)",
                               "on_updateQuotes(int,QJsonObject)",
                               "on_syncDateTime()",
                               "on_updateLastPrice(int,double)",
                               "on_snapshotPositions(QJsonObject)",
                               "on_updatePositions(QJsonObject)",
                               "on_snapshotOrders(QJsonObject)",
                               "on_updateOrders(QJsonObject)",
                               "on_snapshotTrades(QJsonObject)",
                               "on_updateTrades(QJsonObject)",
                               "on_receviedError(WinType,QString,int)",
                               "on_snapshotAdditionalData(WinType,QVariantList,QVariantMap)",
                               "on_orderOutcome(QJsonObject,int,QString)",
                               "slot_authorizedData(QByteArray)",
                               "slot_marketDataReceived(QByteArray,int,WinType)",
                               "slot_tradeDataReceived(QByteArray,WinType)",
                               "slot_additionalDataReceived(QByteArray,WinType,QVariantMap)",
                               "slot_snapshotDateTime(QByteArray)",
                               "slot_orderStatus(QByteArray,QJsonObject)",
                               "slot_receivedUpdates(QByteArray)"};
    // Only methods that kuAbstractDataConverter itself declares are listed. methodOffset() skips
    // those of QObject and other bases, and methodCount() runs through the end of this class, so
    // dcMessagePack's own additions are not part of the list.
    const QMetaObject& meta = kuAbstractDataConverter::staticMetaObject;
    QStringList actual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        actual << QString::fromLatin1(meta.method(i).methodSignature());
    // The comparison covers order as well as names, so adding a signal or slot anywhere but the
    // end, or renaming a parameter type, fails here.
    QCOMPARE(actual, expected);
}

void tst_Converter::serverErrors_data()
{
    // Each row gives a reply body, as the hex text the slots read, and the text the converter must
    // show for it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Codes 1 to 16, 90 and 99 each have their own text. Codes 0, 17 and -1 fall back to the
    // unknown-code text, and serverErrors also checks -5 against it.
    const QList<QPair<int, QString>> codes = {
            {1, "Обращение к серверу не методом GET."},
            {2, "Нет входных параметров (скрипт на сервере вызван без параметров)."},
            {3, "Нет значений входных параметров скрипта."},
            {4, "Неверные имена параметров при вызове скрипта."},
            {5, "Неверное имя пользователя или пароль."},
            {6, "Счет заблокирован. Пожалуйста, свяжитесь с менеджером Бренхольт."},
            {7, "Сессия закрыта. Если эта ошибка будет повторяться, пожалуйста, свяжитесь с Бренхольт."},
            {8, "Отсутствует информация о денежном счете. Пожалуйста, свяжитесь с менеджером Бренхольт."},
            {9, "Ошибка сетевого доступа."},
            {10, "Вы уже посылали запрос на отмену этого поручения."},
            {11, "Ошибка сериализации данных."},
            {12, "Неверный идентификатор связанного счета. Пожалуйста, свяжитесь с менеджером Бренхольт."},
            {13, "Неверный идентификатор плагина."},
            {90, "Вы не меняли пароль уже более года. Рекомендуем Вам сменить пароль."},
            {99, "Ошибка БД. Пожалуйста, свяжитесь с Бренхольт."},
            {0, "Сервер сообщил об ошибке с неизвестным кодом."},
            {14, "Недостаточно средств."},
            {15, "Поручение уже не активно: исполнено, снято или отклонено."},
            {16, "Количество поручения должно быть больше исполненного."},
            {17, "Сервер сообщил об ошибке с неизвестным кодом."},
            {-1, "Сервер сообщил об ошибке с неизвестным кодом."},
    };
    // addRow formats the row name from the code, for example "code 99", so each row is named after
    // the code it sends.
    for (const auto& code : codes)
        QTest::addRow("code %d", code.first) << packHex(QVariantMap{{"error_code", code.first}}) << code.second;

    // A code the integer cannot hold is no code, not the code of its low bits.
    QTest::newRow("code 2^32 + 5") << packHex(QVariantMap{{"error_code", qlonglong(4294967301LL)}}) << unknownError;
    QTest::newRow("code 2^64 - 1") << packHex(QVariantMap{{"error_code", ~qulonglong(0)}}) << unknownError;
    QTest::newRow("code 1e31") << packHex(QVariantMap{{"error_code", 1e31}}) << unknownError;
    QTest::newRow("code NaN") << packHex(QVariantMap{{"error_code", qQNaN()}}) << unknownError;
    // 5.0 is a whole double within int range, so it reads as code 5 and gives the wrong-password
    // text. 1e31 and NaN, which no int holds, give the unknown-code text.
    QTest::newRow("code 5.0") << packHex(QVariantMap{{"error_code", 5.0}}) << wrongPassword;
    // A map without error_code, a bare number and a bare text carry no code, so each shows the
    // unknown-code text.
    QTest::newRow("map without code") << packHex(QVariantMap{{"message", "x"}}) << unknownError;
    QTest::newRow("scalar") << packHex(42) << unknownError;
    QTest::newRow("text") << packHex(QByteArray("ok")) << unknownError;
    // Bodies that are not a readable reply at all also end in the unknown-code text. The row names
    // say which malformed input each one stands for.
    QTest::newRow("odd-length hex") << QByteArray("921") << unknownError;
    QTest::newRow("non-hex text") << QByteArray("<html>") << unknownError;
    // chopped(2) drops the last two hex digits, that is the last byte, so the list ends before its
    // third element.
    QTest::newRow("truncated") << packHex(QVariantList{1, 2, 3}).chopped(2) << unknownError;
    // The last two rows, named for a claimed length of 2^32 elements and for 10000 levels of
    // nesting, expect the same unknown-code text as any other unreadable body.
    QTest::newRow("array claiming 2^32 elements") << QByteArray("ddffffffff") << unknownError;
    QTest::newRow("nesting 10000 deep") << QByteArray("91").repeated(10000) + "90" << unknownError;
}

void tst_Converter::serverErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // Report data goes through the additional-data slot with empty args. The error does not stop
    // the report event, which still follows with an empty list.
    const QStringList events = run([&](dcMessagePack* c) { c->slot_additionalDataReceived(body, wtReportData, {}); });
    // The error event comes first, tagged with stream 2000 and ending in -100, and the report
    // event with [] and {} comes second.
    QCOMPARE(events, QStringList({"error 2000 " + text + " -100", "additional 2000 [] {}"}));
    // Checked in every row, though it depends on no row: a negative code that has no text of its
    // own maps to the unknown-code text.
    QCOMPARE(dcMessagePack::serverErrorText(-5), unknownError);
}

void tst_Converter::everyStreamAfterError_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    // Four kinds of failed reply: a refusal by code 5, a database error by code 99, a truncated
    // list, and a number where a list belongs.
    const QByteArray refused = packHex(QVariantMap{{"error_code", 5}});
    const QByteArray dbError = packHex(QVariantMap{{"error_code", 99}});
    const QByteArray unreadable = packHex(QVariantList{1, 2, 3}).chopped(2);
    const QByteArray scalar = packHex(42);
    // The shared tail of every error line for the refusal: the text, then -100.
    const QString error = " " + wrongPassword + " -100";
    // A failed list restores no layout: it is asked for again.
    QTest::newRow("instruments") << "trade" << 1001 << refused << QStringList{"error 1001" + error};
    // Report data still passes the caller's args on after the error, as {"k":1}, with an empty
    // list.
    QTest::newRow("report") << "additional" << 2000 << refused
                            << QStringList{"error 2000" + error, "additional 2000 [] {\"k\":1}"};

    // No snapshot is no empty one: the windows of these streams say so and ask again.
    const struct
    {
        // Row name stem, for example "quotes", combined below with the kind of failure.
        const char* name;
        // Which slot carries the stream: "market" for quotes, candles, book and tape, "trade" for
        // the account streams.
        const char* slot;
        int winType;
        // The noun the message uses for what was not given.
        const char* what;
        // The paper id expected in snapshotFailed: 3 for market streams, matching the 3 that
        // everyStreamAfterError passes to slot_marketDataReceived, and 0 for account streams,
        // whose slot takes no paper id.
        int paperID;
    } failing[] = {{"quotes", "market", 1, "котировки", 3},
                   {"candles", "market", 7, "свечи графика", 3},
                   {"order book", "market", 10, "биржевые заявки", 3},
                   {"last trades", "market", 13, "все сделки", 3},
                   {"positions", "trade", 80, "состояние счета", 0},
                   {"orders", "trade", 82, "поручения", 0},
                   {"trades", "trade", 83, "сделки", 0}};
    for (const auto& f : failing) {
        // Builds the two expected lines for a stream and a reason. For quotes refused, it gives an
        // errorMessage line naming the quotes and the wrong-password text, tagged 10000 @stream 1,
        // then "snapshotFailed 1 3".
        auto said = [&](const QString& reason) {
            return QStringList{QStringLiteral("errorMessage Сервер не выдал %1: %2 10000 @stream %3")
                                       .arg(f.what, reason)
                                       .arg(f.winType),
                               QStringLiteral("snapshotFailed %1 %2").arg(f.winType).arg(f.paperID)};
        };
        QTest::addRow("%s, refused", f.name) << f.slot << f.winType << refused << said(wrongPassword);
        QTest::addRow("%s, database error", f.name)
                << f.slot << f.winType << dbError << said("Ошибка БД. Пожалуйста, свяжитесь с Бренхольт.");
        // A truncated body and a bare number both give the same "not recognised" reason, unlike
        // the two bodies with error codes, whose own texts are shown.
        QTest::addRow("%s, unreadable", f.name)
                << f.slot << f.winType << unreadable << said("ответ сервера не распознан.");
        QTest::addRow("%s, no list", f.name) << f.slot << f.winType << scalar << said("ответ сервера не распознан.");
    }
}

// A reply that is no list of records is no answer: the windows never see an empty snapshot
// in its place, and the failure is logged and shown on the message bar.
void tst_Converter::everyStreamAfterError()
{
    QFETCH(QString, slot);
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    // The int column is cast back to WinType, because the slots take the enum.
    const auto wt = static_cast<WinType>(winType);
    // Captures log output while the slot runs, so the warning can be searched for below.
    LogCapture log;
    const QStringList events = run([&](dcMessagePack* c) {
        // The slot column picks the entry point. Anything other than market or trade goes to the
        // additional-data slot with args {"k":1}, which the report rows expect to see again.
        if (slot == "market")
            c->slot_marketDataReceived(body, 3, wt);
        else if (slot == "trade")
            c->slot_tradeDataReceived(body, wt);
        else
            c->slot_additionalDataReceived(body, wt, QVariantMap{{"k", 1}});
    });
    QCOMPARE(events, expected);
    // Only rows that end in snapshotFailed are required to log the snapshot warning. The
    // instrument and report rows are not checked for it.
    if (expected.last().startsWith("snapshotFailed"))
        QVERIFY(log.contains(QStringLiteral("Snapshot of stream %1 not given: ").arg(winType)));
}

void tst_Converter::failedRequests_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("winType");
    QTest::addColumn<QStringList>("expected");
    // Builds the message line for a request that got no body. For example, ("сделки", 83) gives
    // the "request not done" text naming trades, tagged 10000 @stream 83.
    auto failed = [](const char* what, int winType) {
        return QStringLiteral("errorMessage Запрос к серверу не выполнен: %1. 10000 @stream %2")
                .arg(QString::fromUtf8(what))
                .arg(winType);
    };
    // No quote, candles, book, tape, positions, orders or trades is no empty one: the window
    // says so and asks again.
    QTest::newRow("quotes") << "market" << 1 << QStringList{failed("котировки", 1), "snapshotFailed 1 3"};
    QTest::newRow("candles") << "market" << 7 << QStringList{failed("свечи графика", 7), "snapshotFailed 7 3"};
    QTest::newRow("order book") << "market" << 10 << QStringList{failed("биржевые заявки", 10), "snapshotFailed 10 3"};
    QTest::newRow("last trades") << "market" << 13 << QStringList{failed("все сделки", 13), "snapshotFailed 13 3"};
    QTest::newRow("positions") << "trade" << 80 << QStringList{failed("состояние счета", 80), "snapshotFailed 80 0"};
    QTest::newRow("orders") << "trade" << 82 << QStringList{failed("поручения", 82), "snapshotFailed 82 0"};
    QTest::newRow("trades") << "trade" << 83 << QStringList{failed("сделки", 83), "snapshotFailed 83 0"};
    // The report is still passed on after the message, with an empty list and the caller's args.
    QTest::newRow("report") << "additional" << 2000
                            << QStringList{failed("данные отчёта", 2000), "additional 2000 [] {\"k\":1}"};
    // No list is no empty list: the windows wait for the one asked for again.
    QTest::newRow("instruments")
            << "trade" << 1001
            << QStringList{"errorMessage Список инструментов не получен: запрос к серверу не выполнен. Он будет "
                           "запрошен снова. 10000 @stream 1001"};
}

// A request that failed or timed out comes back with no body: the user is told, the
// log says it, and nothing passes for a server's answer that was never given.
void tst_Converter::failedRequests()
{
    QFETCH(QString, slot);
    QFETCH(int, winType);
    QFETCH(QStringList, expected);
    const auto wt = static_cast<WinType>(winType);
    // ignoreMessage both expects the warning and keeps it out of the output. QtTest fails the row
    // if the warning never comes, so the log line is part of what is checked.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Request of stream %1 failed: no reply body").arg(winType)));
    const QStringList events = run([&](dcMessagePack* c) {
        // An empty QByteArray stands for a request that failed or timed out with no body.
        if (slot == "market")
            c->slot_marketDataReceived(QByteArray(), 3, wt);
        else if (slot == "trade")
            c->slot_tradeDataReceived(QByteArray(), wt);
        else
            c->slot_additionalDataReceived(QByteArray(), wt, QVariantMap{{"k", 1}});
    });
    QCOMPARE(events, expected);
}

// The list that did not come is asked for once the server answers a poll again.
void tst_Converter::papersAskedAgainAfterHealthyPoll()
{
    // The failed list logs its warning, which ignoreMessage requires.
    QTest::ignoreMessage(QtWarningMsg, "Request of stream 1001 failed: no reply body");
    // The failed list gives a single event, its message. No papersWanted comes yet, because no
    // poll has been answered.
    QCOMPARE(run([](dcMessagePack* c) { c->slot_tradeDataReceived(QByteArray(), wtInitInfo); }).size(), 1);
    // A closed session is no answer.
    const QByteArray closed = packHex(QVariantMap{{"error_code", 7}});
    // A poll answered with error 7 does not count as the server answering, so papersWanted is not
    // among its events.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(closed); }).filter("papersWanted"), QStringList());
    // An empty list is a well-formed poll reply, which counts as the server answering.
    const QByteArray healthy = packHex(QVariantList{});
    // Two healthy polls give papersWanted once, not once per poll: the list is asked for again
    // only once for the one failure.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_receivedUpdates(healthy);
                 c->slot_receivedUpdates(healthy);
             }),
             QStringList{"papersWanted"});
    // One instrument with ticker and exchange given as KOI8-R bytes, the ticker also through bin.
    const QByteArray list = packHex(paperValues(7, 1, bin(koi8(QStringLiteral("SBER"))), koi8(QStringLiteral("ММВБ"))));
    // The list that came takes back the word that it had not.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_tradeDataReceived(list, wtInitInfo);
                 c->slot_receivedUpdates(healthy);
             }),
             (QStringList{"withdrawn stream 1001", "papers"}));
}

void tst_Converter::snapshotsAskedAgainAfterHealthyPoll_data()
{
    QTest::addColumn<int>("winType");
    // Quotes and candles are not in this table. The five streams here are the ones this test
    // checks for asking again.
    QTest::newRow("order book") << int(wtOrderBook);
    QTest::newRow("last trades") << int(wtLastTrades);
    QTest::newRow("positions") << int(wtPortfolio);
    QTest::newRow("orders") << int(wtOrders);
    QTest::newRow("trades") << int(wtTrades);
}

// A failed snapshot is asked for again once a poll shows the server answering, once per failure.
void tst_Converter::snapshotsAskedAgainAfterHealthyPoll()
{
    QFETCH(int, winType);
    const auto wt = static_cast<WinType>(winType);
    // The order book and last trades go through the market slot with paper id 4. The account
    // streams go through the trade slot, and their failure line carries 0.
    const bool market = wt == wtOrderBook || wt == wtLastTrades;
    // Sends body on the stream of this row through the slot the stream uses.
    auto ask = [&](dcMessagePack* c, const QByteArray& body) {
        if (market)
            c->slot_marketDataReceived(body, 4, wt);
        else
            c->slot_tradeDataReceived(body, wt);
    };
    // For example, for the order book (10) this is "snapshotFailed 10 4", and for orders (82) it
    // is "snapshotFailed 82 0".
    const QString failed = QStringLiteral("snapshotFailed %1 %2").arg(winType).arg(market ? 4 : 0);
    const QByteArray healthy = packHex(QVariantList{});
    // A reply that came, even empty, is the server's answer: nothing is asked again.
    QCOMPARE(run([&](dcMessagePack* c) {
                 ask(c, healthy);
                 c->slot_receivedUpdates(healthy);
             }).filter(QRegularExpression("Failed|Wanted")),
             QStringList());

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Request of stream %1 failed: no reply body").arg(winType)));
    // Filtering on "snapshot" keeps the snapshotFailed line and drops the errorMessage line that
    // comes with it.
    QCOMPARE(run([&](dcMessagePack* c) { ask(c, QByteArray()); }).filter("snapshot"), QStringList{failed});
    // A closed session is no answer.
    const QByteArray closed = packHex(QVariantMap{{"error_code", 7}});
    // A closed session on the poll is no sign of health, so no snapshotsWanted comes.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(closed); }).filter("Wanted"), QStringList());
    // Two healthy polls give a single snapshotsWanted for the one failure.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_receivedUpdates(healthy);
                 c->slot_receivedUpdates(healthy);
             }),
             QStringList{"snapshotsWanted"});

    // A server error or an unreadable body is asked again the same way.
    for (const QByteArray& body : {packHex(QVariantMap{{"error_code", 99}}), QByteArray("c1")}) {
        QCOMPARE(run([&](dcMessagePack* c) { ask(c, body); }).filter("snapshot"), QStringList{failed});
        QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(healthy); }), QStringList{"snapshotsWanted"});
    }
}

void tst_Converter::unhandledKindsIgnored()
{
    // Four values make a body that is readable as a list.
    const QByteArray body = packHex(QVariantList{1, 2, 3, 4});
    // Each call pairs a slot with a stream kind it does not handle, or, on the last line, an
    // unknown kind with an unreadable body. None of them may emit anything, not even an error.
    const QStringList events = run([&](dcMessagePack* c) {
        c->slot_marketDataReceived(body, 1, wtPortfolio);
        c->slot_marketDataReceived(body, 1, wtLastPrice);
        c->slot_tradeDataReceived(body, wtQuotes);
        c->slot_additionalDataReceived(body, wtOrders, {});
        c->slot_marketDataReceived(QByteArray("zz"), 1, static_cast<WinType>(5));
    });
    QCOMPARE(events, QStringList());
}

void tst_Converter::snapshots_data()
{
    // The stream kind as an int, the reply body, and the expected events joined by newlines.
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The paper id in the event is 5, the slot argument, not the quote's own id 77.
    QTest::newRow("quote") << 1 << packHex(quoteValues(77)) << QString("snapshotQuotes 5 ") + quoteJson(77);
    // A list without the quote's figures is no quote: the row is told it failed, as for no list.
    QTest::newRow("quote one value short")
            << 1 << packHex(quoteValues(77).mid(1))
            << "errorMessage Сервер не выдал котировки: ответ сервера не распознан. 10000 @stream 1\n"
               "snapshotFailed 1 5";
    // Nine values are two full levels of four and a ninth value that starts a third level. The
    // unfinished level is left out.
    QTest::newRow("order book, partial level ignored")
            << 10 << packHex(QVariantList{1, 100, 250.5, 0.0, 2, 50, 251.0, 0.5, 1})
            << "snapshotOrderBook 5 [{\"action\":1,\"amount\":100,\"price\":250.5,\"yeild\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":0.5}]";
    // Levels repeat fields of the one before, also of one dropped part way through.
    QTest::newRow("order book, repeated fields and a dropped level")
            << 10
            << packHex(QVariantList{1, 100, 250.5, 0.0, 2, 50, qQNaN(), 1.5,  2,  50, qQNaN(), 1.5, 2, 50, 251.0, 1.5,
                                    2, 50,  251.0, 1.5, 2, 50, 251.0,   -0.0, 2u, 50, 251.0f,  0.0})
            << "snapshotOrderBook 5 [{\"action\":1,\"amount\":100,\"price\":250.5,\"yeild\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":1.5},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":1.5},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":0}]";
    // A deal is four values: time, amount, price, id. The id is above 2^32 but below 2^53, so it
    // prints as a plain number. The three trailing values do not make a second deal and are left
    // out.
    QTest::newRow("last trades, 64-bit deal id")
            << 13 << packHex(QVariantList{qlonglong(1765270800), 7, 99.5, qlonglong(1099511627776123LL), 1, 2, 3})
            << "snapshotLastTrades 5 "
               "[{\"amount\":7,\"dealID\":1099511627776123,\"price\":99.5,\"unixtime\":1765270800}]";
    // An empty list is a valid empty snapshot, unlike a failed reply, which gives snapshotFailed.
    QTest::newRow("empty list") << 13 << packHex(QVariantList{}) << "snapshotLastTrades 5 []";
}

void tst_Converter::snapshots()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QStringList events =
            run([&](dcMessagePack* c) { c->slot_marketDataReceived(body, 5, static_cast<WinType>(winType)); });
    // The events are joined with newlines, so rows that expect one event and rows that expect two
    // share one QString column.
    QCOMPARE(events.join('\n'), expected);
}

void tst_Converter::hostileNumbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qlonglong>("asInt"); // read into a 32-bit field
    QTest::addColumn<QString>("asInt64"); // read into a 64-bit field: null when it does not fit
    QTest::addColumn<bool>("quantity");   // a quantity: whole, not negative, fitting 64 bits

    // What a 32-bit code cannot hold reads as 0, as a value that does not convert; what a
    // 64-bit field cannot hold is no figure.
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite and overflowing values give 0 in a 32-bit field, null in a 64-bit field, and no
    // quantity.
    QTest::newRow("1e31") << QVariant(1e31) << 0LL << "null" << false;
    QTest::newRow("-1e300") << QVariant(-1e300) << 0LL << "null" << false;
    QTest::newRow("NaN") << QVariant(qQNaN()) << 0LL << "null" << false;
    QTest::newRow("+inf") << QVariant(inf) << 0LL << "null" << false;
    QTest::newRow("-inf") << QVariant(-inf) << 0LL << "null" << false;
    QTest::newRow("32-bit float NaN") << QVariant(float(qQNaN())) << 0LL << "null" << false;
    // 2^63 as a double is one past the largest qlonglong, so it fits neither field.
    QTest::newRow("2^63 as a float") << QVariant(9223372036854775808.0) << 0LL << "null" << false;
    QTest::newRow("1e19") << QVariant(1e19) << 0LL << "null" << false;
    // 2^64 - 1 arrives unsigned, above the largest qlonglong.
    QTest::newRow("2^64 - 1") << QVariant(~qulonglong(0)) << 0LL << "null" << false;
    // 3e9 overflows 32 bits, so asInt is 0, but it is a whole, non-negative number within 64 bits,
    // so it is a quantity.
    QTest::newRow("3e9") << QVariant(3e9) << 0LL << "3000000000" << true;
    QTest::newRow("2^40") << QVariant(qlonglong(1) << 40) << 0LL << "1099511627776" << true;
    // What fits reads as before, rounded as before.
    QTest::newRow("2^31 - 1 as a float") << QVariant(2147483647.0) << 2147483647LL << "2147483647" << true;
    // -2^31 fits 32 bits exactly. Being negative, it is no quantity, so the level and the deal are
    // left out.
    QTest::newRow("-2^31 as a float") << QVariant(-2147483648.0) << -2147483648LL << "-2147483648" << false;
    // -1e15 is too large for 32 bits, which gives 0, but fits 64 bits. It is still no quantity,
    // because it is negative.
    QTest::newRow("-1e15") << QVariant(-1e15) << 0LL << "-1000000000000000" << false;
    // Halves round upward: -2.5 reads as -2 in both fields, and 7.5, in the last row, as 8.
    QTest::newRow("-2.5") << QVariant(-2.5) << -2LL << "-2" << false;
    QTest::newRow("-1") << QVariant(-1) << -1LL << "-1" << false;
    // 7.5 rounds to 8, which counts as a quantity, so the level and the deal are kept.
    QTest::newRow("7.5") << QVariant(7.5) << 8LL << "8" << true;
}

// The value in every integer position of levels, trades and update entries; quantities
// and ids are 64-bit. A level or trade without its quantity and a candle without its time
// are left out.
void tst_Converter::hostileNumbers()
{
    QFETCH(QVariant, value);
    QFETCH(qlonglong, asInt);
    QFETCH(QString, asInt64);
    QFETCH(bool, quantity);
    const QStringList events = run([&](dcMessagePack* c) {
        // value fills the action and the amount of one order-book level, with a sound price and
        // yield.
        c->slot_marketDataReceived(packHex(QVariantList{value, value, 250.5, 0.0}), 5, wtOrderBook);
        // value fills the time, the amount and the deal id of one deal.
        c->slot_marketDataReceived(packHex(QVariantList{value, value, 99.5, value}), 5, wtLastTrades);
        // Four update entries: value as the kind of the first, as the paper id of a book update,
        // as the id of a last price, and as the candle's update type, time and timeframe.
        c->slot_receivedUpdates(packHex(QVariantList{
                QVariantList{value, 1, 2}, QVariantList{10, value, 1, 100, 250.5, 0.0}, QVariantList{14, value, 1.5},
                QVariantList{7, 42, value, 1.0, 2.0, 3.0, 0.5, 10.0, value, value}}));
    });
    // i is the text expected from a 32-bit read, l the text expected from a 64-bit read, which may
    // be null.
    const QString i = QString::number(asInt);
    const QString l = asInt64;
    // The candle is kept exactly when its time fits 64 bits. For 3e9 it shows timeFrame 0 and
    // unixTime 3000000000, and for NaN there is no candle.
    const QString candles = asInt64 == "null" ? QString("[]")
                                              : "[{\"Close\":2,\"High\":3,\"Low\":0.5,\"Open\":1,\"Volume\":10,"
                                                "\"timeFrame\":" +
                                                        i + ",\"unixTime\":" + l + "}]";
    // When value is not a quantity, the level and the deal are left out and empty lists come,
    // never snapshotFailed. The three update events always come, each with i as its id or type.
    QCOMPARE(events,
             (QStringList{"snapshotOrderBook 5 " + (quantity ? "[{\"action\":" + i + ",\"amount\":" + l +
                                                                       ",\"price\":250.5,\"yeild\":0}]"
                                                             : QString("[]")),
                          "snapshotLastTrades 5 " + (quantity ? "[{\"amount\":" + l + ",\"dealID\":" + l +
                                                                        ",\"price\":99.5,\"unixtime\":" + l + "}]"
                                                              : QString("[]")),
                          // The entry whose kind is no kind is skipped.
                          "updateOrderBook " + i + " [{\"action\":1,\"amount\":100,\"price\":250.5,\"yeild\":0}]",
                          "updateLastPrice " + i + " 1.5",
                          "updateChart 42 {\"candles\":" + candles + ",\"updateType\":" + i + "}"}));
}

namespace {

// One kind of record as the converter gets it and hands it on, for the figure tables.
struct RecordKind
{
    QVariantList values;                                    // a sound record
    std::function<void(dcMessagePack*, QVariantList)> send; // the reply or update entry with those values
    QString empty;                                          // what comes when the record is left out
};

// Maps a kind name to a sound record, the call that sends it, and the event expected when the
// record is left out. Quote, position, money and margin have no needed figure, so their empty text
// stays blank. Any name not matched falls through to margin.
RecordKind recordKind(const QString& name)
{
    // Wraps the values as one update entry of the given kind for account "A": a reply list holding
    // [kind, {part_id, list key: values}].
    auto entry = [](int kind, const char* list, const QVariantList& values) {
        return packHex(QVariantList{QVariant(QVariantList{kind, QVariantMap{{"part_id", QByteArray("A")}, {list, values}}})});
    };
    if (name == "quote")
        return {quoteValues(77),
                [](dcMessagePack* c, QVariantList v) { c->slot_marketDataReceived(packHex(v), 5, wtQuotes); }, ""};
    if (name == "level")
        return {QVariantList{2, 100, 250.5, 0.5},
                [](dcMessagePack* c, QVariantList v) { c->slot_marketDataReceived(packHex(v), 5, wtOrderBook); },
                "snapshotOrderBook 5 []"};
    if (name == "deal")
        return {QVariantList{1765270800, 7, 99.5, 3000000001LL},
                [](dcMessagePack* c, QVariantList v) { c->slot_marketDataReceived(packHex(v), 5, wtLastTrades); },
                "snapshotLastTrades 5 []"};
    if (name == "candle")
        return {QVariantList{10.5, 11.5, 12.5, 9.5, 1000.0, 1765270800, 1},
                [](dcMessagePack* c, QVariantList v) {
                    // The candle follows kind 7, paper 42 and update type 2. Figure positions
                    // therefore count from the candle's own first value, not from the start of the
                    // entry.
                    c->slot_receivedUpdates(packHex(QVariantList{QVariant(QVariantList{7, 42, 2} + v)}));
                },
                "updateChart 42 {\"candles\":[],\"updateType\":2}"};
    if (name == "order")
        return {orderValues(5, QByteArray()),
                [entry](dcMessagePack* c, QVariantList v) { c->slot_receivedUpdates(entry(82, "orders", v)); },
                "updateOrders {\"A\":[]}"};
    if (name == "trade")
        return {tradeValues(6, 4001),
                [entry](dcMessagePack* c, QVariantList v) { c->slot_receivedUpdates(entry(83, "trades", v)); },
                "updateTrades {\"A\":[]}"};
    if (name == "position")
        return {QVariantList{42, QByteArray("2026-12-01"), 10, 99.5, 995.0, 1, 2, 100.5},
                [entry](dcMessagePack* c, QVariantList v) { c->slot_receivedUpdates(entry(80, "position", v)); }, ""};
    if (name == "money")
        return {QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0},
                [entry](dcMessagePack* c, QVariantList v) { c->slot_receivedUpdates(entry(80, "money", v)); }, ""};
    return {QVariantList{1.5, 2.5, 3.5},
            [entry](dcMessagePack* c, QVariantList v) { c->slot_receivedUpdates(entry(80, "margin", v)); }, ""};
}

// The text of key's value in a recorded record, replaced by null.
QString withNull(QString event, const QString& key)
{
    // The value is either a quoted string or everything up to the next comma, closing brace or
    // closing bracket. For example, with key "b", {"a":1,"b":"x"} becomes {"a":1,"b":null}.
    const QRegularExpression field("\"" + key + "\":(\"[^\"]*\"|[^,}\\]]*)");
    // In debug builds the assert stops on a key that the event does not hold.
    Q_ASSERT(event.contains(field));
    return event.replace(field, "\"" + key + "\":null");
}

// Shared by the Figure tables and by figureRows.
const double inf = std::numeric_limits<double>::infinity();

// Key, wire position and kind ('r' real, 'v' quantity, 'w' other whole number) of the figures
// a record is shown without; the rest of each record is one it cannot be shown or used without.
struct Figure
{
    // Kind name as recordKind knows it.
    const char* kind;
    // JSON key of the figure in the emitted record, used by withNull.
    const char* key;
    // Index in the values of recordKind: for a candle, counted after kind, paper and update type.
    int position;
    // 'r', 'v' or 'w', which decides what figureRows adds on top of the non-finite values.
    char type;
};

// Figures a record is still shown without. nonFiniteFigures spoils each one in turn and expects
// the same event with null in its place. The trade account is typed 'r', so it gets only the
// non-finite values and the wrong types, not the 64-bit overflows.
const Figure shownOnly[] = {
        {"quote", "buy", 1, 'r'},
        {"quote", "toBuy", 2, 'v'},
        {"quote", "sell", 3, 'r'},
        {"quote", "toSell", 4, 'v'},
        {"quote", "toBuyTotal", 5, 'v'},
        {"quote", "toSellTotal", 6, 'v'},
        {"quote", "open", 7, 'r'},
        {"quote", "max", 8, 'r'},
        {"quote", "min", 9, 'r'},
        {"quote", "last", 10, 'r'},
        {"quote", "avg", 11, 'r'},
        {"quote", "paperVol", 12, 'v'},
        {"quote", "volume", 13, 'v'},
        {"quote", "moneyVol", 14, 'r'},
        {"quote", "bestBuy", 15, 'r'},
        {"quote", "bestSell", 16, 'r'},
        {"quote", "price", 17, 'r'},
        {"level", "yeild", 3, 'r'},
        {"deal", "unixtime", 0, 'w'},
        {"deal", "dealID", 3, 'w'},
        {"order", "amount", 5, 'v'},
        {"order", "price", 6, 'r'},
        {"order", "balance", 7, 'r'},
        {"order", "ifPrice1", 16, 'r'},
        {"order", "stopPrice1", 17, 'r'},
        {"order", "ifPrice2", 18, 'r'},
        {"order", "stopPrice2", 19, 'r'},
        {"trade", "total", 7, 'r'},
        {"trade", "comiss", 8, 'r'},
        {"trade", "account", 9, 'r'},
        {"position", "amount", 2, 'w'},
        {"position", "price", 3, 'r'},
        {"position", "balance", 4, 'r'},
        {"position", "blocked", 5, 'v'},
        {"position", "expected", 6, 'w'},
        {"position", "lastprice", 7, 'r'},
        {"money", "balance", 0, 'r'},
        {"money", "blocked", 1, 'r'},
        {"money", "expected", 2, 'r'},
        {"money", "go", 3, 'r'},
        {"money", "profit", 4, 'r'},
        {"money", "pmarga", 5, 'r'},
        {"margin", "marg_portfolio", 0, 'r'},
        {"margin", "min_marga", 1, 'r'},
        {"margin", "init_marga", 2, 'r'},
};

// Figures without which the record is left out. neededFigures expects the kind's empty event, and
// checks that sound records on either side survive.
const Figure needed[] = {
        {"level", "amount", 1, 'v'},    {"level", "price", 2, 'r'},    {"deal", "amount", 1, 'v'},
        {"deal", "price", 2, 'r'},      {"candle", "Open", 0, 'r'},    {"candle", "Close", 1, 'r'},
        {"candle", "High", 2, 'r'},     {"candle", "Low", 3, 'r'},     {"candle", "Volume", 4, 'r'},
        {"candle", "unixTime", 5, 'w'}, {"order", "order_id", 0, 'w'}, {"trade", "trade_id", 0, 'w'},
        {"trade", "amount", 5, 'v'},    {"trade", "price", 6, 'r'},
};

// Values that are no number at all: a figure they stand for is missing, never 0 or their digits.
QList<QPair<const char*, QVariant>> wrongTypes()
{
    // Built by hand: a list in a list's braces means another thing to another compiler.
    QVariantList list;
    // Filled with a single element. The list is built with append because, as noted above, braces
    // alone could be read differently.
    list.append(12);
    return {{"nil", QVariant()},
            {"true", true},
            {"text", QByteArray("12")},
            {"bin", bin("12")},
            {"list", QVariant(list)},
            {"map", QVariantMap{{"n", 12}}},
            {"ext", QVariant::fromValue(Ext{1, QByteArray("12")})}};
}

// What no figure can be: NaN and the infinities anywhere, whole numbers that do not fit, and
// values of every type that is no number.
void figureRows(const Figure* figures, int count)
{
    // Columns shared by nonFiniteFigures and neededFigures. The row name also holds the kind, the
    // key and the kind of bad value.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("value");
    for (int i = 0; i < count; ++i) {
        const Figure& f = figures[i];
        // Every figure gets NaN, both infinities, and a NaN stored as a 32-bit float.
        QList<QPair<const char*, QVariant>> values{
                {"NaN", qQNaN()}, {"+inf", inf}, {"-inf", -inf}, {"32-bit float NaN", float(qQNaN())}};
        // Only whole-number figures, quantities or not, also get values that overflow 64 bits.
        if (f.type != 'r')
            values += {{"1e19", 1e19}, {"2^63 as a float", 9223372036854775808.0}, {"2^64 - 1", ~qulonglong(0)}};
        // Only quantities must not be negative, so only they get -5. A 'v' figure gets 4 + 3 + 1 +
        // 7 wrong types = 15 rows, a 'w' figure 14, and an 'r' figure 11.
        if (f.type == 'v')
            values += {{"negative", -5}};
        values += wrongTypes();
        for (const auto& v : values)
            QTest::addRow("%s %s, %s", f.kind, f.key, v.first) << f.kind << f.key << f.position << v.second;
    }
}

} // namespace

void tst_Converter::nonFiniteFigures_data()
{
    // The element count comes from sizeof, so adding an entry to shownOnly adds its rows with no
    // other change.
    figureRows(shownOnly, int(sizeof shownOnly / sizeof *shownOnly));
}

// A figure that is only shown is missing from its record, which stays: null in its place,
// every other field as it was.
void tst_Converter::nonFiniteFigures()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(int, position);
    QFETCH(QVariant, value);
    const RecordKind k = recordKind(kind);
    // The sound record has to give exactly one event, which is the baseline for the spoiled one.
    const QStringList sound = run([&](dcMessagePack* c) { k.send(c, k.values); });
    QCOMPARE(sound.size(), 1);
    QVariantList values = k.values;
    // Only the one figure changes, in a copy, so any other difference in the output is an error.
    values[position] = value;
    // The spoiled record must give the baseline event with only this key set to null.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, values); }), QStringList{withNull(sound.first(), key)});
}

void tst_Converter::neededFigures_data()
{
    // The element count comes from sizeof, like nonFiniteFigures_data.
    figureRows(needed, int(sizeof needed / sizeof *needed));
}

// A record without a figure it cannot be shown or used without is left out, and the records
// around it stay.
void tst_Converter::neededFigures()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(int, position);
    QFETCH(QVariant, value);
    const RecordKind k = recordKind(kind);
    QVariantList values = k.values;
    values[position] = value;
    // Alone, the spoiled record gives the kind's empty event, for example "snapshotOrderBook 5 []"
    // for a level.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, values); }), QStringList{k.empty});
    // The sound event, with the greedy regular expression capturing the one record between the
    // brackets, is rewritten to hold that record twice.
    QString twice = run([&](dcMessagePack* c) { k.send(c, k.values); }).value(0);
    twice.replace(QRegularExpression("\\[(\\{.*\\})\\]"), "[\\1,\\1]");
    // Sound, spoiled, sound in one list must give the two sound records. All three have the same
    // length, so dropping the middle one must not shift how the third is read.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, k.values + values + k.values); }), QStringList{twice});
}

// Each record with a missing figure is logged once by its id, however often it comes again.
void tst_Converter::missingFiguresLoggedOnce()
{
    QVariantList order = orderValues(770001, QByteArray());
    // Position 19 is stopPrice2, a figure the order is only shown without, so the order stays and
    // is logged.
    order[19] = qQNaN();
    // The next order misses the same figure: it is told all the same.
    QVariantList next = orderValues(770003, QByteArray());
    next[19] = qQNaN();
    QVariantList other = orderValues(770002, QByteArray());
    // Position 6 is the price, also only shown, set to +inf.
    other[6] = inf;
    QVariantList dropped = orderValues(1, QByteArray());
    // NaN at position 0, the order id, which the needed table lists. This order is left out and
    // logged with nan as its id.
    dropped[0] = qQNaN();
    // All four orders go in one update entry of kind 82 for account "L".
    const QByteArray body = packHex(QVariantList{QVariant(
            QVariantList{82, QVariantMap{{"part_id", QByteArray("L")}, {"orders", order + next + other + dropped}}})});
    LogCapture log;
    // Three identical polls. The expected log still holds each order once, so a record that comes
    // again is not logged again.
    run([&](dcMessagePack* c) {
        for (int i = 0; i < 3; ++i)
            c->slot_receivedUpdates(body);
    });
    // Only warnings are compared. They are in record order: stopPrice2 for 770001 and 770003,
    // price for 770002, then the order that was left out.
    QCOMPARE(log.lines({QtWarningMsg}),
             (QStringList{"Record shown without figures: order 770001 of account \"L\": no number or one out of "
                          "range in stopPrice2",
                          "Record shown without figures: order 770003 of account \"L\": no number or one out of "
                          "range in stopPrice2",
                          "Record shown without figures: order 770002 of account \"L\": no number or one out of "
                          "range in price",
                          "Record left out for a figure it needs: order nan of account \"L\": no number or one out "
                          "of range in order_id"}));
}

void tst_Converter::largeNumbers_data()
{
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Volumes of liquid low-priced papers pass 2^31; ids pass 2^53, where a double
    // would round them: those travel as their digits.
    const qlonglong big = 3000000000LL;
    // 2^53 + 1 = 9007199254740993, the first positive integer a double cannot hold exactly.
    const qlonglong beyondDouble = (1LL << 53) + 1;
    QVariantList quote = quoteValues(77);
    // The quote's quantity positions, the 'v' entries of shownOnly, all set to 3e9.
    for (int position : {2, 4, 5, 6, 12, 13})
        quote[position] = big;
    // The expected JSON is quoteJson(77) with each of the six quantities replaced. Each replace
    // matches one key with its old value.
    QTest::newRow("quote volumes of 3e9")
            << 1 << packHex(quote)
            << QString("snapshotQuotes 5 ") + QString(quoteJson(77))
                                                      .replace("\"paperVol\":12", "\"paperVol\":3000000000")
                                                      .replace("\"toBuy\":2", "\"toBuy\":3000000000")
                                                      .replace("\"toBuyTotal\":5", "\"toBuyTotal\":3000000000")
                                                      .replace("\"toSell\":4", "\"toSell\":3000000000")
                                                      .replace("\"toSellTotal\":6", "\"toSellTotal\":3000000000")
                                                      .replace("\"volume\":13", "\"volume\":3000000000");
    // An amount of 3e9 in a level stays a plain number.
    QTest::newRow("level of 3e9") << 10 << packHex(QVariantList{1, big, 250.5, 0.0})
                                  << "snapshotOrderBook 5 [{\"action\":1,\"amount\":3000000000,\"price\":250.5,"
                                     "\"yeild\":0}]";
    // A deal id past 2^53 prints as a quoted string of digits, while an amount of 3e9 stays a
    // number.
    QTest::newRow("deal id 2^53 + 1, amount 3e9")
            << 13 << packHex(QVariantList{qlonglong(1765270800), big, 99.5, beyondDouble})
            << "snapshotLastTrades 5 [{\"amount\":3000000000,\"dealID\":\"9007199254740993\",\"price\":99.5,"
               "\"unixtime\":1765270800}]";
    // The largest and smallest qlonglong lie beyond 2^53 and come as strings. -2^53 =
    // -9007199254740992 is held exactly by a double and stays a number.
    QTest::newRow("largest and smallest 64-bit ids")
            << 13
            << packHex(QVariantList{1, 1, 1.0, std::numeric_limits<qlonglong>::max(), 1, 1, 1.0,
                                    std::numeric_limits<qlonglong>::min(), 1, 1, 1.0, -(1LL << 53)})
            << "snapshotLastTrades 5 [{\"amount\":1,\"dealID\":\"9223372036854775807\",\"price\":1,\"unixtime\":1},"
               "{\"amount\":1,\"dealID\":\"-9223372036854775808\",\"price\":1,\"unixtime\":1},"
               "{\"amount\":1,\"dealID\":-9007199254740992,\"price\":1,\"unixtime\":1}]";

    // Order id 2^53 + 1 and amount 3e9. In the JSON, the id becomes a quoted string and the amount
    // a number.
    QVariantList order = orderValues(1, QByteArray());
    order[0] = beyondDouble;
    order[5] = big;
    QTest::newRow("order id 2^53 + 1, amount 3e9")
            << 82 << packHex(QVariantList{QVariantMap{{"part_id", QByteArray("A")}, {"orders", order}}})
            << "snapshotOrders {\"A\":[" +
                       orderJson(1, "")
                               .replace("\"order_id\":1,", "\"order_id\":\"9007199254740993\",")
                               .replace("\"amount\":10,", "\"amount\":3000000000,") +
                       "]}";
    QVariantList trade = tradeValues(1, 4001);
    // 2^31 + 5 passes 32 bits but not 2^53, so the trade id stays a plain number.
    trade[0] = qlonglong(2147483653LL);
    trade[5] = big;
    QTest::newRow("trade id 2^31 + 5, amount 3e9")
            << 83 << packHex(QVariantList{QVariantMap{{"part_id", QByteArray("A")}, {"trades", trade}}})
            << "snapshotTrades {\"A\":[" +
                       tradeJson(1, "4001")
                               .replace("\"trade_id\":1}", "\"trade_id\":2147483653}")
                               .replace("\"amount\":3,", "\"amount\":3000000000,") +
                       "]}";
    // A position whose amount, blocked and expected are ±3e9 and whose balance is 1.5e9. The
    // account has no money or margin, which come as empty objects.
    QTest::newRow("position of 3e9")
            << 80
            << packHex(QVariantList{QVariantMap{
                       {"part_id", QByteArray("A")},
                       {"position", QVariantList{42, QByteArray("2026-12-01"), big, 0.5, 1.5e9, big, -big, 0.5}}}})
            << "snapshotPositions {\"A\":{\"margin\":{},\"money\":{},\"position\":[{\"amount\":3000000000,"
               "\"balance\":1500000000,\"bdate\":\"2026-12-01\",\"blocked\":3000000000,\"expected\":-3000000000,"
               "\"lastprice\":0.5,\"paper_id\":42,\"price\":0.5}]}}";
}

// Quantities and ids keep their value whatever their size, and read back exactly.
void tst_Converter::largeNumbers()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const auto wt = static_cast<WinType>(winType);
    const QStringList events = run([&](dcMessagePack* c) {
        // In this table, kinds below 80 (1, 10, 13) are market streams, and 80 and above are
        // account streams.
        if (winType < 80)
            c->slot_marketDataReceived(body, 5, wt);
        else
            c->slot_tradeDataReceived(body, wt);
    });
    QCOMPARE(events, QStringList{expected});
}

// The windows read whole numbers back from the records, stored in objects and arrays as they go.
void tst_Converter::wholeNumbersReadBack()
{
    // Values on both sides of 2^53 and the 64-bit extremes, where a double would lose digits.
    const qlonglong values[] = {0,
                                -1,
                                3000000000LL,
                                1LL << 53,
                                (1LL << 53) + 1,
                                -(1LL << 53) - 1,
                                std::numeric_limits<qlonglong>::max(),
                                std::numeric_limits<qlonglong>::min()};
    for (const qlonglong n : values) {
        // Each value is stored through wholeValue in an object inside an array, as windows keep
        // records, and must read back unchanged through wholeNumber.
        const QJsonArray stored{QJsonObject{{"n", kuKeys::wholeValue(n)}}};
        QCOMPARE(kuKeys::wholeNumber(stored.at(0).toObject().value("n")), n);
    }
    // What is no whole number reads as 0.
    for (const QJsonValue& v : {QJsonValue(1.5), QJsonValue(1e19), QJsonValue(-1e19), QJsonValue("12x"),
                                QJsonValue("99999999999999999999"), QJsonValue(true), QJsonValue(QJsonValue::Null)})
        QCOMPARE(kuKeys::wholeNumber(v), 0LL);
}

void tst_Converter::updates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    // Builds one poll reply from a list of entries, each usually a list starting with its kind.
    auto reply = [](std::initializer_list<QVariant> entries) { return packHex(QVariantList(entries)); };
    const QString levels = "[{\"action\":1,\"amount\":100,\"price\":250.5,\"yeild\":0},"
                           "{\"action\":2,\"amount\":50,\"price\":251,\"yeild\":0}]";

    // Kind 10, paper 42, then levels of four values each.
    QTest::newRow("order book") << reply({QVariantList{10, 42, 1, 100, 250.5, 0.0, 2, 50, 251.0, 0.0}})
                                << QStringList{"updateOrderBook 42 " + levels};
    // A trailing value that starts no full level is ignored.
    QTest::newRow("order book, extra value ignored")
            << reply({QVariantList{10, 42, 1, 100, 250.5, 0.0, 2, 50, 251.0, 0.0, 9}})
            << QStringList{"updateOrderBook 42 " + levels};
    // An id with no levels gives an empty update. A kind without the paper id gives nothing at
    // all.
    QTest::newRow("order book, id only") << reply({QVariantList{10, 42}}) << QStringList{"updateOrderBook 42 []"};
    QTest::newRow("order book, kind only") << reply({QVariantList{10}}) << QStringList();
    // A quote update needs the full 18 quote values after the kind and id. With only 10 values,
    // the event comes with an empty object.
    QTest::newRow("quote") << reply({QVariantList{1, 77} + quoteValues(77)})
                           << QStringList{QString("updateQuotes 77 ") + quoteJson(77)};
    QTest::newRow("quote of 10 values") << reply({QVariantList{1, 77} + quoteValues(77).mid(0, 10)})
                                        << QStringList{"updateQuotes 77 {}"};
    // Kind 13, paper 8, then deals of four. Deal id 2^32 is below 2^53 and stays a number, and the
    // trailing 5 is no full deal.
    QTest::newRow("last trades")
            << reply({QVariantList{13, 8, 1765270800, 3, 10.25, qlonglong(4294967296LL), 5}})
            << QStringList{"updateLastTrades 8 "
                           "[{\"amount\":3,\"dealID\":4294967296,\"price\":10.25,\"unixtime\":1765270800}]"};
    // Kind 14 holds pairs of id and price, each giving its own event in order.
    QTest::newRow("last prices") << reply({QVariantList{14, 7, 101.5, 9, 12.25}})
                                 << QStringList{"updateLastPrice 7 101.5", "updateLastPrice 9 12.25"};
    // A lone id without a price gives nothing.
    QTest::newRow("last prices, unpaired") << reply({QVariantList{14, 7}}) << QStringList();
    // A price that is no number is no price: its pair is passed over, never read as 0.
    QVariantList noNumbers;
    // Pairs (7, nil), (8, bytes), (9, true) and (10, NaN) are passed over, so only (11, 12.25)
    // gives an event.
    noNumbers << 14 << 7 << QVariant() << 8 << QByteArray("12") << 9 << true << 10 << qQNaN() << 11 << 12.25;
    QTest::newRow("last prices, no number") << reply({QVariant(noNumbers)}) << QStringList{"updateLastPrice 11 12.25"};
    QTest::newRow("last prices, kind only") << reply({QVariantList{14}}) << QStringList();
    // Kind 7, paper 42, update type 2, then Open, Close, High, Low, Volume, time and timeframe.
    QTest::newRow("candle")
            << reply({QVariantList{7, 42, 2, 10.5, 11.5, 12.5, 9.5, 1000.0, 1765270800, 1}})
            << QStringList{"updateChart 42 {\"candles\":[{\"Close\":11.5,\"High\":12.5,\"Low\":9.5,\"Open\":10.5,"
                           "\"Volume\":1000,\"timeFrame\":1,\"unixTime\":1765270800}],\"updateType\":2}"};
    // With only the update type, the chart update comes with no candles. Without the type, nothing
    // is emitted.
    QTest::newRow("candle, type only") << reply({QVariantList{7, 42, 1}})
                                       << QStringList{"updateChart 42 {\"candles\":[],\"updateType\":1}"};
    QTest::newRow("candle, id only") << reply({QVariantList{7, 42}}) << QStringList();
    // Account kinds with no content give empty objects, one event per entry in order.
    QTest::newRow("account kinds, empty") << reply({QVariantList{80}, QVariantList{82}, QVariantList{83}})
                                          << QStringList{"updatePositions {}", "updateOrders {}", "updateTrades {}"};
    // Unknown kind 99, an empty list, a map and a bare number are skipped without stopping the
    // entry after them.
    QTest::newRow("unknown, empty and non-list entries skipped")
            << reply({QVariantList{99, 1, 2}, QVariantList{}, QVariantMap{{"a", 1}}, 5, QVariantList{14, 3, 1.5}})
            << QStringList{"updateLastPrice 3 1.5"};
    QTest::newRow("entries in reply order")
            << reply({QVariantList{14, 1, 1.0}, QVariantList{10, 2}, QVariantList{14, 3, 3.0}})
            << QStringList{"updateLastPrice 1 1", "updateOrderBook 2 []", "updateLastPrice 3 3"};
    // An empty list and an empty body are both quiet: no error and no updatesFailed.
    QTest::newRow("empty reply list") << reply({}) << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();

    const QString closed = "Сессия закрыта. Если эта ошибка будет повторяться, пожалуйста, свяжитесь с Бренхольт.";
    // A closed session is reported twice: as an error on stream 0, and as updatesFailed with code
    // 7 and its text.
    QTest::newRow("session closed") << packHex(QVariantMap{{"error_code", 7}})
                                    << QStringList{"error 0 " + closed + " -100", "updatesFailed 7 " + closed};
    // A map without a code and an unreadable body both report code 0 with the unknown-code text.
    QTest::newRow("map without code") << packHex(QVariantMap{{"x", 1}})
                                      << QStringList{"error 0 " + unknownError + " -100",
                                                     "updatesFailed 0 " + unknownError};
    QTest::newRow("unreadable") << QByteArray("9g")
                                << QStringList{"error 0 " + unknownError + " -100", "updatesFailed 0 " + unknownError};
}

void tst_Converter::updates()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    // The whole event list is compared, so both order and count matter.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(body); }), expected);
}

void tst_Converter::repliesKeepArrivalOrder()
{
    // A snapshot followed by updates must reach the window in that order.
    QStringList expected;
    const QStringList events = run([&](dcMessagePack* c) {
        // 200 alternating steps: even steps send a large snapshot and odd steps a one-level
        // update.
        for (int i = 0; i < 200; ++i) {
            if (i % 2 == 0) {
                // Big enough to take longer than the update that follows.
                c->slot_marketDataReceived(packHex(repeat({1, i, 1.0, 0.0}, 2000)), 4, wtOrderBook);
                expected << QStringLiteral("snapshotOrderBook 4 %1").arg(i);
            } else {
                // One update entry for paper 4 with a single level whose amount is i.
                c->slot_receivedUpdates(packHex(QVariantList{QVariant(QVariantList{10, 4, 1, i, 1.0, 0.0})}));
                expected << QStringLiteral("updateOrderBook 4 %1").arg(i);
            }
        }
    });
    QStringList seen;
    for (const QString& e : events) {
        // The JSON starts at the third space-separated section, after the event name and the paper
        // id.
        const QString json = e.section(' ', 2);
        const int amount = QJsonDocument::fromJson(json.toUtf8()).array().at(0).toObject().value("amount").toInt();
        // Each event is reduced to its name, paper id and the amount of its first level. For
        // example, the snapshot of step 6 becomes "snapshotOrderBook 4 6".
        seen << e.section(' ', 0, 1) + QStringLiteral(" %1").arg(amount);
    }
    // Any reordering, such as an update delivered before the snapshot sent ahead of it, shows as a
    // mismatch.
    QCOMPARE(seen, expected);
}

void tst_Converter::accountRecords_data()
{
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // An account name as KOI8-R bytes. The rows give it plain and through bin.
    const QByteArray main = koi8(QStringLiteral("Основной"));
    // Two orders of 20 values plus five extra values that make no order and are left out. The
    // reason decodes the same from plain bytes and through bin.
    QTest::newRow("orders: KOI8-R account and reason from str and bin, partial order ignored")
            << 82
            << packHex(QVariantList{
                       QVariantMap{{"part_id", main},
                                   {"orders", orderValues(1, koi8("Отказ")) + orderValues(2, bin(koi8("Исполнено"))) +
                                                      QVariantList{1, 2, 3, 4, 5}}}})
            << "snapshotOrders {\"Основной\":[" + orderJson(1, "Отказ") + "," + orderJson(2, "Исполнено") + "]}";
    // The account name in bin and in plain form is one key, so orders 1 and 2 land under it in
    // arrival order. A map without part_id files under the empty key, and a map without orders
    // still creates an empty list under "B". Keys print sorted.
    QTest::newRow("orders: same account twice appends, no part_id is the empty key")
            << 82
            << packHex(QVariantList{QVariantMap{{"part_id", bin(main)}, {"orders", orderValues(1, QByteArray())}},
                                    QVariantMap{{"orders", orderValues(3, QByteArray())}},
                                    QVariantMap{{"part_id", main}, {"orders", orderValues(2, QByteArray())}},
                                    QVariantMap{{"part_id", QByteArray("B")}}})
            << "snapshotOrders {\"\":[" + orderJson(3, "") + "],\"B\":[],\"Основной\":[" + orderJson(1, "") + "," +
                       orderJson(2, "") + "]}";
    // Text is no order id, not even 0: the order is left out.
    QTest::newRow("orders: a list where a map belongs, text where the id belongs")
            << 82
            << packHex(QVariantList{
                       QVariantList{1, 2},
                       QVariantMap{{"part_id", QByteArray("A")},
                                   {"orders", QVariantList{QByteArray("x")} + orderValues(0, QByteArray()).mid(1)}}})
            << "snapshotOrders {\"\":[],\"A\":[]}";
    // 22 values: two trades of 11 and one extra value, which is left out. Accounts 4001 and 4002.5
    // keep their numeric form.
    QTest::newRow("trades: 22 values give two, integer account is a number")
            << 83
            << packHex(QVariantList{QVariantMap{
                       {"part_id", main}, {"trades", tradeValues(1, 4001) + tradeValues(2, 4002.5) + QVariantList{1}}}})
            << "snapshotTrades {\"Основной\":[" + tradeJson(1, "4001") + "," + tradeJson(2, "4002.5") + "]}";
    // Positions of one account across two maps append: the first map holds one position of 8 plus
    // an extra value. Money and margin come from the account's last map. Here that map has money
    // of only five values and no margin, so both are empty objects, while "B" has full money and
    // margin and no positions.
    QTest::newRow("positions: money and margin from the last element of an account")
            << 80
            << packHex(QVariantList{
                       QVariantMap{{"part_id", main},
                                   {"position",
                                    QVariantList{42, QByteArray("2026-12-01"), 10, 99.5, 995.0, 1, 2, 100.5, 7}},
                                   {"money", QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}},
                                   {"margin", QVariantList{1.5, 2.5, 3.5}}},
                       QVariantMap{{"part_id", main},
                                   {"position", QVariantList{43, QByteArray("2026-12-02"), 5, 9.5, 47.5, 0, 0, 9.0}},
                                   {"money", QVariantList{1.0, 2.0, 3.0, 4.0, 5.0}}},
                       QVariantMap{{"part_id", QByteArray("B")},
                                   {"money", QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}},
                                   {"margin", QVariantList{1.5, 2.5, 3.5}}}})
            << "snapshotPositions {\"B\":{\"margin\":{\"init_marga\":3.5,\"marg_portfolio\":1.5,\"min_marga\":2.5},"
               "\"money\":{\"balance\":1,\"blocked\":2,\"expected\":3,\"go\":4,\"pmarga\":6,\"profit\":5},\"position\":"
               "[]},"
               "\"Основной\":{\"margin\":{},\"money\":{},\"position\":["
               "{\"amount\":10,\"balance\":995,\"bdate\":\"2026-12-01\",\"blocked\":1,\"expected\":2,\"lastprice\":100."
               "5,\"paper_id\":42,\"price\":99.5},"
               "{\"amount\":5,\"balance\":47.5,\"bdate\":\"2026-12-02\",\"blocked\":0,\"expected\":0,\"lastprice\":9,"
               "\"paper_id\":43,\"price\":9.5}]}}";
}

void tst_Converter::accountRecords()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QStringList events =
            run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, static_cast<WinType>(winType)); });
    QCOMPARE(events, QStringList{expected});
}

void tst_Converter::papers_data()
{
    // Reply body, the ids expected in the instrument registry, and the events expected.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("expected");

    // Two full instruments, 28 values, with ticker and exchange given plain and through bin.
    QTest::newRow("28 values, tickers from str and bin")
            << packHex(paperValues(9001, 1, koi8("СБЕР"), koi8("ММВБ")) +
                       paperValues(9002, 1, bin(koi8("ГАЗП")), bin(koi8("ММВБ"))))
            << QList<int>{9001, 9002} << QStringList{"papers"};
    // 27 values: one instrument plus 13 values that make none, so 9004 is not added.
    QTest::newRow("27 values") << packHex(paperValues(9003, 1, koi8("СБЕР"), koi8("ММВБ")) +
                                          paperValues(9004, 1, koi8("x"), koi8("x")).mid(0, 13))
                               << QList<int>{9003} << QStringList{"papers"};
    // No instrument in it: reported and asked for again, no layout restored.
    QTest::newRow("13 values") << packHex(paperValues(9005, 1, koi8("x"), koi8("x")).mid(0, 13)) << QList<int>{}
                               << QStringList{emptyPapers};
}

void tst_Converter::papers()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, expected);
    // Only the row with no instrument expects the warning, which names the 13 values it got.
    if (ids.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "Instrument list holds no instrument: 13 values");
    const QStringList events = run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, wtInitInfo); });
    QCOMPARE(events, expected);
    // The registry is shared across rows and tests, so instruments from earlier rows stay in it.
    // The loop checks only this row's ids.
    const auto registry = kuPaperList::instance();
    for (int id : ids) {
        const auto paper = registry->paper(id);
        QVERIFY(paper);
        // Both rows share every text except the ticker.
        QVERIFY(paper->ticker() == "СБЕР" || paper->ticker() == "ГАЗП");
        QCOMPARE(paper->issuer(), QStringLiteral("ПАО Сбербанк"));
        QCOMPARE(paper->shortName(), QStringLiteral("Сбер"));
        QCOMPARE(paper->exchangeName(), QStringLiteral("ММВБ"));
        QCOMPARE(paper->lot(), 10);
        QCOMPARE(paper->exchangeID(), 3);
        QCOMPARE(paper->decimals(), 2);
        QCOMPARE(paper->nominal(), 1000.0);
        // The last constructor-independent check: instruments built by paperValues do not allow
        // market orders.
        QVERIFY(!paper->isMarketAllowed());
    }
    // The instruments that the 27-value and 13-value replies could not complete must be absent
    // after every row.
    QVERIFY(!registry->paper(9004));
    QVERIFY(!registry->paper(9005));
}

// Texts that repeat from one instrument to the next are shared: each still reads its own.
void tst_Converter::papersKeepTheirOwnTexts()
{
    struct Paper
    {
        int id;
        QVariant issuer;
        QVariant shortName;
        QVariant exchange;
        QString expectedIssuer;
        QString expectedShortName;
        QString expectedExchange;
    };
    // Issuer, short name and exchange as they are sent, then the texts expected back.
    const QList<Paper> papers{
            {9201, bin(koi8("ПАО Сбербанк")), koi8("Сбер"), koi8("ММВБ"), "ПАО Сбербанк", "Сбер", "ММВБ"},
            // As many bytes as the text before it, other bytes.
            {9202, koi8("ПАО Газпром!"), koi8("Сбер"), koi8("СПБР"), "ПАО Газпром!", "Сбер", "СПБР"},
            {9203, QByteArray(), koi8("Газп"), koi8("ММВБ"), "", "Газп", "ММВБ"},
            // The same bytes as bin, and a number where text is expected.
            {9204, 42, bin(koi8("Газп")), koi8("ММВБ"), "42", "Газп", "ММВБ"},
    };
    QVariantList values;
    for (const Paper& p : papers) {
        // Every instrument has ticker "T". Issuer and short name are then overwritten at positions
        // 10 and 11.
        QVariantList one = paperValues(p.id, 1, koi8("T"), p.exchange);
        one[10] = p.issuer;
        one[11] = p.shortName;
        values += one;
    }
    // All four instruments go in one reply, so texts repeated between them are in the same list.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_tradeDataReceived(packHex(values), wtInitInfo); }),
             QStringList{"papers"});
    for (const Paper& p : papers) {
        const auto paper = kuPaperList::instance()->paper(p.id);
        QVERIFY(paper);
        // 9203's empty bytes read as an empty issuer, and 9204's number 42 reads as the text "42".
        QCOMPARE(paper->issuer(), p.expectedIssuer);
        QCOMPARE(paper->shortName(), p.expectedShortName);
        QCOMPARE(paper->exchangeName(), p.expectedExchange);
    }
}

void tst_Converter::papersReachRegistryOnGuiThread()
{
    const QByteArray body =
            packHex(paperValues(9100, 1, koi8("A"), koi8("B")) + paperValues(9101, 5, koi8("C"), koi8("B")));
    bool filled = false;
    // The handler runs when on_snapshotPapers is emitted. It must be on the application thread,
    // and must find both instruments already registered and owned by that thread.
    connect(converter, &dcMessagePack::on_snapshotPapers, this, [&] {
        QCOMPARE(QThread::currentThread(), qApp->thread());
        const auto a = kuPaperList::instance()->paper(9100);
        const auto option = kuPaperList::instance()->paper(9101);
        filled = a && option && a->thread() == qApp->thread() && !kuPaperList::instance()->optionsEmpty();
    });
    // Called directly, not through run(), so the state between the slot's return and take() can be
    // checked.
    converter->slot_tradeDataReceived(body, wtInitInfo);
    // Right after the slot returns, the instrument is not yet in the registry. Registration
    // happens later, and filled is checked after take().
    QVERIFY(!kuPaperList::instance()->paper(9100));
    recorder->take();
    // filled is set only by the handler, so this also fails if on_snapshotPapers was never
    // emitted.
    QVERIFY(filled);
}

void tst_Converter::failedInstrumentLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    // An empty warning means the row expects no warning.
    QTest::addColumn<QString>("warning");

    // A server error on the list is one error event tagged with stream 1001 and -100.
    QTest::newRow("server error") << packHex(QVariantMap{{"error_code", 99}})
                                  << QStringList{"error 1001 Ошибка БД. Пожалуйста, свяжитесь с Бренхольт. -100"}
                                  << QString();
    // Raw bodies are given as hex text. Each of these rows is named for what it holds, and each
    // gives the unknown-code error.
    QTest::newRow("map without code") << QByteArray("81a178c0") << QStringList{"error 1001 " + unknownError + " -100"}
                                      << QString();
    QTest::newRow("nil") << QByteArray("c0") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    QTest::newRow("a number") << QByteArray("2a") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    QTest::newRow("unreadable") << QByteArray("zz") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    // An empty list is a reply, but with no instrument in it, so it is reported like the 13-value
    // list and logs a count of 0.
    QTest::newRow("empty list") << QByteArray("90") << QStringList{emptyPapers}
                                << "Instrument list holds no instrument: 0 values";
    // No body gives the "request not done" wording and the request warning.
    QTest::newRow("no body")
            << QByteArray()
            << QStringList{"errorMessage Список инструментов не получен: запрос к серверу не выполнен. "
                           "Он будет запрошен снова. 10000 @stream 1001"}
            << "Request of stream 1001 failed: no reply body";
}

// A list that failed, or came without an instrument, is reported, restores no layout
// ("papers" never comes) and is asked for again once the server answers a poll.
void tst_Converter::failedInstrumentLists()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The failure events depend on the row. What follows is the same for every row.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, wtInitInfo); }), expected);
    const QByteArray healthy = packHex(QVariantList{});
    // Whatever the failure, two healthy polls ask for the list once.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_receivedUpdates(healthy);
                 c->slot_receivedUpdates(healthy);
             }),
             QStringList{"papersWanted"});
}

void tst_Converter::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    // Account names in the registry after login, and the current account.
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("current");

    // The registry holds this one account before each row. Rows where login fails expect it
    // unchanged.
    const QStringList before{"Старый"};
    // The session value, passed on in the status event as ["S-1",5].
    const QVariantList session{QByteArray("S-1"), 5};
    // Keys a to d are accounts: name, a number, a default flag, then ids that become the account's
    // data. d has only two values and is not added. Of a (flag 1) and c (flag 2), c wins as
    // current. Success shows as error event 1000 with empty text and 0.
    QTest::newRow("accepted, later default wins")
            << packHex(QVariantMap{{"session", session},
                                   {"a", QVariantList{koi8("Счёт Б"), 11, 1, 3, 4}},
                                   {"b", QVariantList{bin(koi8("Счёт А")), 12, 0}},
                                   {"c", QVariantList{koi8("Счёт В"), 13, 2, 7}},
                                   {"d", QVariantList{koi8("короткий"), 14}}})
            << QStringList{"error 1000  0", "status [\"S-1\",5]"} << QStringList{"Счёт А", "Счёт Б", "Счёт В"}
            << "Счёт В";
    // Code 5 is a refusal even when a session is present. The status event carries an empty list,
    // and the accounts stay.
    QTest::newRow("refused") << packHex(QVariantMap{{"error_code", 5}, {"session", session}})
                             << QStringList{"error 1000 " + wrongPassword + " 5", "status []"} << before << "Старый";
    // A refusal of the user (5) against the server's own trouble, which may pass (6).
    const QList<QPair<int, int>> levels{{6, 5}, {8, 5}, {12, 5}, {7, 6}, {9, 6}, {11, 6}, {99, 6}, {0, 6}};
    for (const auto& level : levels)
        QTest::addRow("error code %d", level.first)
                << packHex(QVariantMap{{"error_code", level.first}})
                << QStringList{QStringLiteral("error 1000 %1 %2")
                                       .arg(dcMessagePack::serverErrorText(level.first))
                                       .arg(level.second),
                               "status []"}
                << before << "Старый";
    // A missing body, an empty or absent session, a list, and an unreadable body all read as a
    // network failure ending in 7.
    QTest::newRow("empty body") << QByteArray() << QStringList{"error 1000 " + networkError + " 7", "status []"}
                                << before << "Старый";
    QTest::newRow("empty session") << packHex(QVariantMap{{"session", QVariantList{}},
                                                          {"a", QVariantList{koi8("X"), 1, 1}}})
                                   << QStringList{"error 1000 " + networkError + " 7", "status []"} << before
                                   << "Старый";
    QTest::newRow("no session") << packHex(QVariantMap{{"a", QVariantList{koi8("X"), 1, 1}}})
                                << QStringList{"error 1000 " + networkError + " 7", "status []"} << before << "Старый";
    QTest::newRow("a list") << packHex(QVariantList{QVariant(session)})
                            << QStringList{"error 1000 " + networkError + " 7", "status []"} << before << "Старый";
    QTest::newRow("unreadable") << QByteArray("81a7") << QStringList{"error 1000 " + networkError + " 7", "status []"}
                                << before << "Старый";
}

void tst_Converter::login()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, accounts);
    QFETCH(QString, current);

    const auto registry = kuAccount::instance();
    // Cleared and seeded for every row, because the account registry is shared and login changes
    // it.
    registry->clear();
    registry->addAccount(QStringLiteral("Старый"), true, 0, {1});

    QCOMPARE(run([&](dcMessagePack* c) { c->slot_authorizedData(body); }), expected);
    QCOMPARE(registry->accounts(), accounts);
    QCOMPARE(registry->currentAccount(), current);
    // Only the accepted row yields three accounts. There, the ids taken from position 3 onward are
    // checked, along with an account that has none.
    if (accounts.size() == 3) {
        QCOMPARE(registry->accountData(QStringLiteral("Счёт Б")), QSet<int>({3, 4}));
        QCOMPARE(registry->accountData(QStringLiteral("Счёт А")), QSet<int>());
    }
}

void tst_Converter::loginDisconnectsStatusReceivers()
{
    int calls = 0;
    // Counts how often the status signal reaches this receiver.
    connect(converter, &kuAbstractDataConverter::on_statusAuthorization, this, [&] { ++calls; });
    const QByteArray accepted =
            packHex(QVariantMap{{"session", QVariantList{QByteArray("S")}}, {"a", QVariantList{koi8("A"), 1, 0}}});
    // Two accepted logins, but the counter must see one call: the receivers connected before the
    // first status are not called again.
    converter->slot_authorizedData(accepted);
    converter->slot_authorizedData(accepted);
    QCOMPARE(calls, 1);

    // Without a default account the last name in key order is current.
    kuAccount::instance()->clear();
    // After clear, the data of an unknown name is a set that holds 0.
    QCOMPARE(kuAccount::instance()->accountData("nobody"), QSet<int>({0}));
}

void tst_Converter::serverClock_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    // A date as day.month.year and a time with seconds. Both must parse for the clock to change
    // and for the sync event to come.
    QTest::newRow("valid") << packHex(QVariantList{QByteArray("09.12.2026"), QByteArray("14:05:00")})
                           << QStringList{"sync"} << QDate(2026, 12, 9) << QTime(14, 5, 0);
    // Any part that does not parse, including an hour of 25 or a missing time, leaves the preset
    // clock as it was and emits nothing.
    QTest::newRow("not matching the formats") << packHex(QVariantList{QByteArray("2026-12-09"), QByteArray("14:05")})
                                              << QStringList() << QDate(2001, 2, 3) << QTime(4, 5, 6);
    QTest::newRow("time only unreadable") << packHex(QVariantList{QByteArray("09.12.2026"), QByteArray("25:00:00")})
                                          << QStringList() << QDate(2001, 2, 3) << QTime(4, 5, 6);
    QTest::newRow("one value") << packHex(QVariantList{QByteArray("09.12.2026")}) << QStringList() << QDate(2001, 2, 3)
                               << QTime(4, 5, 6);
    // An error code is reported on stream 0 and leaves the clock as it was.
    QTest::newRow("server error") << packHex(QVariantMap{{"error_code", 9}})
                                  << QStringList{"error 0 " + networkError + " -100"} << QDate(2001, 2, 3)
                                  << QTime(4, 5, 6);
}

void tst_Converter::serverClock()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    // Preset to values that no valid row uses, so an unchanged clock is told apart from a set one.
    setServerDate(QDate(2001, 2, 3));
    setServerTime(QTime(4, 5, 6));
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_snapshotDateTime(body); }), expected);
    QCOMPARE(serverDate(), date);
    QCOMPARE(serverTime(), time);
}

void tst_Converter::orderStatus_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QStringList>("expected");

    // A list holding one id is the confirming reply.
    const QByteArray ok = packHex(QVariantList{1});
    // Type 1001 is a new order. It gives outcome 0 with the type and empty text, then an info line
    // with the action, the ticker of instrument 9200 and the amount, ending in 5000.
    QTest::newRow("new buy") << ok << QJsonObject{{"paperID", 9200}, {"type", 1001}, {"action", 1}, {"amount", 10}}
                             << QStringList{"outcome 0 1001 ",
                                            "info Поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000"};
    // With no action the text says purchase, and the amount 2.0 prints as 2.
    QTest::newRow("changed, no action")
            << ok << QJsonObject{{"paperID", 9200}, {"type", 1002}, {"amount", 2.0}, {"orderID", 1033}}
            << QStringList{"outcome 0 1002 ",
                           "info Изменение поручения № 1033: покупка ОРД в количестве 2. Успешно отправлено. 5000"};
    // Action -1 is a sale, and type 1003 a cancel, with its own wording.
    QTest::newRow("cancel sell") << ok << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", -1}, {"amount", 10}}
                                 << QStringList{"outcome 0 1003 ",
                                                "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                                "количестве 10. Успешно отправлен. 5000"};
    // Cancels from the orders window carry the order's kind: 2 and 6 are sales.
    QTest::newRow("cancel of a buy") << ok
                                     << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 4}}
                                     << QStringList{"outcome 0 1003 ",
                                                    "info Запрос на отмену поручения на покупку по инструменту ОРД в "
                                                    "количестве 4. Успешно отправлен. 5000"};
    // Action 2 reads as a sale, like -1, in a cancel.
    QTest::newRow("cancel of a sell") << ok
                                      << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 2}, {"amount", 4}}
                                      << QStringList{"outcome 0 1003 ",
                                                     "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                                     "количестве 4. Успешно отправлен. 5000"};
    QTest::newRow("cancel of a stop sell")
            << ok << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 6}, {"amount", 4}}
            << QStringList{"outcome 0 1003 ", "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                              "количестве 4. Успешно отправлен. 5000"};
    // Type 1010 is a stop order, and 1012, below, the cancel of one.
    QTest::newRow("stop order") << ok << QJsonObject{{"paperID", 9200}, {"type", 1010}, {"action", -1}, {"amount", 1}}
                                << QStringList{"outcome 0 1010 ",
                                               "info Стоп-поручение на продажу ОРД в количестве 1. Успешно "
                                               "отправлено. 5000"};
    QTest::newRow("stop order cancel") << ok
                                       << QJsonObject{{"paperID", 9200}, {"type", 1012}, {"action", 6}, {"amount", 1}}
                                       << QStringList{
                                                  "outcome 0 1012 ",
                                                  "info Запрос на отмену стоп-поручения на продажу по инструменту ОРД "
                                                  "в количестве 1. Успешно отправлен. 5000"};
    // Without an instrument, or with one the registry does not hold, only the outcome comes and no
    // info line.
    QTest::newRow("no instrument") << ok << QJsonObject{{"type", 1001}} << QStringList{"outcome 0 1001 "};
    QTest::newRow("unknown instrument") << ok << QJsonObject{{"paperID", 9299}, {"type", 1001}}
                                        << QStringList{"outcome 0 1001 "};
    // No body gives outcome 2: it is not known whether the order went through.
    QTest::newRow("no reply") << QByteArray() << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                              << QStringList{"outcome 2 1001 "};
    // A refusal gives outcome 1 with the error text, and no info line.
    QTest::newRow("refused") << packHex(QVariantMap{{"error_code", 10}})
                             << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"amount", 10}}
                             << QStringList{"outcome 1 1003 Вы уже посылали запрос на отмену этого поручения."};
    QTest::newRow("stop order refused")
            << packHex(QVariantMap{{"error_code", 6}}) << QJsonObject{{"paperID", 9200}, {"type", 1010}}
            << QStringList{"outcome 1 1010 Счет заблокирован. Пожалуйста, свяжитесь с менеджером Бренхольт."};
    // Neither a refusal nor [orderId]: whether the order went through is not known.
    QTest::newRow("unreadable") << QByteArray("9") << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                                << QStringList{"outcome 2 1001 "};
    // A map without a code is a refusal with the unknown-code text, unlike the unreadable body
    // above, which gives outcome 2.
    QTest::newRow("map without code") << QByteArray("81a178c0") << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                                      << QStringList{"outcome 1 1001 " + unknownError};
    const QJsonObject newBuy{{"paperID", 9200}, {"type", 1001}, {"action", 1}, {"amount", 10}};
    const QJsonObject cancel{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 10}};
    // Raw bodies, each named by its content in the row name. None is a refusal or a confirming
    // one-id list, so each gives outcome 2 for a new order and for a cancel.
    const std::pair<const char*, const char*> unconfirmed[] = {
            {"nil", "c0"},       {"zero", "00"},       {"number 42", "2a"},   {"text \"ok\"", "a26f6b"},
            {"false", "c2"},     {"true", "c3"},       {"empty list", "90"},  {"[0]", "9100"},
            {"[-1]", "91ff"},    {"[1, 2]", "920102"}, {"[\"1\"]", "91a131"}, {"[1.0]", "91cb3ff0000000000000"},
            {"[[1]]", "919101"}, {"[nil]", "91c0"},    {"[true]", "91c3"},
    };
    for (const auto& shape : unconfirmed) {
        QTest::addRow("order answered %s", shape.first)
                << QByteArray(shape.second) << newBuy << QStringList{"outcome 2 1001 "};
        QTest::addRow("cancel answered %s", shape.first)
                << QByteArray(shape.second) << cancel << QStringList{"outcome 2 1003 "};
    }
    // An amount of 3e9 prints in full in the info text.
    QTest::newRow("cancel of 3e9") << ok
                                   << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 3e9}}
                                   << QStringList{"outcome 0 1003 ",
                                                  "info Запрос на отмену поручения на покупку по инструменту ОРД в "
                                                  "количестве 3000000000. Успешно отправлен. 5000"};
    // A reply whose single id, per the row name, needs more than 32 bits still confirms.
    QTest::newRow("id beyond 32 bits")
            << QByteArray("91ceb2d05e00") << newBuy
            << QStringList{"outcome 0 1001 ",
                           "info Поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000"};
}

void tst_Converter::orderStatus()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, order);
    QFETCH(QStringList, expected);
    // Instrument 9200 with ticker ОРД is registered for every row, so the info texts can name it.
    // 9299 is never registered.
    kuPaperList::instance()->addPaper(9200, QSharedPointer<kuPaperInfo>::create(9200, "ОРД", "", 1, 1, 0.01, 0.0, 0,
                                                                                0.0, true, "", "", 1, "ММВБ"));
    // A readable answer that confirms nothing is logged.
    if (expected.first().startsWith("outcome 2") && !body.isEmpty() && body.size() % 2 == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Order reply of request 100[13] is no confirmation: "));
    // The order object is the request being answered. Its type appears in the outcome line.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_orderStatus(body, order); }), expected);
}

void tst_Converter::reportData()
{
    const QVariantMap args{{"report", "x"}, {"n", 3}};
    const QStringList events = run([&](dcMessagePack* c) {
        // The reply list and the args are passed on as JSON, and the args come out with their keys
        // sorted.
        c->slot_additionalDataReceived(packHex(QVariantList{1, QByteArray("t")}), wtReportData, args);
    });
    QCOMPARE(events, QStringList{"additional 2000 [1,\"t\"] {\"n\":3,\"report\":\"x\"}"});
}

// Supplies main, creating the application object whose thread papersReachRegistryOnGuiThread
// compares against.
QTEST_MAIN(tst_Converter)
#include "tst_converter.moc"
