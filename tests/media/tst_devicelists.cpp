/*
 * Runs the microphone, speaker and camera lists against virtual devices, both through a bridge and
 * on their own without an engine. Each test row gets fresh settings and a fresh bridge, and then
 * compares what a list answers with what the settings hold and what the engine logged. These may
 * differ on purpose: a bound list stores the chosen id even when the engine refuses it, and
 * applySavedDevices later offers the stored ids to the engine again.
 */
#include "config/tmsettingsmodel.h"
#include "media/cameradevicelist.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/speakerdevicelist.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"

#include <QSignalSpy>

#include "queuedspy.h"
#include <QtTest>

#include <memory>

namespace {

constexpr int kEventWaitMs = 5000;

QString uniqueChannel()
{
    return QStringLiteral("devices-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16);
}

} // namespace

class tst_DeviceLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enumeration_data();
    void enumeration();
    void selectionIsStoredEvenWhenRefused_data();
    void selectionIsStoredEvenWhenRefused();
    void volumes();
    void deviceTests();
    void unboundListsReportNothing();
    void savedDevicesAreAppliedBeforeJoin();

private:
    QSharedPointer<TmSettingsModel> m_settings;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // Goes through m_bridge, so it may be called only between init() and cleanup().
    LocalRtcEngine *engine() const { return LocalRtcEngine::fromEngine(m_bridge->rtcEngine()); }
};

void tst_DeviceLists::init()
{
    m_settings = QSharedPointer<TmSettingsModel>::create();
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings);
}

void tst_DeviceLists::cleanup()
{
    // The bridge and its lists go first, so none of them is alive while the device set changes
    // under it.
    m_bridge.reset();
    VirtualDevices::reset();
}

// The three lists answer alike; the kind picks one.
void tst_DeviceLists::enumeration_data()
{
    // The number selects the branch in the switch of enumeration(): 0 microphone, 1 speaker, 2
    // camera.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("microphone") << 0 << "Virtual Microphone"
                                << "virtual-microphone-0";
    QTest::newRow("speaker") << 1 << "Virtual Speaker"
                             << "virtual-speaker-0";
    QTest::newRow("camera") << 2 << "Virtual Camera"
                            << "virtual-camera-0";
}

void tst_DeviceLists::enumeration()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, id);
    // Calls a generic lambda on the list that kind selects. The three lists are different types,
    // so op is instantiated for each, and all branches must yield the same return type or the
    // lambda does not compile.
    auto ask = [&](auto &&op) {
        switch (kind) {
        case 0:
            return op(*m_bridge->microphoneDevices());
        case 1:
            return op(*m_bridge->speakerDevices());
        default:
            return op(*m_bridge->cameraDevices());
        }
    };
    QCOMPARE(ask([](auto &list) { return list.count(); }), 1);
    QString gotName;
    QString gotId;
    QVERIFY(ask([&](auto &list) { return list.deviceAt(0, gotName, gotId); }));
    QCOMPARE(gotName, name);
    QCOMPARE(gotId, id);
    // Valid indexes run from 0 to count() - 1. With one device, -1 and 1 are the nearest values
    // outside on either side.
    QVERIFY(!ask([&](auto &list) { return list.deviceAt(-1, gotName, gotId); }));
    QVERIFY(!ask([&](auto &list) { return list.deviceAt(1, gotName, gotId); }));
    // Nothing was selected before this, so the current device is the one the engine starts with.
    QCOMPARE(ask([](auto &list) { return list.currentDeviceId(); }), id);
}

void tst_DeviceLists::selectionIsStoredEvenWhenRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    // The accepted column holds for the microphone list only. The speakers and cameras know
    // neither id and refuse both rows.
    QTest::newRow("known device") << "virtual-microphone-0" << true;
    QTest::newRow("unknown device") << "gone-device" << false;
}

void tst_DeviceLists::selectionIsStoredEvenWhenRefused()
{
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QCOMPARE(m_bridge->microphoneDevices()->setCurrentDevice(id), accepted);
    QCOMPARE(m_settings->audioRecordId(), id);
    // Even the known microphone id is refused here, as it names no speaker, and still it lands in
    // the playout setting.
    QCOMPARE(m_bridge->speakerDevices()->setCurrentDevice(id), false);
    QCOMPARE(m_settings->audioPlayoutId(), id);

    QSignalSpy cameraChanged(m_settings.data(), &TmSettingsModel::sigCameraChanged);
    QCOMPARE(m_bridge->cameraDevices()->setCurrentDevice(id), false);
    QCOMPARE(m_settings->videoDeviceId(), id);
    // Storing the id announces the camera change exactly once, although the engine turned the
    // device down.
    QCOMPARE(cameraChanged.count(), 1);
}

void tst_DeviceLists::volumes()
{
    MicrophoneDeviceList *microphones = m_bridge->microphoneDevices();
    SpeakerDeviceList *speakers = m_bridge->speakerDevices();
    QVERIFY(microphones->setVolume(100));
    QCOMPARE(microphones->volume(), 100);
    QVERIFY(speakers->setVolume(30));
    QCOMPARE(speakers->volume(), 30);
    // Setting the speakers to 30 must not touch the microphone, so the two volumes are held apart.
    QCOMPARE(microphones->volume(), 100);
    // A volume out of range is refused as a whole, not clamped: after 300 the microphone still
    // reads 100.
    QVERIFY(!microphones->setVolume(300));
    QCOMPARE(microphones->volume(), 100);
}

