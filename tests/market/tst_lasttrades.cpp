/*
 * Checks the last-trades tape from end to end: the window, its proxy and its model. A fake session
 * records the requests the window sends and lets a converter inject snapshots and updates. The
 * helpers in the anonymous namespace turn what the view shows into text rows of deal, time, price,
 * amount and tint, newest first, so each expectation is a plain string list. The tests cover
 * ordering and tinting against the preceding deal, skipping repeats and empty records, the row
 * limit, and snapshots and updates by paper and by session. They also cover recovery after lost
 * updates, reloading on a dropped paper, and how the rows, header and scroll bar repaint. Window
 * tests call setPaper first, which sends the getLastTrades request that the injected snapshots
 * answer.
 */
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QtTest>

#include "eventcount.h"
#include "fakesession.h"
#include "kulasttrades.h"
#include "kulasttradesitem.h"
#include "kulasttradesmodel.h"
#include "kulasttradesproxymodel.h"
#include "kutableview.h"
#include "marketfixture.h"
#include "screenwatch.h"

namespace {

// Turns a row's background into a readable word. The two tints the tape uses become "green" and
// "pink", and a fully transparent colour becomes "none". Any other colour becomes its hex name, so
// an unexpected tint shows plainly in a failure message.
QString backgroundName(const QVariant& value)
{
    const QColor colour = value.value<QColor>();
    if (colour == QColor("#90EE90"))
        return "green";
    if (colour == QColor("#FFC0CB"))
        return "pink";
    return colour.alpha() == 0 ? "none" : colour.name();
}

// The tape as shown, top first: "deal time price amount background" per row.
QStringList tape(const kuLastTrades& window)
{
    QStringList rows;
    // Reads through the view's model rather than the source model, so rows come in display order,
    // newest on top.
    const QAbstractItemModel* model = window.view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Cells are joined by single spaces, so an empty cell leaves two spaces. A missing time,
        // for example, gives "7  3.00 0 green".
        auto cell = [&](int column) { return model->index(row, column).data().toString(); };
        // Only column 1's background is read, and its name stands for the row's tint in every
        // expectation.
        rows << QStringList{cell(kuLastTradesItem::colDealID), cell(kuLastTradesItem::colTime),
                            cell(kuLastTradesItem::colPrice), cell(kuLastTradesItem::colAmount),
                            backgroundName(model->index(row, 1).data(Qt::BackgroundRole))}
                        .join(' ');
    }
    return rows;
}

// Deals first..last at 10:00:00 (UTC+3), priced by their number.
QJsonArray deals(int first, int last)
{
    QJsonArray trades;
    // A unixtime of 25200 is 07:00 UTC, shown as 10:00:00 at UTC+3. The price equals the deal
    // number, so each deal is dearer than the one before it, and every row but the oldest comes
    // out green.
    for (int deal = first; deal <= last; ++deal)
        trades.append(QJsonObject{{"dealID", deal}, {"unixtime", 25200}, {"price", deal}, {"amount", 1}});
    return trades;
}

} // namespace

