#pragma once

#include <QString>

// Logging through log4cxx: a rolling file, a colour console, and the optional
// "log4qt.properties" (log4j property syntax) next to the program. Qt's message
// functions are routed in while logging is set up.
struct LogOptions
{
    QString fileName = QStringLiteral("talmire.log"); // inside logPath()
    QString folder;                                    // empty: logPath()
    qint64 maxFileSize = 10485760;
    int maxBackupIndex = 10;
    QString propertiesFile; // empty: applicationDirPath() + "/log4qt.properties"
    bool console = true;
};

void setupLogging(const LogOptions &options = LogOptions());
void shutdownLogging();

// The path of the current log file; empty when logging is not set up.
QString currentLogFile();
