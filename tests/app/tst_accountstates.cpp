// What a log-out leaves behind, in every state the account's join can be in.
// The application runs in-process with its real services and windows against
// the development server, which holds a join or a log-out on its way until
// the test lets it go. Each row brings the signed-in account into a state (no
// join; a join waiting for its link; one on its way; one admitted, whose
// answer has not reached its page; a meeting open) and then lets things
// happen in a given order: the log-out asked for and answered, the page that
// asked going, the next account's or a guest's join, the late answer. Every
// row ends the same way: the account that is gone is in no room, every join
// was answered once, no box was shown for a join nobody waits for any more,
// and the windows that stand are those of whoever is there now.
#include "app/app.h"
#include "base/paths.h"
#include "devserver/authapi.h"
#include "devserver/roomapi.h"
#include "devserverfixture.h"
#include "testslowdown.h"
#include "entrance/customcombobox.h"
#include "entrance/entrancecontainer.h"
#include "entrance/entranceenvironment.h"
#include "entrance/subloginwidget.h"
#include "home/homepagewidget.h"
#include "home/userinfodialog.h"
#include "kernel/client.h"
#include "kernel/ikernel.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/panels/treewidget.h"
#include "media/qagorasdksignal.h"
#include "services/iroomservice.h"
#include "widgets/stoast.h"

#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
const QString kAccount = QString::fromLatin1(kDevSeedMobile);
const QString kAccountName = QString::fromUtf8(kDevSeedName);
const QString kNextMobile = QStringLiteral("13900000002");
const QString kNextPassword = QStringLiteral("next-account-2");
const QString kNextName = QStringLiteral("Next Account");
const QString kGuest = QStringLiteral("Guest");
constexpr int kStepMs = 20000;

// The client stops waiting for a join's answer this soon in the rows that
// let it time out.
constexpr int kShortRequestMs = 300;

// The states of the account's join when something happens.
enum class State {
    NoJoin,
    WaitingForLink,
    OnItsWay,
    TimingOut, // on its way, and the client stops waiting for its answer soon
    // Timing out on a link the server stops reading as the join arrives: it
    // reads the link, to its close, when the test lets it.
    TimingOutOnAStalledLink,
    Admitted,
    MeetingOpen,
    // A meeting window that was left is still closing (the engine's answer
    // to its leave is withheld) while a second meeting is open; the second
    // one's engine answer is withheld too.
    TwoMeetings,
    GuestOnItsWay,
};
// What happens, in the row's order.
enum class Step {
    LogOut,           // the user asks to log out; the server answers at once
    LogOutHeld,       // the user asks to log out; the server keeps the answer
    LogOutAnswered,   // the kept log-out answer goes
    LinkBack,         // the link comes up again
    LateAnswer,       // the kept join is handled by the server (the stalled link read)
    LateRefusal,      // the kept join is handled, with the room now locked
    TimedOut,         // the client has stopped waiting for the kept join
    HeartbeatGivesUp, // the link is aborted after heartbeats the server did not answer
    QuickJoin,        // a guest joins from the start window
    NextAccountJoins, // the next account signs in and joins from its home page
    NextAccountIn,    // the next account signs in
    MeetingOpens,     // the meeting of the join asked for last opens
    SignIn,           // the account signs in on the start window (its page goes)
    EngineAnswers,    // the withheld answers of the engine to the windows' leaves come
};

} // namespace

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<uint32_t>)

class tst_AccountStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logOutInEveryState_data();
    void logOutInEveryState();
    void guestNameStaysTheGuests();

