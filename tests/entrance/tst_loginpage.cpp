// The login page against the shared fake services: quick join (cleaning,
// refusal, success and what it stores, the password prompt, results of other
// joins), start links, entry types, language, the account tab and the
// recent-meetings box.
#include "devserverfixture.h"
#include "entrance/comboboxitem.h"
#include "entrance/comboboxlist.h"
#include "entrance/customcombobox.h"
#include "entrance/entrancerules.h"
#include "entrance/roompasswordprop.h"
#include "entrance/subloginwidget.h"
#include "entrancetestutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The tests seed these keys through makePage and read them back with EntranceFixture::stored. They
// are spelled out here, so a key renamed in the program shows up as a failing test.
const QString kLastRoom = QStringLiteral("/sUserRecords/LastRoomID");
const QString kLastName = QStringLiteral("/sUserRecords/LastJoggerName");
// Ids and names are two parallel lists matched by index. The name list may be the shorter one;
// historyPopup covers that case.
const QString kHistoryIds = QStringLiteral("/sUserRecords/HistoryRoomID");
const QString kHistoryNames = QStringLiteral("/sUserRecords/HistoryRoomName");
const QString kUserId = QStringLiteral("/sUserRecords/kUserId");
const QString kUserName = QStringLiteral("/sUserRecords/kUserName");
// True means the device starts closed, the same sense as the page's mute boxes: an unticked
// checkBoxMuteMic is stored as false under kCloseMic.
const QString kCloseCamera = QStringLiteral("/sUserRecords/kCloseCameraDefault");
const QString kCloseMic = QStringLiteral("/sUserRecords/kCloseMicrophoneDefault");
const QString kEntryType = QStringLiteral("/sSystemSet/EntryType");

// Sets only the number and the name. All other fields, the two device flags among them, keep the
// defaults of Room.
Room makeRoom(const QString &number, const QString &name)
{
    Room room;
    room.roomnum = number;
    room.roomname = name;
    return room;
}

// What happens after the password prompt for a first room is open. Each value selects one branch
// of the switch in stalePromptNeverStrandsAJoin.
enum class StaleCase {
    SecondQuickJoin,
    ClosedWhileJoining,
    ClosedWhileJoiningRefused,
    QuickJoinWhilePromptJoins,
};

} // namespace

// Lets the enum travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope and before the first use, so it sits between the namespace and the class.
Q_DECLARE_METATYPE(StaleCase)

class tst_LoginPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots: this one once at the start, cleanup after every test
    // function and data row, and a slot ending in _data to fill the table for the test of the same
    // name.
    void initTestCase();
    void cleanup();

    void quickJoinCleaning_data();
    void quickJoinCleaning();
    void checkBoxesStartTicked();
    void successKeepsEntriesAndHistory();
    void passwordPromptForOwnJoin();
    void otherErrorShowsBox();
    void joinResultsOfOthersIgnored();
    void stalePromptNeverStrandsAJoin_data();
    void stalePromptNeverStrandsAJoin();
    void returnKeyJoins();

    void startLink_data();
    void startLink();
    void linkUsedOncePerRun();
    void linkPasswordOnlyForItsRoom();
    void linkJoinKeepsDevicesClosed();
    void linkPasswordNeverLogged();

    void entryType_data();
    void entryType();
    void storedLanguage_data();
    void storedLanguage();
    void languageSwitchKeepsQuickJoinEntries();

    void loginChecks_data();
    void loginChecks();
    void loginButtonRule_data();
    void loginButtonRule();
    void loginResult();
    void loginTransportFailureReenablesButton();
    void codeCountdown();
    void codeRequestRefused();

    void historyPopup();
    void historyCleared();
    void historyPopupHides();
    void historyPopupScaled();

private:
    // The caller owns the page. As a local it is destroyed when the test function returns, thus
    // before cleanup drops the fixture it works with.
    std::unique_ptr<SubLoginWidget> makePage(const QVariantMap &stored = QVariantMap(),
                                             const QStringList &arguments = QStringList());
    // Delivers a join result by hand, for tests that must choose the moment. With setReply on the
    // fake, the answer comes by itself once the join is called.
    void answerJoin(uint32_t code);

    // A member and not a local, so that it outlives the page of the running test and can be
    // released in cleanup even when a check ends the test early.
    std::unique_ptr<EntranceFixture> m_fx;
};

// Runs once, so the style is in place before any test builds, measures or shoots a widget.
void tst_LoginPage::initTestCase()
{
    applyAppStyleSheet();
}

// A failed check returns from the test function at once and may leave a prompt open. The prompt is
// reached through a static pointer, not through the page, so without the delete it would still be
// current in the next test. It goes before the fixture, and deleting null when no prompt is open
// does nothing.
void tst_LoginPage::cleanup()
{
    delete RoomPasswordProp::current();
    m_fx.reset();
}

// The order matters: settings, arguments and fake state must be ready before the page is
// constructed, because the page fills its boxes from them and may join from a start link right
// away. Call it once per test: the assignment builds the new fixture before it destroys an old
// one, so a second call would have two alive for a moment.
std::unique_ptr<SubLoginWidget> tst_LoginPage::makePage(const QVariantMap &stored,
                                                        const QStringList &arguments)
{
    m_fx = std::make_unique<EntranceFixture>(stored);
    if (!arguments.isEmpty()) {
        m_fx->context()->setArguments(arguments);
    }
    // What the fake server reports for a joined room, whatever number was typed. The peer id and
    // the current id are both 42, and successKeepsEntriesAndHistory expects that id and the name
    // Ann to be stored as the user.
    m_fx->fakes->room()->setRoom(makeRoom(QStringLiteral("1234"), QStringLiteral("Dev room")));
    m_fx->fakes->room()->setPeer(42, QStringLiteral("Ann"));
    m_fx->fakes->room()->setCurrentId(42);
    return std::make_unique<SubLoginWidget>();
}

// The result is emitted on the services' side and then flushed, so when this returns the page has
// handled it and callers can check with plain QCOMPARE. The result names no room or request; the
// page has to know by itself whether it is waiting for one.
void tst_LoginPage::answerJoin(uint32_t code)
{
    // The code is captured by value, so the lambda does not depend on this stack frame when it
    // runs elsewhere.
    m_fx->fakes->room()->emitOnKernel([code](FakeRoomService *s) { s->answerJoin(code); });
    m_fx->fakes->flush();
}

// --- quick join ---------------------------------------------------------------

void tst_LoginPage::quickJoinCleaning_data()
{
    // For rows with sent false the two expected texts stay empty and are not looked at, since the
    // test returns before it reads the arguments.
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("sentRoom");
    QTest::addColumn<QString>("sentName");

    // The longest all-digit number that passes: eight digits are sent, the nine of the next row
    // are refused.
    QTest::newRow("eight digits") << "12345678"
                                  << "Ann" << true << "12345678"
                                  << "Ann";
    // The length counts after the spaces are gone: "1234 5678 9" becomes 123456789, nine digits,
    // and is refused.
    QTest::newRow("nine digits with spaces") << "1234 5678 9"
                                             << "Ann" << false << ""
                                             << "";
    // Also nine characters, but the letter at the end takes it out of the digits-only limit, so it
    // is sent unchanged.
    QTest::newRow("nine characters, not all digits") << "12345678a"
                                                     << "Ann" << true << "12345678a"
                                                     << "Ann";
    // Inner spaces go as well as outer ones: "  Ann  Lee " is sent as "AnnLee".
    QTest::newRow("spaces around and inside the name") << " 77 "
                                                       << "  Ann  Lee " << true << "77"
                                                       << "AnnLee";
    // Cleaning leaves an empty name here, and the join is still sent. Only the raw text has to be
    // non-empty for the button to be enabled.
    QTest::newRow("name of spaces only") << "77"
                                         << "   " << true << "77"
                                         << "";
}

