// The whole meeting on one display: the development server and three real
// client programs, driven through their own windows by the test driver that
// Qt's testability hook loads into each of them (tests/entrance/uidriver.cpp).
//
// Alice signs in with the seeded account and joins the seeded room from her
// home page, first, so she is its host; in the meeting she carries the
// account's name. Bob and Carol quick-join it. Everyone sees the others' test
// pattern; Carol chats to everyone and privately to Alice; Alice mutes Bob and
// asks Carol, whose camera is off, to turn it on, which Carol accepts; Bob
// shares his screen through the helper program and stops; Alice ends the
// meeting for everybody: she is back on her home page, Bob and Carol on their
// start windows. Afterwards no log holds the password or a token, no program left a
// crash dump, and no process of the run is left.
//
// Each client stands for a machine of its own (home, data and runtime
// folders); their temporary folders are one, where the local engine's channel
// hub lives, which stands for the network between them. Screenshots of every
// step go to TALMIRE_SCREENSHOT_DIR, by default the build folder's e2e/.

#include "base/paths.h"
#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "processscan.h"
#include "testcert.h"
#include "testslowdown.h"
#include "uidriverclient.h"

#include "platform/rtc/testpattern.h"

#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>
#include <xcb/xcb.h>

namespace {

constexpr int kStepMs = TestSlowdown::scaled(30000);
constexpr int kVideoMs = TestSlowdown::scaled(15000);
constexpr int kPicturePixels = 2000;
constexpr int kChromaTolerance = 8;
// The floating toolbar along the bottom has blue icons of its own.
constexpr int kToolbarStrip = 60;
constexpr int kProcessEndMs = TestSlowdown::scaled(15000);
// Brighter than the window's dark background and the empty black views.
constexpr int kBrightGrey = 100;

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);

int pixelsOfUid(const QImage &image, uint32_t uid)
{
    const int u = TestPattern::chromaU(uid);
    const int v = TestPattern::chromaV(uid);
    int count = 0;
    for (int y = 0; y < image.height() - kToolbarStrip; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double r = qRed(line[x]);
            const double g = qGreen(line[x]);
            const double b = qBlue(line[x]);
            // BT.601 limited range, as the engine's I420 to RGB conversion.
            const int cu = qRound(-0.148 * r - 0.291 * g + 0.439 * b + 128.0);
            const int cv = qRound(0.439 * r - 0.368 * g - 0.071 * b + 128.0);
            if (qAbs(cu - u) <= kChromaTolerance && qAbs(cv - v) <= kChromaTolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Bright pixels in the left part of the window, where the share layout puts
// the shared screen (the participants' views line up on the right).
int sharePicturePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height() - kToolbarStrip; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width() / 2; ++x) {
            if (qGray(line[x]) > kBrightGrey) {
                ++count;
            }
        }
    }
    return count;
}

QString screenshotDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")
                            ? QStringLiteral(TALMIRE_E2E_SHOT_DIR)
                            : qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    return dir;
}

