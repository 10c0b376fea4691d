#pragma once

#include <QString>

// Where screen pictures come from on a Qt platform.
enum class CaptureSource {
    X11,       // grabs of the X11 screens and windows (xcb)
    Synthetic, // the moving test picture: the offscreen platform of the tests only
    None,      // nothing can be grabbed: no share
};

CaptureSource captureSourceFor(const QString &platformName);
// For the running application (QGuiApplication::platformName()); None without one.
CaptureSource currentCaptureSource();
