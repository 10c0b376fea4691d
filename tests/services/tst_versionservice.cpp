/*
 * Runs the version service against a development server over TLS and checks its update check, its
 * file naming and its package downloads. Each test first fills the server's UpdateState, then
 * builds a VersionClient, whose kernel start sets off the check. Signals travel queued from the
 * service to a recorder in the test's thread, and the assertions read that recorder. A download
 * uses the record that the check brought, so the tests wait for the announcement before asking for
 * one. The server and the data folder are shared by all tests and are cleared before each.
 */
#include "base/paths.h"
#include "devserver/updateapi.h"
#include "devserverfixture.h"
#include "kernel/client.h"
#include "services/versionservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// The service's signals, delivered queued into the test's thread.
class VersionSignals : public QObject
{
public:
    explicit VersionSignals(IVersionService *service)
    {
        // The recorder itself is the context object, so the lambdas run in the thread that built
        // it. The tests can therefore read the fields without a lock, but only see new values
        // after running the event loop.
        const auto queued = Qt::QueuedConnection;
        connect(service, &IVersionService::sigNewVersion, this,
                [this](TmVerison v) { versions << v; }, queued);
        connect(service, &IVersionService::sigProgress, this,
                [this](qlonglong received, qlonglong) { lastReceived = received; ++progress; }, queued);
        connect(service, &IVersionService::sigDownloadFinish, this,
                [this](QString path) { finished << path; }, queued);
        connect(service, &IVersionService::sigDownloadError, this,
                [this](QNetworkReply::NetworkError code) { errors << code; }, queued);
    }

    QList<TmVerison> versions;
    // Counts the progress signals, while lastReceived keeps just the latest byte count.
    int progress = 0;
    qlonglong lastReceived = 0;
    QStringList finished;
    QList<QNetworkReply::NetworkError> errors;
};

// One service in its own kernel, with its recorder. Members are destroyed in reverse order, so the
// recorder and its connections go before the kernel.
struct VersionClient
{
    VersionClient()
    {
        service = new VersionService;
        kernel.add<IVersionService>(service);
        // Connected before the kernel starts, because starting it sends the check and an early
        // answer must not be missed.
        seen = std::make_unique<VersionSignals>(service);
        kernel.start();
    }

    void download()
    {
        kernel.call([this] { service->downloadLatest(); });
    }
    // Returns at the first finish or error, or false after 20 seconds. qWaitFor keeps the event
    // loop running, without which the queued signals would not arrive. Later signals are not
    // waited for; settle() is there for those.
    bool waitForResult()
    {
        return QTest::qWaitFor([this] { return !seen->finished.isEmpty() || !seen->errors.isEmpty(); },
                               20000);
    }
    // Used where a test expects no signal, or no second one, so there is no condition to wait on.
    // The empty kernel call lets the service's side take its turn and processEvents() delivers
    // what it queued; the second round picks up what the first set going.
    void settle()
    {
        kernel.call([] {});
        QCoreApplication::processEvents();
        kernel.call([] {});
        QCoreApplication::processEvents();
    }

    TestKernel kernel;
    VersionService *service = nullptr;
    std::unique_ptr<VersionSignals> seen;
};

QByteArray packageBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // The shift makes each block of 256 bytes differ from the one before, so swapped or
        // repeated blocks show up. Byte 0 is 0; byte 256 is 7936 ^ 1 = 7937, which is cut to 1.
        // With i * 31 alone both would be 0.
        data[i] = char((i * 31) ^ (i >> 8));
    }
    return data;
}

QString sha256(const QByteArray &data)
{
    // toHex() gives lower-case digits; the "upper" download row converts them itself.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // The iterator promises no order, so the list is sorted to be comparable. A folder that
    // doesn't exist gives an empty list.
    files.sort();
    return files;
}

} // namespace

