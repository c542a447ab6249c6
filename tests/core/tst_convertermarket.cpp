/*
 * Tests how the converter turns packed market replies into window events: quotes, order books,
 * last trades, candles and last prices. Snapshots go in through slot_marketDataReceived and update
 * batches through slot_receivedUpdates. Each test packs a QVariantList with packHex and hands it
 * to the converter inside run. It then compares the event lines that run returns with the expected
 * text, either joined with newlines or as a list. Further tests cover quantities and ids past 32
 * and 53 bits, values that are no number, the order of replies that interleave, and one update
 * reply arriving as a single delivery.
 */
#include "converterfixture.h"
#include "eventcount.h"

#include <QtTest>

namespace {

// Concatenates group times times. For example, a four-value level repeated 2000 times gives 8000
// values, which is 2000 order-book levels. A count of zero or less gives an empty list.
QVariantList repeat(const QVariantList& group, int times)
{
    QVariantList out;
    for (int i = 0; i < times; ++i)
        out += group;
    return out;
}

} // namespace

// The market streams: quotes, order books, last trades, candles and last prices, as snapshots and as updates;
// and quantities and ids of any size, in these and in an account's records.
class tst_ConverterMarket : public QObject, private ConverterFixture
{
    Q_OBJECT
private slots:
    // Qt calls init before each test function and before each data row, so every row starts on a
    // new converter. A failure or layout left by one row cannot leak into the next.
    void init() { makeConverter(); }
    void cleanup() { dropConverter(); }

    void snapshots_data();
    void snapshots();
    void hostileNumbers_data();
    void hostileNumbers();
    void largeNumbers_data();
    void largeNumbers();
    void updates_data();
    void updates();
    void repliesKeepArrivalOrder();
    void replyValuesInOneEvent();
};

void tst_ConverterMarket::snapshots_data()
{
    // winType is kept as an int so the table can use the wire numbers (1 quotes, 10 order book, 13
    // last trades); snapshots() casts it to WinType.
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The 5 after the event name is the paper id that snapshots() passes with every body.
    QTest::newRow("quote") << 1 << packHex(quoteValues(77)) << QString("snapshotQuotes 5 ") + quoteJson(77);
    // A list without the quote's figures is no quote: the row is told it failed, as for no list.
    QTest::newRow("quote one value short")
            << 1 << packHex(quoteValues(77).mid(1))
            << "errorMessage Сервер не выдал котировки: ответ сервера не распознан. 0 @stream 1\n"
               "snapshotFailed 1 5";
    // Nine values make two whole levels of four (action, amount, price, yield) plus a lone 1 that
    // would open a third. That partial level is dropped, and 251.0 prints as 251.
    QTest::newRow("order book, partial level ignored")
            << 10 << packHex(QVariantList{1, 100, 250.5, 0.0, 2, 50, 251.0, 0.5, 1})
            << "snapshotOrderBook 5 [{\"action\":1,\"amount\":100,\"price\":250.5,\"yield\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":0.5}]";
    // Levels repeat fields of the one before, also of one dropped part way through.
    QTest::newRow("order book, repeated fields and a dropped level")
            << 10
            << packHex(QVariantList{1, 100, 250.5, 0.0, 2, 50, qQNaN(), 1.5,  2,  50, qQNaN(), 1.5, 2, 50, 251.0, 1.5,
                                    2, 50,  251.0, 1.5, 2, 50, 251.0,   -0.0, 2u, 50, 251.0f,  0.0})
            << "snapshotOrderBook 5 [{\"action\":1,\"amount\":100,\"price\":250.5,\"yield\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":1.5},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":1.5},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":0},"
               "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":0}]";
    // A trade is read as unixtime, amount, price, dealID. This id is above 2^32 but below 2^53, so
    // it stays a JSON number. The trailing 1, 2, 3 are an incomplete second trade and are dropped.
    QTest::newRow("last trades, 64-bit deal id")
            << 13 << packHex(QVariantList{qlonglong(1765270800), 7, 99.5, qlonglong(1099511627776123LL), 1, 2, 3})
            << "snapshotLastTrades 5 "
               "[{\"amount\":7,\"dealID\":1099511627776123,\"price\":99.5,\"unixtime\":1765270800}]";
    // An empty list is a real answer and gives an empty array. Contrast the quote row one value
    // short, where the snapshot is reported as failed.
    QTest::newRow("empty list") << 13 << packHex(QVariantList{}) << "snapshotLastTrades 5 []";
}

