/*
 * Checks how engine callbacks turn into Qt signals on the bridge, and what the handler filters or
 * converts on the way. Some tests call a handler directly on the test thread, so the signals have
 * been emitted when the callback returns and can be counted at once. The others join a channel
 * with real local engines or change the virtual devices, and wait for the outcome. Each test gets
 * a new bridge, and the virtual devices are put back after it.
 */
#include "config/tmsettingsmodel.h"
#include "config/clientsettings.h"
#include "media/agorartcengineevent.h"
#include "media/cameradevicelist.h"
#include "media/extendvideoobserver.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"

#include <QSignalSpy>

#include "queuedspy.h"
#include <QtTest>

#include <atomic>
#include <memory>

using namespace agora::rtc;

namespace {

constexpr int kEventWaitMs = 5000;
// Shorter than the wait for a join, as it starts only once the participant has been announced.
constexpr int kFrameWaitMs = 1000;

// Stands in for a video window: it counts the frames delivered for one uid and draws nothing.
class CountingView : public ExtendVideoObserver
{
public:
    explicit CountingView(uint32_t uid)
        : m_uid(uid)
    {
    }
    int deliverFrame(agora::media::IVideoFrame &, int, bool) override
    {
        ++frames;
        return 0;
    }
    bool enabled() const override { return true; }
    uint32_t uid() const override { return m_uid; }
    void renderFrame() override {}

    // Atomic because frames may be delivered on another thread while the test polls the count.
    std::atomic<int> frames{0};

private:
    uint32_t m_uid;
};

// Another participant on this machine: a bare engine with its camera on.
struct Participant
{
    IRtcEngine *engine = nullptr;

    // The context holds plain pointers, so what they point to must stay alive. The handler is
    // static, shared by all participants and outlives every engine, and the application id is kept
    // in a named array until initialize() has returned. The camera preview starts before the join,
    // so the participant has video to publish from the start.
    Participant(const QString &channel, unsigned int uid)
    {
        engine = createAgoraRtcEngine();
        RtcEngineContext context;
        static IRtcEngineEventHandler quiet;
        context.eventHandler = &quiet;
        // The same application id as the bridge's, or the hubs differ.
        const QByteArray appId = ClientSettings::load().rtcAppId.toUtf8();
        context.appId = appId.constData();
        engine->initialize(context);
        engine->enableVideo();
        VideoEncoderConfiguration config;
        // Small frames are enough, since the test counts them and does not look at them.
        config.dimensions = {160, 90};
        engine->setVideoEncoderConfiguration(config);
        engine->startPreview();
        engine->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, uid);
    }
    // Passing true asks for a synchronous release, so the engine should be gone before the next
    // participant or the bridge is destroyed.
    ~Participant() { engine->release(true); }
};

// Gives each call its own channel, for example "events-4242-9f3c01ab-1". The process id and the
// random number keep test programs running at the same time apart, and the counter keeps calls
// within one program apart. A shared name would bring in strangers and spoil the exact counts of
// joined users.
QString uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("events-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter);
}

} // namespace

class tst_AgoraRtcEngineEvent : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callbacksBecomeSignals();
    void volumeLevels_data();
    void volumeLevels();
    void ownHelperIsMutedAndNotAnnounced();
    void ownHelperIsNotReceived();
    void deviceChangeRefreshesListsFirst();

private:
    QSharedPointer<TmSettingsModel> m_settings;
    // Declared after the settings it was built with, so it is destroyed before this object lets go
    // of them.
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void tst_AgoraRtcEngineEvent::init()
{
    m_settings = QSharedPointer<TmSettingsModel>::create();
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings);
}

void tst_AgoraRtcEngineEvent::cleanup()
{
    // The bridge goes first, so it no longer listens when the device list is reset.
    m_bridge.reset();
    VirtualDevices::reset();
}

