/*
 * Checks the upload tasks for images and log files against a development object store reached over
 * TLS, along with the helpers that sign requests, build addresses and name objects. initTestCase
 * starts the server and writes its endpoint into the client settings, from which the later uploads
 * get their storage configuration. An upload test writes a source file with writeFile, passes a
 * task to runTask, and then reads the resulting file list, the store's own state, or the object
 * downloaded through fetch. The server and its store are shared by the whole run, so tests compare
 * counters with values taken beforehand rather than with fixed totals.
 */
#include "base/paths.h"
#include "devserver/objectstore.h"
#include "devserverfixture.h"
#include "config/clientsettings.h"
#include "tasks/ctaskputimage.h"
#include "tasks/ctaskputlogfile.h"
#include "tasks/cthreadpool.h"
#include "tasks/objectstorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The defaults describe a task that never reported. A timeout therefore looks like Failure with
// NoError, and done is what tells it from a real failure.
struct TaskOutcome
{
    bool done = false;
    cTaskInfo info;
    cTask::RESULT ret = cTask::Failure;
    cTask::TaskError error = cTask::NoError;

    // The task reports its uploads as JSON text under "fileArr". If the key is absent the text is
    // empty, the parse yields a null document, and the result is an empty array.
    QJsonArray files() const
    {
        return QJsonDocument::fromJson(info.value(QStringLiteral("fileArr")).toString().toUtf8())
            .array();
    }
};

// Takes over a heap-allocated task and blocks the test until the result arrives or 30 seconds
// pass. Callers do not delete the task and should not use it afterwards.
TaskOutcome runTask(cTask *task)
{
    TaskOutcome outcome;
    // Receiver for the connection. It is declared after outcome and so destroyed first, which cuts
    // the connection before the captured reference could dangle if a result arrives after the
    // timeout.
    QObject context;
    // The task reports from a pool thread. The queued connection moves the lambda to the thread of
    // context, so outcome is written and read on the test thread alone and needs no lock.
    QObject::connect(
        task, &cTask::TaskResult, &context,
        [&outcome](cTaskInfo info, cTask::RESULT ret, cTask::TaskError error) {
            outcome.done = true;
            outcome.info = info;
            outcome.ret = ret;
            outcome.error = error;
        },
        Qt::QueuedConnection);
    task->setAutoDelete(true);
    cThreadPool::instance()->start(task, 10);
    // Waiting has to process events, because the queued result is delivered by this thread's event
    // loop.
    QTest::qWaitFor([&outcome] { return outcome.done; }, 30000);
    return outcome;
}

// A null argument leaves its key out altogether, whereas an empty but non-null string would still
// be inserted. Tests pass QString() to run a task without a room or name.
cTaskInfo roomInfo(const QString &room, const QString &name)
{
    cTaskInfo info(QStringLiteral("task-1"));
    if (!room.isNull()) {
        info.insert(QStringLiteral("roomnum"), room);
    }
    if (!name.isNull()) {
        info.insert(QStringLiteral("displayname"), name);
    }
    return info;
}

} // namespace

class tst_Upload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void signature();
    void addresses_data();
    void addresses();
    void keyParts_data();
    void keyParts();
    void logKeys();
    void dumpNames();
    void sessionsOverlap();

    void putImageServesSameBytes();
    void logFilesAndDump();
    void wrongSecretFails();
    void untrustedCertificateFails();
    void failureStopsAtThatFile();
    void emptyListSucceeds();
    void unsafeNamesStayOneLevel();

private:
    QByteArray fetch(const QString &url, int *status);
    QString writeFile(const QString &name, const QByteArray &data);

    // One server for all tests. Objects and counters from earlier tests stay in its store.
    DevServerFixture m_fixture{DevServerFixture::Mode::Tls};
    // Holds the source files for the uploads and is removed with the test object. Tests use
    // separate subfolders or file names so they do not overwrite each other's files.
    QTemporaryDir m_dir;
};

// The order matters: the endpoint can be asked for once the server has started, and it is added
// after the fixture has written its own client settings.
void tst_Upload::initTestCase()
{
    setApplicationIdentity();
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QSettings file(ClientSettings::filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("/storage/endpoint"), objectStoreEndpoint(m_fixture.server()));
    // Writes the endpoint out now, so that the configurations loaded from the client settings in
    // later tests find it.
    file.sync();
    QVERIFY(m_dir.isValid());
}

// Accepts names with subfolders, such as "logs/talmire.log", and returns the full path. A null
// string means the file could not be opened.
QString tst_Upload::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    // QFile does not create missing folders, so the parent path has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // The data may still be buffered here. The destructor of file closes and flushes it on return,
    // before the caller can use the path.
    file.write(data);
    return path;
}

