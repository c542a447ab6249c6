/*
 * Qt Test cases for a chart core's layout and view state: how the price pane shares its height
 * with sub-panes, the tick-based price scale and grid step, conversion between price and y,
 * mapping an x position to a candle, the scroll-step tables, scrolling and zoom. Each `_data`
 * function fills rows that the test of the same name reads through QFETCH. Every test builds its
 * core with the fixture's `coreWith` from a series, a width and optionally a height and price
 * decimals, then compares the core's getters. A probe from `addProbe` counts repaints, so a test
 * can tell whether an operation redrew the chart or was a no-op.
 */
#include "chartfixture.h"

#include <QtTest>

using namespace chartfixture;

// Registers the candle vector with the meta-type system so that `scale_data` can use it as a QTest
// column.
Q_DECLARE_METATYPE(QVector<kuChartCandle>)

// Price pane, price scale and candle slots of the chart core; scrolling and zoom.
class tst_ChartGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Each visible sub-pane costs the price pane 70 pixels (400, 330, then 190 with three), but
    // five still leave 180, not 50. The pane's bottom is always 20 pixels below its height, its
    // top 10.
    void paneShare_data()
    {
        QTest::addColumn<int>("subPanes");
        QTest::addColumn<double>("paneHeight");
        QTest::addColumn<qint64>("paneBottom");
        QTest::newRow("none") << 0 << 400.0 << qint64(420);
        QTest::newRow("one") << 1 << 330.0 << qint64(350);
        QTest::newRow("three") << 3 << 190.0 << qint64(210);
        QTest::newRow("five") << 5 << 180.0 << qint64(200);
    }

    void paneShare()
    {
        QFETCH(int, subPanes);
        QFETCH(double, paneHeight);
        QFETCH(qint64, paneBottom);
        auto core = coreWith(seriesOf(1, 30), 400, 455);
        for (int i = 0; i < subPanes; ++i)
            addProbe(core.get(), otIndicatorPane);
        // An extra hidden sub-pane is added in every row without changing the expected height, so
        // only visible panes take a share.
        addProbe(core.get(), otIndicatorPane)->setVisible(false);
        core->redraw();
        QCOMPARE(core->paneHeight(), paneHeight);
        QCOMPARE(core->paneTop(), qint64(10));
        QCOMPARE(core->paneBottom(), paneBottom);
        // The slot count depends on the width alone, so it is the same in every row.
        QCOMPARE(core->visibleCount(), 21); // (330 - 1) / 15
    }

    void scale_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QVector<kuChartCandle>>("candles");
        QTest::addColumn<qint64>("top");
        QTest::addColumn<qint64>("bottom");
        QTest::addColumn<int>("step");
        // At two decimals 105 and 95 are 10500 and 9500 ticks; the scale opens to 12500 .. 7500,
        // four grid steps of 1250 ticks.
        QTest::newRow("105/95") << 2 << QVector<kuChartCandle>{candle(101, 105, 100, 104), candle(99, 100, 95, 96)}
                                << qint64(12500) << qint64(7500) << 1250;
        // High and low 100 double to 50 .. 200 before the alignment.
        QTest::newRow("flat") << 2 << QVector<kuChartCandle>{candle(100, 100, 100, 100)} << qint64(31250)
                              << qint64(2500) << 6250;
        // Truncation closes the range and all-zero candles turn it over: one step at least.
        QTest::newRow("closed by truncation")
                << 1 << QVector<kuChartCandle>{candle(0.3, 0.3, 0.2, 0.2)} << qint64(3) << qint64(2) << 1;
        QTest::newRow("all zero") << 2 << QVector<kuChartCandle>{candle(0, 0, 0, 0), candle(0, 0, 0, 0)} << qint64(2)
                                  << qint64(1) << 1;
        // Half a unit each way of 100000 is 50 ticks, yet the scale spans 1000 ticks with 250-tick
        // steps: the least range is kept even at a high price.
        QTest::newRow("narrow at 100000") << 2 << QVector<kuChartCandle>{candle(100000, 100000.5, 99999.5, 100000)}
                                          << qint64(10000500) << qint64(9999500) << 250;
    }

    void scale()
    {
        QFETCH(int, decimals);
        QFETCH(QVector<kuChartCandle>, candles);
        QFETCH(qint64, top);
        QFETCH(qint64, bottom);
        QFETCH(int, step);
        auto core = coreWith(seriesFrom(1, candles), 400, 455, decimals);
        QCOMPARE(core->topTicks(), top);
        QCOMPARE(core->bottomTicks(), bottom);
        QCOMPARE(core->gridStep(), step);
        // Pixels per tick is the 400-pixel pane over the tick span, for the 105/95 row 400 / 5000
        // = 0.08.
        QCOMPARE(core->pixelsPerTick(), 400.0 / double(top - bottom));
        // Price and y convert both ways on the linear scale; 0 sits at the pane's bottom.
        const double mid = double(top + bottom) / 2 * core->priceTick();
        // y 210 is the middle of a pane that starts at 10 and is 400 high.
        QCOMPARE(core->yToPrice(210), mid);
        QCOMPARE(core->priceToY(mid), 210.0);
        QCOMPARE(core->priceToY(0.0), double(core->paneBottom()));
    }

    // A cheap paper's candles fill the pane as a dear paper's do, and one under a thousandth lies
    // on its scale, not below it: the least range and the floor are of the paper's own steps.
    void cheapPaper_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("a few hundredths, 0.00001 steps") << 5 << 0.00001 << 0.0412 << 0.0416;
        // With a price step of 0 the decimals alone must give the least range.
        QTest::newRow("a few hundredths, step unknown") << 5 << 0.0 << 0.0412 << 0.0416;
        QTest::newRow("under a thousandth") << 6 << 0.000001 << 0.000500 << 0.000560;
    }

    void cheapPaper()
    {
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(double, low);
        QFETCH(double, high);
        const double mid = (low + high) / 2;
        // Two candles put the high in one and the low in the other, both opening and closing at
        // the middle.
        auto core = coreWith(seriesFrom(1, {candle(mid, high, mid, mid), candle(mid, mid, low, mid)}), 400, 455,
                             decimals);
        // The step is set after the core is built, so the redraw is needed to apply it to the
        // scale.
        core->setPriceStep(step);
        core->redraw();
        const double top = core->priceToY(high);
        const double bottom = core->priceToY(low);
        // Both the high and the low must land inside the pane, neither clipped above nor sunk
        // below.
        QVERIFY2(top >= double(core->paneTop()) && bottom <= double(core->paneBottom()),
                 qPrintable(QStringLiteral("%1 .. %2 in %3 .. %4")
                                    .arg(top)
                                    .arg(bottom)
                                    .arg(core->paneTop())
                                    .arg(core->paneBottom())));
        // A fifth of the pane at the least; the old least range left them 5 %.
        QVERIFY2(bottom - top >= core->paneHeight() / 5, qPrintable(QString::number((bottom - top) / core->paneHeight())));
    }

    void priceToY()
    {
        // The expected values match the 105/95 scale: 100 is the middle at 210, 105 lies 500 ticks
        // or 40 pixels higher, and the pane's top at y 10 reads 125.
        auto core = coreWith(seriesFrom(1, {candle(101, 105, 100, 104), candle(99, 100, 95, 96)}));
        QCOMPARE(core->priceToY(100), 210.0);
        QCOMPARE(core->priceToY(105), 170.0);
        QCOMPARE(core->yToPrice(10), 125.0);
    }

    // A window without a candle on screen keeps the scale it had.
    void nothingScanned()
    {
        // Width 90 leaves room for a single slot.
        auto core = coreWith(seriesOf(1, 30), 90); // one slot
        const qint64 top = core->topTicks();
        const qint64 bottom = core->bottomTicks();
        // The first visible index becomes 30, equal to the candle count, so no candle is left on
        // screen.
        core->scrollToOldest();
        QCOMPARE(core->firstVisible(), 30);
        QCOMPARE(core->topTicks(), top);
        QCOMPARE(core->bottomTicks(), bottom);
        // With no candle under x the hint is a single space.
        QCOMPARE(core->candleHintAt(10), QString(" "));
    }

    void xToCandleIndex_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("rightSpace");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("index");
        // The newest candle (index 0) sits at the plot's right edge, x 330; slots are 15 pixels
        // and the index grows leftward.
        QTest::newRow("plot right") << 30 << 0.0 << 330 << 0;
        QTest::newRow("past plot right") << 30 << 0.0 << 331 << -1;
        QTest::newRow("before plot left") << 30 << 0.0 << 0 << -1;
        // x 1 falls in the partial slot left of 21 whole ones, 329 / 15 = 21.9.
        QTest::newRow("plot left") << 30 << 0.0 << 1 << 21;
        QTest::newRow("second slot") << 30 << 0.0 << 315 << 1;
        QTest::newRow("first slot's left") << 30 << 0.0 << 316 << 0;
        QTest::newRow("left of the oldest") << 3 << 0.0 << 1 << -1;
        // A 15-pixel right space moves the newest slot to 300 .. 315, so x 320 is empty and x 314
        // is candle 0.
        QTest::newRow("right of the newest") << 30 << 15.0 << 320 << -1;
        QTest::newRow("newest after space") << 30 << 15.0 << 314 << 0;
    }

    void xToCandleIndex()
    {
        QFETCH(int, count);
        QFETCH(double, rightSpace);
        QFETCH(int, x);
        QFETCH(int, index);
        auto core = coreWith(seriesOf(1, count));
        // The space is written straight into the series; the redraw lays the slots out again with
        // it.
        core->currentSeries()->rightSpace = rightSpace;
        core->redraw();
        QCOMPARE(core->xToCandleIndex(x), index);
        // The hint is blank exactly when no candle is found, and otherwise starts with the date
        // field.
        if (index < 0)
            QCOMPARE(core->candleHintAt(x), QString(" "));
        else
            QVERIFY(core->candleHintAt(x).startsWith("D: "));
    }

    void scrollStep_data()
    {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("step");
        // Counts up to 15 always scroll one candle; from 16384 the tables give 1 again.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("15") << 15 << 1;
        QTest::newRow("16") << 16 << 3;
        QTest::newRow("40") << 40 << 5;
        QTest::newRow("255") << 255 << 13;
        QTest::newRow("4096") << 4096 << 233; // 89 jumps to 233
        QTest::newRow("8192") << 8192 << 610;
        QTest::newRow("16384") << 16384 << 1;
        QTest::newRow("20000") << 20000 << 1;
    }

    void scrollStep()
    {
        QFETCH(int, visible);
        QFETCH(int, step);
        // The three tables give the same step for each of these counts when ten entries are read.
        for (const int* table : {kuChartCore::leftKeySteps, kuChartCore::rightKeySteps, kuChartCore::dateLabelSteps})
            QCOMPARE(kuChartCore::scrollStep(table, 10, visible), step);
        QCOMPARE(kuChartCore::scrollStep(kuChartCore::leftKeySteps, 0, visible), 1);
        // A two-entry table with a negative entry still yields a step of 1.
        const int odd[] = {3, -2};
        QCOMPARE(kuChartCore::scrollStep(odd, 2, 40), 1);
        // From the visible count of the layout: 40 slots in 600 pixels.
        auto core = coreWith(seriesOf(1, 50), 671);
        QCOMPARE(core->visibleCount(), 40);
        // The member overload takes the core's own visible count, 40, and gives the same 5 as the
        // static row for 40.
        QCOMPARE(core->scrollStep(kuChartCore::leftKeySteps, 10), 5);
    }

    // 30 candles, 21 slots at width 400 (plot width 329, a slot 15 pixels); narrow views have 1 and 0 slots.
    void scrolling_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<double>("space");
        QTest::addColumn<int>("firstAfter");
        QTest::addColumn<double>("spaceAfter");
        QTest::addColumn<bool>("redrawn");
        QTest::newRow("back 1") << "back 1" << 400 << 30 << 0 << 0.0 << 1 << 0.0 << true;
        // 30 candles in 21 slots let the first visible index reach 9 at most, so back 8 from 5
        // stops there.
        QTest::newRow("back to the limit") << "back 8" << 400 << 30 << 5 << 0.0 << 9 << 0.0 << true;
        QTest::newRow("back at the limit") << "back 1" << 400 << 30 << 9 << 0.0 << 9 << 0.0 << false;
        // Scrolling back first gives up right space, one 15-pixel slot a step, before moving the
        // candles.
        QTest::newRow("back gives space back") << "back 1" << 400 << 30 << 0 << 30.0 << 0 << 15.0 << true;
        QTest::newRow("back all fitting") << "back 1" << 400 << 10 << 0 << 0.0 << 0 << 0.0 << false;
        QTest::newRow("forward to newest") << "forward 8" << 400 << 30 << 5 << 0.0 << 0 << 0.0 << true;
        // Past the newest candle, each forward step adds a slot of space: 8 × 15 = 120.
        QTest::newRow("forward adds space") << "forward 8" << 400 << 30 << 0 << 0.0 << 0 << 120.0 << true;
        // 170 pixels is already more than half of the 329-pixel plot, so another step changes
        // nothing and nothing is repainted.
        QTest::newRow("forward space at half") << "forward 1" << 400 << 30 << 0 << 170.0 << 0 << 170.0 << false;
        QTest::newRow("home") << "home" << 400 << 30 << 0 << 15.0 << 10 << 0.0 << true;
        QTest::newRow("end") << "end" << 400 << 30 << 7 << 0.0 << 0 << 0.0 << true;
        QTest::newRow("end all fitting") << "end" << 400 << 10 << 0 << 0.0 << 0 << 0.0 << false;
        QTest::newRow("end all fitting with space") << "end" << 400 << 10 << 0 << 30.0 << 0 << 0.0 << true;
        // A page back from 0 would pass the limit and stops at 9.
        QTest::newRow("page up") << "page up" << 400 << 30 << 0 << 0.0 << 9 << 0.0 << true;
        QTest::newRow("page up with space") << "page up" << 400 << 30 << 0 << 30.0 << 0 << 0.0 << true;
        QTest::newRow("page down") << "page down" << 400 << 30 << 15 << 0.0 << 0 << 0.0 << true;
        QTest::newRow("page down with space") << "page down" << 400 << 30 << 0 << 30.0 << 0 << 0.0 << true;
        QTest::newRow("page down at newest") << "page down" << 400 << 30 << 0 << 0.0 << 0 << 0.0 << false;
        // One slot: a page is still one candle; Home stops at the oldest.
        QTest::newRow("one slot page up") << "page up" << 90 << 30 << 0 << 0.0 << 1 << 0.0 << true;
        QTest::newRow("one slot page down") << "page down" << 90 << 30 << 5 << 0.0 << 4 << 0.0 << true;
        QTest::newRow("one slot home") << "home" << 90 << 30 << 0 << 0.0 << 30 << 0.0 << true;
        // No slot at all.
        QTest::newRow("no slot page up") << "page up" << 80 << 30 << 0 << 0.0 << 1 << 0.0 << true;
        QTest::newRow("no slot page down") << "page down" << 80 << 30 << 5 << 0.0 << 4 << 0.0 << true;
        QTest::newRow("no slot home") << "home" << 80 << 30 << 0 << 0.0 << 30 << 0.0 << true;
        QTest::newRow("no slot back") << "back 1" << 80 << 30 << 29 << 0.0 << 30 << 0.0 << true;
        QTest::newRow("no slot back at the end") << "back 1" << 80 << 30 << 30 << 0.0 << 30 << 0.0 << false;
    }

    void scrolling()
    {
        QFETCH(QString, operation);
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(double, space);
        QFETCH(int, firstAfter);
        QFETCH(double, spaceAfter);
        QFETCH(bool, redrawn);
        auto core = coreWith(seriesOf(1, count), width);
        Probe* probe = addProbe(core.get());
        // The series fields are set directly, so the repaints counted afterwards come only from
        // the operation.
        core->currentSeries()->firstVisible = first;
        core->currentSeries()->rightSpace = space;
        const QStringList words = operation.split(' ');
        const QString op = words.first();
        // The count is the second word of the operation, 0 when it has none.
        const int n = words.size() > 1 ? words.last().toInt() : 0;
        if (op == "back")
            core->scrollBack(n);
        else if (op == "forward")
            core->scrollForward(n);
        else if (op == "home")
            core->scrollToOldest();
        else if (op == "end")
            core->scrollToNewest();
        else if (operation == "page up")
            core->pageBack();
        else if (operation == "page down")
            core->pageForward();
        QCOMPARE(core->firstVisible(), firstAfter);
        QCOMPARE(core->rightSpace(), spaceAfter);
        // An operation that changes the view repaints once; one that changes nothing does not
        // repaint.
        QCOMPARE(probe->repaints, redrawn ? 1 : 0);
        // The first visible index may equal the count, showing no candle, but never exceeds it.
        QVERIFY(core->firstVisible() >= 0 && core->firstVisible() <= count);
    }

    // Repeated steps never leave the series, in a view of any width.
    void scrollLimits()
    {
        // Widths with no slot, one slot and 21 slots.
        for (int width : {80, 90, 400}) {
            auto core = coreWith(seriesOf(1, 30), width);
            for (int i = 0; i < 40; ++i) {
                core->pageBack();
                QVERIFY(core->firstVisible() <= 30);
            }
            core->scrollToOldest();
            for (int i = 0; i < 40; ++i) {
                core->pageForward();
                core->scrollForward(1);
                QVERIFY(core->firstVisible() >= 0);
            }
            QCOMPARE(core->firstVisible(), 0);
            // Right space stays within half the plot (width − 71) plus one 15-pixel slot, at width
            // 400 179.5 pixels.
            QVERIFY(core->rightSpace() <= 0.5 * (width - 71) + 15);
        }
    }

    void zoom()
    {
        auto core = coreWith(seriesOf(1, 30));
        Probe* probe = addProbe(core.get());
        // One step widens the candle from 10 to 11; with the 1.5 spacing a slot grows from 15 to
        // 16.5 pixels.
        core->zoomIn();
        QCOMPARE(core->candleWidth(), 11);
        QCOMPARE(core->visibleCount(), 19); // 329 / 16.5
        // 25 is the widest candle; a further zoom in changes nothing and does not repaint.
        while (core->candleWidth() < 25)
            core->zoomIn();
        const int repaints = probe->repaints;
        core->zoomIn();
        QCOMPARE(core->candleWidth(), 25);
        QCOMPARE(probe->repaints, repaints);
        // 2 is the narrowest, a 3-pixel slot.
        while (core->candleWidth() > 2)
            core->zoomOut();
        QCOMPARE(core->visibleCount(), 109); // 329 / 3
        core->zoomOut();
        QCOMPARE(core->candleWidth(), 2);
        // From 25 down to 2 is 23 steps, each repainting once; the extra zoom out at 2 adds none.
        QCOMPARE(probe->repaints, repaints + 23);
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(tst_ChartGeometry)
#include "tst_chartgeometry.moc"
