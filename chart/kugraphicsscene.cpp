/*
 * Turns mouse, wheel, key, drag and context-menu input on the chart's scene into calls on the
 * chart core and chart window. While an object is grabbed, mouse events go to its graphics item
 * through forward instead of panning, and Esc drops it. Every queued call the scene handles runs
 * under a kuHeldRepaints guard that swallows the windows' repaint requests and posts one for each
 * window when the call returns. Override cursors pushed through pushCursor are counted, so a
 * release, Esc or the destructor pops exactly those.
 */
#include "kugraphicsscene.h"

#include "kuchart.h"
#include "kuchartcore.h"
#include "kuchartdialogs.h"
#include "kuchartgraphicsitem.h"
#include "kuchartobject.h"
#include "kuclient.h"
#include "kuiconmanager.h"
#include "kuordermanager.h"
#include "kupaperinfomimedata.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTransform>

#include <cmath>
#include <memory>

namespace {

// A drag scrolls only past this many pixels, and then by whole candles.
constexpr double panThreshold = 4.0;

// Holds back the repaint Qt asks for at once of every window showing the scene, once the
// scene has handled its changes, and asks for it again on the next pass: the window is
// painted once for the scene and everything else that changed with it (the tables of a
// reply, the other chart), not once for each.
class kuHeldRepaints : public QObject
{
public:
    // Records the loop level at which the guard is made and filters each distinct window once, so
    // two views in one window share one filter.
    explicit kuHeldRepaints(const QList<QGraphicsView*>& views) : m_loopLevel(QThread::currentThread()->loopLevel())
    {
        for (QGraphicsView* view : views) {
            QWidget* window = view->window();
            if (!m_windows.contains(window)) {
                m_windows << window;
                window->installEventFilter(this);
            }
        }
    }
    // Windows already destroyed are skipped; each window that had a repaint held gets one posted
    // at low priority, behind events already queued.
    ~kuHeldRepaints() override
    {
        for (const QPointer<QWidget>& window : qAsConst(m_windows)) {
            if (!window)
                continue;
            window->removeEventFilter(this);
            if (m_held.contains(window))
                QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A loop run from inside the call (a dialog) paints as ever.
        if (event->type() != QEvent::UpdateRequest || QThread::currentThread()->loopLevel() != m_loopLevel)
            return false;
        // A window asking again is listed once, so one repaint is posted per window.
        if (!m_held.contains(watched))
            m_held << watched;
        // Returning true swallows the request.
        return true;
    }

private:
    const int m_loopLevel;
    // Guarded, as a window may be destroyed while the call runs.
    QList<QPointer<QWidget>> m_windows;
    QList<QObject*> m_held;
};

} // namespace

// The core is the scene's QObject parent, so the scene goes with it.
kuGraphicsScene::kuGraphicsScene(kuChartCore* core) : QGraphicsScene(core), m_core(core)
{
    setObjectName(QStringLiteral("graphicsScene"));
    createToolBarAction();
}

kuGraphicsScene::~kuGraphicsScene()
{
    restoreCursor();
    delete m_toolBarAction;
}

bool kuGraphicsScene::event(QEvent* event)
{
    // The scene handles its changes in queued calls.
    if (event->type() != QEvent::MetaCall)
        return QGraphicsScene::event(event);
    // The guard lives for this one call: repaints asked for while it runs are held and asked for
    // again when it returns.
    const kuHeldRepaints held(views());
    return QGraphicsScene::event(event);
}

void kuGraphicsScene::createToolBarAction()
{
    m_toolBarAction = new QAction(tr("Панель управления"), this);
    m_toolBarAction->setCheckable(true);
    m_toolBarAction->setChecked(true);
}

void kuGraphicsScene::setActiveObject(kuChartObject* object)
{
    if (!object)
        return;
    m_activeObject = object;
    // Grabbing cancels any pan under way, so the moves go to the object.
    m_objectGrabbed = true;
    m_panning = false;
}

void kuGraphicsScene::releaseActiveObject(kuChartObject* object)
{
    // Only the active object can end the grab.
    if (object && object == m_activeObject)
        m_objectGrabbed = false;
}

kuChartObject* kuGraphicsScene::grabbedObject()
{
    // The guarded pointer turns null when the object is destroyed; the stale flag is cleared here.
    if (m_objectGrabbed && !m_activeObject)
        m_objectGrabbed = false;
    return m_objectGrabbed ? m_activeObject.data() : nullptr;
}

kuChartObject* kuGraphicsScene::activeObject() const
{
    return m_activeObject.data();
}

bool kuGraphicsScene::isGrabbed() const
{
    return m_objectGrabbed && m_activeObject;
}

kuChart* kuGraphicsScene::chartWindow() const
{
    const QList<QGraphicsView*> list = views();
    if (list.isEmpty())
        return nullptr;
    // The window is looked for two parents above the last view; any other layout gives null.
    QWidget* central = list.last()->parentWidget();
    return qobject_cast<kuChart*>(central ? central->parentWidget() : nullptr);
}

kuGraphicsScene::Pointer kuGraphicsScene::pointerAt(QPointF* scenePos) const
{
    // The scene sees no moves while a menu or a dialog over it is open: when it closes the
    // pointer may stand anywhere.
    const QList<QGraphicsView*> list = views();
    // The last view is taken as the one shown.
    QGraphicsView* view = list.isEmpty() ? nullptr : list.last();
    QWidget* viewport = view ? view->viewport() : nullptr;
    if (!viewport || !viewport->isVisible())
        return Pointer::Unknown;
    const QPoint global = QCursor::pos();
    QWidget* under = QApplication::widgetAt(global);
    // A widget of another window over the chart counts as away, even when the pointer lies inside
    // the viewport's rectangle.
    if (!under || (under != viewport && !viewport->isAncestorOf(under)))
        return Pointer::Away;
    if (scenePos)
        *scenePos = view->mapToScene(viewport->mapFromGlobal(global));
    return Pointer::Over;
}

void kuGraphicsScene::forward(QEvent* event)
{
    // Nothing is sent when no object is grabbed or it has no graphics item.
    if (kuChartObject* object = grabbedObject()) {
        if (QGraphicsItem* item = object->graphicsItem())
            sendEvent(item, event);
    }
}

void kuGraphicsScene::pushCursor(const QCursor& cursor)
{
    QApplication::setOverrideCursor(cursor);
    ++m_cursorsPushed;
}

void kuGraphicsScene::restoreCursor()
{
    // Pops as many times as pushed, leaving the count at zero.
    for (; m_cursorsPushed > 0; --m_cursorsPushed)
        QApplication::restoreOverrideCursor();
}

void kuGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF pos = event->scenePos();
    if (event->button() == Qt::LeftButton) {
        if (grabbedObject()) {
            // The object being placed takes the press alone: were an item under the pointer
            // to become the mouse grabber too, the release would reach the object twice.
            forward(event);
            return;
        }
        // A pan starts only below the top margin and left of the view width; the m_panning check
        // keeps a second press from pushing a second cursor.
        if (!m_panning && pos.y() > m_core->marginGap() && pos.x() < m_core->viewWidth()) {
            m_panning = true;
            m_lastPanPos = pos;
            pushCursor(Qt::DragMoveCursor);
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void kuGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF pos = event->scenePos();
    // Cursor info and pointer following run on every move, whatever else the move does.
    m_core->showCursorInfo(int(pos.x()));
    m_core->followPointer(pos);
    if (grabbedObject()) {
        forward(event);
    } else if (m_panning) {
        // A positive d means the pointer went left, which scrolls forward.
        const double d = m_lastPanPos.x() - pos.x();
        if (std::abs(d) > panThreshold && m_core->candleWidth() > 0) {
            // Example: candle width 6 and d -13 give n 2, so scrollBack(2), and the pan point
            // moves to the pointer, dropping the pixel left over. With d 5, n is 0 and the point
            // stays, so small moves add up to a whole candle.
            const int n = int(std::abs(d) / m_core->candleWidth());
            if (n >= 1) {
                if (d < 0)
                    m_core->scrollBack(n);
                else
                    m_core->scrollForward(n);
                m_lastPanPos = pos;
            }
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void kuGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (grabbedObject())
        forward(event);
    else if (m_panning)
        m_panning = false;
    // Every release pops all the cursors the scene pushed, those pushed for objects included.
    restoreCursor();
    QGraphicsScene::mouseReleaseEvent(event);
}

void kuGraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only a candle on top at the point opens the order dialog, for one lot of the chart's
        // paper at the candle's close.
        QGraphicsItem* item = topItemAt(this, event->scenePos());
        kuChart* chart = chartWindow();
        if (item && chart && item->type() == kuChartGraphicsCandleItem::Type) {
            const double close = static_cast<kuChartGraphicsCandleItem*>(item)->closePrice();
            const QPointer<kuClient> client = kuClient::instance();
            if (kuOrderManager* dialog = client ? client->orderManager() : nullptr) {
                dialog->setInstrument(chart->paperID());
                dialog->setLotAmount(1.0);
                dialog->setPrice(close);
                kuChartDialogs::exec(dialog);
            }
        }
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void kuGraphicsScene::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // Any delta of at least 1 zooms in; zero or less zooms out.
    if (event->delta() >= 1)
        m_core->zoomIn();
    else
        m_core->zoomOut();
    QGraphicsScene::wheelEvent(event);
}

void kuGraphicsScene::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        m_core->zoomIn();
        break;
    case Qt::Key_Minus:
        m_core->zoomOut();
        break;
    case Qt::Key_Escape:
        // Esc drops only a grabbed object: it is hidden and marked deleted, not destroyed here,
        // and the cursors pushed while it was placed are popped.
        if (kuChartObject* object = grabbedObject()) {
            m_objectGrabbed = false;
            object->setVisible(false);
            object->setDeleted(true);
            restoreCursor();
        }
        break;
    case Qt::Key_Home:
        m_core->scrollToOldest();
        break;
    case Qt::Key_End:
        m_core->scrollToNewest();
        break;
    case Qt::Key_Left:
        m_core->scrollBack(m_core->scrollStep(kuChartCore::leftKeySteps, 10));
        break;
    case Qt::Key_Right:
        m_core->scrollForward(m_core->scrollStep(kuChartCore::rightKeySteps, 10));
        break;
    case Qt::Key_PageUp:
        m_core->pageBack();
        break;
    case Qt::Key_PageDown:
        m_core->pageForward();
        break;
    default:
        break;
    }
    QGraphicsScene::keyPressEvent(event);
}

void kuGraphicsScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    // Only paper info data is accepted; each move repeats the check through dragMoveEvent.
    if (event->mimeData() && event->mimeData()->hasFormat(kuPaperInfoMimeData::mimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void kuGraphicsScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    dragEnterEvent(event);
}

void kuGraphicsScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasFormat(kuPaperInfoMimeData::mimeType())) {
        event->ignore();
        return;
    }
    // The paper is read only from a kuPaperInfoMimeData object, and the reload is asked for by
    // signal.
    if (const auto* paper = qobject_cast<const kuPaperInfoMimeData*>(data)) {
        emit on_reloadPaperID(paper->paperID());
        event->acceptProposedAction();
    }
}

