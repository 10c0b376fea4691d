#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>

// What the capture and the share helper ask of the X11 window system, over
// Qt's own xcb connection. Every call answers "nothing" (0, false, an empty
// text or rectangle) when the platform is not xcb or the window is gone.
// Call from the GUI thread.
class X11Windows
{
public:
    enum class State { Gone, Hidden, Viewable };

    static bool available();
    static uint32_t rootWindow();

    static State state(uint64_t window);
    // The window's rectangle in root (screen) coordinates.
    static QRect geometry(uint64_t window);
    // The outermost ancestor below the root: the window manager's frame around
    // a top-level window, or the window itself when it has none.
    static uint64_t frameWindow(uint64_t window);
    // Where the pointer is on the root window, and whether a button is down.
    static bool pointer(QPoint *position, bool *buttonDown);

    // The window manager's active window (_NET_ACTIVE_WINDOW), 0 if none.
    static uint64_t activeWindow();
    // _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
    static bool isFullScreen(uint64_t window);
    // _NET_WM_NAME, or WM_NAME when that is missing.
    static QString title(uint64_t window);
    // The class part of WM_CLASS.
    static QString className(uint64_t window);
    // _NET_WM_PID, 0 if not set.
    static qint64 processId(uint64_t window);
    // Adds (or takes away) property-change events of the window to those this
    // program receives, keeping the rest of its event mask.
    static void watchProperties(uint64_t window, bool on);
    // The atom of a name, 0 if the server has none.
    static uint32_t atom(const char *name);

    // The window manager's client windows (_NET_CLIENT_LIST); false when the
    // root has no such list (no window manager runs).
    static bool clientList(QVector<uint64_t> *windows);
    // The root's children that are viewable and not override-redirect, from
    // the bottom of the stack to the top.
    static QVector<uint64_t> mappedTopLevels();
    // The _NET_WM_ICON picture nearest to size (the smallest not below it,
    // else the largest), in Format_ARGB32; null when the window has none.
    static QImage icon(uint64_t window, int size);
    // Maps and raises the window and asks the window manager to activate it.
    static bool activate(uint64_t window);
    // Returns once the X server has carried out every request this program
    // sent before (a round trip): a window unmapped before is off the screen.
    static void sync();
};
