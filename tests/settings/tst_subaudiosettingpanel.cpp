// The audio page against the local engine and the shared fakes: the device
// lists follow plugged and unplugged devices without changing a device or a
// volume, the user's choices do, the two tests as a state machine on a short
// test duration, the levels (only the own ones move the microphone bar), a
// test running when the dialog closes is stopped, and the chosen microphone
// reaches the ini file.
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/paths.h"
#include "base/textutils.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/speakerdevicelist.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "settings/mediasettingwidget.h"
#include "settings/subaudiosettingpanel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Runs the audio page against a local engine with virtual devices, through the same bridge object
// that the page finds in the contexts. Each test gets a new bridge and so its own engine call log;
// the page is opened after that, and control flows from its widgets through the bridge to the
// engine, whose log the tests read back as text. Device changes and sound levels flow the other
// way and reach the page through the event loop, which is why those checks wait or process events.
// Cleanup takes things down in reverse: page, contexts, bridge, virtual devices.
constexpr uint32_t kSelf = 7;
// Long enough to see a test running, short enough to wait for its end; the state machine test
// allows 20 times this, 3000 ms.
constexpr int kShortTestMs = 150;

// The calls that would change a device or a volume. The camera's call is among them, so an audio
// page that touched the camera would be noticed too.
const QStringList kDeviceCalls = {"audioDevice.setRecordingDevice", "audioDevice.setPlaybackDevice",
                                  "audioDevice.setRecordingDeviceVolume",
                                  "audioDevice.setPlaybackDeviceVolume", "videoDevice.setDevice"};
const QStringList kTestCalls
    = {"audioDevice.startRecordingDeviceTest", "audioDevice.stopRecordingDeviceTest",
       "audioDevice.startPlaybackDeviceTest", "audioDevice.stopPlaybackDeviceTest"};

// Turns logged calls into text with their arguments, such as
// audioDevice.setRecordingDevice(usb-mic), so names, arguments and order can be compared in one
// go.
QStringList texts(const QVector<RtcCall> &calls)
{
    QStringList list;
    for (const RtcCall &call : calls) {
        list.append(call.toString());
    }
    return list;
}

// Reads the device ids kept as item data; the visible texts are the device names.
QStringList itemIds(QComboBox *combo)
{
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i) {
        ids.append(combo->itemData(i).toString());
    }
    return ids;
}

} // namespace

class tst_SubAudioSettingPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsFollowDevicesWithoutChangingThem();
    void userChoicesReachEngine();
    void testStateMachine_data();
    void testStateMachine();
    void levels();
    void engineLevelDuringMicrophoneTest();
    void closingDuringTestStopsIt_data();
    void closingDuringTestStopsIt();
    void scaledSizes();
    void screenshots_data();
    void screenshots();

private:
    SubAudioSettingPanel *open();
    template<typename T>
    T *child(const char *name) const
    {
        // Searches below the current page, so open() has to come first. The result is null when no
        // child has both this name and this type.
        return m_page->findChild<T *>(QString::fromLatin1(name));
    }
    // Looked up anew on each call, because init() makes a new bridge for every test and a kept
    // pointer would belong to the old one.
    LocalRtcEngine *engine() const { return LocalRtcEngine::fromEngine(m_bridge->rtcEngine()); }
    QStringList calls(const QStringList &names) const
    {
        // Only the named calls are returned, so other engine traffic does not disturb the
        // comparisons.
        return texts(engine()->callLog().calls(names));
    }
    void plugHeadset();

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // Guarded, because cleanup deletes the page even in tests that never opened one or only used a
    // dialog; the pointer is null then.
    QPointer<SubAudioSettingPanel> m_page;
};

void tst_SubAudioSettingPanel::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    // The button texts as English users read them.
    m_fakes->context()->ReInstallEnTranslateFile();
}