private:
    App *app() { return App::instance(); }
    IRoomService *rooms() { return getKernel()->getInterface<IRoomService>(); }
    DevServer &server() { return m_fixture.server(); }

    bool signIn(const QString &mobile, const QString &password);
    void logOut(bool held);
    void homeJoin();
    void quickJoin(const QString &name);
    bool bringTo(State state);
    void runStep(Step step);
    // Ends whatever the last row left (a meeting, a sign-in), with the room empty.
    void settle();
    // The names of the room's participants, and the accounts they joined under.
    QStringList roomNames();
    QStringList roomAccounts();
    // The classes of the visible top-level windows, sorted (toasts left out).
    QStringList windows();
    QList<MeetingWidget *> meetingWindows();
    // Pages send their joins with a ticket each: noted when they are asked for.
    void watchPageJoins();
    void noteAsked(quint64 ticket);
    void setRequestTimeout(int ms);
    void setHeartbeatInterval(int ms);
    void onClient(const std::function<void(Client *)> &call);
    // The engine's answer to the window's leave of the channel does not reach
    // it until the row's step lets it.
    void withholdEngineAnswer(MeetingWidget *meeting);

    DevServerFixture m_fixture;
    QMutex m_mutex;
    QList<quint64> m_asked;
    QList<QPair<uint32_t, quint64>> m_answers; // written on the kernel thread
    // Set by a row: runs on the GUI thread before the page hears the next answer.
    std::function<void()> m_beforeAnswer;
    bool m_armed = false;
    QList<uint32_t> m_errors;
    QList<uint32_t> m_leaveAnswers;
    QList<QPointer<QObject>> m_watched;
};

void tst_AccountStates::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    server().state<AuthState>().addAccount(kNextMobile, kNextPassword, kNextName);
    SToast::instance()->setFadeDurations(0, 0);
    QVERIFY(app()->initialize());
    QVERIFY(rooms());

    // Before any page connects: a row can act after the room service has
    // answered and before the page that asked hears of it.
    connect(
        rooms(), &IRoomService::sigJoinRet, this,
        [this](uint32_t errcode, quint64 ticket) {
            QMutexLocker locker(&m_mutex);
            m_answers.append(qMakePair(errcode, ticket));
            if (std::exchange(m_armed, false)) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (const auto step = std::exchange(m_beforeAnswer, nullptr)) {
                            step();
                        }
                    },
                    Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);

    connect(rooms(), &IRoomService::sigLeaveRet, this,
            [this](uint32_t errcode) { m_leaveAnswers.append(errcode); });

    // Boxes for join results are counted, not shown: a box's own loop would
    // stop the row.
    HomePageWidget::environment().showError = [this](uint32_t code) { m_errors.append(code); };
    EntranceEnvironment::instance().showError = [this](uint32_t code) { m_errors.append(code); };
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };

    // No stored sign-in: the start window comes first.
    QTRY_VERIFY_WITH_TIMEOUT(app()->entrance(), kStepMs);
}

void tst_AccountStates::init()
{
    server().clearFaults();
    server().http().clearFaults();
    {
        QMutexLocker locker(&m_mutex);
        m_asked.clear();
        m_answers.clear();
    }
    m_errors.clear();
    m_leaveAnswers.clear();
    QVERIFY(signIn(kAccount, QString::fromLatin1(kDevSeedPassword)));
}

void tst_AccountStates::cleanup()
{
    settle();
}

bool tst_AccountStates::signIn(const QString &mobile, const QString &password)
{
    if (!QTest::qWaitFor([this] { return app()->entrance() && app()->entrance()->isVisible(); },
                         kStepMs)) {
        return false;
    }
    auto *page = app()->entrance()->findChild<SubLoginWidget *>();
    if (!page) {
        return false;
    }
    page->findChild<QPushButton *>(QStringLiteral("btn_normal_login"))->click();
    page->findChild<QLineEdit *>(QStringLiteral("inputPhoneNumber"))->setText(mobile);
    page->findChild<QLineEdit *>(QStringLiteral("inputPassword"))->setText(password);
    auto *login = page->findChild<QPushButton *>(QStringLiteral("btnLogin"));
    if (!QTest::qWaitFor([login] { return login->isEnabled(); }, kStepMs)) {
        return false;
    }
    login->click();
    const bool home = QTest::qWaitFor(
        [this] {
            return app()->homePage() && app()->homePage()->isVisible() && !app()->entrance();
        },
        kStepMs);
    watchPageJoins();
    return home;
}

void tst_AccountStates::logOut(bool held)
{
    if (held) {
        HttpFault fault;
        fault.kind = HttpFaultKind::Hold;
        fault.count = 1;
        server().http().setFault(QStringLiteral("/api/auth/logout"), fault);
    }
    HomePageWidget *page = app()->homePage();
    QVERIFY(page);
    page->nameButton()->click();
    UserInfoDialog *popup = page->userInfoDialog();
    QVERIFY(popup);
    popup->findChild<QPushButton *>(QStringLiteral("LoggedOut_Btn"))->click();
    if (held) {
        QTRY_COMPARE_WITH_TIMEOUT(server().http().heldCount(), 1, kStepMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!app()->homePage() && app()->entrance(), kStepMs);
    }
}