// One client program on a machine of its own.
class Participant
{
public:
    Participant(const QString &name, const QString &root, const QString &network)
        : m_name(name)
        , m_network(network)
        // Short: socket paths live in it.
        , m_dir(root + QStringLiteral("/p-XXXXXX"))
    {
        for (const char *sub : {"home", "config", "data", "cache", "runtime"}) {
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

    QString name() const { return m_name; }
    QString path(const char *sub) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    QString appData() const { return path("data") + QStringLiteral("/talmire/talmire"); }
    QString settingsFile() const
    {
        return appData() + QStringLiteral("/configs/client_config.ini");
    }
    QString logFolder() const { return appData() + QStringLiteral("/alluser/log"); }
    QString dumpFolder() const { return path("data") + QStringLiteral("/talmire/CrashReporter"); }

    bool start(const QString &serverSettings)
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile::remove(settingsFile());
        if (!QFile::copy(serverSettings, settingsFile())) {
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("TMPDIR"), m_network);
        UiDriverClient::prepare(&env, QStringLiteral(TALMIRE_DRIVER_DIR), path("ui"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TALMIRE_BIN), QStringList());
        return m_process.waitForStarted() && m_driver.connectTo(path("ui"), kStepMs);
    }

    // From the start window's quick-join page into the room.
    bool quickJoin()
    {
        const QString page = QStringLiteral("SubLoginWidget");
        // Which part failed, for the test's message.
        const auto done = [this](const char *what, bool ok) {
            if (!ok) {
                m_failed = QString::fromLatin1(what);
            }
            return ok;
        };
        return done("quick-join tab shown", waitFor([&] {
                        return m_driver.visible({{"name", "btn_qucik_login"}});
                    }))
               && done("quick-join tab clicked",
                       m_driver.ok({{"cmd", "click"}, {"name", "btn_qucik_login"}, {"in", page}}))
               && done("quick-join page shown", waitFor([&] {
                           return m_driver.visible({{"name", "inputDisplayName"}});
                       }))
               && done("room typed", m_driver.ok({{"cmd", "type"},
                                                  {"name", "ComboboxLineEdit"},
                                                  {"text", kRoom},
                                                  {"in", page}}))
               && done("name typed", m_driver.ok({{"cmd", "type"},
                                                  {"name", "inputDisplayName"},
                                                  {"text", m_name},
                                                  {"in", page}}))
               && done("camera and microphone on", cameraAndMicrophoneOn(page))
               && done("join clicked",
                       m_driver.ok({{"cmd", "click"}, {"name", "btnJoin"}, {"in", page}}));
    }
    // The part of a step that failed, and the program's last output.
    QString failure() const { return m_failed + QLatin1Char('\n') + tail(); }

    // Clears the boxes that would join with the camera or microphone off.
    bool cameraAndMicrophoneOn(const QString &page)
    {
        for (const char *box : {"checkBoxMuteCamera", "checkBoxMuteMic"}) {
            const QJsonObject which{{"name", box}, {"in", page}};
            const auto checked = [&] { return m_driver.checked(which); };
            if (checked()) {
                QJsonObject click = which;
                click.insert("cmd", "click");
                if (!m_driver.ok(click) || !waitFor([&] { return !checked(); })) {
                    return false;
                }
            }
        }
        return true;
    }

    // Once the meeting window is up and the engine joined the channel.
    bool inMeeting()
    {
        static const QRegularExpression join(
            QStringLiteral("QAgoraSDKSignal::join \"[^\"]*\" (\\d+)"));
        const QRegularExpressionMatch j = join.match(m_output);
        if (!j.hasMatch() || !m_driver.windows().contains(QStringLiteral("MeetingWidget"))) {
            return false;
        }
        m_uid = j.captured(1).toUInt();
        return true;
    }

    // The meeting window raised, the mouse on it (its floating bars show).
    QRect meetingWindow(bool moveMouse = true)
    {
        const QJsonObject window = m_driver.window(QStringLiteral("MeetingWidget"));
        if (!window.value("ok").toBool()) {
            return QRect();
        }
        xcb_connection_t *connection = QX11Info::connection();
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, xcb_window_t(window.value("id").toString().toULongLong()),
                             XCB_CONFIG_WINDOW_STACK_MODE, &above);
        QRect frame(window.value("x").toInt(), window.value("y").toInt(), window.value("w").toInt(),
                    window.value("h").toInt());
        // A window that grew past the screen's edge (a side panel docked) is
        // moved back onto it, as a window manager would keep it.
        const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
        if (!screenArea.contains(frame)) {
            const QPoint inside(
                qBound(0, frame.x(), qMax(0, screenArea.width() - frame.width())),
                qBound(0, frame.y(), qMax(0, screenArea.height() - frame.height())));
            const uint32_t position[] = {uint32_t(inside.x()), uint32_t(inside.y())};
            xcb_configure_window(connection,
                                 xcb_window_t(window.value("id").toString().toULongLong()),
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
            xcb_flush(connection);
            waitFor([&] {
                const QJsonObject now = m_driver.window(QStringLiteral("MeetingWidget"));
                return QPoint(now.value("x").toInt(), now.value("y").toInt()) == inside;
            });
            frame.moveTopLeft(inside);
        }
        xcb_flush(connection);
        if (moveMouse) {
            // From elsewhere in the window to its centre: a real movement, so
            // the floating bars come back even where the mouse already was.
            QScreen *screen = QGuiApplication::primaryScreen();
            QCursor::setPos(screen,
                            frame.topLeft() + QPoint(frame.width() / 4, frame.height() / 3));
            QTest::qWait(50);
            QCursor::setPos(screen, frame.center());
            QTest::qWait(50);
            QCursor::setPos(screen, frame.center() + QPoint(1, 1));
        }
        QTest::qWait(300);
        return frame;
    }

    // A meeting joined from the home page opens maximized. No window manager
    // runs on the test's display, so the test does what one would: it gives
    // the window the screen's available area.
    bool maximizeMeetingWindow()
    {
        const QJsonObject window = m_driver.window(QStringLiteral("MeetingWidget"));
        if (!window.value("ok").toBool()) {
            return false;
        }
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const uint32_t geometry[] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()),
                                     uint32_t(area.height())};
        xcb_connection_t *connection = QX11Info::connection();
        xcb_configure_window(connection, xcb_window_t(window.value("id").toString().toULongLong()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
        xcb_flush(connection);
        return waitFor([&] {
            const QJsonObject now = m_driver.window(QStringLiteral("MeetingWidget"));
            return now.value("w").toInt() == area.width()
                   && now.value("h").toInt() == area.height();
        });
    }

    QImage look()
    {
        const QRect frame = meetingWindow();
        if (frame.isEmpty()) {
            return QImage();
        }
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Clicks a toolbar button of the meeting window (the bar shows on a move).
    bool toolbar(const char *button)
    {
        const auto shown = [&] {
            if (m_driver.visible({{"name", button}})) {
                return true;
            }
            meetingWindow();
            return false;
        };
        meetingWindow();
        if (!waitFor(shown)) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(screenshotDir())
                    .filePath(QStringLiteral("e2e_failed_toolbar_%1.png").arg(m_name)));
            qWarning() << m_name << "windows:" << m_driver.windows();
            return false;
        }
        return m_driver.ok({{"cmd", "click"}, {"name", button}});
    }

