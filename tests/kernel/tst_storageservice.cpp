/*
 * Checks that the storage service keeps the identity, the token with its expiry and the deployment
 * settings in one INI file. Many checks read the file back through a second service or a plain
 * QSettings, so a value held only in memory would not pass. All tests share one path, which is why
 * the file is removed before each of them. main() sets the application identity before the first
 * test asks for that path.
 */
#include "base/paths.h"
#include "config/clientsettings.h"
#include "kernel/storageservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Returns the nine permission bits, or -1 when the file cannot be examined, which matches no real
// mode. The mask removes the file type: a regular file with 0100600 gives 0600.
int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return int(st.st_mode & 0777);
}

// Sets only the given keys and leaves others in the file alone. The status is read after sync(),
// so a failed write to disk is reported too.
QSettings::Status writeIni(const QString &path, const QVariantMap &values)
{
    QSettings file(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        file.setValue(it.key(), it.value());
    }
    file.sync();
    return file.status();
}
} // namespace

class tst_StorageService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstRunDrawsIdentityOnce();
    void handWrittenIdentityIsKept();
    void tokenRoundTrip();
    void clearTokenKeepsExpiry();
    void fileIsOwnerOnly();
    void clientSettingsDefaults();
    void clientSettingsFileOverrides();

private:
    QString m_path;
};

void tst_StorageService::initTestCase()
{
    QCOMPARE(QString(IStorageService::name()), QString("StorageService"));
    m_path = ClientSettings::filePath();
    QVERIFY(m_path.endsWith("/configs/client_config.ini"));
    QCOMPARE(StorageService().filePath(), m_path);
}

void tst_StorageService::init()
{
    // The result is ignored, because before the first test there may be no file to remove.
    QFile::remove(m_path);
}

void tst_StorageService::firstRunDrawsIdentityOnce()
{
    QString identity;
    {
        // The inner block ends the first service before the file is read, as if the client had
        // been closed.
        StorageService service;
        // Constructing the service writes nothing; the file appears with init().
        QVERIFY(!QFile::exists(m_path));
        service.init();
        identity = service.identify();
        QVERIFY(QRegularExpression("^[0-9a-z]{32}$").match(identity).hasMatch());
        QVERIFY(service.token().isEmpty());
        QVERIFY(!service.expiry().isValid());
        // Without a stored expiry the token does not count as expired, although there is no token
        // either.
        QVERIFY(!service.tokenExpired());
    }
    QSettings file(m_path, QSettings::IniFormat);
    QCOMPARE(file.value("/app/identify").toString(), identity);
    // A first run stores the identity and no empty token or expiry beside it.
    QVERIFY(!file.contains("/auth/token"));
    QVERIFY(!file.contains("/auth/expr"));

    StorageService second;
    second.init();
    QCOMPARE(second.identify(), identity);
}

void tst_StorageService::handWrittenIdentityIsKept()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    // Capitals, spaces and "#" do not fit the pattern of a drawn identity, so this shows that a
    // stored one is neither checked against that pattern nor replaced.
    QCOMPARE(writeIni(m_path, {{"/app/identify", "My Machine #1"}}), QSettings::NoError);
    StorageService service;
    service.init();
    QCOMPARE(service.identify(), QString("My Machine #1"));
}

void tst_StorageService::tokenRoundTrip()
{
    StorageService service;
    service.init();
    // The service reads the clock itself, so the exact expiry is unknown. It must lie between the
    // two readings, each moved on by 7200 seconds: a call at 12:00 gives 14:00.
    const QDateTime before = QDateTime::currentDateTime();
    service.setToken("tok-1", 7200);
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(service.token(), QString("tok-1"));
    QVERIFY(service.expiry() >= before.addSecs(7200));
    QVERIFY(service.expiry() <= after.addSecs(7200));
    QVERIFY(!service.tokenExpired());

    StorageService reloaded;
    reloaded.init();
    QCOMPARE(reloaded.token(), QString("tok-1"));
    // Exact equality means that storing the expiry must not lose precision, not even fractions of
    // a second.
    QCOMPARE(reloaded.expiry(), service.expiry());
    QCOMPARE(reloaded.identify(), service.identify());

    // An expiry of "now" is already past.
    service.setToken("tok-2", 0);
    // This may run within the same millisecond as setToken(), so an expiry equal to the current
    // time has to count as expired.
    QVERIFY(service.tokenExpired());
}

void tst_StorageService::clearTokenKeepsExpiry()
{
    StorageService service;
    service.init();
    service.setToken("tok", 60);
    const QDateTime expiry = service.expiry();
    service.clearToken();
    QVERIFY(service.token().isEmpty());
    QCOMPARE(service.expiry(), expiry);
    // Expiry is judged by time alone. A caller that needs a usable token must also test whether
    // token() is empty.
    QVERIFY(!service.tokenExpired());

    QSettings file(m_path, QSettings::IniFormat);
    // Clearing keeps the key with an empty value rather than removing it.
    QVERIFY(file.contains("/auth/token"));
    QCOMPARE(file.value("/auth/token").toString(), QString());

    StorageService reloaded;
    reloaded.init();
    QVERIFY(reloaded.token().isEmpty());
    QCOMPARE(reloaded.expiry(), expiry);
}

