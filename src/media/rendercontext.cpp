/*
 * Holds process-wide state in file-scope variables behind static accessors, so render views can be
 * built without being handed the application object. Nothing is locked, so one thread must do all
 * the setting and reading. The clock is looked up afresh on each call, while the OpenGL answer is
 * worked out on first demand and then kept.
 */
#include "rendercontext.h"

#include "config/tmsettingsmodel.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "media/videoobserverregistry.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>

namespace {

// Not owned and handed out as it stands: set it to null before the registry is destroyed. The
// bridge below needs no such care, as its QPointer turns null by itself.
VideoObserverRegistry *g_registry = nullptr;
QPointer<QAgoraSDKSignal> g_bridge;
QSharedPointer<TmSettingsModel> g_settings;
std::function<int64_t()> g_clock;
// -1 means not probed yet, 0 unavailable, 1 available.
int g_openGL = -1;

bool probeOpenGL()
{
    // A context needs the application object. openGLAvailable() caches this false too, so ask only
    // once the application exists.
    if (!QGuiApplication::instance()) {
        return false;
    }
    // The offscreen platform has no GL of its own; Qt Quick would fail there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal")) {
        return false;
    }
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    // makeCurrent() needs a surface whose format is compatible with the context.
    surface.setFormat(context.format());
    surface.create();
    const bool current = surface.isValid() && context.makeCurrent(&surface);
    if (current) {
        context.doneCurrent();
    }
    return current;
}

} // namespace

void RenderContext::setObserverRegistry(VideoObserverRegistry *registry)
{
    g_registry = registry;
}

VideoObserverRegistry *RenderContext::observerRegistry()
{
    return g_registry;
}

void RenderContext::setAgoraSDKSignal(QAgoraSDKSignal *bridge)
{
    g_bridge = bridge;
}

QAgoraSDKSignal *RenderContext::agoraSDKSignal()
{
    return g_bridge.data();
}

void RenderContext::setSettingsModel(QSharedPointer<TmSettingsModel> settings)
{
    g_settings = std::move(settings);
}

QSharedPointer<TmSettingsModel> RenderContext::settingsModel()
{
    return g_settings;
}

void RenderContext::setClock(std::function<int64_t()> clock)
{
    g_clock = std::move(clock);
}

int64_t RenderContext::currentTimestamp()
{
    if (g_clock) {
        return g_clock();
    }
    if (IKernel *kernel = getKernel()) {
        if (auto *client = kernel->getInterface<IClient>()) {
            return client->currentTimestamp();
        }
    }
    return QDateTime::currentSecsSinceEpoch();
}

void RenderContext::forceOpenGLAvailable(int available)
{
    g_openGL = available < 0 ? -1 : (available ? 1 : 0);
}

bool RenderContext::openGLAvailable()
{
    if (g_openGL < 0) {
        g_openGL = probeOpenGL() ? 1 : 0;
    }
    return g_openGL == 1;
}