// Types the raw texts, clicks join and compares what reached the room service. No reply is set, so
// an accepted join stays open and the waiting state of the page can be checked.
void tst_LoginPage::quickJoinCleaning()
{
    QFETCH(QString, room);
    QFETCH(QString, name);
    QFETCH(bool, sent);
    QFETCH(QString, sentRoom);
    QFETCH(QString, sentName);
    auto page = makePage();
    TmRunTimeEnv env;
    env.Manufacturer = QStringLiteral("Maker");
    env.Model = QStringLiteral("Model 7");
    // Set after the page was built, yet expected in the join call below: the environment has to be
    // read when joining, not when the page is made.
    m_fx->context()->setRunTimeEnv(env);
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(room);
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(name);
    auto *join = child<QPushButton>(page.get(), "btnJoin");
    // Holds for every row, the refused one included: the button looks only at whether there is
    // text, and the number is judged on the click.
    QVERIFY(join->isEnabled());
    join->click();
    // The service records calls on its own thread. Without the flush, a count of 0 could just mean
    // that the call had not arrived yet.
    m_fx->fakes->flush();
    if (!sent) {
        // A refusal happens before any request: a toast, no call, and a page that is ready for the
        // next try.
        QCOMPARE(m_fx->fakes->room()->count("join"), 0);
        QCOMPARE(m_fx->toasts, QStringList{QStringLiteral("can't join zoom")});
        QVERIFY(join->isEnabled());
        QVERIFY(!page->isJoinPending());
        return;
    }
    QCOMPARE(m_fx->fakes->room()->count("join"), 1);
    const QVariantList args = m_fx->fakes->room()->last("join");
    QCOMPARE(args.value(0).toString(), sentRoom);
    QCOMPARE(args.value(1).toString(), sentName);
    // The third argument carries the password digest of a start link, so it is empty for a join
    // typed by hand.
    QCOMPARE(args.value(2).toString(), QString());
    QVERIFY(args.value(3).value<TmRunTimeEnv>() == env);
    QVERIFY(m_fx->fakes->room()->lastCall("join").onOwnThread);
    // The join is still unanswered, and the disabled button keeps the user from sending a second
    // one meanwhile.
    QVERIFY(!join->isEnabled());
    QVERIFY(m_fx->toasts.isEmpty());
}

// With nothing stored, both devices start closed. linkJoinKeepsDevicesClosed covers stored values
// that say otherwise.
void tst_LoginPage::checkBoxesStartTicked()
{
    auto page = makePage();
    QVERIFY(child<QCheckBox>(page.get(), "checkBoxMuteMic")->isChecked());
    QVERIFY(child<QCheckBox>(page.get(), "checkBoxMuteCamera")->isChecked());
    shoot(page.get(), QStringLiteral("login_quickjoin_en"));
}

void tst_LoginPage::successKeepsEntriesAndHistory()
{
    // The room that will be joined, 1234, stands in the middle of the history under an outdated
    // name, so the test sees both the move to the front and the new name.
    auto page = makePage({{kHistoryIds, QStringList{"5555", "1234", "6666"}},
                          {kHistoryNames, QStringList{"Five", "Old name", "Six"}}});
    // A spy records only what is emitted after it was made, so it must exist before the click.
    QSignalSpy success(page.get(), &SubLoginWidget::sigJoinSuccess);
    m_fx->fakes->room()->setReply(QStringLiteral("join"), 0);
    // Spaces in both texts make the typed form differ from the cleaned one, which shows which of
    // the two gets stored.
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral(" 12 34 "));
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(QStringLiteral("Ann "));
    // Only the microphone is unticked, so the two flags differ and a mix-up between them would be
    // noticed.
    child<QCheckBox>(page.get(), "checkBoxMuteMic")->setChecked(false);
    child<QPushButton>(page.get(), "btnJoin")->click();
    // The answer comes from another thread, so the test has to run the event loop until it
    // arrives. The checks after it can then be plain comparisons.
    QTRY_COMPARE(success.count(), 1);

    // The texts as typed; the history from the server's record, known room first.
    QCOMPARE(EntranceFixture::stored(kLastRoom).toString(), QStringLiteral(" 12 34 "));
    // The stored name keeps its trailing space, although the join itself sends the cleaned one.
    QCOMPARE(EntranceFixture::stored(kLastName).toString(), QStringLiteral("Ann "));
    QCOMPARE(EntranceFixture::stored(kHistoryIds).toStringList(),
             (QStringList{"1234", "5555", "6666"}));
    // The names move along with their ids. Five, Old name, Six becomes Dev room, Five, Six, with
    // the name taken from the server's room.
    QCOMPARE(EntranceFixture::stored(kHistoryNames).toStringList(),
             (QStringList{"Dev room", "Five", "Six"}));
    // Id and name come from the peer the server reports, not from the name box: the box says "Ann
    // " with a space, the stored user name has none.
    QCOMPARE(EntranceFixture::stored(kUserId).toString(), QStringLiteral("42"));
    QCOMPARE(EntranceFixture::stored(kUserName).toString(), QStringLiteral("Ann"));
    QCOMPARE(EntranceFixture::stored(kCloseMic).toBool(), false);
    QCOMPARE(EntranceFixture::stored(kCloseCamera).toBool(), true);

    // The meeting window reads the flags from the room service.
    QCOMPARE(m_fx->fakes->room()->last("setCloseMicrophone"), QVariantList{false});
    // The flags must be set in the service as well as in the settings, one call for each device.
    QCOMPARE(m_fx->fakes->room()->last("setCloseCamera"), QVariantList{true});
    // The signal carries the peer first and the room second. makeRoom left the room's flags alone,
    // so their values here show the choices made on the page.
    const Room room = success.at(0).at(1).value<Room>();
    QVERIFY(!room.closeMicrophone);
    QVERIFY(room.closeCamera);
    QCOMPARE(success.at(0).at(0).value<PeerInfo>().id, 42u);
    QVERIFY(!page->isJoinPending());

    // A second join of a new room puts it in front.
    m_fx->fakes->room()->setRoom(makeRoom(QStringLiteral("8888"), QStringLiteral("New")));
    // The name box and the reply of 0 still hold from the first join, so only the number has to
    // change. 8888 is not in the history, so nothing is moved out and the list grows from three to
    // four.
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral("8888"));
    child<QPushButton>(page.get(), "btnJoin")->click();
    QTRY_COMPARE(success.count(), 2);
    QCOMPARE(EntranceFixture::stored(kHistoryIds).toStringList(),
             (QStringList{"8888", "1234", "5555", "6666"}));
}

