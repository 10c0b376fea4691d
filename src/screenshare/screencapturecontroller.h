#pragma once

#include "thumbnailview.h"

#include "config/layoutstyles.h"
#include "services/imediaservice.h"
#include "services/isharecapture.h"
#include "services/tmstreaminfo.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class ScreenCaptureSettings;
struct ShareCommand;
class ShareMailboxWriter;

// Runs the own screen share from the client's side. It starts the share
// helper program (ostrevan), which joins the meeting's media channel as a
// participant of its own and publishes the chosen screen or window, and
// commands it through the share mailbox; it announces the share stream to the
// media service, drives the share state (ScreenCaptureSettings) from the
// helper's process state, answers the share, record and live actions, and
// tells the recording program which window to follow.
//
// One instance, a member of the application, on the GUI thread. The meeting
// window sets it up for each meeting (setRoom, setWindows).
//
// Per share: the mailbox is made afresh before the helper starts, so nothing
// of an earlier share or of a crashed client reaches it; only the helper of
// the current share moves the share state; one Stop per share. A helper that
// cannot start or ends by itself, and a share stream the server refuses, end
// the share (state 0, the stream closed, the computer's sound off) and the
// user is told. The helper's output is not read: its log file has it.
//
// Commands go through the mailbox on a thread of their own (see
// ShareMailboxWriter): the GUI thread never waits for the helper. A new target
// is announced only once the helper took it; a helper that does not take the
// Stop in time is terminated, and killed if that does not end it. Where the
// display cannot be captured (any platform but X11; the offscreen one of the
// tests shares a test picture) no share starts and the user is told why.
//
// shareUid, shareStreamInfo, shareStreamId and shareStyle may be read from
// the kernel thread.
class ScreenCaptureController : public IShareCapture
{
    Q_OBJECT

public:
    // What the controller asks of the application. Unset entries do nothing;
    // the application wires them when it creates the controller.
    struct AppHooks
    {
        // False when the recording program could not be started.
        std::function<bool(quint64 window)> startRecord;
        std::function<void()> stopRecord;
        std::function<bool(quint64 window)> startLive;
        std::function<void()> stopLive;
        // Points a running recording at another window (0: the desktop).
        std::function<void(quint64 window)> switchCaptureWindow;
        // The speech schedule, where the sharer picks the speaker.
        std::function<void()> showSpeakerPicker;
        // Replaces the modal target picker when set (tests).
        std::function<void()> showTargetPicker;
    };

    static constexpr int kTargetScreen = 0;
    static constexpr int kTargetWindow = 1;
    // The helper joins the media channel under the own id plus this.
    static constexpr uint32_t kShareUidOffset = 1000;
    static constexpr const char *kHelperProgram = "ostrevan";
    static constexpr int kHelperStartWaitMs = 30000;
    // How long a command waits for the helper to take the one before it, and
    // a command that must be taken (a new target, Stop) for the helper to take it.
    static constexpr int kMailboxWaitMs = 5000;
    // A helper that took the Stop leaves the channel and ends within this.
    static constexpr int kHelperEndWaitMs = 10000;
    // A terminated helper that is still there this much later is killed: a
    // little longer than the helper's own bound for its end after a signal,
    // so that a slow end still leaves the channel in order.
    static constexpr int kHelperKillWaitMs = 4000;
    // A helper still running when the controller goes gets this long to end.
    static constexpr int kHelperExitWaitMs = 3000;
    // The program's end waits this long at most for the share to end.
    static constexpr int kExitWaitMs = 5000;
    static constexpr int kNoticeMs = 2000;
    static constexpr int kNoticeTop = 60;

    explicit ScreenCaptureController(QObject *parent = nullptr);
    ~ScreenCaptureController() override;

    void setAppHooks(const AppHooks &hooks);
    // The helper program; by default ostrevan in the client's own folder.
    void setHelperProgram(const QString &path) { m_helperProgram = path; }
    QString helperProgram() const;
    // The media service the share stream is announced to; by default the
    // kernel's. Set before setWindows.
    void setMediaService(IMediaService *service) { m_mediaService = service; }
    void setMailboxWaitMs(int ms) { m_mailboxWaitMs = ms; }
    // The Qt platform whose screens are shared; by default the running one's.
    void setCapturePlatform(const QString &platformName) { m_capturePlatform = platformName; }

    // The meeting about to be entered: its media channel and the own user id.
    void setRoom(const QString &roomId, uint32_t uid);
    // The meeting's video area and window (native ids).
    void setWindows(quint64 videoArea, quint64 meetingWindow);
    // The target and share style picked by the user; starts or retargets the share.
    void setShareTarget(int type, const QString &id, int shareStyle);
    // The share style of the coming share, as the picker stores it with the target.
    void setShareStyle(ShareStyle style);
    // Windows the helper is to leave out of the picture (decimal native ids).
    void sendExcludedWindows(const QStringList &windowIds);
    // Stops a running share, or asks for a new one when none runs.
    void toggleShare();
    // The meeting is over: a share that runs or starts ends with its helper,
    // and an open target picker closes. Asks for nothing when none runs.
    void stopShare();
    // For the program's end: a running share ends as its stop button ends it,
    // then done runs once its helper has ended and the server answered the
    // stream's close, or after kExitWaitMs; at once when nothing is shared.
    void endShareForExit(std::function<void()> done);
    // Opens the target picker for the running share, later and outside the
    // caller's stack (the share bar asks; it may be gone by then). The picker
    // takes the given window flags plus Qt::Tool, and closes when the share
    // ends meanwhile.
    void requestRetargetPicker(Qt::WindowFlags flags);
    // Closes an open target picker without a choice: its meeting is over.
    void closePicker();