void tst_ConverterMarket::snapshots()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The paper id 5 is fixed here; the row's expected text must carry it after the event name.
    const QStringList events =
            run([&](dcMessagePack* c) { c->slot_marketDataReceived(body, 5, static_cast<WinType>(winType)); });
    QCOMPARE(events.join('\n'), expected);
}

void tst_ConverterMarket::hostileNumbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qlonglong>("asInt"); // read into a 32-bit field
    QTest::addColumn<QString>("asInt64"); // read into a 64-bit field: null when it does not fit
    QTest::addColumn<bool>("quantity");   // a quantity: whole, not negative, fitting 64 bits

    // What a 32-bit code cannot hold reads as 0, as a value that does not convert; what a
    // 64-bit field cannot hold is no figure.
    const double inf = std::numeric_limits<double>::infinity();
    // 1e31 fits neither width: the 32-bit reading is 0, the 64-bit reading is null, and the level
    // and trade that hold it are dropped.
    QTest::newRow("1e31") << QVariant(1e31) << 0LL << "null" << false;
    QTest::newRow("-1e300") << QVariant(-1e300) << 0LL << "null" << false;
    QTest::newRow("NaN") << QVariant(qQNaN()) << 0LL << "null" << false;
    QTest::newRow("+inf") << QVariant(inf) << 0LL << "null" << false;
    QTest::newRow("-inf") << QVariant(-inf) << 0LL << "null" << false;
    QTest::newRow("32-bit float NaN") << QVariant(float(qQNaN())) << 0LL << "null" << false;
    // 2^63 as a double is one past the largest qlonglong, so it does not fit in 64 signed bits
    // even though it is a whole number.
    QTest::newRow("2^63 as a float") << QVariant(9223372036854775808.0) << 0LL << "null" << false;
    QTest::newRow("1e19") << QVariant(1e19) << 0LL << "null" << false;
    // 2^64 - 1 arrives unsigned and lies above the signed 64-bit range, so it is treated like
    // 1e19.
    QTest::newRow("2^64 - 1") << QVariant(~qulonglong(0)) << 0LL << "null" << false;
    // 3e9 is past 2^31, so a 32-bit field reads 0. A 64-bit field holds it exactly, and as a
    // non-negative whole number it counts as a quantity.
    QTest::newRow("3e9") << QVariant(3e9) << 0LL << "3000000000" << true;
    QTest::newRow("2^40") << QVariant(qlonglong(1) << 40) << 0LL << "1099511627776" << true;
    // What fits reads as before, rounded as before.
    QTest::newRow("2^31 - 1 as a float") << QVariant(2147483647.0) << 2147483647LL << "2147483647" << true;
    // -2^31 is the smallest value a 32-bit field holds, so asInt keeps it. Being negative, it is
    // no quantity.
    QTest::newRow("-2^31 as a float") << QVariant(-2147483648.0) << -2147483648LL << "-2147483648" << false;
    QTest::newRow("-1e15") << QVariant(-1e15) << 0LL << "-1000000000000000" << false;
    // Halves go toward the larger whole number: -2.5 reads as -2 here and 7.5 as 8 below, in both
    // widths.
    QTest::newRow("-2.5") << QVariant(-2.5) << -2LL << "-2" << false;
    QTest::newRow("-1") << QVariant(-1) << -1LL << "-1" << false;
    QTest::newRow("7.5") << QVariant(7.5) << 8LL << "8" << true;
}

