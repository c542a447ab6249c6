/*
 * Checks how the converter handles the replies that open a session: the login with its accounts,
 * the instrument list and the server clock. Login bodies go to slot_authorizedData and fill the
 * kuAccount registry. Instrument lists go to slot_tradeDataReceived with wtInitInfo and fill
 * kuPaperList. Clock bodies go to slot_snapshotDateTime and set the server date and time. A failed
 * or empty instrument list is reported and asked for again only after slot_receivedUpdates sees
 * healthy polls, so several tests pair the two slots. Each case compares the event lines run()
 * returns, then the state left in the registries.
 */
#include "converterfixture.h"
#include "kuaccount.h"
#include "kupaperlist.h"
#include "serverclock.h"

#include <QtTest>

namespace {

// This is the text expected when a login comes back without a usable session, there at level 7,
// and when a clock reply carries an error code, there at level -100.
const QString networkError = QStringLiteral("Ошибка сетевого доступа.");

// This is the event line expected when the instrument list holds no instrument. It names stream
// 1001 and says the list will be asked for again.
const QString emptyPapers =
        QStringLiteral("errorMessage Список инструментов не получен: сервер прислал пустой список. Он будет запрошен "
                       "снова. 0 @stream 1001");

// Fourteen values make one instrument: index 9 is the ticker, 10 the issuer wrapped with bin(), 11
// the short name and 13 the exchange. papers() expects lot 10, exchange id 3, two decimals and
// nominal 1000 back from each instrument built here.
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

// What the start of a session asks for: the login with the user's accounts, the instrument list and the
// server's clock.
class tst_ConverterLogin : public QObject, private ConverterFixture
{
    Q_OBJECT
private slots:
    // QtTest wraps every test function in these two calls to the fixture.
    void init() { makeConverter(); }
    void cleanup() { dropConverter(); }

    void papersAskedAgainAfterHealthyPoll();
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
};

// The list that did not come is asked for once the server answers a poll again.
void tst_ConverterLogin::papersAskedAgainAfterHealthyPoll()
{
    // An empty body for the instrument list is logged as a failed request, and the polls below
    // show the list is still owed.
    QTest::ignoreMessage(QtWarningMsg, "Request of stream 1001 failed: no reply body");
    // The empty body produces exactly one event line, the report that the list did not come.
    QCOMPARE(run([](dcMessagePack* c) { c->slot_tradeDataReceived(QByteArray(), wtInitInfo); }).size(), 1);
    // A closed session is no answer.
    const QByteArray closed = packHex(QVariantMap{{"error_code", 7}});
    // A poll answered with error code 7 does not bring a new request for the list.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_receivedUpdates(closed); }).filter("papersWanted"), QStringList());
    const QByteArray healthy = packHex(QVariantList{});
    // Two healthy polls in a row give a single papersWanted, so the request is made once, not once
    // per poll.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_receivedUpdates(healthy);
                 c->slot_receivedUpdates(healthy);
             }),
             QStringList{"papersWanted"});
    // A valid body of fourteen values, one instrument.
    const QByteArray list = packHex(paperValues(7, 1, bin(koi8(QStringLiteral("SBER"))), koi8(QStringLiteral("ММВБ"))));
    // The list that came takes back the word that it had not.
    QCOMPARE(run([&](dcMessagePack* c) {
                 // The arriving list withdraws what was shown for stream 1001 and then emits
                 // papers; the poll after it asks for nothing more.
                 c->slot_tradeDataReceived(list, wtInitInfo);
                 c->slot_receivedUpdates(healthy);
             }),
             (QStringList{"withdrawn stream 1001", "papers"}));
}