// Follows one join through the prompt: 1004 opens it, a further 1004 to the prompt's own request
// shows the error, and 0 closes it and lets the page report success.
void tst_LoginPage::passwordPromptForOwnJoin()
{
    auto page = makePage();
    QSignalSpy success(page.get(), &SubLoginWidget::sigJoinSuccess);
    FakeRoomService *room = m_fx->fakes->room();
    // 1004 is the result that asks for a password. It is the one refusal that leads to the prompt
    // and not to the error box.
    room->setReply(QStringLiteral("join"), 1004);
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral("12 34"));
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(QStringLiteral("Ann"));
    child<QPushButton>(page.get(), "btnJoin")->click();
    QTRY_VERIFY(RoomPasswordProp::current());
    RoomPasswordProp *prompt = RoomPasswordProp::current();
    // The prompt gets the cleaned number, "12 34" as 1234, because it sends that number again with
    // the password.
    QCOMPARE(prompt->roomNumber(), QStringLiteral("1234"));
    QCOMPARE(prompt->displayName(), QStringLiteral("Ann"));
    // The page can be used again while the prompt is open, so another quick join may start;
    // stalePromptNeverStrandsAJoin deals with the consequences.
    QVERIFY(child<QPushButton>(page.get(), "btnJoin")->isEnabled());
    QVERIFY(m_fx->errors.isEmpty());

    // A second 1004 for the same join leaves the one prompt.
    answerJoin(1004);
    QCOMPARE(RoomPasswordProp::current(), prompt);
    int prompts = 0;
    // RoomPasswordProp::current() can name only one prompt, so a second window would go unnoticed.
    // Counting the visible top-level windows finds it.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        prompts += qobject_cast<RoomPasswordProp *>(w) && w->isVisible() ? 1 : 0;
    }
    QCOMPARE(prompts, 1);
    shoot(prompt, QStringLiteral("password_prompt_en"));

    // A wrong password: the prompt says so and stays.
    room->setReply(QStringLiteral("joinViaPassword"), 1004);
    child<QLineEdit>(prompt, "inputPassword")->setText(QStringLiteral("guess"));
    child<QPushButton>(prompt, "btnJoin")->click();
    // The prompt handles this 1004 itself and does not open another prompt or an error box.
    QTRY_COMPARE(child<QLabel>(prompt, "labelError")->text(), QStringLiteral("Password error"));
    // Number, name and the password as it was typed, in this order. Further arguments are cut off
    // by mid and not checked.
    QCOMPARE(room->last("joinViaPassword").mid(0, 3), (QVariantList{"1234", "Ann", "guess"}));
    QVERIFY(child<QPushButton>(prompt, "btnJoin")->isEnabled());
    QVERIFY(m_fx->errors.isEmpty());
    QCOMPARE(success.count(), 0);
    shoot(prompt, QStringLiteral("password_prompt_error_en"));

    // The right one: the prompt closes and the page carries on, once.
    room->setReply(QStringLiteral("joinViaPassword"), 0);
    // The fake answers what setReply told it and does not compare passwords, so changing the reply
    // is enough to make this click succeed.
    child<QPushButton>(prompt, "btnJoin")->click();
    QTRY_VERIFY(!RoomPasswordProp::current());
    // Compared without waiting: by the time the prompt is gone, the page must already have emitted
    // its signal.
    QCOMPARE(success.count(), 1);
    QCOMPARE(EntranceFixture::stored(kHistoryIds).toStringList(), QStringList{"1234"});
    // The join is over, so one more success result must not open a second meeting.
    answerJoin(0);
    QCOMPARE(success.count(), 1);
}

// Any refusal other than the password one ends the join: one error is reported, no prompt appears,
// and the button is free again.
void tst_LoginPage::otherErrorShowsBox()
{
    auto page = makePage();
    m_fx->fakes->room()->setReply(QStringLiteral("join"), 1005);
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral("1234"));
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(QStringLiteral("Ann"));
    child<QPushButton>(page.get(), "btnJoin")->click();
    // The comparison is with a list of exactly one code, so an error reported twice would fail as
    // well.
    QTRY_COMPARE(m_fx->errors, QList<uint32_t>{1005});
    QVERIFY(child<QPushButton>(page.get(), "btnJoin")->isEnabled());
    QVERIFY(!RoomPasswordProp::current());
    QVERIFY(!page->isJoinPending());
}

// The room service reports results to everyone who listens. The page must act only on those it is
// waiting for; here it has not joined at all.
void tst_LoginPage::joinResultsOfOthersIgnored()
{
    auto page = makePage();
    QSignalSpy success(page.get(), &SubLoginWidget::sigJoinSuccess);
    // One result for each path through the handler: success, password needed, any other error.
    answerJoin(0);
    answerJoin(1004);
    answerJoin(1005);
    QCOMPARE(success.count(), 0);
    QVERIFY(!RoomPasswordProp::current());
    QVERIFY(m_fx->errors.isEmpty());
    // An invalid value means the key was not written at all, which says more than an empty text
    // would.
    QVERIFY(!EntranceFixture::stored(kLastRoom).isValid());
    QCOMPARE(m_fx->fakes->room()->count("setCloseCamera"), 0);

    // An open prompt that has not joined yet ignores them too.
    RoomPasswordProp *prompt
        = RoomPasswordProp::showPrompt(QStringLiteral("55"), QStringLiteral("Bo"));
    // The prompt is open, but its join button was not pressed. So 1004 must not show "Password
    // error", and 0 must not close it.
    answerJoin(1004);
    answerJoin(0);
    QCOMPARE(RoomPasswordProp::current(), prompt);
    QVERIFY(child<QLabel>(prompt, "labelError")->text().isEmpty());
    // Asked for the same join again, it stays; asked for another room, it is
    // stale: it goes, and a new one asks for that room.
    QCOMPARE(RoomPasswordProp::showPrompt(QStringLiteral("55"), QStringLiteral("Bo")), prompt);
    // The stale prompt is deleted a little later from the event loop. The QPointer turns null
    // then, where a raw pointer would dangle.
    QPointer<RoomPasswordProp> stale = prompt;
    RoomPasswordProp *fresh
        = RoomPasswordProp::showPrompt(QStringLiteral("66"), QStringLiteral("Cy"));
    QCOMPARE(fresh->roomNumber(), QStringLiteral("66"));
    QTRY_VERIFY(!stale);
    // The old prompt is destroyed after the new one was made, and its going must not clear the
    // pointer to the new one.
    QCOMPARE(RoomPasswordProp::current(), fresh);
}

// The windows column is the number of success signals expected, as each of them stands for one
// meeting window.
void tst_LoginPage::stalePromptNeverStrandsAJoin_data()
{
    QTest::addColumn<StaleCase>("sequence");
    QTest::addColumn<int>("windows");

    QTest::newRow("prompt open, another quick join") << StaleCase::SecondQuickJoin << 1;
    QTest::newRow("prompt closed while it joins, joined") << StaleCase::ClosedWhileJoining << 1;
    // The only row with 0: the join was refused, so there is no room that needs a window.
    QTest::newRow("prompt closed while it joins, refused")
        << StaleCase::ClosedWhileJoiningRefused << 0;
    QTest::newRow("another quick join while the prompt joins")
        << StaleCase::QuickJoinWhilePromptJoins << 1;
}

