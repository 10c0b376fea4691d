// The video page against the local engine and the shared fakes: the stream
// control row by role, the camera list following plugged and unplugged
// cameras without switching the engine's camera, the user's choice switching
// it, the five switches reaching the model (and the engine for the beauty
// effect), and the settings written when the dialog closes.
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/paths.h"
#include "base/textutils.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "media/cameradevicelist.h"
#include "media/previewwidget.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "settings/mediasettingwidget.h"
#include "settings/subvideosettingpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The id of the local user in the fake room; preview() expects the page's view to carry it.
constexpr uint32_t kSelf = 7;
// The engine calls that would switch a device or change a volume. deviceCalls() filters the log by
// them, so other engine traffic does not disturb the comparisons.
const QStringList kDeviceCalls = {"videoDevice.setDevice", "audioDevice.setRecordingDevice",
                                  "audioDevice.setPlaybackDevice",
                                  "audioDevice.setRecordingDeviceVolume",
                                  "audioDevice.setPlaybackDeviceVolume"};

// Turns logged calls into readable text such as "videoDevice.setDevice(usb-cam)", so one
// comparison covers both the name and the arguments.
QStringList texts(const QVector<RtcCall> &calls)
{
    QStringList list;
    for (const RtcCall &call : calls) {
        list.append(call.toString());
    }
    return list;
}

} // namespace

// The settings model and the registry last for the whole run, while the bridge with its engine is
// new for each test. Settings therefore carry over from one test to the next, and a test sets the
// values it depends on before it opens the page.
class tst_SubVideoSettingPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void streamControlByRole_data();
    void streamControlByRole();
    void cameraListFollowsDevices();
    void choosingCameraSwitchesIt();
    void switches_data();
    void switches();
    void beautyReachesEngine();
    void preview();
    void settingsWrittenOnClose();
    void scaledSizes();
    void screenshots_data();
    void screenshots();

private:
    SubVideoSettingPanel *open();
    QComboBox *cameras() const;
    QCheckBox *box(const char *name) const;
    // Looked up through the bridge on each use, because init() replaces the bridge; valid only
    // while m_bridge is set.
    LocalRtcEngine *engine() const { return LocalRtcEngine::fromEngine(m_bridge->rtcEngine()); }
    QStringList deviceCalls() const { return texts(engine()->callLog().calls(kDeviceCalls)); }
    // The device ids in list order, taken from the item data and not from the visible names.
    QStringList comboIds() const;

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // Declared before m_bridge, which is given its address, so it is destroyed after it.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    QPointer<SubVideoSettingPanel> m_page;
};

void tst_SubVideoSettingPanel::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
}

void tst_SubVideoSettingPanel::init()
{
    m_fakes->resetFakes();
    // Member is the starting role. Tests that need the stream control row call setPeer() again
    // with the same id before they open the page.
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleMember);
    m_fakes->room()->setCurrentId(kSelf);
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    // The context and RenderContext get a plain pointer while m_bridge keeps ownership, so
    // cleanup() has to clear both before it destroys the bridge.
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
}

void tst_SubVideoSettingPanel::cleanup()
{
    // The order counts: first the page that uses the bridge, then objects waiting for deferred
    // deletion, then the two plain pointers, and only then the bridge. The virtual devices are
    // reset last, so cameras added by one test do not show up in the next.
    delete m_page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    VirtualDevices::reset();
}

