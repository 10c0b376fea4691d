#pragma once

#include <QString>

// Stands in for the crash-dump library: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT it writes one ".dmp" text file (signal, fault address, backtrace of the
// crashing thread) into the dump folder and re-raises the signal. It writes no
// minidump and captures no other thread.
class CrashHandler
{
public:
    static bool install(const QString &dumpFolder);
    static QString dumpFolder();
};
