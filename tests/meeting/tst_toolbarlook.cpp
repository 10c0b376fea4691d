// The toolbar as users see it: a meeting window with two participants on a
// real X display, with the application's style sheet and catalogue, in English
// and Chinese. Checks the texts of the buttons and menus and that the window
// follows a mute from the host, and saves pictures of the window, the toolbar
// and its menus for review.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/chatbutton.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/participantbutton.h"
#include "meeting/videocontainer.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "widgets/stoast.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kSelf = 7;
constexpr uint32_t kOther = 21;

// Builds a peer with a single video stream and no audio stream. The stream is stored under its own
// streamId, so key and value agree.
PeerInfo peerWithVideo(uint32_t id, const QString &name, int role)
{
    PeerInfo peer = FakeRoomService::makePeer(id, name, role);
    const TmStreamInfo video = FakeMediaService::makeStream(id, IMediaService::videoStreamId(id),
                                                            TmStreamInfo::kVideoStream, false);
    peer.streams.insert(video.streamId, video);
    return peer;
}

// An unset and an empty variable are treated alike: both fall back to the directory compiled into
// the test.
QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    return dir.isEmpty() ? QStringLiteral(TALMIRE_DEFAULT_SCREENSHOT_DIR) : dir;
}

} // namespace

class tst_ToolbarLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolbarInAMeeting_data();
    void toolbarInAMeeting();

private:
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // The bridge is given a pointer to this registry. Members are destroyed in reverse order, so
    // declaring the registry first keeps it alive longer than the bridge.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void tst_ToolbarLook::initTestCase()
{
    // Writes the resolved directory back to the environment, so that code reading the variable
    // later gets the compiled-in default too.
    qputenv("TALMIRE_SCREENSHOT_DIR", screenshotDir().toUtf8());
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_ToolbarLook::cleanupTestCase()
{
    // RenderContext keeps these as shared static state, so they are detached before the fakes
    // behind them are destroyed.
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_fakes.reset();
}

void tst_ToolbarLook::toolbarInAMeeting_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("quitMenu");

    // The texts follow the order in which the test collects them from the form. Share, record and
    // live are not in the list; they are checked separately.
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish)
                        << QStringList{"Audio", "Video", "Participant", "Message", "Invite",
                                       "Schedule", "Layout", "Quit"}
                        << QStringList{"Close Meeting", "Leave Room", "Cancel"};
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese)
                        << QStringList{"麦克风", "视频", "成员", "群聊", "邀请", "日程",
                                       "布局管理", "退出"}
                        << QStringList{"结束会议", "离开房间", "取消"};
}

