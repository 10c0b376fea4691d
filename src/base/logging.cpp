#include "logging.h"

#include "appenderguard.h"
#include "appversion.h"
#include "logfiles.h"
#include "logproperties.h"
#include "paths.h"
#include "programend.h"
#include "signalstack.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/pattern/loggingeventpatternconverter.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/rolling/rollingfileappender.h>

#include <langinfo.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// log4cxx has no appender for the Windows debugger output; the file and the
// console are what a developer reads on Linux.

// Text goes from QString to log4cxx as UTF-8, without a conversion.
static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "log4cxx's LogString is expected to hold UTF-8");

namespace {
using namespace log4cxx;

// The TTCC form: relative time, thread, level, logger, nested context, message.
// The context converter writes its own leading blank, so an empty context
// leaves no trace.
const char kTtccPattern[] = "%r [%t] %p %c%x - %m%n";
const char kColorTtccPattern[] = "%Y%r [%t] %p %c%x - %m%y%n";

const char kRule[] = "################################################################";
const char kStart[] = "#                          START                               #";
const char kStop[] = "#                          STOP                                #";
const char kTimeFormat[] = "#                 yyyy-MM-dd hh:mm:ss zzz                      #";

const char kFileAppenderName[] = "File Appender";
const char kConsoleAppenderName[] = "Color Console Appender";

// The nested context, preceded by a blank, or nothing at all when it is empty
// (log4cxx's own converter writes "null" then, on every line).
class TalmireNdcConverter : public pattern::LoggingEventPatternConverter
{
public:
    DECLARE_LOG4CXX_PATTERN(TalmireNdcConverter)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(TalmireNdcConverter)
    LOG4CXX_CAST_ENTRY_CHAIN(pattern::LoggingEventPatternConverter)
    END_LOG4CXX_CAST_MAP()

    TalmireNdcConverter()
        : pattern::LoggingEventPatternConverter(LOG4CXX_STR("NDC"), LOG4CXX_STR("ndc"))
    {
    }

    static pattern::PatternConverterPtr newInstance(const std::vector<LogString> &)
    {
        return std::make_shared<TalmireNdcConverter>();
    }

    using pattern::LoggingEventPatternConverter::format;
    void format(const spi::LoggingEventPtr &event, LogString &toAppendTo,
                helpers::Pool &) const override
    {
        LogString context;
        if (event->getNDC(context) && !context.empty()) {
            toAppendTo.append(1, LOG4CXX_STR(' '));
            toAppendTo.append(context);
        }
    }
};

// The event property that carries when its line was written: the event is
// made later, on the log's thread.
const char kWrittenAtProperty[] = "talmire.writtenAt";

// Milliseconds from the program's start to when the line was written, as
// log4cxx's relative time is to when its event was made.
class WrittenAtConverter : public pattern::LoggingEventPatternConverter
{
public:
    DECLARE_LOG4CXX_PATTERN(WrittenAtConverter)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(WrittenAtConverter)
    LOG4CXX_CAST_ENTRY_CHAIN(pattern::LoggingEventPatternConverter)
    END_LOG4CXX_CAST_MAP()

    WrittenAtConverter()
        : pattern::LoggingEventPatternConverter(LOG4CXX_STR("Time"), LOG4CXX_STR("time"))
    {
    }

    static pattern::PatternConverterPtr newInstance(const std::vector<LogString> &)
    {
        return std::make_shared<WrittenAtConverter>();
    }

