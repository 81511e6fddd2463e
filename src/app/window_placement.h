#pragma once
// The main window's first placement: maximized, as the start-up asks.
#include <QPoint>
#include <QSize>

class QWidget;

namespace silvar::ui {

// Whether a window manager acts on window states on this display (a
// compositor does; a bare X server or the offscreen platform does not).
bool WindowManagerRunning();

// A size a window asks for (its minimum, its restored size), but never more
// than the screen's work area leaves (less a window manager's frame), so a
// scaled display (200 % on a small screen) still shows the whole window.
QSize SizeOnScreen(QSize wanted, const QWidget* window);

// After a window was re-created (its stay-on-top flag changed), puts its
// frame back at frameTopLeft once the window manager has framed it again: a
// manager may frame the new window elsewhere (openbox lifts it by its title
// bar), and every menu opened under a tool button would move with it.
void RestoreFramePosition(QWidget* window, QPoint frameTopLeft);

// Makes a shown window maximized. A window holding the browser view loses a
// maximized state asked for before it is first shown, so this is called
// after the show. Where no window manager acts on the state, the window
// takes the screen's work area itself.
void ShowMaximizedAfterShow(QWidget* window);

}  // namespace silvar::ui
