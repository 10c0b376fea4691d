// How the meeting window presents itself: the side panel against the window's
// size (normal, maximized, full screen), the floating bars and the idle time,
// the float mode while the own screen is shared (driven through the share
// state by hand), the settings dialog, and the titles.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorenderwidget.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/chatmessagepromptwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatminiwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/videocontainer.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "settings/mediasettingwidget.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/stoast.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kSelf = 7;
constexpr uint32_t kAnn = 21;

// Gives a channel name such as "presentation-4711-9f3a01c2-3". The counter separates rows within
// one run, while the process id and the random part separate runs, so tests do not meet in one
// channel.
QString uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("presentation-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter);
}

// A peer that already has a camera stream, filed under the stream's own id. With it in the room
// before the window is built, the window has a view of that peer to show and subscribe to.
PeerInfo peerWithCamera(uint32_t id, const QString &name)
{
    PeerInfo peer = FakeRoomService::makePeer(id, name, PeerInfo::kRoleMember);
    const TmStreamInfo camera = FakeMediaService::makeStream(id, IMediaService::videoStreamId(id),
                                                             TmStreamInfo::kVideoStream, false);
    peer.streams.insert(camera.streamId, camera);
    return peer;
}

// The settings belong to the application-wide controller, so a share state set by one test would
// still be there in the next; cleanup() puts it back to idle.
ScreenCaptureSettings *captureSettings()
{
    return AppContext::instance()->screenCaptureController()->settings();
}

// The settings dialog has no parent, so it is found among the application's top-level windows and
// not through the meeting window.
QList<MediaSettingWidget *> settingDialogs()
{
    QList<MediaSettingWidget *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MediaSettingWidget *>(widget)) {
            dialogs << dialog;
        }
    }
    return dialogs;
}

// The "subscribe" messages sent for one stream, as their status values.
QList<int> subscriptions(FakeSiglingService *sigling, const QString &streamId)
{
    QList<int> statuses;
    for (const FakeSiglingService::Sent &sent : sigling->sent(QStringLiteral("subscribe"))) {
        if (JsonRead::text(sent.body, "streamId") == streamId) {
            // Statuses stay in sending order, so {1, 0, 1} reads as subscribed, given up,
            // subscribed again. A message without a status yields -1 and fails the comparison
            // instead of being dropped.
            statuses << JsonRead::value<int>(sent.body, "status", -1);
        }
    }
    return statuses;
}

} // namespace

// Tests drive the window from outside: they emit the signals of its toolbars and panels, click its
// buttons, or move the share state by hand through setShareState(). They then check the window's
// geometry, the messages the fake services recorded and the lists of excluded windows. The window
// is created by open() and removed by cleanup(), which QtTest calls after each data row.
class tst_MeetingPresentation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sidePanelTable_data();
    void sidePanelTable();
    void barsFollowTheMouse();
    void floatModeStartAndStop();
    void floatModePanelsStandFree();
    void miniWindowClosedBeforeTheShareEnds();
    void settingsDialog_data();
    void settingsDialog();
    void titlesFollowTheOwnRename();
    void screenshots_data();
    void screenshots();

private:
    void setUpRoom();
    MeetingWidget *open();
    void setShareState(int state);

    std::unique_ptr<FakeServices> m_fakes;
    // The same model that the context's user configuration uses, so a value set here is the one
    // the window and the dialog see.
    QSharedPointer<TmSettingsModel> m_settings;
    // Declared before the bridge, which is given its address: members are destroyed in reverse
    // order, so the registry outlives the bridge.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // Guarded, because a test may delete the window itself; cleanup() then finds null and leaves
    // it alone.
    QPointer<MeetingWidget> m_window;
    // One entry for each call of the sendExcludedWindows hook, holding the window ids of that call
    // in order.
    QList<QStringList> m_excluded;
};

// Sets up what lasts for all tests. RenderContext holds process-wide pointers, so
// cleanupTestCase() has to take back what is handed over here. The delay and the fade times are
// zero so that tests need not wait for them.
void tst_MeetingPresentation::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
}