// Downloads with the fixture's certificate accepted as a CA, so the TLS handshake with the test
// server succeeds. If no HTTP response arrives, the status attribute is invalid and status becomes
// 0.
QByteArray tst_Upload::fetch(const QString &url, int *status)
{
    ObjectStorageSession session(m_fixture.certificatePath());
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(session.sslConfiguration());
    QNetworkReply *reply = manager.get(request);
    // The request progresses through the event loop, which this wait keeps running for up to 10
    // seconds.
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body has to be taken out before the reply is deleted, since the reply owns the buffer.
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// Follows one request through the signing chain, each step feeding the next: body digest, date,
// resource, text to sign, signature, header. The first comparison that fails points to the step
// that changed.
void tst_Upload::signature()
{
    // The digest is the base64 form of the 16 raw bytes, giving 24 characters, not the usual 32
    // hex digits.
    const QByteArray md5 = QCryptographicHash::hash("hello world", QCryptographicHash::Md5).toBase64();
    QCOMPARE(md5, QByteArray("XrY7u+Ae7tCTyyK7j1rNww=="));
    const QByteArray date = ObjectStorage::httpDate(
        QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC));
    QCOMPARE(date, QByteArray("Tue, 05 Mar 2024 10:00:00 GMT"));
    // The resource is a slash, the bucket, another slash and the key. The bucket is part of the
    // signed text even when the address carries it in the host name.
    const QByteArray resource = ObjectStorage::canonicalizedResource(
        QStringLiteral("talmiredev"), QStringLiteral("kvmeet/logs/2024/03/05/123/Ann/talmire_1700000000.log"));
    const QByteArray toSign = ObjectStorage::stringToSign("PUT", md5, "text/plain", date,
                                                          QByteArray(), resource);
    // Method, digest, content type, date and resource are joined by newlines. The empty fifth
    // argument adds nothing, not even a blank line between date and resource.
    QCOMPARE(toSign, QByteArray("PUT\nXrY7u+Ae7tCTyyK7j1rNww==\ntext/plain\nTue, 05 Mar 2024 "
                                "10:00:00 GMT\n/talmiredev/kvmeet/logs/2024/03/05/123/Ann/"
                                "talmire_1700000000.log"));
    // Reference value computed independently (openssl dgst -sha1 -hmac).
    const QByteArray signature = ObjectStorage::signature("example-secret-30-characters00", toSign);
    QCOMPARE(signature, QByteArray("u/bVtr1BW4QFQ1zZTYw7nDCFqw0="));
    QCOMPARE(ObjectStorage::authorization(QStringLiteral("KEYID"), signature),
             QByteArray("OSS KEYID:u/bVtr1BW4QFQ1zZTYw7nDCFqw0="));
}

void tst_Upload::addresses_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("publicUrl");
    QTest::addColumn<QString>("requestUrl");

    // An endpoint without a scheme gets https, and the bucket becomes the first label of the host.
    QTest::newRow("host name: virtual host")
        << "oss-region.example.com" << "https://talmiredev.oss-region.example.com/a/b c.log"
        << "https://talmiredev.oss-region.example.com/a/b%20c.log";
    // An endpoint that is a full URL keeps its port and path, and the bucket follows as a path
    // segment. The trailing slash of "/oss/" is not doubled.
    QTest::newRow("url: path style")
        << "https://127.0.0.1:8443/oss/" << "https://127.0.0.1:8443/oss/talmiredev/a/b c.log"
        << "https://127.0.0.1:8443/oss/talmiredev/a/b%20c.log";
}

void tst_Upload::addresses()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, publicUrl);
    QFETCH(QString, requestUrl);
    ObjectStorageConfig config;
    config.endpoint = endpoint;
    config.bucket = QStringLiteral("talmiredev");
    ObjectStorageSession session;
    const ObjectStorage storage(config, session);
    QCOMPARE(storage.publicUrl(QStringLiteral("a/b c.log")), publicUrl);
    // The two forms differ for the same key: the public URL keeps the space in "b c.log", while
    // the encoded request URL has %20.
    QCOMPARE(storage.requestUrl(QStringLiteral("a/b c.log")).toString(QUrl::FullyEncoded),
             requestUrl);
}