// The bridge has to be registered in both contexts before a page is opened. The test duration and
// the scale are set again each time because some tests change them and these settings outlast the
// page.
void tst_SubAudioSettingPanel::init()
{
    m_fakes->resetFakes();
    SubAudioSettingPanel::setTestDurationForTesting(kShortTestMs);
    setDpiScaleForTesting(1.0);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleMember);
    m_fakes->room()->setCurrentId(kSelf);
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
}

// The page goes first, while the bridge it works with is still there. Objects waiting for deferred
// deletion are then removed at once, since the event loop would only get to them after the bridge
// was destroyed.
void tst_SubAudioSettingPanel::cleanup()
{
    delete m_page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    // The virtual devices are shared by the whole process, so without this a headset plugged in
    // here would still be listed in the next test.
    VirtualDevices::reset();
}

void tst_SubAudioSettingPanel::cleanupTestCase()
{
    SubAudioSettingPanel::setTestDurationForTesting(0);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

// Creates the page without a parent and hands it to m_page, so cleanup is what deletes it.
SubAudioSettingPanel *tst_SubAudioSettingPanel::open()
{
    m_page = new SubAudioSettingPanel;
    m_page->show();
    return m_page;
}

// Adds one microphone and one speaker, which come after the built-in virtual ones and so have
// index 1 in the lists. The refresh makes the bridge take them up right away, so that a test can
// choose them by id in its next line.
void tst_SubAudioSettingPanel::plugHeadset()
{
    VirtualDevices::addDevice(VirtualDevices::Kind::Recording, "USB Headset Mic", "usb-mic");
    VirtualDevices::addDevice(VirtualDevices::Kind::Playback, "USB Headset", "usb-out");
    m_bridge->refreshAudioDevices();
}

// Chooses devices and volumes through the bridge, clears the log, and then opens the page and
// changes the devices under it. The empty call list at the end therefore covers the first filling
// of the lists as well as every later refill.
void tst_SubAudioSettingPanel::listsFollowDevicesWithoutChangingThem()
{
    plugHeadset();
    QVERIFY(m_bridge->microphoneDevices()->setCurrentDevice(QStringLiteral("usb-mic")));
    QVERIFY(m_bridge->speakerDevices()->setCurrentDevice(QStringLiteral("usb-out")));
    QVERIFY(m_bridge->microphoneDevices()->setVolume(60));
    QVERIFY(m_bridge->speakerDevices()->setVolume(30));
    // The choices just made were logged too; clearing here leaves only what the page causes.
    engine()->clearCallLog();

    open();
    auto *inputs = child<QComboBox>("combox_input_device");
    auto *outputs = child<QComboBox>("combox_output_device");
    QCOMPARE(itemIds(inputs), (QStringList{"virtual-microphone-0", "usb-mic"}));
    QCOMPARE(itemIds(outputs), (QStringList{"virtual-speaker-0", "usb-out"}));
    QCOMPARE(inputs->currentText(), QStringLiteral("USB Headset Mic"));
    QCOMPARE(outputs->currentData().toString(), QStringLiteral("usb-out"));
    QCOMPARE(child<QSlider>("input_volume_slider")->value(), 60);
    QCOMPARE(child<QSlider>("output_volume_slider")->value(), 30);

    // Another microphone plugged in: listed, the selection stays.
    VirtualDevices::addDevice(VirtualDevices::Kind::Recording, "Desk Mic", "desk-mic");
    // This time nothing asks the bridge to refresh: the change has to reach the page by itself,
    // some time later.
    QTRY_COMPARE(itemIds(inputs), (QStringList{"virtual-microphone-0", "usb-mic", "desk-mic"}));
    QCOMPARE(inputs->currentData().toString(), QStringLiteral("usb-mic"));

    // The headset pulled out: both lists refill and show the engine's devices.
    VirtualDevices::removeDevice(VirtualDevices::Kind::Recording, "usb-mic");
    VirtualDevices::removeDevice(VirtualDevices::Kind::Playback, "usb-out");
    QTRY_COMPARE(itemIds(inputs), (QStringList{"virtual-microphone-0", "desk-mic"}));
    QTRY_COMPARE(itemIds(outputs), QStringList{"virtual-speaker-0"});
    const QString microphone = m_bridge->microphoneDevices()->currentDeviceId();
    // The page should select what the engine uses now. If that id is not in the list, indexOf
    // gives -1 and the first entry is expected: desk-mic gives index 1, an id that is gone gives
    // 0.
    QCOMPARE(inputs->currentIndex(), qMax(0, itemIds(inputs).indexOf(microphone)));
    QCOMPARE(outputs->currentIndex(), 0);

    // Every speaker gone: an empty list, nothing selected.
    VirtualDevices::removeDevice(VirtualDevices::Kind::Playback, "virtual-speaker-0");
    QTRY_COMPARE(outputs->count(), 0);
    // With an empty list Qt's index for no selection is -1, not 0.
    QCOMPARE(outputs->currentIndex(), -1);

    // No refill chose a device or set a volume.
    QCOMPARE(calls(kDeviceCalls), QStringList());
}

// Stands in for the user by setting the widgets from code. That sends the widgets' change signals
// but not those meant for user action alone, so the page must listen to the former and has to keep
// its own refills from being taken for choices.
void tst_SubAudioSettingPanel::userChoicesReachEngine()
{
    plugHeadset();
    engine()->clearCallLog();
    open();
    // The headset is at index 1, so starting from 0 makes the selection below a real change;
    // setting the same index again would send no signal.
    QCOMPARE(child<QComboBox>("combox_input_device")->currentIndex(), 0);

    child<QComboBox>("combox_input_device")->setCurrentIndex(1);
    child<QComboBox>("combox_output_device")->setCurrentIndex(1);
    child<QSlider>("input_volume_slider")->setValue(40);
    child<QSlider>("output_volume_slider")->setValue(70);
    // Each choice must give exactly one call, in the order in which it was made.
    QCOMPARE(calls(kDeviceCalls), (QStringList{"audioDevice.setRecordingDevice(usb-mic)",
                                               "audioDevice.setPlaybackDevice(usb-out)",
                                               "audioDevice.setRecordingDeviceVolume(40)",
                                               "audioDevice.setPlaybackDeviceVolume(70)"}));
    // A choice also goes into the settings model, not only to the engine.
    QCOMPARE(m_settings->audioRecordId(), QStringLiteral("usb-mic"));
    QCOMPARE(m_settings->audioPlayoutId(), QStringLiteral("usb-out"));
    QCOMPARE(m_bridge->microphoneDevices()->volume(), 40);
}

void tst_SubAudioSettingPanel::testStateMachine_data()
{
    // Steps: "in" / "out" click a test button, "end" waits for the test's
    // time to run out.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("inText");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QStringList>("engineCalls");

    // The expected log texts include the arguments, so a different interval or sound file fails
    // the comparison as well.
    const QString startMic = "audioDevice.startRecordingDeviceTest(200)";
    const QString stopMic = "audioDevice.stopRecordingDeviceTest()";
    const QString startSpeaker = "audioDevice.startPlaybackDeviceTest(test.mp3)";
    const QString stopSpeaker = "audioDevice.stopPlaybackDeviceTest()";
    using S = SubAudioSettingPanel::TestState;
    QTest::newRow("microphone test runs") << QStringList{"in"} << int(S::Microphone) << "Stop test"
                                          << "Output test" << QStringList{startMic};
    QTest::newRow("microphone test ends by itself")
        << QStringList{"in", "end"} << int(S::Idle) << "Input test"
        << "Output test" << QStringList{startMic, stopMic};
    QTest::newRow("its button stops it at once")
        << QStringList{"in", "in"} << int(S::Idle) << "Input test"
        << "Output test" << QStringList{startMic, stopMic};
    QTest::newRow("speaker test ends by itself")
        << QStringList{"out", "end"} << int(S::Idle) << "Input test"
        << "Output test" << QStringList{startSpeaker, stopSpeaker};
    // When one test takes over, the running one has to be stopped before the other starts; the
    // expected order startMic, stopMic, startSpeaker holds the page to that.
    QTest::newRow("speaker button takes over from the microphone")
        << QStringList{"in", "out"} << int(S::Speaker) << "Input test"
        << "Stop test" << QStringList{startMic, stopMic, startSpeaker};
    QTest::newRow("microphone button takes over from the speaker")
        << QStringList{"out", "in"} << int(S::Microphone) << "Stop test"
        << "Output test" << QStringList{startSpeaker, stopSpeaker, startMic};
    // Shows that the time starts to count for the second test too and that its end stops the
    // speaker, not the microphone that was tested first.
    QTest::newRow("the taken-over test ends by itself")
        << QStringList{"in", "out", "end"} << int(S::Idle) << "Input test"
        << "Output test" << QStringList{startMic, stopMic, startSpeaker, stopSpeaker};
}

// Plays the steps of a row and checks after each one that the timer runs exactly while a test
// does. State, button texts and engine calls are compared once at the end.
void tst_SubAudioSettingPanel::testStateMachine()
{
    QFETCH(QStringList, steps);
    QFETCH(int, state);
    QFETCH(QString, inText);
    QFETCH(QString, outText);
    QFETCH(QStringList, engineCalls);
    engine()->clearCallLog();
    open();
    auto *input = child<QPushButton>("inputTestButton");
    auto *output = child<QPushButton>("outputTestButton");
    // The page's own timer, found by its object name.
    auto *timer = child<QTimer>("audioTestTimer");
    QCOMPARE(input->text(), QStringLiteral("Input test"));

    for (const QString &step : steps) {
        if (step == QLatin1String("in")) {
            input->click();
        } else if (step == QLatin1String("out")) {
            output->click();
        } else {
            // Without a running test the wait below would succeed at once and prove nothing.
            QVERIFY(m_page->testState() != SubAudioSettingPanel::TestState::Idle);
            QTRY_COMPARE_WITH_TIMEOUT(int(m_page->testState()),
                                      int(SubAudioSettingPanel::TestState::Idle),
                                      20 * kShortTestMs);
        }
        // A running test has its time running; none when idle.
        QCOMPARE(timer->isActive(), m_page->testState() != SubAudioSettingPanel::TestState::Idle);
    }
    QCOMPARE(int(m_page->testState()), state);
    QCOMPARE(input->text(), inText);
    QCOMPARE(output->text(), outText);
    QCOMPARE(calls(kTestCalls), engineCalls);
    // After a test has ended no level may be left standing in either bar.
    if (state == int(SubAudioSettingPanel::TestState::Idle)) {
        QCOMPARE(child<QProgressBar>("in_level_progressBar")->value(), 0);
        QCOMPARE(child<QProgressBar>("out_level_progressBar")->value(), 0);
    }
}

// Feeds made-up levels to the page and checks which bar they move: none without a test, the
// microphone bar only for uid 0 during the microphone test, and the speaker bar during the speaker
// test.
void tst_SubAudioSettingPanel::levels()
{
    // A minute, so that no test ends by itself while the levels are being checked.
    SubAudioSettingPanel::setTestDurationForTesting(60000);
    // The engine's own test stays off, so only the levels below arrive.
    engine()->setForcedResult(QStringLiteral("audioDevice.startRecordingDeviceTest"), 0);
    open();
    auto *inBar = child<QProgressBar>("in_level_progressBar");
    auto *outBar = child<QProgressBar>("out_level_progressBar");
    // The bars' range is the range of the levels.
    QCOMPARE(inBar->maximum(), 100);
    QCOMPARE(outBar->maximum(), 100);

    // Levels come from the engine's threads.
    QAgoraSDKSignal *bridge = m_bridge.get();
    // Emits the level from a short-lived thread, as the engine would. The page lives on the main
    // thread, so the level is queued for it; join() makes sure it has been sent when report
    // returns, but it is only handled once the event loop runs. The bridge is captured as a plain
    // pointer, because the owning one cannot be copied.
    auto report = [bridge](uint32_t uid, float level) {
        std::thread engineThread(
            [bridge, uid, level] { emit bridge->sigSoundLevelUpdate(uid, level); });
        engineThread.join();
    };

    // No test: nothing moves.
    report(0, 50.f);
    // Handles the queued level, so the zeros below mean that it was ignored and not that it is
    // still waiting.
    QCoreApplication::processEvents();
    QCOMPARE(inBar->value(), 0);
    QCOMPARE(outBar->value(), 0);

    child<QPushButton>("inputTestButton")->click();
    // Set up after the click, so it records only changes caused by the levels that follow.
    QSignalSpy inValues(inBar, &QProgressBar::valueChanged);
    report(42, 80.f); // a remote speaker
    report(0, 100.f); // the own microphone at full level
    // Levels are handled in the order they were sent, so once the bar shows 100 the remote
    // speaker's 80 has been dealt with.
    QTRY_COMPARE(inBar->value(), 100);
    QCOMPARE(inBar->value(), inBar->maximum());
    // Looks through every value the bar took on, because an 80 shown for a moment would already be
    // overwritten by now.
    for (const QList<QVariant> &value : qAsConst(inValues)) {
        QVERIFY(value.at(0).toInt() != 80);
    }
    // The fraction is cut, not rounded: 37.9 shows as 37.
    report(0, 37.9f);
    QTRY_COMPARE(inBar->value(), 37);
    QCOMPARE(outBar->value(), 0);

    // The speaker test takes over: the microphone bar is empty, the speaker
    // bar follows the test sound.
    child<QPushButton>("outputTestButton")->click();
    QCOMPARE(inBar->value(), 0);
    // During the speaker test the level comes in under uid 1 and belongs to the speaker bar alone.
    report(1, 100.f);
    QTRY_COMPARE(outBar->value(), 100);
    QCOMPARE(inBar->value(), 0);
}

void tst_SubAudioSettingPanel::engineLevelDuringMicrophoneTest()
{
    // The local engine's virtual microphone reports through the real path.
    SubAudioSettingPanel::setTestDurationForTesting(60000);
    open();
    child<QPushButton>("inputTestButton")->click();
    // Any level above zero will do; the wait is generous because the first report comes from the
    // running engine.
    QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>("in_level_progressBar")->value() > 0, 5000);
    // The second click on the same button stops the test and has to empty the bar at once, without
    // waiting.
    child<QPushButton>("inputTestButton")->click();
    QCOMPARE(child<QProgressBar>("in_level_progressBar")->value(), 0);
}