void tst_AgoraRtcEngineEvent::callbacksBecomeSignals()
{
    AgoraRtcEngineEvent handler(m_bridge.get());
    QAgoraSDKSignal *b = m_bridge.get();
    QSignalSpy login(b, &QAgoraSDKSignal::sigLoginRoom);
    QSignalSpy logout(b, &QAgoraSDKSignal::sigLogoutRoom);
    QSignalSpy offline(b, &QAgoraSDKSignal::sigUserOffline);
    QSignalSpy remoteEnable(b, &QAgoraSDKSignal::sigRemoteVideoEnable);
    QSignalSpy stopped(b, &QAgoraSDKSignal::videoStopped);
    QSignalSpy firstLocal(b, &QAgoraSDKSignal::firstLocalVideoFrame);
    QSignalSpy decoded(b, &QAgoraSDKSignal::firstRemoteVideoDecoded);
    QSignalSpy drawn(b, &QAgoraSDKSignal::firstRemoteVideoFrameDrawn);
    QSignalSpy localVideo(b, &QAgoraSDKSignal::sigLocalVideoState);
    QSignalSpy remoteAudio(b, &QAgoraSDKSignal::sigRemoteAudioState);

    // The name is "räum-1" in UTF-8. Read as Latin-1 it would have seven characters instead of
    // six, so the check below catches a wrong decoding.
    handler.onJoinChannelSuccess("r\xc3\xa4um-1", 17, 5);
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.at(0).at(0).toString(), QString::fromUtf8("r\xc3\xa4um-1"));
    QCOMPARE(login.at(0).at(1).value<uint32_t>(), 17u);
    handler.onLeaveChannel(RtcStats());
    QCOMPARE(logout.count(), 1);
    handler.onUserOffline(23, USER_OFFLINE_DROPPED);
    QCOMPARE(offline.count(), 1);
    QCOMPARE(offline.at(0).at(0).value<uint32_t>(), 23u);

    // The callback says "muted" while the signal says "enabled", so the flag is inverted: true
    // becomes false and false becomes true.
    handler.onUserMuteVideo(23, true);
    handler.onUserMuteVideo(23, false);
    QCOMPARE(remoteEnable.count(), 2);
    QCOMPARE(remoteEnable.at(0).at(1).toBool(), false);
    QCOMPARE(remoteEnable.at(1).at(1).toBool(), true);

    // Only an error that keeps the channel shut for good reaches the windows.
    QSignalSpy unavailable(b, &QAgoraSDKSignal::sigChannelUnavailable);
    QTest::ignoreMessage(QtWarningMsg, "onError 20 channel hub unreachable");
    // A lost connection is only logged. The signal count stays 0 here and rises to 1 with the
    // unusable hub further down.
    handler.onError(ERR_CONNECTION_LOST, "channel hub unreachable");
    QCOMPARE(unavailable.count(), 0);
    QTest::ignoreMessage(QtWarningMsg, "onError 1001 channel hub cannot be made: /t/x: why");
    handler.onError(ERR_CHANNEL_HUB_UNUSABLE, "channel hub cannot be made: /t/x: why");
    QCOMPARE(unavailable.count(), 1);
    QCOMPARE(unavailable.at(0).at(0).toString(),
             QStringLiteral("channel hub cannot be made: /t/x: why"));

    handler.onVideoStopped();
    QCOMPARE(stopped.count(), 1);
    handler.onFirstLocalVideoFrame(640, 360, 80);
    QCOMPARE(firstLocal.at(0), (QList<QVariant>{640, 360, 80}));
    handler.onFirstRemoteVideoDecoded(23, 320, 180, 9);
    QCOMPARE(decoded.at(0).at(0).value<uint32_t>(), 23u);
    // Argument 2 is the height: the uid comes first, then width 320 and height 180.
    QCOMPARE(decoded.at(0).at(2).toInt(), 180);
    handler.onFirstRemoteVideoFrame(23, 320, 180, 9);
    QCOMPARE(drawn.count(), 1);

    LocalVideoStats stats;
    stats.sentFrameRate = 24;
    stats.encodedFrameWidth = 1280;
    handler.onLocalVideoStats(stats);
    // Reading the whole struct back from the spy works only if its type is known to the
    // meta-object system.
    QCOMPARE(localVideo.at(0).at(0).value<LocalVideoStats>().encodedFrameWidth, 1280);
    RemoteAudioStats audio;
    audio.uid = 23;
    audio.receivedBitrate = 48;
    handler.onRemoteAudioStats(audio);
    QCOMPARE(remoteAudio.at(0).at(0).value<RemoteAudioStats>().receivedBitrate, 48);

    // The statistics cross to the GUI thread by queued connections.
    int queued = 0;
    // A queued call copies the struct through its registered meta type and would not arrive
    // without one. The lambda runs once the event loop turns, hence the polling below.
    connect(
        b, &QAgoraSDKSignal::sigRemoteAudioState, this,
        [&queued](RemoteAudioStats s) { queued = s.uid; }, Qt::QueuedConnection);
    handler.onRemoteAudioStats(audio);
    QTRY_COMPARE(queued, 23);
}

