// Usage: talmire_signalprobe <back-stop seconds> ends|same
// Installs the termination signals with a back-stop, telling what a repeated
// signal means ("ends": it ends the program at once; "same": it is the same
// request), prints "ready", then a line for each signal that reaches the
// event loop. It ends on its own after the second one.
#include "platform/system/terminationsignals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        return 2;
    }
    const TerminationSignals::Repeat repeat = arguments.at(2) == QLatin1String("same")
                                                  ? TerminationSignals::Repeat::SameRequest
                                                  : TerminationSignals::Repeat::EndsAtOnce;
    TerminationSignals *termination
        = TerminationSignals::install(&app, arguments.at(1).toInt(), repeat);
    if (!termination) {
        return 2;
    }
    int count = 0;
    QObject::connect(termination, &TerminationSignals::received, &app, [&count](int signal) {
        std::printf("received %d\n", signal);
        std::fflush(stdout);
        if (++count == 2) {
            QCoreApplication::quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
