// Local sockets in folders of any depth: a server listens and a client
// connects at the socket's own path, however long, the file stays where its
// path says and only its owner may connect; a path nothing can reach says why.
#include "base/localsocketaddress.h"
#include "socketfolders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs a local server and client against each other through LocalSocketAddress, and checks the
// reasons given when no address can be made. Qt Test calls each _data slot before the test of the
// same name, which then runs once per row. The rows that need a folder build it under the one
// temporary folder initTestCase makes, so that slot has to succeed first. Sockets are opened by
// the address's name(), while the checks on disk use the full path.
class tst_LocalSocketAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverAndClientMeetAtThePath_data();
    void serverAndClientMeetAtThePath();
    void bareNameIsInTheTemporaryFolder();
    void pathNothingReachesSaysWhy_data();
    void pathNothingReachesSaysWhy();
    void explainNamesTheFolder_data();
    void explainNamesTheFolder();

private:
    // Short, whatever TMPDIR is: the rows build their own depth on it.
    std::unique_ptr<QTemporaryDir> m_short;
};

void tst_LocalSocketAddress::initTestCase()
{
    m_short = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tlsa-XXXXXX"));
    QVERIFY(m_short->isValid());
    // The deepest base the rows can stand on: makeLongFolder can only pad a path up to a length,
    // and the shortest padded rows ask for about 100 characters or less.
    QVERIFY(m_short->path().size() < 30);
}

void tst_LocalSocketAddress::serverAndClientMeetAtThePath_data()
{
    // 0 stands for the short temporary folder itself, with nothing built below it.
    QTest::addColumn<int>("folderLength");
    QTest::addColumn<QString>("file");
    // Whether name() is to be the path itself; if not, it has to be some other, shorter name for
    // the same socket.
    QTest::addColumn<bool>("direct");

    const int max = LocalSocketAddress::maxPathBytes();
    const QString name = QStringLiteral("socket-of-nineteen");
    QTest::newRow("short") << 0 << QStringLiteral("hub") << true;
    // The slash takes one byte and the name 18, so a folder of max - 19 gives a path of exactly
    // max bytes.
    QTest::newRow("path of the longest length") << max - 1 - int(name.size()) << name << true;
    // One more folder character makes the path max + 1 bytes, the first length that cannot be used
    // as it is.
    QTest::newRow("path one byte longer") << max - int(name.size()) << name << false;
    // The file's own path fits, but not the folder the server first binds in.
    QTest::newRow("short name, deep folder") << 100 << QStringLiteral("s") << false;
    QTest::newRow("folder of 200 characters") << 200 << QStringLiteral("talmire-rtc-0123") << false;
    QTest::newRow("folder of 2000 characters") << 2000 << QStringLiteral("hub") << false;
}

void tst_LocalSocketAddress::serverAndClientMeetAtThePath()
{
    QFETCH(int, folderLength);
    QFETCH(QString, file);
    QFETCH(bool, direct);

    const QString folder
        = folderLength == 0 ? m_short->path() : makeLongFolder(m_short->path(), folderLength);
    QVERIFY(!folder.isEmpty());
    // The rows at the limit count single bytes, so a folder one character off would test the wrong
    // side of it.
    QVERIFY(folderLength == 0 || folder.size() == folderLength);
    const QString path = folder + QLatin1Char('/') + file;

    QLocalServer server;
    // Options take effect when the server starts to listen, so this has to come before listen().
    server.setSocketOptions(QLocalServer::UserAccessOption);
    {
        // The server's address goes before the server does only once it is closed;
        // the client's own address is made anew, as another program makes it.
        const LocalSocketAddress address(path);
        QVERIFY2(address.isValid(), qPrintable(address.errorString()));
        QCOMPARE(address.path(), path);
        QCOMPARE(address.name() == path, direct);
        // The limit is on encoded bytes, not on characters, hence encodeName().
        QVERIFY(QFile::encodeName(address.name()).size() <= LocalSocketAddress::maxPathBytes());
        QVERIFY2(server.listen(address.name()), qPrintable(server.errorString()));

        QVERIFY(isSocket(path));
        QCOMPARE(QFileInfo(path).permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                        | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());

        const LocalSocketAddress other(path);
        QLocalSocket client;
        client.connectToServer(other.name());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        // The accepted socket is a child of the server and goes with it, so it is not deleted
        // here.
        QLocalSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        client.write("ping");
        QVERIFY(client.waitForBytesWritten(5000));
        // If the ping has already been read in, no further signal would come and
        // waitForReadyRead() would time out, so the buffer is looked at first.
        QVERIFY(accepted->bytesAvailable() > 0 || accepted->waitForReadyRead(5000));
        QCOMPARE(accepted->readAll(), QByteArray("ping"));

        server.close();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!isSocket(path));
    }
}

void tst_LocalSocketAddress::bareNameIsInTheTemporaryFolder()
{
    const LocalSocketAddress address(QStringLiteral("talmire-bare"));
    QCOMPARE(address.path(), QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/talmire-bare"));
    QVERIFY(address.isValid());
}

void tst_LocalSocketAddress::pathNothingReachesSaysWhy_data()
{
    QTest::addColumn<int>("folderLength");
    // Appended to the folder but never created, so a row can point at a folder that is not there.
    QTest::addColumn<QString>("below");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing deep folder")
        << 200 << QStringLiteral("/missing") << QStringLiteral("hub")
        << QStringLiteral("missing: No such file or directory");
    // The file name alone is too long here, so no shorter way to its folder could help.
    QTest::newRow("file name longer than any address")
        << 200 << QString() << QString(120, QLatin1Char('n')) << QStringLiteral("file name");
}

void tst_LocalSocketAddress::pathNothingReachesSaysWhy()
{
    QFETCH(int, folderLength);
    QFETCH(QString, below);
    QFETCH(QString, file);
    QFETCH(QString, reason);

    const QString folder = makeLongFolder(m_short->path(), folderLength);
    QVERIFY(!folder.isEmpty());
    const LocalSocketAddress address(folder + below + QLatin1Char('/') + file);
    QVERIFY(!address.isValid());
    QVERIFY(address.name().isEmpty());
    QVERIFY2(address.errorString().contains(reason), qPrintable(address.errorString()));
}

// The folder's own path differs on each run, so a row holds only the end of the expected text.
void tst_LocalSocketAddress::explainNamesTheFolder_data()
{
    QTest::addColumn<QString>("below");
    QTest::addColumn<QString>("explained");

    QTest::newRow("usable folder") << QString() << QStringLiteral("what Qt said");
    QTest::newRow("missing folder")
        << QStringLiteral("/missing") << QStringLiteral("/missing: No such file or directory");
    QTest::newRow("file, not a folder")
        << QStringLiteral("/plain") << QStringLiteral("/plain: Not a directory");
}

void tst_LocalSocketAddress::explainNamesTheFolder()
{
    QFETCH(QString, below);
    QFETCH(QString, explained);

    // Made for every row, though only "/plain" uses it: the path /plain/hub then passes through a
    // regular file.
    QFile plain(m_short->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const LocalSocketAddress address(m_short->path() + below + QStringLiteral("/hub"));
    const QString text = address.explain(QStringLiteral("what Qt said"));
    QVERIFY2(text.endsWith(explained), qPrintable(text));
    // With a fault in the folder, the text has to begin with that folder's full path; in the
    // usable row only Qt's own words are looked for.
    if (!below.isEmpty()) {
        QVERIFY2(text.startsWith(m_short->path() + below), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(tst_LocalSocketAddress)
#include "tst_localsocketaddress.moc"
