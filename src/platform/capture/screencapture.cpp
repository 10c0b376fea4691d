/*
 * Plain functions that pass each call on to the one ScreenCaptureEngine, which holds the state and
 * does its own locking. Only raw arguments are handled here: a C string becomes a QString, int
 * flags become bool, and a pointer with a count becomes a list once it is known to be readable.
 * Checks of ranges and of a missing init stay in the engine, whose result codes are returned
 * unchanged.
 */
#include "screencapture.h"

#include "screencaptureengine.h"

#include <QString>
#include <QVector>

int zade_screencapture_init()
{
    return ScreenCaptureEngine::instance().init();
}

void zade_screencapture_uninit()
{
    ScreenCaptureEngine::instance().uninit();
}

void zade_screencapture_set_capture_error_callback(ZadeCaptureErrorCallback callback,
                                                   void *userData)
{
    ScreenCaptureEngine::instance().setErrorCallback(callback, userData);
}

void zade_screencapture_set_captured_frame_callback(ZadeCapturedFrameCallback callback,
                                                    void *userData)
{
    ScreenCaptureEngine::instance().setFrameCallback(callback, userData);
}

void zade_screencapture_set_captured_window_status_callback(
    ZadeCapturedWindowStatusCallback callback, void *userData)
{
    ScreenCaptureEngine::instance().setWindowStatusCallback(callback, userData);
}

int zade_screencapture_set_capture_video_pixel_format(int format)
{
    return ScreenCaptureEngine::instance().setPixelFormat(format);
}

int zade_screencapture_set_fps(int fps)
{
    return ScreenCaptureEngine::instance().setFps(fps);
}

int zade_screencapture_enable_click_animation(int enable)
{
    return ScreenCaptureEngine::instance().enableClickAnimation(enable != 0);
}

int zade_screencapture_set_target_screen(const char *screenName)
{
    // Checked before the engine is asked, so a null name gives INVALID_ARGUMENT even when init has
    // not run.
    if (!screenName) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    return ScreenCaptureEngine::instance().setTargetScreen(QString::fromUtf8(screenName));
}

int zade_screencapture_set_target_window(ZadeWindowHandle window)
{
    return ScreenCaptureEngine::instance().setTargetWindow(window);
}

int zade_screencapture_set_target_window_mode(int mode)
{
    return ScreenCaptureEngine::instance().setWindowMode(mode);
}

int zade_screencapture_set_excluded_windows(const ZadeWindowHandle *windows, int count, int append)
{
    // Count 0 with a null pointer is accepted: with append 0 it empties the engine's list, with
    // append 1 it changes nothing.
    if (count < 0 || (count > 0 && !windows)) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    QVector<ZadeWindowHandle> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(windows[i]);
    }
    return ScreenCaptureEngine::instance().setExcludedWindows(list, append != 0);
}

int zade_screencapture_start_capture()
{
    return ScreenCaptureEngine::instance().start();
}

int zade_screencapture_stop_capture()
{
    return ScreenCaptureEngine::instance().stop();
}
