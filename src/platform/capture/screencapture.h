#pragma once

// Stands in for the outside screen-capture library: the calls the share helper
// makes to capture a screen or a window. What it does: grabs the chosen screen
// or X11 window through QScreen::grabWindow at the frame rate asked, converts
// it to the pixel format asked, and hands each frame to the frame callback on
// its own capture thread; windows asked to be excluded are painted over
// (X11 without a compositor cannot leave a window out of a grab), and while a
// mouse button is down the click animation draws a ring at the pointer.
// Under the offscreen platform of the tests it produces a synthetic moving
// picture instead (a screen in its size, a window at 1280 x 720); on any other
// platform nothing can be grabbed and starting a capture fails with
// ZADE_CAPTURE_ERROR_NOT_SUPPORTED (see captureplatform.h).
// What it does not do: draw the mouse cursor, capture a window hidden behind
// others (a window grab returns the screen's pixels on X11), or record sound.
//
// Every call may come from any thread. Callbacks run on the capture thread:
// once zade_screencapture_stop_capture has returned no frame of the stopped
// capture is handed over, and once zade_screencapture_uninit has returned no
// callback runs at all. Uninit is refused from inside a callback; stop called
// there does not wait. The grab itself runs on the GUI thread, which owns the
// screens (see ScreenCaptureEngine). The window thumbnails
// (zade_windowthumbnail_*) are in windowthumbnail.h.

#include <cstdint>

// X11 window ids, written as unsigned decimal wherever they travel as text.
using ZadeWindowHandle = uint64_t;

enum ZadeCaptureResult {
    ZADE_CAPTURE_OK = 0,
    ZADE_CAPTURE_ERROR_NOT_INITIALIZED = -1,
    ZADE_CAPTURE_ERROR_INVALID_ARGUMENT = -2,
    ZADE_CAPTURE_ERROR_NO_TARGET = -3,
    ZADE_CAPTURE_ERROR_TARGET_NOT_FOUND = -4,
    ZADE_CAPTURE_ERROR_GRAB_FAILED = -5,
    ZADE_CAPTURE_ERROR_NOT_SUPPORTED = -6, // this display cannot be grabbed
};

enum ZadePixelFormat {
    ZADE_PIXEL_FORMAT_I420 = 1, // planar Y, U, V; stride is the Y plane's
    ZADE_PIXEL_FORMAT_RGBA = 2, // bytes R, G, B, A
    ZADE_PIXEL_FORMAT_BGRA = 4, // bytes B, G, R, A (32-bit BGRA)
};

enum ZadeWindowMode {
    ZADE_WINDOW_MODE_CLIENT = 0, // the window's own area
    ZADE_WINDOW_MODE_FRAME = 1,  // with the frame the window manager put around it
};

enum ZadeWindowStatus {
    ZADE_WINDOW_STATUS_NORMAL = 0,
    ZADE_WINDOW_STATUS_HIDDEN = 1, // minimised or unmapped: no frames until it shows again
    ZADE_WINDOW_STATUS_CLOSED = 2, // gone: no more frames of it
};

struct ZadeFrameFormat
{
    int pixelFormat = ZADE_PIXEL_FORMAT_BGRA;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row (of the Y plane for I420)
};

// error: a ZadeCaptureResult.
using ZadeCaptureErrorCallback = void (*)(int error, void *userData);
// data holds size bytes in the given format; referenceTime / timeScale is the
// capture time in seconds of a monotonic clock.
using ZadeCapturedFrameCallback
    = void (*)(const uint8_t *data, int size, const ZadeFrameFormat *format, int64_t referenceTime,
               int64_t timeScale, void *userData);
// status: a ZadeWindowStatus, reported when it changes while a window is captured.
using ZadeCapturedWindowStatusCallback
    = void (*)(ZadeWindowHandle window, int status, void *userData);

// Starts the capture thread. Calling it again while initialised does nothing.
// Needs a QGuiApplication (grabs run on its thread); fails without one.
int zade_screencapture_init();
// Stops capturing and the capture thread, and forgets every setting.
void zade_screencapture_uninit();

void zade_screencapture_set_capture_error_callback(ZadeCaptureErrorCallback callback,
                                                   void *userData);
void zade_screencapture_set_captured_frame_callback(ZadeCapturedFrameCallback callback,
                                                    void *userData);
void zade_screencapture_set_captured_window_status_callback(
    ZadeCapturedWindowStatusCallback callback, void *userData);

int zade_screencapture_set_capture_video_pixel_format(int format);
// 1 to 60 frames per second; 15 until set.
int zade_screencapture_set_fps(int fps);
int zade_screencapture_enable_click_animation(int enable);

// The screen whose QScreen::name() is the given UTF-8 text. Replaces a window target.
int zade_screencapture_set_target_screen(const char *screenName);
// A window; 0 is no window and is refused. Replaces a screen target.
int zade_screencapture_set_target_window(ZadeWindowHandle window);
int zade_screencapture_set_target_window_mode(int mode);
// Windows to leave out of the picture; append 0 replaces the list, 1 adds to it.
int zade_screencapture_set_excluded_windows(const ZadeWindowHandle *windows, int count, int append);

// Starts (or restarts, on the current target) capturing; the target must be set.
int zade_screencapture_start_capture();
int zade_screencapture_stop_capture();
