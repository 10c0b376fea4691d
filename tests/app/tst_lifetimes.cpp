// Menus and dialogs that outlive what they belong to. Each row opens one for
// real, as the user would (its own loop, where it has one, running), and while
// it stands open a timer ends what owns it: the host ends the meeting, the
// user is removed, reconnecting gives up, the peer of a row leaves, the
// account dialog goes with a log-out. Afterwards the program still runs, the
// owner and what it opened are gone, and nothing is left open or answered for
// a meeting that is over. Under the address sanitizer a touch of anything
// freed ends the run.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "entrance/bindemailwidget.h"
#include "entrance/changepasswordwidget.h"
#include "entrance/entranceenvironment.h"
#include "entrance/personsettingwidget.h"
#include "entrance/subloginwidget.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorenderwidget.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/panels/useritemwidget.h"
#include "meeting/videocontainer.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/thumbnailview.h"
#include "settings/subvideorecordsettingpanel.h"
#include "widgets/messagehandlewidget.h"
#include "widgets/stoast.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidgetAction>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The local user, a host. Ending::UserRemoved sends the removal for this very id.
constexpr uint32_t kSelf = 7;
// The one other participant, whose row and view the menus are opened on, and who leaves in the
// PeerLeaves rows.
constexpr uint32_t kPeer = 21;
// Only a safety net: in a build where something stays open after its owner
// ended, it is closed after this long so that the row fails instead of hanging.
constexpr int kWatchdogMs = 20000;
// Generous for the sanitized build.
constexpr int kEndMs = 15000;

// The process id and random part keep parallel runs apart, the counter the tests of one run: a
// third call may give lifetimes-4711-9f3c01ab-3.
QString uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("lifetimes-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter);
}

// The stream id is derived from the owner alone, so the stream that end() reports as closed is the
// one peerWithVideo() put into the room.
TmStreamInfo videoOf(uint32_t owner)
{
    return FakeMediaService::makeStream(owner, IMediaService::videoStreamId(owner),
                                        TmStreamInfo::kVideoStream, false);
}

PeerInfo peerWithVideo(uint32_t id, const QString &name, int role)
{
    PeerInfo peer = FakeRoomService::makePeer(id, name, role);
    const TmStreamInfo video = videoOf(id);
    peer.streams.insert(video.streamId, video);
    return peer;
}

// Null when no popup is open, and also when the popup is not a QMenu.
QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// A menu entry drawn by a widget of its own, or a plain one, clicked.
bool clickMenuEntry(const QString &text)
{
    // Returns right after the click in both branches. A click may close or delete the menu, so
    // neither it nor its actions may be touched afterwards.
    QMenu *menu = openMenu();
    if (!menu) {
        return false;
    }
    for (QAction *action : menu->actions()) {
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            QWidget *item = widgetAction->defaultWidget();
            // An action without a default widget gets an empty list and is passed over. The click
            // goes to the whole item, not to the label that carries the text.
            for (QLabel *label : item ? item->findChildren<QLabel *>() : QList<QLabel *>()) {
                if (label->text() == text) {
                    QTest::mouseClick(item, Qt::LeftButton);
                    return true;
                }
            }
        } else if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

// Knows three kinds of window: message boxes, the share picker and file dialogs. A dialog of
// another class has to be added here, or the checks that nothing is left open will not see it.
QList<QWidget *> openDialogs()
{
    QList<QWidget *> open;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()
            && (qobject_cast<MessageHandleWidget *>(widget) || qobject_cast<ThumbnailView *>(widget)
                || qobject_cast<QFileDialog *>(widget))) {
            open << widget;
        }
    }
    return open;
}

// What a user would do with whatever is still open: answer yes, close the rest.
void answerEverything()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    for (QWidget *dialog : openDialogs()) {
        if (auto *box = qobject_cast<MessageHandleWidget *>(dialog)) {
            // Yes rather than no: a question that outlived its meeting would then send its
            // request.
            box->accept();
        } else {
            dialog->close();
        }
    }
}

// Runs the steps one after the other, each from the event loop: a step may
// open something that runs a loop of its own, in which the next step then runs.
void runSteps(QList<std::function<void()>> steps)
{
    // Ends the chain; an empty list does nothing.
    if (steps.isEmpty()) {
        return;
    }
    const std::function<void()> step = steps.takeFirst();
    if (!steps.isEmpty()) {
        // The rest is queued before the step runs, since the step may not return until its own
        // loop ends. With open, check and end, the first call queues check and end and runs open;
        // the loop inside open then runs check, and after it end. The list is captured by copy
        // because this call may be over by then.
        QTimer::singleShot(0, qApp, [steps] { runSteps(steps); });
    }
    step();
}

} // namespace

