/*
 * Tests the demo server end to end: its seeded market and reply packers directly, and its HTTPS
 * interface through a QNetworkAccessManager that trusts only the server's own certificate. Reply
 * bodies are MessagePack written as hex digits; decode turns them into QVariants, keeps texts as
 * raw bytes, and koi8 reads those as KOI8-R where a case needs the words. Before every case, init
 * starts a fresh server with seed 42 and a clock that moves only through step, and cleanup drops
 * the client before the server. Cases that need no HTTP build their own kuDemoMarket and read it
 * through kuDemoReplies. Two cases run the built program itself to check its log, signals and
 * command line.
 */
#include "kudemopacker.h"
#include "kudemoreplies.h"
#include "kudemoserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <msgpack.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

// Texts stay raw bytes (str and bin alike), as the terminal reads them.
QVariant toVariant(const msgpack_object& o)
{
    // Recurses through arrays and maps. Map keys go through QVariant::toString, so a bytes key
    // becomes text read as UTF-8. Both integer kinds end up as qint64.
    switch (o.type) {
    case MSGPACK_OBJECT_NIL:
        return QVariant();
    case MSGPACK_OBJECT_BOOLEAN:
        return o.via.boolean;
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        return qint64(o.via.u64);
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        return qint64(o.via.i64);
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
        // msgpack-c keeps a 32-bit float in via.f64 too, so both widths read the same field.
        return o.via.f64;
    case MSGPACK_OBJECT_STR:
        return QByteArray(o.via.str.ptr, int(o.via.str.size));
    case MSGPACK_OBJECT_BIN:
        return QByteArray(o.via.bin.ptr, int(o.via.bin.size));
    case MSGPACK_OBJECT_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < o.via.array.size; ++i)
            list.append(toVariant(o.via.array.ptr[i]));
        return list;
    }
    case MSGPACK_OBJECT_MAP: {
        QVariantMap map;
        for (uint32_t i = 0; i < o.via.map.size; ++i)
            map.insert(toVariant(o.via.map.ptr[i].key).toString(), toVariant(o.via.map.ptr[i].val));
        return map;
    }
    // Extension and other kinds become a marker string, so a comparison with an expected value
    // fails where it can be seen.
    default:
        return QStringLiteral("<unsupported>");
    }
}

// Reads its input as hex digits, the form of both kuDemoPacker::hex() and the server's reply
// bodies.
QVariant decode(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t offset = 0;
    QVariant value(QStringLiteral("<undecodable>"));
    // The value must use every byte. An incomplete value, or bytes left after a complete one,
    // leaves the '<undecodable>' marker, so such a reply fails every comparison.
    if (msgpack_unpack_next(&result, bytes.constData(), size_t(bytes.size()), &offset) == MSGPACK_UNPACK_SUCCESS &&
        offset == size_t(bytes.size()))
        value = toVariant(result.data);
    // Frees the memory the unpacked value and its texts live in. toVariant has already copied
    // everything into QVariants.
    msgpack_unpacked_destroy(&result);
    return value;
}

QString koi8(const QVariant& bytes)
{
    return QTextCodec::codecForName("KOI8-R")->toUnicode(bytes.toByteArray());
}

// Account names travel in order and report requests as the hex SHA-1 of their KOI8-R bytes. The
// test builds the ACC parameter this way, and a name no account has hashes to a value the server
// answers with code 12.
QString accountHash(const QString& name)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(QTextCodec::codecForName("KOI8-R")->fromUnicode(name), QCryptographicHash::Sha1)
                    .toHex());
}

int errorCode(const QVariant& reply)
{
    // -1 when the reply is no map or carries no error_code. The login rows use -1 to mean success.
    return reply.toMap().value(QStringLiteral("error_code"), -1).toInt();
}

// 2026-12-09 09:00:00 UTC, 12:00 at the server.
const qint64 startMs = 1796806800000LL;

// Runs one packing call into a fresh packer and decodes the result as a list, so market cases read
// replies without HTTP.
QVariantList packed(const std::function<void(kuDemoPacker&)>& pack)
{
    kuDemoPacker p;
    pack(p);
    return decode(p.hex()).toList();
}

// A candle as text, every value exact.
QString candleText(const QVariantList& values, int at)
{
    QStringList parts;
    // Printed with 17 significant digits a double comes back unchanged, so two candles compare
    // equal as text only when every value matches exactly.
    for (int k = 0; k < 7; ++k)
        parts << QString::number(values.at(at + k).toDouble(), 'g', 17);
    return parts.join(QLatin1Char(' '));
}

// The chart's grouping of minutes (oldest first, 7 values each) into candles of k minutes,
// days at the server's midnight; the last, maybe unfinished bucket included.
QStringList grouped(const QVariantList& minutes, int k)
{
    QStringList out;
    QVariantList bucket; // open, close, high, low, volume, start, k
    // Minutes come in as flat runs of 7 values, so i steps by 7. A trailing run shorter than 7 is
    // ignored.
    for (int i = 0; i + 7 <= minutes.size(); i += 7) {
        const qint64 t = minutes.at(i + 5).toLongLong();
        // Buckets start at multiples of k minutes; a day starts at the server's midnight, 10800 s
        // ahead of UTC. For t = 86400·n + 79200, (t + 10800) / 86400 = n + 1, so start = 86400·(n
        // + 1) − 10800 = 86400·n + 75600, which is 21:00 UTC.
        const qint64 start = k == 1440 ? (t + 10800) / 86400 * 86400 - 10800 : t - t % (k * 60);
        // A bucket is emitted only when a new start arrives and it has seen volume. A bucket that
        // never saw volume is dropped without a candle.
        if (!bucket.isEmpty() && bucket.at(5).toLongLong() != start && bucket.at(4).toDouble() > 0) {
            out << candleText(bucket, 0);
            bucket.clear();
        }
        // While the bucket's volume is still zero, each minute starts it anew, so open, high and
        // low come from the first minute with volume.
        if (bucket.isEmpty() || bucket.at(4).toDouble() <= 0) {
            bucket = minutes.mid(i, 7);
            // Zeroed so that the addition below counts this minute's volume once.
            bucket[4] = 0.0;
            bucket[5] = start;
            bucket[6] = k;
        } else {
            bucket[2] = qMax(bucket.at(2).toDouble(), minutes.at(i + 2).toDouble());
            bucket[3] = qMin(bucket.at(3).toDouble(), minutes.at(i + 3).toDouble());
        }
        // The close always follows the latest minute, volume or not.
        bucket[1] = minutes.at(i + 1);
        bucket[4] = bucket.at(4).toDouble() + minutes.at(i + 4).toDouble();
    }
    if (!bucket.isEmpty() && bucket.at(4).toDouble() > 0)
        out << candleText(bucket, 0);
    return out;
}

// 1001 is the request code of a new order, the same as TYPE=1001 in the HTTP cases. Action 1 buys
// and −1 sells, and a price of 0 goes with a market order.
kuDemoOrderRequest limitOrder(const QString& account, int paperId, int action, int amount, double price)
{
    kuDemoOrderRequest r;
    r.code = 1001;
    r.account = account;
    r.paperId = paperId;
    r.action = action;
    r.amount = amount;
    r.price = price;
    return r;
}

struct Reply
{
    // Stays 0 when the request timed out or the connection failed before any status line arrived.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // The body is decoded anew on each call. A body that is no single whole value gives the
    // '<undecodable>' marker.
    QVariant value() const { return decode(body); }
};

} // namespace

class tst_DemoServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sameSeedSameMarket();
    void login_data();
    void login();
    void requestErrors_data();
    void requestErrors();
    void instrumentList();
    void candles();
    void dayEndClosesTheSession();
    void liveCandlesOfEveryFrame();
    void seededHistory();
    void dealNumbersGoOnAcrossStarts();
    void dayResultIsTheClosedTrades();
    void bookShowsRestingOrders();
    void largeOrderFillsPartly();
    void pluginListAndReport();
    void subscriptionsReachMarketPoll();
    void limitOrderFillsWhenMarketCrosses();
    void marketStopAndCancel();
    void firedStopIsChecked_data();
    void firedStopIsChecked();
    void salesOfWhatIsHeld();
    void refusedChanges_data();
    void refusedChanges();
    void changeOrCancelCodes_data();
    void changeOrCancelCodes();
    void sessionExpires();
    void oneSessionPerUser_data();
    void oneSessionPerUser();
    void faultSwitches();
    void hostileModes();
    void twoPortsShareSessions();
    void programLogsAndStops();
    void commandLine_data();
    void commandLine();
    void ownThreadAndKeepAlive();

private:
    Reply get(const QString& pathAndQuery, int portIndex = 0, int timeoutMs = 0, const QByteArray& verb = "GET");
    Reply fetch(const QUrl& url, const QSslCertificate& certificate, int timeoutMs = 0, const QByteArray& verb = "GET");
    QString logIn(const QByteArray& user = "DEMO", const QByteArray& password = "demo");
    QVariantList poll(const QString& session, const char* script);
    kuDemoServer::Options fixedClock() const;

    // One directory for the whole run. Every server of every case is given it as its data
    // directory.
    QTemporaryDir m_dataDir;
    std::unique_ptr<kuDemoServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

void tst_DemoServer::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
}

// A fixed clock that moves only when a case steps the market.
kuDemoServer::Options tst_DemoServer::fixedClock() const
{
    // startMs fixes the clock's origin, so dates, times and candle buckets in the replies are the
    // same on every run.
    kuDemoServer::Options options;
    options.dataDir = m_dataDir.path();
    options.startMs = startMs;
    options.tickMs = 0;
    return options;
}

void tst_DemoServer::init()
{
    // Seed 42 fixes the market and DEMO's seeded history. Expectations such as two account groups,
    // a held position in paper 1 and two futures contracts of paper 22 therefore hold on every
    // run.
    kuDemoServer::Options seeded = fixedClock();
    seeded.seed = 42;
    m_server = std::make_unique<kuDemoServer>(seeded);
    // The list {0} asks for one port, any free one; port() reads back the one chosen.
    QVERIFY2(m_server->start({0}), qPrintable(m_server->errorString()));
    QVERIFY(m_server->port() != 0);
    m_manager = std::make_unique<QNetworkAccessManager>();
}

void tst_DemoServer::cleanup()
{
    // The manager goes first, so no reply of its own still waits on the server when the server is
    // destroyed.
    m_manager.reset();
    m_server.reset();
}

Reply tst_DemoServer::get(const QString& pathAndQuery, int portIndex, int timeoutMs, const QByteArray& verb)
{
    // portIndex picks which of the server's listening addresses the request goes to. TolerantMode
    // takes the query as the test built it, percent escapes included.
    return fetch(QUrl(m_server->baseUrl(portIndex) + QLatin1Char('/') + pathAndQuery, QUrl::TolerantMode),
                 m_server->certificate(), timeoutMs, verb);
}

Reply tst_DemoServer::fetch(const QUrl& url, const QSslCertificate& certificate, int timeoutMs, const QByteArray& verb)
{
    QNetworkRequest request(url);
    // Trust exactly the server's own certificate: no error is ignored.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Only the server's certificate is set as CA, so the TLS handshake succeeds only against this
    // server.
    ssl.setCaCertificates({certificate});
    request.setSslConfiguration(ssl);
    // On expiry the transfer timeout aborts the reply, which then reports OperationCanceledError;
    // the delay and hang cases expect exactly that.
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    // sendCustomRequest lets the verb vary; requestErrors sends DELETE through it.
    QNetworkReply* reply = m_manager->sendCustomRequest(request, verb);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Reply result;
    // Ten seconds is the test's own limit, apart from the request's transfer timeout. When it runs
    // out the reply is aborted and reported as TimeoutError with status 0.
    if (!finished.wait(10000)) {
        result.error = QNetworkReply::TimeoutError;
        reply->abort();
    } else {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = reply->error();
        // A failed or aborted reply may already be closed. Reading only an open one leaves the
        // body empty then.
        if (reply->isOpen())
            result.body = reply->readAll();
    }
    // The manager leaves ownership of the reply to the caller, and deleteLater frees it once
    // control is back in the event loop.
    reply->deleteLater();
    return result;
}

QString tst_DemoServer::logIn(const QByteArray& user, const QByteArray& password)
{
    // The version and OS values are ones the server accepts. Only the user is percent-encoded; the
    // password goes as typed.
    const Reply r = get(QStringLiteral("kuAuthorized?ID=%1&PW=%2&VER=10603000&OS=Linux")
                                .arg(QString::fromLatin1(user.toPercentEncoding()), QString::fromLatin1(password)));
    // The session is the first element of the "session" list. An empty string comes back when
    // there is none, which callers check.
    return r.value().toMap().value(QStringLiteral("session")).toList().value(0).toString();
}

QVariantList tst_DemoServer::poll(const QString& session, const char* script)
{
    // The script name goes before the query, and only the session is passed. The market and
    // account polls both use this.
    return get(QStringLiteral("%1?ID=%2").arg(QLatin1String(script), session)).value().toList();
}

void tst_DemoServer::sameSeedSameMarket()
{
    // Builds everything from the seed, with no server: the instrument list, three hours of minutes
    // with 90 days of daily candles for paper 1, and each instrument's last price. All three go
    // into one array, so the whole snapshot compares as bytes.
    auto snapshot = [](quint64 seed) {
        kuDemoMarket market(seed, startMs);
        kuDemoPacker p;
        p.array(3);
        kuDemoReplies(market).packInstruments(p);
        kuDemoReplies(market).packCandles(p, 1, startMs / 1000 - 3 * 3600, startMs / 1000, startMs / 1000 - 90 * 86400);
        p.array(quint32(market.instruments().size()));
        for (const kuDemoInstrument& i : market.instruments())
            p.real(market.lastPrice(i.id));
        return p.bytes();
    };
    QCOMPARE(snapshot(7), snapshot(7));
    // A different seed must change at least one byte of the snapshot.
    QVERIFY(snapshot(7) != snapshot(8));

    // Stepping is reproducible too.
    kuDemoMarket a(7, startMs), b(7, startMs);
    // Two markets stepped in lockstep, 50 steps of 250 ms, must keep equal last prices, so
    // stepping depends only on the seed and the steps taken.
    for (int i = 0; i < 50; ++i) {
        a.step(250);
        b.step(250);
    }
    for (const kuDemoInstrument& i : a.instruments())
        QCOMPARE(a.lastPrice(i.id), b.lastPrice(i.id));
}

