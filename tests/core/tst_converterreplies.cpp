/*
 * Checks behaviour shared by all of dcMessagePack's input slots. It covers the fixed order of
 * kuAbstractDataConverter's signals and slots, and the text for each server error code. It covers
 * how an error map, an unreadable body or a missing body is reported for each stream, and when
 * failed snapshots are asked for again. It also covers how a record handles a figure that is NaN,
 * infinite, out of range or of the wrong type. The anonymous-namespace helpers build one sound
 * record and a sender for each record kind. The figure tests then spoil one position at a time and
 * compare the result with the sound output.
 */
#include "converterfixture.h"
#include "logcapture.h"

#include <QtTest>

// What every stream's replies share: the converter's signals, the server's errors, failed and unreadable
// replies and what is asked again after them, and figures that are no number.
class tst_ConverterReplies : public QObject, private ConverterFixture
{
    Q_OBJECT
private slots:
    void init() { makeConverter(); }
    void cleanup() { dropConverter(); }

    void interfaceOrder();
    void serverErrors_data();
    void serverErrors();
    void everyStreamAfterError_data();
    void everyStreamAfterError();
    void unhandledKindsIgnored();
    void failedRequests_data();
    void failedRequests();
    void snapshotsAskedAgainAfterHealthyPoll_data();
    void snapshotsAskedAgainAfterHealthyPoll();
    void nonFiniteFigures_data();
    void nonFiniteFigures();
    void neededFigures_data();
    void neededFigures();
    void reportData();
};

// The list is every method the class declares itself, in declaration order. Inserting, removing or
// reordering one shifts the indices later methods are reached by.
void tst_ConverterReplies::interfaceOrder()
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
    // methodOffset() skips QObject's own methods, so index 0 of actual is the class's first
    // declared method.
    const QMetaObject& meta = kuAbstractDataConverter::staticMetaObject;
    QStringList actual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        actual << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(actual, expected);
}

void tst_ConverterReplies::serverErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Codes 0, 18 and -1 share the unknown-code text. Codes 14 to 17 have their own texts, the
    // same as those below 14.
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
            {17, "Изменение не меняет направление и вид поручения: поручение другого направления или вида выставьте "
                 "новым."},
            {18, "Сервер сообщил об ошибке с неизвестным кодом."},
            {-1, "Сервер сообщил об ошибке с неизвестным кодом."},
    };
    // Each body is a map holding only error_code; the row name carries the code.
    for (const auto& code : codes)
        QTest::addRow("code %d", code.first) << packHex(QVariantMap{{"error_code", code.first}}) << code.second;

    // A code the integer cannot hold is no code, not the code of its low bits.
    QTest::newRow("code 2^32 + 5") << packHex(QVariantMap{{"error_code", qlonglong(4294967301LL)}}) << unknownError;
    QTest::newRow("code 2^64 - 1") << packHex(QVariantMap{{"error_code", ~qulonglong(0)}}) << unknownError;
    // A double too large for an int gives the unknown text. A whole double such as 5.0, two rows
    // below, reads as its code.
    QTest::newRow("code 1e31") << packHex(QVariantMap{{"error_code", 1e31}}) << unknownError;
    QTest::newRow("code NaN") << packHex(QVariantMap{{"error_code", qQNaN()}}) << unknownError;
    QTest::newRow("code 5.0") << packHex(QVariantMap{{"error_code", 5.0}}) << wrongPassword;
    QTest::newRow("map without code") << packHex(QVariantMap{{"message", "x"}}) << unknownError;
    // A bare number or text is neither a list nor an error map, so it is reported as an unknown
    // error.
    QTest::newRow("scalar") << packHex(42) << unknownError;
    QTest::newRow("text") << packHex(QByteArray("ok")) << unknownError;
    // Three hex digits cannot make whole bytes.
    QTest::newRow("odd-length hex") << QByteArray("921") << unknownError;
    QTest::newRow("non-hex text") << QByteArray("<html>") << unknownError;
    // Chopping two hex digits removes the last byte, so the packed list ends early.
    QTest::newRow("truncated") << packHex(QVariantList{1, 2, 3}).chopped(2) << unknownError;
    // The header claims far more elements than the body holds.
    QTest::newRow("array claiming 2^32 elements") << QByteArray("ddffffffff") << unknownError;
    // Ten thousand single-element lists nested inside one another, closed by an empty list.
    QTest::newRow("nesting 10000 deep") << QByteArray("91").repeated(10000) + "90" << unknownError;
}

