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
#include <QVector>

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
#include <log4cxx/spi/appenderattachable.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <typeinfo>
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

// The log holds chat, names and rooms: every file the logging writes, and
// every folder it makes for one, is the owner's alone, whatever appender or
// rolling policy a properties file names. log4cxx (through APR) and the gzip
// and zip it starts for compressed backups create them with the default
// permissions less the process umask, so what creates them runs with the
// umask tightened: each configuration, and each action of a roll-over.

std::mutex g_umaskMutex;
int g_umaskDepth = 0;
mode_t g_savedUmask = 0;

// Files and folders made while one of these is alive, on any thread, are the
// owner's alone. The umask is process-wide: other threads making files at the
// same moment only get tighter ones, never laxer.
class OwnerOnlyScope
{
public:
    OwnerOnlyScope()
    {
        std::lock_guard<std::mutex> lock(g_umaskMutex);
        if (g_umaskDepth++ == 0) {
            g_savedUmask = ::umask(S_IRWXG | S_IRWXO);
            // A umask tighter than this one stays.
            ::umask(g_savedUmask | S_IRWXG | S_IRWXO);
        }
    }
    ~OwnerOnlyScope()
    {
        std::lock_guard<std::mutex> lock(g_umaskMutex);
        if (--g_umaskDepth == 0) {
            ::umask(g_savedUmask);
        }
    }
    OwnerOnlyScope(const OwnerOnlyScope &) = delete;
    OwnerOnlyScope &operator=(const OwnerOnlyScope &) = delete;
};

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

// Makes the regular file by that name the owner's alone: created so when asked
// and missing, tightened when an earlier run (or another program) left it
// readable by others. Anything else by that name (a terminal, /dev/null, a
// pipe) is not ours to change; it is opened without blocking, so a pipe that
// nobody reads cannot hold the program.
void tightenOwnerOnly(const std::string &path, bool create)
{
    if (path.empty()) {
        return;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return;
    }
    const int flags
        = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return;
    }
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && (info.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    ::close(fd);
}

// The file a roll-over has the appender open next, made owner-only (with the
// folders on its way) before the appender opens it: that open happens outside
// any action, where the umask is the program's.
void createOwnerOnly(const LogString &file)
{
    const std::string path = nativeName(file);
    const std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        makeOwnerOnlyFolders(path.substr(0, slash));
    }
    tightenOwnerOnly(path, true);
}

// One action of a roll-over (the rename of the full file, the compression of a
// backup by a gzip or zip child process, or whatever the policy plans) runs
// with the umask tightened, so the files and folders it makes, the compressed
// backups included, are the owner's alone. After the rename, the name the
// appender reopens is made owner-only too.
class OwnerOnlyAction : public rolling::Action
{
public:
    OwnerOnlyAction(rolling::ActionPtr inner, LogString reopened)
        : m_inner(std::move(inner))
        , m_reopened(std::move(reopened))
    {
    }

    bool execute(helpers::Pool &pool) const override
    {
        OwnerOnlyScope scope;
        const bool done = m_inner ? m_inner->execute(pool) : true;
        if (!m_reopened.empty()) {
            createOwnerOnly(m_reopened);
        }
        return done;
    }

private:
    const rolling::ActionPtr m_inner;
    const LogString m_reopened;
};

// Wraps the rolling policy of a rolling file appender (of any class: the
// built-in log, and whatever a properties file names, daily ones included),
// so that each roll-over's actions make only owner-only files.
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
        OwnerOnlyScope scope;
        return ownerOnly(activeFile, m_inner->initialize(activeFile, append, pool));
    }
    rolling::RolloverDescriptionPtr rollover(const LogString &activeFile, bool append,
                                             helpers::Pool &pool) override
    {
        OwnerOnlyScope scope;
        return ownerOnly(activeFile, m_inner->rollover(activeFile, append, pool));
    }

private:
    static rolling::RolloverDescriptionPtr ownerOnly(const LogString &activeFile,
                                                     const rolling::RolloverDescriptionPtr &plan)
    {
        if (!plan) {
            return plan;
        }
        const LogString &next = plan->getActiveFileName();
        // A policy that moves on to another name (a time-based one without a
        // File) has the appender open it before any action runs.
        if (next != activeFile) {
            createOwnerOnly(next);
        }
        const rolling::ActionPtr asynchronous = plan->getAsynchronous();
        return std::make_shared<rolling::RolloverDescription>(
            next, plan->getAppend(),
            std::make_shared<OwnerOnlyAction>(plan->getSynchronous(), next),
            asynchronous ? std::make_shared<OwnerOnlyAction>(asynchronous, LogString())
                         : rolling::ActionPtr());
    }

    const rolling::RollingPolicyPtr m_inner;
};

