/*
 * One application-wide event filter keeps track of which windows are blocked by a modal window.
 * When one of those gets focus, it raises and activates the current modal window on a later event
 * loop pass.
 */
#include "kublockingboxraiser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QList>
#include <QWindow>

namespace {

class BlockingBoxRaiser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            if (auto* window = qobject_cast<QWindow*>(watched)) {
                // Entries whose window was destroyed have turned null and are dropped. Removing
                // the window before re-adding it keeps each window listed at most once.
                m_blocked.removeAll(nullptr);
                m_blocked.removeAll(window);
                if (event->type() == QEvent::WindowBlocked)
                    m_blocked.append(window);
            }
            break;
        case QEvent::FocusIn:
            // A window gets the keyboard when it becomes the active one.
            if (auto* window = qobject_cast<QWindow*>(watched); window && m_blocked.contains(window))
                raiseBlockingBox();
            break;
        default:
            break;
        }
        // The filter only watches: no event is ever consumed.
        return false;
    }

private:
    void raiseBlockingBox()
    {
        // Once the activation is through: the window system is still telling it.
        QMetaObject::invokeMethod(
                this,
                [] {
                    QWindow* modal = QGuiApplication::modalWindow();
                    // The modal window may have closed or been hidden before the queued call runs.
                    if (!modal || !modal->isVisible())
                        return;
                    modal->raise();
                    modal->requestActivate();
                },
                Qt::QueuedConnection);
    }

    QList<QPointer<QWindow>> m_blocked;
};

} // namespace

namespace kuBlockingBoxRaiser {

void watchApplication()
{
    static QObject* watch = nullptr;
    // One filter per process, and none before the application object exists. The static is reset
    // when the filter is destroyed, so a later application can get one.
    if (watch || !qApp)
        return;
    watch = new BlockingBoxRaiser(qApp);
    QObject::connect(watch, &QObject::destroyed, [] { watch = nullptr; });
    qApp->installEventFilter(watch);
}

} // namespace kuBlockingBoxRaiser