void tst_ConverterLogin::papers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("expected");

    // Two instruments of fourteen values each: one has a plain ticker and exchange, the other has
    // them wrapped with bin(), and both must decode to the expected texts.
    QTest::newRow("28 values, tickers from str and bin")
            << packHex(paperValues(9001, 1, koi8("СБЕР"), koi8("ММВБ")) +
                       paperValues(9002, 1, bin(koi8("ГАЗП")), bin(koi8("ММВБ"))))
            << QList<int>{9001, 9002} << QStringList{"papers"};
    // Fourteen values are followed by thirteen. The first instrument is kept and the short tail is
    // dropped, so 9004 never reaches the registry.
    QTest::newRow("27 values") << packHex(paperValues(9003, 1, koi8("СБЕР"), koi8("ММВБ")) +
                                          paperValues(9004, 1, koi8("x"), koi8("x")).mid(0, 13))
                               << QList<int>{9003} << QStringList{"papers"};
    // No instrument in it: reported and asked for again, no layout restored.
    QTest::newRow("13 values") << packHex(paperValues(9005, 1, koi8("x"), koi8("x")).mid(0, 13)) << QList<int>{}
                               << QStringList{emptyPapers};
}

void tst_ConverterLogin::papers()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, expected);
    // Only the row without an instrument logs this warning, and its text counts the thirteen
    // values received.
    if (ids.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "Instrument list holds no instrument: 13 values");
    const QStringList events = run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, wtInitInfo); });
    QCOMPARE(events, expected);
    // Each id the row lists must be in the registry with the fields read from paperValues.
    const auto registry = kuPaperList::instance();
    for (int id : ids) {
        const auto paper = registry->paper(id);
        QVERIFY(paper);
        QVERIFY(paper->ticker() == "СБЕР" || paper->ticker() == "ГАЗП");
        QCOMPARE(paper->issuer(), QStringLiteral("ПАО Сбербанк"));
        QCOMPARE(paper->shortName(), QStringLiteral("Сбер"));
        QCOMPARE(paper->exchangeName(), QStringLiteral("ММВБ"));
        QCOMPARE(paper->lot(), 10);
        QCOMPARE(paper->exchangeID(), 3);
        QCOMPARE(paper->decimals(), 2);
        QCOMPARE(paper->nominal(), 1000.0);
        // This is expected to be false for every instrument built by paperValues.
        QVERIFY(!paper->isMarketAllowed());
    }
    // The instrument cut to thirteen values and the one sent alone must both be absent.
    QVERIFY(!registry->paper(9004));
    QVERIFY(!registry->paper(9005));
}

// Texts that repeat from one instrument to the next are shared: each still reads its own.
void tst_ConverterLogin::papersKeepTheirOwnTexts()
{
    // Holds one instrument's raw issuer, short name and exchange as sent, and the texts each must
    // read back as.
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
    // 9202's issuer has the same byte length as 9201's but other bytes, and 9203's issuer is
    // empty. 9204 sends the number 42 where text belongs, and it must read back as the text "42".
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
        // Starts from a full instrument and swaps in the issuer and short name at indexes 10 and
        // 11; the exchange goes in through paperValues itself.
        QVariantList one = paperValues(p.id, 1, koi8("T"), p.exchange);
        one[10] = p.issuer;
        one[11] = p.shortName;
        values += one;
    }
    // All four instruments arrive in one body and must produce a single papers event.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_tradeDataReceived(packHex(values), wtInitInfo); }),
             QStringList{"papers"});
    for (const Paper& p : papers) {
        const auto paper = kuPaperList::instance()->paper(p.id);
        QVERIFY(paper);
        QCOMPARE(paper->issuer(), p.expectedIssuer);
        QCOMPARE(paper->shortName(), p.expectedShortName);
        QCOMPARE(paper->exchangeName(), p.expectedExchange);
    }
}

