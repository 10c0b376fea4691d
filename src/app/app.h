#pragma once

#include "base/localsocketaddress.h"
#include "config/quserconfig.h"
#include "media/videoobserverregistry.h"
#include "screenshare/screencapturecontroller.h"
#include "services/tmruntimeenv.h"
#include "services/tmverison.h"
#include "widgets/appcontext.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <atomic>
#include <cstdint>

class AppUpdateWidget;
class EntranceContainer;
class ExtendVideoObserver;
class HomePageWidget;
class MeetingWidget;
class QAction;
class QAgoraSDKSignal;
class QLocalServer;
class QLocalSocket;
class QMenu;
class QOpenGLContext;
class QScreen;
class TerminationSignals;

// The application object: brings the client up and takes it down, and owns
// what is process-wide but no service (configuration, engine, screen-capture
// controller, translators, tray, local server, frame dispatch). One exists, on
// the stack of main; everything lives on the GUI thread except the frame
// dispatch, which the engine threads call.
class App : public QApplication, public AppContext
{
    Q_OBJECT

public:
    // The local server's name starts with this; see localServerName().
    static constexpr const char *kLocalServerName = "TalmireSingleServer";
    static constexpr int kLocalServerKeyChars = 16;
    // The recording program finds the local server's name here.
    static constexpr const char *kLocalServerEnv = "TALMIRE_LOCAL_SERVER";
    static constexpr const char *kRecorderProgram = "fennrow";
    static constexpr int kProbeConnectTimeoutMs = 30000;
    static constexpr int kProbeAnswerTimeoutMs = 1000;
    static constexpr int kToastMs = 2500;
    // A peer of the local server is never read beyond this per message.
    static constexpr qint64 kMaxLocalReadBytes = 4096;
    static constexpr int kNetworkErrorBelow = 400;
    // Set in the environment, the tray's "Exit" is triggered once the first
    // window is shown (lets tests drive a real start and a clean stop).
    static constexpr const char *kExitAfterFirstWindowEnv = "TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW";
    // Set to "<room number>:<display name>", the program joins that room at
    // start-up and opens the meeting window as a quick join would; a line
    // "leave" on standard input (or its end) leaves the meeting without the
    // exit question and ends the program, whichever window it is on. For
    // tests and scripts/run's peers, which run real clients against a server.
    static constexpr const char *kQuickJoinEnv = "TALMIRE_TEST_QUICK_JOIN";
    // Ended by SIGTERM, SIGINT or SIGHUP, the program ends its share (bounded
    // by the controller's exit wait) and then itself; should its GUI thread
    // not get there (a hang), it is ended this long after its end began: the
    // signal, or the start of its event loop for a signal during start-up.
    static constexpr int kSignalExitLimitSeconds = 15;
    // The GL context the video views share is made this long after the first
    // window is shown, once that window has been drawn.
    static constexpr int kSharedGLContextDelayMs = 500;

    class RtcHolder
    {
    public:
        RtcHolder() = default;
        ~RtcHolder();
        RtcHolder(const RtcHolder &) = delete;
        RtcHolder &operator=(const RtcHolder &) = delete;

        bool start(QSharedPointer<TmSettingsModel> settings, VideoObserverRegistry *observers);
        QAgoraSDKSignal *agoraSDKSignal() const { return m_signal; }
        bool started() const { return m_started; }
        // Deletes the engine wrapper (its threads stop with it).
        void reset();

    private:
        bool m_started = false;
        QAgoraSDKSignal *m_signal = nullptr;
    };

    App(int &argc, char **argv);
    ~App() override;

    static App *instance();

    // From here on SIGTERM, SIGINT and SIGHUP end the program in order (see
    // onTerminationSignal). Called by main before the program first acts (its
    // log); initialize calls it too.
    void catchTerminationSignals();
    bool initialize();
    int exec();
    void startRtcEngineIfConfigured();
    // Hands the frame dispatch, the engine bridge and the settings to the
    // video views.
    void installRenderContext();

    QAgoraSDKSignal *agoraSDKSignal() const override { return m_rtc.agoraSDKSignal(); }
    RtcHolder &rtcHolder() { return m_rtc; }
    QUserConfig &userConfig() override { return m_userConfig; }
    ScreenCaptureController *screenCaptureController() override { return &m_captureController; }
    QStringList arguments() const override { return m_arguments; }
    TmRunTimeEnv runTimeEnv() const override;
    AppNotifier *notifier() override { return &m_notifier; }
    bool isWindowsOnMac() const override { return m_windowsOnMac; }
    // The interface language: 1 English, 0 Chinese; any thread.
    int language() const override { return m_language.load(); }

    // Recording permissions from the room's "rec_permission" signalling: the
    // room-wide grant ("TO" a text or null) and the own grant ("TO" the own id).
    bool isRecordPublic() const override { return m_recordPublic; }
    void setRecordPublic(bool on) override { m_recordPublic = on; }
    bool isRecordPermitted() const override { return m_recordPermitted; }
    void setRecordPermitted(bool on) override { m_recordPermitted = on; }

