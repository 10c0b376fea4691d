// Usage: talmire_runnerprobe <exit status> [children]
//        talmire_runnerprobe wait [stubborn]
// Started through the test runner as a test program is: opens the display of
// its platform, tells what it got as "name=value" lines and exits with the
// status given. With "children" it first starts programs that outlive it, as
// a test that fails half-way leaves them: a child, a child's child, a
// detached one and one that ignores SIGTERM (each this program in "wait",
// which waits until a signal ends it), tells "children=started" and exits
// with the status once its standard input ends, unless a signal ends it
// first.
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTextStream>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

int waitForSignal(bool stubborn)
{
    if (stubborn) {
        std::signal(SIGTERM, SIG_IGN);
    }
    for (;;) {
        ::pause();
    }
}

// Left running on purpose: nothing of this program ends them.
void startChildren(const QString &self)
{
    auto *child = new QProcess;
    child->start(self, {QStringLiteral("wait")});
    auto *parent = new QProcess;
    parent->start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("\"$0\" wait & wait"), self});
    QProcess::startDetached(self, {QStringLiteral("wait")});
    auto *stubborn = new QProcess;
    stubborn->start(self, {QStringLiteral("wait"), QStringLiteral("stubborn")});
    for (QProcess *started : {child, parent, stubborn}) {
        started->waitForStarted();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        return waitForSignal(argc > 2 && std::strcmp(argv[2], "stubborn") == 0);
    }
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int status = arguments.size() > 1 ? arguments.at(1).toInt() : 0;

    const QScreen *screen = QGuiApplication::primaryScreen();
    QTemporaryFile file;
    QTextStream out(stdout);
    out << "platform=" << QGuiApplication::platformName() << '\n'
        << "screen=" << (screen ? screen->size().width() : 0) << 'x'
        << (screen ? screen->size().height() : 0) << '\n'
        << "tmp=" << QDir::tempPath() << '\n'
        << "writable=" << (file.open() ? "yes" : "no") << '\n'
        << "xauthority=" << qEnvironmentVariable("XAUTHORITY") << '\n';
    if (arguments.value(2) != QLatin1String("children")) {
        return status;
    }
    startChildren(QCoreApplication::applicationFilePath());
    out << "children=started" << Qt::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, status] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(status);
        }
    });
    return app.exec();
}
