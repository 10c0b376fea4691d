#include "screencapturecontroller.h"

#include "screencapturesettings.h"
#include "sharecommand.h"
#include "sharemailbox.h"
#include "sharemailboxwriter.h"
#include "thumbnailview.h"

#include "base/paths.h"
#include "base/programend.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "platform/capture/captureplatform.h"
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
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <utility>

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

void ScreenCaptureController::endHelpersAtProgramEnd()
{
    // The helpers' processes belong to this thread. From another one, their
    // parent-death signal ends them once the program is gone.
    if (QThread::currentThread() != thread()) {
        return;
    }
    const QList<QProcess *> processes
        = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        // Nothing of the windows hears of it: the program ends.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() == QProcess::NotRunning) {
            continue;
        }
        // As at a signal to the client: the helper stops and leaves the
        // channel while the hub still stands.
        process->terminate();
        if (!process->waitForFinished(kHelperKillWaitMs)) {
            qWarning() << "ScreenCaptureController: the share helper did not end in time for "
                          "the program's end";
        }
    }
}

ScreenCaptureController::~ScreenCaptureController()
{
    ProgramEnd::remove(m_programEnd);
    // A helper still sharing is told to stop: once the mailbox is gone nothing
    // could stop it, and it would go on publishing the screen. No event loop
    // runs any more: the waits here block, each bounded.
    if (m_helperProcess && !m_stopping && m_writer) {
        m_stopping = true;
        m_writer->post(ShareCommand::stop().encode(), true);
    }
    const QList<ShareMailboxWriter *> writers
        = findChildren<ShareMailboxWriter *>(QString(), Qt::FindDirectChildrenOnly);
    for (ShareMailboxWriter *writer : writers) {
        writer->waitIdle(kHelperExitWaitMs);
    }
    const QList<QProcess *> processes = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        disconnect(process, nullptr, this, nullptr);
        if (process->state() == QProcess::NotRunning
            || process->waitForFinished(kHelperExitWaitMs)) {
            continue;
        }
        qWarning() << "ScreenCaptureController: the share helper did not end; it is terminated";
        process->terminate();
        if (!process->waitForFinished(kHelperKillWaitMs)) {
            qWarning() << "ScreenCaptureController: the share helper is killed";
            process->kill();
            process->waitForFinished(kHelperKillWaitMs);
        }
    }
    qDeleteAll(writers);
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
    // The segment and semaphores are made afresh when a helper starts
    // (startProcess), under the key of the meeting set here.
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
    if (!retarget || !m_writer) {
        showPicker(picker);
        return;
    }
    // The picker holds every window's title and live picture: the running
    // share leaves it out, and it shows only once the helper has taken that.
    QStringList excluded = m_excludedWindows;
    excluded << QString::number(quint64(picker->winId()));
    const quint64 share = m_shareSerial;
    m_writer->post(
        ShareCommand::excludedWindows(excluded).encode(), true,
        [this, picker, share](ShareMailboxWriter::Outcome outcome) {
            if (!picker) {
                return;
            }
            if (share != m_shareSerial
                || m_settings->shareState() == ScreenCaptureSettings::kShareIdle) {
                delete picker.data();
                return;
            }
            if (outcome != ShareMailboxWriter::Outcome::Taken) {
                delete picker.data();
                tellUser(tr("The shared screen cannot be changed now"));
                return;
            }
            // Its loop runs outside the writer's call: the writer
            // may go while the picker is open.
            QMetaObject::invokeMethod(
                this,
                [this, picker] {
                    if (picker && m_settings->shareState() == ScreenCaptureSettings::kShareIdle) {
                        delete picker.data();
                    }
                    showPicker(picker);
                },
                Qt::QueuedConnection);
        });
}

