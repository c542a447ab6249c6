#pragma once

#include "kuchart.h"
#include "kuchartcore.h"
#include "kuchartobject.h"
#include "kugraphicsscene.h"
#include "screenwatch.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStringList>
#include <QtTest>

// Input sent to a chart scene as the view would send it, and an object the mouse places.
namespace chartscene {

inline void mouse(QGraphicsScene* scene, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : button);
    QApplication::sendEvent(scene, &event);
}

inline void press(QGraphicsScene* scene, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(scene, QEvent::GraphicsSceneMousePress, pos, button);
}

inline void move(QGraphicsScene* scene, QPointF pos)
{
    mouse(scene, QEvent::GraphicsSceneMouseMove, pos);
}

inline void release(QGraphicsScene* scene, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(scene, QEvent::GraphicsSceneMouseRelease, pos, button);
}

inline void key(QGraphicsScene* scene, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(scene, &event);
}

// Notes the mouse events the scene hands it.
class RecordingItem : public QGraphicsRectItem
{
public:
    RecordingItem() : QGraphicsRectItem(0, 0, 1, 1) {}
    QStringList events;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        events << QStringLiteral("press %1").arg(e->button());
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent*) override { events << QStringLiteral("move"); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        events << QStringLiteral("release %1").arg(e->button());
    }
};

// A drawing object being placed: its item takes the forwarded mouse.
class PlacedObject : public kuChartObject
{
public:
    explicit PlacedObject(kuChartCore* core) : kuChartObject(core), item(new RecordingItem)
    {
        setObjectType(otTrendLine);
        core->scene()->addItem(item);
    }
    ~PlacedObject() override { delete item; }
    void repaint() override {}
    QGraphicsItem* graphicsItem() override { return item; }

    RecordingItem* item;
};

// Pixels where the view on screen is clearly off its scene drawn afresh: the scene's own
// rendering paints every item anew, without the pictures items keep of themselves, so an item
// cache or a partial repaint left stale shows here (-1: no picture to compare).
inline int offFreshDrawing(QGraphicsView* view)
{
    QWidget* viewport = view->viewport();
    const QImage shown = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull())
        return -1;
    QImage fresh(shown.size(), QImage::Format_RGB32);
    fresh.fill(Qt::white);
    {
        QPainter painter(&fresh);
        painter.setRenderHints(view->renderHints());
        view->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(shown.size())),
                              view->mapToScene(viewport->rect()).boundingRect(), Qt::IgnoreAspectRatio);
    }
    return pixelsOff(shown, fresh);
}

// A chart window shown at a size over the series, ready as after a load (the first series'
// time frame shown, no busy overlay), with a watch on what its view repaints.
struct ShownChart
{
    ShownChart(QSize size, QVector<kuChartSeries> series)
    {
        chart.resize(size);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const int timeFrame = series.isEmpty() ? 1 : series.first().timeFrame;
        core()->setSeries(std::move(series));
        core()->setChartReady(true);
        core()->setTimeFrame(timeFrame);
        chart.hideLightBox();
        chart.graphicsView()->setEnabled(true);
        viewport()->setEnabled(true);
        core()->rebuild();
    }

    kuChartCore* core() { return chart.chartCore(); }
    kuGraphicsScene* scene() { return chart.chartCore()->scene(); }
    QWidget* viewport() { return chart.graphicsView()->viewport(); }

    // Once the view has painted all it will, the screen and the picture the view's items give
    // are both the scene drawn afresh.
    bool drawnAfresh()
    {
        if (!QTest::qWaitFor([this] { return watch.settled(); }))
            return false;
        const int stale = stalePixels(viewport());
        const int off = offFreshDrawing(chart.graphicsView());
        if (stale != 0 || off != 0)
            qWarning() << "pixels off on screen" << stale << "in the view's picture" << off;
        return stale == 0 && off == 0;
    }

    kuChart chart;
    RepaintWatch watch{chart.graphicsView()->viewport()};
};

} // namespace chartscene
