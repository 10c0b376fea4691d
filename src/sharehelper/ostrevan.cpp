/*
 * Joins an Agora channel as a video-only broadcaster and feeds it captured screen or window
 * frames. Construction sets up the engine, joins, registers the capture callbacks and only then
 * starts the command thread and the full-screen watcher. A frame that passes the checks in
 * onCapturedFrame() goes through onFrameSize(), which refits the encoder when the size changed,
 * and on to onFrame(), which pushes it. Stopping leaves the channel, and the engine's leave event
 * closes and thereby deletes the widget. A mutex guards the target and the last frame size; the
 * stop flag is atomic.
 */
#include "ostrevan.h"

#include "screenshare/sharecommand.h"

#include "base/paths.h"
#include "config/clientsettings.h"
#include "platform/capture/screencapture.h"
#include "platform/liveroom/liveroom.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMutexLocker>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>

using namespace agora;
using namespace agora::rtc;

Ostrevan::Ostrevan(const QString &key, const QString &channel, uint uid, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_channel(channel)
    , m_uid(uid)
{
    qDebug() << "Ostrevan";
    winId();
    // Closing deletes the object, so it has to be created on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QCoreApplication::arguments().join(QLatin1Char(' ')), this));

    connect(this, &Ostrevan::joinedChannel, this, &Ostrevan::joined);
    // The signal is emitted on an engine thread, so the connection is queued and close() runs on
    // the GUI thread.
    connect(this, &Ostrevan::leavingChannel, this, &QWidget::close);

    initAgoraMedia();

    // Started after initAgoraMedia(), so a command finds the engine pointers already set. When the
    // thread ends, the share stops with it.
    m_workThread = new WorkThread(m_key, m_uid, this);
    connect(m_workThread, &QThread::finished, this, &Ostrevan::stopShare);
    m_workThread->start(QThread::InheritPriority);

    // The shell's application bar, through which the full-screen notice comes,
    // has no X11 form; the watcher follows the window manager instead.
    m_fullScreen = new FullScreenWatcher(this);
    connect(m_fullScreen, &FullScreenWatcher::fullScreenOpened, this,
            &Ostrevan::onFullScreenOpened);
    connect(m_fullScreen, &FullScreenWatcher::fullScreenClosed, this,
            &Ostrevan::onFullScreenClosed);
}

Ostrevan::~Ostrevan()
{
    qDebug() << "~Ostrevan";
    // Ended before the engine goes, so that no command reaches a torn-down window.
    delete m_workThread;
    m_workThread = nullptr;
    qDebug() << "uninitAgoraMedia";
    // Capture is shut down before the engine its frames are pushed into is released.
    zade_screencapture_uninit();
    // This interface was obtained from m_engine, so it is released first.
    if (m_mediaEngine) {
        m_mediaEngine->release();
        m_mediaEngine = nullptr;
    }
    if (m_engine) {
        m_engine->disableVideo();
        m_engine->stopPreview();
        m_engine->release(false);
        m_engine = nullptr;
    }
}

void Ostrevan::setTarget(int type, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    m_targetType = type;
    m_targetId = id;
}

int Ostrevan::targetType() const
{
    QMutexLocker lock(&m_mutex);
    return m_targetType;
}

QString Ostrevan::targetId() const
{
    QMutexLocker lock(&m_mutex);
    return m_targetId;
}

QSize Ostrevan::lastFrameSize() const
{
    QMutexLocker lock(&m_mutex);
    return QSize(m_lastWidth, m_lastHeight);
}

// Scales only when the height reaches 1080: 2560 x 1600 is fitted to 1728 x 1080, while 2560 x
// 1000 stays as it is.
QSize Ostrevan::encoderSize(int width, int height)
{
    const bool wide = width >= kMaxEncoderWidth;
    const bool high = height >= kMaxEncoderHeight;
    QSize size(width, height);
    if (wide && high) {
        size = size.scaled(kMaxEncoderWidth, kMaxEncoderHeight, Qt::KeepAspectRatio);
    } else if (high) {
        // Keeps the proportions at 1080 lines: 1200 x 1600 gives 1200 * 1080 / 1600 = 810 columns.
        const float fitted = float(width) * float(kMaxEncoderHeight) / float(height);
        size = QSize(int(fitted), kMaxEncoderHeight);
    }
    // A narrow, high window fits into fewer than one column; the encoder takes
    // no empty picture.
    return size.expandedTo(QSize(kMinEncoderSide, kMinEncoderSide));
}

QString Ostrevan::screenHolding(const QRect &rect, const QString &primary,
                                const ScreenList &screens)
{
    QString name = primary;
    for (const auto &screen : screens) {
        // An equal rectangle counts as contained, so a window that exactly covers a screen matches
        // it. One that sticks out by a single pixel does not, and the primary screen's name is
        // kept.
        if (screen.second.contains(rect)) {
            name = screen.first;
        }
    }
    return name;
}

// Configures everything the channel depends on before joinChannel(), and registers the capture
// callbacks last, when m_mediaEngine is already there to take frames.
void Ostrevan::initAgoraMedia()
{
    qDebug() << "initAgoraMedia";
    if (!m_engine) {
        m_engine = createAgoraRtcEngine();
        qDebug() << "createAgoraRtcEngine done";
    }
    if (m_engine) {
        int build = 0;
        qDebug() << m_engine->getVersion(&build);

        // The same account as the client's engine, from the client settings file.
        m_appId = ClientSettings::load().rtcAppId.toUtf8();
        RtcEngineContext context;
        context.eventHandler = this;
        // The context holds a bare pointer, so the bytes are kept in the member m_appId rather
        // than in a temporary.
        context.appId = m_appId.constData();
        context.context = nullptr;
        context.areaCode = 0xFFFFFFFFu;
        m_engine->initialize(context);

        m_engine->enableVideo();
        m_engine->disableAudio();
        // The helper publishes only its external source: no camera preview.
        m_engine->stopPreview();

        m_engine->setChannelProfile(CHANNEL_PROFILE_LIVE_BROADCASTING);
        m_engine->setClientRole(CLIENT_ROLE_BROADCASTER);
        qDebug() << "setClientRole done";

        // Bounded as the client's engine log: a share may run for hours.
        const QString engineLog = logPath() + QLatin1String(kEngineLogName);
        m_engine->setLogFileSize(kEngineLogSizeKb);
        m_engine->setLogFile(engineLog.toUtf8().constData());
        qDebug() << "setLogFile done";

        void *media = nullptr;
        // If this fails, m_mediaEngine stays null and onFrame() drops every frame.
        if (m_engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &media) == 0 && media) {
            m_mediaEngine = static_cast<media::IMediaEngine *>(media);
            m_mediaEngine->setExternalVideoSource(true, false);
        }
        qDebug() << "setExternalVideoSource done";

        void *parameterInterface = nullptr;
        IRtcEngineParameter *parameters = nullptr;
        if (m_engine->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &parameterInterface) == 0) {
            parameters = static_cast<IRtcEngineParameter *>(parameterInterface);
        }
        // This value is what the log shows when there was no parameter interface to ask.
        int interop = -ERR_NOT_INITIALIZED;
        if (parameters) {
            char buffer[kParameterBufferSize];
            std::snprintf(buffer, sizeof(buffer), kInteropTemplate, "true", "true");
            interop = parameters->setParameters(buffer);
            // Nothing of the other participants is wanted here.
            parameters->setBool("rtc.audio.mute_peers", true);
            parameters->setBool("rtc.video.mute_peers", true);
        }
        qDebug() << "h264 interop" << interop;

        // Starts at 1920 x 1080, the initial values of the last frame size. No lock is needed
        // here, as neither the capture callbacks nor the command thread exist yet.
        setEncoder(encoderSize(m_lastWidth, m_lastHeight));

        m_engine->enableDualStreamMode(false);
        qDebug() << "enableDualStreamMode done";

        // Success is reported later, through onJoinChannelSuccess().
        m_engine->joinChannel(nullptr, m_channel.toUtf8().constData(), nullptr, m_uid);
        qDebug() << "joinChannel done";

        if (parameters) {
            parameters->release();
        }
    }
    qDebug() << "getLogPath done";
    liveroom::SetUseTestEnv(true);
    qDebug() << "InitSDK done";

    zade_screencapture_set_capture_error_callback(&Ostrevan::onCaptureError, this);
    zade_screencapture_set_captured_frame_callback(&Ostrevan::onCapturedFrame, this);
    zade_screencapture_set_captured_window_status_callback(&Ostrevan::onCapturedWindowStatus, this);
    zade_screencapture_init();
    qDebug() << "zade_screencapture_init done";
    // onCapturedFrame() drops frames in any other pixel format.
    zade_screencapture_set_capture_video_pixel_format(ZADE_PIXEL_FORMAT_BGRA);
    qDebug() << "initAgoraMedia done";
}

