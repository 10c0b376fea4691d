#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT, turned into a Qt signal on the thread that installed
// them, so that the program can end the way its own exit does. The handler
// only writes the signal's number into a pipe (async-signal-safe), which a
// socket notifier reads. The crash handler's signals are left alone.
//
// One instance per process; its destruction gives both signals back their
// default action.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // What a signal means that comes while the end asked by the first one is
    // under way (with a back-stop only).
    enum class Repeat {
        // Asked again (Ctrl+C pressed twice): the program ends at once.
        EndsAtOnce,
        // The same request once more: a parent's end sends the parent-death
        // signal once for each of its threads that goes. The alarm alone
        // bounds the end.
        SameRequest,
    };

    // With hardExitSeconds > 0 the orderly end has a back-stop, for a program
    // whose event loop never gets round to it (a hung GUI thread): the first
    // signal also arms an alarm that ends the process that much later, and,
    // as `repeat` says, a second signal may end it at once. Either way it
    // ends as by the signal's default action, with a line on standard error.
    // Null when an instance exists already or the pipe cannot be made.
    static TerminationSignals *install(QObject *parent = nullptr, int hardExitSeconds = 0,
                                       Repeat repeat = Repeat::EndsAtOnce);
    ~TerminationSignals() override;

    // Emits `received` now for every signal that came since the last look.
    // The notifier only reports them from a running event loop; a program
    // that is still starting looks before each step that it would not begin
    // once told to end.
    void deliverPending();

signals:
    void received(int signal);

private:
    explicit TerminationSignals(QObject *parent);

    QSocketNotifier *m_notifier = nullptr;
};
