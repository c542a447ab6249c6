/*
 * Checks how the converter turns account stream replies into snapshot events and warnings. QtTest
 * brackets each test function with init and cleanup, which call the fixture's makeConverter and
 * dropConverter. run() hands the converter to a lambda and returns the event lines it produced.
 * accountRecords takes its rows from accountRecords_data, feeds each packed body to
 * slot_tradeDataReceived with that row's window type, and expects exactly one event line.
 * missingFiguresLoggedOnce feeds slot_receivedUpdates and compares the logged warnings, while
 * wholeNumbersReadBack calls kuKeys directly.
 */
#include "converterfixture.h"
#include "kurecordkeys.h"
#include "logcapture.h"

#include <QtTest>

namespace {

// Positive infinity is set as one order's price, so that order carries a figure that is present
// but out of range rather than missing.
const double inf = std::numeric_limits<double>::infinity();

} // namespace

// The account streams: an account's positions, money and margin, orders and trades.
class tst_ConverterAccount : public QObject, private ConverterFixture
{
    Q_OBJECT
private slots:
    // QtTest calls init before every test function and cleanup after it, so each test function
    // runs between the fixture's makeConverter and dropConverter.
    void init() { makeConverter(); }
    void cleanup() { dropConverter(); }

    void missingFiguresLoggedOnce();
    void wholeNumbersReadBack();
    // Supplies the rows that accountRecords runs with: the window type, the packed body and the
    // single event line expected.
    void accountRecords_data();
    void accountRecords();
};

// Each record with a missing figure is logged once by its id, however often it comes again.
void tst_ConverterAccount::missingFiguresLoggedOnce()
{
    // Index 19 is the figure the expected warning calls stopPrice2. NaN makes it missing while the
    // order id stays readable, so the order is still shown.
    QVariantList order = orderValues(770001, QByteArray());
    order[19] = qQNaN();
    // The next order misses the same figure: it is told all the same.
    QVariantList next = orderValues(770003, QByteArray());
    next[19] = qQNaN();
    QVariantList other = orderValues(770002, QByteArray());
    // Index 6 is the figure the warning calls price. Infinity is a number but out of range, and it
    // draws the same warning text as a missing value.
    other[6] = inf;
    // A NaN order id makes the record unusable, so it is left out rather than shown, and its id is
    // printed as nan.
    QVariantList dropped = orderValues(1, QByteArray());
    dropped[0] = qQNaN();
    // The four orders are joined into one flat list under the single account "L", and the map sits
    // in an array right after the value 82.
    const QByteArray body = packHex(QVariantList{QVariant(
            QVariantList{82, QVariantMap{{"part_id", QByteArray("L")}, {"orders", order + next + other + dropped}}})});
    LogCapture log;
    run([&](dcMessagePack* c) {
        // The same body arrives three times. That is twelve bad records seen, yet only four
        // warnings are expected: one per id, in the order the orders were appended.
        for (int i = 0; i < 3; ++i)
            c->slot_receivedUpdates(body);
    });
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

// The windows read whole numbers back from the records, stored in objects and arrays as they go.
void tst_ConverterAccount::wholeNumbersReadBack()
{
    // These are the edges for the round trip. 2^53 is the last point up to which a double holds
    // every integer exactly, and 2^53+1 is the first it cannot hold; the qlonglong limits follow.
    // Each value must come back unchanged.
    const qlonglong values[] = {0,
                                -1,
                                3000000000LL,
                                1LL << 53,
                                (1LL << 53) + 1,
                                -(1LL << 53) - 1,
                                std::numeric_limits<qlonglong>::max(),
                                std::numeric_limits<qlonglong>::min()};
    for (const qlonglong n : values) {
        // The value is stored in an object inside an array, so it must survive being placed in
        // JSON containers and read back out, not just converted once.
        const QJsonArray stored{QJsonObject{{"n", kuKeys::wholeValue(n)}}};
        QCOMPARE(kuKeys::wholeNumber(stored.at(0).toObject().value("n")), n);
    }
    // What is no whole number reads as 0.
    for (const QJsonValue& v : {QJsonValue(1.5), QJsonValue(1e19), QJsonValue(-1e19), QJsonValue("12x"),
                                QJsonValue("99999999999999999999"), QJsonValue(true), QJsonValue(QJsonValue::Null)})
        QCOMPARE(kuKeys::wholeNumber(v), 0LL);
}

void tst_ConverterAccount::accountRecords_data()
{
    QTest::addColumn<int>("winType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // These are the KOI8-R bytes of the account name. The expected JSON holds the decoded text, so
    // every row that uses it also checks the decoding.
    const QByteArray main = koi8(QStringLiteral("Основной"));
    // Two whole orders are followed by five stray values. The tail is too short to form an order
    // and is dropped without an event of its own, leaving two orders in the snapshot.
    QTest::newRow("orders: KOI8-R account and reason from str and bin, partial order ignored")
            << 82
            << packHex(QVariantList{
                       QVariantMap{{"part_id", main},
                                   {"orders", orderValues(1, koi8("Отказ")) + orderValues(2, bin(koi8("Исполнено"))) +
                                                      QVariantList{1, 2, 3, 4, 5}}}})
            << "snapshotOrders {\"Основной\":[" + orderJson(1, "Отказ") + "," + orderJson(2, "Исполнено") + "]}";
    // The first and third maps name the same account, once wrapped with bin() and once plain, and
    // their orders land in one array in arrival order. A map without part_id files under the empty
    // key, and "B" without orders still gets an empty array; keys come out sorted, not in arrival
    // order.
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
    // Two whole trades are followed by one trailing value, which is too short to make a third
    // trade.
    QTest::newRow("trades: 22 values give two, integer account is a number")
            << 83
            << packHex(QVariantList{QVariantMap{
                       {"part_id", main}, {"trades", tradeValues(1, 4001) + tradeValues(2, 4002.5) + QVariantList{1}}}})
            << "snapshotTrades {\"Основной\":[" + tradeJson(1, "4001") + "," + tradeJson(2, "4002.5") + "]}";
    // Position entries append across an account's maps, while money and margin come only from that
    // account's last map. The second "Основной" map has five money values and no margin, so both
    // read as empty objects. "B", with six money values, maps them by position to balance,
    // blocked, expected, go, profit and pmarga; its three margin values go to marg_portfolio,
    // min_marga and init_marga. The nine-value position keeps eight fields, and its trailing 7
    // appears nowhere.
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

// Runs one row: the body goes to slot_tradeDataReceived with the row's number cast to WinType. The
// run must produce exactly one event line, equal to the expected snapshot.
void tst_ConverterAccount::accountRecords()
{
    QFETCH(int, winType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QStringList events =
            run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, static_cast<WinType>(winType)); });
    QCOMPARE(events, QStringList{expected});
}

// Generates the test program's main for this class. The .moc include below is needed because a
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_ConverterAccount)
#include "tst_converteraccount.moc"
