#include "captureplatform.h"

#include <QCoreApplication>
#include <QGuiApplication>

CaptureSource captureSourceFor(const QString &platformName)
{
    if (platformName == QLatin1String("xcb")) {
        return CaptureSource::X11;
    }
    // A share of a test picture where the user expects the screen would tell
    // the others something false: the synthetic picture is for the tests alone.
    if (platformName == QLatin1String("offscreen")) {
        return CaptureSource::Synthetic;
    }
    return CaptureSource::None;
}

CaptureSource currentCaptureSource()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return CaptureSource::None;
    }
    return captureSourceFor(QGuiApplication::platformName());
}