    using pattern::LoggingEventPatternConverter::format;
    void format(const spi::LoggingEventPtr &event, LogString &toAppendTo,
                helpers::Pool &) const override
    {
        log4cxx_time_t at = event->getTimeStamp();
        LogString written;
        if (event->getProperty(kWrittenAtProperty, written)) {
            at = std::stoll(written);
        }
        toAppendTo.append(std::to_string((at - spi::LoggingEvent::getStartTime()) / 1000));
    }
};

// The pattern layout with the converters above.
class TtccLayout : public PatternLayout
{
public:
    explicit TtccLayout(const LogString &pattern)
        : PatternLayout(pattern)
    {
    }

protected:
    pattern::PatternMap getFormatSpecifiers() override
    {
        pattern::PatternMap map = PatternLayout::getFormatSpecifiers();
        map[LOG4CXX_STR("x")] = &TalmireNdcConverter::newInstance;
        map[LOG4CXX_STR("ndc")] = &TalmireNdcConverter::newInstance;
        map[LOG4CXX_STR("r")] = &WrittenAtConverter::newInstance;
        map[LOG4CXX_STR("relative")] = &WrittenAtConverter::newInstance;
        return map;
    }
};

// Bounds of the program's waits for the log's thread: each ends as soon as
// the thread is done, or once it has not got on (a line written, a step
// taken) for the first time, or after the second. shutdownLogging waits for
// the STOP banner and the close only briefly, since the leave that follows
// must not wait on a log destination; at exit() the thread must be done
// before static objects go, and the program ends at once after it.
constexpr int kShutdownStallMs = 500;
constexpr int kShutdownWaitMs = 5000;
constexpr int kExitStallMs = 2000;
constexpr int kExitWaitMs = 5000;
// A fatal message is written before Qt aborts the program.
constexpr int kFatalWaitMs = 5000;

// One line for the log's thread, with the thread that wrote it and when.
// log4cxx 1.0 makes an event refer to thread-locals of the thread that makes
// it (its names), which go when that thread ends: an event made on another
// thread could be written after its thread had gone. So events are made on
// the log's thread alone, from what the line carries.
struct Item
{
    enum class Kind { Line, Stop };
    Kind kind = Kind::Line;
    LevelPtr level;
    std::string text;
    std::string thread;     // as log4cxx names a thread: its id in hexadecimal
    std::string threadName; // the name the thread gave itself
    qint64 timeUs = 0;      // microseconds since 1970, as log4cxx's
    quint64 sequence = 0;
    size_t bytes = 0;
};

// What the threads that log and the log's thread share. The lock is held
// only to add or take lines, never while the log writes.
struct Shared
{
    std::mutex mutex;
    std::condition_variable wake; // the log's thread: lines, or its end
    std::condition_variable done; // the program: lines written, the thread's end
    std::deque<Item> items;
    qint64 bytes = 0;
    int queueLines = 0;
    qint64 queueBytes = 0;
    // Lines dropped since the log's thread last took the queue, and what
    // that thread was doing when the first of them was dropped.
    quint64 dropped = 0;
    std::string droppedWhile;
    bool active = false;
    bool stopAsked = false;
    bool finished = true;
    quint64 handedOver = 0;
    // Set by the log's thread without the lock, read by the waits.
    std::atomic<quint64> written{0};
    std::atomic<quint64> progress{0};
    std::string doing;
    QString logFile;
    int exitStatus = 1;
    std::thread *thread = nullptr;
    int endWork = 0;
};

// Never destroyed: threads still log while exit() destroys static objects.
Shared &shared()
{
    static auto *state = new Shared;
    return *state;
}

QtMessageHandler g_previousHandler = nullptr;

// The calling thread as log4cxx 1.0 names it in an event ("%t", "%T"),
// without thread-locals: a thread that is ending (the main thread inside
// exit()) still logs.
std::string currentThreadId()
{
    char id[2 + 2 * sizeof(unsigned long) + 1];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(::pthread_self()));
    return id;
}

std::string currentThreadName()
{
    char name[16] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) {
        return std::string();
    }
    return name;
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LevelPtr levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Level::getDebug();
    case QtInfoMsg:
        return Level::getInfo();
    case QtWarningMsg:
        return Level::getWarn();
    case QtCriticalMsg:
        return Level::getError();
    case QtFatalMsg:
        return Level::getFatal();
    }
    return Level::getInfo();
}

