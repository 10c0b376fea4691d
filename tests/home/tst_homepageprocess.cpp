// The real client program on a display against the TLS development server,
// driven through its widgets by the test driver (tests/entrance/uidriver.cpp):
// sign in with the seeded account, find the account's stored meetings on the
// home page, schedule one more and see it listed and kept by the server, then
// join the development room from the home page.
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "devserver/authapi.h"
#include "devserver/meetingapi.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// Bounds one wait, not the whole test: each polling step and each driver call gets its own 30
// seconds.
constexpr int kStepTimeoutMs = 30000;

// The test's end of the driver's socket. Waiting serves the event loop, so the
// development server in this thread keeps answering the program.
class Driver
{
public:
    // Retries because the program opens the driver's socket some time after its start. A round
    // lasts up to 200 ms for the attempt plus 100 ms of pause; after 30 seconds the result is
    // false and the test stops there.
    bool connectTo(const QString &name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kStepTimeoutMs) {
            m_socket.connectToServer(name);
            if (m_socket.waitForConnected(200)) {
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    // Sends one request and waits for its answer, each a single line of JSON. Answers are matched
    // to requests by order alone, so a second request must not be sent before the first has its
    // answer.
    QJsonObject call(const QJsonObject &request)
    {
        // Compact output has no line breaks of its own, so the appended newline can mark the end
        // of the request.
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        QElapsedTimer timer;
        timer.start();
        // Leaving on a lost connection matters when the program ends or crashes: the caller learns
        // at once instead of after 30 seconds.
        while (!m_socket.canReadLine() && timer.elapsed() < kStepTimeoutMs
               && m_socket.state() == QLocalSocket::ConnectedState) {
            QTest::qWait(10);
        }
        // Asked again after the loop, because an answer may have come just before the connection
        // closed. The substitute object has "ok" false and no "value", "values" or "windows", so
        // the helpers below turn it into false or an empty list.
        if (!m_socket.canReadLine()) {
            return QJsonObject{{"ok", false}, {"error", "no answer"}};
        }
        // Text that is not a JSON object gives an empty object here, which the helpers also read
        // as false or empty.
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    bool type(const QString &name, const QString &text, const QString &in)
    {
        return call({{"cmd", "type"}, {"name", name}, {"text", text}, {"in", in}})
            .value("ok")
            .toBool();
    }
    bool click(const QString &name, const QString &in)
    {
        return call({{"cmd", "click"}, {"name", name}, {"in", in}}).value("ok").toBool();
    }
    // False stands both for a hidden widget and for a failed call, so a test that expects a widget
    // has to poll this rather than ask once.
    bool visible(const QString &name, const QString &in = QString())
    {
        return call({{"cmd", "visible"}, {"name", name}, {"in", in}}).value("value").toBool();
    }
    // Entries that are not strings become empty strings, so the size of the list still matches the
    // answer.
    QStringList texts(const QString &name, const QString &in)
    {
        QStringList values;
        const QJsonObject answer = call({{"cmd", "texts"}, {"name", name}, {"in", in}});
        for (const QJsonValue &v : answer.value("values").toArray()) {
            values.append(v.toString());
        }
        return values;
    }
    QStringList windows()
    {
        QStringList names;
        for (const QJsonValue &v : call({{"cmd", "windows"}}).value("windows").toArray()) {
            names.append(v.toString());
        }
        return names;
    }
    // Does nothing unless the environment names a directory. The driver's answer is dropped, so a
    // picture that could not be saved fails no test.
    void grab(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            call({{"cmd", "grab"}, {"path", QDir(dir).filePath(name + QStringLiteral(".png"))}});
        }
    }
    // The answer is not looked at: the program may close the socket before it gives one, and
    // call() then returns without waiting out the time limit.
    void quit() { call({{"cmd", "quit"}}); }

private:
    QLocalSocket m_socket;
};

} // namespace

class tst_HomePageProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void signInScheduleAndJoin();

private:
    // Lives for the whole run and serves from this thread, so it answers the program only while
    // the test runs the event loop.
    std::unique_ptr<DevServerFixture> m_server;
    // The program and its driver belong to one test function; cleanup() drops both.
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<Driver> m_driver;
};

