/*
 * Runs the HTTP download task against a local HttpServer with canned answers and checks its
 * result, the file it leaves and the requests the server saw. init() gives a test row a fresh
 * server and temporary folder, and cleanup() drains the thread pool before the server goes away.
 * Apart from cancel(), the tests hand a new task to run(), which keeps the event loop going until
 * the queued result reaches a Receiver and then returns the task for inspection. Two things are
 * shared by the whole process: the list of logged messages, guarded by a mutex, and the client
 * settings file, where the TLS tests put the CA path.
 */
#include "base/paths.h"
#include "devserver/httpserver.h"
#include "config/clientsettings.h"
#include "tasks/ctaskgethttpfile.h"
#include "tasks/cthreadpool.h"
#include "testcert.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// A ceiling, not a pause: the wait ends as soon as the result is in, so the value costs time just
// when a download hangs.
constexpr int kResultWaitMs = 20000;
// The shortened inactivity limit of the silent-server case; every other case
// keeps the client's own limit, so that a busy machine cannot fail it.
constexpr int kShortInactivityMs = 300;

// Collects what the pool threads report, in the test's thread.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Must be called before the task starts, or a quick task could report before anyone listens.
    void watch(cTaskGetHttpFile *task)
    {
        // A queued connection hands the signal to the receiver's own event loop, so the fields
        // below need no lock. They keep their defaults until the test lets that loop run.
        connect(task, &cTask::TaskResult, this, &Receiver::onResult, Qt::QueuedConnection);
        connect(task, &cTaskGetHttpFile::RecvTaskProgress, this, &Receiver::onProgress,
                Qt::QueuedConnection);
    }

    // Tells a real result from the defaults below, which already read as a success; run() polls it
    // to know when to stop waiting.
    bool done = false;
    cTaskInfo info;
    cTask::RESULT ret = cTask::Success;
    cTask::TaskError error = cTask::NoError;
    QStringList progressUuids;
    // Overwritten by each report, so after a download they hold the last one, which
    // largeFileArrivesWhole() compares with the body size.
    qlonglong lastDone = 0;
    qlonglong lastTotal = 0;

public slots:
    // The arguments come by value because a queued signal stores copies of them until the slot
    // runs.
    void onResult(cTaskInfo resultInfo, cTask::RESULT result, cTask::TaskError resultError)
    {
        done = true;
        info = resultInfo;
        ret = result;
        error = resultError;
    }
    void onProgress(QString uuid, qlonglong doneBytes, qlonglong total)
    {
        progressUuids << uuid;
        lastDone = doneBytes;
        lastTotal = total;
    }
};

// Messages of every thread, for the warning lines of the pool threads.
QMutex g_messagesMutex;
// Emptied by init(), so it holds the lines of the current test row. Take g_messagesMutex for
// reading as well as for writing.
QStringList g_messages;
// The handler that was installed before; recordMessage() passes messages on to it, and
// cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Qt calls the handler in the thread that logs, so it can run in several threads at once.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The block limits the lock to the append; the previous handler then writes its output
        // without holding up other threads here.
        QMutexLocker locker(&g_messagesMutex);
        g_messages << text;
    }
    // Still null if a message arrives after qInstallMessageHandler() has switched over but before
    // initTestCase() has stored its return value.
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

// Returns the text <missing> when the file cannot be opened, so that one comparison tells an
// absent file from an empty one, which gives an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates an existing file. False when the file cannot be opened, for example because its folder
// does not exist, or when fewer bytes were taken than given.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() and cleanup() around each
// row, and a _data() slot to fill the table that its namesake runs over.
class tst_Download : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void redirectsAreFollowed_data();
    void redirectsAreFollowed();
    void failures_data();
    void failures();
    void silentServerTimesOut();
    void cancel();
    void largeFileArrivesWhole();
    void unsafeNamesStayInFolder_data();
    void unsafeNamesStayInFolder();
    void refusedLocalPaths_data();
    void refusedLocalPaths();
    void tlsNeedsConfiguredCa();
    void redirectsStayOnTheWeb_data();
    void redirectsStayOnTheWeb();