void tst_AgoraRtcEngineEvent::volumeLevels_data()
{
    QTest::addColumn<QList<unsigned int>>("volumes");
    QTest::addColumn<QList<float>>("levels");
    // Volumes from 0 to 255 become percentages rounded down: 255 gives 100, 128 * 100 / 255 = 50.2
    // gives 50, and 3 * 100 / 255 = 1.2 gives 1. A volume of 2 comes to 0.78 and shows the
    // rounding, as it gives 0 and not 1.
    QTest::newRow("three speakers in order")
        << QList<unsigned int>{255, 128, 3} << QList<float>{100.0f, 50.0f, 1.0f};
    QTest::newRow("2 rounds down to 0") << QList<unsigned int>{2} << QList<float>{0.0f};
    QTest::newRow("empty report") << QList<unsigned int>{} << QList<float>{};
}

void tst_AgoraRtcEngineEvent::volumeLevels()
{
    QFETCH(QList<unsigned int>, volumes);
    QFETCH(QList<float>, levels);
    AgoraRtcEngineEvent handler(m_bridge.get());
    QSignalSpy spy(m_bridge.get(), &QAgoraSDKSignal::sigSoundLevelUpdate);
    QVector<AudioVolumeInfo> speakers;
    for (int i = 0; i < volumes.size(); ++i) {
        AudioVolumeInfo info;
        // Each speaker has its own uid, counted up from 10, so a signal that is out of order or
        // paired with the wrong level is noticed.
        info.uid = unsigned(10 + i);
        info.volume = volumes.at(i);
        speakers.append(info);
    }
    handler.onAudioVolumeIndication(speakers.constData(), unsigned(speakers.size()), 0);
    // A null array must be ignored even though the count says 3; a signal from this call would
    // break the total below.
    handler.onAudioVolumeIndication(nullptr, 3, 0);
    QCOMPARE(spy.count(), levels.size());
    for (int i = 0; i < levels.size(); ++i) {
        QCOMPARE(spy.at(i).at(0).value<uint32_t>(), unsigned(10 + i));
        QCOMPARE(spy.at(i).at(1).toFloat(), levels.at(i));
    }
}

void tst_AgoraRtcEngineEvent::ownHelperIsMutedAndNotAnnounced()
{
    // Makes 5000 the uid of the own sharing helper, which is what the handler compares a joining
    // user with.
    m_bridge->setShareUidProvider([] { return 5000u; });
    LocalRtcEngine *engine = LocalRtcEngine::fromEngine(m_bridge->rtcEngine());
    // Drops the calls the bridge made while it was set up, so the exact count of two below covers
    // the handler alone.
    engine->clearCallLog();
    AgoraRtcEngineEvent handler(m_bridge.get());
    QSignalSpy joined(m_bridge.get(), &QAgoraSDKSignal::sigUserJoined);
    QSignalSpy enable(m_bridge.get(), &QAgoraSDKSignal::sigRemoteVideoEnable);

    handler.onUserJoined(5000, 0);
    QCOMPARE(joined.count(), 0);
    QCOMPARE(enable.count(), 0);
    // The helper is muted for video first and then for audio, and no signal tells the windows
    // about it.
    QCOMPARE(engine->callLog().calls().size(), 2);
    QCOMPARE(engine->callLog().calls().at(0).toString(),
             QStringLiteral("muteRemoteVideoStream(5000, true)"));
    QCOMPARE(engine->callLog().calls().at(1).toString(),
             QStringLiteral("muteRemoteAudioStream(5000, true)"));

    // Any other uid is the counterexample: it is announced as joined and its video is reported as
    // enabled.
    handler.onUserJoined(6, 0);
    QCOMPARE(joined.count(), 1);
    QCOMPARE(joined.at(0).at(0).value<uint32_t>(), 6u);
    QCOMPARE(enable.at(0), (QList<QVariant>{QVariant::fromValue(6u), true}));
}