// A test builds a list of steps: open something, check that it stands open, end its owner.
// runSteps() feeds them through the event loop, so the end arrives even while a menu or question
// is running a loop. Afterwards a QPointer to the owner must turn null, nothing may be open, and
// the fakes' call counts show whether anything was answered. The fakes live for the whole run, the
// bridge for one test, and a watchdog breaks up whatever would block for good.
class tst_Lifetimes : public QObject
{
    Q_OBJECT

public:
    // What is open when the meeting's end comes.
    enum class Open {
        ToolbarQuitMenu,
        // The question behind the quit menu's "Leave Room" entry, so it takes two steps.
        // ExitQuestion gets there by closing the window.
        ToolbarLeaveQuestion,
        ToolbarLayoutMenu,
        RowMenu,
        ParticipantWindowMenu,
        ParticipantSettingsMenu,
        // Reached through the participant settings menu and its "Lock Meeting" entry.
        LockQuestion,
        ChatMenu,
        ViewMenu,
        // Needs a running share, which the test pretends through the share state before its first
        // step.
        ShareBarMenu,
        SharePicker,
        ExitQuestion,
    };
    // Q_ENUM also makes the type known to QVariant, which the data columns and QFETCH rely on.
    Q_ENUM(Open)
    enum class Ending { HostEndsMeeting, UserRemoved, ReconnectGivesUp, PeerLeaves };
    // The first three end the whole meeting. PeerLeaves ends only what belongs to kPeer, and the
    // meeting window has to survive it.
    Q_ENUM(Ending)
    enum class Box { CompanyQuestion, NameQuestion, EmailQuestion, PasswordQuestion, SignInError };
    Q_ENUM(Box)

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void meetingEnds_data();
    void meetingEnds();
    void leaveQuestionAloneAndAnsweredOnce();
    void accountWindowGoes_data();
    void accountWindowGoes();
    void settingsPageGoesDuringFolderDialog();

private:
    void setUpRoom();
    MeetingWidget *openMeeting();
    void end(Ending ending);

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry m_registry;
    // Made anew in init() and dropped in cleanup(). The context and RenderContext hold its raw
    // pointer in between.
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // The meeting window may delete itself when the meeting ends; the QPointer then turns null,
    // and the delete in cleanup() does nothing.
    QPointer<MeetingWidget> m_window;
    QTimer m_watchdog;
    bool m_watchdogFired = false;
};

void tst_Lifetimes::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kWatchdogMs);
    // Fires inside whatever loop is running. Closing everything lets a blocked runSteps() return,
    // and the flag makes the row fail although nothing is open any more.
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        m_watchdogFired = true;
        answerEverything();
    });
}

// The context's bridge pointer is not cleared here, as cleanup() does so after each test.
// RenderContext lets go of the registry and the settings before the fakes are freed.
void tst_Lifetimes::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_fakes.reset();
}

void tst_Lifetimes::init()
{
    // Call counts and replies are per test, so the reset comes first and the "leave" reply is set
    // again after it.
    m_fakes->resetFakes();
    // Menu entries are found by their English text, such as "Leave Room".
    m_fakes->context()->setLanguage(QUserConfig::kLanguageEnglish);
    m_settings->setHideNoVideoPeers(false);
    m_settings->setOpenPromptSound(false);
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
    // The real exit question: no stand-in answers it.
    MeetingWidget::resetEnvironment();
    // Short, so that the rows in which reconnecting gives up end well within kEndMs.
    MeetingWidget::environment().reconnectCloseDelayMs = 20;
    MeetingWidget::environment().leaveAnswerTimeoutMs = 500;
    MeetingWidget::environment().sendExcludedWindows = [](const QStringList &) {};
    FloatOperationWidget::resetEnvironment();
    ParticipantWidget::setConfirmFunction({});
    EntranceEnvironment::reset();
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);
    m_watchdogFired = false;
}