void tst_ConverterReplies::serverErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // The report stream with no arguments. Every row must give the error event and then an
    // additional event with an empty list.
    const QStringList events = run([&](dcMessagePack* c) { c->slot_additionalDataReceived(body, wtReportData, {}); });
    QCOMPARE(events, QStringList({"error 2000 " + text + " -100", "additional 2000 [] {}"}));
    // serverErrorText is also called directly: -5 is not in the table and gives the unknown text.
    QCOMPARE(dcMessagePack::serverErrorText(-5), unknownError);
}

void tst_ConverterReplies::everyStreamAfterError_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    const QByteArray refused = packHex(QVariantMap{{"error_code", 5}});
    const QByteArray dbError = packHex(QVariantMap{{"error_code", 99}});
    const QByteArray unreadable = packHex(QVariantList{1, 2, 3}).chopped(2);
    const QByteArray scalar = packHex(42);
    // The suffix every error event shares: the password text, then -100.
    const QString error = " " + wrongPassword + " -100";
    // A failed list restores no layout: it is asked for again.
    QTest::newRow("instruments") << "trade" << 1001 << refused << QStringList{"error 1001" + error};
    // A failed report still sends an additional event with an empty list and the request's
    // arguments back.
    QTest::newRow("report") << "additional" << 2000 << refused
                            << QStringList{"error 2000" + error, "additional 2000 [] {\"k\":1}"};

    // No snapshot is no empty one: the windows of these streams say so and ask again.
    const struct
    {
        // Row label for the stream.
        const char* name;
        // Which slot the body goes through: market, trade or additional.
        const char* slot;
        int winType;
        // The noun the message bar uses for what the server did not give.
        const char* what;
        // What snapshotFailed carries after the kind: the paper id 3 that everyStreamAfterError
        // passes for market streams, and 0 for account streams.
        int paperID;
    } failing[] = {{"quotes", "market", 1, "котировки", 3},
                   {"candles", "market", 7, "свечи графика", 3},
                   {"order book", "market", 10, "биржевые заявки", 3},
                   {"last trades", "market", 13, "все сделки", 3},
                   {"positions", "trade", 80, "состояние счета", 0},
                   {"orders", "trade", 82, "поручения", 0},
                   {"trades", "trade", 83, "сделки", 0}};
    for (const auto& f : failing) {
        // Builds the two events a failed snapshot must give for a reason: the message with the
        // stream number, then snapshotFailed.
        auto said = [&](const QString& reason) {
            return QStringList{QStringLiteral("errorMessage Сервер не выдал %1: %2 0 @stream %3")
                                       .arg(f.what, reason)
                                       .arg(f.winType),
                               QStringLiteral("snapshotFailed %1 %2").arg(f.winType).arg(f.paperID)};
        };
        QTest::addRow("%s, refused", f.name) << f.slot << f.winType << refused << said(wrongPassword);
        QTest::addRow("%s, database error", f.name)
                << f.slot << f.winType << dbError << said("Ошибка БД. Пожалуйста, свяжитесь с Бренхольт.");
        // The truncated body and a bare number share one reason text, which says the reply was not
        // recognised.
        QTest::addRow("%s, unreadable", f.name)
                << f.slot << f.winType << unreadable << said("ответ сервера не распознан.");
        QTest::addRow("%s, no list", f.name) << f.slot << f.winType << scalar << said("ответ сервера не распознан.");
    }
}

