#pragma once

class QUserConfig;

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

    virtual void showEntrance() = 0;
    virtual void showHomePage() = 0;
    // Ends the event loop with code (the program's one way out).
    virtual void exitApplication(int code) = 0;
};
