// The participant list: its order, rows and per-user menu, the room-wide host
// menu, the rename and authorisation dialog and the kick-out question, against
// the shared fake services.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "meeting/panels/kickoutwidget.h"
#include "meeting/panels/participansettingwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/panels/treewidget.h"
#include "meeting/panels/treewidgetitemex.h"
#include "meeting/panels/useritemwidget.h"
#include "base/textutils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// The local user's id in every room that setUpRoom builds. It is higher than the ids 1 to 4 that
// several tests give to other people, so an own row on top cannot come from sorting by id: with 1
// and 2 present the expected order is 7, 1, 2.
constexpr uint32_t kSelf = 7;

// Turns a menu into a list that can be compared whole, order included. A submenu appears only as
// its title in square brackets, without its entries, and separators are dropped, so moving a
// separator breaks no expectation.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->menu()) {
            texts << QStringLiteral("[") + action->text() + QStringLiteral("]");
        } else if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

// Searches depth first for an exact text and returns the first match, or null if there is none. A
// submenu's own title is compared before its entries are searched, so the debate roles are found
// although they sit one level down. Tests also use the null result to prove that an entry is
// absent.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu()) {
            if (QAction *inner = actionNamed(action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Collects the open windows of one type. QApplication also lists hidden widgets, so one that was
// explicitly shown or hidden counts only while it is visible. A dialog that has closed and merely
// waits for its deletion is therefore left out, while one that was never shown or hidden still
// counts.
template<typename T>
QList<T *> topLevel()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *typed = qobject_cast<T *>(widget)) {
            if (!typed->testAttribute(Qt::WA_WState_ExplicitShowHide) || typed->isVisible()) {
                found << typed;
            }
        }
    }
    return found;
}

// Closes dialogs of both kinds and then delivers the pending deferred deletions at once, for all
// objects. Without that last step a closed dialog could live on into the next test. Deletion on
// close is deferred by Qt, so the pointers in the list stay valid while the loop runs.
void closeAll()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<KickOutWidget *>(widget)
            || qobject_cast<ParticipanSettingWidget *>(widget)) {
            widget->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Runs the widgets against one set of fake services that lives for the whole run and is reset
// before each test. The usual path is: setUpRoom fills the fakes, a list or a single row is built,
// a menu entry or button is triggered, flush lets queued calls arrive, and the calls recorded by
// the fakes are compared. Confirmation questions never open a box; they are stored in m_questions
// and answered with m_answer.
class tst_Participants : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test
    // function. For a function with a _data partner, init and cleanup run around each row of its
    // table, so rows do not see each other's recorded calls.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void order_data();
    void order();
    void microphoneNeverMovesARow();

    void rowMenuByRole_data();
    void rowMenuByRole();
    void rowMenuSends_data();
    void rowMenuSends();
    void liveAndRecordToggle();
    void ownRowNeverKickedOrEnded();
    void hoverBarOnlyForManagers();
    void muteButton();
    void soundLevelPicture_data();
    void soundLevelPicture();
    void debateRole_data();
    void debateRole();
    void rowFollowsRoomCommands();
    void longNameGivesWayToTheRole_data();
    void longNameGivesWayToTheRole();
    void roomWideChatReachesMembersOnly_data();
    void roomWideChatReachesMembersOnly();

    void titleCountFollowsJoinsAndLeaves();
    void streamStatusReachesOnlyTheOwner();
    void shareStatusMarksTheSharer();
    void ownRoleShowsTheBottomButtons();
    void floatModeAndDragging();

    void settingsMenuByRole_data();
    void settingsMenuByRole();
    void lockAsksFirst_data();
    void lockAsksFirst();
    void roomWideSends();
    void bottomButtonsOnlyForbid();

    void renameDialog();
    void renameDialogOverAFloatingPanel();
    void settingDialogsStandAboveTheirWindow_data();
    void settingDialogsStandAboveTheirWindow();
    void authorisationDialog_data();
    void authorisationDialog();
    void kickOut_data();
    void kickOut();

    void screenshots_data();
    void screenshots();

private:
    PeerInfo peer(uint32_t id, const QString &name, int role = PeerInfo::kRoleMember) const
    {
        return FakeRoomService::makePeer(id, name, role);
    }
    void setUpRoom(int ownRole, const QList<PeerInfo> &others);
    std::unique_ptr<ParticipantWidget> openList();
    // Gathers the recorded signalling messages with the given command, whichever of the two send
    // methods carried them.
    QList<QVariantList> siglingCalls(const QString &cmd);

    // Created in initTestCase and released in cleanupTestCase. Widgets built by a test are gone
    // before that, since tests hold them locally and cleanup closes the dialogs.
    std::unique_ptr<FakeServices> m_fakes;
    // Title and text of each confirmation asked in the current test, in the order asked.
    QList<std::pair<QString, QString>> m_questions;
    // The answer given to each confirmation: 1 accepts and 0 refuses. It has to be set before the
    // action that asks is triggered.
    int m_answer = 1;
};

void tst_Participants::initTestCase()
{
    // The fakes must exist before the first widget is built, and they serve all tests; only their
    // contents are reset.
    m_fakes = std::make_unique<FakeServices>();
    // The function is set for the class, not for one panel, and it captures this test object. That
    // is why cleanupTestCase has to take it out again.
    ParticipantWidget::setConfirmFunction([this](const QString &title, const QString &text) {
        m_questions.append({title, text});
        return m_answer;
    });
}

void tst_Participants::cleanupTestCase()
{
    // The stored function points into this object, so it is replaced by an empty one before the
    // fakes and the test object go.
    ParticipantWidget::setConfirmFunction({});
    m_fakes.reset();
}

void tst_Participants::init()
{
    m_fakes->resetFakes();
    m_questions.clear();
    // Back to accepting, so a refusal chosen by one data row does not carry over to the next test.
    m_answer = 1;
}

void tst_Participants::cleanup()
{
    // Runs after a failed test too. A failing QCOMPARE returns from the test function at once and
    // may leave a dialog open, which topLevel would otherwise count in the next test.
    closeAll();
}

// Puts the fake room service into a joined room with the local user and the given people. It only
// adds records and clears nothing; init does the clearing. Call it before openList, because the
// tests expect the rows of these people to be there as soon as the panel is built.
void tst_Participants::setUpRoom(int ownRole, const QList<PeerInfo> &others)
{
    Room room;
    room.roomname = QStringLiteral("Studio");
    // An open room makes the settings menu offer "Lock Meeting"; lockAsksFirst sets the flag to
    // false to get the unlock entry.
    room.canjoin = true;
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    // The own record goes in before the others, which then follow in the order of the argument.
    // Tests name people in the order in which they expect equal rows to appear.
    m_fakes->room()->setPeer(peer(kSelf, QStringLiteral("Me"), ownRole));
    for (const PeerInfo &other : others) {
        m_fakes->room()->setPeer(other);
    }
}

// Builds the panel without showing it, with a height of 500 and the width it chose itself. Tests
// that depend on layout, window position or exposure show it themselves. The caller owns the
// panel.
std::unique_ptr<ParticipantWidget> tst_Participants::openList()
{
    auto list = std::make_unique<ParticipantWidget>();
    list->resize(list->width(), 500);
    return list;
}

QList<QVariantList> tst_Participants::siglingCalls(const QString &cmd)
{
    // Sending is queued, so the calls are let through first; otherwise a message just triggered
    // could be missing from the result.
    m_fakes->flush();
    QList<QVariantList> found;
    // A call is kept as its argument list: 0 is the command, 1 the body, 2 the addressee and 3 the
    // scope. Matches from sendSiglingTo come before those from sendSigling, so last() means the
    // latest message only when a command uses one of the two methods.
    for (const QVariantList &call : m_fakes->sigling()->calls(QStringLiteral("sendSiglingTo"))) {
        if (call.value(0).toString() == cmd) {
            found << call;
        }
    }
    for (const QVariantList &call : m_fakes->sigling()->calls(QStringLiteral("sendSigling"))) {
        if (call.value(0).toString() == cmd) {
            found << call;
        }
    }
    return found;
}

// --- order ---

struct Row
{
    // One person in the order table. The position in the list, not the id, gives the time of
    // joining.
    uint32_t id;
    int role;
    bool sharing;
    // False means that order() leaves the camera value unset, as for a person whose status was
    // never reported.
    bool camera;
};
// Makes Row storable in a QVariant, which also lets QList<Row> serve as a column of a test table.
// It has to stand at global scope and before the first use of that column type.
Q_DECLARE_METATYPE(Row)

