/*
 * Drives the kuPortfolio account-state window through a FakeSession: its RecordingConn records the
 * outgoing requests, and its CannedConverter feeds in JSON snapshots, position updates and last
 * prices. init() gives each test a fresh session with id "S1". Changing the id to "S2" and calling
 * subscribe() stands for a reconnection, which asks for the portfolio again. The helpers shown(),
 * rowsOf() and rowOf() read the tree through the window's proxy model, matching an account on role
 * 258 and a ticker in column 2, and orders() turns the recorded newOrder requests into short
 * strings that a test can compare.
 */
#include <QAction>
#include <QApplication>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "accounttree.h"
#include "eventcount.h"
#include "fakesession.h"
#include "kucheckcombobox.h"
#include "kuclient.h"
#include "kuordermanager.h"
#include "kuportfolio.h"
#include "kuportfoliomargin.h"
#include "kuportfolioproxymodel.h"
#include "kuportfolioview.h"
#include "ordermanagerfixture.h"
#include "screenwatch.h"

// Calls of setSortColumn: (column, additive).
using SortSteps = QList<QPair<int, bool>>;
// Registering the list type lets QTest::addColumn<SortSteps> and QFETCH carry it as a column of
// test data.
Q_DECLARE_METATYPE(SortSteps)

// The account-state window over a faked session: rows, sorting, search, saved
// accounts, re-subscription, last-price requests and the position orders.
namespace {
// The same id as the third position of ACC1 in the snapshot below; initTestCase() registers it as
// a paper with the ticker FUT.
const int future = 301;

// ACC1 holds a short BIG, VLMR and a future; ACC2 a currency with margin;
// GONE is an account the user no longer has.
const QByteArray snapshot = R"({
 "ACC1": {"position": [{"paper_id": 106, "amount": -20, "price": 100, "balance": -2000, "bdate": "2026-12-01", "lastprice": 101},
                       {"paper_id": 101, "amount": 10, "price": 50, "balance": 500, "lastprice": 55},
                       {"paper_id": 301, "amount": 1, "price": 1000, "balance": 900, "lastprice": 1000}],
          "money": {"balance": 1000, "blocked": 50, "go": 25, "expected": 5, "profit": 20}},
 "ACC2": {"position": [{"paper_id": 103, "amount": 10, "price": 90, "balance": 900, "lastprice": 95}],
          "margin": {"init_marga": 100, "min_marga": 50, "marg_portfolio": 150}},
 "GONE": {"position": [{"paper_id": 106, "amount": 5, "price": 100, "balance": 500, "lastprice": 100}]}
})";

// A stock account whose margins are zeros beside a futures account with margins.
const QByteArray margins = R"({
 "ACC1": {"position": [{"paper_id": 101, "amount": 10, "price": 50, "balance": 500, "lastprice": 55}],
          "money": {"balance": 1000},
          "margin": {"init_marga": 0, "min_marga": 0, "marg_portfolio": 1274411}},
 "ACC2": {"position": [{"paper_id": 103, "amount": 10, "price": 90, "balance": 900, "lastprice": 95}],
          "margin": {"init_marga": 33348, "min_marga": 16674, "marg_portfolio": 504195}}
})";

// The margin panel's amounts: portfolio|initial|minimum.
QString marginTexts(const kuPortfolio& window)
{
    // Each window owns its own chart, so the texts read here belong only to the window passed in.
    const kuPortfolioMarginChart* chart = window.marginChart();
    // An empty chart gives "||", three empty texts joined by the two separators.
    return QStringList{chart->portfolioText()->toPlainText(), chart->initialText()->toPlainText(),
                       chart->minimumText()->toPlainText()}
            .join('|');
}
} // namespace

// Every test builds its windows on the session made in init(), so requests and feeds never cross
// from one test into the next.
class tst_Portfolio : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_test;

    // Valid only between init() and cleanup(); m_test is null outside that span.
    RecordingConn* conn() { return m_test->conn(); }
    CannedConverter* converter() { return m_test->converter(); }

    // The window after its snapshot, with the requests so far forgotten.
    std::unique_ptr<kuPortfolio> shown()
    {
        // Building the window sends "getPortfolio" at once, as snapshotRows checks.
        auto window = std::make_unique<kuPortfolio>();
        // Feeding the snapshot fills the tree and also sends a last-price request for each paper
        // held.
        converter()->snapshotPositions(snapshot);
        // The requests are drained here, so a test that calls take() later sees only what it
        // caused itself.
        conn()->take();
        return window;
    }

    // Rows of an account as the view shows them: column 2 of each.
    static QString rowsOf(const kuPortfolio& window, const QString& account)
    {
        // Reads the proxy rather than the source model, so the rows come in the order and under
        // the filter that the view shows.
        const QAbstractItemModel* proxy = window.proxy();
        for (int top = 0; top < proxy->rowCount(); ++top) {
            const QModelIndex parent = proxy->index(top, 0);
            // Role 258 of the top-level index holds the name that the account argument is matched
            // against.
            if (parent.data(258).toString() != account)
                continue;
            // Column 2 holds the ticker; for ACC1 in the snapshot this yields "BIG VLMR FUT
            // Деньги".
            QStringList texts;
            for (int row = 0; row < proxy->rowCount(parent); ++row)
                texts << proxy->index(row, 2, parent).data().toString();
            // An account that is present but has no visible rows, such as ACC2 under a search for
            // "vlmr", gives an empty string.
            return texts.join(' ');
        }
        // Distinct from the empty string: the account has no top-level line at all, for instance
        // when it is unchecked in the selector.
        return QStringLiteral("(hidden)");
    }

    // With an empty ticker this returns the account's own line in column 0; otherwise it returns
    // the ticker cell in column 2 of the matching child.
    static QModelIndex rowOf(const kuPortfolio& window, const QString& account, const QString& ticker)
    {
        const QAbstractItemModel* proxy = window.proxy();
        for (int top = 0; top < proxy->rowCount(); ++top) {
            const QModelIndex parent = proxy->index(top, 0);
            if (parent.data(258).toString() != account)
                continue;
            // The empty ticker is what callers use to expand, collapse or select an account line.
            if (ticker.isEmpty())
                return parent;
            for (int row = 0; row < proxy->rowCount(parent); ++row) {
                if (proxy->index(row, 2, parent).data().toString() == ticker)
                    return proxy->index(row, 2, parent);
            }
        }
        // An invalid index means the account or the ticker is not shown; tests guard with
        // isValid() where the click needs a real cell.
        return QModelIndex();
    }

    // Reduces each recorded newOrder request to "partID paperID action amount price", so a closed
    // short of 20 BIG at 101 reads "ACC1 106 1 20 101".
    static QStringList orders(RecordingConn* conn)
    {
        QStringList found;
        for (const QString& request : conn->requests) {
            // Requests of any other kind, such as last-price requests, are skipped.
            if (!request.startsWith("newOrder "))
                continue;
            // The JSON is taken from the second space-separated field of the recorded request.
            const QJsonObject o = QJsonDocument::fromJson(request.section(' ', 1).toUtf8()).object();
            found << QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(o.value("partID").toString())
                             .arg(o.value("paperID").toInt())
                             .arg(o.value("action").toInt())
                             .arg(o.value("amount").toDouble())
                             .arg(o.value("price").toDouble());
        }
        // The list is empty when no order was sent, which the "account gone" case expects.
        return found;
    }

