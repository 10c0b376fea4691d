// Two real clients on one display against the development server, both in the
// seeded room with the local engine: each meeting window shows the other's
// test-pattern video, and the second client's leave takes its view out of the
// first window.
//
// The clients stand for two machines: each has its own home, data and
// temporary folder (so neither sees the other as a running instance). The
// local engine's channel hub is reached through a socket in the temporary
// folder; the second client gets a link to the first one's, which stands for
// the network between them.

#include "base/paths.h"
#include "devserverfixture.h"
#include "screenshot.h"

#include "platform/rtc/testpattern.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

#include <memory>

#include <xcb/xcb.h>

namespace {

constexpr int kStartMs = 30000;
constexpr int kVideoMs = 10000;
// Enough pixels of the other's colour to be a picture, not a stray edge.
constexpr int kPicturePixels = 2000;
// Left over from a removed view: at most a few anti-aliased pixels.
constexpr int kNoPicturePixels = 50;
constexpr int kChromaTolerance = 8;
// The floating toolbar along the bottom has blue icons of its own; only the
// video area above it is looked at.
constexpr int kToolbarStrip = 60;

struct Chroma
{
    int u = 128;
    int v = 128;
};

// The colour difference of a pixel, as the engine's I420 to RGB conversion
// (BT.601, limited range) would have produced it.
Chroma chromaOf(QRgb pixel)
{
    const double r = qRed(pixel);
    const double g = qGreen(pixel);
    const double b = qBlue(pixel);
    Chroma c;
    c.u = qRound(-0.148 * r - 0.291 * g + 0.439 * b + 128.0);
    c.v = qRound(0.439 * r - 0.368 * g - 0.071 * b + 128.0);
    return c;
}

int pixelsOfUid(const QImage &image, uint32_t uid)
{
    const int u = TestPattern::chromaU(uid);
    const int v = TestPattern::chromaV(uid);
    int count = 0;
    for (int y = 0; y < image.height() - kToolbarStrip; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const Chroma c = chromaOf(line[x]);
            if (qAbs(c.u - u) <= kChromaTolerance && qAbs(c.v - v) <= kChromaTolerance) {
                ++count;
            }
        }
    }
    return count;
}

// One client program with a machine of its own.
class ClientProgram
{
public:
    ClientProgram(const QString &name, int language)
        : m_name(name)
        // Short: the engine's hub socket lives in it, and socket paths are short.
        , m_dir(QDir::tempPath() + QStringLiteral("/c-XXXXXX"))
    {
        for (const char *sub : {"home", "config", "data", "cache", "runtime", "tmp"}) {
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        }
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
        const QString app = path("data") + QStringLiteral("/talmire/talmire");
        QDir().mkpath(app + QStringLiteral("/alluser"));
        QSettings user(app + QStringLiteral("/alluser/ZadeUserConfig.ini"), QSettings::IniFormat);
        user.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), uint(language));
        user.sync();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    }

    QString path(const char *sub) const
    {
        return m_dir.path() + QLatin1Char('/') + QLatin1String(sub);
    }
    QString settingsFile() const
    {
        return path("data") + QStringLiteral("/talmire/talmire/configs/client_config.ini");
    }

    void writeSettings(const ClientSettings &settings) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("/server/api"), settings.apiBase);
        file.setValue(QStringLiteral("/server/ws"), settings.wsBase);
        file.setValue(QStringLiteral("/server/caFile"), settings.caFile);
        file.setValue(QStringLiteral("/app/key"), settings.appKey);
        file.setValue(QStringLiteral("/app/secret"), settings.appSecret);
        file.sync();
    }

    void start(const QString &room)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        env.insert(QStringLiteral("TALMIRE_TEST_QUICK_JOIN"), room + QLatin1Char(':') + m_name);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TALMIRE_BIN), QStringList());
    }

    // What the client's log says once it is in the meeting.
    bool inMeeting()
    {
        static const QRegularExpression window(QStringLiteral("MeetingWidget: window (\\d+)"));
        static const QRegularExpression join(
            QStringLiteral("QAgoraSDKSignal::join \"[^\"]*\" (\\d+)"));
        const QRegularExpressionMatch w = window.match(m_output);
        const QRegularExpressionMatch j = join.match(m_output);
        if (!w.hasMatch() || !j.hasMatch()
            || !m_output.contains(QStringLiteral("login room sucess"))) {
            return false;
        }
        m_window = w.captured(1).toULongLong();
        m_uid = j.captured(1).toUInt();
        return true;
    }

    // Brings the meeting window to the top, with the mouse on it (so its
    // floating bars show), and reads the screen where it stands.
    QImage look()
    {
        xcb_connection_t *connection = QX11Info::connection();
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, xcb_window_t(m_window), XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_flush(connection);
        const QRect frame = geometry();
        QCursor::setPos(QGuiApplication::primaryScreen(), frame.center());
        QCursor::setPos(QGuiApplication::primaryScreen(), frame.center() + QPoint(1, 1));
        QTest::qWait(300);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Where the window stands on the screen, as the X server has it.
    QRect geometry() const
    {
        xcb_connection_t *connection = QX11Info::connection();
        const xcb_window_t window = xcb_window_t(m_window);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> size(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
            &free);
        if (!size) {
            return QRect();
        }
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
            xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, size->root, 0, 0),
                nullptr),
            &free);
        if (!origin) {
            return QRect();
        }
        return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
    }

    void leave()
    {
        m_process.write("leave\n");
        m_process.waitForBytesWritten();
    }

    QProcess &process() { return m_process; }
    QString output() const { return m_output; }
    uint32_t uid() const { return m_uid; }