// Join results carry no request id: a password typed into a prompt whose
// join nobody waits for any more would join a room without a window, and the
// start window would then neither quit nor leave. A joined room always gets
// its one window.
void tst_LoginPage::stalePromptNeverStrandsAJoin()
{
    // All sequences share the first part, up to the open prompt for room 1111, and the last
    // checks. The switch holds what differs.
    QFETCH(StaleCase, sequence);
    QFETCH(int, windows);
    auto page = makePage();
    FakeRoomService *room = m_fx->fakes->room();
    QSignalSpy success(page.get(), &SubLoginWidget::sigJoinSuccess);
    auto *box = child<CustomComboBox>(page.get(), "ComboBox_LoginList");
    auto *join = child<QPushButton>(page.get(), "btnJoin");
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(QStringLiteral("Ann"));
    // Returns once the password request has reached the service. Whether an answer follows depends
    // on the sequence: SecondQuickJoin sets a reply first, the others answer by hand.
    auto typePassword = [this](RoomPasswordProp *prompt) {
        child<QLineEdit>(prompt, "inputPassword")->setText(QStringLiteral("secret"));
        child<QPushButton>(prompt, "btnJoin")->click();
        m_fx->fakes->flush();
    };

    // Room A asks for a password.
    box->setText(QStringLiteral("1111"));
    // The order is fixed: click, flush so that the join is with the service, and only then the
    // answer that opens the prompt.
    join->click();
    m_fx->fakes->flush();
    answerJoin(1004);
    QPointer<RoomPasswordProp> promptA = RoomPasswordProp::current();
    QVERIFY(promptA);
    QCOMPARE(promptA->roomNumber(), QStringLiteral("1111"));

    switch (sequence) {
    case StaleCase::SecondQuickJoin: {
        // The prompt for 1111 has sent nothing yet, so it can be dropped without waiting for any
        // result.
        box->setText(QStringLiteral("2222"));
        join->click();
        m_fx->fakes->flush();
        // A's prompt goes at once: nobody waits for its room any more.
        QTRY_VERIFY(!promptA);
        // This result belongs to the second join, so the new prompt must ask for 2222.
        answerJoin(1004);
        RoomPasswordProp *promptB = RoomPasswordProp::current();
        QVERIFY(promptB);
        QCOMPARE(promptB->roomNumber(), QStringLiteral("2222"));
        room->setReply(QStringLiteral("joinViaPassword"), 0);
        typePassword(promptB);
        // The password must go to the room on the new prompt; sent for 1111, it would join a room
        // nobody is waiting for.
        QCOMPARE(room->last("joinViaPassword").value(0).toString(), QStringLiteral("2222"));
        break;
    }
    case StaleCase::ClosedWhileJoining:
    case StaleCase::ClosedWhileJoiningRefused:
        // The two cases differ only in the answer at the end. The password request is already with
        // the service when the prompt is closed, so its result still arrives and somebody has to
        // take it.
        typePassword(promptA);
        QCOMPARE(room->count("joinViaPassword"), 1);
        child<QPushButton>(promptA.data(), "btnClose")->click();
        QTRY_VERIFY(!promptA);
        // With 0 the page has to carry on in place of the closed prompt and report success once.
        // With 1004 nothing is left to do, and the prompt must not come back.
        answerJoin(sequence == StaleCase::ClosedWhileJoining ? 0 : 1004);
        break;
    case StaleCase::QuickJoinWhilePromptJoins:
        // Two requests are open from here on: the password join for 1111 and the quick join for
        // 2222. Neither answer says which one it belongs to.
        typePassword(promptA);
        box->setText(QStringLiteral("2222"));
        join->click();
        m_fx->fakes->flush();
        QTRY_VERIFY(!promptA);
        // The prompt's answer comes first: that room is joined.
        answerJoin(0);
        // Answers the quick join for 2222 after a room was already joined. It must not open a
        // prompt or count as another success.
        answerJoin(1004);
        break;
    }
    // Common end of all sequences: no prompt left, the expected number of windows, nothing pending
    // and no error box.
    QTRY_VERIFY(!RoomPasswordProp::current());
    QCOMPARE(success.count(), windows);
    QTRY_VERIFY(!page->isJoinPending());
    QVERIFY(m_fx->errors.isEmpty());
}

// Return in the name field must act like a click on the join button.
void tst_LoginPage::returnKeyJoins()
{
    auto page = makePage();
    page->show();
    page->activateWindow();
    // Shortcuts work only in the active window, so the key must not be sent before the window
    // system has activated the page.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral("1234"));
    auto *name = child<QLineEdit>(page.get(), "inputDisplayName");
    name->setText(QStringLiteral("Ann"));
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    // A shortcut clicks its button a moment later.
    QTRY_COMPARE(m_fx->fakes->room()->count("join"), 1);
}

// --- start links ------------------------------------------------------------

void tst_LoginPage::startLink_data()
{
    // The last two columns are the texts expected in the boxes. If joins is true, they are also
    // what the join must send, with the spaces taken out of the name.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("joins");
    QTest::addColumn<QString>("roomBox");
    QTest::addColumn<QString>("nameBox");

    QTest::newRow("room and name join at once")
        << QStringList{"talmirertc://join?roomid=123&displayname=guest"} << true << "123"
        << "guest";
    // The name box ends up empty and not with the stored "Last": a valid link replaces both
    // entries, even when it brings only the room.
    QTest::newRow("room only fills the box")
        << QStringList{"talmirertc://join?roomid=123"} << false << "123"
        << "";
    // The second link differs in both values, so a mix of the two would show as well.
    QTest::newRow("the first link wins")
        << QStringList{"talmirertc://join?roomid=123&displayname=guest",
                       "talmirertc://join?roomid=999&displayname=second"}
        << true << "123"
        << "guest";
    // The link is not recognised, so the boxes keep the stored 4321 and Last, and nothing is
    // joined.
    QTest::newRow("upper-case scheme ignored")
        << QStringList{"TALMIRERTC://join?roomid=123&displayname=guest"} << false << "4321"
        << "Last";
    // Decoding has to follow the split into parameters: %26 becomes an ampersand inside the name
    // and must not end it. The box shows "Li Lei&Co", the join sends "LiLei&Co".
    QTest::newRow("percent-decoded")
        << QStringList{"talmirertc://join?roomid=123&displayname=Li%20Lei%26Co"} << true << "123"
        << "Li Lei&Co";
}

void tst_LoginPage::startLink()
{
    QFETCH(QStringList, links);
    QFETCH(bool, joins);
    QFETCH(QString, roomBox);
    QFETCH(QString, nameBox);
    // The list starts with the program path, as a real command line does, so the links begin at
    // index 1. The stored room and name show whether a link took their place.
    auto page = makePage({{kLastRoom, "4321"}, {kLastName, "Last"}},
                         QStringList{QStringLiteral("/usr/bin/talmire")} + links);
    // A join from a link starts without a click. The flush lets it reach the service, which also
    // makes the count of 0 meaningful for the other rows.
    m_fx->fakes->flush();
    QCOMPARE(child<CustomComboBox>(page.get(), "ComboBox_LoginList")->text(), roomBox);
    QCOMPARE(child<QLineEdit>(page.get(), "inputDisplayName")->text(), nameBox);
    QCOMPARE(m_fx->fakes->room()->count("join"), joins ? 1 : 0);
    if (joins) {
        const QVariantList args = m_fx->fakes->room()->last("join");
        QCOMPARE(args.value(0).toString(), roomBox);
        QCOMPARE(args.value(1).toString(), QString(nameBox).remove(QLatin1Char(' ')));
    }
}