    // Hovers the widget until what it shows under the mouse is there. A
    // pointer movement of the test's (see meetingWindow) that the program
    // handles only after the hover takes the hover away again.
    bool hoverUntil(const QJsonObject &what, const QJsonObject &shown)
    {
        QJsonObject hover = what;
        hover.insert("cmd", "hover");
        return waitFor([&] {
            if (m_driver.visible(shown)) {
                return true;
            }
            m_driver.ok(hover);
            return false;
        });
    }

    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kStepMs)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    bool waitForWindow(const QString &className)
    {
        return waitFor([&] { return m_driver.windows().contains(className); });
    }
    bool waitForOutput(const QString &text, int timeoutMs = kStepMs)
    {
        return waitFor([&] { return m_output.contains(text); }, timeoutMs);
    }

    // Ends the program through its driver and waits.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return true;
        }
        m_driver.quit();
        return waitFor([&] { return m_process.state() == QProcess::NotRunning; }, kProcessEndMs);
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Everything the program logged: its output and its log files.
    QString logs() const
    {
        QString text = m_output;
        QDirIterator it(logFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }
    QStringList dumps() const
    {
        QStringList found;
        QDirIterator it(dumpFolder(), {QStringLiteral("*.dmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
        return found;
    }

    UiDriverClient &driver() { return m_driver; }
    QProcess &process() { return m_process; }
    QString output() const { return m_output; }
    QString tail() const { return m_output.right(4000); }
    uint32_t uid() const { return m_uid; }

private:
    QString m_name;
    QString m_network;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    UiDriverClient m_driver;
    uint32_t m_uid = 0;
    QString m_failed;
};

// Processes whose home is a folder of this run (the clients and the helper
// programs they started).
QList<qint64> processesOfRun(const QString &root)
{
    return ProcessScan::processesWith({QByteArrayLiteral("HOME=") + root.toUtf8()});
}

} // namespace

class tst_E2eMeeting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void wholeMeeting();

private:
    void shot(const QString &name, const QImage &image);
    void shotOf(Participant &who, const QString &name);
    bool startServer();

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/e2e-XXXXXX")};
    QString m_network;
    QProcess m_server;
    QString m_serverOutput;
    QString m_serverSettings;
    std::unique_ptr<Participant> m_alice;
    std::unique_ptr<Participant> m_bob;
    std::unique_ptr<Participant> m_carol;
    QElapsedTimer m_clock;
};

void tst_E2eMeeting::initTestCase()
{
    m_clock.start();
    QVERIFY(m_root.isValid());
    m_network = m_root.path() + QStringLiteral("/net");
    QVERIFY(QDir().mkpath(m_network));
    QVERIFY2(startServer(), qPrintable(m_serverOutput));
}

bool tst_E2eMeeting::startServer()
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
    return m_server.waitForStarted()
           && QTest::qWaitFor(
               [this] { return m_serverOutput.contains(QStringLiteral("talmire-devserver:")); },
               kStepMs);
}

