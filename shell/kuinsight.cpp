/*
 * Watches one widget's show and hide events, emitting wentAway on hide and cameBack on show, and
 * answers whether the widget is in sight. It is parented to the widget, so it is deleted with it.
 */
#include "kuinsight.h"

#include <QEvent>

kuInSight::kuInSight(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool kuInSight::inSight() const
{
    if (!m_widget)
        return false;
    QWidget* window = m_widget->window();
    // While the window is not visible, the widget still counts as in sight.
    if (!window->isVisible())
        return true;
    return m_widget->isVisible() && !m_hiddenWithWindow;
}

bool kuInSight::eventFilter(QObject* watched, QEvent* event)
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