// The arguments stay in the context for the whole run. That the link was used must therefore be
// remembered outside the page, or each new page would join again.
void tst_LoginPage::linkUsedOncePerRun()
{
    auto first = makePage({}, {QStringLiteral("talmire"),
                               QStringLiteral("talmirertc://join?roomid=777&displayname=guest")});
    m_fx->fakes->flush();
    QCOMPARE(m_fx->fakes->room()->count("join"), 1);
    // Only one page exists at a time, as in the program when the start window comes back.
    first.reset();
    // The start window again (after a log-out, or a meeting the host closed).
    SubLoginWidget second;
    // The second page is made without makePage, which would build a new fixture and so begin a new
    // run in which the link is unused.
    m_fx->fakes->flush();
    QCOMPARE(m_fx->fakes->room()->count("join"), 1);
    QVERIFY(child<CustomComboBox>(&second, "ComboBox_LoginList")->text() != QStringLiteral("777"));
}

// A password from a link is kept for later tries, but only for the room of that link. The test
// joins 777, then 888, then 777 again.
void tst_LoginPage::linkPasswordOnlyForItsRoom()
{
    auto page = makePage({}, {QStringLiteral("talmire"),
                              QStringLiteral("talmirertc://join?roomid=777&displayname=guest"
                                             "&password=Sesame42")});
    m_fx->fakes->flush();
    FakeRoomService *room = m_fx->fakes->room();
    // The join carries the digest and not the plain text, unlike a password typed into the prompt.
    const QString digest = EntranceRules::roomPasswordDigest(QStringLiteral("Sesame42"));
    QCOMPARE(room->arg<QString>(QStringLiteral("join"), 2), digest);

    auto *box = child<CustomComboBox>(page.get(), "ComboBox_LoginList");
    auto *join = child<QPushButton>(page.get(), "btnJoin");
    // An ordinary error ends the open join, so the button can be clicked for the next one.
    answerJoin(1005);
    box->setText(QStringLiteral("888"));
    join->click();
    m_fx->fakes->flush();
    QCOMPARE(room->arg<QString>(QStringLiteral("join"), 0), QStringLiteral("888"));
    // Another room must not be given the link's password, so the argument is empty again.
    QCOMPARE(room->arg<QString>(QStringLiteral("join"), 2), QString());
    answerJoin(1005);
    // The room is compared in its cleaned form: "7 77" is 777, so the digest is sent once more.
    box->setText(QStringLiteral("7 77"));
    join->click();
    m_fx->fakes->flush();
    QCOMPARE(room->arg<QString>(QStringLiteral("join"), 2), digest);
    QCOMPARE(room->count("join"), 3);
}

// Someone who follows a link has not looked at the boxes, so that join starts with both devices
// closed, whatever was stored.
void tst_LoginPage::linkJoinKeepsDevicesClosed()
{
    // Both flags are stored as false, so the boxes start unticked and only the link can be the
    // reason for the closed devices below.
    auto page = makePage({{kCloseCamera, false}, {kCloseMic, false}},
                         {QStringLiteral("talmire"),
                          QStringLiteral("talmirertc://join?roomid=1234&displayname=guest")});
    QSignalSpy success(page.get(), &SubLoginWidget::sigJoinSuccess);
    QVERIFY(!child<QCheckBox>(page.get(), "checkBoxMuteMic")->isChecked());
    QVERIFY(!child<QCheckBox>(page.get(), "checkBoxMuteCamera")->isChecked());
    m_fx->fakes->flush();
    answerJoin(0);
    QCOMPARE(success.count(), 1);
    QCOMPARE(m_fx->fakes->room()->last("setCloseMicrophone"), QVariantList{true});
    QCOMPARE(m_fx->fakes->room()->last("setCloseCamera"), QVariantList{true});
    // The stored choices stay what the boxes say.
    QCOMPARE(EntranceFixture::stored(kCloseMic).toBool(), false);

    // The next join is the user's own: the boxes count again.
    m_fx->fakes->room()->setReply(QStringLiteral("join"), 0);
    // No box is edited before this join, so the input check that an edit would set off is run by
    // hand.
    page->joinInputChange();
    child<QPushButton>(page.get(), "btnJoin")->click();
    QTRY_COMPARE(success.count(), 2);
    // The override belonged to the one join from the link; now the unticked boxes decide.
    QCOMPARE(m_fx->fakes->room()->last("setCloseMicrophone"), QVariantList{false});
    QCOMPARE(m_fx->fakes->room()->last("setCloseCamera"), QVariantList{false});
}

void tst_LoginPage::linkPasswordNeverLogged()
{
    // Made before the page, because the link is read and may be logged while the page is being
    // built.
    LogCapture logs;
    const QString password = QStringLiteral("Sesame42");
    auto page = makePage({}, {QStringLiteral("talmire"),
                              QStringLiteral("talmirertc://join?roomid=1234&displayname=guest"
                                             "&password=")
                                  + password});
    m_fx->fakes->flush();
    // Both results are delivered, so lines written while a refusal or a success is handled are
    // searched too.
    answerJoin(1004);
    answerJoin(0);
    // Shows that the link was logged at all. On an empty log the search below would pass without
    // proving anything.
    QVERIFY(logs.contains(QStringLiteral("talmirertc://join")));
    const QString digest = EntranceRules::roomPasswordDigest(password);
    for (const QString &line : logs.messages()) {
        // Looks for the plain password and for its digest, since the digest is what the join
        // accepts. On failure the offending line is printed.
        QVERIFY2(!line.contains(password) && !line.contains(digest), qPrintable(line));
    }
}

// --- entry types and language ------------------------------------------------

void tst_LoginPage::entryType_data()
{
    // The flags say which tab buttons are shown, the last column which page of the stack is in
    // front.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("quickShown");
    QTest::addColumn<bool>("accountShown");
    QTest::addColumn<QString>("page");

    QTest::newRow("0: both, quick join in front") << 0 << true << true << "page_quick_login";
    QTest::newRow("1: quick join only") << 1 << true << false << "page_quick_login";
    // The only type that starts on the account page, as the quick join tab is hidden.
    QTest::newRow("2: account login only") << 2 << false << true << "page_normal_login";
    // A value outside 0 to 2: both tab buttons are hidden, and the quick join page stays in front.
    QTest::newRow("5: neither") << 5 << false << false << "page_quick_login";
}

void tst_LoginPage::entryType()
{
    QFETCH(int, type);
    QFETCH(bool, quickShown);
    QFETCH(bool, accountShown);
    QFETCH(QString, page);
    auto login = makePage({{kEntryType, type}});
    // The page is not shown in this test, so isVisible would be false for every child. isVisibleTo
    // asks whether the button would appear once the page does.
    QCOMPARE(child<QPushButton>(login.get(), "btn_qucik_login")->isVisibleTo(login.get()),
             quickShown);
    QCOMPARE(child<QPushButton>(login.get(), "btn_normal_login")->isVisibleTo(login.get()),
             accountShown);
    QCOMPARE(child<QStackedWidget>(login.get(), "stackedWidget")->currentWidget()->objectName(),
             page);
}

void tst_LoginPage::storedLanguage_data()
{
    // The language number is also the index in the combo box. The last two columns count how often
    // the page itself installs a translation while it is built.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("joinText");
    QTest::addColumn<int>("zhInstalls");
    QTest::addColumn<int>("enInstalls");

    // No install is expected: the Chinese translation is in place before the page is made, and the
    // page must not load it again.
    QTest::newRow("Chinese") << 0 << QString::fromUtf8("快速加入") << 0 << 0;
    QTest::newRow("English") << 1 << QStringLiteral("Quick join") << 0 << 1;
}