void tst_Participants::order_data()
{
    QTest::addColumn<QList<Row>>("rows"); // in joining order
    QTest::addColumn<QList<uint32_t>>("expected");

    const int m = PeerInfo::kRoleMember;
    const int h = PeerInfo::kRoleHost;
    const int c = PeerInfo::kRoleCoHost;
    // The own row joined last, is a plain member and has no camera, yet it comes before a sharer
    // (2) and the host (1).
    QTest::newRow("own row first, even a member without camera")
        << QList<Row>{{1, h, false, true}, {2, m, true, false}, {kSelf, m, false, false}}
        << QList<uint32_t>{kSelf, 2, 1};
    // People join in the order 5, 4, 3, 2, 1, the reverse of the expected result. Joining order
    // alone would turn the list upside down, so each place must come from the person's class.
    QTest::newRow("sharer, host, co-host, camera, rest")
        << QList<Row>{{5, m, false, false}, {4, m, false, true}, {3, c, false, false},
                      {2, h, false, false}, {1, m, true, false}}
        << QList<uint32_t>{1, 2, 3, 4, 5};
    // Sharing outranks the role: co-host 2 joined later and has no camera, but stands before host
    // 1.
    QTest::newRow("a sharing co-host before the host")
        << QList<Row>{{1, h, false, true}, {2, c, true, false}} << QList<uint32_t>{2, 1};
    // The role outranks the camera: host 1 joined later with the camera off and still precedes
    // co-host 2 with the camera on.
    QTest::newRow("host without camera before a co-host with camera")
        << QList<Row>{{2, c, false, true}, {1, h, false, false}} << QList<uint32_t>{1, 2};
    // The ids 9, 3, 6 are neither rising nor falling, so the expected result cannot come from a
    // comparison of ids.
    QTest::newRow("equal class: joining order")
        << QList<Row>{{9, m, false, true}, {3, m, false, true}, {6, m, false, true}}
        << QList<uint32_t>{9, 3, 6};
}

// Sorts bare tree items without a ParticipantWidget, so only the comparison of the items is
// tested. Nothing stored on an item marks the own row, which is why the current id is set in the
// room service first.
void tst_Participants::order()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QList<uint32_t>, expected);
    m_fakes->room()->setPeer(peer(kSelf, QStringLiteral("Me")));
    m_fakes->room()->setCurrentId(kSelf);

    TreeWidget tree;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < rows.size(); ++i) {
        auto *item = new TreeWidgetItemEx(&tree, 0);
        item->setData(0, TreeWidgetItemEx::kRoleId, rows[i].id);
        item->setData(0, TreeWidgetItemEx::kRoleRole, rows[i].role);
        // Join times are one millisecond apart: the first row gets start, the third start plus 2
        // ms. Reading the clock for each item could give equal times and leave ties undecided.
        item->setData(0, TreeWidgetItemEx::kRoleJoined, start.addMSecs(i));
        item->setData(0, TreeWidgetItemEx::kRoleSharing, rows[i].sharing);
        // A status never reported reads as off.
        if (rows[i].camera) {
            item->setData(0, TreeWidgetItemEx::kRoleCamera, true);
        }
    }
    // In ascending order the person who belongs on top compares as the smallest, so the result is
    // read from top to bottom.
    tree.sortItems(0, Qt::AscendingOrder);
    QList<uint32_t> order;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        order << tree.topLevelItem(i)->data(0, TreeWidgetItemEx::kRoleId).toUInt();
    }
    QCOMPARE(order, expected);
}

void tst_Participants::microphoneNeverMovesARow()
{
    setUpRoom(PeerInfo::kRoleMember, {peer(1, QStringLiteral("Ann")), peer(2, QStringLiteral("Bob"))});
    auto list = openList();
    const QList<uint32_t> before = list->order();
    // The inner parentheses keep the commas of the brace list from splitting the macro's
    // arguments.
    QCOMPARE(before, (QList<uint32_t>{kSelf, 1, 2}));
    // The number at the end of a stream name is its owner's id, here Bob's.
    list->OnAudioStreamStatusChange(QStringLiteral("s-windows-audio-2"), true);
    QCOMPARE(list->order(), before);
    // A camera does move it.
    list->OnVideoStreamStatusChange(QStringLiteral("s-windows-video-2"), true);
    // Bob (2) now passes Ann (1), who joined earlier but has no camera. The own row stays on top
    // although it has no camera either.
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 2, 1}));
}

// --- the row and its menu ---

void tst_Participants::rowMenuByRole_data()
{
    QTest::addColumn<int>("ownRole");
    QTest::addColumn<int>("rowRole");
    QTest::addColumn<bool>("ownRow");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<int>("roomType");
    QTest::addColumn<QStringList>("expected");

    const int m = PeerInfo::kRoleMember;
    const int h = PeerInfo::kRoleHost;
    const int c = PeerInfo::kRoleCoHost;
    // The three entries that close each menu in this table, whatever the role or the row.
    const QStringList tail{"Set SD video", "Set HD video", "Send logs"};
    // A camera that is on gives the single entry "Disable camera" in place of the two for asking
    // and enabling. A microphone that is on drops "Enable microphone".
    QTest::newRow("host on a member, camera on")
        << h << m << false << true << true << 0
        << (QStringList{"Rename", "Disable camera", "Set as co-host", "Set host", "Allow rec",
                        "Allow live", "Allow sharing", "No chat", "Kick out", "Kill process"}
            + tail);
    // A co-host is not offered "Set host". As the row belongs to a co-host already, "Set as
    // co-host" gives way to "Remove co-host permissions".
    QTest::newRow("co-host on a co-host, camera and microphone off")
        << c << c << false << false << false << 0
        << (QStringList{"Rename", "Enable microphone", "Require enable camera", "Enable camera",
                        "Remove co-host permissions", "Allow rec", "Allow live", "Allow sharing",
                        "No chat", "Kick out", "Kill process"}
            + tail);
    // The host's row has no entries for camera, roles, permissions, chat or kicking. Room type 1
    // adds the submenu of debate roles, which actionTexts shows as its bracketed title.
    QTest::newRow("host on the host's row in a debate room")
        << c << h << false << true << true << 1
        << (QStringList{"Rename", "[set debate role]", "Kill process"} + tail);
    // The own row lacks "Kill process" but keeps "Kick out"; ownRowNeverKickedOrEnded checks that
    // the latter then opens no question.
    QTest::newRow("co-host on the own row")
        << c << c << true << true << true << 0
        << (QStringList{"Rename", "Disable camera", "Remove co-host permissions", "Allow rec",
                        "Allow live", "Allow sharing", "No chat", "Kick out"}
            + tail);
}

void tst_Participants::rowMenuByRole()
{
    QFETCH(int, ownRole);
    QFETCH(int, rowRole);
    QFETCH(bool, ownRow);
    QFETCH(bool, camera);
    QFETCH(bool, microphone);
    QFETCH(int, roomType);
    QFETCH(QStringList, expected);

    setUpRoom(ownRole, {});
    // getRoom gives a copy to change; it takes effect only once it is set back, and this has to
    // happen before the menu is built.
    Room room = m_fakes->room()->getRoom();
    room.roomtype = roomType;
    m_fakes->room()->setRoom(room);

    UserItemWidget row;
    // For the own row the record comes from the room service, so its id is the current id and
    // rowRole is not used. The other person, 30, is not in the room: the row works from the record
    // it is given.
    row.setPeerInfo(ownRow ? m_fakes->room()->getCurrentPeer() : peer(30, QStringLiteral("Zoe"), rowRole));
    // Both statuses are set before the menu is built, since its camera and microphone entries
    // depend on them. The picture names are empty because no picture is checked here.
    row.setVideoStatus(QString(), camera);
    row.setAudioStatus(QString(), microphone);
    // The caller owns the menu that buildMoreMenu returns.
    std::unique_ptr<QMenu> menu(row.buildMoreMenu());
    QCOMPARE(actionTexts(menu.get()), expected);
}

