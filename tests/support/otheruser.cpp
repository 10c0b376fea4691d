// Usage: talmire_otheruser <uid> listen <socket> [<link>]
//        talmire_otheruser <uid> lock <lock file>
//        talmire_otheruser <uid> engine <channel> <engine uid>
// Stands for another user of the machine: started by root, it becomes <uid>
// (its group too) before anything else, then
// - listen: listens at <socket>, open to everyone, and (with <link>) makes a
//   link to it; prints "LISTENING", then "CONNECTED", "RECEIVED <bytes>" and
//   "CLOSED" for what its callers do;
// - lock: holds <lock file> as a live process does; prints "LOCKED";
// - engine: joins <channel> with the local engine, as the test's engines do;
//   prints "JOINED", then "USER <uid>" for everyone it meets and "ERROR <code>".
// It ends when its standard input closes.
#include "platform/rtc/rtcengine.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <grp.h>
#include <unistd.h>

using namespace agora::rtc;

namespace {

void say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

bool becomeUser(uid_t uid)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0
           && ::geteuid() == uid;
}

// The test's engines use this application id.
constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";

class TellingHandler : public IRtcEngineEventHandler
{
public:
    void onJoinChannelSuccess(const char *, unsigned int, int) override { say("JOINED"); }
    void onUserJoined(unsigned int uid, int) override { say("USER " + QByteArray::number(uid)); }
    void onError(int err, const char *) override { say("ERROR " + QByteArray::number(err)); }
};

struct EngineDeleter
{
    void operator()(IRtcEngine *engine) const { engine->release(true); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || !becomeUser(uid_t(std::strtoul(argv[1], nullptr, 10)))) {
        std::fprintf(stderr, "usage (as root): %s <uid> listen|lock|engine ...\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[2];
    const QString path = QFile::decodeName(argv[3]);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    QLocalServer server;
    QLockFile lock(path);
    // Before the engine: it calls the handler until it is released.
    TellingHandler handler;
    std::unique_ptr<IRtcEngine, EngineDeleter> engine;
    if (mode == "listen") {
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        if (!server.listen(path) || (argc > 4 && !QFile::link(path, QFile::decodeName(argv[4])))) {
            std::fprintf(stderr, "cannot listen at %s: %s\n", argv[3],
                         qPrintable(server.errorString()));
            return 1;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                say("CONNECTED");
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    say("RECEIVED " + QByteArray::number(socket->readAll().size()));
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket] {
                    say("CLOSED");
                    socket->deleteLater();
                });
            }
        });
        say("LISTENING");
    } else if (mode == "lock") {
        if (!lock.tryLock(0)) {
            std::fprintf(stderr, "cannot lock %s\n", argv[3]);
            return 1;
        }
        say("LOCKED");
    } else if (mode == "engine" && argc > 4) {
        engine.reset(createAgoraRtcEngine());
        RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = kAppId;
        engine->initialize(context);
        engine->enableVideo();
        engine->joinChannel(nullptr, argv[3], nullptr,
                            unsigned(std::strtoul(argv[4], nullptr, 10)));
    } else {
        std::fprintf(stderr, "unknown mode %s\n", argv[2]);
        return 2;
    }
    const int result = app.exec();
    if (engine) {
        engine->leaveChannel();
        // Released while the handler is there: the leave's answer reaches it.
        engine.reset();
    }
    return result;
}
