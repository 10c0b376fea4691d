// The real client program on a display against the TLS development server,
// driven through its widgets by the test driver (uidriver.cpp): sign-in with
// the seeded account by password and by SMS code, registration with the code
// the server sends, and a quick join from a start link, each ending in the
// window that follows. The log of the link join holds no password. The home
// page's own close button ends the program, and a refused second start brings
// the home page back. A log-out from the home page leaves the account's open
// meeting before a guest joins from the start window.
#include "base/paths.h"
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "entrance/entrancerules.h"
#include "processwait.h"
#include "testslowdown.h"
#include "uidriverclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>

namespace {

constexpr int kStepTimeoutMs = TestSlowdown::scaled(30000);

// What a failed test shows of a run's output and of its server's log: their ends.
constexpr int kShownOutputChars = 12000;

// scripts/run in a session of its own: what it started (the server, the
// client) goes with it when a test ends early, and a failed test shows what
// the script, the client and the server said.
class RunScript : public QProcess
{
public:
    ~RunScript() override
    {
        if (state() != QProcess::NotRunning) {
            ::kill(-pid_t(processId()), SIGKILL);
            waitForFinished();
        }
        if (QTest::currentTestFailed()) {
            const QString said = QString::fromUtf8(output());
            qWarning().noquote() << "scripts/run said:\n" << said.right(kShownOutputChars);
            const QRegularExpressionMatch log
                = QRegularExpression(QStringLiteral("run: server log (.+)")).match(said);
            QFile file(log.captured(1));
            if (log.hasMatch() && file.open(QIODevice::ReadOnly)) {
                qWarning().noquote() << "its server's log" << file.fileName() << ":\n"
                                     << QString::fromUtf8(file.readAll()).right(kShownOutputChars);
            }
        }
    }

    // All that the script and the client printed so far.
    QByteArray output()
    {
        m_output += readAll();
        return m_output;
    }

    // "<api port> <WebSocket port>" of the run's server once it has named
    // them, or else empty.
    QString serverPorts()
    {
        const QRegularExpressionMatch ports
            = QRegularExpression(
                  QStringLiteral("run: server \\S+:(\\d+)/? \\(WebSocket \\S+:(\\d+)/?\\)"))
                  .match(QString::fromUtf8(output()));
        return ports.hasMatch() ? ports.captured(1) + QLatin1Char(' ') + ports.captured(2)
                                : QString();
    }

private:
    QByteArray m_output;
};

} // namespace

class tst_EntranceProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInByPassword();
    void signInByCode();
    void registration();
    void quickJoinFromLinkWithPassword();
    void homePageCloseButtonEndsTheProgram();
    void secondStartBringsTheHomePageForward();
    void logOutEndsTheMeetingBeforeAGuestJoins();

    void runScriptFreshHome();
    void secondRunKeepsServerLog();

private:
    // Starts the program (the driver inside) and connects to the driver.
    bool start(const QStringList &arguments = QStringList());
    // Waits until the home page is up and the start window is gone.
    bool waitForHomePage();
    // Signs in with the seeded account by password; true once on the home page.
    bool signIn();
    QString stop();
    QString pendingCode(const QString &purpose, const QString &mobile);
    // scripts/run in a home of its own under root, on what is built (the
    // build folder there links the two programs); driven: with the test
    // driver in the client.
    std::unique_ptr<RunScript> startRunScript(const QString &root, bool driven,
                                              const QString &ports = QStringLiteral("0 0"));
    bool useDriver(const QString &socket);
    // The screen, saved when TALMIRE_SCREENSHOT_DIR asks for screenshots.
    void shot(const QString &name);

    std::unique_ptr<DevServerFixture> m_server;
    std::unique_ptr<QProcess> m_program;
    UiDriverClient *m_driver = nullptr;
    std::unique_ptr<UiDriverClient> m_driverOwner;
};

void tst_EntranceProcess::initTestCase()
{
    m_server = std::make_unique<DevServerFixture>(DevServerFixture::Mode::Tls);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_server->writeClientSettings();
}