private:
    // Runs the task on the pool and waits for its result. The task is kept
    // (not self-deleting) so that the test can read its final address.
    std::unique_ptr<cTaskGetHttpFile> run(cTaskGetHttpFile *task, Receiver *receiver);
    // The path must start with a slash: mid(1) drops it, because baseUrl() is taken to end in one.
    // So "/file" becomes the base address followed by "file".
    QString url(const QString &path) const { return m_server->baseUrl() + path.mid(1); }

    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Headers in order of arrival, one entry per request to /file, /absolute or /relative; the
    // other routes record nothing.
    QList<QMap<QByteArray, QByteArray>> m_headersSeen;
};

void tst_Download::initTestCase()
{
    setApplicationIdentity();
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

void tst_Download::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void tst_Download::init()
{
    // Replacing the old object also deletes the previous row's folder with what the downloads left
    // in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_headersSeen.clear();
    m_server = std::make_unique<HttpServer>();
    // Captures this, so the copies held by the routes must not be called after the test object is
    // gone.
    auto remember = [this](const HttpRequest &request) { m_headersSeen << request.headers; };
    m_server->route("GET", QStringLiteral("/file"), [remember](const HttpRequest &request) {
        remember(request);
        return HttpResponse::text("final body", 200, "image/png");
    });
    // The target address is built when the request comes in, because the server starts to listen
    // only after the routes are set.
    m_server->route("GET", QStringLiteral("/absolute"),
                    [this, remember](const HttpRequest &request) {
                        remember(request);
                        HttpResponse response
                            = HttpResponse::redirect(url(QStringLiteral("/file")).toUtf8(), 302);
                        // Offers a cookie on the way. Without it, the check in
                        // redirectsAreFollowed() that the next request carries none would prove
                        // nothing.
                        response.headers.append(
                            qMakePair(QByteArray("Set-Cookie"), QByteArray("session=secret")));
                        return response;
                    });
    m_server->route("GET", QStringLiteral("/relative"), [remember](const HttpRequest &request) {
        remember(request);
        // A bare name is resolved against the address of the request, so "file" asked for by
        // /relative leads to /file.
        return HttpResponse::redirect("file", 301);
    });
    // Redirects to itself without end, so only the task's own redirect limit can stop the
    // download.
    m_server->route("GET", QStringLiteral("/loop"),
                    [](const HttpRequest &) { return HttpResponse::redirect("/loop", 302); });
    m_server->route("GET", QStringLiteral("/empty"),
                    [](const HttpRequest &) { return HttpResponse::text(QByteArray()); });
    m_server->route("GET", QStringLiteral("/broken"),
                    [](const HttpRequest &) { return HttpResponse::text("oops", 500); });
    QVERIFY(m_server->listen());
    // Cleared last, so that lines logged during the set-up do not count as the test's own.
    QMutexLocker locker(&g_messagesMutex);
    g_messages.clear();
}

void tst_Download::cleanup()
{
    // The pool comes first: a task still running there may be talking to the server that is
    // dropped next.
    QThreadPool::globalInstance()->waitForDone();
    m_server.reset();
    // Takes away the CA setting of the TLS tests, so the next row starts without one. If there is
    // no such file, the call just returns false.
    QFile::remove(ClientSettings::filePath());
}

std::unique_ptr<cTaskGetHttpFile> tst_Download::run(cTaskGetHttpFile *task, Receiver *receiver)
{
    std::unique_ptr<cTaskGetHttpFile> owned(task);
    // With auto-delete on, the pool would free the task after running it, and the pointer returned
    // here would be freed a second time.
    task->setAutoDelete(false);
    receiver->watch(task);
    cThreadPool::instance()->start(task, 10);
    // Waiting this way runs the event loop, without which the queued result would not be
    // delivered. A time-out is just logged, since QVERIFY cannot be used in a function that
    // returns a value; the callers' checks of the receiver have to catch it.
    if (!QTest::qWaitFor([receiver] { return receiver->done; }, kResultWaitMs)) {
        qWarning("download did not report a result");
    }
    // The pool thread may still be leaving run(); the task must outlive it.
    QThreadPool::globalInstance()->waitForDone();
    return owned;
}

void tst_Download::redirectsAreFollowed_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("302 to an absolute address") << QStringLiteral("/absolute");
    QTest::newRow("301 to a relative address") << QStringLiteral("/relative");
}

