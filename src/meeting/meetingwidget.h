#pragma once

#include "base/jsonutil.h"
#include "meeting/meetingscope.h"
#include "services/peerinfo.h"
#include "services/room.h"
#include "services/tmstreaminfo.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class ChatMessagePromptWidget;
class ChatMessageWidget;
class FloatFullScreenWidget;
class FloatEdgeShareOpWidget;
class FloatMiniWidget;
class FloatOperationWidget;
class MessageHandleWidget;
class ParticipantWidget;
class QAgoraSDKSignal;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TmSettingsModel;
class VideoContainer;
class VideoRenderWidget;
class Widget;

// The window's form, built in code the way a designer form would be.
class Ui_MeetingWidget
{
public:
    QHBoxLayout *main_layout = nullptr;
    QWidget *widgetWork = nullptr;
    QVBoxLayout *verticalLayout_work = nullptr;
    QWidget *widgetWorkTitle = nullptr;
    QHBoxLayout *horizontalLayout_title = nullptr;
    QWidget *widget_blank_title = nullptr;
    QLabel *label_title = nullptr;
    QWidget *widget_system_btns = nullptr;
    QHBoxLayout *horizontalLayout__system_btns = nullptr;
    QPushButton *btnMin = nullptr;
    QPushButton *btnMax = nullptr;
    QPushButton *btnClose = nullptr;
    QWidget *widgetWorkBody = nullptr;
    QHBoxLayout *horizontalLayout_work_body = nullptr;
    VideoContainer *widget_video_main = nullptr;
    QWidget *widget_right_panel = nullptr;
    QVBoxLayout *layout_right_panel_layout = nullptr;

    void setupUi(QWidget *MeetingWidget);
    void retranslateUi(QWidget *MeetingWidget);
};

// The window of a joined meeting. Created without a parent by the page whose
// join succeeded, it joins the media channel, announces the own camera and
// microphone, builds a render view for every video and share stream of the
// others, follows peers and streams, rides out a dropped link, and ends in one
// of four ways: the user leaves, the host removes the user, the host ends the
// meeting, or reconnecting gives up. Every way out ends the own share and its
// helper, stops a recording and takes away the windows opened for the meeting
// (MeetingScope). It deletes itself when it closes and, unless told to keep
// running, ends the application then.
//
// GUI thread only. Services are reached by queued connections and read through
// the copies they hand out.
class MeetingWidget : public QWidget
{
    Q_OBJECT

public:
    // Design sizes, multiplied by the DPI scale.
    static constexpr int kDesignWidth = 900;
    static constexpr int kDesignHeight = 700;
    static constexpr double kScreenShare = 0.9;
    static constexpr int kRightPanelWidth = 280;
    static constexpr int kFloatPanelHeight = 500;
    static constexpr int kMaximizedButtonSpacing = 40;
    // Plain pixels around the floating bars and notices.
    static constexpr int kFullScreenBarInset = 3;
    static constexpr int kChatPromptLeftShift = 66;
    static constexpr int kChatPromptOverlap = 15;
    static constexpr int kNoticeTop = 50;
    // Timings.
    static constexpr int kIdleIntervalMs = 3000;
    static constexpr int kReconnectCloseDelayMs = 1000;
    // A leave whose answers never come ends after this wait.
    static constexpr int kLeaveAnswerTimeoutMs = 5000;
    // A refused knock is sent again at once, at most this many times in a row.
    static constexpr int kKnockRetryLimit = 3;
    static constexpr int kToastMs = 2500;
    // Long enough to be read: the meeting goes on without video and sound.
    static constexpr int kChannelUnavailableToastMs = 8000;

    // What the window asks of its surroundings; tests and the test start-up of
    // the application replace parts of it. Read when the window is built.
    struct Environment
    {
        // The exit question; true leaves. Null: the modal question dialog.
        std::function<bool(QWidget *window)> confirmLeave;
        // Null: the screen's DPI scale.
        std::function<double()> dpiScale;
        // Hands the windows that the capture must leave out to the share
        // controller. Null: ScreenCaptureController::sendExcludedWindows.
        std::function<void(const QStringList &windowIds)> sendExcludedWindows;
        int idleIntervalMs = kIdleIntervalMs;
        int reconnectCloseDelayMs = kReconnectCloseDelayMs;
        int leaveAnswerTimeoutMs = kLeaveAnswerTimeoutMs;
    };
    static Environment &environment();
    static void resetEnvironment();