void tst_Participants::rowMenuSends_data()
{
    QTest::addColumn<QString>("item");
    // Either the name of a method of the admin service, or one of the four cases that rowMenuSends
    // checks in another way: dialog, kick, killprocess and send_logs. For those four the args
    // column is not read.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");

    const uint32_t id = 30;
    QTest::newRow("rename opens the dialog") << "Rename" << "dialog" << QVariantList{};
    QTest::newRow("camera off") << "Disable camera" << "setPeerCamera" << QVariantList{id, false};
    // The argument order differs between the methods: the flag comes before the id here, but after
    // it for camera, sharing and chat.
    QTest::newRow("co-host") << "Set as co-host" << "setPeerUnionHost" << QVariantList{true, id};
    QTest::newRow("host") << "Set host" << "setPeerHost" << QVariantList{id};
    QTest::newRow("sharing") << "Allow sharing" << "setPeerShare" << QVariantList{id, true};
    QTest::newRow("chat") << "No chat" << "setPeerWords" << QVariantList{id, false};
    QTest::newRow("standard video") << "Set SD video" << "setVideoClarity" << QVariantList{id, 1u};
    QTest::newRow("high video") << "Set HD video" << "setVideoClarity" << QVariantList{id, 3u};
    QTest::newRow("end the client") << "Kill process" << "killprocess" << QVariantList{};
    QTest::newRow("logs") << "Send logs" << "send_logs" << QVariantList{};
    QTest::newRow("kick out asks first") << "Kick out" << "kick" << QVariantList{};
}

void tst_Participants::rowMenuSends()
{
    QFETCH(QString, item);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);

    setUpRoom(PeerInfo::kRoleHost, {peer(30, QStringLiteral("Zoe"))});
    auto list = openList();
    UserItemWidget *row = list->rowOf(30);
    QVERIFY(row);
    // With the camera off the menu would have no "Disable camera", and the row of the table that
    // triggers it would find no action.
    row->setVideoStatus(QString(), true);
    std::unique_ptr<QMenu> menu(row->buildMoreMenu());
    QAction *action = actionNamed(menu.get(), item);
    QVERIFY(action);
    action->trigger();
    // Lets the queued calls reach the fakes before anything is compared.
    m_fakes->flush();

    if (method == QLatin1String("dialog")) {
        const QList<ParticipanSettingWidget *> dialogs = topLevel<ParticipanSettingWidget>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->peerId(), 30u);
        QCOMPARE(dialogs.first()->input()->text(), QStringLiteral("Zoe"));
    } else if (method == QLatin1String("kick")) {
        // The menu entry only opens the question. Nothing may reach the service before the
        // question is confirmed, which kickOut covers.
        QCOMPARE(topLevel<KickOutWidget>().size(), 1);
        QCOMPARE(m_fakes->admin()->count(QStringLiteral("chickOutPeer")), 0);
    } else if (method == QLatin1String("killprocess") || method == QLatin1String("send_logs")) {
        const QList<QVariantList> sent = siglingCalls(method);
        QCOMPARE(sent.size(), 1);
        // The message goes to this one person: addressee 30 with the peer scope.
        QCOMPARE(sent.first().value(2).toUInt(), 30u);
        QCOMPARE(sent.first().value(3).toInt(), int(Room::ScopePeer));
        const json body = sent.first().value(1).value<json>();
        // The log request carries a type, while ending the client carries an empty object.
        // json::object() is needed for that, since a default json value is null and does not equal
        // {}.
        const json expected = method == QLatin1String("send_logs") ? json{{"type", "request"}}
                                                                    : json::object();
        QCOMPARE(body, expected);
    } else {
        // The whole list is compared, so a second call fails the test just as a wrong argument
        // does.
        QCOMPARE(m_fakes->admin()->calls(method), (QList<QVariantList>{args}));
        // Reached through a queued call, on the service's own thread.
        QVERIFY(m_fakes->admin()->lastCall(method).onOwnThread);
    }
}

// Grants and withdraws the live and recording permissions through the menu. The name has a
// non-ASCII letter and markup characters, and both must arrive in the message unchanged.
void tst_Participants::liveAndRecordToggle()
{
    setUpRoom(PeerInfo::kRoleHost, {peer(30, QStringLiteral("Zoë <b>"))});
    UserItemWidget row;
    row.setPeerInfo(peer(30, QStringLiteral("Zoë <b>")));

    for (bool granted : {true, false}) {
        // A new menu for each pass, because the entries change their text with the state: after
        // "Allow live" the next menu offers "No live".
        std::unique_ptr<QMenu> menu(row.buildMoreMenu());
        actionNamed(menu.get(), granted ? QStringLiteral("Allow live") : QStringLiteral("No live"))
            ->trigger();
        actionNamed(menu.get(), granted ? QStringLiteral("Allow rec") : QStringLiteral("No rec"))
            ->trigger();
        // Earlier messages stay recorded, so the second pass finds two of them and looks at the
        // last.
        const QList<QVariantList> live = siglingCalls(QStringLiteral("LiveUpdate"));
        QCOMPARE(live.last().value(3).toInt(), int(Room::ScopeRoom));
        // The live state goes to the whole room and names the person who may stream. Withdrawing
        // it sends id 0 and an empty name, not the id of the person who loses it.
        const json expectedLive = granted ? json{{"peerId", 30}, {"peerName", "Zoë <b>"}}
                                          : json{{"peerId", 0}, {"peerName", ""}};
        QCOMPARE(live.last().value(1).value<json>(), expectedLive);
        const QList<QVariantList> rec = siglingCalls(QStringLiteral("rec_permission"));
        QCOMPARE(rec.last().value(1).value<json>(), (json{{"ispublic", granted}}));
        // Unlike the live state, the recording permission is addressed to the person concerned.
        QCOMPARE(rec.last().value(2).toUInt(), 30u);
    }
    // One message for each of the two passes, so the recording entry sent no live update of its
    // own.
    QCOMPARE(siglingCalls(QStringLiteral("LiveUpdate")).size(), 2);
}

void tst_Participants::ownRowNeverKickedOrEnded()
{
    setUpRoom(PeerInfo::kRoleCoHost, {});
    UserItemWidget row;
    row.setPeerInfo(m_fakes->room()->getCurrentPeer());
    std::unique_ptr<QMenu> menu(row.buildMoreMenu());
    QVERIFY(!actionNamed(menu.get(), QStringLiteral("Kill process")));
    actionNamed(menu.get(), QStringLiteral("Kick out"))->trigger();
    // The entry is present and can be triggered, but for the own id it opens no dialog.
    QVERIFY(topLevel<KickOutWidget>().isEmpty());

    // Typed directly: the own id is checked again when the action runs.
    QSignalSpy host(&row, &UserItemWidget::sigBecomeHost);
    // The handler takes what to do from the action's type property, so a bare QAction reaches it
    // without the menu, which does not offer these two entries on a co-host's own row.
    for (int type : {int(UserItemWidget::TypeSetHost), int(UserItemWidget::TypeKillProcess)}) {
        QAction action;
        action.setProperty("type", type);
        row.OnParticipantSettingMenu(&action);
    }
    QCOMPARE(host.count(), 0);
    QVERIFY(siglingCalls(QStringLiteral("killprocess")).isEmpty());
}

// The hover bar exists only while the pointer is over the row, and only if the local user is host
// or co-host. Entering creates it, leaving removes it, and a member gets none at all.
void tst_Participants::hoverBarOnlyForManagers()
{
    for (int role : {PeerInfo::kRoleMember, PeerInfo::kRoleCoHost, PeerInfo::kRoleHost}) {
        setUpRoom(role, {});
        UserItemWidget row;
        row.setPeerInfo(peer(30, QStringLiteral("Zoe")));
        QEvent enter(QEvent::Enter);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the result can be checked in the next line.
        QApplication::sendEvent(&row, &enter);
        QCOMPARE(row.hoverBar() != nullptr, role != PeerInfo::kRoleMember);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(!row.hoverBar());
    }
}