void tst_Download::redirectsAreFollowed()
{
    QFETCH(QString, path);
    cTaskInfo info(QStringLiteral("uuid-r"));
    info.insert("filetag", url(path));
    info.insert("local", m_dir->filePath(QStringLiteral("bg.png")));
    info.insert("force", true);

    Receiver receiver;
    auto task = run(new cTaskGetHttpFile(info, url(path), m_dir->filePath(QStringLiteral("bg.png")),
                                         kDownloadInactivityLimitMs),
                    &receiver);
    QVERIFY(receiver.done);
    QCOMPARE(receiver.ret, cTask::Success);
    QCOMPARE(receiver.error, cTask::NoError);
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("bg.png"))), QByteArray("final body"));
    // Both rows end at /file, so url() must have moved on from the address the task was built
    // with.
    QCOMPARE(task->url(), url(QStringLiteral("/file")));
    QCOMPARE(task->name(), QStringLiteral("cTaskGetHttpFile"));

    // The description comes back as it went in.
    QCOMPARE(receiver.info.uuid(), QStringLiteral("uuid-r"));
    QCOMPARE(receiver.info.value("filetag").toString(), url(path));
    QCOMPARE(receiver.info.value("local").toString(), m_dir->filePath(QStringLiteral("bg.png")));
    QCOMPARE(receiver.info.value("force").toBool(), true);
    // Progress travels in its own queued signal, so the event loop gets more time to deliver it.
    QTRY_VERIFY(!receiver.progressUuids.isEmpty());
    QCOMPARE(receiver.progressUuids.first(), QStringLiteral("uuid-r"));

    // No credentials and no cookie picked up on the way.
    QCOMPARE(m_headersSeen.size(), 2);
    for (const auto &headers : qAsConst(m_headersSeen)) {
        QVERIFY(!headers.contains("authorization"));
        QVERIFY(!headers.contains("access-token"));
        QVERIFY(!headers.contains("cookie"));
    }
}

// The column fileAfter is what readFile() gives at the end: "old" for an untouched file, an empty
// array for a file created but left empty, and "<missing>" where no file came into being.
void tst_Download::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target"); // "missing folder": a folder that does not exist
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("fileAfter");

    // An existing file is kept as it was unless the body was written.
    QTest::newRow("404") << "/nothing"
                         << "existing" << int(cTask::ContentNotFound) << QByteArray("old");
    QTest::newRow("500") << "/broken"
                         << "existing" << int(cTask::TransferFailed) << QByteArray("old");
    QTest::newRow("redirect loop") << "/loop"
                                   << "existing" << int(cTask::TransferFailed) << QByteArray("old");
    // A 200 without content counts as a failed transfer, yet the target file has been created by
    // then and stays behind empty.
    QTest::newRow("empty body") << "/empty"
                                << "new" << int(cTask::TransferFailed) << QByteArray("");
    QTest::newRow("missing folder")
        << "/file"
        << "missing folder" << int(cTask::FileOpenFailed) << QByteArray("<missing>");
    QTest::newRow("connection refused")
        << "closed port"
        << "new" << int(cTask::ConnectionRefused) << QByteArray("<missing>");
    // Without an address the task fails while its error stays NoError, so the error alone does not
    // tell success from failure.
    QTest::newRow("empty address") << ""
                                   << "new" << int(cTask::NoError) << QByteArray("<missing>");
}

void tst_Download::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, target);
    QFETCH(int, error);
    QFETCH(QByteArray, fileAfter);

    QString local = m_dir->filePath(QStringLiteral("out.bin"));
    if (target == QLatin1String("existing")) {
        QVERIFY(writeFile(local, "old"));
    } else if (target == QLatin1String("missing folder")) {
        local = m_dir->filePath(QStringLiteral("no/such/folder/out.bin"));
    }
    QString address;
    if (path == QLatin1String("closed port")) {
        // Listening for a moment yields an address with a real port; after close() nobody answers
        // there, so the connection is refused.
        HttpServer closed;
        QVERIFY(closed.listen());
        address = closed.baseUrl() + QStringLiteral("file");
        closed.close();
    } else if (!path.isEmpty()) {
        address = url(path);
    }

    Receiver receiver;
    run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), address, local,
                             kDownloadInactivityLimitMs),
        &receiver);
    QVERIFY(receiver.done);
    QCOMPARE(receiver.ret, cTask::Failure);
    QCOMPARE(int(receiver.error), error);
    QCOMPARE(readFile(local), fileAfter);
    if (path == QLatin1String("/loop")) {
        // The first request plus the redirects that were followed: with a limit of 5, say, the
        // server would count 6.
        QCOMPARE(m_server->requestCount(QStringLiteral("/loop")), kDownloadMaxRedirects + 1);
    }
}

