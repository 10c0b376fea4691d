/*
 * Builds Ostrevan windows inside the test process and checks what they ask of the RTC engine by
 * reading back the call log of the local engine. A helper sets its engine up and asks to join
 * while it is being constructed, so the log is already filled when the constructor returns; later
 * steps call the helper's methods directly and compare the logged calls as text. Encoder sizing
 * and the choice of a screen are static functions, tested from tables without a window. The screen
 * capture engine is one instance shared by the helpers, and initTestCase must have stored the app
 * id before the first of them is built.
 */
#include "sharehelper/ostrevan.h"

#include "screenshare/sharemailbox.h"

#include "base/paths.h"
#include "config/clientsettings.h"
#include "platform/capture/screencaptureengine.h"
#include "platform/liveroom/liveroom.h"
#include "platform/rtc/localrtcengine.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// An upper bound, not a delay: the QTRY macros go on as soon as their condition holds.
constexpr int kWaitMs = 5000;
const char kAppId[] = "00112233445566778899aabbccddeeff";

// Each call gives a new name, such as "oh-4321-1" and then "oh-4321-2" in process 4321, so that
// tests and parallel runs do not meet in one channel. Keep the result in a variable: the mailbox
// key and the join must use the same name.
QString uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("oh-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Deletes a helper window that did not close itself.
struct WindowDeleter
{
    // Also runs when a failed QCOMPARE returns early from a test. The stop test holds its window
    // in a QPointer instead, because there the window deletes itself and a second delete would
    // follow.
    void operator()(Ostrevan *window) const { delete window; }
};

// Callers dereference the result without a null check, so the tests need a helper whose engine is
// a LocalRtcEngine.
LocalRtcEngine *local(const Ostrevan &helper)
{
    return LocalRtcEngine::fromEngine(helper.engine());
}

// The result keeps the order of the log, not that of names: queryInterface(4),
// setExternalVideoSource and queryInterface(3) come out interleaved, which lets a test check order
// and arguments together.
QStringList calls(const Ostrevan &helper, const QStringList &names)
{
    QStringList out;
    for (const RtcCall &call : local(helper)->callLog().calls(names)) {
        out.append(call.toString());
    }
    return out;
}

int count(const Ostrevan &helper, const QString &name)
{
    return local(helper)->callLog().calls(QStringList{name}).size();
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first. A slot ending in _data
// fills the table for the slot of the same name without that ending, so the two must be renamed
// together.
class TestOstrevan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setUpFollowsTheEngineSequence();
    void encoderSize_data();
    void encoderSize();
    void encoderFollowsOnlyASizeChange();
    void screenHoldingAFullScreenWindow_data();
    void screenHoldingAFullScreenWindow();
    void capturedScreenReachesTheEngine();
    void targetsAndExclusions();
    void stopLeavesOnceAndTheWindowCloses();
};

void TestOstrevan::initTestCase()
{
    setApplicationIdentity();
    // The helper takes the RTC account from the client settings file.
    const QString file = ClientSettings::filePath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The destructor writes the value out at the end of this method, before a test builds a helper
    // that needs it.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("/rtc/appId"), QString::fromLatin1(kAppId));
}

void TestOstrevan::setUpFollowsTheEngineSequence()
{
    const QString channel = uniqueChannel();
    // The counter covers the whole process, so the test compares the increase over this value and
    // not an absolute count.
    const int liveRoomCalls = liveroom::useTestEnvCalls();
    // The user id is the sharer's id plus 1000: the key is made for 42 and the helper joins as
    // 1042.
    std::unique_ptr<Ostrevan, WindowDeleter> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    QCOMPARE(local(*helper)->appId(), QString::fromLatin1(kAppId));
    QStringList names;
    for (const RtcCall &call : local(*helper)->callLog().calls()) {
        names.append(call.name);
    }
    // The complete log, so one added, dropped or moved call fails here. The arguments are compared
    // separately below.
    QCOMPARE(names,
             (QStringList{"getVersion", "initialize", "enableVideo", "disableAudio", "stopPreview",
                          "setChannelProfile", "setClientRole", "setLogFileSize", "setLogFile",
                          "queryInterface", "mediaEngine.setExternalVideoSource", "queryInterface",
                          "parameter.setParameters", "parameter.setBool", "parameter.setBool",
                          "setVideoEncoderConfiguration", "enableDualStreamMode", "joinChannel",
                          "parameter.release"}));
    QCOMPARE(calls(*helper, {"setChannelProfile", "setClientRole", "queryInterface",
                             "mediaEngine.setExternalVideoSource", "parameter.setParameters",
                             "parameter.setBool", "setVideoEncoderConfiguration",
                             "enableDualStreamMode", "joinChannel"}),
             (QStringList{
                 "setChannelProfile(1)",
                 "setClientRole(1)",
                 "queryInterface(4)",
                 "mediaEngine.setExternalVideoSource(true, false)",
                 "queryInterface(3)",
                 "parameter.setParameters({\"rtc.video.web_h264_interop_enable\":true,"
                 "\"che.video.web_h264_interop_enable\":true})",
                 "parameter.setBool(rtc.audio.mute_peers, true)",
                 "parameter.setBool(rtc.video.mute_peers, true)",
                 "setVideoEncoderConfiguration({1920, 1080, 15, -1, 0, 2500, 0, 0, 0})",
                 "enableDualStreamMode(false)",
                 QStringLiteral("joinChannel(null, %1, null, 1042)").arg(channel),
             }));
    // value(0) gives an empty entry when nothing was logged, so a missing setLogFile call fails
    // the comparison instead of reading out of range. Both paths are cleaned because they may
    // differ in form only, for instance by a doubled slash.
    const RtcCall logFile = local(*helper)->callLog().calls({"setLogFile"}).value(0);
    QCOMPARE(QDir::cleanPath(logFile.args.value(0)),
             QDir::cleanPath(logPath() + QStringLiteral("ostrevan_agora.log")));
    // Bounded as the client's engine log.
    QCOMPARE(calls(*helper, {"setLogFileSize"}), QStringList{"setLogFileSize(5120)"});
    QCOMPARE(liveroom::useTestEnvCalls(), liveRoomCalls + 1);
    QVERIFY(liveroom::usesTestEnv());
    QVERIFY(ScreenCaptureEngine::instance().isInitialized());

    // Joining is asynchronous: joinChannel is in the log at once, but the channel is entered only
    // while the event loop runs, which this wait does.
    QTRY_VERIFY_WITH_TIMEOUT(local(*helper)->isInChannel(), kWaitMs);
    QCOMPARE(local(*helper)->channelUid(), 1042u);
}

void TestOstrevan::encoderSize_data()
{
    QTest::addColumn<QSize>("captured");
    QTest::addColumn<QSize>("encoded");
    QTest::newRow("wide and high: fitted") << QSize(2560, 1440) << QSize(1920, 1080);
    QTest::newRow("4k: fitted") << QSize(3840, 2160) << QSize(1920, 1080);
    // The height sets the scale: 2560 * 1080 / 1600 = 1728, so the ratio is kept and the width
    // ends below 1920.
    QTest::newRow("wide and high, other ratio") << QSize(2560, 1600) << QSize(1728, 1080);
    QTest::newRow("exactly the box") << QSize(1920, 1080) << QSize(1920, 1080);
    QTest::newRow("narrow but high: 1080 lines") << QSize(1280, 1440) << QSize(960, 1080);
    QTest::newRow("portrait") << QSize(1000, 3000) << QSize(360, 1080);
    // The width alone does not cause fitting: 1000 lines are within 1080, so 2560 columns stay.
    QTest::newRow("wide but low: kept") << QSize(2560, 1000) << QSize(2560, 1000);
    QTest::newRow("small: kept") << QSize(1280, 720) << QSize(1280, 720);
    // Fitted to 1080 lines, a window this narrow has less than one column.
    QTest::newRow("one column, very high") << QSize(1, 3000) << QSize(2, 1080);
    QTest::newRow("very wide, one line") << QSize(100000, 1) << QSize(100000, 2);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(2, 2);
}

void TestOstrevan::encoderSize()
{
    QFETCH(QSize, captured);
    QFETCH(QSize, encoded);
    QCOMPARE(Ostrevan::encoderSize(captured.width(), captured.height()), encoded);
}

// The first 1920 x 1080 frame changes nothing (that size is remembered from
// the start); every other size reconfigures the encoder once.
void TestOstrevan::encoderFollowsOnlyASizeChange()
{
    const QString channel = uniqueChannel();
    std::unique_ptr<Ostrevan, WindowDeleter> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    // Setting up has already logged one encoder configuration; without clearing, the count of 0
    // below would be 1.
    local(*helper)->clearCallLog();
    helper->onFrameSize(1920, 1080);
    QCOMPARE(count(*helper, "setVideoEncoderConfiguration"), 0);
    // This size is encoded as 1920 x 1080, just as before, and still reconfigures the encoder: the
    // captured size is what is compared, not the fitted one. The repeated frame after it adds
    // nothing, so four frames give three calls.
    helper->onFrameSize(2560, 1440);
    helper->onFrameSize(2560, 1440);
    helper->onFrameSize(1280, 1440);
    helper->onFrameSize(1280, 720);
    QCOMPARE(calls(*helper, {"setVideoEncoderConfiguration"}),
             (QStringList{"setVideoEncoderConfiguration({1920, 1080, 15, -1, 0, 2500, 0, 0, 0})",
                          "setVideoEncoderConfiguration({960, 1080, 15, -1, 0, 2500, 0, 0, 0})",
                          "setVideoEncoderConfiguration({1280, 720, 15, -1, 0, 2500, 0, 0, 0})"}));
    QCOMPARE(helper->lastFrameSize(), QSize(1280, 720));
}

void TestOstrevan::screenHoldingAFullScreenWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QString>("screen");
    QTest::newRow("on the right screen") << QRect(1920, 0, 2560, 1440) << "right";
    QTest::newRow("two screens hold it: the last wins") << QRect(0, 0, 1920, 1080) << "mirror";
    // The window covers x from 1000 to 2919 while the left screen ends at 1919, so no screen
    // contains it whole and the fallback name is returned.
    QTest::newRow("across two screens: the primary") << QRect(1000, 0, 1920, 1080) << "primary";
    QTest::newRow("off every screen: the primary") << QRect(-5000, 0, 800, 600) << "primary";
}

