// The meeting window against the shared fake services and a real engine
// bridge over the local engine: placement and form, the start-up join, views
// for the others' streams, the own streams, the knock, and the four ways a
// meeting ends, each of which takes the own share, the recording and the
// windows opened for the meeting with it.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "scopedvariable.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/previewwidget.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "media/videosoftwarerenderwidget.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/agendaviewwidget.h"
#include "meeting/panels/chatbutton.h"
#include "meeting/panels/chatmessagepromptwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/chatmsgcontentwidget.h"
#include "meeting/panels/customcolorplaceholdertextedit.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/invitewidget.h"
#include "meeting/panels/kickoutwidget.h"
#include "meeting/panels/opencameraconfirm.h"
#include "meeting/panels/openmicrophoneconfirm.h"
#include "meeting/panels/participansettingwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/panels/schedulewidget.h"
#include "meeting/panels/treewidget.h"
#include "meeting/panels/useritemwidget.h"
// The filter's accessors hand out its buttons and labels by their classes.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "meeting/positionfilter.h"
#include "meeting/videocontainer.h"
#include "platform/rtc/localrtcengine.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "settings/mediasettingwidget.h"
#include "settings/subvideosettingpanel.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/stoast.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The id of the user who runs the window under test; setUpRoom() makes it the room's current peer.
// Several tests spell it out inside stream ids such as s-windows-video-7, so a change here has to
// reach those texts as well.
constexpr uint32_t kSelf = 7;
// 3600 * 1000 is 3,600,000 ms, one hour. endMeeting() waits only 5000 ms, so a window that needs
// the watchdog to go makes that wait fail instead of passing late.
constexpr int kNoLeaveWatchdogMs = 3600 * 1000;

// Joins the process id, a random number in hexadecimal and a counter into a name such as
// meeting-4211-9f3c07aa-1. The counter keeps the names apart within one run; the other two parts
// keep test programs that run side by side out of each other's channel.
QString uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("meeting-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter);
}

// Builds the record a peer's stream has in the room, with the id that IMediaService derives from
// owner and type. The ids carry the owner: the camera of 22 is s-windows-video-22, its share
// s-windows-screenshare-1022.
TmStreamInfo stream(uint32_t owner, int type, bool paused = false)
{
    QString id;
    switch (type) {
    case TmStreamInfo::kAudioStream:
        id = IMediaService::audioStreamId(owner);
        break;
    case TmStreamInfo::kVideoStream:
        id = IMediaService::videoStreamId(owner);
        break;
    // Every type other than audio and video gets a share's id here, while the type itself is
    // passed on as given. A further stream type needs a case of its own.
    default:
        id = IMediaService::screenShareStreamId(owner);
        break;
    }
    return FakeMediaService::makeStream(owner, id, type, paused);
}

// Makes a peer that already has one running stream of each type listed, keyed by stream id as the
// window looks them up. An empty list gives a peer who is in the room and sends nothing, which the
// tests of chat and requests use.
PeerInfo peerWith(uint32_t id, const QString &name, std::initializer_list<int> types,
                  int role = PeerInfo::kRoleMember)
{
    PeerInfo peer = FakeRoomService::makePeer(id, name, role);
    for (int type : types) {
        const TmStreamInfo info = stream(id, type);
        peer.streams.insert(info.streamId, info);
    }
    return peer;
}

// Turns logged engine calls into texts such as muteLocalAudioStream(true), in the order of the
// log, so that a test can compare names, arguments and order in one go.
QStringList callTexts(const QVector<RtcCall> &calls)
{
    QStringList texts;
    for (const RtcCall &call : calls) {
        texts << call.toString();
    }
    return texts;
}

// The status signals of the window, as "audio <id> on" texts.
QStringList statusTexts(const QSignalSpy &audio, const QSignalSpy &video)
{
    // The audio signals come first and the video signals after them, whatever order they were
    // emitted in. An expected list therefore names audio before video and says nothing about the
    // order between the two.
    QStringList texts;
    for (const QList<QVariant> &signal : audio) {
        texts << QStringLiteral("audio %1 %2")
                     .arg(signal.at(0).toString(), signal.at(1).toBool() ? "on" : "off");
    }
    for (const QList<QVariant> &signal : video) {
        texts << QStringLiteral("video %1 %2")
                     .arg(signal.at(0).toString(), signal.at(1).toBool() ? "on" : "off");
    }
    return texts;
}

// The visible window of class T, if one is open.
template<typename T>
T *openWindow()
{
    // Goes through the top-level widgets because the windows looked for have no parent to ask. A
    // hidden window of the same class is passed over; with several visible ones the first in Qt's
    // list is returned.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<T *>(widget);
        if (window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Collects the texts of the notices anywhere below the window, as findChildren() searches all
// levels. Earlier notices may still be there, which is why callers ask whether the list contains a
// text and do not compare the whole list.
QStringList noticeTexts(QWidget *window)
{
    QStringList texts;
    for (MessagePromptWidget *prompt : window->findChildren<MessagePromptWidget *>()) {
        texts << prompt->message();
    }
    return texts;
}

} // namespace

// Each row runs the same way: init() resets the fakes and makes a new bridge, setUpRoom() fills
// the room, open() makes the window, and the test then sends events through the fakes. Events
// given to emitOnKernel() are followed by flush() or a QTRY check before results are read.
// cleanup() takes the window down before the bridge it works with.
class tst_MeetingWidget : public QObject
{
    Q_OBJECT

public:
    // The ways a meeting can end, as table data. endings() handles each value itself, while
    // endMeeting() tells only KickedOut, MeetingOver and ReconnectTimeout apart and closes the
    // window for the rest.
    enum class Ending {
        LeaveRoomAnswersFirst,
        LeaveEngineAnswersFirst,
        LeaveFromHomePage,
        LeaveAnswersNeverCome,
        KickedOut,
        MeetingOver,
        ReconnectTimeout,
        MeetingOverFromHomePage,
        ReconnectTimeoutFromHomePage,
        SignedOut,
    };
    // Q_ENUM makes the type known to Qt's meta-object system; the data tables need that to carry
    // an Ending in a column.
    Q_ENUM(Ending)

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void initJoinsTheMediaChannel_data();
    void initJoinsTheMediaChannel();
    void mediaChannelThatCannotOpenIsToldOnce();
    void channelNoticeOverTheMeetingWindow_data();
    void channelNoticeOverTheMeetingWindow();
    void meetingWithoutAMediaChannelEndsAtOnce_data();
    void meetingWithoutAMediaChannelEndsAtOnce();
    void viewsOfTheOthersAndOneOwnView();
    void streamEvents_data();
    void streamEvents();
    void ownMicrophoneAndCamera();
    void peersComingAndGoing();
    void knockRetriesAreBounded();
    void endings_data();
    void endings();
    void closeIsRefusedWhileOneAnswerIsMissing();
    void leaveAnswersOfAnotherWindowAreNotOurs();
    void waysOutEndTheShareAndTheMeetingsWindows_data();
    void waysOutEndTheShareAndTheMeetingsWindows();
    void requestPromptsBelongToTheirMeeting();
    void windowsGoWithTheirListsOpen_data();
    void windowsGoWithTheirListsOpen();
    void reconnectNotices();
    void hostCommands();
    void deviceRequestsAndAnswers();
    void roomCommands_data();
    void roomCommands();
    void sidePanelsTakeTurns();
    void participantDialogsOpenOverTheWindow_data();
    void participantDialogsOpenOverTheWindow();
    void chatBurstCountsEachMessageOnce();
    void chatPermissionAtJoin_data();
    void chatPermissionAtJoin();
    void chatPopupFollowsThePanel_data();
    void chatPopupFollowsThePanel();
    void floatingBarsAndFullScreen();
    void movesOverTheViewsBringTheBars_data();
    void movesOverTheViewsBringTheBars();
    void popupAfterFullScreenShowsInTheWindow();
    void personalRecordPermissionEndsWithTheMeeting();
    void screenshots_data();
    void screenshots();

private:
    void setUpRoom(std::initializer_list<PeerInfo> others, bool closeMicrophone = false,
                   bool closeCamera = false);
    MeetingWidget *open();
    // Ends the open meeting that way; false when the window does not go.
    bool endMeeting(Ending ending);
    // A camera or microphone request from peer from, addressed to this user.
    void receiveRequest(const char *cmd, uint32_t from);
    // A chat message to everybody from Ann (21), pushed by the message service.
    void pushChatMessage(int id);
    // Asks the current bridge on each call and keeps no pointer, because init() replaces the
    // bridge for every row and a kept engine would belong to the old one.
    LocalRtcEngine *localEngine() const
    {
        return LocalRtcEngine::fromEngine(m_bridge->rtcEngine());
    }
    // Gives only the calls of the named engine functions, as texts. Without a clearCallLog()
    // before, the calls made while the window started up are among them.
    QStringList engineCalls(const QStringList &names) const
    {
        return callTexts(localEngine()->callLog().calls(names));
    }

    // Made once in initTestCase() and shared by all rows. What a row changes in it lasts until
    // resetFakes() or until the row undoes it.
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // Declared ahead of m_bridge, which holds its address, so that it is destroyed after the
    // bridge. RenderContext has the same address until cleanupTestCase() takes it back.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // The window deletes itself once its meeting has ended. The guarded pointer turns null then,
    // so cleanup() can tell whether a window is left to delete, and tests can wait for it to go.
    QPointer<MeetingWidget> m_window;
    QString m_channel;
    // How often the window asked whether to leave. The confirmLeave hook set in init() counts here
    // and replies with m_answer, so a test sets m_answer to false to have the user say no.
    int m_questions = 0;
    bool m_answer = true;
};

// Sets what all rows share. The fakes come first, since the settings model is taken from their
// context, and RenderContext needs the model and the registry before a window creates views. The
// zero delay and zero fade times let tests read views and toasts without waiting for timers.
void tst_MeetingWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
}

// RenderContext was given plain addresses of members of this object, so they are taken back before
// the members go. The fakes are dropped last, after nothing refers to their settings any more.
void tst_MeetingWidget::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_fakes.reset();
}

// Brings the shared objects back to a known state and builds what belongs to one row. The settings
// are set again here because m_settings outlives the rows, and a value left by one row would
// otherwise decide the next.
void tst_MeetingWidget::init()
{
    m_fakes->resetFakes();
    m_fakes->context()->setLanguage(QUserConfig::kLanguageEnglish);
    m_settings->setHideNoVideoPeers(false);
    m_settings->setOpenPromptSound(false);
    // The new bridge goes to both the application context and RenderContext. The two must name the
    // same one, or the window would join through one engine while its views draw from another.
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());

    m_questions = 0;
    m_answer = true;
    // Reset first, then overridden: the other way round the reset would wipe the hooks set below.
    // A test that needs more, such as a scale or an idle time, sets it before it makes its window.
    MeetingWidget::resetEnvironment();
    MeetingWidget::Environment &environment = MeetingWidget::environment();
    // Stands in for the question put to the user, so that no test has to operate a dialog. It
    // captures this, which is why cleanup() resets the environment.
    environment.confirmLeave = [this](QWidget *) {
        ++m_questions;
        return m_answer;
    };
    // The window stays 20 ms after a reconnect timeout and waits 200 ms for missing leave answers.
    // Both are far below the five seconds the tests wait for a window to go, so the row without
    // any answer still ends in time.
    environment.reconnectCloseDelayMs = 20;
    environment.leaveAnswerTimeoutMs = 200;
    // The room service answers every leave at once.
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);
}

// The order matters: the window goes while its bridge and services still exist, then the objects
// queued for deletion, then the two pointers to the bridge, and only then the bridge itself.
void tst_MeetingWidget::cleanup()
{
    if (m_window) {
        // Deleted, not closed: a close would ask the question and then wait for the leave answers,
        // and a test that failed halfway may have stopped those from coming.
        delete m_window;
    }
    // Outside a running event loop deleteLater() has no effect until these events are sent. A null
    // receiver means every object, so prompts and dialogs that are on their way out go here and do
    // not show up in the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    MeetingWidget::resetEnvironment();
}