void tst_Lifetimes::cleanup()
{
    // Stopped before anything else, so that it cannot fire during the clean-up or in the next
    // test.
    m_watchdog.stop();
    // Comes before the window is deleted: a failed test may leave a menu or question open.
    answerEverything();
    delete m_window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The controller belongs to the fakes and is kept from test to test. Without the reset, the
    // share bar row would leave the next one in a sharing state.
    ScreenCaptureSettings *share = m_fakes->context()->screenCaptureController()->settings();
    share->setShareState(ScreenCaptureSettings::kShareIdle);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    MeetingWidget::resetEnvironment();
    EntranceEnvironment::reset();
}

// Fills the fake room before the meeting window is built. The new channel name for each call keeps
// one test's meeting apart from the next.
void tst_Lifetimes::setUpRoom()
{
    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    room.channelid = uniqueChannel();
    room.canjoin = true;
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    // The host: the quit button opens the menu, the rows have theirs.
    m_fakes->room()->setPeer(
        FakeRoomService::makePeer(kSelf, QStringLiteral("Me"), PeerInfo::kRoleHost));
    // With a video stream of her own, so that the peer has a view to open a menu on as well as a
    // row.
    m_fakes->room()->setPeer(peerWithVideo(kPeer, QStringLiteral("Ann"), PeerInfo::kRoleMember));
}

MeetingWidget *tst_Lifetimes::openMeeting()
{
    setUpRoom();
    m_window = new MeetingWidget;
    m_window->show();
    // Null tells the caller that the window never showed; the window itself stays in m_window for
    // cleanup().
    if (!QTest::qWaitForWindowExposed(m_window)) {
        return nullptr;
    }
    return m_window;
}

// Sends the signals a real ending would bring, through the fakes' emitOnKernel(). It does not
// touch the window or wait for the effect, which the test polls for.
void tst_Lifetimes::end(Ending ending)
{
    FakeRoomService *room = m_fakes->room();
    switch (ending) {
    case Ending::HostEndsMeeting:
        room->emitOnKernel([](FakeRoomService *service) { emit service->sigCloseMeeting(); });
        break;
    case Ending::UserRemoved:
        room->emitOnKernel([](FakeRoomService *service) {
            emit service->sigCmdPeerOut(FakeRoomService::makePeer(kSelf));
        });
        break;
    case Ending::ReconnectGivesUp:
        room->emitOnKernel([](FakeRoomService *service) { emit service->sigReconnectTimeout(); });
        break;
    case Ending::PeerLeaves: {
        // Copied before removePeer(), so that the leave signal can still carry the full record. By
        // the time the signals are handled, the room no longer lists the peer, and the closed
        // stream is announced ahead of the leave.
        const PeerInfo peer = room->getPeer(kPeer);
        room->removePeer(kPeer);
        m_fakes->media()->emitOnKernel([](FakeMediaService *service) {
            emit service->sigStreamInfoUpdate(TmStreamInfo::StreamClosed, videoOf(kPeer));
        });
        room->emitOnKernel([peer](FakeRoomService *service) { emit service->sigPeerLeave(peer); });
        break;
    }
    }
}

// Twenty chosen pairs, not all 48 combinations of twelve openers and four endings. Each opener
// occurs at least once. PeerLeaves is paired only with the row menu and the view menu, the two
// that belong to a single peer.
void tst_Lifetimes::meetingEnds_data()
{
    QTest::addColumn<Open>("open");
    QTest::addColumn<Ending>("ending");

    const struct
    {
        const char *name;
        Open open;
        Ending ending;
    } rows[] = {
        {"toolbar quit menu, host ends the meeting", Open::ToolbarQuitMenu,
         Ending::HostEndsMeeting},
        {"toolbar layout menu, user removed", Open::ToolbarLayoutMenu, Ending::UserRemoved},
        {"exit question from the quit menu, host ends the meeting", Open::ToolbarLeaveQuestion,
         Ending::HostEndsMeeting},
        {"exit question from the quit menu, reconnect gives up", Open::ToolbarLeaveQuestion,
         Ending::ReconnectGivesUp},
        {"exit question, host ends the meeting", Open::ExitQuestion, Ending::HostEndsMeeting},
        {"exit question, user removed", Open::ExitQuestion, Ending::UserRemoved},
        {"exit question, reconnect gives up", Open::ExitQuestion, Ending::ReconnectGivesUp},
        {"row menu, its peer leaves", Open::RowMenu, Ending::PeerLeaves},
        {"row menu, host ends the meeting", Open::RowMenu, Ending::HostEndsMeeting},
        {"participant window menu, host ends the meeting", Open::ParticipantWindowMenu,
         Ending::HostEndsMeeting},
        {"participant settings menu, user removed", Open::ParticipantSettingsMenu,
         Ending::UserRemoved},
        {"participant settings menu, reconnect gives up", Open::ParticipantSettingsMenu,
         Ending::ReconnectGivesUp},
        {"lock question, host ends the meeting", Open::LockQuestion, Ending::HostEndsMeeting},
        {"lock question, reconnect gives up", Open::LockQuestion, Ending::ReconnectGivesUp},
        {"chat menu, user removed", Open::ChatMenu, Ending::UserRemoved},
        {"view menu, its peer leaves", Open::ViewMenu, Ending::PeerLeaves},
        {"view menu, reconnect gives up", Open::ViewMenu, Ending::ReconnectGivesUp},
        {"share bar menu, host ends the meeting", Open::ShareBarMenu, Ending::HostEndsMeeting},
        {"share target picker, host ends the meeting", Open::SharePicker, Ending::HostEndsMeeting},
        {"share target picker, reconnect gives up", Open::SharePicker, Ending::ReconnectGivesUp},
    };
    for (const auto &row : rows) {
        QTest::newRow(row.name) << row.open << row.ending;
    }
}