void tst_Download::silentServerTimesOut()
{
    // The fault keeps /file from answering, so the short inactivity limit is what ends this
    // download.
    m_server->setFault(QStringLiteral("/file"), {HttpFaultKind::Silence, 0, 500, -1});
    const QString local = m_dir->filePath(QStringLiteral("slow.bin"));
    Receiver receiver;
    run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), url(QStringLiteral("/file")), local,
                             kShortInactivityMs),
        &receiver);
    QVERIFY(receiver.done);
    QCOMPARE(receiver.ret, cTask::Failure);
    QCOMPARE(receiver.error, cTask::TransferFailed);
    QVERIFY(!QFile::exists(local));
    QMutexLocker locker(&g_messagesMutex);
    // TransferFailed alone would not do as proof, since a 500 gives the same error in failures().
    // The one line logged by the task has to name the time-out as the cause.
    const QStringList warnings = g_messages.filter(QStringLiteral("cTaskGetHttpFile::execute"));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("isTimeout: true")),
             qPrintable(warnings.first()));
}

void tst_Download::cancel()
{
    // The answer would come long after the test; the cancel must end it now.
    m_server->setFault(QStringLiteral("/file"), {HttpFaultKind::Delay, 60000, 500, -1});
    const QString local = m_dir->filePath(QStringLiteral("canceled.bin"));
    // Started by hand and not with run(), which would block until the result and leave no moment
    // for cancel(). The inactivity limit is as long as the server's delay, so it cannot end the
    // task first.
    auto *task = new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), url(QStringLiteral("/file")),
                                      local, 60000);
    std::unique_ptr<cTaskGetHttpFile> owned(task);
    task->setAutoDelete(false);
    Receiver receiver;
    receiver.watch(task);
    cThreadPool::instance()->start(task, 10);
    // Once the server has counted the request, the cancel meets a transfer under way and not a
    // task still waiting in the queue.
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/file")), 1);
    task->cancel();
    // By default QTRY_VERIFY gives up after 5 seconds, far below the delay of 60, so passing shows
    // that the cancel cut the wait short.
    QTRY_VERIFY(receiver.done);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(receiver.ret, cTask::Failure);
    QCOMPARE(receiver.error, cTask::Canceled);
    QVERIFY(!QFile::exists(local));
}

void tst_Download::largeFileArrivesWhole()
{
    // 12,583,035 bytes, which is not a multiple of four. The generator fills size / 4 = 3,145,758
    // whole words, or 12,583,032 bytes, and the last three bytes stay zero.
    constexpr int size = 12 * 1024 * 1024 + 123;
    QByteArray body(size, '\0');
    // The fixed seed gives the same body in each run, so a failure can be repeated.
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(body.data()), size / 4);
    const QByteArray expected = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    m_server->route("GET", QStringLiteral("/large"), [body](const HttpRequest &) {
        return HttpResponse::text(body, 200, "application/octet-stream");
    });

    const QString local = m_dir->filePath(QStringLiteral("large.bin"));
    // The old file is 500 bytes longer, so if it were not truncated, a tail of x would remain and
    // the size check below would fail.
    QVERIFY(writeFile(local, QByteArray(size + 500, 'x'))); // a longer old file is replaced
    Receiver receiver;
    run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("big")), url(QStringLiteral("/large")), local,
                             kDownloadInactivityLimitMs),
        &receiver);
    QVERIFY(receiver.done);
    QCOMPARE(receiver.error, cTask::NoError);
    const QByteArray written = readFile(local);
    QCOMPARE(written.size(), size);
    QCOMPARE(QCryptographicHash::hash(written, QCryptographicHash::Sha256), expected);
    // The last report, with the done bytes equal to the total, may come in after the result, so
    // this waits for it.
    QTRY_COMPARE(receiver.lastDone, qlonglong(size));
    QCOMPARE(receiver.lastTotal, qlonglong(size));
}

