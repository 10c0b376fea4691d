#include "screencapturecontroller.h"

#include "screencapturesettings.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// The share helper joins the media channel under the own id plus this.
constexpr uint32_t kShareUidOffset = 1000;

TmStreamInfo makeShareStream(uint32_t uid)
{
    TmStreamInfo info;
    info.peerid = uid;
    info.streamId = QStringLiteral("s-windows-screenshare-%1").arg(quint64(uid) + kShareUidOffset);
    info.streamType = TmStreamInfo::kScreenShareStream;
    info.paused = false;
    return info;
}

} // namespace

ScreenCaptureController::ScreenCaptureController(QObject *parent)
    : IShareCapture(parent)
    , m_settings(new ScreenCaptureSettings(this))
{
    qRegisterMetaType<TmStreamInfo>("TmStreamInfo");
    qRegisterMetaType<ShareStyle>("ShareStyle");

    connect(m_settings, &ScreenCaptureSettings::recordRequested, this,
            &ScreenCaptureController::onUiRecordRequested);
    connect(m_settings, &ScreenCaptureSettings::shareRequested, this,
            &ScreenCaptureController::onUiShareRequested);
    connect(m_settings, &ScreenCaptureSettings::pushRequested, this,
            &ScreenCaptureController::onUiPushRequested);
    connect(m_settings, &ScreenCaptureSettings::shareStateChanged, this,
            &IShareCapture::shareStateChanged);
}

int ScreenCaptureController::shareState() const
{
    return m_settings->shareState();
}

ScreenCaptureController::~ScreenCaptureController()
{
    if (m_sharedMemory.isAttached()) {
        m_sharedMemory.detach();
    }
}

void ScreenCaptureController::setAppHooks(const AppHooks &hooks)
{
    m_hooks = hooks;
}

void ScreenCaptureController::setRoom(const QString &roomId, uint32_t uid)
{
    m_roomId = roomId;
    m_uid = uid;
    QMutexLocker locker(&m_streamMutex);
    m_shareStream = makeShareStream(uid);
}

void ScreenCaptureController::setWindows(quint64 videoArea, quint64 meetingWindow)
{
    m_videoAreaWindow = videoArea;
    m_meetingWindow = meetingWindow;
}

void ScreenCaptureController::setShareTarget(int type, const QString &id, int shareStyle)
{
    m_targetType = type;
    m_targetId = id;
    {
        QMutexLocker locker(&m_streamMutex);
        m_shareStyle = ShareStyle(shareStyle);
    }
    startProcess();
}

void ScreenCaptureController::toggleShare()
{
    onUiShareRequested(m_settings->shareState());
}

void ScreenCaptureController::retranslate(int language)
{
    m_settings->retranslate(language);
}

uint32_t ScreenCaptureController::shareUid() const
{
    QMutexLocker locker(&m_streamMutex);
    return m_shareStream.peerid + kShareUidOffset;
}

TmStreamInfo ScreenCaptureController::shareStreamInfo() const
{
    QMutexLocker locker(&m_streamMutex);
    return m_shareStream;
}

QString ScreenCaptureController::shareStreamId() const
{
    QMutexLocker locker(&m_streamMutex);
    return m_shareStream.streamId;
}

ShareStyle ScreenCaptureController::shareStyle() const
{
    QMutexLocker locker(&m_streamMutex);
    return m_shareStyle;
}

void ScreenCaptureController::onSelectRoomSpeaker()
{
    if (m_hooks.showSpeakerPicker) {
        m_hooks.showSpeakerPicker();
    }
}

void ScreenCaptureController::onPreShareFinish()
{
    if (m_hooks.showTargetPicker) {
        m_hooks.showTargetPicker();
    }
}

quint64 ScreenCaptureController::captureWindow() const
{
    // A screen target's name converts to 0, which the application takes for the desktop.
    return m_running ? m_targetId.toULongLong() : m_videoAreaWindow;
}

void ScreenCaptureController::onUiRecordRequested(int curState)
{
    if (curState == 0) {
        if (m_hooks.startRecord) {
            m_hooks.startRecord(captureWindow());
        }
        m_settings->setRecordState(1);
    } else if (curState == 1) {
        m_settings->setRecordState(0);
        if (m_hooks.stopRecord) {
            m_hooks.stopRecord();
        }
    }
}

void ScreenCaptureController::onUiShareRequested(int curState)
{
    if (curState == ScreenCaptureSettings::kShareIdle) {
        emit preShare();
        return;
    }
    stopProcess();
    m_settings->setShareState(ScreenCaptureSettings::kShareIdle);
}

void ScreenCaptureController::onUiPushRequested(int curState)
{
    if (curState == 0) {
        if (m_hooks.startLive) {
            m_hooks.startLive(captureWindow());
        }
        m_settings->setPushState(1);
    } else if (curState == 1) {
        m_settings->setPushState(0);
        if (m_hooks.stopLive) {
            m_hooks.stopLive();
        }
    }
}

bool ScreenCaptureController::startProcess()
{
    // The share helper program is started here once it exists; until then
    // only the recording follows the chosen target.
    if (m_running) {
        emit m_settings->shareStateChanged();
        return false;
    }
    m_stopping = false;
    m_running = true;
    if (m_hooks.switchCaptureWindow) {
        m_hooks.switchCaptureWindow(m_targetId.toULongLong());
    }
    return true;
}

bool ScreenCaptureController::stopProcess()
{
    if (m_stopping) {
        return true;
    }
    m_stopping = true;
    m_running = false;
    if (m_hooks.switchCaptureWindow) {
        m_hooks.switchCaptureWindow(m_videoAreaWindow);
    }
    return true;
}