// Fills the fake room as it looks after a successful join. It has to run before the window is
// made, since the window takes its title, its channel and its first views from there. A test may
// call it again for a next meeting.
void tst_MeetingWidget::setUpRoom(std::initializer_list<PeerInfo> others, bool closeMicrophone,
                                  bool closeCamera)
{
    // A fresh channel for every call, so that a second meeting in the same test does not meet the
    // engine of the first one.
    m_channel = uniqueChannel();
    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    room.channelid = m_channel;
    room.closeMicrophone = closeMicrophone;
    room.closeCamera = closeCamera;
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    // The own record may list own streams already; the window skips them.
    m_fakes->room()->setPeer(peerWith(kSelf, QStringLiteral("Me"), {TmStreamInfo::kVideoStream}));
    for (const PeerInfo &peer : others) {
        m_fakes->room()->setPeer(peer);
    }
}

// Makes, shows and waits for the window. It returns null when the window does not appear, and the
// caller has to check that with QVERIFY: a failed check in a helper would leave only the helper.
// The window belongs to itself and is reached through m_window.
MeetingWidget *tst_MeetingWidget::open()
{
    m_window = new MeetingWidget;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        return nullptr;
    }
    return m_window;
}

// Ends the meeting and waits up to 5000 ms until the window is deleted, which is later than
// hidden: it stays on unseen until its leave has been answered or the watchdog fires. Returning
// false lets the caller add what it knows to the failure.
bool tst_MeetingWidget::endMeeting(Ending ending)
{
    QPointer<MeetingWidget> window = m_window;
    switch (ending) {
    case Ending::KickedOut:
        m_fakes->room()->emitOnKernel([](FakeRoomService *room) {
            emit room->sigCmdPeerOut(FakeRoomService::makePeer(kSelf));
        });
        break;
    case Ending::MeetingOver:
        m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigCloseMeeting(); });
        break;
    case Ending::ReconnectTimeout:
        m_fakes->room()->emitOnKernel(
            [](FakeRoomService *room) { emit room->sigReconnectTimeout(); });
        break;
    // The user's own way out. It depends on m_answer being true, as init() leaves it. Whether the
    // program goes on afterwards is not decided here but by setKeepRunningOnClose() beforehand.
    default:
        window->close();
        break;
    }
    return QTest::qWaitFor([&window] { return window.isNull(); }, 5000);
}

// Sends the request the way it arrives from the signalling service. The flush at the end means
// that a prompt it causes exists on return, and callers read instance() straight away.
void tst_MeetingWidget::receiveRequest(const char *cmd, uint32_t from)
{
    // A braced list of pairs that start with a string becomes a JSON object, so BODY is an object
    // with the members type and action, not an array of arrays.
    const json message = {{"CMD", cmd},
                          {"FROM", from},
                          {"TO", kSelf},
                          {"BODY", {{"type", "request"}, {"action", "enable"}}}};
    m_fakes->sigling()->emitOnKernel(
        [message](FakeSiglingService *s) { emit s->sigSigling(message); });
    m_fakes->flush();
}

// Sends one message and waits until the window has handled it, so a caller can check the popup on
// the next line. Callers pass a different id for each message of a test, as the real service
// would.
void tst_MeetingWidget::pushChatMessage(int id)
{
    Message message;
    message.id = id;
    message.title = QStringLiteral("hello");
    message.nickname = QStringLiteral("Ann");
    message.peerid = 21;
    message.topeer = 0;
    m_fakes->message()->emitOnKernel(
        [message](FakeMessageService *s) { emit s->sigNewMessage(message); });
    m_fakes->flush();
}

// --- form and placement ---

void tst_MeetingWidget::placement_data()
{
    // The expected geometry joins the frame's position with the window's own size, because the
    // position is that of the frame. Width and panel width follow the scale alone; the height
    // follows the scale up to its limit.
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("panelWidth");

    // The offscreen screen is 800 x 600; 90 percent of its height limits the
    // height only, and the position uses the available size, not its origin.
    QTest::newRow("scale 1: the height is limited") << 1.0 << QRect(-50, 30, 900, 540) << 280;
    // 450 x 350 here means 900 x 700 at scale 1. On the 800 x 600 screen that gives x = (800 -
    // 450) / 2 = 175 and y = (600 - 350) / 2 = 125. At scale 1 the 700 are cut to 540, so y = (600
    // - 540) / 2 = 30, and x = (800 - 900) / 2 = -50 lies off the screen.
    QTest::newRow("scale 0.5 fits") << 0.5 << QRect(175, 125, 450, 350) << 140;
    // Halves round up: -162.5 becomes -162.
    QTest::newRow("scale 1.25") << 1.25 << QRect(-162, 30, 1125, 540) << 350;
}

void tst_MeetingWidget::placement()
{
    QFETCH(double, scale);
    QFETCH(QRect, geometry);
    QFETCH(int, panelWidth);

    // Set before the window is made, because the constructor already sizes and places it; the
    // checks below run before show().
    MeetingWidget::environment().dpiScale = [scale] { return scale; };
    setUpRoom({});
    // Not made with open(), which would show the window first. The size and position have to be
    // right before it is visible, so that it does not jump.
    auto *window = new MeetingWidget;
    m_window = window;
    // The frame's position and the window's size (the offscreen frame is 2 wide).
    QCOMPARE(QRect(window->pos(), window->size()), geometry);
    // The panel has its width although it is hidden. sidePanelsTakeTurns() relies on that when it
    // reads the width before opening a panel.
    QCOMPARE(window->ui().widget_right_panel->width(), panelWidth);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->objectName(), QStringLiteral("MeetingWidget"));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(window->hasMouseTracking());
    // The title row stays hidden; the side panels start hidden with the panel.
    QVERIFY(window->ui().widgetWorkTitle->isHidden());
    QVERIFY(window->ui().widget_right_panel->isHidden());
    QVERIFY(window->chatWidget()->isHidden());
    QVERIFY(window->participantWidget()->isHidden());
    QVERIFY(window->chatPrompt()->isHidden());
    QVERIFY(window->floatOperationWidget()->isVisible());
    QVERIFY(window->floatFullScreenWidget()->isVisible());
    // The timer runs from the start: when it fires without any mouse activity, the floating bars
    // hide.
    QVERIFY(window->idleTimer()->isActive());
    QCOMPARE(window->videoContainer()->objectName(), QStringLiteral("widget_video_main"));
    QCOMPARE(window->ui().label_title->text(), QStringLiteral("Studio(8800)"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Talmire\u2014\u2014Studio(8800)"));
    // Plain child widgets follow the mouse; the panels are left alone.
    QVERIFY(window->ui().widgetWorkBody->hasMouseTracking());
    QVERIFY(!window->ui().label_title->hasMouseTracking());

    // The floating bars sit over the video area.
    const QRect area(window->videoContainer()->mapTo(window, QPoint()),
                     window->videoContainer()->size());
    // The toolbar spans the bottom of the video area and shares its last row of pixels. Both
    // rectangles are in the window's coordinates, the area by mapTo(), the bars as children of the
    // window.
    QCOMPARE(window->floatOperationWidget()->geometry().bottom(), area.bottom());
    QCOMPARE(window->floatOperationWidget()->width(), area.width());
    QCOMPARE(window->floatFullScreenWidget()->geometry().topRight(),
             area.topRight()
                 + QPoint(-MeetingWidget::kFullScreenBarInset, MeetingWidget::kFullScreenBarInset));
}

// --- start-up, views and own streams ---

void tst_MeetingWidget::initJoinsTheMediaChannel_data()
{
    // Each closing row sets one flag only, so a window that mixed up microphone and camera would
    // fail both rows.
    QTest::addColumn<bool>("closeMicrophone");
    QTest::addColumn<bool>("closeCamera");

    QTest::newRow("open") << false << false;
    QTest::newRow("microphone closed on join") << true << false;
    QTest::newRow("camera closed on join") << false << true;
}

void tst_MeetingWidget::initJoinsTheMediaChannel()
{
    QFETCH(bool, closeMicrophone);
    QFETCH(bool, closeCamera);

    setUpRoom({}, closeMicrophone, closeCamera);
    // The spy has to exist before the window does, since making the window starts the join.
    QSignalSpy login(m_bridge.get(), &QAgoraSDKSignal::sigLoginRoom);
    MeetingWidget *window = open();
    QVERIFY(window);

    // The whole list is compared, so a second join would fail. The last argument is the user's own
    // id, by which the others in the channel know the stream.
    const QStringList joins = engineCalls({QStringLiteral("joinChannel")});
    QCOMPARE(
        joins,
        QStringList{QStringLiteral("joinChannel(null, %1, null, %2)").arg(m_channel).arg(kSelf)});
    QVERIFY(engineCalls({QStringLiteral("muteLocalAudioStream")})
                .contains(QStringLiteral("muteLocalAudioStream(%1)")
                              .arg(closeMicrophone ? "true" : "false")));
    // The camera flag switches the engine's capture, render and send.
    const QString capture = closeCamera ? QStringLiteral("false") : QStringLiteral("true");
    QVERIFY(engineCalls({QStringLiteral("parameter.setParameters")})
                .contains(QStringLiteral("parameter.setParameters({\"rtc.video.capture\":%1,"
                                         "\"che.video.local.capture\":%1,"
                                         "\"che.video.local.render\":%1,"
                                         "\"che.video.local.send\":%1})")
                              .arg(capture)));
    // The bridge's own flags must agree with what the engine was told, because the stream records
    // announced below are built from them.
    QCOMPARE(m_bridge->isLocalAudioMuted(), closeMicrophone);
    QCOMPARE(m_bridge->isLocalVideoMuted(), closeCamera);
    QTRY_VERIFY(!login.isEmpty());

    // Both own streams are announced with the engine's mute flags.
    m_fakes->flush();
    const QList<QVariantList> created = m_fakes->media()->calls(QStringLiteral("createStream"));
    // Exactly two, the camera before the microphone; the indexes below depend on that order. Each
    // record is marked paused when the room closes that device on join, so the others see the
    // right state from the first moment.
    QCOMPARE(created.size(), 2);
    const TmStreamInfo camera = created.at(0).at(0).value<TmStreamInfo>();
    const TmStreamInfo microphone = created.at(1).at(0).value<TmStreamInfo>();
    QCOMPARE(camera.streamId, QStringLiteral("s-windows-video-7"));
    QCOMPARE(camera.streamType, int(TmStreamInfo::kVideoStream));
    QCOMPARE(camera.peerid, kSelf);
    QCOMPARE(camera.paused, closeCamera);
    QCOMPARE(microphone.streamId, QStringLiteral("s-windows-audio-7"));
    QCOMPARE(microphone.streamType, int(TmStreamInfo::kAudioStream));
    QCOMPARE(microphone.paused, closeMicrophone);
    // The microphone state shown at start-up is no stream update yet.
    QCOMPARE(m_fakes->media()->count(QStringLiteral("updateStream")), 0);
    // The window knocks once it is in.
    QCOMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 1);

    // The share helper is told about this meeting.
    QCOMPARE(window->videoContainer()->streamIds(), QStringList{camera.streamId});
}

void tst_MeetingWidget::mediaChannelThatCannotOpenIsToldOnce()
{
    // The engine makes no socket for the channel in a temporary folder that
    // does not exist: the log says where and why, the user what it means.
    const QTemporaryDir root;
    const QString missing = root.filePath(QStringLiteral("missing"));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(missing));
    setUpRoom({});
    QSignalSpy unavailable(m_bridge.get(), &QAgoraSDKSignal::sigChannelUnavailable);
    // A message announced this way must also arrive, or the test fails; so this checks the log
    // text as well as keeping it out of the output. The path is escaped, since dots and other
    // signs in it have a meaning in a pattern.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^onError 1001 channel hub cannot be "
                                                           "made: .*%1: No such file or directory$")
                                                .arg(QRegularExpression::escape(missing))));
    // The toast is one object for the whole program and may still hold the same notice from an
    // earlier row. Another text put in first makes sure that the notice found below is new.
    SToast::instance()->setMessageVDuration(QStringLiteral("before"), 10000);
    MeetingWidget *window = open();
    QVERIFY(window);
    // The spy counts on the engine's thread; the window hears it queued.
    QTRY_COMPARE(SToast::instance()->message(),
                 QStringLiteral("Video and sound cannot start: this computer cannot open the "
                                "meeting's media channel."));
    // A count of one shows that the failure is reported once and not again with each further step
    // of the start-up.
    QCOMPARE(unavailable.count(), 1);
}

void tst_MeetingWidget::channelNoticeOverTheMeetingWindow_data()
{
    // The two rows differ in when the notice arrives and in what is active then: a small helper
    // window in a corner, or nothing at all. Neither may decide where the toast goes.
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("a helper window active") << true;
    QTest::newRow("the notice before the window shows, none active") << false;
}