// Picks the opening steps and the expected casualty from `open`, adds the check and the ending,
// and runs the lot. The checks after runSteps() are the same for all rows, apart from the window
// that must survive a peer's leaving.
void tst_Lifetimes::meetingEnds()
{
    QFETCH(Open, open);
    QFETCH(Ending, ending);

    MeetingWidget *window = openMeeting();
    QVERIFY(window);
    // The peer's view and row appear some time after the window. Both are waited for, since the
    // steps below take plain pointers to them.
    QTRY_VERIFY(window->findViewByUid(kPeer));
    ParticipantWidget *panel = window->participantWidget();
    QTRY_VERIFY(panel->rowOf(kPeer));
    ScreenCaptureController *controller = m_fakes->context()->screenCaptureController();
    if (open == Open::ShareBarMenu) {
        // Goes through the starting state to sharing, then waits for the bar, which the
        // ShareBarMenu case needs before it builds its step.
        controller->settings()->setShareState(ScreenCaptureSettings::kShareStarting);
        controller->settings()->setShareState(ScreenCaptureSettings::kShareSharing);
        QTRY_VERIFY(window->shareBar());
    }

    // What must be gone once the meeting (or the row's peer) has ended.
    QPointer<QObject> owner = window;
    // A QVERIFY inside a step returns from that lambda only. The failure is recorded, the later
    // steps still run, and so the ending comes in any case.
    QList<std::function<void()>> steps;
    switch (open) {
    case Open::ToolbarQuitMenu:
        steps << [window] { window->floatOperationWidget()->OnBtnQuitBtnClicked(); };
        break;
    case Open::ToolbarLayoutMenu:
        steps << [window] { window->floatOperationWidget()->OnBtnInterfaceLayoutBtnClicked(); };
        break;
    case Open::ToolbarLeaveQuestion:
        // Two steps, because the entry can be clicked only once the menu is open, and the first
        // call may not return before the menu closes.
        steps << [window] { window->floatOperationWidget()->OnBtnQuitBtnClicked(); }
              << [] { QVERIFY(clickMenuEntry(QStringLiteral("Leave Room"))); };
        break;
    case Open::ExitQuestion:
        steps << [window] { window->close(); };
        break;
    case Open::RowMenu: {
        UserItemWidget *row = panel->rowOf(kPeer);
        if (ending == Ending::PeerLeaves) {
            // The row itself must go, while the meeting goes on.
            owner = row;
        }
        steps << [row] { row->OnMoreSettingBtnClicked(); };
        break;
    }
    case Open::ParticipantWindowMenu:
        steps << [panel] { panel->participanWidgetSettingShow(); };
        break;
    case Open::ParticipantSettingsMenu:
        steps << [panel] { panel->participantSettingsShow(); };
        break;
    case Open::LockQuestion:
        steps << [panel] { panel->participantSettingsShow(); }
              << [] { QVERIFY(clickMenuEntry(QStringLiteral("Lock Meeting"))); };
        break;
    case Open::ChatMenu:
        steps << [window] { window->chatWidget()->chatMessageWidgetMenuShow(); };
        break;
    case Open::ViewMenu: {
        VideoRenderWidget *view = window->findViewByUid(kPeer);
        if (ending == Ending::PeerLeaves) {
            owner = view;
        }
        // The event carries the view's centre in its own and in screen coordinates, as a right
        // click would. sendEvent() handles it before returning, so the event may live on the stack
        // even if the menu runs a loop.
        steps << [view] {
            const QPoint at = view->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
            QCoreApplication::sendEvent(view, &event);
        };
        break;
    }
    case Open::ShareBarMenu: {
        FloatEdgeShareOpWidget *bar = window->shareBar();
        steps << [bar] { bar->OnBtnAudioSettingBtnClicked(); };
        break;
    }
    case Open::SharePicker:
        steps << [controller] { controller->onPreShareFinish(); };
        break;
    }
    // The end comes while the menu or question stands open.
    steps <<
        [] { QVERIFY2(openMenu() || !openDialogs().isEmpty(), "nothing open when the end comes"); };
    // Last in the list, so that the check before it has seen something open; otherwise a row whose
    // menu never opened could pass.
    steps << [this, ending] { end(ending); };
    // Started before runSteps(), which may not return while a menu or question runs its loop; a
    // timeout set up after it would come too late.
    m_watchdog.start();
    runSteps(steps);

    // runSteps() may return after the first step with the others still queued, so the owner's end
    // is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(owner.isNull(), kEndMs);
    // Flushed before the fakes' calls are counted, so that a late one is not missed.
    m_fakes->flush();
    QVERIFY2(!m_watchdogFired, "a menu or dialog stood open after the end of what it belongs to");
    QVERIFY(!openMenu());
    QVERIFY(openDialogs().isEmpty());
    QVERIFY(!controller->picker());
    // Nothing was answered for a meeting that is over.
    QCOMPARE(m_fakes->admin()->count(QStringLiteral("setRoomJoinAble")), 0);
    // A leaving peer takes only its own row or view along.
    if (ending == Ending::PeerLeaves) {
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
    }
}

