// A meeting client without windows: a kernel with the transport and the room,
// signalling, media and chat services, as the program runs them. It joins a
// room and waits. Tests use it to watch what signalling does to a whole
// process ("killprocess" ends it).
//
// Usage: talmire_meetingchild <client settings file> <room number> <display name>
// Prints "JOINED <errcode> <peer id>" once the join is answered and
// "SIGLING <command>" for every signalling message passed on; ends with code 3
// when its standard input closes. Lines on standard input act as the host:
// "audio <peer id> <0|1>" forbids or allows that peer's microphone (answered by
// "AUDIO <errcode>"), "require_camera <peer id>" asks the peer to turn its
// camera on.

#include "devserverfixture.h"

#include "kernel/client.h"
#include "services/adminservice.h"
#include "services/mediaservice.h"
#include "services/messageservice.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kEndedByParent = 3;

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <settings file> <room number> <display name>\n", argv[0]);
        return 2;
    }
    const QString settingsFile = QString::fromLocal8Bit(argv[1]);
    const QString roomnum = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    TestKernel kernel;
    kernel.client()->setSettings(ClientSettings::load(settingsFile));
    auto *room = new RoomService;
    auto *sigling = new SiglingService;
    kernel.add<IRoomService>(room);
    kernel.add<ISiglingService>(sigling);
    kernel.add<IMediaService>(new MediaService);
    kernel.add<IMessageService>(new MessageService);
    auto *admin = new AdminService;
    kernel.add<IAdminService>(admin);
    QObject::connect(admin, &IAdminService::sigSetPeerAudioRet, [](uint32_t errcode) {
        say(QStringLiteral("AUDIO %1").arg(errcode));
    });

    // Printed on the kernel thread: "killprocess" ends the process right after
    // the signal, before anything queued could run.
    QObject::connect(sigling, &ISiglingService::sigSigling, [](const json &message) {
        say(QStringLiteral("SIGLING ") + JsonRead::text(message, "CMD"));
    });
    QObject::connect(room, &IRoomService::sigJoinRet, [room](uint32_t errcode) {
        say(QStringLiteral("JOINED %1 %2").arg(errcode).arg(room->getCurrentId()));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &app, &pending, admin] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            input.setEnabled(false);
            app.exit(kEndedByParent);
            return;
        }
        pending.append(buffer, int(size));
        int end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            const uint32_t peer = words.value(1).toUInt();
            if (words.value(0) == "audio" && words.size() == 3) {
                const bool allowed = words.value(2) == "1";
                QMetaObject::invokeMethod(admin, [admin, peer, allowed] {
                    admin->setPeerAudio(peer, allowed);
                });
            } else if (words.value(0) == "require_camera" && words.size() == 2) {
                QMetaObject::invokeMethod(admin, [admin, peer] { admin->requirePeerCamera(peer); });
            }
        }
    });

    kernel.start();
    kernel.call([&] { room->join(roomnum, name, QString(), TmRunTimeEnv()); });
    const int code = app.exec();
    kernel.stop();
    return code;
}
