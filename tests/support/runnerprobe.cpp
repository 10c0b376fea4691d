// Usage: talmire_runnerprobe <exit status>
// Started through the test runner as a test program is: opens the display of
// its platform, tells what it got as "name=value" lines and exits with the
// status given.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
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
    return status;
}