class tst_VersionService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void safeNames_data();
    void safeNames();

    void check_data();
    void check();
    void downloads_data();
    void downloads();
    void missingPackageGivesOneError();
    void plainHttpIsRefused();
    void downloadWithoutRecordDoesNothing();
    void cancelStopsQuietly();
    void writeFailureIsReported();

private:
    // A reference into the running server, so an assignment changes what it serves from then on.
    UpdateState &updates() { return m_fixture.server().state<UpdateState>(); }
    QString packagesFolder() const
    {
        // Forward slashes throughout, since the result is compared as text with the path the
        // service reports.
        return QDir::fromNativeSeparators(writableDataPath()) + QStringLiteral("/packages");
    }

    DevServerFixture m_fixture{DevServerFixture::Mode::Tls};
};

void tst_VersionService::initTestCase()
{
    setApplicationIdentity();
    // QVERIFY2 leaves the function on failure, so the client settings are written only once the
    // server is up.
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
}

void tst_VersionService::init()
{
    // Runs before every data row as well as every test. The recorded checks start again from none,
    // and no package of an earlier row can satisfy a test for an existing file.
    updates() = UpdateState();
    QDir(packagesFolder()).removeRecursively();
}

// Only the last path component may survive, with backslashes counting as separators too. Leading
// dots go, each control character becomes an underscore, and a path that leaves no name yields
// "package".
void tst_VersionService::safeNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/dl/setup.bin" << "setup.bin";
    QTest::newRow("space") << "/dl/talmire setup.bin" << "talmire setup.bin";
    QTest::newRow("climbing") << "/dl/../../escape.bin" << "escape.bin";
    QTest::newRow("backslashes") << "/dl/..\\..\\escape.bin" << "escape.bin";
    QTest::newRow("dot dot alone") << "/dl/.." << "package";
    QTest::newRow("hidden") << "/dl/.bashrc" << "bashrc";
    QTest::newRow("trailing slash") << "/dl/" << "package";
    QTest::newRow("control characters") << QString::fromLatin1("/dl/a\nb\tc.bin") << "a_b_c.bin";
}

void tst_VersionService::safeNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(VersionService::safePackageName(path), name);
}

