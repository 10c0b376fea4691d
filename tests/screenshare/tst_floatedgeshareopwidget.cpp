/*
 * Tests the floating bar that controls a running screen share: its layout, microphone and camera
 * buttons, device menus, speaking countdown, sliding panel and exclusion from the capture. One
 * FakeServices object supplies the application context for the whole run, and init() resets it
 * before each test and puts a new QAgoraSDKSignal bridge into the context. A test sets up room,
 * devices and mute state first and builds the bar afterwards, because much of what it checks is
 * settled during construction. It then drives the bar through clicks, menu actions, signals or
 * direct slot calls, and reads the outcome from the widgets, the bridge or signal spies.
 */
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"

#include "config/tmsettingsmodel.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "platform/capture/windowthumbnailengine.h"
#include "platform/rtc/virtualdevices.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/thumbnailview.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidgetAction>
#include <QFile>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The application's translation and style sheet, as the program installs them.
class ProgramLook
{
public:
    explicit ProgramLook(bool english)
    {
        QVERIFY(m_translator.load(english ? QStringLiteral(":/talmire_en.qm")
                                          : QStringLiteral(":/talmire_zh.qm")));
        QCoreApplication::installTranslator(&m_translator);
        QFile sheet(QStringLiteral(":/Resources/main.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
    }
    // Translator and style sheet belong to the whole application, so they are taken back here;
    // otherwise the next data row or test would inherit them.
    ~ProgramLook()
    {
        QCoreApplication::removeTranslator(&m_translator);
        qApp->setStyleSheet(QString());
    }

private:
    QTranslator m_translator;
};

} // namespace

namespace {

// Renders an icon at a fixed size and pixel format, so that two icons can be compared by their
// pixels whatever file or QIcon object they came from.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One line of a menu in comparable form. A type of -2 marks a separator; other types come from the
// action's "type" property, which reads as 0 when an action has none.
struct MenuEntry
{
    int type = -1;
    QString text;
    bool checked = false;
};

QList<MenuEntry> entriesOf(QMenu *menu)
{
    QList<MenuEntry> entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            entries.append({-2, QString(), false});
            continue;
        }
        MenuEntry entry;
        entry.type = action->property("type").toInt();
        // Section headers are widget actions whose visible text sits in a label, not in the
        // action. The default widget must therefore be a QLabel, since the cast result is used
        // directly.
        if (auto *header = qobject_cast<QWidgetAction *>(action)) {
            entry.text = qobject_cast<QLabel *>(header->defaultWidget())->text();
        } else {
            entry.text = action->text();
        }
        entry.checked = action->isChecked();
        entries.append(entry);
    }
    return entries;
}

// Turns entries into short strings that make a failed comparison readable: a checked microphone
// becomes "2:Virtual Microphone*", an unchecked one "2:Headset", a separator "--".
QStringList describe(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &entry : entries) {
        // Text and check mark go in through one two-argument arg() call, which replaces both
        // places in a single pass. A device name that contains something like "%3" is thus left as
        // it is.
        out << (entry.type == -2 ? QStringLiteral("--")
                                 : QStringLiteral("%1:%2%3")
                                       .arg(entry.type)
                                       .arg(entry.text, entry.checked ? QStringLiteral("*")
                                                                      : QString()));
    }
    return out;
}

} // namespace

class TestFloatEdgeShareOpWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void buildsAtTheTopEdge();
    void soundLevels_data();
    void soundLevels();
    void countdown_data();
    void countdown();
    void recordButtonVisibility_data();
    void recordButtonVisibility();
    void deviceMenus_data();
    void deviceMenus();
    void menuEntriesAct();
    void microphoneAndCameraButtons();
    void excludesItselfFromTheCapture();
    void panelSlidesUpAndBack();
    void pickerFromTheBarSurvivesTheShareEnding();

    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // Owned here, while the context gets only the raw pointer. Whoever replaces or frees the
    // bridge must update the context too.
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void TestFloatEdgeShareOpWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
}

void TestFloatEdgeShareOpWidget::cleanupTestCase()
{
    m_fakes.reset();
}

// User 7 is both the current id and a peer in the room, so the bar finds an entry for the local
// user. Tests that need another role call setPeer(7, ...) again before they build the bar.
void TestFloatEdgeShareOpWidget::init()
{
    m_fakes->resetFakes();
    VirtualDevices::reset();
    Room room;
    room.roomnum = QStringLiteral("815042");
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setCurrentId(7);
    m_fakes->room()->setPeer(7, QStringLiteral("Ann"));
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
}

