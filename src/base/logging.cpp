#include "logging.h"

#include "appversion.h"
#include "logfiles.h"
#include "logproperties.h"
#include "paths.h"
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
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// The pattern layout with the context converter above.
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
        return map;
    }
};

std::mutex g_mutex;
bool g_active = false;
QString g_logFile;
LogOptions g_options;
QString g_propertiesFile;
QtMessageHandler g_previousHandler = nullptr;
AppenderPtr g_fileAppender;
AppenderPtr g_consoleAppender;

// The watch of the properties file, on a thread of its own.
std::thread g_watcher;
std::mutex g_watchMutex;
std::condition_variable g_watchWake;
bool g_watchStop = false;

LoggerPtr qtLogger()
{
    static LoggerPtr logger = Logger::getLogger("Qt");
    return logger;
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

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_active) {
            // Handed over as the UTF-8 it is: log4cxx would read a std::string
            // in the C library's character set.
            const LoggerPtr logger = qtLogger();
            const LevelPtr level = levelOf(type);
            if (logger->isEnabledFor(level)) {
                logger->forcedLogLS(level, message.toStdString(), LOG4CXX_LOCATION);
            }
            return;
        }
    }
    // Not set up (or already shut down): only the terminal sees it.
    Q_UNUSED(context)
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void banner(const LoggerPtr &root, bool start)
{
    const std::string time =
        QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)).toStdString();
    LOG4CXX_INFO(root, std::string(kRule));
    LOG4CXX_INFO(root, std::string(start ? kStart : kStop));
    LOG4CXX_INFO(root, time);
    if (start) {
        LOG4CXX_INFO(root, std::string(kAppVersion));
    }
    LOG4CXX_INFO(root, std::string(kRule));
}

// Creates the built-in appenders afresh and puts them on the root logger. A
// properties file that configures the root logger removes its appenders (and
// with "log4j.reset" closes them), so this runs again after every read of it.
// Called with g_mutex held.
void attachBuiltInAppenders()
{
    LoggerPtr root = Logger::getRootLogger();
    helpers::Pool pool;
    for (AppenderPtr *old : {&g_fileAppender, &g_consoleAppender}) {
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
    fileAppender->setFile(g_logFile.toStdString());
    fileAppender->setAppend(true);
    fileAppender->setEncoding("UTF-8");
    fileAppender->setMaximumFileSize(static_cast<size_t>(g_options.maxFileSize));
    fileAppender->setMaxBackupIndex(g_options.maxBackupIndex);
    fileAppender->activateOptions(pool);
    root->addAppender(fileAppender);
    g_fileAppender = fileAppender;

    if (g_options.console) {
        auto colorLayout = std::make_shared<TtccLayout>(kColorTtccPattern);
        colorLayout->activateOptions(pool);
        auto console = std::make_shared<ConsoleAppender>(colorLayout,
                                                         ConsoleAppender::getSystemOut());
        console->setName(kConsoleAppenderName);
        console->setEncoding("UTF-8");
        console->setImmediateFlush(true);
        console->activateOptions(pool);
        root->addAppender(console);
        g_consoleAppender = console;
    }
}

// Reads the properties file, if there is one, and puts the built-in appenders
// back, all where files and folders come out owner-only, then makes every
// file appender's file and roll-overs owner-only too. Returns the refusal of
// the file, if any. Called with g_mutex held.
QString configure(const QString &properties, bool readProperties)
{
    logfiles::OwnerOnlyScope scope;
    QString refusal;
    if (readProperties) {
        refusal = logproperties::configureFromProperties(properties).refusal;
    }
    try {
        attachBuiltInAppenders();
        logfiles::ownAllAppenders();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "logging: %s\n", logproperties::describe(error).toUtf8().constData());
    }
    return refusal;
}

