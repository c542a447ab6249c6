#pragma once

#include <QColor>
#include <QWidget>

// Busy sign: twelve rounded spokes, each fainter than the one before,
// turned by 30 degrees on every timer tick. The timer runs only while the
// indicator is on screen: hidden, or in a minimised window, it wakes nothing.
class QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ displayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget* parent = nullptr);

    int animationDelay() const { return m_delay; }
    bool animating() const { return m_animating; }
    bool displayedWhenStopped() const { return m_displayedWhenStopped; }
    const QColor& color() const { return m_color; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor& color);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Runs the timer when the indicator animates and is shown, stops it otherwise.
    void updateTimer();

    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_animating = false;
    // Between a hide event and the next show event; a minimised window's widgets stay visible.
    bool m_hidden = true;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};