void tst_Upload::keyParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Ann" << "Ann";
    QTest::newRow("slash") << "Ann/Bob" << "Ann_Bob";
    QTest::newRow("backslash") << "a\\b" << "a_b";
    // Replacing the leading dot is enough, since "_." no longer means the parent folder.
    QTest::newRow("dot dot") << ".." << "_.";
    // The slashes turn "../../etc" into ".._.._etc", and replacing the leading dot then gives
    // "_._.._etc". The inner dots stay because they no longer stand alone between slashes.
    QTest::newRow("climb") << "../../etc" << "_._.._etc";
    // These characters would start a query, a fragment or an escape sequence in a URL. The digits
    // after the percent sign remain.
    QTest::newRow("url characters") << "a?b#c%20" << "a_b_c_20";
    QTest::newRow("non-latin letters kept") << QString::fromUtf8("张三") << QString::fromUtf8("张三");
    // Empty text yields the caller's fallback, so a key never gets an empty segment from it.
    QTest::newRow("empty") << "" << "unknownName";
}

void tst_Upload::keyParts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(safeKeyPart(text, QStringLiteral("unknownName")), expected);
}

void tst_Upload::logKeys()
{
    const QDate date(2024, 3, 5);
    const QString stamp = QStringLiteral("1700000000");
    // The stamp goes between base name and suffix, and the folder is dropped.
    const QString name = cTaskPutLogFile::newName(QStringLiteral("/x/talmire.log"), stamp);
    QCOMPARE(name, QStringLiteral("talmire_1700000000.log"));
    QCOMPARE(cTaskPutLogFile::objectKey(date, QStringLiteral("123"), QStringLiteral("Ann"), name),
             QStringLiteral("kvmeet/logs/2024/03/05/123/Ann/talmire_1700000000.log"));
    // Base name up to the first dot, suffix after the last.
    QCOMPARE(cTaskPutLogFile::newName(QStringLiteral("/x/talmire.log.1"), stamp),
             QStringLiteral("talmire_1700000000.1"));
    // A null room becomes "unknownRoom", and the slash in the name is replaced, so the key keeps
    // its number of levels.
    QCOMPARE(cTaskPutLogFile::objectKey(date, QString(), QStringLiteral("A/B"), name),
             QStringLiteral("kvmeet/logs/2024/03/05/unknownRoom/A_B/talmire_1700000000.log"));
    // Type, stamp and room are joined without separators: 2, 1700000000 and 123 give
    // img_21700000000123. The suffix comes from the source file.
    QCOMPARE(cTaskPutImage::objectKey(date, 2, stamp, QStringLiteral("123"),
                                      QStringLiteral("/x/bg.png")),
             QStringLiteral("kvmeet/serverfiles/images/2024/03/05/img_21700000000123.png"));
    QCOMPARE(cTaskPutImage::objectKey(date, 1, stamp, QString(), QStringLiteral("/x/bg.jpg")),
             QStringLiteral("kvmeet/serverfiles/images/2024/03/05/img_11700000000unknownRoom.jpg"));
}

// Works through the sources of a dump's version in one folder, from the last resort to the
// preferred one. The steps depend on this order, as each adds a file that takes precedence over
// what was there before.
void tst_Upload::dumpNames()
{
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("abc.dmp"));
    QFile file(dump);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("dump");
    // Closing flushes the data and settles the modification time before it is read below.
    file.close();
    const QFileInfo info(dump);
    // Some file systems record no creation time, and then the modification time stands in. The
    // name carries this time, not the stamp "1" passed to newName.
    QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    const QString when = created.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));

    // No companion and no "version": the program version.
    QCOMPARE(cTaskPutLogFile::newName(dump, QStringLiteral("1")),
             QStringLiteral("2_21_06252_%1.dmp").arg(when));

    QFile version(dir.filePath(QStringLiteral("version")));
    QVERIFY(version.open(QIODevice::WriteOnly));
    // The first line is the version; "more" must not appear in the result.
    version.write("2_20_00001\nmore");
    version.close();
    QCOMPARE(cTaskPutLogFile::dumpVersion(dump), QStringLiteral("2_20_00001"));

    // The companion file comes first.
    QFile companion(dir.filePath(QStringLiteral("abc")));
    QVERIFY(companion.open(QIODevice::WriteOnly));
    companion.write("2_19_00003\nerror: 0");
    companion.close();
    QCOMPARE(cTaskPutLogFile::dumpVersion(dump), QStringLiteral("2_19_00003"));
}

void tst_Upload::sessionsOverlap()
{
    // Sessions from other tests might be counted too, so the checks are relative to this value.
    const int before = ObjectStorageSession::activeCount();
    // Held by pointer so that it can end while second is still alive.
    auto first = std::make_unique<ObjectStorageSession>(m_fixture.certificatePath());
    ObjectStorageSession second(m_fixture.certificatePath());
    const int caCount = second.sslConfiguration().caCertificates().size();
    QCOMPARE(ObjectStorageSession::activeCount(), before + 2);
    first.reset();
    QCOMPARE(ObjectStorageSession::activeCount(), before + 1);
    // The shared state outlives the first holder.
    QCOMPARE(second.sslConfiguration().caCertificates().size(), caCount);
    // Without this, the equality above would also hold if both lists were empty.
    QVERIFY(caCount > 0);
}