void TestFloatEdgeShareOpWidget::cleanup()
{
    // Carries out pending deleteLater() calls while the bridge and the context entry still exist,
    // so that late destructors do not meet a bridge that has gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    VirtualDevices::reset();
}

void TestFloatEdgeShareOpWidget::buildsAtTheTopEdge()
{
    FloatEdgeShareOpWidget bar;
    // The height is the 80 pixel panel plus the 35 pixel strip below it. The strip is centred:
    // (420 - 286) / 2 = 67.
    QCOMPARE(bar.size(), QSize(420, 115));
    QCOMPARE(bar.panel()->geometry(), QRect(0, 0, 420, 80));
    QCOMPARE(bar.tipStrip()->geometry(), QRect(67, 80, 286, 35));
    QVERIFY(bar.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(bar.windowFlags() & Qt::Tool);
    QVERIFY(bar.testAttribute(Qt::WA_TranslucentBackground));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen and flush with the top: on a screen 1920 wide that starts at
    // 0, x is (1920 - 420) / 2 = 750.
    QCOMPARE(bar.pos(), QPoint(screen.left() + (screen.width() - 420) / 2, 0));
    // Without a speaker the strip names the room.
    QCOMPARE(bar.tipLabel()->text(), QStringLiteral("room ID:815042"));
    // The share and record actions drive the two strip buttons.
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    QCOMPARE(bar.stopShareButton()->defaultAction(), settings->shareActionPointer().data());
    QCOMPARE(bar.recordButton()->defaultAction(), settings->recordActionPointer().data());
    bar.show();
    saveScreenshot(&bar, QStringLiteral("floatedgeshareopwidget_en"));
}

// The microphone icon follows the own volume: plain up to 1.0, then in steps
// of ten; muted, only the "close" mode stays. Other users' reports do nothing.
void TestFloatEdgeShareOpWidget::soundLevels_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<float>("level");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("mode");

    QTest::newRow("1.0 plain") << false << 0u << 1.0f << ":/Resources/main/microphone.png"
                               << "open";
    // Levels above 1.0 round up to the next ten: 1.5 takes the icon for 10, 55 the one for 60 and
    // 91 the one for 100. Uid 0 is the local user's own report.
    QTest::newRow("1.5 level 10") << false << 0u << 1.5f << ":/Resources/share/microphone_10.png"
                                  << "open";
    QTest::newRow("55 level 60") << false << 0u << 55.0f
                                 << ":/Resources/share/microphone_60.png" << "open";
    QTest::newRow("91 level 100") << false << 0u << 91.0f
                                  << ":/Resources/share/microphone_100.png" << "open";
    QTest::newRow("muted: close") << true << 0u << 80.0f
                                  << ":/Resources/main/microphone_close.png" << "close";
    QTest::newRow("another user") << false << 9u << 80.0f << ":/Resources/main/microphone.png"
                                   << "open";
}

void TestFloatEdgeShareOpWidget::soundLevels()
{
    QFETCH(bool, muted);
    QFETCH(uint, uid);
    QFETCH(float, level);
    QFETCH(QString, icon);
    QFETCH(QString, mode);

    // Unmuted before the bar is built, so the muted row reaches the bar as a change and not as its
    // starting state.
    m_bridge->muteLocalAudio(false);
    FloatEdgeShareOpWidget bar;
    m_bridge->muteLocalAudio(muted);
    emit m_bridge->sigSoundLevelUpdate(uid, level);
    // Makes sure the expected icon really loads. With a wrong path its image would be empty, and
    // an equally empty button icon would pass the comparison.
    QVERIFY(!QIcon(icon).pixmap(24, 24).isNull());
    QCOMPARE(iconImage(bar.audioButton()->icon()), iconImage(QIcon(icon)));
    QCOMPARE(bar.audioButton()->property("mode").toString(), mode);
}

void TestFloatEdgeShareOpWidget::countdown_data()
{
    QTest::addColumn<QString>("speaktime");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("timeOut");

    // The first label is the one shown before any tick, so three labels mean two ticks. 09:00 to
    // 09:01 is 60 seconds: "01 : 00", then "00 : 59" and "00 : 58".
    QTest::newRow("one minute") << "09:00-09:01" << QStringList{"01 : 00", "00 : 59", "00 : 58"}
                                << false;
    // Minutes are not split into hours, so two hours read "120 : 00".
    QTest::newRow("two hours") << "09:00-11:00" << QStringList{"120 : 00", "119 : 59"} << false;
    QTest::newRow("malformed: over at once") << "nine to ten" << QStringList{"00 : 00"} << true;
}

