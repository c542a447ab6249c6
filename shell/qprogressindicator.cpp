/*
 * A busy spinner widget that draws twelve rounded spokes around its centre, each fainter than the
 * one before, and turns them 30 degrees on each timer tick. startAnimation and stopAnimation only
 * record whether it should spin; updateTimer runs the timer only while it spins and is shown, so a
 * hidden indicator gets no ticks. Its size hint is its parent's size, so it fills the widget it
 * covers.
 */
#include "qprogressindicator.h"

#include <QPainter>

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QProgressIndicator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
}

QSize QProgressIndicator::sizeHint() const
{
    // Always made inside the widget it covers.
    return parentWidget() ? parentWidget()->size() : QWidget::sizeHint();
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::startAnimation()
{
    m_angle = 0;
    m_animating = true;
    updateTimer();
}

void QProgressIndicator::stopAnimation()
{
    m_animating = false;
    updateTimer();
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    m_delay = delay;
    // The running timer is killed first because updateTimer starts one only when none runs, so the
    // new delay would otherwise not take effect.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
    updateTimer();
}

void QProgressIndicator::updateTimer()
{
    const bool run = m_animating && !m_hidden && isVisible();
    if (run && m_timerId == -1) {
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
    } else if (!run && m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
}

void QProgressIndicator::showEvent(QShowEvent* event)
{
    m_hidden = false;
    updateTimer();
    QWidget::showEvent(event);
}

void QProgressIndicator::hideEvent(QHideEvent* event)
{
    m_hidden = true;
    updateTimer();
    QWidget::hideEvent(event);
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent*)
{
    // Twelve ticks make one turn: 330 + 30 wraps to 0.
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent*)
{
    // When stopped and not displayed, nothing is painted and the covered widget shows through.
    if (!m_displayedWhenStopped && !animating())
        return;

    const int side = qMin(width(), height());
    // For side 33: outer 16, inner 6, spoke length 10, width 2 (10 × 0.23), corner 1.
    const int outerRadius = static_cast<int>((side - 1) * 0.5);
    const int innerRadius = static_cast<int>((side - 1) * 0.5 * 0.38);
    const int spokeLength = outerRadius - innerRadius;
    // Wide spokes look heavy on a large indicator.
    const int spokeWidth = static_cast<int>(spokeLength * (side <= 32 ? 0.35 : 0.23));
    const int corner = spokeWidth / 2;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Spoke 0 is opaque and spoke 11 has alpha 1/12; subtracting i × 30 from the angle makes
        // the fainter spokes trail behind the leading one.
        color.setAlphaF(1.0 - (i / 12.0));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate((width() - 1) / 2, (height() - 1) / 2);
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(QRect(static_cast<int>(-spokeWidth * 0.5), -outerRadius, spokeWidth, spokeLength), corner,
                          corner, Qt::AbsoluteSize);
        p.restore();
    }
}