// Prepares what the program reads at its start: the server, the client settings pointing to it,
// and a fresh user configuration. It has to be complete before the process is started.
void tst_HomePageProcess::initTestCase()
{
    m_server = std::make_unique<DevServerFixture>(DevServerFixture::Mode::Tls);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_server->writeClientSettings();
    // Signed out, both login tabs offered, English, and no name stored yet.
    const QString ini = QUserConfig().filePath();
    // Removed before QSettings opens the path, so that no value of an earlier run, such as a
    // stored name, survives into this one.
    QFile::remove(ini);
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QSettings config(ini, QSettings::IniFormat);
    config.setValue(QStringLiteral("/sSystemSet/EntryType"), 0);
    config.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), 1);
    // The program is another process and sees only what is on disk, so the values are flushed
    // here.
    config.sync();
}

// Order matters: the window list needs a living program and a connected driver, so a failure is
// reported before the process is killed and the driver is dropped.
void tst_HomePageProcess::cleanup()
{
    if (m_program && QTest::currentTestFailed()) {
        qWarning().noquote() << "windows:" << (m_driver ? m_driver->windows() : QStringList())
                             << "\nprogram output:\n"
                             << QString::fromUtf8(m_program->readAll());
    }
    // A passed test has already ended the program through quit(). After a failed one it is killed
    // and waited for, so that QProcess is not destroyed while its process still runs.
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished();
    }
    m_program.reset();
    m_driver.reset();
}

