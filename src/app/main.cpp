#include "app.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/programend.h"
#include "base/textutils.h"

#include "platform/system/crashhandler.h"
#include "platform/system/keepawake.h"

#include <QDebug>

#include <exception>

namespace {
// Test switch: how often log4qt.properties is looked at for changes.
constexpr const char *kLogWatchEnv = "TALMIRE_TEST_LOG_WATCH_MS";
} // namespace

#include <nlohmann/json.hpp>

int main(int argc, char *argv[])
{
    // Whatever ends the program by exit() on this thread (Qt does when the
    // display goes away), the meeting is left, our threads stop and the log
    // ends first.
    ProgramEnd::guardMainThread();
    // HOME and the folder variables: before anything reads them, and before
    // App::initialize changes the current folder.
    settleFolderVariables();
    setApplicationIdentity();
    // Before the log, which could not tell it.
    checkDataFolderWritable("no log, settings or sign-in are kept");
    // The display stays awake while the client runs.
    KeepAwake::inhibit(QStringLiteral("Meeting in progress"));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
    // The video views share one GL context; App makes it after the first
    // window (see App::createSharedGLContext), not Qt before it.
    // OpenGL ES is a Windows-only choice (ANGLE); desktop GL serves here.

    int result = 0;
    {
        App app(argc, argv);
        app.catchTerminationSignals();
        CrashHandler::install(makeProductDataPath(QStringLiteral("CrashReporter")));
        initScreenDpi();
        LogOptions logging;
        bool watchSet = false;
        const int watchMs = qEnvironmentVariableIntValue(kLogWatchEnv, &watchSet);
        if (watchSet && watchMs > 0) {
            logging.watchIntervalMs = watchMs;
        }
        setupLogging(logging);

        const QStringList arguments = app.arguments();
        for (int i = 0; i < arguments.size(); ++i) {
            // A start link carries the room password: masked.
            qDebug().noquote() << "********************** " << i
                               << " ::" << maskSecrets(arguments.at(i));
        }

        try {
            result = app.initialize() ? app.exec() : -1;
        } catch (const nlohmann::json::exception &e) {
            qFatal("message: %s\n json::exception id: %d", e.what(), e.id);
        } catch (const std::exception &e) {
            qFatal("message: %s\n exception", e.what());
        } catch (...) {
            qFatal("unknown exception\n");
        }

        shutdownLogging(result);
        KeepAwake::release();
    }
    return result;
}
