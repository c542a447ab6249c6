// The Fibonacci channel: extension to the axes, levels and labels, degenerate
// left sides, JSON and the mouse protocol driven by scene events on its items.
#include <QtTest>

#include "kuchart.h"
#include "kuchartobjectfibochanel.h"
#include "kuchartobjects.h"
#include "kucharttoolbar.h"
#include "objectfixture.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QToolButton>

#include <cmath>

using namespace objectfixture;
using F = kuChartObjectFiboChanelEventFilter;

namespace {

// Visible positions of the anchors used throughout: bottom-right newest.
const int blPos = 14;
// Positions are offsets from firstVisible(), as candleText adds them, so tlPos 18 lies on an older
// candle than blPos 14 and brPos 3 on a newer one.
const int brPos = 3;
const int tlPos = 18;

// Gives the price that an anchor placed by the pointer ends up with. The pixel row is truncated to
// a whole number and converted back. For example, if priceToY(122) were 240.7, the row is 240 and
// the result is the price of row 240, not 122.
double gridPrice(kuChartCore* core, double price)
{
    return core->yToPrice(qint64(core->priceToY(price)));
}

// Uses the text form of the candle's time that the candleDateTime properties hold, so tests
// compare those properties as strings.
QString candleText(kuChartCore* core, int position)
{
    return kuChartAnchor::toText(candleTime(core, core->firstVisible() + position));
}

// The tolerance is absolute, not relative, which suits pixel coordinates and prices of a few
// hundred.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// A NaN or an infinity in either coordinate makes the point fail.
bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The three anchors set through the properties, as a restored channel has them.
void anchor(kuChartCore* core, kuChartObjectFiboChanel& ch, int bl, double blPrice, int br, double brPrice, int tl,
            double tlPrice)
{
    // Setting the properties does not repaint, so callers call repaint() themselves before
    // checking items.
    ch.setPriceBottomLeft(blPrice);
    ch.setCandleDateTimeBottomLeft(candleText(core, bl));
    ch.setPriceBottomRight(brPrice);
    ch.setCandleDateTimeBottomRight(candleText(core, br));
    ch.setPriceTopLeft(tlPrice);
    ch.setCandleDateTimeTopLeft(candleText(core, tl));
}

// Three clicks, each after a move to it, then the pointer leaves.
void place(kuChartCore* core, kuChartObjectFiboChanel& ch, QPointF bl, QPointF br, QPointF tl)
{
    // The first click has no move before it and so is taken in AwaitingBottomLeft. Each later
    // anchor gets a move first, because placing shows that a move is what carries the pending
    // anchor to the pointer. The hover leave at the end leaves the channel not hovered.
    QGraphicsItem* item = ch.graphicsItem();
    send(core, item, QEvent::GraphicsSceneMousePress, bl);
    send(core, item, QEvent::GraphicsSceneMouseRelease, bl);
    for (const QPointF& p : {br, tl}) {
        send(core, item, QEvent::GraphicsSceneMouseMove, p);
        send(core, item, QEvent::GraphicsSceneMousePress, p);
        send(core, item, QEvent::GraphicsSceneMouseRelease, p);
    }
    send(core, item, QEvent::GraphicsSceneHoverLeave);
}

QList<QGraphicsItem*> allItems(const kuChartObjectFiboChanel& ch)
{
    // Holds the guide line, the three markers, then each level's line and its two labels. The
    // third-point hint and the caption are not in the list and are checked on their own.
    QList<QGraphicsItem*> items{ch.lineItem(), ch.bottomLeftMarker(), ch.bottomRightMarker(), ch.topLeftMarker()};
    for (const kuFiboLevel& level : ch.levels())
        items << level.item << level.ratioLabel << level.priceLabel;
    return items;
}

bool nothingShown(const kuChartObjectFiboChanel& ch)
{
    // Returns at the first visible item. With no levels, only the guide line and the markers are
    // checked.
    for (QGraphicsItem* item : allItems(ch)) {
        if (item->isVisible())
            return false;
    }
    return true;
}

// Every coordinate an item holds is a number.
bool allFinite(const kuChartObjectFiboChanel& ch)
{
    // Every item's position is checked. Line and rect items also have their geometry checked, and
    // text items only their position. qgraphicsitem_cast picks the branch from the item's type.
    for (QGraphicsItem* item : allItems(ch)) {
        if (!finite(item->pos()))
            return false;
        if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item)) {
            if (!finite(line->line().p1()) || !finite(line->line().p2()))
                return false;
        } else if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item)) {
            if (!finite(rect->rect().topLeft()) || !finite(rect->rect().bottomRight()))
                return false;
        }
    }
    return true;
}

} // namespace

// Most slots build their own fresh core through chart(); maker builds a whole kuChart instead.
class tst_ChartObjectFiboChanel : public QObject
{
    Q_OBJECT

private slots:
    void newChannel();
    void extendToAxis_data();
    void extendToAxis();
    void levels_data();
    void levels();
    void leftSide_data();
    void leftSide();
    void hiddenOutOfPane_data();
    void hiddenOutOfPane();
    void params();
    void restoredIsIdle();
    void placing();
    void placingThroughScene();
    void releaseOutside();
    void markerDrag_data();
    void markerDrag();
    void escape_data();
    void escape();
    void doubleClickEdits();
    void maker();
    void ratioLabelsApart_data();
    void ratioLabelsApart();
};