// A reply that is no list of records is no answer: the windows never see an empty snapshot
// in its place, and the failure is logged and shown on the message bar.
void tst_ConverterReplies::everyStreamAfterError()
{
    QFETCH(QString, slot);
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    const auto wt = static_cast<WinType>(winType);
    // The capture is created before run so it sees what the converter logs during the call.
    LogCapture log;
    const QStringList events = run([&](dcMessagePack* c) {
        if (slot == "market")
            c->slot_marketDataReceived(body, 3, wt);
        else if (slot == "trade")
            c->slot_tradeDataReceived(body, wt);
        else
            c->slot_additionalDataReceived(body, wt, QVariantMap{{"k", 1}});
    });
    QCOMPARE(events, expected);
    // Only streams that fail a snapshot must log the line. Instruments and reports send other
    // events.
    if (expected.last().startsWith("snapshotFailed"))
        QVERIFY(log.contains(QStringLiteral("Snapshot of stream %1 not given: ").arg(winType)));
}

void tst_ConverterReplies::unhandledKindsIgnored()
{
    const QByteArray body = packHex(QVariantList{1, 2, 3, 4});
    const QStringList events = run([&](dcMessagePack* c) {
        // These pairs send a kind through a slot that does not handle it, such as account
        // positions through the market slot. None may produce an event.
        c->slot_marketDataReceived(body, 1, wtPortfolio);
        c->slot_marketDataReceived(body, 1, wtLastPrice);
        c->slot_tradeDataReceived(body, wtQuotes);
        c->slot_additionalDataReceived(body, wtOrders, {});
        // Kind 5 with a body that is not hex still gives no error, so the kind is checked before
        // the body is read.
        c->slot_marketDataReceived(QByteArray("zz"), 1, static_cast<WinType>(5));
    });
    QCOMPARE(events, QStringList());
}

void tst_ConverterReplies::failedRequests_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("winType");
    QTest::addColumn<QStringList>("expected");
    // Builds the message-bar line for a stream whose request got no body.
    auto failed = [](const char* what, int winType) {
        return QStringLiteral("errorMessage Запрос к серверу не выполнен: %1. 0 @stream %2")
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
    // The report stream still gets its additional event with an empty list and its arguments.
    QTest::newRow("report") << "additional" << 2000
                            << QStringList{failed("данные отчёта", 2000), "additional 2000 [] {\"k\":1}"};
    // No list is no empty list: the windows wait for the one asked for again.
    QTest::newRow("instruments")
            << "trade" << 1001
            << QStringList{"errorMessage Список инструментов не получен: запрос к серверу не выполнен. Он будет "
                           "запрошен снова. 0 @stream 1001"};
}

// A request that failed or timed out comes back with no body: the user is told, the
// log says it, and nothing passes for a server's answer that was never given.
void tst_ConverterReplies::failedRequests()
{
    QFETCH(QString, slot);
    QFETCH(int, winType);
    QFETCH(QStringList, expected);
    const auto wt = static_cast<WinType>(winType);
    // Every failed request must log this warning; ignoreMessage also makes the test fail if it is
    // missing.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Request of stream %1 failed: no reply body").arg(winType)));
    const QStringList events = run([&](dcMessagePack* c) {
        if (slot == "market")
            c->slot_marketDataReceived(QByteArray(), 3, wt);
        else if (slot == "trade")
            c->slot_tradeDataReceived(QByteArray(), wt);
        else
            c->slot_additionalDataReceived(QByteArray(), wt, QVariantMap{{"k", 1}});
    });
    QCOMPARE(events, expected);
}

void tst_ConverterReplies::snapshotsAskedAgainAfterHealthyPoll_data()
{
    QTest::addColumn<int>("winType");
    QTest::newRow("order book") << int(wtOrderBook);
    QTest::newRow("last trades") << int(wtLastTrades);
    QTest::newRow("positions") << int(wtPortfolio);
    QTest::newRow("orders") << int(wtOrders);
    QTest::newRow("trades") << int(wtTrades);
}

