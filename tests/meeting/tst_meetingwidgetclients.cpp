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
#include "clientprogram.h"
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

    alice.start(QStringLiteral(TALMIRE_BIN), QStringLiteral("1234"));
    QVERIFY(alice.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(alice.inMeeting(), qPrintable(alice.output().right(6000)), kStartMs);

    // The first client hosts the channel's hub; the second reaches it.
    QTRY_VERIFY_WITH_TIMEOUT(!engineHubs(alice.path("tmp")).isEmpty(), kStartMs);
    QVERIFY(linkEngineHubs(alice.path("tmp"), bob.path("tmp")));

    bob.start(QStringLiteral(TALMIRE_BIN), QStringLiteral("1234"));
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