void tst_VersionService::check_data()
{
    QTest::addColumn<QByteArray>("version"); // JSON text, empty: no "version"
    QTest::addColumn<int>("errcode");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("updatetype");

    // An announcement comes even when the answer holds no usable record; its text is then empty
    // and its type 0. A record without an update type counts as 3. Only a non-zero errcode keeps
    // the service silent.
    QTest::newRow("record") << QByteArray(R"({"appintro":"Faster","platform":"LINUX","version":"2.22.0","file":"https://x/p.bin","updatetype":1})")
                            << 0 << true << "2.22.0" << 1;
    QTest::newRow("no update type") << QByteArray(R"({"version":"2.22.1"})") << 0 << true << "2.22.1" << 3;
    QTest::newRow("no version") << QByteArray() << 0 << true << "" << 0;
    QTest::newRow("version not an object") << QByteArray(R"("2.22.0")") << 0 << true << "" << 0;
    QTest::newRow("server error") << QByteArray(R"({"version":"9"})") << 5 << false << "" << 0;
}

void tst_VersionService::check()
{
    QFETCH(QByteArray, version);
    QFETCH(int, errcode);
    QFETCH(bool, announced);
    QFETCH(QString, text);
    QFETCH(int, updatetype);

    // The state must be complete before the client is built, since building it sends the check. An
    // empty column stands for a null JSON value, because parsing empty text would throw.
    updates().version = version.isEmpty() ? json() : json::parse(version.toStdString());
    updates().errcode = errcode;
    VersionClient client;
    QTRY_COMPARE(updates().checks.size(), 1);
    // The check names this build's system and the program version.
    QCOMPARE(updates().checks.at(0).queryItemValue(QStringLiteral("platform")), QStringLiteral("LINUX"));
    QCOMPARE(updates().checks.at(0).queryItemValue(QStringLiteral("version")), QStringLiteral("2.21.06252"));
    if (!announced) {
        // Silence can't be waited for, so the rounds of settle() give a wrong announcement the
        // chance to arrive.
        client.settle();
        QCOMPARE(client.seen->versions.size(), 0);
        return;
    }
    QTRY_COMPARE(client.seen->versions.size(), 1);
    QCOMPARE(client.seen->versions.at(0).version, text);
    QCOMPARE(client.seen->versions.at(0).updatetype, updatetype);
}

void tst_VersionService::downloads_data()
{
    QTest::addColumn<QString>("served");   // the package's name on the server (decoded)
    QTest::addColumn<QString>("saved");    // expected file name in the packages folder
    QTest::addColumn<QString>("checksum"); // "right", "wrong", "upper" or "none"

    // The checksum is optional and its letter case doesn't matter. The climbing name must be saved
    // under its last component inside the packages folder.
    QTest::newRow("plain") << "talmire-2.22.bin" << "talmire-2.22.bin" << "right";
    QTest::newRow("encoded space") << "talmire setup 2.22.bin" << "talmire setup 2.22.bin" << "none";
    QTest::newRow("climbing name") << "../../escape.bin" << "escape.bin" << "right";
    QTest::newRow("upper-case checksum") << "upper.bin" << "upper.bin" << "upper";
    QTest::newRow("wrong checksum") << "bad.bin" << "bad.bin" << "wrong";
}

void tst_VersionService::downloads()
{
    QFETCH(QString, served);
    QFETCH(QString, saved);
    QFETCH(QString, checksum);

    const QByteArray package = packageBytes(300000);
    updates().packages.insert(served, package);
    json record{{"version", "2.22.0"},
                {"file", packageAddress(m_fixture.server(), served).toStdString()},
                {"updatetype", 2}};
    // With "none" no branch applies and the record carries no sha256 field at all.
    if (checksum == QLatin1String("right")) {
        record["sha256"] = sha256(package).toStdString();
    } else if (checksum == QLatin1String("upper")) {
        record["sha256"] = sha256(package).toUpper().toStdString();
    } else if (checksum == QLatin1String("wrong")) {
        record["sha256"] = sha256("something else").toStdString();
    }
    updates().version = record;

    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    client.download();
    QVERIFY(client.waitForResult());
    // waitForResult() stops at the first signal; this lets a second one show up before the counts
    // are compared.
    client.settle();

    const QString expectedPath = packagesFolder() + QLatin1Char('/') + saved;
    if (checksum == QLatin1String("wrong")) {
        QCOMPARE(client.seen->errors.size(), 1);
        QCOMPARE(client.seen->finished.size(), 0);
        // A package that fails its check is not left to be run.
        QVERIFY(!QFile::exists(expectedPath));
        return;
    }
    QCOMPARE(client.seen->errors.size(), 0);
    QCOMPARE(client.seen->finished, QStringList{expectedPath});
    QVERIFY(client.seen->progress > 0);
    // The last progress signal must report the full 300000 bytes, so progress may not stop short
    // of the end.
    QCOMPARE(client.seen->lastReceived, qlonglong(package.size()));
    QFile file(expectedPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), package);
    // Nothing lands anywhere else under the data folder.
    QCOMPARE(filesUnder(packagesFolder()), QStringList{expectedPath});
    // Where the climbing row's file would land if one "../" were followed from the packages
    // folder.
    QVERIFY(!QFile::exists(QDir::fromNativeSeparators(writableDataPath()) + QStringLiteral("/escape.bin")));
}

