/*
 * Tests the chart core's drawing: the pooled scene items for candles, bars and lines, the price
 * and date grids with their label thinning, the last-price box, the pointer's price marker, the
 * hint and object captions, the rendered pixels, and the chart window's resize filter. Each test
 * builds a core through the fixture's coreWith from a series made by seriesFrom, seriesOf or the
 * local periodSeries and sessionSeries, then reads back geometry and visibility from the scene.
 * Helpers sort the grid pool into vertical date lines and horizontal price lines. textRect strips
 * the document margins so that overlap checks compare the text as it is drawn. main fixes the C
 * locale before the application starts, which keeps month names stable across machines.
 */
#include "chartfixture.h"
#include "kuchart.h"
#include "kucharteventfilter.h"
#include "kuchartgraphicsitem.h"
#include "kufunctions.h"
#include "kugraphicsscene.h"
#include "kugraphicstextitem.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

using namespace chartfixture;

// Lets QTest data columns carry whole candle vectors and series through addColumn and QFETCH.
Q_DECLARE_METATYPE(QVector<kuChartCandle>)
Q_DECLARE_METATYPE(kuChartSeries)

namespace {

// Digit-group separator handed to formatNumber: lastPrice expects 1200.5 to print as "1 200.50".
const QChar blank(QLatin1Char(' '));

QDateTime exchangeTime(int y, int m, int d, int h = 0, int min = 0)
{
    // A fixed UTC+3 offset, so candle times do not depend on the machine's time zone.
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::OffsetFromUTC, 10800);
}

// count candles of the time frame back from the newest, one per period.
kuChartSeries periodSeries(int timeFrame, const QDateTime& newest, int count)
{
    // Index 0 is the newest candle, so the list is built newest first.
    QVector<kuChartCandle> list;
    for (int i = 0; i < count; ++i) {
        QDateTime t = newest;
        // Time frame 90 steps by calendar months and 1440 by calendar days; any other frame steps
        // by that many minutes, so 10080 steps by 604800 s, one week.
        if (timeFrame == 90)
            t = newest.addMonths(-i);
        else if (timeFrame == 1440)
            t = newest.addDays(-i);
        else
            t = newest.addSecs(-60LL * timeFrame * i);
        // Every candle gets the same prices; only the times differ, so the date grid alone decides
        // what the date tests see.
        list.append(candle(100, 102, 99, 101, quint64(t.toSecsSinceEpoch())));
    }
    return seriesFrom(timeFrame, list);
}

// Candles of the time frame from firstHour to lastHour of each day, newest first.
kuChartSeries sessionSeries(int timeFrame, const QDateTime& newest, int count, int firstHour, int lastHour)
{
    QVector<kuChartCandle> list;
    // Walks back one period at a time and keeps only the times whose hour lies in
    // firstHour..lastHour inclusive, until count candles are kept; hours 10..18 on the hourly
    // frame give nine candles a day.
    for (QDateTime t = newest; list.size() < count; t = t.addSecs(-60LL * timeFrame)) {
        if (t.time().hour() >= firstHour && t.time().hour() <= lastHour)
            list.append(candle(100, 102, 99, 101, quint64(t.toSecsSinceEpoch())));
    }
    return seriesFrom(timeFrame, list);
}

// Since zoomOut is used to bring candleWidth down and zoomIn to bring it up, the second loop
// leaves the width at the first step that is not below the target.
void zoomTo(kuChartCore& core, int width)
{
    while (core.candleWidth() > width)
        core.zoomOut();
    while (core.candleWidth() < width)
        core.zoomIn();
}

// The caption's lines as the reader sees them, without the text items' margins.
QRectF textRect(const QGraphicsTextItem* item)
{
    // The margin is trimmed from all four sides of the scene rectangle.
    const double m = item->document()->documentMargin();
    return item->sceneBoundingRect().adjusted(m, m, -m, -m);
}

bool isVertical(const kuChartGraphicsLineItem* line)
{
    // Needs equal x and distinct y, so a line reset to QLineF() is not counted as vertical.
    return line->line().x1() == line->line().x2() && line->line().y1() != line->line().y2();
}

// Visible date lines as "text@x", "(hidden)" after a label that does not show.
QStringList dateLabels(const kuChartCore& core)
{
    // Entries come in the pool's order, and each is written as "00:35@529".
    QStringList out;
    for (const kuChartCore::GridEntry& entry : core.gridPool()) {
        if (!entry.line->isVisible() || !isVertical(entry.line))
            continue;
        // The x is the line's, not the label's, so a hidden label still reports where its line
        // stands.
        QString text = entry.label->toPlainText() + QStringLiteral("@%1").arg(entry.line->line().x1());
        if (!entry.label->isVisible())
            text += QStringLiteral("(hidden)");
        out << text;
    }
    return out;
}

// Visible price lines as their label texts, bottom up.
QList<const kuChartCore::GridEntry*> priceLines(const kuChartCore& core)
{
    // Keeps the address of each visible horizontal entry; the order is the pool's.
    QList<const kuChartCore::GridEntry*> out;
    for (const kuChartCore::GridEntry& entry : core.gridPool()) {
        if (entry.line->isVisible() && !isVertical(entry.line))
            out << &entry;
    }
    return out;
}

QSet<QGraphicsItem*> sceneItems(const kuChartCore& core)
{
    // A set of every item in the scene, used to show that warm redraws add or remove none.
    const QList<QGraphicsItem*> items = core.scene()->items();
    return QSet<QGraphicsItem*>(items.begin(), items.end());
}