// Every appender that writes a file, wherever it hangs (a logger, or an
// appender that passes events on, such as an AsyncAppender): its file made
// the owner's alone if an earlier run left it laxer, and its roll-overs
// wrapped as above. Runs after every configuration, by class relation alone,
// so the next class a properties file can name is covered too.
void ownAppenders(const AppenderList &appenders, std::set<const Appender *> &seen)
{
    for (const AppenderPtr &appender : appenders) {
        if (!appender || !seen.insert(appender.get()).second) {
            continue;
        }
        if (const auto file = std::dynamic_pointer_cast<FileAppender>(appender)) {
            tightenOwnerOnly(nativeName(file->getFile()), false);
        }
        if (const auto rolling
            = std::dynamic_pointer_cast<rolling::RollingFileAppender>(appender)) {
            const rolling::RollingPolicyPtr policy = rolling->getRollingPolicy();
            if (policy && !std::dynamic_pointer_cast<OwnerOnlyRollingPolicy>(policy)) {
                // A policy that also says when to roll keeps saying it.
                if (!rolling->getTriggeringPolicy()) {
                    if (auto trigger
                        = std::dynamic_pointer_cast<rolling::TriggeringPolicy>(policy)) {
                        rolling->setTriggeringPolicy(trigger);
                    }
                }
                rolling->setRollingPolicy(std::make_shared<OwnerOnlyRollingPolicy>(policy));
            }
        }
        if (const auto nested = std::dynamic_pointer_cast<spi::AppenderAttachable>(appender)) {
            ownAppenders(nested->getAllAppenders(), seen);
        }
    }
}

void ownAllAppenders()
{
    std::set<const Appender *> seen;
    ownAppenders(Logger::getRootLogger()->getAllAppenders(), seen);
    for (const LoggerPtr &logger : LogManager::getCurrentLoggers()) {
        ownAppenders(logger->getAllAppenders(), seen);
    }
}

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

// log4cxx's parser reads the file as ISO-8859-1, one character per byte;
// those characters are the file's bytes again, read here as UTF-8.
LogString fromUtf8Bytes(const LogString &latin1)
{
    return QString::fromUtf8(QString::fromStdString(latin1).toLatin1()).toStdString();
}

bool isUtf8(const char *bytes, int size)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(kUtf8Mib)->toUnicode(bytes, size, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f';
}

// The properties file is UTF-8, as editors write it (and a path in it names
// the folder Qt would name). A line that is not valid UTF-8 was written in the
// format's first encoding, ISO-8859-1 (an editor set to Latin-1, or a line
// pasted from such a file), and that line alone is read as such: taking its
// "é" for UTF-8 would name another folder, and taking the whole file for
// ISO-8859-1 would rename every folder its UTF-8 lines name. A line is the
// format's: one ending in an unescaped backslash goes on in the next (a
// comment never does). Returns the file as UTF-8, and for each line read as
// ISO-8859-1 the number of the first of its file lines that is not UTF-8.
QByteArray asUtf8(const QByteArray &bytes, QVector<int> &latin1Lines)
{
    QByteArray text;
    text.reserve(bytes.size());
    const char *const data = bytes.constData();
    const int size = bytes.size();
    int unitStart = 0;
    int notUtf8 = 0; // the first line of the unit that is not UTF-8
    bool comment = false;
    int number = 1;
    for (int at = 0; at < size; ++number) {
        const int begin = at;
        int end = begin;
        while (end < size && data[end] != '\n' && data[end] != '\r') {
            ++end;
        }
        at = end;
        if (at < size) {
            at += (data[at] == '\r' && at + 1 < size && data[at + 1] == '\n') ? 2 : 1;
        }
        if (begin == unitStart) {
            int first = begin;
            while (first < end && isBlank(data[first])) {
                ++first;
            }
            comment = first < end && (data[first] == '#' || data[first] == '!');
            notUtf8 = 0;
        }
        if (notUtf8 == 0 && !isUtf8(data + begin, end - begin)) {
            notUtf8 = number;
        }
        int backslashes = 0;
        while (end - backslashes > begin && data[end - backslashes - 1] == '\\') {
            ++backslashes;
        }
        const bool goesOn = !comment && backslashes % 2 == 1 && at < size;
        if (goesOn) {
            continue;
        }
        const QByteArray unit = bytes.mid(unitStart, at - unitStart);
        if (notUtf8 != 0) {
            latin1Lines.append(notUtf8);
            text += QString::fromLatin1(unit).toUtf8();
        } else {
            text += unit;
        }
        unitStart = at;
    }
    return text;
}

