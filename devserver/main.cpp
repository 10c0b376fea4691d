// talmire-devserver: the local meeting server for running and testing the client.
#include "devserver/authapi.h"
#include "devserver/clientsettingsfile.h"
#include "devserver/devserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>

namespace {

// Holds the command line once parsed. On success parseOptions() overwrites every field, so the
// defaults that take effect are those given to the QCommandLineOption objects; the values here
// have to be changed along with them.
struct Options
{
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8443;
    quint16 wsPort = 8080;
    QString appKey;
    QString appSecret;
    QString certificate;
    QString key;
    QString staticFolder;
    QStringList clientSettings;
    QString userConfig;
    QString authStore;
};

// Returns false at the first bad value, with the reason in error. Fields read before it are
// already filled by then, so options must not be used after a failure.
bool parseOptions(const QCoreApplication &app, Options *options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local meeting server for development"));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port of the HTTP API."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption certOption(
        QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)."), QStringLiteral("file"));
    const QCommandLineOption keyOption(
        QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("file"));
    const QCommandLineOption staticOption(QStringLiteral("static"),
                                          QStringLiteral("Folder served under /static/."),
                                          QStringLiteral("folder"));
    const QCommandLineOption wsPortOption(QStringLiteral("ws-port"),
                                          QStringLiteral("Port of the WebSocket."),
                                          QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption appKeyOption(
        QStringLiteral("app-key"), QStringLiteral("Application key (default: the client's)."),
        QStringLiteral("key"));
    const QCommandLineOption appSecretOption(
        QStringLiteral("app-secret"), QStringLiteral("Application secret (default: the client's)."),
        QStringLiteral("secret"));
    const QCommandLineOption clientSettingsOption(
        QStringLiteral("client-settings"),
        QStringLiteral("Client settings file to point at this server once it listens (only the "
                       "server, application and storage keys are written; the rest is kept). "
                       "May be given once for each client."),
        QStringLiteral("file"));
    const QCommandLineOption userConfigOption(
        QStringLiteral("user-config"),
        QStringLiteral("Client's per-user configuration in which to offer the account login "
                       "beside the quick join (only the entry type is written; the rest is kept)."),
        QStringLiteral("file"));
    const QCommandLineOption authStoreOption(
        QStringLiteral("auth-store"),
        QStringLiteral("File that keeps the accounts and their sign-ins across restarts."),
        QStringLiteral("file"));
    parser.addOptions({hostOption, portOption, certOption, keyOption, staticOption, wsPortOption,
                       appKeyOption, appSecretOption, clientSettingsOption, userConfigOption,
                       authStoreOption});
    // process() prints and ends the program itself for --help and for unknown options, so the code
    // below sees only command lines that the parser accepted.
    parser.process(app);

    // The text has to be a numeric address: no name lookup takes place, so "localhost" gives a
    // null address and is refused.
    options->host = QHostAddress(parser.value(hostOption));
    if (options->host.isNull()) {
        *error = QStringLiteral("invalid --host: %1").arg(parser.value(hostOption));
        return false;
    }
    bool ok = false;
    // Read as a wide number first, so that a value too large is refused instead of being cut:
    // 70000 would become 4464 as a quint16. Negative or non-numeric text clears ok, while 0
    // passes.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        *error = QStringLiteral("invalid --port: %1").arg(parser.value(portOption));
        return false;
    }
    options->port = quint16(port);
    const uint wsPort = parser.value(wsPortOption).toUInt(&ok);
    if (!ok || wsPort > 65535) {
        *error = QStringLiteral("invalid --ws-port: %1").arg(parser.value(wsPortOption));
        return false;
    }
    options->wsPort = quint16(wsPort);
    options->appKey = parser.value(appKeyOption);
    options->appSecret = parser.value(appSecretOption);
    options->certificate = parser.value(certOption);
    options->key = parser.value(keyOption);
    // The two sides differ when exactly one of the files is given; both or neither pass.
    if (options->certificate.isEmpty() != options->key.isEmpty()) {
        *error = QStringLiteral("--cert and --key go together");
        return false;
    }
    options->staticFolder = parser.value(staticOption);
    // values() returns each occurrence of the option, while value() gives just the last one.
    options->clientSettings = parser.values(clientSettingsOption);
    options->userConfig = parser.value(userConfigOption);
    options->authStore = parser.value(authStoreOption);
    return true;
}

} // namespace

// Exits with 2 for a bad command line, with 1 when a later set-up step fails, and otherwise with
// the result of the event loop. The static folder and the account store are set up before start();
// the client files are written after it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talmire-devserver"));

    Options options;
    QString error;
    if (!parseOptions(app, &options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    DevServerOptions serverOptions;
    serverOptions.address = options.host;
    serverOptions.httpPort = options.port;
    serverOptions.wsPort = options.wsPort;
    serverOptions.certificate = options.certificate;
    serverOptions.key = options.key;
    serverOptions.appKey = options.appKey;
    serverOptions.appSecret = options.appSecret;
    DevServer server(serverOptions);
    if (!options.staticFolder.isEmpty()) {
        server.http().serveStatic(QStringLiteral("/static/"), options.staticFolder);
    }
    // The store is opened only when a file was named. Doing it before start() means that a store
    // that fails to open ends the program before a client can connect.
    if (!options.authStore.isEmpty() && !devOpenAuthStore(server, options.authStore, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Has to succeed before the client files are touched: if the port is taken, they keep their
    // former content.
    if (!server.start()) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(options.host.toString()),
                     qPrintable(server.errorString()));
        return 1;
    }
    // Made absolute so that the path does not depend on the directory this program was started
    // from; empty when no certificate was given.
    const QString caFile = options.certificate.isEmpty()
                               ? QString()
                               : QFileInfo(options.certificate).absoluteFilePath();
    // Stops at the first file that fails; those before it stay written. qAsConst keeps the loop
    // from detaching the list.
    for (const QString &settings : qAsConst(options.clientSettings)) {
        if (!writeDevClientSettings(server, settings, caFile, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    if (!options.userConfig.isEmpty() && !writeDevUserConfig(options.userConfig, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Scripts wait for this line: the server listens and the settings are written.
    std::printf("talmire-devserver: %s %s\n", qPrintable(server.apiBase()),
                qPrintable(server.wsBase()));
    // Output to a pipe is usually buffered in blocks, and exec() does not return until the program
    // quits, so without the flush a waiting script would not see the line.
    std::fflush(stdout);
    return app.exec();
}
