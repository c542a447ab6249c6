#pragma once

#include <QObject>
#include <QPointer>

class QScrollBar;

// Keeps a scroll bar opaque to the window's repaints when the style draws every one of its
// pixels opaque. A style sheet leaves every bar transparent, so that each change of a bar
// repaints the window, the view's frame and the bar's container beneath it first: for a
// bar whose drawing hides all of that, the bar alone repaints, with the same pixels.
// Checked by drawing the bar whenever its style, palette, size or state of use changes.
class kuBarOpacity : public QObject
{
    Q_OBJECT
public:
    // The watch lives as long as the bar.
    static void watch(QScrollBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit kuBarOpacity(QScrollBar* bar);
    void check();

    QPointer<QScrollBar> m_bar;
    bool m_checking = false;
};