void tst_EntranceProcess::init()
{
    // Every case starts signed out, with both login tabs offered.
    QSettings settings(ClientSettings::filePath(), QSettings::IniFormat);
    settings.remove(QStringLiteral("auth"));
    settings.sync();
    const QString ini = QUserConfig().filePath();
    QFile::remove(ini);
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QSettings config(ini, QSettings::IniFormat);
    config.setValue(QStringLiteral("/sSystemSet/EntryType"), 0);
    config.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), 1);
    config.sync();
    QFile::remove(logPath() + QStringLiteral("talmire.log"));
}

void tst_EntranceProcess::cleanup()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished();
    }
    m_program.reset();
    m_driverOwner.reset();
    m_driver = nullptr;
}

bool tst_EntranceProcess::start(const QStringList &arguments)
{
    const QString socket = QDir(QDir::tempPath()).filePath(QStringLiteral("talmire-ui-driver"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    UiDriverClient::prepare(&env, QStringLiteral(TALMIRE_DRIVER_DIR), socket);
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(QStringLiteral(TALMIRE_BIN), arguments);
    if (!m_program->waitForStarted()) {
        return false;
    }
    m_driverOwner = std::make_unique<UiDriverClient>();
    m_driver = m_driverOwner.get();
    return m_driver->connectTo(socket);
}

bool tst_EntranceProcess::waitForHomePage()
{
    const bool home = QTest::qWaitFor(
        [this] {
            const QStringList windows = m_driver->windows();
            return windows.contains(QStringLiteral("HomePageWidget"))
                   && !windows.contains(QStringLiteral("EntranceContainer"));
        },
        kStepTimeoutMs);
    if (!home) {
        qWarning() << "windows:" << m_driver->windows();
    }
    return home;
}

bool tst_EntranceProcess::signIn()
{
    const QString page = QStringLiteral("SubLoginWidget");
    if (!QTest::qWaitFor(
            [this] {
                return m_driver->visible({{"name", "btn_normal_login"}});
            },
            kStepTimeoutMs)
        || !m_driver->ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", page}})
        || !QTest::qWaitFor(
            [&] {
                return m_driver->visible({{"name", "inputPhoneNumber"}, {"in", page}});
            },
            kStepTimeoutMs)) {
        return false;
    }
    return m_driver->ok({{"cmd", "type"},
                         {"name", "inputPhoneNumber"},
                         {"text", QString::fromLatin1(kDevSeedMobile)},
                         {"in", page}})
           && m_driver->ok({{"cmd", "type"},
                            {"name", "inputPassword"},
                            {"text", QString::fromLatin1(kDevSeedPassword)},
                            {"in", page}})
           && m_driver->ok({{"cmd", "click"}, {"name", "btnLogin"}, {"in", page}})
           && waitForHomePage();
}

QString tst_EntranceProcess::stop()
{
    m_driver->quit();
    // The callers check that it ended.
    static_cast<void>(QTest::qWaitFor([this] { return m_program->state() == QProcess::NotRunning; },
                                      kStepTimeoutMs));
    return QString::fromUtf8(m_program->readAll());
}

QString tst_EntranceProcess::pendingCode(const QString &purpose, const QString &mobile)
{
    QString code;
    // Empty when none came; the callers check.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            code = m_server->server().state<AuthState>().pendingCode(purpose, mobile);
            return !code.isEmpty();
        },
        kStepTimeoutMs));
    return code;
}

void tst_EntranceProcess::signInByPassword()
{
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_normal_login"}}), kStepTimeoutMs);
    shot(QStringLiteral("program_start_window"));
    QVERIFY(signIn());
    shot(QStringLiteral("program_home_after_password"));
    const QString output = stop();
    QCOMPARE(m_program->state(), QProcess::NotRunning);
    QVERIFY2(output.contains(QStringLiteral("App: showing the home page")), qPrintable(output));
    QVERIFY2(!output.contains(QString::fromLatin1(kDevSeedPassword)), qPrintable(output));
}