void tst_Participants::muteButton()
{
    setUpRoom(PeerInfo::kRoleHost, {});
    UserItemWidget row;
    QSignalSpy speak(&row, &UserItemWidget::sigPeerEnableSpeak);
    QSignalSpy ask(&row, &UserItemWidget::sigRequireMicrophone);

    // A row never reported reads as a live microphone.
    row.setPeerInfo(peer(30, QStringLiteral("Zoe")));
    // The mute button is part of the hover bar, so the pointer has to enter the row before the
    // button is used.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&row, &enter);
    QCOMPARE(row.muteButton()->text(), QStringLiteral("mute"));
    QVERIFY(row.muteButton()->isEnabled());
    row.muteButton()->click();
    // Taking the entry out leaves the spy empty. The check after the second click can then prove
    // that asking for a microphone does not also send a mute.
    QCOMPARE(speak.takeFirst(), (QVariantList{30u, false}));
    // The text changes with the click itself, before any new audio status is set on the row.
    QCOMPARE(row.muteButton()->text(), QStringLiteral("Require enable microphone"));

    row.setAudioStatus(QString(), false);
    row.muteButton()->click();
    // A microphone that is off cannot be switched on from here by this button: the click only asks
    // its owner, through a different signal.
    QCOMPARE(ask.takeFirst(), (QVariantList{30u}));
    QVERIFY(speak.isEmpty());

    // The host's own mute button is grey and does nothing.
    UserItemWidget hostRow;
    hostRow.setPeerInfo(peer(31, QStringLiteral("Hal"), PeerInfo::kRoleHost));
    QApplication::sendEvent(&hostRow, &enter);
    QVERIFY(!hostRow.muteButton()->isEnabled());
}

void tst_Participants::soundLevelPicture_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<QString>("picture");

    const QString plain = QStringLiteral(":/Resources/public/microphone.png");
    const QString step = QStringLiteral(":/Resources/public/microphone_%1.png");
    // Levels of 0 and 1 show the plain picture without a step.
    QTest::newRow("silence") << 0.0f << plain;
    QTest::newRow("1.0") << 1.0f << plain;
    // Above that the level is rounded up to the next ten: 2 gives 10, 11 gives 20 and 37.2 gives
    // 40. An exact ten stays as it is, so 10 gives 10 and 100 gives 100.
    QTest::newRow("2") << 2.0f << step.arg(10);
    QTest::newRow("10") << 10.0f << step.arg(10);
    QTest::newRow("11") << 11.0f << step.arg(20);
    QTest::newRow("37.2") << 37.2f << step.arg(40);
    QTest::newRow("100") << 100.0f << step.arg(100);
}

void tst_Participants::soundLevelPicture()
{
    QFETCH(float, level);
    QFETCH(QString, picture);
    QCOMPARE(UserItemWidget::soundLevelPicture(level), picture);
    // The name alone is not enough; the picture must also load from the resources, or the row
    // would show nothing at that level.
    QVERIFY2(!QPixmap(picture).isNull(), qPrintable(picture));

    // A muted microphone shows no level.
    UserItemWidget row;
    // The picture set here must survive the level set below while the row is muted.
    row.setAudioStatus(QStringLiteral(":/Resources/public/audio_close.png"), false);
    row.setAudioMuted(true);
    row.setSoundLevel(level);
    QCOMPARE(row.audioPicture(), QStringLiteral(":/Resources/public/audio_close.png"));
    row.setAudioMuted(false);
    // The level has to be set again after unmuting, as the earlier one was set while muted. No new
    // audio status is given in between, so the muted flag alone decides whether a level is shown.
    row.setSoundLevel(level);
    QCOMPARE(row.audioPicture(), picture);
}

void tst_Participants::debateRole_data()
{
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("sent");

    // The roles are stored as numbers: 0 for no role, 1 positive, 2 negative and 3 host. Text that
    // is empty, broken or not a JSON object counts as no role and is replaced by a new object.
    QTest::newRow("empty") << "" << "No role" << "Positive" << R"({"debateRole":1})";
    QTest::newRow("not an object") << "[1,2]" << "No role" << "Host" << R"({"debateRole":3})";
    QTest::newRow("not JSON") << "{oops" << "No role" << "Negative" << R"({"debateRole":2})";
    // Keys that belong to others are kept. The texts are compared whole, so the order of keys and
    // the absence of spaces matter: debateRole stands before x although x was there first.
    QTest::newRow("other keys stay") << R"({"x":1})" << "No role" << "Negative"
                                     << R"({"debateRole":2,"x":1})";
    QTest::newRow("current role checked") << R"({"debateRole":2,"x":"y"})" << "Negative"
                                          << "No role" << R"({"debateRole":0,"x":"y"})";
}

void tst_Participants::debateRole()
{
    QFETCH(QString, appData);
    QFETCH(QString, checked);
    QFETCH(QString, choose);
    QFETCH(QString, sent);

    setUpRoom(PeerInfo::kRoleHost, {});
    Room room = m_fakes->room()->getRoom();
    // Only room type 1 adds the submenu of debate roles, so it is set before the menu is built.
    room.roomtype = 1;
    m_fakes->room()->setRoom(room);
    PeerInfo zoe = peer(30, QStringLiteral("Zoe"));
    zoe.appdata = appData;
    UserItemWidget row;
    row.setPeerInfo(zoe);
    std::unique_ptr<QMenu> menu(row.buildMoreMenu());
    for (const QString &name : {"No role", "Positive", "Negative", "Host"}) {
        // Just one of the four entries may be checked. With {"debateRole":2} that is "Negative";
        // with unreadable data it is "No role".
        QCOMPARE(actionNamed(menu.get(), name)->isChecked(), name == checked);
    }
    actionNamed(menu.get(), choose)->trigger();
    m_fakes->flush();
    // The whole application data is sent for person 30, not only the role, so the other keys have
    // to be part of it.
    QCOMPARE(m_fakes->admin()->last(QStringLiteral("setPeerAppData")),
             (QVariantList{30u, sent}));
}

void tst_Participants::rowFollowsRoomCommands()
{
    setUpRoom(PeerInfo::kRoleHost, {});
    UserItemWidget row;
    PeerInfo zoe = peer(30, QStringLiteral("Zoe"));
    zoe.canwords = true;
    row.setPeerInfo(zoe);
    // A host's row next to the member's shows that closing the chat for all passes the host by.
    UserItemWidget hostRow;
    PeerInfo hal = peer(31, QStringLiteral("Hal"), PeerInfo::kRoleHost);
    hal.canwords = true;
    hostRow.setPeerInfo(hal);

    m_fakes->room()->emitOnKernel([](FakeRoomService *s) { emit s->sigCmdAllWords(false); });
    // The signal is emitted on the service's side and reaches the row through the event loop,
    // hence the waiting form of the check.
    QTRY_VERIFY(!row.peer().canwords);
    QVERIFY(hostRow.peer().canwords);
    // Built after the signal, because the entry depends on the permission the row holds at that
    // moment.
    std::unique_ptr<QMenu> menu(row.buildMoreMenu());
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Can chat")));

    // A renamed co-host: the row shows the new name with its mark.
    PeerInfo renamed = peer(30, QStringLiteral("Zoe B"), PeerInfo::kRoleCoHost);
    // The record is captured by value, so the lambda has its own copy whenever it runs. The row
    // takes the update because the id, 30, is the same.
    m_fakes->room()->emitOnKernel([renamed](FakeRoomService *s) { emit s->sigPeerUpdate(renamed); });
    QTRY_COMPARE(row.nameLabel()->text(), QStringLiteral("Zoe B(co-host)"));
    // Names are chosen by users. As plain text, a name such as <b>x</b> is shown letter by letter
    // and not drawn as markup.
    QCOMPARE(row.nameLabel()->textFormat(), Qt::PlainText);
}

void tst_Participants::longNameGivesWayToTheRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("mark");
    // An int column takes only an int, so enum values are converted before they are put into the
    // table.
    QTest::newRow("host") << int(PeerInfo::kRoleHost) << "(hostess)";
    QTest::newRow("co-host") << int(PeerInfo::kRoleCoHost) << "(co-host)";
    QTest::newRow("member") << int(PeerInfo::kRoleMember) << "";
}

void tst_Participants::longNameGivesWayToTheRole()
{
    QFETCH(int, role);
    QFETCH(QString, mark);
    const QString longName = QStringLiteral("Maximilian Alexander Featherstonehaugh-Wolfe");
    // Both people have the same role and so the same mark; only the length of the name differs.
    setUpRoom(PeerInfo::kRoleMember,
              {peer(1, longName, role), peer(2, QStringLiteral("Bo"), role)});
    auto list = openList();
    // The cut depends on the width of the label, which is settled only when the panel has been
    // laid out and shown.
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));

    // Cut at the end of the name with an ellipsis, the role's mark whole, all
    // inside the row.
    QLabel *label = list->rowOf(1)->nameLabel();
    const QString shown = label->text();
    QVERIFY2(shown.endsWith(QChar(0x2026) + mark), qPrintable(shown));
    // Taking off the mark and one more character for the ellipsis must leave the beginning of the
    // name. For "(co-host)" that is 9 plus 1 characters.
    QVERIFY(longName.startsWith(shown.left(shown.size() - mark.size() - 1)));
    // Measured with the label's own font, so the check also holds under another font or scale.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(shown) <= label->contentsRect().width());
    // The tooltip gives the name in full where it was cut; a name that fits gets none.
    QCOMPARE(label->toolTip(), longName + mark);
    // A name that fits is left as it is.
    QCOMPARE(list->rowOf(2)->nameLabel()->text(), QStringLiteral("Bo") + mark);
    QVERIFY(list->rowOf(2)->nameLabel()->toolTip().isEmpty());
}