    explicit MeetingWidget(QWidget *parent = nullptr);
    ~MeetingWidget() override;

    // A meeting joined from the home page keeps the program running when it
    // closes; a quick join's ends it.
    void setKeepRunningOnClose(bool keep);
    bool keepRunningOnClose() const { return m_keepRunningOnClose; }

    // The own streams and the views of everybody's.
    VideoRenderWidget *addRenderView(const TmStreamInfo &info);
    void removeRenderView(const QString &streamId);
    VideoRenderWidget *findViewByUid(uint32_t uid) const;
    VideoRenderWidget *findViewByStreamId(const QString &streamId) const;

    // Asks the room service and the engine to leave; the window closes once
    // both have answered, or when the answers are overdue.
    void leave();
    // The account that joined has signed out: the meeting ends as the user's
    // leave ends it, without the question. The room service has left the
    // room for the account already: the window's leave rides on that one,
    // whose answer it hears.
    void endForSignOut();
    void stopRecordingAndLeaveChannel();

    // The positioned prompt bar with notice code and flag.
    void showPromptNotice(int code, bool flag);
    // The microphone or camera button that shows: the share bar's while the
    // own share runs, else the toolbar's.
    void refreshAudioButton();
    void refreshVideoButton();
    void updateTitle(const Room &room);
    void adjustPanelStateAfterRestore();

    static QString streamEventName(int type);

    // For the window's neighbours and tests.
    const Ui_MeetingWidget &ui() const { return m_ui; }
    VideoContainer *videoContainer() const { return m_ui.widget_video_main; }
    FloatOperationWidget *floatOperationWidget() const { return m_floatOperationWidget; }
    FloatFullScreenWidget *floatFullScreenWidget() const { return m_floatFullScreenWidget; }
    ChatMessagePromptWidget *chatPrompt() const { return m_chatPrompt; }
    ChatMessageWidget *chatWidget() const { return m_chatWidget; }
    ParticipantWidget *participantWidget() const { return m_participantWidget; }
    FloatEdgeShareOpWidget *shareBar() const;
    // Null outside float mode, and once the user has closed it.
    FloatMiniWidget *floatMiniWidget() const;
    bool isFloatMode() const { return m_floatMode; }
    // What a console would show as its title; a desktop program here has none.
    QString consoleTitle() const { return m_consoleTitle; }
    QTimer *idleTimer() const { return m_idleTimer; }
    TmStreamInfo videoStream() const { return m_videoStream; }
    TmStreamInfo audioStream() const { return m_audioStream; }
    uint32_t uid() const { return m_uid; }
    QString displayName() const { return m_displayName; }
    bool isRoomLeft() const { return m_roomLeft; }
    bool isMediaLeft() const { return m_mediaLeft; }
    bool isKickedOut() const { return m_kickedOut; }
    // The meeting is being left (or given up); the window only waits to close.
    bool isLeaving() const { return m_leaving; }
    // The open exit question, if any.
    MessageHandleWidget *leaveQuestion() const;
    // The meeting this window runs, for the windows it opens.
    MeetingScope::Token meeting() const { return m_meeting; }
    int panelState() const { return m_panelState; }
    bool isFullScreenRequested() const { return m_fullScreen; }

signals:
    void sigLeave();
    void sigEnableWords(bool enabled);
    void sigKnockSignaling();
    void sigCreateStream(TmStreamInfo info);
    void sigUpdateStream(TmStreamInfo info);
    void sigCloseStream(TmStreamInfo info);
    void sigShareStatusCompulsoryUpdate(QString cmd, json body, Room::Scope scope);
    void sigAudioStreamStatusChange(QString streamId, bool enabled);
    void sigVideoStreamStatusChange(QString streamId, bool enabled);
    void sigMouseOperationEvent();
    void sigReportLogs();

public slots:
    void OnJoined();
    void OnReJoined(uint32_t errcode);
    void OnPublishMyStreams();
    void OnUnPublishMyStreams();
    void OnStreamInfoUpdate(TmStreamInfo::StreamEvent type, TmStreamInfo info);
    void OnUpdateStreamRet(uint32_t errcode, TmStreamInfo info);
    void OnFirstRetryConnect();
    void OnFirstRetryConnectDone();
    void OnReconnectTimeout();
    void OnMySelfAudioStatusChange(bool enabled);
    void OnMySelfVideoStatusChange(bool enabled);
    void OnLoginRoom(QString roomId, uint32_t uid);
    void OnLogoutRoom();
    void onChannelUnavailable();
    void OnUserJoined(uint32_t uid);
    void OnUserOffline(uint32_t uid);
    void OnPeerLeave(PeerInfo info);
    void OnPeerJoin(PeerInfo info);
    void OnShareStatusCompulsoryUpdate();
    void SlotChatMsgPromptShowing();
    void onEnableLoopbackRecording();
    // Follows the own share: state 2 puts the share bar in the window's place,
    // state 0 brings the window back.
    void OnShareStateChanged();
    void onLeaveResult(uint32_t result);
    void layoutButtonGroupClicked(int id);
    void videoContainerSizeChanged();
    void showFloatOperationWidget();
    void hideFloatOperationWidget();
    void doShowFullScreen(bool fullScreen);
    void checkMouseOperationEvent();
    void checkMouseMoveTimerout();
    void checkMouseHoverIn(bool hover);
    void showRightPanelItem(Widget *widget);
    // Opens another settings dialog on that page; application-modal, so the
    // user meets one at a time. The dialog deletes itself when closed.
    void showMediaSettingWidget(QString panelId);
    void catchKeyEvent(int index);
    void closeMeeting();
    // The room's signalling: the host's requests for the own camera and
    // microphone and the answers to this user's requests. The signalling
    // service has checked the sender already.
    void dispatchSigling(json sigling);
    void onRequireCamera(json sigling);
    void onRequireCameraRet(json sigling);
    void onAcceptCamera();
    void onRequireMicrophone(json sigling);
    void onRequireMicrophoneRet(json sigling);
    void onAcceptMicrophone();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A native window of this window's: its own, or one of a widget in it.
    bool isOwnNativeWindow(QObject *object) const;
    void placeOnScreen();
    void enableMouseTrackingTree(QWidget *widget);
    void makeServiceConnections();
    void init();
    // Starts a knock with a fresh retry budget.
    void knock();
    // The window shown, or null when it was shown before (or none is).
    QWidget *showWindowAfterMeeting();
    // Opens the exit question; a yes leaves later, if the meeting still runs.
    void askToLeave();
    void leaveAndHide();
    // Every way out of the meeting comes here (once): the exit question and
    // the share target picker close, the own share ends, and the windows of
    // the meeting go.
    void endMeeting();
    void restartIdleTimer();
    void toggleChatPanel();
    void toggleParticipantPanel();
    void toggleMaximized();
    bool isOwnPeerHost() const;
    // The settings model again, as the user configuration hands it out now.
    void reloadSettings();
    QAgoraSDKSignal *engine() const;
    void startShowFloatAndTrack();
    void stopShowFloatAndTrack();
    // The share bar, the mini window and a free-standing participant list.
    void sendExcludedWindows();