void TestOstrevan::screenHoldingAFullScreenWindow()
{
    QFETCH(QRect, window);
    QFETCH(QString, screen);
    // "left" and "mirror" have the same rectangle on purpose, to make the order of the list
    // decide. "primary" is not in the list, so getting it back proves the fallback.
    const Ostrevan::ScreenList screens{{"left", QRect(0, 0, 1920, 1080)},
                                       {"right", QRect(1920, 0, 2560, 1440)},
                                       {"mirror", QRect(0, 0, 1920, 1080)}};
    QCOMPARE(Ostrevan::screenHolding(window, QStringLiteral("primary"), screens), screen);
}

// The offscreen screen is captured in its size, fitted and pushed as BGRA.
void TestOstrevan::capturedScreenReachesTheEngine()
{
    const QString channel = uniqueChannel();
    std::unique_ptr<Ostrevan, WindowDeleter> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    QScreen *screen = QGuiApplication::primaryScreen();
    helper->setTarget(0, screen->name());
    helper->startShare(0, screen->name());
    QVERIFY(helper->isCapturing());
    QTRY_VERIFY_WITH_TIMEOUT(count(*helper, "mediaEngine.pushVideoFrame") >= 3, kWaitMs);
    const RtcCall push = local(*helper)->callLog().calls({"mediaEngine.pushVideoFrame"}).last();
    // type raw, format BGRA, stride in pixels, height
    QCOMPARE(push.args.mid(0, 4), (QStringList{"1", "2", QString::number(screen->size().width()),
                                               QString::number(screen->size().height())}));
    QCOMPARE(helper->lastFrameSize(), screen->size());
    // Looks for one entry among several, since the configuration from the set-up is still in the
    // log. The expected text uses the screen's size unfitted, so it suits only a screen that
    // encoderSize leaves alone; 2560 x 1440 would be logged as 1920 x 1080.
    QVERIFY(calls(*helper, {"setVideoEncoderConfiguration"})
                .contains(QStringLiteral("setVideoEncoderConfiguration({%1, %2, 15, -1, 0, 2500, "
                                         "0, 0, 0})")
                              .arg(screen->size().width())
                              .arg(screen->size().height())));
}

