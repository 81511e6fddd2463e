#pragma once
// The main window's first placement: maximized, as the start-up asks.
class QWidget;

namespace silvar::ui {

// Whether a window manager acts on window states on this display (a
// compositor does; a bare X server or the offscreen platform does not).
bool WindowManagerRunning();

// Makes a shown window maximized. A window holding the browser view loses a
// maximized state asked for before it is first shown, so this is called
// after the show. Where no window manager acts on the state, the window
// takes the screen's work area itself.
void ShowMaximizedAfterShow(QWidget* window);

}  // namespace silvar::ui