// The toolbar's quit menu is gone before the exit question opens, and one yes
// leaves the meeting.
void tst_Lifetimes::leaveQuestionAloneAndAnsweredOnce()
{
    MeetingWidget *window = openMeeting();
    QVERIFY(window);
    // A yes ends in the deletion of the window, so the end is watched through a guard and not
    // through the plain pointer.
    QPointer<MeetingWidget> guard = window;
    window->floatOperationWidget()->OnBtnQuitBtnClicked();
    // Read straight after the click handler, without runSteps(): the quit menu must be open when
    // the handler returns.
    QPointer<QMenu> menu = openMenu();
    QVERIFY(menu);
    QVERIFY(clickMenuEntry(QStringLiteral("Leave Room")));
    QTRY_VERIFY(window->leaveQuestion());
    QVERIFY(window->leaveQuestion()->isVisible());
    QVERIFY(!openMenu());
    // Destroyed, not merely hidden, which the check before it would also accept.
    QTRY_VERIFY(menu.isNull());

    QPushButton *confirm = window->leaveQuestion()->findChild<QPushButton *>(
        QStringLiteral("exitWidget_confirm_btn"));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kEndMs);
    // Exactly one: a second question, or a second handling of the same yes, would raise the count
    // to 2.
    QCOMPARE(m_fakes->room()->count(QStringLiteral("leave")), 1);
    QVERIFY(openDialogs().isEmpty());
}

void tst_Lifetimes::accountWindowGoes_data()
{
    QTest::addColumn<Box>("box");
    QTest::newRow("company question, log-out") << Box::CompanyQuestion;
    QTest::newRow("name question, log-out") << Box::NameQuestion;
    QTest::newRow("e-mail question, log-out") << Box::EmailQuestion;
    QTest::newRow("password question, log-out") << Box::PasswordQuestion;
    QTest::newRow("sign-in page error box, page closed") << Box::SignInError;
}