// The window just shown is not active yet, or a helper window of the program
// is: the notice goes over the meeting window all the same, never over the
// tray icon's window in a corner of the screen.
void tst_MeetingWidget::channelNoticeOverTheMeetingWindow()
{
    QFETCH(bool, shownFirst);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget tray(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    // right() is the last pixel inside the screen, so on an 800 pixel wide one x is 799 - 23 =
    // 776, and 24 more pixels end exactly at the edge. A toast placed over this window would be
    // far from the meeting window's centre.
    tray.setGeometry(screen.right() - 23, screen.bottom() - 23, 24, 24);
    tray.show();
    QWidget helper(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    helper.setGeometry(screen.left(), screen.top(), 100, 50);
    helper.show();
    // Waits until the helper really is active. Otherwise a late activation could change the active
    // window in the middle of the check.
    QTRY_COMPARE(QApplication::activeWindow(), &helper);
    SToast *toast = SToast::instance();
    toast->setMessageVDuration(QStringLiteral("before"), 10000);

    const QTemporaryDir root;
    const QString missing = root.filePath(QStringLiteral("missing"));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(missing));
    setUpRoom({});
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^onError 1001 channel hub cannot be "
                                                           "made: ")));
    // Heard before the window hears it: the row's window is active then.
    QWidget *active = shownFirst ? &helper : nullptr;
    // Connected before the window makes its own connection, as queued calls run in the order in
    // which they were posted. Queued, with this as the receiver, also moves the call from the
    // engine's thread to the thread of the widgets, where the active window may be changed.
    connect(
        m_bridge.get(), &QAgoraSDKSignal::sigChannelUnavailable, this,
        [active] { QApplication::setActiveWindow(active); }, Qt::QueuedConnection);
    const QString notice = QStringLiteral("Video and sound cannot start: this computer cannot "
                                          "open the meeting's media channel.");
    MeetingWidget *window = nullptr;
    if (shownFirst) {
        window = open();
        QVERIFY(window);
        QTRY_COMPARE(toast->message(), notice);
        QVERIFY(toast->isVisible());
    } else {
        // Left unshown on purpose: the notice has to arrive while the window is hidden. open()
        // would show it first.
        m_window = new MeetingWidget;
        window = m_window;
        QTRY_COMPARE(toast->message(), notice);
        QVERIFY(toast->isVisible());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Waits, because in the second row the window appears after the toast and its frame is known
    // only then. Centres are compared, so the size of the toast does not matter.
    QTRY_COMPARE(toast->geometry().center(), window->frameGeometry().center());
    QVERIFY(screen.contains(toast->geometry()));
}

void tst_MeetingWidget::meetingWithoutAMediaChannelEndsAtOnce_data()
{
    QTest::addColumn<Ending>("ending");
    // All three rows wait for the engine's answer to the leave, but start it differently: by the
    // user's close, by the removal and by the end of the meeting. Giving up on reconnecting is not
    // among them.
    QTest::newRow("the user leaves") << Ending::LeaveFromHomePage;
    QTest::newRow("the host removes the user") << Ending::KickedOut;
    QTest::newRow("the host ends the meeting") << Ending::MeetingOver;
}

// The engine never got into the channel, yet the window still waits for the
// answer to its leave: the answer comes at once, never the watchdog.
void tst_MeetingWidget::meetingWithoutAMediaChannelEndsAtOnce()
{
    QFETCH(Ending, ending);

    const QTemporaryDir root;
    const QString missing = root.filePath(QStringLiteral("missing"));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(missing));
    // Beyond every wait of the test: only the engine's answer ends the window.
    MeetingWidget::environment().leaveAnswerTimeoutMs = kNoLeaveWatchdogMs;
    setUpRoom({});
    QSignalSpy logout(m_bridge.get(), &QAgoraSDKSignal::sigLogoutRoom);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^onError 1001 channel hub cannot be "
                                                           "made: ")));
    MeetingWidget *window = open();
    QVERIFY(window);
    // Without this the end of the meeting could end the program with an exit code; endings_data()
    // lists which ending leads where.
    window->setKeepRunningOnClose(true);
    // The notice shows that the failed join has been dealt with. The leave that follows is then
    // that of a window which knows it has no channel.
    QTRY_COMPARE(SToast::instance()->message(),
                 QStringLiteral("Video and sound cannot start: this computer cannot open the "
                                "meeting's media channel."));

    // The failure text says which of the two answers is missing. m_window is asked first, because
    // the window may already be gone when the text is built.
    QVERIFY2(endMeeting(ending),
             qPrintable(QStringLiteral("room left %1, media left %2, engine answers %3")
                            .arg(m_window && m_window->isRoomLeft())
                            .arg(m_window && m_window->isMediaLeft())
                            .arg(logout.count())));
    // One leave request and one answer. A second answer would mean that the failure and the leave
    // were both reported as the end of the channel.
    QCOMPARE(logout.count(), 1);
    QCOMPARE(engineCalls({QStringLiteral("leaveChannel")}).size(), 1);
}

// The room holds every mix: 21 sends sound and picture, 22 picture and share, 23 sound only. Sound
// makes no view, so 23 gets none; with the own camera that makes four views. The own record lists
// a camera too, and still there is only one own view.
void tst_MeetingWidget::viewsOfTheOthersAndOneOwnView()
{
    setUpRoom({peerWith(21, QStringLiteral("Ann"),
                        {TmStreamInfo::kAudioStream, TmStreamInfo::kVideoStream}),
               peerWith(22, QStringLiteral("Bo"),
                        {TmStreamInfo::kVideoStream, TmStreamInfo::kScreenShareStream}),
               peerWith(23, QStringLiteral("Cy"), {TmStreamInfo::kAudioStream})});
    MeetingWidget *window = open();
    QVERIFY(window);

    QStringList expected{QStringLiteral("s-windows-video-21"), QStringLiteral("s-windows-video-22"),
                         QStringLiteral("s-windows-screenshare-1022"),
                         QStringLiteral("s-windows-video-7")};
    // streamIds() is compared in text order, where screenshare comes before video, and 21 and 22
    // come before 7, because the characters are compared and not the numbers.
    expected.sort();
    QCOMPARE(window->videoContainer()->streamIds(), expected);
    VideoRenderWidget *own = window->findViewByUid(kSelf);
    QVERIFY(own);
    QCOMPARE(own->streamInfo().peerid, kSelf);
    QVERIFY(
        window->findViewByStreamId(QStringLiteral("s-windows-screenshare-1022"))->isScreenShare());

    // A re-join announces both own streams again and keeps one own view.
    QSignalSpy audio(window, &MeetingWidget::sigAudioStreamStatusChange);
    QSignalSpy videoStatus(window, &MeetingWidget::sigVideoStreamStatusChange);
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigJoinRet(0, 0); });
    m_fakes->flush();
    // Two from the first join and two from the second.
    QCOMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 4);
    QCOMPARE(window->videoContainer()->streamIds(), expected);
    // The same object, not only the same id: the own view is kept across the re-join, so the
    // picture does not have to be set up again.
    QCOMPARE(window->findViewByUid(kSelf), own);
    QCOMPARE(statusTexts(audio, videoStatus),
             (QStringList{QStringLiteral("audio s-windows-audio-7 on"),
                          QStringLiteral("video s-windows-video-7 on")}));
    // Each successful join knocks once, so the second brings the count to two.
    QCOMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 2);

    // A failed re-join changes nothing.
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigJoinRet(702, 0); });
    m_fakes->flush();
    QCOMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 4);
}

void tst_MeetingWidget::streamEvents_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<TmStreamInfo>("info");
    QTest::addColumn<QStringList>("views");
    QTest::addColumn<QStringList>("status");

    // The own camera stays in every expected list, since no event of another peer may touch it.
    // All lists are in text order, so the own id with its 7 stands after 21 and 22.
    const QString own = QStringLiteral("s-windows-video-7");
    const QString known = QStringLiteral("s-windows-video-21");
    const QStringList before{known, own};

    // Even a close of the own camera stream is passed over when the service reports it. The window
    // drives its own streams itself, through the mute switches.
    QTest::newRow("own stream: no change")
        << int(TmStreamInfo::StreamClosed) << stream(kSelf, TmStreamInfo::kVideoStream) << before
        << QStringList();
    QTest::newRow("video created")
        << int(TmStreamInfo::StreamCreated) << stream(22, TmStreamInfo::kVideoStream)
        << QStringList{known, QStringLiteral("s-windows-video-22"), own}
        << QStringList{QStringLiteral("video s-windows-video-22 on")};
    QTest::newRow("paused video created")
        << int(TmStreamInfo::StreamCreated) << stream(22, TmStreamInfo::kVideoStream, true)
        << QStringList{known, QStringLiteral("s-windows-video-22"), own}
        << QStringList{QStringLiteral("video s-windows-video-22 off")};
    QTest::newRow("share created: a view, no status")
        << int(TmStreamInfo::StreamCreated) << stream(22, TmStreamInfo::kScreenShareStream)
        << QStringList{QStringLiteral("s-windows-screenshare-1022"), known, own} << QStringList();
    QTest::newRow("audio created: no view")
        << int(TmStreamInfo::StreamCreated) << stream(22, TmStreamInfo::kAudioStream) << before
        << QStringList{QStringLiteral("audio s-windows-audio-22 on")};
    QTest::newRow("duplicate created: still one view")
        << int(TmStreamInfo::StreamCreated) << stream(21, TmStreamInfo::kVideoStream) << before
        << QStringList{QStringLiteral("video s-windows-video-21 on")};
    QTest::newRow("video updated to paused")
        << int(TmStreamInfo::StreamUpdated) << stream(21, TmStreamInfo::kVideoStream, true)
        << before << QStringList{QStringLiteral("video s-windows-video-21 off")};
    QTest::newRow("video closed: gone, and reported off")
        << int(TmStreamInfo::StreamClosed) << stream(21, TmStreamInfo::kVideoStream)
        << QStringList{own} << QStringList{QStringLiteral("video s-windows-video-21 off")};
    QTest::newRow("audio closed is reported off")
        << int(TmStreamInfo::StreamClosed) << stream(21, TmStreamInfo::kAudioStream) << before
        << QStringList{QStringLiteral("audio s-windows-audio-21 off")};
}

// Starts with one other peer, 21, who sends a picture but no sound, sends a single event and
// compares the views and the status signals it caused. The spies are made after open(), so
// start-up signals are not counted.
void tst_MeetingWidget::streamEvents()
{
    QFETCH(int, event);
    QFETCH(TmStreamInfo, info);
    QFETCH(QStringList, views);
    QFETCH(QStringList, status);

    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    MeetingWidget *window = open();
    QVERIFY(window);
    QSignalSpy audio(window, &MeetingWidget::sigAudioStreamStatusChange);
    QSignalSpy video(window, &MeetingWidget::sigVideoStreamStatusChange);
    // Only the duplicate row may announce the warning: an announced message that never comes fails
    // the test in the other rows.
    if (event == TmStreamInfo::StreamCreated
        && info.streamId == QStringLiteral("s-windows-video-21")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Create a duplicate stream"));
    }

    const auto type = TmStreamInfo::StreamEvent(event);
    m_fakes->media()->emitOnKernel(
        [type, info](FakeMediaService *media) { emit media->sigStreamInfoUpdate(type, info); });
    m_fakes->flush();

    QCOMPARE(window->videoContainer()->streamIds(), views);
    QCOMPARE(statusTexts(audio, video), status);
    if (event == TmStreamInfo::StreamUpdated) {
        // An update must reach the existing view, which keeps its own copy of the stream's record,
        // and not only the status signal.
        QCOMPARE(window->findViewByStreamId(info.streamId)->streamInfo().paused, info.paused);
    }
}

