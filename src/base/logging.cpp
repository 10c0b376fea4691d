#include "logging.h"

#include "appversion.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/rolling/rollingfileappender.h>

#include <cstdio>
#include <mutex>

// log4cxx has no appender for the Windows debugger output; the file and the
// console are what a developer reads on Linux.

namespace {
// The TTCC form: relative time, thread, level, logger, nested context, message.
const char kTtccPattern[] = "%r [%t] %p %c %x - %m%n";
const char kColorTtccPattern[] = "%Y%r [%t] %p %c %x - %m%y%n";

const char kRule[] = "################################################################";
const char kStart[] = "#                          START                               #";
const char kStop[] = "#                          STOP                                #";
const char kTimeFormat[] = "#                 yyyy-MM-dd hh:mm:ss zzz                      #";

std::mutex g_mutex;
bool g_active = false;
QString g_logFile;
QtMessageHandler g_previousHandler = nullptr;

log4cxx::LoggerPtr qtLogger()
{
    static log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("Qt");
    return logger;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_active) {
            const std::string text = message.toStdString();
            const log4cxx::LoggerPtr logger = qtLogger();
            switch (type) {
            case QtDebugMsg:
                LOG4CXX_DEBUG(logger, text);
                break;
            case QtInfoMsg:
                LOG4CXX_INFO(logger, text);
                break;
            case QtWarningMsg:
                LOG4CXX_WARN(logger, text);
                break;
            case QtCriticalMsg:
                LOG4CXX_ERROR(logger, text);
                break;
            case QtFatalMsg:
                LOG4CXX_FATAL(logger, text);
                break;
            }
            return;
        }
    }
    // Not set up (or already shut down): only the terminal sees it.
    Q_UNUSED(context)
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void banner(const log4cxx::LoggerPtr &root, bool start)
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
} // namespace

void setupLogging(const LogOptions &options)
{
    using namespace log4cxx;

    const QString properties = options.propertiesFile.isEmpty()
                                   ? QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/log4qt.properties")
                                   : options.propertiesFile;
    if (QFileInfo::exists(properties)) {
        PropertyConfigurator::configureAndWatch(File(properties.toStdString()));
    }

    LoggerPtr root = Logger::getRootLogger();
    helpers::Pool pool;

    auto layout = std::make_shared<PatternLayout>(kTtccPattern);
    layout->activateOptions(pool);

    QString folder = options.folder.isEmpty() ? logPath() : options.folder;
    QDir().mkpath(folder);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    const QString file = folder + options.fileName;

    auto fileAppender = std::make_shared<rolling::RollingFileAppender>();
    fileAppender->setName("File Appender");
    fileAppender->setLayout(layout);
    fileAppender->setFile(file.toStdString());
    fileAppender->setAppend(true);
    fileAppender->setEncoding("UTF-8");
    fileAppender->setMaximumFileSize(static_cast<size_t>(options.maxFileSize));
    fileAppender->setMaxBackupIndex(options.maxBackupIndex);
    fileAppender->activateOptions(pool);
    root->addAppender(fileAppender);

    if (options.console) {
        auto colorLayout = std::make_shared<PatternLayout>(kColorTtccPattern);
        colorLayout->activateOptions(pool);
        auto console = std::make_shared<ConsoleAppender>(colorLayout,
                                                         ConsoleAppender::getSystemOut());
        console->setName("Color Console Appender");
        console->setEncoding("UTF-8");
        console->setImmediateFlush(true);
        console->activateOptions(pool);
        root->addAppender(console);
    }

    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_active = true;
        g_logFile = file;
    }
    g_previousHandler = qInstallMessageHandler(messageHandler);
    banner(root, true);
}

void shutdownLogging()
{
    using namespace log4cxx;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_active) {
        return;
    }
    LoggerPtr root = Logger::getRootLogger();
    banner(root, false);
    g_active = false;
    g_logFile.clear();
    root->removeAllAppenders();
    LogManager::shutdown();
}

QString currentLogFile()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_logFile;
}