void tst_SubVideoSettingPanel::cleanupTestCase()
{
    // RenderContext is static and would keep the address of a member of this fixture and a share
    // of the settings model.
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

SubVideoSettingPanel *tst_SubVideoSettingPanel::open()
{
    m_page = new SubVideoSettingPanel;
    m_page->show();
    return m_page;
}

QComboBox *tst_SubVideoSettingPanel::cameras() const
{
    return m_page->findChild<QComboBox *>(QStringLiteral("combox_camera_device"));
}

// Finds a check box by its object name; the result is null when the page has none of that name.
QCheckBox *tst_SubVideoSettingPanel::box(const char *name) const
{
    return m_page->findChild<QCheckBox *>(QString::fromLatin1(name));
}

QStringList tst_SubVideoSettingPanel::comboIds() const
{
    QStringList ids;
    for (int i = 0; i < cameras()->count(); ++i) {
        ids.append(cameras()->itemData(i).toString());
    }
    return ids;
}

// A member has no row and ends with the setting on, whatever was stored: false becomes true. Host
// and co-host see the row, and opening the page leaves their stored value alone.
void tst_SubVideoSettingPanel::streamControlByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("rowShown");
    QTest::addColumn<bool>("modelAfter");
    QTest::newRow("member, off before") << PeerInfo::kRoleMember << false << false << true;
    QTest::newRow("host, off") << PeerInfo::kRoleHost << false << true << false;
    QTest::newRow("co-host, on") << PeerInfo::kRoleCoHost << true << true << true;
}

void tst_SubVideoSettingPanel::streamControlByRole()
{
    QFETCH(int, role);
    QFETCH(bool, stored);
    QFETCH(bool, rowShown);
    QFETCH(bool, modelAfter);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), role);
    // Stored before open(), since the page takes the value over when it is created.
    m_settings->setStreamControl(stored);

    open();
    QCOMPARE(box("checkBox_stream_control")->isVisible(), rowShown);
    QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("label_stream_control"))->isVisible(),
             rowShown);
    // Checked before the click, so it shows what opening alone did to the setting.
    QCOMPARE(m_settings->streamControl(), modelAfter);
    if (rowShown) {
        QCOMPARE(box("checkBox_stream_control")->isChecked(), stored);
        box("checkBox_stream_control")->click();
        QCOMPARE(m_settings->streamControl(), !stored);
    }
}

void tst_SubVideoSettingPanel::cameraListFollowsDevices()
{
    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam");
    // With no page open yet, the list is refreshed by hand, so the new camera can be chosen on the
    // next line without waiting.
    m_bridge->refreshVideoDevices();
    QVERIFY(m_bridge->cameraDevices()->setCurrentDevice(QStringLiteral("usb-cam")));
    // Drops the switch to usb-cam made by the test itself; the last check expects no device call
    // at all.
    engine()->clearCallLog();

    open();
    QCOMPARE(comboIds(), (QStringList{"virtual-camera-0", "usb-cam"}));
    QCOMPARE(cameras()->currentText(), QStringLiteral("USB Camera"));
    QCOMPARE(cameras()->currentData().toString(), QStringLiteral("usb-cam"));

    // Plugged in: listed; the selection stays on the engine's camera.
    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "Desk Camera", "desk-cam");
    // The change reaches the page through the event loop, so the comparison is repeated until it
    // holds or times out. The refresh is not called by hand here.
    QTRY_COMPARE(comboIds(), (QStringList{"virtual-camera-0", "usb-cam", "desk-cam"}));
    QCOMPARE(cameras()->currentData().toString(), QStringLiteral("usb-cam"));

    // The camera in use pulled out: the engine's camera is selected again.
    VirtualDevices::removeDevice(VirtualDevices::Kind::Camera, "usb-cam");
    QTRY_COMPARE(comboIds(), (QStringList{"virtual-camera-0", "desk-cam"}));
    // The expected id is read from the bridge, so the combo box is held to what the engine uses
    // now. Index 0 then pins it to virtual-camera-0.
    QCOMPARE(cameras()->currentData().toString(), m_bridge->cameraDevices()->currentDeviceId());
    QCOMPARE(cameras()->currentIndex(), 0);

    // Every camera gone: an empty list, nothing selected.
    VirtualDevices::removeDevice(VirtualDevices::Kind::Camera, "virtual-camera-0");
    VirtualDevices::removeDevice(VirtualDevices::Kind::Camera, "desk-cam");
    QTRY_COMPARE(cameras()->count(), 0);
    QCOMPARE(cameras()->currentIndex(), -1);

    // No refill switched a device or touched a volume.
    QCOMPARE(deviceCalls(), QStringList());
}

