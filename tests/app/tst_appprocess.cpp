// The real client program as a child process: a second copy is refused by the
// running one, shows nothing and leaves the per-user configuration alone.
#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/clientsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class tst_AppProcess : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceIsRefused();
};

void tst_AppProcess::secondInstanceIsRefused()
{
    // A server that accepts and never answers holds the first copy's start-up
    // sign-in until the test lets it go.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            held.append(socket);
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    {
        const QString path = ClientSettings::filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("/server/api"), base);
        settings.setValue(QStringLiteral("/server/ws"),
                          QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()));
    }
    const QString ini = QUserConfig().filePath();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    const QByteArray iniContent = "[user]\nlastRoomId=4321\n";
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(iniContent);
    }

    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(first.waitForStarted());
    // Once it asks the server for its token it is up and listening.
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(TALMIRE_BIN), {QStringLiteral("talmire://join?password=s3cret")});
    QVERIFY(second.waitForFinished(30000));
    const QString output = QString::fromUtf8(second.readAll());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255); // -1
    QVERIFY2(!output.contains(QStringLiteral("App: showing")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("s3cret")), qPrintable(output));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), iniContent);
    }

    // Let the first copy's sign-in fail: its start window opens and its tray
    // "Exit" ends it cleanly.
    for (QTcpSocket *socket : qAsConst(held)) {
        socket->abort();
    }
    silent.close();
    QVERIFY(first.waitForFinished(30000));
    const QString firstOutput = QString::fromUtf8(first.readAll());
    QVERIFY2(firstOutput.contains(QStringLiteral("App: showing the start window")),
             qPrintable(firstOutput));
    QVERIFY2(firstOutput.contains(QStringLiteral("cUIRoot::onNewConnection()")),
             qPrintable(firstOutput));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_AppProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appprocess.moc"
