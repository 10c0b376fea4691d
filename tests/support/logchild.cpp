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
// An empty <re-read mark> edits the file without waiting for its reading.
// TALMIRE_LOGCHILD_START_ON_INPUT: prints "ready" and sets logging up only
// once a line comes on standard input.
// TALMIRE_LOGCHILD_TICKS: before the end, logs "tick <n>" (and prints it)
// every few milliseconds until the line "end" (or the end of its input)
// comes on standard input; exits with 5 when neither comes.
// TALMIRE_LOGCHILD_COPY_TO: after the shut-down, copies the log there (a log
// on a disk of the child's own goes with it).
// TALMIRE_LOGCHILD_FATAL: ends with qFatal of that text after the bytes.
// TALMIRE_LOGCHILD_UMASK_PROBES=<n>: while a thread of its own logs, starts
// <n> shells one after the other that print their umask (with
// TALMIRE_LOGCHILD_UMASK_REREAD touching the properties file before each, for
// a re-read), and exits with 6 when one's is not the umask the child started
// with.
// TALMIRE_LOGCHILD_PROCESS_UMASK: logging tightens the process umask around
// its actions, as where the system refuses the log's thread one of its own.
// TALMIRE_LOGCHILD_QUEUE_LINES: the bound of the log's queue.
// TALMIRE_LOGCHILD_THREADS=<n>: after the bytes, <n> threads one after the
// other each write lines "from thread <id> <k>" (<id> as log4cxx names a
// thread) and end at once, most of their lines still waiting for the log.
#include "base/logging.h"
#include "base/paths.h"
#include "base/programend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kWatchIntervalMs = 50;
constexpr int kReReadWaitMs = 20000;
constexpr int kRollWaitMs = 30000;
constexpr int kPollMs = 20;
constexpr int kThreadLines = 200;
constexpr uint kThreadStackBytes = 64 * 1024 * 1024;
constexpr int kTickMs = 10;
constexpr int kTicksLimitMs = 90000;
constexpr int kStartInputWaitMs = 60000;
constexpr int kShellWaitMs = 10000;
constexpr int kChattyPauseMs = 1;

// The next line on standard input, waiting at most `waitMs`; "end" at its end.
QByteArray readInputLine(int waitMs)
{
    static QByteArray buffer;
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        const int newline = buffer.indexOf('\n');
        if (newline >= 0) {
            const QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            return line;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        if (::poll(&input, 1, left) <= 0) {
            return QByteArray();
        }
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            return QByteArrayLiteral("end");
        }
        buffer.append(bytes, int(got));
    }
}

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Logs a tick at a time until told to end.
bool tickUntilEnd()
{
    QDeadlineTimer deadline(kTicksLimitMs);
    for (int tick = 0; !deadline.hasExpired(); ++tick) {
        qInfo("tick %d", tick);
        say("tick " + QByteArray::number(tick));
        if (readInputLine(kTickMs) == "end") {
            return true;
        }
    }
    return false;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Shells started while another thread logs (and the properties file is read
// again, when asked) have the umask the program started with.
bool umaskStaysTheUsers(int probes, const QString &properties, bool reRead, mode_t expected)
{
    std::atomic<bool> stop{false};
    // A chatty log, not a flood: a line every millisecond or so, as a busy
    // meeting writes, which the log's thread keeps up with.
    std::thread chatty([&stop] {
        const QString line(200, QLatin1Char('u'));
        while (!stop) {
            qDebug().noquote() << line;
            std::this_thread::sleep_for(std::chrono::milliseconds(kChattyPauseMs));
        }
    });
    bool same = true;
    for (int probe = 0; probe < probes && same; ++probe) {
        if (reRead) {
            QFile file(properties);
            if (file.open(QIODevice::ReadWrite)) {
                file.setFileTime(QDateTime::currentDateTime().addSecs(probe + 1),
                                 QFileDevice::FileModificationTime);
            }
        }
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("umask")});
        if (!shell.waitForFinished(kShellWaitMs)) {
            same = false;
            break;
        }
        const QByteArray seen = shell.readAllStandardOutput().trimmed();
        if (seen.toInt(nullptr, 8) != int(expected)) {
            say("umask " + seen);
            same = false;
        }
    }
    stop = true;
    chatty.join();
    return same;
}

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
    const bool waitForReading = !mark.isEmpty();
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
    if (!waitForReading) {
        return true;
    }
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
    options.threadUmask = !qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_PROCESS_UMASK");
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_QUEUE_LINES")) {
        options.queueLines = qEnvironmentVariableIntValue("TALMIRE_LOGCHILD_QUEUE_LINES");
    }
    const mode_t startUmask = currentUmask();
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_START_ON_INPUT")) {
        say("ready");
        if (readInputLine(kStartInputWaitMs).isEmpty()) {
            return 7;
        }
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
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_FATAL")) {
        qFatal("%s", qgetenv("TALMIRE_LOGCHILD_FATAL").constData());
    }
    for (int i = qEnvironmentVariableIntValue("TALMIRE_LOGCHILD_THREADS"); i > 0; --i) {
        std::unique_ptr<QThread> writer(QThread::create([] {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(::pthread_self()));
            for (int k = 0; k < kThreadLines; ++k) {
                qInfo("from thread %s %d", id, k);
            }
        }));
        // A stack larger than the C library keeps for later threads: it is
        // unmapped as the thread ends, with whatever lived there.
        writer->setStackSize(kThreadStackBytes);
        writer->start();
        writer->wait();
    }
    int result = 0;
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_UMASK_PROBES")
        && !umaskStaysTheUsers(
            qEnvironmentVariableIntValue("TALMIRE_LOGCHILD_UMASK_PROBES"), options.propertiesFile,
            qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_UMASK_REREAD"), startUmask)) {
        result = 6;
    }
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_UNTIL")
        && !logUntilRolled(qEnvironmentVariable("TALMIRE_LOGCHILD_UNTIL"))) {
        result = 4;
    }
    if (args.size() > 5 && !args.at(5).isEmpty()) {
        qInfo() << "before the edit";
        if (editAndWait(options.propertiesFile, args.at(5), args.value(6))) {
            qInfo() << "after the edit";
        } else {
            result = 3;
        }
    }
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_TICKS") && result == 0 && !tickUntilEnd()) {
        result = 5;
    }
    qInfo() << "last message before shutdown";
    shutdownLogging(result);
    qWarning() << "message after shutdown";
    if (qEnvironmentVariableIsSet("TALMIRE_LOGCHILD_COPY_TO")) {
        QFile::copy(folder + QStringLiteral("/talmire.log"),
                    qEnvironmentVariable("TALMIRE_LOGCHILD_COPY_TO"));
    }
    return result;
}