    // 1 English, 0 Chinese.
    void retranslate(int language);

    ScreenCaptureSettings *captureSettings() const { return m_settings; }
    ScreenCaptureSettings *settings() const { return m_settings; }

    // The uid under which the share helper joins the media channel: own id + 1000.
    uint32_t shareUid() const;
    int shareState() const override;
    TmStreamInfo shareStreamInfo() const override;
    QString shareStreamId() const override;
    ShareStyle shareStyle() const override;

    // For tests and logs.
    QString roomId() const { return m_roomId; }
    uint32_t uid() const { return m_uid; }
    int targetType() const { return m_targetType; }
    QString targetId() const { return m_targetId; }
    quint64 videoAreaWindow() const { return m_videoAreaWindow; }
    quint64 meetingWindow() const { return m_meetingWindow; }
    QProcess *helperProcess() const { return m_helperProcess; }
    ThumbnailView *picker() const { return m_picker; }

signals:
    // The user ticked "Shared computer audio": the meeting window sends the computer's sound.
    void sigEnableShareAudio();
    void sigCreateStream(TmStreamInfo info);
    void sigUpdateStream(TmStreamInfo info);
    void sigCloseStream(TmStreamInfo info);
    // The text the user was shown about the share.
    void sigShareNotice(QString text);

public slots:
    void onCreateStreamRet(uint32_t code, TmStreamInfo info);
    void onUpdateStreamRet(uint32_t code, TmStreamInfo info);
    void onCloseStreamRet(uint32_t code, TmStreamInfo info);
    void onSelectRoomSpeaker() override;
    void onPreShareFinish() override;
    void onUiRecordRequested(int curState);
    void onUiShareRequested(int curState);
    void onUiPushRequested(int curState);
    void onUiResolutionSelectChanged(QSize resolution);
    void onUiBitrateChanged(int bitrate);
    void onUiFramerateChanged(int framerate);
    void onUiCursorToggled(bool checked);
    void onUiClickAnimationToggled(bool checked);
    void OnUiAddExcludedWindowRequested(qlonglong id);
    void OnUiRemoveExcludedWindowRequested(qlonglong id);

    // The mailbox key of the meeting: "TalmireSocksServer_<room>_<own id>".
    QString getSocksServer();
    bool startProcess();
    bool stopProcess();
    // Queues one record for the mailbox; false when no helper's mailbox is there.
    bool copyDataToSharedMemory(QByteArray buffer);

private:
    void setupSharedMemory();
    void connectMediaService();
    // Where the screen cannot be grabbed: tells the user why, and true.
    bool refuseWithoutCapture();
    void retarget(int type, const QString &id, ShareStyle style);
    // Stop to the helper through its writer; one that does not take it, or
    // does not end after it, is terminated.
    void endHelper(QProcess *process, ShareMailboxWriter *writer);
    void terminateHelper(const QPointer<QProcess> &helper);
    bool helperRunning() const;
    // At exit(): every helper is ended (SIGTERM, a bounded wait).
    void endHelpersAtProgramEnd();
    void finishExitIfDone(bool force);
    void onProcessStateChanged(QProcess *process, QProcess::ProcessState state);
    // The tail of every end of a share: state 0, the stream closed, no computer sound.
    void endShare();
    void tellUser(const QString &text);
    quint64 captureWindow() const;
    void runPicker(bool retarget, Qt::WindowFlags flags);
    void showPicker(const QPointer<ThumbnailView> &picker);

    ScreenCaptureSettings *m_settings = nullptr;
    AppHooks m_hooks;
    QString m_helperProgram;
    QPointer<IMediaService> m_mediaService;
    bool m_mediaConnected = false;
    int m_mailboxWaitMs = kMailboxWaitMs;
    bool m_captureInitialized = false;
    QString m_capturePlatform;

    // Guards what the kernel thread reads: m_shareStream and m_shareStyle.
    mutable QMutex m_streamMutex;
    TmStreamInfo m_shareStream;
    ShareStyle m_shareStyle = SystemDefault;

    quint64 m_videoAreaWindow = 0;
    quint64 m_meetingWindow = 0;
    QString m_roomId;
    uint32_t m_uid = 0;
    int m_targetType = kTargetScreen;
    QString m_targetId;
    // Held while the helper handle changes hands.
    QMutex m_mutex;
    QProcess *m_helperProcess = nullptr;
    // The current helper's commands.
    QPointer<ShareMailboxWriter> m_writer;
    int m_programEnd = 0;
    // Counts the shares, so that an answer of the helper finds out whether
    // its share is still the current one.
    quint64 m_shareSerial = 0;
    // The windows the meeting window last asked to leave out.
    QStringList m_excludedWindows;
    std::function<void()> m_exitDone;
    bool m_closeAnswered = false;
    // True once the current share has been stopped (or none was started).
    bool m_stopping = true;
    // The helper of the current share reached Running.
    bool m_helperRan = false;
    // The share stream was announced and not closed since.
    bool m_streamOpen = false;
    QPointer<ThumbnailView> m_picker;
};