void kuGraphicsScene::fillTimeFrameMenu(QMenu* menu)
{
    struct Frame
    {
        const char* text;
        const char* icon;
        int minutes;
    };
    static const Frame frames[] = {
            {QT_TR_NOOP("1 минута"), "chart.tick.1m.png", 1},   {QT_TR_NOOP("5 минут"), "chart.tick.5m.png", 5},
            {QT_TR_NOOP("10 минут"), "chart.tick.10m.png", 10}, {QT_TR_NOOP("15 минут"), "chart.tick.15m.png", 15},
            {QT_TR_NOOP("30 минут"), "chart.tick.30m.png", 30}, {QT_TR_NOOP("час"), "chart.tick.1h.png", 60},
            {QT_TR_NOOP("день"), "chart.tick.1d.png", 1440}};
    // The group is the menu's child and goes with it; it keeps the frames exclusive, with none
    // checked at first.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const Frame& frame : frames) {
        QAction* action = menu->addAction(kuIconManager::icon(QString::fromLatin1(frame.icon)), tr(frame.text));
        action->setCheckable(true);
        group->addAction(action);
        const int minutes = frame.minutes;
        // The core is the connection's context, so an entry does nothing once the core is gone.
        connect(action, &QAction::triggered, m_core, [this, minutes] { m_core->setTimeFrame(minutes); });
    }
}