// Appenders the file adds write UTF-8, as the built-in log does, unless the
// file gives an Encoding: each "log4j.appender.<name>" (a key with no
// appender key above it) gets one. An appender that has no such option
// ignores it.
void defaultToUtf8(helpers::Properties &properties)
{
    const QString prefix = QStringLiteral("log4j.appender.");
    QSet<QString> lowerKeys;
    for (const LogString &key : properties.propertyNames()) {
        lowerKeys.insert(QString::fromStdString(key).toLower());
    }
    for (const LogString &key : properties.propertyNames()) {
        const QString name = QString::fromStdString(key);
        if (!name.startsWith(prefix) || name.size() == prefix.size()) {
            continue;
        }
        bool nested = false;
        for (int dot = name.indexOf(QLatin1Char('.'), prefix.size()); dot >= 0 && !nested;
             dot = name.indexOf(QLatin1Char('.'), dot + 1)) {
            nested = lowerKeys.contains(name.left(dot).toLower());
        }
        const QString encoding = name + QStringLiteral(".Encoding");
        if (!nested && !lowerKeys.contains(encoding.toLower())) {
            properties.setProperty(encoding.toStdString(), LOG4CXX_STR("UTF-8"));
        }
    }
}

// A log4cxx open of a pipe that nobody reads would wait for a reader for
// ever, holding the program (at start) or every thread that logs (on a
// re-read). Any appender option that names one refuses the file; a pipe
// with a reader (/dev/stdout into a pager) is written as any file.
QString pipeWithoutReader(helpers::Properties &properties)
{
    for (const LogString &key : properties.propertyNames()) {
        if (!QString::fromStdString(key).startsWith(QLatin1String("log4j.appender."))) {
            continue;
        }
        LogString value;
        try {
            value = helpers::OptionConverter::findAndSubst(key, properties);
        } catch (const std::exception &) {
            continue;
        }
        const std::string path = nativeName(value);
        struct stat info;
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        return QStringLiteral("%1 names %2, a pipe that nobody reads")
            .arg(QString::fromStdString(key), QString::fromStdString(value));
    }
    return QString();
}

// log4cxx replaces each "${name}" in a value by the environment variable or
// the property of that name, again and again in what it put in, with no
// bound: "x=${x}" would overflow the stack, and names doubling each other a
// few times over would fill the memory. So the same replacement is played
// out here first, within a budget of names and of length.
constexpr int kMaxSubstitutions = 10000;
constexpr size_t kMaxSubstitutedLength = 1024 * 1024;

bool substitutesWithin(const LogString &value, helpers::Properties &properties, int &budget,
                       size_t &length)
{
    const LogString open = LOG4CXX_STR("${");
    for (size_t at = 0;;) {
        const size_t start = value.find(open, at);
        if (start == LogString::npos) {
            length += value.size() - at;
            return length <= kMaxSubstitutedLength;
        }
        length += start - at;
        const size_t stop = value.find(LOG4CXX_STR('}'), start);
        if (stop == LogString::npos) {
            return true; // log4cxx throws at it, which refuses the file
        }
        if (--budget < 0) {
            return false;
        }
        const LogString name = value.substr(start + open.size(), stop - start - open.size());
        const char *const variable = std::getenv(nativeName(name).c_str());
        LogString replacement;
        if (variable) {
            helpers::Transcoder::decode(std::string(variable), replacement);
        }
        if (replacement.empty()) {
            replacement = properties.getProperty(name);
        }
        if (!substitutesWithin(replacement, properties, budget, length)) {
            return false;
        }
        at = stop + 1;
    }
}

QString endlessSubstitution(helpers::Properties &properties)
{
    for (const LogString &key : properties.propertyNames()) {
        int budget = kMaxSubstitutions;
        size_t length = 0;
        if (!substitutesWithin(properties.getProperty(key), properties, budget, length)) {
            return QStringLiteral("the ${} names in %1 never end or grow too long")
                .arg(QString::fromStdString(key));
        }
    }
    return QString();
}

