/*
 * Widens the X11 root window id to 64 bits once both platform checks pass.
 */
#include "desktopwindow.h"

#include <QGuiApplication>
#include <QX11Info>

quint64 desktopWindowId()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QX11Info::isPlatformX11()) {
        return 0;
    }
    return static_cast<quint64>(QX11Info::appRootWindow());
}
