#include "screencapturecontroller.h"

#include "screencapturesettings.h"
#include "sharecommand.h"
#include "sharemailbox.h"
#include "thumbnailview.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "platform/capture/screencapture.h"
#include "services/imediaservice.h"
#include "widgets/appcontext.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/stoast.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QTimer>

namespace {

TmStreamInfo makeShareStream(uint32_t uid)
{
    TmStreamInfo info;
    info.peerid = uid;
    info.streamId = QStringLiteral("s-windows-screenshare-%1")
                        .arg(quint64(uid) + ScreenCaptureController::kShareUidOffset);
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
    qRegisterMetaType<ZadeWindowHandle>("ZadeWindowHandle");

    // Made once for the controller's life, so that every meeting of the run
    // delivers each request once.
    connect(m_settings, &ScreenCaptureSettings::recordRequested, this,
            &ScreenCaptureController::onUiRecordRequested);
    connect(m_settings, &ScreenCaptureSettings::shareRequested, this,
            &ScreenCaptureController::onUiShareRequested);
    connect(m_settings, &ScreenCaptureSettings::pushRequested, this,
            &ScreenCaptureController::onUiPushRequested);
    connect(m_settings, &ScreenCaptureSettings::resolutionSelectChanged, this,
            &ScreenCaptureController::onUiResolutionSelectChanged);
    connect(m_settings, &ScreenCaptureSettings::bitrateChanged, this,
            &ScreenCaptureController::onUiBitrateChanged);
    connect(m_settings, &ScreenCaptureSettings::framerateChanged, this,
            &ScreenCaptureController::onUiFramerateChanged);
    connect(m_settings, &ScreenCaptureSettings::cursorToggled, this,
            &ScreenCaptureController::onUiCursorToggled);
    connect(m_settings, &ScreenCaptureSettings::clickAnimationToggled, this,
            &ScreenCaptureController::onUiClickAnimationToggled);
    connect(m_settings, &ScreenCaptureSettings::addExcludedWindowRequested, this,
            &ScreenCaptureController::OnUiAddExcludedWindowRequested);
    connect(m_settings, &ScreenCaptureSettings::removeExcludedWindowRequested, this,
            &ScreenCaptureController::OnUiRemoveExcludedWindowRequested);
    connect(m_settings, &ScreenCaptureSettings::shareStateChanged, this,
            [this] { emit IShareCapture::shareStateChanged(m_settings->shareState()); });
}

ScreenCaptureController::~ScreenCaptureController()
{
    // A helper still sharing is told to stop: once the mailbox is gone nothing
    // could stop it, and it would go on publishing the screen.
    if (m_helperProcess && !m_stopping) {
        m_stopping = true;
        if (!writeCommand(ShareCommand::stop())) {
            m_helperProcess->terminate();
        }
    }
    const QList<QProcess *> processes = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning
            && !process->waitForFinished(kHelperExitWaitMs)) {
            qWarning() << "ScreenCaptureController: the share helper did not end; it is killed";
        }
    }
    m_mailbox.reset();
    if (m_captureInitialized) {
        zade_screencapture_uninit();
    }
}

void ScreenCaptureController::setAppHooks(const AppHooks &hooks)
{
    m_hooks = hooks;
}

QString ScreenCaptureController::helperProgram() const
{
    if (!m_helperProgram.isEmpty()) {
        return m_helperProgram;
    }
    return QCoreApplication::applicationDirPath() + QDir::separator()
           + QLatin1String(kHelperProgram);
}

// --- per meeting ---

void ScreenCaptureController::setRoom(const QString &roomId, uint32_t uid)
{
    m_roomId = roomId;
    m_uid = uid;
    {
        QMutexLocker locker(&m_streamMutex);
        m_shareStream = makeShareStream(uid);
    }
    setupSharedMemory();
}

void ScreenCaptureController::setupSharedMemory()
{
    // The segment and semaphores are made when a helper starts (startProcess);
    // here the earlier meeting's are let go and the key changes.
    m_mailbox = std::make_unique<ShareMailbox>(getSocksServer());
    if (!m_captureInitialized && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_captureInitialized = zade_screencapture_init() == ZADE_CAPTURE_OK;
    }
}

void ScreenCaptureController::setWindows(quint64 videoArea, quint64 meetingWindow)
{
    m_videoAreaWindow = videoArea;
    m_meetingWindow = meetingWindow;
    connectMediaService();
}