// Works like meetingEnds(), but the owner is an account window without a meeting. The edited text
// differs from the user's data, so that there is a change to ask about, and the window goes before
// anyone answers.
void tst_Lifetimes::accountWindowGoes()
{
    QFETCH(Box, box);

    QPointer<QWidget> owner;
    QList<std::function<void()>> steps;
    switch (box) {
    case Box::CompanyQuestion:
    case Box::NameQuestion: {
        TmUser user;
        user.realname = QStringLiteral("Wang Fang");
        user.hospitalname = QStringLiteral("North Hospital");
        PersonSettingWidget *dialog = PersonSettingWidget::instance(nullptr);
        dialog->setUserInfo(user);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        owner = dialog;
        if (box == Box::CompanyQuestion) {
            // Called once before the text is entered and again as the first step. By then the
            // field says South Hospital where the user has North Hospital, and the question must
            // come up.
            dialog->ChangeWorkWidgetUI();
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_WorkCompany"))
                ->setText(QStringLiteral("South Hospital"));
            steps << [dialog] { dialog->ChangeWorkWidgetUI(); };
        } else {
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_UserName"))
                ->setText(QStringLiteral("Li Lei"));
            auto *sure = dialog->findChild<QPushButton *>(QStringLiteral("Btn_Sure"));
            steps << [sure] { QTest::mouseClick(sure, Qt::LeftButton); };
        }
        // A log-out closes the account's dialogs.
        steps << [dialog] { dialog->DeletePersonSet(); };
        break;
    }
    case Box::EmailQuestion: {
        BindEmailWidget *dialog = BindEmailWidget::instance(nullptr);
        dialog->show();
        owner = dialog;
        // The second step runs from inside the question's loop, where it has one. That loop then
        // deletes the dialog while Slot_changePassWord() is still on the stack.
        steps << [dialog] { dialog->Slot_changePassWord(); } << [dialog] { dialog->deleteLater(); };
        break;
    }
    case Box::PasswordQuestion: {
        ChangePassWordWidget *dialog = ChangePassWordWidget::instance(nullptr);
        dialog->show();
        owner = dialog;
        steps << [dialog] { dialog->Slot_changePassWord(); } << [dialog] { dialog->deleteLater(); };
        break;
    }
    case Box::SignInError: {
        auto *page = new SubLoginWidget;
        page->show();
        owner = page;
        // Three steps instead of two: here the box may outlive its page and is closed afterwards,
        // as a user would do it.
        steps << [page] { page->onGetCodeRet(1102); }
              << [page] { page->deleteLater(); }
              // The user closes the box only after the page went.
              << [] { answerEverything(); };
        break;
    }
    }
    // Puts the check between the opening and the end. Three steps less 2 and two steps less 1 both
    // give index 1. A case with another number of steps needs its own offset.
    steps.insert(steps.size() - (box == Box::SignInError ? 2 : 1),
                 [] { QVERIFY2(!openDialogs().isEmpty(), "no box open when the window goes"); });
    m_watchdog.start();
    runSteps(steps);

    QTRY_VERIFY_WITH_TIMEOUT(owner.isNull(), kEndMs);
    // Polled, as the sign-in box is closed by a step that may still be queued when the page is
    // already gone.
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY2(!m_watchdogFired, "a box stood open after the window it belongs to");
    m_fakes->flush();
    // A question left unanswered changed nothing.
    for (const char *method : {"setWorkCompany", "setRealname", "setEamil", "resetPassword"}) {
        // The window went with its question unanswered, so no change may have been sent.
        QCOMPARE(m_fakes->auth()->count(QLatin1String(method)), 0);
    }
}

// The folder dialog of the recording page runs a loop of its own; the page
// goes with the settings dialog when the meeting ends.
void tst_Lifetimes::settingsPageGoesDuringFolderDialog()
{
    // An empty chooser leaves the page with its real folder dialog, which the second step must
    // find open.
    SubVideoRecordSettingPanel::setDirectoryChooser({});
    QPointer<SubVideoRecordSettingPanel> page = new SubVideoRecordSettingPanel;
    page->show();
    // Read now, since the page no longer exists when the value is checked at the end.
    const QString before = page->currentPath();
    m_watchdog.start();
    // The page goes while changeFilePath() is still waiting for the folder dialog, so whatever
    // that method does after the dialog returns must cope with a deleted page. The steps hold
    // QPointers, not plain pointers.
    runSteps({[page] { page->changeFilePath(); },
              [] { QVERIFY2(!openDialogs().isEmpty(), "no folder dialog open"); },
              [page] { page->deleteLater(); }});
    QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), kEndMs);
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY(!m_watchdogFired);
    QVERIFY(!before.isEmpty());
}

QTEST_MAIN(tst_Lifetimes)
#include "tst_lifetimes.moc"
