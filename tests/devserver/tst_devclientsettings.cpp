// How the development server points a client at itself (what scripts/run has
// it do): only its own keys of the client settings file change, and a client
// so configured reaches the server's object store with its log upload.
#include "base/events.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "devserver/authapi.h"
#include "devserver/clientsettingsfile.h"
#include "devserver/objectstore.h"
#include "devserver/updateapi.h"
#include "devserverfixture.h"
#include "services/crashservice.h"
#include "tasks/cthreadpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Upper bound for the waits below. They return as soon as their condition holds, so the full 20
// seconds pass only when something has gone wrong.
constexpr int kWaitMs = 20000;
// The owner must have both read and write, and group and others no bit at all: 0600 passes, 0640
// fails. The owner's execute bit is not looked at, so 0700 passes too; filesAreTheOwnersAlone()
// compares the exact mode instead.
bool isOwnerOnly(const QString &path)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return (permissions & owner) == owner && !(permissions & others);
}

// What the client keeps in the file for itself: a saved sign-in and the
// installation identity.
void writeClientOwnKeys(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("/auth/token"), QStringLiteral("saved-sign-in"));
    file.setValue(QStringLiteral("/auth/expr"), QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    file.setValue(QStringLiteral("/app/identify"), QStringLiteral("install-42"));
    // The server's own keys start out with stale addresses, so a write that skipped existing keys
    // would show up when the settings are loaded and compared.
    file.setValue(QStringLiteral("/server/api"), QStringLiteral("https://stale.example/"));
    file.setValue(QStringLiteral("/storage/endpoint"),
                  QStringLiteral("https://stale.example:8443"));
    // Puts the values on disk before another QSettings object or another process reads the file.
    file.sync();
}

// The token is a parameter because a login replaces it between the two program runs, while expiry
// and identity keep their seeded values. A failed QCOMPARE returns from this helper alone: the
// test is marked failed, but its caller carries on.
void verifyClientOwnKeys(const QString &path,
                         const QString &token = QStringLiteral("saved-sign-in"))
{
    const QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("/auth/token")).toString(), token);
    QCOMPARE(file.value(QStringLiteral("/auth/expr")).toDateTime(),
             QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(file.value(QStringLiteral("/app/identify")).toString(), QStringLiteral("install-42"));
}

// One HTTP call to a server in another process; the reply's JSON.
json httpCall(const QByteArray &verb, const QString &url, const json &body,
              const QMap<QByteArray, QByteArray> &headers)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    // A null body sends no bytes at all; dumping it would send the text "null".
    QNetworkReply *reply = manager.sendCustomRequest(
        request, verb, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    // The spy is attached before the finished check, and no event loop runs between the two, so
    // the signal cannot slip past unseen. After a timeout the code below parses whatever has
    // arrived.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
        finished.wait(kWaitMs);
    }
    const QByteArray text = reply->readAll();
    delete reply;
    // With exceptions turned off, an empty or malformed reply gives a discarded value instead of
    // throwing, and the callers' checks on the fields then fail.
    return json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// An access token from the server at apiBase, signed as the client signs.
QString accessToken(const QString &apiBase)
{
    // The time comes from the server, not the local clock, and the same number goes into both the
    // query and the signature; the two have to agree for the signature to match.
    const qint64 time = JsonRead::value<int64_t>(
        httpCall("GET", apiBase + QStringLiteral("api/timestamp"), json(), {}), "time", 0);
    const QString key = QStringLiteral(TALMIRE_APP_KEY);
    const json reply = httpCall(
        "GET",
        apiBase
            + QStringLiteral("api/accesstoken?appkey=%1&timestamp=%2&sign=%3")
                  .arg(key)
                  .arg(time)
                  .arg(DevServer::makeSign(key, QStringLiteral(TALMIRE_APP_SECRET), time)),
        json(), {});
    return JsonRead::text(reply, "accesstoken");
}

} // namespace

// The tests share the client's real settings path, so init() clears that file before each test
// function and each data row. It leaves the user config alone; the tests that write that file
// remove it themselves.
class tst_DevClientSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writesOnlyItsKeys();
    void filesAreTheOwnersAlone_data();
    void filesAreTheOwnersAlone();
    void userConfigOffersBothTabs();
    void programKeepsSignInAcrossRuns();
    void logUploadReachesObjectStore();
};