void ScreenCaptureController::connectMediaService()
{
    if (m_mediaConnected) {
        return;
    }
    IMediaService *media = m_mediaService.data();
    if (!media) {
        IKernel *kernel = getKernel();
        media = kernel ? kernel->getInterface<IMediaService>() : nullptr;
    }
    if (!media) {
        qWarning() << "ScreenCaptureController: no MediaService; the share stream is not announced";
        return;
    }
    // The service lives on the kernel thread: every call is queued.
    connect(this, &ScreenCaptureController::sigCreateStream, media, &IMediaService::createStream,
            Qt::QueuedConnection);
    connect(this, &ScreenCaptureController::sigUpdateStream, media, &IMediaService::updateStream,
            Qt::QueuedConnection);
    connect(this, &ScreenCaptureController::sigCloseStream, media, &IMediaService::closeStream,
            Qt::QueuedConnection);
    connect(media, &IMediaService::sigCreateStreamRet, this,
            &ScreenCaptureController::onCreateStreamRet, Qt::QueuedConnection);
    connect(media, &IMediaService::sigUpdateStreamRet, this,
            &ScreenCaptureController::onUpdateStreamRet, Qt::QueuedConnection);
    connect(media, &IMediaService::sigCloseStreamRet, this,
            &ScreenCaptureController::onCloseStreamRet, Qt::QueuedConnection);
    m_mediaConnected = true;
}

QString ScreenCaptureController::getSocksServer()
{
    return ShareMailbox::makeKey(m_roomId, m_uid);
}

// --- reading ---

int ScreenCaptureController::shareState() const
{
    return m_settings->shareState();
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

void ScreenCaptureController::retranslate(int language)
{
    m_settings->retranslate(language);
}

// --- starting ---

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
        return;
    }
    runPicker(false, {});
}

void ScreenCaptureController::requestRetargetPicker(Qt::WindowFlags flags)
{
    QMetaObject::invokeMethod(
        this,
        [this, flags] {
            if (m_settings->shareState() != ScreenCaptureSettings::kShareIdle) {
                runPicker(true, flags);
            }
        },
        Qt::QueuedConnection);
}

void ScreenCaptureController::closePicker()
{
    if (m_picker) {
        m_picker->reject();
    }
}

void ScreenCaptureController::runPicker(bool retarget, Qt::WindowFlags flags)
{
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    QPointer<ThumbnailView> picker = new ThumbnailView;
    if (flags) {
        picker->setWindowFlags(flags | Qt::Tool);
    }
    m_picker = picker;
    if (retarget) {
        // A new target is for the running share; once it ends there is nothing to retarget.
        connect(m_settings, &ScreenCaptureSettings::shareStateChanged, picker, [this, picker] {
            if (picker && m_settings->shareState() == ScreenCaptureSettings::kShareIdle) {
                picker->reject();
            }
        });
    }
    picker->exec();
    delete picker.data();
}

void ScreenCaptureController::setShareStyle(ShareStyle style)
{
    QMutexLocker locker(&m_streamMutex);
    m_shareStyle = style;
}

void ScreenCaptureController::setShareTarget(int type, const QString &id, int shareStyle)
{
    m_targetType = type;
    m_targetId = id;
    setShareStyle(ShareStyle(shareStyle));
    const TmStreamInfo stream = shareStreamInfo();
    if (m_settings->shareState() != ScreenCaptureSettings::kShareIdle) {
        emit sigUpdateStream(stream);
    } else {
        m_streamOpen = true;
        emit sigCreateStream(stream);
    }
    startProcess();
}