void tst_Upload::putImageServesSameBytes()
{
    // The size exceeds 64 KiB, and the pattern runs through all 256 byte values, zero included: i
    // = 37 gives 259, stored as 3. Truncation at a zero byte or a text conversion would show up in
    // the comparison.
    QByteArray image(70000, Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i) {
        image[i] = char(i * 7);
    }
    const QString path = writeFile(QStringLiteral("images/bg.png"), image);
    const TaskOutcome outcome
        = runTask(new cTaskPutImage(roomInfo(QStringLiteral("123"), QString()), {path}, 2));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.ret, cTask::Success);
    QCOMPARE(outcome.error, cTask::NoError);

    const QJsonArray files = outcome.files();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("bg.png"));
    const QString url = files.at(0).toObject().value(QStringLiteral("url")).toString();
    // The test does not know the stamp the task used, so it checks the key on either side of it:
    // date and type 2 before, room 123 and suffix after.
    const QString keyPrefix = QStringLiteral("kvmeet/serverfiles/images/%1/img_2")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    QVERIFY2(url.startsWith(objectStoreEndpoint(m_fixture.server()) + QStringLiteral("/talmiredev/")
                            + keyPrefix),
             qPrintable(url));
    QVERIFY(url.endsWith(QStringLiteral("123.png")));
    // Keys are written in "name", "url" order, compact.
    QVERIFY(outcome.info.value(QStringLiteral("fileArr")).toString().startsWith(
        QStringLiteral("[{\"name\":\"bg.png\",\"url\":\"https://")));

    int status = 0;
    QCOMPARE(fetch(url, &status), image);
    QCOMPARE(status, 200);
    // Everything after the bucket segment of the URL is the key under which the store holds the
    // object.
    const StoredObject stored = objectStoreState(m_fixture.server())
                                    .objects.value(url.section(QStringLiteral("/talmiredev/"), 1));
    QCOMPARE(stored.contentType, QByteArray("image/png"));
}

void tst_Upload::logFilesAndDump()
{
    const QString log = writeFile(QStringLiteral("logs/talmire.log"), "log line\n");
    // This folder has neither a "crash1" nor a "version" file, so the uploaded name starts with
    // the program version.
    const QString dump = writeFile(QStringLiteral("logs/crash1.dmp"), "dump bytes");
    const TaskOutcome outcome = runTask(new cTaskPutLogFile(
        roomInfo(QStringLiteral("4711"), QStringLiteral("Ann")), {log, dump}));
    QCOMPARE(outcome.ret, cTask::Success);
    const QJsonArray files = outcome.files();
    // The list keeps the order of the input: log first, dump second.
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("talmire.log"));
    // A dump is listed under its new name.
    const QString dumpName = files.at(1).toObject().value(QStringLiteral("name")).toString();
    // The middle of the name is the dump's file time, so only its two ends are compared.
    QVERIFY2(dumpName.startsWith(QStringLiteral("2_21_06252_")) && dumpName.endsWith(QStringLiteral(".dmp")),
             qPrintable(dumpName));
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    const QString dumpUrl = files.at(1).toObject().value(QStringLiteral("url")).toString();
    QVERIFY2(dumpUrl.endsWith(QStringLiteral("/kvmeet/logs/%1/4711/Ann/%2").arg(date, dumpName)),
             qPrintable(dumpUrl));
    int status = 0;
    QCOMPARE(fetch(dumpUrl, &status), QByteArray("dump bytes"));
    QCOMPARE(fetch(files.at(0).toObject().value(QStringLiteral("url")).toString(), &status),
             QByteArray("log line\n"));
}

void tst_Upload::wrongSecretFails()
{
    ObjectStoreState &store = objectStoreState(m_fixture.server());
    const int refusedBefore = store.refusedPuts;
    const int putsBefore = store.puts.size();
    const QString path = writeFile(QStringLiteral("images/wrong.png"), "png");

    // The configuration has to be replaced before runTask, because the pool may run and delete the
    // task as soon as it is started.
    auto *task = new cTaskPutImage(roomInfo(QStringLiteral("1"), QString()), {path}, 1);
    ObjectStorageConfig config = ObjectStorageConfig::fromClientSettings();
    config.keySecret = QStringLiteral("not-the-secret");
    task->setStorageConfig(config);
    const TaskOutcome outcome = runTask(task);
    // Checked first because Failure and NoError are also the defaults of an outcome that never
    // arrived.
    QVERIFY(outcome.done);
    QCOMPARE(outcome.ret, cTask::Failure);
    QCOMPARE(outcome.error, cTask::NoError);
    QVERIFY(!outcome.info.contains(QStringLiteral("fileArr")));
    // Exactly one refusal shows that the task does not retry, and the unchanged puts list shows
    // that a refused upload is not recorded there.
    QCOMPARE(store.refusedPuts, refusedBefore + 1);
    QCOMPARE(store.puts.size(), putsBefore);
}

