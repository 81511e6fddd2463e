#include "app/window_placement.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace silvar::ui {

namespace {

// The root window's _NET_SUPPORTING_WM_CHECK: set by every window manager
// that follows the desktop conventions.
bool X11WindowManagerRunning(xcb_connection_t* c) {
    if (!c) return false;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
    if (!atom) return false;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!prop) return false;
    const bool present = xcb_get_property_value_length(prop) > 0;
    std::free(prop);
    return present;
}

}  // namespace

bool WindowManagerRunning() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform == QLatin1String("vnc"))
        return false;
    if (platform != QLatin1String("xcb")) return true;  // a Wayland compositor places windows
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && X11WindowManagerRunning(x11->connection());
}

QSize SizeOnScreen(QSize wanted, const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return wanted;
    // Room for a window manager's title bar and borders.
    const QSize frame(16, 40);
    return wanted.boundedTo(screen->availableGeometry().size() - frame);
}

void RestoreFramePosition(QWidget* window, QPoint frameTopLeft) {
    if (window->isMaximized() || window->isFullScreen()) return;
    window->move(frameTopLeft);
    // The manager answers the new window's mapping a little later, and may
    // place it again then: the place is checked while it settles.
    QPointer<QWidget> w(window);
    for (int ms : {30, 100, 250, 500}) {
        QTimer::singleShot(ms, window, [w, frameTopLeft] {
            if (w && w->isVisible() && !w->isMaximized() && w->pos() != frameTopLeft)
                w->move(frameTopLeft);
        });
    }
}

void ShowMaximizedAfterShow(QWidget* window) {
    if (WindowManagerRunning()) {
        window->showMaximized();
        return;
    }
    // Nobody would act on the state: the window fills the work area itself,
    // and keeps the state so that it reports what the user sees.
    if (const QScreen* screen = window->screen()) window->setGeometry(screen->availableGeometry());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

}  // namespace silvar::ui