void tst_ChartObjectFiboChanel::newChannel()
{
    // A channel built from an empty JSON object is a new one, waiting for its first anchor with
    // all three prices NaN.
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    QCOMPARE(ch.objectType(), int(otFiboChannel));
    QCOMPARE(ch.isPricePane(), 1);
    QCOMPARE(ch.label(), QStringLiteral("Каналы по Фибоначчи"));
    QCOMPARE(ch.levelKind(), 99);
    QCOMPARE(ch.pen(), QPen(core->contrastColor(), 1, Qt::SolidLine));
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::AwaitingBottomLeft));
    QVERIFY(std::isnan(ch.priceBottomLeft()));
    QVERIFY(std::isnan(ch.priceBottomRight()));
    QVERIFY(std::isnan(ch.priceTopLeft()));
    QVERIFY(ch.candleDateTimeTopLeft().isEmpty());
    QVERIFY(!ch.caption()->isVisible());
    // Nothing before the first anchor: not a repaint, not the pointer.
    ch.repaint();
    // Making the channel active and moving the pointer over it must still draw nothing while no
    // anchor exists.
    core->scene()->setActiveObject(&ch);
    send(core.get(), ch.graphicsItem(), QEvent::GraphicsSceneMouseMove, at(core.get(), blPos, 120));
    send(core.get(), ch.graphicsItem(), QEvent::GraphicsSceneHoverEnter);
    QVERIFY(nothingShown(ch));
    QVERIFY(allFinite(ch));
}

void tst_ChartObjectFiboChanel::extendToAxis_data()
{
    // Each row gives two points of a line and where its extension from p2 onwards should stop, on
    // the price axis at x = X or the time axis at y = Y, whichever it reaches first.
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QPointF>("expected");
    auto core = chart();
    // The price axis stands at X, the time axis lies at Y.
    const double X = double(core->plotRight() + 3);
    const double Y = double(core->paneBottom() + 5);
    QTest::newRow("level, meets the price axis") << QPointF(100, 200) << QPointF(150, 200) << QPointF(X, 200);
    // Slope 25/100, so 100 px further right the line has dropped 25 more px and meets x = X at Y -
    // 50, still above Y.
    QTest::newRow("falling, meets it above the time axis")
            << QPointF(X - 200, Y - 100) << QPointF(X - 100, Y - 75) << QPointF(X, Y - 50);
    // Nothing clips at the top: the line carries on to x = X at y = -50.
    QTest::newRow("rising past the top of the view") << QPointF(X - 200, 50) << QPointF(X - 100, 0) << QPointF(X, -50);
    // Drawn leftwards, the line still goes to the price axis and not off to the left.
    QTest::newRow("drawn leftwards still meets the price axis")
            << QPointF(X - 100, 200) << QPointF(X - 200, 200) << QPointF(X, 200);
    // A vertical line cannot meet x = X, so it goes down to the time axis.
    QTest::newRow("parallel to the price axis") << QPointF(100, 100) << QPointF(100, 200) << QPointF(100, Y);
    // A dx of 1e-12 is treated as vertical. The result lies at Y even though p2 is above p1.
    QTest::newRow("a hair off parallel") << QPointF(100, 100) << QPointF(100 + 1e-12, 0) << QPointF(100, Y);
    QTest::newRow("meets the price axis at the time axis")
            << QPointF(X - 100, Y - 100) << QPointF(X - 50, Y - 50) << QPointF(X, Y);
    // Slope 25/50 = 0.5 would meet x = X at Y + 50, below the time axis. So it stops at y = Y,
    // which is 50 px down and 100 px right of p1, giving X - 100.
    QTest::newRow("meets the price axis below the time axis")
            << QPointF(X - 200, Y - 50) << QPointF(X - 150, Y - 25) << QPointF(X - 100, Y);
    // With both points equal there is no direction, and the point comes back unchanged.
    QTest::newRow("no line: meets nothing") << QPointF(120, 80) << QPointF(120, 80) << QPointF(120, 80);
}

void tst_ChartObjectFiboChanel::extendToAxis()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QPointF, expected);
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    // No anchors are set, so the result depends only on p1, p2 and the core's geometry.
    const QPointF got = ch.extendToAxis(p1, p2);
    QVERIFY2(near(got.x(), expected.x()) && near(got.y(), expected.y()),
             qPrintable(QString("(%1, %2)").arg(got.x()).arg(got.y())));
}