void tst_AccountStates::homeJoin()
{
    HomePageWidget *page = app()->homePage();
    QVERIFY(page);
    page->conferenceList()->setText(kRoom);
    // The account's name comes with its record, asked for when the page opened.
    QTRY_VERIFY_WITH_TIMEOUT(page->nameButton()->text() == kAccountName
                                 || page->nameButton()->text() == kNextName,
                             kStepMs);
    page->joinButton()->click();
    QTRY_VERIFY(page->isJoinPending());
}

void tst_AccountStates::quickJoin(const QString &name)
{
    QTRY_VERIFY_WITH_TIMEOUT(app()->entrance() && app()->entrance()->isVisible(), kStepMs);
    auto *page = app()->entrance()->findChild<SubLoginWidget *>();
    QVERIFY(page);
    watchPageJoins();
    page->findChild<QPushButton *>(QStringLiteral("btn_qucik_login"))->click();
    page->findChild<CustomComboBox *>(QStringLiteral("ComboBox_LoginList"))->setText(kRoom);
    page->findChild<QLineEdit *>(QStringLiteral("inputDisplayName"))->setText(name);
    auto *join = page->findChild<QPushButton *>(QStringLiteral("btnJoin"));
    QTRY_VERIFY_WITH_TIMEOUT(join->isEnabled(), kStepMs);
    const int asked = [this] {
        QMutexLocker locker(&m_mutex);
        return m_asked.size();
    }();
    join->click();
    QMutexLocker locker(&m_mutex);
    QCOMPARE(m_asked.size(), asked + 1);
}

void tst_AccountStates::watchPageJoins()
{
    const auto note
        = [this](QString, QString, QString, TmRunTimeEnv, quint64 ticket) { noteAsked(ticket); };
    if (HomePageWidget *page = app()->homePage(); page && !m_watched.contains(page)) {
        connect(page, &HomePageWidget::sigJoin, this, note);
        m_watched.append(page);
    }
    if (EntranceContainer *entrance = app()->entrance()) {
        auto *page = entrance->findChild<SubLoginWidget *>();
        if (page && !m_watched.contains(page)) {
            connect(page, &SubLoginWidget::sigJoin, this, note);
            m_watched.append(page);
        }
    }
}

void tst_AccountStates::noteAsked(quint64 ticket)
{
    QMutexLocker locker(&m_mutex);
    m_asked.append(ticket);
}

void tst_AccountStates::setRequestTimeout(int ms)
{
    onClient([ms](Client *client) { client->setRequestTimeout(ms); });
}

void tst_AccountStates::setHeartbeatInterval(int ms)
{
    onClient([ms](Client *client) { client->setHeartbeatInterval(ms); });
}

void tst_AccountStates::onClient(const std::function<void(Client *)> &call)
{
    auto *client = static_cast<Client *>(getKernel()->getInterface<IClient>());
    QMetaObject::invokeMethod(
        client, [client, call] { call(client); }, Qt::BlockingQueuedConnection);
}

void tst_AccountStates::withholdEngineAnswer(MeetingWidget *meeting)
{
    QObject::disconnect(app()->agoraSDKSignal(), &QAgoraSDKSignal::sigLogoutRoom, meeting, nullptr);
}

