#pragma once

// Stands in for the window thumbnails of the outside screen-capture library:
// the list of what can be shared (the desktop and the top-level windows), live
// previews of windows drawn into a window of the caller, and notices when a
// window appears, goes away or changes its title or icon.
//
// What it does: lists the primary screen as the desktop entry ("Desktop----"
// followed by the screen's name) and, on the xcb platform, the window
// manager's client windows (_NET_CLIENT_LIST; without a window manager the
// mapped top-level windows), titled from _NET_WM_NAME and with the icon from
// _NET_WM_ICON; this program's own windows are left out. A registered preview
// is an overlay inside the destination window (one of this program's windows)
// over the destination rectangle, clipped to the clip rectangle, repainted from
// a grab of the source window every kPreviewRefreshMs and passing mouse input
// through. While a status callback is set the window list is polled and every
// change is reported on a thread of its own, one callback at a time. Under
// the offscreen platform only the desktop is listed, plus the windows a test
// adds through WindowThumbnailEngine (their previews are synthetic pictures).
// What it does not do: list windows of other screens or of other X servers,
// preview a window that is covered (X11 grabs what is on the screen) or
// minimised, or bring a window forward on another desktop.
//
// Threads: call everything from the GUI thread, except the callback
// registration, which may come from any thread. Once
// zade_windowthumbnail_reg_window_status_change_notify has returned, no
// callback of the earlier registration runs any more.

#include "screencapture.h"

#include <cstdint>

// Pixels of the window's coordinate system; right = left + width, bottom = top + height.
struct ZadeThumbnailRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// width x height 32-bit ARGB values, not premultiplied, rows tightly packed.
struct ZadeThumbnailPicture
{
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t *pixels = nullptr;
};

constexpr int kZadeThumbnailTitleSize = 256;

// One candidate. The pictures belong to the library: those of
// zade_windowthumbnail_find_windows live until zade_windowthumbnail_free_windows,
// those handed to the status callback for the call only.
struct ZadeThumbnailWindow
{
    int32_t thumbnailId = 0;
    ZadeWindowHandle window = 0;          // 0 (offscreen) or the root window for the desktop
    char title[kZadeThumbnailTitleSize]{}; // UTF-8, zero-terminated, cut at a character boundary
    const ZadeThumbnailPicture *icon = nullptr;
    const ZadeThumbnailPicture *preview = nullptr;
    uint8_t isScreen = 0; // non-zero: the desktop entry
};

enum ZadeThumbnailWindowStatus {
    ZADE_THUMBNAIL_WINDOW_ADDED = 1,
    ZADE_THUMBNAIL_WINDOW_CLOSED = 2,
    ZADE_THUMBNAIL_WINDOW_HIDDEN = 3, // unmapped or minimised: no longer listed
    ZADE_THUMBNAIL_WINDOW_TITLE_CHANGED = 4,
    ZADE_THUMBNAIL_WINDOW_PICTURES_CHANGED = 5, // a new icon; the entry carries icon and preview
};

// status: a ZadeThumbnailWindowStatus; window: the candidate it is about.
using ZadeThumbnailStatusCallback = void (*)(int status, const ZadeThumbnailWindow *window,
                                             void *userData);

// The desktop entry first, then the windows; *count is set. Never null.
ZadeThumbnailWindow *zade_windowthumbnail_find_windows(int *count);
void zade_windowthumbnail_free_windows(ZadeThumbnailWindow *windows, int count);

// Draws the live preview of the candidate into the destination window (one of
// this program's windows) over destRect, clipped to clipRect. False when the
// destination or the candidate is unknown, or the candidate is the desktop.
bool zade_windowthumbnail_register(ZadeWindowHandle destination, int thumbnailId,
                                   const ZadeThumbnailRect *destRect,
                                   const ZadeThumbnailRect *clipRect);
// Moves or clips a registered preview; false when it is not registered.
bool zade_windowthumbnail_update(int thumbnailId, const ZadeThumbnailRect *destRect,
                                 const ZadeThumbnailRect *clipRect);
void zade_windowthumbnail_unregister(int thumbnailId);

// One callback for the whole process; (null, null) clears it.
void zade_windowthumbnail_reg_window_status_change_notify(ZadeThumbnailStatusCallback callback,
                                                          void *userData);

// show 1: maps and raises the window and asks the window manager to activate
// it; 0 leaves it. ZADE_CAPTURE_OK, or an error for a window it cannot reach.
int zade_windowthumbnail_show_source_window(ZadeWindowHandle window, int show);