void TestFloatEdgeShareOpWidget::countdown()
{
    QFETCH(QString, speaktime);
    QFETCH(QStringList, labels);
    QFETCH(bool, timeOut);

    FloatEdgeShareOpWidget bar;
    // The spy has to exist before shareCountdown(): with a malformed time the bar reports the end
    // from within that call.
    QSignalSpy over(&bar, &FloatEdgeShareOpWidget::sigShareTimeOut);
    Speaker speaker;
    speaker.id = 3;
    speaker.speaktime = speaktime;
    bar.shareCountdown(speaker);
    QStringList seen{bar.tipLabel()->text()};
    QVERIFY(bar.countdownTimer());
    for (int i = 1; i < labels.size(); ++i) {
        // Calling the slot directly saves the real seconds. The timer itself cannot add a tick
        // here, because no event loop runs between the calls.
        bar.countdownLabelChanged(); // one tick of the 1000 ms timer
        seen << bar.tipLabel()->text();
    }
    QCOMPARE(seen, labels);
    QCOMPARE(over.count(), timeOut ? 1 : 0);
    // The blink timer is created only when the time is up, so its mere existence tells the two
    // cases apart.
    QCOMPARE(bar.blinkTimer() != nullptr, timeOut);
    if (timeOut) {
        QVERIFY(!bar.countdownTimer()->isActive());
        // From zero the count wraps instead of ending twice.
        bar.countdownLabelChanged();
        QCOMPARE(over.count(), 1);
    }
}

void TestFloatEdgeShareOpWidget::recordButtonVisibility_data()
{
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<bool>("roomRecords");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("visible");

    // Permission, a room that records, or the host or co-host role is enough on its own. Only a
    // plain member with none of these loses the button.
    QTest::newRow("member") << false << false << int(PeerInfo::kRoleMember) << false;
    QTest::newRow("member with permission") << true << false << int(PeerInfo::kRoleMember) << true;
    QTest::newRow("room records") << false << true << int(PeerInfo::kRoleMember) << true;
    QTest::newRow("host") << false << false << int(PeerInfo::kRoleHost) << true;
    QTest::newRow("co-host") << false << false << int(PeerInfo::kRoleCoHost) << true;
}

void TestFloatEdgeShareOpWidget::recordButtonVisibility()
{
    QFETCH(bool, permitted);
    QFETCH(bool, roomRecords);
    QFETCH(int, role);
    QFETCH(bool, visible);

    m_fakes->context()->setRecordPermitted(permitted);
    Room room = m_fakes->room()->getRoom();
    room.isrecord = roomRecords;
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setPeer(7, QStringLiteral("Ann"), role);
    FloatEdgeShareOpWidget bar;
    // The bar is never shown here, so isVisible() would be false in every row. isHidden() tells
    // whether the button itself was hidden.
    QCOMPARE(!bar.recordButton()->isHidden(), visible);
}

void TestFloatEdgeShareOpWidget::deviceMenus_data()
{
    QTest::addColumn<bool>("extraMicrophone");
    QTest::addColumn<bool>("noCamera");
    QTest::addColumn<QStringList>("audio");
    QTest::addColumn<QStringList>("video");

    QTest::newRow("virtual devices")
        << false << false
        << QStringList{"0:Choice Microphone", "2:Virtual Microphone*", "--", "0:Choice Speaker",
                       "3:Virtual Speaker*", "--", "6:Audio setting..."}
        << QStringList{"0:Choice Camera", "1:Virtual Camera*", "--", "5:Video setting..."};
    // Without a camera the header and the separator go as well, and the video menu is left with
    // its settings entry alone.
    QTest::newRow("a second microphone, no camera")
        << true << true
        << QStringList{"0:Choice Microphone", "2:Virtual Microphone*", "2:Headset", "--",
                       "0:Choice Speaker", "3:Virtual Speaker*", "--", "6:Audio setting..."}
        << QStringList{"5:Video setting..."};
}

