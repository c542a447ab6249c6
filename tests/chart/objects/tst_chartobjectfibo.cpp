// The Fibonacci retracement and its base: levels, pen rules, settings, JSON
// and the mouse protocol, each sequence driven by scene events on its items.
#include <QtTest>

#include "kuchartobjectfibo.h"
#include "kuchartobjects.h"
#include "objectfixture.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>

#include <limits>

using namespace objectfixture;
using F = kuChartObjectFiboEventFilter;

namespace {

// One text per level, in the order of levels(); price selects each level's price label, otherwise
// its ratio label.
QStringList labelTexts(const kuChartObjectFibo& fibo, bool price)
{
    QStringList texts;
    for (const kuFiboLevel& level : fibo.levels())
        texts << (price ? level.priceLabel : level.ratioLabel)->text();
    return texts;
}

// Two clicks, the second after a move to it, then the pointer leaves.
void place(kuChartCore* core, kuChartObjectFibo& fibo, QPointF first, QPointF second)
{
    // A press and release set the first anchor; the move and the second press and release finish
    // the second. The final hover leave makes sure no test starts from a hovered object.
    QGraphicsItem* item = fibo.graphicsItem();
    send(core, item, QEvent::GraphicsSceneMousePress, first);
    send(core, item, QEvent::GraphicsSceneMouseRelease, first);
    send(core, item, QEvent::GraphicsSceneMouseMove, second);
    send(core, item, QEvent::GraphicsSceneMousePress, second);
    send(core, item, QEvent::GraphicsSceneMouseRelease, second);
    send(core, item, QEvent::GraphicsSceneHoverLeave);
}

double gridPrice(kuChartCore* core, double price)
{
    // The price is passed through an integer y: priceToY is truncated to qint64 and converted
    // back. The expected price is therefore the one a mouse at that pixel produces, not the exact
    // price asked for.
    return core->yToPrice(qint64(core->priceToY(price)));
}

} // namespace

class tst_ChartObjectFibo : public QObject
{
    Q_OBJECT

private slots:
    void levelsOfANewObject();
    void levelPrices_data();
    void levelPrices();
    void priceLabels_data();
    void priceLabels();
    void layout();
    void penRules();
    void params();
    void jsonRoundTrip();
    void newDrawsNothing();
    void hiddenOutOfPane_data();
    void hiddenOutOfPane();
    void keptInsidePlot_data();
    void keptInsidePlot();
    void placing();
    void markerDrag();
    void releaseOutsidePane();
    void restoredIsIdle();
    void escapeWhileDragging();
    void doubleClickEdits();
    void maker();
};

void tst_ChartObjectFibo::levelsOfANewObject()
{
    auto core = chart();
    // A new object has seven ratios. Each ratio label is the ratio times 100 with two decimals, so
    // 0.236 gives 23.60, and every price label reads 0.0 until prices are set. Every level is a
    // line item already in the core's scene, hidden, and its ratio label uses the caption's font.
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    QCOMPARE(fibo.objectType(), int(otFibo));
    QCOMPARE(fibo.isPricePane(), 1);
    QCOMPARE(fibo.label(), QStringLiteral("Коррекция по Фибоначчи"));
    QCOMPARE(fibo.ratios(), (QList<double>{0, 0.236, 0.382, 0.5, 0.618, 0.764, 1}));
    QCOMPARE(fibo.levelKind(), 99);
    QCOMPARE(labelTexts(fibo, false), (QStringList{"0.00", "23.60", "38.20", "50.00", "61.80", "76.40", "100.00"}));
    QCOMPARE(labelTexts(fibo, true), QStringList(QVector<QString>(7, "0.0").toList()));
    for (const kuFiboLevel& level : fibo.levels()) {
        QCOMPARE(level.item->type(), int(QGraphicsLineItem::Type));
        QCOMPARE(level.item->scene(), core->scene());
        QVERIFY(!level.item->isVisible());
        QVERIFY(!level.ratioLabel->isVisible());
        QVERIFY(level.priceLabel->acceptHoverEvents());
        QCOMPARE(level.ratioLabel->font(), fibo.caption()->font());
    }
    // The default pen is the core's contrast colour, one pixel wide and solid.
    QCOMPARE(fibo.pen(), QPen(core->contrastColor(), 1, Qt::SolidLine));
}