void tst_ConverterLogin::papersReachRegistryOnGuiThread()
{
    // Two instruments, the second of type 5. The handler below expects optionsEmpty() to be false
    // once 9101 is in.
    const QByteArray body =
            packHex(paperValues(9100, 1, koi8("A"), koi8("B")) + paperValues(9101, 5, koi8("C"), koi8("B")));
    bool filled = false;
    // Runs when on_snapshotPapers is emitted. It must run on the application thread, find both
    // instruments in the registry, and find the first one with the application thread's affinity.
    connect(converter, &dcMessagePack::on_snapshotPapers, this, [&] {
        QCOMPARE(QThread::currentThread(), qApp->thread());
        const auto a = kuPaperList::instance()->paper(9100);
        const auto option = kuPaperList::instance()->paper(9101);
        filled = a && option && a->thread() == qApp->thread() && !kuPaperList::instance()->optionsEmpty();
    });
    converter->slot_tradeDataReceived(body, wtInitInfo);
    // Right after the call the registry is still without 9100, so the filling does not happen
    // within slot_tradeDataReceived itself.
    QVERIFY(!kuPaperList::instance()->paper(9100));
    // The handler must have run by the time take() returns; filled stays false if it never ran or
    // if it found something missing.
    recorder->take();
    QVERIFY(filled);
}

void tst_ConverterLogin::failedInstrumentLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("warning");

    // An error code yields an error event for stream 1001 with that code's text at level -100, and
    // no warning is expected.
    QTest::newRow("server error") << packHex(QVariantMap{{"error_code", 99}})
                                  << QStringList{"error 1001 Ошибка БД. Пожалуйста, свяжитесь с Бренхольт. -100"}
                                  << QString();
    // A map without a code, nil, a lone number and the unreadable body all yield the unknown-error
    // text at level -100.
    QTest::newRow("map without code") << QByteArray("81a178c0") << QStringList{"error 1001 " + unknownError + " -100"}
                                      << QString();
    QTest::newRow("nil") << QByteArray("c0") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    QTest::newRow("a number") << QByteArray("2a") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    QTest::newRow("unreadable") << QByteArray("zz") << QStringList{"error 1001 " + unknownError + " -100"} << QString();
    // An empty list is not treated as a server error: it is reported as holding no instrument,
    // with a warning that counts zero values.
    QTest::newRow("empty list") << QByteArray("90") << QStringList{emptyPapers}
                                << "Instrument list holds no instrument: 0 values";
    // No body at all is reported as a failed request, not as an empty list.
    QTest::newRow("no body")
            << QByteArray()
            << QStringList{"errorMessage Список инструментов не получен: запрос к серверу не выполнен. "
                           "Он будет запрошен снова. 0 @stream 1001"}
            << "Request of stream 1001 failed: no reply body";
}

// A list that failed, or came without an instrument, is reported, restores no layout
// ("papers" never comes) and is asked for again once the server answers a poll.
void tst_ConverterLogin::failedInstrumentLists()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QString, warning);
    // Only rows that name a warning mark it as expected.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_tradeDataReceived(body, wtInitInfo); }), expected);
    const QByteArray healthy = packHex(QVariantList{});
    // Whatever the failure, two healthy polls afterwards produce exactly one papersWanted.
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_receivedUpdates(healthy);
                 c->slot_receivedUpdates(healthy);
             }),
             QStringList{"papersWanted"});
}

void tst_ConverterLogin::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("current");

    // This is the account the registry holds before each row; a rejected login must leave it as
    // the only account and the current one.
    const QStringList before{"Старый"};
    // The session value that comes back in the status event when the login is accepted.
    const QVariantList session{QByteArray("S-1"), 5};
    // Entries a to d: the third value marks a default, and c, read after a, wins with its 2. d has
    // only two values and is dropped. Values after the third become the account's data, so a keeps
    // 3 and 4 while b keeps none. An accepted login still reports error 1000 with empty text and
    // 0.
    QTest::newRow("accepted, later default wins")
            << packHex(QVariantMap{{"session", session},
                                   {"a", QVariantList{koi8("Счёт Б"), 11, 1, 3, 4}},
                                   {"b", QVariantList{bin(koi8("Счёт А")), 12, 0}},
                                   {"c", QVariantList{koi8("Счёт В"), 13, 2, 7}},
                                   {"d", QVariantList{koi8("короткий"), 14}}})
            << QStringList{"error 1000  0", "status [\"S-1\",5]"} << QStringList{"Счёт А", "Счёт Б", "Счёт В"}
            << "Счёт В";
    // Code 5 refuses the user: the wrong-password text at level 5, an empty status, and the old
    // account kept even though a session was sent.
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
    // An empty body, an empty or missing session, a list in place of a map and an unreadable body
    // all give the network-access text at level 7 and leave the accounts as they were.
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