// What counts is the part after the last slash or backslash, with control characters removed:
// "sub/dir/evil.png" and "..\..\evil.png" both give "evil.png".
void tst_Download::unsafeNamesStayInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");

    QTest::newRow("plain") << "room.png"
                           << "room.png";
    QTest::newRow("parent") << "../evil.png"
                            << "evil.png";
    QTest::newRow("deep parent") << "../../../../tmp/evil.png"
                                 << "evil.png";
    QTest::newRow("sub folder") << "sub/dir/evil.png"
                                << "evil.png";
    QTest::newRow("absolute") << "/etc/evil.png"
                              << "evil.png";
    QTest::newRow("backslashes") << "..\\..\\evil.png"
                                 << "evil.png";
    QTest::newRow("control characters") << QStringLiteral("ev\nil\t.png") << "evil.png";
}

void tst_Download::unsafeNamesStayInFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);

    const QString folder = m_dir->filePath(QStringLiteral("backgrounds"));
    QVERIFY(QDir().mkpath(folder));
    const QString expectedPath = QDir(folder).filePath(saved);
    // The static function is checked by itself first; the constructor that takes a folder and a
    // name must then arrive at the same path.
    QCOMPARE(cTaskGetHttpFile::localPathFor(folder, name), expectedPath);

    Receiver receiver;
    auto task
        = run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), url(QStringLiteral("/file")),
                                   folder, name, kDownloadInactivityLimitMs),
              &receiver);
    QCOMPARE(task->localPath(), expectedPath);
    QCOMPARE(receiver.error, cTask::NoError);
    QCOMPARE(readFile(expectedPath), QByteArray("final body"));
    // Nothing anywhere else in the temporary tree.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    // AllEntries lists folders too, so a "sub" folder created on the way would show up next to the
    // saved file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{saved});
}

// The flag picks the constructor: true passes the folder and a name, false one finished path below
// the temporary folder. The refused names have no usable last part, such as "evil/", which ends in
// nothing, and "sub/..", which ends in "..".
void tst_Download::refusedLocalPaths_data()
{
    QTest::addColumn<bool>("asFolderAndName");
    QTest::addColumn<QString>("given");

    QTest::newRow("name ..") << true << "..";
    QTest::newRow("name .") << true << ".";
    QTest::newRow("empty name") << true << "";
    QTest::newRow("name ending in /") << true << "evil/";
    QTest::newRow("name sub/..") << true << "sub/..";
    // Refused although it would resolve to a place inside the temporary folder: a path with ".."
    // in it is turned down, not tidied up.
    QTest::newRow("path through ..") << false << "backgrounds/../evil.png";
    QTest::newRow("path to a folder") << false << "backgrounds/";
    QTest::newRow("path ..") << false << "backgrounds/..";
}

void tst_Download::refusedLocalPaths()
{
    QFETCH(bool, asFolderAndName);
    QFETCH(QString, given);

    const QString folder = m_dir->filePath(QStringLiteral("backgrounds"));
    QVERIFY(QDir().mkpath(folder));
    auto *task
        = asFolderAndName
              ? new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), url(QStringLiteral("/file")),
                                     folder, given, kDownloadInactivityLimitMs)
              : new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), url(QStringLiteral("/file")),
                                     m_dir->filePath(given), kDownloadInactivityLimitMs);
    Receiver receiver;
    auto owned = run(task, &receiver);
    QCOMPARE(receiver.ret, cTask::Failure);
    QCOMPARE(receiver.error, cTask::FileOpenFailed);
    QVERIFY(owned->localPath().isEmpty());
    // No request at all: the path is refused before the task turns to the network.
    QCOMPARE(m_server->requestCount(QStringLiteral("/file")), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"backgrounds"});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_Download::tlsNeedsConfiguredCa()
{
    QString cert;
    QString key;
    QVERIFY(makeTestCertificate(m_dir->filePath(QStringLiteral("tls")), &cert, &key));
    HttpServer server;
    server.route("GET", QStringLiteral("/image.png"),
                 [](const HttpRequest &) { return HttpResponse::text("tls body"); });
    server.setTls(cert, key);
    QVERIFY(server.listen());
    const QString address = server.baseUrl() + QStringLiteral("image.png");
    const QString local = m_dir->filePath(QStringLiteral("image.png"));

    {
        // First without the setting: nothing vouches for the server's certificate, so the transfer
        // fails before a file is created.
        Receiver receiver;
        run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), address, local,
                                 kDownloadInactivityLimitMs),
            &receiver);
        QCOMPARE(receiver.ret, cTask::Failure);
        QCOMPARE(receiver.error, cTask::TransferFailed);
        QVERIFY(!QFile::exists(local));
    }

    QVERIFY(QDir().mkpath(QFileInfo(ClientSettings::filePath()).path()));
    {
        // The scope matters: QSettings writes its changes out at the latest when it is destroyed,
        // and the file is read again right after the block.
        QSettings settings(ClientSettings::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("/server/caFile"), cert);
    }
    // Read back first, so that a wrong key or path shows up here and not as a puzzling download
    // failure.
    QCOMPARE(ClientSettings::load().caFile, cert);
    {
        // Address and arguments are the same as before, so the setting makes the difference, and
        // it works for a new task without restarting the program.
        Receiver receiver;
        run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), address, local,
                                 kDownloadInactivityLimitMs),
            &receiver);
        QCOMPARE(receiver.error, cTask::NoError);
        QCOMPARE(readFile(local), QByteArray("tls body"));
    }
}