void tst_EntranceProcess::signInByCode()
{
    QVERIFY(start());
    const QString page = QStringLiteral("SubLoginWidget");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_normal_login"}}), kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", page}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btnLoginViaPhoneCode"}, {"in", page}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnLoginViaPhoneCode"}, {"in", page}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btnGetCode"}, {"in", page}}),
                             kStepTimeoutMs);
    const QString mobile = QString::fromLatin1(kDevSeedMobile);
    QVERIFY(m_driver->ok(
        {{"cmd", "type"}, {"name", "inputPhoneNumber"}, {"text", mobile}, {"in", page}}));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnGetCode"}, {"in", page}}));
    const QString code = pendingCode(QStringLiteral("login"), mobile);
    QVERIFY(!code.isEmpty());
    QVERIFY(m_driver->ok(
        {{"cmd", "type"}, {"name", "inputVerificationCode"}, {"text", code}, {"in", page}}));
    shot(QStringLiteral("program_login_by_code"));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnLogin"}, {"in", page}}));
    QVERIFY(waitForHomePage());
    const QString output = stop();
    QVERIFY2(!output.contains(code), qPrintable(output));
}

void tst_EntranceProcess::registration()
{
    QVERIFY(start());
    const QString login = QStringLiteral("SubLoginWidget");
    const QString regist = QStringLiteral("SubRegisterWidget");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_normal_login"}}), kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", login}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btnShowRegister"}, {"in", login}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnShowRegister"}, {"in", login}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "inputName"}, {"in", regist}}),
                             kStepTimeoutMs);
    const QString mobile = QStringLiteral("13912345678");
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputName"},
                          {"text", QStringLiteral("New User")},
                          {"in", regist}}));
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputWorkCompany"},
                          {"text", QStringLiteral("Clinic")},
                          {"in", regist}}));
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputDepartment"},
                          {"text", QStringLiteral("Ward 3")},
                          {"in", regist}}));
    QVERIFY(m_driver->ok(
        {{"cmd", "type"}, {"name", "inputPhoneNumber"}, {"text", mobile}, {"in", regist}}));
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputPassword"},
                          {"text", QStringLiteral("new_pass1")},
                          {"in", regist}}));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnGetCode"}, {"in", regist}}));
    const QString code = pendingCode(QStringLiteral("regist"), mobile);
    QVERIFY(!code.isEmpty());
    QVERIFY(m_driver->ok(
        {{"cmd", "type"}, {"name", "inputVerificationCode"}, {"text", code}, {"in", regist}}));
    shot(QStringLiteral("program_registration"));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnRegist"}, {"in", regist}}));
    QVERIFY(waitForHomePage());
    const AuthState &auth = m_server->server().state<AuthState>();
    QVERIFY(auth.accounts.contains(mobile));
    QCOMPARE(auth.accounts.value(mobile).realname, QStringLiteral("New User"));
    QCOMPARE(auth.accounts.value(mobile).officename, QStringLiteral("Ward 3"));
    QVERIFY(auth.checkPassword(mobile, QStringLiteral("new_pass1")));
    stop();
}

void tst_EntranceProcess::quickJoinFromLinkWithPassword()
{
    const QString password = QStringLiteral("Sesame42");
    DevRoomApi rooms(m_server->server());
    rooms.setPassword(QString::fromLatin1(kDevSeedRoomNum), password);
    QVERIFY(start({QStringLiteral("talmirertc://join?roomid=%1&displayname=guest&password=%2")
                       .arg(QLatin1String(kDevSeedRoomNum), password)}));
    // The join needs no hand: the start window gives way once the room is joined.
    auto guestIn = [&] {
        const DevRoom *room = rooms.room(QString::fromLatin1(kDevSeedRoomNum));
        if (!room) {
            return false;
        }
        for (const DevPeer &peer : room->peers) {
            if (peer.displayname == QLatin1String("guest")) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(guestIn(), kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->windows().contains(QStringLiteral("EntranceContainer")),
                             kStepTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->windows().count(QStringLiteral("MeetingWidget")), 1,
                              kStepTimeoutMs);
    QVERIFY(!m_driver->windows().contains(QStringLiteral("HomePageWidget")));
    shot(QStringLiteral("program_after_link_join"));
    const QString output = stop();
    QCOMPARE(output.count(QStringLiteral("App: showing the meeting window")), 1);
    rooms.setPassword(QString::fromLatin1(kDevSeedRoomNum), QString());

    QFile log(logPath() + QStringLiteral("talmire.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll()) + output;
    QVERIFY2(logged.contains(QStringLiteral("talmirertc://join")), qPrintable(output));
    QVERIFY(!logged.contains(password));
    QVERIFY(!logged.contains(EntranceRules::roomPasswordDigest(password)));
}

void tst_EntranceProcess::homePageCloseButtonEndsTheProgram()
{
    // Its own button, not the window manager's: the program ends all the same
    // instead of running on without a window.
    QVERIFY(start());
    QVERIFY(signIn());
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "Close_btn"}, {"in", "HomePageWidget"}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->state() == QProcess::NotRunning, kStepTimeoutMs);
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
}

void tst_EntranceProcess::secondStartBringsTheHomePageForward()
{
    QVERIFY(start());
    QVERIFY(signIn());
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "Mini_btn"}, {"in", "HomePageWidget"}}));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_driver->window(QStringLiteral("HomePageWidget")).value("minimized").toBool(),
        kStepTimeoutMs);

    // A second start of the same profile is refused and shows nothing; the
    // running one shows its home page again.
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(TALMIRE_BIN), QStringList());
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kStepTimeoutMs);
    QCOMPARE(second.exitCode(), 255); // -1
    QVERIFY(!QString::fromUtf8(second.readAll()).contains(QStringLiteral("App: showing")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_driver->window(QStringLiteral("HomePageWidget")).value("minimized").toBool(),
        kStepTimeoutMs);
    QVERIFY(m_driver->windows().contains(QStringLiteral("HomePageWidget")));
    const QString output = stop();
    QVERIFY2(output.contains(QStringLiteral("bringing the window forward")), qPrintable(output));
}