void tst_Participants::roomWideChatReachesMembersOnly_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("allWords");
    // The chat entry the menu must offer afterwards: "No chat" while the person may chat and "Can
    // chat" while not. It is empty for the host, whose row has no chat entry.
    QTest::addColumn<QString>("entry");

    const int member = PeerInfo::kRoleMember;
    const int coHost = PeerInfo::kRoleCoHost;
    QTest::newRow("member, chat closed for all") << member << true << false << "Can chat";
    QTest::newRow("member, chat opened for all") << member << false << true << "No chat";
    QTest::newRow("co-host keeps chat when it closes for all")
        << coHost << true << false << "No chat";
    QTest::newRow("co-host without chat stays without") << coHost << false << true << "Can chat";
    QTest::newRow("host keeps chat") << int(PeerInfo::kRoleHost) << true << false << QString();
}

// The server switches chat for all members, never for hosts and co-hosts: the
// row's menu offers what a click would really change.
void tst_Participants::roomWideChatReachesMembersOnly()
{
    QFETCH(int, role);
    QFETCH(bool, before);
    QFETCH(bool, allWords);
    QFETCH(QString, entry);

    setUpRoom(PeerInfo::kRoleHost, {});
    UserItemWidget row;
    PeerInfo zoe = peer(30, QStringLiteral("Zoe"), role);
    zoe.canwords = before;
    row.setPeerInfo(zoe);
    m_fakes->room()->emitOnKernel(
        [allWords](FakeRoomService *s) { emit s->sigCmdAllWords(allWords); });
    // Uses flush and not a waiting check, because for hosts and co-hosts the correct result is no
    // change, and there would be nothing to wait for.
    m_fakes->flush();
    const bool changes = role == PeerInfo::kRoleMember;
    // For example, a co-host without chat stays without it when chat is opened for all, so the
    // menu still offers "Can chat".
    QCOMPARE(row.peer().canwords, changes ? allWords : before);
    std::unique_ptr<QMenu> menu(row.buildMoreMenu());
    if (!entry.isEmpty()) {
        QVERIFY(actionNamed(menu.get(), entry));
    }
}

// --- the list ---

void tst_Participants::titleCountFollowsJoinsAndLeaves()
{
    setUpRoom(PeerInfo::kRoleMember, {peer(1, QStringLiteral("Ann")), peer(2, QStringLiteral("Bob"))});
    auto list = openList();
    // The count includes the local user: Ann, Bob and the own row make 3.
    QCOMPARE(list->titleLabel()->text(), QStringLiteral("participantManagement(3)"));
    QCOMPARE(list->order().first(), kSelf);

    const PeerInfo cid = peer(3, QStringLiteral("Cid"));
    // The record is stored before the signal is sent, so the service already knows the newcomer if
    // a handler asks it. The leave below keeps the same order: removed first, then announced.
    m_fakes->room()->setPeer(cid);
    m_fakes->room()->emitOnKernel([cid](FakeRoomService *s) { emit s->sigPeerJoin(cid); });
    QTRY_COMPARE(list->titleLabel()->text(), QStringLiteral("participantManagement(4)"));
    // Cid has the same class as Ann and Bob and joined after them, so the new row goes to the end.
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 1, 2, 3}));
    QCOMPARE(list->rowOf(3)->nameLabel()->text(), QStringLiteral("Cid"));

    const PeerInfo ann = peer(1, QStringLiteral("Ann"));
    m_fakes->room()->removePeer(1);
    m_fakes->room()->emitOnKernel([ann](FakeRoomService *s) { emit s->sigPeerLeave(ann); });
    QTRY_COMPARE(list->titleLabel()->text(), QStringLiteral("participantManagement(3)"));
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 2, 3}));

    // A leave of somebody unknown changes nothing.
    const PeerInfo ghost = peer(99, QStringLiteral("Ghost"));
    m_fakes->room()->emitOnKernel([ghost](FakeRoomService *s) { emit s->sigPeerLeave(ghost); });
    // Nothing visible marks the end of this step, so the signal is flushed through before the list
    // is checked.
    m_fakes->flush();
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 2, 3}));
}

void tst_Participants::streamStatusReachesOnlyTheOwner()
{
    // The ids are chosen to overlap: 1 and 2 are parts of 12, and 12 is the beginning of 123.
    // Matching by a part of the stream name would therefore light up a wrong row.
    setUpRoom(PeerInfo::kRoleMember, {peer(1, QStringLiteral("A")), peer(2, QStringLiteral("B")),
                                      peer(12, QStringLiteral("L")), peer(123, QStringLiteral("M"))});
    auto list = openList();
    const QString off = QStringLiteral(":/Resources/public/audio_close.png");
    const QString on = QStringLiteral(":/Resources/public/audio.png");

    list->OnAudioStreamStatusChange(QStringLiteral("s-windows-audio-12"), true);
    QCOMPARE(list->rowOf(12)->audioPicture(), on);
    for (uint32_t other : {1u, 2u, 123u}) {
        QCOMPARE(list->rowOf(other)->audioPicture(), off);
    }
    // The item keeps the status too, beside the row's picture. For a person without any report the
    // value stays invalid, which is not the same as a stored false.
    QCOMPARE(list->itemOf(12)->data(0, TreeWidgetItemEx::kRoleMicrophone).toBool(), true);
    QVERIFY(!list->itemOf(1)->data(0, TreeWidgetItemEx::kRoleMicrophone).isValid());

    // The share stream of owner 12 carries 1012; it is not 12's camera.
    list->OnVideoStreamStatusChange(QStringLiteral("s-windows-video-123"), true);
    // Stream 123 belongs to person 123 alone; the camera of person 12, whose id is the beginning
    // of that number, stays closed.
    QCOMPARE(list->rowOf(123)->cameraPicture(), QStringLiteral(":/Resources/public/camera.png"));
    QCOMPARE(list->rowOf(12)->cameraPicture(), QStringLiteral(":/Resources/public/camera_close.png"));

    // A stream without an owner in the list changes nothing.
    list->OnAudioStreamStatusChange(QStringLiteral("s-windows-audio-4"), true);
    QCOMPARE(list->rowOf(1)->audioPicture(), off);
}

void tst_Participants::shareStatusMarksTheSharer()
{
    setUpRoom(PeerInfo::kRoleMember, {peer(1, QStringLiteral("Ann"), PeerInfo::kRoleHost),
                                      peer(2, QStringLiteral("Bob"))});
    auto list = openList();
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 1, 2}));

    // The status update carries only a flag and no id. Who is sharing comes from the share
    // service, so the sharer is set there first.
    m_fakes->share()->setSharingPeer(peer(2, QStringLiteral("Bob")));
    // Nobody else may share now: Bob shares.
    list->OnShareStatusUpdate(false);
    QCOMPARE(list->rowOf(2)->sharePicture(), QStringLiteral(":/Resources/public/share_screen_status.png"));
    QVERIFY(list->rowOf(1)->sharePicture().isEmpty());
    // Bob moves ahead of Ann, the host, because sharing outranks the role; the own row stays
    // first.
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 2, 1}));

    // The share service still names Bob here. The flag alone clears his mark and puts the host in
    // front again.
    list->OnShareStatusUpdate(true);
    QVERIFY(list->rowOf(2)->sharePicture().isEmpty());
    QCOMPARE(list->order(), (QList<uint32_t>{kSelf, 1, 2}));
}