// Does not use makePage, because the language has to be set and installed between creating the
// fixture and creating the page.
void tst_LoginPage::storedLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, joinText);
    QFETCH(int, zhInstalls);
    QFETCH(int, enInstalls);
    m_fx = std::make_unique<EntranceFixture>();
    m_fx->context()->setLanguage(language);
    // The program installs the stored language before any window.
    if (language == 0) {
        m_fx->context()->ReInstallZhTranslateFile();
    }
    // Forgets the install done just above, so the counters show only what the page does.
    m_fx->context()->resetCounters();
    SubLoginWidget page;
    QCOMPARE(child<QComboBox>(&page, "selectlanguageComboBox")->currentIndex(), language);
    QCOMPARE(child<QPushButton>(&page, "btnJoin")->text(), joinText);
    QCOMPARE(m_fx->context()->zhInstallCount(), zhInstalls);
    QCOMPARE(m_fx->context()->enInstallCount(), enInstalls);
    // Made visible for the picture, whatever entry type is in force.
    child<QPushButton>(&page, "btn_normal_login")->setVisible(true);
    shoot(&page, language == 0 ? QStringLiteral("login_quickjoin_zh")
                               : QStringLiteral("login_quickjoin_en2"));
    child<QPushButton>(&page, "btn_normal_login")->click();
    shoot(&page,
          language == 0 ? QStringLiteral("login_account_zh") : QStringLiteral("login_account_en"));
    child<QPushButton>(&page, "btnLoginViaPhoneCode")->click();
    shoot(&page, language == 0 ? QStringLiteral("login_account_code_zh")
                               : QStringLiteral("login_account_code_en"));
    // A translation belongs to the application and would outlast this test, while the tests that
    // follow compare English captions.
    if (language == 0) {
        m_fx->context()->ReInstallEnTranslateFile();
    }
}

// Switching the language changes the captions of the open page. This test fixes which typed
// entries survive it and which are cleared.
void tst_LoginPage::languageSwitchKeepsQuickJoinEntries()
{
    auto page = makePage();
    QSignalSpy switched(page.get(), &SubLoginWidget::switchLanguages);
    child<CustomComboBox>(page.get(), "ComboBox_LoginList")->setText(QStringLiteral("12 34"));
    child<QLineEdit>(page.get(), "inputDisplayName")->setText(QStringLiteral("Ann"));
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    child<QLineEdit>(page.get(), "inputPassword")->setText(QStringLiteral("pw"));
    child<QLineEdit>(page.get(), "inputVerificationCode")->setText(QStringLiteral("1234"));

    // The combo box signals only a real change of index. The page starts in English, index 1, so
    // going to 0 counts as one switch.
    child<QComboBox>(page.get(), "selectlanguageComboBox")->setCurrentIndex(0);
    QCOMPARE(switched.count(), 1);
    QCOMPARE(m_fx->context()->zhInstallCount(), 1);
    // The choice must also be saved, so that the next start uses it.
    QCOMPARE(m_fx->config().appLanguage(), 0);
    QCOMPARE(child<QPushButton>(page.get(), "btnJoin")->text(), QString::fromUtf8("快速加入"));
    QCOMPARE(child<CustomComboBox>(page.get(), "ComboBox_LoginList")->text(),
             QStringLiteral("12 34"));
    QCOMPARE(child<QLineEdit>(page.get(), "inputDisplayName")->text(), QStringLiteral("Ann"));
    // The account fields start over, the code stays.
    QVERIFY(child<QLineEdit>(page.get(), "inputPhoneNumber")->text().isEmpty());
    QVERIFY(child<QLineEdit>(page.get(), "inputPassword")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(page.get(), "inputVerificationCode")->text(), QStringLiteral("1234"));

    // Checks the way back, and also leaves the application in English for the tests that follow.
    child<QComboBox>(page.get(), "selectlanguageComboBox")->setCurrentIndex(1);
    QCOMPARE(switched.count(), 2);
    QCOMPARE(child<QPushButton>(page.get(), "btnJoin")->text(), QStringLiteral("Quick join"));
}

// --- account login ----------------------------------------------------------

void tst_LoginPage::loginChecks_data()
{
    // Way 0 is the password, way 1 the code from the phone. A row has either a warning or the name
    // of the request to be sent, and the other column is empty.
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("sent");

    QTest::newRow("empty mobile") << "" << 0 << "pw"
                                  << "Phone number empty"
                                  << "";
    // Eleven digits beginning with 1, so neither the length nor the first digit is at fault. The 0
    // in second place is what gets refused.
    QTest::newRow("second digit 0") << "10800000000" << 0 << "pw"
                                    << "Phone number is invalide"
                                    << "";
    // Unlike the room number of a quick join, the phone number is not cleaned: the leading space
    // makes it invalid.
    QTest::newRow("leading space") << " 13800000000" << 1 << "1234"
                                   << "Phone number is invalide"
                                   << "";
    QTest::newRow("no password") << "13800000000" << 0 << ""
                                 << "Password empty"
                                 << "";
    QTest::newRow("no code") << "13800000000" << 1 << ""
                             << "Empty code"
                             << "";
    QTest::newRow("password") << "13800000000" << 0 << "talmire-dev-1"
                              << ""
                              << "loginViaPassword";
    QTest::newRow("code") << "13800000000" << 1 << "123456"
                          << ""
                          << "loginViaCode";
}

// Covers the checks made when logging in: the first problem found gives one warning and no
// request.
void tst_LoginPage::loginChecks()
{
    QFETCH(QString, mobile);
    QFETCH(int, way);
    QFETCH(QString, secret);
    QFETCH(QString, warning);
    QFETCH(QString, sent);
    auto page = makePage();
    page->switchLoginWay(SubLoginWidget::LOGINWAY(way));
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(mobile);
    child<QLineEdit>(page.get(), way == 0 ? "inputPassword" : "inputVerificationCode")
        ->setText(secret);
    // Called directly, because the button is disabled while a field is empty and a click would not
    // reach the checks for empty input.
    page->onLogin();
    m_fx->fakes->flush();
    FakeAuthService *auth = m_fx->fakes->auth();
    if (!warning.isEmpty()) {
        QCOMPARE(m_fx->messages.size(), 1);
        QCOMPARE(m_fx->messages.at(0).title, QStringLiteral("Warning"));
        QCOMPARE(m_fx->messages.at(0).text, warning);
        // Adds up both kinds of request, so one sent by the wrong way would be noticed too.
        QCOMPARE(auth->count("loginViaPassword") + auth->count("loginViaCode"), 0);
        return;
    }
    QVERIFY(m_fx->messages.isEmpty());
    QCOMPARE(auth->last(sent), (QVariantList{mobile, secret}));
    QVERIFY(auth->lastCall(sent).onOwnThread);
    // No reply was set, so the login is still open and the button must stay disabled.
    QVERIFY(!child<QPushButton>(page.get(), "btnLogin")->isEnabled());
}