    // Frame dispatch (any thread).
    void addVideoObserver(ExtendVideoObserver *observer);
    void removeVideoObserver(ExtendVideoObserver *observer);
    bool hasVideoObserver(uint32_t uid) const;
    int deliverFrame(uint32_t uid, agora::media::IVideoFrame &frame, int rotation, bool mirrored);
    VideoObserverRegistry *videoObservers() { return &m_observers; }

    // Single instance and the recording program.
    static bool isAnotherInstanceRunning();
    // The full name (a socket path) of this user's and profile's server.
    static QString localServerName();
    // What a starting copy sends to a running one.
    static QByteArray probeBytes();
    bool isListening() const;
    // False when the recording program could not be started.
    bool startLive(quint64 hwnd);
    bool startRecord(quint64 hwnd);
    void stopLive();
    void stopRecord();
    void switchCaptureWindow(quint64 hwnd);
    bool isRecording() const { return m_recording; }
    QString recordFilePath() const { return m_recordFilePath; }
    // The announced kinds of the connected peers, in connection order.
    QStringList localPeerTypes() const;

    EntranceContainer *entrance() const { return m_entrance; }
    HomePageWidget *homePage() const;
    AppUpdateWidget *updateWidget() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QAction *exitAction() const { return m_exitAction; }

    bool notify(QObject *receiver, QEvent *event) override;

    // Ends the event loop with code; every way out of the program goes here.
    void exitApplication(int code) override;
    // How many times the program was asked to end (tests watch it).
    int exitRequests() const { return m_exitRequests; }

    // The window a refused second start brings forward, the one the user
    // works in: an open meeting's (its share bar while a share hides it),
    // else the start window or the home page; null when there is none to show.
    QWidget *frontWindow() const;

    // Whether the manufacturer names Apple hardware (a Windows install on it).
    static bool isAppleManufacturer(const QString &manufacturer);

public slots:
    void showEntrance() override;
    void showHomePage() override;
    QWidget *showMainWindow() override;
    QWidget *showMeeting(MeetingOrigin origin) override;
    QWidget *openMeeting() const override;
    void onLoginAuto(bool success);
    // The account signed out: its meeting ends, the start window follows.
    void onSignedOut();
    void onNetWorkErr(uint32_t code, const QString &errors);
    void appUpdate(TmVerison version);
    void onNewConnection();
    void actionStateChange(QAction *action);
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void ReInstallEnTranslateFile() override;
    void ReInstallZhTranslateFile() override;

private:
    bool _isWindowsOnMac();
    void listenLocalServer();
    void applyStyleSheet();
    void installQtTranslators();
    void createTrayMenu();
    void createTray();
    void registerServices();
    void connectServices();
    void wireHooks();
    void readLocalSocket(QLocalSocket *socket);
    void onDisConnection(QLocalSocket *socket);
    bool startRecorder(const QString &path, quint64 hwnd, const QString &type);
    void writeToPeers(const QByteArray &bytes);
    void reinstallAppTranslator(const QString &file, int language);
    void firstWindowShown(QWidget *window);
    void createSharedGLContext();
    void startTestQuickJoin();
    // Every meeting window, also those on their way out.
    static QList<MeetingWidget *> meetingWindows();
    QScreen *screenInUse() const;
    void bringWindowForward();
    void quitIfNoWindowLeft();
    void onTerminationSignal(int signal);

    // The dispatch outlives the engine wrapper, whose threads call it until
    // the wrapper is gone; its lock also guards the local peers.
    AppNotifier m_notifier;
    VideoObserverRegistry m_observers;
    RtcHolder m_rtc;
    QUserConfig m_userConfig;
    ScreenCaptureController m_captureController;
    QTranslator m_appTranslator;
    QString m_appTranslatorFile;
    QTranslator m_qtTranslator;
    QTranslator m_qtBaseTranslator;
    EntranceContainer *m_entrance = nullptr;
    QPointer<HomePageWidget> m_homePage;
    QPointer<MeetingWidget> m_meeting;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_exitAction = nullptr;
    QOpenGLContext *m_sharedGLContext = nullptr;
    QPointer<AppUpdateWidget> m_updateWidget;
    // Held until the server is deleted: it listens through the address.
    LocalSocketAddress m_localServerAddress;
    QLocalServer *m_localServer = nullptr;
    // Its socket file's removal at an end by exit().
    int m_localServerEnd = 0;
    QList<QLocalSocket *> m_localSockets;
    bool m_recording = false;
    QString m_recordFilePath;
    QStringList m_arguments;
    bool m_windowsOnMac = false;
    QString m_machineName;
    QString m_machineManufacturer;
    QString m_machineModel;
    bool m_recordPublic = false;
    bool m_recordPermitted = false;
    std::atomic<int> m_language{QUserConfig::kLanguageChinese};
    // Past the single-instance check: the configuration is ours to save.
    bool m_ownsConfig = false;
    bool m_exitAfterFirstWindow = false;
    bool m_firstWindowShown = false;
    // A network failure reported before the first window, shown over it.
    QString m_startupNotice;
    bool m_testJoinPending = false;
    // The test join was admitted before the first window showed.
    bool m_testMeetingWaits = false;
    int m_exitRequests = 0;
    TerminationSignals *m_terminationSignals = nullptr;
    bool m_endingBySignal = false;
};
