// Usage: talmire_crasher <dump folder> [segv|abort|fpe]
#include "platform/system/crashhandler.h"

#include <QString>

#include <csignal>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || !CrashHandler::install(QString::fromLocal8Bit(argv[1]))) {
        return 2;
    }
    const char *kind = argc > 2 ? argv[2] : "segv";
    if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    }
    if (std::strcmp(kind, "fpe") == 0) {
        std::raise(SIGFPE);
    }
    volatile int *null = nullptr;
    *null = 1;
    return 0;
}