void tst_Participants::ownRoleShowsTheBottomButtons()
{
    setUpRoom(PeerInfo::kRoleCoHost, {});
    auto list = openList();
    list->show();
    // Built while a co-host: hidden until the own record is updated.
    QVERIFY(list->allCanSpeakButton()->isHidden());
    QVERIFY(!list->settingsButton()->isHidden());

    // Each turn changes the role. It ends with co-host, the role the panel was built with, and now
    // the buttons must show, as the update has arrived.
    for (int role : {PeerInfo::kRoleHost, PeerInfo::kRoleMember, PeerInfo::kRoleCoHost}) {
        const PeerInfo self = peer(kSelf, QStringLiteral("Me"), role);
        // The new record is both stored and announced, so it makes no difference whether the panel
        // reads the signal or the service.
        m_fakes->room()->setPeer(self);
        m_fakes->room()->emitOnKernel([self](FakeRoomService *s) { emit s->sigPeerUpdate(self); });
        m_fakes->flush();
        // isHidden tells whether the button itself was hidden, whatever the state of its parents.
        QCOMPARE(list->allCanSpeakButton()->isHidden(), role == PeerInfo::kRoleMember);
        QCOMPARE(list->allCanWordsButton()->isHidden(), role == PeerInfo::kRoleMember);
        // The stored role has to follow as well, since the sorting of the rows uses it.
        QCOMPARE(list->itemOf(kSelf)->data(0, TreeWidgetItemEx::kRoleRole).toInt(), role);
    }
}

void tst_Participants::floatModeAndDragging()
{
    setUpRoom(PeerInfo::kRoleMember, {});
    auto list = openList();
    list->show();
    // Docked, the panel offers its menu and no close button; floating, it is the other way round.
    QVERIFY(!list->menuButton()->isHidden());
    QVERIFY(list->closeButton()->isHidden());

    // Docked: a drag moves nothing.
    const QPoint start = list->pos();
    // A drag by 40 to the right and 30 down, which would shift the panel if it were movable while
    // docked.
    QTest::mousePress(list.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(list.get(), QPoint(45, 35));
    QTest::mouseRelease(list.get(), Qt::LeftButton, {}, QPoint(45, 35));
    QCOMPARE(list->pos(), start);

    // The mode is changed while the panel is hidden, and it is shown again afterwards with its new
    // buttons and position.
    list->hide();
    list->setFloatMode(true);
    list->show();
    QVERIFY(list->menuButton()->isHidden());
    QVERIFY(!list->closeButton()->isHidden());
    QCOMPARE(list->pos(), QPoint(list->width() / 2, list->height() / 2));
    // Floating, the panel simply hides itself.
    list->closeButton()->click();
    QVERIFY(list->isHidden());

    // The window menu closes a docked panel through the meeting window.
    QSignalSpy closed(list.get(), &ParticipantWidget::sigWidgetClose);
    std::unique_ptr<QMenu> menu(list->buildWindowMenu());
    actionNamed(menu.get(), QStringLiteral("Close Window"))->trigger();
    QCOMPARE(closed.count(), 1);
}

// --- the room-wide menu ---

void tst_Participants::settingsMenuByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("expected");

    // The room-wide entries, offered only to host and co-host. The first two texts belong to the
    // room as setUpRoom leaves it: open, and without a followed layout.
    const QStringList room{"Lock Meeting", "Layout follow", "Lift all sounds", "Lift all bans",
                           "Lift all hides no camera", "Lift screen share"};
    // Nobody is offered the role they already have: a member sees both "Become" entries, a co-host
    // only "Become host" and the host only "Become co-host".
    QTest::newRow("member") << int(PeerInfo::kRoleMember)
                            << QStringList{"Rename", "Become host", "Become co-host"};
    QTest::newRow("co-host") << int(PeerInfo::kRoleCoHost)
                             << (QStringList{"Rename", "Become host"} + room);
    QTest::newRow("host") << int(PeerInfo::kRoleHost)
                          << (QStringList{"Rename", "Become co-host"} + room);
}

void tst_Participants::settingsMenuByRole()
{
    QFETCH(int, role);
    QFETCH(QStringList, expected);
    setUpRoom(role, {});
    auto list = openList();
    std::unique_ptr<QMenu> menu(list->buildSettingsMenu());
    QCOMPARE(actionTexts(menu.get()), expected);

    // The lock and follow texts follow the room.
    if (role != PeerInfo::kRoleMember) {
        Room room = m_fakes->room()->getRoom();
        room.canjoin = false;
        room.roomlayoutfollow = true;
        m_fakes->room()->setRoom(room);
        // A second menu is needed, because the texts are chosen when the menu is built.
        std::unique_ptr<QMenu> again(list->buildSettingsMenu());
        QVERIFY(actionNamed(again.get(), QStringLiteral("Unlock Meeting")));
        QVERIFY(actionNamed(again.get(), QStringLiteral("Lift layout follow")));
    }
}

void tst_Participants::lockAsksFirst_data()
{
    QTest::addColumn<bool>("canJoin");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    // The flag sent is whether people may join, so locking sends false and unlocking sends true.
    QTest::addColumn<QVariantList>("sent"); // empty: nothing

    // The space at the end of this title is part of the text compared; the title for unlocking has
    // none.
    QTest::newRow("lock, accepted") << true << 1 << "Lock Meeting " << QVariantList{false};
    QTest::newRow("lock, refused") << true << 0 << "Lock Meeting " << QVariantList{};
    QTest::newRow("unlock, accepted") << false << 1 << "Unlock Meeting" << QVariantList{true};
}

void tst_Participants::lockAsksFirst()
{
    QFETCH(bool, canJoin);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QVariantList, sent);

    setUpRoom(PeerInfo::kRoleHost, {});
    Room room = m_fakes->room()->getRoom();
    room.canjoin = canJoin;
    m_fakes->room()->setRoom(room);
    // The answer must stand before the trigger, because the question is asked and answered while
    // the action runs.
    m_answer = answer;
    auto list = openList();
    std::unique_ptr<QMenu> menu(list->buildSettingsMenu());
    // Picked by position, since the text is "Lock Meeting" or "Unlock Meeting" depending on the
    // row. For a host, 0 is "Rename", 1 is "Become co-host" and 2 is the lock; a new entry above
    // it would shift this index.
    menu->actions().at(2)->trigger();
    m_fakes->flush();
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().first, title);
    const QList<QVariantList> calls = m_fakes->admin()->calls(QStringLiteral("setRoomJoinAble"));
    // An empty sent column stands for no call at all, not for a call without arguments.
    QCOMPARE(calls, sent.isEmpty() ? QList<QVariantList>{} : QList<QVariantList>{sent});
}

void tst_Participants::roomWideSends()
{
    setUpRoom(PeerInfo::kRoleHost, {peer(1, QStringLiteral("A")), peer(2, QStringLiteral("B")),
                                    peer(3, QStringLiteral("C")), peer(4, QStringLiteral("D"))});
    auto list = openList();
    QSignalSpy lifted(list.get(), &ParticipantWidget::sigLiftScreenShare);
    // One menu serves the whole test. "Lift screen share" finds a sharer who was set after the
    // menu was built, so it looks the person up when it is triggered.
    std::unique_ptr<QMenu> menu(list->buildSettingsMenu());

    actionNamed(menu.get(), QStringLiteral("Lift all hides no camera"))->trigger();
    QList<uint32_t> addressees;
    // The message is sent to each person separately, the local user included.
    for (const QVariantList &call : siglingCalls(QStringLiteral("LiftHideNoCamara"))) {
        addressees << call.value(2).toUInt();
        QCOMPARE(call.value(3).toInt(), int(Room::ScopePeer));
    }
    QCOMPARE(addressees, (QList<uint32_t>{1, 2, 3, 4, kSelf}));

    // Nobody shares: nothing to address, the share is still ended here.
    actionNamed(menu.get(), QStringLiteral("Lift screen share"))->trigger();
    QVERIFY(siglingCalls(QStringLiteral("LiftScreenShare")).isEmpty());
    QCOMPARE(lifted.count(), 1);
    m_fakes->share()->setSharingPeer(peer(3, QStringLiteral("C")));
    actionNamed(menu.get(), QStringLiteral("Lift screen share"))->trigger();
    const QList<QVariantList> share = siglingCalls(QStringLiteral("LiftScreenShare"));
    QCOMPARE(share.size(), 1);
    // Only the sharer, 3, is addressed. The local signal is sent with and without a sharer, so its
    // count goes from 1 to 2.
    QCOMPARE(share.first().value(2).toUInt(), 3u);
    QCOMPARE(lifted.count(), 2);

    actionNamed(menu.get(), QStringLiteral("Layout follow"))->trigger();
    actionNamed(menu.get(), QStringLiteral("Lift all sounds"))->trigger();
    actionNamed(menu.get(), QStringLiteral("Lift all bans"))->trigger();
    m_fakes->flush();
    // Each of the three entries makes exactly one call with true.
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setRoomLayoutFollow")),
             (QList<QVariantList>{{true}}));
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setAllAudio")), (QList<QVariantList>{{true}}));
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setAllWords")), (QList<QVariantList>{{true}}));
}

