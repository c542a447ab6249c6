#pragma once

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps windows on the screen: a window or dialog opens within the free area of its
// screen, shrunk to it when it is larger, and a window given a geometry saved on
// another screen is moved onto this one.
namespace kuScreenFit {

// The geometry (without frame) of a window placed in the free area: no larger than the
// area less the frame, never below minimum, moved so that its frame lies inside, the
// top-left corner (the title bar) first when it cannot.
QRect fitted(const QRect& geometry, const QMargins& frame, const QSize& minimum, const QRect& available);

// Fits a top-level window onto the screen it is on (the primary one when it is on
// none). A maximised or full-screen window is the window manager's to fit.
void fit(QWidget* window);

// Gives a top-level window the geometry QWidget::saveGeometry() saved, on whatever screen it
// was saved: the saved place fitted into the screen it lies on (this one when it lies on
// none), and a window saved maximised or full screen opens so again. False when the bytes
// hold no saved geometry.
bool restoreGeometry(QWidget* window, const QByteArray& saved);

// Gives a floating tool window of a main window the geometry QWidget::saveGeometry() saved,
// on whatever screen it was saved: fitted into the screen it opens on, at least of a usable
// size, and below the main window's title and menu bar where it would cover them (it stays
// above the main window, where it would hide the menus). Bytes that hold no saved geometry
// leave it where it is, at its own size, kept so too.
void restoreFloating(QWidget* floating, const QByteArray& saved);

// From now on every window and dialog of the application is fitted whenever it is shown.
void watchApplication();

} // namespace kuScreenFit