void Ostrevan::setEncoder(const QSize &size)
{
    if (!m_engine) {
        return;
    }
    VideoEncoderConfiguration config;
    config.dimensions.width = size.width();
    config.dimensions.height = size.height();
    config.frameRate = kEncoderFps;
    config.minFrameRate = -1;
    config.bitrate = 0;
    config.minBitrate = kMinBitrate;
    config.orientationMode = 0;
    config.degradationPreference = 0;
    config.mirrorMode = 0;
    m_engine->setVideoEncoderConfiguration(config);
}

void Ostrevan::joined()
{
    qDebug() << "joined";
}

// Also called while a capture is running, to switch its target. It does not record the target;
// that is left to setTarget(), which lets the full-screen handlers switch for a while and come
// back.
void Ostrevan::startShare(uint32_t type, const QString &device)
{
    qDebug() << "startShare" << type << device;
    zade_screencapture_set_fps(kCaptureFps);
    zade_screencapture_enable_click_animation(1);
    if (type == uint32_t(ShareCommand::kTargetWindow)) {
        quint64 window = 0;
        // An unreadable id returns before the target is touched or the capture started.
        if (!parseWindowId(device, &window)) {
            // Never the whole desktop in place of a window that cannot be named.
            qWarning() << "startShare: not a window id:" << device;
            return;
        }
        zade_screencapture_set_target_window(window);
        zade_screencapture_set_target_window_mode(ZADE_WINDOW_MODE_FRAME);
    } else if (type == uint32_t(ShareCommand::kTargetScreen)) {
        zade_screencapture_set_target_screen(device.toUtf8().constData());
    }
    const int result = zade_screencapture_start_capture();
    if (result != ZADE_CAPTURE_OK) {
        qWarning() << "startShare: capture not started" << result;
    }
    m_capturing = true;
}