bool tst_AccountStates::bringTo(State state)
{
    WsFault hold;
    hold.kind = state == State::TimingOutOnAStalledLink ? WsFaultKind::Stall : WsFaultKind::Hold;
    hold.count = 1;
    switch (state) {
    case State::NoJoin:
        return true;
    case State::WaitingForLink:
        // The link opens but never says it is up.
        server().setSendConnectNotice(false);
        homeJoin();
        return !QTest::currentTestFailed();
    case State::TimingOutOnAStalledLink:
    case State::TimingOut:
        setRequestTimeout(TestSlowdown::scaled(kShortRequestMs));
        Q_FALLTHROUGH();
    case State::OnItsWay:
    case State::Admitted:
        server().setFault(QStringLiteral("joinRoom"), hold);
        homeJoin();
        return !QTest::currentTestFailed()
               && QTest::qWaitFor([this] { return server().heldCount() == 1; }, kStepMs);
    case State::MeetingOpen:
        homeJoin();
        return !QTest::currentTestFailed()
               && QTest::qWaitFor([this] { return meetingWindows().size() == 1; }, kStepMs)
               && roomAccounts() == QStringList{kAccount};
    case State::TwoMeetings: {
        // The windows' watchdogs stay out of the row.
        MeetingWidget::environment().leaveAnswerTimeoutMs = 10 * kStepMs;
        if (!bringTo(State::MeetingOpen)) {
            return false;
        }
        QPointer<MeetingWidget> older = meetingWindows().first();
        withholdEngineAnswer(older);
        // The user leaves it (the exit question answered yes): the room is
        // left, the window waits for the engine.
        older->close();
        if (!QTest::qWaitFor([&] { return older && older->isRoomLeft() && roomNames().isEmpty(); },
                             kStepMs)) {
            return false;
        }
        homeJoin();
        if (QTest::currentTestFailed()
            || !QTest::qWaitFor([this] { return meetingWindows().size() == 2; }, kStepMs)) {
            return false;
        }
        for (MeetingWidget *meeting : meetingWindows()) {
            withholdEngineAnswer(meeting);
        }
        return older && older->isHidden() && !older->isMediaLeft()
               && QTest::qWaitFor([this] { return roomAccounts() == QStringList{kAccount}; },
                                  kStepMs);
    }
    case State::GuestOnItsWay:
        logOut(false);
        server().setFault(QStringLiteral("joinRoom"), hold);
        quickJoin(kGuest);
        return !QTest::currentTestFailed()
               && QTest::qWaitFor([this] { return server().heldCount() == 1; }, kStepMs);
    }
    return false;
}

void tst_AccountStates::runStep(Step step)
{
    switch (step) {
    case Step::LogOut:
        logOut(false);
        break;
    case Step::LogOutHeld:
        logOut(true);
        break;
    case Step::LogOutAnswered:
        QCOMPARE(server().http().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!app()->homePage() && app()->entrance(), kStepMs);
        break;
    case Step::LinkBack:
        server().setSendConnectNotice(true);
        break;
    case Step::LateAnswer:
        QCOMPARE(server().releaseHeld(), 1);
        break;
    case Step::LateRefusal:
        DevRoomApi(server()).setPassword(kRoom, QStringLiteral("locked-now"));
        QCOMPARE(server().releaseHeld(), 1);
        break;
    case Step::TimedOut: {
        const quint64 ticket = [this] {
            QMutexLocker locker(&m_mutex);
            return m_asked.value(m_asked.size() - 1);
        }();
        const auto answered = [this, ticket] {
            QMutexLocker locker(&m_mutex);
            return m_answers.contains(qMakePair(701u, ticket));
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), kStepMs);
        // ... and the page that asked has heard it (if it is still there).
        QTRY_VERIFY_WITH_TIMEOUT(!app()->homePage() || !app()->homePage()->isJoinPending(),
                                 kStepMs);
        QCOMPARE(server().heldCount(), 1);
        setRequestTimeout(kSocketRequestTimeoutMs);
        break;
    }
    case Step::HeartbeatGivesUp: {
        IClient *client = getKernel()->getInterface<IClient>();
        setHeartbeatInterval(TestSlowdown::scaled(50));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), kStepMs);
        setHeartbeatInterval(kHeartbeatIntervalMs);
        break;
    }
    case Step::QuickJoin:
        quickJoin(kGuest);
        break;
    case Step::NextAccountJoins:
        QVERIFY(signIn(kNextMobile, kNextPassword));
        homeJoin();
        break;
    case Step::NextAccountIn:
        QVERIFY(signIn(kNextMobile, kNextPassword));
        break;
    case Step::MeetingOpens:
        QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), 1, kStepMs);
        break;
    case Step::SignIn:
        QVERIFY(signIn(kAccount, QString::fromLatin1(kDevSeedPassword)));
        break;
    case Step::EngineAnswers:
        for (MeetingWidget *meeting : meetingWindows()) {
            QVERIFY(meeting->isLeaving());
            meeting->OnLogoutRoom();
        }
        break;
    }
}

