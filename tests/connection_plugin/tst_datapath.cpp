// The data path as the terminal drives it: the demo server's replies go
// through the connection into the converter, and what comes out must be
// what the server meant.
#include "dcmessagepack.h"
#include "kuaccessdb.h"
#include "kuaccount.h"
#include "kucandlestore.h"
#include "kuconnectionwiring.h"
#include "kudemoserver.h"
#include "kumainconn.h"
#include "kumigration.h"
#include "kumsgpackreader.h"
#include "kupaperlist.h"
#include "serverclock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

// A whole minute, so that history candles line up with the request range.
const qint64 startMs = 1796806800000LL;
// What a wait for replies allows: far more than a loaded machine takes, as a failure costs it only.
const int replyMs = 30000;
// The stock account's name as the server sends it. Order, trade and portfolio replies are keyed by
// this name, and after login it must be the current account, holding exchange 1.
const QString stockAccount = QStringLiteral("Фондовый-DEMO");
// The futures account's name, holding exchange 2. In the sorted account list it comes before the
// stock account, as the login case expects.
const QString futuresAccount = QStringLiteral("Срочный-DEMO");

// One emission of the converter's error signal. For wtAuthorization it carries the login outcome
// in paperID: 0 with empty text is an accepted login, and any other value is a refusal.
struct Error
{
    // Kept as an int so that cases compare it with int(wtAuthorization) and other window types
    // directly.
    int winType;
    QString text;
    // The instrument the error is about, or the login outcome code when winType is
    // wtAuthorization.
    int paperID;
};

// Everything the converter hands to the windows, collected on the GUI thread.
struct Received
{
    // Each entry pairs the instrument id with what came for it. Snapshots and updates are kept
    // apart so that a case can clear one kind and then read .first() as its own reply.
    QList<QPair<int, QJsonObject>> quotes, quoteUpdates;
    QList<QPair<int, QJsonArray>> books, bookUpdates, tapes, tapeUpdates;
    // Only chart snapshots whose data came as a null variant are counted here, by instrument id.
    // The candle case reads the candles back from the cache tables instead.
    QList<int> charts;
    QList<QPair<int, double>> lastPrices;
    QList<QPair<int, QJsonObject>> chartUpdates;
    // Window type and argument map of each additional-data snapshot. The plug-in list arrives here
    // with its "guids".
    QList<QPair<int, QVariantMap>> additional;
    // Each object is keyed by account name, and each account maps to an array of records.
    QList<QJsonObject> positions, positionUpdates, orders, orderUpdates, trades, tradeUpdates;
    // Every error the converter emits, including the accepted login's entry with empty text.
    QList<Error> errors;
    // Each entry is "ms text", the duration first, e.g. "5000 " followed by the message.
    QStringList infos;
    QList<QPair<int, QString>> outcomes; // order outcome and the server's text
    // Each login status list. Its first value is the session id.
    QList<QVariantList> sessions;
    QStringList order; // login outcome and session, in emission order
    // How many instrument-list snapshots arrived. The login produces exactly one.
    int papers = 0;
    // How many server-time syncs arrived.
    int syncs = 0;
};

// A text decoded with the wrong codec shows '?' or the replacement character.
bool readable(const QString& text)
{
    // Any '?' fails the check, so a text that truly contained one would read as badly decoded.
    return !text.contains(QLatin1Char('?')) && !text.contains(QChar(QChar::ReplacementCharacter));
}