// Takes the registry and the settings model out of RenderContext while both still exist, and drops
// the fakes last.
void tst_MeetingPresentation::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_fakes.reset();
}

// The environment hooks have to be in place before a test calls open(), so that the window finds
// them from the start.
void tst_MeetingPresentation::init()
{
    m_fakes->resetFakes();
    m_fakes->context()->setLanguage(QUserConfig::kLanguageEnglish);
    m_settings->setHideNoVideoPeers(false);
    m_settings->setOpenPromptSound(false);
    // A new bridge for each test, so that a flag such as the muted audio in
    // floatModeStartAndStop() does not carry over. The context and RenderContext both receive the
    // raw pointer, which cleanup() must clear before the bridge goes.
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());

    m_excluded.clear();
    MeetingWidget::resetEnvironment();
    MeetingWidget::Environment &environment = MeetingWidget::environment();
    // Answers the question about leaving at once; nobody is there to press a button during a test.
    environment.confirmLeave = [](QWidget *) { return true; };
    // Fixed at 1.0 so that widths can be compared with unscaled constants such as kRightPanelWidth
    // on any display.
    environment.dpiScale = [] { return 1.0; };
    environment.leaveAnswerTimeoutMs = 200;
    // Records the ids in place of sending them, which lets a test check both the content and the
    // number of calls.
    environment.sendExcludedWindows = [this](const QStringList &ids) { m_excluded << ids; };
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);
}

// The order matters. The share ends while the window still exists, so the window can leave float
// mode itself. Then the parentless dialogs and the window go, and last the bridge, once nothing
// that used it remains.
void tst_MeetingPresentation::cleanup()
{
    if (captureSettings()->shareState() != ScreenCaptureSettings::kShareIdle) {
        setShareState(ScreenCaptureSettings::kShareIdle);
    }
    for (MediaSettingWidget *dialog : settingDialogs()) {
        delete dialog;
    }
    if (m_window) {
        delete m_window;
    }
    // Runs pending deleteLater() calls now, because objects waiting for them may still refer to
    // the bridge that is destroyed below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both raw pointers are cleared before the reset, so neither place is left pointing to a
    // destroyed bridge.
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    MeetingWidget::resetEnvironment();
}

// Fills the room before the window is built: the own participant without a stream, and Ann with a
// camera.
void tst_MeetingPresentation::setUpRoom()
{
    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    room.channelid = uniqueChannel();
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(FakeRoomService::makePeer(kSelf, QStringLiteral("Me")));
    m_fakes->room()->setPeer(peerWithCamera(kAnn, QStringLiteral("Ann")));
}

// Returns null when the window never appears. A helper cannot end the test that called it, so each
// caller checks the result with QVERIFY.
MeetingWidget *tst_MeetingPresentation::open()
{
    setUpRoom();
    m_window = new MeetingWidget;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        return nullptr;
    }
    return m_window;
}

// The controller's state as the helper's process would move it.
void tst_MeetingPresentation::setShareState(int state)
{
    ScreenCaptureSettings *settings = captureSettings();
    // Going from idle to sharing passes through starting, as floatModeStartAndStop() does step by
    // step. From any other state the change is made directly.
    if (state == ScreenCaptureSettings::kShareSharing
        && settings->shareState() == ScreenCaptureSettings::kShareIdle) {
        settings->setShareState(ScreenCaptureSettings::kShareStarting);
    }
    settings->setShareState(state);
}

// --- the side panel against the window's size ---