void tst_AccountStates::logOutInEveryState_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("admittedFirst"); // Admitted: the log-out comes before the page hears
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("inRoom"); // the participants left, by name
    QTest::addColumn<QStringList>("windowsLeft");
    QTest::addColumn<bool>("newMeeting"); // the meeting that stands is not the account's
    QTest::addColumn<QList<uint32_t>>("errors"); // the boxes shown for the account's joins

    const QStringList start{QStringLiteral("EntranceContainer")};
    const QStringList meeting{QStringLiteral("MeetingWidget")};
    const QStringList nextHome{QStringLiteral("HomePageWidget"), QStringLiteral("MeetingWidget")};
    const QStringList none;
    const QStringList home{QStringLiteral("HomePageWidget")};
    const QList<uint32_t> noBox;
    const QList<uint32_t> networkError{701};
    using S = State;
    using T = Step;

    QTest::newRow("no join: log-out")
        << S::NoJoin << false << QList<Step>{T::LogOut} << none << start << false << noBox;
    QTest::newRow("no join: log-out, a guest joins")
        << S::NoJoin << false << QList<Step>{T::LogOut, T::QuickJoin} << QStringList{kGuest}
        << meeting << true << noBox;
    QTest::newRow("waiting for its link: log-out, the link comes up")
        << S::WaitingForLink << false << QList<Step>{T::LogOut, T::LinkBack} << none << start
        << false << noBox;
    QTest::newRow("waiting for its link: log-out, the link comes up, a guest joins")
        << S::WaitingForLink << false << QList<Step>{T::LogOut, T::LinkBack, T::QuickJoin}
        << QStringList{kGuest} << meeting << true << noBox;
    QTest::newRow("on its way: log-out, then it is admitted")
        << S::OnItsWay << false << QList<Step>{T::LogOut, T::LateAnswer} << none << start << false
        << noBox;
    QTest::newRow("on its way: log-out, then it is refused")
        << S::OnItsWay << false << QList<Step>{T::LogOut, T::LateRefusal} << none << start << false
        << noBox;
    QTest::newRow("on its way: log-out, a guest joins before its admission")
        << S::OnItsWay << false << QList<Step>{T::LogOut, T::QuickJoin, T::LateAnswer}
        << QStringList{kGuest} << meeting << true << noBox;
    QTest::newRow("on its way: admitted between the log-out and its answer")
        << S::OnItsWay << false << QList<Step>{T::LogOutHeld, T::LateAnswer, T::LogOutAnswered}
        << none << start << false << noBox;
    QTest::newRow("on its way: the next account joins before its admission")
        << S::OnItsWay << false << QList<Step>{T::LogOut, T::NextAccountJoins, T::LateAnswer}
        << QStringList{kNextName} << nextHome << true << noBox;
    QTest::newRow("admitted, its page not told yet: log-out")
        << S::Admitted << true << QList<Step>{T::LogOut} << none << start << false << noBox;
    QTest::newRow("admitted, its page not told yet: log-out asked, answered later")
        << S::Admitted << true << QList<Step>{T::LogOutHeld, T::LogOutAnswered} << none << start
        << false << noBox;
    QTest::newRow("meeting open: log-out")
        << S::MeetingOpen << false << QList<Step>{T::LogOut} << none << start << false << noBox;
    QTest::newRow("meeting open: log-out asked, answered later")
        << S::MeetingOpen << false << QList<Step>{T::LogOutHeld, T::LogOutAnswered} << none << start
        << false << noBox;
    QTest::newRow("meeting open: log-out, a guest joins")
        << S::MeetingOpen << false << QList<Step>{T::LogOut, T::QuickJoin} << QStringList{kGuest}
        << meeting << true << noBox;
    QTest::newRow("meeting open: log-out, the next account joins")
        << S::MeetingOpen << false << QList<Step>{T::LogOut, T::NextAccountJoins}
        << QStringList{kNextName} << nextHome << true << noBox;
    // A time-out is no answer yet: admitted after it, the join is left.
    QTest::newRow("on its way, timing out: it times out, then it is admitted")
        << S::TimingOut << false << QList<Step>{T::TimedOut, T::LateAnswer} << none << home
        << false << networkError;
    QTest::newRow("on its way, timing out: log-out, it times out, then it is admitted")
        << S::TimingOut << false << QList<Step>{T::LogOut, T::TimedOut, T::LateAnswer} << none
        << start << false << noBox;
    QTest::newRow("on its way, timing out: it times out, log-out, then it is admitted")
        << S::TimingOut << false << QList<Step>{T::TimedOut, T::LogOut, T::LateAnswer} << none
        << start << false << networkError;
    // The next join closes the link the server has not read yet: the late
    // admission on it is left before the close, not kept for the grace.
    QTest::newRow("on a stalled link, timing out: it times out, log-out, the next account "
                  "joins, then the link is read")
        << S::TimingOutOnAStalledLink << false
        << QList<Step>{T::TimedOut, T::LogOut, T::NextAccountJoins, T::MeetingOpens, T::LateAnswer}
        << QStringList{kNextName} << nextHome << true << networkError;
    QTest::newRow("on a stalled link, timing out: log-out, it times out, a guest joins, then "
                  "the link is read")
        << S::TimingOutOnAStalledLink << false
        << QList<Step>{T::LogOut, T::TimedOut, T::QuickJoin, T::MeetingOpens, T::LateAnswer}
        << QStringList{kGuest} << meeting << true << noBox;
    // The heartbeat gives up on the link the server does not read: that
    // close carries the leave too.
    QTest::newRow("on a stalled link, timing out: it times out, the heartbeat gives up, then "
                  "the link is read")
        << S::TimingOutOnAStalledLink << false
        << QList<Step>{T::TimedOut, T::HeartbeatGivesUp, T::LateAnswer} << none << home << false
        << networkError;
    QTest::newRow("on a stalled link, timing out: it times out, the heartbeat gives up, log-out, "
                  "the next account joins, then the link is read")
        << S::TimingOutOnAStalledLink << false
        << QList<Step>{T::TimedOut,         T::HeartbeatGivesUp, T::LogOut,
                       T::NextAccountJoins, T::MeetingOpens,     T::LateAnswer}
        << QStringList{kNextName} << nextHome << true << networkError;
    // Every meeting window of the account ends; each one that closes later
    // shows what fits whoever is signed in then.
    QTest::newRow("two meetings, the older one closing: log-out")
        << S::TwoMeetings << false << QList<Step>{T::LogOut, T::EngineAnswers} << none << start
        << false << noBox;
    QTest::newRow("two meetings, the older one closing: log-out, the next account signs in")
        << S::TwoMeetings << false << QList<Step>{T::LogOut, T::NextAccountIn, T::EngineAnswers}
        << none << home << false << noBox;
    QTest::newRow("a guest's join on its way: the account signs in, then it is admitted")
        << S::GuestOnItsWay << false << QList<Step>{T::SignIn, T::LateAnswer} << none
        << QStringList{QStringLiteral("HomePageWidget")} << false << noBox;
}