void tst_SubAudioSettingPanel::closingDuringTestStopsIt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stopCall");
    QTest::newRow("microphone") << "inputTestButton"
                                << "audioDevice.stopRecordingDeviceTest()";
    QTest::newRow("speaker") << "outputTestButton"
                             << "audioDevice.stopPlaybackDeviceTest()";
}

// Starts a test that would run for a minute, closes the dialog and checks two effects: the engine
// was told to stop the right test, and the microphone chosen before was written to disk.
void tst_SubAudioSettingPanel::closingDuringTestStopsIt()
{
    QFETCH(QString, button);
    QFETCH(QString, stopCall);
    SubAudioSettingPanel::setTestDurationForTesting(60000);
    QUserConfig &config = m_fakes->context()->userConfig();
    config.setUserId(QStringLiteral("42"));
    config.setUserName(QStringLiteral("Ann"));
    plugHeadset();
    engine()->clearCallLog();

    SettingsPageRegistry pages;
    // A registry with just the audio page keeps the other pages from taking part.
    pages.add<SubAudioSettingPanel>(SettingsPagePosition::Audio, SettingsPageAudience::Everyone);
    QPointer<MediaSettingWidget> dialog = new MediaSettingWidget(QString(), pages);
    dialog->show();
    // Index 1 is the headset's microphone from plugHeadset(), whose id is expected in the file
    // below.
    dialog->findChild<QComboBox *>(QStringLiteral("combox_input_device"))->setCurrentIndex(1);
    dialog->findChild<QPushButton *>(button)->click();
    // Just the start so far; the second call after closing must then be the stop.
    QCOMPARE(calls(kTestCalls).size(), 1);
    // Removing the file first makes sure that the value read below was written by the closing and
    // is not left from an earlier save.
    QFile::remove(config.filePath());
    dialog->close();
    // Closing also deletes the dialog, possibly a little later; the guarded pointer turns null
    // when that has happened.
    QTRY_VERIFY(!dialog);

    QCOMPARE(calls(kTestCalls).size(), 2);
    QCOMPARE(calls(kTestCalls).last(), stopCall);
    QSettings file(config.filePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("/sUserRecords/kAudioRecordId")).toString(),
             QStringLiteral("usb-mic"));
}