void tst_DeviceLists::deviceTests()
{
    engine()->clearCallLog();
    // Connected before the test starts, so that the first level report cannot be missed.
    QueuedSpy levels(m_bridge.get(), &QAgoraSDKSignal::sigSoundLevelUpdate);
    m_bridge->microphoneDevices()->startTest();
    // The recording test reports the own level outside any channel.
    QVERIFY(levels.wait(kEventWaitMs));
    QCOMPARE(levels.at(0).at(0).value<uint32_t>(), 0u);
    m_bridge->microphoneDevices()->stopTest();
    m_bridge->speakerDevices()->startTest();
    m_bridge->speakerDevices()->stopTest();
    const QStringList tests = [this] {
        QStringList texts;
        for (const RtcCall &call : engine()->callLog().calls()) {
            // Keeps the start and stop calls only, so device queries or other calls logged in
            // between do not disturb the comparison.
            if (call.name.contains("DeviceTest")) {
                texts << call.toString();
            }
        }
        return texts;
    }();
    QCOMPARE(tests, (QStringList{"audioDevice.startRecordingDeviceTest(200)",
                                 "audioDevice.stopRecordingDeviceTest()",
                                 "audioDevice.startPlaybackDeviceTest(test.mp3)",
                                 "audioDevice.stopPlaybackDeviceTest()"}));
}

void tst_DeviceLists::unboundListsReportNothing()
{
    // Built from the settings alone, without create(), so these lists have no engine. They answer
    // with zero, empty or false.
    MicrophoneDeviceList microphones(m_settings);
    SpeakerDeviceList speakers(m_settings);
    CameraDeviceList cameras(m_settings);
    QString name;
    QString id;
    QCOMPARE(microphones.count(), 0);
    QVERIFY(!microphones.deviceAt(0, name, id));
    QVERIFY(microphones.currentDeviceId().isEmpty());
    // Differs from a refusal by the engine: without an engine the id is not even stored, as the
    // settings checks below show.
    QVERIFY(!microphones.setCurrentDevice("virtual-microphone-0"));
    QCOMPARE(microphones.volume(), 0);
    QVERIFY(!microphones.setVolume(10));
    // Returns nothing to check. The point is that it comes back when there is no engine to test
    // with.
    microphones.startTest();
    QVERIFY(!speakers.setVolume(10));
    QVERIFY(cameras.currentDeviceId().isEmpty());
    QVERIFY(!cameras.setCurrentDevice("virtual-camera-0"));
    // Nothing was stored by the unbound lists.
    QVERIFY(m_settings->audioRecordId().isEmpty());
    QVERIFY(m_settings->videoDeviceId().isEmpty());

    // create() ties the list to an engine and makes the virtual camera visible. release() undoes
    // this, and the count falls back to 0.
    QVERIFY(cameras.create(m_bridge->rtcEngine()));
    QCOMPARE(cameras.count(), 1);
    cameras.release();
    QCOMPARE(cameras.count(), 0);
}

void tst_DeviceLists::savedDevicesAreAppliedBeforeJoin()
{
    // Added after the bridge was built, so applying the saved id must also work for a device that
    // appeared later.
    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam");
    m_settings->setVideoDeviceId("usb-cam");
    m_settings->setAudioRecordId("unplugged-mic");
    // An empty id means no saved choice. No playback call may then be made, which is why
    // joinChannel is expected straight after the two device calls.
    m_settings->setAudioPlayoutId(QString());
    engine()->clearCallLog();

    m_bridge->applySavedDevices();
    m_bridge->join(uniqueChannel(), 11, false, false);
    QStringList order;
    for (const RtcCall &call : engine()->callLog().calls()) {
        // Matches the calls that set a device, while names ending in Devices, such as the
        // enumerations, do not match.
        if (call.name.endsWith("Device") || call.name == "joinChannel") {
            order << call.name + ' ' + call.args.value(0);
        }
    }
    QCOMPARE(order.mid(0, 2), (QStringList{"videoDevice.setDevice usb-cam",
                                           "audioDevice.setRecordingDevice unplugged-mic"}));
    QVERIFY(order.at(2).startsWith("joinChannel"));
    QCOMPARE(m_bridge->cameraDevices()->currentDeviceId(), QStringLiteral("usb-cam"));
    // The refused microphone is still what the settings hold.
    QCOMPARE(m_settings->audioRecordId(), QStringLiteral("unplugged-mic"));
    // The list reports the device the engine really uses, not the id in the settings. These differ
    // here because the saved microphone was refused.
    QCOMPARE(m_bridge->microphoneDevices()->currentDeviceId(),
             QStringLiteral("virtual-microphone-0"));
    m_bridge->leave();
}

QTEST_MAIN(tst_DeviceLists)
#include "tst_devicelists.moc"