// Follows a click through all its effects: the engine's mute flag, the stream record sent to the
// service, the status signal and the look of the button.
void tst_MeetingWidget::ownMicrophoneAndCamera()
{
    setUpRoom({});
    MeetingWidget *window = open();
    QVERIFY(window);
    QSignalSpy audio(window, &MeetingWidget::sigAudioStreamStatusChange);
    QSignalSpy video(window, &MeetingWidget::sigVideoStreamStatusChange);

    // The toolbar's switches mute the engine and update the own streams.
    window->floatOperationWidget()->form().btn_audio_setting->click();
    // The order of the two clicks is the order of the updates checked below: the microphone at
    // index 0, the camera at index 1.
    window->floatOperationWidget()->form().btn_video_setting->click();
    QVERIFY(m_bridge->isLocalAudioMuted());
    QVERIFY(m_bridge->isLocalVideoMuted());
    m_fakes->flush();
    const QList<QVariantList> updates = m_fakes->media()->calls(QStringLiteral("updateStream"));
    QCOMPARE(updates.size(), 2);
    QCOMPARE(updates.at(0).at(0).value<TmStreamInfo>().streamId,
             QStringLiteral("s-windows-audio-7"));
    QVERIFY(updates.at(0).at(0).value<TmStreamInfo>().paused);
    QCOMPARE(updates.at(1).at(0).value<TmStreamInfo>().streamId,
             QStringLiteral("s-windows-video-7"));
    QVERIFY(updates.at(1).at(0).value<TmStreamInfo>().paused);
    QCOMPARE(statusTexts(audio, video),
             (QStringList{QStringLiteral("audio s-windows-audio-7 off"),
                          QStringLiteral("video s-windows-video-7 off")}));
    QVERIFY(window->audioStream().paused);
    QVERIFY(window->videoStream().paused);
    QCOMPARE(window->floatOperationWidget()->form().btn_audio_setting->property("mode").toString(),
             QStringLiteral("close"));

    // The computer's sound for a share opens the microphone again.
    emit m_fakes->context()->screenCaptureController()->sigEnableShareAudio();
    QVERIFY(!m_bridge->isLocalAudioMuted());
    // The closing bracket is left out of the searched text, so the check holds whatever arguments
    // follow the first one.
    QVERIFY(engineCalls({QStringLiteral("enableLoopbackRecording")})
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("enableLoopbackRecording(true")));
    QCOMPARE(window->floatOperationWidget()->form().btn_audio_setting->property("mode").toString(),
             QStringLiteral("open"));
}

// The ids are chosen so that 12 is the beginning of 123. If the views of 12 were found by
// comparing the text of the ids, the camera of 123 could go with them.
void tst_MeetingWidget::peersComingAndGoing()
{
    setUpRoom({peerWith(12, QStringLiteral("Ann"),
                        {TmStreamInfo::kVideoStream, TmStreamInfo::kScreenShareStream}),
               peerWith(123, QStringLiteral("Bo"), {TmStreamInfo::kVideoStream})});
    // init() turns the prompt sound off; here it is on, so that a peer's arrival can be seen as
    // one startAudioMixing call. The setting is in place before the window opens.
    m_settings->setOpenPromptSound(true);
    MeetingWidget *window = open();
    QVERIFY(window);
    // From here on only the calls caused by the events below are in the log, which allows whole
    // lists to be compared.
    localEngine()->clearCallLog();

    m_fakes->room()->emitOnKernel([](FakeRoomService *room) {
        emit room->sigPeerJoin(FakeRoomService::makePeer(30, QStringLiteral("Cy")));
    });
    m_fakes->flush();
    QCOMPARE(engineCalls({QStringLiteral("muteRemoteAudioStream")}),
             QStringList{QStringLiteral("muteRemoteAudioStream(30, false)")});
    QCOMPARE(engineCalls({QStringLiteral("startAudioMixing")}).size(), 1);

    // 12 leaves: its camera and its share go, 123's camera stays.
    m_fakes->room()->removePeer(12);
    m_fakes->room()->emitOnKernel(
        [](FakeRoomService *room) { emit room->sigPeerLeave(FakeRoomService::makePeer(12)); });
    m_fakes->flush();
    // Text order again: 123 stands before 7.
    QStringList expected{QStringLiteral("s-windows-video-123"),
                         QStringLiteral("s-windows-video-7")};
    QTRY_COMPARE(window->videoContainer()->streamIds(), expected);
    QVERIFY(engineCalls({QStringLiteral("muteRemoteAudioStream")})
                .contains(QStringLiteral("muteRemoteAudioStream(12, true)")));

    // The engine's view of who is in the channel attaches or detaches views.
    localEngine()->clearCallLog();
    // These are the engine's signals, not the room's. 123 stays in the room and keeps its view;
    // only the link between view and engine is cut and made again, one setupRemoteVideo call each.
    emit m_bridge->sigUserOffline(123);
    emit m_bridge->sigUserJoined(123);
    const QStringList remote = engineCalls({QStringLiteral("setupRemoteVideo")});
    QCOMPARE(remote.size(), 2);
    QVERIFY(remote.at(0).contains(QStringLiteral(", 123, ")));
    QVERIFY(remote.at(1).contains(QStringLiteral(", 123, ")));
    // A user whom the room does not list may turn up in the channel. Such a join leaves a warning
    // in the log and makes no view.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("OnUserJoined.*404.*could not find view"));
    emit m_bridge->sigUserJoined(404);
}

void tst_MeetingWidget::knockRetriesAreBounded()
{
    setUpRoom({});
    // Refuses every knock. An unlimited retry would go on for ever, so the number of knocks must
    // stop at the first one plus the limit.
    m_fakes->sigling()->setReply(QStringLiteral("knock"), 5001);
    MeetingWidget *window = open();
    QVERIFY(window);
    const int limit = MeetingWidget::kKnockRetryLimit;
    QTRY_COMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 1 + limit);
    // Reaching the number is not enough: after another flush it must still be the same, or the
    // retries had merely not finished.
    m_fakes->flush();
    QCOMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 1 + limit);

    // A knock that is refused once and then accepted stops there; each new
    // knock (after a re-join) starts with the full budget.
    int refusals = 1;
    // The comparison uses the old value of the counter: 1 > 0 refuses the first knock, 0 > 0
    // accepts the second, and later ones are accepted too.
    m_fakes->sigling()->setHandler(QStringLiteral("knock"),
                                   [&refusals](FakeSiglingService *sigling, const QVariantList &) {
                                       emit sigling->sigKnockRet(refusals-- > 0 ? 5001 : 0);
                                   });
    m_fakes->sigling()->clearCalls();
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigJoinRet(0, 0); });
    // Two knocks: the refused one and its repeat. The budget used up above does not count against
    // this join.
    QTRY_COMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 2);
    m_fakes->flush();
    QCOMPARE(m_fakes->sigling()->count(QStringLiteral("knock")), 2);
}

// --- endings ---

void tst_MeetingWidget::endings_data()
{
    // After the way of ending, the columns hold how often the user is asked, whether the room is
    // told, and where the program goes. Each row has exactly one goal: the start window once, the
    // home page once, or an exit with code 0.
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("roomLeave");
    QTest::addColumn<int>("entrances");
    QTest::addColumn<int>("homePages");
    QTest::addColumn<QList<int>>("exits");

    QTest::newRow("user leaves, the room answers first")
        << Ending::LeaveRoomAnswersFirst << 1 << true << 0 << 0 << QList<int>{0};
    QTest::newRow("user leaves, the engine answers first")
        << Ending::LeaveEngineAnswersFirst << 1 << true << 0 << 0 << QList<int>{0};
    // The program goes on from a window: the home page behind it.
    QTest::newRow("user leaves a meeting opened from the home page")
        << Ending::LeaveFromHomePage << 1 << true << 0 << 1 << QList<int>{};
    QTest::newRow("the leave is never answered")
        << Ending::LeaveAnswersNeverCome << 1 << true << 0 << 0 << QList<int>{0};
    QTest::newRow("the host removes the user: no question")
        << Ending::KickedOut << 0 << true << 0 << 0 << QList<int>{0};
    QTest::newRow("the host ends the meeting")
        << Ending::MeetingOver << 0 << true << 1 << 0 << QList<int>{};
    QTest::newRow("reconnecting gives up: no leave request, no quit")
        << Ending::ReconnectTimeout << 0 << false << 1 << 0 << QList<int>{};
    // Whoever joined from the home page is still signed in: back to it.
    QTest::newRow("the host ends a meeting opened from the home page")
        << Ending::MeetingOverFromHomePage << 0 << true << 0 << 1 << QList<int>{};
    QTest::newRow("reconnecting gives up a meeting opened from the home page")
        << Ending::ReconnectTimeoutFromHomePage << 0 << false << 0 << 1 << QList<int>{};
    // Its account is gone: left without a question, and the start window
    // (not a home page) follows.
    QTest::newRow("the account that joined from the home page signs out")
        << Ending::SignedOut << 0 << true << 1 << 0 << QList<int>{};
}

// Starts the ending given by the row, checks what is special about it on the way, and then
// compares the totals for all rows at the end. The room's leave is answered by init()'s reply
// unless a case removes it.
void tst_MeetingWidget::endings()
{
    QFETCH(Ending, ending);
    QFETCH(int, questions);
    QFETCH(bool, roomLeave);
    QFETCH(int, entrances);
    QFETCH(int, homePages);
    QFETCH(QList<int>, exits);

    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    QSignalSpy login(m_bridge.get(), &QAgoraSDKSignal::sigLoginRoom);
    QSignalSpy logout(m_bridge.get(), &QAgoraSDKSignal::sigLogoutRoom);
    // Guarded, because the window deletes itself during the test and the cases below check whether
    // it is still there.
    QPointer<MeetingWidget> window = open();
    QVERIFY(window);
    // The leave must be that of a channel which has been entered; a meeting without one has its
    // own test.
    QTRY_VERIFY(!login.isEmpty());
    if (ending == Ending::LeaveFromHomePage || ending == Ending::MeetingOverFromHomePage
        || ending == Ending::ReconnectTimeoutFromHomePage || ending == Ending::SignedOut) {
        // This alone separates the home page rows from the others. Being signed in then decides
        // between the home page and the start window, which is why the sign-out row counts an
        // entrance and no home page.
        window->setKeepRunningOnClose(true);
        // The account that joined is still signed in, unless it signs out.
        m_fakes->context()->setSignedIn(ending != Ending::SignedOut);
    }

    switch (ending) {
    case Ending::LeaveRoomAnswersFirst:
        // Takes the automatic answer away, so that the test itself decides when the room answers.
        m_fakes->room()->clearReply(QStringLiteral("leave"));
        window->close();
        // Answered before the engine's answer can arrive: the window waits.
        emit m_fakes->room()->sigLeaveRet(0);
        QVERIFY(window);
        // The user sees the window go at once, while the object lives on until both the room and
        // the engine have answered.
        QVERIFY(window->isHidden());
        QVERIFY(window->isRoomLeft());
        QVERIFY(!window->isMediaLeft());
        break;
    case Ending::LeaveEngineAnswersFirst:
        m_fakes->room()->clearReply(QStringLiteral("leave"));
        window->close();
        // Now the engine's answer is in and the room's is missing. The window must wait for it
        // just as it does in the opposite order.
        QTRY_VERIFY(window->isMediaLeft());
        QCOMPARE(logout.count(), 1);
        QVERIFY(!window->isRoomLeft());
        // Close requests meanwhile are refused without a question.
        window->close();
        QVERIFY(window);
        m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigLeaveRet(0); });
        break;
    case Ending::LeaveFromHomePage:
        window->close();
        break;
    case Ending::SignedOut:
        // Leaves without asking the user, since there is no account left to stay with; the row
        // expects no question at all. The window is hidden before any answer has come.
        window->endForSignOut();
        QVERIFY(window->isHidden());
        break;
    case Ending::LeaveAnswersNeverCome:
        m_fakes->room()->clearReply(QStringLiteral("leave"));
        // With a forced result the call counts as done but brings no answer, and the room's reply
        // is removed as well. Only the 200 ms watchdog is left to end the window.
        localEngine()->setForcedResult(QStringLiteral("leaveChannel"), 0);
        window->close();
        QVERIFY(window->isHidden());
        break;
    case Ending::KickedOut:
        // Another peer's removal is not this window's business.
        m_fakes->room()->emitOnKernel(
            [](FakeRoomService *room) { emit room->sigCmdPeerOut(FakeRoomService::makePeer(21)); });
        m_fakes->flush();
        QVERIFY(window->isVisible());
        m_fakes->room()->emitOnKernel([](FakeRoomService *room) {
            emit room->sigCmdPeerOut(FakeRoomService::makePeer(kSelf));
        });
        break;
    case Ending::MeetingOver:
    case Ending::MeetingOverFromHomePage: {
        // Told over the window the user goes on in, not the one going.
        QWidget next;
        // A window of its own place and size, so that the toast's centre tells it apart from the
        // meeting window. It lives only in this block, therefore the toast is checked before the
        // block ends.
        next.setGeometry(50, 40, 700, 500);
        next.show();
        m_fakes->context()->setMainWindow(&next);
        m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigCloseMeeting(); });
        // The sum serves both rows: one counts an entrance, the other a home page. Which one it
        // was is compared with the row's columns at the end.
        QTRY_COMPARE(m_fakes->context()->showEntranceCount() + m_fakes->context()->showHomePageCount(),
                     1);
        QCOMPARE(SToast::instance()->message(), QStringLiteral("The meeting is over!"));
        QCOMPARE(SToast::instance()->geometry().center(), next.frameGeometry().center());
        break;
    }
    case Ending::ReconnectTimeout:
    case Ending::ReconnectTimeoutFromHomePage:
        m_fakes->room()->emitOnKernel(
            [](FakeRoomService *room) { emit room->sigReconnectTimeout(); });
        // The notice stands in the meeting window itself, which remains open for the short
        // reconnectCloseDelayMs so that the user can read it.
        QTRY_VERIFY(noticeTexts(window).contains(
            QStringLiteral("Network connection timeout, you will login again")));
        break;
    }

    QTRY_VERIFY(window.isNull());
    // Lets late calls arrive before the totals are read, so that a second leave or a second change
    // of window would be counted.
    m_fakes->flush();
    QCOMPARE(m_questions, questions);
    QCOMPARE(m_fakes->room()->count(QStringLiteral("leave")), roomLeave ? 1 : 0);
    // Exactly one in every row. Reconnecting that gives up tells the room nothing but still leaves
    // the media channel, and a repeated close leaves it no second time.
    QCOMPARE(engineCalls({QStringLiteral("leaveChannel")}).size(), 1);
    QCOMPARE(m_fakes->context()->showEntranceCount(), entrances);
    QCOMPARE(m_fakes->context()->showHomePageCount(), homePages);
    QCOMPARE(m_fakes->context()->exitCodes(), exits);
}