class tst_LastTrades : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test function runs.
    void initTestCase() { addMarketPapers(); }

    // Each row gives JSON batches, fed one after another to a window set to paperID, and the exact
    // tape expected. A missing amount shows as 0 and a missing time as an empty cell.
    void rows_data()
    {
        QTest::addColumn<QList<QByteArray>>("batches");
        QTest::addColumn<int>("paperID");
        // In "newest on top" the deals arrive 7, 3, 5 and are shown 7, 5, 3. Deal 5 at 2 is above
        // deal 3 at 1, and deal 7 at 3 is above deal 5 at 2, so both are green. Deal 3 has no
        // trade before it and stays untinted.
        QTest::addColumn<QStringList>("shown");
        // A trade without its time shows none.
        QTest::newRow("newest on top") << QList<QByteArray>{R"([{"dealID": 7, "price": 3}, {"dealID": 3, "price": 1},
                                         {"dealID": 5, "price": 2}])"}
                                       << int(paper::share)
                                       << QStringList{"7  3.00 0 green", "5  2.00 0 green",
                                                      "3  1.00 0 none"};
        // Deals 3, 2, 1 are priced 103, 101, 102. Deal 2 at 101 is below deal 1 at 102, so it is
        // pink; deal 3 at 103 is above 101, so it is green. The tint follows deal order, not
        // arrival order.
        QTest::newRow("newest first") << QList<QByteArray>{R"([{"dealID": 3, "price": 103}, {"dealID": 2, "price": 101},
                                         {"dealID": 1, "price": 102}])"}
                                      << int(paper::share)
                                      << QStringList{"3  103.00 0 green", "2  101.00 0 pink",
                                                     "1  102.00 0 none"};
        // Equal prices give no tint: deal 3 at 101 after deal 2 at 101 shows none. Deal 4 at 99
        // after 101 is pink.
        QTest::newRow("against the trade before")
                << QList<QByteArray>{R"([{"dealID": 1, "price": 100}, {"dealID": 2, "price": 101},
                                         {"dealID": 3, "price": 101}, {"dealID": 4, "price": 99}])"}
                << int(paper::share)
                << QStringList{"4  99.00 0 pink", "3  101.00 0 none", "2  101.00 0 green",
                               "1  100.00 0 none"};
        // A deal number beyond 32 bits is kept whole and grouped by thousands with spaces.
        // 1700000000 is 22:13:20 UTC, which shows as 01:13:20 at UTC+3. fourDigits gives the price
        // four decimals, and the amount 1500 reads "1 500".
        QTest::newRow("texts") << QList<QByteArray>{R"([{"dealID": 9000000000, "unixtime": 1700000000, "price": 0.5,
                                          "amount": 1500}])"}
                               << int(paper::fourDigits) << QStringList{"9 000 000 000 01:13:20 0.5000 1 500 none"};
        // A negative amount is shown with its sign.
        QTest::newRow("negative amount") << QList<QByteArray>{R"([{"dealID": 1, "price": 1, "amount": -3}])"}
                                         << int(paper::share) << QStringList{"1  1.00 -3 none"};
        // The empty object and the bare number 5 make no rows. Deal 2 is still tinted against deal
        // 1 across them.
        QTest::newRow("empty object and no object")
                << QList<QByteArray>{R"([{"dealID": 1, "price": 100}, {}, 5, {"dealID": 2, "price": 101}])"}
                << int(paper::share) << QStringList{"2  101.00 0 green", "1  100.00 0 none"};
        // Deals already on the tape are skipped, whether they repeat in a later batch or twice
        // within one batch. Deal 3 at 100 after deal 2 at 101 is pink.
        QTest::newRow("deals shown already")
                << QList<QByteArray>{R"([{"dealID": 1, "price": 100}, {"dealID": 2, "price": 101}])",
                                     R"([{"dealID": 2, "price": 101}, {"dealID": 3, "price": 100},
                                         {"dealID": 3, "price": 100}])",
                                     R"([{"dealID": 1, "price": 100}, {"dealID": 2, "price": 101}])"}
                << int(paper::share)
                << QStringList{"3  100.00 0 pink", "2  101.00 0 green", "1  100.00 0 none"};
        // An empty array leaves the tape empty, with no header row counted.
        QTest::newRow("an empty batch") << QList<QByteArray>{"[]"} << int(paper::share) << QStringList{};
    }

    void rows()
    {
        QFETCH(QList<QByteArray>, batches);
        QFETCH(int, paperID);
        QFETCH(QStringList, shown);
        // Declared before the window, so by C++ scope rules it is destroyed after the window.
        FakeSession test;
        kuLastTrades window;
        window.setPaper(paperID);
        // The batches go straight to appendTrades, bypassing the converter, so no snapshot is
        // needed for them to show.
        for (const QByteArray& batch : batches)
            window.appendTrades(CannedConverter::array(batch));
        QCOMPARE(tape(window), shown);
    }

    // The tape keeps the newest trades; a clear starts it afresh.
    void limit()
    {
        // Works on the model and the proxy alone, with no window or session. As in every
        // model-level test here, the model gets its five columns before any trade.
        kuLastTradesModel model;
        QList<QSharedPointer<kuObjectHeaderItem>> columns;
        for (const char* title : {"Column #1", "Время", "Цена", "Кол-во", "Номер сделки"})
            columns << kuObjectHeaderItem::create(title);
        model.setColumns(columns);
        kuLastTradesProxyModel proxy;
        proxy.setSourceModel(&model);
        auto batch = [](int first, int last) {
            QVector<QJsonObject> trades;
            for (const QJsonValue& trade : deals(first, last))
                trades << trade.toObject();
            return trades;
        };
        // After deals 1 to 4990 and then 4991 to 5010, the model keeps deals 11 to 5 010. The
        // source model's row 0 holds the oldest kept deal, the reverse of the proxy's newest-first
        // order.
        proxy.appendTrades(batch(1, 4990), 2, 1);
        proxy.appendTrades(batch(4991, 5010), 2, 1);
        QCOMPARE(model.rowCount(), kuLastTradesModel::defaultRowLimit);
        QCOMPARE(model.index(0, kuLastTradesItem::colDealID).data().toString(), QString("11"));
        QCOMPARE(model.index(model.rowCount() - 1, kuLastTradesItem::colDealID).data().toString(), QString("5 010"));
        // A deal already kept adds no row, so the count stays at the limit.
        proxy.appendTrades(batch(11, 11), 2, 1); // still on the tape
        QCOMPARE(model.rowCount(), kuLastTradesModel::defaultRowLimit);
        // Deal 5 is older than every kept deal, yet it is taken in again. The trim then removes
        // deal 11, so row 0 becomes deal 12.
        proxy.appendTrades(batch(5, 5), 2, 1); // dropped before: comes back, the oldest goes
        QCOMPARE(model.index(0, kuLastTradesItem::colDealID).data().toString(), QString("12"));

        // This 6000-deal batch is longer than the tape and replaces it entirely. Row 0 becomes
        // deal 21 001, so the tape again holds as many deals as 11 to 5 010 did, now ending at 26
        // 000.
        proxy.appendTrades(batch(20001, 26000), 2, 1);
        QCOMPARE(model.rowCount(), kuLastTradesModel::defaultRowLimit);
        QCOMPARE(model.index(0, kuLastTradesItem::colDealID).data().toString(), QString("21 001"));

        // After clear nothing is remembered. Deal 21001, kept just before, is accepted again as
        // the only row, and it is untinted because no trade precedes it.
        proxy.clear();
        QCOMPARE(model.rowCount(), 0);
        proxy.appendTrade(QJsonObject{{"dealID", 21001}, {"price", 5}}, 2, 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(backgroundName(model.index(0, 1).data(Qt::BackgroundRole)), QString("none"));
    }

    // A batch larger than the tape makes the rows its trades make given one by one: the
    // newest kept, each tinted against the trade just before it, repeated deals and empty
    // records skipped.
    void batchLargerThanTheTape_data()
    {
        // Limits from 1 to 20 are run against one batch, each with and without deal 1 already on
        // the tape at price 7.
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<bool>("onTape");
        for (int limit : {1, 2, 3, 4, 6, 20}) {
            QTest::addRow("limit %d", limit) << limit << false;
            QTest::addRow("limit %d, deal 1 on the tape", limit) << limit << true;
        }
    }
    void batchLargerThanTheTape()
    {
        QFETCH(int, rowLimit);
        QFETCH(bool, onTape);
        // In ascending deal order, as the window hands them on.
        const QVector<QJsonObject> batch{{{"dealID", -4}, {"price", 12}}, {},
                                         {{"dealID", 0}, {"price", 9}},   {{"dealID", 1}, {"price", 10}},
                                         {{"dealID", 2}, {"price", 11}},  {{"dealID", 2}, {"price", 9}},
                                         {{"dealID", 3}, {"price", 12}},  {{"dealID", 5}, {"price", 8}},
                                         {{"dealID", 6}, {"price", 8}}};
        // Reads the source model in its own row order, taking the deal text from the item and the
        // tint from column 1.
        auto rows = [](const kuLastTradesModel& model) {
            QStringList shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown << model.trade(row)->displayText(kuLastTradesItem::colDealID) + ' ' +
                                 backgroundName(model.index(row, 1).data(Qt::BackgroundRole));
            return shown;
        };
        kuLastTradesModel whole;
        kuLastTradesModel oneByOne;
        for (kuLastTradesModel* model : {&whole, &oneByOne}) {
            // Both models get identical columns and the same limit, and optionally the same first
            // trade, so the two feeding paths below are the only difference between them.
            model->setColumns({kuObjectHeaderItem::createHidden("Column #1"), kuObjectHeaderItem::create("1"),
                               kuObjectHeaderItem::create("2"), kuObjectHeaderItem::create("3"),
                               kuObjectHeaderItem::create("4")});
            model->setRowLimit(rowLimit);
            if (onTape)
                model->appendTrade({{"dealID", 1}, {"price", 7}}, 2, 1);
        }
        // One batch call must yield exactly the rows of nine single appendTrade calls. That
        // includes which trade each row is tinted against once the limit has trimmed the earlier
        // ones.
        whole.appendTrades(batch, 2, 1);
        for (const QJsonObject& trade : batch)
            oneByOne.appendTrade(trade, 2, 1);
        QCOMPARE(rows(whole), rows(oneByOne));
        QCOMPARE(whole.rowCount(), qMin(rowLimit, 7));
    }

    void snapshotThenUpdates()
    {
        FakeSession test;
        kuLastTrades window;
        QCOMPARE(window.objectName(), QString("kuLastTrades"));
        window.setPaper(paper::share);
        // setPaper alone sends the snapshot request. paper::share is requested as 5, the number
        // the converter calls below use.
        QCOMPARE(test.conn()->take(), QStringList({"getLastTrades 5"}));
        QCOMPARE(window.windowTitle(), QString("VLMR - Эмитент VLMR"));
        // The window stays busy until a snapshot for the requested paper arrives.
        QVERIFY(window.isBusy());
        // A snapshot for paper 6 is not the one requested. Together with the early update below,
        // it leaves the tape empty.
        test.converter()->snapshotLastTrades(6, R"([{"dealID": 1, "price": 1}])");
        test.converter()->updateLastTrades(5, R"([{"dealID": 2, "price": 1}])"); // before the snapshot
        QCOMPARE(window.model()->rowCount(), 0);
        // Even an empty snapshot for paper 5 ends the busy state, and updates for 5 are applied
        // from here on.
        test.converter()->snapshotLastTrades(5, "[]");
        QVERIFY(!window.isBusy());
        // The update for paper 6 is ignored.
        test.converter()->updateLastTrades(6, R"([{"dealID": 3, "price": 1}])");
        test.converter()->updateLastTrades(5, R"([{"dealID": 4, "unixtime": 0, "price": 1}])");
        // Deal 4's unixtime 0 is the epoch, shown as 03:00:00 at UTC+3. As the only row it has no
        // tint.
        QCOMPARE(tape(window), QStringList({"4 03:00:00 1.00 0 none"}));
    }

    // Minimised, the tape takes in what comes once it is back: then it shows what a tape
    // kept in sight shows, however many batches came meanwhile.
    void restsWhileMinimised_data()
    {
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<int>("batches");
        QTest::newRow("a few batches") << 20 << 3;
        // Forty batches of three trades against a five-row tape: many full tapes arrive while the
        // window is minimised.
        QTest::newRow("many tapes' worth") << 5 << 40;
    }
    void restsWhileMinimised()
    {
        QFETCH(int, rowLimit);
        QFETCH(int, batches);
        FakeSession test;
        kuLastTrades shown;
        kuLastTrades minimised;
        for (kuLastTrades* window : {&shown, &minimised}) {
            // Both windows get the same limit, paper and size and are exposed, so minimising is
            // the only thing that sets them apart.
            window->model()->setRowLimit(rowLimit);
            window->setPaper(paper::share);
            window->resize(400, 300);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        test.converter()->snapshotLastTrades(paper::share, R"([{"dealID": 1, "unixtime": 25200, "price": 3}])");
        minimised.setWindowState(minimised.windowState() | Qt::WindowMinimized);
        // Lets the minimise be handled before any update arrives.
        QCoreApplication::processEvents();
        // Prices up and down, so that each row's tint follows the trade before it.
        for (int batch = 0; batch < batches; ++batch) {
            QJsonArray trades;
            for (int i = 0; i < 3; ++i) {
                // Deals run 2, 3, 4 and on, with prices deal % 4 cycling 2, 3, 0, 1. Neighbouring
                // prices always differ, so both tints appear along the tape.
                const int deal = 2 + batch * 3 + i;
                trades.append(QJsonObject{{"dealID", deal}, {"unixtime", 25200}, {"price", deal % 4}, {"amount", 1}});
            }
            test.converter()->updateLastTrades(paper::share, QJsonDocument(trades).toJson());
        }
        // While minimised, the window has applied none of the updates; only the snapshot row is
        // there.
        QCOMPARE(minimised.model()->rowCount(), 1);
        minimised.setWindowState(minimised.windowState() & ~Qt::WindowMinimized);
        // Waits until the rows are visible again, then compares both tapes row by row, tints
        // included.
        QTRY_VERIFY(!minimised.view()->viewport()->visibleRegion().isEmpty());
        QCOMPARE(tape(minimised), tape(shown));
        // Three batches under a limit of 20 give 10 rows; forty batches under a limit of 5 give 5.
        QCOMPARE(shown.model()->rowCount(), qMin(rowLimit, 1 + 3 * batches));
    }

    // A batch is one insertion, drawn by the rows: the header, which shows nothing new,
    // is not repainted with them.
    void batchRepaintsTheRows()
    {
        FakeSession test;
        kuLastTrades window;
        window.setPaper(paper::share);
        // Thirty-one deals go in before the window is shown, so the first paint already covers
        // them.
        window.appendTrades(deals(10, 40));
        // Paint events are counted separately on the rows' viewport and on the header's viewport.
        EventCount rows(QEvent::Paint, {window.view()->viewport()});
        EventCount header(QEvent::Paint, {window.view()->horizontalHeader()->viewport()});
        window.resize(350, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(rows.count > 0);
        // The widths of these values, now rather than on the refit timer.
        window.view()->fitColumns();
        QCoreApplication::processEvents();
        // The counters are reset only after the first paint and the column fit have been handled,
        // so they count only what the new batch causes.
        rows.count = 0;
        header.count = 0;
        QSignalSpy inserted(window.view()->model(), &QAbstractItemModel::rowsInserted);
        window.appendTrades(deals(41, 43));
        // Three deals arrive as a single rowsInserted signal on the view's model.
        QCOMPARE(inserted.count(), 1);
        QTRY_VERIFY(rows.count > 0);
        QCoreApplication::processEvents();
        QCOMPARE(header.count, 0);
        // Deal 43 at 43 after deal 42 at 42 is green.
        QCOMPARE(tape(window).first(), QString("43 10:00:00 43.00 1 green"));
    }

    // New trades repaint the scroll bar when its slider changes, not when it stays as it
    // was; what the table shows is what it would draw now.
    void scrollBarRepaintsWhenItChanges_data()
    {
        QTest::addColumn<int>("onTape");
        QTest::addColumn<bool>("repainted");
        QTest::newRow("a short tape: the slider shrinks") << 30 << true;
        // Thirty rows plus three shrink the slider and must repaint the bar. Two thousand rows
        // plus three leave it unchanged, and the bar must not be repainted.
        QTest::newRow("a long tape: the slider stays") << 2000 << false;
    }
    void scrollBarRepaintsWhenItChanges()
    {
        QFETCH(int, onTape);
        QFETCH(bool, repainted);
        FakeSession test;
        kuLastTrades window;
        window.setPaper(paper::share);
        window.appendTrades(deals(1, onTape));
        window.hideLightBox();
        QScrollBar* bar = window.view()->verticalScrollBar();
        RepaintWatch barPaints(bar);
        RepaintWatch rows(window.view()->viewport());
        window.resize(350, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the first paints, fits the columns, then waits until both widgets settle, so
        // the counts below come only from the new trades.
        QTRY_VERIFY(barPaints.count > 0 && rows.count > 0);
        window.view()->fitColumns();
        QVERIFY(waitSettled([&] { return barPaints.settled() && rows.settled(); }));
        // The bar must be showing; otherwise the absence of a repaint would prove nothing.
        QVERIFY(bar->isVisible());
        barPaints.clear();
        rows.clear();
        window.appendTrades(deals(onTape + 1, onTape + 3));
        QTRY_VERIFY(rows.count > 0);
        QVERIFY(waitSettled([&] { return barPaints.settled() && rows.settled(); }));
        QCOMPARE(barPaints.count > 0, repainted);
        QCOMPARE(window.proxy()->rowCount(), onTape + 3);
        // Zero stale pixels means that skipping the bar's repaint left nothing outdated on screen.
        QCOMPARE(stalePixels(window.view()), 0);
    }

    // Subscribing again, on a new session too, adds no handler; the new session's
    // snapshot stands in for the tape and its updates come once.
    void noAddedHandler()
    {
        FakeSession test;
        // The session name is what the window compares to tell a new connection from the same one.
        test.conn()->session = "S1";
        kuLastTrades window;
        window.setPaper(paper::share);
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 1, "price": 1}, {"dealID": 2, "price": 2}])");
        window.subscribe(); // live: nothing
        // Only setPaper's request appears: subscribing again on the same session, with the tape
        // live, sent nothing.
        QCOMPARE(test.conn()->take(), QStringList({"getLastTrades 5"}));
        test.conn()->session = "S2";
        // On session S2 the two subscribes together send a single snapshot request.
        window.subscribe();
        window.subscribe();
        QCOMPARE(test.conn()->take(), QStringList({"getLastTrades 5"}));
        // The S2 snapshot replaces the tape, so deal 1 is gone. The update's deal 3 repeats and is
        // skipped, and deal 4 is added. That gives 4, 3, 2, each above the one before it, with 2
        // untinted.
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 2, "price": 2}, {"dealID": 3, "price": 3}])");
        test.converter()->updateLastTrades(5, R"([{"dealID": 3, "price": 3}, {"dealID": 4, "price": 4}])");
        QCOMPARE(tape(window),
                 QStringList({"4  4.00 0 green", "3  3.00 0 green", "2  2.00 0 none"}));
        window.unsubscribe();
        QCOMPARE(test.conn()->take(), QStringList({"unsubscribe 13 5", "unsubscribe 13 5"}));
    }

    // After a reconnection the tape is the new session's: a server started again numbers its
    // deals as it likes, the same numbers as before included, and its trades are shown.
    void newSessionSnapshotReplacesTheTape_data()
    {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QStringList>("shown");
        // The new session reuses deal numbers 3000000001 and 3000000002 with new prices, and the
        // tape shows the new prices rather than skipping them as repeats. 26400 is 07:20 UTC,
        // shown as 10:20 at UTC+3. Deal 3 at 89 after deal 2 at 91 is pink.
        QTest::newRow("numbers given again")
                << QByteArray(R"([{"dealID": 3000000001, "unixtime": 26400, "price": 90},
                                                 {"dealID": 3000000002, "unixtime": 26400, "price": 91}])")
                << QByteArray(R"([{"dealID": 3000000003, "unixtime": 26401, "price": 89}])")
                << QStringList{"3 000 000 003 10:20:01 89.00 0 pink", "3 000 000 002 10:20:00 91.00 0 green",
                               "3 000 000 001 10:20:00 90.00 0 none"};
        // Numbers below those of the old tape are shown, not treated as old. Equal prices give no
        // tint.
        QTest::newRow("numbers below the old ones")
                << QByteArray(R"([{"dealID": 7, "unixtime": 26400, "price": 90}])")
                << QByteArray(R"([{"dealID": 8, "unixtime": 26401, "price": 90}])")
                << QStringList{"8 10:20:01 90.00 0 none", "7 10:20:00 90.00 0 none"};
        QTest::newRow("numbers above the old ones")
                << QByteArray(R"([{"dealID": 3000000009, "unixtime": 26400, "price": 101}])")
                << QByteArray(R"([{"dealID": 3000000010, "unixtime": 26401, "price": 102}])")
                << QStringList{"3 000 000 010 10:20:01 102.00 0 green", "3 000 000 009 10:20:00 101.00 0 none"};
        // An empty snapshot still clears the old tape, leaving only the update's trade, which has
        // no trade before it.
        QTest::newRow("an empty snapshot")
                << QByteArray("[]") << QByteArray(R"([{"dealID": 3000000002, "unixtime": 26401, "price": 95}])")
                << QStringList{"3 000 000 002 10:20:01 95.00 0 none"};
    }
    void newSessionSnapshotReplacesTheTape()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(QByteArray, update);
        QFETCH(QStringList, shown);
        FakeSession test;
        test.conn()->session = "S1";
        kuLastTrades window;
        window.setPaper(paper::share);
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 3000000001, "unixtime": 25200, "price": 100},
                                                   {"dealID": 3000000002, "unixtime": 25200, "price": 100}])");
        test.converter()->updateLastTrades(5, R"([{"dealID": 3000000003, "unixtime": 25201, "price": 101}])");
        // The S1 snapshot plus one update make three rows. take() then empties the request log, so
        // the S2 check sees only new requests.
        QCOMPARE(window.model()->rowCount(), 3);
        test.conn()->take();

        test.conn()->session = "S2";
        window.subscribe();
        QCOMPARE(test.conn()->take(), QStringList({"getLastTrades 5"}));
        test.converter()->snapshotLastTrades(5, snapshot);
        test.converter()->updateLastTrades(5, update);
        QCOMPARE(tape(window), shown);
        QVERIFY(!window.isBusy());
    }

    void lostTradesFromTheSnapshotAgain_data()
    {
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<QByteArray>("again"); // the snapshot asked again after lost updates
        // In the first row, deals 3 at 102 and 4 at 104 go in below deal 5. Deal 5 is then tinted
        // against deal 4: 103 is below 104, so it turns from green to pink.
        QTest::addColumn<QStringList>("shown");
        // Shown before: 1 at 100, 2 at 101 and, the updates of 3 and 4 lost, 5 at 103.
        QTest::newRow("lost trades go in their place, the next one tinted anew")
                << 10
                << QByteArray(R"([{"dealID": 2, "price": 101}, {"dealID": 3, "price": 102},
                                  {"dealID": 4, "price": 104}, {"dealID": 5, "price": 103}])")
                << QStringList{"5  103.00 0 pink", "4  104.00 0 green", "3  102.00 0 green", "2  101.00 0 green",
                               "1  100.00 0 none"};
        // Deal 5 is already shown and is skipped. Deal 6 at 103 equals deal 5's price, so it is
        // untinted. Deals 3 and 4 stay missing.
        QTest::newRow("newer trades only")
                << 10 << QByteArray(R"([{"dealID": 6, "price": 103}, {"dealID": 5, "price": 103}])")
                << QStringList{"6  103.00 0 none", "5  103.00 0 green", "2  101.00 0 green", "1  100.00 0 none"};
        // Deals 1 and 5 are both on the tape already, so nothing changes.
        QTest::newRow("nothing new") << 10 << QByteArray(R"([{"dealID": 1, "price": 100}, {"dealID": 5, "price": 103}])")
                                     << QStringList{"5  103.00 0 green", "2  101.00 0 green", "1  100.00 0 none"};
        // It cannot be told from the trades shown.
        QTest::newRow("a trade without a number") << 10 << QByteArray(R"([{"price": 99}])")
                                                  << QStringList{"5  103.00 0 green", "2  101.00 0 green",
                                                                 "1  100.00 0 none"};
        // With a limit of 3, the lost deals 3 and 4 go in and deals 1 and 2 fall off. Deal 5 is
        // pink against deal 4 at 104.
        QTest::newRow("the newest up to the limit")
                << 3 << QByteArray(R"([{"dealID": 3, "price": 102}, {"dealID": 4, "price": 104}])")
                << QStringList{"5  103.00 0 pink", "4  104.00 0 green", "3  102.00 0 green"};
    }

    // Updates were lost: the tape asks its snapshot again and takes from it what it lacks, in
    // deal order, each trade tinted against the one before it; no trade twice, none lost.
    void lostTradesFromTheSnapshotAgain()
    {
        QFETCH(int, rowLimit);
        QFETCH(QByteArray, again);
        QFETCH(QStringList, shown);
        FakeSession test;
        test.conn()->session = "S1";
        kuLastTrades window;
        window.model()->setRowLimit(rowLimit);
        window.setPaper(paper::share);
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 1, "price": 100}, {"dealID": 2, "price": 101}])");
        test.converter()->updateLastTrades(5, R"([{"dealID": 5, "price": 103}])");
        test.conn()->take();
        // The lost-updates signal on its own makes the window request the snapshot again.
        emit test.manager()->updatesLost();
        QCOMPARE(test.conn()->take(), QStringList({"getLastTrades 5"}));
        test.converter()->snapshotLastTrades(5, again);
        QCOMPARE(tape(window), shown);
        QVERIFY(!window.isBusy());
        // The updates go on from there.
        test.converter()->updateLastTrades(5, R"([{"dealID": 5, "price": 103}, {"dealID": 7, "price": 103}])");
        QCOMPARE(tape(window).first(), QString("7  103.00 0 none"));
        QCOMPARE(tape(window).size(), qMin(rowLimit, shown.size() + 1));
    }

    void reload_data()
    {
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("decimals");
        QTest::newRow("another instrument") << int(paper::fourDigits) << "USDVLM - Эмитент USDVLM" << 4;
        // Dropping the paper already shown still unsubscribes and requests it again.
        QTest::newRow("the same instrument") << int(paper::share) << "VLMR - Эмитент VLMR" << 2;
        // An unknown paper becomes the window's paperID and is requested, but the title and
        // decimals stay those of the paper shown before.
        QTest::newRow("unknown instrument") << int(paper::unknown) << "VLMR - Эмитент VLMR" << 2;
    }

    void reload()
    {
        QFETCH(int, dropped);
        QFETCH(QString, title);
        QFETCH(int, decimals);
        FakeSession test;
        kuLastTrades window;
        window.setPaper(paper::share);
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 1, "price": 1}])");
        test.conn()->take();
        // The dropped paper id clears the rows, unsubscribes from 5, requests the new paper and
        // makes the window busy.
        emit window.view()->on_dropPaperID(dropped);
        QCOMPARE(test.conn()->take(), QStringList({"unsubscribe 13 5", "getLastTrades " + QString::number(dropped)}));
        QCOMPARE(window.model()->rowCount(), 0);
        QVERIFY(window.isBusy());
        QCOMPARE(window.paperID(), dropped);
        QCOMPARE(window.decimals(), decimals);
        QCOMPARE(window.windowTitle(), title);
        // This update for 5 comes before the snapshot the reload requested, so it is dropped, even
        // when the dropped paper is 5 itself.
        test.converter()->updateLastTrades(5, R"([{"dealID": 2, "price": 1}])"); // the old stream
        test.converter()->snapshotLastTrades(dropped, R"([{"dealID": 3, "price": 1}])");
        // Only deal 3 from the new snapshot is shown.
        QCOMPARE(tape(window).size(), 1);
        QVERIFY(!window.isBusy());
    }

    // Giving the stream back blocks in a nested loop where updates and another drop run.
    void noHangInsideReload()
    {
        FakeSession test;
        kuLastTrades window;
        window.setPaper(paper::share);
        test.converter()->snapshotLastTrades(5, R"([{"dealID": 1, "price": 1}])");
        int inside = 0;
        // The hook runs inside each request the connection gets. On the unsubscribe it feeds one
        // update straight to the slot and another through the converter, and it starts a reload to
        // bond. All of this happens while the reload to sevn is still giving its stream back.
        test.conn()->onRequest = [&](const QString& request) {
            if (!request.startsWith("unsubscribe"))
                return;
            ++inside;
            window.slot_updateLastTrades(5, CannedConverter::array(R"([{"dealID": 2, "price": 1}])"));
            test.converter()->updateLastTrades(5, R"([{"dealID": 3, "price": 1}])");
            window.slot_reloadLastTrades(paper::bond);
        };
        window.slot_reloadLastTrades(paper::sevn);
        // Clears the hook before the checks, so later requests do not re-enter the window.
        test.conn()->onRequest = nullptr;
        // The hook saw one unsubscribe, and the outer reload decides the result: paper sevn,
        // requested as 12, and an empty tape with no row from the updates fed inside.
        QCOMPARE(inside, 1);
        QCOMPARE(window.paperID(), int(paper::sevn));
        QCOMPARE(test.conn()->requests.last(), QString("getLastTrades 12"));
        QCOMPARE(window.model()->rowCount(), 0);
    }
};

// Supplies main, which creates the application object and runs each private slot as a test.
QTEST_MAIN(tst_LastTrades)
#include "tst_lasttrades.moc"