// Tells the refusal in the log too, once it can be written. Called with
// g_mutex held.
void logRefusal(const QString &refusal)
{
    if (!refusal.isEmpty()) {
        LOG4CXX_ERROR(Logger::getLogger("logging"), refusal.toStdString());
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

// Re-reads the properties file when it changes, and puts the built-in
// appenders back after each read.
// `seen` is the file as it was read at start: taken before the thread runs,
// so an edit made while the thread is still starting is not missed.
void watchProperties(QString path, int intervalMs, FileStamp seen)
{
    prepareSignalStack();
    std::unique_lock<std::mutex> wait(g_watchMutex);
    while (!g_watchWake.wait_for(wait, std::chrono::milliseconds(intervalMs),
                                 [] { return g_watchStop; })) {
        const FileStamp now = FileStamp::of(path);
        if (!(now != seen)) {
            continue;
        }
        seen = now;
        if (!now.exists) {
            continue;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_active) {
            break;
        }
        // Nothing may escape this thread: it would end the program.
        try {
            logRefusal(configure(path, true));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "logging: %s\n", logproperties::describe(error).toUtf8().constData());
        } catch (...) {
            std::fprintf(stderr, "logging: re-reading %s failed\n",
                         QFile::encodeName(path).constData());
        }
    }
}

void stopWatch()
{
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_watchStop = true;
    }
    g_watchWake.notify_all();
    if (g_watcher.joinable()) {
        g_watcher.join();
    }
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

// The log folder is the owner's alone, and so is every log file already in it.
void protectFolder(const QString &folder, const QString &fileName)
{
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    const QStringList files = QDir(folder).entryList({fileName + QStringLiteral("*")}, QDir::Files);
    for (const QString &name : files) {
        QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    }
}
} // namespace

IMPLEMENT_LOG4CXX_OBJECT(TalmireNdcConverter)

void setupLogging(const LogOptions &options)
{
    matchQtFileNames(options.utf8Locale);
    const QString properties
        = options.propertiesFile.isEmpty()
              ? QCoreApplication::applicationDirPath() + QStringLiteral("/log4qt.properties")
              : options.propertiesFile;

    QString folder = options.folder.isEmpty() ? logPath() : options.folder;
    logfiles::makeOwnerOnlyFolders(QFile::encodeName(folder).toStdString());
    protectFolder(folder, options.fileName);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }

    QString refusal;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_options = options;
        g_logFile = folder + options.fileName;
        g_propertiesFile = properties;
        // The file's loggers and appenders come in addition to the built-in ones.
        const FileStamp read = FileStamp::of(properties);
        const bool watched = read.exists;
        refusal = configure(properties, watched);
        g_active = true;
        if (watched) {
            g_watchStop = false;
            g_watcher = std::thread(watchProperties, properties, options.watchIntervalMs, read);
        }
    }
    g_previousHandler = qInstallMessageHandler(messageHandler);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        banner(Logger::getRootLogger(), true);
        logRefusal(refusal);
    }

    // A program can end through exit() without shutting logging down: Qt's
    // platform plugin does so when the display goes. exit() destroys static
    // objects in the reverse order of their making, and other threads go on
    // logging meanwhile: whatever a message or a re-read of the properties
    // takes is made now, so that it outlives this handler, which closes the
    // appenders and ends the watch while both can still be done. Messages
    // after it take the path to standard error.
    qtLogger();
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg}) {
        levelOf(type);
    }
    // The levels a properties file can name besides.
    Level::getAll();
    Level::getTrace();
    Level::getOff();
    static const bool shutsDownAtExit = std::atexit([] { shutdownLogging(); }) == 0;
    Q_UNUSED(shutsDownAtExit)
}

void shutdownLogging()
{
    stopWatch();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_active) {
        return;
    }
    LoggerPtr root = Logger::getRootLogger();
    banner(root, false);
    g_active = false;
    g_logFile.clear();
    root->removeAllAppenders();
    g_fileAppender.reset();
    g_consoleAppender.reset();
    LogManager::shutdown();
}

QString currentLogFile()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_logFile;
}
