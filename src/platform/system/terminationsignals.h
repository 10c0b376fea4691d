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
    // With hardExitSeconds > 0 the orderly end has a back-stop, for a program
    // whose event loop never gets round to it (a hung GUI thread): the first
    // signal also arms an alarm that ends the process that much later, and a
    // second signal ends it at once. Either way it ends as by the signal's
    // default action, with a line on standard error. Null when an instance
    // exists already or the pipe cannot be made.
    static TerminationSignals *install(QObject *parent = nullptr, int hardExitSeconds = 0);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    explicit TerminationSignals(QObject *parent);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