void tst_MeetingPresentation::sidePanelTable_data()
{
    // Each step: an action, then the panel state and the window width it leaves
    // ("base" the width at opening, "+p"/"-p" a panel's width more or less,
    // "screen" the screen's width).
    QTest::addColumn<QStringList>("steps");

    // The state numbers, as the rows use them: 0 closed, 1 opened in a normal window, 2 opened
    // while maximized, 4 opened in full screen. 3 and 5 mean that a panel opened in the normal
    // window was closed while maximized or in full screen, so the normal size behind it still
    // includes the panel's width.
    QTest::newRow("normal: open, switch, close")
        << QStringList{"chat 1 base+p", "participants 1 base+p", "close-participants 0 base"};
    QTest::newRow("normal: close by the chat button")
        << QStringList{"chat 1 base+p", "chat 0 base"};
    QTest::newRow("maximized: open, switch, close")
        << QStringList{"maximize 0 screen", "chat 2 screen", "participants 2 screen",
                       "close-participants 0 screen", "restore 0 base"};
    // The panel opened without widening anything, as a maximized window cannot grow. Restoring
    // gives the old width with the panel inside it, and closing then takes the panel's width away,
    // which ends at base-p.
    QTest::newRow("maximized: opened, restored, closed narrows") << QStringList{
        "maximize 0 screen", "chat 2 screen", "restore 1 base", "close-chat 0 base-p"};
    // The reverse case: the window had grown to base+p before it was maximized. Closing the panel
    // there cannot narrow it, so restoring brings back base+p although no panel is open.
    QTest::newRow("maximized: closed from a normal opening") << QStringList{
        "chat 1 base+p", "maximize 1 screen", "close-chat 3 screen", "restore 0 base+p"};
    QTest::newRow("full screen: open, switch, close")
        << QStringList{"fullscreen 0 screen", "chat 4 screen", "participants 4 screen",
                       "close-participants 0 screen", "escape 0 base"};
    QTest::newRow("full screen: opened, restored by its button")
        << QStringList{"fullscreen 0 screen", "participants 4 screen", "normal 1 base"};
    // Reopening from state 5 leads back to 1, not 4, because the normal size still has room for
    // the panel. Leaving full screen with the panel closed gives base+p and state 0.
    QTest::newRow("full screen: closed from a normal opening, reopened") << QStringList{
        "chat 1 base+p",         "fullscreen 1 screen",         "close-chat 5 screen",
        "participants 1 screen", "close-participants 5 screen", "escape 0 base+p"};
}

// Plays the row's steps on one window, so each step starts from what the one before it left. The
// widths are measured once before the first step, and the expected ones are worked out from them.
void tst_MeetingPresentation::sidePanelTable()
{
    QFETCH(QStringList, steps);
    MeetingWidget *window = open();
    QVERIFY(window);
    const int base = window->width();
    const int panel = window->ui().widget_right_panel->width();
    const int screen = window->screen()->geometry().width();
    QCOMPARE(panel, MeetingWidget::kRightPanelWidth);
    FloatOperationWidget *toolbar = window->floatOperationWidget();

    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const QString action = parts.at(0);
        if (action == "chat") {
            emit toolbar->sigshowChatMessageWidget();
        } else if (action == "participants") {
            emit toolbar->sigshowParticipantWidget();
        } else if (action == "close-chat") {
            emit window->chatWidget()->sigWidgetClose(window->chatWidget());
        } else if (action == "close-participants") {
            emit window->participantWidget()->sigWidgetClose(window->participantWidget());
        } else if (action == "maximize") {
            // The button toggles, so the starting state is checked first; otherwise a click could
            // do the opposite of what the step says.
            QVERIFY(!window->isMaximized());
            window->ui().btnMax->click();
            // The window system may report the new state later, so the check is retried.
            QTRY_VERIFY(window->isMaximized());
        } else if (action == "restore") {
            QVERIFY(window->isMaximized());
            window->ui().btnMax->click();
            QTRY_VERIFY(!window->isMaximized());
        } else if (action == "fullscreen") {
            window->floatFullScreenWidget()->fullScreenButton()->click();
            QTRY_VERIFY(window->isFullScreen());
        } else if (action == "normal") {
            // The same button as for "fullscreen": pressed again, it leaves full screen. "escape"
            // tests the other way out.
            window->floatFullScreenWidget()->fullScreenButton()->click();
            QTRY_VERIFY(!window->isFullScreen());
        } else if (action == "escape") {
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isFullScreen());
        } else {
            QFAIL(qPrintable(action));
        }

        // The third part is the width: "base+p" gives the opening width plus the panel's, "base-p"
        // the opening width less it, and "screen" the width of the screen.
        const QString widthText = parts.at(2);
        int width = widthText == "screen" ? screen : base;
        if (widthText.endsWith("+p")) {
            width += panel;
        } else if (widthText.endsWith("-p")) {
            width -= panel;
        }
        // Put into the failure messages, since one row runs several steps through the same checks.
        const QByteArray where = step.toUtf8();
        QVERIFY2(window->panelState() == parts.at(1).toInt(),
                 where + " state " + QByteArray::number(window->panelState()));
        // A maximized window fills the screen with its frame.
        auto actual = [&] {
            return widthText == "screen" ? window->frameGeometry().width() : window->width();
        };
        QTRY_VERIFY2(actual() == width, where + " width " + QByteArray::number(actual()));
        // The right panel shows exactly while a docked panel does.
        const bool open
            = !window->chatWidget()->isHidden() || !window->participantWidget()->isHidden();
        QCOMPARE(!window->ui().widget_right_panel->isHidden(), open);
        // The two panels share one place, so at least one of them has to be hidden after any step.
        QVERIFY(window->chatWidget()->isHidden() || window->participantWidget()->isHidden());
    }
}

