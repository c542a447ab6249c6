#include "kuscreenfit.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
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

// What QWidget::saveGeometry() keeps that a restore on another screen needs.
struct SavedGeometry
{
    QRect normal;
    bool maximised = false;
    bool fullScreen = false;
};

// Qt's format: a magic number, the version, the frame and the normal geometry, the
// screen's number, the maximised and full-screen flags (then more that is not needed).
bool readSaved(const QByteArray& bytes, SavedGeometry* saved)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major > 3)
        return false;
    QRect frame;
    qint32 screen = 0;
    quint8 maximised = 0;
    quint8 fullScreen = 0;
    stream >> frame >> saved->normal >> screen >> maximised >> fullScreen;
    if (stream.status() != QDataStream::Ok)
        return false;
    saved->maximised = maximised != 0;
    saved->fullScreen = fullScreen != 0;
    return true;
}

// The least a floating window opens at: its title row and a few rows of a book or a tape.
constexpr QSize usableFloating(240, 160);

// Where a main window's title bar and menu bar lie on the screen; empty without a menu bar
// in sight.
QRect menuBand(const QWidget* main)
{
    const auto* window = qobject_cast<const QMainWindow*>(main);
    const QWidget* bar = window ? window->menuWidget() : nullptr;
    if (!bar || !window->isVisible() || bar->isHidden())
        return QRect();
    QRect outer = window->frameGeometry();
    // Asked to be maximised, it lies over the free area before the window manager has made it so.
    if (window->isMaximized()) {
        if (const QScreen* screen = screenOf(window))
            outer = screen->availableGeometry();
    }
    const int below = bar->mapTo(window, QPoint(0, bar->height())).y();
    return QRect(outer.left(), outer.top(), outer.width(), frameOf(window).top() + below);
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

bool restoreGeometry(QWidget* window, const QByteArray& saved)
{
    // Read here rather than by QWidget::restoreGeometry, which drops a geometry saved on a
    // screen of another width and leaves a maximised window's normal place beyond the screen.
    SavedGeometry geometry;
    if (!window || !readSaved(saved, &geometry))
        return false;
    const QRect normal = geometry.normal.isValid() ? geometry.normal : window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(normal.center());
    if (!screen)
        screen = screenOf(window);
    Qt::WindowStates states = window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    window->setWindowState(states);
    // Also the place a maximised window goes back to.
    window->setGeometry(screen ? fitted(normal, frameOf(window), window->minimumSize(), screen->availableGeometry())
                               : normal);
    if (geometry.maximised)
        states |= Qt::WindowMaximized;
    if (geometry.fullScreen)
        states |= Qt::WindowFullScreen;
    if (states != window->windowState())
        window->setWindowState(states);
    return true;
}

void restoreFloating(QWidget* floating, const QByteArray& saved)
{
    if (!floating)
        return;
    const QWidget* main = floating->parentWidget() ? floating->parentWidget()->window() : nullptr;
    SavedGeometry geometry;
    QRect place = readSaved(saved, &geometry) && geometry.normal.isValid() ? geometry.normal : floating->geometry();
    const QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen)
        screen = main ? screenOf(main) : screenOf(floating);
    if (!screen) {
        floating->setGeometry(place);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(floating);
    place.setSize(place.size().expandedTo(usableFloating.boundedTo(available.marginsRemoved(frame).size())));
    place = fitted(place, frame, floating->minimumSize(), available);
    // Below the band, in what the screen has there.
    const QRect band = main ? menuBand(main) : QRect();
    if (band.isValid() && place.marginsAdded(frame).intersects(band)) {
        QRect below = available;
        below.setTop(qMax(available.top(), band.bottom() + 1));
        if (below.marginsRemoved(frame).isValid()) {
            place.moveTop(below.top() + frame.top());
            place = fitted(place, frame, floating->minimumSize(), below);
        }
    }
    floating->setGeometry(place);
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