void tst_ChartObjectFibo::levelPrices_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<QList<double>>("prices");
    // Level prices run from the lower price to the higher one whichever way round top and bottom
    // are set: 100 + 0.236 * (200 - 100) = 123.6. The swapped row therefore expects the same list.
    // Equal prices collapse all seven levels onto 150.
    const QList<double> up{100, 123.6, 138.2, 150, 161.8, 176.4, 200};
    QTest::newRow("100 then 200") << 100.0 << 200.0 << up;
    QTest::newRow("200 then 100") << 200.0 << 100.0 << up;
    QTest::newRow("equal") << 150.0 << 150.0 << QVector<double>(7, 150.0).toList();
}

void tst_ChartObjectFibo::levelPrices()
{
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(QList<double>, prices);
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    fibo.setPriceTop(top);
    fibo.setPriceBottom(bottom);
    // Each ratio is checked against its expected price in order. QCOMPARE on doubles is a fuzzy
    // compare, so 138.2 computed as 100 + 0.382 * 100 passes.
    for (int i = 0; i < prices.size(); ++i)
        QCOMPARE(fibo.levelPrice(fibo.ratios().at(i)), prices.at(i));
}

void tst_ChartObjectFibo::priceLabels_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<QStringList>("texts");
    // 110 + 0.236 * 10 = 112.36. The decimal count comes from the core, so the three-decimals row
    // prints 112.360.
    const QStringList two{"110.00", "112.36", "113.82", "115.00", "116.18", "117.64", "120.00"};
    QTest::newRow("two decimals") << 2 << 110.0 << 120.0 << two;
    QTest::newRow("swapped") << 2 << 120.0 << 110.0 << two;
    QTest::newRow("three decimals") << 3 << 110.0 << 120.0 << QStringList{"110.000", "112.360", "113.820", "115.000",
                                                                          "116.180", "117.640", "120.000"};
    QTest::newRow("equal") << 1 << 115.0 << 115.0 << QStringList(QVector<QString>(7, "115.0").toList());
}

void tst_ChartObjectFibo::priceLabels()
{
    QFETCH(int, decimals);
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(QStringList, texts);
    auto core = chart();
    core->setPriceDecimals(decimals);
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    fibo.setPriceTop(top);
    fibo.setPriceBottom(bottom);
    // A segment is drawn only once both prices and x1 are set, which is why x1 is placed at slot
    // 10's centre before the repaint.
    fibo.setX1(kuChartAnchor::slotCentre(core.get(), 10));
    fibo.repaint();
    QVERIFY(fibo.lineItem()->isVisible());
    QCOMPARE(labelTexts(fibo, true), texts);
    QCOMPARE(labelTexts(fibo, false), (QStringList{"0.00", "23.60", "38.20", "50.00", "61.80", "76.40", "100.00"}));
}