// --- the floating bars ---

void tst_MeetingPresentation::barsFollowTheMouse()
{
    // Shortened before open() so that the bars hide themselves within the test's time.
    MeetingWidget::environment().idleIntervalMs = 60;
    MeetingWidget *window = open();
    QVERIFY(window);
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    FloatFullScreenWidget *bar = window->floatFullScreenWidget();
    VideoContainer *area = window->videoContainer();

    // Over the video area: the toolbar along its bottom, the bar in its top
    // right-hand corner.
    window->showFloatOperationWidget();
    // The video area's rectangle in window coordinates, which are also those of the two bars'
    // geometry.
    const QRect video(area->mapTo(window, QPoint(0, 0)), area->size());
    // QRect::bottom() is one less than top plus height, hence the + 1. With an area from 0 and 500
    // high, bottom() is 499 and a toolbar 60 high starts at 440.
    QCOMPARE(toolbar->geometry(), QRect(video.left(), video.bottom() + 1 - toolbar->height(),
                                        video.width(), toolbar->height()));
    QCOMPARE(bar->geometry().topRight(), video.topRight() + QPoint(-3, 3));

    QTRY_VERIFY(!toolbar->isVisible());
    QVERIFY(!bar->isVisible());
    // Sent straight to the window, so the test depends neither on the real pointer nor on its
    // position. The same event is used again at the end, during the share.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(toolbar->isVisible());
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(!toolbar->isVisible());

    // A chat popup brings them back where they were.
    emit window->chatPrompt()->SigchatMsgPrompt();
    QVERIFY(toolbar->isVisible());
    QVERIFY(bar->isVisible());
    // The timer has to run again after the popup, or the bars would stay up until the next mouse
    // move.
    QVERIFY(window->idleTimer()->isActive());

    // Alt hides them; other keys do nothing.
    emit m_fakes->context()->notifier()->sigKeyOperationEvent(Qt::Key_Shift);
    // Gives a queued handler the chance to run; without it, a toolbar that is still visible would
    // prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(toolbar->isVisible());
    emit m_fakes->context()->notifier()->sigKeyOperationEvent(Qt::Key_Alt);
    QTRY_VERIFY(!toolbar->isVisible());
    QVERIFY(!bar->isVisible());

    // While the own screen is shared a move over the window brings nothing back.
    setShareState(ScreenCaptureSettings::kShareSharing);
    QVERIFY(window->isFloatMode());
    QCoreApplication::sendEvent(window, &move);
    // isHidden() looks at the bar's own state. isVisible() would be false anyway, since the
    // meeting window around it is hidden during the share.
    QVERIFY(toolbar->isHidden());
    QVERIFY(bar->isHidden());
}

// --- float mode while the own screen is shared ---