// The button asks only whether the fields of the chosen way hold text. A phone number of "1" is
// enough here, though onLogin would refuse it.
void tst_LoginPage::loginButtonRule_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("password way, both") << 0 << "1"
                                        << "p"
                                        << "" << true;
    // A code is filled in, but it does not count in the password way.
    QTest::newRow("password way, no password") << 0 << "1"
                                               << ""
                                               << "c" << false;
    QTest::newRow("password way, no mobile") << 0 << ""
                                             << "p"
                                             << "" << false;
    QTest::newRow("code way, code") << 1 << "1"
                                    << "p"
                                    << "c" << true;
    // The reverse case: the password does not help in the code way.
    QTest::newRow("code way, no code") << 1 << "1"
                                       << "p"
                                       << "" << false;
}

void tst_LoginPage::loginButtonRule()
{
    QFETCH(int, way);
    QFETCH(QString, mobile);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(bool, enabled);
    auto page = makePage();
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(mobile);
    child<QLineEdit>(page.get(), "inputPassword")->setText(password);
    child<QLineEdit>(page.get(), "inputVerificationCode")->setText(code);
    // The fields are filled before the way is chosen, so the switch itself has to work out the
    // button state anew.
    child<QPushButton>(page.get(), way == 0 ? "btnLoginViaPassword" : "btnLoginViaPhoneCode")
        ->click();
    QCOMPARE(int(page->loginWay()), way);
    // isHidden reports whether a widget was hidden itself, so it works although the page is not on
    // screen. Just one of the two input areas may be open.
    QCOMPARE(!child<QWidget>(page.get(), "widget_through_pwd")->isHidden(), way == 0);
    QCOMPARE(!child<QWidget>(page.get(), "widget_through_code")->isHidden(), way == 1);
    // The button that leads to the code way is offered only while the password way is active.
    QCOMPARE(!child<QWidget>(page.get(), "btnLoginViaPhoneCode")->isHidden(), way == 0);
    QCOMPARE(child<QPushButton>(page.get(), "btnLogin")->isEnabled(), enabled);
}

void tst_LoginPage::loginResult()
{
    auto page = makePage();
    QSignalSpy success(page.get(), &SubLoginWidget::sigLoginSuccess);
    FakeAuthService *auth = m_fx->fakes->auth();
    auto *login = child<QPushButton>(page.get(), "btnLogin");
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    child<QLineEdit>(page.get(), "inputPassword")->setText(QStringLiteral("wrong"));
    // A refused login shows one error, keeps the password in its field and frees the button, so
    // the user can correct the entry and try again.
    auth->setReply(QStringLiteral("loginViaPassword"), 1104);
    login->click();
    QTRY_COMPARE(m_fx->errors, QList<uint32_t>{1104});
    QVERIFY(login->isEnabled());
    QCOMPARE(child<QLineEdit>(page.get(), "inputPassword")->text(), QStringLiteral("wrong"));
    QCOMPARE(success.count(), 0);

    auth->setReply(QStringLiteral("loginViaPassword"), 0);
    // Nothing is typed in between: the entries left from the refused try must be enough for the
    // next one.
    login->click();
    QTRY_COMPARE(success.count(), 1);
}

// When the connection fails, no login result will come. The page must listen to the network error
// too, or the button would stay disabled.
void tst_LoginPage::loginTransportFailureReenablesButton()
{
    auto page = makePage();
    auto *login = child<QPushButton>(page.get(), "btnLogin");
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    child<QLineEdit>(page.get(), "inputPassword")->setText(QStringLiteral("pw"));
    login->click();
    m_fx->fakes->flush();
    QVERIFY(!login->isEnabled());
    // The account service gets no answer: the transport reports it instead.
    m_fx->fakes->client()->emitOnKernel([](FakeClient *c) {
        emit c->sigNetWorkErr(99, QStringLiteral("Network Error:[99] unreachable"));
    });
    // Nothing is flushed after the emit, so the test waits here until the signal has crossed over
    // to the page.
    QTRY_VERIFY(login->isEnabled());
}

// Checks the request for a code and the countdown after it, first with ticks made by hand to see
// the captions, then with the real timer.
void tst_LoginPage::codeCountdown()
{
    auto page = makePage();
    FakeAuthService *auth = m_fx->fakes->auth();
    auto *getCode = child<QPushButton>(page.get(), "btnGetCode");
    auto *mobile = child<QLineEdit>(page.get(), "inputPhoneNumber");

    // With no phone number there is a warning and no request, and the button stays usable.
    getCode->click();
    QCOMPARE(m_fx->messages.size(), 1);
    QCOMPARE(m_fx->messages.at(0).text, QStringLiteral("Phone number empty"));
    QVERIFY(getCode->isEnabled());
    QCOMPARE(auth->count("loginCode"), 0);

    mobile->setText(QStringLiteral("13800000000"));
    getCode->click();
    m_fx->fakes->flush();
    QCOMPARE(auth->last("loginCode"), QVariantList{"13800000000"});
    // Disabled as soon as the request is sent, before any countdown runs.
    QVERIFY(!getCode->isEnabled());

    // Slow the ticks down to see the first caption, then let them run.
    EntranceEnvironment::instance().countdownTickMs = 60000;
    // The tick length was raised before this call because the countdown starts here. At a minute
    // per tick, the real timer does not get in between the manual ones.
    page->onGetCodeRet(0);
    QVERIFY(page->isCountingDown());
    // The countdown starts at 60 and each tick takes one off before the caption is written, so the
    // first one seen is 59s.
    page->onTimer();
    QCOMPARE(getCode->text(), QStringLiteral("Get code(59s)"));
    QVERIFY(!getCode->isEnabled());
    // A second success while counting changes nothing.
    page->onGetCodeRet(0);
    QCOMPARE(getCode->text(), QStringLiteral("Get code(59s)"));
    // Fifty-eight more ticks: 59 - 58 = 1, the last caption with a number.
    for (int i = 0; i < 58; ++i) {
        page->onTimer();
    }
    QCOMPARE(getCode->text(), QStringLiteral("Get code(1s)"));
    QVERIFY(page->isCountingDown());
    // The sixtieth tick reaches 0, which restores the plain caption and enables the button.
    page->onTimer();
    QCOMPARE(getCode->text(), QStringLiteral("Get code"));
    QVERIFY(getCode->isEnabled());
    QVERIFY(!page->isCountingDown());
    // The button is fitted to its caption, text width plus 10 pixels, so it must shrink again once
    // the seconds are gone.
    QCOMPARE(getCode->width(),
             getCode->fontMetrics().boundingRect(QStringLiteral("Get code")).width() + 10);

    // Run by the timer itself, the countdown ends the same way.
    EntranceEnvironment::instance().countdownTickMs = 1;
    getCode->click();
    page->onGetCodeRet(0);
    // Sixty ticks of a millisecond each end well within the default waiting time of QTRY_VERIFY.
    QTRY_VERIFY(!page->isCountingDown());
    QVERIFY(getCode->isEnabled());
    QCOMPARE(getCode->text(), QStringLiteral("Get code"));
}