void tst_HomePageProcess::signInScheduleAndJoin()
{
    // Both ends use this one path: the program gets it through TALMIRE_UI_DRIVER and connectTo()
    // dials it.
    const QString socket = QDir(QDir::tempPath()).filePath(QStringLiteral("talmire-home-driver"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable set, Qt loads its testability library when the application starts, which
    // brings the driver into the unmodified program.
    env.insert(QStringLiteral("QT_LOAD_TESTABILITY"), QStringLiteral("1"));
    env.insert(QStringLiteral("TALMIRE_UI_DRIVER"), socket);
    // The driver's directory goes in front so that its library is found first; the entries already
    // in the variable stay behind it.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               QStringLiteral(TALMIRE_DRIVER_DIR) + QLatin1Char(':')
                   + env.value(QStringLiteral("LD_LIBRARY_PATH")));
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    // One channel for both streams, so that the failure report and the password check at the end
    // cover stderr as well as stdout.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(m_program->waitForStarted());
    m_driver = std::make_unique<Driver>();
    QVERIFY(m_driver->connectTo(socket));

    // Sign in.
    const QString login = QStringLiteral("SubLoginWidget");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible(QStringLiteral("btn_normal_login")), kStepTimeoutMs);
    QVERIFY(m_driver->click(QStringLiteral("btn_normal_login"), login));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible(QStringLiteral("inputPhoneNumber"), login),
                             kStepTimeoutMs);
    QVERIFY(m_driver->type(QStringLiteral("inputPhoneNumber"), QString::fromLatin1(kDevSeedMobile),
                           login));
    QVERIFY(m_driver->type(QStringLiteral("inputPassword"), QString::fromLatin1(kDevSeedPassword),
                           login));
    QVERIFY(m_driver->click(QStringLiteral("btnLogin"), login));

    // The home page lists the account's stored meetings.
    const QString home = QStringLiteral("HomePageWidget");
    // Asks the program anew at each call, so the retrying macros below see the list as it grows.
    auto themes = [&] { return m_driver->texts(QStringLiteral("label_Meetingtheme"), home); };
    const QStringList seeded{"Weekly team sync", "Release planning", "Design review",
                             "Customer demo"};
    // The number is awaited first and the names are looked up afterwards, in any order. Four
    // labels with four different names all found means that nothing else is listed.
    QTRY_COMPARE_WITH_TIMEOUT(themes().size(), seeded.size(), kStepTimeoutMs);
    for (const QString &theme : seeded) {
        QVERIFY2(themes().contains(theme), qPrintable(themes().join(", ")));
    }
    // Asked once, without a retry: the entrance window must be gone by the time the meetings are
    // listed.
    QVERIFY(!m_driver->windows().contains(QStringLiteral("EntranceContainer")));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->texts(QStringLiteral("Btn_Name"), home),
                              QStringList{QString::fromLatin1(kDevSeedName)}, kStepTimeoutMs);
    m_driver->grab(QStringLiteral("program_home_seeded"));

    // Schedule a meeting without a time limit: listed at once, kept by the server.
    const QString dialog = QStringLiteral("ConferenceArrangementWidget");
    QVERIFY(m_driver->click(QStringLiteral("ArrangeMeetingBtn"), home));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible(QStringLiteral("lineEdit_MeetingTheme"), dialog),
                             kStepTimeoutMs);
    QVERIFY(m_driver->type(QStringLiteral("lineEdit_MeetingTheme"),
                           QStringLiteral("Process check"), dialog));
    // This choice is what the server check below rests on: the meeting has to be kept with an
    // empty start_time.
    QVERIFY(m_driver->click(QStringLiteral("checkBox_unlimitedTime"), dialog));
    m_driver->grab(QStringLiteral("program_schedule_dialog"));
    QVERIFY(m_driver->click(QStringLiteral("ArrangeBtn"), dialog));
    QTRY_VERIFY_WITH_TIMEOUT(themes().contains(QStringLiteral("Process check")), kStepTimeoutMs);
    // The new meeting is in the list by now, so the dialog must already have closed; there is no
    // retry.
    QVERIFY(!m_driver->windows().contains(dialog));
    // Looks straight into the server's state, past the program, so a meeting that exists only in
    // the program's own list does not pass. An account without meetings gives an empty loop and
    // false.
    auto stored = [&] {
        const json list = m_server->server()
                              .state<DevMeetingState>()
                              .meetings.value(QString::fromLatin1(kDevSeedMobile));
        for (const json &item : list) {
            if (JsonRead::text(item, "theme") == QLatin1String("Process check")) {
                return JsonRead::text(item, "start_time").isEmpty();
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stored(), kStepTimeoutMs);
    m_driver->grab(QStringLiteral("program_home_scheduled"));

    // Join the development room from the home page; the account's name is
    // used, since no name is stored yet.
    QVERIFY(m_driver->type(QStringLiteral("ComboboxLineEdit"),
                           QString::fromLatin1(kDevSeedRoomNum), home));
    QVERIFY(m_driver->click(QStringLiteral("JoinMeetingBtn"), home));
    DevRoomApi rooms(m_server->server());
    // Looks the room up at each poll, as it may not exist until the program has joined. A peer
    // counts only under the seeded display name, which also proves which name was sent.
    auto joined = [&] {
        const DevRoom *room = rooms.room(QString::fromLatin1(kDevSeedRoomNum));
        if (!room) {
            return false;
        }
        for (const DevPeer &peer : room->peers) {
            if (peer.displayname == QLatin1String(kDevSeedName)) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(joined(), kStepTimeoutMs);
    // Exactly one: a second meeting window fails as surely as a missing one.
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->windows().count(QStringLiteral("MeetingWidget")), 1,
                              kStepTimeoutMs);
    // The home page stays open behind the meeting.
    QVERIFY(m_driver->windows().contains(home));
    m_driver->grab(QStringLiteral("program_home_joined"));

    m_driver->quit();
    // The state changes only when the event loop handles the end of the process, hence the
    // polling.
    QTRY_COMPARE_WITH_TIMEOUT(m_program->state(), QProcess::NotRunning, kStepTimeoutMs);
    // Read after the program has ended, so the output of its shutdown is searched too. This
    // empties the buffer, which is why the failure message below carries the text itself.
    const QString output = QString::fromUtf8(m_program->readAll());
    QVERIFY2(!output.contains(QString::fromLatin1(kDevSeedPassword)), qPrintable(output));
}

QTEST_MAIN(tst_HomePageProcess)
#include "tst_homepageprocess.moc"
