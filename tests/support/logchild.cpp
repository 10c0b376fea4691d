// Usage: talmire_logchild <folder> <bytes to write> [properties file] [max file size]
//                         [edited properties] [re-read mark]
// Sets logging up into <folder>/talmire.log (<folder> "-": the program's own
// log folder in its data folder), writes about <bytes> of messages and a chat
// line with letters beyond ASCII, shuts logging down, then logs once more
// (that line must not reach the file).
// With the last two arguments it also edits the watched properties file while
// it runs: it copies <edited properties> over it, logs until <re-read mark>
// (a file the edited set-up writes) shows that the edit was applied, and logs
// "after the edit"; it exits with 3 when the edit is never applied.
// TALMIRE_LOGCHILD_MARK_TEXT is what <re-read mark> must hold to show the
// edit was read ("waiting for the edit" when unset).
// TALMIRE_LOGCHILD_UNTIL="<folder>|<wildcard>|<count>": after the bytes, it
// goes on logging until <count> files under <folder> match <wildcard> (a
// time-based roll-over waits for the clock); it exits with 4 when they never
// do.
// TALMIRE_LOGCHILD_UTF8_LOCALE names the UTF-8 locale logging switches the C
// library to; a missing one stands for a system without C.UTF-8.
#include "base/logging.h"
#include "base/paths.h"
#include "base/programend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdlib>

namespace {
constexpr int kWatchIntervalMs = 50;
constexpr int kReReadWaitMs = 20000;
constexpr int kRollWaitMs = 30000;
constexpr int kPollMs = 20;

bool fileContains(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

int countFiles(const QString &folder, const QString &wildcard)
{
    int count = 0;
    QDirIterator it(folder, {wildcard}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

bool logUntilRolled(const QString &until)
{
    const QStringList parts = until.split(QLatin1Char('|'));
    if (parts.size() != 3) {
        return false;
    }
    QDeadlineTimer deadline(kRollWaitMs);
    while (countFiles(parts.at(0), parts.at(1)) < parts.at(2).toInt()) {
        if (deadline.hasExpired()) {
            return false;
        }
        qInfo() << "waiting for a roll-over";
        QThread::msleep(kPollMs);
    }
    return true;
}

bool waitFor(const QString &path, const QByteArray &text)
{
    QDeadlineTimer deadline(kReReadWaitMs);
    while (!fileContains(path, text)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

bool editAndWait(const QString &properties, const QString &edited, const QString &mark)
{
    const QByteArray markText = qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_MARK_TEXT")
                                    ? qgetenv("TALMIRE_LOGCHILD_MARK_TEXT")
                                    : QByteArrayLiteral("waiting for the edit");
    // The log is set up on a thread of its own: an edit before its first
    // reading would be that reading. The lines come after it.
    if (!waitFor(currentLogFile(), "before the edit")) {
        return false;
    }
    QFile::remove(properties);
    if (!QFile::copy(edited, properties)) {
        return false;
    }
    // A later time stamp, whatever the clock's resolution.
    QFile file(properties);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    }
    file.close();
    QDeadlineTimer deadline(kReReadWaitMs);
    while (!deadline.hasExpired()) {
        qInfo() << "waiting for the edit";
        if (fileContains(mark, markText)) {
            return true;
        }
        QThread::msleep(kPollMs);
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    ProgramEnd::guardMainThread();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        return 2;
    }
    LogOptions options;
    if (args.at(1) == QLatin1String("-")) {
        setApplicationIdentity();
    } else {
        options.folder = args.at(1);
    }
    const QString folder = options.folder.isEmpty() ? logPath() : options.folder;
    // As the program ends when its display goes: the platform plugin calls
    // exit() from the event loop, and logging is never shut down.
    const bool exitAtOnce = qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_EXIT");
    options.console = exitAtOnce;
    options.watchIntervalMs = kWatchIntervalMs;
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_UTF8_LOCALE")) {
        options.utf8Locale = qgetenv("TALMIRE_LOGCHILD_UTF8_LOCALE");
    }
    if (args.size() > 3 && !args.at(3).isEmpty()) {
        options.propertiesFile = args.at(3);
    } else {
        options.propertiesFile = folder + QStringLiteral("/none.properties");
    }
    if (args.size() > 4 && !args.at(4).isEmpty()) {
        options.maxFileSize = args.at(4).toLongLong();
    }
    setupLogging(options);
    const qint64 bytes = args.at(2).toLongLong();
    const QString line(200, QLatin1Char('x'));
    for (qint64 written = 0; written < bytes; written += line.size()) {
        qDebug().noquote() << line;
    }
    qInfo().noquote() << QString::fromUtf8(u8"chat: données 会议 😀");
    if (exitAtOnce) {
        qInfo() << "leaving through exit()";
        std::exit(1);
    }
    int result = 0;
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_UNTIL")
        && !logUntilRolled(qEnvironmentVariable("TALMIRE_LOGCHILD_UNTIL"))) {
        result = 4;
    }
    if (args.size() > 6) {
        qInfo() << "before the edit";
        if (editAndWait(options.propertiesFile, args.at(5), args.at(6))) {
            qInfo() << "after the edit";
        } else {
            result = 3;
        }
    }
    qInfo() << "last message before shutdown";
    shutdownLogging(result);
    qWarning() << "message after shutdown";
    return result;
}
