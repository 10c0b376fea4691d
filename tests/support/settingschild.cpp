// Saves the client's settings as the client does, one save for each line on
// standard input, each answered by a line once it is over; a test makes the
// disk full in between (tests/support/smalldisk.h). It says "ready" first.
//   profile <n>   the per-user configuration, as at the client's end, with a
//                 history room name of n characters; answers "saved 1" when
//                 the whole profile reached the file, else "saved 0"
//   signin <n>    a sign-in token of n characters into the client settings
//                 file; answers "done"
//   signout       the saved sign-in cleared; answers "done"
#include "base/paths.h"
#include "config/quserconfig.h"
#include "kernel/storageservice.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words
            = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        const int size = words.value(1).toInt();
        if (command == QLatin1String("profile")) {
            QUserConfig config;
            config.LoadConfig();
            config.setUserId(QStringLiteral("u-1"));
            config.setUserName(QStringLiteral("Ada"));
            config.setHistoryRoomNames({QString(size, QLatin1Char('r'))});
            std::printf("saved %d\n", config.SaveConfig() ? 1 : 0);
        } else if (command == QLatin1String("signin") || command == QLatin1String("signout")) {
            StorageService storage;
            storage.load();
            if (command == QLatin1String("signin")) {
                storage.setToken(QString(size, QLatin1Char('t')), 3600);
            } else {
                storage.clearToken();
            }
            std::printf("done\n");
        } else {
            std::printf("unknown command\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
