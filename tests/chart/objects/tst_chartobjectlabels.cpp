// Drawing tools placed and moved with the chart scene's mouse on a shown chart window: where
// their labels meet, the first placed keeps its place and the other moves aside, every object
// keeps a label, a label reads over candles that show round it, restored objects draw their
// labels at once, the screen is a fresh drawing after every step, and "Настройки графика"
// deletes the object it shows.
#include <QtTest>

#include "../chartscenefixture.h"
#include "kuchart.h"
#include "kuchartdialogs.h"
#include "kuchartgraphicsitem.h"
#include "kuchartobjectfibo.h"
#include "kuchartobjectfiboarcs.h"
#include "kuchartobjectfibochanel.h"
#include "kuchartobjecthline.h"
#include "kuchartobjects.h"
#include "kuchartobjectvline.h"
#include "kuchartsettingmodel.h"
#include "kuchartsettings.h"
#include "objectfixture.h"

#include <QCursor>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVector3D>

#include <cmath>

using namespace objectfixture;

namespace {

// A shown chart window of many minutes.
struct Window : chartscene::ShownChart
{
    explicit Window(QSize size = QSize(900, 600)) : ShownChart(size, {chartfixture::seriesOf(1, 300)}) {}

    // A new tool from the toolbar's command, placed by the mouse: a move to the point and a click.
    template <class Tool>
    Tool* place(kuChartObjectType type, QPointF at, QPointF second = QPointF())
    {
        chart.slot_createObject(type);
        auto* tool = qobject_cast<Tool*>(core()->objects().last());
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, at);
        sendToScene(core(), QEvent::GraphicsSceneMousePress, at);
        sendToScene(core(), QEvent::GraphicsSceneMouseRelease, at);
        if (!second.isNull()) {
            sendToScene(core(), QEvent::GraphicsSceneMouseMove, second);
            sendToScene(core(), QEvent::GraphicsSceneMousePress, second);
            sendToScene(core(), QEvent::GraphicsSceneMouseRelease, second);
        }
        return tool;
    }

    // A drag by the mouse: over the item (which dims the tool), pressed, moved, let go.
    void drag(QPointF from, QPointF to)
    {
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, from);
        sendToScene(core(), QEvent::GraphicsSceneMousePress, from);
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, to);
        sendToScene(core(), QEvent::GraphicsSceneMouseRelease, to);
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, to + QPointF(0, 200));
    }
};

// The rectangle a label must lie in: the pane, and the clip it stands in.
QRectF labelBounds(kuChartCore* core, const QGraphicsItem* label)
{
    QRectF pane(double(core->plotLeft()), double(core->paneTop()), double(core->plotRight() - core->plotLeft()),
                double(core->paneBottom() - core->paneTop()));
    if (const auto* clip = qgraphicsitem_cast<const QGraphicsRectItem*>(label->parentItem()))
        pane &= clip->mapRectToScene(clip->rect());
    return pane.adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
}

// What is wrong with the labels of the chart's objects, empty when nothing: in the objects'
// order every drawn label lies in its bounds clear of those drawn before it, at its own place
// unless that was taken; one gives way only where its place was taken; every object that shows
// a label draws one; drawn labels stand on the chart's background.
QString labelFault(kuChartCore* core)
{
    QVector<QRectF> drawn;
    for (kuChartObject* object : core->objects()) {
        QVector<kuChartLabelItem*> labels;
        object->appendLabels(labels);
        bool shows = false;
        bool draws = false;
        for (kuChartLabelItem* label : labels) {
            if (!label || !label->isVisible())
                continue;
            shows = true;
            if (!label->isDrawn()) {
                // Its place is taken, or out of its bounds.
                const QRectF home = label->sceneBoundingRect().translated(-label->shift());
                if (labelBounds(core, label).contains(home) &&
                    std::none_of(drawn.cbegin(), drawn.cend(), [&home](const QRectF& d) { return d.intersects(home); }))
                    return label->text() + " given way from a free place";
                continue;
            }
            draws = true;
            const QRectF bounds = labelBounds(core, label);
            auto free = [&](const QRectF& r) {
                return bounds.contains(r) &&
                       std::none_of(drawn.cbegin(), drawn.cend(), [&r](const QRectF& d) { return d.intersects(r); });
            };
            const QRectF r = label->sceneBoundingRect();
            if (!free(r))
                return label->text() + " drawn where it meets another or its bounds";
            if (label->shift() != QPointF() && free(r.translated(-label->shift())))
                return label->text() + " moved from a free place";
            drawn << r;
            if (label->backing() != core->backColor())
                return label->text() + " bare";
        }
        if (shows && !draws)
            return object->label() + " draws no label";
    }
    return QString();
}