// The readable form of what log4cxx threw: its class and its text (which for
// some, "Illegal state", says little alone).
QString describe(const std::exception &error)
{
    int status = 0;
    char *const name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString what = QString::fromLocal8Bit(error.what());
    const QString text
        = status == 0 && name ? QString::fromLatin1(name) + QStringLiteral(": ") + what : what;
    std::free(name);
    return text;
}

constexpr qint64 kMaxPropertiesBytes = 1024 * 1024;

// Reads the properties file and applies it, or refuses it whole: a file that
// log4cxx throws at (an option it cannot work with, such as a time-based
// rolling policy without a date in its FileNamePattern), or that would stall
// the program, is undone to the last logger, so the program goes on with its
// built-in log alone, never with half a file. Returns why it was refused
// (already said on standard error), or nothing. Called with g_mutex held:
// nothing here may log through Qt.
QString configureFromProperties(const QString &path)
{
    QString refusal;
    QFile file(path);
    // Only a regular file: a pipe by that name would hold the read.
    if (!QFileInfo(path).isFile()) {
        refusal = QStringLiteral("it is not a regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logging: cannot read %s: %s\n", QFile::encodeName(path).constData(),
                     file.errorString().toUtf8().constData());
        return QString();
    }
    QByteArray bytes;
    if (refusal.isEmpty()) {
        bytes = file.read(kMaxPropertiesBytes + 1);
        if (bytes.size() > kMaxPropertiesBytes) {
            refusal = QStringLiteral("it is larger than %1 bytes").arg(kMaxPropertiesBytes);
        }
    }
    if (refusal.isEmpty()) {
        // A byte-order mark is no text in either reading.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bytes.remove(0, 3);
        }
        QVector<int> latin1Lines;
        const QByteArray text = asUtf8(bytes, latin1Lines);
        for (const int line : qAsConst(latin1Lines)) {
            std::fprintf(stderr, "logging: %s line %d is not UTF-8, read as ISO-8859-1\n",
                         QFile::encodeName(path).constData(), line);
        }
        try {
            helpers::Properties asRead;
            asRead.load(std::make_shared<helpers::ByteArrayInputStream>(
                helpers::ByteList(text.cbegin(), text.cend())));
            helpers::Properties properties;
            for (const LogString &key : asRead.propertyNames()) {
                properties.setProperty(fromUtf8Bytes(key), fromUtf8Bytes(asRead.getProperty(key)));
            }
            defaultToUtf8(properties);
            refusal = endlessSubstitution(properties);
            if (refusal.isEmpty()) {
                refusal = pipeWithoutReader(properties);
            }
            if (refusal.isEmpty()) {
                PropertyConfigurator::configure(properties);
            }
        } catch (const std::exception &error) {
            refusal = QStringLiteral("log4cxx refused it (%1)").arg(describe(error));
        } catch (...) {
            refusal = QStringLiteral("log4cxx refused it");
        }
    }
    if (refusal.isEmpty()) {
        return refusal;
    }
    refusal = QStringLiteral("%1 is not applied: %2; the built-in log goes on without it")
                  .arg(path, refusal);
    std::fprintf(stderr, "logging: %s\n", refusal.toUtf8().constData());
    // What the file had set up before the throw goes, and so does what an
    // earlier read of it had set up: the built-in appenders are put back next.
    try {
        LogManager::resetConfiguration();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "logging: %s\n", describe(error).toUtf8().constData());
    }
    return refusal;
}

// Reads the properties file, if there is one, and puts the built-in appenders
// back, all where files and folders come out owner-only, then makes every
// file appender's file and roll-overs owner-only too. Returns the refusal of
// the file, if any. Called with g_mutex held.
QString configure(const QString &properties, bool readProperties)
{
    OwnerOnlyScope scope;
    QString refusal;
    if (readProperties) {
        refusal = configureFromProperties(properties);
    }
    try {
        attachBuiltInAppenders();
        ownAllAppenders();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "logging: %s\n", describe(error).toUtf8().constData());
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
            std::fprintf(stderr, "logging: %s\n", describe(error).toUtf8().constData());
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
    makeOwnerOnlyFolders(QFile::encodeName(folder).toStdString());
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