void tst_MeetingPresentation::floatModeStartAndStop()
{
    MeetingWidget *window = open();
    QVERIFY(window);
    const QString annCamera = IMediaService::videoStreamId(kAnn);
    // Waits for the first subscription, so that the later lists start from a known 1.
    QTRY_COMPARE(subscriptions(m_fakes->sigling(), annCamera), QList<int>{1});
    // Muting the audio makes the two own streams differ, so the announcements below must carry
    // false for audio and true for video and cannot pass with a fixed value.
    m_bridge->muteLocalAudio(true);
    QSignalSpy audio(window, &MeetingWidget::sigAudioStreamStatusChange);
    QSignalSpy video(window, &MeetingWidget::sigVideoStreamStatusChange);

    // Starting: nothing happens before the share runs.
    setShareState(ScreenCaptureSettings::kShareStarting);
    QVERIFY(!window->isFloatMode());
    QVERIFY(window->isVisible());

    setShareState(ScreenCaptureSettings::kShareSharing);
    QVERIFY(window->isFloatMode());
    QVERIFY(!window->isVisible());
    // Guarded pointers, to see further down that the windows are really deleted and not merely
    // forgotten by the meeting window.
    QPointer<FloatEdgeShareOpWidget> bar = window->shareBar();
    QPointer<FloatMiniWidget> mini = window->floatMiniWidget();
    QVERIFY(bar && bar->isVisible());
    QVERIFY(mini && mini->isVisible());
    QVERIFY(!mini->parent());
    // One view for the own participant and one for Ann.
    QCOMPARE(mini->views().size(), 2);
    // Own streams announced from the engine's flags.
    QCOMPARE(audio.count(), 1);
    QCOMPARE(audio.at(0).at(0).toString(), IMediaService::audioStreamId(kSelf));
    QCOMPARE(audio.at(0).at(1).toBool(), false);
    QCOMPARE(video.count(), 1);
    QCOMPARE(video.at(0).at(1).toBool(), true);
    // The capture leaves out the share bar and the mini window, in this order.
    const QStringList expected{QString::number(quint64(bar->winId())),
                               QString::number(quint64(mini->winId()))};
    QCOMPARE(m_excluded, QList<QStringList>{expected});
    // The video area's views give their streams up.
    QTRY_COMPARE(subscriptions(m_fakes->sigling(), annCamera), (QList<int>{1, 0}));
    // The mini window follows the video area.
    const TmStreamInfo bob = FakeMediaService::makeStream(30, IMediaService::videoStreamId(30),
                                                          TmStreamInfo::kVideoStream, false);
    window->addRenderView(bob);
    QCOMPARE(mini->views().size(), 3);

    // A retarget announces the state again: the same windows are sent again,
    // nothing is rebuilt.
    emit captureSettings()->shareStateChanged();
    QCOMPARE(m_excluded, (QList<QStringList>{expected, expected}));
    // The same addresses as before show that the announcement did not replace the windows, and the
    // audio count below shows that the streams were not announced again.
    QCOMPARE(window->shareBar(), bar.data());
    QCOMPARE(window->floatMiniWidget(), mini.data());
    QCOMPARE(audio.count(), 1);

    // Stopping brings the window back, deletes both and subscribes again.
    setShareState(ScreenCaptureSettings::kShareIdle);
    QVERIFY(!window->isFloatMode());
    QVERIFY(window->isVisible());
    // The window lets go of both pointers at once, while the objects themselves may be deleted a
    // little later; that is why the next two checks retry.
    QVERIFY(!window->shareBar());
    QVERIFY(!window->floatMiniWidget());
    QTRY_VERIFY(!bar);
    QTRY_VERIFY(!mini);
    QTRY_COMPARE(subscriptions(m_fakes->sigling(), annCamera), (QList<int>{1, 0, 1}));

    // A second stop does nothing.
    m_fakes->flush();
    const int sent = m_fakes->sigling()->sent().size();
    // Hidden by hand as a probe: leaving float mode shows the window, so if the second stop ran
    // that code again the window would reappear.
    window->hide();
    setShareState(ScreenCaptureSettings::kShareIdle);
    emit captureSettings()->shareStateChanged();
    QVERIFY(!window->isVisible());
    m_fakes->flush();
    // Counted after a flush on both sides, so a message still on its way could not be missed.
    QCOMPARE(m_fakes->sigling()->sent().size(), sent);
    QCOMPARE(m_excluded.size(), 2);
}