// The value in every integer position of levels, trades and update entries; quantities
// and ids are 64-bit. A level or trade without its quantity and a candle without its time
// are left out.
void tst_ConverterMarket::hostileNumbers()
{
    QFETCH(QVariant, value);
    QFETCH(qlonglong, asInt);
    QFETCH(QString, asInt64);
    QFETCH(bool, quantity);
    const QStringList events = run([&](dcMessagePack* c) {
        // The value takes the action and amount places of one level. The level survives only when
        // the value is a valid quantity, and the action then shows the 32-bit reading.
        c->slot_marketDataReceived(packHex(QVariantList{value, value, 250.5, 0.0}), 5, wtOrderBook);
        // The value fills unixtime, amount and dealID of one trade, so one 64-bit reading appears
        // three times when it is a quantity.
        c->slot_marketDataReceived(packHex(QVariantList{value, value, 99.5, value}), 5, wtLastTrades);
        // Four entries: one whose kind is the value, an order book whose paper id is the value, a
        // last price with the value as id, and a candle. The candle uses the value as its
        // updateType and, in its last two places, as unixTime and timeFrame.
        c->slot_receivedUpdates(packHex(QVariantList{
                QVariantList{value, 1, 2}, QVariantList{10, value, 1, 100, 250.5, 0.0}, QVariantList{14, value, 1.5},
                QVariantList{7, 42, value, 1.0, 2.0, 3.0, 0.5, 10.0, value, value}}));
    });
    const QString i = QString::number(asInt);
    const QString l = asInt64;
    // With no 64-bit time the candle is left out and the array is empty. Otherwise timeFrame shows
    // the 32-bit reading and unixTime the 64-bit one.
    const QString candles = asInt64 == "null" ? QString("[]")
                                              : "[{\"Close\":2,\"High\":3,\"Low\":0.5,\"Open\":1,\"Volume\":10,"
                                                "\"timeFrame\":" +
                                                        i + ",\"unixTime\":" + l + "}]";
    // Update entry ids are 32-bit fields, so a value that does not fit still sends its update,
    // under paper id 0.
    QCOMPARE(events,
             (QStringList{"snapshotOrderBook 5 " + (quantity ? "[{\"action\":" + i + ",\"amount\":" + l +
                                                                       ",\"price\":250.5,\"yield\":0}]"
                                                             : QString("[]")),
                          "snapshotLastTrades 5 " + (quantity ? "[{\"amount\":" + l + ",\"dealID\":" + l +
                                                                        ",\"price\":99.5,\"unixtime\":" + l + "}]"
                                                              : QString("[]")),
                          // The entry whose kind is no kind is skipped.
                          "updateOrderBook " + i + " [{\"action\":1,\"amount\":100,\"price\":250.5,\"yield\":0}]",
                          "updateLastPrice " + i + " 1.5",
                          "updateChart 42 {\"candles\":" + candles + ",\"updateType\":" + i + "}"}));
}

