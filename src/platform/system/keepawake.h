#pragma once

#include <QString>

// Stands in for the system execution-state request: asks the desktop's screen
// saver (org.freedesktop.ScreenSaver over the session bus) not to blank while
// the client runs. Without a session bus it does nothing. It does not keep the
// machine itself from suspending.
class KeepAwake
{
public:
    // Returns true when the desktop accepted the request.
    static bool inhibit(const QString &reason);
    static void release();
    static bool isInhibited();
};