void tst_AgoraRtcEngineEvent::ownHelperIsNotReceived()
{
    // The real path: the helper joins as own uid + 1000 and publishes; another
    // participant who joins after it is received, the helper never is.
    VideoObserverRegistry registry;
    // A second bridge is needed to pass in the registry. The registry is declared before it and so
    // outlives it.
    QAgoraSDKSignal bridge(m_settings, &registry);
    CountingView helperView(1300);
    CountingView otherView(77);
    registry.addVideoObserver(&helperView);
    registry.addVideoObserver(&otherView);
    QueuedSpy joined(&bridge, &QAgoraSDKSignal::sigUserJoined);
    QueuedSpy login(&bridge, &QAgoraSDKSignal::sigLoginRoom);

    const QString channel = uniqueChannel();
    bridge.join(channel, 300, false, false);
    // The bridge has to be in the channel before the others enter, so that it sees both of them
    // join.
    QVERIFY(login.wait(kEventWaitMs));
    // The uid is 300 + 1000. The helper joins first on purpose: once the later participant's
    // frames arrive, the helper's have had time to arrive too, which gives the zero below its
    // meaning.
    Participant helper(channel, 1300);
    Participant other(channel, 77);
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(otherView.frames.load() > 0, kFrameWaitMs);
    QCOMPARE(joined.at(0).at(0).value<uint32_t>(), 77u);
    QCOMPARE(helperView.frames.load(), 0);
    const QVector<RtcCall> mutes = LocalRtcEngine::fromEngine(bridge.rtcEngine())
                                       ->callLog()
                                       .calls({"muteRemoteVideoStream", "muteRemoteAudioStream"});
    // Two calls mean that the helper was muted once for video and once for audio, and that
    // participant 77 was not muted at all.
    QCOMPARE(mutes.size(), 2);
    QCOMPARE(mutes.at(0).args, (QStringList{"1300", "true"}));

    // Leaving first stops the video. The views are local objects that are destroyed before the
    // bridge and the registry, so they must be unregistered before this function ends.
    bridge.leave();
    registry.removeVideoObserver(&helperView);
    registry.removeVideoObserver(&otherView);
}

void tst_AgoraRtcEngineEvent::deviceChangeRefreshesListsFirst()
{
    // -1 means that the signal has not come yet, which keeps it apart from 0, the right answer for
    // an empty list.
    int camerasAtSignal = -1;
    int microphonesAtSignal = -1;
    // Reads the count inside the slot, at the moment of the signal; a list refreshed afterwards
    // would show the old number here. The slot is connected before the spy, so its value is set by
    // the time the spy's wait ends.
    connect(m_bridge.get(), &QAgoraSDKSignal::sigCameraDeviceChanged, this,
            [&] { camerasAtSignal = m_bridge->cameraDevices()->count(); });
    connect(m_bridge.get(), &QAgoraSDKSignal::sigAudioDeviceChanged, this,
            [&] { microphonesAtSignal = m_bridge->microphoneDevices()->count(); });
    QSignalSpy cameraChanged(m_bridge.get(), &QAgoraSDKSignal::sigCameraDeviceChanged);
    QSignalSpy audioChanged(m_bridge.get(), &QAgoraSDKSignal::sigAudioDeviceChanged);
    QCOMPARE(m_bridge->cameraDevices()->count(), 1);

    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam-1");
    QVERIFY(cameraChanged.wait(kEventWaitMs));
    QCOMPARE(camerasAtSignal, 2);
    QString name;
    QString id;
    // The new camera follows the one that was there from the start, so it has index 1.
    QVERIFY(m_bridge->cameraDevices()->deviceAt(1, name, id));
    QCOMPARE(name, QStringLiteral("USB Camera"));

    // Unplugging the only microphone leaves an empty list when the signal arrives.
    VirtualDevices::removeDevice(VirtualDevices::Kind::Recording, "virtual-microphone-0");
    QVERIFY(audioChanged.wait(kEventWaitMs));
    QCOMPARE(microphonesAtSignal, 0);
    // With no microphone left there is no current device either, and the id of the removed one
    // must not linger.
    QVERIFY(m_bridge->microphoneDevices()->currentDeviceId().isEmpty());
}

QTEST_MAIN(tst_AgoraRtcEngineEvent)
#include "tst_agorartcengineevent.moc"
