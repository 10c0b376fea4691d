// The application object's shut-down order: the engine, whose threads call
// into the screen-capture controller, is gone before the controller is.
// A program of its own, since the one App of the process has to be destroyed.
#include "app/app.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "media/qagorasdksignal.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTcpServer>

#include <cstdio>

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    {
        // A closed local port: the token fetch fails at once.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        const QString path = ClientSettings::filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("/server/api"),
                          QStringLiteral("http://127.0.0.1:%1/").arg(port));
        settings.setValue(QStringLiteral("/server/ws"),
                          QStringLiteral("ws://127.0.0.1:%1/").arg(port));
    }

    auto *app = new App(argc, argv);
    if (!app->initialize()) {
        std::fprintf(stderr, "FAIL: the application did not start\n");
        return 2;
    }
    QPointer<QAgoraSDKSignal> engine = app->agoraSDKSignal();
    if (!engine) {
        std::fprintf(stderr, "FAIL: no engine\n");
        return 2;
    }
    bool controllerGone = false;
    bool engineGoneFirst = false;
    QObject::connect(app->screenCaptureController(), &QObject::destroyed, [&] {
        controllerGone = true;
        engineGoneFirst = engine.isNull();
    });
    delete app;

    if (!controllerGone || !engineGoneFirst) {
        std::fprintf(stderr, "FAIL: the engine outlived the capture controller\n");
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    std::printf("1 passed, 0 failed\n");
    return 0;
}