void tst_SubVideoSettingPanel::choosingCameraSwitchesIt()
{
    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam");
    m_bridge->refreshVideoDevices();
    engine()->clearCallLog();
    open();
    // The built-in virtual camera comes first and is in use, so index 1 below is a real change to
    // usb-cam.
    QCOMPARE(cameras()->currentIndex(), 0);

    // Watched from after open(), so only the user's choice is counted.
    QSignalSpy changed(m_settings.data(), &TmSettingsModel::sigCameraChanged);
    cameras()->setCurrentIndex(1);
    // Exactly one device call: a second switch, or a volume set along with it, would fail here.
    QCOMPARE(deviceCalls(), QStringList{"videoDevice.setDevice(usb-cam)"});
    QCOMPARE(m_bridge->cameraDevices()->currentDeviceId(), QStringLiteral("usb-cam"));
    QCOMPARE(m_settings->videoDeviceId(), QStringLiteral("usb-cam"));
    QCOMPARE(changed.count(), 1);
}

// The setting number selects the model getter in switches(), and hideSignals is how many
// sigHideNoVideoUsers signals one click must send.
void tst_SubVideoSettingPanel::switches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("hideSignals");
    QTest::newRow("high quality") << "checkBox_high_quality" << 0 << 0;
    QTest::newRow("mirror") << "checkBox_video_mirror" << 1 << 0;
    QTest::newRow("hide non-video participants") << "checkBox_hide_control" << 2 << 1;
}

void tst_SubVideoSettingPanel::switches()
{
    QFETCH(QString, name);
    QFETCH(int, setting);
    QFETCH(int, hideSignals);
    // Reads the model afresh on each call, so the same lambda gives the value before and after a
    // click.
    auto value = [&] {
        switch (setting) {
        case 0:
            return m_settings->isHighQuality();
        case 1:
            return m_settings->previewMirror();
        default:
            return m_settings->hideNoVideoPeers();
        }
    };
    // Known values, as the model is shared by all rows. Mirror starts on and the other two off, so
    // both starting states of a box are covered.
    m_settings->setHighQuality(false);
    m_settings->setPreviewMirror(true);
    m_settings->setHideNoVideoPeers(false);
    const bool before = value();

    open();
    QSignalSpy hide(m_page.data(), &SubVideoSettingPanel::sigHideNoVideoUsers);
    QCheckBox *check = box(qPrintable(name));
    // The box starts from the model, and setting it sent nothing.
    QCOMPARE(check->isChecked(), before);
    QCOMPARE(hide.count(), 0);

    // Two clicks lead there and back. For the hide row the signal count goes 0, 1, 2; for the
    // others it stays 0.
    check->click();
    QCOMPARE(value(), !before);
    QCOMPARE(hide.count(), hideSignals);
    check->click();
    QCOMPARE(value(), before);
    QCOMPARE(hide.count(), 2 * hideSignals);
}

void tst_SubVideoSettingPanel::beautyReachesEngine()
{
    m_settings->setEnableBeautyEffect(false);
    open();
    QVERIFY(!box("checkBox_beauty")->isChecked());
    engine()->clearCallLog();

    // The effect starts off, so the first click turns it on and the list follows the clicks in
    // order.
    for (const bool on : {true, false, true}) {
        box("checkBox_beauty")->click();
        QCOMPARE(m_settings->enableBeautyEffect(), on);
        const QVector<RtcCall> calls = engine()->callLog().calls({"setBeautyEffectOptions"});
        QVERIFY(!calls.isEmpty());
        // The first argument of the newest call is the on/off flag, logged as text.
        QCOMPARE(calls.last().args.value(0), on ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // One engine call per click. The loop looks only at the last call and would miss a doubled
    // one.
    QCOMPARE(engine()->callLog().calls({"setBeautyEffectOptions"}).size(), 3);
}

void tst_SubVideoSettingPanel::preview()
{
    open();
    PreviewWidget *view = m_page->preview();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), m_page->findChild<QWidget *>(QStringLiteral("previewWidget")));
    QCOMPARE(view->peerId(), kSelf);
    QCOMPARE(view->streamId(), QStringLiteral("my_published_preview"));
    QCOMPARE(view->streamInfo().streamType, TmStreamInfo::kVideoStream);
    // Mouse events pass through the view to the widgets beneath it.
    QVERIFY(view->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The view goes with the page.
    QPointer<PreviewWidget> watched = view;
    // m_page turns null here, so the delete in cleanup() does nothing. The deferred deletions are
    // then run by hand, because no event loop is running to do it.
    delete m_page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!watched);
}