// A refused question leaves no trace: no leave goes to the room or the engine, and the next close
// starts from the beginning.
void tst_MeetingWidget::closeIsRefusedWhileOneAnswerIsMissing()
{
    setUpRoom({});
    MeetingWidget *window = open();
    QVERIFY(window);

    // "No" keeps the meeting; every close asks again.
    m_answer = false;
    window->close();
    window->close();
    // Two closes, two questions. The no is not remembered, and the window is not left half closed
    // by it.
    QCOMPARE(m_questions, 2);
    QVERIFY(window->isVisible());
    QCOMPARE(m_fakes->room()->count(QStringLiteral("leave")), 0);
    QVERIFY(engineCalls({QStringLiteral("leaveChannel")}).isEmpty());

    // The projector window's close counts as the user's close.
    m_answer = true;
    QPointer<MeetingWidget> guard = window;
    // The count goes from 2 to 3, so this way asks as well; with a yes it then runs through the
    // same leave as a close of the window.
    emit VideoRenderManager::instance()->sigScreenPreviewClosing();
    QCOMPARE(m_questions, 3);
    QTRY_VERIFY(guard.isNull());
}

// The leave answers reach every meeting window. The next meeting's window,
// opened while the last one's still waits for them, asked for no leave: it
// stays in its meeting, and its own close still asks.
void tst_MeetingWidget::leaveAnswersOfAnotherWindowAreNotOurs()
{
    setUpRoom({});
    QPointer<MeetingWidget> window = open();
    QVERIFY(window);
    // Both answers are given to a window that has not asked for a leave. If it took them as its
    // own, it would have both and delete itself.
    emit m_fakes->room()->sigLeaveRet(0);
    emit m_bridge->sigLogoutRoom();
    m_fakes->flush();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isRoomLeft());
    QVERIFY(!window->isMediaLeft());

    m_answer = false;
    // The stray answers have also left nothing behind: the close still asks, a no still keeps the
    // meeting, and only the later yes ends it.
    window->close();
    QCOMPARE(m_questions, 1);
    QVERIFY(window->isVisible());
    m_answer = true;
    window->close();
    QCOMPARE(m_questions, 2);
    QTRY_VERIFY(window.isNull());
}

void tst_MeetingWidget::waysOutEndTheShareAndTheMeetingsWindows_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("the user leaves") << Ending::LeaveFromHomePage;
    QTest::newRow("the host removes the user") << Ending::KickedOut;
    QTest::newRow("the host ends the meeting") << Ending::MeetingOver;
    QTest::newRow("reconnecting gives up") << Ending::ReconnectTimeout;
}

// The user shares the screen (the stand-in helper publishes), records, and
// has the meeting's windows open when the meeting ends: whatever ended it,
// the share ends with its helper, the recording stops and the windows go; the
// open request prompt answers nobody.
void tst_MeetingWidget::waysOutEndTheShareAndTheMeetingsWindows()
{
    // Builds up everything a meeting can leave behind, checks that it is really there, ends the
    // meeting and checks that nothing is left. The same checks serve all four rows.
    QFETCH(Ending, ending);

    // The peer has to be host or co-host, because a request from a plain member opens no prompt.
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {}, PeerInfo::kRoleHost)});
    ScreenCaptureController *controller = m_fakes->context()->screenCaptureController();
    ScreenCaptureSettings *settings = controller->captureSettings();
    QTemporaryDir dir;
    const QString helperLog = dir.filePath(QStringLiteral("helper.log"));
    // Set before the helper starts, as a child process takes over the environment it finds at its
    // start. The file is the test's only view into the other process.
    qputenv("SHARE_STANDIN_LOG", helperLog.toUtf8());
    controller->setHelperProgram(QStringLiteral(TALMIRE_SHARE_STANDIN));
    controller->setMailboxWaitMs(3000);
    MeetingWidget *window = open();
    QVERIFY(window);
    window->setKeepRunningOnClose(true);

    // The windows a meeting opens, each as its opener makes it.
    receiveRequest("require_camera", 21);
    // Guarded pointers, so that deleted windows can be seen as null later. Windows that are only
    // hidden would not pass the check at the end.
    QList<QPointer<QWidget>> opened{OpenCameraConfirm::instance()};
    window->floatOperationWidget()->form().btn_invite->click();
    opened << openWindow<InviteWidget>();
    auto *agenda = new AgendaViewWidget;
    agenda->show();
    opened << agenda;
    window->showMediaSettingWidget(QStringLiteral("videoSettingPanel"));
    opened << openWindow<MediaSettingWidget>();
    window->participantWidget()->peerRename(21, QStringLiteral("Ann"));
    opened << openWindow<ParticipanSettingWidget>();
    auto *kick = new KickOutWidget(FakeRoomService::makePeer(21, QStringLiteral("Ann")));
    kick->show();
    opened << kick;
    ScheduleWidget::instance()->show();
    opened << ScheduleWidget::instance();
    QCOMPARE(opened.size(), 7);
    // Makes sure that all seven were open. A window that never opened would be null from the start
    // and would pass the last check without having been tested.
    for (const QPointer<QWidget> &widget : qAsConst(opened)) {
        QVERIFY2(widget && widget->isVisible(),
                 widget ? widget->metaObject()->className() : "a window is missing");
    }

    // Sharing and recording.
    settings->recordActionPointer()->trigger();
    QCOMPARE(settings->recordState(), 1);
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("0"),
                               int(SystemDefault));
    // The helper is a separate process, so sharing begins some time after the target is set.
    // Recording is switched by an action and is checked without waiting.
    QTRY_COMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    QTRY_VERIFY(window->isFloatMode());

    QVERIFY(endMeeting(ending));
    // Checked without waiting: by the time the window is deleted, the controller must already be
    // idle and have let go of the helper.
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QVERIFY(!controller->helperProcess());
    // The helper took the Stop and ended.
    QTRY_VERIFY_WITH_TIMEOUT(!helper, 10000);
    // Read only after the helper process has gone, so that the log is complete. The word STOP in
    // it shows that the helper was told to end and was not simply cut off.
    QFile log(helperLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().contains("STOP"), qPrintable(helperLog));
    QCOMPARE(settings->recordState(), 0);
    for (const QPointer<QWidget> &widget : qAsConst(opened)) {
        QTRY_VERIFY(!widget);
    }
    m_fakes->flush();
    // A prompt that goes with its meeting sends neither an acceptance nor a rejection. That
    // differs from its close button, which deviceRequestsAndAnswers() shows to be a rejection for
    // the microphone.
    QVERIFY(m_fakes->sigling()->sent(QStringLiteral("require_camera")).isEmpty());

    // The controller belongs to the fakes shared by all rows, and the variable to the whole
    // process, so both are put back here.
    controller->setHelperProgram(QString());
    qunsetenv("SHARE_STANDIN_LOG");
}

// A prompt of one meeting goes with it: the next meeting's host gets a prompt
// of his own, and Accept answers him.
void tst_MeetingWidget::requestPromptsBelongToTheirMeeting()
{
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {}, PeerInfo::kRoleHost)});
    QVERIFY(open());
    m_window->setKeepRunningOnClose(true);
    // Turns the camera off, so that an acceptance would show as a change of the mute flag.
    m_window->floatOperationWidget()->form().btn_video_setting->click();
    QVERIFY(m_bridge->isLocalVideoMuted());
    receiveRequest("require_camera", 21);
    QPointer<OpenCameraConfirm> first = OpenCameraConfirm::instance();
    QVERIFY(first && first->isVisible());
    QVERIFY(endMeeting(Ending::KickedOut));
    QTRY_VERIFY(!first);
    // The prompt was taken away and not answered, so the camera has to be as the user left it.
    QVERIFY(m_bridge->isLocalVideoMuted());

    // The next meeting, in another room with another host.
    setUpRoom({peerWith(31, QStringLiteral("Bo"), {}, PeerInfo::kRoleHost)});
    QVERIFY(open());
    m_window->floatOperationWidget()->form().btn_video_setting->click();
    QVERIFY(m_bridge->isLocalVideoMuted());
    receiveRequest("require_camera", 31);
    QPointer<OpenCameraConfirm> second = OpenCameraConfirm::instance();
    QVERIFY(second && second->isVisible());
    // The request kept in the prompt names its sender. 31 proves that this is a new prompt; one
    // left from the first meeting would still hold 21 and send the answer to the wrong room.
    QCOMPARE(JsonRead::value<uint32_t>(second->request(), "FROM", 0), 31u);
    QTest::mouseClick(second->acceptButton(), Qt::LeftButton);
    m_fakes->flush();
    const QList<FakeSiglingService::Sent> sent = m_fakes->sigling()->sent();
    // The list covers both meetings. One entry, addressed to 31, means that the first prompt has
    // sent nothing.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).to, 31u);
    QCOMPARE(sent.at(0).body, (json{{"type", "response"}, {"action", "accept"}}));
    QVERIFY(!m_bridge->isLocalVideoMuted());
}

void tst_MeetingWidget::windowsGoWithTheirListsOpen_data()
{
    QTest::addColumn<QString>("opens"); // a settings page, "agenda" or "schedule"
    QTest::addColumn<QString>("list");  // the combo box whose list is open
    // The second column is the object name of the combo box, by which the test finds it inside the
    // window. A renamed widget makes the row fail at that search.
    QTest::newRow("settings dialog, camera list") << "videoSettingPanel" << "combox_camera_device";
    QTest::newRow("settings dialog, microphone list")
        << "audioSettingPanel" << "combox_input_device";
    QTest::newRow("settings dialog, speaker list") << "audioSettingPanel" << "combox_output_device";
    QTest::newRow("agenda, period list") << "agenda" << "cbBoxPeriods";
    QTest::newRow("speech schedule, period list") << "schedule" << "cbBoxPeriods";
}

