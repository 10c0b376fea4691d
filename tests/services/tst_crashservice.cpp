/*
 * Runs a CrashService in a test kernel against a local development server and checks what it
 * uploads, what it reports and which files it deletes. A test writes files of chosen size and age,
 * builds a CrashClient, waits for its access token and then starts an upload through a join signal
 * or a queued call. The outcome is read from the disk, the server's report list and its object
 * store. The server lives as long as the test class, so init() empties the folders, the reports
 * and the list of refused keys before each test.
 */
#include "base/events.h"
#include "base/paths.h"
#include "config/quserconfig.h"
#include "devserver/objectstore.h"
#include "devserver/updateapi.h"
#include "devserverfixture.h"
#include "fakeservices.h"
#include "kernel/client.h"
#include "services/crashservice.h"
#include "tasks/cthreadpool.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

struct CrashClient
{
    // Both services are added before the kernel starts. The raw pointers only give the tests
    // access; nothing in this struct deletes them.
    CrashClient()
    {
        room = new FakeRoomService;
        crash = new CrashService;
        kernel.add<IRoomService>(room);
        kernel.add<ICrashService>(crash);
        kernel.start();
    }
    // The body runs before the members are destroyed, so the kernel still exists while the pool
    // drains.
    ~CrashClient()
    {
        // Tasks still running hold queued results for the service.
        cThreadPool::instance()->waitForDone(30000);
    }

    TestKernel kernel;
    FakeRoomService *room = nullptr;
    CrashService *crash = nullptr;
};

// Returns the path, or an empty string if the file cannot be opened, which the callers check. The
// folder must already exist, because QFile does not create it.
QString writeFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // At most 4096 bytes are really written and resize() supplies the rest, so a 12 MiB dump costs
    // one small write. A size of 0 leaves an empty file.
    file.write(QByteArray(int(qMin<qint64>(size, 4096)), 'd'));
    file.resize(size);
    file.close();
    // setFileTime() needs an open file, and the time is set last because a later write would move
    // it back to now. ReadWrite keeps the content, whereas WriteOnly alone would truncate it.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

// Keeps the order of the report. A missing "fileArr" gives an empty list, and an entry without a
// name still counts, as an empty string.
QStringList namesIn(const json &report)
{
    QStringList names;
    for (const json &file : report.value("fileArr", json::array())) {
        names << QString::fromStdString(file.value("name", std::string()));
    }
    return names;
}

} // namespace

class tst_CrashService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void onlyUploadedDumpsAreDeleted();
    void oversizedDumpIsDeletedAndNextOneSent();
    void logUploadListsLogsInOrder();
    void descriptionFallsBackToConfiguration();

private:
    // A reference into the server's own state: it shows new reports as they arrive, and clearing
    // it clears the server's list.
    QList<json> &reports() { return m_fixture.server().state<UpdateState>().uploadReports; }
    QString dumpFolder() const { return CrashService::dumpFolder(); }
    QString dump(const QString &name) const { return dumpFolder() + QLatin1Char('/') + name; }
    QString versionFile() const { return dumpFolder() + QStringLiteral("/version"); }
    // Runs the event loop until this client's own recorder has seen the token, and gives false
    // after 20 seconds. Each client has its own recorder, so a token from an earlier test does not
    // count.
    bool waitForToken(CrashClient &client)
    {
        return QTest::qWaitFor(
            [&client] { return client.kernel.recorder()->count(EventType::AccessTokenReady) > 0; },
            20000);
    }

    DevServerFixture m_fixture{DevServerFixture::Mode::Tls};
};

void tst_CrashService::initTestCase()
{
    setApplicationIdentity();
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    // The endpoint is added to the settings file after the server has started, and sync() writes
    // it to disk before the first client is built.
    QSettings file(ClientSettings::filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("/storage/endpoint"), objectStoreEndpoint(m_fixture.server()));
    file.sync();
}

void tst_CrashService::init()
{
    // The dump folder is made again because writeFile() needs it. The version file goes with the
    // old folder, so finding one later shows that the service wrote it.
    QDir(dumpFolder()).removeRecursively();
    QDir().mkpath(dumpFolder());
    QDir(QDir::fromNativeSeparators(logPath())).removeRecursively();
    // Tests can then wait for absolute report counts. The store's list of puts is not cleared, so
    // a test must compare it with a count taken beforehand.
    reports().clear();
    objectStoreState(m_fixture.server()).failKeysContaining.clear();
}

