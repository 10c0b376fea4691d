/*
 * Answers from an atomic override while that is 0 or more, and otherwise asks Qt again on each
 * call, since nothing is cached here.
 */
#include "compositing.h"

#include <QGuiApplication>
#include <QX11Info>

#include <atomic>

namespace {
std::atomic<int> g_forced{-1};
} // namespace

bool translucentWindowsSupported()
{
    const int forced = g_forced.load();
    if (forced >= 0) {
        return forced != 0;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QX11Info::isPlatformX11()) {
        return QX11Info::isCompositingManagerRunning();
    }
    return true;
}

void setTranslucentWindowsSupportedForTest(int forced)
{
    g_forced.store(forced);
}