private:
    QString m_name;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    quint64 m_window = 0;
    uint32_t m_uid = 0;
};

} // namespace

class tst_MeetingWidgetClients : public QObject
{
    Q_OBJECT

private slots:
    void eachSeesTheOtherAndTheLeaveIsSeen();
};

void tst_MeetingWidgetClients::eachSeesTheOtherAndTheLeaveIsSeen()
{
    DevServerFixture fixture(DevServerFixture::Mode::Tls);
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    const ClientSettings settings = fixture.clientSettings();

    ClientProgram alice(QStringLiteral("Alice"), 1);
    ClientProgram bob(QStringLiteral("Bob"), 0);
    alice.writeSettings(settings);
    bob.writeSettings(settings);

    alice.start(QStringLiteral("1234"));
    QVERIFY(alice.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(alice.inMeeting(), qPrintable(alice.output().right(6000)), kStartMs);

    // The first client hosts the channel's hub; the second reaches it.
    QStringList hubs;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(hubs = QDir(alice.path("tmp"))
                     .entryList({QStringLiteral("talmire-rtc-*")}, QDir::System | QDir::Files))
             .filter(QRegularExpression(QStringLiteral("^[^.]*$")))
             .isEmpty(),
        kStartMs);
    for (const QString &hub : hubs.filter(QRegularExpression(QStringLiteral("^[^.]*$")))) {
        QVERIFY(QFile::link(alice.path("tmp") + QLatin1Char('/') + hub,
                            bob.path("tmp") + QLatin1Char('/') + hub));
    }

    bob.start(QStringLiteral("1234"));
    QVERIFY(bob.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(bob.inMeeting(), qPrintable(bob.output().right(6000)), kStartMs);
    QVERIFY(alice.uid() != bob.uid());

    // The two test patterns are told apart by their colour.
    QVERIFY(qAbs(TestPattern::chromaU(alice.uid()) - TestPattern::chromaU(bob.uid()))
                + qAbs(TestPattern::chromaV(alice.uid()) - TestPattern::chromaV(bob.uid()))
            > 4 * kChromaTolerance);

    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOfUid(shot = bob.look(), alice.uid()) > kPicturePixels,
                             kVideoMs);
    QVERIFY(pixelsOfUid(shot, bob.uid()) > kPicturePixels);
    if (!qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        shot.save(QDir(qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR"))
                      .filePath(QStringLiteral("meeting_two_clients_zh.png")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOfUid(shot = alice.look(), bob.uid()) > kPicturePixels,
                             kVideoMs);
    QVERIFY(pixelsOfUid(shot, alice.uid()) > kPicturePixels);
    if (!qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        shot.save(QDir(qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR"))
                      .filePath(QStringLiteral("meeting_two_clients_en.png")));
    }

    // Bob leaves: his program ends, and his picture goes from Alice's window.
    bob.leave();
    QTRY_VERIFY2_WITH_TIMEOUT(bob.process().state() == QProcess::NotRunning,
                              qPrintable(bob.output().right(6000)), kVideoMs);
    QCOMPARE(bob.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(bob.process().exitCode(), 0);
    QVERIFY(bob.output().contains(QStringLiteral("MeetingWidget: the meeting window closes")));
    QTRY_VERIFY2_WITH_TIMEOUT(
        alice.output().contains(
            QStringLiteral("VideoContainer::removeRenderView \"s-windows-video-%1\"")
                .arg(bob.uid())),
        qPrintable(alice.output().right(6000)), kVideoMs);
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOfUid(shot = alice.look(), bob.uid()) < kNoPicturePixels,
                             kVideoMs);
    QVERIFY(pixelsOfUid(shot, alice.uid()) > kPicturePixels);

    alice.leave();
    QTRY_VERIFY2_WITH_TIMEOUT(alice.process().state() == QProcess::NotRunning,
                              qPrintable(alice.output().right(6000)), kVideoMs);
    QCOMPARE(alice.process().exitCode(), 0);
}

QTEST_MAIN(tst_MeetingWidgetClients)

#include "tst_meetingwidgetclients.moc"