void tst_VersionService::missingPackageGivesOneError()
{
    // The record names a package that was never added to the server, which Qt reports as
    // ContentNotFoundError. Comparing whole lists checks the code and that it came once.
    updates().version = json{{"version", "2.22.0"},
                             {"file", packageAddress(m_fixture.server(), QStringLiteral("gone.bin")).toStdString()}};
    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    client.download();
    QVERIFY(client.waitForResult());
    client.settle();
    QCOMPARE(client.seen->errors, QList<QNetworkReply::NetworkError>{QNetworkReply::ContentNotFoundError});
    QCOMPARE(client.seen->finished.size(), 0);
}

void tst_VersionService::plainHttpIsRefused()
{
    QString address = packageAddress(m_fixture.server(), QStringLiteral("p.bin"));
    address.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    // The package does exist on the server, so the error can't be blamed on a missing file. Only
    // the scheme of its address differs.
    updates().packages.insert(QStringLiteral("p.bin"), "x");
    updates().version = json{{"version", "2.22.0"}, {"file", address.toStdString()}};
    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    client.download();
    QVERIFY(client.waitForResult());
    QCOMPARE(client.seen->finished.size(), 0);
    QCOMPARE(client.seen->errors.size(), 1);
    QVERIFY(!QFile::exists(packagesFolder() + QStringLiteral("/p.bin")));
}

void tst_VersionService::downloadWithoutRecordDoesNothing()
{
    // No record was set after init(), yet an empty announcement still arrives. Waiting for it
    // proves that the check is over and that download() really has nothing to fetch.
    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    client.download();
    client.settle();
    QCOMPARE(client.seen->errors.size(), 0);
    QCOMPARE(client.seen->finished.size(), 0);
}

void tst_VersionService::cancelStopsQuietly()
{
    updates().packages.insert(QStringLiteral("slow.bin"), packageBytes(1000));
    updates().version = json{{"version", "2.22.0"},
                             {"file", packageAddress(m_fixture.server(), QStringLiteral("slow.bin")).toStdString()}};
    HttpFault silence;
    silence.kind = HttpFaultKind::Silence;
    // Set before the download starts, so that the transfer is still pending when cancel() runs.
    m_fixture.server().http().setFault(QStringLiteral("/downloads/slow.bin"), silence);
    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    client.download();
    client.kernel.call([&client] { client.service->cancel(); });
    client.settle();
    // The fault must go before the second download, which uses the same client and the same
    // record.
    m_fixture.server().http().clearFaults();
    QCOMPARE(client.seen->errors.size(), 0);
    QCOMPARE(client.seen->finished.size(), 0);
    // A new download after the cancel works.
    client.download();
    QVERIFY(client.waitForResult());
    QCOMPARE(client.seen->finished.size(), 1);
}

void tst_VersionService::writeFailureIsReported()
{
    // The package's place is a device that refuses every write (a full disk).
    if (!QFileInfo(QStringLiteral("/dev/full")).exists()) {
        QSKIP("no /dev/full here");
    }
    updates().packages.insert(QStringLiteral("full.bin"), packageBytes(200000));
    updates().version = json{
        {"version", "2.22.0"},
        {"file", packageAddress(m_fixture.server(), QStringLiteral("full.bin")).toStdString()}};
    VersionClient client;
    QTRY_COMPARE(client.seen->versions.size(), 1);
    // init() removed the folder, so it has to exist again before the link can be placed in it. The
    // link bears the name the service will save under, so its writes end up in the device.
    QVERIFY(QDir().mkpath(packagesFolder()));
    QVERIFY(
        QFile::link(QStringLiteral("/dev/full"), packagesFolder() + QStringLiteral("/full.bin")));
    client.download();
    QVERIFY(client.waitForResult());
    client.settle();
    QCOMPARE(client.seen->finished.size(), 0);
    QCOMPARE(client.seen->errors,
             QList<QNetworkReply::NetworkError>{VersionService::kWriteFailedError});
}

// The generated moc code has to be included here because the test class is declared in a source
// file, not in a header.
QTEST_MAIN(tst_VersionService)
#include "tst_versionservice.moc"