// During a share the participant panel leaves the hidden window and stands alone; when the share
// ends it returns to the right panel.
void tst_MeetingPresentation::floatModePanelsStandFree()
{
    MeetingWidget *window = open();
    QVERIFY(window);
    const int base = window->width();
    ParticipantWidget *participants = window->participantWidget();
    setShareState(ScreenCaptureSettings::kShareSharing);
    FloatEdgeShareOpWidget *bar = window->shareBar();
    QVERIFY(bar);
    QCOMPARE(m_excluded.size(), 1);

    // The share bar's participant button: free-standing, 500 high, left out of
    // the capture with the other two.
    emit bar->sigshowParticipantWidget();
    QVERIFY(participants->isWindow());
    QVERIFY(participants->isVisible());
    QVERIFY(participants->isFloatMode());
    QCOMPARE(participants->height(), MeetingWidget::kFloatPanelHeight);
    // Showing the panel sends the whole list again, with the panel's id after those of the share
    // bar and the mini window. The first entry came from entering float mode.
    QCOMPARE(m_excluded.size(), 2);
    QCOMPARE(m_excluded.last().size(), 3);
    QCOMPARE(m_excluded.last().last(), QString::number(quint64(participants->winId())));
    // A free-standing panel does not count as docked, so the state stays 0 and the window's width
    // is not touched.
    QCOMPARE(window->panelState(), 0);
    // Pressed again it goes, and comes back.
    emit bar->sigshowParticipantWidget();
    QVERIFY(participants->isHidden());
    emit bar->sigshowParticipantWidget();
    QVERIFY(participants->isVisible());

    // The end of the share docks it again and widens the window for it.
    setShareState(ScreenCaptureSettings::kShareIdle);
    QVERIFY(!participants->isWindow());
    QCOMPARE(participants->parentWidget(), window->ui().widget_right_panel);
    QVERIFY(participants->isVisible());
    QVERIFY(!participants->isFloatMode());
    QVERIFY(window->chatWidget()->isHidden());
    // Docking counts as an opening in a normal window: state 1, and the window grows by the
    // panel's width from the size it had before the share.
    QCOMPARE(window->panelState(), 1);
    QTRY_COMPARE(window->width(), base + MeetingWidget::kRightPanelWidth);
}

// The mini window can disappear before the meeting window expects it to. Adding and removing
// views, a repeated announcement and the end of the share must all cope with that.
void tst_MeetingPresentation::miniWindowClosedBeforeTheShareEnds()
{
    MeetingWidget *window = open();
    QVERIFY(window);
    setShareState(ScreenCaptureSettings::kShareSharing);
    QPointer<FloatMiniWidget> mini = window->floatMiniWidget();
    QVERIFY(mini);

    // The user closes it; it deletes itself.
    QVERIFY(mini->close());
    QTRY_VERIFY(!mini);
    QVERIFY(!window->floatMiniWidget());

    // The area goes on, a retarget sends the bar alone, the end finds nothing to delete.
    window->addRenderView(FakeMediaService::makeStream(30, IMediaService::videoStreamId(30),
                                                       TmStreamInfo::kVideoStream, false));
    window->removeRenderView(IMediaService::videoStreamId(kAnn));
    emit captureSettings()->shareStateChanged();
    // With the mini window gone, the list holds the share bar's id alone, not an empty or outdated
    // second entry.
    QCOMPARE(m_excluded.last(), QStringList{QString::number(quint64(window->shareBar()->winId()))});
    setShareState(ScreenCaptureSettings::kShareIdle);
    QVERIFY(window->isVisible());

    // And a window deleted in the middle of a share takes its mini window along.
    setShareState(ScreenCaptureSettings::kShareSharing);
    mini = window->floatMiniWidget();
    QVERIFY(mini);
    // Deleting through the guarded pointer sets it to null, so cleanup() does not delete the
    // window a second time.
    delete m_window;
    // The mini window has no parent to delete it, and its deletion may be deferred, so pending
    // deletions are run before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!mini);
}