const char kQtLoggerName[] = "Qt";

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    Shared &state = shared();
    Item item;
    item.level = levelOf(type);
    // Handed over as the UTF-8 it is: log4cxx would read a std::string in
    // the C library's character set.
    item.text = message.toStdString();
    item.bytes = item.text.size();
    item.thread = currentThreadId();
    item.threadName = currentThreadName();
    item.timeUs = nowUs();
    const bool fatal = type == QtFatalMsg;
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.active) {
        lock.unlock();
        // Not set up (or already shut down): only the terminal sees it.
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    // A fatal line is never dropped: it is the one that tells why.
    if (!fatal
        && (int(state.items.size()) >= state.queueLines
            || state.bytes + qint64(item.bytes) > state.queueBytes)) {
        if (state.dropped++ == 0) {
            state.droppedWhile = state.doing;
        }
        return;
    }
    item.sequence = ++state.handedOver;
    state.bytes += qint64(item.bytes);
    const quint64 sequence = item.sequence;
    state.items.push_back(std::move(item));
    state.wake.notify_one();
    if (!fatal || (state.thread && state.thread->get_id() == std::this_thread::get_id())) {
        return;
    }
    // Qt aborts the program once this returns.
    const bool written = state.done.wait_for(lock, std::chrono::milliseconds(kFatalWaitMs), [&] {
        return state.written >= sequence || state.finished;
    });
    if (!written || state.written < sequence) {
        lock.unlock();
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

struct FileStamp
{
    bool exists = false;
    qint64 modified = 0;
    qint64 size = 0;

    static FileStamp of(const QString &path)
    {
        const QFileInfo info(path);
        FileStamp stamp;
        stamp.exists = info.exists();
        if (stamp.exists) {
            stamp.modified = info.lastModified().toMSecsSinceEpoch();
            stamp.size = info.size();
        }
        return stamp;
    }
    bool operator!=(const FileStamp &other) const
    {
        return exists != other.exists || modified != other.modified || size != other.size;
    }
};

// What the log's thread is told when it starts.
struct Settings
{
    LogOptions options;
    QString folder; // ends in '/'
    QString logFile;
    QString properties;
    // Only a file there at the set-up is watched. Its stamp is taken before
    // the thread runs, so an edit made while it starts is not missed.
    FileStamp seen;
};

// The thread names of the events the log's thread makes. log4cxx 1.0 gives
// an event references to two thread-locals of the thread that makes it,
// which it fills as it makes the event and formats it from them later: so
// the log's thread writes the names of a line's thread into them after it
// has made that line's event, and its own back once the event is written.
class EventThreadNames
{
public:
    EventThreadNames()
    {
        const spi::LoggingEventPtr probe = std::make_shared<spi::LoggingEvent>(
            LogString(), Level::getInfo(), LogString(),
            spi::LocationInfo::getLocationUnavailable());
        m_ownId = probe->getThreadName();
        m_ownName = probe->getThreadUserName();
    }

    void take(const spi::LoggingEventPtr &event, const std::string &id, const std::string &name)
    {
        m_id = const_cast<LogString *>(&event->getThreadName());
        m_name = const_cast<LogString *>(&event->getThreadUserName());
        *m_id = id;
        if (!name.empty()) {
            *m_name = name;
        }
    }
    void own()
    {
        if (m_id) {
            *m_id = m_ownId;
            *m_name = m_ownName;
        }
    }

private:
    LogString *m_id = nullptr;
    LogString *m_name = nullptr;
    LogString m_ownId;
    LogString m_ownName;
};

// The log's thread: log4cxx's only user.
class LogThread
{
public:
    explicit LogThread(Settings settings)
        : m_settings(std::move(settings))
        , m_seen(m_settings.seen)
        , m_watched(m_seen.exists)
    {
    }

    void run();

private:
    void doing(const std::string &what);
    void start();
    void configure(bool readProperties);
    void attachBuiltInAppenders();
    void write(const Item &item);
    void banner(bool start);
    void watch();
    void stop();

    const Settings m_settings;
    AppenderGuard m_guard;
    // Made on the log's thread, once it runs.
    std::unique_ptr<EventThreadNames> m_threadNames;
    AppenderPtr m_fileAppender;
    AppenderPtr m_consoleAppender;
    FileStamp m_seen;
    const bool m_watched;
    bool m_started = false;
};

void LogThread::doing(const std::string &what)
{
    Shared &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.doing = what;
    ++state.progress;
}

void LogThread::run()
{
    prepareSignalStack();
    Shared &state = shared();
    // Nothing may leave this thread: it would end the program.
    try {
        // Where it is refused, the process umask is tightened around each
        // action instead (logfiles::OwnerOnlyScope).
        if (m_settings.options.threadUmask) {
            logfiles::keepOwnerOnlyUmask();
        }
        m_threadNames = std::make_unique<EventThreadNames>();
        start();
    } catch (...) {
        std::fputs("logging: the log could not be set up\n", stderr);
    }

    const auto interval
        = std::chrono::milliseconds(std::max(1, m_settings.options.watchIntervalMs));
    auto nextWatch = std::chrono::steady_clock::now() + interval;
    bool stopping = false;
    while (!stopping) {
        std::deque<Item> batch;
        quint64 dropped = 0;
        std::string droppedWhile;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.wake.wait_until(lock, nextWatch,
                                  [&state] { return !state.items.empty() || state.stopAsked; });
            batch.swap(state.items);
            state.bytes = 0;
            dropped = state.dropped;
            droppedWhile = state.droppedWhile;
            state.dropped = 0;
            state.doing = "writing";
        }
        for (const Item &item : batch) {
            if (item.kind == Item::Kind::Stop) {
                stopping = true;
                continue;
            }
            try {
                write(item);
            } catch (...) {
                // A line whose event cannot be made is dropped.
            }
            state.written = item.sequence;
            ++state.progress;
        }
        {
            // Under the lock, so that a waiting writer cannot miss it.
            std::lock_guard<std::mutex> lock(state.mutex);
        }
        state.done.notify_all();
        if (dropped > 0) {
            try {
                m_guard.tell(Level::getWarn(),
                             QStringLiteral("%1 lines were dropped: the log's queue was full "
                                            "while its thread was %2")
                                 .arg(dropped)
                                 .arg(QString::fromStdString(droppedWhile)));
            } catch (...) {
            }
        }
        if (!stopping && std::chrono::steady_clock::now() >= nextWatch) {
            try {
                watch();
            } catch (...) {
            }
            nextWatch = std::chrono::steady_clock::now() + interval;
        }
    }
    try {
        stop();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.finished = true;
    state.doing = "done";
    state.done.notify_all();
}

void LogThread::start()
{
    doing("making its folder");
    const QByteArray folder = QFile::encodeName(m_settings.folder);
    logfiles::makeOwnerOnlyFolders(folder.toStdString());
    // The log folder is the owner's alone; its files are, after each
    // configuration (logfiles::ownAllAppenders).
    ::chmod(folder.constData(), S_IRWXU);
    configure(m_watched);
}

// Reads the properties file, if asked, and puts the built-in appenders back
// (a file that configures the root logger removes its appenders, and with
// "log4j.reset" closes them), all where files and folders come out
// owner-only, then makes every file appender's file, backups and roll-overs
// owner-only too. What the reading has to tell goes into the log after it.
void LogThread::configure(bool readProperties)
{
    logfiles::OwnerOnlyScope scope;
    logproperties::Outcome outcome;
    if (readProperties) {
        doing("reading " + QFile::encodeName(m_settings.properties).toStdString());
        try {
            outcome = logproperties::configureFromProperties(m_settings.properties);
        } catch (const std::exception &error) {
            outcome.refusal = logproperties::describe(error);
        } catch (...) {
            outcome.refusal = QStringLiteral("reading %1 failed").arg(m_settings.properties);
        }
    }
    doing("setting up its appenders");
    try {
        attachBuiltInAppenders();
        logfiles::ownAllAppenders();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "logging: %s\n", logproperties::describe(error).toUtf8().constData());
    }
    m_guard.forgetGone();
    if (!m_started) {
        m_started = true;
        banner(true);
    }
    if (!outcome.refusal.isEmpty()) {
        m_guard.tell(Level::getError(), outcome.refusal);
    }
    for (const QString &notice : qAsConst(outcome.notices)) {
        m_guard.tell(Level::getWarn(), notice);
    }
}

// Creates the built-in appenders afresh and puts them on the root logger.
void LogThread::attachBuiltInAppenders()
{
    LoggerPtr root = Logger::getRootLogger();
    helpers::Pool pool;
    for (AppenderPtr *old : {&m_fileAppender, &m_consoleAppender}) {
        if (*old) {
            root->removeAppender(*old);
            (*old)->close();
            old->reset();
        }
    }

    auto layout = std::make_shared<TtccLayout>(kTtccPattern);
    layout->activateOptions(pool);
    auto fileAppender = std::make_shared<rolling::RollingFileAppender>();
    fileAppender->setName(kFileAppenderName);
    fileAppender->setLayout(layout);
    fileAppender->setFile(m_settings.logFile.toStdString());
    fileAppender->setAppend(true);
    fileAppender->setEncoding("UTF-8");
    fileAppender->setMaximumFileSize(static_cast<size_t>(m_settings.options.maxFileSize));
    fileAppender->setMaxBackupIndex(m_settings.options.maxBackupIndex);
    fileAppender->activateOptions(pool);
    root->addAppender(fileAppender);
    m_fileAppender = fileAppender;

    if (m_settings.options.console) {
        auto colorLayout = std::make_shared<TtccLayout>(kColorTtccPattern);
        colorLayout->activateOptions(pool);
        auto console
            = std::make_shared<ConsoleAppender>(colorLayout, ConsoleAppender::getSystemOut());
        console->setName(kConsoleAppenderName);
        console->setEncoding("UTF-8");
        console->setImmediateFlush(true);
        console->activateOptions(pool);
        root->addAppender(console);
        m_consoleAppender = console;
    }
}

void LogThread::write(const Item &item)
{
    const LoggerPtr logger = Logger::getLogger(kQtLoggerName);
    if (!AppenderGuard::enabled(logger, item.level)) {
        return;
    }
    const auto event = std::make_shared<spi::LoggingEvent>(
        kQtLoggerName, item.level, item.text, spi::LocationInfo::getLocationUnavailable());
    event->setProperty(kWrittenAtProperty, std::to_string(item.timeUs));
    if (m_threadNames) {
        m_threadNames->take(event, item.thread, item.threadName);
    }
    m_guard.append(logger, event);
    if (m_threadNames) {
        m_threadNames->own();
    }
    m_guard.flushNotices();
}

void LogThread::banner(bool start)
{
    const LoggerPtr root = Logger::getRootLogger();
    if (!AppenderGuard::enabled(root, Level::getInfo())) {
        return;
    }
    std::vector<std::string> lines{
        kRule, start ? kStart : kStop,
        QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)).toStdString()};
    if (start) {
        lines.emplace_back(kAppVersion);
    }
    lines.emplace_back(kRule);
    for (const std::string &line : lines) {
        m_guard.append(
            root, std::make_shared<spi::LoggingEvent>(root->getName(), Level::getInfo(), line,
                                                      spi::LocationInfo::getLocationUnavailable()));
    }
    m_guard.flushNotices();
}