// A log-out from the home page while the account's meeting is open leaves
// that meeting; a guest's quick join afterwards gets a meeting window of its
// own, not the account's old one with its old rows.
void tst_EntranceProcess::logOutEndsTheMeetingBeforeAGuestJoins()
{
    DevRoomApi rooms(m_server->server());
    const QString roomNum = QString::fromLatin1(kDevSeedRoomNum);
    // The room starts empty: the programs of earlier cases ended without a
    // leave, and their peers wait out their grace in it.
    if (DevRoom *room = rooms.room(roomNum)) {
        for (const uint32_t id : room->peers.keys()) {
            rooms.removePeer(id);
        }
    }
    // "<display name>/<account>" of every peer in the room.
    auto peers = [&] {
        QStringList names;
        if (const DevRoom *room = rooms.room(roomNum)) {
            for (const DevPeer &peer : room->peers) {
                names.append(peer.displayname + QLatin1Char('/') + peer.account);
            }
        }
        return names;
    };
    // A link that drops leaves its peer in the room beyond every wait here:
    // only a real leave takes the account's peer out in time.
    rooms.setPeerGrace(3 * kStepTimeoutMs);
    const auto graceBack = qScopeGuard([&] { rooms.setPeerGrace(kDevPeerGraceMs); });
    auto accountIn = [&] {
        if (const DevRoom *room = rooms.room(roomNum)) {
            for (const DevPeer &peer : room->peers) {
                if (peer.account == QLatin1String(kDevSeedMobile)) {
                    return true;
                }
            }
        }
        return false;
    };

    QVERIFY(start());
    QVERIFY(signIn());
    const QString home = QStringLiteral("HomePageWidget");
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "ComboboxLineEdit"},
                          {"text", roomNum},
                          {"in", "ComboBox_ConferenceList"}}));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "JoinMeetingBtn"}, {"in", home}}));
    QTRY_VERIFY_WITH_TIMEOUT(accountIn(), kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->windows().contains(QStringLiteral("MeetingWidget")),
                             kStepTimeoutMs);
    const QString accountMeeting
        = m_driver->window(QStringLiteral("MeetingWidget")).value("id").toString();
    QVERIFY(!accountMeeting.isEmpty());
    shot(QStringLiteral("program_logout_01_account_meeting"));

    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "Btn_Name"}, {"in", home}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "LoggedOut_Btn"}}), kStepTimeoutMs);
    shot(QStringLiteral("program_logout_02_user_popup"));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "LoggedOut_Btn"}}));
    // Left as Leave Room leaves it: the server hears of it at once, not
    // after the grace of a link that dropped.
    QTRY_VERIFY2_WITH_TIMEOUT(!accountIn(), qPrintable(peers().join(QLatin1String(", "))),
                              kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->windows().contains(QStringLiteral("MeetingWidget")),
                             kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->windows().contains(QStringLiteral("EntranceContainer")),
                             kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->windows().contains(home), kStepTimeoutMs);
    shot(QStringLiteral("program_logout_03_start_window"));

    const QString page = QStringLiteral("SubLoginWidget");
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_qucik_login"}, {"in", page}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btn_qucik_login"}, {"in", page}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "inputDisplayName"}, {"in", page}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "ComboboxLineEdit"},
                          {"text", roomNum},
                          {"in", "ComboBox_LoginList"}}));
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputDisplayName"},
                          {"text", QStringLiteral("Guest")},
                          {"in", page}}));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnJoin"}, {"in", page}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->windows().count(QStringLiteral("MeetingWidget")), 1,
                              kStepTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(peers(), QStringList{QStringLiteral("Guest/")}, kStepTimeoutMs);
    QVERIFY(m_driver->window(QStringLiteral("MeetingWidget")).value("id").toString()
            != accountMeeting);

    // The panel lists the guest's meeting alone. The toolbar hides while the
    // mouse rests and shows again when it moves over the video: from the
    // title bar onto the video, a real movement wherever the mouse was.
    const QJsonObject participantButton{{"name", "btn_participant"}, {"in", "MeetingWidget"}};
    bool onVideo = false;
    auto toolbarShown = [&] {
        if (m_driver->visible(participantButton)) {
            return true;
        }
        onVideo = !onVideo;
        m_driver->ok({{"cmd", "hover"},
                      {"name", onVideo ? "widget_video_main" : "widgetWorkTitle"},
                      {"in", "MeetingWidget"}});
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(toolbarShown(), kStepTimeoutMs);
    QJsonObject clickParticipants = participantButton;
    clickParticipants.insert("cmd", "click");
    QVERIFY(m_driver->ok(clickParticipants));
    const QJsonObject title{{"name", "label"}, {"in", "ParticipantWidget"}};
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible(title), kStepTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(m_driver->text(title).endsWith(QLatin1String("(1)")),
                              qPrintable(m_driver->text(title)), kStepTimeoutMs);
    QCOMPARE(m_driver->items({{"name", "treeUserWidget"}, {"in", "ParticipantWidget"}}),
             QStringList{QStringLiteral("Guest")});
    QVERIFY(m_driver->visible({{"class", "UserItemWidget"}, {"with", "Guest"}}));
    shot(QStringLiteral("program_logout_04_guest_meeting"));

    stop();
    QCOMPARE(m_program->state(), QProcess::NotRunning);
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
}