void tst_ConverterLogin::login()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, accounts);
    QFETCH(QString, current);

    // The same registry serves every row, so it is cleared and seeded with one current account
    // first; a failing row can then show that account untouched.
    const auto registry = kuAccount::instance();
    registry->clear();
    registry->addAccount(QStringLiteral("Старый"), true, 0, {1});

    QCOMPARE(run([&](dcMessagePack* c) { c->slot_authorizedData(body); }), expected);
    QCOMPARE(registry->accounts(), accounts);
    QCOMPARE(registry->currentAccount(), current);
    // Only the accepted row yields three accounts, so only there are the data sets checked.
    if (accounts.size() == 3) {
        QCOMPARE(registry->accountData(QStringLiteral("Счёт Б")), QSet<int>({3, 4}));
        QCOMPARE(registry->accountData(QStringLiteral("Счёт А")), QSet<int>());
    }
}

void tst_ConverterLogin::loginDisconnectsStatusReceivers()
{
    int calls = 0;
    // Counts every emission that reaches this receiver.
    connect(converter, &kuAbstractDataConverter::on_statusAuthorization, this, [&] { ++calls; });
    const QByteArray accepted =
            packHex(QVariantMap{{"session", QVariantList{QByteArray("S")}}, {"a", QVariantList{koi8("A"), 1, 0}}});
    converter->slot_authorizedData(accepted);
    // The second accepted login must not reach the receiver; the count stays at 1.
    converter->slot_authorizedData(accepted);
    QCOMPARE(calls, 1);

    // Without a default account the last name in key order is current.
    kuAccount::instance()->clear();
    // After clear(), an unknown name reads as a set holding 0.
    QCOMPARE(kuAccount::instance()->accountData("nobody"), QSet<int>({0}));
}

void tst_ConverterLogin::serverClock_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    // A date as day.month.year and a time as hours:minutes:seconds give a sync event and set both
    // values.
    QTest::newRow("valid") << packHex(QVariantList{QByteArray("09.12.2026"), QByteArray("14:05:00")})
                           << QStringList{"sync"} << QDate(2026, 12, 9) << QTime(14, 5, 0);
    // Other formats, an unreadable time beside a good date, or a lone value emit nothing and leave
    // the preset date and time in place.
    QTest::newRow("not matching the formats") << packHex(QVariantList{QByteArray("2026-12-09"), QByteArray("14:05")})
                                              << QStringList() << QDate(2001, 2, 3) << QTime(4, 5, 6);
    QTest::newRow("time only unreadable") << packHex(QVariantList{QByteArray("09.12.2026"), QByteArray("25:00:00")})
                                          << QStringList() << QDate(2001, 2, 3) << QTime(4, 5, 6);
    QTest::newRow("one value") << packHex(QVariantList{QByteArray("09.12.2026")}) << QStringList() << QDate(2001, 2, 3)
                               << QTime(4, 5, 6);
    // An error code gives an error event for stream 0 with the network-access text at level -100,
    // and changes neither value.
    QTest::newRow("server error") << packHex(QVariantMap{{"error_code", 9}})
                                  << QStringList{"error 0 " + networkError + " -100"} << QDate(2001, 2, 3)
                                  << QTime(4, 5, 6);
}

void tst_ConverterLogin::serverClock()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    // Preset values; rows that must not touch the clock expect exactly these back.
    setServerDate(QDate(2001, 2, 3));
    setServerTime(QTime(4, 5, 6));
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_snapshotDateTime(body); }), expected);
    QCOMPARE(serverDate(), date);
    QCOMPARE(serverTime(), time);
}

// Generates this test program's main for tst_ConverterLogin.
QTEST_MAIN(tst_ConverterLogin)
#include "tst_converterlogin.moc"