void tst_ConverterMarket::largeNumbers_data()
{
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Volumes of liquid low-priced papers pass 2^31; ids pass 2^53, where a double
    // would round them: those travel as their digits.
    const qlonglong big = 3000000000LL;
    // 2^53 + 1 is the first positive whole number a double cannot hold. Ids of this size must come
    // out as strings of digits.
    const qlonglong beyondDouble = (1LL << 53) + 1;
    QVariantList quote = quoteValues(77);
    // Positions 2, 4, 5, 6, 12 and 13 are the volume fields toBuy, toSell, toBuyTotal,
    // toSellTotal, paperVol and volume, matching the replace calls below.
    for (int position : {2, 4, 5, 6, 12, 13})
        quote[position] = big;
    QTest::newRow("quote volumes of 3e9")
            << 1 << packHex(quote)
            << QString("snapshotQuotes 5 ") + QString(quoteJson(77))
                                                      .replace("\"paperVol\":12", "\"paperVol\":3000000000")
                                                      .replace("\"toBuy\":2", "\"toBuy\":3000000000")
                                                      .replace("\"toBuyTotal\":5", "\"toBuyTotal\":3000000000")
                                                      .replace("\"toSell\":4", "\"toSell\":3000000000")
                                                      .replace("\"toSellTotal\":6", "\"toSellTotal\":3000000000")
                                                      .replace("\"volume\":13", "\"volume\":3000000000");
    // Amount 3e9 stays a JSON number, because volumes up to 2^53 are exact as doubles.
    QTest::newRow("level of 3e9") << 10 << packHex(QVariantList{1, big, 250.5, 0.0})
                                  << "snapshotOrderBook 5 [{\"action\":1,\"amount\":3000000000,\"price\":250.5,"
                                     "\"yield\":0}]";
    // The amount 3e9 stays a number, but the deal id past 2^53 is written as a string.
    QTest::newRow("deal id 2^53 + 1, amount 3e9")
            << 13 << packHex(QVariantList{qlonglong(1765270800), big, 99.5, beyondDouble})
            << "snapshotLastTrades 5 [{\"amount\":3000000000,\"dealID\":\"9007199254740993\",\"price\":99.5,"
               "\"unixtime\":1765270800}]";
    // The largest and smallest qlonglong become strings. -(2^53) is exact as a double and stays a
    // number, so only magnitudes past 2^53 switch to text.
    QTest::newRow("largest and smallest 64-bit ids")
            << 13
            << packHex(QVariantList{1, 1, 1.0, std::numeric_limits<qlonglong>::max(), 1, 1, 1.0,
                                    std::numeric_limits<qlonglong>::min(), 1, 1, 1.0, -(1LL << 53)})
            << "snapshotLastTrades 5 [{\"amount\":1,\"dealID\":\"9223372036854775807\",\"price\":1,\"unixtime\":1},"
               "{\"amount\":1,\"dealID\":\"-9223372036854775808\",\"price\":1,\"unixtime\":1},"
               "{\"amount\":1,\"dealID\":-9007199254740992,\"price\":1,\"unixtime\":1}]";

    // In an order record, place 0 is order_id and place 5 is amount; the expected JSON is edited
    // in those two fields only.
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
    // Trade id 2^31 + 5 overflows 32 bits yet stays a JSON number, so trade ids are 64-bit fields.
    QVariantList trade = tradeValues(1, 4001);
    trade[0] = qlonglong(2147483653LL);
    trade[5] = big;
    QTest::newRow("trade id 2^31 + 5, amount 3e9")
            << 83 << packHex(QVariantList{QVariantMap{{"part_id", QByteArray("A")}, {"trades", trade}}})
            << "snapshotTrades {\"A\":[" +
                       tradeJson(1, "4001")
                               .replace("\"trade_id\":1}", "\"trade_id\":2147483653}")
                               .replace("\"amount\":3,", "\"amount\":3000000000,") +
                       "]}";
    // A position record alone still gives empty margin and money objects. The negative expected of
    // -3e9 is kept, because that field is a whole number with no sign rule.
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
void tst_ConverterMarket::largeNumbers()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const auto wt = static_cast<WinType>(winType);
    const QStringList events = run([&](dcMessagePack* c) {
        // Wire kinds below 80 are market streams, which carry paper id 5. The account streams 80,
        // 82 and 83 go through slot_tradeDataReceived with no paper id.
        if (winType < 80)
            c->slot_marketDataReceived(body, 5, wt);
        else
            c->slot_tradeDataReceived(body, wt);
    });
    QCOMPARE(events, QStringList{expected});
}

