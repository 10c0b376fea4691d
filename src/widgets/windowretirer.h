#pragma once

class QWidget;

// Takes a window away for good once what it belongs to is over (a meeting, a
// sign-in): it closes as on the user's close and is deleted, also when it
// would only hide.
//
// A window under a nested event loop of its own (a dialog or menu that one of
// its widgets runs with exec()) still has its code on the stack below that
// loop: the dialog is rejected (the menu closed) and the window hidden at
// once, and it is closed once that loop has returned. Should the loop never
// return, the window stays hidden and is left alone.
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