void tst_DevClientSettings::initTestCase()
{
    // Has to happen before init() first asks for the settings path; the test framework calls this
    // once, ahead of the first init().
    setApplicationIdentity();
}

void tst_DevClientSettings::init()
{
    QFile::remove(ClientSettings::filePath());
}

// Writes the settings twice, first with no file present and then over one holding client keys and
// stale server keys. The result is read back through the client's own loader, so key names and
// value formats are checked as the client sees them.
void tst_DevClientSettings::writesOnlyItsKeys()
{
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    DevServer &server = fixture.server();
    const QString path = ClientSettings::filePath();

    // A first run makes the file, owner-only: the client keeps its sign-in here.
    QString error;
    QVERIFY2(writeDevClientSettings(server, path, fixture.certificatePath(), &error),
             qPrintable(error));
    QVERIFY(isOwnerOnly(path));

    writeClientOwnKeys(path);
    QVERIFY2(writeDevClientSettings(server, path, fixture.certificatePath(), &error),
             qPrintable(error));
    verifyClientOwnKeys(path);
    // Checked again because the file has been rewritten twice since the first check, and a rewrite
    // can change the mode.
    QVERIFY(isOwnerOnly(path));

    const ClientSettings settings = ClientSettings::load(path);
    QCOMPARE(settings.serverHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.apiBase, server.apiBase());
    QCOMPARE(settings.wsBase, server.wsBase());
    QCOMPARE(settings.caFile, fixture.certificatePath());
    QCOMPARE(settings.appKey, server.appKey());
    QCOMPARE(settings.appSecret, server.appSecret());
    const ObjectStoreState &store = objectStoreState(server);
    QCOMPARE(settings.storageEndpoint, objectStoreEndpoint(server));
    QCOMPARE(settings.storageBucket, store.bucket);
    QCOMPARE(settings.storageKeyId, store.keyId);
    QCOMPARE(settings.storageKeySecret, store.keySecret);
    // Join links carry the server's own port.
    QCOMPARE(settings.webScheme, QStringLiteral("https"));
    QCOMPARE(settings.webHost, QStringLiteral("127.0.0.1:%1").arg(QUrl(server.apiBase()).port()));
}

void tst_DevClientSettings::filesAreTheOwnersAlone_data()
{
    QTest::addColumn<bool>("existing");
    // Made by the server, where the user's file-creation mask lets others read.
    QTest::newRow("made by the server") << false;
    // Left by a client or a hand of old, open to others.
    QTest::newRow("found open to others") << true;
}

// The files the server writes for the client hold its names, rooms and
// sign-in: the owner's alone, as the client itself keeps them.
void tst_DevClientSettings::filesAreTheOwnersAlone()
{
    QFETCH(bool, existing);
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    const QString settings = ClientSettings::filePath();
    const QString userConfig = QUserConfig().filePath();
    // With this mask a file created with the usual 0666 ends up as 0644, readable by others. A
    // writer that merely relied on the mask would therefore fail the mode check below.
    const mode_t mask = ::umask(022);
    // The mask belongs to the whole process, and a failed QVERIFY returns early, so a guard puts
    // the old one back on each way out.
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    for (const QString &path : {settings, userConfig}) {
        QFile::remove(path);
        if (existing) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[sUserRecords]\nLastRoomID=1234\n");
            file.close();
            // Sets 0644 explicitly, so in this row the server has to tighten a file it did not
            // create.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
    }

    QString error;
    QVERIFY2(writeDevClientSettings(fixture.server(), settings, fixture.certificatePath(), &error),
             qPrintable(error));
    QVERIFY2(writeDevUserConfig(userConfig, &error), qPrintable(error));
    for (const QString &path : {settings, userConfig}) {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // Masking with 07777 keeps the set-user, set-group and sticky bits in the comparison, so
        // the mode must be exactly 0600. The message prints it in octal.
        QVERIFY2((status.st_mode & 07777) == 0600,
                 qPrintable(QStringLiteral("%1: %2").arg(path).arg(status.st_mode & 07777, 0, 8)));
        // What was there stays.
        if (existing) {
            const QSettings file(path, QSettings::IniFormat);
            QCOMPARE(file.value(QStringLiteral("/sUserRecords/LastRoomID")).toString(),
                     QStringLiteral("1234"));
        }
    }
}

