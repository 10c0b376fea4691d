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
    // With hardExitSeconds > 0, the first signal also arms an alarm: a program
    // whose event loop does not get round to ending is ended by SIGALRM that
    // much later. Null when an instance exists already or the pipe cannot be made.
    static TerminationSignals *install(QObject *parent = nullptr, int hardExitSeconds = 0);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    explicit TerminationSignals(QObject *parent);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
