#pragma once

// The application object as windows see it (AppContext), for window tests.
//
// - userConfig(): a real QUserConfig, loaded at construction from the test's
//   private HOME (so its settings model exists).
// - language(): 1 English by default; setLanguage also sets the configuration's
//   appLanguage.
// - agoraSDKSignal(): null until the test sets one (tests that need the engine's
//   call log create a real QAgoraSDKSignal over the local engine and set it).
// - screenCaptureController(): a real controller owned by the context, made on
//   first use, unless the test set its own.
// - showEntrance, showHomePage and exitApplication(code) only count (and emit
//   the matching signal, for QSignalSpy); they never quit the test.
//   showMainWindow is showHomePage while the test says an account is signed
//   in (setSignedIn), else showEntrance, and returns the window the test set
//   (setMainWindow).
// - arguments(): {"talmire"} unless the test sets others.
// - ReInstallZhTranslateFile / ReInstallEnTranslateFile install the program's
//   real catalogue (":/talmire_zh.qm" / ":/talmire_en.qm"), set language() and
//   count.
// - showMeeting(origin) records the origin and returns what the test's
//   factory makes (null without one); it opens no window by itself.
//   openMeeting() answers what the test set (null by default).
//
// GUI thread only, like AppContext.

#include "widgets/appcontext.h"

#include "config/quserconfig.h"
#include "services/tmruntimeenv.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>

class FakeAppContext : public QObject, public AppContext
{
    Q_OBJECT

public:
    FakeAppContext();
    ~FakeAppContext() override;

    // Makes this the AppContext::instance(); uninstall clears it when it is ours.
    void install();
    void uninstall();

    QUserConfig &userConfig() override { return m_userConfig; }
    int language() const override { return m_language; }
    AppNotifier *notifier() override { return &m_notifier; }
    QAgoraSDKSignal *agoraSDKSignal() const override { return m_agoraSDKSignal; }
    ScreenCaptureController *screenCaptureController() override;
    TmRunTimeEnv runTimeEnv() const override { return m_runTimeEnv; }
    bool isWindowsOnMac() const override { return m_windowsOnMac; }
    QStringList arguments() const override { return m_arguments; }
    void ReInstallZhTranslateFile() override;
    void ReInstallEnTranslateFile() override;

    bool isRecordPublic() const override { return m_recordPublic; }
    void setRecordPublic(bool on) override { m_recordPublic = on; }
    bool isRecordPermitted() const override { return m_recordPermitted; }
    void setRecordPermitted(bool on) override { m_recordPermitted = on; }

    void showEntrance() override;
    void showHomePage() override;
    QWidget *showMainWindow() override;
    QWidget *showMeeting(MeetingOrigin origin) override;
    QWidget *openMeeting() const override { return m_openMeeting; }
    void exitApplication(int code) override;

    // Test settings.
    void setLanguage(int language);
    // Not owned; null again means none.
    void setAgoraSDKSignal(QAgoraSDKSignal *signal) { m_agoraSDKSignal = signal; }
    // Not owned; null goes back to the context's own controller.
    void setScreenCaptureController(ScreenCaptureController *controller)
    {
        m_externalController = controller;
    }
    void setRunTimeEnv(const TmRunTimeEnv &env) { m_runTimeEnv = env; }
    void setWindowsOnMac(bool on) { m_windowsOnMac = on; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setSignedIn(bool signedIn) { m_signedIn = signedIn; }
    // How many times each catalogue was installed.
    int zhInstallCount() const { return m_zhInstalls; }
    int enInstallCount() const { return m_enInstalls; }

    int showEntranceCount() const { return m_showEntranceCount; }
    int showHomePageCount() const { return m_showHomePageCount; }
    // The origins of every showMeeting call, oldest first.
    QList<MeetingOrigin> meetingOrigins() const { return m_meetingOrigins; }
    void setMeetingFactory(const std::function<QWidget *(MeetingOrigin)> &factory)
    {
        m_meetingFactory = factory;
    }
    // What openMeeting() answers (not owned; null once it is gone).
    void setOpenMeeting(QWidget *meeting) { m_openMeeting = meeting; }
    // What showMainWindow returns as the window it showed (not owned).
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // The codes of every exitApplication call, oldest first.
    QList<int> exitCodes() const { return m_exitCodes; }
    // Zeroes the counters and the record permissions.
    void resetCounters();

signals:
    void showEntranceCalled();
    void showHomePageCalled();
    void showMeetingCalled();
    void exitApplicationCalled(int code);

private:
    QUserConfig m_userConfig;
    int m_language = QUserConfig::kLanguageEnglish;
    AppNotifier m_notifier;
    QAgoraSDKSignal *m_agoraSDKSignal = nullptr;
    std::unique_ptr<ScreenCaptureController> m_ownController;
    ScreenCaptureController *m_externalController = nullptr;
    TmRunTimeEnv m_runTimeEnv;
    bool m_windowsOnMac = false;
    bool m_recordPublic = false;
    bool m_recordPermitted = false;
    bool m_signedIn = false;
    int m_showEntranceCount = 0;
    int m_showHomePageCount = 0;
    QList<MeetingOrigin> m_meetingOrigins;
    std::function<QWidget *(MeetingOrigin)> m_meetingFactory;
    QPointer<QWidget> m_openMeeting;
    QPointer<QWidget> m_mainWindow;
    QList<int> m_exitCodes;
    QStringList m_arguments{QStringLiteral("talmire")};
    QTranslator m_translator;
    int m_zhInstalls = 0;
    int m_enInstalls = 0;
};
