#pragma once

#include <QString>

class QThread;

// Stands in for the crash-dump library: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT it writes one ".dmp" text file (signal, fault address, backtrace of the
// crashing thread) into the dump folder and re-raises the signal. It writes no
// minidump and captures no other thread.
class CrashHandler
{
public:
    // Installs the handlers and prepares the calling thread.
    static bool install(const QString &dumpFolder);
    static QString dumpFolder();

    // Gives the calling thread an alternate signal stack of its own: without
    // one, a thread whose stack overflowed cannot run the handler and leaves
    // no dump. Every thread the program starts calls this first (or is handed
    // to prepareOnStart). Repeated calls do nothing; the stack is released
    // when the thread ends.
    static void prepareThread();
    // Makes `thread` call prepareThread when it starts (before its run()).
    static void prepareOnStart(QThread *thread);
};
