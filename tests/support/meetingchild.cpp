// A meeting client without windows: a kernel with the transport and the room,
// signalling, media and chat services, as the program runs them. It joins a
// room and waits. Tests use it to watch what signalling does to a whole
// process ("killprocess" ends it).
//
// Usage: talmire_meetingchild <client settings file> <room number> <display name>
// Prints "JOINED <errcode> <peer id>" once the join is answered and
// "SIGLING <command>" for every signalling message passed on; ends with code 3
// when its standard input closes.

#include "devserverfixture.h"

#include "kernel/client.h"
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

    // Printed on the kernel thread: "killprocess" ends the process right after
    // the signal, before anything queued could run.
    QObject::connect(sigling, &ISiglingService::sigSigling, [](const json &message) {
        say(QStringLiteral("SIGLING ") + JsonRead::text(message, "CMD"));
    });
    QObject::connect(room, &IRoomService::sigJoinRet, [room](uint32_t errcode) {
        say(QStringLiteral("JOINED %1 %2").arg(errcode).arg(room->getCurrentId()));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.exit(kEndedByParent);
        }
    });

    kernel.start();
    kernel.call([&] { room->join(roomnum, name, QString(), TmRunTimeEnv()); });
    const int code = app.exec();
    kernel.stop();
    return code;
}
