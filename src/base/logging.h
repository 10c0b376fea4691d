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
struct LogOptions
{
    QString fileName = QStringLiteral("talmire.log"); // inside logPath()
    QString folder;                                    // empty: logPath()
    qint64 maxFileSize = 10485760;
    int maxBackupIndex = 10;
    QString propertiesFile; // empty: applicationDirPath() + "/log4qt.properties"
    // How often the properties file is looked at for changes (tests shorten it).
    int watchIntervalMs = 60000;
    bool console = true;
    // The UTF-8 locale whose character set the C library takes (setupLogging).
    // Only tests change it, naming a missing one as on a system without it.
    QByteArray utf8Locale = QByteArrayLiteral("C.UTF-8");
};

// Called once the application object has set the locale. Wherever the C
// library's character set is not UTF-8 while Qt names files in UTF-8 (LANG=C,
// but also fr_FR.ISO-8859-1 or ja_JP.eucJP), it switches LC_CTYPE to C.UTF-8,
// so that log4cxx names the files Qt names.
void setupLogging(const LogOptions &options = LogOptions());
void shutdownLogging();

// The path of the current log file; empty when logging is not set up.
QString currentLogFile();