// Keys in sorted order, so a reply's exact field set can be compared regardless of the order the
// object keeps.
QStringList sortedKeys(const QJsonObject& o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Takes the list by value and sorts that copy, so it can be applied to a braced literal.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Absolute tolerance of 1e-9. This is for prices that were rounded to cents and went over the
// wire, where == on doubles could miss.
bool sameDouble(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

} // namespace

// All cases share one server, connection and session, and QtTest runs them in declaration order.
// Later cases rely on earlier ones: m_stockBlocked comes from accountSnapshots, m_filledOrder from
// limitOrderFills, and logout ends the session last.
class tst_DataPath : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The demo server with its simulated market. Its tickMs is 0 here, and the cases move its
    // clock with step().
    std::unique_ptr<kuDemoServer> m_server;
    // The converter lives on this thread, but its signals come from its decoding thread. It is
    // destroyed after m_conn, which feeds it.
    std::unique_ptr<dcMessagePack> m_converter;
    // The connection under test, talking HTTP to m_server's base URL and feeding replies to
    // m_converter.
    std::unique_ptr<kuMainConn> m_conn;
    Received m_got;
    // The first instrument of type 1 in the server's list. It stays 0 until initTestCase finds
    // one.
    int m_share = 0;
    // The first instrument of type 2, a bond, whose book levels carry a yield.
    int m_bond = 0;
    // The order limitOrderFills saw filled. The cancel row of refusedOrders sends its cancel,
    // which must be refused.
    int m_filledOrder = 0;
    // Set by accountSnapshots for the stock account. limitOrderFills expects blocked money above
    // it while its order is open, and back at it after the fill.
    double m_stockBlocked = 0; // money the seeded active orders hold back

    // The server's market, which cases read and change directly: prices, best bid and ask, now().
    kuDemoMarket& market() { return m_server->market(); }

    // Dereferenced without a check, so id must be an instrument the market has.
    const kuDemoInstrument& instrument(int id) { return *market().instrument(id); }

    // Counts the requests the server logged whose target starts with basePath/script?. The
    // trailing '?' keeps a script from also counting another whose name merely begins with it,
    // e.g. "kuLastPrice" against a longer name.
    int countOf(const QString& script) const
    {
        // The prefix every logged target of this script begins with.
        const QString path = QLatin1String(kuDemoServer::basePath) + QLatin1Char('/') + script + QLatin1Char('?');
        int n = 0;
        for (const QString& target : m_server->requests())
            n += target.startsWith(path) ? 1 : 0;
        return n;
    }

    // Replies decoded and their queued signals delivered; false when the decoding does not end.
    bool settled()
    {
        // Blocks until every queued reply is decoded, or fails after replyMs. In that case the
        // posted signals are not flushed.
        if (!m_converter->waitForDone(replyMs))
            return false;
        // Delivers the queued signals the decoding thread posted to this thread, so m_got holds
        // every decoded reply when settled() returns true.
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // Waits for two more polls of a kind, so that a change made before has travelled.
    bool polledTwice(const QString& script)
    {
        // Counted before waiting. The first new poll may have been sent before the change, but the
        // second is sent after it has surely been made.
        const int seen = countOf(script);
        // Waits for the polls, then for their replies to be decoded and delivered; either failing
        // gives false.
        return QTest::qWaitFor([&] { return countOf(script) >= seen + 2; }, replyMs) && settled();
    }

    void wire()
    {
        // The converter under its own type, so its own signals (on_infoMessage) can be connected
        // as well as the abstract ones.
        dcMessagePack* v = m_converter.get();
        using D = kuAbstractDataConverter;
        // As the connection manager wires them.
        wireConnection(m_conn.get(), v);

        // Receivers live here: signals of the decoding thread arrive queued.
        Received& g = m_got;
        // Appends "session" to m_got.order after the login outcome's entry, so the login case can
        // check that the outcome came first.
        connect(v, &D::on_statusAuthorization, this, [&g](QVariantList s) {
            g.sessions << s;
            g.order << "session";
        });
        // The login outcome comes through this error signal with wtAuthorization, and is logged in
        // order as "login <code>".
        connect(v, &D::on_receviedError, this, [&g](WinType wt, QString text, int id) {
            g.errors << Error{int(wt), text, id};
            if (wt == wtAuthorization)
                g.order << QStringLiteral("login %1").arg(id);
        });
        // Only counted: the registry the converter fills is read in instrumentList.
        connect(v, &D::on_snapshotPapers, this, [&g] { ++g.papers; });
        // Counted. With the time poll set to an hour, only the login's sync should arrive.
        connect(v, &D::on_syncDateTime, this, [&g] { ++g.syncs; });
        connect(v, &D::on_snapshotQuotes, this, [&g](int id, QJsonObject o) { g.quotes << qMakePair(id, o); });
        connect(v, &D::on_updateQuotes, this, [&g](int id, QJsonObject o) { g.quoteUpdates << qMakePair(id, o); });
        connect(v, &D::on_snapshotOrderBook, this, [&g](int id, QJsonArray a) { g.books << qMakePair(id, a); });
        connect(v, &D::on_updateOrderBook, this, [&g](int id, QJsonArray a) { g.bookUpdates << qMakePair(id, a); });
        connect(v, &D::on_snapshotLastTrades, this, [&g](int id, QJsonArray a) { g.tapes << qMakePair(id, a); });
        connect(v, &D::on_updateLastTrades, this, [&g](int id, QJsonArray a) { g.tapeUpdates << qMakePair(id, a); });
        // Only null chart data is recorded; any other snapshot data is left out of m_got.
        connect(v, &D::on_snapshotChart, this, [&g](int id, QVariant data) {
            if (data.isNull())
                g.charts << id;
        });
        connect(v, &D::on_updateLastPrice, this, [&g](int id, double price) { g.lastPrices << qMakePair(id, price); });
        // Chart updates are kept as JSON objects carrying "updateType" and "candles".
        connect(v, &D::on_updateChart, this,
                [&g](int id, QVariant data) { g.chartUpdates << qMakePair(id, data.toJsonObject()); });
        // The list argument is dropped; only the window type and argument map are kept.
        connect(v, &D::on_snapshotAdditionalData, this,
                [&g](WinType wt, QVariantList, QVariantMap args) { g.additional << qMakePair(int(wt), args); });
        connect(v, &D::on_snapshotPositions, this, [&g](QJsonObject o) { g.positions << o; });
        connect(v, &D::on_updatePositions, this, [&g](QJsonObject o) { g.positionUpdates << o; });
        connect(v, &D::on_snapshotOrders, this, [&g](QJsonObject o) { g.orders << o; });
        connect(v, &D::on_updateOrders, this, [&g](QJsonObject o) { g.orderUpdates << o; });
        connect(v, &D::on_snapshotTrades, this, [&g](QJsonObject o) { g.trades << o; });
        connect(v, &D::on_updateTrades, this, [&g](QJsonObject o) { g.tradeUpdates << o; });
        // The order object the outcome is about is dropped; the outcome code and the server's text
        // are kept.
        connect(v, &D::on_orderOutcome, this,
                [&g](QJsonObject, int outcome, QString text) { g.outcomes << qMakePair(outcome, text); });
        // A signal of dcMessagePack itself, logged as "ms text" so a case compares one string per
        // message.
        connect(v, &dcMessagePack::on_infoMessage, this,
                [&g](QString text, int ms) { g.infos << QStringLiteral("%1 %2").arg(ms).arg(text); });
    }

    // The first order of the stock account matching the test, from the updates so far.
    QJsonObject orderUpdate(const std::function<bool(const QJsonObject&)>& match) const
    {
        // Scans updates in arrival order and looks only at the stock account's array. The first
        // match wins, so an earlier state of the same order is found before a later one; callers
        // add status to the match when they need a given state.
        for (const QJsonObject& update : m_got.orderUpdates) {
            for (const QJsonValue& o : update.value(stockAccount).toArray()) {
                if (match(o.toObject()))
                    return o.toObject();
            }
        }
        // Empty when nothing matches yet, so QTRY loops calling this keep waiting.
        return QJsonObject();
    }

    // The market's current moment on the server's clock, the same clock its records are stamped
    // with.
    QDateTime serverNow() { return kuDemoMarket::serverTime(market().now()); }

    // Parses a record's date and time fields and compares them to serverNow() to the second. This
    // holds only while the market clock has not moved since the record was made.
    void checkStamp(const QJsonObject& record, const char* dateKey, const char* timeKey)
    {
        // An unparsable date or time gives an invalid QDateTime, which the next check reports with
        // the date text.
        const QDateTime at = QDateTime::fromString(record.value(dateKey).toString() + QLatin1Char(' ') +
                                                           record.value(timeKey).toString(),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // On failure this returns from checkStamp only; the failure is recorded, but the calling
        // case goes on.
        QVERIFY2(at.isValid(), qPrintable(record.value(dateKey).toString()));
        QCOMPARE(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 serverNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

private slots:
    // Builds the shared state in order: a fresh database, the server and its instruments, some
    // trading, then converter, connection, wiring, and a login every case depends on.
    void initTestCase()
    {
        // Removes the database with its WAL and shared-memory files, so that nothing from an
        // earlier run's journal is replayed into the new schema.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
        // Creates the tables the converter writes to: the plug-in catalogue here, and the candle
        // cache once its tables are made.
        QVERIFY(updateDatabaseSchema());

        // Seed 7 makes the market repeatable; the fixed holdings accountSnapshots expects are
        // those of this seed.
        kuDemoServer::Options options;
        options.seed = 7;
        options.dataDir = m_dir.path();
        options.startMs = startMs;
        options.tickMs = 0;
        m_server = std::make_unique<kuDemoServer>(options);
        // On failure the server's own error text is shown.
        QVERIFY2(m_server->start({0}), qPrintable(m_server->errorString()));
        // Takes the first share and the first bond in the market's list.
        for (const kuDemoInstrument& i : market().instruments()) {
            if (i.type == 1 && !m_share)
                m_share = i.id;
            if (i.type == 2 && !m_bond)
                m_bond = i.id;
        }
        // Both kinds are needed: marketSnapshots runs one row for each.
        QVERIFY(m_share && m_bond);
        // Some trading before anyone looks, within the first minute.
        for (int i = 0; i < 30; ++i)
            m_server->step(1000);

        // The converter exists before the connection so wire() can join them at once.
        m_converter = std::make_unique<dcMessagePack>();
        m_conn = std::make_unique<kuMainConn>(m_server->baseUrl());
        // The ordinary time-outs: a reply that is merely slow on a loaded machine is no failure.
        kuConnTimings t;
        // 20 ms polls keep the wait for updates short. The hourly time poll leaves the login's
        // sync the only one, as login checks.
        t.marketPollMs = t.updatesPollMs = 20;
        t.timePollMs = 3600000;
        m_conn->setTimings(t);
        // Wired before authorize, so that the login's outcome, session, instrument list and time
        // are all caught.
        wire();

        // Every case works in this session: without it, this is the one failure.
        m_conn->authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"),
                          QStringLiteral("Linux"));
        // The first login error with a nonzero outcome, formatted "login <code>: <text>", or an
        // empty string when there is none.
        const auto refused = [this] {
            for (const Error& e : qAsConst(m_got.errors)) {
                if (e.winType == wtAuthorization && e.paperID != 0)
                    return QStringLiteral("login %1: %2").arg(e.paperID).arg(e.text);
            }
            return QString();
        };
        // The login, then the instrument list and the server time, each ends by its time-out at the latest.
        (void)QTest::qWaitFor(
                [&] { return !refused().isEmpty() || (!m_got.sessions.isEmpty() && m_got.papers && m_got.syncs); },
                t.requestTimeoutMs + t.dataTimeoutMs + 10000);
        // A refusal is reported with its code and text rather than as a plain time-out.
        QVERIFY2(refused().isEmpty(), qPrintable(refused()));
        QVERIFY2(!m_got.sessions.isEmpty(), "no session from the login");
        QVERIFY2(m_got.papers, "no instrument list after the login");
        QVERIFY2(m_got.syncs, "no server time after the login");
    }

    // Polling stops first. The connection then goes before the converter, so no reply arrives into
    // a converter already gone.
    void cleanupTestCase()
    {
        if (m_conn)
            m_conn->stopUpdater();
        m_conn.reset();
        m_converter.reset();
    }

    // Login (at the start): outcome before session, two accounts by name, the default one
    // current; the instrument list and the server time follow.
    void login()
    {
        // Exactly one session: no second login happened.
        QCOMPARE(m_got.sessions.size(), 1);
        // The outcome ("login 0", accepted) is emitted before the session.
        QCOMPARE(m_got.order, (QStringList{"login 0", "session"}));
        // The accepted login's entry is the first error recorded, with no text.
        QCOMPARE(m_got.errors.first().text, QString());
        // The session in the status list is the one the connection now sends.
        QCOMPARE(m_got.sessions.first().value(0).toString(), m_conn->sessionId());
        QVERIFY(!m_conn->sessionId().isEmpty());

        // The account registry filled from the login reply.
        const auto accounts = kuAccount::instance();
        // The registry holds the server's accounts for DEMO, in sorted order.
        QCOMPARE(accounts->accounts(), sorted(market().accounts(QStringLiteral("DEMO"))));
        QCOMPARE(accounts->accounts(), (QStringList{futuresAccount, stockAccount}));
        QCOMPARE(accounts->currentAccount(), stockAccount);
        // Each account's set of exchange ids: 1 for stock, 2 for futures.
        QCOMPARE(accounts->accountData(stockAccount), QSet<int>{1});
        QCOMPARE(accounts->accountData(futuresAccount), QSet<int>{2});

        // One sync only, as the time poll is set an hour apart.
        QCOMPARE(m_got.syncs, 1);
        // The synced server date matches the market's.
        QCOMPARE(serverDate(), serverNow().date());
        // The time goes through "HH:mm:ss" text, so milliseconds drop out and the comparison is to
        // the second.
        QCOMPARE(serverTime(),
                 QTime::fromString(serverNow().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("HH:mm:ss")));
    }

    // Every instrument the server offers reaches the registry as sent.
    // A poll's reply goes to the decoding queue from the thread it came in: it is decoded
    // while this thread, where the converter lives, takes no events.
    void pollRepliesQueuedWhereTheyCome()
    {
        // Released on the decoding thread, so this thread can wait without handling events.
        QSemaphore decoded;
        // A direct connection runs the lambda on the emitting decoding thread. A queued one would
        // need this thread's event loop, which tryAcquire blocks.
        const auto counting = connect(
                m_converter.get(), &dcMessagePack::on_updatesDecoded, this, [&decoded] { decoded.release(); },
                Qt::DirectConnection);
        // An empty list of updates.
        std::thread poller([this] { emit m_conn->on_receivedUpdates(QByteArray("90")); });
        // The emission ends before the wait begins, so the reply was handed over from the other
        // thread.
        poller.join();
        // False when no decoding finished within replyMs.
        const bool taken = decoded.tryAcquire(1, replyMs);
        // Disconnected before any check can return, so the lambda never outlives the semaphore it
        // releases.
        disconnect(counting);
        QVERIFY(taken);
        // Flushes the signals the empty update posted, so later cases start with nothing pending.
        QVERIFY(settled());
    }

    void instrumentList()
    {
        // Only the login's list: no other case asks for instruments.
        QCOMPARE(m_got.papers, 1);
        const auto registry = kuPaperList::instance();
        for (const kuDemoInstrument& i : market().instruments()) {
            // Null when the registry lacks the instrument; the ticker names it in the failure.
            const auto p = registry->paper(i.id);
            QVERIFY2(p, qPrintable(i.ticker));
            QCOMPARE(p->ticker(), i.ticker);
            QCOMPARE(p->issuer(), i.issuer);
            QCOMPARE(p->shortName(), i.shortName);
            QCOMPARE(p->exchangeName(), i.exchangeName);
            // Checks every text field for decoding damage, including the spare text, which is not
            // compared.
            for (const QString& text : {p->ticker(), p->issuer(), p->shortName(), p->exchangeName(), p->spareText()})
                QVERIFY2(readable(text), qPrintable(text));
            QCOMPARE(p->type(), i.type);
            QCOMPARE(p->lot(), i.lot);
            QCOMPARE(p->exchangeID(), i.exchangeId);
            QCOMPARE(p->priceStep(), i.step);
            QCOMPARE(p->nominal(), i.nominal);
            QCOMPARE(p->accruedCoupon(), i.coupon);
            // Currency contracts and derivatives always allow market orders.
            QCOMPARE(p->isMarketAllowed(), i.marketAllowed != 0 || i.type == 4 || i.type == 5 || i.type == 7);
        }
        // Exactly the two exchanges, by id and name.
        QCOMPARE(registry->exchanges(), (QMap<int, QString>{{1, "ВФБ"}, {2, "FORTS"}}));
        // A fixed ticker for the first share of this seed's market.
        QCOMPARE(registry->ticker(m_share), QStringLiteral("VLMR"));
        // The type name the registry gives a bond.
        QCOMPARE(registry->paper(m_bond)->typeName(), QStringLiteral("Облигация"));
    }

    void marketSnapshots_data()
    {
        // One row for the share and one for the bond; only the bond's book has yields.
        QTest::addColumn<bool>("bond");
        QTest::newRow("share") << false;
        QTest::newRow("bond") << true;
    }

    // Quotes, order book and tape of one instrument, checked against the market.
    void marketSnapshots()
    {
        QFETCH(bool, bond);
        // The instrument this row asks about.
        const int id = bond ? m_bond : m_share;
        const kuDemoInstrument& info = instrument(id);
        // Cleared so that .first() below is this row's reply.
        m_got.quotes.clear();
        m_got.books.clear();
        m_got.tapes.clear();
        m_conn->getQuotes(id);
        m_conn->getOrderBook(id);
        m_conn->getLastTrades(id);
        // Waits until all three snapshots have arrived, one of each.
        QTRY_VERIFY_WITH_TIMEOUT(m_got.quotes.size() == 1 && m_got.books.size() == 1 && m_got.tapes.size() == 1,
                                 replyMs);

        QCOMPARE(m_got.quotes.first().first, id);
        const QJsonObject q = m_got.quotes.first().second;
        // The exact field set: a missing or extra field fails.
        QCOMPARE(sortedKeys(q),
                 sorted({"paperID", "buy", "toBuy", "sell", "toSell", "toBuyTotal", "toSellTotal", "open", "max", "min",
                         "last", "avg", "paperVol", "volume", "moneyVol", "bestBuy", "bestSell", "price"}));
        QCOMPARE(q.value("paperID").toInt(), id);
        // Exact compares with the market hold only while nothing has moved it since the reply was
        // made.
        QCOMPARE(q.value("buy").toDouble(), market().bestBid(id));
        QCOMPARE(q.value("sell").toDouble(), market().bestAsk(id));
        QCOMPARE(q.value("last").toDouble(), market().lastPrice(id));
        QVERIFY(q.value("buy").toDouble() < q.value("sell").toDouble());
        QVERIFY(q.value("min").toDouble() <= q.value("last").toDouble());
        QVERIFY(q.value("last").toDouble() <= q.value("max").toDouble());
        QVERIFY(q.value("bestBuy").toDouble() >= q.value("buy").toDouble());
        QVERIFY(q.value("bestSell").toDouble() <= q.value("sell").toDouble());
        QVERIFY(q.value("toBuy").toInt() > 0 && q.value("toBuyTotal").toInt() >= q.value("toBuy").toInt());
        QVERIFY(q.value("toSell").toInt() > 0 && q.value("toSellTotal").toInt() >= q.value("toSell").toInt());
        QVERIFY(q.value("price").toDouble() > 0);

        QCOMPARE(m_got.books.first().first, id);
        const QJsonArray book = m_got.books.first().second;
        // bookDepth levels on each side.
        QCOMPARE(book.size(), 2 * kuDemoMarket::bookDepth);
        // Starting values any real level beats.
        double bestBid = 0, bestOffer = 1e300;
        for (const QJsonValue& v : book) {
            const QJsonObject level = v.toObject();
            QCOMPARE(sortedKeys(level), sorted({"action", "amount", "price", "yield"}));
            QVERIFY(level.value("amount").toInt() > 0);
            const double price = level.value("price").toDouble();
            // 1 is an offer; anything else is shown as a bid.
            if (level.value("action").toInt() == 1)
                bestOffer = std::min(bestOffer, price);
            else
                bestBid = std::max(bestBid, price);
            // Only bond levels carry a positive yield.
            QCOMPARE(level.value("yield").toDouble() > 0, bond);
        }
        // The book's best levels match the quote's buy and sell.
        QCOMPARE(bestBid, q.value("buy").toDouble());
        QCOMPARE(bestOffer, q.value("sell").toDouble());

        QCOMPARE(m_got.tapes.first().first, id);
        const QJsonArray tape = m_got.tapes.first().second;
        QVERIFY(!tape.isEmpty());
        // Totals over the tape, to check the quote's volumes.
        qint64 pieces = 0;
        double money = 0;
        for (const QJsonValue& v : tape) {
            const QJsonObject trade = v.toObject();
            QCOMPARE(sortedKeys(trade), sorted({"unixtime", "amount", "price", "dealID"}));
            // Seconds carried as a double, lying between the market's start and now.
            const qint64 at = qint64(trade.value("unixtime").toDouble());
            QVERIFY(at >= startMs / 1000 && at <= market().now() / 1000);
            QVERIFY(trade.value("amount").toInt() > 0);
            QVERIFY(trade.value("price").toDouble() >= q.value("min").toDouble());
            QVERIFY(trade.value("price").toDouble() <= q.value("max").toDouble());
            // Deal numbers beyond 2^31 keep their value.
            QVERIFY(trade.value("dealID").toDouble() > 2147483648.0);
            // Amount is in lots, so 3 lots of an instrument with a lot of 10 count 30 pieces.
            const qint64 n = trade.value("amount").toInt() * info.lot;
            pieces += n;
            // Money per piece as the instrument reckons it from the price, times the pieces.
            money += info.value(trade.value("price").toDouble()) * n;
        }
        // The tape still holds every trade of the session.
        QCOMPARE(q.value("volume").toInt(), tape.size());
        // Pieces traded: the tape's sum.
        QCOMPARE(q.value("paperVol").toInt(), pieces);
        // Money volume within a cent of the tape's sum, as the two sums round differently.
        QVERIFY2(std::fabs(q.value("moneyVol").toDouble() - money) < 0.01, qPrintable(QString::number(money)));
        QVERIFY(q.value("avg").toDouble() >= q.value("min").toDouble() &&
                q.value("avg").toDouble() <= q.value("max").toDouble());
    }

    // The candle snapshot lands in the cache tables, row for row as sent.
    void candles()
    {
        // The cache tables must exist before the reply, so the converter has somewhere to store
        // its rows.
        QVERIFY(kuCandleStore().createTables(m_share));
        // Captures the raw body the connection hands on, to compare with what was stored.
        QSignalSpy bodies(m_conn.get(), &kuAbstractConn::on_receivedMarketData);
        const qint64 now = market().now() / 1000;
        // Floored to the minute: now 3725 gives 3720.
        const qint64 minute = now / 60 * 60;
        // Minute candles from an hour before that minute up to now. Day candles reach ten days
        // back, of which at least nine must come.
        m_conn->getCandles(m_share, QString::number(minute - 3600), QString::number(now),
                           QString::number(now - 10 * 86400));
        // The null chart snapshot for the share shows the reply was handled.
        QTRY_COMPARE_WITH_TIMEOUT(m_got.charts, QList<int>{m_share}, replyMs);

        // One reply body for one request.
        QCOMPARE(bodies.size(), 1);
        QVariant sent;
        // The body is hex-encoded MessagePack.
        QVERIFY(kuMsgPackReader::unpackHex(bodies.first().first().toByteArray(), &sent));
        const QVariantList values = sent.toList();
        // Seven values per candle: open, close, high, low, volume, start, type.
        QCOMPARE(values.size() % 7, 0);
        QMap<qint64, QString> minutes, days;
        // Eight decimals as text, so sent and stored values compare as strings despite their
        // double form.
        auto row = [](double open, double high, double low, double close, double volume) {
            QStringList r;
            for (double v : {open, high, low, close, volume})
                r << QString::number(v, 'f', 8);
            return r.join(QLatin1Char(' '));
        };
        // Type 1 goes to minutes; any other type counts as a day candle.
        for (int i = 0; i + 7 <= values.size(); i += 7) {
            const qint64 start = values.at(i + 5).toLongLong();
            const QString r = row(values.at(i).toDouble(), values.at(i + 2).toDouble(), values.at(i + 3).toDouble(),
                                  values.at(i + 1).toDouble(), values.at(i + 4).toDouble());
            (values.at(i + 6).toInt() == 1 ? minutes : days).insert(start, r);
        }
        // One hour of minute candles.
        QCOMPARE(minutes.size(), 60);
        QVERIFY(days.size() >= 9);

        // A connection to the same database the converter wrote.
        kuAccessDB db;
        const QString minuteTable = kuCandleStore::tableName(m_share);
        for (const QString& table : {minuteTable, kuCandleStore::tableName(m_share, kuCandleStore::Table::Day)}) {
            // The rows come back as one flat list, six values per row.
            const QVariantList stored = db.execute(
                    QStringLiteral("select min, open, high, low, close, volume from %1 order by min;").arg(table));
            QMap<qint64, QString> rows;
            for (int i = 0; i + 6 <= stored.size(); i += 6) {
                const double open = stored.at(i + 1).toDouble(), high = stored.at(i + 2).toDouble();
                const double low = stored.at(i + 3).toDouble(), close = stored.at(i + 4).toDouble();
                // Each stored candle is well formed, with volume above zero.
                QVERIFY(low <= std::min(open, close) && high >= std::max(open, close));
                QVERIFY(stored.at(i + 5).toDouble() > 0);
                rows.insert(stored.at(i).toLongLong(), row(open, high, low, close, stored.at(i + 5).toDouble()));
            }
            // Each table holds exactly the candles of its kind that were sent.
            QCOMPARE(rows, table == minuteTable ? minutes : days);
        }
        // Day candles start at midnight of the server's day.
        for (qint64 start : days.keys())
            QCOMPARE((start + kuDemoMarket::mskOffset) % 86400, 0);

        // A new minute: the one that closed comes as type 1, the forming one as type 2.
        m_got.chartUpdates.clear();
        // One minute passes. The market stood 30 s into its first minute, so that minute closes
        // and the next one forms.
        m_server->step(60000);
        // The first chart update for the share with the given updateType, or an empty object.
        auto update = [&](int type) {
            for (const auto& u : qAsConst(m_got.chartUpdates)) {
                if (u.first == m_share && u.second.value("updateType").toInt() == type)
                    return u.second;
            }
            return QJsonObject();
        };
        // Waits until both the closed and the forming update have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!update(1).isEmpty() && !update(2).isEmpty(), replyMs);
        const QJsonArray closed = update(1).value("candles").toArray();
        // Exactly the one minute that closed.
        QCOMPARE(closed.size(), 1);
        const QJsonArray forming = update(2).value("candles").toArray();
        // The forming minute first, then the longer candles the minutes are building.
        QList<int> frames;
        for (const QJsonValue& v : forming)
            frames << v.toObject().value("timeFrame").toInt();
        // Longer frames follow the forming minute, in rising length up to a day.
        QCOMPARE(frames, (QList<int>{1, 5, 10, 15, 30, 60, 1440}));
        // The start of the first minute, in seconds.
        const qint64 first = startMs / 1000;
        for (const QJsonObject& c : {closed.first().toObject(), forming.first().toObject()}) {
            QCOMPARE(sortedKeys(c), sorted({"Open", "Close", "High", "Low", "Volume", "unixTime", "timeFrame"}));
            QCOMPARE(c.value("timeFrame").toInt(), 1);
            QVERIFY(c.value("Low").toDouble() <= std::min(c.value("Open").toDouble(), c.value("Close").toDouble()));
            QVERIFY(c.value("High").toDouble() >= std::max(c.value("Open").toDouble(), c.value("Close").toDouble()));
        }
        // The minute that closed is the first one, traded since initTestCase.
        QCOMPARE(qint64(closed.first().toObject().value("unixTime").toDouble()), first);
        QVERIFY(closed.first().toObject().value("Volume").toDouble() > 0);
        // The forming minute is the one after it.
        QCOMPARE(qint64(forming.first().toObject().value("unixTime").toDouble()), first + 60);
        // The closed minute joins the history that the snapshot ended with.
        QCOMPARE(minutes.lastKey(), first - 60);
    }

    // Portfolio, orders and trades by account name before any trading: the accounts' history.
    void accountSnapshots()
    {
        // All three asked at once; they are told apart by their signals.
        m_conn->getPortfolio();
        m_conn->getOrders();
        m_conn->getTrades();
        QTRY_VERIFY_WITH_TIMEOUT(m_got.positions.size() == 1 && m_got.orders.size() == 1 && m_got.trades.size() == 1,
                                 replyMs);
        // The account names in sorted order, to compare with sortedKeys.
        const QStringList names{futuresAccount, stockAccount};
        QCOMPARE(sortedKeys(m_got.orders.first()), names);
        QCOMPARE(sortedKeys(m_got.trades.first()), names);
        // Per account, the balances of its active buy orders.
        QMap<QString, double> activeBuys;
        for (const QString& name : names) {
            const QJsonArray orders = m_got.orders.first().value(name).toArray();
            QVERIFY(orders.size() >= 5);
            for (const QJsonValue& v : orders) {
                const QJsonObject o = v.toObject();
                // Twenty fields per order record.
                QCOMPARE(o.size(), 20);
                QVERIFY(readable(o.value("reason").toString()));
                // Status 1 is active and act 1 a buy, as the limit order below shows.
                if (o.value("status").toInt() == 1 && o.value("act").toInt() == 1)
                    activeBuys[name] += o.value("balance").toDouble();
            }
            const QJsonArray trades = m_got.trades.first().value(name).toArray();
            QVERIFY(trades.size() >= 5);
            for (const QJsonValue& v : trades)
                QVERIFY(readable(v.toObject().value("note").toString()));
        }

        // The portfolio holds one object per account with position, money and margin.
        const QJsonObject portfolio = m_got.positions.first();
        QCOMPARE(sortedKeys(portfolio), names);
        QMap<int, int> held;
        for (const QString& name : names) {
            const QJsonObject account = portfolio.value(name).toObject();
            QCOMPARE(sortedKeys(account), sorted({"position", "money", "margin"}));
            QCOMPARE(sortedKeys(account.value("money").toObject()),
                     sorted({"balance", "blocked", "expected", "go", "profit", "pmarga"}));
            QCOMPARE(sortedKeys(account.value("margin").toObject()),
                     sorted({"marg_portfolio", "min_marga", "init_marga"}));
            QVERIFY(account.value("money").toObject().value("balance").toDouble() > 0);
            // The active buy orders of the history hold money back.
            const double blocked = account.value("money").toObject().value("blocked").toDouble();
            QVERIFY(blocked > 0);
            if (name == stockAccount) {
                // For the stock account, the blocked money is exactly the sum of its active buys.
                QCOMPARE(blocked, activeBuys.value(name));
                // Saved for limitOrderFills, which compares against it.
                m_stockBlocked = blocked;
            }
            for (const QJsonValue& v : account.value("position").toArray()) {
                const QJsonObject p = v.toObject();
                // Eight fields per position.
                QCOMPARE(p.size(), 8);
                const int id = p.value("paper_id").toInt();
                // Only instruments of the account's exchanges.
                QVERIFY(kuAccount::instance()->accountData(name).contains(instrument(id).exchangeId));
                QVERIFY(QDate::fromString(p.value("bdate").toString(), QStringLiteral("yyyy-MM-dd")).isValid());
                QCOMPARE(p.value("lastprice").toDouble(), market().lastPrice(id));
                // Expected equals amount: nothing is pending that would change the holding.
                QCOMPARE(p.value("expected").toInt(), p.value("amount").toInt());
                // Keyed by instrument across both accounts; a later account's holding replaces an
                // earlier one of the same id.
                held.insert(id, p.value("amount").toInt());
            }
        }
        // The seeded holdings; -3 is a short position.
        QCOMPARE(held, (QMap<int, int>{{1, 100}, {3, 5}, {13, 20}, {18, 2000}, {22, 2}, {24, -3}}));
        // The futures account carries a positive guarantee sum.
        QCOMPARE(portfolio.value(futuresAccount).toObject().value("money").toObject().value("go").toDouble() > 0, true);
    }

    // A limit buy below the market: confirmed, shown as active, filled when the
    // price comes down to it; the trade and the new position follow.
    void limitOrderFills()
    {
        const kuDemoInstrument& info = instrument(m_share);
        // Five steps below the best bid, rounded to cents: bid 250.50 with step 0.01 gives 250.45,
        // far enough not to fill at once.
        const double price = std::round((market().bestBid(m_share) - 5 * info.step) * 100) / 100;
        // A limit buy of 10 on the stock account.
        const QJsonObject order{{"paperID", m_share}, {"partID", stockAccount}, {"action", 1},  {"amount", 10},
                                {"price", price},     {"isMarket", 0},          {"ordTime", 0}, {"execFlag", 0}};
        m_conn->newOrder(order);
        // The only message is the confirmation that the order was sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_got.infos,
                                  QStringList{"5000 Поручение на покупку VLMR в количестве 10. Успешно отправлено."},
                                  replyMs);

        // Finds the new order by instrument and price, its id still unknown.
        auto ours = [&](const QJsonObject& o) {
            return o.value("paper_id").toInt() == m_share && sameDouble(o.value("price").toDouble(), price);
        };
        QJsonObject active;
        // The assignment inside the loop keeps the order found on its last try.
        QTRY_VERIFY_WITH_TIMEOUT(!(active = orderUpdate(ours)).isEmpty(), replyMs);
        QCOMPARE(active.size(), 20);
        QCOMPARE(active.value("status").toInt(), 1);
        QCOMPARE(active.value("act").toInt(), 1);
        QCOMPARE(active.value("amount").toInt(), 10);
        QCOMPARE(active.value("type").toInt(), 0);
        // Balance is price times 10, within half a cent.
        QVERIFY(std::fabs(active.value("balance").toDouble() - price * 10) < 0.005);
        checkStamp(active, "date", "time");
        // Used below to find this order's fill.
        const int orderId = active.value("order_id").toInt();
        QVERIFY(orderId > 0);
        // Money for the order is set aside.
        QTRY_VERIFY_WITH_TIMEOUT(!m_got.positionUpdates.isEmpty() && m_got.positionUpdates.last()
                                                                                     .value(stockAccount)
                                                                                     .toObject()
                                                                                     .value("money")
                                                                                     .toObject()
                                                                                     .value("blocked")
                                                                                     .toDouble() > m_stockBlocked,
                                 replyMs);

        // Cleared so that the first trade update and the last position update come after the fill.
        m_got.tradeUpdates.clear();
        m_got.positionUpdates.clear();
        // The last price two steps under the limit lets the buy fill.
        market().setLastPrice(m_share, price - 2 * info.step);
        QJsonObject filled;
        // This order's update with status 3, filled.
        QTRY_VERIFY_WITH_TIMEOUT(!(filled = orderUpdate([&](const QJsonObject& o) {
                                       return o.value("order_id").toInt() == orderId && o.value("status").toInt() == 3;
                                   })).isEmpty(),
                                 replyMs);
        // The fill brings a trade and a position change; both must arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!m_got.tradeUpdates.isEmpty() && !m_got.positionUpdates.isEmpty(), replyMs);
        // Everything posted so far is delivered before the lists are read.
        QVERIFY(settled());

        // Only the stock account traded.
        QCOMPARE(sortedKeys(m_got.tradeUpdates.first()), QStringList{stockAccount});
        const QJsonArray fills = m_got.tradeUpdates.first().value(stockAccount).toArray();
        QCOMPARE(fills.size(), 1);
        const QJsonObject fill = fills.first().toObject();
        // Eleven fields per trade record.
        QCOMPARE(fill.size(), 11);
        QCOMPARE(fill.value("paper_id").toInt(), m_share);
        QCOMPARE(fill.value("act").toInt(), 1);
        QCOMPARE(fill.value("amount").toInt(), 10);
        // A buy fills at its limit or lower.
        QVERIFY(fill.value("price").toDouble() <= price);
        QVERIFY(std::fabs(fill.value("total").toDouble() - fill.value("price").toDouble() * 10) < 0.005);
        QVERIFY(fill.value("comiss").toDouble() > 0);
        // The account's money after the trade, which must match the money balance below.
        QVERIFY(fill.value("account").toDouble() > 0 && fill.value("account").toDouble() < 1000000);
        QCOMPARE(fill.value("note").toString(), QStringLiteral("Сделка по поручению %1").arg(orderId));
        checkStamp(fill, "date", "time");

        const QJsonObject stock = m_got.positionUpdates.last().value(stockAccount).toObject();
        // The order's money is released: blocked falls back to the history level.
        QCOMPARE(stock.value("money").toObject().value("blocked").toDouble(), m_stockBlocked);
        QCOMPARE(stock.value("money").toObject().value("balance").toDouble(), fill.value("account").toDouble());
        int amount = 0;
        for (const QJsonValue& v : stock.value("position").toArray()) {
            if (v.toObject().value("paper_id").toInt() == m_share)
                amount = v.toObject().value("amount").toInt();
        }
        // The holding is the 100 held before plus the 10 bought.
        QCOMPARE(amount, 110);
        // Kept for the refused cancel in refusedOrders.
        m_filledOrder = orderId;
    }

    // Orders that end without a fill: each is confirmed as sent, and its end
    // arrives as an order update with the reason.
    void ordersWithoutFill_data()
    {
        // Which order to send: offGrid, cancel or stop.
        QTest::addColumn<QString>("kind");
        // The exact messages expected, in order.
        QTest::addColumn<QStringList>("infos");
        // The status the order ends with.
        QTest::addColumn<int>("status");
        // The server's reason for that end.
        QTest::addColumn<QString>("reason");
        // %1 becomes the direction word of the order.
        const QString sent = QStringLiteral("5000 Поручение на %1 VLMR в количестве 10. Успешно отправлено.");
        // A sell priced off the grid is refused by the server and ends with status 5; no cancel is
        // sent.
        QTest::newRow("price off the grid")
                << "offGrid" << QStringList{sent.arg("продажу")} << 5 << "Цена не кратна шагу цены (0.01)";
        // A buy far from the market, then cancelled by request: status 6.
        QTest::newRow("cancelled") << "cancel"
                                   << QStringList{sent.arg("покупку"),
                                                  "5000 Запрос на отмену поручения на покупку по инструменту VLMR в "
                                                  "количестве 10. Успешно отправлен."}
                                   << 6 << "Снято по запросу клиента";
        // A stop order, then cancelled: status 6 as well.
        QTest::newRow("stop order cancelled")
                << "stop"
                << QStringList{"5000 Стоп-поручение на продажу VLMR в количестве 10. Успешно отправлено.",
                               "5000 Запрос на отмену стоп-поручения на продажу по инструменту VLMR в количестве "
                               "10. Успешно отправлен."}
                << 6 << "Снято по запросу клиента";
    }

    void ordersWithoutFill()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, infos);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // The share's price step, which the off-grid and far prices are built from.
        const double step = instrument(m_share).step;
        const double bid = market().bestBid(m_share);
        const double ask = market().bestAsk(m_share);
        // Rounds to cents, so the prices stay on a 0.01 grid.
        auto cents = [](double v) { return std::round(v * 100) / 100; };
        // Cleared so that the first order update below is this row's.
        m_got.infos.clear();
        m_got.orderUpdates.clear();
        // The fields every kind shares.
        QJsonObject order{{"paperID", m_share}, {"partID", stockAccount}, {"amount", 10}, {"execFlag", 0}};
        if (kind == QLatin1String("stop")) {
            // The first condition lies below the bid and the second above the ask, with stop
            // prices one and two steps beyond. Both are far enough that neither triggers during
            // the case.
            const QJsonObject conditions{{"action", -1},
                                         {"fcond", 1},
                                         {"ifPrice1", cents(bid - 50 * step)},
                                         {"stopPrice1", cents(bid - 51 * step)},
                                         {"isMarket1", 0},
                                         {"scond", 1},
                                         {"ifPrice2", cents(ask + 50 * step)},
                                         {"stopPrice2", cents(ask + 52 * step)},
                                         {"isMarket2", 0}};
            // Merges the conditions into the common fields.
            for (auto it = conditions.begin(); it != conditions.end(); ++it)
                order.insert(it.key(), it.value());
            // Sent as a stop order.
            m_conn->newStopOrder(order);
        } else {
            // offGrid sells; cancel buys.
            order.insert("action", kind == QLatin1String("offGrid") ? -1 : 1);
            // offGrid takes half a step off the bid without rounding: bid 250.50 with step 0.01
            // gives 250.495. cancel buys 40 steps under the bid, so it rests unfilled.
            order.insert("price", kind == QLatin1String("offGrid") ? bid - step / 2 : cents(bid - 40 * step));
            order.insert("isMarket", 0);
            order.insert("ordTime", 0);
            m_conn->newOrder(order);
        }
        QJsonObject placed;
        // Any update will do: the list was cleared, so it is this order's first.
        QTRY_VERIFY_WITH_TIMEOUT(!(placed = orderUpdate([](const QJsonObject&) { return true; })).isEmpty(), replyMs);
        // The id the cancel and the end check use.
        const int id = placed.value("order_id").toInt();
        if (kind == QLatin1String("stop")) {
            // Act 6 marks a stop order, and it is active.
            QCOMPARE(placed.value("act").toInt(), 6);
            QCOMPARE(placed.value("status").toInt(), 1);
            // Each condition's price pair in the order it was given.
            for (const char* key : {"fcond", "scond", "isMarket1", "isMarket2"})
                QCOMPARE(placed.value(key).toInt(), order.value(key).toInt());
            // Prices come back as they were given.
            for (const char* key : {"ifPrice1", "stopPrice1", "ifPrice2", "stopPrice2"})
                QCOMPARE(placed.value(key).toDouble(), order.value(key).toDouble());
            // The cancel names the order by id and repeats its act, 6.
            m_conn->cancelStopOrder(QJsonObject{{"orderID", id}, {"paperID", m_share}, {"action", 6}, {"amount", 10}});
        } else if (kind == QLatin1String("cancel")) {
            QCOMPARE(placed.value("status").toInt(), 1);
            // Cancels the resting buy.
            m_conn->cancelOrder(QJsonObject{{"orderID", id}, {"paperID", m_share}, {"action", 1}, {"amount", 10}});
        }
        QJsonObject ended;
        // Waits for this order to reach its end status.
        QTRY_VERIFY_WITH_TIMEOUT(!(ended = orderUpdate([&](const QJsonObject& o) {
                                       return o.value("order_id").toInt() == id && o.value("status").toInt() == status;
                                   })).isEmpty(),
                                 replyMs);
        // The server's reason for the end.
        QCOMPARE(ended.value("reason").toString(), reason);
        // Delivers anything still queued, so no late message is missed.
        QVERIFY(settled());
        // Exactly the expected messages, nothing more.
        QCOMPARE(m_got.infos, infos);
    }

    // The plug-in catalogue goes into the plugins table, titles readable.
    void pluginCatalogue()
    {
        // The system name and architecture the catalogue is asked for.
        m_conn->getPluginList(QStringLiteral("Debian 12"), QStringLiteral("x86_64"));
        // One plug-in list snapshot.
        QTRY_COMPARE_WITH_TIMEOUT(m_got.additional.size(), 1, replyMs);
        // It comes as the plug-in list window.
        QCOMPARE(m_got.additional.first().first, int(wtPluginList));
        // The guids of the plug-ins the reply held.
        const QStringList guids = m_got.additional.first().second.value("guids").toStringList();
        // Two plug-ins are expected.
        QCOMPARE(guids.size(), 2);
        // Reads what the converter wrote to the plugins table.
        kuAccessDB db;
        // Seven values per row, ordered by plugin name.
        const QVariantList rows = db.execute(QStringLiteral("select guid, title, description, plugin_name, price, "
                                                            "version, status from plugins order by plugin_name;"));
        QStringList got;
        for (int i = 0; i + 7 <= rows.size(); i += 7) {
            // Each stored row is one of the plug-ins just sent.
            QVERIFY(guids.contains(rows.at(i).toString()));
            // The title and description decoded readably.
            QVERIFY(readable(rows.at(i + 1).toString()) && readable(rows.at(i + 2).toString()));
            // Title, name, price to two decimals, version and status, joined by spaces.
            got << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(rows.at(i + 1).toString(), rows.at(i + 3).toString(),
                                 QString::number(rows.at(i + 4).toDouble(), 'f', 2), rows.at(i + 5).toString(),
                                 rows.at(i + 6).toString());
        }
        // The exact catalogue, in plugin-name order.
        QCOMPARE(got, (QStringList{"Калькулятор облигаций ku_bondcalc 1500.00 10500000 1",
                                   "Лента новостей ku_newsfeed 0.00 10601000 1"}));
    }

    // Requests the server refuses: its text as the order's outcome, no stream error, no confirmation.
    void refusedOrders_data()
    {
        // True sends a cancel; false sends a new order.
        QTest::addColumn<bool>("cancel");
        // The server's error code, whose text serverErrorText gives.
        QTest::addColumn<int>("code");
        // An account the login did not list.
        QTest::newRow("account of someone else") << false << 12;
        // No cancel of it was sent before: the order is no longer on the market.
        QTest::newRow("cancel of a filled order") << true << kuDemoMarket::inactiveOrderCode;
    }

    // Each row expects a refusal carried as an order outcome, with nothing else emitted.
    void refusedOrders()
    {
        QFETCH(bool, cancel);
        QFETCH(int, code);
        // Cleared so the counts below are this row's alone.
        m_got.errors.clear();
        m_got.infos.clear();
        m_got.outcomes.clear();
        if (cancel) {
            // Needs limitOrderFills to have run and filled its order.
            QVERIFY(m_filledOrder > 0);
            // The filled order is no longer on the market, so cancelling it is refused.
            m_conn->cancelOrder(
                    QJsonObject{{"orderID", m_filledOrder}, {"paperID", m_share}, {"action", 1}, {"amount", 10}});
        } else {
            // A new order for an account that is not ours.
            m_conn->newOrder(QJsonObject{{"paperID", m_share},
                                         {"partID", "Чужой счёт"},
                                         {"action", 1},
                                         {"amount", 10},
                                         {"price", market().bestBid(m_share)},
                                         {"isMarket", 0},
                                         {"ordTime", 0},
                                         {"execFlag", 0}});
        }
        // One outcome for one request.
        QTRY_COMPARE_WITH_TIMEOUT(m_got.outcomes.size(), 1, replyMs);
        // The outcome is a refusal.
        QCOMPARE(m_got.outcomes.first().first, int(kuAbstractDataConverter::ooRefused));
        // Its text is the converter's text for the code.
        QCOMPARE(m_got.outcomes.first().second, dcMessagePack::serverErrorText(code));
        // Nothing else is left pending.
        QVERIFY(settled());
        // A refusal is no stream error.
        QCOMPARE(m_got.errors.size(), 0);
        // And it sends no confirmation message.
        QCOMPARE(m_got.infos, QStringList());
    }

    // Once unsubscribed, an instrument's changes no longer arrive; those of
    // an instrument still followed do.
    void unsubscribe()
    {
        // Stops all three market windows of the bond.
        for (WinType wt : {wtQuotes, wtOrderBook, wtLastTrades})
            m_conn->unsubscribe(wt, m_bond);
        // The three requests are already in the server's log when the calls return.
        QCOMPARE(countOf(QStringLiteral("kuUnsubscribe")), 3);
        // Counted first, to see the new request arrive.
        const int asked = countOf(QStringLiteral("kuLastPrice"));
        // Follows the share's last price, so its changes come as last-price updates.
        m_conn->requestLastPrice(m_share);
        // The request has reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(QStringLiteral("kuLastPrice")) > asked, replyMs);
        // Two more update polls, so both the unsubscription and the follow have taken hold.
        QVERIFY(polledTwice(QStringLiteral("kuMarketDataUpdate")));
        // Cleared, so only changes made after this point are read.
        m_got.quoteUpdates.clear();
        m_got.bookUpdates.clear();
        m_got.tapeUpdates.clear();
        m_got.lastPrices.clear();

        // Both prices move three steps: the bond's change must not arrive, and the share's must.
        market().setLastPrice(m_bond, market().lastPrice(m_bond) + 3 * instrument(m_bond).step);
        market().setLastPrice(m_share, market().lastPrice(m_share) + 3 * instrument(m_share).step);
        // Every kind of update has come for something.
        QTRY_VERIFY_WITH_TIMEOUT(!m_got.quoteUpdates.isEmpty() && !m_got.bookUpdates.isEmpty() &&
                                         !m_got.tapeUpdates.isEmpty() && !m_got.lastPrices.isEmpty(),
                                 replyMs);
        // Two more polls, so any bond update would have had time to arrive.
        QVERIFY(polledTwice(QStringLiteral("kuMarketDataUpdate")));
        // Every quote update is the share's.
        for (const auto& u : qAsConst(m_got.quoteUpdates))
            QCOMPARE(u.first, m_share);
        // The last one shows its new price.
        QCOMPARE(m_got.quoteUpdates.last().second.value("last").toDouble(), market().lastPrice(m_share));
        for (const auto& u : qAsConst(m_got.bookUpdates))
            QCOMPARE(u.first, m_share);
        for (const auto& u : qAsConst(m_got.tapeUpdates))
            QCOMPARE(u.first, m_share);
        // Exactly one last-price update: the share, at its new price.
        QCOMPARE(m_got.lastPrices, (QList<QPair<int, double>>{{m_share, market().lastPrice(m_share)}}));
    }

    void logout()
    {
        // Our login's session is the only one on the server.
        QCOMPARE(m_server->sessionCount(), 1);
        // Logging out returns 0.
        QCOMPARE(m_conn->unAuthorize(QStringLiteral("Unknown")), 0);
        // Polling has stopped once the call returns.
        QVERIFY(!m_conn->isPolling());
        // The server has dropped the session.
        QCOMPARE(m_server->sessionCount(), 0);
        // One logout request reached the server.
        QCOMPARE(countOf(QStringLiteral("kuUnAuthorized")), 1);
    }
};

// A core application without a GUI runs the cases, in declaration order.
QTEST_GUILESS_MAIN(tst_DataPath)
#include "tst_datapath.moc"