// The development profile offers both sign-in tabs; the client's own records
// stay.
void tst_DevClientSettings::userConfigOffersBothTabs()
{
    const QString path = QUserConfig().filePath();
    QFile::remove(path);
    QString error;
    QVERIFY2(writeDevUserConfig(path, &error), qPrintable(error));
    QUserConfig fresh;
    fresh.LoadConfig();
    QCOMPARE(fresh.entryType(), 0);

    {
        // The inner block matters: the QSettings destructor writes the changes out, so they are on
        // disk before writeDevUserConfig() runs again.
        QSettings file(path, QSettings::IniFormat);
        // A value other than 0, so the second write has to set this key back while leaving the two
        // records beside it untouched.
        file.setValue(QStringLiteral("/sSystemSet/EntryType"), 2);
        file.setValue(QStringLiteral("/sUserRecords/LastRoomID"), QStringLiteral("1234"));
        file.setValue(QStringLiteral("/sUserRecords/HistoryRoomName"),
                      QStringList{QString::fromUtf8("开发会议室")});
    }
    QVERIFY2(writeDevUserConfig(path, &error), qPrintable(error));
    // A new object, so the values compared come from the file and not from what the earlier one
    // had loaded.
    QUserConfig kept;
    kept.LoadConfig();
    QCOMPARE(kept.entryType(), 0);
    QCOMPARE(kept.lastRoomId(), QStringLiteral("1234"));
    QCOMPARE(kept.historyRoomNames(), QStringList{QString::fromUtf8("开发会议室")});
}

// The program as scripts/run starts it, twice over the same files: the
// client's sign-in stays in its settings and the server still knows it.
void tst_DevClientSettings::programKeepsSignInAcrossRuns()
{
    const QString path = ClientSettings::filePath();
    // The store sits one directory above the settings file: settings in /a/b put it at
    // /a/devserver-auth.json.
    const QString store
        = QFileInfo(path).absolutePath() + QStringLiteral("/../devserver-auth.json");
    writeClientOwnKeys(path);
    // Lives outside the loop because the second run checks the token that the first one obtained.
    QString signIn;
    for (int run = 0; run < 2; ++run) {
        QProcess server;
        // Brings error output into the same text, so a failed start shows its reason in the
        // message below. If a check returns early, the QProcess destructor kills the child.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick free ports, so the real addresses are known only from the
        // line the program prints.
        server.start(QStringLiteral(TALMIRE_DEVSERVER),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ws-port"),
                      QStringLiteral("0"), QStringLiteral("--client-settings"), path,
                      QStringLiteral("--auth-store"), store});
        QVERIFY(server.waitForStarted());
        QString output;
        const QRegularExpression banner(QStringLiteral("^talmire-devserver: (\\S+) (\\S+)$"),
                                        QRegularExpression::MultilineOption);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Each read returns only what is new, so the text is accumulated. The wait also
                // ends when the process exits, which reports a failed start at once instead of
                // after the full timeout.
                output += QString::fromUtf8(server.readAll());
                return banner.match(output).hasMatch() || server.state() == QProcess::NotRunning;
            },
            kWaitMs));
        const QRegularExpressionMatch match = banner.match(output);
        QVERIFY2(match.hasMatch(), qPrintable(output));

        // Starting the server must not have touched the client's keys: the first run expects the
        // seeded token, the second the one saved after login.
        verifyClientOwnKeys(path, run == 0 ? QStringLiteral("saved-sign-in") : signIn);
        const ClientSettings settings = ClientSettings::load(path);
        QCOMPARE(settings.apiBase, match.captured(1));
        QCOMPARE(settings.wsBase, match.captured(2));
        QCOMPARE(settings.caFile, QString()); // no TLS in this run
        // The object store is served beneath the API address, so its endpoint begins with the base
        // this run printed.
        QVERIFY2(settings.storageEndpoint.startsWith(match.captured(1)),
                 qPrintable(settings.storageEndpoint));
        QVERIFY(isOwnerOnly(store));

        const QString access = accessToken(settings.apiBase);
        QVERIFY(!access.isEmpty());
        if (run == 0) {
            // Signs in as the client does and saves the sign-in where it does.
            const json reply
                = httpCall("POST", settings.apiBase + QStringLiteral("api/auth/login"),
                           json{{"mobile", kDevSeedMobile}, {"password", kDevSeedPassword}},
                           {{"Access-Token", access.toUtf8()}});
            signIn = JsonRead::text(reply, "auth_token");
            QVERIFY(!signIn.isEmpty());
            QSettings file(path, QSettings::IniFormat);
            file.setValue(QStringLiteral("/auth/token"), signIn);
            file.sync();
        } else {
            const json me
                = httpCall("GET", settings.apiBase + QStringLiteral("api/auth/me"), json(),
                           {{"Access-Token", access.toUtf8()},
                            {"Authorization", "Bearer " + signIn.toUtf8()}});
            // The default of -1 makes a reply without the field fail, since only 0 counts as
            // success.
            QCOMPARE(JsonRead::value<int>(me, "errcode", -1), 0);
            // The raw bytes of the store are searched, so the token the client holds must not
            // appear in it as plain text, although the server has just recognised it.
            QFile kept(store);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QVERIFY2(!kept.readAll().contains(signIn.toUtf8()), "the store holds a usable sign-in");
        }

        // Killing gives the program no chance to save on exit, so the sign-in must already be in
        // the store for the next run to know it. Waiting for the end keeps the two runs from
        // overlapping on the same files.
        server.kill();
        QVERIFY(server.waitForFinished());
    }
}