// Sizes whose product with 1.25 ends in a half tell the two rules apart: 30 * 1.25 is 37.5, which
// gives 38 for the button's height but 37 for the combo box, and a height of 10 gives 12.5, cut to
// 12.
void tst_SubAudioSettingPanel::scaledSizes()
{
    // Buttons and icons round, spacings and heights cut.
    setDpiScaleForTesting(1.25);
    open();
    // The width has no fraction, 100 * 1.25 is 125; only the height shows the rounding.
    QCOMPARE(child<QPushButton>("inputTestButton")->size(), QSize(125, 38));
    QCOMPARE(child<QLabel>("label_2")->size(), QSize(20, 20));
    QCOMPARE(child<QLabel>("label_4")->size(), QSize(23, 20));
    QCOMPARE(child<QProgressBar>("in_level_progressBar")->height(), 12);
    QCOMPARE(child<QSlider>("input_volume_slider")->height(), 12);
    QCOMPARE(child<QComboBox>("combox_output_device")->height(), 37);
}

void tst_SubAudioSettingPanel::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// Takes one picture of the page at rest and one during a microphone test. The dialog is a local
// pointer and not m_page, so this test has to delete it itself.
void tst_SubAudioSettingPanel::screenshots()
{
    QFETCH(QString, language);
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    // Keeps the test running while the second picture is taken.
    SubAudioSettingPanel::setTestDurationForTesting(60000);
    plugHeadset();
    // English needs no step of its own: initTestCase installs it, and the end of this test puts it
    // back.
    if (language == QLatin1String("zh")) {
        m_fakes->context()->ReInstallZhTranslateFile();
    }
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    SettingsPageRegistry pages;
    pages.add<SubAudioSettingPanel>(SettingsPagePosition::Audio, SettingsPageAudience::Everyone);
    auto *dialog = new MediaSettingWidget(QString(), pages);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!saveScreenshot(dialog, "settings_audio_" + language).isEmpty());
    dialog->findChild<QPushButton *>(QStringLiteral("inputTestButton"))->click();
    emit m_bridge->sigSoundLevelUpdate(0, 64.f);
    // Waits until the bar has taken up the level, so that the picture shows it partly filled.
    QTRY_COMPARE(dialog->findChild<QProgressBar *>(QStringLiteral("in_level_progressBar"))->value(),
                 64);
    QVERIFY(!saveScreenshot(dialog, "settings_audio_testing_" + language).isEmpty());
    // Deleted before the style sheet and the language are put back, so the dialog is not restyled
    // or translated once more.
    delete dialog;

    qApp->setStyleSheet(QString());
    // init() does not touch the language, and the button texts checked elsewhere are the English
    // ones.
    m_fakes->context()->ReInstallEnTranslateFile();
}

QTEST_MAIN(tst_SubAudioSettingPanel)
#include "tst_subaudiosettingpanel.moc"