// What is wrong with the Fibonacci levels' labels, empty when nothing: a drawn ratio stands
// where its object put it, at its line; a drawn price moved aside stays on its level's row and
// on its line, right of the retracement's segment.
QString levelLabelFault(kuChartCore* core)
{
    for (kuChartObject* object : core->objects()) {
        auto* tool = qobject_cast<kuChartObjectFiboBase*>(object);
        if (!tool)
            continue;
        auto* fibo = qobject_cast<kuChartObjectFibo*>(object);
        for (const kuFiboLevel& level : tool->levels()) {
            const QString which = QStringLiteral("%1 of %2").arg(level.ratioLabel->text(), tool->objectName());
            if (level.ratioLabel->isDrawn() && !level.ratioLabel->shift().isNull())
                return QStringLiteral("%1 moved off its line by %2, %3")
                        .arg(which)
                        .arg(level.ratioLabel->shift().x())
                        .arg(level.ratioLabel->shift().y());
            const kuChartLabelItem* price = level.priceLabel;
            if (!fibo || !price->isDrawn())
                continue;
            if (price->shift().y() != 0)
                return QStringLiteral("%1: price moved off its row").arg(which);
            if (!price->shift().isNull() && price->sceneBoundingRect().left() < fibo->x1())
                return QStringLiteral("%1: price moved left of the segment").arg(which);
        }
    }
    return QString();
}

// What is wrong with the retracements' prices and the labels moved aside, empty when nothing:
// every drawn price is its own level's, on its level's row; a label moved aside lands on no other
// line's row and beside no other object's ratio.
QString retracementFault(kuChartCore* core)
{
    struct Row
    {
        const kuChartObject* object;
        double y;
    };
    QVector<Row> rows;
    // The drawn ratios of each object.
    QVector<QPair<const kuChartObject*, QRectF>> ratios;
    for (kuChartObject* object : core->objects()) {
        auto* fibo = qobject_cast<kuChartObjectFibo*>(object);
        if (!fibo || !fibo->lineItem()->isVisible())
            continue;
        for (int i = 0; i < fibo->levels().size(); ++i) {
            const kuFiboLevel& level = fibo->levels().at(i);
            const double price = fibo->levelPrice(fibo->ratios().at(i));
            const double y = core->priceToY(price);
            rows.append({fibo, y});
            if (level.ratioLabel->isDrawn())
                ratios.append({fibo, level.ratioLabel->sceneBoundingRect()});
            const kuChartLabelItem* p = level.priceLabel;
            if (!p->isDrawn())
                continue;
            const QRectF r = p->sceneBoundingRect();
            const QString which = QStringLiteral("%1 of %2").arg(level.ratioLabel->text(), fibo->objectName());
            if (p->text() != QString::number(price, 'f', core->priceDecimals()))
                return QStringLiteral("%1 reads %2, its price is %3").arg(which, p->text()).arg(price);
            if (p->shift().y() != 0 || !(r.top() < y && y < r.bottom()))
                return QStringLiteral("%1: price %2 off its row").arg(which, p->text());
        }
    }
    for (kuChartObject* object : core->objects()) {
        QVector<kuChartLabelItem*> labels;
        object->appendLabels(labels);
        for (const kuChartLabelItem* label : labels) {
            if (!label || !label->isDrawn() || label->shift().isNull())
                continue;
            const QRectF r = label->sceneBoundingRect();
            const double homeTop = r.top() - label->shift().y();
            for (const Row& row : rows) {
                // Not the row it stood on at home.
                const bool home = row.object == object && row.y > homeTop && row.y < homeTop + r.height();
                if (!home && label->shift().y() != 0 && row.y > r.top() - 2 && row.y < r.bottom() + 2)
                    return label->text() + " moved onto another line's row";
            }
            for (const auto& ratio : ratios) {
                if (ratio.first != object && ratio.second.intersects(r.adjusted(-r.height(), 0, r.height(), 0)))
                    return label->text() + " moved beside another object's ratio";
            }
        }
    }
    return QString();
}