void ScreenCaptureController::showPicker(const QPointer<ThumbnailView> &picker)
{
    if (!picker) {
        return;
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
    if (m_helperProcess) {
        retarget(type, id, ShareStyle(shareStyle));
        return;
    }
    if (refuseWithoutCapture()) {
        return;
    }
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
    bool running = false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_helperProcess) {
            running = true;
        } else {
            m_stopping = false;
            m_helperRan = false;
            process = new QProcess(this);
            m_helperProcess = process;
        }
    }
    if (running) {
        retarget(m_targetType, m_targetId, shareStyle());
        return false;
    }

    // A fresh mailbox for every helper, under a new instance: nothing an
    // earlier share, a crashed client or another account left reaches it.
    ++m_shareSerial;
    const QString instance = ShareMailbox::newInstance();
    auto mailbox = std::make_unique<ShareMailbox>(getSocksServer(), instance);
    if (!mailbox->create()) {
        qWarning().noquote() << "ScreenCaptureController: no share mailbox:"
                             << mailbox->errorString();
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

    m_writer = new ShareMailboxWriter(std::move(mailbox), m_mailboxWaitMs, this);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ShareMailbox::kInstanceEnv), instance);
    process->setProcessEnvironment(environment);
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
    // At exit() the helper ends before the engine leaves (work of a step runs
    // newest first, and the engine's was added when it was made): a hub the
    // engine hosts would go first, and the share's leave with it.
    ProgramEnd::remove(m_programEnd);
    m_programEnd
        = ProgramEnd::add(ProgramEnd::Step::Leave, [this] { endHelpersAtProgramEnd(); });
    // Started from the GUI thread, whose end the helper's parent-death signal follows.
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
        QTimer::singleShot(0, this, [this] { finishExitIfDone(false); });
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
        ++m_shareSerial;
        if (m_writer) {
            // Nobody reads its mailbox any more.
            m_writer->deleteLater();
            m_writer = nullptr;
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

void ScreenCaptureController::retarget(int type, const QString &id, ShareStyle style)
{
    if (!m_writer) {
        return;
    }
    qInfo().noquote() << "ScreenCaptureController: the share moves to" << type << id;
    // Until the helper has taken it, the old target is what is shared: only
    // then is the new one announced, or else the user is told.
    const quint64 share = m_shareSerial;
    m_writer->post(ShareCommand::shareTarget(type, id).encode(), true,
                   [this, share, type, id, style](ShareMailboxWriter::Outcome outcome) {
                       if (share != m_shareSerial || !m_helperProcess) {
                           return;
                       }
                       if (outcome != ShareMailboxWriter::Outcome::Taken) {
                           qWarning() << "ScreenCaptureController: the share helper did not "
                                         "take the new target"
                                      << type << id;
                           tellUser(tr("The shared screen could not be changed; the one "
                                       "shared before is still shared"));
                           return;
                       }
                       m_targetType = type;
                       m_targetId = id;
                       setShareStyle(style);
                       emit sigUpdateStream(shareStreamInfo());
                       // Unchanged, but announced again: the excluded windows
                       // and the share status are sent once more for the new target.
                       emit m_settings->shareStateChanged();
                   });
}

// --- stopping ---

void ScreenCaptureController::toggleShare()
{
    onUiShareRequested(m_settings->shareState());
}

void ScreenCaptureController::closePicker()
{
    if (m_picker) {
        m_picker->reject();
    }
}

void ScreenCaptureController::stopShare()
{
    // Its target would start a share for a meeting that is gone.
    closePicker();
    if (m_settings->shareState() == ScreenCaptureSettings::kShareIdle && !m_helperProcess) {
        return;
    }
    stopProcess();
    endShare();
}

void ScreenCaptureController::onUiShareRequested(int curState)
{
    if (curState == ScreenCaptureSettings::kShareIdle) {
        if (refuseWithoutCapture()) {
            return;
        }
        emit preShare();
        return;
    }
    stopProcess();
    endShare();
}

bool ScreenCaptureController::refuseWithoutCapture()
{
    const QString platform
        = m_capturePlatform.isEmpty() ? QGuiApplication::platformName() : m_capturePlatform;
    if (captureSourceFor(platform) != CaptureSource::None) {
        return false;
    }
    tellUser(tr("This display (%1) cannot be captured: screen sharing needs an X11 session")
                 .arg(platform));
    return true;
}

bool ScreenCaptureController::stopProcess()
{
    QProcess *process = nullptr;
    ShareMailboxWriter *writer = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        if (m_stopping) {
            return true;
        }
        m_stopping = true;
        process = m_helperProcess;
        m_helperProcess = nullptr;
        writer = m_writer;
        m_writer = nullptr;
    }
    ++m_shareSerial;
    if (process) {
        endHelper(process, writer);
    } else if (writer) {
        writer->deleteLater();
    }
    if (m_hooks.switchCaptureWindow) {
        m_hooks.switchCaptureWindow(m_videoAreaWindow);
    }
    return true;
}