void Ostrevan::stopShare()
{
    qDebug() << "stopShare";
    // Several paths lead here: a stop command, the end of the command thread and a termination
    // signal. Only the first caller gets past this line, so the channel is left once. Nothing sets
    // the flag back, so a stopped object stays stopped.
    if (m_stopped.exchange(true)) {
        return;
    }
    m_capturing = false;
    // The flag is already set, so a frame still under way is dropped in onFrame().
    zade_screencapture_stop_capture();
    if (m_engine) {
        // The leave event that follows is what closes the window.
        m_engine->leaveChannel();
    }
}

void Ostrevan::onStop()
{
    stopShare();
}

void Ostrevan::onFrame(media::ExternalVideoFrame *frame)
{
    if (m_stopped.load() || !m_mediaEngine) {
        return;
    }
    m_mediaEngine->pushVideoFrame(frame);
}

void Ostrevan::onFrameSize(int width, int height)
{
    {
        // The inner block releases the mutex before setEncoder() calls into the engine. A first
        // frame of 1920 x 1080 equals the starting values and returns here, which is right because
        // initAgoraMedia() has set the encoder for that size.
        QMutexLocker lock(&m_mutex);
        if (width == m_lastWidth && height == m_lastHeight) {
            return;
        }
        m_lastWidth = width;
        m_lastHeight = height;
    }
    setEncoder(encoderSize(width, height));
}

void Ostrevan::onShareTarget(int type, const QString &id)
{
    // Recorded first, since the full-screen handlers decide by the recorded target.
    setTarget(type, id);
    startShare(uint32_t(type), id);
}