void tst_ChartObjectFibo::layout()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    const double x = kuChartAnchor::slotCentre(core.get(), 10);
    fibo.setPriceTop(120);
    fibo.setPriceBottom(110);
    fibo.setX1(x);
    fibo.repaint();
    const double yTop = core->priceToY(120);
    const double yBottom = core->priceToY(110);
    // The segment is vertical at x, from the top price's y down to the bottom price's y.
    QCOMPARE(fibo.lineItem()->line(), QLineF(x, yTop, x, yBottom));
    // Both markers are 4 by 4 squares centred on x. The top one sits just above yTop and the
    // bottom one just below yBottom.
    QCOMPARE(fibo.topMarker()->rect(), QRectF(x - 2, yTop - 4, 4, 4));
    QCOMPARE(fibo.bottomMarker()->rect(), QRectF(x - 2, yBottom, 4, 4));
    const double right = double(core->plotRight());
    for (int i = 0; i < fibo.levels().size(); ++i) {
        const kuFiboLevel& level = fibo.levels().at(i);
        const double y = core->priceToY(fibo.levelPrice(fibo.ratios().at(i)));
        QVERIFY(level.item->isVisible());
        const QLineF line = static_cast<QGraphicsLineItem*>(level.item)->line();
        QCOMPARE(line.p1(), QPointF(x, y));
        QCOMPARE(line.y2(), y);
        // The price ends 1 pixel left of the plot's edge, the line 9 before the price.
        const QRectF price = level.priceLabel->sceneBoundingRect();
        // The price label's right edge is one pixel inside plotRight. The level line stops 9
        // pixels before the label's left edge, and the label's top is 12 pixels above the level.
        QCOMPARE(price.right(), right - 1);
        QCOMPARE(line.x2(), price.left() - 9);
        QCOMPARE(price.top(), y - 12);
        // The ratio ends 5 pixels left of the segment.
        QCOMPARE(level.ratioLabel->sceneBoundingRect().right(), x - 5);
        QVERIFY(level.ratioLabel->isVisible());
    }
    QVERIFY(!fibo.caption()->isVisible());
    // The x is a scene x: scrolling leaves it, the prices follow the scale.
    core->scrollBack(3);
    core->redraw();
    fibo.repaint();
    QCOMPARE(fibo.lineItem()->line().x1(), x);
    QCOMPARE(fibo.lineItem()->line().y1(), core->priceToY(120));
}

void tst_ChartObjectFibo::penRules()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    // Width 3 is kept. 7 and -1 both reset the width to 1 rather than keeping the previous 3, and
    // 0 is accepted.
    fibo.setLineWidth(3);
    QCOMPARE(fibo.lineWidth(), 3);
    fibo.setLineWidth(7);
    QCOMPARE(fibo.lineWidth(), 1);
    fibo.setLineWidth(-1);
    QCOMPARE(fibo.lineWidth(), 1);
    fibo.setLineWidth(0);
    QCOMPARE(fibo.lineWidth(), 0);
    // Style 2 is kept. 6 and -1 leave the previous 2 in place, unlike the width, which falls back
    // to 1. The accepted styles are the 1 to 5 that params() offers.
    fibo.setPenStyle(2);
    QCOMPARE(fibo.penStyle(), 2);
    fibo.setPenStyle(6);
    QCOMPARE(fibo.penStyle(), 2);
    fibo.setPenStyle(-1);
    QCOMPARE(fibo.penStyle(), 2);
    fibo.setLineColor(Qt::red);
    QCOMPARE(fibo.lineColor(), QColor(Qt::red));

    // One pen for the segment and the levels; the labels take its colour plainly.
    fibo.setLineWidth(2);
    fibo.setPriceTop(120);
    fibo.setPriceBottom(110);
    fibo.setX1(kuChartAnchor::slotCentre(core.get(), 10));
    fibo.repaint();
    // The segment and every level line share the object's pen, width 2 and red here. The labels
    // get a default QPen of the same colour, so their width and style do not follow the line
    // settings.
    QCOMPARE(fibo.lineItem()->pen(), fibo.pen());
    for (const kuFiboLevel& level : fibo.levels()) {
        QCOMPARE(static_cast<QGraphicsLineItem*>(level.item)->pen(), fibo.pen());
        QCOMPARE(level.priceLabel->pen(), QPen(QColor(Qt::red)));
        QCOMPARE(level.ratioLabel->pen(), QPen(QColor(Qt::red)));
    }
    // The markers keep the pen they were set up with.
    QCOMPARE(fibo.topMarker()->pen().color(), core->contrastColor());
}