// A refused request must not start the countdown, or the user would have to wait a minute without
// having received a code.
void tst_LoginPage::codeRequestRefused()
{
    auto page = makePage();
    m_fx->fakes->auth()->setReply(QStringLiteral("loginCode"), 1102);
    child<QLineEdit>(page.get(), "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    auto *getCode = child<QPushButton>(page.get(), "btnGetCode");
    getCode->click();
    QTRY_COMPARE(m_fx->errors, QList<uint32_t>{1102});
    QVERIFY(getCode->isEnabled());
    QVERIFY(!page->isCountingDown());
}

// --- recent meetings -----------------------------------------------------------

void tst_LoginPage::historyPopup()
{
    // Two ids but only one name, so the lists have different lengths from the start.
    auto page = makePage(
        {{kHistoryIds, QStringList{"1234", "5555"}}, {kHistoryNames, QStringList{"Dev room"}}});
    page->show();
    auto *box = child<CustomComboBox>(page.get(), "ComboBox_LoginList");
    // No last room is stored here, so the box begins with the first room of the history.
    QCOMPARE(box->text(), QStringLiteral("1234"));
    auto *name = child<QLineEdit>(page.get(), "inputDisplayName");
    // Both boxes are emptied, so the join button is disabled and the effect of picking a row can
    // be seen at the end.
    name->clear();
    box->setText(QString());
    // A room joined since the box was made is listed at the next opening.
    m_fx->config().setHistoryRoomIds({"9999", "1234", "5555"});
    // The rows are now 9999 with the tagged name, 1234 with Dev room, and 5555 with no name left
    // for it.
    m_fx->config().setHistoryRoomNames({"<b>Nine</b>", "Dev room"});
    box->dropDownButton()->click();
    ComboboxList *popup = box->popup();
    QVERIFY(popup && popup->isVisible());
    QListWidget *list = popup->listWidget();
    QCOMPARE(list->count(), 3);
    auto *first = qobject_cast<ComboboxItem *>(list->itemWidget(list->item(0)));
    QVERIFY(first);
    QCOMPARE(first->leftText(), QStringLiteral("<b>Nine</b>"));
    // Room names come from outside. As plain text the tags are shown as they are and not turned
    // into bold type.
    QCOMPARE(first->findChild<QLabel *>(QStringLiteral("label_left"))->textFormat(), Qt::PlainText);
    QCOMPARE(first->rightText(), QStringLiteral("9999"));
    // The name list is shorter: the last row has no name.
    auto *last = qobject_cast<ComboboxItem *>(list->itemWidget(list->item(2)));
    QCOMPARE(last->leftText(), QString());
    QCOMPARE(last->rightText(), QStringLiteral("5555"));
    // The body sits right below the box, as wide as it.
    const QPoint origin = box->mapToGlobal(QPoint(0, 0));
    // The popup window has a margin of 8 pixels on each side of its body. Moving it 8 left and 8
    // up puts the body at the lower edge of the box, and the two side margins add 16 to the width.
    QCOMPARE(popup->geometry().topLeft(), origin + QPoint(-8, box->height() - 8));
    QCOMPARE(popup->width(), box->width() + 16);
    shoot(popup, QStringLiteral("recent_meetings_en"));

    name->setText(QStringLiteral("Ann"));
    // The name alone is not enough while the room box is empty.
    QVERIFY(!child<QPushButton>(page.get(), "btnJoin")->isEnabled());
    // Picking a row puts its id, not its name, into the box. It also hides the popup and has the
    // join button checked again.
    popup->itemClicked(list->item(1));
    QCOMPARE(box->text(), QStringLiteral("1234"));
    QVERIFY(!popup->isVisible());
    QVERIFY(child<QPushButton>(page.get(), "btnJoin")->isEnabled());
}

// Clearing must empty the visible list, the configuration and the stored setting, and the history
// must still be empty at the next opening.
void tst_LoginPage::historyCleared()
{
    auto page = makePage({{kHistoryIds, QStringList{"1234"}},
                          {kHistoryNames, QStringList{"Dev room"}},
                          {kUserId, "42"},
                          {kUserName, "Ann"}});
    auto *box = child<CustomComboBox>(page.get(), "ComboBox_LoginList");
    box->OpenListWidget();
    ComboboxList *popup = box->popup();
    QCOMPARE(popup->listWidget()->count(), 1);
    child<QPushButton>(popup, "btn_clear_history_record")->click();
    QCOMPARE(popup->listWidget()->count(), 0);
    QVERIFY(!popup->isVisible());
    QVERIFY(m_fx->config().historyRoomIds().isEmpty());
    QCOMPARE(EntranceFixture::stored(kHistoryIds).toStringList(), QStringList());
    box->OpenListWidget();
    // The popup was only hidden, so the box shows the same object again and fills it from the
    // history, which is empty now.
    QCOMPARE(box->popup(), popup);
    QCOMPARE(popup->listWidget()->count(), 0);
    shoot(popup, QStringLiteral("recent_meetings_empty_en"));
}

// Separates hiding, after which the popup is reused, from closing, after which it is destroyed.
// Neither may change the text in the box.
void tst_LoginPage::historyPopupHides()
{
    auto page = makePage({{kHistoryIds, QStringList{"1234"}}});
    auto *box = child<CustomComboBox>(page.get(), "ComboBox_LoginList");
    box->setText(QStringLiteral("77"));
    box->OpenListWidget();
    QPointer<ComboboxList> popup = box->popup();
    // The key goes straight to the popup, so this does not depend on which window has the focus.
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    box->OpenListWidget();
    // Stands in for a click elsewhere. sendEvent handles the event before it returns, so an event
    // object on the stack is enough.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(popup.data(), &deactivate);
    QVERIFY(!popup->isVisible());
    QCOMPARE(box->text(), QStringLiteral("77"));

    // Closed by the window system, the popup is gone; the box makes a new one.
    box->OpenListWidget();
    // The popup deletes itself on close, a little later through the event loop. The box must then
    // give up its pointer, otherwise the next opening would use a destroyed window.
    popup->close();
    QTRY_VERIFY(popup.isNull());
    QVERIFY(!box->popup());
    box->OpenListWidget();
    QVERIFY(box->popup() && box->popup()->isVisible());
}

// Needs no login page, only the fixture and a scale set before the widgets are made, as they take
// their sizes from it when constructed.
void tst_LoginPage::historyPopupScaled()
{
    m_fx = std::make_unique<EntranceFixture>();
    EntranceEnvironment::instance().dpiScale = [] { return 1.5; };
    CustomComboBox box;
    // At a scale of 1.5, 33 pixels come from 22.
    QCOMPARE(box.dropDownButton()->size(), QSize(33, 33));
    box.OpenListWidget();
    ComboboxList *popup = box.popup();
    QCOMPARE(child<QWidget>(popup, "widget_title")->height(), 45);
    QCOMPARE(child<QWidget>(popup, "widget_list_bottom")->height(), 60);
    QCOMPARE(child<QWidget>(popup, "btn_clear_history_record")->height(), 57);
    // Scaled like the heights above: 240 × 1.5 = 360, as 30, 40 and 38 give 45, 60 and 57.
    QCOMPARE(popup->minimumHeight(), 360);
    ComboboxItem item;
    QLayout *row = item.layout();
    // Entries 1 and 3 of the row are spacers. Another widget in the layout would shift them, so
    // the count is checked before the indexes are used.
    QCOMPARE(row->count(), 4);
    // Half pixels are cut off, not rounded up: 15 × 1.5 = 22.5 gives 22.
    QCOMPARE(row->itemAt(1)->spacerItem()->sizeHint().width(), 22);
    QCOMPARE(row->itemAt(3)->spacerItem()->sizeHint().width(), 15);
}

// The application object must exist before any widget, and so before the tests run. qExec returns
// the number of failed tests, which makes the exit code 0 only when all passed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_LoginPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginpage.moc"