// Goes the whole way from a click in the hosted page, through the model, to the settings file
// written as the dialog closes. The role is host because a member would not get the check box.
void tst_SubVideoSettingPanel::settingsWrittenOnClose()
{
    QUserConfig &config = m_fakes->context()->userConfig();
    config.setUserId(QStringLiteral("42"));
    config.setUserName(QStringLiteral("Ann"));
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleHost);
    m_settings->setStreamControl(false);

    SettingsPageRegistry pages;
    pages.add<SubVideoSettingPanel>(SettingsPagePosition::Video, SettingsPageAudience::Everyone);
    QPointer<MediaSettingWidget> dialog = new MediaSettingWidget(QString(), pages);
    dialog->show();
    auto *streamControl = dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_stream_control"));
    QVERIFY(streamControl->isVisible());
    QVERIFY(!streamControl->isChecked());
    streamControl->click();
    // With the old file gone, the value read at the end can only have been written after this
    // point.
    QFile::remove(config.filePath());
    dialog->close();
    // The dialog deletes itself after closing, once the event loop runs; the pointer turning null
    // shows that it is done.
    QTRY_VERIFY(!dialog);

    QSettings file(config.filePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("/sUserRecords/kStreamControl")).toBool(), true);
}

void tst_SubVideoSettingPanel::scaledSizes()
{
    // The combo box rounds (37.5 → 38), the check boxes cut.
    setDpiScaleForTesting(1.25);
    // The scale is in force only while the page is built. It goes back to 1.0 before the checks,
    // because a failed check leaves the function at once and would otherwise pass 1.25 on to later
    // tests.
    open();
    setDpiScaleForTesting(1.0);
    // At 1.25 a width of 400 becomes 500 and a height of 30 becomes 37.5, rounded to 38. The
    // preview's minimum of 320 by 200 becomes 400 by 250.
    QCOMPARE(cameras()->size(), QSize(500, 38));
    QCOMPARE(box("checkBox_beauty")->height(), 20);
    QCOMPARE(m_page->findChild<QWidget *>(QStringLiteral("previewWidget"))->minimumSize(),
             QSize(400, 250));
}

void tst_SubVideoSettingPanel::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

void tst_SubVideoSettingPanel::screenshots()
{
    QFETCH(QString, language);
    // Pictures are made only on request; an ordinary run skips both rows.
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam");
    m_bridge->refreshVideoDevices();
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleHost);
    // The translation is installed before the dialog is created, so its texts are set in the
    // wanted language from the start.
    if (language == QLatin1String("zh")) {
        m_fakes->context()->ReInstallZhTranslateFile();
    } else {
        m_fakes->context()->ReInstallEnTranslateFile();
    }
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    SettingsPageRegistry pages;
    pages.add<SubVideoSettingPanel>(SettingsPagePosition::Video, SettingsPageAudience::Everyone);
    auto *dialog = new MediaSettingWidget(QStringLiteral("videoSettingPanel"), pages);
    dialog->show();
    // The window must be on screen before it is captured.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!saveScreenshot(dialog, "settings_video_" + language).isEmpty());
    // This page is not held in m_page, so cleanup() would not delete it. It has to go here, while
    // the bridge is still alive.
    delete dialog;
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_SubVideoSettingPanel)
#include "tst_subvideosettingpanel.moc"