// The host ends the meeting while the user has a list open in one of the
// meeting's windows: the window is deleted all the same, and the settings
// dialog's camera preview leaves the frame dispatch with it.
void tst_MeetingWidget::windowsGoWithTheirListsOpen()
{
    QFETCH(QString, opens);
    QFETCH(QString, list);
    setUpRoom({});
    // Two periods, so that the agenda's and the schedule's lists have entries. The reply with code
    // 0 lets the windows' own request for them succeed.
    Period opening;
    opening.id = 3;
    opening.title = QStringLiteral("Opening");
    Period talks;
    talks.id = 7;
    talks.title = QStringLiteral("Talks");
    m_fakes->roomBiz()->setPeriods({{3, opening}, {7, talks}});
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
    QVERIFY(open());

    QPointer<QWidget> window;
    if (opens == QLatin1String("agenda")) {
        window = new AgendaViewWidget;
        window->show();
    } else if (opens == QLatin1String("schedule")) {
        window = ScheduleWidget::instance();
        window->show();
    } else {
        m_window->showMediaSettingWidget(opens);
        window = openWindow<MediaSettingWidget>();
    }
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_fakes->flush();
    // Only a window with the video settings page has a preview. For the others the pointer stays
    // null, and the last check on it holds by itself.
    QPointer<PreviewWidget> preview;
    if (auto *videoPage = window->findChild<SubVideoSettingPanel *>()) {
        preview = videoPage->preview();
        QVERIFY(preview);
    }
    auto *combo = window->findChild<QComboBox *>(list);
    QVERIFY(combo);
    QVERIFY(combo->isVisible());
    // QComboBox opens no list when it has no entries, so an empty box would make the wait for the
    // popup below fail for the wrong reason.
    QVERIFY(combo->count() > 0);
    // The list is shown in a top-level window of its own, which still belongs to the combo box. It
    // grabs the input while it is open, and this is the state in which the window has to be
    // deleted.
    QPointer<QWidget> popup = combo->view()->window();
    combo->showPopup();
    QTRY_VERIFY(popup->isVisible());

    QVERIFY(endMeeting(Ending::MeetingOver));
    QTRY_VERIFY(!window);
    // The list's window must be gone together with its owner. If it stayed, it would lie on the
    // screen without anything behind it.
    QVERIFY(!popup);
    QVERIFY(!preview);
    // The meeting's own view is gone too: nothing takes the own frames.
    QVERIFY(!m_registry.hasVideoObserver(kSelf));
}

void tst_MeetingWidget::reconnectNotices()
{
    setUpRoom({});
    MeetingWidget *window = open();
    QVERIFY(window);
    // Clears the start-up mute call, so that the list compared below holds only what the lost
    // connection caused.
    localEngine()->clearCallLog();

    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigFirstRetryConnect(); });
    m_fakes->flush();
    QVERIFY(
        noticeTexts(window).contains(QStringLiteral("Network interrupt,trying to reconnect...")));
    // The microphone is muted in the engine as long as the connection is down. It is not the
    // user's own mute, so the re-join can undo it.
    QCOMPARE(engineCalls({QStringLiteral("muteLocalAudioStream")}),
             QStringList{QStringLiteral("muteLocalAudioStream(true)")});

    m_fakes->room()->emitOnKernel(
        [](FakeRoomService *room) { emit room->sigFirstRetryConnectDone(); });
    m_fakes->flush();
    QVERIFY(noticeTexts(window).contains(QStringLiteral("Network connection successful!")));

    // The re-join unmutes the microphone that the user had not muted.
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigJoinRet(0, 0); });
    m_fakes->flush();
    // Only the last call counts here: it decides the state the engine is left in after the
    // re-join.
    QCOMPARE(engineCalls({QStringLiteral("muteLocalAudioStream")}).last(),
             QStringLiteral("muteLocalAudioStream(false)"));
    QVERIFY(window->isVisible());
}

void tst_MeetingWidget::hostCommands()
{
    setUpRoom({});
    MeetingWidget *window = open();
    QVERIFY(window);
    // Counts how often the permission to chat is announced. For a member one command gives one
    // signal; for the host, further down, there must be none.
    QSignalSpy words(window, &MeetingWidget::sigEnableWords);

    // Muting everybody mutes this member and tells it so.
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigCmdAllAudio(false); });
    m_fakes->flush();
    QVERIFY(m_bridge->isLocalAudioMuted());
    QVERIFY(noticeTexts(window).contains(QStringLiteral("The host has turned on mute")));

    // Allowing it again leaves the microphone off until the user opens it.
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigCmdAllAudio(true); });
    m_fakes->flush();
    QVERIFY(m_bridge->isLocalAudioMuted());
    QVERIFY(noticeTexts(window).contains(QStringLiteral("The host has turned off mute")));

    // Chat for all reaches the chat input.
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) { emit room->sigCmdAllWords(false); });
    m_fakes->flush();
    QCOMPARE(words.count(), 1);
    QVERIFY(!window->chatWidget()->input()->isEnabled());

    // One peer's camera: only the own one counts.
    PeerInfo self = peerWith(kSelf, QStringLiteral("Me"), {});
    // The changed permission goes into the room's record and into the signal, as both would after
    // a real command, so the window finds the same answer wherever it looks.
    self.cancamera = false;
    m_fakes->room()->setPeer(self);
    m_fakes->room()->emitOnKernel(
        [self](FakeRoomService *room) { emit room->sigCmdPeerCamera(self); });
    m_fakes->flush();
    QVERIFY(m_bridge->isLocalVideoMuted());

    // The host's own client shows the notices but keeps its microphone and chat.
    self.role = PeerInfo::kRoleHost;
    self.cancamera = true;
    m_fakes->room()->setPeer(self);
    // The microphone is still off from the mute above, and this click opens it. Only an open
    // microphone can show that the next mute leaves the host alone.
    window->floatOperationWidget()->form().btn_audio_setting->click();
    QVERIFY(!m_bridge->isLocalAudioMuted());
    words.clear();
    m_fakes->room()->emitOnKernel([](FakeRoomService *room) {
        emit room->sigCmdAllAudio(false);
        emit room->sigCmdAllWords(false);
    });
    m_fakes->flush();
    QVERIFY(!m_bridge->isLocalAudioMuted());
    QCOMPARE(words.count(), 0);
}

void tst_MeetingWidget::deviceRequestsAndAnswers()
{
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {}, PeerInfo::kRoleHost),
               peerWith(22, QStringLiteral("Bob"), {}, PeerInfo::kRoleCoHost)});
    MeetingWidget *window = open();
    QVERIFY(window);
    // Both devices are turned off first, so that an accepted request has something to change. The
    // flush comes before the spies are made, so these changes are not among the signals counted
    // later.
    window->floatOperationWidget()->form().btn_audio_setting->click();
    window->floatOperationWidget()->form().btn_video_setting->click();
    m_fakes->flush();
    QSignalSpy audio(window, &MeetingWidget::sigAudioStreamStatusChange);
    QSignalSpy video(window, &MeetingWidget::sigVideoStreamStatusChange);
    FakeSiglingService *sigling = m_fakes->sigling();
    // Unlike receiveRequest() it takes any body and does not flush. Several messages can thus be
    // under way together, as when two hosts ask at the same moment.
    auto receive = [sigling](const char *cmd, uint32_t from, const json &body) {
        const json message = {{"CMD", cmd}, {"FROM", from}, {"TO", kSelf}, {"BODY", body}};
        sigling->emitOnKernel([message](FakeSiglingService *s) { emit s->sigSigling(message); });
    };
    const json request = {{"type", "request"}, {"action", "enable"}};

    // Three camera requests from two hosts: one prompt, which answers the
    // first asker, and one accept turns the camera on once.
    receive("require_camera", 21, request);
    receive("require_camera", 22, request);
    receive("require_camera", 21, request);
    m_fakes->flush();
    QPointer<OpenCameraConfirm> camera = OpenCameraConfirm::instance();
    QVERIFY(camera && camera->isVisible());
    // A camera request must not open the microphone prompt; the two are separate windows, each
    // with an instance of its own.
    QVERIFY(!OpenMicrophoneConfirm::instance());
    QTest::mouseClick(camera->acceptButton(), Qt::LeftButton);
    m_fakes->flush();
    QVERIFY(!m_bridge->isLocalVideoMuted());
    QVERIFY(m_bridge->isLocalAudioMuted());
    // A single signal, although three requests came in. The microphone stays off, as nobody was
    // asked about it.
    QCOMPARE(statusTexts(audio, video), QStringList{QStringLiteral("video s-windows-video-7 on")});
    QCOMPARE(sigling->sent().size(), 1);
    QCOMPARE(sigling->sent().at(0).to, 21u);
    QCOMPARE(sigling->sent().at(0).body, (json{{"type", "response"}, {"action", "accept"}}));
    QTRY_VERIFY(!camera);

    // Closing the microphone prompt is a rejection: the microphone stays off.
    receive("require_microphone", 22, request);
    m_fakes->flush();
    QPointer<OpenMicrophoneConfirm> microphone = OpenMicrophoneConfirm::instance();
    QVERIFY(microphone);
    QTest::mouseClick(microphone->closeButton(), Qt::LeftButton);
    m_fakes->flush();
    QVERIFY(m_bridge->isLocalAudioMuted());
    // Nothing was switched, so nothing is reported, but the asker still gets an answer: the
    // rejection goes to 22, who sent this request.
    QCOMPARE(audio.count(), 0);
    QCOMPARE(sigling->sent(QStringLiteral("require_microphone")).size(), 1);
    QCOMPARE(sigling->sent(QStringLiteral("require_microphone")).at(0).to, 22u);
    QCOMPARE(sigling->sent(QStringLiteral("require_microphone")).at(0).body,
             (json{{"type", "response"}, {"action", "reject"}}));
    QTRY_VERIFY(!microphone);

    // Answers to this user's own requests: a rejection names who declined.
    SToast::instance()->setMessageVDuration(QStringLiteral("before"), 10000);
    // An acceptance needs no toast, because the other's stream shows the result. The text put in
    // before must still be there.
    receive("require_camera", 21, {{"type", "response"}, {"action", "accept"}});
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QStringLiteral("before"));
    receive("require_camera", 21, {{"type", "response"}, {"action", "reject"}});
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QStringLiteral("Ann reject to enable camera"));
    receive("require_microphone", 22, {{"type", "response"}, {"action", "reject"}});
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QStringLiteral("Bob reject to enable microphone"));
    // A rejection from somebody not in the room names nobody: no toast.
    SToast::instance()->setMessageVDuration(QStringLiteral("before"), 10000);
    receive("require_camera", 44, {{"type", "response"}, {"action", "reject"}});
    receive("require_microphone", 44, {{"type", "response"}, {"action", "reject"}});
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QStringLiteral("before"));

    // Bodies that are no request open nothing.
    receive("require_camera", 21, "request");
    receive("require_camera", 21, {{"type", 1}});
    receive("require_microphone", 21, json::array({request}));
    m_fakes->flush();
    QVERIFY(!OpenCameraConfirm::instance());
    QVERIFY(!OpenMicrophoneConfirm::instance());
    // Still two for the whole test: the acceptance to 21 and the rejection to 22. The requests
    // that were doubled or malformed got no answer.
    QCOMPARE(sigling->sent().size(), 2);
}

void tst_MeetingWidget::roomCommands_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<json>("body");
    QTest::addColumn<uint32_t>("from");
    QTest::addColumn<json>("to");
    QTest::addColumn<QStringList>("effects");

    // One command with the effects it has when it is obeyed. The variant only tells rows of the
    // same command apart by name.
    struct Command
    {
        const char *name;
        const char *variant;
        json body;
        QStringList effects;
    };
    const json request = {{"type", "request"}, {"action", "enable"}};
    // Ten entries, each combined with three senders and three addressees, make 90 rows. The
    // effects are the texts that roomCommands() collects; an empty list means that none of the
    // watched effects may appear, even when the host sends the command.
    const QList<Command> commands = {
        {"require_camera", "request", request, {"camera prompt"}},
        {"require_microphone", "request", request, {"microphone prompt"}},
        {"video_clarity", "SD", {{"type", "request"}, {"action", 1}}, {"quality off"}},
        {"video_clarity", "HD", {{"type", "request"}, {"action", 3}}, {"quality on"}},
        {"video_clarity", "other action", {{"type", "request"}, {"action", 2}}, {}},
        {"send_logs", "request", {{"type", "request"}}, {"logs"}},
        {"LiftHideNoCamara", "", json::object(), {"hide no video"}},
        {"LiftScreenShare", "", json::object(), {"share ended"}},
        {"KickedOut", "", json::object(), {}},
        {"rec_permission", "", {{"ispublic", 1}}, {}},
    };
    // Sender roles: 21 host, 22 co-host, 23 member; addressees: this user, another, the room.
    const QList<QPair<uint32_t, const char *>> senders = {
        {21, "host"}, {22, "co-host"}, {23, "member"}};
    const QList<QPair<json, const char *>> addressees = {
        {json(kSelf), "to me"}, {json(23), "to another"}, {json("all"), "to the room"}};
    for (const Command &command : commands) {
        for (const auto &sender : senders) {
            for (const auto &addressee : addressees) {
                // Both conditions must hold, so four of the nine pairs are obeyed: host or
                // co-host, each to this user or to the room. The same command from 21 to 23
                // expects nothing, and so does one from 23 to the room.
                const bool obeyed = sender.first != 23 && addressee.first != json(23);
                QTest::addRow("%s %s, %s %s", command.name, command.variant, sender.second,
                              addressee.second)
                    << QString::fromLatin1(command.name) << command.body << sender.first
                    << addressee.first << (obeyed ? command.effects : QStringList());
            }
        }
    }
    // Malformed bodies from the host change nothing.
    const QList<QPair<const char *, json>> malformed = {
        {"require_camera", json("request")},
        {"require_camera", {{"type", 1}}},
        {"require_microphone", json::array({request})},
        {"video_clarity", {{"type", "request"}, {"action", "3"}}},
        {"video_clarity", {{"action", 3}}},
        {"video_clarity", json(3)},
        {"send_logs", json("request")},
        {"send_logs", {{"type", true}}},
    };
    // These come from the host and go to this user, the one combination that would be obeyed. If
    // nothing happens, it is because of the body and not because of the sender.
    for (const auto &bad : malformed) {
        QTest::addRow("malformed %s %s", bad.first, bad.second.dump().c_str())
            << QString::fromLatin1(bad.first) << bad.second << 21u << json(kSelf) << QStringList();
    }
}

