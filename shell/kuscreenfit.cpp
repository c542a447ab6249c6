#include "kuscreenfit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

bool decorated(const QWindow* window)
{
    return window->isVisible() && !(window->flags() & Qt::FramelessWindowHint) &&
           (window->type() == Qt::Window || window->type() == Qt::Dialog);
}

// The window manager's frame is known once it framed a window; before that, a framed
// window of the application tells its likely size, and without one a title bar and thin
// borders are assumed (as Qt's dialogs do).
QMargins frameOf(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return QMargins();
    if (const QWindow* own = window->windowHandle()) {
        if (!own->frameMargins().isNull())
            return own->frameMargins();
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow* other : windows) {
        if (decorated(other) && !other->frameMargins().isNull())
            return other->frameMargins();
    }
    return QMargins(5, 35, 5, 5);
}

QScreen* screenOf(const QWidget* window)
{
    QScreen* screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Windows and dialogs with a frame, floating tool windows too; not menus, tips or overlays.
bool fittedWindow(const QWidget* widget)
{
    if (!widget->isWindow() || (widget->windowFlags() & Qt::FramelessWindowHint) ||
        widget->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

class ShowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the window is mapped: it opens where it fits.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (fittedWindow(widget))
                kuScreenFit::fit(widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace kuScreenFit {

QRect fitted(const QRect& geometry, const QMargins& frame, const QSize& minimum, const QRect& available)
{
    const QRect room = available.marginsRemoved(frame);
    if (!room.isValid())
        return geometry;
    QRect place(geometry.topLeft(), geometry.size().boundedTo(room.size()).expandedTo(minimum));
    if (place.right() > room.right())
        place.moveRight(room.right());
    if (place.bottom() > room.bottom())
        place.moveBottom(room.bottom());
    if (place.left() < room.left())
        place.moveLeft(room.left());
    if (place.top() < room.top())
        place.moveTop(room.top());
    return place;
}

void fit(QWidget* window)
{
    if (!window || !window->isWindow() ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect now = window->geometry();
    const QRect place = fitted(now, frameOf(window), window->minimumSize(), screen->availableGeometry());
    if (place == now)
        return;
    // A window nobody placed is placed by the window manager: it only has to fit.
    if (!window->testAttribute(Qt::WA_Moved)) {
        if (place.size() != now.size())
            window->resize(place.size());
        return;
    }
    window->setGeometry(place);
}

void watchApplication()
{
    static QObject* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new ShowWatch(qApp);
    QObject::connect(watch, &QObject::destroyed, [] { watch = nullptr; });
    qApp->installEventFilter(watch);
}

} // namespace kuScreenFit
