#include "kuvisibilitywatcher.h"

#include <QEvent>

kuVisibilityWatcher::kuVisibilityWatcher(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool kuVisibilityWatcher::inSight() const
{
    if (!m_widget)
        return false;
    // A visible widget has a visible window: the walk up to it is needed only otherwise.
    if (m_widget->isVisible())
        return !m_hiddenWithWindow;
    return !m_widget->window()->isVisible();
}

bool kuVisibilityWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Hide) {
            // A minimised window's children get a spontaneous hide and keep their visible flag.
            m_hiddenWithWindow = event->spontaneous() && m_widget->isVisible();
            emit wentAway();
        } else if (event->type() == QEvent::Show) {
            m_hiddenWithWindow = false;
            emit cameBack();
        }
    }
    return QObject::eventFilter(watched, event);
}
