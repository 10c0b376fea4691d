// A stand-in for the outside recording program: takes its arguments, connects
// back to the client's local server (named by TALMIRE_LOCAL_SERVER), announces its kind, and
// appends every argument and every text it receives to the file named by FENNROW_STANDIN_LOG. On
// "stop_record"/"stop_live" it writes the recording file (record only) and closes its connection;
// with FENNROW_STANDIN_FAIL set it closes right after the client's first "ok", as a recorder that
// broke would.
#include "base/localsocketaddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

namespace {

void logLine(const QByteArray &line)
{
    const QString path = qEnvironmentVariable("FENNROW_STANDIN_LOG");
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::Append)) {
        file.write(line + '\n');
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString path;
    QString type;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("-path")) {
            path = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("-type")) {
            type = args.at(i + 1);
        }
    }
    logLine("ARGS " + args.mid(1).join(QLatin1Char(' ')).toUtf8());

    QLocalSocket socket;
    const bool fail = qEnvironmentVariableIsSet("FENNROW_STANDIN_FAIL");
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        const QByteArray data = socket.readAll();
        logLine("RECV " + data);
        if (fail && data.contains("ok")) {
            socket.disconnectFromServer();
            return;
        }
        if (data.contains("stop_record") || data.contains("stop_live")) {
            if (type == QLatin1String("record")) {
                QFile out(path);
                if (out.open(QIODevice::WriteOnly)) {
                    out.write("recording");
                }
            }
            socket.disconnectFromServer();
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, [] {
        logLine("CLOSED");
        QCoreApplication::quit();
    });
    // The client passes its server's name (per user and profile) along.
    const QString server
        = qEnvironmentVariable("TALMIRE_LOCAL_SERVER", QStringLiteral("TalmireSingleServer"));
    logLine("SERVER " + server.toUtf8());
    const LocalSocketAddress address(server);
    socket.connectToServer(address.name());
    if (!socket.waitForConnected(5000)) {
        logLine("NOSERVER");
        return 2;
    }
    socket.write(QByteArray("type:") + type.toUtf8());
    socket.flush();
    // Never outlive a test that forgot us.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