void tst_ConverterMarket::updates_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    // Every update reply is one packed list of entries, and each entry is a list that starts with
    // its kind.
    auto reply = [](std::initializer_list<QVariant> entries) { return packHex(QVariantList(entries)); };
    const QString levels = "[{\"action\":1,\"amount\":100,\"price\":250.5,\"yield\":0},"
                           "{\"action\":2,\"amount\":50,\"price\":251,\"yield\":0}]";

    // Kind 10, paper 42, then levels of four, in the same layout as the snapshot.
    QTest::newRow("order book") << reply({QVariantList{10, 42, 1, 100, 250.5, 0.0, 2, 50, 251.0, 0.0}})
                                << QStringList{"updateOrderBook 42 " + levels};
    QTest::newRow("order book, extra value ignored")
            << reply({QVariantList{10, 42, 1, 100, 250.5, 0.0, 2, 50, 251.0, 0.0, 9}})
            << QStringList{"updateOrderBook 42 " + levels};
    // An entry with an id but no levels still updates the book, with an empty array. One with no
    // id, below, sends nothing.
    QTest::newRow("order book, id only") << reply({QVariantList{10, 42}}) << QStringList{"updateOrderBook 42 []"};
    QTest::newRow("order book, kind only") << reply({QVariantList{10}}) << QStringList();
    QTest::newRow("quote") << reply({QVariantList{1, 77} + quoteValues(77)})
                           << QStringList{QString("updateQuotes 77 ") + quoteJson(77)};
    // An update quote that is too short gives an empty object rather than a failure, unlike the
    // short snapshot quote.
    QTest::newRow("quote of 10 values") << reply({QVariantList{1, 77} + quoteValues(77).mid(0, 10)})
                                        << QStringList{"updateQuotes 77 {}"};
    // The last value, 5, opens a second trade that never completes and is dropped. The deal id
    // 2^32 stays a number.
    QTest::newRow("last trades")
            << reply({QVariantList{13, 8, 1765270800, 3, 10.25, qlonglong(4294967296LL), 5}})
            << QStringList{"updateLastTrades 8 "
                           "[{\"amount\":3,\"dealID\":4294967296,\"price\":10.25,\"unixtime\":1765270800}]"};
    // Kind 14 carries any number of (paper id, price) pairs, and each pair becomes its own event
    // in reply order.
    QTest::newRow("last prices") << reply({QVariantList{14, 7, 101.5, 9, 12.25}})
                                 << QStringList{"updateLastPrice 7 101.5", "updateLastPrice 9 12.25"};
    QTest::newRow("last prices, unpaired") << reply({QVariantList{14, 7}}) << QStringList();
    // A price that is no number is no price: its pair is passed over, never read as 0.
    QVariantList noNumbers;
    // The pairs are 7 with null, 8 with the bytes "12", 9 with a bool, 10 with NaN and 11 with
    // 12.25. Only the last is a number.
    noNumbers << 14 << 7 << QVariant() << 8 << QByteArray("12") << 9 << true << 10 << qQNaN() << 11 << 12.25;
    QTest::newRow("last prices, no number") << reply({QVariant(noNumbers)}) << QStringList{"updateLastPrice 11 12.25"};
    QTest::newRow("last prices, kind only") << reply({QVariantList{14}}) << QStringList();
    // Kind 7, paper 42, updateType 2, then Open, Close, High, Low, Volume, unixTime and timeFrame,
    // as the expected keys show.
    QTest::newRow("candle")
            << reply({QVariantList{7, 42, 2, 10.5, 11.5, 12.5, 9.5, 1000.0, 1765270800, 1}})
            << QStringList{"updateChart 42 {\"candles\":[{\"Close\":11.5,\"High\":12.5,\"Low\":9.5,\"Open\":10.5,"
                           "\"Volume\":1000,\"timeFrame\":1,\"unixTime\":1765270800}],\"updateType\":2}"};
    QTest::newRow("candle, type only") << reply({QVariantList{7, 42, 1}})
                                       << QStringList{"updateChart 42 {\"candles\":[],\"updateType\":1}"};
    QTest::newRow("candle, id only") << reply({QVariantList{7, 42}}) << QStringList();
    // Account kinds with nothing after the kind still send their update, each with an empty
    // object.
    QTest::newRow("account kinds, empty") << reply({QVariantList{80}, QVariantList{82}, QVariantList{83}})
                                          << QStringList{"updatePositions {}", "updateOrders {}", "updateTrades {}"};
    QTest::newRow("unknown, empty and non-list entries skipped")
            << reply({QVariantList{99, 1, 2}, QVariantList{}, QVariantMap{{"a", 1}}, 5, QVariantList{14, 3, 1.5}})
            << QStringList{"updateLastPrice 3 1.5"};
    QTest::newRow("entries in reply order")
            << reply({QVariantList{14, 1, 1.0}, QVariantList{10, 2}, QVariantList{14, 3, 3.0}})
            << QStringList{"updateLastPrice 1 1", "updateOrderBook 2 []", "updateLastPrice 3 3"};
    // An empty list or an empty body is a quiet poll: no error and no failure event.
    QTest::newRow("empty reply list") << reply({}) << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();

    const QString closed = "Сессия закрыта. Если эта ошибка будет повторяться, пожалуйста, свяжитесь с Бренхольт.";
    // An error map gives an error event with -100 and an updatesFailed event that carries the code
    // and the server's text.
    QTest::newRow("session closed") << packHex(QVariantMap{{"error_code", 7}})
                                    << QStringList{"error 0 " + closed + " -100", "updatesFailed 7 " + closed};
    QTest::newRow("map without code") << packHex(QVariantMap{{"x", 1}})
                                      << QStringList{"error 0 " + unknownError + " -100",
                                                     "updatesFailed 0 " + unknownError};
    // The body cannot be read as hex, so it is reported like a map without a code, with code 0.
    QTest::newRow("unreadable") << QByteArray("9g")
                                << QStringList{"error 0 " + unknownError + " -100", "updatesFailed 0 " + unknownError};
}

