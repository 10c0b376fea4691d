#include "logging.h"

#include "appversion.h"
#include "paths.h"
#include "signalstack.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

#include <log4cxx/consoleappender.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/optionconverter.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/pattern/loggingeventpatternconverter.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/rolloverdescription.h>
#include <log4cxx/rolling/triggeringpolicy.h>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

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

constexpr int kUtf8Mib = 106;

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

// The log holds chat, names and rooms: every file the logging writes is the
// owner's alone, the built-in log's and those of the appenders a properties
// file adds. The file is made (or tightened) before log4cxx opens it, so it is
// never readable by others, not even for a moment; log4cxx would create it,
// and its folders, with the default permissions.

// The name in the bytes log4cxx opens it by (the C library's character set),
// which are not always the bytes Qt would give it.
std::string nativeName(const LogString &name)
{
    std::string path;
    helpers::Transcoder::encode(name, path);
    return path;
}

// Makes the folder and the missing ones on the way to it, each the owner's
// alone. Folders that exist are left as they are.
void makeOwnerOnlyFolders(const std::string &folder)
{
    std::string::size_type slash = 0;
    do {
        slash = folder.find('/', slash + 1);
        ::mkdir(folder.substr(0, slash).c_str(), S_IRWXU);
    } while (slash != std::string::npos);
}