void ScreenCaptureController::endHelper(QProcess *process, ShareMailboxWriter *writer)
{
    const QPointer<QProcess> helper = process;
    if (!writer) {
        terminateHelper(helper);
        return;
    }
    // The helper leaves the channel and ends by itself; one that does not take
    // the Stop, or does not end after it, would go on publishing.
    writer->post(ShareCommand::stop().encode(), true,
                 [this, helper, writer](ShareMailboxWriter::Outcome outcome) {
                     writer->deleteLater();
                     if (!helper || helper->state() == QProcess::NotRunning) {
                         return;
                     }
                     if (outcome == ShareMailboxWriter::Outcome::Taken) {
                         QTimer::singleShot(kHelperEndWaitMs, this, [this, helper] {
                             if (helper && helper->state() != QProcess::NotRunning) {
                                 qWarning() << "ScreenCaptureController: the share helper "
                                               "did not end after Stop; it is terminated";
                                 terminateHelper(helper);
                             }
                         });
                         return;
                     }
                     qWarning() << "ScreenCaptureController: the share helper took no "
                                   "Stop; it is terminated";
                     terminateHelper(helper);
                 });
}

void ScreenCaptureController::terminateHelper(const QPointer<QProcess> &helper)
{
    if (!helper || helper->state() == QProcess::NotRunning) {
        return;
    }
    helper->terminate();
    QTimer::singleShot(kHelperKillWaitMs, this, [helper] {
        if (helper && helper->state() != QProcess::NotRunning) {
            qWarning() << "ScreenCaptureController: the terminated share helper is killed";
            helper->kill();
        }
    });
}

bool ScreenCaptureController::helperRunning() const
{
    const QList<QProcess *> processes
        = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning) {
            return true;
        }
    }
    return false;
}

void ScreenCaptureController::endShareForExit(std::function<void()> done)
{
    const bool streamOpen = m_streamOpen && m_mediaConnected;
    if (m_settings->shareState() != ScreenCaptureSettings::kShareIdle) {
        toggleShare();
    } else if (m_streamOpen) {
        endShare();
    }
    m_exitDone = std::move(done);
    // The close has to reach the server before the program's connection goes.
    m_closeAnswered = !streamOpen;
    QTimer::singleShot(kExitWaitMs, this, [this] { finishExitIfDone(true); });
    finishExitIfDone(false);
}

void ScreenCaptureController::finishExitIfDone(bool force)
{
    if (!m_exitDone || (!force && (!m_closeAnswered || helperRunning()))) {
        return;
    }
    if (force) {
        qWarning() << "ScreenCaptureController: the share did not end in time for the exit";
    }
    std::exchange(m_exitDone, {})();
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
    // Kept for the picker, which is left out together with them.
    m_excludedWindows = windowIds;
    if (!m_helperProcess) {
        // No helper takes it: a record left in the slot would only hold up the next.
        return;
    }
    copyDataToSharedMemory(ShareCommand::excludedWindows(windowIds).encode());
}

bool ScreenCaptureController::copyDataToSharedMemory(QByteArray buffer)
{
    if (!m_writer) {
        qDebug() << "Not enough shared memory space!";
        return false;
    }
    // Written in turn off the GUI thread; what the helper does not take in
    // time is dropped there.
    m_writer->post(buffer, false);
    return true;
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
            // Nothing records: the button stays as it was, and the user knows,
            // over the meeting window whose controls asked. During a share that
            // window is hidden (the share bar asked), so the toast goes to the
            // middle of the window's screen.
            SToast::instance()->setMessageVDuration(QWidget::find(WId(m_meetingWindow)),
                                                    tr("The recording could not be started"));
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
            // As for a recording: over the meeting window, or the middle of its
            // screen while a share hides it.
            SToast::instance()->setMessageVDuration(QWidget::find(WId(m_meetingWindow)),
                                                    tr("The live stream could not be started"));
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

void ScreenCaptureController::onCloseStreamRet(uint32_t, TmStreamInfo info)
{
    if (m_exitDone && info.streamId == shareStreamId()) {
        m_closeAnswered = true;
        finishExitIfDone(false);
    }
}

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