QImage render(const kuChartCore& core)
{
    // Filled white so empty slots read as white. Source and target rectangles are the same, so
    // image pixels match scene coordinates one to one.
    QImage image(core.viewWidth(), core.viewHeight(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    core.scene()->render(&painter, QRectF(image.rect()), QRectF(image.rect()));
    return image;
}

} // namespace

class tst_ChartDraw : public QObject
{
    Q_OBJECT

private slots:
    // Pens and brushes by style and direction: the newest candle goes up, the next down, the third is flat.
    void seriesItems_data()
    {
        // style picks candles (200), bars (201) or a line (202); slot is the index in the item
        // pool; type is the graphics item's type, UserType (65536) plus 100 plus the kind.
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("penColor");
        QTest::addColumn<double>("penWidth");
        QTest::addColumn<QColor>("brushColor");
        // A flat candle, with open equal to close, takes the down brush, like a falling one.
        QTest::newRow("up candle") << 200 << 0 << 65636 << QColor(Qt::black) << 1.0 << QColor(Qt::green);
        QTest::newRow("down candle") << 200 << 1 << 65636 << QColor(Qt::black) << 1.0 << QColor(Qt::red);
        QTest::newRow("flat candle") << 200 << 2 << 65636 << QColor(Qt::black) << 1.0 << QColor(Qt::red);
        QTest::newRow("bar") << 201 << 0 << 65637 << QColor(Qt::green) << 2.0 << QColor();
        QTest::newRow("line") << 202 << 0 << 65638 << QColor(Qt::blue) << 2.0 << QColor();
    }

    // With style 202 there are only two items for three candles, one segment between each pair of
    // neighbouring closes.
    void seriesItems()
    {
        QFETCH(int, style);
        QFETCH(int, slot);
        QFETCH(int, type);
        QFETCH(QColor, penColor);
        QFETCH(double, penWidth);
        QFETCH(QColor, brushColor);
        auto core = coreWith(
                seriesFrom(1, {candle(100, 106, 98, 104), candle(104, 105, 99, 101), candle(101, 101, 101, 101)}));
        // Makes the candle outline black, which the pen column expects.
        core->setShadowUpColor(Qt::black);
        core->setChartStyle(style);
        QCOMPARE(core->usedCount(), style == 202 ? 2 : 3);
        kuChartGraphicsItem* item = core->itemPool().at(slot);
        QCOMPARE(item->graphicsItem()->type(), type);
        QVERIFY(item->graphicsItem()->isVisible());
        // All series items share z 0.1, below the last-price box and the drawing tools.
        QCOMPARE(item->graphicsItem()->zValue(), 0.1);
        auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item->graphicsItem());
        QCOMPARE(shape->pen().color(), penColor);
        QCOMPARE(shape->pen().widthF(), penWidth);
        if (brushColor.isValid())
            QCOMPARE(shape->brush().color(), brushColor);
        // Bars and lines end in square caps, so short strokes keep their full length.
        if (style != 200)
            QCOMPARE(shape->pen().capStyle(), Qt::SquareCap);
    }

    // The newest candle sits in the rightmost slot; the geometry follows the candle.
    void candleGeometry()
    {
        // Slots are 15 px apart: the newest body starts at x 316 and the third at 286, with bodies
        // 10 px wide.
        auto core = coreWith(
                seriesFrom(1, {candle(100, 106, 98, 104), candle(104, 105, 99, 101), candle(101, 101, 101, 101)}));
        auto* up = static_cast<kuChartGraphicsCandleItem*>(core->itemPool().at(0));
        // Body from the close down to the open, since an up candle's close is the higher price.
        QCOMPARE(up->rect(), QRectF(316, core->priceToY(104), 10, core->priceToY(100) - core->priceToY(104)));
        // Shadows are stored as pixel lengths beyond the body: the high above the top and the low
        // below the bottom.
        QCOMPARE(up->candle().upperShadow, core->priceToY(104) - core->priceToY(106));
        QCOMPARE(up->candle().lowerShadow, core->priceToY(98) - core->priceToY(100));
        QVERIFY(!up->candle().isDown);
        QCOMPARE(up->closePrice(), 104.0);
        // The bounding rectangle holds the shadows.
        QVERIFY(up->boundingRect().top() <= core->priceToY(106) - 1);
        QVERIFY(up->boundingRect().bottom() >= core->priceToY(98) + 1);
        auto* flat = static_cast<kuChartGraphicsCandleItem*>(core->itemPool().at(2));
        QVERIFY(flat->candle().isDown);
        // A flat body still gets one pixel of height so it remains visible.
        QCOMPARE(flat->rect().height(), 1.0);
        QCOMPARE(flat->rect().x(), 286.0);
    }

    void barAndLineEdges()
    {
        // The newest candle has high equal to low, which checks the bar's minimum height.
        auto core = coreWith(seriesFrom(1, {candle(100, 100, 100, 100), candle(101, 104, 99, 102)}));
        core->setChartStyle(201);
        auto* bar = static_cast<kuChartGraphicsBarItem*>(core->itemPool().at(0));
        const QPainterPath path = bar->path();
        // Path elements 0 and 1 are the vertical stroke, 2 and 3 the open tick and 4 and 5 the
        // close tick, each tick 3 px long.
        QCOMPARE(path.elementAt(1).y - path.elementAt(0).y, 1.0); // high = low: one pixel
        QCOMPARE(path.elementAt(2).x, path.elementAt(3).x - 3);   // open tick to the left
        QCOMPARE(path.elementAt(4).x, path.elementAt(5).x + 3);   // close tick to the right
        // The stroke stands in the middle of the slot: 316 + (10 - 2) / 2 = 320.
        QCOMPARE(path.elementAt(0).x, 316 + (10 - 2) * 0.5);

        core->setChartStyle(202);
        auto* line = static_cast<kuChartGraphicsLineItem*>(core->itemPool().at(0));
        // Runs from the newest slot's centre (316 + 5) at its close of 100 to the previous slot's
        // centre (301 + 5) at its close of 102.
        QCOMPARE(line->line(), QLineF(321, core->priceToY(100), 306, core->priceToY(102)));

        // One candle has no neighbour to join, so the line style makes no item and the pool stays
        // empty.
        auto single = coreWith(seriesFrom(1, {candle(100, 101, 99, 100)}));
        single->setChartStyle(202);
        QCOMPARE(single->usedCount(), 0);
        QCOMPARE(single->poolSize(), 0);
    }

    // 100 visible candles, then 60, then 100 again: the same items, the spare ones collapsed.
    void poolReuse()
    {
        // At 15 px a slot, the 600 px difference between widths 1571 and 971 is 40 slots: 100
        // visible candles here and 60 after the resize.
        auto core = coreWith(seriesOf(1, 200), 1571);
        QCOMPARE(core->visibleCount(), 100);
        const QVector<kuChartGraphicsItem*> items = core->itemPool();
        const QSet<QGraphicsItem*> before = sceneItems(*core);
        QCOMPARE(items.size(), 100);

        // Shrinking keeps all 100 items; only the first 60 are in use.
        core->setViewSize(971, 455);
        core->redraw();
        QCOMPARE(core->usedCount(), 60);
        QCOMPARE(core->poolSize(), 100);
        QCOMPARE(core->itemPool(), items);
        // Spare items are collapsed to a null rectangle and hidden rather than deleted, so growing
        // back needs no new item.
        for (int i = 60; i < 100; ++i) {
            auto* candle = static_cast<kuChartGraphicsCandleItem*>(items.at(i));
            QVERIFY(candle->rect().isNull());
            QVERIFY(!candle->isVisible());
        }

        // Growing back, scrolling and zooming all reuse the same items.
        core->setViewSize(1571, 455);
        core->redraw();
        core->scrollBack(3);
        core->zoomIn();
        core->zoomOut();
        QCOMPARE(core->itemPool(), items);
        QCOMPARE(sceneItems(*core), before); // warm redraws make no item
        for (kuChartGraphicsItem* item : items)
            QVERIFY(item->graphicsItem()->isVisible());

        // A full rebuild still leaves one item per visible slot.
        core->rebuild();
        QCOMPARE(core->itemPool().size(), 100);
        QCOMPARE(core->poolSize(), 100);
    }

    // A slot holding another class gets its new item in place: nothing moves past the slots in use.
    void wrongClassReplacedInPlace()
    {
        // Switching to bars while 60 slots are used replaces only those slots: slot 59 becomes a
        // bar, slot 60 stays a candle, and the pool stays at 100.
        auto core = coreWith(seriesOf(1, 200), 1571);
        core->setViewSize(971, 455);
        core->redraw();
        core->drawBars();
        QCOMPARE(core->itemPool().size(), 100);
        QCOMPARE(core->poolSize(), 100);
        QCOMPARE(core->itemPool().at(59)->graphicsItem()->type(), int(kuChartGraphicsBarItem::Type));
        QCOMPARE(core->itemPool().at(60)->graphicsItem()->type(), int(kuChartGraphicsCandleItem::Type));
        // The spare candle left in slot 60 is hidden by hideUnusedItems, not removed.
        core->hideUnusedItems();
        QVERIFY(!core->itemPool().at(60)->graphicsItem()->isVisible());
    }

    void hover_data()
    {
        // kind picks the item class in the switch below; widens says whether hovering doubles the
        // pen width.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("widens");
        QTest::newRow("candle") << 0 << true;
        QTest::newRow("bar") << 1 << true;
        QTest::newRow("line") << 2 << false;
        QTest::newRow("rectangle") << 3 << true;
        QTest::newRow("ellipse") << 4 << false;
    }

    void hover()
    {
        QFETCH(int, kind);
        QFETCH(bool, widens);
        // Declared before the item so the item is destroyed first.
        QGraphicsScene scene; // outlives the item, which leaves it when deleted
        std::unique_ptr<kuChartGraphicsItem> item;
        switch (kind) {
        case 0:
            item = std::make_unique<kuChartGraphicsCandleItem>();
            break;
        case 1:
            item = std::make_unique<kuChartGraphicsBarItem>();
            break;
        case 2:
            item = std::make_unique<kuChartGraphicsLineItem>();
            break;
        case 3:
            item = std::make_unique<kuChartGraphicsRectItem>();
            break;
        default:
            item = std::make_unique<kuChartGraphicsEllipseItem>();
            break;
        }
        // Type ids run UserType + 100 upward in the same order as kind: candle 65636 through
        // ellipse 65640.
        QCOMPARE(item->graphicsItem()->type(), QGraphicsItem::UserType + 100 + kind);
        item->addToScene(&scene);
        // Passing nullptr after a scene leaves the item in the scene it already had.
        item->addToScene(nullptr);
        QCOMPARE(item->scene(), &scene);
        item->setGeometry(10, 10, 20, 20);
        auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item->graphicsItem());
        shape->setPen(QPen(Qt::black, 1));
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(item->graphicsItem(), &enter);
        // Hover enter takes a 1 px pen to 2 px for candles, bars and rectangles; hover leave gives
        // back 1 px for every kind.
        QCOMPARE(shape->pen().widthF(), widens ? 2.0 : 1.0);
        QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(item->graphicsItem(), &leave);
        QCOMPARE(shape->pen().widthF(), 1.0);
    }

    // Price lines from the scale's bottom up to y = 20, each labelled with its price; the top label.
    void priceGrid_data()
    {
        // A rising series, and a narrow range near 100000 where the tick is small against the
        // price.
        QTest::addColumn<QVector<kuChartCandle>>("candles");
        QTest::newRow("rising") << seriesOf(1, 30).candles;
        QTest::newRow("narrow at 100000") << QVector<kuChartCandle>{candle(100000, 100000.5, 99999.5, 100000),
                                                                    candle(100000, 100000.3, 99999.8, 100000)};
    }

    void priceGrid()
    {
        QFETCH(QVector<kuChartCandle>, candles);
        auto core = coreWith(seriesFrom(1, candles));
        const double tick = core->priceTick();
        const QList<const kuChartCore::GridEntry*> lines = priceLines(*core);
        QVERIFY(lines.size() >= 2);
        const qint64 step = core->gridStep();
        // First grid value: the smallest multiple of step at or above the bottom, in ticks. Bottom
        // 1003 with step 10 gives (1003 + 9) / 10 * 10 = 1010.
        qint64 expected = ((core->bottomTicks() + step - 1) / step) * step;
        for (const kuChartCore::GridEntry* entry : lines) {
            const double y = entry->line->line().y1();
            QVERIFY(y >= 20);
            QCOMPARE(entry->line->line().x1(), double(core->plotLeft()));
            QCOMPARE(entry->line->line().x2(), double(core->plotRight()));
            QCOMPARE(entry->line->pen().style(), Qt::DotLine);
            QCOMPARE(entry->label->toPlainText(), formatNumber(double(expected) * tick, 2, blank));
            // Each label sits 10 px above its line, at the axis label column.
            QCOMPARE(entry->label->pos(), QPointF(core->axisLabelX(), y - 10));
            // Shown but where the last price's box covers it.
            const QRectF lastBox = core->priceLabel()->mapRectToScene(core->priceLabel()->boxRect());
            // A label is hidden exactly when its text would overlap the last price's box.
            QCOMPARE(entry->label->isVisible(), !textRect(entry->label).intersects(lastBox));
            expected += step;
        }
        // The next value would lie above y = 20.
        QVERIFY(core->priceToY(double(expected) * tick) < 20 + core->pixelsPerTick() + 1e-9);
        // The scale's top value is held by the first pool entry's extra label.
        QGraphicsTextItem* top = core->gridPool().first().topLabel;
        QVERIFY(top && top->isVisible());
        QCOMPARE(top->toPlainText(), formatNumber(double(core->topTicks()) * tick, 2, blank));

        // Without the grid, no price line is visible and the top label is hidden too.
        core->setShowGrid(false);
        core->redraw();
        QVERIFY(priceLines(*core).isEmpty());
        QVERIFY(!top->isVisible());
    }

    // In a low pane the price labels of close lines are thinned out, never printed over each other.
    void priceLabelsApart_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("subPanes");
        QTest::newRow("455") << 455 << 0;
        QTest::newRow("160") << 160 << 0;
        QTest::newRow("120, a sub-pane") << 120 << 1;
        QTest::newRow("110, four sub-panes") << 110 << 4;
        QTest::newRow("90, four sub-panes") << 90 << 4;
    }

    void priceLabelsApart()
    {
        QFETCH(int, height);
        QFETCH(int, subPanes);
        // The low heights and the sub-panes shrink the price pane until few labels fit.
        auto core = coreWith(seriesOf(1, 30, chartrows::t0, 994), 400, height, 1);
        for (int i = 0; i < subPanes; ++i)
            addProbe(core.get(), otIndicatorPane);
        core->redraw();
        // The last price's box counts among them: a low pane may show it alone.
        QList<QPair<QString, QRectF>> shown{
                {core->priceLabel()->toPlainText(), core->priceLabel()->mapRectToScene(core->priceLabel()->boxRect())}};
        for (const kuChartCore::GridEntry* entry : priceLines(*core)) {
            for (QGraphicsTextItem* label : {entry->label, entry->topLabel}) {
                if (label && label->isVisible())
                    shown.append({label->toPlainText(), textRect(label)});
            }
        }
        QVERIFY(core->priceLabel()->isVisible());
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown.at(i).second.intersects(shown.at(j).second),
                         qPrintable(shown.at(i).first + " / " + shown.at(j).first));
        }
    }

    // The last price's box and the pointer's price matter more than the grid: a price label under
    // either is not drawn, and the pointer's price gives way to the last price. A label is left
    // out for nothing else than these and its grid neighbours, and comes back once they move off.
    void axisLabelsGiveWay_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("pointer"); // where the pointer is, by the last price's y
        QTest::addColumn<bool>("cursorShown");
        QTest::newRow("away") << 455 << "none" << false;
        QTest::newRow("on the last price") << 455 << "+0" << false;
        QTest::newRow("a line above it") << 455 << "-12" << false;
        QTest::newRow("clear above it") << 455 << "-40" << true;
        QTest::newRow("clear below it") << 455 << "+33" << true;
        QTest::newRow("low pane, clear above") << 160 << "-30" << true;
    }

    void axisLabelsGiveWay()
    {
        QFETCH(int, height);
        QFETCH(QString, pointer);
        QFETCH(bool, cursorShown);
        // The newest close in the middle of the scale, older candles swinging around it.
        QVector<kuChartCandle> list{candle(100, 100.4, 99.6, 100)};
        for (int i = 1; i < 40; ++i)
            list.append(i % 2 ? candle(100, 110, 99, 109) : candle(100, 101, 90, 91));
        auto core = coreWith(seriesFrom(1, list), 400, height);
        kuGraphicsTextItem* last = core->priceLabel();
        const QRectF box = last->mapRectToScene(last->boxRect());
        const double lastY = core->priceToY(100);
        // At least 40 px of room on each side, so pointer offsets from -40 to +33 stay inside the
        // pane.
        QVERIFY(lastY > core->paneTop() + 40 && lastY < core->paneBottom() - 40);
        if (pointer != "none")
            core->followPointer(QPointF(100, lastY + pointer.toDouble()));
        // The second pass runs after a redraw, showing that the redraw keeps the same labels shown
        // and hidden.
        for (int pass = 0; pass < 2; ++pass) {
            QGraphicsTextItem* cursor = core->cursorLabel();
            QCOMPARE(cursor->isVisible(), cursorShown);
            QVERIFY(!cursor->isVisible() || !textRect(cursor).intersects(box));
            QList<QGraphicsTextItem*> shown, hidden;
            for (const kuChartCore::GridEntry* entry : priceLines(*core)) {
                for (QGraphicsTextItem* label : {entry->label, entry->topLabel}) {
                    if (label)
                        (label->isVisible() ? shown : hidden) << label;
                }
            }
            QVERIFY(shown.size() >= 2);
            for (QGraphicsTextItem* label : shown) {
                QVERIFY2(!textRect(label).intersects(box), qPrintable(label->toPlainText()));
                QVERIFY2(!cursor->isVisible() || !textRect(label).intersects(textRect(cursor)),
                         qPrintable(label->toPlainText()));
            }
            // A hidden label must be covered by the box, the pointer's price, or a shown
            // neighbour.
            for (QGraphicsTextItem* label : hidden) {
                const QRectF r = textRect(label);
                const bool underMore = r.intersects(box) || (cursor->isVisible() && r.intersects(textRect(cursor)));
                const bool underNeighbour = std::any_of(shown.cbegin(), shown.cend(), [&](QGraphicsTextItem* other) {
                    return textRect(other).intersects(r);
                });
                QVERIFY2(underMore || underNeighbour, qPrintable(label->toPlainText()));
            }
            core->redraw(); // a redraw keeps it so
        }
        // The pointer gone, what it covered shows again.
        core->hidePriceMarker();
        QVERIFY(!core->cursorLabel()->isVisible());
        for (const kuChartCore::GridEntry* entry : priceLines(*core)) {
            if (!entry->label->isVisible())
                QVERIFY(textRect(entry->label).intersects(box) || !entry->labelFits);
        }
    }

    // A single candle on the new frame leaves the grid empty: every line hidden and reset to a
    // null line, every label hidden.
    void oneCandleNoGrid()
    {
        auto core = coreWith(seriesOf(1, 30));
        QVERIFY(core->gridCount() > 0);
        core->setSeries({seriesOf(5, 1)});
        core->setTimeFrame(5);
        for (const kuChartCore::GridEntry& entry : core->gridPool()) {
            QVERIFY(!entry.line->isVisible());
            QVERIFY(!entry.label->isVisible());
            QCOMPARE(entry.line->line(), QLineF());
        }
    }

    // 40 slots (view 671, plot right 601): boundary x = 600 - 15 j, body x 4 more.
    void dateGrid_data()
    {
        // Expected labels list the date lines in pool order as "text@x"; "(hidden)" marks a line
        // kept without its label.
        QTest::addColumn<kuChartSeries>("series");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("5 minutes across midnight")
                << periodSeries(5, exchangeTime(2024, 3, 2, 0, 55), 60)
                << QStringList{"00:35@529", "00:10@454(hidden)", "02/03@424", "23:20@304",
                               "22:55@229", "22:30@154",         "22:05@79"};
        QTest::newRow("1 minute, the day at the right edge")
                << periodSeries(1, exchangeTime(2024, 3, 2), 60)
                << QStringList{"02/03@589(hidden)", "23:51@454", "23:46@379", "23:41@304",
                               "23:36@229",         "23:31@154", "23:26@79"};
        QTest::newRow("days") << periodSeries(1440, exchangeTime(2024, 3, 10), 60)
                              << QStringList{"Mar 2024@450", "Feb 2024@15"};
        QTest::newRow("months") << periodSeries(90, exchangeTime(2025, 6, 1), 30) << QStringList{"2025@510"};
        QTest::newRow("weeks") << periodSeries(10080, exchangeTime(2025, 2, 24), 30) << QStringList{"2025@480"};
    }

    void dateGrid()
    {
        QFETCH(kuChartSeries, series);
        QFETCH(QStringList, labels);
        auto core = coreWith(series, 671);
        // A view 671 px wide holds 40 slots.
        QCOMPARE(core->visibleCount(), 40);
        QCOMPARE(dateLabels(*core), labels);
        for (const kuChartCore::GridEntry& entry : core->gridPool()) {
            if (entry.line->isVisible() && isVertical(entry.line)) {
                QCOMPARE(entry.line->line().y1(), double(core->paneTop()));
                // Vertical lines run from the pane's top down to y 415.
                QCOMPARE(entry.line->line().y2(), 455.0 - 35 - 5);
                // Date labels stand 15 px above the pane's bottom.
                QCOMPARE(entry.label->y(), double(core->paneBottom() - 15));
            }
        }
    }

    // Whatever the time frame and zoom, no two labels of the time axis overlap; a label is
    // left out only for a neighbour it would overlap (a period label only for another one)
    // or at the plot's right end.
    void dateLabelsApart_data()
    {
        QTest::addColumn<kuChartSeries>("series");
        QTest::addColumn<int>("width");
        const QDateTime night = exchangeTime(2024, 3, 2, 0, 55);
        struct Frame
        {
            const char* name;
            kuChartSeries series;
        };
        // Eleven series, each tried at five candle widths, give 55 rows; the session series leave
        // gaps overnight.
        const Frame frames[] = {
                {"1 minute", periodSeries(1, night, 3000)},
                {"5 minutes", periodSeries(5, night, 3000)},
                {"10 minutes", periodSeries(10, night, 3000)},
                {"15 minutes", periodSeries(15, night, 3000)},
                {"30 minutes", periodSeries(30, night, 3000)},
                {"hours", periodSeries(60, night, 3000)},
                {"30 minutes, 10:00 to 18:59", sessionSeries(30, exchangeTime(2024, 3, 2, 18, 30), 3000, 10, 18)},
                {"hours, 10:00 to 18:00", sessionSeries(60, exchangeTime(2024, 3, 2, 18), 3000, 10, 18)},
                {"days", periodSeries(1440, exchangeTime(2024, 3, 10), 3000)},
                {"weeks", periodSeries(10080, exchangeTime(2025, 2, 24), 600)},
                {"months", periodSeries(90, exchangeTime(2025, 6, 1), 600)},
        };
        for (const Frame& frame : frames) {
            for (int width : {2, 3, 5, 10, 25})
                QTest::addRow("%s, width %d", frame.name, width) << frame.series << width;
        }
    }

    void dateLabelsApart()
    {
        QFETCH(kuChartSeries, series);
        QFETCH(int, width);
        // A wide view with zoomTo setting the candle width, so crowding of labels comes from the
        // zoom alone.
        auto core = coreWith(series, 1200);
        zoomTo(*core, width);
        struct Label
        {
            QRectF rect;
            bool shown;
            bool period;
            bool atRightEnd;
        };
        QVector<Label> labels;
        for (const kuChartCore::GridEntry& entry : core->gridPool()) {
            if (!entry.line->isVisible() || !isVertical(entry.line))
                continue;
            const QRectF r = entry.label->sceneBoundingRect();
            // A label without a colon is a period label (day, month or year) rather than a clock
            // time. atRightEnd marks a line closer to the plot's right edge than one label width.
            labels.append({r, entry.label->isVisible(), !entry.label->toPlainText().contains(':'),
                           entry.line->line().x1() > double(core->plotRight()) - r.width()});
        }
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const Label& l) { return l.shown; }));
        for (int i = 0; i < labels.size(); ++i) {
            const Label& a = labels.at(i);
            bool overlapsShown = false;
            bool overlapsShownPeriod = false;
            for (int j = 0; j < labels.size(); ++j) {
                const Label& b = labels.at(j);
                if (i == j || !b.shown || !a.rect.intersects(b.rect))
                    continue;
                // Since the loop runs both ways, two shown labels that overlap always fail.
                QVERIFY2(!a.shown, qPrintable(QStringLiteral("labels %1 and %2 overlap").arg(i).arg(j)));
                overlapsShown = true;
                overlapsShownPeriod = overlapsShownPeriod || b.period;
            }
            // A hidden label away from the right end needs a shown neighbour it overlaps, and for
            // a period label that neighbour must be a period label too.
            if (!a.shown && !a.atRightEnd)
                QVERIFY2(a.period ? overlapsShownPeriod : overlapsShown, qPrintable(QString::number(i)));
        }
    }

    void priceMarker_data()
    {
        // Requested y and where the marker lands: below the pane it stops at 420, the pane's
        // bottom, and above it at 10.
        QTest::addColumn<qint64>("y");
        QTest::addColumn<qint64>("shownAt");
        QTest::newRow("inside") << qint64(100) << qint64(100);
        QTest::newRow("below the pane") << qint64(1000) << qint64(420);
        QTest::newRow("above the pane") << qint64(-5) << qint64(10);
    }

    void priceMarker()
    {
        QFETCH(qint64, y);
        QFETCH(qint64, shownAt);
        auto core = coreWith(seriesOf(1, 30));
        core->showPriceMarker(y);
        QCOMPARE(core->cursorY(), double(shownAt));
        // The price shown is read back from the clamped y, not the requested one.
        QCOMPARE(core->cursorLabel()->toPlainText(), formatNumber(core->yToPrice(shownAt), 2, blank));
        QCOMPARE(core->cursorLabel()->pos(), QPointF(core->axisLabelX(), double(shownAt - 10)));
        // A redraw leaves the marker at its clamped y.
        core->redraw(); // the marker stays where it was
        QCOMPARE(core->cursorY(), double(shownAt));
    }

    // The marker shows the price under the pointer only while the pointer is over the price pane;
    // never at start, over the caption, a sub-pane or beside the view.
    void priceMarkerFollowsPointer_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << "inside" << true;
        QTest::newRow("pane top") << "top" << true;
        QTest::newRow("pane bottom") << "bottom" << true;
        QTest::newRow("over the caption") << "caption" << false;
        QTest::newRow("over a sub-pane") << "sub-pane" << false;
        QTest::newRow("right of the view") << "right" << false;
    }

    void priceMarkerFollowsPointer()
    {
        QFETCH(QString, where);
        QFETCH(bool, shown);
        auto core = coreWith(seriesOf(1, 30));
        core->setCaption(QStringLiteral("ABCD - 1 минута"), QStringLiteral("Issuer"));
        addProbe(core.get(), otIndicatorPane);
        core->redraw();
        QGraphicsTextItem* label = core->cursorLabel();
        QVERIFY(!label->isVisible());
        const double x = 100;
        const double top = double(core->paneTop()), bottom = double(core->paneBottom());
        QVERIFY(top > 10); // below the caption
        // The caption point is 5 px above the pane, the sub-pane point 20 px below it, and the
        // right point just past the view; the pane's top and bottom edges count as inside.
        const QMap<QString, QPointF> points{
                {"inside", {x, top + 50}},      {"top", {x, top}},
                {"bottom", {x, bottom}},        {"caption", {x, top - 5}},
                {"sub-pane", {x, bottom + 20}}, {"right", {core->viewWidth() + 1.0, top + 50}}};
        const QPointF p = points.value(where);
        // A first move inside shows the label, so the second move tests hiding as well as not
        // showing.
        core->followPointer(QPointF(x, top + 60));
        QVERIFY(label->isVisible());
        core->followPointer(p);
        QCOMPARE(label->isVisible(), shown);
        if (shown) {
            QCOMPARE(core->cursorY(), p.y());
            QCOMPARE(label->toPlainText(), formatNumber(core->yToPrice(qint64(p.y())), 2, blank));
            QCOMPARE(label->pos(), QPointF(core->axisLabelX(), p.y() - 10));
        }
        core->redraw();
        QCOMPARE(label->isVisible(), shown);
    }

    // Through the chart window: a move over the pane shows the marker, leaving the view hides it.
    void priceMarkerLeavesWithPointer()
    {
        kuChart chart;
        kuChartCore* core = chart.chartCore();
        QGraphicsView* view = chart.graphicsView();
        // The filter is found among the view's children, as the chart installs it.
        QObject* filter = view->findChild<kuChartEventFilter*>();
        core->setSeries({seriesOf(1, 30)});
        core->setChartReady(true);
        core->setTimeFrame(1);
        QVERIFY(!core->cursorLabel()->isVisible());
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        // A move 40 px inside the pane, sent straight to the scene.
        move.setScenePos(QPointF(50, double(core->paneTop() + 40)));
        QCoreApplication::sendEvent(core->scene(), &move);
        QVERIFY(core->cursorLabel()->isVisible());
        QEvent leave(QEvent::Leave);
        // The Leave event goes through the filter, as it would when the mouse leaves the view.
        filter->eventFilter(view, &leave);
        QVERIFY(!core->cursorLabel()->isVisible());
    }

    // The price pane starts below the two-line caption at every size: no candle reaches it.
    void plotBelowCaption_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("subPanes");
        QTest::newRow("200 x 150") << QSize(200, 150) << 0;
        QTest::newRow("300 x 200, a sub-pane") << QSize(300, 200) << 1;
        QTest::newRow("400 x 300") << QSize(400, 300) << 0;
        QTest::newRow("790 x 430, two sub-panes") << QSize(790, 430) << 2;
        QTest::newRow("1590 x 970") << QSize(1590, 970) << 0;
    }

    void plotBelowCaption()
    {
        QFETCH(QSize, size);
        QFETCH(int, subPanes);
        // Rising candles: the newest, at the right, reach the top of the scale.
        auto core = coreWith(seriesOf(1, 400), size.width(), size.height());
        // A long issuer name on the second caption line.
        core->setCaption(QStringLiteral("ABCD - 30 минут"), QStringLiteral("ПАО \"Очень длинное название эмитента\""));
        for (int i = 0; i < subPanes; ++i)
            addProbe(core.get(), otIndicatorPane);
        core->redraw();
        const QRectF title = textRect(core->titleItem()).united(textRect(core->subtitleItem()));
        QVERIFY(double(core->paneTop()) >= title.bottom());
        // Candle items are children of a clip item whose top is the pane's top, so nothing is
        // drawn above it.
        QCOMPARE(core->pricePaneClip()->boundingRect().top(), double(core->paneTop()));
        QVERIFY(core->usedCount() > 0);
        for (int i = 0; i < core->usedCount(); ++i) {
            const QGraphicsItem* item = core->itemPool().at(i)->graphicsItem();
            QVERIFY2(!item->sceneBoundingRect().intersects(title), qPrintable(QString::number(i)));
            QCOMPARE(item->parentItem(), core->pricePaneClip());
        }
        // The price lines keep a gap below the pane's top, as they did below the top margin.
        for (const kuChartCore::GridEntry* entry : priceLines(*core))
            QVERIFY(entry->line->line().y1() >= double(core->paneTop() + 10));
    }

    void lastPrice()
    {
        // The newest candle closes at 1200.5, which prints with a group separator and two
        // decimals.
        auto core = coreWith(seriesFrom(1, {candle(100, 1201, 99, 1200.5), candle(100, 101, 99, 100)}));
        kuGraphicsTextItem* label = core->priceLabel();
        QCOMPARE(label->toPlainText(), QString("1 200.50"));
        // The box sits 5 px right of the axis label column and 10 px above the close's y.
        QCOMPARE(label->pos(), QPointF(core->axisLabelX() + 5, core->priceToY(1200.5) - 10));
        // Negative length: the line is drawn leftward from the box across the plot.
        QCOMPARE(label->lineLength(), int(core->plotLeft() - core->plotRight()));
        // Over the candles and indicator lines, under the drawing tools (0.95), whose labels stand over its line.
        QVERIFY(label->zValue() > 0.9 && label->zValue() < 0.95);
        QCOMPARE(label->backgroundColor(), QColor(Qt::green));
        // The dashed line runs left across the plot to the label, at its mid height.
        const QGraphicsLineItem* line = label->lineItem();
        const QLineF across(line->mapToScene(line->line().p1()), line->mapToScene(line->line().p2()));
        QVERIFY(across.x1() <= core->plotLeft() + 13);
        QCOMPARE(across.x2(), label->mapToScene(label->boxRect().topLeft()).x() - 1);
        QCOMPARE(across.y1(), across.y2());
        QVERIFY(std::abs(across.y1() - label->mapToScene(label->boxRect().center()).y()) <= 1);
        QCOMPARE(line->pen().style(), Qt::DashLine);

        // With no candles the box reads zero and drops to 10 px above the pane's bottom, 420.
        core->setSeries({seriesFrom(1, {})});
        core->redraw();
        QCOMPARE(label->toPlainText(), QString("0.00"));
        QCOMPARE(label->y(), double(core->paneBottom() - 10));
        QCOMPARE(core->paneBottom(), qint64(420));
    }

    void fixedItems()
    {
        auto core = coreWith(seriesOf(1, 30));
        // Fixed items of the default 400 by 455 view: the axis at x 333 with labels at 338, the
        // separator at y 425 and the hint at (9, 430).
        QCOMPARE(core->axisLabelX(), 338.0);
        QCOMPARE(core->separatorLine()->line(), QLineF(1, 425, 400, 425));
        QCOMPARE(core->priceAxisLine()->line(), QLineF(333, 0, 333, 455));
        QCOMPARE(core->leftBorderLine()->line(), QLineF(1, 0, 1, 455));
        QCOMPARE(core->hintItem()->pos(), QPointF(9, 430));
    }

    void contrastColor()
    {
        auto core = coreWith(seriesOf(1, 3));
        // The contrast colour is fixed for these default colours.
        QCOMPARE(core->contrastColor(), QColor("#60a0a1"));
    }

    // The hint and every object's value follow the candle under the mouse.
    void cursorInfo()
    {
        // At x 315 the pointer is over the second-newest candle, at 325 over the newest, and at
        // 390 past every candle.
        auto core = coreWith(seriesOf(1, 30));
        Probe* valued = addProbe(core.get());
        // The probe's value text takes the candle index, so "v1" means index 1.
        valued->value = QStringLiteral("v%1");
        Probe* silent = addProbe(core.get());
        // A probe without a value keeps whatever its caption already says.
        silent->caption()->setText(QStringLiteral("keep"));
        core->showCursorInfo(315);
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().at(1), 1, 2));
        QCOMPARE(core->hintItem()->defaultTextColor(), core->textColor());
        QCOMPARE(valued->caption()->text(), QString("v1"));
        QCOMPARE(silent->caption()->text(), QString("keep"));
        // Where no candle lies, or once the pointer has gone, the hint and the captions tell the
        // last closed candle.
        core->showCursorInfo(390);
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().at(0), 1, 2));
        QCOMPARE(valued->caption()->text(), QString("v0"));
        core->showCursorInfo(315);
        core->pointerLeft();
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().at(0), 1, 2));
        QCOMPARE(valued->caption()->text(), QString("v0"));
        // A forming candle's values were computed for it as it stood then: off the chart the
        // closed one before it is told, over it no value.
        core->currentSeries()->candles.first().provisional = true;
        core->pointerLeft();
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().at(1), 1, 2));
        QCOMPARE(valued->caption()->text(), QString("v1"));
        core->showCursorInfo(325);
        QCOMPARE(core->xToCandleIndex(325), 0);
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().at(0), 1, 2));
        QCOMPARE(valued->caption()->text(), QString("v-1"));
        // With every candle forming, no closed candle is left: the hint becomes a single space and
        // the captions keep their last text.
        for (kuChartCandle& c : core->currentSeries()->candles)
            c.provisional = true;
        core->pointerLeft();
        QCOMPARE(core->hintItem()->toPlainText(), QString(" "));
        QCOMPARE(valued->caption()->text(), QString("v-1"));

        // Editing emits only for a real object, with 0 and the object's name.
        QSignalSpy spy(core.get(), &kuChartCore::signal_onModifyObject);
        core->editObject(nullptr);
        core->editObject(valued);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toInt(), 0);
        QCOMPARE(spy.first().at(1).toString(), valued->objectName());
    }

    // Bodies, shadows and the background where they must be in the rendered picture.
    void renderedPixels()
    {
        // The newest candle rises from 100 to 104 with a range of 96..108. The one before falls
        // from 104 to 100 with a range of 98..106.
        auto core = coreWith(seriesFrom(1, {candle(100, 108, 96, 104), candle(104, 106, 98, 100)}));
        const QImage image = render(*core);
        const auto at = [&](int x, double price) { return QColor(image.pixel(x, int(core->priceToY(price)))); };
        QCOMPARE(at(321, 102), QColor(Qt::green)); // up body, newest slot
        QCOMPARE(at(306, 102), QColor(Qt::red));   // down body, next slot
        QCOMPARE(at(321, 107), QColor(Qt::black)); // upper shadow
        QCOMPARE(at(321, 97), QColor(Qt::black));  // lower shadow
        QCOMPARE(at(200, 102), QColor(Qt::white)); // empty slots
        // Price 107 lies above the down candle's high of 106, so its slot shows background there.
        QCOMPARE(at(306, 107), QColor(Qt::white)); // above the down candle's high

        // A new up colour shows after a redraw.
        core->setCandleUpColor(Qt::blue);
        core->redraw();
        QCOMPARE(QColor(render(*core).pixel(321, int(core->priceToY(102)))), QColor(Qt::blue));
    }

    void chartEventFilter()
    {
        kuChart chart;
        kuChartCore* core = chart.chartCore();
        QGraphicsView* view = chart.graphicsView();
        QObject* filter = view->findChild<kuChartEventFilter*>();
        QVERIFY(filter);
        Probe* probe = addProbe(core);

        // A resize to the same size is consumed and causes no repaint.
        view->resize(300, 200);
        QResizeEvent same(QSize(300, 200), QSize(300, 200));
        QVERIFY(filter->eventFilter(view, &same));
        QCOMPARE(probe->repaints, 0);

        // Before the first load: scene and size follow, no redraw.
        QResizeEvent grown(QSize(300, 200), QSize(100, 100));
        // Before the first load a resize is passed on; the scene and the core take the view size
        // less 5 px each way, 295 by 195, without a redraw.
        QVERIFY(!filter->eventFilter(view, &grown));
        QCOMPARE(view->sceneRect(), QRectF(0, 0, 295, 195));
        QCOMPARE(core->viewWidth(), 295);
        QCOMPARE(core->viewHeight(), 195);
        QCOMPARE(core->titleItem()->pos(), QPointF(1, 1));
        QCOMPARE(core->subtitleItem()->pos(), QPointF(1, 18));
        QCOMPARE(probe->repaints, 0);

        core->setSeries({seriesOf(1, 30)});
        core->setChartReady(true);
        core->setTimeFrame(1);
        const int repaints = probe->repaints;
        // Once the chart is ready, each resize repaints once; at 495 px wide the plot ends at x
        // 425.
        view->resize(500, 300);
        QResizeEvent ready(QSize(500, 300), QSize(300, 200));
        QVERIFY(!filter->eventFilter(view, &ready));
        QCOMPARE(probe->repaints, repaints + 1);
        QCOMPARE(core->plotRight(), qint64(425));

        // Another widget, or a view outside a chart, is left alone.
        QResizeEvent other(QSize(10, 10), QSize(5, 5));
        // Events for the chart widget itself, or for a view without a chart, are not consumed.
        QVERIFY(!filter->eventFilter(&chart, &other));
        QGraphicsView stray;
        QVERIFY(!filter->eventFilter(&stray, &same));

        // A rebuild repaints once more.
        chart.rebuildChart();
        QCOMPARE(probe->repaints, repaints + 2);
    }
};

int main(int argc, char** argv)
{
    // Month names of the day labels come from the system locale.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    QApplication app(argc, argv);
    tst_ChartDraw test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chartdraw.moc"