void tst_ChartObjectFiboChanel::levels_data()
{
    // Each label is the price with the core's decimals and the level's ratio with two decimals,
    // listed from level 0 to level 6.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("bottomLeft");
    QTest::addColumn<double>("topLeft");
    QTest::addColumn<QStringList>("labels");
    // The prices fit the ratios 0.236, 0.382, 0.5, 0.618 and 0.764 over a height of 5.6. For
    // example, 120 + 0.236 × 5.6 = 121.3216 is shown as 121.32 with ratio 0.24.
    QTest::newRow("two decimals") << 2 << 120.0 << 125.6
                                  << QStringList{"120.00 (0.00)", "121.32 (0.24)", "122.14 (0.38)", "122.80 (0.50)",
                                                 "123.46 (0.62)", "124.28 (0.76)", "125.60 (1.00)"};
    QTest::newRow("three decimals") << 3 << 120.0 << 125.6
                                    << QStringList{"120.000 (0.00)", "121.322 (0.24)", "122.139 (0.38)",
                                                   "122.800 (0.50)", "123.461 (0.62)", "124.278 (0.76)",
                                                   "125.600 (1.00)"};
    // Level 0 stays at the bottom-left price and level 6 at the top-left price, so the prices fall
    // when top-left is the lower one.
    QTest::newRow("top-left below bottom-left")
            << 2 << 125.6 << 120.0 << QStringList{"125.60 (0.00)", "124.28 (0.24)", "123.46 (0.38)", "122.80 (0.50)",
                                                  "122.14 (0.62)", "121.32 (0.76)", "120.00 (1.00)"};
}

void tst_ChartObjectFiboChanel::levels()
{
    QFETCH(int, decimals);
    QFETCH(double, bottomLeft);
    QFETCH(double, topLeft);
    QFETCH(QStringList, labels);
    auto core = chart();
    // The decimals are set before the channel exists, so its labels are formatted with them from
    // the first repaint.
    core->setPriceDecimals(decimals);
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    const double bottomRight = 122;
    anchor(core.get(), ch, blPos, bottomLeft, brPos, bottomRight, tlPos, topLeft);
    ch.repaint();
    const QPointF bl = at(core.get(), blPos, bottomLeft);
    const QPointF br = at(core.get(), brPos, bottomRight);
    const QPointF tl = at(core.get(), tlPos, topLeft);
    const double X = double(core->plotRight() + 3);
    const double Y = double(core->paneBottom() + 5);

    QVERIFY(ch.lineItem()->isVisible());
    // The guide line runs from bottom-right to top-left, dashed and in the line colour, not in the
    // level pen.
    QCOMPARE(ch.lineItem()->line(), QLineF(br, tl));
    QCOMPARE(ch.lineItem()->pen(), QPen(QBrush(ch.lineColor()), 1, Qt::DashLine, Qt::RoundCap, Qt::BevelJoin));
    // Level 0 is the base itself, from bottom-left to bottom-right, and is not extended.
    QCOMPARE(ch.levelLine(0)->line(), QLineF(bl, br));
    // The bottom-left and top-left markers sit 4 px above their anchors and the bottom-right
    // marker sits just below its anchor. All three are 4 × 4 and centred on the anchor's x.
    QCOMPARE(ch.bottomLeftMarker()->rect(), QRectF(bl.x() - 2, bl.y() - 4, 4, 4));
    QCOMPARE(ch.bottomRightMarker()->rect(), QRectF(br.x() - 2, br.y(), 4, 4));
    QCOMPARE(ch.topLeftMarker()->rect(), QRectF(tl.x() - 2, tl.y() - 4, 4, 4));
    // Level 6 starts at the top-left anchor.
    QCOMPARE(ch.levelLine(6)->line().p1(), tl);

    QStringList texts;
    for (int i = 0; i < ch.levels().size(); ++i) {
        const kuFiboLevel& level = ch.levels().at(i);
        texts << level.ratioLabel->text();
        QVERIFY(level.item->isVisible());
        // Price labels stay hidden here; only the ratio labels are drawn.
        QVERIFY(!level.priceLabel->isVisible());
        QCOMPARE(static_cast<QGraphicsLineItem*>(level.item)->pen(), ch.pen());
        const QLineF line = ch.levelLine(i)->line();
        // On the left side, at the level's share of the way up.
        const double t = ch.ratios().at(i);
        QVERIFY(near(line.x1(), bl.x() + t * (tl.x() - bl.x())));
        // The expected y comes from the interpolated price through priceToY rather than from pixel
        // interpolation between bl and tl.
        QVERIFY(near(line.y1(), core->priceToY(bottomLeft + t * (topLeft - bottomLeft))));
        // Each ratio label sits 20 px left of and 18 px above its level's start.
        QVERIFY(near(level.ratioLabel->pos().x(), line.x1() - 20));
        QVERIFY(near(level.ratioLabel->pos().y(), line.y1() - 18));
        // Level 0 ends at bottom-right rather than at an axis, so it skips the parallel and axis
        // checks.
        if (i == 0)
            continue;
        // Parallel to the base and on to an axis.
        const QPointF d = line.p2() - line.p1();
        const QPointF b = br - bl;
        // The cross product, divided by both lengths, is the sine of the angle between the level
        // and the base. It must stay below 1e-6, so the check does not depend on how long the
        // lines are.
        QVERIFY(std::abs(d.x() * b.y() - d.y() * b.x()) < 1e-6 * std::hypot(d.x(), d.y()) * std::hypot(b.x(), b.y()));
        // Each level after the base ends on the price axis at X or on the time axis at Y, as in
        // extendToAxis.
        QVERIFY(near(line.x2(), X) || near(line.y2(), Y));
    }
    QCOMPARE(texts, labels);
    // Labels that would overlap are not all drawn.
    const QString fault = ratioLabelFault(core.get(), ch.levels());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_ChartObjectFiboChanel::leftSide_data()
{
    // Each row places top-left against the fixed bottom-left at blPos and 120.
    QTest::addColumn<int>("topLeftPos");
    QTest::addColumn<double>("topLeftPrice");
    // The side runs from bottom-left to (factor x xTL, yTL).
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("middleLevels");
    QTest::newRow("apart") << tlPos << 125.0 << 1.0 << true;
    // With both anchors on one candle, tl.x equals bl.x, so the expected start x becomes bl.x + t
    // × 0.1 × bl.x and the side leans right.
    QTest::newRow("on one candle") << blPos << 125.0 << 1.1 << true;
    QTest::newRow("at one height") << tlPos << 120.0 << 1.0 << true;
    // Top-left on bottom-left's candle and price gives a side of zero length. The middle levels
    // and their labels are then expected hidden, while level 6 and the guide line stay.
    QTest::newRow("coinciding") << blPos << 120.0 << 1.0 << false;
}

void tst_ChartObjectFiboChanel::leftSide()
{
    QFETCH(int, topLeftPos);
    QFETCH(double, topLeftPrice);
    QFETCH(double, factor);
    QFETCH(bool, middleLevels);
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    anchor(core.get(), ch, blPos, 120, brPos, 122, topLeftPos, topLeftPrice);
    ch.repaint();
    // Degenerate sides must not put NaN or infinity into any item.
    QVERIFY(allFinite(ch));
    const QPointF bl = at(core.get(), blPos, 120);
    const QPointF tl = at(core.get(), topLeftPos, topLeftPrice);
    QVERIFY(ch.lineItem()->isVisible());
    QCOMPARE(ch.levelLine(0)->line().p1(), bl);
    QCOMPARE(ch.levelLine(6)->line().p1(), tl);
    // Level 6 stays visible in every row, including the zero-length side.
    QVERIFY(ch.levels().at(6).item->isVisible());
    for (int i = 1; i < 6; ++i) {
        const kuFiboLevel& level = ch.levels().at(i);
        QCOMPARE(level.item->isVisible(), middleLevels);
        if (!middleLevels) {
            QVERIFY(!level.ratioLabel->isVisible());
            continue;
        }
        const double t = ch.ratios().at(i);
        const QLineF line = ch.levelLine(i)->line();
        QVERIFY(near(line.x1(), bl.x() + t * (factor * tl.x() - bl.x())));
        QVERIFY(near(line.y1(), bl.y() + t * (tl.y() - bl.y())));
    }
}

void tst_ChartObjectFiboChanel::hiddenOutOfPane_data()
{
    // Each row puts one anchor out of the pane or makes its date unreadable. Any one of these must
    // hide the whole channel.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bottom-left above the pane") << "priceBottomLeft" << QVariant(1000.0);
    QTest::newRow("bottom-right below the pane") << "priceBottomRight" << QVariant(-1000.0);
    QTest::newRow("top-left above the pane") << "priceTopLeft" << QVariant(1000.0);
    QTest::newRow("top-left's candle out of view") << "candleDateTimeTopLeft" << QVariant("2000-01-01 10:00");
    QTest::newRow("bottom-right's date unreadable") << "candleDateTimeBottomRight" << QVariant("soon");
}

void tst_ChartObjectFiboChanel::hiddenOutOfPane()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    anchor(core.get(), ch, blPos, 120, brPos, 122, tlPos, 125);
    ch.repaint();
    // Checked first, so the hiding below comes from the changed property alone.
    QVERIFY(ch.lineItem()->isVisible());
    // QObject::setProperty returns true only for a declared property. A mistyped name would make a
    // dynamic property and fail here instead of passing silently.
    QVERIFY(ch.setProperty(qPrintable(property), value));
    ch.repaint();
    QVERIFY(nothingShown(ch));
    QVERIFY(allFinite(ch));
}