void tst_ConverterMarket::updates()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    // The whole body goes to one slot call, and every event the converter records is compared in
    // order.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(body); }), expected);
}

void tst_ConverterMarket::repliesKeepArrivalOrder()
{
    // A snapshot followed by updates must reach the window in that order.
    QStringList expected;
    const QStringList events = run([&](dcMessagePack* c) {
        // Two hundred replies alternate: even i sends a snapshot, odd i sends an update, and each
        // carries i as its amount so the two can be told apart.
        for (int i = 0; i < 200; ++i) {
            if (i % 2 == 0) {
                // Big enough to take longer than the update that follows.
                c->slot_marketDataReceived(packHex(repeat({1, i, 1.0, 0.0}, 2000)), 4, wtOrderBook);
                expected << QStringLiteral("snapshotOrderBook 4 %1").arg(i);
            } else {
                c->slot_receivedUpdates(packHex(QVariantList{QVariant(QVariantList{10, 4, 1, i, 1.0, 0.0})}));
                expected << QStringLiteral("updateOrderBook 4 %1").arg(i);
            }
        }
    });
    QStringList seen;
    for (const QString& e : events) {
        // section(' ', 2) drops the event name and the paper id and keeps the JSON array.
        const QString json = e.section(' ', 2);
        const int amount = QJsonDocument::fromJson(json.toUtf8()).array().at(0).toObject().value("amount").toInt();
        // The event becomes name, id and first amount. If a short update overtook the large
        // snapshot sent before it, this list would differ from expected.
        seen << e.section(' ', 0, 1) + QStringLiteral(" %1").arg(amount);
    }
    QCOMPARE(seen, expected);
}

// The values of one update reply reach the windows in one event, in the reply's order:
// a window repaints once for the reply, not for each value as it came.
void tst_ConverterMarket::replyValuesInOneEvent()
{
    // deliveries counts QEvent::MetaCall events for the converter and the recorder while run
    // executes.
    EventCount deliveries(QEvent::MetaCall, {converter, recorder});
    const QStringList events = run([&](dcMessagePack* c) {
        // Six entries of different kinds, one per handler: last price, book, candle, quote, last
        // trades and positions.
        c->slot_receivedUpdates(packHex(QVariantList{
                QVariant(QVariantList{14, 1, 1.0}), QVariantList{10, 2}, QVariantList{7, 42, 1},
                QVariant(QVariantList{QVariant(1), 5} + quoteValues(5)), QVariantList{13, 3}, QVariantList{80}}));
    });
    QCOMPARE(events, (QStringList{"updateLastPrice 1 1", "updateOrderBook 2 []",
                                  "updateChart 42 {\"candles\":[],\"updateType\":1}",
                                  QString("updateQuotes 5 ") + quoteJson(5), "updateLastTrades 3 []",
                                  "updatePositions {}"}));
    // Six event lines and one MetaCall: every entry of the reply went across in a single queued
    // call.
    QCOMPARE(deliveries.count, 1);
}

QTEST_MAIN(tst_ConverterMarket)
#include "tst_convertermarket.moc"