void tst_Participants::bottomButtonsOnlyForbid()
{
    for (int role : {PeerInfo::kRoleMember, PeerInfo::kRoleHost}) {
        // init runs once before the whole function, not before each turn, so the fakes are reset
        // here to start the second role with no recorded calls.
        m_fakes->resetFakes();
        setUpRoom(role, {});
        auto list = openList();
        // click() works on a hidden button too. For a member the handler itself must hold the call
        // back, not just the button's visibility.
        list->allCanSpeakButton()->click();
        list->allCanWordsButton()->click();
        m_fakes->flush();
        // These buttons send only false, while the "Lift all" entries of the settings menu send
        // true for the same two methods.
        const QList<QVariantList> expected = role == PeerInfo::kRoleMember
                                                 ? QList<QVariantList>{}
                                                 : QList<QVariantList>{{false}};
        QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setAllAudio")), expected);
        QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setAllWords")), expected);
    }
}

// --- dialogs ---

void tst_Participants::renameDialog()
{
    setUpRoom(PeerInfo::kRoleHost, {});
    // The same dialog serves two paths: the own id goes to the room service as a change of display
    // name, any other id to the admin service together with that id.
    for (uint32_t target : {kSelf, 30u}) {
        auto *dialog = new ParticipanSettingWidget(ParticipanSettingWidget::Rename);
        dialog->setPeerId(target);
        dialog->setUserName(QStringLiteral("Old"));
        dialog->show();
        // Setting the text is no edit.
        QVERIFY(!dialog->confirmButton()->isEnabled());
        dialog->input()->clear();
        // Key events act like a user's typing and make the line edit report an edit, which setting
        // the text from code does not. The spaces around the name are deliberate.
        QTest::keyClicks(dialog->input(), QStringLiteral(" New "));
        QVERIFY(dialog->confirmButton()->isEnabled());
        // The pointer becomes null when the dialog is destroyed, so it can be checked without
        // touching freed memory.
        QPointer<ParticipanSettingWidget> alive(dialog);
        QCOMPARE(dialog->confirmButton()->shortcut(), QKeySequence(Qt::Key_Return));
        dialog->confirmButton()->click();
        // The dialog deletes itself after confirming, but only by a deferred event, which is
        // delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }
    m_fakes->flush();
    // The name arrives with its spaces, as typed. One call in each service shows that neither
    // target took both paths.
    QCOMPARE(m_fakes->room()->calls(QStringLiteral("changeDisplayName")),
             (QList<QVariantList>{{QStringLiteral(" New ")}}));
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setPeerName")),
             (QList<QVariantList>{{30u, QStringLiteral(" New ")}}));
}

// Standing free (the meeting window is hidden during a share), the panel is
// the window the dialog opens over.
void tst_Participants::renameDialogOverAFloatingPanel()
{
    setUpRoom(PeerInfo::kRoleMember, {});
    auto list = openList();
    list->setFloatMode(true);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    const QPoint at(300, 50);
    list->move(at);
    // The window system may carry out a move later, so the position is awaited before the centres
    // are compared.
    QTRY_COMPARE(list->pos(), at);

    std::unique_ptr<QMenu> menu(list->buildSettingsMenu());
    actionNamed(menu.get(), QStringLiteral("Rename"))->trigger();
    const QList<ParticipanSettingWidget *> dialogs = topLevel<ParticipanSettingWidget>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first()->peerId(), kSelf);
    const QPoint offset
        = dialogs.first()->frameGeometry().center() - list->frameGeometry().center();
    // Two pixels are allowed in all, because the centre of an odd width or height is rounded.
    QVERIFY2(
        offset.manhattanLength() <= 2,
        qPrintable(
            QStringLiteral("off the panel's centre by %1, %2").arg(offset.x()).arg(offset.y())));
}

void tst_Participants::settingDialogsStandAboveTheirWindow_data()
{
    QTest::addColumn<bool>("floating");
    QTest::addColumn<int>("ownRole");
    QTest::addColumn<bool>("fromRow"); // the row's menu, else the room-wide one
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("mode");

    const int host = PeerInfo::kRoleHost;
    const int member = PeerInfo::kRoleMember;
    const int rename = ParticipanSettingWidget::Rename;
    QTest::newRow("floating, rename of another") << true << host << true << "Rename" << rename;
    QTest::newRow("floating, own rename") << true << member << false << "Rename" << rename;
    // The code dialogs are opened by a member, since only a member is offered both "Become"
    // entries.
    QTest::newRow("floating, host code")
        << true << member << false << "Become host" << int(ParticipanSettingWidget::BecomeHost);
    QTest::newRow("floating, co-host code") << true << member << false << "Become co-host"
                                            << int(ParticipanSettingWidget::BecomeCoHost);
    QTest::newRow("docked, rename of another") << false << host << true << "Rename" << rename;
    QTest::newRow("docked, host code")
        << false << member << false << "Become host" << int(ParticipanSettingWidget::BecomeHost);
}

// Floating for a share, the panel stays on top of other windows: a dialog it
// opens must stand above it, or its buttons are out of reach behind the panel.
void tst_Participants::settingDialogsStandAboveTheirWindow()
{
    QFETCH(bool, floating);
    QFETCH(int, ownRole);
    QFETCH(bool, fromRow);
    QFETCH(QString, item);
    QFETCH(int, mode);

    setUpRoom(ownRole, {peer(30, QStringLiteral("Zoe"))});
    // Stands for the meeting window, whose right panel holds the list.
    QWidget meeting;
    auto *layout = new QVBoxLayout(&meeting);
    auto list = openList();
    // Adding the panel to the layout makes meeting its parent although the unique_ptr owns it.
    // This is sound because list is declared after meeting and so destroyed first, which takes it
    // out of its parent before the parent deletes its children.
    layout->addWidget(list.get());
    QWidget *over = &meeting;
    if (floating) {
        // As the meeting window lets it float while it is hidden for a share.
        list->setParent(nullptr);
        list->setFloatMode(true);
        // From here on, over is the window that the dialog has to stand above: the panel itself
        // when it floats, else the meeting window.
        over = list.get();
    }
    over->show();
    QVERIFY(QTest::qWaitForWindowExposed(over));
    // Checks the starting point: only the floating panel stays on top of other windows.
    QCOMPARE(over->windowFlags().testFlag(Qt::WindowStaysOnTopHint), floating);

    std::unique_ptr<QMenu> menu(fromRow ? list->rowOf(30)->buildMoreMenu()
                                        : list->buildSettingsMenu());
    QAction *action = actionNamed(menu.get(), item);
    QVERIFY(action);
    action->trigger();

    const QList<ParticipanSettingWidget *> dialogs = topLevel<ParticipanSettingWidget>();
    QCOMPARE(dialogs.size(), 1);
    ParticipanSettingWidget *dialog = dialogs.first();
    QCOMPARE(dialog->mode(), mode);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    // It goes with the meeting, not with the panel that a share's end docks again.
    QVERIFY(!dialog->parentWidget());
    // The native window exists only once the dialog has been created on screen; without it there
    // would be no transient parent to compare.
    QVERIFY(dialog->windowHandle());
    // The transient parent keeps the dialog above that window without making it a child, so the
    // dialog is not deleted along with the panel.
    QCOMPARE(dialog->windowHandle()->transientParent(), over->windowHandle());
    // A dialog without this flag would fall behind a panel that has it. Over the docked panel the
    // flag must be absent, or the dialog would cover other programs as well.
    QCOMPARE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint), floating);
    // Activation comes from the window system some time after show(), so it is awaited.
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
}

void tst_Participants::authorisationDialog_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("ownRole");
    QTest::addColumn<QString>("method"); // empty: nothing sent

    // A code is sent only for a role the user does not have yet. A co-host may enter the host code
    // and the host the co-host code; in the other two rows the dialog answers by itself.
    QTest::newRow("host code by a co-host") << 1 << int(PeerInfo::kRoleCoHost) << "auth";
    QTest::newRow("host code by the host") << 1 << int(PeerInfo::kRoleHost) << "";
    QTest::newRow("co-host code by the host") << 2 << int(PeerInfo::kRoleHost) << "authUnion";
    QTest::newRow("co-host code by a co-host") << 2 << int(PeerInfo::kRoleCoHost) << "";
}

