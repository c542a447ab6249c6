#include "kusizegate.h"

#include "kuvisibilitywatcher.h"

#include <QEvent>
#include <QWidgetItem>

kuSizeGate::kuSizeGate(QWidget* parent) : QWidget(parent), m_sight(new kuVisibilityWatcher(this))
{}

void kuSizeGate::setWidget(QWidget* widget)
{
    m_widget = widget;
    m_inputs.reset();
    if (!widget)
        return;
    widget->setParent(this);
    widget->setGeometry(rect());
    if (isVisible())
        widget->show();
    takeSizes();
    updateGeometry();
}

QSize kuSizeGate::sizeHint() const
{
    return m_widget ? m_hint : QWidget::sizeHint();
}

QSize kuSizeGate::minimumSizeHint() const
{
    return m_widget ? m_minimum : QWidget::minimumSizeHint();
}

bool kuSizeGate::takeSizes()
{
    if (!m_widget)
        return false;
    // What the layout's figures are made of. A list asks at every change of its values, which
    // mostly leaves them as they were: then the figures, which ask each of them several
    // times over, are not made again.
    const Inputs inputs{m_widget->sizeHint(),    m_widget->minimumSizeHint(), m_widget->minimumSize(),
                        m_widget->maximumSize(), m_widget->sizePolicy(),      m_widget->isHidden()};
    if (inputs == m_inputs && !m_widget->hasHeightForWidth())
        return false;
    m_inputs = inputs;
    // The sizes a layout would take of the widget itself.
    const QWidgetItem item(m_widget);
    const QSize hint = item.sizeHint();
    const QSize minimum = item.minimumSize();
    const QSize maximum = item.maximumSize();
    const QSizePolicy policy = m_widget->sizePolicy();
    const bool changed = hint != m_hint || minimum != m_minimum || maximum != m_maximum || policy != sizePolicy();
    m_hint = hint;
    m_minimum = minimum;
    if (maximum != m_maximum) {
        m_maximum = maximum;
        setMaximumSize(maximum);
    }
    if (policy != sizePolicy())
        setSizePolicy(policy);
    return changed;
}

bool kuSizeGate::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // The held widget asked (a child of a widget without a layout posts it to its parent).
        // A live list nobody sees asks at every change; the Show that brings it back takes its sizes.
        if (!m_sight->inSight())
            return true;
        if (takeSizes())
            updateGeometry();
        if (m_widget)
            m_widget->setGeometry(rect());
        return true;
    case QEvent::Show:
        // A hidden gate is not told of its widget's changes.
        if (takeSizes())
            updateGeometry();
        if (m_widget)
            m_widget->setGeometry(rect());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void kuSizeGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_widget)
        m_widget->setGeometry(rect());
}