void tst_ChartObjectFibo::params()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    QStringList names;
    QJsonObject byName;
    // byName indexes each param by its name, so each label and hidden flag can be looked up in the
    // order of the names list.
    for (const QJsonValue& p : fibo.params()) {
        names << p.toObject().value("name").toString();
        byName.insert(names.last(), p);
    }
    QCOMPARE(names, (QStringList{"lineColor", "lineWidth", "penStyle", "priceTop", "priceBottom", "x1", "x1FromRight"}));
    const QStringList labels{"Цвет линий", "Толщина линий", "Стиль линий", "priceTop", "priceBottom", "x1", "x1FromRight"};
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject p = byName.value(names.at(i)).toObject();
        QCOMPARE(p.value("label").toString(), labels.at(i));
        // Only the first three params (colour, width and style) are shown in the dialog; the
        // prices and both x values are hidden.
        QCOMPARE(p.value("hidden").toBool(), i >= 3);
    }
    QCOMPARE(byName.value("penStyle").toObject().value("availableValue").toObject(),
             (QJsonObject{{"Сплошная линия", 1},
                          {"Пунктирная линия", 2},
                          {"Пунктирная линия (вар. 2)", 3},
                          {"Пунктирная линия (вар. 3)", 4},
                          {"Пунктирная линия (вар. 4)", 5}}));
    // Width has no list of choices, unlike the style's five named values.
    QVERIFY(byName.value("lineWidth").toObject().value("availableValue").toObject().isEmpty());
    // A name the object does not know yields the label "unknown".
    QCOMPARE(fibo.propertyInfo("other").label, QStringLiteral("unknown"));
}

void tst_ChartObjectFibo::jsonRoundTrip()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    const double x = kuChartAnchor::slotCentre(core.get(), 12);
    fibo.setLineColor(QColor("#0000ff"));
    fibo.setLineWidth(3);
    fibo.setPenStyle(4);
    fibo.setPriceTop(121.5);
    fibo.setPriceBottom(111.25);
    fibo.setX1(x);
    const QJsonObject json = fibo.toJson();
    QCOMPARE(json.value("type").toInt(), 5);
    QCOMPARE(json.value("label").toString(), QStringLiteral("Коррекция по Фибоначчи"));
    QCOMPARE(json.value("name").toString(), fibo.objectName());
    const QJsonArray params = json.value("params").toArray();
    // The indexes follow the param order that params() checks: 0 is lineColor and 3 is priceTop.
    QCOMPARE(params.at(0).toObject().value("value").toString(), QStringLiteral("#0000ff"));
    QCOMPARE(params.at(3).toObject().value("value").toDouble(), 121.5);

    // An object built from the JSON returns the same params array and prices. Style 4 becomes
    // Qt::DashDotLine in its pen.
    kuChartObjectFibo restored(core.get(), json);
    QCOMPARE(restored.params(), params);
    QCOMPARE(restored.priceTop(), 121.5);
    QCOMPARE(restored.priceBottom(), 111.25);
    QCOMPARE(restored.x1(), x);
    QCOMPARE(restored.pen(), QPen(QColor("#0000ff"), 3, Qt::DashDotLine));
    restored.repaint();
    QCOMPARE(restored.lineItem()->line(), QLineF(x, core->priceToY(121.5), x, core->priceToY(111.25)));
    // The restored item starts at full opacity, not the 0.5 used while hovered.
    QCOMPARE(restored.graphicsItem()->opacity(), 1.0);
}

void tst_ChartObjectFibo::newDrawsNothing()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    // A new object's prices are NaN, and repainting it shows neither the segment nor any level.
    QVERIFY(std::isnan(fibo.priceTop()));
    QVERIFY(std::isnan(fibo.priceBottom()));
    fibo.repaint();
    QVERIFY(!fibo.lineItem()->isVisible());
    for (const kuFiboLevel& level : fibo.levels())
        QVERIFY(!level.item->isVisible());
    // Only the first anchor: still nothing.
    fibo.setX1(kuChartAnchor::slotCentre(core.get(), 10));
    fibo.setPriceTop(115);
    fibo.repaint();
    QVERIFY(!fibo.lineItem()->isVisible());
    // With one price still NaN the segment stays hidden. The finite y2 shows no NaN was written
    // into the line's geometry.
    QVERIFY(std::isfinite(fibo.lineItem()->line().y2()));
}