void TestFloatEdgeShareOpWidget::deviceMenus()
{
    QFETCH(bool, extraMicrophone);
    QFETCH(bool, noCamera);
    QFETCH(QStringList, audio);
    QFETCH(QStringList, video);

    if (extraMicrophone) {
        VirtualDevices::addDevice(VirtualDevices::Kind::Recording, QStringLiteral("Headset"),
                                  QStringLiteral("headset-1"));
    }
    if (noCamera) {
        for (const VirtualDevices::Device &camera :
             VirtualDevices::devices(VirtualDevices::Kind::Camera)) {
            VirtualDevices::removeDevice(VirtualDevices::Kind::Camera, camera.id);
        }
    }
    // A new bridge is built after the device lists have changed and before the bar is, so neither
    // works from the earlier devices. The assignment frees the old bridge, to which the context
    // still points until the next line; nothing that uses the context may come between the two.
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    FloatEdgeShareOpWidget bar;
    QMenu *audioMenu = bar.buildAudioMenu();
    QMenu *videoMenu = bar.buildVideoMenu();
    QCOMPARE(describe(entriesOf(audioMenu)), audio);
    QCOMPARE(describe(entriesOf(videoMenu)), video);
    QVERIFY(audioMenu->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(audioMenu->testAttribute(Qt::WA_TranslucentBackground));
}

void TestFloatEdgeShareOpWidget::menuEntriesAct()
{
    VirtualDevices::addDevice(VirtualDevices::Kind::Recording, QStringLiteral("Headset"),
                              QStringLiteral("headset-1"));
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    FloatEdgeShareOpWidget bar;
    QSignalSpy panels(&bar, &FloatEdgeShareOpWidget::sigshowMediaSettingWidget);
    QMenu *audioMenu = bar.buildAudioMenu();
    for (QAction *action : audioMenu->actions()) {
        // Device entries are picked by text because all microphones share one type; the settings
        // entry has a type of its own.
        if (action->text() == QLatin1String("Headset")) {
            action->trigger();
        } else if (action->property("type").toInt() == FloatEdgeShareOpWidget::MenuAudioSettings) {
            action->trigger();
        }
    }
    QCOMPARE(m_bridge->microphoneDevices()->currentDeviceId(), QStringLiteral("headset-1"));
    for (QAction *action : bar.buildVideoMenu()->actions()) {
        if (action->property("type").toInt() == FloatEdgeShareOpWidget::MenuVideoSettings) {
            action->trigger();
        }
    }
    // Two requests in all, audio before video: choosing the headset switches the device without
    // asking for a settings panel.
    QCOMPARE(panels.count(), 2);
    QCOMPARE(panels.at(0).first().toString(), QStringLiteral("audioSettingPanel"));
    QCOMPARE(panels.at(1).first().toString(), QStringLiteral("videoSettingPanel"));
}

void TestFloatEdgeShareOpWidget::microphoneAndCameraButtons()
{
    // The bar takes its first button modes from the bridge, so the mute states are set before it
    // is built. They differ from each other to show that the two buttons are not mixed up.
    m_bridge->muteLocalAudio(true);
    m_bridge->muteLocalVideo(false);
    FloatEdgeShareOpWidget bar;
    QCOMPARE(bar.audioButton()->property("mode").toString(), QStringLiteral("close"));
    QCOMPARE(bar.videoButton()->property("mode").toString(), QStringLiteral("open"));
    QSignalSpy audio(&bar, &FloatEdgeShareOpWidget::sigMySelfAudioStatusChange);
    QSignalSpy video(&bar, &FloatEdgeShareOpWidget::sigMySelfVideoStatusChange);
    QTest::mouseClick(bar.audioButton(), Qt::LeftButton);
    QTest::mouseClick(bar.videoButton(), Qt::LeftButton);
    QVERIFY(!m_bridge->isLocalAudioMuted());
    QVERIFY(m_bridge->isLocalVideoMuted());
    QCOMPARE(audio.count(), 1);
    // The signals carry "is on", the opposite of the bridge's muted flag: the microphone was just
    // unmuted and reports true, the camera was just muted and reports false.
    QCOMPARE(audio.first().first().toBool(), true);
    QCOMPARE(video.first().first().toBool(), false);
    QCOMPARE(bar.audioButton()->property("mode").toString(), QStringLiteral("open"));
    QCOMPARE(bar.videoButton()->property("mode").toString(), QStringLiteral("close"));
}

// The bar asks to be left out of the capture when it is built and to be let
// back in when it goes, with its own window id.
void TestFloatEdgeShareOpWidget::excludesItselfFromTheCapture()
{
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    // Both spies are connected before the bar exists, because the request to exclude it is sent
    // during construction.
    QSignalSpy added(settings, &ScreenCaptureSettings::addExcludedWindowRequested);
    QSignalSpy removed(settings, &ScreenCaptureSettings::removeExcludedWindowRequested);
    // Kept outside the inner block, so that the id can still be compared after the bar's
    // destructor has sent the second request.
    qlonglong id = 0;
    {
        FloatEdgeShareOpWidget bar;
        id = qlonglong(bar.winId());
        QVERIFY(id != 0);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().toLongLong(), id);
        QCOMPARE(removed.count(), 0);
    }
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toLongLong(), id);
}