private slots:
    // Runs once for the whole class, so the accounts, papers and order-manager registration are
    // shared by every test.
    void initTestCase()
    {
        addTestAccounts();
        addTestPapers();
        // Adds the future that the snapshots hold as paper 301; without it the FUT row would have
        // no ticker to show.
        kuPaperList::instance()->addPaper(future,
                                          QSharedPointer<kuPaperInfo>::create(future, "FUT", "Фьючерс", 4, 1, 10, 6.5,
                                                                              0, 0.0, true, "FUT", "", 2, "СПБ"));
        // Registers the order dialog with the client that position actions and slot_createOrder
        // use.
        kuOrderManager::registerWithClient();
        QVERIFY(kuClient::instance());
    }

    void init()
    {
        // A new session per test resets the recorded requests and any session id set to "S2" by
        // the test before.
        m_test = std::make_unique<FakeSession>();
        conn()->session = "S1";
    }

    // Destroying the session after each test drops whatever the test's windows left connected to
    // it.
    void cleanup() { m_test.reset(); }

    void snapshotRows()
    {
        // Built without shown(), so the first request and the busy state can be seen before any
        // snapshot.
        kuPortfolio window;
        QCOMPARE(window.winType(), wtPortfolio);
        QCOMPARE(conn()->take(), QStringList{"getPortfolio"});
        // The window stays busy until the first snapshot arrives.
        QVERIFY(window.isBusy());
        converter()->snapshotPositions(snapshot);
        QVERIFY(!window.isBusy());

        // GONE has no line in the selector's list, yet the snapshot's ACC1 and ACC2 rows appear,
        // each with its positions and, for ACC1, a money row after them.
        QCOMPARE(rowsOf(window, "ACC1"), QStringLiteral("BIG VLMR FUT Деньги"));
        QCOMPARE(rowsOf(window, "ACC2"), QStringLiteral("USDRUB"));
        // Each position shows its own date of the deal, none without one.
        QCOMPARE(rowOf(window, "ACC1", "BIG").siblingAtColumn(4).data().toString(), QStringLiteral("01.12.2026"));
        QCOMPARE(rowOf(window, "ACC1", "VLMR").siblingAtColumn(4).data().toString(), QString());
        const QModelIndex money = rowOf(window, "ACC1", "Деньги");
        // "blocked" + "go"; the profit with the change of the positions, the future left out.
        QCOMPARE(money.sibling(money.row(), 11).data().toString(), QStringLiteral("75.00"));
        // Worked: profit 20, plus BIG's change -20 × (101 − 100) = -20, plus VLMR's 10 × (55 − 50)
        // = 50, gives 50.00 in column 9.
        QCOMPARE(money.sibling(money.row(), 9).data().toString(), QStringLiteral("50.00"));
        // Role 261 of the account line carries the account's summary text.
        QCOMPARE(rowOf(window, "ACC1", "").data(261).toString(), QStringLiteral("Баланс. стоимость -470.00"));
        // The current account is expanded.
        QVERIFY(window.view()->isExpanded(rowOf(window, "ACC1", "")));
        QVERIFY(!window.view()->isExpanded(rowOf(window, "ACC2", "")));
    }

    // Each row lists calls of setSortColumn made on top of the default order and the ACC1 order
    // expected afterwards.
    void sorting_data()
    {
        QTest::addColumn<SortSteps>("steps");
        QTest::addColumn<QString>("rows");
        using Steps = SortSteps;
        // With no calls the default order is by type, then by ticker, and the money row comes
        // last.
        QTest::newRow("type, then ticker") << Steps{} << "BIG VLMR FUT Деньги";
        // An additive call on column 1, which is already the primary key, flips it to descending.
        QTest::newRow("type descending") << Steps{{1, true}} << "Деньги FUT BIG VLMR";
        QTest::newRow("ticker only") << Steps{{2, false}} << "BIG FUT VLMR Деньги";
        // A second plain call on the same column reverses the order, so the money row moves first.
        QTest::newRow("ticker only, descending") << Steps{{2, false}, {2, false}} << "Деньги VLMR FUT BIG";
        QTest::newRow("volume") << Steps{{3, false}} << "BIG FUT VLMR Деньги";
    }

    // The money row takes part in the sort like the others, as the descending cases show.
    void sorting()
    {
        QFETCH(SortSteps, steps);
        QFETCH(QString, rows);
        const auto window = shown();
        for (const auto& step : steps)
            window->proxy()->setSortColumn(step.first, step.second);
        QCOMPARE(rowsOf(*window, "ACC1"), rows);
        // A last price re-sorts and keeps the money row in its place.
        converter()->updateLastPrice(101, 56);
        // VLMR's price moves from 55 to 56; in every row of data the order must stay as it was.
        QCOMPARE(rowsOf(*window, "ACC1"), rows);
    }

    // An update repaints what it changes: rows come and go only when the positions do,
    // and the rows are sorted again only when one is out of its place.
    void updatesChangeWhatTheyTouch_data()
    {
        // Column 1 sorts by type, 3 by volume and 10 by change; 0 leaves the default order.
        QTest::addColumn<int>("sortColumn");
        // A second key after it (0 none).
        QTest::addColumn<int>("thenBy");
        QTest::addColumn<QByteArray>("positions");
        // A last price after the positions: paper, price (paper 0 for none).
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("rowsMoved");
        QTest::addColumn<bool>("resorted");
        QTest::addColumn<bool>("repainted");
        QTest::addColumn<QString>("rows");

        // A template for ACC1: %1 is VLMR's amount, %2 its last price and %3 extra positions
        // appended to the list.
        const QByteArray acc1 = R"({"ACC1": {"position": [
             {"paper_id": 106, "amount": -20, "price": 100, "balance": -2000, "bdate": "2026-12-01", "lastprice": 101},
             {"paper_id": 101, "amount": %1, "price": 50, "balance": 500, "lastprice": %2},
             {"paper_id": 301, "amount": 1, "price": 1000, "balance": 900, "lastprice": 1000}%3],
          "money": {"balance": 1000, "blocked": 50, "go": 25, "expected": 5, "profit": 20}}})";
        // positions(10, 55) rebuilds the snapshot's own ACC1, so an update with it should change
        // nothing.
        const auto positions = [&acc1](int amount, double last, const char* more = "") {
            // The .arg() calls fill %1, %2 and %3 in that order.
            return QString::fromLatin1(acc1).arg(amount).arg(last).arg(QLatin1String(more)).toUtf8();
        };
        const QString rows = QStringLiteral("BIG VLMR FUT Деньги");
        // Identical data must fire no signals and no repaint, and keep the order.
        QTest::newRow("the same positions")
                << 0 << 0 << positions(10, 55) << 0 << 0.0 << false << false << false << rows;
        // Only the last price differs, so cells change but no rows come, go or move.
        QTest::newRow("a new last price in the positions")
                << 0 << 0 << positions(10, 60) << 0 << 0.0 << false << false << true << rows;
        // A paper 103 position added to ACC1 inserts a row, which takes its place before the money
        // row.
        QTest::newRow("a position more")
                << 0 << 0 << positions(10, 55, R"(, {"paper_id": 103, "amount": 1, "price": 90, "lastprice": 95})") << 0
                << 0.0 << true << false << true << QStringLiteral("BIG VLMR FUT USDRUB Деньги");
        // Paper 0 in the other rows means no separate last-price update; here paper 101 gets its
        // unchanged price 55.
        QTest::newRow("the same last price")
                << 0 << 0 << QByteArray() << 101 << 55.0 << false << false << false << rows;
        QTest::newRow("a new last price") << 0 << 0 << QByteArray() << 101 << 60.0 << false << false << true << rows;
        // Paper 106 is BIG, held short at -20.
        QTest::newRow("a new last price of a short position")
                << 0 << 0 << QByteArray() << 106 << 99.5 << false << false << true << rows;
        // By type, then by the change: a price may move a row among those of its type (the change's
        // text "-0.20 %" of VLMR before BIG's "-1.00 %").
        QTest::newRow("a new last price, sorted by type and change")
                << 1 << 10 << QByteArray() << 101 << 49.9 << false << true << true
                << QStringLiteral("VLMR BIG FUT Деньги");
        QTest::newRow("a new last price in its place, sorted by type and change")
                << 1 << 10 << QByteArray() << 101 << 60.0 << false << false << true << rows;
        // The future's price moves from 1000 to 1010; the order stays the same.
        QTest::newRow("a new last price of a future")
                << 0 << 0 << QByteArray() << future << 1010.0 << false << false << true << rows;
        // An amount of 0 for VLMR moves its row under the volume sort, so the proxy's layout
        // changes.
        QTest::newRow("a new amount, sorted by volume") << 3 << 0 << positions(0, 55) << 0 << 0.0 << false << true
                                                        << true << QStringLiteral("BIG VLMR FUT Деньги");
        // An amount of 11 changes cells but leaves VLMR where the volume sort already had it.
        QTest::newRow("a new amount in its place, sorted by volume")
                << 3 << 0 << positions(11, 55) << 0 << 0.0 << false << false << true
                << QStringLiteral("BIG FUT VLMR Деньги");
    }

    // Spies are attached only after the window has shown and settled, so each count reflects the
    // single update applied below.
    void updatesChangeWhatTheyTouch()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, thenBy);
        QFETCH(QByteArray, positions);
        QFETCH(int, paper);
        QFETCH(double, price);
        QFETCH(bool, rowsMoved);
        QFETCH(bool, resorted);
        QFETCH(bool, repainted);
        QFETCH(QString, rows);
        const auto window = shown();
        // First a plain call sets the primary key, then an additive call adds the second key.
        if (sortColumn > 0)
            window->proxy()->setSortColumn(sortColumn, false);
        if (thenBy > 0)
            window->proxy()->setSortColumn(thenBy, true);
        // The width keeps all the checked columns on screen so their repaints can be judged.
        window->resize(1400, 400);
        WindowRepaintWatch paints(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(paints.waitSettled());
        // Inserts, removes and data changes are watched on the source model, while a re-sort shows
        // up as a layoutChanged of the proxy.
        QSignalSpy inserted(window->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(window->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(window->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layouts(window->proxy(), &QAbstractItemModel::layoutChanged);
        if (!positions.isEmpty())
            converter()->updatePositions(positions);
        if (paper != 0)
            converter()->updateLastPrice(paper, price);
        // Any insert or remove counts as rows moving; the rows that must have none expect both
        // spies empty.
        QCOMPARE(inserted.count() + removed.count() > 0, rowsMoved);
        QCOMPARE(layouts.count() > 0, resorted);
        QCOMPARE(changed.count() > 0, repainted);
        QCOMPARE(rowsOf(*window, "ACC1"), rows);
        // The screen shows what the window draws now: every changed text was repainted.
        QVERIFY(paints.waitSettled());
        // Zero means no pixel of the viewport still shows an old text after the update.
        QCOMPARE(stalePixels(window->view()->viewport()), 0);
        // As a sort from scratch puts them.
        const int column = thenBy > 0 ? thenBy : sortColumn > 0 ? sortColumn : 1;
        // Two calls on the same column flip the direction and flip it back, so the rows end up
        // sorted anew in the original direction.
        for (int i = 0; i < 2; ++i)
            window->proxy()->setSortColumn(column, sortColumn == 0 || thenBy > 0);
        // The incremental order after the update must match what this fresh sort gives.
        QCOMPARE(rowsOf(*window, "ACC1"), rows);
    }

    void search()
    {
        const auto window = shown();
        // The lowercase text still finds VLMR, so the search ignores case here.
        window->setSearchLine("vlmr");
        QCOMPARE(rowsOf(*window, "ACC1"), QStringLiteral("VLMR"));
        // ACC2 keeps its line with no rows, which rowsOf reports as an empty string rather than
        // "(hidden)".
        QCOMPARE(rowsOf(*window, "ACC2"), QString());
        QCOMPARE(window->searchLine(), QStringLiteral("vlmr"));
        // An empty search restores every row in the default order.
        window->setSearchLine(QString());
        QCOMPARE(rowsOf(*window, "ACC1"), QStringLiteral("BIG VLMR FUT Деньги"));
    }

    void savedAccounts_data()
    {
        // When true, the saved settings are first passed through
        // accounttree::savedByEarlierVersion before being restored.
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("saved now") << false;
        QTest::newRow("saved by an earlier version") << true;
    }

    void savedAccounts()
    {
        QFETCH(bool, earlierFile);
        // Filled inside the block so the first window is destroyed before the second one restores
        // the settings.
        QJsonObject saved;
        {
            const auto window = shown();
            // The map pairs each checked account with whether its line is open; GONE is left out
            // and so unchecked.
            window->setCheckedAccounts({{"ACC1", false}, {"ACC2", true}});
            QCOMPARE(rowsOf(*window, "GONE"), QStringLiteral("(hidden)"));
            window->view()->collapse(rowOf(*window, "ACC1", ""));
            window->view()->expand(rowOf(*window, "ACC2", ""));
            // After the collapse and expand, the map reports ACC1 closed and ACC2 open.
            QCOMPARE(window->checkedAccounts(), (QVariantMap{{"ACC1", false}, {"ACC2", true}}));
            // A hidden margin panel must survive the round trip, as checked on the restored
            // window.
            window->setShowHideMarginPanel(false);
            saved = window->saveSettings();
        }
        // The settings hold an array of groups; the window's group comes first and is named
        // positionSetting.
        const QJsonObject group = saved.value("settings").toArray().first().toObject();
        QCOMPARE(group.value("name").toString(), QStringLiteral("positionSetting"));
        QStringList names;
        for (const QJsonValue& param : group.value("params").toArray())
            names << param.toObject().value("name").toString();
        // The parameters must appear in exactly this order under these names.
        QCOMPARE(names, (QStringList{"checkedAccounts", "searchLine", "columnState", "showHideMarginPanel"}));

        // Restoring happens before any snapshot, so the account states can only be applied once
        // rows arrive.
        kuPortfolio restored;
        restored.restoreSettings(earlierFile ? accounttree::savedByEarlierVersion(saved) : saved);
        QCOMPARE(restored.findChild<kuCheckComboBox*>("comboBoxAccount")->checkedItems(),
                 (QStringList{"ACC1", "ACC2"}));
        QVERIFY(!restored.showHideMarginPanel());
        // Only now do the rows exist that the saved open and closed states refer to.
        converter()->snapshotPositions(snapshot);
        QCOMPARE(restored.checkedAccounts(), (QVariantMap{{"ACC1", false}, {"ACC2", true}}));
    }

    void resubscription()
    {
        const auto window = shown();
        auto* accounts = window->findChild<kuCheckComboBox*>("comboBoxAccount");
        // Subscribing again in the same session sends nothing.
        window->subscribe();
        QVERIFY(conn()->take().isEmpty()); // the stream is live
        conn()->session = "S2";
        // A new session id makes subscribe() ask for the portfolio again.
        window->subscribe();
        QCOMPARE(conn()->take(), QStringList{"getPortfolio"});
        // The selector lists three accounts, and GONE is not one of them even though the snapshot
        // holds it.
        QCOMPARE(accounts->count(), 3);
        // After resubscribing, all three accounts are checked.
        QCOMPARE(accounts->checkedItems(), (QStringList{"ACC1", "ACC2", "EMPTY"}));
    }

    void lastPrices()
    {
        kuPortfolio window;
        // Drops the "getPortfolio" sent by the constructor, so only the last-price requests are
        // compared.
        conn()->take();
        converter()->snapshotPositions(snapshot);
        // Each paper is asked for once, in order of id: 106 is held in both ACC1 and GONE but
        // appears once.
        QCOMPARE(conn()->take(), (QStringList{"requestLastPrice 101", "requestLastPrice 103", "requestLastPrice 106",
                                              "requestLastPrice 301"}));
        // Only ids not seen before are asked for.
        converter()->updatePositions(R"({"ACC2": {"position": [{"paper_id": 103, "amount": 5},
                                                               {"paper_id": 102, "amount": 1}]}})");
        // 103 was asked for already, so only the new paper 102 is requested.
        QCOMPARE(conn()->take(), QStringList{"requestLastPrice 102"});
        // The update replaces ACC2's positions: OBL (102) now stands before USDRUB (103).
        QCOMPARE(rowsOf(window, "ACC2"), QStringLiteral("OBL USDRUB"));

        // An account hidden by the selector is kept current.
        window.setCheckedAccounts({{"ACC1", true}});
        // ACC2 is unchecked when its price moves to 99.
        converter()->updateLastPrice(103, 99);
        window.setCheckedAccounts({{"ACC1", true}, {"ACC2", false}});
        const QModelIndex currency = rowOf(window, "ACC2", "USDRUB");
        // Column 6 shows the 99 that arrived while the account was hidden, with four decimals.
        QCOMPARE(currency.sibling(currency.row(), 6).data().toString(), QStringLiteral("99.0000"));
        // Paper 104 is held by no account, so its price changes nothing and nothing is requested.
        converter()->updateLastPrice(104, 1); // never held
        QVERIFY(conn()->take().isEmpty());

        // A new session asks for all of them again.
        conn()->session = "S2";
        window.subscribe();
        QCOMPARE(conn()->take(), QStringList{"getPortfolio"});
        converter()->snapshotPositions(snapshot);
        // The list includes 102, learned from the earlier update, although this snapshot does not
        // hold it.
        QCOMPARE(conn()->take(), (QStringList{"requestLastPrice 101", "requestLastPrice 102", "requestLastPrice 103",
                                              "requestLastPrice 106", "requestLastPrice 301"}));

        // Closed: nothing more.
        window.disconnectAll();
        window.unsubscribe();
        conn()->take();
        converter()->updatePositions(R"({"ACC1": {"position": [{"paper_id": 104, "amount": 1}]}})");
        QVERIFY(conn()->take().isEmpty());
    }

    void marginPanelPerWindow()
    {
        // Two windows on one session, each with its own chart and selection.
        const auto first = shown();
        const auto second = shown();
        first->view()->setCurrentIndex(rowOf(*first, "ACC2", ""));
        first->slot_changeSelection(rowOf(*first, "ACC2", ""));
        // ACC2's marg_portfolio is 150.
        QCOMPARE(first->marginChart()->portfolioText()->toPlainText(), QStringLiteral("150.00"));
        second->view()->setCurrentIndex(rowOf(*second, "ACC1", ""));
        second->slot_changeSelection(rowOf(*second, "ACC1", ""));
        // ACC1 in this snapshot has no margin object, so its portfolio text is 0.00.
        QCOMPARE(second->marginChart()->portfolioText()->toPlainText(), QStringLiteral("0.00"));
        // Worked: ACC2's init_marga 100 over marg_portfolio 150 gives 2/3.
        QCOMPARE(first->marginChart()->ratioInitial(), 2.0 / 3);
        // The second window keeps its own ratio, unaffected by the first window's selection.
        QCOMPARE(second->marginChart()->ratioInitial(), 0.8);
        // Unchecking the panel hides it.
        first->view()->marginAction()->setChecked(false);
        QVERIFY(first->findChild<QGraphicsView*>("graphicsView")->isHidden());
    }

    void marginOfTheSelectedAccount_data()
    {
        // Each step is an account, an "account/ticker" to click, or one of the keywords handled in
        // the loop; the texts are those left after the last step.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("texts");
        // Amounts group their thousands with a space, so 504195 reads "504 195.00".
        const QString futures = "504 195.00|33 348.00|16 674.00";
        // ACC1's zero margins still appear as 0.00 rather than as empty texts.
        const QString stock = "1 274 411.00|0.00|0.00";
        QTest::newRow("futures") << QStringList{"ACC2"} << futures;
        QTest::newRow("futures, then stock with zero margins") << QStringList{"ACC2", "ACC1"} << stock;
        QTest::newRow("stock, then futures") << QStringList{"ACC1", "ACC2"} << futures;
        QTest::newRow("futures, then a position of stock") << QStringList{"ACC2", "ACC1/VLMR"} << stock;
        // From ACC2's line the Up key lands on the row above it, which belongs to the open ACC1,
        // so the stock figures show.
        QTest::newRow("futures, then a key up into stock") << QStringList{"ACC2", "up"} << stock;
        // Unchecking ACC2 removes the selected account, and the panel empties to "||".
        QTest::newRow("futures, hidden by the checks") << QStringList{"ACC2", "hide ACC2"} << "||";
        QTest::newRow("futures, updated") << QStringList{"ACC2", "update"} << "40 000.00|30 000.00|15 000.00";
        QTest::newRow("stock, a new session") << QStringList{"ACC1", "new session"} << stock;
    }

    // The panel shows the figures of the account whose line or row is selected, zeros
    // included, and none without one.
    void marginOfTheSelectedAccount()
    {
        // A fresh window per row of data, built without shown() so the empty panel before the
        // snapshot can be checked.
        QFETCH(QStringList, steps);
        QFETCH(QString, texts);
        kuPortfolio window;
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Before any snapshot the panel has no figures.
        QCOMPARE(marginTexts(window), QStringLiteral("||"));
        converter()->snapshotPositions(margins);
        // The current account opens and is selected.
        QCOMPARE(marginTexts(window), QStringLiteral("1 274 411.00|0.00|0.00"));
        auto* panel = window.findChild<QGraphicsView*>("graphicsView");
        for (const QString& step : steps) {
            if (step == "up") {
                QTest::keyClick(window.view(), Qt::Key_Up);
            } else if (step == "hide ACC2") {
                // Leaves ACC1 as the only checked account.
                window.findChild<kuCheckComboBox*>("comboBoxAccount")->setCheckedItems({"ACC1"});
            } else if (step == "update") {
                // Brings new margins for ACC2 alone; the panel must show them when ACC2 is the
                // chosen account.
                converter()->updatePositions(
                        R"({"ACC2": {"margin": {"init_marga": 30000, "min_marga": 15000, "marg_portfolio": 40000}}})");
            } else if (step == "new session") {
                conn()->session = "S2";
                window.subscribe();
                // The same margins after reconnecting; the chosen ACC1 stays shown.
                converter()->snapshotPositions(margins);
            } else {
                // section splits "ACC1/VLMR" into the account and the ticker; a bare account name
                // gives an empty ticker and so the account line.
                const QModelIndex row = rowOf(window, step.section('/', 0, 0), step.section('/', 1));
                QVERIFY2(row.isValid(), qPrintable(step));
                // The click lands on column 3 of the row, whatever rowOf returned, so account
                // lines and positions are clicked alike.
                const QModelIndex cell = row.sibling(row.row(), 3);
                QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, {},
                                  window.view()->visualRect(cell).center());
            }
            // After every step the panel must remain visible, even when it has no figures.
            QVERIFY2(panel->isVisible(), qPrintable(step));
        }
        QCOMPARE(marginTexts(window), texts);
    }

    // Without a selected account, as after a restore that opens none, the panel shows no figures.
    void marginWithoutAccount()
    {
        kuPortfolio window;
        // Both accounts checked and closed, so none is chosen when the snapshot arrives.
        window.setCheckedAccounts({{"ACC1", false}, {"ACC2", false}});
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        converter()->snapshotPositions(margins);
        auto* panel = window.findChild<QGraphicsView*>("graphicsView");
        // With no chosen account the panel stays hidden after the snapshot.
        QVERIFY(panel->isHidden());
        window.setShowHideMarginPanel(false);
        // Turning the panel off and on again shows it, but still with empty texts.
        window.setShowHideMarginPanel(true);
        QVERIFY(panel->isVisible());
        QCOMPARE(marginTexts(window), QStringLiteral("||"));
    }

    // The panel shows the account the user chose, by a click or the keys, and says which. The current row
    // the view gives itself when it takes the focus back (a workspace shown again, a window activated)
    // is no choice, nor is opening another account with its arrow.
    void marginKeepsTheChosenAccount()
    {
        kuPortfolio window;
        window.setCheckedAccounts({{"ACC1", false}, {"ACC2", true}});
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Makes the window active so that the focus changes below behave as they do for a user.
        QApplication::setActiveWindow(&window);
        converter()->snapshotPositions(margins);
        // Joins the three figures with the account name shown on the chart.
        auto shown = [&window] {
            return marginTexts(window) + " " + window.marginChart()->accountText()->toPlainText();
        };
        const QString futures = "504 195.00|33 348.00|16 674.00 ACC2";
        // ACC2 is the only account opened by the checks, so its figures show.
        QCOMPARE(shown(), futures);
        window.view()->expand(rowOf(window, "ACC1", ""));
        // Taking the focus away first lets the view take it back with ActiveWindowFocusReason
        // below.
        window.findChild<QLineEdit*>("lineSearch")->setFocus(Qt::MouseFocusReason);
        window.view()->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(window.view()->hasFocus());
        // The view took the first row, of the other account, as its current one.
        const QModelIndex current = window.view()->currentIndex();
        QCOMPARE(current.parent(), QModelIndex());
        QCOMPARE(current.sibling(current.row(), 0).data(258).toString(), QStringLiteral("ACC1"));
        // The row the view chose for itself on regaining focus leaves the panel on ACC2.
        QCOMPARE(shown(), futures);
        // Keys choose: down from the account's line to its first row.
        QTest::keyClick(window.view(), Qt::Key_Down);
        // Pressing Down from ACC1's line onto its first row is a real choice, so ACC1 shows.
        QCOMPARE(shown(), QStringLiteral("1 274 411.00|0.00|0.00 ACC1"));
        const QModelIndex futuresRow = rowOf(window, "ACC2", "");
        QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, {},
                          window.view()->visualRect(futuresRow.sibling(futuresRow.row(), 3)).center());
        QCOMPARE(shown(), futures);
        // New figures of the account shown are drawn, not only kept.
        auto* panel = window.findChild<QGraphicsView*>("graphicsView");
        // Waits until the panel is actually on screen, so the paint count below can rise.
        QTRY_VERIFY(!panel->viewport()->visibleRegion().isEmpty());
        // Counts only paint events of the panel's viewport.
        EventCount paints(QEvent::Paint, {panel->viewport()});
        converter()->updatePositions(
                R"({"ACC2": {"margin": {"init_marga": 30000, "min_marga": 15000, "marg_portfolio": 40000}}})");
        QCOMPARE(shown(), QStringLiteral("40 000.00|30 000.00|15 000.00 ACC2"));
        QTRY_VERIFY(paints.count > 0);

        // Minimised, the panel rests; back, it shows the newest figures before it paints.
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        // Two updates in a row; only the later one should show after the window is restored.
        for (const char* update :
             {R"({"ACC2": {"margin": {"init_marga": 31000, "min_marga": 15500, "marg_portfolio": 41000}}})",
              R"({"ACC2": {"margin": {"init_marga": 32000, "min_marga": 16000, "marg_portfolio": 500}}})"})
            converter()->updatePositions(update);
        QCOMPARE(shown(), QStringLiteral("40 000.00|30 000.00|15 000.00 ACC2"));
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        QTRY_VERIFY(!panel->viewport()->visibleRegion().isEmpty());
        // The later update shows after restoring, and the earlier one is skipped.
        QCOMPARE(shown(), QStringLiteral("500.00|32 000.00|16 000.00 ACC2"));
        // Worked: a portfolio of 500 falls below both the minimum 16000 and the initial 32000, and
        // the bar is painted red.
        QCOMPARE(window.marginChart()->bar()->progressBrush().color(), QColor(Qt::red));
    }

    // The cases come from accounttree so that other account windows share them.
    void keptAccountStates_data() { accounttree::keptStateCases(); }

    // A new snapshot, a reconnection or the account checks keep each account open or closed as the user left it.
    void keptAccountStates()
    {
        const auto window = shown();
        window->resize(900, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first action resubscribes in the same session; the second reconnects under "S2" and
        // feeds a fresh snapshot.
        accounttree::checkKeptStates(
                window->view(), window->findChild<kuCheckComboBox*>("comboBoxAccount"), [&] { window->subscribe(); },
                [&] {
                    conn()->session = "S2";
                    window->subscribe();
                    converter()->snapshotPositions(snapshot);
                });
    }

    void positionOrders_data()
    {
        // turn selects slot_turnPosition over slot_closePosition; box is the expected question
        // text and order the expected orders() string, empty for none.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("ticker");
        QTest::addColumn<bool>("turn");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("order");

        // Closing the short of 20 BIG buys 20 at the last price 101, with action 1.
        QTest::newRow("close a short") << "ACC1"
                                       << "BIG" << false << "Купить 20 BIG - Эмитент BIG по цене 101.00"
                                       << "ACC1 106 1 20 101";
        // Turning the long of 10 VLMR sells 20, twice the holding, at 55, with action -1.
        QTest::newRow("turn a long") << "ACC1"
                                     << "VLMR" << true << "Продать 20 VLMR - Эмитент VLMR по цене 55.00"
                                     << "ACC1 101 -1 20 55";
        // GONE has its rows in the tree but is not an account the user has, so the question is
        // replaced by a notice and no order is sent.
        QTest::newRow("account gone") << "GONE"
                                      << "BIG" << false << "Счет GONE недоступен, поручение не создано"
                                      << "";
    }

    void positionOrders()
    {
        QFETCH(QString, account);
        QFETCH(QString, ticker);
        QFETCH(bool, turn);
        QFETCH(QString, box);
        QFETCH(QString, order);

        // Expanding before showing makes the position rows visible so they can be clicked.
        const auto window = shown();
        window->view()->expand(rowOf(*window, account, ""));
        window->resize(900, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QModelIndex row = rowOf(*window, account, ticker);
        QVERIFY(row.isValid());
        QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {}, window->view()->visualRect(row).center());
        // The click must make the clicked row current, as the actions below act on the current
        // row.
        QCOMPARE(window->view()->currentIndex().sibling(row.row(), 2), row);
        // The account's rows come anew with every update; the current row stays.
        emit converter()->on_updatePositions(QJsonObject{{account, CannedConverter::object(snapshot).value(account)}});
        QCOMPARE(window->view()->currentIndex().sibling(window->view()->currentIndex().row(), 2).data().toString(),
                 ticker);
        // Collects the texts of the message boxes that open while it exists.
        BoxCatcher boxes;
        if (turn)
            window->view()->slot_turnPosition();
        else
            window->view()->slot_closePosition();
        QCOMPARE(boxes.texts, QStringList{box});
        // QStringList{} for an empty expectation means no newOrder request at all.
        QCOMPARE(orders(conn()), order.isEmpty() ? QStringList() : QStringList{order});
    }

    // The question about a position is modal to its window, and while it is open the same position
    // (closed or turned, from any view) asks no second one: one answer, one order at most.
    void oneQuestionPerPosition()
    {
        const auto window = shown();
        window->view()->expand(rowOf(*window, "ACC1", ""));
        window->resize(900, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QModelIndex row = rowOf(*window, "ACC1", "BIG");
        QVERIFY(row.isValid());
        QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {}, window->view()->visualRect(row).center());
        // A second window on the same position, used to try a second question from another view.
        const auto second = shown();
        second->view()->setCurrentIndex(rowOf(*second, "ACC1", "BIG"));
        QWidget* owner = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        // The single shot runs inside the event loop of the open question, so the calls in it
        // happen while the box is still up.
        QTimer::singleShot(0, [&] {
            // The question is the active modal widget at this moment; its parent and modality are
            // recorded for the checks below.
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            owner = box->parentWidget();
            modality = box->windowModality();
            window->view()->slot_closePosition();
            window->view()->slot_turnPosition();
            // A close, a turn and a close from the other window, all while the first question is
            // open: none may open a second box.
            second->view()->slot_closePosition();
        });
        BoxCatcher boxes;
        window->view()->slot_closePosition();
        QCOMPARE(boxes.texts, QStringList{"Купить 20 BIG - Эмитент BIG по цене 101.00"});
        QCOMPARE(owner, window.get());
        QCOMPARE(modality, Qt::WindowModal);
        // Only the one answer of the first question produces an order.
        QCOMPARE(orders(conn()), QStringList{"ACC1 106 1 20 101"});
    }

    // The record's profit holds a future's running result at the record's last price: a new last price
    // moves the money row's change as much as the future's row, so the two tell the same moment.
    void moneyRowFollowsFutures()
    {
        const auto window = shown();
        const QModelIndex moneyRow = rowOf(*window, "ACC1", "Деньги");
        const QModelIndex futureRow = rowOf(*window, "ACC1", "FUT");
        QVERIFY(moneyRow.isValid() && futureRow.isValid());
        auto change = [](const QModelIndex& row) { return row.sibling(row.row(), 9).data().toString(); };
        // Profit 20, BIG -20, VLMR +50; the future's 65.00 is the profit's already.
        QCOMPARE(change(moneyRow), QStringLiteral("50.00"));
        QCOMPARE(change(futureRow), QStringLiteral("65.00"));
        // The future moves from 1000 to 1010.
        converter()->updateLastPrice(future, 1010);
        QCOMPARE(change(rowOf(*window, "ACC1", "FUT")), QStringLiteral("71.50"));
        // Worked: the future's change rises by 6.50 (65.00 to 71.50), and the money row rises by
        // the same 6.50 (50.00 to 56.50).
        QCOMPARE(change(rowOf(*window, "ACC1", "Деньги")), QStringLiteral("56.50"));
        // A new record brings the profit at its own price.
        converter()->updatePositions(R"({"ACC1": {"position": [
            {"paper_id": 301, "amount": 1, "price": 1000, "balance": 900, "lastprice": 1020}],
            "money": {"balance": 1000, "profit": 78}}})");
        QCOMPARE(change(rowOf(*window, "ACC1", "FUT")), QStringLiteral("78.00"));
        // The money row now shows the record's profit, 78.00, without adding the future a second
        // time.
        QCOMPARE(change(rowOf(*window, "ACC1", "Деньги")), QStringLiteral("78.00"));
    }

    // A message box wraps at blanks: the question joins a number's groups with no-break blanks,
    // so "122 660.00" never comes out as "122" over "660.00".
    void questionKeepsNumbersWhole()
    {
        const auto window = shown();
        // A short of 1500 BIG, so turning it buys 3000; both numbers are large enough to need
        // group separators.
        emit converter()->on_updatePositions(CannedConverter::object(R"({"ACC1": {"position": [
            {"paper_id": 106, "amount": -1500, "price": 122000, "balance": -1, "lastprice": 122660}]}})"));
        window->view()->expand(rowOf(*window, "ACC1", ""));
        window->resize(900, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QModelIndex row = rowOf(*window, "ACC1", "BIG");
        QVERIFY(row.isValid());
        QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {}, window->view()->visualRect(row).center());
        BoxCatcher boxes;
        window->view()->slot_turnPosition();
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("Купить 3\u00a0000 BIG - Эмитент BIG по цене 122\u00a0660.00")});
        // Worked: turning the short of 1500 buys 3000 at the last price 122660.
        QCOMPARE(orders(conn()), QStringList{"ACC1 106 1 3000 122660"});
    }

    // Live prices re-sort the rows all the time; an account still opens with a double click.
    void doubleClickExpandsAnAccount()
    {
        const auto window = shown();
        window->resize(900, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A price change that can re-sort the rows just before the clicks.
        converter()->updateLastPrice(101, 57);
        // ACC2 starts closed in the snapshot.
        const QModelIndex account = rowOf(*window, "ACC2", "");
        QVERIFY(!window->view()->isExpanded(account));
        // Column 2 of the account line is clicked, not its expand arrow, so the double click
        // itself must open it.
        const QPoint at = window->view()->visualRect(account.sibling(account.row(), 2)).center();
        QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(window->view()->viewport(), Qt::LeftButton, {}, at);
        // Looked up again because the proxy may have moved the line, and retried because the
        // expansion may come later.
        QTRY_VERIFY(window->view()->isExpanded(rowOf(*window, "ACC2", "")));
    }

    void doubleClickOpensOneLot()
    {
        const auto window = shown();
        // -1 marks that no dialog was seen.
        double amount = -1;
        double lots = -1;
        QTimer answer;
        // Polls every 5 ms for a modal order dialog, reads its figures and rejects it, so the
        // blocking call below returns.
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget())) {
                amount = dialog->amount();
                lots = dialog->lotAmount();
                dialog->reject();
            }
        });
        answer.start(5);
        // slot_createOrder returns only once the timer has rejected the dialog.
        window->view()->slot_createOrder(rowOf(*window, "ACC1", "VLMR"));
        QCOMPARE(lots, 1.0);
        // One lot of VLMR is ten papers.
        QCOMPARE(amount, 10.0); // one lot of ten
        // The money row and an account row place no order.
        lots = -1;
        window->view()->slot_createOrder(rowOf(*window, "ACC1", "Деньги"));
        window->view()->slot_createOrder(rowOf(*window, "ACC1", ""));
        // Still -1: neither the money row nor the account line opened a dialog.
        QCOMPARE(lots, -1.0);
    }
};

// Builds the test executable with a QApplication, which the windows, focus and mouse events here
// need.
QTEST_MAIN(tst_Portfolio)
#include "tst_portfolio.moc"