// Commands that act on this participant are obeyed only from the host or a
// co-host and only when addressed to this participant or the room.
void tst_MeetingWidget::roomCommands()
{
    // Sends one command and collects all watched effects into one list. Comparing the whole list
    // shows a missing effect and also an effect that belongs to another command.
    QFETCH(QString, cmd);
    QFETCH(json, body);
    QFETCH(uint32_t, from);
    QFETCH(json, to);
    QFETCH(QStringList, effects);

    setUpRoom({peerWith(21, QStringLiteral("Ann"), {}, PeerInfo::kRoleHost),
               peerWith(22, QStringLiteral("Bob"), {}, PeerInfo::kRoleCoHost),
               peerWith(23, QStringLiteral("Cy"), {}, PeerInfo::kRoleMember)});
    // Starts from the opposite of what the command asks for, as only a change is recorded. Action
    // 1 starts with high quality on and must turn it off; action 3 starts with it off and must
    // turn it on; action 2 starts with it off and must leave it so.
    const bool highQuality = cmd == QLatin1String("video_clarity")
                             && JsonRead::value<int>(body, "action", 0) == 1;
    m_settings->setHighQuality(highQuality);
    MeetingWidget *window = open();
    QVERIFY(window);
    // Lets the start-up finish before the spies are made, so that what the window sends while
    // opening does not count as an effect of the command.
    m_fakes->flush();
    QSignalSpy logs(window, &MeetingWidget::sigReportLogs);
    QSignalSpy shareEnabled(window->videoContainer(), &VideoContainer::sigSetShareScreenEnabled);

    // An addressee given as text is the whole room and goes with scope 0; a number is a single
    // peer and goes with scope 1.
    const json message = {{"CMD", cmd.toStdString()}, {"FROM", from}, {"TO", to},
                          {"SCOPE", to.is_string() ? 0 : 1}, {"BODY", body}};
    m_fakes->sigling()->emitOnKernel(
        [message](FakeSiglingService *s) { emit s->sigSigling(message); });
    m_fakes->flush();

    // The order in which the effects are added is fixed by the checks below, not by when they
    // happened.
    QStringList seen;
    if (OpenCameraConfirm::instance()) {
        seen << QStringLiteral("camera prompt");
        // Deleted at once, since the instance is shared by the program: a prompt left over would
        // be taken for the next row's effect.
        delete OpenCameraConfirm::instance();
    }
    if (OpenMicrophoneConfirm::instance()) {
        seen << QStringLiteral("microphone prompt");
        delete OpenMicrophoneConfirm::instance();
    }
    if (m_settings->isHighQuality() != highQuality) {
        seen << (m_settings->isHighQuality() ? QStringLiteral("quality on")
                                             : QStringLiteral("quality off"));
    }
    if (!logs.isEmpty()) {
        seen << QStringLiteral("logs");
    }
    if (m_settings->hideNoVideoPeers()) {
        seen << QStringLiteral("hide no video");
    }
    // The signal carries a flag, and only a last value of true counts as the end of the share.
    if (!shareEnabled.isEmpty() && shareEnabled.last().at(0).toBool()) {
        seen << QStringLiteral("share ended");
    }
    QCOMPARE(seen, effects);
    // The settings live longer than the row. init() does not touch the quality setting, so it has
    // to be put back here.
    m_settings->setHighQuality(false);
    m_settings->setHideNoVideoPeers(false);
}

// A burst of chat pushes while the chat is closed: the badge and the popup
// count each message once, and the panel holds them all when it opens.
void tst_MeetingWidget::chatBurstCountsEachMessageOnce()
{
    // Large enough that lost or doubled messages show up, as when several arrive before the window
    // has dealt with the first.
    constexpr int kCount = 500;
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {})});
    MeetingWidget *window = open();
    QVERIFY(window);
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    ChatButton *badge = toolbar->form().btn_chat;
    QSignalSpy prompts(window->chatPrompt(), &ChatMessagePromptWidget::SigchatMsgPrompt);
    // All messages are sent in one go from the service's side, so the window gets no chance to
    // draw between them. The ids run from 1 to 500 without a repeat.
    m_fakes->message()->emitOnKernel([](FakeMessageService *s) {
        for (int id = 1; id <= kCount; ++id) {
            Message m;
            m.id = id;
            m.title = QStringLiteral("message %1").arg(id);
            m.nickname = QStringLiteral("Ann");
            m.inputtime = QStringLiteral("10:05");
            m.peerid = 21;
            emit s->sigNewMessage(m);
        }
    });
    m_fakes->flush();
    QCOMPARE(badge->unreadCount(), uint32_t(kCount));
    QCOMPARE(prompts.count(), kCount);
    // The popup was asked to show each message, 500 times in all, but has one card only, which
    // holds the newest.
    QCOMPARE(window->chatPrompt()->card()->contentLabel()->text(),
             QStringLiteral("message %1").arg(kCount));

    ChatMessageWidget *chat = window->chatWidget();
    // Waits, because the panel may take the messages into its model later than the badge counts
    // them. It collects them although it is closed.
    QTRY_COMPARE(chat->messageModel()->rowCount(), kCount);
    emit toolbar->sigshowChatMessageWidget();
    QCOMPARE(badge->unreadCount(), 0u);
    QListView *view = chat->messageView();
    // Rows count from 0, so message 500 is row 499. It must be in the visible part: the panel
    // opens at the newest message, not at the top.
    const QModelIndex newest = chat->messageModel()->index(kCount - 1, 0);
    QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(newest)));
    // The item holds the message inside markup. The angle brackets in the searched text make sure
    // that message 500 stands there whole and not as part of a longer text.
    QVERIFY(chat->messageModel()
                ->item(kCount - 1)
                ->text()
                .contains(QStringLiteral(">message %1<").arg(kCount)));
    // Opening the panel shows old messages and must neither count them again nor bring up the
    // popup again.
    QCOMPARE(badge->unreadCount(), 0u);
    QCOMPARE(prompts.count(), kCount);
}

// Both panels share one place at the right. The window grows once when the first one opens, keeps
// its width while they change places and shrinks when the last one closes.
void tst_MeetingWidget::sidePanelsTakeTurns()
{
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    MeetingWidget *window = open();
    QVERIFY(window);
    const int width = window->width();
    const int panel = window->ui().widget_right_panel->width();
    FloatOperationWidget *toolbar = window->floatOperationWidget();

    // Chat opens: the window widens by the panel.
    toolbar->addUnreadMessage();
    emit toolbar->sigshowChatMessageWidget();
    QVERIFY(!window->chatWidget()->isHidden());
    QVERIFY(!window->ui().widget_right_panel->isHidden());
    QTRY_COMPARE(window->width(), width + panel);
    QCOMPARE(window->panelState(), 1);
    QVERIFY(window->chatPrompt()->isChatPanelOpen());
    QCOMPARE(toolbar->form().btn_chat->unreadCount(), 0u);

    // Participants take the chat's place; the width stays.
    emit toolbar->sigshowParticipantWidget();
    QVERIFY(window->chatWidget()->isHidden());
    QVERIFY(!window->participantWidget()->isHidden());
    QVERIFY(!window->chatPrompt()->isChatPanelOpen());
    QCOMPARE(window->width(), width + panel);
    // Two rows: the own user and peer 21.
    QCOMPARE(window->participantWidget()->tree()->topLevelItemCount(), 2);

    // The panel's own "Close Window" closes it and narrows the window.
    QMenu *menu = window->participantWidget()->buildWindowMenu();
    menu->actions().first()->trigger();
    delete menu;
    QVERIFY(window->participantWidget()->isHidden());
    QVERIFY(window->ui().widget_right_panel->isHidden());
    QTRY_COMPARE(window->width(), width);
    QCOMPARE(window->panelState(), 0);
}

// The rename and code dialogs of the participant panel have no parent: they
// open over the meeting window the panel is docked in, wherever it stands.
void tst_MeetingWidget::participantDialogsOpenOverTheWindow_data()
{
    // The same dialog is reached from a row's menu and from the panel's menu, and in two modes.
    // Each way has to find the meeting window for itself.
    QTest::addColumn<bool>("fromRow");
    QTest::addColumn<QString>("entry");

    QTest::newRow("rename from a row") << true << "Rename";
    QTest::newRow("rename from the panel's menu") << false << "Rename";
    QTest::newRow("co-host code from the panel's menu") << false << "Become co-host";
}

void tst_MeetingWidget::participantDialogsOpenOverTheWindow()
{
    QFETCH(bool, fromRow);
    QFETCH(QString, entry);

    // Small enough to stand clear of the screen's middle.
    MeetingWidget::environment().dpiScale = [] { return 0.5; };
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    // Replaces the own record of setUpRoom() with one in the host's role, before the window opens
    // and reads it.
    m_fakes->room()->setPeer(peerWith(kSelf, QStringLiteral("Me"), {}, PeerInfo::kRoleHost));
    MeetingWidget *window = open();
    QVERIFY(window);
    const int width = window->width();
    emit window->floatOperationWidget()->sigshowParticipantWidget();
    ParticipantWidget *panel = window->participantWidget();
    QVERIFY(panel->isVisible());
    // The window widens after the panel has opened. Moving it before that is done would mix the
    // two changes of its geometry.
    QTRY_VERIFY(window->width() > width);
    // The window is 450 + 140 = 590 wide and 350 high by now, so its centre is near (315, 215).
    // The middle of the screen is near (400, 300), about 170 pixels away when both directions are
    // added; a dialog centred on the screen fails the limit of 2 below.
    const QPoint at(20, 40);
    window->move(at);
    QTRY_COMPARE(window->pos(), at);

    // The caller owns the menu in both cases. It has to live until the action has been triggered,
    // as the action belongs to it.
    std::unique_ptr<QMenu> menu(fromRow ? panel->rowOf(21)->buildMoreMenu()
                                        : panel->buildSettingsMenu());
    QAction *action = nullptr;
    for (QAction *candidate : menu->actions()) {
        if (candidate->text() == entry) {
            action = candidate;
        }
    }
    QVERIFY(action);
    action->trigger();
    QPointer<ParticipanSettingWidget> dialog = openWindow<ParticipanSettingWidget>();
    QVERIFY(dialog);
    QCOMPARE(dialog->mode(),
             int(entry == QLatin1String("Rename") ? ParticipanSettingWidget::Rename
                                                  : ParticipanSettingWidget::BecomeCoHost));

    const QRect place = dialog->frameGeometry();
    QVERIFY(window->screen()->availableGeometry().contains(place));
    // The differences in x and y are added up, and 2 pixels are allowed, because the middle of an
    // odd size cannot be hit exactly. The centre is taken with the frame on both sides.
    const QPoint offset = place.center() - window->frameGeometry().center();
    QVERIFY2(
        offset.manhattanLength() <= 2,
        qPrintable(
            QStringLiteral("off the window's centre by %1, %2").arg(offset.x()).arg(offset.y())));
    dialog->close();
}

