// The host's ordinary leave, ten times in a row, with the real program
// against the development server, on a display where a window manager
// (openbox) runs, as on a desktop: windows are mapped, stacked and activated
// by it, and a menu that stays open behind a question would take the first
// click.
//
// The user signs in with the seeded account; each round she joins the seeded
// room from her home page (alone in it, so its host), clicks the toolbar's
// "Quit" button, "Leave Room" in its menu, and "Confirm" once in the exit
// question. The clicks go through the X server (the XTEST extension), where
// the test driver loaded into the program (tests/entrance/uidriver.cpp) says
// the widgets are. After every round the meeting window is gone, the home page
// is back and the program runs; at the end it exits with 0 and left no crash
// dump.

#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "testcert.h"
#include "testslowdown.h"
#include "uidriverclient.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kStepMs = TestSlowdown::scaled(30000);
constexpr int kProcessEndMs = TestSlowdown::scaled(15000);
constexpr int kRounds = 10;
// Answers of the driver until a widget stays where it is.
constexpr int kSettleTries = 40;

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(QX11Info::connection())).data->root;
}

// Whether a window manager announces itself on the root window.
bool windowManagerRuns()
{
    xcb_connection_t *connection = QX11Info::connection();
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        free(atom);
        return false;
    }
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, rootWindow(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = property && xcb_get_property_value_length(property) > 0;
    free(property);
    free(atom);
    return runs;
}

// A point of a window in root coordinates, as the X server has it.
bool onScreen(xcb_window_t window, const QPoint &inWindow, QPoint *at)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, window, rootWindow(), int16_t(inWindow.x()),
                                  int16_t(inWindow.y())),
        nullptr);
    if (!reply) {
        return false;
    }
    *at = QPoint(reply->dst_x, reply->dst_y);
    free(reply);
    return true;
}

void movePointer(const QPoint &at)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(),
                        int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(connection);
}

// One press and release of the left button, through the X server.
void click(const QPoint &at)
{
    xcb_connection_t *connection = QX11Info::connection();
    movePointer(at);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = kStepMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The program under test, with a home, data and runtime folder of its own
// and the test driver loaded.
class Client
{
public:
    explicit Client(const QString &root)
        : m_dir(root + QStringLiteral("/c-XXXXXX"))
    {
        for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp"}) {
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        }
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
        const QString app = appData();
        QDir().mkpath(app + QStringLiteral("/alluser"));
        QSettings user(app + QStringLiteral("/alluser/ZadeUserConfig.ini"), QSettings::IniFormat);
        user.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), 1u); // English
        user.setValue(QStringLiteral("/sSystemSet/EntryType"), 0);
        user.sync();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    }

    QString path(const char *sub) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    QString appData() const { return path("data") + QStringLiteral("/talmire/talmire"); }

    bool start(const QString &serverSettings)
    {
        const QString settings = appData() + QStringLiteral("/configs/client_config.ini");
        QDir().mkpath(QFileInfo(settings).absolutePath());
        if (!QFile::copy(serverSettings, settings)) {
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        UiDriverClient::prepare(&env, QStringLiteral(TALMIRE_DRIVER_DIR), path("ui"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TALMIRE_BIN), QStringList());
        return m_process.waitForStarted() && m_driver.connectTo(path("ui"), kStepMs);
    }

    UiDriverClient &driver() { return m_driver; }
    // Where a widget (or with "menurect" a menu entry) is on the screen, once
    // its window is mapped and drawn and stays where it is; empty otherwise.
    QRect placed(const QJsonObject &request)
    {
        QRect last;
        for (int same = 0, tries = 0; same < 2; ++tries) {
            if (tries == kSettleTries) {
                return QRect();
            }
            const QJsonObject answer = m_driver.call(request);
            if (!answer.value("ok").toBool() || !answer.value("exposed").toBool()) {
                return QRect();
            }
            // Where the X server has the window now, not where the program
            // last heard it was.
            QPoint origin;
            if (!onScreen(answer.value("window").toString().toUInt(),
                          QPoint(answer.value("wx").toInt(), answer.value("wy").toInt()),
                          &origin)) {
                return QRect();
            }
            const QRect now(origin, QSize(answer.value("w").toInt(), answer.value("h").toInt()));
            same = now == last ? same + 1 : 0;
            last = now;
            QTest::qWait(50);
        }
        return last;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return true;
        }
        m_driver.quit();
        return waitFor([this] { return m_process.state() == QProcess::NotRunning; }, kProcessEndMs);
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    QString tail() const { return m_output.right(4000); }
    QString output() const { return m_output; }
    QStringList dumps() const
    {
        QStringList found;
        QDirIterator it(path("data") + QStringLiteral("/talmire/CrashReporter"),
                        {QStringLiteral("*.dmp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    UiDriverClient m_driver;
};

} // namespace

class tst_E2eLeave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostLeavesTenTimes();

private:
    bool startServer();
    bool leaveOnce(Client &client, int round);

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/e2eleave-XXXXXX")};
    QProcess m_server;
    QString m_serverOutput;
    QString m_serverSettings;
    QProcess m_windowManager;
    std::unique_ptr<Client> m_client;
};

void tst_E2eLeave::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY2(QX11Info::isPlatformX11(), "needs an X display (the test runs under Xvfb)");
    QVERIFY(!windowManagerRuns());
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager.waitForStarted(), "openbox is not installed (scripts/setup)");
    QVERIFY(waitFor(windowManagerRuns));
    QVERIFY2(startServer(), qPrintable(m_serverOutput));
}