bool ScreenCaptureController::startProcess()
{
    QProcess *process = nullptr;
    bool retarget = false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_helperProcess) {
            retarget = true;
        } else {
            m_stopping = false;
            m_helperRan = false;
            process = new QProcess(this);
            m_helperProcess = process;
        }
    }
    if (retarget) {
        writeCommand(ShareCommand::shareTarget(m_targetType, m_targetId));
        // Unchanged, but announced again: the excluded windows and the share
        // status are sent once more for the new target.
        emit m_settings->shareStateChanged();
        return false;
    }

    // A fresh mailbox for every helper: whatever an earlier share or a crashed
    // client left under the key is replaced.
    if (!m_mailbox) {
        m_mailbox = std::make_unique<ShareMailbox>(getSocksServer());
    }
    if (!m_mailbox->create()) {
        qWarning().noquote() << "ScreenCaptureController: no share mailbox:"
                             << m_mailbox->errorString();
        {
            QMutexLocker locker(&m_mutex);
            m_helperProcess = nullptr;
            m_stopping = true;
        }
        process->deleteLater();
        endShare();
        tellUser(tr("Screen sharing could not be started"));
        return false;
    }

    // Its console output is its own log's; the client's console stays the client's.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::stateChanged, this,
            [this, process](QProcess::ProcessState state) { onProcessStateChanged(process, state); });
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        qWarning().noquote() << "ScreenCaptureController: share helper error" << error
                             << process->errorString();
    });
    const QStringList arguments{
        QStringLiteral("-s"), getSocksServer(),
        QStringLiteral("-r"), m_roomId,
        QStringLiteral("-u"), QString::number(quint64(m_uid) + kShareUidOffset),
        QStringLiteral("-d"), m_targetId,
        QStringLiteral("-t"), QString::number(m_targetType)};
    const QString program = helperProgram();
    qInfo().noquote() << "ScreenCaptureController: starting" << program << arguments.join(' ');
    process->start(program, arguments, QIODevice::ReadWrite);
    const bool started = process->waitForStarted(kHelperStartWaitMs);
    if (started && m_hooks.switchCaptureWindow) {
        // A screen's name converts to 0, which the application takes for the desktop.
        m_hooks.switchCaptureWindow(m_targetId.toULongLong());
    }
    return started;
}

void ScreenCaptureController::onProcessStateChanged(QProcess *process,
                                                    QProcess::ProcessState state)
{
    if (state == QProcess::NotRunning) {
        // Ended: its object goes once its own signals are through.
        process->deleteLater();
    }
    if (process != m_helperProcess) {
        // A helper of an earlier share, or one already told to stop.
        return;
    }
    switch (state) {
    case QProcess::Starting:
        m_settings->setShareState(ScreenCaptureSettings::kShareStarting);
        break;
    case QProcess::Running:
        m_helperRan = true;
        m_settings->setShareState(ScreenCaptureSettings::kShareSharing);
        break;
    case QProcess::NotRunning: {
        bool ran = false;
        {
            QMutexLocker locker(&m_mutex);
            m_helperProcess = nullptr;
            m_stopping = true;
            ran = m_helperRan;
        }
        qWarning() << "ScreenCaptureController: the share helper ended by itself, exit code"
                   << process->exitCode() << process->exitStatus();
        endShare();
        tellUser(ran ? tr("Screen sharing ended unexpectedly")
                     : tr("Screen sharing could not be started"));
        break;
    }
    }
}

// --- stopping ---

void ScreenCaptureController::toggleShare()
{
    onUiShareRequested(m_settings->shareState());
}

void ScreenCaptureController::onUiShareRequested(int curState)
{
    if (curState == ScreenCaptureSettings::kShareIdle) {
        emit preShare();
        return;
    }
    stopProcess();
    endShare();
}

bool ScreenCaptureController::stopProcess()
{
    QProcess *process = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        if (m_stopping) {
            return true;
        }
        m_stopping = true;
        process = m_helperProcess;
        m_helperProcess = nullptr;
    }
    // The helper leaves the channel and ends by itself; a helper that does not
    // take the Stop would go on publishing, so it is ended instead.
    if (process && !writeCommand(ShareCommand::stop())) {
        qWarning() << "ScreenCaptureController: the share helper took no Stop; it is terminated";
        process->terminate();
    }
    if (m_hooks.switchCaptureWindow) {
        m_hooks.switchCaptureWindow(m_videoAreaWindow);
    }
    return true;
}

void ScreenCaptureController::endShare()
{
    m_settings->setShareState(ScreenCaptureSettings::kShareIdle);
    if (m_streamOpen) {
        m_streamOpen = false;
        emit sigCloseStream(shareStreamInfo());
    }
    if (AppContext *context = AppContext::instance()) {
        if (QAgoraSDKSignal *engine = context->agoraSDKSignal()) {
            engine->enableLoopbackRecording(false);
        }
    }
}

void ScreenCaptureController::tellUser(const QString &text)
{
    qInfo().noquote() << "ScreenCaptureController:" << text;
    emit sigShareNotice(text);
    auto *prompt = new MessagePromptWidget;
    prompt->setMessageVDuration(text, kNoticeMs);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        prompt->move(area.x() + (area.width() - prompt->width()) / 2,
                     area.y() + scaled(kNoticeTop));
    }
    QTimer::singleShot(kNoticeMs, prompt, &QWidget::close);
}

// --- the mailbox ---

void ScreenCaptureController::sendExcludedWindows(const QStringList &windowIds)
{
    if (!m_helperProcess) {
        // No helper takes it: a record left in the slot would only hold up the next.
        return;
    }
    writeCommand(ShareCommand::excludedWindows(windowIds));
}

