#pragma once

#include <QGraphicsScene>
#include <QPointF>
#include <QPointer>

class QAction;
class QCursor;
class QMenu;
class kuChart;
class kuChartCore;
class kuChartObject;

// The chart's scene; it belongs to its chart core. It turns the mouse, wheel
// and keys into scrolling, zoom and the chart's commands, and hands the mouse
// to the chart object being placed or dragged.
class kuGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit kuGraphicsScene(kuChartCore* core);
    ~kuGraphicsScene() override;

    kuChartCore* chartCore() const { return m_core; }

    // The object takes the mouse until it lets go (or Esc drops it); null is ignored.
    void setActiveObject(kuChartObject* object);
    void releaseActiveObject(kuChartObject* object);
    // The object that has the mouse; null when none has or it is gone.
    kuChartObject* grabbedObject();
    // The object last made active, while it lives (it keeps it after letting go).
    kuChartObject* activeObject() const;
    bool isGrabbed() const;
    bool isPanning() const { return m_panning; }
    QPointF lastPanPos() const { return m_lastPanPos; }

    // Chart objects that change the cursor while dragged push it here: the next
    // release (or Esc) pops it with the scene's own, and never a cursor of others.
    void pushCursor(const QCursor& cursor);

    // The chart window that shows the scene, or null.
    kuChart* chartWindow() const;
    // Where the pointer is as the screen has it: over the shown view (with its scene point),
    // away from it, or unknown when no view is shown (the scene's events then tell).
    enum class Pointer
    {
        Unknown,
        Away,
        Over
    };
    Pointer pointerAt(QPointF* scenePos) const;
    void fillTimeFrameMenu(QMenu* menu);
    QAction* toolBarAction() const { return m_toolBarAction; }
    // The chart's context menu with its connections made; the caller runs and deletes it.
    QMenu* buildContextMenu();

signals:
    void on_reloadPaperID(int paperID);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    void createToolBarAction();
    void forward(QEvent* event);
    void restoreCursor();

    kuChartCore* m_core;
    // Chart objects die with reloads, the settings dialog and the window: a guarded pointer.
    QPointer<kuChartObject> m_activeObject;
    QAction* m_toolBarAction = nullptr;
    bool m_panning = false;
    bool m_objectGrabbed = false;
    QPointF m_lastPanPos;
    // Override cursors pushed by the scene and not yet popped; others' cursors are not ours to pop.
    int m_cursorsPushed = 0;
};