void tst_ChartObjectFibo::hiddenOutOfPane_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("top above the pane") << 1000.0 << 115.0;
    QTest::newRow("bottom below the pane") << 115.0 << -1000.0;
}

void tst_ChartObjectFibo::hiddenOutOfPane()
{
    QFETCH(double, top);
    QFETCH(double, bottom);
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    fibo.setPriceTop(120);
    fibo.setPriceBottom(110);
    fibo.setX1(kuChartAnchor::slotCentre(core.get(), 10));
    fibo.repaint();
    QVERIFY(fibo.lineItem()->isVisible());
    // The object was visible before; moving either price outside the pane hides the segment, the
    // top marker, every level and both labels of each level.
    fibo.setPriceTop(top);
    fibo.setPriceBottom(bottom);
    fibo.repaint();
    QVERIFY(!fibo.lineItem()->isVisible());
    QVERIFY(!fibo.topMarker()->isVisible());
    for (const kuFiboLevel& level : fibo.levels()) {
        QVERIFY(!level.item->isVisible());
        QVERIFY(!level.ratioLabel->isVisible());
        QVERIFY(!level.priceLabel->isVisible());
    }
}

void tst_ChartObjectFibo::keptInsidePlot_data()
{
    QTest::addColumn<QSize>("placedIn");
    QTest::addColumn<QSize>("shownIn");
    QTest::addColumn<double>("fromRight"); // the segment's distance from the plot's right edge, placed
    QTest::addColumn<bool>("byMouse");     // else a scene x alone, as files of today's form keep it
    // A 1e9 distance means the left edge, because the expected x is max(plotLeft, plotRight -
    // expected).
    QTest::addColumn<double>("expected");  // its distance from the right edge shown; a large one: the left edge
    const QSize large(1280, 800);
    const QSize small(960, 600);
    const QSize docked(700, 800);
    const QSize huge(2560, 1440);
    QTest::newRow("placed, shrunk") << large << small << 300.0 << true << 300.0;
    // Placed 1000 pixels from the right in a 1280-wide view and then shown at 960, plotRight -
    // 1000 falls left of plotLeft, so the segment is clamped to the left edge.
    QTest::newRow("placed far left, shrunk") << large << small << 1000.0 << true << 1e9;
    QTest::newRow("placed, a window docked beside") << large << docked << 300.0 << true << 300.0;
    QTest::newRow("placed, grown") << small << huge << 300.0 << true << 300.0;
    QTest::newRow("placed, same size") << large << large << 1000.0 << true << 1000.0;
    QTest::newRow("saved x, same size") << large << large << 1000.0 << false << 1000.0;
    // Saved as a scene x 50 pixels inside the large plot, that x lies past the smaller plot's
    // right edge, so it is drawn at the right edge (distance 0).
    QTest::newRow("saved x beyond a smaller plot") << large << small << 50.0 << false << 0.0;
    QTest::newRow("saved x left of the plot") << small << small << 5000.0 << false << 1e9;
    QTest::newRow("saved x right of the plot") << small << small << -1000.0 << false << 0.0;
}