// A failed snapshot is asked for again once a poll shows the server answering, once per failure.
void tst_ConverterReplies::snapshotsAskedAgainAfterHealthyPoll()
{
    QFETCH(int, winType);
    const auto wt = static_cast<WinType>(winType);
    // Market streams pass paper 4 and expect it in snapshotFailed, while account streams expect 0.
    const bool market = wt == wtOrderBook || wt == wtLastTrades;
    auto ask = [&](dcMessagePack* c, const QByteArray& body) {
        if (market)
            c->slot_marketDataReceived(body, 4, wt);
        else
            c->slot_tradeDataReceived(body, wt);
    };
    const QString failed = QStringLiteral("snapshotFailed %1 %2").arg(winType).arg(market ? 4 : 0);
    // A packed empty list is a readable answer, both as a snapshot and as a poll.
    const QByteArray healthy = packHex(QVariantList{});
    // A reply that came, even empty, is the server's answer: nothing is asked again.
    QCOMPARE(run([&](dcMessagePack* c) {
                 ask(c, healthy);
                 c->slot_receivedUpdates(healthy);
             }).filter(QRegularExpression("Failed|Wanted")),
             QStringList());

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Request of stream %1 failed: no reply body").arg(winType)));
    // An empty body fails the snapshot and records that it must be asked for again.
    QCOMPARE(run([&](dcMessagePack* c) { ask(c, QByteArray()); }).filter("snapshot"), QStringList{failed});
    // A closed session is no answer.
    const QByteArray closed = packHex(QVariantMap{{"error_code", 7}});
    // A poll answered with a closed session does not show a healthy server, so nothing is wanted
    // yet.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(closed); }).filter("Wanted"), QStringList());
    // Two healthy polls give one snapshotsWanted: the failure is cleared once it has been asked
    // for again.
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

namespace {

// One kind of record as the converter gets it and hands it on, for the figure tables.
struct RecordKind
{
    QVariantList values;                                    // a sound record
    std::function<void(dcMessagePack*, QVariantList)> send; // the reply or update entry with those values
    QString empty;                                          // what comes when the record is left out
};

// Returns the sound values for the named kind and a sender that wraps them as that kind's reply or
// update. Names not listed fall through to margin.
RecordKind recordKind(const QString& name)
{
    // An account update entry: kind, then a map with part_id "A" and the named list.
    auto entry = [](int kind, const char* list, const QVariantList& values) {
        return packHex(
                QVariantList{QVariant(QVariantList{kind, QVariantMap{{"part_id", QByteArray("A")}, {list, values}}})});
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
                    // Kind 7, paper 42, updateType 2 are put in front, so a candle's table
                    // positions count from Open.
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
    // Matches the key's value, either a quoted string or everything up to the next comma, brace or
    // bracket. For example, "buy":12.5, becomes "buy":null,.
    const QRegularExpression field("\"" + key + "\":(\"[^\"]*\"|[^,}\\]]*)");
    // Q_ASSERT checks only in debug builds that the key appears in the event.
    Q_ASSERT(event.contains(field));
    return event.replace(field, "\"" + key + "\":null");
}

const double inf = std::numeric_limits<double>::infinity();

// Key, wire position and kind ('r' real, 'v' quantity, 'w' other whole number) of the figures
// a record is shown without; the rest of each record is one it cannot be shown or used without.
struct Figure
{
    // A name recordKind knows.
    const char* kind;
    // The JSON key of the figure in the event.
    const char* key;
    // The figure's index in RecordKind::values.
    int position;
    // 'r', 'v' or 'w'; figureRows picks the spoiling values from it.
    char type;
};

// Spoiling any of these must null that key and leave the record.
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
        {"level", "yield", 3, 'r'},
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

// Spoiling any of these must remove the record.
const Figure needed[] = {
        {"level", "amount", 1, 'v'},    {"level", "price", 2, 'r'},    {"deal", "amount", 1, 'v'},
        {"deal", "price", 2, 'r'},      {"candle", "Open", 0, 'r'},    {"candle", "Close", 1, 'r'},
        {"candle", "High", 2, 'r'},     {"candle", "Low", 3, 'r'},     {"candle", "Volume", 4, 'r'},
        {"candle", "unixTime", 5, 'w'}, {"order", "order_id", 0, 'w'}, {"trade", "trade_id", 0, 'w'},
        {"trade", "amount", 5, 'v'},    {"trade", "price", 6, 'r'},
};

// What no figure can be: NaN and the infinities anywhere, whole numbers that do not fit, and
// values of every type that is no number.
void figureRows(const Figure* figures, int count)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("value");
    for (int i = 0; i < count; ++i) {
        const Figure& f = figures[i];
        // Every figure gets the non-finite values, including a float NaN, which arrives as a
        // 32-bit float.
        QList<QPair<const char*, QVariant>> values{
                {"NaN", qQNaN()}, {"+inf", inf}, {"-inf", -inf}, {"32-bit float NaN", float(qQNaN())}};
        // Whole-number figures also get values past 64 signed bits.
        if (f.type != 'r')
            values += {{"1e19", 1e19}, {"2^63 as a float", 9223372036854775808.0}, {"2^64 - 1", ~qulonglong(0)}};
        // A quantity must not be negative, so -5 is added for 'v' only.
        if (f.type == 'v')
            values += {{"negative", -5}};
        values += wrongTypes();
        // One row per figure and value, named by kind, key and value label.
        for (const auto& v : values)
            QTest::addRow("%s %s, %s", f.kind, f.key, v.first) << f.kind << f.key << f.position << v.second;
    }
}

} // namespace

void tst_ConverterReplies::nonFiniteFigures_data()
{
    figureRows(shownOnly, int(sizeof shownOnly / sizeof *shownOnly));
}

// A figure that is only shown is missing from its record, which stays: null in its place,
// every other field as it was.
void tst_ConverterReplies::nonFiniteFigures()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(int, position);
    QFETCH(QVariant, value);
    const RecordKind k = recordKind(kind);
    // The sound record is sent first to get the line to edit. It must be exactly one event.
    const QStringList sound = run([&](dcMessagePack* c) { k.send(c, k.values); });
    QCOMPARE(sound.size(), 1);
    QVariantList values = k.values;
    values[position] = value;
    // Only the spoiled key may change, to null; every other field must match the sound event.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, values); }), QStringList{withNull(sound.first(), key)});
}

