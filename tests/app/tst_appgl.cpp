// The real client program on a display, against a TLS development server
// configured as scripts/run does: its first window opens and the tray's "Exit"
// ends it cleanly.
#include "base/paths.h"
#include "devserverfixture.h"

#include <QProcess>
#include <QtTest>

class tst_AppGl : public QObject
{
    Q_OBJECT

private slots:
    void startsAndExitsFromTray();
};

void tst_AppGl::startsAndExitsFromTray()
{
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(client.waitForStarted());
    // The server lives in this thread: keep serving while the client runs.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 60000);
    const QString output = QString::fromUtf8(client.readAll());
    QVERIFY2(output.contains(QStringLiteral("App: showing the start window")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("App: exit from the tray")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("STOP")), qPrintable(output));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_AppGl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appgl.moc"