void tst_ToolbarLook::toolbarInAMeeting()
{
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, quitMenu);

    m_fakes->resetFakes();
    QTranslator translator;
    QVERIFY(translator.load(language == QUserConfig::kLanguageEnglish
                                ? QStringLiteral(":/talmire_en.qm")
                                : QStringLiteral(":/talmire_zh.qm")));
    // Installed before the window is built, so that its texts come from this catalogue from the
    // start.
    QCoreApplication::installTranslator(&translator);
    m_fakes->context()->setLanguage(language);
    ScreenCaptureSettings *capture = m_fakes->context()->screenCaptureController()->settings();
    // The capture settings have language constants of their own, so the row's value is mapped and
    // not passed on.
    capture->retranslate(language == QUserConfig::kLanguageEnglish
                             ? ScreenCaptureSettings::kLanguageEnglish
                             : ScreenCaptureSettings::kLanguageChinese);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    // Each row gets a new bridge, so the mute at the end of one language cannot carry over to the
    // next. The context and RenderContext receive only a raw pointer; this member stays the owner.
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
    MeetingWidget::resetEnvironment();
    // Set after the reset, which would otherwise discard it. Answering true at once keeps the test
    // from waiting for a confirmation.
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
    FloatOperationWidget::resetEnvironment();
    QList<QPointer<QMenu>> menus;
    // Only places and records the menu. Nothing is shown or run here, so each click returns at
    // once and all the menus can be gathered before any picture is taken.
    FloatOperationWidget::environment().showMenu = [&menus](QMenu *menu, const QPoint &at) {
        menu->move(at);
        menus << menu;
    };
    FloatOperationWidget::environment().inviteWindow = [] { return new QWidget; };
    FloatOperationWidget::environment().agendaWindow = [] { return new QWidget; };
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);
    QMap<uint32_t, Period> periods;
    // One period and a successful reply to its query are set before the window exists; the
    // schedule button is waited for further down.
    periods.insert(1, Period());
    m_fakes->roomBiz()->setPeriods(periods);
    m_fakes->roomBiz()->setReply(QStringLiteral("hasPeriods"), 0);

    // Two participants: the host (this user) and a member.
    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    // Process id and a random number in hexadecimal make a name such as toolbar-4321-9f3c01ab, so
    // rows and parallel runs don't meet in one channel.
    room.channelid = QStringLiteral("toolbar-%1-%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(QRandomGenerator::global()->generate(), 0, 16);
    room.pushstreamurl = QStringLiteral("rtmp://live.example/8800");
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(peerWithVideo(kSelf, QStringLiteral("Me"), PeerInfo::kRoleHost));
    m_fakes->room()->setPeer(peerWithVideo(kOther, QStringLiteral("Ann"), PeerInfo::kRoleMember));

    // A QPointer turns null if the window is destroyed early, which keeps the delete at the end
    // harmless.
    QPointer<MeetingWidget> window = new MeetingWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_fakes->flush();
    window->showFloatOperationWidget();
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    const FloatOperationWidget::Form &form = toolbar->form();
    // Three unread messages must leave the button's text alone: the comparison below still expects
    // the bare word.
    form.btn_chat->addUnreadMessage();
    form.btn_chat->addUnreadMessage();
    form.btn_chat->addUnreadMessage();

    // Every text of the form from the catalogue; the host sees record and live.
    const QStringList shown{form.btn_audio_setting->text(),  form.btn_video_setting->text(),
                            form.btn_participant->text(),    form.btn_chat->text(),
                            form.btn_invite->text(),         form.btn_schedule->text(),
                            form.btn_layout->text(),         form.btn_quit_meeting->text()};
    QCOMPARE(shown, texts);
    // The action texts are longer than the buttons' own and must still read
    // in full: a smaller, still readable font rather than an elided text.
    QCOMPARE(form.btn_share_screen->text(), language == QUserConfig::kLanguageEnglish
                                                ? QStringLiteral("Share Screen")
                                                : QStringLiteral("共享屏幕"));
    for (QToolButton *button : {form.btn_share_screen, form.btn_record, form.btn_live}) {
        const QFont font = button->font();
        // Six pixels of the width are kept free: a button 60 wide may hold a text of at most 54.
        QVERIFY2(QFontMetrics(font).horizontalAdvance(button->text()) <= button->width() - 6,
                 qPrintable(button->text()));
        // Without this floor the width check could be met by shrinking the font until nobody can
        // read it.
        QVERIFY2(QFontInfo(font).pixelSize() >= 9, qPrintable(button->text()));
    }
    // The full-screen bar's text sits beside its icon in a fixed width, in
    // both of its states.
    FloatFullScreenWidget *fullBar = window->floatFullScreenWidget();
    QVERIFY(fullBar);
    auto *fullButton = fullBar->findChild<QToolButton *>(QStringLiteral("fullScreenBtn"));
    QVERIFY(fullButton);
    for (int round = 0; round < 2; ++round) {
        const QFont font = fullButton->font();
        // What the icon and 9 pixels of spacing leave for the text: a bar 120 wide with a 16 pixel
        // icon leaves 95. Inside the loop this name hides the Room declared above.
        const int room = fullBar->width() - fullButton->iconSize().width() - 9;
        QVERIFY2(QFontMetrics(font).horizontalAdvance(fullButton->text()) <= room,
                 qPrintable(fullButton->text()));
        QVERIFY2(QFontInfo(font).pixelSize() >= 9, qPrintable(fullButton->text()));
        // The first click brings up the other state for the second round; the second click brings
        // the first state back before the pictures are taken.
        fullButton->click();
    }
    // isHidden tells the button's own state, whatever its parents do. It is retried because the
    // answer about the periods may arrive after the window is shown.
    QTRY_VERIFY(!form.btn_schedule->isHidden());
    QVERIFY(form.btn_record->isVisible());
    QVERIFY(form.btn_live->isVisible());
    QVERIFY(form.widget_operation->isVisible());

    const QString tag = QLatin1String(QTest::currentDataTag());
    // The screen as the user sees it, native video views included.
    QTest::qWait(300);
    // Reads the pixels from the screen. QWidget::grab would render the widgets afresh and miss
    // what native views draw for themselves.
    const QPixmap screen = window->screen()->grabWindow(window->winId());
    QVERIFY(!screen.isNull());
    QVERIFY(QDir().mkpath(screenshotDir()));
    QVERIFY(screen.save(QDir(screenshotDir()).filePath(QStringLiteral("toolbar_meeting_%1.png").arg(tag))));
    saveScreenshot(toolbar, QStringLiteral("toolbar_%1").arg(tag));

    // The menus.
    form.btn_audio_setting_ext->click();
    form.btn_video_setting_ext->click();
    form.btn_layout->click();
    form.btn_quit_meeting->click();
    // Checked first, because the names and the quit menu are then reached by index.
    QCOMPARE(menus.size(), 4);
    const QStringList names{"audio", "video", "layout", "quit"};
    for (int i = 0; i < menus.size(); ++i) {
        menus.at(i)->show();
        saveScreenshot(menus.at(i), QStringLiteral("toolbar_menu_%1_%2").arg(names.at(i), tag));
    }
    QStringList quitTexts;
    for (QAction *action : menus.at(3)->actions()) {
        // The entries are widgets inside the menu, so their text is read from the label in each
        // one and not from the action.
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        QVERIFY(widgetAction);
        quitTexts << widgetAction->defaultWidget()->findChild<QLabel *>()->text();
    }
    QCOMPARE(quitTexts, quitMenu);
    // The menus are deleted here, while the window still exists. Any that are already gone read as
    // null, and deleting null does nothing.
    for (const QPointer<QMenu> &menu : qAsConst(menus)) {
        delete menu.data();
    }

    // Made a member, and muted by the host: the switch follows.
    m_fakes->room()->setPeer(peerWithVideo(kSelf, QStringLiteral("Me"), PeerInfo::kRoleMember));
    // A copy, so clearing canspeak touches only what the two signals carry. The role was changed
    // through setPeer just before.
    PeerInfo self = m_fakes->room()->getCurrentPeer();
    self.canspeak = false;
    // The lambda holds the peer by value, so it doesn't depend on this scope when it runs. The
    // update goes out before the audio command, and the flush lets both arrive before the checks.
    m_fakes->room()->emitOnKernel([self](FakeRoomService *s) {
        emit s->sigPeerUpdate(self);
        emit s->sigCmdPeerAudio(self);
    });
    m_fakes->flush();
    // The mute has to reach both ends: the bridge that controls the sound and the button that
    // shows it. The new role must also take live and record away.
    QVERIFY(m_bridge->isLocalAudioMuted());
    QCOMPARE(form.btn_audio_setting->property("mode").toString(), QStringLiteral("close"));
    QVERIFY(form.btn_live->isHidden());
    QVERIFY(form.btn_record->isHidden());

    // A narrow window keeps only the switches, the layout and leaving.
    window->resize(760, 560);
    // Asked for again so the toolbar is shown at the new width. The hiding is retried, as it need
    // not happen within this call.
    window->showFloatOperationWidget();
    QTRY_VERIFY(!form.widget_operation->isVisible());
    saveScreenshot(toolbar, QStringLiteral("toolbar_narrow_%1").arg(tag));

    // The window goes first, while the bridge it works with still exists. The next line runs
    // pending deleteLater calls, which would otherwise wait for an event loop. Only then are the
    // raw pointers cleared and the bridge destroyed.
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    // The translator is a local object, so it is taken out of the application before it goes out
    // of scope.
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
    MeetingWidget::resetEnvironment();
    // Needed before returning: the showMenu replacement refers to the local menu list, which ends
    // with this function.
    FloatOperationWidget::resetEnvironment();
}

// Creates a full QApplication, which widgets need; a guiless main would not do here.
QTEST_MAIN(tst_ToolbarLook)

#include "tst_toolbarlook.moc"
