#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the terminal closed), turned into a Qt signal on
// the thread that installed them, so that the program can end the way its own
// exit does. The handler only writes the signal's number into a pipe
// (async-signal-safe), which a socket notifier reads. The crash handler's
// signals are left alone. A signal the program was started with ignored
// (nohup, a shell's background job, a service manager) stays ignored: who
// started the program so asked for it to go on.
//
// A closed terminal takes the program's standard input and output along:
// writes there fail (EIO), and a write to a pipe whose reader went with it
// (`talmire | tee log`) raises SIGPIPE. SIGPIPE is caught here and does
// nothing, so that such a write fails instead of ending the program halfway
// through its end. That holds until Qt Network's first write on one of its
// sockets (QAbstractSocket, under QLocalSocket too: the client's first
// request, the helper's first word to the channel's hub), which sets SIGPIPE
// to ignored for the whole process, once; it stays so. From then on the
// programs this one starts with QProcess::startDetached (the client's
// recorder, its update installer) inherit it ignored; QProcess::start (the
// share helper) gives its child the default action back.
//
// One instance per process; its destruction gives the signals it took back
// their default action. SIGPIPE is left as it is then, caught or ignored.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // What a signal means that comes while the end asked by the first one is
    // under way (with a back-stop only).
    enum class Repeat {
        // Asked again (Ctrl+C pressed twice): the program ends at once. A
        // hang-up is never asked again: a closed terminal sends more than
        // one (the kernel's, the shell's passed on, a script's SIGTERM), all
        // the same request.
        EndsAtOnce,
        // The same request once more: a parent's end sends the parent-death
        // signal once for each of its threads that goes. The alarm alone
        // bounds the end.
        SameRequest,
    };

    // With hardExitSeconds > 0 the orderly end has a back-stop, for a program
    // whose event loop never gets round to it (a hung GUI thread): an alarm
    // that ends the process that long after its end began, and, as `repeat`
    // says, a second signal that may end it at once. Either way it ends as by
    // the signal's default action, with a line on standard error.
    //
    // The alarm bounds the end, not the start: however slow the program's
    // start, a signal during it ends the program in order. So the alarm is
    // held from here until releaseBackstop(), which the program calls when
    // its event loop is about to run; a first signal before then arms it at
    // that moment, one after it at once.
    //
    // Null when an instance exists already or the pipe cannot be made.
    static TerminationSignals *install(QObject *parent = nullptr, int hardExitSeconds = 0,
                                       Repeat repeat = Repeat::EndsAtOnce);
    ~TerminationSignals() override;

    // The start is over; see install. Safe against a signal at any moment.
    void releaseBackstop();

    // The first signal that came, 0 while none has; taken or not.
    int firstSignal() const;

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