void tst_ChartObjectFiboChanel::params()
{
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    QStringList names;
    QJsonObject byName;
    // The names are collected in the order params() lists them, and each entry is also filed under
    // its name.
    for (const QJsonValue& p : ch.params()) {
        names << p.toObject().value("name").toString();
        byName.insert(names.last(), p);
    }
    const QStringList anchors{"priceBottomRight",          "priceBottomLeft",          "priceTopLeft",
                              "candleDateTimeBottomRight", "candleDateTimeBottomLeft", "candleDateTimeTopLeft"};
    // Three style entries come first, then the six anchor entries, with the prices before the
    // dates and each group ordered bottom-right, bottom-left, top-left.
    QCOMPARE(names, QStringList({"lineColor", "lineWidth", "penStyle"}) + anchors);
    const QStringList labels = QStringList({"Цвет линий", "Толщина линий", "Стиль линий"}) + anchors;
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject p = byName.value(names.at(i)).toObject();
        QCOMPARE(p.value("label").toString(), labels.at(i));
        // Only the three style entries are shown; the anchor entries are hidden and use their
        // names as labels.
        QCOMPARE(p.value("hidden").toBool(), i >= 3);
    }
    // The value for this entry, 2, is the number of Qt::DashLine.
    QCOMPARE(byName.value("penStyle").toObject().value("availableValue").toObject().value("Пунктирная линия").toInt(),
             2);
    // A name that no entry has gives the label "unknown".
    QCOMPARE(ch.propertyInfo("other").label, QStringLiteral("unknown"));

    ch.setLineColor(QColor("#00ff00"));
    ch.setLineWidth(2);
    // Pen style 3 is the number of Qt::DotLine, which the restored pen is compared against below.
    ch.setPenStyle(3);
    anchor(core.get(), ch, blPos, 120.5, brPos, 122.25, tlPos, 125);
    const QJsonObject json = ch.toJson();
    QCOMPARE(json.value("type").toInt(), 7);
    QCOMPARE(json.value("label").toString(), QStringLiteral("Каналы по Фибоначчи"));
    QCOMPARE(json.value("name").toString(), ch.objectName());
    const QJsonArray saved = json.value("params").toArray();
    QCOMPARE(saved.at(0).toObject().value("value").toString(), QStringLiteral("#00ff00"));
    // Index 3 is the first anchor entry, priceBottomRight, and index 7 is
    // candleDateTimeBottomLeft.
    QCOMPARE(saved.at(3).toObject().value("value").toDouble(), 122.25);
    QCOMPARE(saved.at(7).toObject().value("value").toString(), candleText(core.get(), blPos));

    // Restoring from the saved JSON must give back the same params and pen.
    kuChartObjectFiboChanel restored(core.get(), json);
    QCOMPARE(restored.params(), saved);
    QCOMPARE(restored.pen(), QPen(QColor("#00ff00"), 2, Qt::DotLine));
    // Both channels are repainted before comparing geometry, since restoring alone is not checked
    // to draw anything.
    ch.repaint();
    restored.repaint();
    QCOMPARE(restored.lineItem()->line(), ch.lineItem()->line());
    QCOMPARE(restored.levelLine(3)->line(), ch.levelLine(3)->line());
}

