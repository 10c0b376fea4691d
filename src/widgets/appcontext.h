#pragma once

#include "services/tmruntimeenv.h"

#include <QObject>
#include <QStringList>

class QAgoraSDKSignal;
class QUserConfig;
class QWidget;
class ScreenCaptureController;

// Where a meeting window is opened from: a quick join of the start window
// ends the program with the meeting; the home page goes on after it.
enum class MeetingOrigin { StartWindow, HomePage };

// Signals of the application that windows listen to.
class AppNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Every key press that reaches the application, with its key code.
    void sigKeyOperationEvent(int key);
};

// What the windows ask of the application object. The application sits on the
// top floor and every window below it; App implements this interface and
// installs itself at start-up, and window tests install a fake.
//
// GUI thread only.
class AppContext
{
public:
    virtual ~AppContext() = default;

    // The installed context; null before App (or a test) installs one.
    static AppContext *instance();
    static void setInstance(AppContext *context);

    virtual QUserConfig &userConfig() = 0;
    // The interface language: 1 English, 0 Chinese.
    virtual int language() const = 0;
    virtual AppNotifier *notifier() = 0;

    // The media engine wrapper, null until the engine is started.
    virtual QAgoraSDKSignal *agoraSDKSignal() const = 0;
    virtual ScreenCaptureController *screenCaptureController() = 0;
    virtual TmRunTimeEnv runTimeEnv() const = 0;
    virtual bool isWindowsOnMac() const = 0;
    // The command-line arguments as the program got them, the program path
    // first (a start link is one of them).
    virtual QStringList arguments() const = 0;
    // Install the application's Chinese or English texts; windows that listen
    // for the language change set theirs again.
    virtual void ReInstallZhTranslateFile() = 0;
    virtual void ReInstallEnTranslateFile() = 0;

    // Recording permissions from the room's "rec_permission" signalling: the
    // room-wide grant and the own grant; either one permits recording.
    virtual bool isRecordPublic() const = 0;
    virtual void setRecordPublic(bool on) = 0;
    virtual bool isRecordPermitted() const = 0;
    virtual void setRecordPermitted(bool on) = 0;
    bool recordPermission() const { return isRecordPublic() || isRecordPermitted(); }

    virtual void showEntrance() = 0;
    virtual void showHomePage() = 0;
    // The window to go on from once a meeting has ended: the home page of
    // the account signed in at this moment, else the start window. Returns
    // the window shown.
    virtual QWidget *showMainWindow() = 0;
    // Opens the window of the meeting just joined (after a join answered 0).
    // One meeting window exists per joined room: while one is open (and not
    // on its way out after a leave) it is brought to the front and returned.
    virtual QWidget *showMeeting(MeetingOrigin origin) = 0;
    // The meeting window while it is open (and not on its way out after a
    // leave), or null.
    virtual QWidget *openMeeting() const = 0;
    // Ends the event loop with code (the program's one way out).
    virtual void exitApplication(int code) = 0;
};