void tst_MeetingWidget::chatPermissionAtJoin_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("canWords");
    QTest::addColumn<bool>("enabled");

    // The rows come down to one rule: the input is open when the member may write, or when the
    // user is the host. A co-host is treated like a member here.
    QTest::newRow("member, chat open") << int(PeerInfo::kRoleMember) << true << true;
    QTest::newRow("member, chat closed") << int(PeerInfo::kRoleMember) << false << false;
    QTest::newRow("co-host, chat closed") << int(PeerInfo::kRoleCoHost) << false << false;
    QTest::newRow("host, chat closed") << int(PeerInfo::kRoleHost) << false << true;
}

// Who joins while the host has closed the chat finds the input closed, and
// told why, instead of typing into it for nothing.
void tst_MeetingWidget::chatPermissionAtJoin()
{
    QFETCH(int, role);
    QFETCH(bool, canWords);
    QFETCH(bool, enabled);

    setUpRoom({});
    // Takes the record that setUpRoom() put in and changes only role and permission. This happens
    // before the window is made, since no command follows that could tell it later.
    PeerInfo self = m_fakes->room()->getCurrentPeer();
    self.role = role;
    self.canwords = canWords;
    m_fakes->room()->setPeer(self);
    MeetingWidget *window = open();
    QVERIFY(window);
    CustomColorPlaceholderTextEdit *input = window->chatWidget()->input();
    QCOMPARE(input->isEnabled(), enabled);
    // The input shows its hint as real text, so toPlainText() returns the hint. In the closed
    // state the reason stands in the same place.
    QCOMPARE(input->toPlainText(),
             enabled ? QStringLiteral("enter message...")
                     : QStringLiteral("The host has closed member text discussion"));
}

void tst_MeetingWidget::chatPopupFollowsThePanel_data()
{
    // The second column has two readings in the test: the popup appears, and the chat panel is
    // hidden. Both must always agree, and only the row that leaves the panel open has neither.
    QTest::addColumn<QString>("closedBy");
    QTest::addColumn<bool>("popup");

    QTest::newRow("left open") << QStringLiteral("") << false;
    QTest::newRow("the toolbar's button") << QStringLiteral("toolbar") << true;
    QTest::newRow("the panel's menu") << QStringLiteral("menu") << true;
    QTest::newRow("the torn-off panel's close button") << QStringLiteral("close button") << true;
    QTest::newRow("the participant panel taking its place")
        << QStringLiteral("participants") << true;
}

// The new-message popup shows exactly while the chat panel is closed,
// whichever way the panel was closed.
void tst_MeetingWidget::chatPopupFollowsThePanel()
{
    QFETCH(QString, closedBy);
    QFETCH(bool, popup);

    // Set before the window opens. With this value a new message does bring up the popup, as the
    // rows with a closed panel show.
    m_fakes->context()->userConfig().setPromptNewMsg(QStringLiteral("0"));
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {})});
    MeetingWidget *window = open();
    QVERIFY(window);
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    ChatMessageWidget *chat = window->chatWidget();
    emit toolbar->sigshowChatMessageWidget();
    QVERIFY(!chat->isHidden());
    QVERIFY(window->chatPrompt()->isChatPanelOpen());

    if (closedBy == QLatin1String("toolbar")) {
        // The same signal opens and closes the panel, depending on the state it finds.
        emit toolbar->sigshowChatMessageWidget();
    } else if (closedBy == QLatin1String("menu")) {
        QMenu *menu = chat->buildWindowMenu();
        menu->actions().first()->trigger();
        delete menu;
    } else if (closedBy == QLatin1String("close button")) {
        // The close button is that of the torn-off panel, so the panel is first put into that
        // mode. It is then no longer hidden by way of the meeting window's right side.
        chat->setFloatMode(true);
        chat->closeButton()->click();
    } else if (closedBy == QLatin1String("participants")) {
        emit toolbar->sigshowParticipantWidget();
    }
    QCOMPARE(chat->isHidden(), popup);
    QCOMPARE(window->chatPrompt()->isChatPanelOpen(), !popup);

    pushChatMessage(1);
    QCOMPARE(window->chatPrompt()->isVisible(), popup);
    // And again later in the meeting.
    window->chatPrompt()->SlotClosePrompt();
    // A second message under a new id. The first popup was closed by hand, and that must not
    // silence the later ones.
    pushChatMessage(2);
    QCOMPARE(window->chatPrompt()->isVisible(), popup);
}

void tst_MeetingWidget::floatingBarsAndFullScreen()
{
    // Has to be set before the window is made. The bars then hide after 50 ms without a move,
    // which the test can wait for.
    MeetingWidget::environment().idleIntervalMs = 50;
    setUpRoom({});
    MeetingWidget *window = open();
    QVERIFY(window);
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    FloatFullScreenWidget *bar = window->floatFullScreenWidget();

    // Without mouse activity the bars go; a move brings them back.
    QTRY_VERIFY(!toolbar->isVisible());
    QVERIFY(!bar->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event is handed to the window directly and is dealt with before the call returns, so the
    // bars are checked without waiting.
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(toolbar->isVisible());
    QVERIFY(bar->isVisible());
    // Resting on the toolbar keeps them; leaving it starts the wait again.
    emit toolbar->sigMouseHoverIn(true);
    QVERIFY(!window->idleTimer()->isActive());
    emit toolbar->sigMouseHoverIn(false);
    QVERIFY(window->idleTimer()->isActive());
    // Alt hides them at once.
    emit m_fakes->context()->notifier()->sigKeyOperationEvent(Qt::Key_Alt);
    QTRY_VERIFY(!toolbar->isVisible());

    // The full-screen button, and Escape back (the request stays on record).
    window->showFloatOperationWidget();
    bar->fullScreenButton()->click();
    // What was asked for and the state the window is in are kept apart: the window system grants
    // full screen later, which is why the next line waits.
    QVERIFY(window->isFullScreenRequested());
    QTRY_VERIFY(window->isFullScreen());
    QCOMPARE(bar->fullScreenButton()->text(), QStringLiteral("ExitFull"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isFullScreen());
    QVERIFY(window->isFullScreenRequested());
    // Escape leaves full screen without the button, so the button has to be set back along with
    // its text. Otherwise the next click would ask to leave a mode that has already ended.
    QVERIFY(!bar->fullScreenButton()->isChecked());
    QCOMPARE(bar->fullScreenButton()->text(), QStringLiteral("Entry full screen"));
}

void tst_MeetingWidget::movesOverTheViewsBringTheBars_data()
{
    QTest::addColumn<bool>("camera");

    QTest::newRow("over a picture") << true;
    QTest::newRow("over the big name of a view without camera") << false;
}

// The pointer's moves over a view arrive at the view's own native windows
// (the engine's canvas, the big name), as the window system delivers them;
// they bring the bars back as moves over the rest of the window do.
void tst_MeetingWidget::movesOverTheViewsBringTheBars()
{
    QFETCH(bool, camera);
    MeetingWidget::environment().idleIntervalMs = 50;
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    MeetingWidget *window = open();
    QVERIFY(window);
    VideoRenderWidget *view = window->findViewByUid(21);
    QVERIFY(view);
    auto *inner = dynamic_cast<VideoSoftWareRenderWidget *>(view->renderInner());
    QVERIFY(inner);
    // Switches the view between its picture and the big name without needing real frames. The two
    // have different widgets on top, and the pointer has to work over both.
    inner->setVideoEnabled(camera);
    QWidget *under = camera ? static_cast<QWidget *>(inner) : inner->bigNameLabel();
    QTRY_VERIFY(under->isVisible());
    // Test moves are sent to a native window, which not every widget has. The climb ends at the
    // nearest parent that has one, at the latest at the meeting window itself.
    while (!under->windowHandle()) {
        under = under->parentWidget();
    }
    // If the climb had come out at the meeting window, the move would reach it directly and the
    // test would show nothing about the views.
    QVERIFY(under != window);

    FloatOperationWidget *toolbar = window->floatOperationWidget();
    QTRY_VERIFY(!toolbar->isVisible());
    // Not where the row before left the pointer: a move to the same place is none.
    QTest::mouseMove(under->windowHandle(),
                     camera ? QPoint(under->width() / 3, under->height() / 3) : QPoint(2, 2));
    QTRY_VERIFY(toolbar->isVisible());
    QVERIFY(window->floatFullScreenWidget()->isVisible());
}

// The bars hid while the window was full screen; Escape made it smaller. A
// message brings the popup and the toolbar back inside the smaller window.
void tst_MeetingWidget::popupAfterFullScreenShowsInTheWindow()
{
    MeetingWidget::environment().idleIntervalMs = 50;
    m_fakes->context()->userConfig().setPromptNewMsg(QStringLiteral("0"));
    setUpRoom({peerWith(21, QStringLiteral("Ann"), {})});
    MeetingWidget *window = open();
    QVERIFY(window);
    FloatOperationWidget *toolbar = window->floatOperationWidget();
    const QSize normal = window->size();
    window->floatFullScreenWidget()->fullScreenButton()->click();
    QTRY_VERIFY(window->isFullScreen());
    // Full screen is reported before the new size has to be there. The bars must be hidden while
    // the window is large, so that their last place is one outside the smaller window.
    QTRY_VERIFY(window->size() != normal);
    QTRY_VERIFY(!toolbar->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isFullScreen());
    QTRY_COMPARE(window->size(), normal);

    // The 50 ms would otherwise run out between the message and the checks and hide the toolbar
    // again.
    window->idleTimer()->stop();
    pushChatMessage(1);
    ChatMessagePromptWidget *prompt = window->chatPrompt();
    QVERIFY(prompt->isVisible());
    QVERIFY(toolbar->isVisible());
    const QRect inside = window->rect();
    // On failure the text gives place and size, for instance 0,560 800x40, which tells a toolbar
    // left at its full-screen place from one that is only a little too wide.
    QVERIFY2(inside.contains(toolbar->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(toolbar->x())
                                                                  .arg(toolbar->y())
                                                                  .arg(toolbar->width())
                                                                  .arg(toolbar->height())));
    QVERIFY(inside.contains(prompt->geometry()));
    // The popup has to end above the toolbar's lower edge; both lie inside the window, and it must
    // not hang below the bar.
    QVERIFY(prompt->geometry().bottom() < toolbar->geometry().bottom());
}

// A recording permission given to this user alone does not reach the next meeting.
void tst_MeetingWidget::personalRecordPermissionEndsWithTheMeeting()
{
    setUpRoom({});
    // Given before the window is made, as if it were left from the meeting before. Opening the
    // window has to take it back, and the record button has to be hidden accordingly.
    m_fakes->context()->setRecordPermitted(true);
    MeetingWidget *window = open();
    QVERIFY(window);
    QVERIFY(!m_fakes->context()->isRecordPermitted());
    QVERIFY(window->floatOperationWidget()->form().btn_record->isHidden());
}

// --- look ---

void tst_MeetingWidget::screenshots_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish);
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese);
}

// Makes pictures of the window with each side panel open, in both languages. It checks little by
// itself; the pictures are for looking at.
void tst_MeetingWidget::screenshots()
{
    QFETCH(int, language);
    QTranslator translator;
    QVERIFY(translator.load(language == QUserConfig::kLanguageEnglish
                                ? QStringLiteral(":/talmire_en.qm")
                                : QStringLiteral(":/talmire_zh.qm")));
    // Installed before the window is made, so that its texts are translated from the start.
    QCoreApplication::installTranslator(&translator);
    m_fakes->context()->setLanguage(language);
    // The application's style sheet, as the program applies it.
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The sheet applies to the whole program and is passed through the scaling at 1.0, so that
    // sizes stay as written. It is taken off again at the end, since the geometry of later windows
    // would depend on it.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    setUpRoom({peerWith(21, QStringLiteral("Ann"), {TmStreamInfo::kVideoStream})});
    MeetingWidget *window = open();
    QVERIFY(window);
    emit window->floatOperationWidget()->sigshowParticipantWidget();
    window->showFloatOperationWidget();
    // The row's name ends the file name, as in meetingwidget_chat_en, so the languages do not
    // overwrite each other.
    const QString suffix = QLatin1String(QTest::currentDataTag());
    QVERIFY(!window->participantWidget()->titleLabel()->text().isEmpty());
    saveScreenshot(window, QStringLiteral("meetingwidget_participants_") + suffix);
    emit window->floatOperationWidget()->sigshowChatMessageWidget();
    saveScreenshot(window, QStringLiteral("meetingwidget_chat_") + suffix);
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
}

// Makes the QApplication that widgets need and runs the private slots in the order of their
// declaration, with init() and cleanup() around each row.
QTEST_MAIN(tst_MeetingWidget)

#include "tst_meetingwidget.moc"