void tst_ChartObjectFiboChanel::restoredIsIdle()
{
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFiboChanel original(core.get(), QJsonObject());
    anchor(core.get(), original, blPos, 120, brPos, 122, tlPos, 125);
    kuChartObjectFiboChanel ch(core.get(), original.toJson());
    // A channel restored with all three anchors starts Idle, not waiting for a first anchor.
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    ch.repaint();
    // A click on its guide or a level is no new anchor.
    send(core.get(), ch.graphicsItem(), QEvent::GraphicsSceneHoverEnter);
    // The guide line and level 3 are pressed at candle 8, price 118, a point that is no marker.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(ch.lineItem()), ch.levels().at(3).item}) {
        send(core.get(), item, QEvent::GraphicsSceneMousePress, at(core.get(), 8, 118));
        send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 8, 118));
    }
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    // No anchor was moved by those clicks, so the params still equal the original's.
    QCOMPARE(ch.params(), original.params());
    // The scene is not grabbed and the cursor stack is balanced again after the clicks.
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFiboChanel::placing()
{
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    core->scene()->setActiveObject(&ch);
    QGraphicsItem* item = ch.graphicsItem();
    const QPointF bl = at(core.get(), blPos, 120);
    const QPointF br = at(core.get(), brPos, 122);
    const QPointF tl = at(core.get(), tlPos, 125);

    // A move before the first click changes no state.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, bl);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::AwaitingBottomLeft));
    send(core.get(), item, QEvent::GraphicsSceneMousePress, bl);
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, bl);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::PlacingBottomRight));
    // The anchor takes the pointer's snapped price, not the exact 120.
    QCOMPARE(ch.priceBottomLeft(), gridPrice(core.get(), 120));
    QCOMPARE(ch.candleDateTimeBottomLeft(), candleText(core.get(), blPos));
    // From the first click the scene stays grabbed, so later events reach the channel until the
    // third click.
    QVERIFY(core->scene()->isGrabbed());

    // Only the base follows the pointer, carrying bottom-right along.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, br);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::PlacingBottomRight));
    QVERIFY(ch.levelLine(0)->isVisible());
    QCOMPARE(ch.levelLine(0)->line(), QLineF(bl, at(core.get(), brPos, gridPrice(core.get(), 122))));
    QCOMPARE(ch.priceBottomRight(), gridPrice(core.get(), 122));
    QCOMPARE(ch.candleDateTimeBottomRight(), candleText(core.get(), brPos));
    // With only the base known, the guide line and the levels stay hidden.
    QVERIFY(!ch.lineItem()->isVisible());
    QVERIFY(!ch.levels().at(3).item->isVisible());

    QVERIFY(!ch.thirdPointHint()->isVisible());
    send(core.get(), item, QEvent::GraphicsSceneMousePress, br);
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, br);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::PlacingTopLeft));
    // Top-left is not known yet, so the guide line has zero length at bottom-right.
    QCOMPARE(ch.lineItem()->line(), QLineF(br, br));
    QVERIFY(core->scene()->isGrabbed());
    // Two clicks do not make a channel: a hint beside the pointer asks for the third.
    const QRectF plot(double(core->plotLeft()), double(core->paneTop()),
                      double(core->plotRight() - core->plotLeft()), core->paneHeight());
    kuChartLabelItem* hint = ch.thirdPointHint();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Щёлкните третью точку — верхнюю границу канала"));
    QVERIFY(plot.contains(hint->sceneBoundingRect()) && !hint->sceneBoundingRect().contains(br));

    // Top-left follows and the whole channel is drawn; the hint goes along.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, tl);
    QVERIFY(hint->isVisible() && plot.contains(hint->sceneBoundingRect()) && !hint->sceneBoundingRect().contains(tl));
    QCOMPARE(ch.priceTopLeft(), gridPrice(core.get(), 125));
    QVERIFY(ch.lineItem()->isVisible());
    QVERIFY(ch.levels().at(3).item->isVisible());
    // The guide line uses the stored, snapped prices, so it is built from them rather than from
    // 122 and 125.
    QCOMPARE(ch.lineItem()->line(),
             QLineF(at(core.get(), brPos, ch.priceBottomRight()), at(core.get(), tlPos, ch.priceTopLeft())));

    send(core.get(), item, QEvent::GraphicsSceneMousePress, tl);
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, tl);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    // The hint is gone once the channel is complete.
    QVERIFY(!hint->isVisible());
    QCOMPARE(ch.candleDateTimeTopLeft(), candleText(core.get(), tlPos));
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(ch.lineItem()->isVisible());
    QVERIFY(allFinite(ch));
    QVERIFY(CursorGuard::balanced());
}