// --- the settings dialog ---

void tst_MeetingPresentation::settingsDialog_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("panelId");
    QTest::newRow("toolbar video") << "toolbar"
                                   << "videoSettingPanel";
    QTest::newRow("toolbar audio") << "toolbar"
                                   << "audioSettingPanel";
    QTest::newRow("toolbar meeting") << "toolbar"
                                     << "RoomAllocationSettingPanel";
    QTest::newRow("share bar audio") << "share bar"
                                     << "audioSettingPanel";
}

// Opens the dialog from either source, checks the page it shows and how its signals reach the
// video area, then closes it and asks again.
void tst_MeetingPresentation::settingsDialog()
{
    QFETCH(QString, source);
    QFETCH(QString, panelId);
    MeetingWidget *window = open();
    QVERIFY(window);
    // Used twice, for the first dialog and for the one after closing. The share bar is fetched at
    // each call, as it exists only during a share; for that source the share is therefore started
    // first.
    auto request = [&] {
        if (source == "toolbar") {
            emit window->floatOperationWidget()->sigshowMediaSettingWidget(panelId);
        } else {
            emit window->shareBar()->sigshowMediaSettingWidget(panelId);
        }
    };
    if (source == "share bar") {
        setShareState(ScreenCaptureSettings::kShareSharing);
    }

    request();
    QCOMPARE(settingDialogs().size(), 1);
    QPointer<MediaSettingWidget> dialog = settingDialogs().first();
    // A page the dialog does not have leaves its default page current.
    const QString shown = dialog->panelNames().contains(panelId)
                              ? panelId
                              : QString::fromLatin1(MediaSettingWidget::kDefaultPanel);
    QCOMPARE(dialog->currentPanelName(), shown);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(!dialog->parent());

    // Its signals reach the video area.
    VideoContainer *area = window->videoContainer();
    emit dialog->sigHideBackground(true);
    QVERIFY(!area->isBackgroundShown());
    emit dialog->sigHideBackground(false);
    QVERIFY(area->isBackgroundShown());
    VideoRenderWidget *ann = window->findViewByStreamId(IMediaService::videoStreamId(kAnn));
    QVERIFY(ann);
    // Changing a copy and setting it back makes Ann's view one without a running video, which is
    // what the hiding applies to.
    TmStreamInfo paused = ann->streamInfo();
    paused.paused = true;
    ann->setStreamInfo(paused);
    m_settings->setHideNoVideoPeers(true);
    // Setting the option in the model alone moves nothing. The view leaves the layout only when
    // the dialog's signal arrives, so the check is made on both sides of the signal.
    QVERIFY(area->isPlacedInLayout(paused.streamId));
    emit dialog->sigHideNoVideoUsers();
    QVERIFY(!area->isPlacedInLayout(paused.streamId));
    m_settings->setHideNoVideoPeers(false);

    // Closed, it is gone; the next request opens another.
    dialog->close();
    QTRY_VERIFY(!dialog);
    request();
    // A count of one shows that the closed dialog is really gone and that the second request did
    // not add to it.
    QCOMPARE(settingDialogs().size(), 1);
    QCOMPARE(settingDialogs().first()->currentPanelName(), shown);
}

// --- titles ---

