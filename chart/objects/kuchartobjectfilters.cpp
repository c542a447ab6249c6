/*
 * Two scene event filters, items with no extent or paint, turn mouse events into the placing and
 * dragging of a chart object's anchors. kuChartObjectEventFilter runs the one-anchor protocol:
 * begin decides whether the object follows the pointer or rests placed, a press on a hovered
 * object starts a kuChartDrag and grabs the scene mouse, and finishPlacing ends this through the
 * subclass's takeAnchor. kuChartToolEventFilter keeps a numbered drag state instead. It maps
 * presses on registered grips to states and leaves moves and releases to the subclass's moved and
 * released. After mouse events both filters have the core refit object labels, and on a double
 * click they have it edit the object.
 */
#include "kuchartobjectfilters.h"

#include "kuchartcore.h"
#include "kuchartobject.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>

kuChartObjectEventFilter::kuChartObjectEventFilter(kuChartObject* owner, QGraphicsItem* parent, double hoverOpacity,
                                                   double normalOpacity)
    : QGraphicsItem(parent), m_owner(owner), m_hoverOpacity(hoverOpacity), m_normalOpacity(normalOpacity)
{}

void kuChartObjectEventFilter::begin(const QJsonObject& json, double newOpacity)
{
    // An empty JSON marks a new object, shown at newOpacity and following the pointer. A saved
    // object is shown at normal opacity and flagged placed before the owner reads its JSON.
    if (json.isEmpty()) {
        mainItem()->setOpacity(newOpacity);
        m_placing = true;
    } else {
        mainItem()->setOpacity(m_normalOpacity);
        m_placing = false;
        m_placed = true;
        m_owner->fromJson(json);
    }
}

QGraphicsItem* kuChartObjectEventFilter::mainItem() const
{
    // The filter is created as a child of the object's main item, so its parent is that item;
    // subclasses may return another.
    return parentItem();
}

kuChartToolEventFilter::kuChartToolEventFilter(kuChartObject* tool, QGraphicsItem* parent, double hoverOpacity,
                                               double normalOpacity, quint8 awaitingState, quint8 idleState)
    : QGraphicsItem(parent), m_hoverOpacity(hoverOpacity), m_normalOpacity(normalOpacity), m_dragState(awaitingState),
      m_tool(tool), m_awaitingState(awaitingState), m_idleState(idleState)
{}

void kuChartToolEventFilter::begin(const QJsonObject& json)
{
    // fromJson runs for empty JSON too. Only a non-empty one leaves the awaiting state and marks
    // the tool placed.
    m_tool->fromJson(json);
    if (!json.isEmpty()) {
        m_dragState = m_idleState;
        m_placed = true;
    }
}

void kuChartToolEventFilter::addGrip(QGraphicsItem* marker, quint8 dragState)
{
    // pressed scans grips in the order they were added and stops at the first matching marker, so
    // a marker added twice keeps its first state.
    m_grips.push_back({marker, dragState});
}

void kuChartToolEventFilter::grab(bool pushCursor)
{
    grabSceneMouse(m_tool);
    if (pushCursor)
        m_cursor.push(Qt::DragMoveCursor);
}

kuChartAnchorMove kuChartToolEventFilter::moveFor(const QPointF& pointer) const
{
    // Without an active drag the move is the bare pointer, with no offset kept.
    return m_drag.isActive() ? m_drag.move(pointer) : kuChartAnchorMove{pointer};
}

void kuChartToolEventFilter::finishPlacing()
{
    // The drag stops before the mouse and the held cursor are given back.
    m_drag.stop();
    releaseSceneMouse(m_tool, m_cursor);
}

void kuChartToolEventFilter::settle()
{
    // The state and placed flag are set before the repaint, so the tool paints itself as idle and
    // placed; only then is the mouse released.
    m_dragState = m_idleState;
    m_placed = true;
    m_tool->repaint();
    finishPlacing();
}

void kuChartToolEventFilter::pressed(QGraphicsItem* watched, const QPointF& press)
{
    // Hover enter and leave set the tool's opacity, and one below normal is read as hovered. A
    // press on a grip of a tool that is not hovered starts no drag.
    const bool hovered = m_tool->graphicsItem()->opacity() < m_normalOpacity;
    for (const Grip& grip : m_grips) {
        if (hovered && watched == grip.marker) {
            m_dragState = grip.dragState;
            // The drag starts from the press and the scene point of the grip's anchor, so later
            // moves keep the pointer's offset to that anchor.
            m_drag.start(m_tool, press, gripPoint(grip.dragState));
            grab(true);
            return;
        }
    }
    // True when the current state is one of the grips' states, whether set by an earlier press or
    // by setDragState.
    const bool dragging = std::any_of(m_grips.begin(), m_grips.end(),
                                      [this](const Grip& grip) { return grip.dragState == m_dragState; });
    // A new tool is grabbed already, without a cursor of its own.
    if (m_dragState == m_awaitingState || dragging)
        grab(false);
}