// A window id that is not a number never turns into the desktop; excluded
// windows are passed one by one, bad ones left out.
void TestOstrevan::targetsAndExclusions()
{
    const QString channel = uniqueChannel();
    std::unique_ptr<Ostrevan, WindowDeleter> helper(
        new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042));
    ScreenCaptureEngine &capture = ScreenCaptureEngine::instance();

    helper->onShareTarget(1, QStringLiteral("77594625"));
    QCOMPARE(helper->targetType(), 1);
    QCOMPARE(helper->targetId(), QStringLiteral("77594625"));
    QCOMPARE(capture.targetWindow(), ZadeWindowHandle(77594625));
    QVERIFY(capture.isCapturing());

    helper->onShareTarget(1, QStringLiteral("not-a-window"));
    QCOMPARE(capture.targetWindow(), ZadeWindowHandle(77594625));
    // The same refusal has to hold when startShare is called directly: 0 parses as a number but is
    // no window, and the former target stays.
    helper->startShare(1, QStringLiteral("0"));
    QCOMPARE(capture.targetWindow(), ZadeWindowHandle(77594625));

    helper->onShareTarget(0, QStringLiteral("DP-2"));
    QCOMPARE(capture.targetScreen(), QStringLiteral("DP-2"));

    // "x" and "0" are dropped and the second "12" is merged with the first. 4294967296 is 2^32,
    // one more than 32 bits can hold, so it would be lost if handles were narrowed on the way.
    helper->onExcludedWindows({QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("0"),
                               QStringLiteral("4294967296"), QStringLiteral("12")});
    QCOMPARE(capture.excludedWindows(), (QVector<ZadeWindowHandle>{12, 4294967296ull}));
}