void tst_StorageService::fileIsOwnerOnly()
{
    // With mask 022 a new file would normally get 0644, so a result of 0600 must come from the
    // service. The mask belongs to the whole process and is put back at the end.
    const mode_t oldMask = ::umask(022);
    {
        StorageService service;
        service.init(); // first write: the identity
        QCOMPARE(fileMode(m_path), 0600);
        service.setToken("secret-token", 60);
        // Checked after each write, since saving settings can replace the file and its mode with
        // it.
        QCOMPARE(fileMode(m_path), 0600);
        service.clearToken();
        QCOMPARE(fileMode(m_path), 0600);
    }

    // A file that others could read (hand-made, or from an older run) is narrowed
    // as soon as it is loaded.
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Confirms the starting point: read and write for the owner, read for group and others.
    QCOMPARE(fileMode(m_path), 0644);
    StorageService service;
    service.init();
    QCOMPARE(fileMode(m_path), 0600);
    ::umask(oldMask);
}

void tst_StorageService::clientSettingsDefaults()
{
    // init() is not called and no file exists, so the values are the built-in ones.
    StorageService service;
    const ClientSettings s = service.clientSettings();
    const ClientSettings d = ClientSettings::defaults();
    QCOMPARE(s.serverHost, d.serverHost);
    // The API and websocket addresses are not stored defaults but are built from the host.
    QCOMPARE(s.apiBase, QString("https://%1/").arg(d.serverHost));
    QCOMPARE(s.wsBase, QString("wss://%1:8080/").arg(d.serverHost));
    QCOMPARE(s.caFile, QString());
    QCOMPARE(s.appKey, d.appKey);
    QCOMPARE(s.appSecret, d.appSecret);
    QCOMPARE(s.rtcAppId, d.rtcAppId);
    QCOMPARE(s.storageEndpoint, d.storageEndpoint);
    QCOMPARE(s.storageBucket, d.storageBucket);
    QCOMPARE(s.storageKeyId, d.storageKeyId);
    QCOMPARE(s.storageKeySecret, d.storageKeySecret);
}

void tst_StorageService::clientSettingsFileOverrides()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    QCOMPARE(writeIni(m_path, {{"/server/host", "meet.example.test"},
                               {"/server/caFile", "/etc/dev-ca.pem"},
                               {"/app/key", "key-1"},
                               {"/app/secret", "secret-1"},
                               {"/rtc/appId", "rtc-1"},
                               {"/storage/endpoint", "https://store.example.test"},
                               {"/storage/bucket", "bucket-1"},
                               {"/storage/keyId", "kid-1"},
                               {"/storage/keySecret", "ksecret-1"}}),
             QSettings::NoError);

    StorageService service;
    // The file has no identity yet, so this writes one into it, which is a further chance to
    // disturb the other keys.
    service.init();
    // Writing the token leaves the deployment values alone.
    service.setToken("tok", 60);

    // The service and the static load() must give the same values from the same file.
    for (const ClientSettings &s : {service.clientSettings(), ClientSettings::load()}) {
        QCOMPARE(s.serverHost, QString("meet.example.test"));
        QCOMPARE(s.apiBase, QString("https://meet.example.test/"));
        QCOMPARE(s.wsBase, QString("wss://meet.example.test:8080/"));
        QCOMPARE(s.caFile, QString("/etc/dev-ca.pem"));
        QCOMPARE(s.appKey, QString("key-1"));
        QCOMPARE(s.appSecret, QString("secret-1"));
        QCOMPARE(s.rtcAppId, QString("rtc-1"));
        QCOMPARE(s.storageEndpoint, QString("https://store.example.test"));
        QCOMPARE(s.storageBucket, QString("bucket-1"));
        QCOMPARE(s.storageKeyId, QString("kid-1"));
        QCOMPARE(s.storageKeySecret, QString("ksecret-1"));
    }

    // Explicit addresses win over the ones derived from the host.
    QCOMPARE(writeIni(m_path, {{"/server/api", "https://api.example.test:8443/"},
                               {"/server/ws", "wss://ws.example.test/"}}),
             QSettings::NoError);
    // The host written earlier is still in the file, so the explicit addresses win over a
    // configured host too. The service was not initialised again, so clientSettings() has to
    // notice a file changed behind its back.
    const ClientSettings s = service.clientSettings();
    QCOMPARE(s.apiBase, QString("https://api.example.test:8443/"));
    QCOMPARE(s.wsBase, QString("wss://ws.example.test/"));
}

int main(int argc, char **argv)
{
    // Written out instead of using a QTEST macro, so that the identity can be set between creating
    // the application and running the tests.
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    tst_StorageService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageservice.moc"
