#pragma once

#include <QString>

// Logging through log4cxx: a rolling file, a colour console, and the optional
// "log4qt.properties" (log4j property syntax, UTF-8) next to the program, whose
// settings are added to the built-in ones and applied again when it changes.
// Qt's message functions are routed in while logging is set up. The log folder
// and its files are readable by their owner only.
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
};

// Called once the application object has set the locale. Where the C
// library's character set is ASCII while Qt names files in UTF-8 (LANG=C), it
// switches LC_CTYPE to C.UTF-8, so that log4cxx names the files Qt names.
void setupLogging(const LogOptions &options = LogOptions());
void shutdownLogging();

// The path of the current log file; empty when logging is not set up.
QString currentLogFile();