void tst_DemoServer::login_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // refuse goes to setRefuseLogins. The row that sets 6 expects error 6 back, and 0 refuses
    // nothing.
    QTest::addColumn<int>("refuse");
    QTest::addColumn<int>("expectedError");

    QTest::newRow("demo") << QByteArray("DEMO") << QByteArray("demo") << 0 << -1;
    QTest::newRow("wrong password") << QByteArray("DEMO") << QByteArray("Demo") << 0 << 5;
    QTest::newRow("unknown user") << QByteArray("NOBODY") << QByteArray("demo") << 0 << 5;
    // The login name's cp1251 bytes are sent percent-encoded, one escape per letter.
    QTest::newRow("cyrillic user in cp1251")
            << QTextCodec::codecForName("cp1251")->fromUnicode(QStringLiteral("ИВАНОВ")) << QByteArray("secret") << 0
            << -1;
    QTest::newRow("refused") << QByteArray("DEMO") << QByteArray("demo") << 6 << 6;
}

void tst_DemoServer::login()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, refuse);
    QFETCH(int, expectedError);

    // The expected account names use the name as the server reads it, decoded from cp1251.
    const QString login = QTextCodec::codecForName("cp1251")->toUnicode(user);
    m_server->addUser(QStringLiteral("ИВАНОВ"), QStringLiteral("secret"));
    m_server->setRefuseLogins(refuse);
    const Reply r = get(QStringLiteral("kuAuthorized?ID=%1&PW=%2&VER=10603000&OS=Linux")
                                .arg(QString::fromLatin1(user.toPercentEncoding()), QString::fromLatin1(password)));
    QCOMPARE(r.status, 200);
    // The login name travels as %XX of its cp1251 bytes, one per letter.
    QVERIFY(m_server->requests().constLast().contains(QString::fromLatin1(user.toPercentEncoding())));
    const QVariantMap map = r.value().toMap();
    // A refused login answers with an error code inside a 200 reply and opens no session.
    if (expectedError > 0) {
        QCOMPARE(errorCode(map), expectedError);
        QCOMPARE(m_server->sessionCount(), 0);
        return;
    }
    const QString session = map.value(QStringLiteral("session")).toList().value(0).toString();
    // A session id has 40 characters.
    QCOMPARE(session.size(), 40);
    // Exactly three keys: the session and the two accounts.
    QCOMPARE(map.size(), 3);
    const QVariantList stock = map.value(QStringLiteral("account1")).toList();
    const QVariantList futures = map.value(QStringLiteral("account2")).toList();
    // The account names are these prefixes joined to the login name, sent as KOI8-R bytes.
    QCOMPARE(koi8(stock.value(0)), QStringLiteral("Фондовый-") + login);
    QCOMPARE(koi8(futures.value(0)), QStringLiteral("Срочный-") + login);
    // Field 2 is 1 for the stock account and 0 for the futures account, and from field 3 on each
    // lists one number, 1 or 2.
    QCOMPARE(stock.value(2).toInt(), 1);
    QCOMPARE(futures.value(2).toInt(), 0);
    QCOMPARE(stock.mid(3), QVariantList{1});
    QCOMPARE(futures.mid(3), QVariantList{2});

    // Each login opens a session of its own.
    QVERIFY(logIn(user, password) != session);
    // Both logins of the same user stay open by default.
    QCOMPARE(m_server->sessionCount(), 2);
}

void tst_DemoServer::requestErrors_data()
{
    // "%1" in a request is replaced by a live session. A request without it is sent as written.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("code");

    QTest::newRow("unknown script") << "kuNoSuchThing?ID=%1" << QByteArray("GET") << 4;
    // A request with no query at all is refused with 2, before any session is looked at.
    QTest::newRow("no parameters") << "kuGetInitInfo" << QByteArray("GET") << 2;
    QTest::newRow("missing parameter") << "kuGetOrderBook?ID=%1" << QByteArray("GET") << 4;
    QTest::newRow("empty value") << "kuGetOrderBook?ID=%1&PID=" << QByteArray("GET") << 3;
    QTest::newRow("unknown instrument") << "kuGetQuotes?ID=%1&PID=9999" << QByteArray("GET") << 3;
    QTest::newRow("unknown session") << "kuGetInitInfo?ID=0123456789" << QByteArray("GET") << 7;
    // An empty ID counts as an unknown session, the same code 7.
    QTest::newRow("no session yet") << "kuGetDateTime?ID=" << QByteArray("GET") << 7;
    QTest::newRow("not GET") << "kuGetInitInfo?ID=%1" << QByteArray("DELETE") << 1;
    // ACC=00 is the hash of no account name.
    QTest::newRow("unknown account")
            << "kuOrderManager?ID=%1&TYPE=1001&ACC=00&PID=1&ACT=1&QUANT=10&IM=0&PRICE=1.000000&TIME=1&EF=0"
            << QByteArray("GET") << 12;
    QTest::newRow("unknown order type") << "kuOrderManager?ID=%1&TYPE=1999" << QByteArray("GET") << 3;
    QTest::newRow("cancel of unknown order") << "kuOrderManager?ID=%1&TYPE=1003&OID=77" << QByteArray("GET") << 3;
}

void tst_DemoServer::requestErrors()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, verb);
    QFETCH(int, code);

    const QString session = logIn();
    QVERIFY(!session.isEmpty());
    // Errors come with status 200 and the code in the body's error_code, never as HTTP errors.
    const Reply r = get(request.contains(QLatin1String("%1")) ? request.arg(session) : request, 0, 0, verb);
    QCOMPARE(r.status, 200);
    QCOMPARE(errorCode(r.value()), code);
}

void tst_DemoServer::instrumentList()
{
    const QString session = logIn();
    // The list is flat, 14 values per instrument one after another.
    const QVariantList list = get(QStringLiteral("kuGetInitInfo?ID=") + session).value().toList();
    QCOMPARE(list.size() % 14, 0);
    QVERIFY(list.size() / 14 >= 25);

    QSet<int> types, exchanges, ids;
    QMap<QString, QVariantList> byTicker;
    // Fields used here: 0 the id, 1 the type, 3 the exchange, 6 a positive number, 9 the ticker,
    // 10 the full name, 13 a text that must not be empty.
    for (int i = 0; i + 14 <= list.size(); i += 14) {
        const QVariantList row = list.mid(i, 14);
        ids.insert(row.at(0).toInt());
        types.insert(row.at(1).toInt());
        exchanges.insert(row.at(3).toInt());
        QVERIFY(row.at(6).toDouble() > 0);
        QVERIFY(!koi8(row.at(13)).isEmpty());
        // Every text must survive KOI8-R: no letter replaced by '?'.
        for (int k = 9; k <= 13; ++k)
            QVERIFY2(!koi8(row.at(k)).contains(QLatin1Char('?')), qPrintable(koi8(row.at(k))));
        byTicker.insert(koi8(row.at(9)), row);
    }
    // No two instruments share an id.
    QCOMPARE(ids.size(), list.size() / 14);
    // Exactly these five types and two exchanges appear in the list.
    QCOMPARE(types, (QSet<int>{1, 2, 4, 5, 7}));
    QCOMPARE(exchanges, (QSet<int>{1, 2}));

    const QVariantList share = byTicker.value(QStringLiteral("VLMR"));
    QCOMPARE(koi8(share.at(10)), QStringLiteral("ПАО \"Велморан\""));
    // Field 2 of this share is 10, the lot that refusedChanges notes for it.
    QCOMPARE(share.at(2).toInt(), 10);
    const QVariantList bond = byTicker.value(QStringLiteral("VG26238"));
    // The bond row has type 2, 1000 in field 7, and a positive field 8.
    QCOMPARE(bond.at(1).toInt(), 2);
    QCOMPARE(bond.at(7).toDouble(), 1000.0);
    QVERIFY(bond.at(8).toDouble() > 0);
    // The market refuses market orders on this one.
    QCOMPARE(byTicker.value(QStringLiteral("RPAR")).at(5).toInt(), 0);
}

void tst_DemoServer::candles()
{
    const QString session = logIn();
    // Candle times are Unix seconds, so the test works in seconds from here on.
    const qint64 now = startMs / 1000;
    // Ask for more than there is: 60 days of minutes and 10 years of days.
    const QVariantList list = get(QStringLiteral("kuGetCandles?ID=%1&PID=1&SD=%2&ED=%3&SDD=%4&TYPE=1")
                                          .arg(session)
                                          .arg(now - 60 * 86400)
                                          .arg(now)
                                          .arg(now - 3650 * 86400))
                                      .value()
                                      .toList();
    // Seven values per candle: open, close, high, low, volume, time, frame.
    QCOMPARE(list.size() % 7, 0);
    int minutes = 0, days = 0;
    qint64 previous = 0, lastMinute = 0;
    double lastClose = 0;
    for (int i = 0; i + 7 <= list.size(); i += 7) {
        const double open = list.at(i).toDouble(), close = list.at(i + 1).toDouble();
        const double high = list.at(i + 2).toDouble(), low = list.at(i + 3).toDouble();
        const qint64 time = list.at(i + 5).toLongLong();
        const int frame = list.at(i + 6).toInt();
        // Every candle keeps high at or above both open and close and low at or below them, with
        // prices above zero.
        QVERIFY(high >= qMax(open, close) && low <= qMin(open, close) && low > 0);
        QVERIFY(time <= now);
        // Minute candles come first, in strictly rising time. Daily ones, frame 1440, follow them,
        // and previous is reset at the first day so days are not compared with minutes.
        if (frame == 1) {
            QVERIFY(time > previous);
            ++minutes;
            lastMinute = time;
            lastClose = close;
        } else {
            QCOMPARE(frame, 1440);
            if (days == 0)
                previous = 0;
            ++days;
        }
        previous = time;
    }
    // Only 30 days of minutes and 5 years of days exist, although 60 days and 10 years were asked
    // for, so the history is capped. 5 × 365 = 1825 days.
    QCOMPARE(minutes, 30 * 1440);
    QCOMPARE(days, 5 * 365);
    // History runs into the live market without a gap or a jump.
    QCOMPARE(lastMinute, now / 60 * 60 - 60);
    // The last history minute closes at the live last price, so the chart shows no jump where
    // history meets the market.
    QCOMPARE(lastClose, m_server->market().lastPrice(1));

    // The closed minutes of the live market join the history.
    m_server->step(60000);
    // SDD takes the same value as ED, so no daily candle falls in range and both answers are
    // minutes: the last history minute and the live one just closed.
    const QVariantList later = get(QStringLiteral("kuGetCandles?ID=%1&PID=1&SD=%2&ED=%3&SDD=%3&TYPE=1")
                                           .arg(session)
                                           .arg(now - 60)
                                           .arg(now + 60))
                                       .value()
                                       .toList();
    QCOMPARE(later.size(), 2 * 7);
    // startMs is a whole minute, so now / 60 * 60 is now itself, the start of the minute the step
    // closed.
    QCOMPARE(later.at(7 + 5).toLongLong(), now / 60 * 60);
}

void tst_DemoServer::dayEndClosesTheSession()
{
    // 23:59:00 at the server (UTC+3) on 9 December.
    const qint64 dayStart = startMs / 1000 - 12 * 3600;
    // The market starts a minute before the server's midnight. 200 steps of 250 ms take it 50 s
    // forward, still in the old day.
    kuDemoMarket market(5, (dayStart + 86400 - 60) * 1000);
    for (int i = 0; i < 200; ++i)
        market.step(250);
    const double closing = market.lastPrice(1);
    // The stamp taken before midnight, so the updates asked for since it include the closing of
    // the day.
    const quint64 before = market.stamp();
    market.step(10000); // past midnight

    kuDemoPacker quote;
    kuDemoReplies(market).packQuote(quote, 1, false);
    const QVariantList q = decode(quote.hex()).toList();
    QCOMPARE(q.at(7).toDouble(), closing);  // open
    QCOMPARE(q.at(17).toDouble(), closing); // previous close
    QVERIFY(q.at(13).toInt() <= 1);         // trades of the new day

    // The finished day joins the daily candles and the chart's updates.
    kuDemoPacker candles;
    // Minutes from midnight up to midnight, and days from the day before. The second of the two
    // candles is the day that just ended.
    kuDemoReplies(market).packCandles(candles, 1, dayStart + 86400, dayStart + 86400, dayStart - 86400);
    const QVariantList list = decode(candles.hex()).toList();
    QCOMPARE(list.size(), 2 * 7);
    QCOMPARE(list.at(7 + 1).toDouble(), closing);
    QCOMPARE(list.at(7 + 5).toLongLong(), dayStart);
    QCOMPARE(list.at(7 + 6).toInt(), 1440);
    kuDemoPacker updates;
    // {{7, 1}} asks for candle updates, kind 7, of paper 1. The entry opens with kind, paper, and
    // 1 for closed candles, and its last candle is the day.
    kuDemoReplies(market).packMarketUpdates(updates, {{7, 1}}, before);
    const QVariantList closed = decode(updates.hex()).toList().value(0).toList();
    QCOMPARE(closed.mid(0, 3), (QVariantList{7, 1, 1}));
    QCOMPARE(closed.constLast().toInt(), 1440);
    QCOMPARE(closed.at(closed.size() - 2).toLongLong(), dayStart);
}