// Makes the missing folders on the way to the file the owner's alone, and the
// file too: created empty if missing, tightened if an earlier run left it
// laxer.
void prepareOwnerOnlyFile(const LogString &file)
{
    const std::string path = nativeName(file);
    const std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        makeOwnerOnlyFolders(path.substr(0, slash));
    }
    if (path.empty()) {
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

// A roll-over renames the file (a rename keeps its permissions) and opens the
// active name afresh: that name is prepared between the two.
class OwnerOnlyAction : public rolling::Action
{
public:
    OwnerOnlyAction(rolling::ActionPtr inner, LogString activeFile)
        : m_inner(std::move(inner))
        , m_activeFile(std::move(activeFile))
    {
    }

    bool execute(helpers::Pool &pool) const override
    {
        const bool done = m_inner ? m_inner->execute(pool) : true;
        prepareOwnerOnlyFile(m_activeFile);
        return done;
    }

private:
    const rolling::ActionPtr m_inner;
    const LogString m_activeFile;
};

// The appender's own rolling policy, with each roll-over's active file
// prepared as above.
class OwnerOnlyRollingPolicy : public rolling::RollingPolicy
{
public:
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(rolling::RollingPolicy)
    LOG4CXX_CAST_ENTRY(spi::OptionHandler)
    END_LOG4CXX_CAST_MAP()

    explicit OwnerOnlyRollingPolicy(rolling::RollingPolicyPtr inner)
        : m_inner(std::move(inner))
    {
    }

    void activateOptions(helpers::Pool &pool) override { m_inner->activateOptions(pool); }
    void setOption(const LogString &option, const LogString &value) override
    {
        m_inner->setOption(option, value);
    }
    rolling::RolloverDescriptionPtr initialize(const LogString &activeFile, bool append,
                                               helpers::Pool &pool) override
    {
        return ownerOnly(m_inner->initialize(activeFile, append, pool));
    }
    rolling::RolloverDescriptionPtr rollover(const LogString &activeFile, bool append,
                                             helpers::Pool &pool) override
    {
        return ownerOnly(m_inner->rollover(activeFile, append, pool));
    }

private:
    static rolling::RolloverDescriptionPtr ownerOnly(const rolling::RolloverDescriptionPtr &plan)
    {
        if (!plan) {
            return plan;
        }
        return std::make_shared<rolling::RolloverDescription>(
            plan->getActiveFileName(), plan->getAppend(),
            std::make_shared<OwnerOnlyAction>(plan->getSynchronous(), plan->getActiveFileName()),
            plan->getAsynchronous());
    }

    const rolling::RollingPolicyPtr m_inner;
};

// What a properties file names a "FileAppender" becomes (ownFileAppenders).
class OwnerOnlyFileAppender : public FileAppender
{
public:
    DECLARE_LOG4CXX_OBJECT(OwnerOnlyFileAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(OwnerOnlyFileAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(FileAppender)
    END_LOG4CXX_CAST_MAP()

    // Written as UTF-8 unless the file says otherwise, as the built-in log is,
    // also where the C library's character set stays another one.
    OwnerOnlyFileAppender() { setEncoding(LOG4CXX_STR("UTF-8")); }

    void activateOptions(helpers::Pool &pool) override
    {
        prepareOwnerOnlyFile(getFile());
        FileAppender::activateOptions(pool);
    }
};

// The built-in log, and what a properties file names a "RollingFileAppender".
class OwnerOnlyRollingFileAppender : public rolling::RollingFileAppender
{
public:
    DECLARE_LOG4CXX_OBJECT(OwnerOnlyRollingFileAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(OwnerOnlyRollingFileAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(rolling::RollingFileAppender)
    END_LOG4CXX_CAST_MAP()

    OwnerOnlyRollingFileAppender() { setEncoding(LOG4CXX_STR("UTF-8")); }

    void activateOptions(helpers::Pool &pool) override
    {
        prepareOwnerOnlyFile(getFile());
        ownRollingPolicy();
        rolling::RollingFileAppender::activateOptions(pool);
        // The policy log4cxx makes when none was set.
        ownRollingPolicy();
    }

private:
    void ownRollingPolicy()
    {
        const rolling::RollingPolicyPtr policy = getRollingPolicy();
        if (!policy || std::dynamic_pointer_cast<OwnerOnlyRollingPolicy>(policy)) {
            return;
        }
        // A policy that also says when to roll keeps saying it.
        if (!getTriggeringPolicy()) {
            if (auto trigger = log4cxx::cast<rolling::TriggeringPolicy>(policy)) {
                setTriggeringPolicy(trigger);
            }
        }
        setRollingPolicy(std::make_shared<OwnerOnlyRollingPolicy>(policy));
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

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(kUtf8Mib)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The class log4cxx makes of a class name: it looks the last part up, in any
// case, so "org.apache.log4j.FileAppender", "log4cxx.FileAppender" and
// "FileAppender" are one class.
QString classKey(const LogString &className)
{
    const QString name = QString::fromStdString(className).trimmed();
    const int cut
        = std::max(name.lastIndexOf(QLatin1Char('.')), name.lastIndexOf(QLatin1Char('$')));
    return name.mid(cut + 1).toLower();
}

// The appenders the file's loggers use that write files are made as our
// owner-only ones. An appender is made from "log4j.appender.<name>" for each
// name a logger lists; other keys are left alone, since an option's value can
// look like a class name too.
void ownFileAppenders(helpers::Properties &properties)
{
    QSet<QString> names;
    for (const LogString &key : properties.propertyNames()) {
        const QString name = QString::fromStdString(key);
        if (name == QLatin1String("log4j.rootLogger") || name == QLatin1String("log4j.rootCategory")
            || name.startsWith(QLatin1String("log4j.logger."))
            || name.startsWith(QLatin1String("log4j.category."))) {
            LogString value;
            try {
                value = helpers::OptionConverter::findAndSubst(key, properties);
            } catch (const std::exception &) {
                continue; // log4cxx refuses it too
            }
            for (const QString &appender : QString::fromStdString(value).split(QLatin1Char(','))) {
                names.insert(appender.trimmed());
            }
        }
    }
    const QString fileAppender = QStringLiteral("fileappender");
    const QString rollingFileAppender = QStringLiteral("rollingfileappender");
    for (const QString &name : qAsConst(names)) {
        const LogString key = (QStringLiteral("log4j.appender.") + name).toStdString();
        QString className;
        try {
            className = classKey(helpers::OptionConverter::findAndSubst(key, properties));
        } catch (const std::exception &) {
            continue;
        }
        if (className == fileAppender) {
            properties.setProperty(key, OwnerOnlyFileAppender::getStaticClass().getName());
        } else if (className == rollingFileAppender) {
            properties.setProperty(key, OwnerOnlyRollingFileAppender::getStaticClass().getName());
        }
    }
}

// The properties file is UTF-8, as editors write it (and a path in it names
// the folder Qt would name). A file that is not valid UTF-8 was written in
// the format's first encoding, ISO-8859-1, and is read as such: taking its
// "é" for UTF-8 would name another folder. Read through Qt, so its own path
// is right in any locale too. Called with g_mutex held: nothing here may log
// through Qt.
void configureFromProperties(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logging: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return;
    }
    QByteArray bytes = file.readAll();
    // This drop is what removes a byte-order mark. In a UTF-8 file the reading
    // below (QString::fromUtf8 in fromUtf8Bytes) would skip it as well, but
    // only at the start of the first key; the ISO-8859-1 reading would keep
    // it there as three letters.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const bool utf8 = isUtf8(bytes);
    if (!utf8) {
        std::fprintf(stderr, "logging: %s is not UTF-8, read as ISO-8859-1\n", qPrintable(path));
    }
    helpers::Properties asRead;
    asRead.load(std::make_shared<helpers::ByteArrayInputStream>(
        helpers::ByteList(bytes.cbegin(), bytes.cend())));
    helpers::Properties properties;
    for (const LogString &key : asRead.propertyNames()) {
        const LogString value = asRead.getProperty(key);
        if (utf8) {
            properties.setProperty(fromUtf8Bytes(key), fromUtf8Bytes(value));
        } else {
            properties.setProperty(key, value);
        }
    }
    ownFileAppenders(properties);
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
IMPLEMENT_LOG4CXX_OBJECT(OwnerOnlyFileAppender)
IMPLEMENT_LOG4CXX_OBJECT(OwnerOnlyRollingFileAppender)

void setupLogging(const LogOptions &options)
{
    matchQtFileNames(options.utf8Locale);
    const QString properties
        = options.propertiesFile.isEmpty()
              ? QCoreApplication::applicationDirPath() + QStringLiteral("/log4qt.properties")
              : options.propertiesFile;

    QString folder = options.folder.isEmpty() ? logPath() : options.folder;
    makeOwnerOnlyFolders(QFile::encodeName(folder).toStdString());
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