// Reads the properties file again when it changes.
void LogThread::watch()
{
    if (!m_watched) {
        return;
    }
    const FileStamp now = FileStamp::of(m_settings.properties);
    if (!(now != m_seen)) {
        return;
    }
    m_seen = now;
    if (now.exists) {
        configure(true);
    }
}

void LogThread::stop()
{
    banner(false);
    doing("closing its appenders");
    Logger::getRootLogger()->removeAllAppenders();
    m_fileAppender.reset();
    m_consoleAppender.reset();
    LogManager::shutdown();
}

// log4cxx turns every path (the log's and those a properties file names) into
// bytes in the C library's character set, and Qt 5 names files in UTF-8
// whatever that set is. Wherever the set is not UTF-8 the two differ: "é" in
// a folder's name becomes "?" under LANG=C (ASCII) and other bytes under
// fr_FR.ISO-8859-1 or ja_JP.eucJP, another folder each time. So LC_CTYPE
// alone is switched to a UTF-8 locale (C.UTF-8), whatever the set was. Should
// Qt follow a locale that is not UTF-8 instead, both sides already agree.
void matchQtFileNames(const QByteArray &utf8Locale)
{
    const QByteArray qtName = QFile::encodeName(QString(QChar(0xe9)));
    if (qtName != QByteArray("\xc3\xa9")) {
        return;
    }
    const QByteArray codeset(nl_langinfo(CODESET));
    if (codeset.compare("UTF-8", Qt::CaseInsensitive) == 0
        || codeset.compare("utf8", Qt::CaseInsensitive) == 0) {
        return;
    }
    if (!std::setlocale(LC_CTYPE, utf8Locale.constData())) {
        std::fprintf(stderr,
                     "logging: the C library's character set is %s and %s is missing: "
                     "log paths with letters beyond ASCII name other files\n",
                     codeset.constData(), utf8Locale.constData());
    }
}