std::unique_ptr<RunScript> tst_EntranceProcess::startRunScript(const QString &root, bool driven,
                                                               const QString &ports)
{
    const QString build = root + QStringLiteral("/build");
    QDir().mkpath(build + QStringLiteral("/src"));
    QDir().mkpath(build + QStringLiteral("/devserver"));
    QFile::link(QStringLiteral(TALMIRE_BIN), build + QStringLiteral("/src/talmire"));
    QFile::link(QStringLiteral(TALMIRE_DEVSERVER),
                build + QStringLiteral("/devserver/talmire-devserver"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"home", "data", "config", "cache"}) {
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    }
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("TALMIRE_BUILD_DIR"), build);
    env.insert(QStringLiteral("TALMIRE_RUN_NO_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TALMIRE_RUN_PORT"), ports.section(QLatin1Char(' '), 0, 0));
    env.insert(QStringLiteral("TALMIRE_RUN_WS_PORT"), ports.section(QLatin1Char(' '), 1, 1));
    if (driven) {
        UiDriverClient::prepare(
            &env, QStringLiteral(TALMIRE_DRIVER_DIR),
            QDir(QDir::tempPath()).filePath(QStringLiteral("talmire-run-driver")));
    }
    auto run = std::make_unique<RunScript>();
    run->setProcessEnvironment(env);
    run->setProcessChannelMode(QProcess::MergedChannels);
    run->start(QStringLiteral("setsid"),
               {QStringLiteral("sh"), QStringLiteral(TALMIRE_SOURCE_DIR "/scripts/run")});
    return run;
}