// A retracement keeps its place in the view whatever the view's size: drawn whole inside the
// plot, each level at its price, and what it writes puts it there again, for this program (a
// place kept from the right edge) and for an older one (the scene x it draws at).
void tst_ChartObjectFibo::keptInsidePlot()
{
    QFETCH(QSize, placedIn);
    QFETCH(QSize, shownIn);
    QFETCH(double, fromRight);
    QFETCH(bool, byMouse);
    QFETCH(double, expected);
    // With 300 candles, the newest candle's high and the fourth-newest's low exist, and both are
    // inside the pane at every view size tested.
    auto core = chartfixture::coreWith(chartfixture::seriesOf(1, 300), placedIn.width(), placedIn.height());
    // The newest candles' prices: in the pane at any size.
    const double high = core->candles().at(0).high;
    const double low = core->candles().at(3).low;
    QVERIFY(high > low);
    QJsonObject saved;
    {
        kuChartObjectFibo fibo(core.get(), QJsonObject());
        fibo.setPriceTop(high);
        fibo.setPriceBottom(low);
        const double x = double(core->plotRight()) - fromRight;
        // placeAt is the mouse path and keeps the distance from the right edge; setX1 records only
        // the scene x.
        if (byMouse)
            fibo.placeAt(x);
        else
            fibo.setX1(x);
        saved = fibo.toJson();
    }
    if (!byMouse) {
        // Today's form: the scene x alone.
        QJsonArray params;
        for (const QJsonValue& p : saved.value("params").toArray()) {
            if (p.toObject().value("name").toString() != QLatin1String("x1FromRight"))
                params.append(p);
        }
        saved.insert("params", params);
    }
    core->setViewSize(shownIn.width(), shownIn.height());
    core->redraw();
    const double left = double(core->plotLeft());
    const double right = double(core->plotRight());
    // Worked example: for "placed, shrunk" the expected x is plotRight - 300 in the 960-wide view.
    // For "saved x right of the plot" it is plotRight, because the expected distance is 0.
    const double want = std::max(left, right - expected);
    kuChartObjectFibo fibo(core.get(), saved);
    fibo.repaint();
    QVERIFY(fibo.lineItem()->isVisible());
    QCOMPARE(fibo.lineItem()->line().x1(), want);
    QCOMPARE(fibo.x1(), want);
    for (int i = 0; i < fibo.levels().size(); ++i) {
        const kuFiboLevel& level = fibo.levels().at(i);
        const QLineF line = static_cast<QGraphicsLineItem*>(level.item)->line();
        QVERIFY(level.item->isVisible());
        QCOMPARE(line.y1(), core->priceToY(fibo.levelPrice(fibo.ratios().at(i))));
        QCOMPARE(line.x1(), want);
        QVERIFY(level.priceLabel->isVisible());
        // Every price label must end at or before plotRight, so no part of the object is drawn
        // outside the plot.
        QVERIFY(level.priceLabel->sceneBoundingRect().right() <= right);
    }

    // Written and read again here, and by an older program: the x1 it reads is where the
    // segment stands, inside the plot it hides nothing outside of.
    const QJsonObject written = fibo.toJson();
    kuChartObjectFibo again(core.get(), written);
    again.repaint();
    QCOMPARE(again.lineItem()->line().x1(), want);
    double oldX = qQNaN();
    for (const QJsonValue& p : written.value("params").toArray()) {
        if (p.toObject().value("name").toString() == QLatin1String("x1"))
            oldX = p.toObject().value("value").toDouble();
    }
    QCOMPARE(oldX, want);
    QVERIFY(oldX >= left && oldX <= right);
}