void tst_AccountStates::logOutInEveryState()
{
    QFETCH(State, state);
    QFETCH(bool, admittedFirst);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, inRoom);
    QFETCH(QStringList, windowsLeft);
    QFETCH(bool, newMeeting);
    QFETCH(QList<uint32_t>, errors);

    QVERIFY(bringTo(state));
    // Held by QPointer: a new window may take the address of a deleted one.
    QList<QPointer<MeetingWidget>> before;
    for (MeetingWidget *meeting : meetingWindows()) {
        before.append(meeting);
    }
    if (admittedFirst) {
        // The server admits the join, and the first step comes after the room
        // service has the answer and before the page that asked hears of it.
        const Step first = steps.takeFirst();
        bool done = false;
        m_beforeAnswer = [this, first, &done] {
            runStep(first);
            done = true;
        };
        {
            QMutexLocker locker(&m_mutex);
            m_armed = true;
        }
        QCOMPARE(server().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(done, kStepMs);
    }
    for (const Step step : qAsConst(steps)) {
        runStep(step);
        if (QTest::currentTestFailed()) {
            return;
        }
    }

    // Whatever was still on its way has come to an end.
    QTRY_COMPARE_WITH_TIMEOUT(roomNames(), inRoom, kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(windows(), windowsLeft, kStepMs);
    QVERIFY(!roomAccounts().contains(kAccount));
    QCOMPARE(m_errors, errors);
    // No leave went to a room the account was not in (a second leave for
    // one meeting is refused).
    QCOMPARE(m_leaveAnswers.count(0u), m_leaveAnswers.size());
    // Every join asked for was answered, once.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QMutexLocker locker(&m_mutex);
            for (const quint64 ticket : qAsConst(m_asked)) {
                int n = 0;
                for (const auto &answer : qAsConst(m_answers)) {
                    n += answer.second == ticket ? 1 : 0;
                }
                if (n != 1) {
                    return false;
                }
            }
            return true;
        }(),
        kStepMs);
    // A window that ended goes once its leave is answered.
    QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), newMeeting ? 1 : 0, kStepMs);
    const QList<MeetingWidget *> after = meetingWindows();
    if (newMeeting) {
        // Its own window, with its own participant list.
        for (const QPointer<MeetingWidget> &old : qAsConst(before)) {
            QVERIFY(old.data() != after.first());
        }
        ParticipantWidget *list = after.first()->participantWidget();
        QVERIFY(list);
        QTRY_COMPARE(list->tree()->topLevelItemCount(), 1);
    }
}