void tst_MeetingPresentation::titlesFollowTheOwnRename()
{
    MeetingWidget *window = open();
    QVERIFY(window);
    // Two em dashes, so the first window title reads "Talmire——Studio(8800)".
    const QString dashes = QStringLiteral("\u2014\u2014");
    QCOMPARE(window->windowTitle(), "Talmire" + dashes + "Studio(8800)");
    QCOMPARE(window->ui().label_title->text(), QStringLiteral("Studio(8800)"));
    QCOMPARE(window->consoleTitle(), QStringLiteral("Talmire Studio [7][Me]"));

    // Another participant's rename changes nothing.
    emit m_fakes->room()->sigPeerUpdate(FakeRoomService::makePeer(kAnn, QStringLiteral("Anna")));
    QCOMPARE(window->consoleTitle(), QStringLiteral("Talmire Studio [7][Me]"));

    // The own rename, with a room renamed meanwhile to a text with markers in it.
    Room room = m_fakes->room()->getRoom();
    // The "%2" and "%1" are there because filling a pattern with one arg() call after another
    // would treat a marker inside an inserted name as the next place to fill. The titles must show
    // both unchanged.
    room.roomname = QStringLiteral("%2 <b>Hall</b>");
    m_fakes->room()->setRoom(room);
    emit m_fakes->room()->sigPeerUpdate(FakeRoomService::makePeer(kSelf, QStringLiteral("%1 Mia")));
    QCOMPARE(window->displayName(), QStringLiteral("%1 Mia"));
    QCOMPARE(window->windowTitle(), "Talmire" + dashes + "%2 <b>Hall</b>(8800)");
    QCOMPARE(window->ui().label_title->text(), QStringLiteral("%2 <b>Hall</b>(8800)"));
    // Plain text, so that the "<b>" in a room name appears as typed and does not turn into bold
    // type.
    QCOMPARE(window->ui().label_title->textFormat(), Qt::PlainText);
    QCOMPARE(window->consoleTitle(), QStringLiteral("Talmire %2 <b>Hall</b> [7][%1 Mia]"));
}

// --- look ---

void tst_MeetingPresentation::screenshots_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish);
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese);
}

// Takes three pictures in each language: the normal window, the window with the chat panel, and
// full screen with the panel still open.
void tst_MeetingPresentation::screenshots()
{
    QFETCH(int, language);
    // A local object is enough: a QTranslator takes itself out of the application when destroyed,
    // which also covers an early return from a failed check.
    QTranslator translator;
    QVERIFY(translator.load(language == QUserConfig::kLanguageEnglish
                                ? QStringLiteral(":/talmire_en.qm")
                                : QStringLiteral(":/talmire_zh.qm")));
    QCoreApplication::installTranslator(&translator);
    m_fakes->context()->setLanguage(language);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    MeetingWidget *window = open();
    QVERIFY(window);
    const QString suffix = QLatin1String(QTest::currentDataTag());
    window->showFloatOperationWidget();
    saveScreenshot(window, QStringLiteral("presentation_normal_") + suffix);
    emit window->floatOperationWidget()->sigshowChatMessageWidget();
    // Called again because the panel has changed the window's layout, and so that the bars are up
    // in the picture even if the idle time has hidden them.
    window->showFloatOperationWidget();
    saveScreenshot(window, QStringLiteral("presentation_panel_") + suffix);
    window->floatFullScreenWidget()->fullScreenButton()->click();
    QTRY_VERIFY(window->isFullScreen());
    // On a display with a window manager the new size comes a little after
    // the state; a bare display never sends it.
    QTest::qWaitFor([window] { return window->size() == window->screen()->geometry().size(); },
                    1000);
    // The video area lays its views out again once its new size has arrived.
    QTRY_COMPARE(window->videoContainer()->width(),
                 window->width() - window->ui().widget_right_panel->width());
    // Lets the pending layout work finish before the bars are placed over the video area and the
    // picture is taken.
    QCoreApplication::processEvents();
    window->showFloatOperationWidget();
    saveScreenshot(window, QStringLiteral("presentation_fullscreen_") + suffix);
    QCOMPARE(window->floatFullScreenWidget()->fullScreenButton()->isChecked(), true);
    QCoreApplication::removeTranslator(&translator);
    // The style sheet belongs to the whole application, and cleanup() of this class does not reset
    // it.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_MeetingPresentation)

#include "tst_meetingpresentation.moc"