// Clicks reach the channel through the scene, where the base already lies under the pointer
// at the second click: each click still takes exactly one anchor.
void tst_ChartObjectFiboChanel::placingThroughScene()
{
    // Events go through sendToScene, so they reach whichever item lies under the pointer, and not
    // the channel's own item directly.
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    core->scene()->setActiveObject(&ch);
    const QPointF bl = at(core.get(), blPos, 120);
    const QPointF br = at(core.get(), brPos, 122);
    const QPointF tl = at(core.get(), tlPos, 125);
    auto click = [&](QPointF p) {
        sendToScene(core.get(), QEvent::GraphicsSceneMouseMove, p);
        sendToScene(core.get(), QEvent::GraphicsSceneMousePress, p);
        sendToScene(core.get(), QEvent::GraphicsSceneMouseRelease, p);
        return ch.eventFilter()->dragState();
    };
    QCOMPARE(click(bl), quint8(F::PlacingBottomRight));
    QCOMPARE(click(br), quint8(F::PlacingTopLeft));
    // The second click set bottom-right only; top-left must still be NaN.
    QVERIFY(std::isnan(ch.priceTopLeft()));
    QCOMPARE(click(tl), quint8(F::Idle));
    QCOMPARE(ch.priceBottomRight(), gridPrice(core.get(), 122));
    QCOMPARE(ch.priceTopLeft(), gridPrice(core.get(), 125));
    QCOMPARE(ch.candleDateTimeTopLeft(), candleText(core.get(), tlPos));
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFiboChanel::releaseOutside()
{
    auto core = chart();
    CursorGuard guard;
    // The point lies 20 px right of the plot and 20 px below the pane, outside the plot.
    const QPointF beyond(double(core->plotRight()) + 20, double(core->paneBottom()) + 20);
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    core->scene()->setActiveObject(&ch);
    QGraphicsItem* item = ch.graphicsItem();
    auto release = [&](QPointF p) {
        send(core.get(), item, QEvent::GraphicsSceneMousePress, p);
        send(core.get(), item, QEvent::GraphicsSceneMouseRelease, p);
        return ch.eventFilter()->dragState();
    };
    // No anchor from outside: each state waits for one.
    QCOMPARE(release(beyond), quint8(F::AwaitingBottomLeft));
    QVERIFY(std::isnan(ch.priceBottomLeft()));
    QCOMPARE(release(at(core.get(), blPos, 120)), quint8(F::PlacingBottomRight));
    // No move has set bottom-right yet, so a release outside keeps PlacingBottomRight.
    QCOMPARE(release(beyond), quint8(F::PlacingBottomRight));
    // With one from the moves, a release outside keeps that.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), brPos, 122));
    // The move already set bottom-right, and the release outside accepts that value and moves on.
    QCOMPARE(release(beyond), quint8(F::PlacingTopLeft));
    QCOMPARE(ch.priceBottomRight(), gridPrice(core.get(), 122));
    // Nothing has set top-left yet, so this release outside leaves the state unchanged.
    QCOMPARE(release(beyond), quint8(F::PlacingTopLeft));
    QVERIFY(core->scene()->isGrabbed());
    // A move outside the plot is passed on and changes nothing.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, beyond);
    QVERIFY(std::isnan(ch.priceTopLeft()));
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), tlPos, 125));
    // The top-left from the move is kept, and the channel finishes Idle.
    QCOMPARE(release(beyond), quint8(F::Idle));
    QCOMPARE(ch.priceTopLeft(), gridPrice(core.get(), 125));
    QCOMPARE(ch.candleDateTimeTopLeft(), candleText(core.get(), tlPos));
    QVERIFY(!core->scene()->isGrabbed());
    // A repaint after completion draws the guide line.
    ch.repaint();
    QVERIFY(ch.lineItem()->isVisible());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFiboChanel::markerDrag_data()
{
    // The marker index follows the markers array below: 0 bottom-left, 1 bottom-right, 2 top-left.
    QTest::addColumn<int>("marker");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("toPos");
    QTest::addColumn<double>("toPrice");
    QTest::newRow("bottom-left") << 0 << int(F::DraggingBottomLeft) << 10 << 118.0;
    QTest::newRow("bottom-right") << 1 << int(F::DraggingBottomRight) << 2 << 121.0;
    QTest::newRow("top-left") << 2 << int(F::DraggingTopLeft) << 20 << 126.0;
}

