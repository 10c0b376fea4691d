#include "logging.h"

#include "appversion.h"
#include "paths.h"
#include "signalstack.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/pattern/loggingeventpatternconverter.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/rolling/rollingfileappender.h>

#include <langinfo.h>
#include <sys/stat.h>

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

// The log holds chat, names and rooms: the files are the owner's alone. Every
// (re)open of the file, the first one and each roll-over, tightens it.
class OwnerOnlyRollingFileAppender : public rolling::RollingFileAppender
{
protected:
    helpers::WriterPtr createWriter(helpers::OutputStreamPtr &os) override
    {
        // The name in the bytes log4cxx opened it by (the C library's
        // character set), which is not always UTF-8.
        std::string path;
        helpers::Transcoder::encode(getFile(), path);
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
        return rolling::RollingFileAppender::createWriter(os);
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
    auto fileAppender = std::make_shared<OwnerOnlyRollingFileAppender>();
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

// log4cxx's parser reads the file as ISO-8859-1, one character per byte;
// those characters are the file's bytes again, read here as UTF-8.
LogString fromUtf8Bytes(const LogString &latin1)
{
    return QString::fromUtf8(QString::fromStdString(latin1).toLatin1()).toStdString();
}

// The properties file is UTF-8, as editors write it (and a path in it names
// the folder Qt would name). Read through Qt, so its own path is right in
// any locale too. Called with g_mutex held: nothing here may log through Qt.
void configureFromProperties(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logging: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    helpers::Properties asRead;
    asRead.load(std::make_shared<helpers::ByteArrayInputStream>(
        helpers::ByteList(bytes.cbegin(), bytes.cend())));
    helpers::Properties properties;
    for (const LogString &key : asRead.propertyNames()) {
        properties.setProperty(fromUtf8Bytes(key), fromUtf8Bytes(asRead.getProperty(key)));
    }
    PropertyConfigurator::configure(properties);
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
        configureFromProperties(path);
        attachBuiltInAppenders();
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

// log4cxx turns every path (the log's, the properties file's and those named
// in it) into bytes in the C library's character set. Qt 5 names files in
// UTF-8 where that set is ASCII (LANG=C), and "é" in a folder's name would
// become "?" there: another folder, made with the default permissions. The C
// library's character set is made UTF-8 too. Where Qt follows a locale that
// is not UTF-8, both sides already agree.
void matchQtFileNames()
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
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::fprintf(stderr,
                     "logging: the C library's character set is %s and C.UTF-8 is missing: "
                     "log paths with letters beyond ASCII name other files\n",
                     codeset.constData());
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
    matchQtFileNames();
    const QString properties
        = options.propertiesFile.isEmpty()
              ? QCoreApplication::applicationDirPath() + QStringLiteral("/log4qt.properties")
              : options.propertiesFile;

    QString folder = options.folder.isEmpty() ? logPath() : options.folder;
    QDir().mkpath(folder);
    protectFolder(folder, options.fileName);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }

    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_options = options;
        g_logFile = folder + options.fileName;
        g_propertiesFile = properties;
        // The file's loggers and appenders come in addition to the built-in ones.
        const FileStamp read = FileStamp::of(properties);
        const bool watched = read.exists;
        if (watched) {
            configureFromProperties(properties);
        }
        attachBuiltInAppenders();
        g_active = true;
        if (watched) {
            g_watchStop = false;
            g_watcher = std::thread(watchProperties, properties, options.watchIntervalMs, read);
        }
    }
    g_previousHandler = qInstallMessageHandler(messageHandler);
    banner(Logger::getRootLogger(), true);

    // A program can end through exit() without shutting logging down: Qt's
    // platform plugin does so when the display goes. log4cxx's own statics,
    // made by now, are destroyed after this handler runs, so it closes the
    // appenders and ends the watch while both can still be done.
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