// A client started on the settings the server wrote sends its logs to the
// server's own object store and reports them there.
void tst_DevClientSettings::logUploadReachesObjectStore()
{
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    DevServer &server = fixture.server();
    QString error;
    QVERIFY2(writeDevClientSettings(server, ClientSettings::filePath(), fixture.certificatePath(),
                                    &error),
             qPrintable(error));

    const QString log
        = QDir(QDir::fromNativeSeparators(logPath())).filePath(QStringLiteral("talmire.log"));
    QFile file(log);
    // WriteOnly truncates, so the log holds exactly the bytes that the uploaded object is compared
    // with later.
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray content("a line of the client's log\n");
    file.write(content);
    file.close();

    // The pointer is kept besides being handed to the kernel, because the upload is started on
    // this object directly.
    auto *crash = new CrashService;
    {
        // The block ends the client before the fixture, declared outside it, goes away, so the
        // server outlasts the services that talk to it.
        TestKernel kernel;
        kernel.add<ICrashService>(crash);
        kernel.start();
        // The upload is not started until the client has announced its access token.
        QVERIFY(QTest::qWaitFor(
            [&] { return kernel.recorder()->count(EventType::AccessTokenReady) > 0; }, kWaitMs));
        // Queued, so uploadLogs() runs from the event loop, which the wait below keeps turning,
        // and not inside this call.
        QMetaObject::invokeMethod(crash, &CrashService::uploadLogs, Qt::QueuedConnection);

        // A reference to the server's live list, so the polling on the next line sees a report as
        // it is added.
        const QList<json> &reports = server.state<UpdateState>().uploadReports;
        // Only the report is waited for. The store is then checked once without a wait, so the
        // object must already be there when the report arrives.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, kWaitMs);
        const ObjectStoreState &store = objectStoreState(server);
        // The one upload must also have been accepted at the first attempt: a refused put followed
        // by a successful retry would fail here.
        QCOMPARE(store.refusedPuts, 0);
        QCOMPARE(store.puts.size(), 1);
        QCOMPARE(store.objects.value(store.puts.first()).data, content);
        const QString url
            = QString::fromStdString(reports.first()["fileArr"][0].value("url", std::string()));
        // The reported address must have the form endpoint/bucket/ followed by more text. A report
        // without a url gives an empty string and fails.
        QVERIFY2(url.startsWith(objectStoreEndpoint(server) + QLatin1Char('/') + store.bucket
                                + QLatin1Char('/')),
                 qPrintable(url));
        // Lets pool tasks finish while the kernel and its services still exist, since the block
        // ends right after this.
        QVERIFY(cThreadPool::instance()->waitForDone(kWaitMs));
    }
}

// Runs the tests under a QCoreApplication, which provides the event loop that networking and the
// waits need without requiring a display.
QTEST_GUILESS_MAIN(tst_DevClientSettings)
#include "tst_devclientsettings.moc"