void tst_ChartObjectFiboChanel::markerDrag()
{
    QFETCH(int, marker);
    QFETCH(int, state);
    QFETCH(int, toPos);
    QFETCH(double, toPrice);
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    core->scene()->setActiveObject(&ch);
    place(core.get(), ch, at(core.get(), blPos, 120), at(core.get(), brPos, 122), at(core.get(), tlPos, 125));
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(CursorGuard::balanced());
    // The property names are built from these suffixes, and before holds pairs of price and date,
    // so anchor i sits at 2i and 2i + 1.
    const QStringList names{"BottomLeft", "BottomRight", "TopLeft"};
    QStringList prices, dates;
    for (const QString& name : names) {
        prices << "price" + name;
        dates << "candleDateTime" + name;
    }
    QVariantList before;
    for (int i = 0; i < names.size(); ++i)
        before << ch.property(qPrintable(prices.at(i))) << ch.property(qPrintable(dates.at(i)));

    // A press on a level of the hovered channel starts nothing.
    send(core.get(), ch.levels().at(3).item, QEvent::GraphicsSceneHoverEnter);
    // Hovering level 3 leaves the ratio label of level 5 and the top-left marker at half opacity.
    QCOMPARE(ch.levels().at(5).ratioLabel->opacity(), 0.5);
    QCOMPARE(ch.topLeftMarker()->opacity(), 0.5);
    send(core.get(), ch.levels().at(3).item, QEvent::GraphicsSceneMousePress, at(core.get(), 6, 121));
    send(core.get(), ch.levels().at(3).item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 6, 121));
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(!core->scene()->isGrabbed());

    QGraphicsRectItem* markers[] = {ch.bottomLeftMarker(), ch.bottomRightMarker(), ch.topLeftMarker()};
    // Pressed on the anchor itself, so that the anchor lands where the pointer goes.
    const QPointF anchors[] = {ch.bottomLeftPoint(), ch.bottomRightPoint(), ch.topLeftPoint()};
    // A press on a marker starts the matching drag state and pushes DragMoveCursor onto the cursor
    // stack.
    send(core.get(), markers[marker], QEvent::GraphicsSceneMousePress, anchors[marker]);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(state));
    QCOMPARE(CursorGuard::top(), Qt::DragMoveCursor);
    QVERIFY(core->scene()->isGrabbed());
    const QPointF to = at(core.get(), toPos, toPrice);
    // The move goes to the channel's own item, not the marker, because the scene is grabbed during
    // the drag.
    send(core.get(), ch.graphicsItem(), QEvent::GraphicsSceneMouseMove, to);
    QCOMPARE(ch.property(qPrintable(prices.at(marker))).toDouble(), gridPrice(core.get(), toPrice));
    QVERIFY(ch.lineItem()->isVisible());
    send(core.get(), ch.graphicsItem(), QEvent::GraphicsSceneMouseRelease, to);
    QCOMPARE(ch.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());

    // Only the dragged anchor changes. The other two keep their exact price and date as QVariants.
    for (int i = 0; i < names.size(); ++i) {
        const QVariant price = ch.property(qPrintable(prices.at(i)));
        const QVariant date = ch.property(qPrintable(dates.at(i)));
        if (i == marker) {
            QCOMPARE(price.toDouble(), gridPrice(core.get(), toPrice));
            QCOMPARE(date.toString(), candleText(core.get(), toPos));
        } else {
            QCOMPARE(price, before.at(2 * i));
            QCOMPARE(date, before.at(2 * i + 1));
        }
    }
    QVERIFY(allFinite(ch));
}

void tst_ChartObjectFiboChanel::escape_data()
{
    // With clicks 1 the base is being placed; with clicks 2 the third point is being placed and
    // the hint is shown.
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<int>("clicks");
    QTest::newRow("while placing") << false << 1;
    QTest::newRow("while placing the third point") << false << 2;
    QTest::newRow("while dragging a marker") << true << 0;
}

void tst_ChartObjectFiboChanel::escape()
{
    QFETCH(bool, dragging);
    QFETCH(int, clicks);
    auto core = chart();
    CursorGuard guard;
    // The channel is built on the heap and handed to appendObject, because escape must take it off
    // the core's object list, which is checked at the end.
    auto* ch = new kuChartObjectFiboChanel(core.get(), QJsonObject());
    core->appendObject(ch);
    core->scene()->setActiveObject(ch);
    QGraphicsItem* item = ch->graphicsItem();
    if (dragging) {
        place(core.get(), *ch, at(core.get(), blPos, 120), at(core.get(), brPos, 122), at(core.get(), tlPos, 125));
        // The marker is hovered before the press, as a pointer would reach it.
        send(core.get(), ch->bottomRightMarker(), QEvent::GraphicsSceneHoverEnter);
        send(core.get(), ch->bottomRightMarker(), QEvent::GraphicsSceneMousePress, at(core.get(), brPos, 122));
        QCOMPARE(CursorGuard::top(), Qt::DragMoveCursor);
    } else {
        send(core.get(), item, QEvent::GraphicsSceneMousePress, at(core.get(), blPos, 120));
        send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), blPos, 120));
        send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), brPos, 122));
        if (clicks == 2) {
            send(core.get(), item, QEvent::GraphicsSceneMousePress, at(core.get(), brPos, 122));
            send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), brPos, 122));
            send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), tlPos, 125));
            QVERIFY(ch->thirdPointHint()->isVisible());
        }
    }
    QVERIFY(core->scene()->isGrabbed());
    // Qualified because, inside this member, a plain escape would find the test slot escape()
    // rather than the fixture's function.
    objectfixture::escape(ch);
    QVERIFY(CursorGuard::balanced());
    QVERIFY(nothingShown(*ch));
    QVERIFY(!ch->thirdPointHint()->isVisible());
    // The core's object list is checked only after a redraw.
    core->redraw();
    QVERIFY(core->objects().isEmpty());
}