bool kuChartToolEventFilter::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    kuChartCore* core = m_tool->chartCore();
    // Called only in mouse cases, where the cast to a scene mouse event holds.
    auto pointer = [event] { return static_cast<QGraphicsSceneMouseEvent*>(event)->scenePos(); };
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        m_drag.forget();
        pressed(watched, pointer());
        break;
    case QEvent::GraphicsSceneMouseMove: {
        const kuChartAnchorMove m = moveFor(pointer());
        // With no core, or a point outside the plot, the move is passed on (false) and nothing
        // changes.
        if (!core || !kuChartAnchor::inPlot(core, m.at))
            return false;
        // The price marker follows the pointer's y, and rewind runs before the tool applies the
        // move.
        core->showPriceMarker(qint64(m.at.y()));
        rewind(m);
        moved(m);
        core->fitObjectLabels();
        break;
    }
    case QEvent::GraphicsSceneMouseRelease:
        // Without a core the release is still taken, but nothing handles it.
        if (core) {
            released(moveFor(pointer()));
            core->fitObjectLabels();
        }
        break;
    case QEvent::GraphicsSceneMouseDoubleClick:
        // The double click undoes what its first click did to the tool, and the labels are fitted
        // before the edit begins.
        m_drag.undoClick(m_tool);
        if (core) {
            core->fitObjectLabels();
            core->editObject(m_tool);
        }
        break;
    case QEvent::GraphicsSceneHoverEnter:
        m_tool->setOpacity(m_hoverOpacity);
        break;
    case QEvent::GraphicsSceneHoverLeave:
        m_tool->setOpacity(m_normalOpacity);
        break;
    default:
        break;
    }
    // Every event that reaches this point is taken, so the watched item never gets it.
    return true;
}

void kuChartObjectEventFilter::grab()
{
    grabSceneMouse(m_owner);
}

void kuChartObjectEventFilter::ungrab()
{
    releaseSceneMouse(m_owner, m_cursor);
}

kuChartAnchorMove kuChartObjectEventFilter::moveFor(const QPointF& pointer) const
{
    // Without an active drag, a new object's anchor goes to placingPoint, which a subclass may
    // shift away from the pointer.
    return m_drag.isActive() ? m_drag.move(pointer) : kuChartAnchorMove{placingPoint(pointer)};
}

void kuChartObjectEventFilter::finishPlacing(const QPointF& scenePos)
{
    // A refused anchor still ends placing when an earlier valid one exists. An object with no
    // anchor at all stays placing and keeps the mouse grabbed.
    if (!takeAnchor(moveFor(scenePos)) && !hasAnchor())
        return;
    m_placing = false;
    m_placed = true;
    m_drag.stop();
    ungrab();
}

void kuChartObjectEventFilter::doubleClicked()
{
    if (kuChartCore* core = m_owner->chartCore())
        core->editObject(m_owner);
}

bool kuChartObjectEventFilter::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    // A double click may end in a dialog that deletes the object: what it moved is fitted first.
    kuChartCore* core = m_owner->chartCore();
    // The double click bypasses handleEvent, so it neither starts nor ends a placing.
    if (event->type() == QEvent::GraphicsSceneMouseDoubleClick) {
        m_drag.undoClick(m_owner);
        if (core)
            core->fitObjectLabels();
        doubleClicked();
        return true;
    }
    const bool taken = handleEvent(watched, event);
    // A moved object's labels and the others' give way anew.
    switch (event->type()) {
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
        if (core)
            core->fitObjectLabels();
        break;
    default:
        break;
    }
    return taken;
}

bool kuChartObjectEventFilter::handleEvent(QGraphicsItem*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::GraphicsSceneMouseMove: {
        // A move while not placing is taken and ignored. While placing, followPointer's result
        // decides whether it is taken.
        if (!m_placing)
            return true;
        return followPointer(moveFor(static_cast<QGraphicsSceneMouseEvent*>(event)->scenePos()));
    }
    case QEvent::GraphicsSceneMousePress: {
        const QPointF p = static_cast<QGraphicsSceneMouseEvent*>(event)->scenePos();
        m_drag.forget();
        const QGraphicsItem* item = mainItem();
        // Only an object whose main item is below normal opacity reacts: a hovered one, or a new
        // one shown at a lower opacity.
        if (item && item->opacity() < m_normalOpacity) {
            // A first press on a placed object drags it from the anchor's point, grabbing the
            // mouse with a move cursor. A press while placing fixes the anchor.
            if (!m_placing) {
                m_placing = true;
                m_drag.start(m_owner, p, anchorPoint(p));
                grab();
                m_cursor.push(Qt::DragMoveCursor);
            } else {
                finishPlacing(p);
            }
        }
        return true;
    }
    case QEvent::GraphicsSceneMouseRelease:
        // Only the end of a placing or a drag: a stray release (the second of
        // a double click, after its dialog) moves nothing.
        if (m_placing)
            finishPlacing(static_cast<QGraphicsSceneMouseEvent*>(event)->scenePos());
        return true;
    case QEvent::GraphicsSceneHoverEnter:
        m_owner->setOpacity(m_hoverOpacity);
        return true;
    case QEvent::GraphicsSceneHoverLeave:
        m_owner->setOpacity(m_normalOpacity);
        return true;
    default:
        // Unhandled events are taken as well, so they never reach the watched item.
        return true;
    }
}
