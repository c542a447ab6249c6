/*
 * Keeps one title widget of a sideways-scrolling row in view and turns the wheel into horizontal
 * steps, with both scroll bars hidden. keepInView moves the event filter from the old title to the
 * new one, scrolls at once, then starts a zero-interval single-shot timer to scroll again after
 * pending layout has run. Resize or move events on the title or the viewport restart that same
 * timer, so a burst of them in one pass ends in a single scrollToTitle.
 */
#include "sectionwidgettabsscrollarea.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ads {

namespace {
// How much of the neighbouring titles shows beside the current one, room permitting.
constexpr int neighbourMargin = 50;
} // namespace

SectionWidgetTabsScrollArea::SectionWidgetTabsScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    setFrameStyle(0);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll.setSingleShot(true);
    _scroll.setInterval(0);
    connect(&_scroll, &QTimer::timeout, this, &SectionWidgetTabsScrollArea::scrollToTitle);
    viewport()->installEventFilter(this);
}

void SectionWidgetTabsScrollArea::keepInView(QWidget* title)
{
    if (_title != title) {
        // The old title's moves must no longer trigger scrolling.
        if (_title)
            _title->removeEventFilter(this);
        _title = title;
        if (_title)
            _title->installEventFilter(this);
    }
    // Scroll now with the current geometry; the timer repeats it once the layout has placed the
    // titles.
    scrollToTitle();
    _scroll.start();
}

void SectionWidgetTabsScrollArea::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    // The vertical wheel is preferred; horizontal motion counts only when vertical is zero.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    QScrollBar* bar = horizontalScrollBar();
    // The step is a fixed 20 pixels whatever the delta's size; turning down moves right.
    bar->setValue(bar->value() + (delta < 0 ? 20 : -20));
}

bool SectionWidgetTabsScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == _title.data() || watched == viewport()) && (type == QEvent::Resize || type == QEvent::Move))
        _scroll.start();
    return QScrollArea::eventFilter(watched, event);
}

void SectionWidgetTabsScrollArea::scrollToTitle()
{
    // A title outside the scrolled widget cannot be mapped, so nothing moves.
    if (!_title || !widget() || !widget()->isAncestorOf(_title))
        return;
    const QRect title(_title->mapTo(widget(), QPoint(0, 0)), _title->size());
    const int view = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    int value = bar->value();
    if (title.width() >= view) {
        // Its start tells which window it is.
        value = title.left();
    } else {
        // With a view of 300 and a title 100 wide at 400..499, margin is min(50, 100) = 50; from
        // value 0, 499+50 >= 300 gives value 250, showing 350..549.
        const int margin = qMin(neighbourMargin, (view - title.width()) / 2);
        if (title.right() + margin >= value + view)
            value = title.right() + margin - view + 1;
        // The margin is at most half the free room, so both sides fit and this test cannot undo
        // the one above.
        if (title.left() - margin < value)
            value = title.left() - margin;
    }
    bar->setValue(value);
}

} // namespace ads