void tst_CrashService::onlyUploadedDumpsAreDeleted()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The sizes differ so that the stored object tells which dump was sent: 2048 bytes for the
    // newest, 1024 for the older one. The companion has the same base name without the suffix.
    const QString newest = writeFile(dump(QStringLiteral("newest.dmp")), 2048, now.addSecs(-10));
    const QString older = writeFile(dump(QStringLiteral("older.dmp")), 1024, now.addSecs(-3600));
    const QString companion = writeFile(dump(QStringLiteral("newest")), 0, now.addSecs(-10));
    QVERIFY(!newest.isEmpty() && !older.isEmpty() && !companion.isEmpty());

    CrashClient client;
    PeerInfo me;
    me.id = 7;
    me.displayname = QStringLiteral("Ann");
    client.room->setPeer(me);
    client.room->setCurrentId(7);
    QVERIFY(waitForToken(client));
    ObjectStoreState &store = objectStoreState(m_fixture.server());

    // The store refuses: nothing is deleted, nothing reported.
    store.failKeysContaining = QStringList{QStringLiteral(".dmp")};
    const int putsBefore = store.puts.size();
    emit client.room->sigJoinRet(0, 0);
    // Showing that nothing happened needs a point to wait for. The version file shows that the
    // join was handled, the pool then finishes its tasks, and the empty kernel call and
    // processEvents() let queued results through before the checks.
    QTRY_VERIFY(QFile::exists(versionFile()));
    QVERIFY(cThreadPool::instance()->waitForDone(30000));
    client.kernel.call([] {});
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(newest));
    QVERIFY(QFile::exists(older));
    QVERIFY(QFile::exists(companion));
    QCOMPARE(reports().size(), 0);
    QCOMPARE(store.puts.size(), putsBefore);

    // The next join uploads the newest dump; only it (and its companion) go.
    store.failKeysContaining.clear();
    emit client.room->sigJoinRet(0, 0);
    // The file checks below do not wait, so the dump and its companion must be gone by the time
    // the report is in the list.
    QTRY_COMPARE(reports().size(), 1);
    QVERIFY(!QFile::exists(newest));
    QVERIFY(!QFile::exists(companion));
    QVERIFY(QFile::exists(older));
    const json report = reports().at(0);
    const QStringList names = namesIn(report);
    QCOMPARE(names.size(), 1);
    // The name starts with the version, its dots turned into underscores: 2.21.06252 becomes
    // 2_21_06252.
    QVERIFY2(names.at(0).startsWith(QStringLiteral("2_21_06252_")), qPrintable(names.at(0)));
    QCOMPARE(QString::fromStdString(report.value("displayname", std::string())), QStringLiteral("Ann"));
    QCOMPARE(QString::fromStdString(report.value("roomnum", std::string())), QStringLiteral("unknownRoom"));
    QCOMPARE(QString::fromStdString(report.value("sysType", std::string())), QStringLiteral("LINUX"));
    QCOMPARE(QString::fromStdString(report.value("versionNum", std::string())), QStringLiteral("2.21.06252"));
    QCOMPARE(report.value("type", 0), 1);
    // The reported address serves the dump.
    const QString url = QString::fromStdString(report["fileArr"][0].value("url", std::string()));
    // section() with index 1 takes all that follows the separator, so "x/talmiredev/a/b" gives the
    // key "a/b". A wrong key would yield an empty object of size 0.
    const QString key = url.section(QStringLiteral("/talmiredev/"), 1);
    QCOMPARE(objectStoreState(m_fixture.server()).objects.value(key).data.size(), 2048);

    // The older dump is offered at the next join.
    emit client.room->sigJoinRet(0, 0);
    QTRY_COMPARE(reports().size(), 2);
    QVERIFY(!QFile::exists(older));
    QCOMPARE(namesIn(reports().at(1)).size(), 1);

    QFile version(versionFile());
    QVERIFY(version.open(QIODevice::ReadOnly));
    QCOMPARE(version.readAll(), QByteArray("2_21_06252"));
}