    Ui_MeetingWidget m_ui;
    QSharedPointer<TmSettingsModel> m_settings;
    TmStreamInfo m_videoStream;
    TmStreamInfo m_audioStream;
    uint32_t m_uid = 0;
    QString m_displayName;
    bool m_roomLeft = false;
    bool m_mediaLeft = false;
    // The own screen share is on and the window stands aside for the share bar.
    bool m_floatMode = false;
    int m_panelState = 0;
    QTimer *m_idleTimer = nullptr;
    ChatMessagePromptWidget *m_chatPrompt = nullptr;
    FloatOperationWidget *m_floatOperationWidget = nullptr;
    FloatFullScreenWidget *m_floatFullScreenWidget = nullptr;
    ChatMessageWidget *m_chatWidget = nullptr;
    ParticipantWidget *m_participantWidget = nullptr;
    QPointer<FloatEdgeShareOpWidget> m_floatEdgeShareOpWidget;
    // Closes (and deletes) itself when the user closes it, also mid-share.
    QPointer<FloatMiniWidget> m_floatMiniWidget;
    QString m_consoleTitle;
    bool m_kickedOut = false;
    bool m_keepRunningOnClose = false;
    // The window to go on from (the home page or the start window) was shown.
    bool m_windowAfterMeetingShown = false;
    bool m_fullScreen = false;
    double m_scale = 1.0;
    int m_knockRetries = 0;
    bool m_leaving = false;
    MeetingScope::Token m_meeting = 0;
    bool m_meetingEnded = false;
    QTimer *m_leaveWatchdog = nullptr;
    QPointer<MessageHandleWidget> m_leaveQuestion;
    Environment m_environment;
};