// A redirect to a local file fails from either scheme, and so does one from https down to http; a
// redirect that keeps its scheme is followed.
void tst_Download::redirectsStayOnTheWeb_data()
{
    QTest::addColumn<QString>("from");   // "http" or "https": the scheme the download starts with
    QTest::addColumn<QString>("target"); // "file", "http", "https"
    QTest::addColumn<bool>("followed");
    QTest::newRow("http to a local file") << "http"
                                          << "file" << false;
    QTest::newRow("https to a local file") << "https"
                                           << "file" << false;
    QTest::newRow("https down to http") << "https"
                                        << "http" << false;
    QTest::newRow("https to https") << "https"
                                    << "https" << true;
    QTest::newRow("http to http") << "http"
                                  << "http" << true;
}

void tst_Download::redirectsStayOnTheWeb()
{
    QFETCH(QString, from);
    QFETCH(QString, target);
    QFETCH(bool, followed);

    // The file exists and has content, so a download that did follow the redirect would leave a
    // file at the target path and be noticed.
    const QString secret = m_dir->filePath(QStringLiteral("secret.txt"));
    QVERIFY(writeFile(secret, "local secret"));
    QString cert;
    QString key;
    QVERIFY(makeTestCertificate(m_dir->filePath(QStringLiteral("tls")), &cert, &key));
    QVERIFY(QDir().mkpath(QFileInfo(ClientSettings::filePath()).path()));
    {
        // With the CA configured, the https rows pass or fail by the redirect rule and not by the
        // certificate.
        QSettings settings(ClientSettings::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("/server/caFile"), cert);
    }
    HttpServer tls;
    tls.route("GET", QStringLiteral("/file"),
              [](const HttpRequest &) { return HttpResponse::text("tls body"); });
    tls.setTls(cert, key);
    QVERIFY(tls.listen());

    QString location;
    QByteArray expected;
    if (target == QLatin1String("file")) {
        location = QUrl::fromLocalFile(secret).toString();
    } else if (target == QLatin1String("http")) {
        location = url(QStringLiteral("/file"));
        expected = "final body";
    } else {
        location = tls.baseUrl() + QStringLiteral("file");
        expected = "tls body";
    }
    // A reference, so the /moved route is added to the running server itself; for "http" that is
    // the one from init().
    HttpServer &start = from == QLatin1String("https") ? tls : *m_server;
    start.route("GET", QStringLiteral("/moved"), [location](const HttpRequest &) {
        return HttpResponse::redirect(location.toUtf8(), 302);
    });
    const QString address = start.baseUrl() + QStringLiteral("moved");
    const QString local = m_dir->filePath(QStringLiteral("out.bin"));

    Receiver receiver;
    run(new cTaskGetHttpFile(cTaskInfo(QStringLiteral("u")), address, local,
                             kDownloadInactivityLimitMs),
        &receiver);
    QVERIFY(receiver.done);
    if (followed) {
        QCOMPARE(receiver.ret, cTask::Success);
        QCOMPARE(readFile(local), expected);
        return;
    }
    QCOMPARE(receiver.ret, cTask::Failure);
    QCOMPARE(receiver.error, cTask::TransferFailed);
    QVERIFY(!QFile::exists(local));
    // Matters for the row from https to http: the plain server was not even asked, which says more
    // than its answer being dropped.
    QCOMPARE(m_server->requestCount(QStringLiteral("/file")), 0);
}

QTEST_GUILESS_MAIN(tst_Download)
#include "tst_download.moc"