void tst_DemoServer::liveCandlesOfEveryFrame()
{
    // From 23:10 at the server to 00:27:30: buckets of every size close, the day among them.
    const qint64 dayStart = startMs / 1000 - 12 * 3600;
    // 50 minutes before the server's midnight.
    const qint64 start = dayStart + 86400 - 50 * 60;
    kuDemoMarket market(11, start * 1000);
    const kuDemoReplies replies(market);
    QMap<int, QStringList> closed;
    QVariantList forming;
    quint64 since = market.stamp();
    // 77 and a half minutes in 5-second steps: 77 × 12 + 6 = 930 steps of 5000 ms, ending 27
    // minutes and 30 seconds past midnight.
    const int steps = 77 * 12 + 6;
    for (int i = 0; i < steps; ++i) {
        market.step(5000);
        // Polls every 20 steps (100 s) and after the last one. since moves on after each poll, so
        // every poll sees only news.
        if (i % 20 != 0 && i != steps - 1)
            continue;
        // A poll now and then, as the terminal polls.
        for (const QVariant& e : packed([&](kuDemoPacker& p) { replies.packMarketUpdates(p, {{7, 1}}, since); })) {
            const QVariantList entry = e.toList();
            // An update entry is kind, paper and type, then candles of 7 values from index 3.
            for (int at = 3; at + 7 <= entry.size(); at += 7) {
                const int frame = entry.at(at + 6).toInt();
                // Minute candles may be empty, but a longer frame's candle is sent only once its
                // bucket has seen volume.
                QVERIFY(frame == 1 || entry.at(at + 4).toDouble() > 0);
                // Only closed candles of the longer frames are gathered; closed minutes are left
                // out.
                if (entry.at(2).toInt() == 1 && frame != 1)
                    closed[frame] << candleText(entry, at);
            }
            // Type 2 carries the forming candles, and the last one seen is kept.
            if (entry.at(2).toInt() == 2)
                forming = entry.mid(3);
        }
        // since becomes the stamp after this poll. If the poll were the only one, candles would be
        // counted twice.
        since = market.stamp();
    }
    // A poll from stamp 0 returns the forming entry as it stands, whatever the last regular poll
    // saw.
    for (const QVariant& e : packed([&](kuDemoPacker& p) { replies.packMarketUpdates(p, {{7, 1}}, 0); })) {
        if (e.toList().at(2).toInt() == 2)
            forming = e.toList().mid(3);
    }
    // The minute first, then the frames whose bucket has seen volume.
    QCOMPARE(forming.at(6).toInt(), 1);
    // After the forming minute, each 7-value candle is the forming bucket of one longer frame,
    // keyed by its frame.
    QMap<int, QString> formingByFrame;
    for (int at = 7; at + 7 <= forming.size(); at += 7)
        formingByFrame.insert(forming.at(at + 6).toInt(), candleText(forming, at));
    // At least five of the six longer frames have a forming bucket with volume by the end.
    QVERIFY(formingByFrame.size() >= 5);

    // The same minutes, history and live, grouped as the chart groups its cache.
    const qint64 now = market.now() / 1000;
    // History and live minutes from the day's start up to now. SDD lies beyond now, so no daily
    // candle comes back.
    const QVariantList minutes =
            packed([&](kuDemoPacker& p) { replies.packCandles(p, 1, dayStart, now, now + 86400); });
    const qint64 formingMinute = forming.at(5).toLongLong();
    QCOMPARE(formingMinute, now / 60 * 60);
    // minutes.size() − 2 is the time field of the last candle, the minute before the forming one.
    QCOMPARE(minutes.at(minutes.size() - 2).toLongLong(), formingMinute - 60);
    for (int k : {5, 10, 15, 30, 60, 1440}) {
        // The day's bucket starts at the midnight just passed, the others at the last multiple of
        // k minutes.
        const qint64 formingStart = k == 1440 ? dayStart + 86400 : formingMinute - formingMinute % (k * 60);
        // The closed minutes plus the forming minute, grouped as the chart groups them. When the
        // last group is the forming bucket, the server's forming candle for k must match it
        // exactly. Otherwise the server must send none for k.
        const QStringList withForming = grouped(minutes + forming.mid(0, 7), k);
        if (withForming.constLast().section(QLatin1Char(' '), 5, 5).toLongLong() == formingStart)
            QCOMPARE(formingByFrame.value(k), withForming.constLast());
        else
            QVERIFY(!formingByFrame.contains(k));
        // Closed live: the buckets from the one holding the start up to the forming one.
        QStringList expected;
        for (const QString& c : grouped(minutes, k)) {
            const qint64 t = c.section(QLatin1Char(' '), 5, 5).toLongLong();
            // A bucket was closed live when it ends after the market's start and begins before the
            // forming bucket. For k = 60 the hour from 23:00 ends at midnight, after the 23:10
            // start, so it is expected.
            if (t + k * 60 > start && t < formingStart)
                expected << c;
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(closed.value(k), expected);
    }
    // That day's bucket began before the start.
    QCOMPARE(closed.value(1440).size(), 1); // the day that began before the start
}

void tst_DemoServer::seededHistory()
{
    // A market built without a server but with the same seed as init, so it holds the history DEMO
    // sees over HTTP.
    kuDemoMarket market(42, startMs);
    market.addUser(QStringLiteral("DEMO"));
    const kuDemoReplies replies(market);
    const QVariantList orders =
            packed([&](kuDemoPacker& p) { replies.packOrders(p, QStringLiteral("DEMO"), 0, false); });
    const QVariantList trades =
            packed([&](kuDemoPacker& p) { replies.packTrades(p, QStringLiteral("DEMO"), 0, false); });
    const QVariantList portfolio =
            packed([&](kuDemoPacker& p) { replies.packPortfolio(p, QStringLiteral("DEMO"), 0, false); });
    // Two groups, one for each account.
    QCOMPARE(orders.size(), 2);
    QSet<int> acts;
    for (int n = 0; n < 2; ++n) {
        const QString account = koi8(orders.at(n).toMap().value(QStringLiteral("part_id")));
        QVERIFY(account.endsWith(QLatin1String("-DEMO")));
        const QVariantList list = orders.at(n).toMap().value(QStringLiteral("orders")).toList();
        QSet<int> statuses;
        bool activeLimit = false, activeStop = false;
        // Orders are flat, 20 values each: 0 id, 1 date, 3 paper, 4 act, 6 price, 8 status, 11
        // reason, with the stop's condition fields from 12 on.
        for (int i = 0; i + 20 <= list.size(); i += 20) {
            const int status = list.at(i + 8).toInt(), act = list.at(i + 4).toInt();
            const double last = market.lastPrice(list.at(i + 3).toInt());
            statuses.insert(status);
            // Every seeded order is dated before the clock's start.
            QVERIFY(list.at(i + 1).toString() < QLatin1String("2026-12-09"));
            const QString reason = koi8(list.at(i + 11));
            // A reason is given exactly for statuses 5 and 6, refused and cancelled.
            QCOMPARE(reason.isEmpty(), status != 5 && status != 6);
            QVERIFY(!reason.contains(QLatin1Char('?')));
            // The last resting limit order seen must lie more than 4 % from the last price, so the
            // stepped market does not fill it by chance.
            if (status == 1 && (act == 1 || act == 2))
                activeLimit = std::fabs(list.at(i + 6).toDouble() / last - 1) > 0.04;
            // A resting stop has both conditions on and brackets the last price: field 16 below
            // it, field 18 above.
            if (status == 1 && (act == 5 || act == 6))
                activeStop = list.at(i + 12).toInt() && list.at(i + 13).toInt() && list.at(i + 16).toDouble() < last &&
                             list.at(i + 18).toDouble() > last;
        }
        // The set argument makes contains demand all four statuses.
        QVERIFY2(statuses.contains({1, 3, 5, 6}), qPrintable(account));
        QVERIFY2(activeLimit && activeStop, qPrintable(account));

        // Operations in time order, positions as the trades left them, the last balance the money.
        QCOMPARE(koi8(trades.at(n).toMap().value(QStringLiteral("part_id"))), account);
        const QVariantList ops = trades.at(n).toMap().value(QStringLiteral("trades")).toList();
        QString previous;
        QMap<int, int> held;
        // Trades are 11 values each. Date and time join into fixed-width text, so plain text order
        // is time order.
        for (int i = 0; i + 11 <= ops.size(); i += 11) {
            const QString when = ops.at(i + 1).toString() + QLatin1Char(' ') + ops.at(i + 2).toString();
            QVERIFY2(when > previous, qPrintable(when));
            previous = when;
            const int act = ops.at(i + 4).toInt();
            acts.insert(act);
            QVERIFY(ops.at(i + 9).toDouble() > 0);
            QVERIFY(!koi8(ops.at(i + 10)).isEmpty() && !koi8(ops.at(i + 10)).contains(QLatin1Char('?')));
            // Only acts 1 and 2 move the amount held: buys add it, sells take it away.
            if (act == 1 || act == 2)
                held[ops.at(i + 3).toInt()] += (act == 1 ? 1 : -1) * ops.at(i + 5).toInt();
        }
        const QVariantMap money = portfolio.at(n).toMap();
        // Field 9 of the last operation is the balance after it, and it must equal the first value
        // of the money row.
        QCOMPARE(ops.at(ops.size() - 2).toDouble(), money.value(QStringLiteral("money")).toList().at(0).toDouble());
        const QVariantList positions = money.value(QStringLiteral("position")).toList();
        QMap<int, int> positionAmounts;
        for (int i = 0; i + 8 <= positions.size(); i += 8) {
            // Positions are 8 values each: the paper at 0, the amount at 2, the price at 3.
            positionAmounts.insert(positions.at(i).toInt(), positions.at(i + 2).toInt());
            // A future's book value is in price points: the terminal values it by price step.
            const kuDemoInstrument* instrument = market.instrument(positions.at(i).toInt());
            if (instrument && instrument->isDerivative())
                QCOMPARE(positions.at(i + 4).toDouble(), positions.at(i + 2).toInt() * positions.at(i + 3).toDouble());
        }
        // Paper 2 is bought and sold back within the seeded history, so its net of zero has no
        // position row.
        held.remove(2); // a round trip
        QCOMPARE(held, positionAmounts);
    }
    // Across both accounts every act from 1 to 11 appears in the history.
    QCOMPARE(acts, (QSet<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A server started again, with the same seed replaying the same trades, numbers its deals
// above every deal of the run before: the terminal tells trades apart by those numbers.
void tst_DemoServer::dealNumbersGoOnAcrossStarts()
{
    // 240 steps of 250 ms.
    const int steps = 4 * 60; // a minute of market
    // Every instrument's tape is gathered and sorted, so first and last are the run's lowest and
    // highest deal numbers.
    auto deals = [&](qint64 start) {
        kuDemoMarket market(1, start);
        for (int i = 0; i < steps; ++i)
            market.step(250);
        const kuDemoReplies replies(market);
        QVector<qint64> numbers;
        for (const kuDemoInstrument& instrument : market.instruments()) {
            const QVariantList tape = packed([&](kuDemoPacker& p) { replies.packTape(p, instrument.id, 0, false); });
            // The tape has 4 values per deal, the deal number at index 3, 7, 11 and on.
            for (int i = 3; i < tape.size(); i += 4)
                numbers.append(tape.at(i).toLongLong());
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    const QVector<qint64> first = deals(startMs);
    // The second run starts where the first run's clock stopped and replays the same seed.
    const QVector<qint64> second = deals(startMs + steps * 250);
    QVERIFY(first.size() > 100 && second.size() > 100);
    // No deal number appears twice within one run.
    QVERIFY(std::adjacent_find(first.begin(), first.end()) == first.end());
    QVERIFY2(first.constLast() < second.constFirst(),
             qPrintable(QStringLiteral("%1 >= %2").arg(first.constLast()).arg(second.constFirst())));
    // Exact as the terminal's JSON numbers hold them.
    QVERIFY(second.constLast() < (qint64(1) << 53));
}

// The money row adds the server's profit to the change of the rows of shares and bonds: the
// profit is the result of the day's closed trades, plus the running result of futures, whose
// rows add nothing. It starts afresh each day.
void tst_DemoServer::dayResultIsTheClosedTrades()
{
    kuDemoMarket market(42, startMs);
    market.addUser(QStringLiteral("DEMO"));
    const kuDemoReplies replies(market);
    const QString stock = QStringLiteral("Фондовый-DEMO"), futures = QStringLiteral("Срочный-DEMO");
    auto account = [&](int n) {
        return packed([&](kuDemoPacker& p) { replies.packPortfolio(p, QStringLiteral("DEMO"), 0, false); })
                .at(n)
                .toMap();
    };
    // Field 4 of the money row is the profit.
    auto profit = [&](int n) { return account(n).value(QStringLiteral("money")).toList().at(4).toDouble(); };
    // (amount, price) of each position; the running result of the account's futures.
    auto positions = [&](int n) {
        // Keyed by paper, the amount and the average price of each position.
        QMap<int, QPair<int, double>> held;
        const QVariantList list = account(n).value(QStringLiteral("position")).toList();
        for (int i = 0; i + 8 <= list.size(); i += 8)
            held.insert(list.at(i).toInt(), {list.at(i + 2).toInt(), list.at(i + 3).toDouble()});
        return held;
    };
    // For each derivative, the value of field 7 less the value of the position's price, times the
    // amount. This is summed over the account.
    auto futuresResult = [&](int n) {
        double sum = 0;
        const QVariantList list = account(n).value(QStringLiteral("position")).toList();
        for (int i = 0; i + 8 <= list.size(); i += 8) {
            const kuDemoInstrument* instrument = market.instrument(list.at(i).toInt());
            if (instrument->isDerivative())
                sum += (instrument->value(list.at(i + 7).toDouble()) - instrument->value(list.at(i + 3).toDouble())) *
                       list.at(i + 2).toInt();
        }
        return sum;
    };
    // Returns the fill price, or −1 unless the order filled at once with status 3.
    auto marketOrder = [&](const QString& name, int paperId, int action, int amount) {
        kuDemoOrderRequest r = limitOrder(name, paperId, action, amount, 0);
        r.isMarket = 1;
        const int id = market.orderRequest(QStringLiteral("DEMO"), r);
        return market.order(id) && market.order(id)->status == 3 ? market.order(id)->price : -1.0;
    };
    // 0.006 is just above half of 0.01, enough for sums rounded to two decimals.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 0.006; };

    // Nothing closed yet: the stock account's positions are only in their rows.
    QCOMPARE(profit(0), 0.0);
    // The seeded futures are already in profit or loss, and that running result alone makes the
    // futures profit.
    QVERIFY(futuresResult(1) != 0);
    QVERIFY(near(profit(1), futuresResult(1)));

    // A round trip and part of an old position closed: the profit is what they made.
    const double bought = marketOrder(stock, 2, 1, 100);
    QVERIFY(bought > 0);
    // A last price 0.5 above the buy lets the sale fill higher than the buy.
    market.setLastPrice(2, bought + 0.5);
    const double sold = marketOrder(stock, 2, -1, 100);
    QVERIFY(sold > bought);
    // The stock account's position in paper 1 before part of it is sold.
    const QPair<int, double> held = positions(0).value(1);
    const double soldPart = marketOrder(stock, 1, -1, 30);
    QVERIFY(soldPart > 0);
    QVERIFY(!positions(0).contains(2));
    QCOMPARE(positions(0).value(1), qMakePair(held.first - 30, held.second));
    // For example, bought at 100.00 and sold at 100.50 gives 0.50 × 100 = 50. To that is added
    // what the 30 sold pieces made over the position's average price.
    const double stockResult = (sold - bought) * 100 + (soldPart - held.second) * 30;
    QVERIFY2(near(profit(0), stockResult), qPrintable(QStringLiteral("%1 != %2").arg(profit(0)).arg(stockResult)));

    // One of two futures closed: its result is paid and counted, the other one still runs.
    const QPair<int, double> future = positions(1).value(22);
    // The futures account holds two contracts of paper 22 from the seeded history.
    QCOMPARE(future.first, 2);
    const double closed = marketOrder(futures, 22, -1, 1);
    QVERIFY(closed > 0);
    const kuDemoInstrument* info = market.instrument(22);
    // One contract closed: its value at the fill less its value at the position's price.
    const double futureResult = info->value(closed) - info->value(future.second);
    QCOMPARE(positions(1).value(22), qMakePair(1, future.second));
    QVERIFY2(near(profit(1), futureResult + futuresResult(1)),
             qPrintable(QStringLiteral("%1 != %2").arg(profit(1)).arg(futureResult + futuresResult(1))));

    // A new day starts with nothing closed.
    market.step(13 * 3600 * 1000);
    // 13 hours from the start cross the server's midnight, and the stock profit drops back to
    // zero.
    QCOMPARE(profit(0), 0.0);
    QVERIFY(near(profit(1), futuresResult(1)));
}

void tst_DemoServer::bookShowsRestingOrders()
{
    kuDemoMarket market(42, startMs);
    market.addUser(QStringLiteral("DEMO"));
    market.addUser(QStringLiteral("OTHER"));
    const kuDemoReplies replies(market);
    auto book = [&] { return packed([&](kuDemoPacker& p) { replies.packOrderBook(p, 1, false); }); };
    // Book levels are 4 values each: the action (1 offer, 2 bid), the amount in lots, the price,
    // and one more. Amounts at equal prices are summed.
    auto amountAt = [&](int action, double price) {
        const QVariantList levels = book();
        int amount = 0;
        for (int i = 0; i + 4 <= levels.size(); i += 4) {
            if (levels.at(i).toInt() == action && qFuzzyCompare(levels.at(i + 2).toDouble(), price))
                amount += levels.at(i + 1).toInt();
        }
        return amount;
    };
    const QVariantList levels = book();
    // 25 levels on each side, 4 values each.
    QCOMPARE(levels.size(), 2 * 25 * 4);
    for (int i = 4; i < levels.size(); i += 4) {
        QVERIFY(levels.at(i + 2).toDouble() < levels.at(i - 2).toDouble());
        // Prices fall from the top of the book to its bottom, and the action never goes back from
        // 2 to 1.
        QVERIFY(levels.at(i).toInt() >= levels.at(i - 4).toInt()); // offers, then bids
    }

    // One user's buy at a bid level adds to it; another user's sell far out makes a level of its own.
    const double bid = std::round((market.bestBid(1) - 0.03) * 100) / 100;
    // 0.40 above the best offer, rounded to two decimals, beyond the levels already there.
    const double far = std::round((market.bestAsk(1) + 0.40) * 100) / 100;
    const int before = amountAt(2, bid);
    const quint64 since = market.stamp();
    const int buy =
            market.orderRequest(QStringLiteral("DEMO"), limitOrder(QStringLiteral("Фондовый-DEMO"), 1, 1, 30, bid));
    const int sell =
            market.orderRequest(QStringLiteral("OTHER"), limitOrder(QStringLiteral("Фондовый-OTHER"), 1, -1, 20, far));
    QCOMPARE(market.order(buy)->status, 1);
    QCOMPARE(market.order(sell)->status, 1);
    // The book counts lots: 30 pieces of paper 1 at a lot of 10 add 3.
    QCOMPARE(amountAt(2, bid), before + 3);
    // 20 pieces are 2 lots, at a price no level held before.
    QCOMPARE(amountAt(1, far), 2);
    // The far sell adds one level beyond the 25 per side, so the book grows by one level.
    QCOMPARE(book().size(), (2 * 25 + 1) * 4);
    // Pollers of the book hear of it without a market step.
    const QVariantList update = packed([&](kuDemoPacker& p) { replies.packMarketUpdates(p, {{10, 1}}, since); });
    // Kind 10 is the book's update.
    QCOMPARE(update.value(0).toList().value(0).toInt(), 10);

    kuDemoOrderRequest cancel;
    cancel.code = 1003;
    cancel.orderId = buy;
    // A cancel answers with the order's id.
    QCOMPARE(market.orderRequest(QStringLiteral("DEMO"), cancel), buy);
    QCOMPARE(amountAt(2, bid), before);
}

void tst_DemoServer::largeOrderFillsPartly()
{
    kuDemoMarket market(42, startMs);
    market.addUser(QStringLiteral("DEMO"));
    const QString stock = QStringLiteral("Фондовый-DEMO");
    const kuDemoReplies replies(market);
    // Offers run down to the best, bids from the best down.
    auto bestLots = [&](int action) {
        const QVariantList levels = packed([&](kuDemoPacker& p) { replies.packOrderBook(p, 1, false); });
        int lots = 0;
        for (int i = 0; i + 4 <= levels.size(); i += 4) {
            // Offers run from the highest price down, so for offers the last one seen, the best,
            // wins. For bids the first one, the best, is kept.
            if (levels.at(i).toInt() == action && (action == 1 || lots == 0))
                lots = levels.at(i + 1).toInt();
        }
        return lots;
    };
    const quint64 since = market.stamp();
    const double ask = market.bestAsk(1);
    // The best offer's lots times paper 1's lot of 10 give the pieces it holds.
    const int level = bestLots(1) * 10;
    // 30 pieces more than the best offer holds, at its price. With 5 lots on the offer, 50 fill
    // and 30 rest with status 2.
    const int id = market.orderRequest(QStringLiteral("DEMO"), limitOrder(stock, 1, 1, level + 30, ask));
    QCOMPARE(market.order(id)->status, 2);
    QCOMPARE(market.order(id)->filled, level);
    // The rest waits in the book at its price, above what is left of the offers.
    const QVariantList levels = packed([&](kuDemoPacker& p) { replies.packOrderBook(p, 1, false); });
    for (int i = 0; i + 4 <= levels.size(); i += 4) {
        if (levels.at(i).toInt() == 1)
            QVERIFY(levels.at(i + 2).toDouble() > ask);
        else if (qFuzzyCompare(levels.at(i + 2).toDouble(), ask))
            QCOMPARE(levels.at(i + 1).toInt(), 3);
    }
    // It waits for the next seller, then fills at its price.
    market.step(1500);
    // 1.5 s of market bring no seller, and the order stays partly filled.
    QCOMPARE(market.order(id)->status, 2);
    market.step(600);
    // A last price under the ask brings a seller, and the rest fills at the order's price.
    market.setLastPrice(1, ask - 0.01);
    QCOMPARE(market.order(id)->status, 3);

    // Two trades for the order, both polled; a cancel after a partial fill closes it as partly filled.
    const int second = market.orderRequest(QStringLiteral("DEMO"),
                                           limitOrder(stock, 1, -1, bestLots(2) * 10 + 10, market.bestBid(1)));
    // 10 pieces more than the best bid holds, so this sale fills partly too.
    QCOMPARE(market.order(second)->status, 2);
    kuDemoOrderRequest cancel;
    cancel.code = 1003;
    cancel.orderId = second;
    QCOMPARE(market.orderRequest(QStringLiteral("DEMO"), cancel), second);
    // Status 4: cancelled after part of the order had filled.
    QCOMPARE(market.order(second)->status, 4);
    QVERIFY(!market.order(second)->reason.isEmpty());
    const QVariantList trades =
            packed([&](kuDemoPacker& p) { replies.packTrades(p, QStringLiteral("DEMO"), since, true); });
    // Entry 1 holds the trades this case expects: the two fills of the buy and the partial fill of
    // the sale, 11 values each.
    const QVariantList fills = trades.at(1).toMap().value(QStringLiteral("trades")).toList();
    QCOMPARE(fills.size(), 3 * 11);
    // The buy's two fills make up its whole amount.
    QCOMPARE(fills.at(5).toInt() + fills.at(11 + 5).toInt(), level + 30);
    QVERIFY(fills.at(11 + 6).toDouble() <= ask);
    // The second fill's text ends with the buy's order id.
    QVERIFY(koi8(fills.at(11 + 10)).endsWith(QString::number(id)));
}

void tst_DemoServer::pluginListAndReport()
{
    const QString session = logIn();
    const QVariantList plugins =
            get(QStringLiteral("kuGetPluginList?ID=%1&OS=windowsXP&ARCH=x86&V=10603000").arg(session)).value().toList();
    // Two plugins, 7 values each: a 64-character guid, a name, a positive number at 3 and a name
    // starting "ku_" at 6.
    QCOMPARE(plugins.size(), 2 * 7);
    QSet<QByteArray> guids;
    for (int i = 0; i < plugins.size(); i += 7) {
        const QByteArray guid = plugins.at(i).toByteArray();
        QCOMPARE(guid.size(), 64);
        guids.insert(guid);
        QVERIFY(!koi8(plugins.at(i + 1)).isEmpty() && !koi8(plugins.at(i + 1)).contains(QLatin1Char('?')));
        QVERIFY(plugins.at(i + 3).toLongLong() > 0);
        QVERIFY(plugins.at(i + 6).toByteArray().startsWith("ku_"));
    }
    QCOMPARE(guids.size(), 2);

    // The report lists the account's trades of the period.
    const QString stock = accountHash(QStringLiteral("Фондовый-DEMO"));
    get(QStringLiteral("kuOrderManager?ID=%1&TYPE=1001&ACC=%2&PID=1&ACT=1&QUANT=10&IM=1&PRICE=0.000000&TIME=1&EF=0")
                .arg(session, stock));
    // The dates come in two forms, year first and day first, and the server takes both.
    const QString report = QStringLiteral("kuGetReportData?ID=%1&TYPE=1&SDATE=%2&EDATE=%3&ACC=%4");
    // The clock's own day has one row of 11 values: the market buy just made.
    QCOMPARE(get(report.arg(session, QStringLiteral("2026-12-09"), QStringLiteral("2026-12-09"), stock))
                     .value()
                     .toList()
                     .size(),
             11);
    // Earlier days hold the account's history, each row of its period.
    const QVariantList week =
            get(report.arg(session, QStringLiteral("01.12.2026"), QStringLiteral("08.12.2026"), stock))
                    .value()
                    .toList();
    // At least five rows, all of them inside the period asked for.
    QVERIFY(week.size() >= 5 * 11);
    QCOMPARE(week.size() % 11, 0);
    for (int i = 0; i < week.size(); i += 11) {
        const QString day = week.at(i + 1).toString();
        QVERIFY2(day >= QLatin1String("2026-12-01") && day <= QLatin1String("2026-12-08"), qPrintable(day));
    }
    // A period before the seeded history gives an empty list.
    QCOMPARE(get(report.arg(session, QStringLiteral("01.11.2026"), QStringLiteral("20.11.2026"), stock))
                     .value()
                     .toList()
                     .size(),
             0);
    // The hash of an empty name matches no account, so the answer is code 12.
    QCOMPARE(errorCode(get(report.arg(session, QStringLiteral("2026-12-09"), QStringLiteral("2026-12-09"),
                                      accountHash(QString())))
                               .value()),
             12);
}

void tst_DemoServer::subscriptionsReachMarketPoll()
{
    const QString session = logIn();
    // Nothing is subscribed yet, so the market poll is empty.
    QCOMPARE(poll(session, "kuMarketDataUpdate"), QVariantList());

    // Each request below also subscribes the session to its stream: the book of paper 2, quotes of
    // 3, tape of 4, candles of 5, last price of 6.
    const QVariantList book = get(QStringLiteral("kuGetOrderBook?ID=%1&PID=2").arg(session)).value().toList();
    QCOMPARE(book.size(), 2 * kuDemoMarket::bookDepth * 4);
    QCOMPARE(book.at(0).toInt(), 1); // offers first
    QCOMPARE(book.constLast().toDouble(), 0.0);
    const QVariantList quote = get(QStringLiteral("kuGetQuotes?ID=%1&PID=3").arg(session)).value().toList();
    QCOMPARE(quote.size(), 18);
    QCOMPARE(quote.at(0).toInt(), 3);
    QVERIFY(quote.at(1).toDouble() < quote.at(3).toDouble());
    QCOMPARE(get(QStringLiteral("kuLastTrades?ID=%1&PID=4").arg(session)).status, 200);
    // SD, ED and SDD of 0 ask for no candles, but the request still subscribes.
    QCOMPARE(get(QStringLiteral("kuGetCandles?ID=%1&PID=5&SD=0&ED=0&SDD=0&TYPE=1").arg(session)).value().toList(),
             QVariantList());
    QCOMPARE(get(QStringLiteral("kuLastPrice?ID=%1&PID=6").arg(session)).status, 200);

    // A minute and a half of market: every stream has news.
    for (int i = 0; i < 360; ++i)
        m_server->step(250);
    // Groups the entries by kind, the first value of each.
    QMap<int, QVariantList> kinds;
    for (const QVariant& entry : poll(session, "kuMarketDataUpdate")) {
        const QVariantList e = entry.toList();
        kinds[e.value(0).toInt()].append(QVariant(e));
    }
    // Only the five subscribed kinds appear.
    QCOMPARE(kinds.keys(), (QList<int>{1, 7, 10, 13, 14}));
    // A stream's changes are merged: one book entry, however many steps moved it.
    QCOMPARE(kinds.value(10).size(), 1);
    const QVariantList bookUpdate = kinds.value(10).at(0).toList();
    QCOMPARE(bookUpdate.at(1).toInt(), 2);
    QCOMPARE((bookUpdate.size() - 2) % 4, 0);
    const QVariantList quoteUpdate = kinds.value(1).at(0).toList();
    // 20 values: the kind, the paper, and the 18 of a quote.
    QCOMPARE(quoteUpdate.size(), 20);
    QCOMPARE(quoteUpdate.at(1).toInt(), 3);
    QCOMPARE(quoteUpdate.at(2).toInt(), 3);
    const QVariantList tape = kinds.value(13).at(0).toList();
    QCOMPARE(tape.at(1).toInt(), 4);
    QVERIFY(tape.size() > 2 && (tape.size() - 2) % 4 == 0);
    QVERIFY(tape.at(5).toLongLong() > (qint64(1) << 31)); // deal numbers need 64 bits
    // Closed minutes come as update type 1, the forming one as type 2.
    QSet<int> candleTypes;
    // Candle entries are kind, paper and type, then 7-value candles from index 3, all of paper 5.
    for (const QVariant& e : kinds.value(7)) {
        QCOMPARE(e.toList().at(1).toInt(), 5);
        QCOMPARE((e.toList().size() - 3) % 7, 0);
        candleTypes.insert(e.toList().at(2).toInt());
    }
    // Both closed minutes (type 1) and the forming one (type 2) arrive.
    QCOMPARE(candleTypes, (QSet<int>{1, 2}));
    const QVariantList prices = kinds.value(14).at(0).toList();
    // The last price entry is just kind, paper and price.
    QCOMPARE(prices, (QVariantList{14, 6, m_server->market().lastPrice(6)}));

    // Nothing new without a step; nothing of a stream after its unsubscribe.
    QCOMPARE(poll(session, "kuMarketDataUpdate"), QVariantList());
    for (int pid : {2, 3, 4, 5, 6}) {
        // Unsubscribes each paper from the kind it was subscribed to above.
        const int kind = pid == 2 ? 10 : pid == 3 ? 1 : pid == 4 ? 13 : pid == 5 ? 7 : 14;
        QCOMPARE(get(QStringLiteral("kuUnsubscribe?ID=%1&WT=%2&PID=%3").arg(session).arg(kind).arg(pid)).status, 200);
    }
    for (int i = 0; i < 40; ++i)
        m_server->step(250);
    QCOMPARE(poll(session, "kuMarketDataUpdate"), QVariantList());
    // The server's request log keeps the path with its fixed prefix and the query as sent.
    QVERIFY(m_server->requests().contains(
            QStringLiteral("/Brenholt/vlmV1.6/kuUnsubscribe?ID=%1&WT=10&PID=2").arg(session)));
}

void tst_DemoServer::limitOrderFillsWhenMarketCrosses()
{
    const QString session = logIn();
    // kuGetUpdates is the account poll, empty before anything happens.
    QCOMPARE(poll(session, "kuGetUpdates"), QVariantList());
    const QVariantList orders = get(QStringLiteral("kuGetOrders?ID=") + session).value().toList();
    QCOMPARE(orders.size(), 2);
    QCOMPARE(koi8(orders.at(0).toMap().value(QStringLiteral("part_id"))), QStringLiteral("Фондовый-DEMO"));
    QCOMPARE(get(QStringLiteral("kuGetTrades?ID=") + session).value().toList().size(), 2);
    const QVariantList portfolio = get(QStringLiteral("kuGetPortfolio?ID=") + session).value().toList();
    QCOMPARE(portfolio.size(), 2);
    const QVariantMap stockBefore = portfolio.at(0).toMap();
    // The money row has 6 values, the margin row 3, and positions 8 values each.
    QCOMPARE(stockBefore.value(QStringLiteral("money")).toList().size(), 6);
    QCOMPARE(stockBefore.value(QStringLiteral("margin")).toList().size(), 3);
    QCOMPARE(stockBefore.value(QStringLiteral("position")).toList().size() % 8, 0);
    const QVariantList positionsBefore = stockBefore.value(QStringLiteral("position")).toList();
    QCOMPARE(positionsBefore.at(0).toInt(), 1);
    const int heldBefore = positionsBefore.at(2).toInt();
    const double moneyBefore = stockBefore.value(QStringLiteral("money")).toList().at(0).toDouble();

    // Buy 10 VLMR ten steps under the market.
    const double price = std::round((m_server->market().lastPrice(1) - 0.10) * 100) / 100;
    // Ten hundredths under the last price, rounded to two decimals. IM=0 makes it a limit order
    // and TIME=1 sets its limitation.
    const QString url =
            QStringLiteral("kuOrderManager?ID=%1&TYPE=1001&ACC=%2&PID=1&ACT=1&QUANT=10&IM=0&PRICE=%3&TIME=1&EF=0")
                    .arg(session, accountHash(QStringLiteral("Фондовый-DEMO")), QString::number(price, 'f', 6));
    const QVariantList placed = get(url).value().toList();
    QCOMPARE(placed.size(), 1);
    const int orderId = placed.at(0).toInt();
    QVERIFY(m_server->requests().contains(QStringLiteral("/Brenholt/vlmV1.6/") + url));

    // Keeps the last entry of the kind, the values after the kind.
    auto updatesOf = [&](int kind) {
        QVariantList found;
        for (const QVariant& e : poll(session, "kuGetUpdates")) {
            if (e.toList().value(0).toInt() == kind)
                found = e.toList().mid(1);
        }
        return found;
    };
    // Kind 82 carries orders: the accepted order, as a group of 20 values.
    const QVariantList accepted = updatesOf(82);
    QCOMPARE(accepted.size(), 1);
    const QVariantList order = accepted.at(0).toMap().value(QStringLiteral("orders")).toList();
    QCOMPARE(order.size(), 20);
    QCOMPARE(order.at(0).toInt(), orderId);
    // The date and time are those of the start, since the fixed clock has not moved.
    QCOMPARE(order.at(1).toString(), QStringLiteral("2026-12-09"));
    QCOMPARE(order.at(2).toString(), QStringLiteral("12:00:00"));
    QCOMPARE(order.at(3).toInt(), 1);
    QCOMPARE(order.at(4).toInt(), 1);
    QCOMPARE(order.at(5).toInt(), 10);
    QCOMPARE(order.at(6).toDouble(), price);
    QCOMPARE(order.at(8).toInt(), 1); // accepted, resting

    // The market comes down to the order: the best offer meets its price.
    m_server->market().setLastPrice(1, price - 0.01);
    // One step under the order's price the best offer meets it, and the fill happens without a
    // step.
    QVariantList updates = poll(session, "kuGetUpdates");
    QMap<int, QVariantList> kinds;
    for (const QVariant& e : updates)
        kinds.insert(e.toList().value(0).toInt(), e.toList().mid(1));
    // A fill brings three kinds: 80 the portfolio, 82 the orders, 83 the trades.
    QCOMPARE(kinds.keys(), (QList<int>{80, 82, 83}));
    QCOMPARE(kinds.value(82).at(0).toMap().value(QStringLiteral("orders")).toList().at(8).toInt(), 3);
    const QVariantMap tradeGroup = kinds.value(83).at(0).toMap();
    QCOMPARE(koi8(tradeGroup.value(QStringLiteral("part_id"))), QStringLiteral("Фондовый-DEMO"));
    const QVariantList trade = tradeGroup.value(QStringLiteral("trades")).toList();
    QCOMPARE(trade.size(), 11);
    QCOMPARE(trade.at(3).toInt(), 1);
    QCOMPARE(trade.at(4).toInt(), 1);
    QCOMPARE(trade.at(5).toInt(), 10);
    QCOMPARE(trade.at(6).toDouble(), price);
    // Field 7 of a trade is its value, price times amount.
    QCOMPARE(trade.at(7).toDouble(), price * 10);
    QVERIFY(koi8(trade.at(10)).contains(QString::number(orderId)));
    QVERIFY(!koi8(trade.at(10)).contains(QLatin1Char('?')));
    const QVariantMap stockAfter = kinds.value(80).at(0).toMap();
    QCOMPARE(stockAfter.value(QStringLiteral("position")).toList().at(2).toInt(), heldBefore + 10);
    const double comiss = trade.at(8).toDouble();
    // Money after = money before − price × 10 − commission. With 1000.00 before, a price of 50.00
    // and a commission of 0.25, 499.75 is left.
    QCOMPARE(stockAfter.value(QStringLiteral("money")).toList().at(0).toDouble(), moneyBefore - price * 10 - comiss);
    // Field 9 of the trade is the same balance after it.
    QCOMPARE(trade.at(9).toDouble(), moneyBefore - price * 10 - comiss);

    // The orders snapshot now holds the filled order.
    const QVariantList after =
            get(QStringLiteral("kuGetOrders?ID=") + session).value().toList().at(0).toMap().value("orders").toList();
    // Order groups list 20 values per order. The loop finds the new order by its id in the stock
    // account's group.
    int status = -1;
    for (int i = 0; i + 20 <= after.size(); i += 20) {
        if (after.at(i).toInt() == orderId)
            status = after.at(i + 8).toInt();
    }
    QCOMPARE(status, 3);
}

void tst_DemoServer::marketStopAndCancel()
{
    const QString session = logIn();
    get(QStringLiteral("kuGetOrders?ID=") + session);
    // Drains the updates so far, so the poll at the end holds only this case's changes.
    poll(session, "kuGetUpdates");
    const QString stock = accountHash(QStringLiteral("Фондовый-DEMO"));
    kuDemoMarket& market = m_server->market();
    // −1 when the market knows no such order.
    auto statusOf = [&](int id) { return market.order(id) ? market.order(id)->status : -1; };
    auto send = [&](const QString& query) {
        return get(QStringLiteral("kuOrderManager?ID=%1&%2").arg(session, query)).value();
    };

    // A market buy fills at once at the best offer.
    const double ask = market.bestAsk(3);
    const int bought =
            send(QStringLiteral("TYPE=1001&ACC=%1&PID=3&ACT=1&QUANT=2&IM=1&PRICE=0.000000&TIME=1&EF=0").arg(stock))
                    .toList()
                    .value(0)
                    .toInt();
    // Type 1 marks a market order.
    QCOMPARE(statusOf(bought), 3);
    QCOMPARE(market.order(bought)->type, 1);

    // Refusals still make an order, rejected with a reason.
    const int illiquid =
            send(QStringLiteral("TYPE=1001&ACC=%1&PID=12&ACT=1&QUANT=1&IM=1&PRICE=0.000000&TIME=1&EF=0").arg(stock))
                    .toList()
                    .value(0)
                    .toInt();
    // A refused order still gets an id, status 5 and a reason.
    QCOMPARE(statusOf(illiquid), 5);
    QVERIFY(!market.order(illiquid)->reason.isEmpty());
    // 5 pieces are no whole lot of paper 1, whose lot is 10.
    const int wrongLot =
            send(QStringLiteral("TYPE=1001&ACC=%1&PID=1&ACT=1&QUANT=5&IM=0&PRICE=100.000000&TIME=1&EF=0").arg(stock))
                    .toList()
                    .value(0)
                    .toInt();
    QCOMPARE(statusOf(wrongLot), 5);
    const int otherExchange =
            send(QStringLiteral("TYPE=1001&ACC=%1&PID=22&ACT=1&QUANT=1&IM=1&PRICE=0.000000&TIME=1&EF=0").arg(stock))
                    .toList()
                    .value(0)
                    .toInt();
    // Paper 22 from the stock account is refused the same way.
    QCOMPARE(statusOf(otherExchange), 5);

    // A stop sell on the first condition: when the price falls to 95 % a market sell goes out.
    const double trigger = std::round(market.lastPrice(3) * 0.95 / 0.5) * 0.5;
    // FC=1 turns the first condition on with trigger P1 and M1=1, a market order; SC=0 leaves the
    // second off. The trigger is 95 % of the last price on the 0.5 step: 201.30 × 0.95 = 191.235,
    // / 0.5 = 382.47, rounded to 382, gives 191.0.
    const int stop = send(QStringLiteral("TYPE=1010&ACC=%1&PID=3&ACT=-1&QUANT=2&FC=1&P1=%2&P2=0.000000&M1=1&SC=0&P3=0."
                                         "000000&P4=0.000000&M2=0&EF=0")
                                  .arg(stock, QString::number(trigger, 'f', 6)))
                             .toList()
                             .value(0)
                             .toInt();
    QCOMPARE(statusOf(stop), 1);
    // A stop sell is act 6.
    QCOMPARE(market.order(stop)->act, 6);
    // Half a step above the trigger does not fire it.
    market.setLastPrice(3, trigger + 0.5);
    QCOMPARE(statusOf(stop), 1);
    market.setLastPrice(3, trigger);
    QCOMPARE(statusOf(stop), 3);
    // The order a stop places takes the next id.
    const int child = stop + 1;
    // The placed order is a plain sell, act 2, filled at once.
    QCOMPARE(market.order(child)->act, 2);
    QCOMPARE(statusOf(child), 3);
    // The stop's reason names the order it placed.
    QVERIFY(market.order(stop)->reason.contains(QString::number(child)));
    QVERIFY(!market.order(stop)->reason.contains(QLatin1Char('?')));

    // A resting sell far above the market: change it, cancel it, cancel it again.
    const double far = std::round(market.lastPrice(1) * 1.5 * 100) / 100;
    // TIME=2 gives the order limitation 1.
    const int resting = send(QStringLiteral("TYPE=1001&ACC=%1&PID=1&ACT=-1&QUANT=10&IM=0&PRICE=%2&TIME=2&EF=0")
                                     .arg(stock, QString::number(far, 'f', 6)))
                                .toList()
                                .value(0)
                                .toInt();
    QCOMPARE(statusOf(resting), 1);
    QCOMPARE(market.order(resting)->limitation, 1);
    // 1002 changes the order named by OID: here 20 pieces one unit higher.
    const QVariant changed =
            send(QStringLiteral("TYPE=1002&ACC=%1&PID=1&ACT=-1&QUANT=20&IM=0&PRICE=%2&TIME=1&EF=0&OID=%3")
                         .arg(stock, QString::number(far + 1, 'f', 6))
                         .arg(resting));
    QCOMPARE(changed.toList().value(0).toInt(), resting);
    QCOMPARE(market.order(resting)->amount, 20);
    QCOMPARE(market.order(resting)->price, far + 1);
    // A change the market refuses leaves the order as it was.
    QCOMPARE(errorCode(send(QStringLiteral("TYPE=1002&ACC=%1&PID=1&ACT=-1&QUANT=5&IM=0&PRICE=%2&TIME=1&EF=0&OID=%3")
                                    .arg(stock, QString::number(far, 'f', 6))
                                    .arg(resting))),
             3);
    // A change to 5 pieces is off the lot, so code 3 is answered and the order keeps 20.
    QCOMPARE(market.order(resting)->amount, 20);
    QCOMPARE(statusOf(resting), 1);
    // 1012 cancels stops only. Sent for a plain order it is refused with 3.
    QCOMPARE(send(QStringLiteral("TYPE=1012&OID=%1").arg(resting)).toMap().value(QStringLiteral("error_code")).toInt(),
             3);
    QCOMPARE(send(QStringLiteral("TYPE=1003&OID=%1").arg(resting)).toList().value(0).toInt(), resting);
    QCOMPARE(statusOf(resting), 6);
    // A second cancel finds the order no longer active.
    QCOMPARE(errorCode(send(QStringLiteral("TYPE=1003&OID=%1").arg(resting))), kuDemoMarket::inactiveOrderCode);

    // Every change reached the orders poll; the market buy is priced at the offer.
    QSet<int> seen;
    for (const QVariant& e : poll(session, "kuGetUpdates")) {
        if (e.toList().value(0).toInt() != 82)
            continue;
        const QVariantList list = e.toList().at(1).toMap().value(QStringLiteral("orders")).toList();
        for (int i = 0; i + 20 <= list.size(); i += 20)
            seen.insert(list.at(i).toInt());
    }
    // The placed stop order appears among them, though nothing sent it by HTTP.
    QCOMPARE(seen, (QSet<int>{bought, illiquid, wrongLot, otherExchange, stop, child, resting}));
    // The market buy filled at the best offer read before it was sent.
    QCOMPARE(market.order(bought)->price, ask);
}

void tst_DemoServer::firedStopIsChecked_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("paperId");
    QTest::addColumn<bool>("beyondMoney");
    QTest::addColumn<bool>("market");
    QTest::addColumn<bool>("offGrid");
    QTest::addColumn<QString>("refusal");
    const QString stock = QStringLiteral("Фондовый-DEMO"), futures = QStringLiteral("Срочный-DEMO");
    const QString noMoney = QStringLiteral("Недостаточно средств");
    QTest::newRow("a share's market buy within the money") << stock << 3 << false << true << false << QString();
    QTest::newRow("a share's limit buy within the money") << stock << 1 << false << false << false << QString();
    QTest::newRow("a share's market buy beyond the money") << stock << 3 << true << true << false << noMoney;
    QTest::newRow("a share's limit buy beyond the money") << stock << 1 << true << false << false << noMoney;
    QTest::newRow("a future's buy beyond the guarantee") << futures << 22 << true << true << false << noMoney;
    // Half a price step off the grid, on paper 3 whose step is 0.5.
    QTest::newRow("a limit off the price step")
            << stock << 3 << false << false << true << QStringLiteral("Цена не кратна шагу цены (0.5)");
}

// A stop fires at once; the order it places is checked as any order is when it goes out.
void tst_DemoServer::firedStopIsChecked()
{
    QFETCH(QString, account);
    QFETCH(int, paperId);
    QFETCH(bool, beyondMoney);
    QFETCH(bool, market);
    QFETCH(bool, offGrid);
    QFETCH(QString, refusal);
    kuDemoMarket m(42, startMs);
    m.addUser(QStringLiteral("DEMO"));
    const kuDemoInstrument& info = *m.instrument(paperId);
    const double ask = m.bestAsk(paperId);
    // Twice the account's money at the offer, or its guarantee.
    const double perLot = info.value(ask) * info.lot * (info.isDerivative() ? 0.1 : 1.0);
    // Lots enough to cost at least 2,000,000 at perLot, rounded up. Otherwise one lot.
    const int lots = beyondMoney ? int(std::ceil(2e6 / perLot)) : 1;
    kuDemoOrderRequest r;
    r.code = 1010;
    r.account = account;
    r.paperId = paperId;
    r.action = 1;
    r.amount = lots * info.lot;
    r.fcond = 1;
    // The condition price is ten steps above the best offer.
    r.ifPrice1 = ask + 10 * info.step;
    r.isMarket1 = market ? 1 : 0;
    // A limit one step above the offer, or half a step off the grid to be refused.
    r.stopPrice1 = market ? 0.0 : ask + (offGrid ? info.step / 2 : info.step);
    const int stop = m.orderRequest(QStringLiteral("DEMO"), r);
    QVERIFY(stop > 0);
    const int child = stop + 1;
    QVERIFY(m.order(child));
    QCOMPARE(m.order(child)->act, 1);
    QCOMPARE(m.order(child)->amount, r.amount);
    // An empty refusal means the placed order went out: the stop is filled with status 3 and names
    // the order in its reason.
    if (refusal.isEmpty()) {
        QCOMPARE(m.order(stop)->status, 3);
        QCOMPARE(m.order(stop)->reason, QStringLiteral("Условие 1 выполнено, выставлено поручение %1").arg(child));
        QVERIFY(m.order(child)->status != 5);
        return;
    }
    // Refused: nothing bought, and the stop says why.
    QCOMPARE(m.order(stop)->status, 5);
    // Refused: the stop itself takes status 5, and its reason names the placed order and why it
    // was refused.
    QCOMPARE(m.order(stop)->reason,
             QStringLiteral("Условие 1 выполнено, поручение %1 отклонено: %2").arg(child).arg(refusal));
    QCOMPARE(m.order(child)->status, 5);
    QCOMPARE(m.order(child)->reason, refusal);
    QCOMPARE(m.order(child)->filled, 0);
}

// Selling what the account holds needs no money, even when its free money is gone.
void tst_DemoServer::salesOfWhatIsHeld()
{
    kuDemoMarket m(42, startMs);
    m.addUser(QStringLiteral("DEMO"));
    const QString stock = QStringLiteral("Фондовый-DEMO"), futures = QStringLiteral("Срочный-DEMO");
    const kuDemoReplies replies(m);
    auto freeMoney = [&](int n) {
        const QVariantList accounts =
                packed([&](kuDemoPacker& p) { replies.packPortfolio(p, QStringLiteral("DEMO"), 0, false); });
        // Field 2 of the money row is the free money.
        return accounts.at(n).toMap().value(QStringLiteral("money")).toList().at(2).toDouble();
    };
    auto order = [&](const QString& account, int paperId, int action, int amount, double price) {
        kuDemoOrderRequest r = limitOrder(account, paperId, action, amount, price);
        // A price of 0 makes the order a market one.
        r.isMarket = price > 0 ? 0 : 1;
        const int id = m.orderRequest(QStringLiteral("DEMO"), r);
        // A default Order when the market knows no such id.
        return m.order(id) ? *m.order(id) : kuDemoMarket::Order();
    };
    const QString noMoney = QStringLiteral("Недостаточно средств");

    // A market buy larger than the best offer rests partly filled, blocking money at the offer;
    // the offer rises, and with it what the buy blocks, beyond the money.
    const kuDemoInstrument& brnh = *m.instrument(2);
    // As many lots of paper 2 as the free money buys at the best offer. With 1,000,000 free and a
    // lot worth 2,500, that is 400 lots.
    const int lots = int(std::floor(freeMoney(0) / (brnh.value(m.bestAsk(2)) * brnh.lot)));
    QCOMPARE(order(stock, 2, 1, lots * brnh.lot, 0).status, 2);
    // 5 % on the last price raises the offer the unfilled rest is valued at, so what the buy
    // blocks grows past the money.
    m.setLastPrice(2, m.lastPrice(2) * 1.05);
    QVERIFY2(freeMoney(0) < 0, qPrintable(QString::number(freeMoney(0))));
    const kuDemoMarket::Order buy = order(stock, 1, 1, 10, 0);
    QCOMPARE(buy.status, 5);
    QCOMPARE(buy.reason, noMoney);
    const double far = std::round(m.lastPrice(1) * 1.5 * 100) / 100;
    // A resting sale of held shares is taken even with free money below zero.
    QCOMPARE(order(stock, 1, -1, 50, far).status, 1);
    const kuDemoMarket::Order sold = order(stock, 1, -1, 50, 0);
    // A market sale of held shares is taken and fills wholly or in part.
    QVERIFY2(sold.status == 2 || sold.status == 3, qPrintable(sold.reason));

    // A future's sale needs no guarantee for what it closes of the position held (2 contracts),
    // and needs it for the rest.
    const kuDemoInstrument& vix = *m.instrument(22);
    // Prices 20 % under the bid and 20 % over the ask, rounded to the step grid.
    const double low = std::round(m.bestBid(22) * 0.8 / vix.step) * vix.step;
    const double high = std::round(m.bestAsk(22) * 1.2 / vix.step) * vix.step;
    // As many contracts as the free money guarantees at a tenth of the low price's value.
    const int contracts = int(std::floor(freeMoney(1) / (vix.value(low) * 0.1)));
    QCOMPARE(order(futures, 22, 1, contracts, low).status, 1);
    // What is left free covers less than one contract's guarantee at the high price.
    QVERIFY(freeMoney(1) >= 0 && freeMoney(1) < vix.value(high) * 0.1);
    // 3 contracts close the 2 held and open 1 more, which needs a guarantee the money no longer
    // covers.
    const kuDemoMarket::Order beyond = order(futures, 22, -1, 3, high);
    QCOMPARE(beyond.status, 5);
    QCOMPARE(beyond.reason, noMoney);
    // The 2 contracts held need no guarantee.
    QCOMPARE(order(futures, 22, -1, 2, high).status, 1);
    // What is held is being sold already.
    QCOMPARE(order(futures, 22, -1, 1, high).reason, noMoney);
}

void tst_DemoServer::refusedChanges_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("order"); // what becomes of the order before its change
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("code"); // 0: taken
    const int noMoney = kuDemoMarket::noMoneyCode;
    const int inactive = kuDemoMarket::inactiveOrderCode;
    QTest::newRow("stock, raised beyond the free money") << "stock"
                                                         << "resting"
                                                         << "beyond" << noMoney;
    QTest::newRow("stock, raised within the free money") << "stock"
                                                         << "resting"
                                                         << "within" << 0;
    // Of the money the order kept only its guarantee share is freed, not its whole value.
    QTest::newRow("futures, raised beyond the free money") << "futures"
                                                           << "resting"
                                                           << "beyond" << noMoney;
    QTest::newRow("futures, raised within the free money") << "futures"
                                                           << "resting"
                                                           << "within" << 0;
    QTest::newRow("stock, filled meanwhile") << "stock"
                                             << "filled"
                                             << "same" << inactive;
    QTest::newRow("futures, cancelled meanwhile") << "futures"
                                                  << "cancelled"
                                                  << "same" << inactive;
    QTest::newRow("stop, cancelled meanwhile") << "stock"
                                               << "stop cancelled"
                                               << "same" << inactive;
    QTest::newRow("stock, not in whole lots") << "stock"
                                              << "resting"
                                              << "off lot" << 3;
    // The quantity of a change is the whole order's, the filled part counted.
    QTest::newRow("partly filled, cut to the filled part") << "stock"
                                                           << "partly filled"
                                                           << "filled" << kuDemoMarket::notAboveFilledCode;
    QTest::newRow("partly filled, a lot above the filled part") << "stock"
                                                                << "partly filled"
                                                                << "above filled" << 0;
}

// A refused change answers what happened and leaves the order as it was.
void tst_DemoServer::refusedChanges()
{
    QFETCH(QString, account);
    QFETCH(QString, order);
    QFETCH(QString, quantity);
    QFETCH(int, code);
    const QString session = logIn();
    kuDemoMarket& market = m_server->market();
    // Rows name the account as stock or futures.
    const bool futures = account == "futures";
    const QString name = futures ? QStringLiteral("Срочный-DEMO") : QStringLiteral("Фондовый-DEMO");
    // VLMR, lot 10; a cheap share, whose best offer holds less than half the free money, to be partly filled.
    int pid = 1;
    // Futures take the first instrument of type 4. The partly filled row takes the named cheap
    // share.
    for (const kuDemoInstrument& i : market.instruments()) {
        if ((futures && i.type == 4 && pid == 1) || (order == "partly filled" && i.ticker == "ENSF"))
            pid = i.id;
    }
    const kuDemoInstrument& paper = *market.instrument(pid);
    double free = -1;
    for (const QVariant& group : get(QStringLiteral("kuGetPortfolio?ID=") + session).value().toList()) {
        if (koi8(group.toMap().value(QStringLiteral("part_id"))) == name)
            free = group.toMap().value(QStringLiteral("money")).toList().at(2).toDouble();
    }
    // The free money of the chosen account, from the HTTP portfolio.
    QVERIFY(free > 0);
    auto send = [&](const QString& query) {
        return get(QStringLiteral("kuOrderManager?ID=%1&%2").arg(session, query)).value();
    };
    const QString acc = accountHash(name);
    const bool stop = order == "stop cancelled";
    const bool filledAtOnce = order == "filled";
    const bool partly = order == "partly filled";
    // A buy resting far under the market that takes half the free money; one at the best offer fills
    // what that offer holds and waits for the rest.
    const double price = filledAtOnce ? 0.0
                         : partly     ? market.bestAsk(pid)
                                      : std::round(market.lastPrice(pid) * 0.5 / paper.step) * paper.step;
    // A future blocks only its guarantee share of the price's value; a share blocks the whole
    // value.
    const double perPiece = futures ? paper.value(price) * kuDemoMarket::guaranteeShare : paper.value(price);
    // Whole lots the money buys, at least one. With 5000 of money, 25 a piece and a lot of 10:
    // 5000 / 250 = 20 lots, 200 pieces.
    auto lots = [&](double money) { return std::max(1, int(money / (perPiece * paper.lot))) * paper.lot; };
    // The filled and stop rows place one lot. The others take half the free money.
    const int placed = filledAtOnce || stop ? paper.lot : lots(0.5 * free);
    const QString priceText = QString::number(price, 'f', 6);
    // The stop uses only its second condition (SC=1) at twice the last price, with a market order
    // (M2=1). The plain order is a market order only in the filled row.
    const int id =
            (stop ? send(QStringLiteral("TYPE=1010&ACC=%1&PID=%2&ACT=1&QUANT=%3&FC=0&P1=0&P2=0&M1=0&SC=1&P3=%4&P4=0&"
                                        "M2=1&EF=0")
                                 .arg(acc)
                                 .arg(pid)
                                 .arg(placed)
                                 .arg(QString::number(market.lastPrice(pid) * 2, 'f', 6)))
                  : send(QStringLiteral("TYPE=1001&ACC=%1&PID=%2&ACT=1&QUANT=%3&IM=%4&PRICE=%5&TIME=1&EF=0")
                                 .arg(acc)
                                 .arg(pid)
                                 .arg(placed)
                                 .arg(filledAtOnce ? 1 : 0)
                                 .arg(priceText)))
                    .toList()
                    .value(0)
                    .toInt();
    QVERIFY(market.order(id));
    // Status 3 when filled at once, 2 when partly filled, 1 when resting.
    QCOMPARE(market.order(id)->status, filledAtOnce ? 3 : partly ? 2 : 1);
    // Cancelled rows cancel with 1012 for a stop and 1003 otherwise.
    if (order.contains("cancelled"))
        QCOMPARE(send(QStringLiteral("TYPE=%1&OID=%2").arg(stop ? 1012 : 1003).arg(id)).toList().value(0).toInt(), id);
    const kuDemoMarket::Order before = *market.order(id);

    // The asked quantity: over or under the free money, one piece off a whole lot, exactly the
    // filled part, a lot above it, or unchanged.
    const int changed = quantity == "beyond"         ? lots(1.2 * free)
                        : quantity == "within"       ? lots(0.8 * free)
                        : quantity == "off lot"      ? placed + paper.lot + 1
                        : quantity == "filled"       ? before.filled
                        : quantity == "above filled" ? before.filled + paper.lot
                                                     : placed;
    // A stop is changed with 1011 and its own second-condition price. An order that filled at once
    // is asked at the last price.
    const QVariant reply =
            stop ? send(QStringLiteral("TYPE=1011&ACC=%1&PID=%2&ACT=1&QUANT=%3&FC=0&P1=0&P2=0&M1=0&SC=1&P3=%4&P4=0&"
                                       "M2=1&EF=0&OID=%5")
                                .arg(acc)
                                .arg(pid)
                                .arg(changed)
                                .arg(QString::number(before.ifPrice2, 'f', 6))
                                .arg(id))
                 : send(QStringLiteral("TYPE=1002&ACC=%1&PID=%2&ACT=1&QUANT=%3&IM=0&PRICE=%4&TIME=1&EF=0&OID=%5")
                                .arg(acc)
                                .arg(pid)
                                .arg(changed)
                                .arg(filledAtOnce ? QString::number(market.lastPrice(pid), 'f', 6) : priceText)
                                .arg(id));
    // A taken change returns the id, sets the new amount and keeps the order on the market.
    if (code == 0) {
        QCOMPARE(reply.toList().value(0).toInt(), id);
        QCOMPARE(market.order(id)->amount, changed);
        QCOMPARE(market.order(id)->status, partly ? 2 : 1);
        return;
    }
    // A refusal comes as error_code and leaves amount, status and price as before.
    QCOMPARE(errorCode(reply), code);
    QCOMPARE(market.order(id)->amount, before.amount);
    QCOMPARE(market.order(id)->status, before.status);
    QCOMPARE(market.order(id)->price, before.price);
}

void tst_DemoServer::changeOrCancelCodes_data()
{
    QTest::addColumn<QString>("order"); // the order asked about, and what became of it
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("action"); // of the change: 1 buy, -1 sell
    QTest::addColumn<int>("isMarket");
    QTest::addColumn<int>("code"); // 0: taken
    const int otherKind = kuDemoMarket::otherKindCode;
    const int inactive = kuDemoMarket::inactiveOrderCode;
    // action and isMarket describe the change. isMarket 1 turns a limit order into a market one.
    QTest::newRow("a buy changed as it was") << "resting buy" << 1002 << 1 << 0 << 0;
    QTest::newRow("a buy changed into a sale") << "resting buy" << 1002 << -1 << 0 << otherKind;
    QTest::newRow("a limit buy changed into a market one") << "resting buy" << 1002 << 1 << 1 << otherKind;
    QTest::newRow("a buy changed into a stop") << "resting buy" << 1011 << 1 << 0 << otherKind;
    QTest::newRow("a stop buy changed as it was") << "resting stop" << 1011 << 1 << 0 << 0;
    QTest::newRow("a stop buy changed into a stop sale") << "resting stop" << 1011 << -1 << 0 << otherKind;
    QTest::newRow("a stop changed into a plain order") << "resting stop" << 1002 << 1 << 0 << otherKind;
    // The cancel rows send no action; the order's state alone decides.
    QTest::newRow("cancel of a filled order") << "filled buy" << 1003 << 0 << 0 << inactive;
    QTest::newRow("cancel of a cancelled order") << "cancelled buy" << 1003 << 0 << 0 << inactive;
    QTest::newRow("cancel of a refused order") << "refused buy" << 1003 << 0 << 0 << inactive;
    QTest::newRow("cancel of a cancelled stop") << "cancelled stop" << 1012 << 0 << 0 << inactive;
}

// A change keeps the order's side and kind, and an order off the market is neither changed nor
// cancelled: each refusal says why and leaves the order as it was.
void tst_DemoServer::changeOrCancelCodes()
{
    QFETCH(QString, order);
    QFETCH(int, request);
    QFETCH(int, action);
    QFETCH(int, isMarket);
    QFETCH(int, code);
    kuDemoMarket m(42, startMs);
    m.addUser(QStringLiteral("DEMO"));
    const QString stock = QStringLiteral("Фондовый-DEMO");
    const kuDemoInstrument& paper = *m.instrument(1);
    // Half the best bid on the step grid, far from any seller.
    const double low = std::round(m.bestBid(1) * 0.5 / paper.step) * paper.step;
    kuDemoOrderRequest r = limitOrder(stock, 1, 1, paper.lot, low);
    // A stop on its second condition, at twice the last price, placing a market order.
    if (order.endsWith("stop")) {
        r.code = 1010;
        r.scond = 1;
        r.ifPrice2 = std::round(m.lastPrice(1) * 2 / paper.step) * paper.step;
        r.isMarket2 = 1;
    } else if (order == "filled buy") {
        r.price = 0;
        r.isMarket = 1;
    } else if (order == "refused buy") {
        // A million lots, beyond any money, so the order is refused.
        r.amount = 1000000 * paper.lot;
    }
    const int id = m.orderRequest(QStringLiteral("DEMO"), r);
    QVERIFY(m.order(id));
    // Filled at once, refused, or resting.
    QCOMPARE(m.order(id)->status, order == "filled buy" ? 3 : order == "refused buy" ? 5 : 1);
    if (order.startsWith("cancelled")) {
        kuDemoOrderRequest cancel;
        // 1012 cancels a stop, 1003 any other order.
        cancel.code = r.code == 1010 ? 1012 : 1003;
        cancel.orderId = id;
        QCOMPARE(m.orderRequest(QStringLiteral("DEMO"), cancel), id);
    }
    const kuDemoMarket::Order before = *m.order(id);

    // The change repeats the first request, with the code, side, kind and amount under test and
    // two lots in place of one.
    kuDemoOrderRequest asked = r;
    asked.code = request;
    asked.orderId = id;
    asked.action = action;
    asked.isMarket = isMarket;
    asked.amount = paper.lot * 2;
    const int answer = m.orderRequest(QStringLiteral("DEMO"), asked);
    if (code == 0) {
        QCOMPARE(answer, id);
        QCOMPARE(m.order(id)->amount, asked.amount);
        return;
    }
    // orderRequest answers a refusal with the negated code.
    QCOMPARE(answer, -code);
    QCOMPARE(m.order(id)->act, before.act);
    QCOMPARE(m.order(id)->type, before.type);
    QCOMPARE(m.order(id)->status, before.status);
    QCOMPARE(m.order(id)->amount, before.amount);
}

void tst_DemoServer::sessionExpires()
{
    // Sessions idle for 60 s are closed.
    m_server->setSessionTimeout(60000);
    const QString kept = logIn();
    const QString idle = logIn();
    // After 40 s the kept session is used, which restarts its idle time; the idle one is not used.
    m_server->step(40000);
    QCOMPARE(get(QStringLiteral("kuGetDateTime?ID=") + kept).value().toList(),
             (QVariantList{QByteArray("09.12.2026"), QByteArray("12:00:40")}));
    // 30 s more: 70 s idle for the one, past 60, and only 30 s for the kept one.
    m_server->step(30000);
    QCOMPARE(m_server->sessionCount(), 1);
    QCOMPARE(errorCode(get(QStringLiteral("kuGetDateTime?ID=") + idle).value()), 7);
    QCOMPARE(get(QStringLiteral("kuGetDateTime?ID=") + kept).value().toList().size(), 2);

    // Logging out ends the session at once.
    QCOMPARE(get(QStringLiteral("kuUnAuthorized?ID=") + kept).status, 200);
    // After logout the session is unknown to every script, the market poll among them.
    QCOMPARE(errorCode(get(QStringLiteral("kuMarketDataUpdate?ID=") + kept).value()), 7);
}

void tst_DemoServer::oneSessionPerUser_data()
{
    QTest::addColumn<bool>("one");
    QTest::newRow("a session per login") << false;
    QTest::newRow("one session per user") << true;
}

// Kept as many brokers do, one session per user: a login closes the user's older
// session and no other user's, and the closed session's requests are told why; otherwise
// each login has a session of its own. A session the server does not know is closed alone.
void tst_DemoServer::oneSessionPerUser()
{
    QFETCH(bool, one);
    m_server->setOneSessionPerUser(one);
    m_server->addUser(QStringLiteral("IVAN"), QStringLiteral("ivan"));
    const QString time = QStringLiteral("kuGetDateTime?ID=");
    // A second user's session, which the DEMO logins must never close.
    const QString other = logIn("IVAN", "ivan");
    const QString older = logIn();
    const QString newer = logIn();
    QVERIFY(!older.isEmpty() && !newer.isEmpty() && older != newer);
    QCOMPARE(get(time + newer).value().toList().size(), 2);
    QCOMPARE(get(time + other).value().toList().size(), 2);
    if (one) {
        const QVariantMap closed = get(time + older).value().toMap();
        // A session closed by another login answers with the reason as well as the code.
        QCOMPARE(closed.keys(), (QStringList{"error_code", "reason"}));
        QCOMPARE(closed.value("error_code").toInt(), 7);
        QCOMPARE(closed.value("reason").toString(), QStringLiteral("another_login"));
    } else {
        QCOMPARE(get(time + older).value().toList().size(), 2);
    }
    // With one session per user, DEMO's older session is gone and the other user's stays.
    QCOMPARE(m_server->sessionCount(), one ? 2 : 3);
    // An unknown id gets only error_code, without a reason.
    QCOMPARE(get(time + QStringLiteral("0123abcd")).value().toMap(), (QVariantMap{{"error_code", 7}}));
}

void tst_DemoServer::faultSwitches()
{
    const QString session = logIn();
    const QString time = QStringLiteral("kuGetDateTime?ID=") + session;

    // Every reply takes this status with an empty body, until the status is set back to 0.
    m_server->setReplyStatus(503);
    Reply r = get(time);
    QCOMPARE(r.status, 503);
    QVERIFY(r.body.isEmpty());
    m_server->setReplyStatus(0);
    QCOMPARE(get(time).status, 200);

    // Two failed market polls, then the poll works again and has lost nothing.
    get(QStringLiteral("kuGetOrderBook?ID=%1&PID=1").arg(session));
    // 500 for the next two market polls only. Other scripts are answered normally, as the request
    // between the two shows.
    m_server->setReplyStatus(500, QStringLiteral("kuMarketDataUpdate"), 2);
    m_server->step(250);
    // The price move changes the book of paper 1, subscribed above, and that change waits for a
    // poll that works.
    m_server->market().setLastPrice(1, m_server->market().lastPrice(1) + 0.05);
    const QString marketPoll = QStringLiteral("kuMarketDataUpdate?ID=") + session;
    QCOMPARE(get(marketPoll).status, 500);
    QCOMPARE(get(time).status, 200);
    QCOMPARE(get(marketPoll).status, 500);
    r = get(marketPoll);
    QCOMPARE(r.status, 200);
    // The first good poll brings the book update (kind 10) that the two failed polls did not
    // deliver.
    QCOMPARE(r.value().toList().value(0).toList().value(0).toInt(), 10);

    // A delayed reply misses a short client time-out but arrives for a patient client.
    m_server->setReplyDelay(3000);
    // A 100 ms timeout against a 3000 ms delay. The client gives up, and the reply reports the
    // abort.
    QCOMPARE(get(time, 0, 100).error, QNetworkReply::OperationCanceledError);
    m_server->setReplyDelay(50);
    QCOMPARE(get(time, 0, 5000).status, 200);
    m_server->setReplyDelay(0);

    // Connections are dropped without a reply, so no status arrives.
    m_server->setDropConnections(true);
    r = get(time);
    QCOMPARE(r.status, 0);
    QVERIFY(r.error != QNetworkReply::NoError);
    m_server->setDropConnections(false);

    // The restart must listen on the same port again.
    const quint16 port = m_server->port();
    m_server->stopListening();
    QVERIFY(!m_server->isListening());
    QCOMPARE(get(time).error, QNetworkReply::ConnectionRefusedError);
    QVERIFY(m_server->restartListening());
    QCOMPARE(m_server->port(), port);
    // The session outlived the outage.
    QCOMPARE(get(time).value().toList().size(), 2);

    // The client may retry a dropped request; every attempt is on record.
    const QStringList seen = m_server->requests();
    // Every request of this path is on record: the requests for status 503 and 200, the two
    // between the failed polls, the slow and delayed ones, the dropped one, and the one after the
    // restart make at least seven.
    QVERIFY(seen.count(QStringLiteral("/Brenholt/vlmV1.6/") + time) >= 7);
    // The request after the restart is the last one on record.
    QCOMPARE(seen.constLast(), QStringLiteral("/Brenholt/vlmV1.6/") + time);
}

void tst_DemoServer::hostileModes()
{
    const QString session = logIn();
    const QString time = QStringLiteral("kuGetDateTime?ID=") + session;
    const QString script = QStringLiteral("kuGetDateTime");

    // An oversized reply is still one valid value.
    m_server->setOversizedBytes(100000);
    // The third argument sets how many replies of the script the mode affects, here one.
    m_server->setHostile(kuDemoHostile::Oversized, script, 1);
    Reply r = get(time);
    QCOMPARE(r.status, 200);
    // The body is hex digits, so its size is close to the bytes asked for.
    QVERIFY(qAbs(r.body.size() - 100000) < 20);
    // Each float64 takes 9 bytes, 18 hex digits, and the array header 5 bytes, 10 digits. So
    // 100000 digits hold (100000 − 10) / 18 elements, each 123.456.
    QCOMPARE(r.value().toList().size(), (100000 - 10) / 18);
    QCOMPARE(r.value().toList().constFirst().toDouble(), 123.456);

    // A gzip body that a client inflating it reads as the real reply.
    m_server->setHostile(kuDemoHostile::Gzip, script, 1);
    // The manager inflates a gzip body by itself, so the client reads the normal reply.
    r = get(time);
    QCOMPARE(r.error, QNetworkReply::NoError);
    QCOMPARE(r.value().toList().size(), 2);

    // A gzip bomb: small on the wire, inflating to the size asked for.
    const QByteArray bomb = kuDemoHostile::gzipBomb(8 * 1024 * 1024);
    // The bomb is under 64 KiB on the wire.
    QVERIFY(bomb.size() < 64 * 1024);
    m_server->setBombBytes(8 * 1024 * 1024);
    m_server->setHostile(kuDemoHostile::GzipBomb, script, 1);
    r = get(time);
    // The inflated body has the full 8 MiB, all of it '0' characters.
    QCOMPARE(r.body.size(), 8 * 1024 * 1024);
    QCOMPARE(r.body.count('0'), r.body.size());

    // A cut-off body: the connection closes early, which the client sees as an error.
    m_server->setHostile(kuDemoHostile::CutOff, script, 1);
    // The connection closes before the body is complete.
    r = get(time);
    QVERIFY(r.error != QNetworkReply::NoError);

    // A slow body arrives whole, only late.
    m_server->setSlowBodyMs(300);
    m_server->setHostile(kuDemoHostile::Slow, script, 1);
    QElapsedTimer clock;
    clock.start();
    r = get(time);
    // A 300 ms slow body, with 50 ms of slack for timing.
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(r.value().toList().size(), 2);

    // A reply that never comes.
    m_server->setHostile(kuDemoHostile::Hang, script, 1);
    // The hanging request is held open on the server and counted among hung requests.
    QCOMPARE(get(time, 0, 200).error, QNetworkReply::OperationCanceledError);
    QCOMPARE(m_server->hungRequests(), 1);

    // A login without a session, and a catalogue whose icons declare 20000 x 20000 pixels.
    m_server->setHostile(kuDemoHostile::NoSession, QStringLiteral("kuAuthorized"), 1);
    // With the NoSession mode, login gives a session list of one null value but still carries the
    // accounts.
    r = get(QStringLiteral("kuAuthorized?ID=DEMO&PW=demo&VER=1&OS=Linux"));
    const QVariantList sessionList = r.value().toMap().value(QStringLiteral("session")).toList();
    QCOMPARE(sessionList.size(), 1);
    QVERIFY(sessionList.constFirst().isNull());
    QVERIFY(r.value().toMap().size() > 1); // the accounts are there
    m_server->setHostile(kuDemoHostile::HugeIcon, QStringLiteral("kuGetPluginList"), 1);
    const QVariantList catalogue =
            get(QStringLiteral("kuGetPluginList?ID=%1&OS=linux&ARCH=x86_64&V=10603000").arg(session)).value().toList();
    QVERIFY(catalogue.size() >= 7);
    // Field 4 of a plugin is its icon in hex. Bytes 16 and 20 of a PNG hold the width and height
    // of its header chunk.
    const QByteArray png = QByteArray::fromHex(catalogue.at(4).toByteArray());
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), 20000u);
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), 20000u);
    QVERIFY(png.size() < 512 * 1024);

    // A database error in place of the reply, and a body that is no value, both with status 200.
    m_server->setHostile(kuDemoHostile::DbError, script, 1);
    // A database error comes as error_code 99 with status 200.
    r = get(time);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.value().toMap(), (QVariantMap{{QStringLiteral("error_code"), 99}}));
    m_server->setHostile(kuDemoHostile::Garbage, script, 1);
    r = get(time);
    QCOMPARE(r.status, 200);
    // "c1" is the hex of a byte MessagePack never uses, so the body decodes as no value.
    QCOMPARE(r.body, QByteArray("c1"));

    // Each mode was used up; the server answers normally again.
    QCOMPARE(get(time).value().toList().size(), 2);
    // maskedTarget hides the password value in a logged target and keeps the other parameters.
    QCOMPARE(kuDemoServer::maskedTarget("/x/kuAuthorized?ID=DEMO&PW=secret&VER=1"),
             QByteArray("/x/kuAuthorized?ID=DEMO&PW=***&VER=1"));
    QCOMPARE(kuDemoHostile::fromName(QStringLiteral("gzipbomb")), kuDemoHostile::GzipBomb);
    QCOMPARE(kuDemoHostile::fromName(QStringLiteral("dberror")), kuDemoHostile::DbError);
    // An unknown mode name gives None.
    QCOMPARE(kuDemoHostile::fromName(QStringLiteral("nonsense")), kuDemoHostile::None);
}

