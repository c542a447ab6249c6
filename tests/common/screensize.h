#pragma once

// The offscreen platform's one screen with the size of a real one, for as long as this
// lives. Link Qt5::GuiPrivate: the size is set through Qt's window-system interface.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>

#include <qpa/qwindowsysteminterface.h>

class ScreenSize
{
public:
    // panel: the height a task bar takes at the bottom, outside the free area.
    explicit ScreenSize(const QSize& size, int panel = 0)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        m_geometry = screen->geometry();
        m_available = screen->availableGeometry();
        set(QRect(QPoint(0, 0), size), QRect(0, 0, size.width(), size.height() - panel));
    }
    ~ScreenSize() { set(m_geometry, m_available); }
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;

    static void set(const QRect& geometry, const QRect& available)
    {
        QWindowSystemInterface::handleScreenGeometryChange(QGuiApplication::primaryScreen(), geometry, available);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

private:
    QRect m_geometry;
    QRect m_available;
};