bool tst_EntranceProcess::useDriver(const QString &socket)
{
    m_driverOwner = std::make_unique<UiDriverClient>();
    m_driver = m_driverOwner.get();
    return m_driver->connectTo(socket);
}

void tst_EntranceProcess::shot(const QString &name)
{
    const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        m_driver->grab(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
}

// What a developer gets from scripts/run in a fresh home: both sign-in tabs,
// a sign-in with the seeded account, and that sign-in kept for the next run.
void tst_EntranceProcess::runScriptFreshHome()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString socket = QDir(QDir::tempPath()).filePath(QStringLiteral("talmire-run-driver"));

    std::unique_ptr<RunScript> run = startRunScript(root.path(), true);
    QVERIFY(run->waitForStarted());
    QVERIFY(useDriver(socket));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_normal_login"}}), kStepTimeoutMs);
    QVERIFY(m_driver->visible({{"name", "btn_qucik_login"}}));
    shot(QStringLiteral("run_script_start_window"));
    QVERIFY(signIn());
    m_driver->quit();
    QVERIFY(waitForProcessEnd(*run, kStepTimeoutMs));
    QCOMPARE(run->exitStatus(), QProcess::NormalExit);
    QCOMPARE(run->exitCode(), 0);
    QVERIFY(run->output().contains("run: sign in as"));

    // The next run opens on the home page: the sign-in is kept.
    run = startRunScript(root.path(), true);
    QVERIFY(run->waitForStarted());
    QVERIFY(useDriver(socket));
    QVERIFY(waitForHomePage());
    QVERIFY(!m_driver->windows().contains(QStringLiteral("EntranceContainer")));
    shot(QStringLiteral("run_script_second_run"));
    m_driver->quit();
    QVERIFY(waitForProcessEnd(*run, kStepTimeoutMs));
    QCOMPARE(run->exitCode(), 0);
}

// The server's log holds the SMS codes: a second run while the first one's
// server runs must not empty it.
void tst_EntranceProcess::secondRunKeepsServerLog()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString socket = QDir(QDir::tempPath()).filePath(QStringLiteral("talmire-run-driver"));
    const QString page = QStringLiteral("SubLoginWidget");

    // Free ports that its server takes: ports picked beforehand could be
    // another program's by then.
    std::unique_ptr<RunScript> first = startRunScript(root.path(), true);
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !first->serverPorts().isEmpty() || first->state() == QProcess::NotRunning, kStepTimeoutMs);
    const QString ports = first->serverPorts();
    QVERIFY(!ports.isEmpty());
    QVERIFY(useDriver(socket));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btn_normal_login"}}), kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", page}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btnLoginViaPhoneCode"}, {"in", page}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnLoginViaPhoneCode"}, {"in", page}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->visible({{"name", "btnGetCode"}, {"in", page}}),
                             kStepTimeoutMs);
    QVERIFY(m_driver->ok({{"cmd", "type"},
                          {"name", "inputPhoneNumber"},
                          {"text", QString::fromLatin1(kDevSeedMobile)},
                          {"in", page}}));
    QVERIFY(m_driver->ok({{"cmd", "click"}, {"name", "btnGetCode"}, {"in", page}}));
    const QString logPath = root.filePath(QStringLiteral("build/devserver.log"));
    auto readLog = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString codeLine
        = QStringLiteral("SMS login code for %1").arg(QLatin1String(kDevSeedMobile));
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(codeLine), kStepTimeoutMs);
    const QString before = readLog();

    std::unique_ptr<RunScript> second = startRunScript(root.path(), false, ports);
    QVERIFY(second->waitForFinished(kStepTimeoutMs));
    QVERIFY(readLog().startsWith(before));
    // The ports are taken: the second server cannot start, and says so.
    QVERIFY(second->exitCode() != 0);
    QVERIFY(second->output().contains("still running"));
    QCOMPARE(QDir(root.filePath(QStringLiteral("build")))
                 .entryList({QStringLiteral("devserver-*.log")}, QDir::Files),
             QStringList());

    m_driver->quit();
    QVERIFY(waitForProcessEnd(*first, kStepTimeoutMs));
    QCOMPARE(first->exitCode(), 0);
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    tst_EntranceProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entranceprocess.moc"