bool ScreenCaptureController::writeCommand(const ShareCommand &command)
{
    return copyDataToSharedMemory(command.encode());
}

bool ScreenCaptureController::copyDataToSharedMemory(QByteArray buffer)
{
    if (!m_mailbox) {
        qDebug() << "Not enough shared memory space!";
        return false;
    }
    // Waits for the helper to take the record before; bounded, on the GUI thread.
    switch (m_mailbox->write(buffer, m_mailboxWaitMs)) {
    case ShareMailbox::WriteResult::Written:
        return true;
    case ShareMailbox::WriteResult::NotReady:
    case ShareMailbox::WriteResult::TooLarge:
        return false;
    case ShareMailbox::WriteResult::Timeout:
        qWarning() << "ScreenCaptureController: the share helper took no command for"
                   << m_mailboxWaitMs << "ms; the command is dropped";
        return false;
    case ShareMailbox::WriteResult::Failed:
        qWarning().noquote() << "ScreenCaptureController: share mailbox:"
                             << m_mailbox->errorString();
        return false;
    }
    return false;
}

// --- record and live ---

quint64 ScreenCaptureController::captureWindow() const
{
    // A screen target's name converts to 0, which the application takes for the desktop.
    if (m_helperProcess && m_helperProcess->state() == QProcess::Running) {
        return m_targetId.toULongLong();
    }
    return m_videoAreaWindow;
}

void ScreenCaptureController::onUiRecordRequested(int curState)
{
    if (curState == 0) {
        quint64 window = 0;
        {
            QMutexLocker locker(&m_mutex);
            window = captureWindow();
        }
        if (m_hooks.startRecord && !m_hooks.startRecord(window)) {
            // Nothing records: the button stays as it was, and the user knows.
            SToast::instance()->setMessageVDuration(tr("The recording could not be started"));
            return;
        }
        m_settings->setRecordState(1);
    } else if (curState == 1) {
        m_settings->setRecordState(0);
        if (m_hooks.stopRecord) {
            m_hooks.stopRecord();
        }
    }
}

void ScreenCaptureController::onUiPushRequested(int curState)
{
    if (curState == 0) {
        quint64 window = 0;
        {
            QMutexLocker locker(&m_mutex);
            window = captureWindow();
        }
        if (m_hooks.startLive && !m_hooks.startLive(window)) {
            SToast::instance()->setMessageVDuration(tr("The live stream could not be started"));
            return;
        }
        m_settings->setPushState(1);
    } else if (curState == 1) {
        m_settings->setPushState(0);
        if (m_hooks.stopLive) {
            m_hooks.stopLive();
        }
    }
}

// --- answers of the media service ---

void ScreenCaptureController::onCreateStreamRet(uint32_t code, TmStreamInfo info)
{
    if (code == 0 || info.streamId != shareStreamId()) {
        return;
    }
    qWarning() << "ScreenCaptureController: the server refused the share stream, code" << code;
    // The share cannot be seen by anybody: it ends here.
    stopProcess();
    endShare();
    tellUser(MessagePromptWidget::noticeText(4, false));
}

void ScreenCaptureController::onUpdateStreamRet(uint32_t, TmStreamInfo) {}

void ScreenCaptureController::onCloseStreamRet(uint32_t, TmStreamInfo) {}

// --- what the picker sets; only logged ---

void ScreenCaptureController::onUiResolutionSelectChanged(QSize resolution)
{
    qDebug() << "onUiResolutionSelectChanged " << resolution;
}

void ScreenCaptureController::onUiBitrateChanged(int bitrate)
{
    qDebug() << "onUiBitrateChanged " << bitrate;
}

void ScreenCaptureController::onUiFramerateChanged(int framerate)
{
    qDebug() << "onUiFramerateChanged " << framerate;
}

void ScreenCaptureController::onUiCursorToggled(bool checked)
{
    qDebug() << "onUiCursorToggled " << checked;
}

void ScreenCaptureController::onUiClickAnimationToggled(bool checked)
{
    qDebug() << "onUiClickAnimationToggled " << checked;
}

void ScreenCaptureController::OnUiAddExcludedWindowRequested(qlonglong id)
{
    qDebug() << "ScreenCaptureController::OnUiAddExcludedWindowRequested" << id << true;
}

void ScreenCaptureController::OnUiRemoveExcludedWindowRequested(qlonglong id)
{
    qDebug() << "ScreenCaptureController::OnUiRemoveExcludedWindowRequested" << id << false;
}