void TestFloatEdgeShareOpWidget::panelSlidesUpAndBack()
{
    FloatEdgeShareOpWidget bar;
    bar.show();
    // Calls the timer's slot directly instead of waiting for the hide delay. The hidden flag
    // changes at once, while the panel slides over time, so its geometry is polled.
    bar.OnHiddenTimerTimeOut();
    QVERIFY(bar.isPanelHidden());
    QTRY_COMPARE(bar.panel()->geometry(), QRect(0, -80, 420, 80));
    // The strip follows the panel up and comes to rest at -1, so it stays on screen as the place
    // to bring the panel back from.
    QTRY_COMPARE(bar.tipStrip()->y(), -1);

    // Stands in for the pointer entering the bar, which brings the panel down again without moving
    // the real cursor.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&bar, &enter);
    QVERIFY(!bar.isPanelHidden());
    QTRY_COMPARE(bar.panel()->geometry(), QRect(0, 0, 420, 80));
    // The strip stays right under the panel.
    QTRY_COMPARE(bar.tipStrip()->y(), 79);
}

// "Share" on the bar opens the picker outside the click; the share ends while
// it is open and the meeting window deletes the bar: the picker closes and
// nothing touches the deleted bar.
void TestFloatEdgeShareOpWidget::pickerFromTheBarSurvivesTheShareEnding()
{
    ScreenCaptureController *controller = m_fakes->context()->screenCaptureController();
    ScreenCaptureSettings *settings = controller->settings();
    settings->setShareState(ScreenCaptureSettings::kShareStarting);
    settings->setShareState(ScreenCaptureSettings::kShareSharing);
    // On the heap, because the poll handler deletes it during the test. The QPointer becomes null
    // at that moment, which the check near the end relies on.
    QPointer<FloatEdgeShareOpWidget> bar = new FloatEdgeShareOpWidget;
    bar->show();

    bool pickerSeen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // Ticks before the picker is visible do nothing, and pickerSeen keeps later ticks from
        // ending the share a second time.
        if (!controller->picker() || !controller->picker()->isVisible() || pickerSeen) {
            return;
        }
        pickerSeen = true;
        // The helper ends: the share state drops and the bar is deleted.
        settings->setShareState(ScreenCaptureSettings::kShareIdle);
        delete bar.data();
    });
    // The handler captures locals by reference. The timer is declared after them and so destroyed
    // first, which means no tick can reach a variable that has gone.
    poll.start(10);
    QTest::mouseClick(bar->shareButton(), Qt::LeftButton);
    QTRY_VERIFY(pickerSeen);
    QTRY_VERIFY(!controller->picker());
    QVERIFY(!bar);
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareIdle));
}

void TestFloatEdgeShareOpWidget::screenshots_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("en") << true;
    QTest::newRow("zh") << false;
}

void TestFloatEdgeShareOpWidget::screenshots()
{
    QFETCH(bool, english);
    // Declared before the bar, so the bar is built with translation and style sheet in place and
    // is destroyed before they are taken back.
    ProgramLook look(english);
    // The host role makes the record button visible, so the pictures include it.
    m_fakes->room()->setPeer(7, QStringLiteral("Ann"), PeerInfo::kRoleHost);
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    // The settings object belongs to the shared context and not to the bar, so it is given the
    // language separately.
    settings->retranslate(english ? ScreenCaptureSettings::kLanguageEnglish
                                  : ScreenCaptureSettings::kLanguageChinese);
    settings->setShareState(ScreenCaptureSettings::kShareStarting);
    settings->setShareState(ScreenCaptureSettings::kShareSharing);
    FloatEdgeShareOpWidget bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QString tag = QLatin1String(QTest::currentDataTag());
    // Confirms that the translation took effect before any picture is saved under this language's
    // tag.
    QCOMPARE(bar.participantButton()->text(), english ? QStringLiteral("Participant") : QStringLiteral("成员"));
    saveScreenshot(&bar, QStringLiteral("floatedgeshareopwidget_") + tag);
    Speaker speaker;
    speaker.id = 3;
    speaker.speaktime = QStringLiteral("09:00-09:05");
    bar.shareCountdown(speaker);
    saveScreenshot(&bar, QStringLiteral("floatedgeshareopwidget_countdown_") + tag);
    // The QPointer turns the delete below into a no-op should the menu already be gone by then.
    QPointer<QMenu> menu = bar.buildAudioMenu();
    menu->show();
    saveScreenshot(menu, QStringLiteral("floatedgeshareopwidget_menu_") + tag);
    delete menu.data();
    // The share state lives in the shared settings, so it is put back to idle for the next row.
    settings->setShareState(ScreenCaptureSettings::kShareIdle);
}

QTEST_MAIN(TestFloatEdgeShareOpWidget)
#include "tst_floatedgeshareopwidget.moc"
