#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// What the sign-in windows hand to the rest of the program and that a test
// must be able to stand in for: the modal boxes, the toast, the countdown's
// tick and the DPI scale. Each empty function means the program's own.
//
// The boxes run a loop of their own and return when closed; the window that
// asked may be gone by then (a log-out, the meeting starting), so a caller
// touches nothing of its own afterwards unless a QPointer says it still exists.
// A box over a window goes with that window.
//
// GUI thread only.
class EntranceEnvironment
{
public:
    static constexpr int kCountdownTickMs = 1000;

    // The error box of a server code (ErrorCode::show, modal).
    std::function<void(uint32_t code)> showError;
    // A modal box with a title, a text and one confirm button.
    std::function<void(const QString &title, const QString &text)> showMessage;
    // The toast over a window (its window(); none: the program's active one).
    std::function<void(QWidget *over, const QString &text, int durationMs)> showToast;
    // A modal yes/no question over a window; true when confirmed.
    std::function<bool(QWidget *over, const QString &title, const QString &question)> askQuestion;
    // The short notice over a window that closes itself after a few seconds.
    std::function<void(QWidget *over, const QString &title, const QString &text)> showNotice;
    std::function<double()> dpiScale;
    int countdownTickMs = kCountdownTickMs;
    // A start link is acted on once per run: the start window that opens
    // again after a log-out or a lost meeting must not join again by itself.
    bool startLinkUsed = false;

    static EntranceEnvironment &instance();
    // Back to the program's own behaviour (tests call it in cleanup).
    static void reset();

    void error(uint32_t code) const;
    void message(const QString &title, const QString &text) const;
    void toast(QWidget *over, const QString &text, int durationMs) const;
    bool ask(QWidget *over, const QString &title, const QString &question) const;
    void notice(QWidget *over, const QString &title, const QString &text) const;
    double scale() const;
    // A design size times the scale, truncated toward zero.
    int scaled(int designSize) const;
    // A design size times the scale, rounded to the nearest integer.
    int rounded(int designSize) const;
};