void tst_DemoServer::twoPortsShareSessions()
{
    m_server.reset();
    // A server without a seed is enough for this case; only the sessions matter.
    m_server = std::make_unique<kuDemoServer>(fixedClock());
    // Two port entries of 0 open two free ports.
    QVERIFY(m_server->start({0, 0}));
    QCOMPARE(m_server->ports().size(), 2);
    QVERIFY(m_server->ports().at(0) != m_server->ports().at(1));
    const QString session = logIn();
    QVERIFY(!session.isEmpty());
    // A session made through the first port works on the second.
    QCOMPARE(get(QStringLiteral("kuGetDateTime?ID=") + session, 1).value().toList().size(), 2);
}

void tst_DemoServer::programLogsAndStops()
{
    QTemporaryDir dataDir;
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    // Collects the merged standard output and error as they arrive.
    connect(&program, &QProcess::readyRead, this, [&] { log += program.readAll(); });
    // Any free port, a fresh data directory, seed 3, and one session per user.
    program.start(QStringLiteral(VELMORAN_BINARY_DIR "/bin/velmoran-demo-server"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dataDir.path(),
                   QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--one-session")});
    QVERIFY(program.waitForStarted());
    const QRegularExpression listening(
            QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+/Brenholt/vlmV1\\.6)"));
    // Waits up to 30 s for the line with the base URL, then takes the address from it.
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(QString::fromUtf8(log)).hasMatch(), 30000);
    const QString base = listening.match(QString::fromUtf8(log)).captured(1);
    QFile certFile(dataDir.filePath(QStringLiteral("server.crt")));
    QVERIFY(certFile.open(QIODevice::ReadOnly));
    // The program writes its certificate into the data directory, and the client trusts only that
    // certificate.
    const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
    // The key stays private to its owner.
    QCOMPARE(QFile::permissions(dataDir.filePath(QStringLiteral("server.key"))) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    const QUrl url(base + QStringLiteral("/kuAuthorized?ID=DEMO&PW=demo&VER=1&OS=Linux"));
    const QByteArray session =
            fetch(url, certificate).value().toMap().value(QStringLiteral("session")).toList().value(0).toByteArray();
    QVERIFY(session.size() > 4);
    // The password is masked in the log line.
    QTRY_VERIFY(log.contains("GET /Brenholt/vlmV1.6/kuAuthorized?ID=DEMO&PW=***&VER=1&OS=Linux -> 200"));
    // The session id is shown cut to its first four characters.
    QCOMPARE(
            fetch(QUrl(base + QStringLiteral("/kuGetDateTime?ID=") + QString::fromLatin1(session)), certificate).status,
            200);
    // The log shows only the session's first four characters followed by asterisks.
    QTRY_VERIFY(log.contains("GET /Brenholt/vlmV1.6/kuGetDateTime?ID=" + session.left(4) + "*** -> 200"));
    // The whole session id appears nowhere in the log.
    QVERIFY(!log.contains(session));
    // With --one-session a second login of the user closes the first one's session, and says so.
    QVERIFY(fetch(url, certificate).value().toMap().contains(QStringLiteral("session")));
    QTRY_VERIFY(log.contains("a new login of DEMO closes its older session"));
    // The older session is now refused with code 7.
    QCOMPARE(errorCode(fetch(QUrl(base + QStringLiteral("/kuGetDateTime?ID=") + QString::fromLatin1(session)),
                             certificate)
                               .value()),
             7);

    ::kill(pid_t(program.processId()), SIGUSR1);
    // SIGUSR1 stops the listening and SIGUSR2 starts it again, each confirmed by a log line.
    QTRY_VERIFY(log.contains("stopped listening"));
    QCOMPARE(fetch(url, certificate).error, QNetworkReply::ConnectionRefusedError);
    ::kill(pid_t(program.processId()), SIGUSR2);
    QTRY_VERIFY(log.contains("listening again"));
    // After listening again, a fresh login succeeds.
    QCOMPARE(fetch(url, certificate).status, 200);

    // terminate asks the program to end, and it must finish normally with exit code 0.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    log += program.readAll();
    QVERIFY(log.contains("stopping"));
}

// Usage and version answer on standard output; a command line the server cannot follow is
// refused with one line naming the option and exit status 2, and nothing starts.
void tst_DemoServer::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // patterns
    QTest::addColumn<QString>("err");
    // Patterns for standard output and standard error; "^$" means the stream stays empty.
    const QString usage = QStringLiteral("^Usage: velmoran-demo-server \\[options\\]\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage + "[\\s\\S]*--status <code\\[@script\\[:times\\]\\]>"
                            << "^$";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "^$";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "^velmoran-demo-server \\S+\n$"
                               << "^$";
    // "'-?-?%1'" matches the option written with two dashes, one, or none. The value, when given,
    // is quoted and escaped.
    const auto refused = [](const QString& option, const QString& value) {
        return QStringLiteral("^velmoran-demo-server: [^\n]*'-?-?%1'[^\n]*%2[^\n]* \\(see velmoran-demo-server "
                              "--help\\)\n$")
                .arg(option, value.isEmpty() ? QString() : "'" + QRegularExpression::escape(value) + "'");
    };
    // Each pair is an option and a value the program must refuse: not a number, out of range,
    // signed, with a space, or malformed for its option.
    const QList<QStringList> bad{
            {"seed", "x"},
            {"seed", "-5"},
            {"seed", "+5"},
            {"seed", " 5"},
            {"seed", "18446744073709551616"},
            {"tick-ms", "x"},
            {"tick-ms", "0"},
            {"tick-ms", "86400001"},
            {"session-timeout", "x"},
            {"session-timeout", "0"},
            {"session-timeout", "1.5"},
            {"delay", "x"},
            {"delay", "-1"},
            {"slow-ms", "x"},
            {"hostile-bytes", "0"},
            {"hostile-bytes", "1073741825"},
            {"refuse-logins", "x"},
            {"refuse-logins", "0"},
            {"port", "70000"},
            {"port", "x"},
            {"status", "x"},
            {"status", "99"},
            {"status", "600@kuGetOrders"},
            {"status", "500@"},
            {"status", "500@kuGetOrders:0"},
            {"status", "500@kuGetOrders:x"},
            {"status", "500@kuGetOrders:2147483648"},
            {"hostile", "bogus"},
            {"hostile", "slow@:3"},
            {"hostile", "slow@kuGetOrders:-1"},
            {"user", "nocolon"},
            {"user", ":secret"},
    };
    // Each bad pair becomes its own row named after the command line.
    for (const QStringList& item : bad) {
        QTest::newRow(qPrintable("--" + item.at(0) + " '" + item.at(1) + "'"))
                << QStringList{"--" + item.at(0), item.at(1)} << 2 << "^$" << refused(item.at(0), item.at(1));
    }
    // Repeated, a bad value does not hide behind a good one.
    QTest::newRow("bad, then good") << QStringList{"--seed", "x", "--seed", "3"} << 2 << "^$" << refused("seed", "x");
    // A later good value does not hide an earlier bad one, nor the other way round.
    QTest::newRow("good, then bad") << QStringList{"--tick-ms", "100", "--tick-ms", "0"} << 2 << "^$"
                                    << refused("tick-ms", "0");
    // Worded as the terminal's refusals.
    const auto exactly = [](const QString& line) {
        // Matches the whole line exactly, followed by the pointer to --help.
        return "^velmoran-demo-server: " + QRegularExpression::escape(line) +
               " \\(see velmoran-demo-server --help\\)\n$";
    };
    QTest::newRow("no value") << QStringList{"--seed"} << 2 << "^$" << exactly("option '--seed' needs a value");
    // An option without its value takes the next option for it.
    QTest::newRow("--port --seed 7") << QStringList{"--port", "--seed", "7"} << 2 << "^$"
                                     << exactly("option '--port' wants a whole number from 0 to 65535, not '--seed'");
    // A value-less extra word after a complete option is refused.
    QTest::newRow("stray argument") << QStringList{"--seed", "3", "7"} << 2 << "^$"
                                    << exactly("unexpected argument '7'");
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 2 << "^$" << exactly("unknown option '--help-all'");
    // The option is named as typed, whatever the length of its name.
    const QList<QStringList> unknown{{"-x"},
                                     {"--x"},
                                     {"-xy"},
                                     {"-hx"},
                                     {"---x"},
                                     {"--bogus=5"},
                                     {"--seed", "3", "-x"},
                                     {"--user", "-x:y", "--x"}};
    // Each row expects the last argument to be named as the unknown option.
    for (const QStringList& arguments : unknown) {
        QTest::newRow(qPrintable(arguments.join(' ')))
                << arguments << 2 << "^$" << exactly("unknown option '" + arguments.constLast() + "'");
    }
}

void tst_DemoServer::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Were the command line taken, the server would start on a free port and make its certificate.
    QTemporaryDir dataDir;
    QProcess program;
    // A free port and a fresh data directory come first, the row's arguments after them.
    program.start(QStringLiteral(VELMORAN_BINARY_DIR "/bin/velmoran-demo-server"),
                  QStringList{"--port", "0", "--data-dir", dataDir.path()} + arguments);
    QVERIFY(program.waitForStarted());
    // The program must exit by itself within 30 s. One still running has started serving, so it is
    // killed and the row fails.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        QFAIL("the server started");
    }
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(QRegularExpression(out).match(output).hasMatch(), qPrintable(output));
    QVERIFY2(QRegularExpression(err).match(errors).hasMatch(), qPrintable(errors));
    // The data directory stays empty: a refused command line or a help or version request writes
    // nothing.
    QCOMPARE(QDir(dataDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void tst_DemoServer::ownThreadAndKeepAlive()
{
    m_server.reset();
    // Created with new because it is deleted in its own thread at the end, not by a unique_ptr in
    // this thread.
    auto* server = new kuDemoServer(fixedClock());
    QThread thread;
    server->moveToThread(&thread);
    thread.start();
    bool started = false;
    // start runs in the server's thread. The blocking connection waits for it, so started is set
    // before the check.
    QMetaObject::invokeMethod(
            server, [&] { started = server->start({0}); }, Qt::BlockingQueuedConnection);
    QVERIFY(started);

    // A blocking client in this thread: two requests on one connection.
    QSslSocket socket;
    // The socket trusts only the server's certificate.
    QSslConfiguration ssl = socket.sslConfiguration();
    ssl.setCaCertificates({server->certificate()});
    socket.setSslConfiguration(ssl);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
    QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
    auto exchange = [&](const QByteArray& target) {
        // Plain HTTP/1.1 with no Connection header, so the connection is kept by default.
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray data;
        int headEnd = -1, length = -1;
        // Reads until the head and Content-Length bytes of body have arrived. A reply without that
        // header never sets length, so the loop ends only on a 10 s wait with no data.
        while (length < 0 || data.size() < headEnd + 4 + length) {
            if (!socket.waitForReadyRead(10000))
                return QByteArray("<no reply>");
            data += socket.readAll();
            headEnd = data.indexOf("\r\n\r\n");
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"))
                                                      .match(QString::fromLatin1(data.left(qMax(headEnd, 0))));
            // The length is taken only once the head is complete, so a Content-Length still half
            // sent is not misread.
            if (headEnd >= 0 && m.hasMatch())
                length = m.captured(1).toInt();
        }
        return data;
    };
    const QByteArray first = exchange("/Brenholt/vlmV1.6/kuAuthorized?ID=DEMO&PW=demo&VER=1&OS=Linux");
    QVERIFY2(first.startsWith("HTTP/1.1 200 OK\r\n"), first.constData());
    QVERIFY(first.contains("Connection: keep-alive"));
    // The body starts after the blank line ending the head.
    const QString session = decode(first.mid(first.indexOf("\r\n\r\n") + 4))
                                    .toMap()
                                    .value(QStringLiteral("session"))
                                    .toList()
                                    .value(0)
                                    .toString();
    const QByteArray second = exchange("/Brenholt/vlmV1.6/kuGetDateTime?ID=" + session.toLatin1());
    QCOMPARE(decode(second.mid(second.indexOf("\r\n\r\n") + 4)).toList().size(), 2);
    // After two requests the one connection is still open.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // The server is deleted in the thread it lives in, where its sockets live.
    QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    // The thread must finish within 10 s of quit.
    QVERIFY(thread.wait(10000));
}

QTEST_GUILESS_MAIN(tst_DemoServer)
#include "tst_demoserver.moc"
