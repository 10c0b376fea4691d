#pragma once

#include <QSharedPointer>

#include <cstdint>
#include <functional>

class QAgoraSDKSignal;
class TmSettingsModel;
class VideoObserverRegistry;

// What the render views need of the application object: the frame dispatch,
// the engine bridge, the live settings and the server clock. The application
// sets them at start-up; tests set their own. Each may be absent, and the views
// then leave out what depends on it. GUI thread only.
class RenderContext
{
public:
    static void setObserverRegistry(VideoObserverRegistry *registry);
    static VideoObserverRegistry *observerRegistry();

    static void setAgoraSDKSignal(QAgoraSDKSignal *bridge);
    static QAgoraSDKSignal *agoraSDKSignal();

    static void setSettingsModel(QSharedPointer<TmSettingsModel> settings);
    static QSharedPointer<TmSettingsModel> settingsModel();

    // Server time in seconds. Without a clock: the client's server time when a
    // client is registered, else the system time.
    static void setClock(std::function<int64_t()> clock);
    static int64_t currentTimestamp();

    // Whether hardware views may use OpenGL; probed once unless forced.
    static void forceOpenGLAvailable(int available); // -1 probes again
    static bool openGLAvailable();
};