QMenu* kuGraphicsScene::buildContextMenu()
{
    auto* menu = new QMenu;
    fillTimeFrameMenu(menu->addMenu(tr("Таймфрейм")));
    menu->addSeparator();
    menu->addAction(m_toolBarAction);
    // The toolbar action is shared by every menu built: its old connections are dropped first, so
    // each build leaves one toggled connection, to the current chart.
    disconnect(m_toolBarAction, nullptr, nullptr, nullptr);
    menu->addSeparator();
    QAction* properties = menu->addAction(tr("Свойства графика"));
    QAction* print = menu->addAction(tr("Сохранить график"));
    QAction* indicators = menu->addAction(tr("Тех. анализ"));
    QAction* objects = menu->addAction(tr("Объекты"));
    menu->addSeparator();
    QAction* reload = menu->addAction(tr("Обновить данные"));
    // Without a chart window, every entry but the timeframes stays unconnected.
    if (kuChart* chart = chartWindow()) {
        connect(m_toolBarAction, &QAction::toggled, chart, &kuChart::setToolBarVisible);
        // Properties and objects make the same call, with pages 1 and 0.
        connect(properties, &QAction::triggered, chart, [chart] { chart->showProperties(1, QString()); });
        connect(print, &QAction::triggered, chart, &kuChart::chartPrint);
        connect(indicators, &QAction::triggered, chart, &kuChart::showIndicators);
        connect(objects, &QAction::triggered, chart, [chart] { chart->showProperties(0, QString()); });
        const int paperID = chart->paperID();
        // The paper is read when the menu is built, not when the entry is chosen.
        connect(reload, &QAction::triggered, this, [this, paperID] { emit on_reloadPaperID(paperID); });
    }
    return menu;
}

void kuGraphicsScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // The menu is deleted when the event handler returns.
    std::unique_ptr<QMenu> menu(buildContextMenu());
    menu->exec(event->screenPos());
    // The entry may have been chosen with the pointer over another window.
    m_core->checkPointer();
}