void tst_Participants::authorisationDialog()
{
    QFETCH(int, mode);
    QFETCH(int, ownRole);
    QFETCH(QString, method);

    setUpRoom(ownRole, {});
    // The dialog deletes itself after a successful authorisation, so it is held by a guarded
    // pointer. If nothing is sent it stays open, and cleanup closes it.
    QPointer<ParticipanSettingWidget> dialog = new ParticipanSettingWidget(mode);
    dialog->show();
    QTest::keyClicks(dialog->input(), QStringLiteral("4711"));
    dialog->confirmButton()->click();
    m_fakes->flush();
    if (method.isEmpty()) {
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("You are already an administrator"));
        QVERIFY(m_fakes->admin()->calls(QStringLiteral("auth")).isEmpty());
        QVERIFY(m_fakes->admin()->calls(QStringLiteral("authUnion")).isEmpty());
        return;
    }
    QCOMPARE(m_fakes->admin()->calls(method), (QList<QVariantList>{{QStringLiteral("4711")}}));
    QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Please wait while authorizing..."));
    // The button is locked while the answer is awaited, so the same code cannot be sent twice.
    QVERIFY(!dialog->confirmButton()->isEnabled());

    // A refused code: red text, the user may edit and retry.
    m_fakes->admin()->emitOnKernel([](FakeAdminService *s) { emit s->sigAuthRet(1); });
    // A result other than 0, here 1, is a refusal: the dialog stays open and says so.
    QTRY_COMPARE(dialog->statusLabel()->text(),
                 QStringLiteral("Authorization failed,please try again"));
    QTest::keyClicks(dialog->input(), QStringLiteral("2"));
    // A new edit is what unlocks the button again after a refusal.
    QVERIFY(dialog->confirmButton()->isEnabled());

    // Result 0 means accepted. The signal is processed first, so that the dialog closes; its
    // deferred deletion is delivered next, and the last check waits in case the signal comes late.
    m_fakes->admin()->emitOnKernel([](FakeAdminService *s) { emit s->sigAuthRet(0); });
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!dialog);
}

void tst_Participants::kickOut_data()
{
    QTest::addColumn<bool>("black");
    QTest::newRow("remove only") << false;
    QTest::newRow("remove and block") << true;
}

void tst_Participants::kickOut()
{
    QFETCH(bool, black);
    // The name contains %1 to show that it goes into the prompt unchanged and is not taken for a
    // placeholder. No room is set up, as the dialog needs only the record it is given.
    QPointer<KickOutWidget> dialog = new KickOutWidget(peer(30, QStringLiteral("Zoe %1")));
    dialog->show();
    QCOMPARE(dialog->promptLabel()->text(), QStringLiteral("Confirm kickZoe %1?"));
    dialog->blackListBox()->setChecked(black);
    dialog->confirmButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Confirming also closes and destroys the dialog, so the guarded pointer is null and can be
    // used again below.
    QVERIFY(!dialog);
    m_fakes->flush();
    // One call with the id and the state of the box: false only removes the person, true also
    // blocks them.
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("chickOutPeer")),
             (QList<QVariantList>{{30u, black}}));

    // Cancel removes nobody.
    m_fakes->admin()->clearCalls();
    dialog = new KickOutWidget(peer(30, QStringLiteral("Zoe")));
    dialog->show();
    dialog->cancelButton()->click();
    m_fakes->flush();
    QVERIFY(m_fakes->admin()->calls(QStringLiteral("chickOutPeer")).isEmpty());
}

// --- look ---

void tst_Participants::screenshots_data()
{
    QTest::addColumn<int>("language");
    // The row names "en" and "zh" also become the endings of the screenshot names.
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish);
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese);
}

void tst_Participants::screenshots()
{
    QFETCH(int, language);
    QTranslator translator;
    QVERIFY(translator.load(language == QUserConfig::kLanguageEnglish
                                ? QStringLiteral(":/talmire_en.qm")
                                : QStringLiteral(":/talmire_zh.qm")));
    // Installed before any widget is built, so that the texts the widgets set while being built
    // are translated already.
    QCoreApplication::installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The style sheet applies to the whole application and is in place before the widgets, since
    // it affects their sizes as well as their colours.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    setUpRoom(PeerInfo::kRoleHost, {peer(1, QStringLiteral("Ann Lee"), PeerInfo::kRoleCoHost),
                                    peer(2, QStringLiteral("Bob <b>Marley</b>")),
                                    peer(3, QStringLiteral("陈小明"))});
    auto list = openList();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    // Gives the rows different states for the picture: 1 has microphone and camera, the own row
    // (7) only the microphone, 2 the camera and the share, and 3 nothing.
    list->OnAudioStreamStatusChange(QStringLiteral("s-windows-audio-1"), true);
    list->OnVideoStreamStatusChange(QStringLiteral("s-windows-video-1"), true);
    list->OnAudioStreamStatusChange(QStringLiteral("s-windows-audio-7"), true);
    list->OnVideoStreamStatusChange(QStringLiteral("s-windows-video-2"), true);
    m_fakes->share()->setSharingPeer(peer(2, QStringLiteral("Bob")));
    list->OnShareStatusUpdate(false);
    list->rowOf(1)->setSoundLevel(55.0f);
    QEvent enter(QEvent::Enter);
    // Opens the hover bar on the row of person 3, so that it is part of the picture.
    QApplication::sendEvent(list->rowOf(3), &enter);
    const QString suffix = QLatin1String(QTest::currentDataTag());
    QVERIFY(list->rowOf(3)->hoverBar());
    // Every row fits the panel: the name is not cut by the status pictures.
    for (uint32_t id : list->order()) {
        UserItemWidget *row = list->rowOf(id);
        // The audio label must end inside the row; a name that pushed the pictures out to the
        // right would fail here.
        QVERIFY(row->audioLabel()->geometry().right() <= row->width());
    }
    saveScreenshot(list.get(), QStringLiteral("participants_list_") + suffix);

    std::unique_ptr<QMenu> menu(list->buildSettingsMenu());
    // show() returns at once, while exec() would wait for a choice and block the test.
    menu->show();
    // The room-wide entries read whole in the menu's fixed width.
    QVERIFY(QFontInfo(menu->font()).pixelSize() >= 9);
    // The size hint is the width the entries need. If it exceeded the real width, some text would
    // be cut off.
    QVERIFY2(menu->sizeHint().width() <= menu->width(),
             qPrintable(QString::number(menu->sizeHint().width())));
    for (QAction *action : menu->actions()) {
        // A text that was shortened to fit would end in an ellipsis.
        QVERIFY2(!action->text().endsWith(QChar(0x2026)), qPrintable(action->text()));
    }
    saveScreenshot(menu.get(), QStringLiteral("participants_settings_menu_") + suffix);
    menu->hide();
    std::unique_ptr<QMenu> rowMenu(list->rowOf(2)->buildMoreMenu());
    rowMenu->show();
    saveScreenshot(rowMenu.get(), QStringLiteral("participants_row_menu_") + suffix);
    rowMenu->hide();

    // Neither this dialog nor the next one is deleted here; cleanup closes both.
    auto *kick = new KickOutWidget(peer(2, QStringLiteral("Bob")));
    kick->show();
    saveScreenshot(kick, QStringLiteral("participants_kickout_") + suffix);
    auto *code = new ParticipanSettingWidget(ParticipanSettingWidget::BecomeHost);
    // The texts are looked up in the ParticipantWidget context, because a translation is found
    // only under the context it was recorded for.
    code->setTexts(QCoreApplication::translate("ParticipantWidget", "authority management"),
                   QCoreApplication::translate("ParticipantWidget", "Enter authorization code"));
    code->show();
    QTest::keyClicks(code->input(), QStringLiteral("1234"));
    saveScreenshot(code, QStringLiteral("participants_authorisation_") + suffix);

    // Translator and style sheet belong to the application and would outlast this row. The other
    // tests compare untranslated texts such as "mute", so both are taken back.
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
}

// Creates the QApplication that widgets need and runs the test slots. The moc file is included
// below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_Participants)

#include "tst_participants.moc"