bool tst_E2eLeave::startServer()
{
    QString certificate;
    QString key;
    if (!makeTestCertificate(m_root.path(), &certificate, &key)) {
        return false;
    }
    m_serverSettings = m_root.path() + QStringLiteral("/server-settings.ini");
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_server, &QProcess::readyRead,
                     [this] { m_serverOutput += QString::fromUtf8(m_server.readAll()); });
    m_server.start(QStringLiteral(TALMIRE_DEVSERVER_BIN),
                   {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QStringLiteral("0"), QStringLiteral("--ws-port"), QStringLiteral("0"),
                    QStringLiteral("--cert"), certificate, QStringLiteral("--key"), key,
                    QStringLiteral("--client-settings"), m_serverSettings});
    return m_server.waitForStarted() && waitFor([this] {
               return m_serverOutput.contains(QStringLiteral("talmire-devserver:"));
           });
}

void tst_E2eLeave::cleanupTestCase()
{
    if (m_client) {
        m_client->kill();
    }
    for (QProcess *process : {&m_server, &m_windowManager}) {
        process->terminate();
        if (!process->waitForFinished(kProcessEndMs)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// One round from the home page: join, then leave through the quit menu.
bool tst_E2eLeave::leaveOnce(Client &client, int round)
{
    UiDriverClient &driver = client.driver();
    const QString home = QStringLiteral("HomePageWidget");
    const auto fail = [&](const char *what) {
        qWarning("round %d: %s; windows %s\n%s", round, what,
                 qPrintable(driver.windows().join(',')), qPrintable(client.tail()));
        const QString shots = qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")
                                  ? QStringLiteral(TALMIRE_E2E_SHOT_DIR)
                                  : qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
        QDir().mkpath(shots);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(QStringLiteral("e2eleave_failed_round_%1.png").arg(round)));
        // The program's whole output and the server's, beside the screenshot.
        QFile log(QDir(shots).filePath(QStringLiteral("e2eleave_failed_round_%1.log").arg(round)));
        if (log.open(QIODevice::WriteOnly)) {
            log.write(client.output().toUtf8() + "\n--- server ---\n" + m_serverOutput.toUtf8());
        }
        return false;
    };
    if (!driver.ok({{"cmd", "type"}, {"name", "ComboboxLineEdit"}, {"text", kRoom}, {"in", home}})
        || !driver.ok({{"cmd", "click"}, {"name", "JoinMeetingBtn"}, {"in", home}})) {
        return fail("the home page's join field is not there");
    }
    if (!waitFor([&] { return driver.windows().contains(QStringLiteral("MeetingWidget")); })) {
        return fail("no meeting window");
    }

    // The toolbar shows while the mouse moves over the window.
    QRect quit;
    int moves = 0;
    const bool toolbar = waitFor([&] {
        const QRect frame = driver.windowRect(QStringLiteral("MeetingWidget"));
        movePointer(frame.center() + QPoint(++moves % 2, 0));
        quit = client.placed({{"cmd", "rect"}, {"name", "btn_quit_meeting"}});
        return !quit.isEmpty();
    });
    if (!toolbar) {
        return fail("no quit button");
    }
    click(quit.center());
    QRect leaveEntry;
    if (!waitFor([&] {
            leaveEntry = client.placed({{"cmd", "menurect"}, {"text", "Leave Room"}});
            return !leaveEntry.isEmpty();
        })) {
        return fail("no quit menu");
    }
    click(leaveEntry.center());
    QRect confirm;
    if (!waitFor([&] {
            confirm = client.placed({{"cmd", "rect"}, {"name", "exitWidget_confirm_btn"}});
            return !confirm.isEmpty();
        })) {
        return fail("no exit question");
    }
    // One click: the menu must not be there to take it.
    click(confirm.center());
    if (!waitFor([&] {
            const QStringList windows = driver.windows();
            return !windows.contains(QStringLiteral("MeetingWidget")) && windows.contains(home)
                   && !driver.visible({{"name", "exitWidget_confirm_btn"}});
        })) {
        return fail("the meeting window stayed after one click on Confirm");
    }
    if (!client.running()) {
        return fail("the program ended");
    }
    return true;
}

void tst_E2eLeave::hostLeavesTenTimes()
{
    m_client = std::make_unique<Client>(m_root.path());
    Client &client = *m_client;
    UiDriverClient &driver = client.driver();
    const QString login = QStringLiteral("SubLoginWidget");
    QVERIFY(client.start(m_serverSettings));
    QVERIFY(waitFor([&] { return driver.visible({{"name", "btn_normal_login"}}); }));
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", login}}));
    QVERIFY(waitFor([&] { return driver.visible({{"name", "inputPhoneNumber"}}); }));
    QVERIFY(driver.ok({{"cmd", "type"},
                       {"name", "inputPhoneNumber"},
                       {"text", QString::fromLatin1(kDevSeedMobile)},
                       {"in", login}}));
    QVERIFY(driver.ok({{"cmd", "type"},
                       {"name", "inputPassword"},
                       {"text", QString::fromLatin1(kDevSeedPassword)},
                       {"in", login}}));
    QVERIFY(driver.ok({{"cmd", "click"}, {"name", "btnLogin"}, {"in", login}}));
    QVERIFY2(waitFor([&] { return driver.windows().contains(QStringLiteral("HomePageWidget")); }),
             qPrintable(client.tail()));

    for (int round = 1; round <= kRounds; ++round) {
        QVERIFY2(leaveOnce(client, round), qPrintable(QStringLiteral("round %1").arg(round)));
    }

    QVERIFY(client.stop());
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    QVERIFY2(client.dumps().isEmpty(), qPrintable(client.dumps().join(',')));
}

QTEST_MAIN(tst_E2eLeave)
#include "tst_e2eleave.moc"