void tst_CrashService::oversizedDumpIsDeletedAndNextOneSent()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The 12 MiB dump is the newer one, 5 seconds old against 500, so its turn comes first. One
    // join must both drop it and go on to the small dump.
    const QString big = writeFile(dump(QStringLiteral("big.dmp")), 12 * 1024 * 1024, now.addSecs(-5));
    const QString small = writeFile(dump(QStringLiteral("small.dmp")), 1024, now.addSecs(-500));
    QVERIFY(!big.isEmpty() && !small.isEmpty());
    CrashClient client;
    QVERIFY(waitForToken(client));
    emit client.room->sigJoinRet(0, 0);
    QTRY_COMPARE(reports().size(), 1);
    QVERIFY(!QFile::exists(big));
    QVERIFY(!QFile::exists(small));
    const QString url = QString::fromStdString(reports().at(0)["fileArr"][0].value("url", std::string()));
    QCOMPARE(objectStoreState(m_fixture.server()).objects.value(url.section(QStringLiteral("/talmiredev/"), 1))
                 .data.size(),
             1024);
}

void tst_CrashService::logUploadListsLogsInOrder()
{
    const QString folder = QDir::fromNativeSeparators(logPath());
    // This is also the order expected in the report. Sorting by name would put the two ostrevan
    // files first.
    const QStringList logs{QStringLiteral("talmire.log"), QStringLiteral("talmire_agora.log"),
                           QStringLiteral("ostrevan.log"), QStringLiteral("ostrevan_agora.log")};
    for (const QString &name : logs) {
        QVERIFY(!writeFile(folder + QLatin1Char('/') + name, 100, QDateTime::currentDateTime()).isEmpty());
    }
    CrashClient client;
    QVERIFY(waitForToken(client));
    // The queued call runs in the service's own thread, and the upload needs no join here.
    QMetaObject::invokeMethod(client.crash, &CrashService::uploadLogs, Qt::QueuedConnection);
    QTRY_COMPARE(reports().size(), 1);
    QCOMPARE(namesIn(reports().at(0)), logs);
    // Logs are not deleted.
    for (const QString &name : logs) {
        QVERIFY(QFile::exists(folder + QLatin1Char('/') + name));
    }

    // A helper that never ran leaves no log of its own; the others still go.
    QFile::remove(folder + QStringLiteral("/ostrevan.log"));
    QFile::remove(folder + QStringLiteral("/ostrevan_agora.log"));
    // A waiting dump travels in the same report, after the two remaining logs, which makes three
    // names. Unlike the logs, it is deleted.
    const QString dumpPath = writeFile(dump(QStringLiteral("c.dmp")), 10, QDateTime::currentDateTime());
    QMetaObject::invokeMethod(client.crash, &CrashService::uploadLogs, Qt::QueuedConnection);
    QTRY_COMPARE(reports().size(), 2);
    const QStringList names = namesIn(reports().at(1));
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.mid(0, 2), logs.mid(0, 2));
    QVERIFY(names.at(2).endsWith(QStringLiteral(".dmp")));
    QVERIFY(!QFile::exists(dumpPath));
}

void tst_CrashService::descriptionFallsBackToConfiguration()
{
    // Declared before the client and so destroyed after it, because the service is given a pointer
    // to it. No peer is set in the room, which leaves the configuration as the source of name and
    // number.
    QUserConfig config;
    config.setLastRoomId(QStringLiteral("777"));
    config.setLastJoggerName(QStringLiteral("Bo/b"));
    CrashClient client;
    client.crash->setUserConfig(&config);
    QVERIFY(waitForToken(client));
    QMetaObject::invokeMethod(client.crash, &CrashService::uploadDump, Qt::QueuedConnection);
    QTRY_COMPARE(reports().size(), 1);
    const json report = reports().at(0);
    QCOMPARE(QString::fromStdString(report.value("roomnum", std::string())), QStringLiteral("777"));
    QCOMPARE(QString::fromStdString(report.value("displayname", std::string())), QStringLiteral("Bo/b"));
    // With no dump in the folder the report is still sent, and "fileArr" is an empty array rather
    // than missing.
    QVERIFY(report["fileArr"].is_array());
    QCOMPARE(report["fileArr"].size(), std::size_t(0));
}

QTEST_MAIN(tst_CrashService)
#include "tst_crashservice.moc"
