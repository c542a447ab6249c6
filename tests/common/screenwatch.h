#pragma once

// What a widget repaints and whether the screen shows what it would draw now.
// The screen is the window's backing store: a part left unpainted after a change
// differs there from a fresh drawing of the widget.

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QTest>
#include <QWidget>

// True once a few passes of events leave count (of paint events) as it was.
inline bool paintsSettled(const int& count)
{
    for (int pass = 0; pass < 3; ++pass) {
        const int before = count;
        QCoreApplication::processEvents();
        if (count != before)
            return false;
    }
    return true;
}

// Waits until a few passes of events paint nothing more, or timeoutMs pass, and gives the
// answer it took: asked again, a busy machine may have painted in between. QTRY_VERIFY asks
// its expression again after it first held, so it never gets settled() itself.
template <typename Settled> bool waitSettled(Settled settled, int timeoutMs = 5000)
{
    return QTest::qWaitFor(settled, timeoutMs);
}

class RepaintWatch : public QObject
{
public:
    explicit RepaintWatch(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }

    int count = 0;
    QRegion region;

    void clear()
    {
        count = 0;
        region = QRegion();
    }
    // True once a few passes of events paint nothing more: a show or a change can take
    // several passes, later ones when the machine is busy. Ask it through waitSettled.
    bool settled() { return paintsSettled(count); }
    bool waitSettled(int timeoutMs = 5000)
    {
        return ::waitSettled([this] { return settled(); }, timeoutMs);
    }
    bool wholeRepainted() const { return region.contains(m_widget->rect()) && region == (region | m_widget->rect()); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget* m_widget;
};

// Paint events of every widget of one window: a show or a change takes several passes,
// in the views, their headers and scroll bars.
class WindowRepaintWatch : public QObject
{
public:
    explicit WindowRepaintWatch(QWidget* window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    int count = 0;

    // True once a few passes of events paint nothing more in the window. Ask it through waitSettled.
    bool settled() { return paintsSettled(count); }
    bool waitSettled(int timeoutMs = 5000)
    {
        return ::waitSettled([this] { return settled(); }, timeoutMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            ++count;
        return false;
    }

private:
    QWidget* m_window;
};

// Pixels whose colour clearly differs between two pictures of one size (anti-aliased edges
// drawn in parts may differ by a shade); -1 for pictures of different sizes.
inline int pixelsOff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int off = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            if (qAbs(qRed(p) - qRed(q)) > 24 || qAbs(qGreen(p) - qGreen(q)) > 24 || qAbs(qBlue(p) - qBlue(q)) > 24)
                ++off;
        }
    }
    return off;
}

// Pixels of widget whose colour on screen is clearly off a fresh drawing.
inline int stalePixels(QWidget* widget)
{
    QWidget* top = widget->window();
    QBackingStore* store = top->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    QImage all;
    if (device && device->devType() == QInternal::Pixmap)
        all = static_cast<QPixmap*>(device)->toImage();
    else if (device && device->devType() == QInternal::Image)
        all = *static_cast<QImage*>(device);
    if (all.isNull())
        return -1;
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return pixelsOff(all.copy(QRect(at, widget->size())), widget->grab().toImage());
}