// Waits for the log's thread to end (see kShutdownStallMs); joins it when it
// did.
bool awaitThread(int stallMs, int totalMs)
{
    Shared &state = shared();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    std::thread *thread = nullptr;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        if (!state.thread) {
            return true;
        }
        quint64 seen = state.progress;
        while (!state.finished) {
            const auto until = std::min(deadline, std::chrono::steady_clock::now()
                                                      + std::chrono::milliseconds(stallMs));
            state.done.wait_until(lock, until, [&state] { return state.finished; });
            if (state.finished) {
                break;
            }
            if (state.progress == seen || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            seen = state.progress;
        }
        thread = state.thread;
        state.thread = nullptr;
    }
    thread->join();
    delete thread;
    return true;
}

// Hands the STOP over (once); false when logging was not active.
bool askStop()
{
    Shared &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.active) {
        return false;
    }
    state.active = false;
    state.logFile.clear();
    state.stopAsked = true;
    Item stop;
    stop.kind = Item::Kind::Stop;
    state.items.push_back(std::move(stop));
    state.wake.notify_one();
    return true;
}

// The last step of the program's end, before exit() destroys static objects:
// the log's thread uses them. One held past its bound (connecting to a host
// that never answers) ends the program at once instead.
void endWithTheProgram()
{
    askStop();
    if (awaitThread(kExitStallMs, kExitWaitMs)) {
        return;
    }
    Shared &state = shared();
    int status = 1;
    std::string doing;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        status = state.exitStatus;
        doing = state.doing;
    }
    // Through write(2): the stuck thread may hold the lock of a stdio stream.
    const std::string text = "logging: the log's thread is held (" + doing
                             + "): the program ends now, with status " + std::to_string(status)
                             + "\n";
    const ssize_t told = ::write(STDERR_FILENO, text.data(), text.size());
    (void)told;
    ::_exit(status);
}
} // namespace