// The scene as drawn, pixel for pixel of the view's size.
QImage sceneImage(kuChartCore* core)
{
    QImage image(core->viewWidth(), core->viewHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    core->scene()->render(&painter, QRectF(image.rect()), QRectF(image.rect()));
    return image;
}

// What is wrong with the drawn labels over candle bodies, empty when nothing: a letter touches
// the body's own colour (the text is lost on the candle), or the label changes the body farther
// from its letters than the ring of background round them (the candle does not show round the
// text). The scene is compared as drawn, with the labels' letters made invisible, and without the
// labels, over every pixel wholly inside a body and a drawn label. `inked` counts the body pixels
// that letters were drawn on.
QString labelsOverCandlesFault(kuChartCore* core, int* inked)
{
    constexpr int ring = 4;
    QVector<kuChartLabelItem*> labels;
    for (kuChartObject* object : core->objects())
        object->appendLabels(labels);
    QVector<kuChartLabelItem*> drawn;
    for (kuChartLabelItem* label : labels) {
        if (label && label->isDrawn())
            drawn << label;
    }
    const QImage asDrawn = sceneImage(core);
    QVector<QPair<QBrush, QPen>> inks;
    for (kuChartLabelItem* label : drawn) {
        inks.append({label->brush(), label->pen()});
        label->setBrush(Qt::transparent);
        label->setPen(Qt::NoPen);
    }
    const QImage noLetters = sceneImage(core);
    for (kuChartLabelItem* label : drawn)
        label->hide();
    const QImage bare = sceneImage(core);
    for (int i = 0; i < drawn.size(); ++i) {
        drawn.at(i)->show();
        drawn.at(i)->setBrush(inks.at(i).first);
        drawn.at(i)->setPen(inks.at(i).second);
    }
    // A letter's pixel: one its ink changes clearly, not the faint edge of its smoothing.
    auto ink = [&](int x, int y) {
        const QRgb a = asDrawn.pixel(x, y);
        const QRgb c = noLetters.pixel(x, y);
        return std::max({std::abs(qRed(a) - qRed(c)), std::abs(qGreen(a) - qGreen(c)), std::abs(qBlue(a) - qBlue(c))}) >= 64;
    };
    *inked = 0;
    for (kuChartLabelItem* label : drawn) {
        const QRectF labelRect = label->sceneBoundingRect();
        const QRect box = labelRect.toAlignedRect() & asDrawn.rect();
        // The pixels wholly inside the label: it draws on no other.
        const QRect within(QPoint(int(std::ceil(labelRect.left())), int(std::ceil(labelRect.top()))),
                           QPoint(int(std::floor(labelRect.right())) - 1, int(std::floor(labelRect.bottom())) - 1));
        auto nearInk = [&](int x, int y) {
            for (int v = std::max(box.top(), y - ring); v <= std::min(box.bottom(), y + ring); ++v) {
                for (int u = std::max(box.left(), x - ring); u <= std::min(box.right(), x + ring); ++u) {
                    if (ink(u, v))
                        return true;
                }
            }
            return false;
        };
        for (QGraphicsItem* item : core->scene()->items(QRectF(box))) {
            if (item->type() != kuChartGraphicsCandleItem::Type || !item->isVisible())
                continue;
            const auto* candle = static_cast<kuChartGraphicsCandleItem*>(item);
            const QRgb body = candle->brush().color().rgb();
            const QRectF r = item->mapRectToScene(candle->rect()) & QRectF(box);
            const QRect inside(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                               QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1));
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QString at = QStringLiteral(" of %1 at %2, %3").arg(label->text()).arg(x).arg(y);
                    if (ink(x, y)) {
                        ++*inked;
                        for (int v = y - 1; v <= y + 1; ++v) {
                            for (int u = x - 1; u <= x + 1; ++u) {
                                if (inside.contains(u, v) && within.contains(u, v) && asDrawn.pixel(u, v) == body)
                                    return QStringLiteral("letters touch the candle") + at;
                            }
                        }
                    } else if (noLetters.pixel(x, y) != bare.pixel(x, y) && !nearInk(x, y)) {
                        return QStringLiteral("candle hidden away from the letters") + at;
                    }
                }
            }
        }
    }
    return QString();
}

} // namespace