void tst_ChartObjectFibo::placing()
{
    auto core = chart();
    // The guard is held for the whole slot; top() reads the cursor a drag has set, and balanced()
    // is asserted once each sequence finishes.
    CursorGuard guard;
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    // The object is made the scene's active object, so these events reach its filter. A move alone
    // leaves it awaiting the first anchor.
    core->scene()->setActiveObject(&fibo);
    QGraphicsItem* item = fibo.graphicsItem();
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::AwaitingFirst));
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), 12, 118));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::AwaitingFirst));
    QVERIFY(!fibo.lineItem()->isVisible());
    send(core.get(), item, QEvent::GraphicsSceneMousePress, at(core.get(), 12, 118));
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 12, 118));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::PlacingSecond));
    // The first click sets the top price, snapped as gridPrice computes, and grabs the scene until
    // placing ends.
    QCOMPARE(fibo.priceTop(), gridPrice(core.get(), 118));
    QVERIFY(core->scene()->isGrabbed());
    // The second anchor and the segment's x follow the pointer.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), 8, 112));
    QVERIFY(fibo.lineItem()->isVisible());
    QCOMPARE(fibo.x1(), at(core.get(), 8, 112).x());
    QCOMPARE(fibo.priceBottom(), gridPrice(core.get(), 112));
    // The second press is at 111 while the move went to 112. The release's price wins, ending Idle
    // with the grab released.
    send(core.get(), item, QEvent::GraphicsSceneMousePress, at(core.get(), 8, 111));
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 8, 111));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(!core->scene()->isGrabbed());
    QCOMPARE(fibo.priceBottom(), gridPrice(core.get(), 111));
    QCOMPARE(fibo.lineItem()->line(),
             QLineF(at(core.get(), 8, fibo.priceTop()), at(core.get(), 8, fibo.priceBottom())));
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFibo::markerDrag()
{
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    place(core.get(), fibo, at(core.get(), 10, 120), at(core.get(), 10, 110));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(CursorGuard::balanced());

    // A press on the segment or a level of a placed, hovered object starts nothing.
    send(core.get(), fibo.levels().at(3).item, QEvent::GraphicsSceneHoverEnter);
    QCOMPARE(fibo.lineItem()->opacity(), 0.5);
    QCOMPARE(fibo.levels().at(5).priceLabel->opacity(), 0.5);
    send(core.get(), fibo.levels().at(3).item, QEvent::GraphicsSceneMousePress, at(core.get(), 6, 115));
    send(core.get(), fibo.levels().at(3).item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 6, 115));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QCOMPARE(fibo.priceTop(), gridPrice(core.get(), 120));
    QVERIFY(CursorGuard::balanced());

    // The top marker drags the first price; the x follows.
    send(core.get(), fibo.topMarker(), QEvent::GraphicsSceneMousePress, at(core.get(), 10, 120));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::DraggingTop));
    QCOMPARE(CursorGuard::top(), Qt::DragMoveCursor);
    QVERIFY(core->scene()->isGrabbed());
    // A move outside the pane is passed on and ignored.
    const QPointF outside(double(core->plotRight()) + 20, core->priceToY(118));
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseMove, outside);
    QCOMPARE(fibo.priceTop(), gridPrice(core.get(), 120));
    // Moving to slot 14 at 124 and releasing sets the top price and moves x1 to that slot, while
    // the bottom price stays 110.
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseMove, at(core.get(), 14, 124));
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseRelease, at(core.get(), 14, 124));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QCOMPARE(fibo.priceTop(), gridPrice(core.get(), 124));
    QCOMPARE(fibo.priceBottom(), gridPrice(core.get(), 110));
    QCOMPARE(fibo.x1(), at(core.get(), 14, 124).x());
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());

    // The bottom marker drags the second price.
    fibo.repaint();
    send(core.get(), fibo.bottomMarker(), QEvent::GraphicsSceneMousePress, at(core.get(), 14, 110));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::DraggingBottom));
    // Dragging the bottom marker to slot 9 at 105 changes only the bottom price; the top stays at
    // 124.
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseMove, at(core.get(), 9, 105));
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseRelease, at(core.get(), 9, 105));
    QCOMPARE(fibo.priceBottom(), gridPrice(core.get(), 105));
    QCOMPARE(fibo.priceTop(), gridPrice(core.get(), 124));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFibo::releaseOutsidePane()
{
    auto core = chart();
    CursorGuard guard;
    const QPointF beyond(double(core->plotRight()) + 20, double(core->paneBottom()) + 20);
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    core->scene()->setActiveObject(&fibo);
    QGraphicsItem* item = fibo.graphicsItem();
    // No first anchor from outside: still awaiting it.
    send(core.get(), item, QEvent::GraphicsSceneMousePress, beyond);
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, beyond);
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::AwaitingFirst));
    QVERIFY(std::isnan(fibo.priceTop()));
    QVERIFY(core->scene()->isGrabbed());
    // A release inside the pane, without a press, is enough to set the first anchor.
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, at(core.get(), 10, 120));
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::PlacingSecond));
    // No second anchor yet: the release outside keeps it placing.
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, beyond);
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::PlacingSecond));
    // With one from the moves, a release outside keeps that.
    send(core.get(), item, QEvent::GraphicsSceneMouseMove, at(core.get(), 7, 112));
    send(core.get(), item, QEvent::GraphicsSceneMouseRelease, beyond);
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    QCOMPARE(fibo.priceBottom(), gridPrice(core.get(), 112));
    QVERIFY(!core->scene()->isGrabbed());
    fibo.repaint();
    QVERIFY(fibo.lineItem()->isVisible());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFibo::restoredIsIdle()
{
    auto core = chart();
    CursorGuard guard;
    kuChartObjectFibo original(core.get(), QJsonObject());
    place(core.get(), original, at(core.get(), 10, 120), at(core.get(), 10, 110));
    // An object read from JSON starts Idle. A press and release on it therefore change neither its
    // segment nor its params.
    kuChartObjectFibo fibo(core.get(), original.toJson());
    QCOMPARE(fibo.eventFilter()->dragState(), quint8(F::Idle));
    fibo.repaint();
    const QLineF before = fibo.lineItem()->line();
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneHoverEnter);
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMousePress, at(core.get(), 10, 115));
    send(core.get(), fibo.graphicsItem(), QEvent::GraphicsSceneMouseRelease, at(core.get(), 10, 115));
    fibo.repaint();
    QCOMPARE(fibo.lineItem()->line(), before);
    QCOMPARE(fibo.params(), original.params());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectFibo::escapeWhileDragging()
{
    auto core = chart();
    CursorGuard guard;
    // The object is appended to the core, so the escape can take it off the core's list, which is
    // empty after the next redraw.
    auto* fibo = new kuChartObjectFibo(core.get(), QJsonObject());
    core->appendObject(fibo);
    place(core.get(), *fibo, at(core.get(), 10, 120), at(core.get(), 10, 110));
    fibo->repaint();
    send(core.get(), fibo->bottomMarker(), QEvent::GraphicsSceneHoverEnter);
    send(core.get(), fibo->bottomMarker(), QEvent::GraphicsSceneMousePress, at(core.get(), 10, 110));
    QCOMPARE(CursorGuard::top(), Qt::DragMoveCursor);
    // Escape in the middle of a bottom-marker drag restores the cursor, hides the object and its
    // levels, and removes it from the core.
    escape(fibo);
    QVERIFY(CursorGuard::balanced());
    QVERIFY(!fibo->graphicsItem()->isVisible());
    QVERIFY(!fibo->levels().at(0).item->isVisible());
    core->redraw();
    QVERIFY(core->objects().isEmpty());
}

void tst_ChartObjectFibo::doubleClickEdits()
{
    auto core = chart();
    kuChartObjectFibo fibo(core.get(), QJsonObject());
    QSignalSpy spy(core.get(), &kuChartCore::signal_onModifyObject);
    // Every item of the object answers, the level labels too.
    send(core.get(), fibo.levels().at(2).ratioLabel, QEvent::GraphicsSceneMouseDoubleClick, at(core.get(), 4, 120));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), fibo.objectName());
}

void tst_ChartObjectFibo::maker()
{
    // The makers are registered before createObject, which then returns a kuChartObjectFibo for
    // otFibo; the unique_ptr owns the result.
    kuChartObjects::registerMakers();
    auto core = chart();
    std::unique_ptr<kuChartObject> object(core->createObject(otFibo, QJsonObject()));
    QVERIFY(qobject_cast<kuChartObjectFibo*>(object.get()));
}

QTEST_MAIN(tst_ChartObjectFibo)
#include "tst_chartobjectfibo.moc"
