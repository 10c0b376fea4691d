/*
 * Checks that operations on the signal bridge turn into the right engine calls in the right order,
 * by comparing the text of the local engine's call log with literal lists. A test builds its own
 * Fixture, usually clears the log so the calls made by construction drop out, drives the bridge,
 * and then looks at the log, the bridge's getters or its signals. Results that arrive later, such
 * as the login signal, are waited for with a time limit. The virtual devices are shared by the
 * whole process, so they are reset after each test.
 */
#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "config/clientsettings.h"
#include "media/qagorasdksignal.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include "queuedspy.h"
#include <QtTest>

#include <memory>

namespace {

constexpr int kEventWaitMs = 5000;

// The calls as texts, with pointers (which differ per run) made uniform.
QStringList callTexts(const QVector<RtcCall> &calls)
{
    // Matches 0x followed by six or more lowercase hex digits. The lookahead spares exactly
    // 0xffffffff, which initialize is expected to show as it is. Short values stay readable too:
    // the window id 0x5a5a has only four digits, so the canvas test can still tell its windows
    // apart.
    static const QRegularExpression pointer(QStringLiteral("0x(?!ffffffff\\b)[0-9a-f]{6,}"));
    QStringList texts;
    for (const RtcCall &call : calls) {
        texts << call.toString().replace(pointer, QStringLiteral("PTR"));
    }
    return texts;
}

QString uniqueChannel()
{
    // Keeps names distinct within one process even if two random draws agree. The process id and
    // the random part do the same for test programs that run side by side.
    static int counter = 0;
    return QStringLiteral("bridge-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter);
}

// One bridge with settings and a registry of its own. The bridge is declared last and therefore
// destroyed first, while the registry it was given by raw pointer still exists. Its construction
// in the constructor body also relies on both other members being ready.
struct Fixture
{
    QSharedPointer<TmSettingsModel> settings = QSharedPointer<TmSettingsModel>::create();
    VideoObserverRegistry registry;
    std::unique_ptr<QAgoraSDKSignal> bridge;

    Fixture() { bridge = std::make_unique<QAgoraSDKSignal>(settings, &registry); }
    LocalRtcEngine *engine() const { return LocalRtcEngine::fromEngine(bridge->rtcEngine()); }
    QStringList calls() const { return callTexts(engine()->callLog().calls()); }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class tst_AgoraSdkSignal : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void constructionStartsTheEngine();
    void joinConfiguresAndJoins();
    void encoderConfiguration_data();
    void encoderConfiguration();
    void mutesAcrossNetworkDrop_data();
    void mutesAcrossNetworkDrop();
    void localVideoMuteSwitchesCaptureRenderAndSend();
    void leaveEmitsOnlyWhenTheEngineLeft();
    void canvasesAndPreviewMirror();
    void remoteStreamTypes_data();
    void remoteStreamTypes();
    void otherOperations();
};

void tst_AgoraSdkSignal::cleanup()
{
    // Runs after every test and every data row. The Fixture is a local of the test function, so
    // its bridge is already gone when the devices are reset.
    VirtualDevices::reset();
}

void tst_AgoraSdkSignal::constructionStartsTheEngine()
{
    // The log is left uncleared here, because the calls made during construction are what is being
    // tested.
    Fixture f;
    const QString logFile = logPath() + QStringLiteral("talmire_agora.log");
    // The whole sequence is compared, so an extra, missing or moved call fails, and enableVideo()
    // really is expected twice. The app id is printed as ***, which is why it gets its own check
    // through appId() below.
    const QStringList expected = {
        QStringLiteral("initialize(PTR, ***, null, 0xffffffff)"),
        QStringLiteral("setLogFileSize(5120)"),
        QStringLiteral("setLogFile(%1)").arg(logFile),
        QStringLiteral("queryInterface(4)"),
        QStringLiteral("mediaEngine.registerVideoFrameObserver(PTR)"),
        QStringLiteral("mediaEngine.release()"),
        QStringLiteral("setChannelProfile(1)"),
        QStringLiteral("setClientRole(1)"),
        QStringLiteral("enableVideo()"),
        QStringLiteral("queryInterface(3)"),
        QStringLiteral("parameter.setObject(che.audio.volume_indication, "
                       "{\"interval\":200,\"smooth\":3,\"vad\":1})"),
        QStringLiteral("parameter.release()"),
        QStringLiteral("enableAudio()"),
        QStringLiteral("setParameters({\"che.video.enableAutoVideoResize\":0})"),
        QStringLiteral("queryInterface(1)"),
        QStringLiteral("audioDevice.enumerateRecordingDevices()"),
        QStringLiteral("queryInterface(1)"),
        QStringLiteral("audioDevice.enumeratePlaybackDevices()"),
        QStringLiteral("enableVideo()"),
        QStringLiteral("queryInterface(2)"),
        QStringLiteral("videoDevice.enumerateVideoDevices()"),
    };
    QCOMPARE(f.calls(), expected);
    QCOMPARE(f.engine()->appId(), ClientSettings::load().rtcAppId);
    QCOMPARE(f.engine()->logFilePath(), logFile);
    QVERIFY(QFile::exists(logFile));
    QCOMPARE(f.engine()->parameter("che.audio.volume_indication"),
             QStringLiteral("{\"interval\":200,\"smooth\":3,\"vad\":1}"));
}

void tst_AgoraSdkSignal::joinConfiguresAndJoins()
{
    Fixture f;
    // Has to be set before join, which sends the beauty options as its last call only when the
    // setting is on.
    f.settings->setEnableBeautyEffect(true);
    f.engine()->clearCallLog();
    QueuedSpy login(f.bridge.get(), &QAgoraSDKSignal::sigLoginRoom);
    const QString channel = uniqueChannel();

    // The third argument mutes audio and the fourth mutes video. Here true and false give
    // muteLocalAudioStream(true) and four capture, render and send flags that are all true, since
    // those flags mean on while the argument means off.
    QCOMPARE(f.bridge->join(channel, 42, true, false), 0);
    // Audio profile, stream types, mutes and encoder settings all go out before joinChannel, and
    // the beauty options follow it. Swapping any two steps in join breaks this comparison.
    const QStringList expected = {
        QStringLiteral("setAudioProfile(0, 1)"),
        QStringLiteral("enableDualStreamMode(true)"),
        QStringLiteral("setRemoteDefaultVideoStreamType(1)"),
        QStringLiteral("muteLocalAudioStream(true)"),
        QStringLiteral("queryInterface(3)"),
        QStringLiteral("parameter.setParameters({\"rtc.video.capture\":true,"
                       "\"che.video.local.capture\":true,\"che.video.local.render\":true,"
                       "\"che.video.local.send\":true})"),
        QStringLiteral("parameter.release()"),
        QStringLiteral("setVideoEncoderConfiguration({1280, 720, 24, -1, 1710, -1, 0, 0, 0})"),
        QStringLiteral("setParameters({\"che.video.lowBitRateStreamParameter\":{\"width\":640, "
                       "\"height\" : 360, \"frameRate\" : 15, \"bitRate\" : 400}})"),
        QStringLiteral("startPreview()"),
        QStringLiteral("joinChannel(null, %1, null, 42)").arg(channel),
        QStringLiteral("setBeautyEffectOptions(true, {1, 0.7, 0.5, 0.4})"),
    };
    QCOMPARE(f.calls(), expected);
    QVERIFY(f.bridge->isLocalAudioMuted());
    QVERIFY(!f.bridge->isLocalVideoMuted());
    QCOMPARE(f.bridge->uid(), 42u);
    // The signal is not expected to be there when join returns, so the test waits for it before
    // reading its arguments.
    QVERIFY(login.wait(kEventWaitMs));
    QCOMPARE(login.at(0).at(0).toString(), channel);
    QCOMPARE(login.at(0).at(1).value<uint32_t>(), 42u);

    // Without the beauty setting no beauty call is made.
    Fixture plain;
    // Set explicitly, so the check does not depend on the value the setting starts with.
    plain.settings->setEnableBeautyEffect(false);
    plain.engine()->clearCallLog();
    plain.bridge->join(uniqueChannel(), 43, false, true);
    QVERIFY(!plain.calls().join('\n').contains("setBeautyEffectOptions"));
    QVERIFY(plain.calls().contains(QStringLiteral("muteLocalAudioStream(false)")));
}

void tst_AgoraSdkSignal::encoderConfiguration_data()
{
    QTest::addColumn<QSize>("big");
    QTest::addColumn<QSize>("small");
    QTest::addColumn<int>("bigFps");
    QTest::addColumn<QStringList>("expected");

    // The small stream keeps its height of 360 and takes the shape of the big one: 360 * 720 /
    // 1280 = 202.5, cut to 202. The requested width of 640 is dropped.
    QTest::newRow("portrait big keeps its aspect in the small stream")
        << QSize(720, 1280) << QSize(640, 360) << 24
        << QStringList{"setVideoEncoderConfiguration({720, 1280, 24, -1, 1710, -1, 0, 0, 0})",
                       "setParameters({\"che.video.lowBitRateStreamParameter\":{\"width\":202, "
                       "\"height\" : 360, \"frameRate\" : 15, \"bitRate\" : 400}})"};
    // Both sizes have the same shape (180 * 640 / 360 = 320), so the small size goes out as
    // requested.
    QTest::newRow("landscape")
        << QSize(640, 360) << QSize(320, 180) << 15
        << QStringList{"setVideoEncoderConfiguration({640, 360, 15, -1, 1710, -1, 0, 0, 0})",
                       "setParameters({\"che.video.lowBitRateStreamParameter\":{"
                       "\"width\":320, \"height\" : 180, \"frameRate\" : 15, "
                       "\"bitRate\" : 400}})"};
    // An empty list means the request reaches the engine in no form: neither the encoder call nor
    // the low stream parameter is sent. One bad value is enough, be it a side of 9 or a frame rate
    // of 0 or below.
    QTest::newRow("width 9") << QSize(9, 720) << QSize(640, 360) << 24 << QStringList();
    QTest::newRow("height 9") << QSize(1280, 9) << QSize(640, 360) << 24 << QStringList();
    QTest::newRow("frame rate 0") << QSize(1280, 720) << QSize(640, 360) << 0 << QStringList();
    QTest::newRow("negative frame rate")
        << QSize(1280, 720) << QSize(640, 360) << -3 << QStringList();
}

void tst_AgoraSdkSignal::encoderConfiguration()
{
    QFETCH(QSize, big);
    QFETCH(QSize, small);
    QFETCH(int, bigFps);
    QFETCH(QStringList, expected);
    Fixture f;
    f.engine()->clearCallLog();
    // The fixed arguments can be found again in the expected texts: 15 and 400 are the frame rate
    // and bit rate of the small stream, 1710 the bit rate of the big one.
    f.bridge->setVideoEncoderConfiguration(big, small, bigFps, 15, 1710, 400);
    QCOMPARE(f.calls(), expected);
}

void tst_AgoraSdkSignal::mutesAcrossNetworkDrop_data()
{
    QTest::addColumn<bool>("userMuted");
    QTest::addColumn<QStringList>("expected");
    // Two mutes and no unmute: a connection that returns must not open a microphone the user has
    // closed.
    QTest::newRow("muted by the user stays muted")
        << true << QStringList{"muteLocalAudioStream(true)", "muteLocalAudioStream(true)"};
    QTest::newRow("otherwise the return unmutes")
        << false
        << QStringList{"muteLocalAudioStream(false)", "muteLocalAudioStream(true)",
                       "muteLocalAudioStream(false)"};
}

void tst_AgoraSdkSignal::mutesAcrossNetworkDrop()
{
    QFETCH(bool, userMuted);
    QFETCH(QStringList, expected);
    Fixture f;
    f.engine()->clearCallLog();
    QVERIFY(f.bridge->muteLocalAudio(userMuted));
    f.bridge->netDroped();
    // The drop mutes the stream in the engine, but the getter still reports the user's own choice.
    // In the false row the log already holds a mute at this point while the flag stays false.
    QCOMPARE(f.bridge->isLocalAudioMuted(), userMuted);
    f.bridge->netReConnected();
    QCOMPARE(f.bridge->isLocalAudioMuted(), userMuted);
    QCOMPARE(callTexts(f.engine()->callLog().calls({"muteLocalAudioStream"})), expected);
}

void tst_AgoraSdkSignal::localVideoMuteSwitchesCaptureRenderAndSend()
{
    Fixture f;
    f.engine()->clearCallLog();
    QVERIFY(f.bridge->muteLocalVideo(true));
    QVERIFY(f.bridge->isLocalVideoMuted());
    QCOMPARE(callTexts(f.engine()->callLog().calls({"parameter.setParameters"})),
             QStringList{"parameter.setParameters({\"rtc.video.capture\":false,"
                         "\"che.video.local.capture\":false,\"che.video.local.render\":false,"
                         "\"che.video.local.send\":false})"});
    QCOMPARE(f.engine()->parameter("che.video.local.send"), QStringLiteral("false"));

    // A refusal by the engine is reported, and the flag is remembered anyway.
    f.engine()->setForcedResult("parameter.setParameters", -1);
    QVERIFY(!f.bridge->muteLocalVideo(false));
    QVERIFY(!f.bridge->isLocalVideoMuted());
    f.engine()->setForcedResult("muteLocalAudioStream", -1);
    QVERIFY(!f.bridge->muteLocalAudio(true));
    QVERIFY(f.bridge->isLocalAudioMuted());
}

void tst_AgoraSdkSignal::leaveEmitsOnlyWhenTheEngineLeft()
{
    Fixture f;
    // leavingChannel is counted right after leave() returns, so it has to be emitted inside that
    // call. The logout signal may come later and is waited for at the end.
    QSignalSpy leaving(f.bridge.get(), &QAgoraSDKSignal::leavingChannel);
    QueuedSpy logout(f.bridge.get(), &QAgoraSDKSignal::sigLogoutRoom);

    f.bridge->leave(); // not in a channel: the engine refuses
    QCOMPARE(leaving.count(), 0);

    f.bridge->join(uniqueChannel(), 5, false, false);
    // The refusal must leave the channel joined, because the third leave() has to succeed without
    // another join.
    f.engine()->setForcedResult("leaveChannel", -1);
    f.bridge->leave();
    QCOMPARE(leaving.count(), 0);

    f.engine()->clearForcedResults();
    // Drops the join and the two refused attempts from the log, so the list below shows one
    // successful leave only.
    f.engine()->clearCallLog();
    f.bridge->leave();
    QCOMPARE(leaving.count(), 1);
    QCOMPARE(f.calls(), (QStringList{"stopPreview()", "leaveChannel()"}));
    QVERIFY(logout.wait(kEventWaitMs));
}

void tst_AgoraSdkSignal::canvasesAndPreviewMirror()
{
    Fixture f;
    // Starts from a known false, so that setting true further down is a real change and the first
    // local canvas carries mirror mode 2.
    f.settings->setPreviewMirror(false);
    f.bridge->join(uniqueChannel(), 9, false, false);
    f.bridge->join(uniqueChannel(), 9, false, false); // joins again: still one reaction below
    f.engine()->clearCallLog();

    const WId window = 0x5a5a;
    QVERIFY(f.bridge->setupLocalVideo(window));
    QVERIFY(f.bridge->setupRemoteVideo(77, window + 1));
    f.settings->setPreviewMirror(true);
    QVERIFY(f.bridge->setupRemoteVideo(77, 0));
    // Changing the mirror setting takes the local canvas off with null and puts the same window
    // back, now with mode 1 instead of 2. The pair appears once although join ran twice, so a
    // second join must not add a second reaction. A remote window of 0 is sent as null, which
    // detaches that user's canvas.
    QCOMPARE(f.calls(), (QStringList{
                            "setupLocalVideo({0x5a5a, 2, 0, 2})",
                            "setupRemoteVideo({0x5a5b, 2, 77, 0})",
                            "setupLocalVideo({null, 2, 0, 1})",
                            "setupLocalVideo({0x5a5a, 2, 0, 1})",
                            "setupRemoteVideo({null, 2, 77, 0})",
                        }));
    QVERIFY(!f.bridge->setupRemoteVideo(0, window)); // uid 0 is refused by the engine
}

void tst_AgoraSdkSignal::remoteStreamTypes_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QString>("expected");
    // The two numberings run in opposite directions: layer 1 becomes stream type 0 and layer 0
    // becomes 1. Layer 2 is not passed through but falls to the low stream like 0.
    QTest::newRow("layer 1 is the high stream") << 1 << "setRemoteVideoStreamType(9, 0)";
    QTest::newRow("layer 0 is the low stream") << 0 << "setRemoteVideoStreamType(9, 1)";
    QTest::newRow("layer 2 is the low stream") << 2 << "setRemoteVideoStreamType(9, 1)";
}

void tst_AgoraSdkSignal::remoteStreamTypes()
{
    QFETCH(int, layer);
    QFETCH(QString, expected);
    Fixture f;
    f.engine()->clearCallLog();
    QVERIFY(f.bridge->setRemoteVideoStreamType(9, layer));
    QCOMPARE(f.calls(), QStringList{expected});
}

void tst_AgoraSdkSignal::otherOperations()
{
    Fixture f;
    f.engine()->clearCallLog();
    QVERIFY(f.bridge->muteRemoteAudioStream(12, true));
    QCOMPARE(f.bridge->setBeautyEffect(false), 0);
    f.bridge->enableLoopbackRecording(true);
    f.bridge->playPromptSound();
    // Nothing of a virtual background is done, and the result says so.
    QVERIFY(!f.bridge->setVirtualBackground(true, "/tmp/bg.png"));
    // Five operations leave four entries, as the virtual background adds none. Switching beauty
    // off still sends the four option values, and only the first argument changes.
    QCOMPARE(f.calls(), (QStringList{
                            "muteRemoteAudioStream(12, true)",
                            "setBeautyEffectOptions(false, {1, 0.7, 0.5, 0.4})",
                            "enableLoopbackRecording(true, null)",
                            QStringLiteral("startAudioMixing(%1/prompt.mp3, true, false, 1)")
                                .arg(QCoreApplication::applicationDirPath()),
                        }));
}

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT parts to link.
QTEST_MAIN(tst_AgoraSdkSignal)
#include "tst_agorasdksignal.moc"