void tst_E2eMeeting::cleanupTestCase()
{
    for (Participant *who : {m_alice.get(), m_bob.get(), m_carol.get()}) {
        if (who) {
            who->kill();
        }
    }
    // After a failure half-way: a helper program left by a killed client.
    for (const qint64 pid : processesOfRun(m_root.path())) {
        ::kill(pid_t(pid), SIGKILL);
    }
    m_server.terminate();
    if (!m_server.waitForFinished(kProcessEndMs)) {
        m_server.kill();
        m_server.waitForFinished();
    }
    qInfo("e2e: the run took %lld ms", m_clock.elapsed());
}

// After a failure, every program's whole output goes next to the screenshots.
void tst_E2eMeeting::cleanup()
{
    if (!QTest::currentTestFailed()) {
        return;
    }
    for (Participant *who : {m_alice.get(), m_bob.get(), m_carol.get()}) {
        if (!who) {
            continue;
        }
        QFile log(QDir(screenshotDir())
                      .filePath(QStringLiteral("e2e_failed_%1.log").arg(who->name().toLower())));
        if (log.open(QIODevice::WriteOnly)) {
            log.write(who->output().toUtf8());
        }
    }
}

void tst_E2eMeeting::shot(const QString &name, const QImage &image)
{
    QVERIFY(image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png"))));
}

void tst_E2eMeeting::shotOf(Participant &who, const QString &name)
{
    shot(name, who.look());
}

void tst_E2eMeeting::wholeMeeting()
{
    m_alice = std::make_unique<Participant>(QStringLiteral("Alice"), m_root.path(), m_network);
    m_bob = std::make_unique<Participant>(QStringLiteral("Bob"), m_root.path(), m_network);
    m_carol = std::make_unique<Participant>(QStringLiteral("Carol"), m_root.path(), m_network);
    Participant &alice = *m_alice;
    Participant &bob = *m_bob;
    Participant &carol = *m_carol;
    const QString login = QStringLiteral("SubLoginWidget");
    // When each step began: a failure's log shows which step was slow.
    const auto reached
        = [this](int step) { qInfo("e2e: step %d after %lld ms", step, m_clock.elapsed()); };

    reached(1);
    // 1. Alice signs in with the seeded account and reaches the home page.
    QVERIFY2(alice.start(m_serverSettings), qPrintable(alice.tail()));
    UiDriverClient &a = alice.driver();
    QVERIFY2(alice.waitFor([&] {
        return a.visible({{"name", "btn_normal_login"}});
    }),
             qPrintable(alice.tail()));
    QVERIFY(a.ok({{"cmd", "click"}, {"name", "btn_normal_login"}, {"in", login}}));
    QVERIFY(alice.waitFor([&] { return a.visible({{"name", "inputPhoneNumber"}}); }));
    QVERIFY(a.ok({{"cmd", "type"},
                  {"name", "inputPhoneNumber"},
                  {"text", QString::fromLatin1(kDevSeedMobile)},
                  {"in", login}}));
    QVERIFY(a.ok({{"cmd", "type"},
                  {"name", "inputPassword"},
                  {"text", QString::fromLatin1(kDevSeedPassword)},
                  {"in", login}}));
    QVERIFY(a.ok({{"cmd", "click"}, {"name", "btnLogin"}, {"in", login}}));
    QVERIFY2(alice.waitForWindow(QStringLiteral("HomePageWidget")), qPrintable(alice.tail()));
    QVERIFY(alice.waitFor([&] {
        return a.visible({{"name", "Btn_Name"}, {"with", kDevSeedName}});
    }));
    const QString token
        = QSettings(alice.settingsFile(), QSettings::IniFormat).value("/auth/token").toString();
    QVERIFY(!token.isEmpty());
    {
        const QRect frame = a.windowRect(QStringLiteral("HomePageWidget"));
        shot(QStringLiteral("e2e_01_alice_signed_in"),
             QGuiApplication::primaryScreen()
                 ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                 .toImage());
    }

    reached(2);
    // 2. She joins the room from the home page, first: the room's host. Bob
    //    and Carol quick-join it.
    const QString home = QStringLiteral("HomePageWidget");
    QVERIFY(a.ok({{"cmd", "type"}, {"name", "ComboboxLineEdit"}, {"text", kRoom}, {"in", home}}));
    QVERIFY(a.ok({{"cmd", "click"}, {"name", "JoinMeetingBtn"}, {"in", home}}));
    QVERIFY2(alice.waitFor([&] { return alice.inMeeting(); }), qPrintable(alice.tail()));
    QVERIFY(alice.maximizeMeetingWindow());
    QVERIFY2(bob.start(m_serverSettings), qPrintable(bob.tail()));
    QVERIFY2(carol.start(m_serverSettings), qPrintable(carol.tail()));
    QVERIFY2(bob.quickJoin(), qPrintable(bob.failure()));
    QVERIFY2(carol.quickJoin(), qPrintable(carol.failure()));
    QVERIFY2(bob.waitFor([&] { return bob.inMeeting(); }), qPrintable(bob.tail()));
    QVERIFY2(carol.waitFor([&] { return carol.inMeeting(); }), qPrintable(carol.tail()));
    UiDriverClient &b = bob.driver();
    UiDriverClient &c = carol.driver();
    const QList<Participant *> everyone{&alice, &bob, &carol};
    for (Participant *one : everyone) {
        for (Participant *other : everyone) {
            if (one != other) {
                QVERIFY(qAbs(TestPattern::chromaU(one->uid()) - TestPattern::chromaU(other->uid()))
                            + qAbs(TestPattern::chromaV(one->uid())
                                   - TestPattern::chromaV(other->uid()))
                        > 4 * kChromaTolerance);
            }
        }
    }

    reached(3);
    // 3. Everyone sees the others' test pattern.
    for (Participant *one : everyone) {
        for (Participant *other : everyone) {
            if (one == other) {
                continue;
            }
            QImage image;
            const bool seen = one->waitFor(
                [&] { return pixelsOfUid(image = one->look(), other->uid()) > kPicturePixels; },
                kVideoMs);
            if (!seen) {
                shot(QStringLiteral("e2e_failed_") + one->name().toLower(), image);
            }
            QVERIFY2(seen, qPrintable(one->name() + QStringLiteral(" does not see ") + other->name()
                                      + QLatin1Char('\n') + one->tail()));
        }
        shot(QStringLiteral("e2e_02_video_") + one->name().toLower(), one->look());
    }

    reached(4);
    // 4. Carol writes to everybody, then to Alice alone.
    QVERIFY(carol.toolbar("btn_chat"));
    QVERIFY(carol.waitFor([&] { return c.visible({{"name", "textEdit_chat"}}); }));
    QVERIFY(c.ok({{"cmd", "select"}, {"name", "comboBox_peerList"}, {"text", "All users"}}));
    QVERIFY(c.ok({{"cmd", "type"}, {"name", "textEdit_chat"}, {"text", "Hello everyone"}}));
    QVERIFY(c.ok({{"cmd", "key"}, {"name", "textEdit_chat"}, {"key", "Return"}}));
    // Alice joined under her account's name.
    QVERIFY(c.ok({{"cmd", "select"},
                  {"name", "comboBox_peerList"},
                  {"text", QString::fromLatin1(kDevSeedName)}}));
    QVERIFY(c.ok({{"cmd", "type"}, {"name", "textEdit_chat"}, {"text", "Only for Alice"}}));
    QVERIFY(c.ok({{"cmd", "key"}, {"name", "textEdit_chat"}, {"key", "Return"}}));
    const QJsonObject chatList{{"name", "interactiveWidget"}, {"in", "ChatMessageWidget"}};
    QVERIFY(carol.waitFor([&] { return c.items(chatList).join('\n').contains("Only for Alice"); }));
    shotOf(carol, QStringLiteral("e2e_03_chat_carol"));
    QVERIFY(alice.toolbar("btn_chat"));
    QVERIFY(bob.toolbar("btn_chat"));
    QVERIFY2(alice.waitFor([&] {
        const QString texts = a.items(chatList).join('\n');
        return texts.contains("Hello everyone") && texts.contains("Only for Alice");
    }),
             qPrintable(a.items(chatList).join('\n')));
    QVERIFY(bob.waitFor([&] { return b.items(chatList).join('\n').contains("Hello everyone"); }));
    shotOf(alice, QStringLiteral("e2e_03_chat_alice"));
    QVERIFY2(!b.items(chatList).join('\n').contains("Only for Alice"),
             qPrintable(b.items(chatList).join('\n')));
    for (Participant *one : everyone) {
        one->driver().ok({{"cmd", "click"}, {"name", "close_btn_chatMessage"}});
    }

    reached(5);
    // 5. Alice mutes Bob from the participant list.
    QVERIFY(alice.toolbar("btn_participant"));
    const QJsonObject bobRow{{"class", "UserItemWidget"}, {"with", "Bob"}};
    QVERIFY(alice.waitFor([&] { return a.visible(bobRow); }));
    QVERIFY(alice.hoverUntil(
        bobRow, {{"class", "QPushButton"}, {"with", "Mute"}, {"in", "UserItemWidget"}}));
    // Bob's engine is told to stop sending his sound (its log holds every call).
    const QString muted = QStringLiteral("muteLocalAudioStream(true)");
    const int mutesBefore = bob.logs().count(muted);
    QVERIFY(a.ok(
        {{"cmd", "click"}, {"class", "QPushButton"}, {"with", "Mute"}, {"in", "UserItemWidget"}}));
    QVERIFY2(bob.waitFor([&] { return bob.logs().count(muted) > mutesBefore; }),
             qPrintable(bob.tail()));
    shotOf(alice, QStringLiteral("e2e_04_alice_muted_bob"));

    reached(6);
    // 6. Carol turns her camera off; Alice asks her to turn it on, and she accepts.
    QVERIFY(carol.toolbar("btn_video_setting"));
    {
        QImage image;
        QVERIFY(alice.waitFor(
            [&] { return pixelsOfUid(image = alice.look(), carol.uid()) < kPicturePixels / 4; },
            kVideoMs));
    }
    // The buttons are found by their text alone: Bob's row must have lost its
    // hover buttons (the mouse went on to the meeting window) before Carol's
    // row is hovered, or its "More" would be the one clicked.
    const QJsonObject moreButton{
        {"class", "QPushButton"}, {"with", "More"}, {"in", "UserItemWidget"}};
    QVERIFY(alice.waitFor([&] {
        if (!a.visible(moreButton)) {
            return true;
        }
        alice.meetingWindow();
        return false;
    }));
    QVERIFY(alice.hoverUntil({{"class", "UserItemWidget"}, {"with", "Carol"}}, moreButton));
    QJsonObject clickMore = moreButton;
    clickMore.insert("cmd", "click");
    QVERIFY(a.ok(clickMore));
    QVERIFY(alice.waitFor([&] { return a.ok({{"cmd", "menu"}, {"text", "Ask for camera"}}); }));
    QVERIFY2(carol.waitFor([&] {
        return c.visible({{"name", "btnAccept"}});
    }),
             qPrintable(carol.tail()));
    shot(QStringLiteral("e2e_05_carol_camera_request"),
         QGuiApplication::primaryScreen()->grabWindow(0).toImage());
    QVERIFY(c.ok({{"cmd", "click"}, {"name", "btnAccept"}}));
    {
        QImage image;
        QVERIFY(alice.waitFor(
            [&] { return pixelsOfUid(image = alice.look(), carol.uid()) > kPicturePixels; },
            kVideoMs));
        shot(QStringLiteral("e2e_05_alice_sees_carol_again"), image);
    }

    reached(7);
    // 7. Bob shares his screen through the helper program; Alice and Carol
    //    see the share layout. Then he stops.
    QVERIFY(bob.toolbar("btn_share_screen"));
    QVERIFY2(bob.waitFor([&] {
        return b.visible({{"name", "btn_start_share"}});
    }),
             qPrintable(bob.tail()));
    QVERIFY(b.ok({{"cmd", "click"}, {"name", "btn_start_share"}}));
    const QString shareView = QStringLiteral("screenshare");
    QVERIFY2(alice.waitForOutput(QStringLiteral("VideoContainer::appendRenderView \"s-windows-")
                                 + shareView),
             qPrintable(alice.tail()));
    QVERIFY2(carol.waitForOutput(QStringLiteral("VideoContainer::appendRenderView \"s-windows-")
                                 + shareView),
             qPrintable(carol.tail()));
    for (Participant *viewer : {&alice, &carol}) {
        QImage image;
        QVERIFY2(viewer->waitFor(
                     [&] { return sharePicturePixels(image = viewer->look()) > kPicturePixels; },
                     kVideoMs),
                 qPrintable(viewer->name()));
        shot(QStringLiteral("e2e_06_share_") + viewer->name().toLower(), image);
    }
    QVERIFY2(bob.waitFor([&] {
        return b.visible({{"name", "btn_stop_share"}});
    }),
             qPrintable(bob.tail()));
    QVERIFY(b.ok({{"cmd", "click"}, {"name", "btn_stop_share"}}));
    QVERIFY2(alice.waitForOutput(QStringLiteral("VideoContainer::removeRenderView \"s-windows-")
                                 + shareView),
             qPrintable(alice.tail()));

    reached(8);
    // 8. Alice ends the meeting for everybody: she is back on her home page,
    //    Bob and Carol on their start windows.
    QVERIFY(alice.toolbar("btn_quit_meeting"));
    QVERIFY(alice.waitFor([&] { return a.ok({{"cmd", "menu"}, {"text", "Close Meeting"}}); }));
    for (Participant *one : everyone) {
        const QString landing = one == &alice ? home : QStringLiteral("EntranceContainer");
        const QString other = one == &alice ? QStringLiteral("EntranceContainer") : home;
        QVERIFY2(one->waitFor([&] {
            const QStringList windows = one->driver().windows();
            return windows.contains(landing) && !windows.contains(other)
                   && !windows.contains(QStringLiteral("MeetingWidget"));
        }),
                 qPrintable(one->name() + QLatin1Char(' ') + one->driver().windows().join(',')
                            + QLatin1Char('\n') + one->tail()));
    }
    shot(QStringLiteral("e2e_07_after_end"),
         QGuiApplication::primaryScreen()->grabWindow(0).toImage());

    reached(9);
    // 9. Nothing is lost on the way.
    for (Participant *one : everyone) {
        QVERIFY2(one->stop(), qPrintable(one->name()));
        QCOMPARE(one->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(one->process().exitCode(), 0);
        const QString logs = one->logs();
        QVERIFY(!logs.contains(QString::fromLatin1(kDevSeedPassword)));
        QVERIFY(!logs.contains(token));
        QVERIFY2(one->dumps().isEmpty(), qPrintable(one->dumps().join(',')));
    }
    QVERIFY(!m_serverOutput.contains(QString::fromLatin1(kDevSeedPassword)));
    QVERIFY(!m_serverOutput.contains(token));
    QVERIFY(
        QTest::qWaitFor([this] { return processesOfRun(m_root.path()).isEmpty(); }, kProcessEndMs));
}

QTEST_MAIN(tst_E2eMeeting)

#include "tst_e2emeeting.moc"