void tst_Upload::untrustedCertificateFails()
{
    // Without the server's CA the certificate does not verify, and nothing
    // is sent.
    ObjectStorageConfig config = ObjectStorageConfig::fromClientSettings();
    config.caFile.clear();
    ObjectStorageSession session;
    ObjectStorage storage(config, session);
    const int putsBefore = objectStoreState(m_fixture.server()).puts.size();
    const ObjectStorageResult result = storage.putObject(QStringLiteral("tls/check.txt"), "x");
    QVERIFY(!result.ok);
    // The handshake fails before any HTTP exchange, so there is no status. The code is then made
    // from Qt's error number, 6 for a failed handshake, giving "NetworkError6".
    QCOMPARE(result.httpStatus, 0);
    QCOMPARE(result.code, QStringLiteral("NetworkError%1").arg(int(QNetworkReply::SslHandshakeFailedError)));
    QCOMPARE(objectStoreState(m_fixture.server()).puts.size(), putsBefore);
}

void tst_Upload::failureStopsAtThatFile()
{
    ObjectStoreState &store = objectStoreState(m_fixture.server());
    // Matches the uploaded name, in which "second.log" becomes "second_", the stamp and ".log".
    // The other two names do not contain this text.
    store.failKeysContaining = QStringList{QStringLiteral("second_")};
    const QString first = writeFile(QStringLiteral("three/first.log"), "1");
    const QString second = writeFile(QStringLiteral("three/second.log"), "2");
    const QString third = writeFile(QStringLiteral("three/third.log"), "3");
    const int putsBefore = store.puts.size();
    const TaskOutcome outcome = runTask(new cTaskPutLogFile(
        roomInfo(QStringLiteral("9"), QStringLiteral("Ann")), {first, second, third}));
    // Reset before the first check, since a failing QCOMPARE leaves the method at once and later
    // tests would inherit the setting.
    store.failKeysContaining.clear();
    QCOMPARE(outcome.ret, cTask::Failure);
    QVERIFY(!outcome.info.contains(QStringLiteral("fileArr")));
    // The first file reached the store; the third was never tried.
    QCOMPARE(store.puts.size(), putsBefore + 1);
    QVERIFY(store.puts.last().contains(QStringLiteral("/first_")));
}

// No files is a success with an empty list. The key is still present as "[]", while a failed task
// leaves it out.
void tst_Upload::emptyListSucceeds()
{
    const TaskOutcome outcome = runTask(new cTaskPutLogFile(roomInfo(QString(), QString()), {}));
    QCOMPARE(outcome.ret, cTask::Success);
    QCOMPARE(outcome.info.value(QStringLiteral("fileArr")).toString(), QStringLiteral("[]"));
}

void tst_Upload::unsafeNamesStayOneLevel()
{
    const QString log = writeFile(QStringLiteral("unsafe/talmire.log"), "x");
    const TaskOutcome outcome = runTask(new cTaskPutLogFile(
        roomInfo(QStringLiteral("../12"), QStringLiteral("Ann/../Bob")), {log}));
    QCOMPARE(outcome.ret, cTask::Success);
    const QString url = outcome.files().at(0).toObject().value(QStringLiteral("url")).toString();
    const QString key = url.section(QStringLiteral("/talmiredev/"), 1);
    const QStringList parts = key.split(QLatin1Char('/'));
    // Were the slashes in room and name kept, the key would split into 11 parts: five up to the
    // day, two for the room, three for the name and the file.
    QCOMPARE(parts.size(), 8); // kvmeet/logs/yyyy/MM/dd/room/name/file
    QCOMPARE(parts.at(5), QStringLiteral("_._12"));
    // Just a leading dot is replaced, so the dots inside "Ann/../Bob" survive between underscores.
    QCOMPARE(parts.at(6), QStringLiteral("Ann_.._Bob"));
    QVERIFY(objectStoreState(m_fixture.server()).objects.contains(key));
}

QTEST_MAIN(tst_Upload)
#include "tst_upload.moc"