void tst_ChartObjectFiboChanel::doubleClickEdits()
{
    auto core = chart();
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    // The spy records each signal_onModifyObject. Argument 1 of the call is expected to be the
    // channel's object name.
    QSignalSpy spy(core.get(), &kuChartCore::signal_onModifyObject);
    // The double click lands on level 4's ratio label of a channel that has no anchors.
    send(core.get(), ch.levels().at(4).ratioLabel, QEvent::GraphicsSceneMouseDoubleClick, at(core.get(), 4, 120));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), ch.objectName());
}

// The toolbar's channel entry reaches the channel through the registered maker.
void tst_ChartObjectFiboChanel::maker()
{
    // The makers are registered before the chart is built, so that the toolbar's entry can create
    // a channel.
    kuChartObjects::registerMakers();
    kuChart chart;
    kuChartCore* core = chart.chartCore();
    QToolButton* button = chart.toolBar()->findChild<QToolButton*>("kuButtonChartFibonacci");
    QVERIFY(button);
    QAction* entry = nullptr;
    // If several actions had this text, the last one would be kept.
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == QStringLiteral("Каналы по Фибоначчи"))
            entry = action;
    }
    QVERIFY(entry);
    // Triggering the entry adds a channel to the core as its last object, grabbed and waiting for
    // the first anchor.
    entry->trigger();
    QVERIFY(!core->objects().isEmpty());
    auto* ch = qobject_cast<kuChartObjectFiboChanel*>(core->objects().last());
    QVERIFY(ch);
    QCOMPARE(core->scene()->grabbedObject(), ch);
    QCOMPARE(ch->eventFilter()->dragState(), quint8(F::AwaitingBottomLeft));
}


void tst_ChartObjectFiboChanel::ratioLabelsApart_data()
{
    // Each row gives the view size, the channel's height and the ratio labels expected visible, in
    // level order.
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("height"); // of the channel, as a share of the pane's prices
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("large") << QSize(1000, 700) << 0.4
                           << QStringList{"151.94 (0.00)", "162.82 (0.24)", "169.56 (0.38)", "175.00 (0.50)",
                                          "180.44 (0.62)", "187.18 (0.76)", "198.06 (1.00)"};
    QTest::newRow("normal, wide apart") << QSize(400, 455) << 0.4
                                        << QStringList{"172.50 (0.00)", "180.76 (0.24)", "185.87 (0.38)",
                                                       "190.00 (0.50)", "194.13 (0.62)", "199.24 (0.76)",
                                                       "207.50 (1.00)"};
    QTest::newRow("normal, close together")
            << QSize(400, 455) << 0.15 << QStringList{"172.50 (0.00)", "177.51 (0.38)", "185.63 (1.00)"};
    // The top's label would reach above the plot.
    QTest::newRow("small") << QSize(330, 200) << 0.4
                           << QStringList{"176.90 (0.00)", "186.91 (0.38)", "196.92 (0.76)"};
}

// Levels close together do not print their labels over each other: the base's label first,
// the top's next, then the others in order; none runs out of the plot.
void tst_ChartObjectFiboChanel::ratioLabelsApart()
{
    QFETCH(QSize, view);
    QFETCH(double, height);
    QFETCH(QStringList, shown);
    // The core gets its own view size, so the pane and plot sizes differ from row to row.
    auto core = chartfixture::coreWith(chartfixture::seriesOf(1, 200), view.width(), view.height());
    kuChartObjectFiboChanel ch(core.get(), QJsonObject());
    // low and high are the prices 30 px inside the pane's bottom and top, so the channel is placed
    // relative to the pane.
    const double low = core->yToPrice(core->paneBottom() - 30);
    const double high = core->yToPrice(core->paneTop() + 30);
    // Bottom-left sits at 0.2 of the range, bottom-right at 0.3, and top-left at 0.2 + height.
    // With height 0.4 top-left is at 0.6.
    anchor(core.get(), ch, 12, low + 0.2 * (high - low), 4, low + 0.3 * (high - low), 16, low + (0.2 + height) * (high - low));
    ch.repaint();
    const QString fault = ratioLabelFault(core.get(), ch.levels());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QStringList texts;
    // Only visible ratio labels are gathered, in level order, to compare with the row's list.
    for (const kuFiboLevel& level : ch.levels()) {
        if (level.ratioLabel->isVisible())
            texts << level.ratioLabel->text();
    }
    QCOMPARE(texts, shown);
}

QTEST_MAIN(tst_ChartObjectFiboChanel)
#include "tst_chartobjectfibochanel.moc"
