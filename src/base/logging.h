#pragma once

#include <QByteArray>
#include <QString>

// Logging through log4cxx: a rolling file, a colour console, and the optional
// "log4qt.properties" (log4j property syntax; UTF-8, each line that is not
// read as ISO-8859-1) next to the program, whose settings are added to the
// built-in ones and applied again when it changes. A properties file that
// log4cxx refuses, or that would stall the program, is not applied and the
// refusal is told; the built-in log goes on. Qt's message functions are
// routed in while logging is set up. Every file the logging writes, whatever
// the appenders and rolling policies of the properties file, is readable by
// its owner only, and so are the folders it makes for them.
//
// The log never holds the program: Qt's messages are handed to one thread of
// the log's own, through a bounded queue, and only that thread talks to
// log4cxx (its set-up, every write, the roll-overs, the watch of the
// properties file, the end). A full queue drops lines and says how many; an
// appender that cannot write is told once and skipped until it can again.
struct LogOptions
{
    QString fileName = QStringLiteral("talmire.log"); // inside logPath()
    QString folder;                                   // empty: logPath()
    qint64 maxFileSize = 10485760;
    int maxBackupIndex = 10;
    QString propertiesFile; // empty: applicationDirPath() + "/log4qt.properties"
    // How often the properties file is looked at for changes (tests shorten it).
    int watchIntervalMs = 60000;
    bool console = true;
    // The UTF-8 locale whose character set the C library takes (setupLogging).
    // Only tests change it, naming a missing one as on a system without it.
    QByteArray utf8Locale = QByteArrayLiteral("C.UTF-8");
    // The queue between the threads that log and the log's thread: lines
    // beyond either bound are dropped and counted (tests shorten them).
    int queueLines = 65536;
    qint64 queueBytes = 32 * 1024 * 1024;
    // The log's thread makes files with a umask of its own (unshare); false
    // tightens the process umask around each action instead, as where the
    // system refuses unshare (tests).
    bool threadUmask = true;
};

// Called once the application object has set the locale. Wherever the C
// library's character set is not UTF-8 while Qt names files in UTF-8 (LANG=C,
// but also fr_FR.ISO-8859-1 or ja_JP.eucJP), it switches LC_CTYPE to C.UTF-8,
// so that log4cxx names the files Qt names.
// The log's thread ends before exit() destroys what it uses (ProgramEnd's
// last step); should it be held past its bound (a destination that never
// answers), the program ends there at once with _exit.
void setupLogging(const LogOptions &options = LogOptions());

// Writes the STOP banner as the log's last line and closes the log; lines
// after it go to standard error only. It waits for the log's thread only a
// short while: a thread held by its destinations never holds the program's
// end. `exitStatus` is what the program will end with, should it have to end
// at once because the log's thread is still held at exit(); an exit() that
// comes without it (a library's, when the display goes) ends with 1.
void shutdownLogging(int exitStatus = 1);

// The path of the current log file; empty when logging is not set up.
QString currentLogFile();
