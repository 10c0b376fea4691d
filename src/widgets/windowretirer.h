#pragma once

class QWidget;

// Takes a window away for good once what it belongs to is over (a meeting, a
// sign-in): it closes as on the user's close and is deleted, also when it
// would only hide.
//
// Popups and modal dialogs that stand on the window are closed first (a
// dialog rejected), the last shown first, also those under a modal box of
// other code; windows that do not stand on it are left alone. Those that
// returned to their caller's loop (a combo box's list, a menu opened with
// popup(), a dialog opened with open()) hold nothing on the stack, and the
// window goes at once. A dialog or menu that one of its widgets runs with
// exec() still has the window's code on the stack below its loop: the window
// is hidden at once and closed once that loop has returned. Should such a
// loop never return, the window stays hidden and is left alone.
//
// Which popups run a loop is learnt when they are shown: an application-wide
// watch notes the loop level of each showing and whether the next turn of an
// event loop ran one level deeper (exec() shows, then enters its loop).
//
// GUI thread only.
class WindowRetirer
{
public:
    // How often a window waiting for its loops looks again, and for how long.
    static constexpr int kUnwindPollMs = 10;
    static constexpr int kUnwindWaitLimitMs = 30000;

    static void retire(QWidget *window);
};