// A quick join's name is the guest's; the account that signs in next joins
// under its own.
void tst_AccountStates::guestNameStaysTheGuests()
{
    logOut(false);
    quickJoin(QStringLiteral("Quinn Guest"));
    QTRY_COMPARE_WITH_TIMEOUT(roomNames(), QStringList{QStringLiteral("QuinnGuest")}, kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), 1, kStepMs);
    // A guest's meeting ends the program when it closes; the test goes on
    // from the start window instead.
    meetingWindows().first()->close();
    QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), 0, kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(roomNames().isEmpty(), kStepMs);
    app()->showEntrance();
    QVERIFY(signIn(kAccount, QString::fromLatin1(kDevSeedPassword)));
    homeJoin();
    QTRY_COMPARE_WITH_TIMEOUT(roomNames(), QStringList{kAccountName}, kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), 1, kStepMs);
}

void tst_AccountStates::settle()
{
    setRequestTimeout(kSocketRequestTimeoutMs);
    setHeartbeatInterval(kHeartbeatIntervalMs);
    MeetingWidget::environment().leaveAnswerTimeoutMs = MeetingWidget::kLeaveAnswerTimeoutMs;
    for (MeetingWidget *meeting : meetingWindows()) {
        if (meeting->isLeaving()) {
            meeting->OnLogoutRoom();
        }
    }
    server().clearFaults();
    server().http().clearFaults();
    server().setSendConnectNotice(true);
    server().http().releaseHeld();
    server().releaseHeld();
    DevRoomApi(server()).setPassword(kRoom, QString());
    for (MeetingWidget *meeting : meetingWindows()) {
        meeting->close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(meetingWindows().size(), 0, kStepMs);
    if (app()->homePage()) {
        logOut(false);
    }
    // Leftovers of a failed row must not spoil the next.
    DevRoomApi api(server());
    if (DevRoom *room = api.room(kRoom)) {
        for (const uint32_t id : room->peers.keys()) {
            api.removePeer(id);
        }
    }
    if (!app()->entrance()) {
        app()->showEntrance();
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != app()->entrance() && !qobject_cast<SToast *>(window)) {
            qWarning() << "left standing:" << window->metaObject()->className();
            window->close();
        }
    }
    m_beforeAnswer = nullptr;
    QMutexLocker locker(&m_mutex);
    m_armed = false;
}

QStringList tst_AccountStates::roomNames()
{
    QStringList names;
    if (DevRoom *room = DevRoomApi(server()).room(kRoom)) {
        for (const DevPeer &peer : qAsConst(room->peers)) {
            names << peer.displayname;
        }
    }
    names.sort();
    return names;
}

QStringList tst_AccountStates::roomAccounts()
{
    QStringList accounts;
    if (DevRoom *room = DevRoomApi(server()).room(kRoom)) {
        for (const DevPeer &peer : qAsConst(room->peers)) {
            accounts << peer.account;
        }
    }
    return accounts;
}

QStringList tst_AccountStates::windows()
{
    QStringList classes;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !qobject_cast<SToast *>(window)) {
            classes << QString::fromLatin1(window->metaObject()->className());
        }
    }
    classes.sort();
    return classes;
}

QList<MeetingWidget *> tst_AccountStates::meetingWindows()
{
    QList<MeetingWidget *> meetings;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *meeting = qobject_cast<MeetingWidget *>(window)) {
            meetings << meeting;
        }
    }
    return meetings;
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_AccountStates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountstates.moc"