IMPLEMENT_LOG4CXX_OBJECT(TalmireNdcConverter)
IMPLEMENT_LOG4CXX_OBJECT(WrittenAtConverter)

void setupLogging(const LogOptions &options)
{
    matchQtFileNames(options.utf8Locale);
    Shared &state = shared();
    // A thread of an earlier set-up still held (a destination that never
    // answers) is given its bound once more; log4cxx is not shared.
    if (!awaitThread(kShutdownStallMs, kShutdownWaitMs)) {
        std::fputs("logging: the log of an earlier set-up has not ended; it is not set up again\n",
                   stderr);
        return;
    }
    Settings settings;
    settings.options = options;
    settings.properties
        = options.propertiesFile.isEmpty()
              ? QCoreApplication::applicationDirPath() + QStringLiteral("/log4qt.properties")
              : options.propertiesFile;
    settings.folder = options.folder.isEmpty() ? logPath() : options.folder;
    if (!settings.folder.endsWith(QLatin1Char('/'))) {
        settings.folder += QLatin1Char('/');
    }
    settings.logFile = settings.folder + options.fileName;
    settings.seen = FileStamp::of(settings.properties);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.items.clear();
        state.bytes = 0;
        state.dropped = 0;
        state.queueLines = std::max(1, options.queueLines);
        state.queueBytes = std::max<qint64>(1, options.queueBytes);
        state.handedOver = 0;
        state.written = 0;
        state.stopAsked = false;
        state.finished = false;
        state.exitStatus = 1;
        state.doing = "starting";
        state.logFile = settings.logFile;
        state.active = true;
        state.thread = new std::thread([settings] { LogThread(settings).run(); });
    }
    if (state.endWork == 0) {
        state.endWork = ProgramEnd::add(ProgramEnd::Step::EndLog, endWithTheProgram);
    }
    // The levels the handler hands over, made once on this thread.
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg}) {
        levelOf(type);
    }
    g_previousHandler = qInstallMessageHandler(messageHandler);
}

void shutdownLogging(int exitStatus)
{
    Shared &state = shared();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.exitStatus = exitStatus;
    }
    if (!askStop()) {
        return;
    }
    if (awaitThread(kShutdownStallMs, kShutdownWaitMs)) {
        ProgramEnd::remove(state.endWork);
        state.endWork = 0;
    }
    // Otherwise the program's end awaits it, as late as it can.
}

QString currentLogFile()
{
    Shared &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.logFile;
}