void tst_ConverterReplies::neededFigures_data()
{
    figureRows(needed, int(sizeof needed / sizeof *needed));
}

// A record without a figure it cannot be shown or used without is left out, and the records
// around it stay.
void tst_ConverterReplies::neededFigures()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(int, position);
    QFETCH(QVariant, value);
    const RecordKind k = recordKind(kind);
    QVariantList values = k.values;
    values[position] = value;
    // The spoiled record alone gives its kind's empty form.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, values); }), QStringList{k.empty});
    QString twice = run([&](dcMessagePack* c) { k.send(c, k.values); }).value(0);
    // The greedy capture spans the whole single record, so the array becomes that record written
    // twice.
    twice.replace(QRegularExpression("\\[(\\{.*\\})\\]"), "[\\1,\\1]");
    // Sound, spoiled and sound in one reply must give only the two sound records, in order.
    QCOMPARE(run([&](dcMessagePack* c) { k.send(c, k.values + values + k.values); }), QStringList{twice});
}

void tst_ConverterReplies::reportData()
{
    const QVariantMap args{{"report", "x"}, {"n", 3}};
    const QStringList events = run([&](dcMessagePack* c) {
        // A plain list body passes through as JSON, and the arguments come back as an object whose
        // keys are in sorted order.
        c->slot_additionalDataReceived(packHex(QVariantList{1, QByteArray("t")}), wtReportData, args);
    });
    QCOMPARE(events, QStringList{"additional 2000 [1,\"t\"] {\"n\":3,\"report\":\"x\"}"});
}

QTEST_MAIN(tst_ConverterReplies)
#include "tst_converterreplies.moc"