// Stop, a second Stop and the reader's end: the channel is left once, no
// frame is pushed after it, and the engine's confirmation closes the window.
void TestOstrevan::stopLeavesOnceAndTheWindowCloses()
{
    const QString channel = uniqueChannel();
    QPointer<Ostrevan> helper = new Ostrevan(ShareMailbox::makeKey(channel, 42), channel, 1042);
    QTRY_VERIFY_WITH_TIMEOUT(local(*helper)->isInChannel(), kWaitMs);
    // Attached before the first stop, so that the signal is counted however early it comes.
    QSignalSpy leaving(helper.data(), &Ostrevan::leavingChannel);
    LocalRtcEngine *engine = local(*helper);
    engine->clearCallLog();

    helper->onStop();
    helper->onStop();
    helper->stopShare();
    QVERIFY(helper->isStopped());
    QVERIFY(!helper->isCapturing());
    QCOMPARE(count(*helper, "leaveChannel"), 1);

    // The stride counts pixels, so a 64 x 64 BGRA frame needs 64 * 64 * 4 = 16384 bytes. The frame
    // only points at them, so pixels must outlive the call to onFrame.
    QByteArray pixels(64 * 64 * 4, char(0x30));
    agora::media::ExternalVideoFrame frame;
    frame.format = agora::media::ExternalVideoFrame::VIDEO_PIXEL_BGRA;
    frame.buffer = pixels.data();
    frame.stride = 64;
    frame.height = 64;
    helper->onFrame(&frame);
    QCOMPARE(count(*helper, "mediaEngine.pushVideoFrame"), 0);

    // wait() reports only a signal that arrives while it is waiting; the count covers one that was
    // emitted earlier.
    QVERIFY(leaving.wait(kWaitMs) || leaving.count() == 1);
    // The QPointer turns null when the window is destroyed. From here on helper must not be
    // dereferenced.
    QTRY_VERIFY_WITH_TIMEOUT(helper.isNull(), kWaitMs);
    QVERIFY(!ScreenCaptureEngine::instance().isInitialized());
}

// Supplies the application object and event loop that the windows, screens and waits need. The moc
// file is included below because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOstrevan)
#include "tst_ostrevan.moc"