class tst_ChartObjectLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kuChartObjects::registerMakers(); }
    // The pointer, as the window system has it, away from the chart.
    void init() { QCursor::setPos(QPoint(5000, 5000)); }
    void cleanup() { kuChartDialogs::setExec({}); }

    void verticalLines_data()
    {
        QTest::addColumn<int>("apart"); // candle slots between the two lines (15 pixels each)
        QTest::addColumn<bool>("meet");
        QTest::newRow("60 pixels apart") << 4 << true;
        QTest::newRow("on neighbouring candles") << 1 << true;
        QTest::newRow("150 pixels apart") << 10 << false;
    }

    // Two vertical lines whose dates would meet: the first placed keeps its date in place, the
    // other's moves aside and is still drawn; moved apart both stand in place, moved back the
    // first keeps its place.
    void verticalLines()
    {
        QFETCH(int, apart);
        QFETCH(bool, meet);
        Window w;
        kuChartCore* core = w.core();
        const double y = core->paneTop() + 50.0;
        auto* first = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 30), y});
        auto* second = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 30 + apart), y});
        QVERIFY(first->isPlaced() && second->isPlaced());
        QVERIFY(first->caption()->isDrawn() && first->caption()->shift().isNull());
        QVERIFY(second->caption()->isDrawn());
        QCOMPARE(!second->caption()->shift().isNull(), meet);
        QVERIFY(second->lineItem()->isVisible());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());

        // The first line dragged far away and back onto the second's neighbour.
        w.drag({kuChartAnchor::slotCentre(core, 30), y}, {kuChartAnchor::slotCentre(core, 5), y});
        QVERIFY(first->caption()->isDrawn() && first->caption()->shift().isNull());
        QVERIFY(second->caption()->isDrawn() && second->caption()->shift().isNull());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());
        w.drag({kuChartAnchor::slotCentre(core, 5), y}, {kuChartAnchor::slotCentre(core, 31 + apart), y});
        QVERIFY(first->caption()->isDrawn() && first->caption()->shift().isNull());
        QVERIFY(second->caption()->isDrawn() && !second->caption()->shift().isNull());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());

        // Scrolled and zoomed: the dates still move aside as they meet.
        for (int i = 0; i < 3; ++i)
            chartscene::key(core->scene(), Qt::Key_Left);
        chartscene::key(core->scene(), Qt::Key_Plus);
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());
    }

    void retracementAndLine_data()
    {
        QTest::addColumn<bool>("lineFirst");
        QTest::newRow("the line placed first") << true;
        QTest::newRow("the retracement placed first") << false;
    }

    // A retracement level at a horizontal line's price: the label of the object placed first
    // keeps its place, the other's moves aside, and both are drawn; the prices at the plot's
    // right stand on the background, so that the last price's dashed line does not strike
    // through them, and over the newest candles they read on a ring of background round their
    // letters while the candles show round them.
    void retracementAndLine()
    {
        QFETCH(bool, lineFirst);
        Window w;
        kuChartCore* core = w.core();
        const double price = core->candles().at(20).close;
        const double yLine = core->priceToY(price);
        const double yTop = core->priceToY(core->candles().at(2).high);
        const double x = kuChartAnchor::slotCentre(core, 25);
        kuChartObjectHLine* line = nullptr;
        kuChartObjectFibo* fibo = nullptr;
        for (bool lineNow : {lineFirst, !lineFirst}) {
            if (lineNow)
                line = w.place<kuChartObjectHLine>(otHorizontalLine, {x, yLine});
            else
                fibo = w.place<kuChartObjectFibo>(otFibo, {x, yTop}, {x, yLine});
        }
        QVERIFY(line->isPlaced() && fibo->isPlaced());
        const double lowest = std::min(fibo->priceTop(), fibo->priceBottom());
        QCOMPARE(lowest, line->price());
        kuChartLabelItem* levelPrice = fibo->levels().first().priceLabel;
        QVERIFY(levelPrice->isVisible() && line->caption()->isVisible());
        QVERIFY(levelPrice->sceneBoundingRect()
                        .translated(-levelPrice->shift())
                        .intersects(line->caption()->sceneBoundingRect().translated(-line->caption()->shift())));
        QVERIFY(line->caption()->isDrawn() && levelPrice->isDrawn());
        QCOMPARE(line->caption()->shift().isNull(), lineFirst);
        QCOMPARE(levelPrice->shift().isNull(), !lineFirst);
        QCOMPARE(labelFault(core), QString());

        QVERIFY(w.drawnAfresh());
        int inked = 0;
        QCOMPARE(labelsOverCandlesFault(core, &inked), QString());
        int inkedInAll = inked;

        // Dragged over other candles, and scrolled under the labels: still readable, candles seen.
        const QPointF grip = fibo->topMarker()->sceneBoundingRect().center();
        const double topBefore = fibo->priceTop();
        w.drag(grip, grip + QPointF(0, 30));
        QVERIFY(fibo->priceTop() != topBefore);
        QCOMPARE(labelFault(core), QString());
        QCOMPARE(labelsOverCandlesFault(core, &inked), QString());
        inkedInAll += inked;
        chartscene::key(core->scene(), Qt::Key_Left);
        QCOMPARE(labelsOverCandlesFault(core, &inked), QString());
        inkedInAll += inked;
        // Letters did lie on candles.
        QVERIFY(inkedInAll > 0);
        QVERIFY(w.drawnAfresh());
    }

    void retracementPrices_data()
    {
        // Each retracement: its segment's distance from the plot's right edge, and its anchors
        // as parts of the pane's height from its top.
        QTest::addColumn<QVector<QVector3D>>("retracements");
        QTest::addColumn<QVector<int>>("keys");
        QTest::addColumn<bool>("allPrices"); // the first one, placed, draws all its prices
        QTest::addColumn<QSize>("view");
        const QVector<int> zoomedAndScrolled{Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Minus,
                                             Qt::Key_Left,  Qt::Key_Left,  Qt::Key_Plus,  Qt::Key_Right};
        const QSize view(900, 600);
        const QSize low(900, 330);
        QTest::newRow("in the middle") << QVector<QVector3D>{{400, 0.1f, 0.9f}} << zoomedAndScrolled << true << view;
        QTest::newRow("at the right edge") << QVector<QVector3D>{{12, 0.1f, 0.9f}} << zoomedAndScrolled << true << view;
        QTest::newRow("two on the same levels")
                << QVector<QVector3D>{{400, 0.1f, 0.9f}, {250, 0.105f, 0.905f}} << zoomedAndScrolled << true << view;
        QTest::newRow("two, the first near the right edge")
                << QVector<QVector3D>{{70, 0.1f, 0.9f}, {400, 0.108f, 0.892f}} << zoomedAndScrolled << true << view;
        QTest::newRow("two, the second at the right edge")
                << QVector<QVector3D>{{400, 0.2f, 0.8f}, {10, 0.15f, 0.85f}} << zoomedAndScrolled << true << view;
        QTest::newRow("two, interleaved levels")
                << QVector<QVector3D>{{300, 0.1f, 0.9f}, {150, 0.16f, 0.84f}} << zoomedAndScrolled << true << view;
        // Levels a few pixels apart: a ratio that meets another has no row of its own to move to.
        QTest::newRow("low pane, two on one segment")
                << QVector<QVector3D>{{300, 0.1f, 0.9f}, {300, 0.14f, 0.86f}} << QVector<int>() << true << low;
        QTest::newRow("low pane, interleaved levels")
                << QVector<QVector3D>{{300, 0.1f, 0.9f}, {290, 0.16f, 0.84f}} << zoomedAndScrolled << true << low;
    }

    // Retracements alone and crowded on a pane, zoomed out until their levels meet, and scrolled:
    // a drawn price is always its own level's, on its level's row; one at the right edge keeps
    // its prices, and whatever moves aside lands on no other line's row nor beside another's ratio.
    void retracementPrices()
    {
        QFETCH(QVector<QVector3D>, retracements);
        QFETCH(QVector<int>, keys);
        QFETCH(bool, allPrices);
        QFETCH(QSize, view);
        Window w(view);
        kuChartCore* core = w.core();
        const double height = core->paneBottom() - core->paneTop();
        QVector<kuChartObjectFibo*> placed;
        for (const QVector3D& r : retracements) {
            const double x = core->plotRight() - r.x();
            placed << w.place<kuChartObjectFibo>(otFibo, {x, core->paneTop() + r.y() * height},
                                                 {x, core->paneTop() + r.z() * height});
            QVERIFY(placed.last()->isPlaced());
        }
        if (allPrices) {
            for (const kuFiboLevel& level : placed.first()->levels())
                QVERIFY2(level.priceLabel->isDrawn(), qPrintable(level.ratioLabel->text()));
        }
        QCOMPARE(retracementFault(core), QString());
        QCOMPARE(levelLabelFault(core), QString());
        QCOMPARE(labelFault(core), QString());
        for (int key : keys) {
            chartscene::key(core->scene(), key);
            QCOMPARE(retracementFault(core), QString());
            QCOMPARE(levelLabelFault(core), QString());
            QCOMPARE(labelFault(core), QString());
        }
        QVERIFY(w.drawnAfresh());
    }

    void toolsCrowded_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::newRow("1280 x 800") << QSize(1280, 800);
        QTest::newRow("960 x 600") << QSize(960, 600);
        QTest::newRow("a window docked beside") << QSize(640, 800);
        QTest::newRow("low") << QSize(960, 360);
    }

    // Arcs, then a channel and a retracement over the same candles: whatever gives way, no ratio
    // leaves the place at its line where its object put it, no price leaves its row or its line.
    void toolsCrowded()
    {
        QFETCH(QSize, view);
        Window w(view);
        kuChartCore* core = w.core();
        const double low = core->candles().at(30).low;
        const double high = core->candles().at(6).high;
        auto* arcs = w.place<kuChartObjectFiboArcs>(otFiboArcs, at(core, 30, low), at(core, 6, high));
        auto* channel = w.place<kuChartObjectFiboChanel>(otFiboChannel, at(core, 22, low + 0.1 * (high - low)),
                                                         at(core, 4, low + 0.3 * (high - low)));
        for (QEvent::Type type : {QEvent::GraphicsSceneMouseMove, QEvent::GraphicsSceneMousePress,
                                  QEvent::GraphicsSceneMouseRelease})
            sendToScene(core, type, at(core, 22, low + 0.8 * (high - low)));
        auto* fibo = w.place<kuChartObjectFibo>(otFibo, at(core, 20, high), at(core, 20, low));
        QVERIFY(arcs->isPlaced() && channel->isPlaced() && fibo->isPlaced());
        // Their ratios do meet.
        bool met = false;
        for (const kuFiboLevel& level : channel->levels())
            met = met || !level.ratioLabel->isDrawn() || !level.ratioLabel->shift().isNull();
        QVERIFY(met);
        QCOMPARE(levelLabelFault(core), QString());
        QCOMPARE(labelFault(core), QString());
        chartscene::key(core->scene(), Qt::Key_Left);
        QCOMPARE(levelLabelFault(core), QString());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());
    }

    // Quit and started again: the restored retracement, arcs and line draw their labels at once,
    // clear of one another and readable over the newest candles, though the redraw that brings
    // them back lays the chart out anew (the first with candles after a start; here a resize).
    void labelsAfterRestart()
    {
        QJsonObject saved;
        {
            Window w;
            kuChartCore* core = w.core();
            const double x = kuChartAnchor::slotCentre(core, 4);
            const double high = core->priceToY(core->candles().at(1).high);
            const double low = core->priceToY(core->candles().at(12).low);
            auto* fibo = w.place<kuChartObjectFibo>(otFibo, {x, high}, {x, low});
            auto* arcs = w.place<kuChartObjectFiboArcs>(otFiboArcs, at(core, 30, core->candles().at(30).low),
                                                        at(core, 6, core->candles().at(6).high));
            // At the retracement's lowest level: their prices meet.
            auto* line = w.place<kuChartObjectHLine>(otHorizontalLine, {kuChartAnchor::slotCentre(core, 40), low});
            QVERIFY(fibo->isPlaced() && arcs->isPlaced() && line->isPlaced());
            saved = w.chart.saveSettings();
        }
        Window w;
        kuChartCore* core = w.core();
        w.chart.restoreSettings(saved);
        w.chart.resize(1000, 700);
        QTRY_COMPARE(core->objects().size(), 3);
        // As any later redraw draws them.
        auto labelStates = [core] {
            QStringList states;
            for (kuChartObject* object : core->objects()) {
                QVector<kuChartLabelItem*> labels;
                object->appendLabels(labels);
                for (const kuChartLabelItem* l : labels) {
                    const QPointF at = l->mapToScene(QPointF());
                    states << QStringLiteral("%1 %2 %3 %4,%5")
                                      .arg(object->label(), l->text())
                                      .arg(l->isDrawn() ? "drawn" : l->isVisible() ? "given way" : "hidden")
                                      .arg(at.x())
                                      .arg(at.y());
                }
            }
            return states;
        };
        const QStringList restored = labelStates();
        core->redraw();
        QCOMPARE(restored, labelStates());
        for (kuChartObject* object : core->objects()) {
            QVector<kuChartLabelItem*> labels;
            object->appendLabels(labels);
            QVERIFY2(std::any_of(labels.cbegin(), labels.cend(), [](const kuChartLabelItem* l) { return l && l->isDrawn(); }),
                     qPrintable(object->label()));
        }
        QCOMPARE(labelFault(core), QString());
        int inked = 0;
        QCOMPARE(labelsOverCandlesFault(core, &inked), QString());
        QVERIFY(inked > 0);
        QVERIFY(w.drawnAfresh());
    }

    // A price typed in "Настройки графика" between two steps of the paper (a half step, written
    // with a comma) is put on the step, half away from zero: the line is drawn where its label
    // and the list say.
    void typedPriceOnTheStep()
    {
        Window w;
        kuChartCore* core = w.core();
        core->setPriceStep(0.01);
        auto* line = w.place<kuChartObjectHLine>(otHorizontalLine,
                                                 {kuChartAnchor::slotCentre(core, 10), core->priceToY(241)});
        QVERIFY(line->isPlaced());
        // Half a step, which in binary lies a rounding below the half: 241.015 / 0.01 = 24101.4999...
        const QString typed = QStringLiteral("241,015");
        const double expected = 241.02;
        bool edited = false;
        kuChartDialogs::setExec([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            QTableView* table = dialog ? dialog->objectTable() : nullptr;
            if (!table || table->rootIndex().data(kuChartSettingModel::NameRole).toString() != line->objectName())
                return int(QDialog::Rejected);
            QAbstractItemModel* model = table->model();
            for (int i = 0; i < model->rowCount(table->rootIndex()); ++i) {
                const QModelIndex value = model->index(i, 1, table->rootIndex());
                if (model->index(i, 0, table->rootIndex()).data(kuChartSettingModel::NameRole).toString() != "price")
                    continue;
                QAbstractItemDelegate* delegate = table->itemDelegateForColumn(1);
                std::unique_ptr<QWidget> editor(
                        delegate->createEditor(table->viewport(), QStyleOptionViewItem(), value));
                auto* edit = qobject_cast<QLineEdit*>(editor.get());
                if (!edit)
                    return int(QDialog::Rejected);
                edit->setText(typed);
                delegate->setModelData(edit, model, value);
                edited = true;
            }
            dialog->accept();
            return dialog->result();
        });
        core->editObject(line);
        QVERIFY(edited);
        QCOMPARE(line->price(), expected);
        QVERIFY(line->lineItem()->isVisible());
        const QString text = QString::number(expected, 'f', 2);
        QCOMPARE(line->caption()->text(), text);
        QCOMPARE(line->lineItem()->line().y1(), core->priceToY(expected));
        QVERIFY(line->label().endsWith(" " + text));
        for (const QJsonValue& param : line->params()) {
            if (param.toObject().value("name").toString() == "price")
                QCOMPARE(QString::number(param.toObject().value("value").toDouble(), 'f', 10),
                         QString::number(expected, 'f', 10));
        }
    }

    // "Объекты" opens the settings with the row it shows selected; "Удалить" deletes that object
    // from the list and, once saved, from the chart.
    void deleteWhatIsShown()
    {
        Window w;
        kuChartCore* core = w.core();
        const double y = core->paneTop() + 60.0;
        auto* vertical = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 10), y});
        auto* horizontal = w.place<kuChartObjectHLine>(otHorizontalLine, {kuChartAnchor::slotCentre(core, 10), y});
        const QString names[] = {vertical->objectName(), horizontal->objectName()};
        const QPointer<kuChartObject> guards[] = {vertical, horizontal};
        QString deleted;
        QStringList left;
        kuChartDialogs::setExec([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->show();
            if (!QTest::qWaitForWindowExposed(dialog))
                return int(QDialog::Rejected);
            QListView* list = dialog->objectList();
            const QModelIndex shown = dialog->objectTable()->rootIndex();
            if (!shown.isValid() || list->selectionModel()->selectedIndexes() != QModelIndexList{shown} ||
                list->currentIndex() != shown)
                return int(QDialog::Rejected);
            deleted = shown.data(kuChartSettingModel::NameRole).toString();
            auto* remove = dialog->findChild<QPushButton*>("btnDelete");
            QTest::mouseClick(remove, Qt::LeftButton);
            for (int i = 0; i < list->model()->rowCount(); ++i)
                left << list->model()->index(i, 0).data(kuChartSettingModel::NameRole).toString();
            dialog->accept();
            return dialog->result();
        });
        std::unique_ptr<QMenu> menu(core->scene()->buildContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == "Объекты")
                action->trigger();
        }
        QVERIFY(!deleted.isEmpty());
        QCOMPARE(left.size(), 1);
        QVERIFY(!left.contains(deleted));
        core->redraw();
        QCOMPARE(core->objects().size(), 1);
        QCOMPARE(core->objects().first()->objectName(), left.first());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(bool(guards[i]), names[i] != deleted);
        QVERIFY(w.drawnAfresh());
    }
};

QTEST_MAIN(tst_ChartObjectLabels)
#include "tst_chartobjectlabels.moc"