void Ostrevan::onExcludedWindows(const QStringList &ids)
{
    qDebug() << "onExcludedWindows" << ids;
    for (const QString &id : ids) {
        quint64 window = 0;
        // A malformed id is skipped alone; the ids after it are still handled.
        if (!parseWindowId(id, &window)) {
            qWarning() << "onExcludedWindows: not a window id:" << id;
            continue;
        }
        const ZadeWindowHandle handle = window;
        zade_screencapture_set_excluded_windows(&handle, 1, 1);
    }
}

void Ostrevan::onError(int err, const char *msg)
{
    qWarning() << "onError" << err << (msg ? msg : "");
}

void Ostrevan::onJoinChannelSuccess(const char *channel, unsigned int uid, int elapsed)
{
    Q_UNUSED(elapsed)
    qDebug() << "onJoinChannelSuccess" << (channel ? channel : "") << uid;
    emit joinedChannel();
}

void Ostrevan::onLeaveChannel(const RtcStats &stats)
{
    Q_UNUSED(stats)
    qDebug() << "onLeaveChannel";
    emit leavingChannel();
}

// A static function, as the capture library takes a plain function pointer; the object comes back
// through userData.
void Ostrevan::onCapturedFrame(const uint8_t *data, int size, const ZadeFrameFormat *format,
                               int64_t referenceTime, int64_t timeScale, void *userData)
{
    Q_UNUSED(referenceTime)
    Q_UNUSED(timeScale)
    auto *self = static_cast<Ostrevan *>(userData);
    // The buffer has to hold every row: 1920 x 1080 with a stride of 7680 needs 8294400 bytes. The
    // product is taken in 64 bits so that large values cannot overflow and pass the test.
    if (!self || !data || !format || format->pixelFormat != ZADE_PIXEL_FORMAT_BGRA
        || format->width <= 0 || format->height <= 0 || format->stride < format->width * 4
        || qint64(format->stride) * format->height > size) {
        return;
    }
    // One copy per frame, handed on and freed right after the push.
    QByteArray copy(reinterpret_cast<const char *>(data), size);
    // Comes before the push, so the encoder is already set for the new size when its first frame
    // arrives.
    self->onFrameSize(format->width, format->height);
    media::ExternalVideoFrame frame;
    frame.type = media::ExternalVideoFrame::VIDEO_BUFFER_RAW_DATA;
    frame.format = media::ExternalVideoFrame::VIDEO_PIXEL_BGRA;
    frame.buffer = copy.data();
    // Bytes become pixels, at 4 bytes each: 7680 gives 1920, and a padded row of 7744 gives 1936.
    frame.stride = format->stride / 4;
    frame.height = format->height;
    frame.rotation = 0;
    // Wall-clock milliseconds are used in place of the capture's own reference time.
    frame.timestamp = QDateTime::currentMSecsSinceEpoch();
    self->onFrame(&frame);
}

void Ostrevan::onCaptureError(int error, void *userData)
{
    Q_UNUSED(userData)
    qWarning() << "capture error" << error;
}

void Ostrevan::onCapturedWindowStatus(uint64_t window, int status, void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "OnCaptureWindowChange" << window << status;
}

void Ostrevan::onFullScreenOpened(const FullScreenWatcher::Window &window)
{
    qDebug() << "has open full screen!" << window.processId << window.title << window.className;
    // Only a window share is switched; a shared screen stays the target.
    if (targetType() != ShareCommand::kTargetWindow) {
        return;
    }
    ScreenList screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        screens.append({screen->name(), screen->geometry()});
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    const QString name
        = screenHolding(window.geometry, primary ? primary->name() : QString(), screens);
    // The recorded target is left as the window, so onFullScreenClosed() can return to it.
    startShare(ShareCommand::kTargetScreen, name);
}

void Ostrevan::onFullScreenClosed()
{
    // The recorded type is still the window's, even while the screen is being captured in its
    // place.
    if (targetType() == ShareCommand::kTargetWindow) {
        startShare(ShareCommand::kTargetWindow, targetId());
    }
    qDebug() << "has exit full screen!";
}
