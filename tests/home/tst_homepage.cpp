// The home page against the shared fake services: the meeting lists (grouping,
// order, sizes, odd times), the weekday rule against QDate, joining (the empty
// number, the account's record a join waits for, the history, the password
// prompt, results of joins it did not start, a guest's name), the one
// scheduling dialog, the stored meetings, the user popup, log-out (the page's
// joins are given up before it goes out, the account windows and the page's
// own boxes go with it, and the page goes whatever the server answered) and
// closing (the program ends).
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/quserconfig.h"
#include "entrance/bindemailwidget.h"
#include "entrance/changepasswordwidget.h"
#include "entrance/customcombobox.h"
#include "entrance/entranceenvironment.h"
#include "entrance/entrancerules.h"
#include "entrance/personsettingwidget.h"
#include "entrance/roompasswordprop.h"
#include "home/conferencearrangementwidget.h"
#include "home/homepagewidget.h"
#include "home/longmeetingitem.h"
#include "home/longmeetingview.h"
#include "home/shortmeetingitem.h"
#include "home/shortmeetingview.h"
#include "home/userinfodialog.h"
#include "widgets/messagehandlewidget.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kHistoryIds = QStringLiteral("/sUserRecords/HistoryRoomID");
const QString kHistoryNames = QStringLiteral("/sUserRecords/HistoryRoomName");
const QString kUserId = QStringLiteral("/sUserRecords/kUserId");
const QString kUserName = QStringLiteral("/sUserRecords/kUserName");
const QString kUserNameAccount = QStringLiteral("/sUserRecords/kUserNameAccount");
const QString kDevMobile = QStringLiteral("13800000000");

// The signed-in account of most tests.
TmUser devUser()
{
    TmUser user;
    user.realname = QStringLiteral("Dev User");
    user.mobile = kDevMobile;
    return user;
}

// A name the last join of the account with that mobile stored.
QVariantMap storedName(const QString &name, const QString &mobile = kDevMobile)
{
    return {{kUserName, name}, {kUserNameAccount, QUserConfig::accountKey(mobile)}};
}
// What the account service answers for a record lost in transport: the
// network error a failed join shows too.
constexpr uint32_t kRecordLost = 701;

MeetingInfo meeting(const QString &theme, const QString &start, const QString &end = QString())
{
    MeetingInfo info;
    info.theme = theme;
    info.startTime = start;
    info.endTime = end;
    return info;
}

// The list area as text, one entry per grid row of the container:
// "LongMeeting: a, b" or "<date> <weekday>: <time> <theme>, …".
QStringList describe(const HomePageWidget &page)
{
    QStringList rows;
    QWidget *container = page.listContainer();
    if (!container) {
        return rows;
    }
    auto *grid = static_cast<QGridLayout *>(container->layout());
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem *item = grid->itemAtPosition(row, 0);
        QWidget *widget = item ? item->widget() : nullptr;
        if (auto *view = qobject_cast<LongMeetingView *>(widget)) {
            QStringList themes;
            for (LongMeetingItem *line : view->items()) {
                themes.append(line->theme());
            }
            rows.append(QStringLiteral("LongMeeting: ") + themes.join(QStringLiteral(", ")));
        } else if (auto *view = qobject_cast<ShortMeetingView *>(widget)) {
            QStringList entries;
            for (ShortMeetingItem *line : view->items()) {
                entries.append(line->timeRangeText() + QLatin1Char(' ') + line->theme());
            }
            rows.append(view->dateText() + QLatin1Char(' ') + view->weekdayText()
                        + QStringLiteral(": ") + entries.join(QStringLiteral(", ")));
        }
    }
    return rows;
}

} // namespace

class tst_HomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void meetingLists_data();
    void meetingLists();
    void listSizes();
    void rebuildReplacesTheArea();
    void weekDayMatchesQDate();
    void timeRange_data();
    void timeRange();

    void emptyRoomNumberWarns();
    void joinSendsWhatWasTyped();
    void joinBeforeTheAccountsRecord_data();
    void joinBeforeTheAccountsRecord();
    void joinWhileTheRecordFails_data();
    void joinWhileTheRecordFails();
    void joinNameOfTheAccount_data();
    void joinNameOfTheAccount();
    void joinNamesAcrossAccounts();
    void guestNameBetweenSignIns();
    void nextPageCountsOnlyItsOwnJoin();
    void joinHistory_data();
    void joinHistory();
    void joinRefusals();
    void resultsOfOtherJoinsIgnored();
    void joinWhileInTheMeeting();
    void startLink_data();
    void startLink();

    void oneScheduleDialog();
    void scheduledMeetingListedAndStored();
    void refusedMeetingNotListed_data();
    void refusedMeetingNotListed();
    void storedMeetingsListed();
    void accountNameAndPopup();
    void popupClosedByTheWindowSystem();
    void logout_data();
    void logout();
    void logOutGivesUpThePagesJoins_data();
    void logOutGivesUpThePagesJoins();
    void lostLogOutCanBeAskedAgain();
    void errorBoxGoesWithThePage();
    void closingQuits_data();
    void closingQuits();

    void screenshots_data();
    void screenshots();

private:
    HomePageWidget *makePage(const QVariantMap &stored = QVariantMap());
    // The page, with the account's record answered.
    HomePageWidget *makeSignedInPage(const QVariantMap &stored = QVariantMap(),
                                     const TmUser &user = devUser());
    void answerJoin(uint32_t code);
    // The user types room 1234 and presses Join.
    void pressJoin(HomePageWidget *page);
    // The account's record reaches the page, and a join it starts the room service.
    void answerRecord(uint32_t code, const TmUser &user);
    // The user presses "Logged out" in the page's user popup.
    void pressLogOut(HomePageWidget *page);
    // The log-out's answer, as the real services give it: the room service
    // drops the joins waiting for their link (701; here every join still
    // unanswered), then the account service announces the log-out and
    // answers it.
    void answerLogOut();
    static QString configPath();

    std::unique_ptr<FakeServices> m_fakes;
    QPointer<HomePageWidget> m_page;
    QStringList m_warnings;
    QList<uint32_t> m_errors;
};

QString tst_HomePage::configPath()
{
    static const QString path = QUserConfig().filePath();
    return path;
}

void tst_HomePage::initTestCase()
{
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    if (sheet.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
    }
}

void tst_HomePage::init()
{
    HomePageWidget::Environment &env = HomePageWidget::environment();
    env.warn = [this](const QString &title, const QString &text) {
        m_warnings.append(title + QLatin1Char('|') + text);
    };
    env.showError = [this](uint32_t code) { m_errors.append(code); };
}

void tst_HomePage::cleanup()
{
    delete m_page.data();
    delete RoomPasswordProp::current();
    QList<QPointer<QWidget>> dialogs;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<ConferenceArrangementWidget *>(window)) {
            dialogs.append(window);
        }
    }
    qDeleteAll(dialogs);
    PersonSettingWidget::retireShared();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes.reset();
    m_warnings.clear();
    m_errors.clear();
    EntranceEnvironment::reset();
}

HomePageWidget *tst_HomePage::makePage(const QVariantMap &stored)
{
    QFile::remove(configPath());
    if (!stored.isEmpty()) {
        QSettings file(configPath(), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            file.setValue(it.key(), it.value());
        }
    }
    m_fakes = std::make_unique<FakeServices>();
    Room room;
    room.roomnum = QStringLiteral("1234");
    room.roomname = QStringLiteral("Dev room");
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setPeer(42, QStringLiteral("Ann"));
    m_fakes->room()->setCurrentId(42);
    m_page = new HomePageWidget;
    m_fakes->flush();
    return m_page;
}

HomePageWidget *tst_HomePage::makeSignedInPage(const QVariantMap &stored, const TmUser &user)
{
    HomePageWidget *page = makePage(stored);
    answerRecord(0, user);
    return page;
}

void tst_HomePage::answerJoin(uint32_t code)
{
    m_fakes->room()->emitOnKernel([code](FakeRoomService *s) { s->answerJoin(code); });
    m_fakes->flush();
}

void tst_HomePage::pressJoin(HomePageWidget *page)
{
    page->conferenceList()->setText(QStringLiteral("1234"));
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
}

void tst_HomePage::answerRecord(uint32_t code, const TmUser &user)
{
    m_fakes->auth()->emitOnKernel(
        [code, user](FakeAuthService *s) { emit s->sigUserRet(code, user); });
    m_fakes->flush();
}

void tst_HomePage::pressLogOut(HomePageWidget *page)
{
    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    UserInfoDialog *popup = page->userInfoDialog();
    QVERIFY(popup);
    popup->findChild<QPushButton *>(QStringLiteral("LoggedOut_Btn"))->click();
    // The program's loop deletes what the click closed (the password prompt)
    // before answers from the kernel thread come.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fakes->flush();
}

void tst_HomePage::answerLogOut()
{
    FakeRoomService *room = m_fakes->room();
    m_fakes->auth()->emitOnKernel([room](FakeAuthService *s) {
        for (const quint64 ticket : room->unansweredJoins()) {
            room->dropJoin(ticket);
        }
        s->setLoggedIn(false);
        emit s->sigLogout();
        emit s->sigLogOutRet(0);
    });
    m_fakes->flush();
}

// --- meeting lists -----------------------------------------------------------

void tst_HomePage::meetingLists_data()
{
    QTest::addColumn<QList<MeetingInfo>>("meetings");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("one long meeting")
        << QList<MeetingInfo>{meeting("Board", QString())}
        << QStringList{"LongMeeting: Board"};
    QTest::newRow("end without start is long")
        << QList<MeetingInfo>{meeting("Open", QString(), "2021/06/25 10:00")}
        << QStringList{"LongMeeting: Open"};
    QTest::newRow("same day, earlier first")
        << QList<MeetingInfo>{meeting("Ten", "2021/06/25 10:00", "2021/06/25 11:00"),
                              meeting("Half nine", "2021/06/25 09:30", "2021/06/25 10:30")}
        << QStringList{"06DateMonth25DateDay Friday: 09:30-10:30 Half nine, 10:00-11:00 Ten"};
    QTest::newRow("minutes decide within an hour")
        << QList<MeetingInfo>{meeting("B", "2021/06/25 09:45", "2021/06/25 10:00"),
                              meeting("A", "2021/06/25 09:05", "2021/06/25 09:30")}
        << QStringList{"06DateMonth25DateDay Friday: 09:05-09:30 A, 09:45-10:00 B"};
    QTest::newRow("days ascending over a year end")
        << QList<MeetingInfo>{meeting("New year", "2022/01/01 09:00", "2022/01/01 10:00"),
                              meeting("Old year", "2021/12/31 16:00", "2021/12/31 17:00")}
        << QStringList{"12DateMonth31DateDay Friday: 16:00-17:00 Old year",
                       "01DateMonth01DateDay Saturday: 09:00-10:00 New year"};
    QTest::newRow("long first, then the days")
        << QList<MeetingInfo>{meeting("Day two", "2021/06/27 08:00", "2021/06/27 09:00"),
                              meeting("Forever", QString()),
                              meeting("Day one", "2021/06/26 08:00", "2021/06/26 09:00"),
                              meeting("Always", QString())}
        << QStringList{"LongMeeting: Forever, Always",
                       "06DateMonth26DateDay Saturday: 08:00-09:00 Day one",
                       "06DateMonth27DateDay Sunday: 08:00-09:00 Day two"};
    QTest::newRow("no end time")
        << QList<MeetingInfo>{meeting("Open end", "2021/06/25 09:30", QString())}
        << QStringList{"06DateMonth25DateDay Friday: 09:30 Open end"};
    // A start that does not read as a date and time is no day to list it
    // under: the meeting goes with those without a time.
    QTest::newRow("unreadable start from a server")
        << QList<MeetingInfo>{meeting("Odd", "soon", "later")} << QStringList{"LongMeeting: Odd"};
    QTest::newRow("no such day")
        << QList<MeetingInfo>{meeting("Leap", "2021/02/29 10:00", "2021/02/29 11:00"),
                              meeting("Real", "2021/02/28 10:00", "2021/02/28 11:00")}
        << QStringList{"LongMeeting: Leap", "02DateMonth28DateDay Sunday: 10:00-11:00 Real"};
    QTest::newRow("time missing") << QList<MeetingInfo>{meeting("Day only", "2021/06/25",
                                                                QString())}
                                  << QStringList{"LongMeeting: Day only"};
}

void tst_HomePage::meetingLists()
{
    QFETCH(QList<MeetingInfo>, meetings);
    QFETCH(QStringList, rows);

    HomePageWidget *page = makePage();
    page->rebuildMeetingLists(meetings);
    QCOMPARE(describe(*page), rows);
    // The join buttons of the rows lead nowhere.
    const QList<QPushButton *> joins = page->listContainer()->findChildren<QPushButton *>(
        QStringLiteral("btn_join"));
    QCOMPARE(joins.size(), meetings.size());
    m_fakes->flush();
    const int callsBefore = m_fakes->room()->allCalls().size();
    for (QPushButton *join : joins) {
        QTest::mouseClick(join, Qt::LeftButton);
    }
    m_fakes->flush();
    QCOMPARE(m_fakes->room()->allCalls().size(), callsBefore);
    QVERIFY(m_errors.isEmpty());
}

void tst_HomePage::listSizes()
{
    HomePageWidget *page = makePage();
    QVERIFY(!page->listContainer());
    const int areaBefore = page->meetingInfoWidget()->minimumHeight();

    // Long meetings only: the view fits its rows; the area keeps its height.
    page->rebuildMeetingLists({meeting("Board", QString())});
    auto *longView = page->listContainer()->findChild<LongMeetingView *>();
    QVERIFY(longView);
    QCOMPARE(longView->height(), 97);
    QCOMPARE(page->listContainer()->minimumHeight(), 117);
    QCOMPARE(page->meetingInfoWidget()->minimumHeight(), areaBefore);

    // Long and two days: the container and the area grow with the groups.
    page->rebuildMeetingLists({meeting("Board", QString()),
                               meeting("A", "2021/06/25 09:00", "2021/06/25 10:00"),
                               meeting("B", "2021/06/25 11:00", "2021/06/25 12:00"),
                               meeting("C", "2021/06/26 09:00", "2021/06/26 10:00")});
    const auto days = page->listContainer()->findChildren<ShortMeetingView *>();
    QCOMPARE(days.size(), 2);
    const int spacing = page->listContainer()->layout()->spacing();
    const int expected = 97 + (62 * 2 + 35) + (62 + 35) + 20 + 4 * spacing;
    QCOMPARE(page->listContainer()->minimumHeight(), expected);
    QCOMPARE(page->meetingInfoWidget()->minimumHeight(), qMax(expected, 500) + 50);
}

void tst_HomePage::rebuildReplacesTheArea()
{
    HomePageWidget *page = makePage();
    page->rebuildMeetingLists({meeting("First", QString())});
    QPointer<QWidget> first = page->listContainer();
    page->rebuildMeetingLists({meeting("First", QString()), meeting("Second", QString())});
    QVERIFY(!first);
    QCOMPARE(describe(*page), QStringList{"LongMeeting: First, Second"});
    // An empty list keeps what is shown.
    QPointer<QWidget> second = page->listContainer();
    page->rebuildMeetingLists({});
    QVERIFY(second);
    QCOMPARE(page->listContainer(), second.data());
    QCOMPARE(page->meetingInfoWidget()->findChildren<LongMeetingView *>().size(), 1);
}

void tst_HomePage::weekDayMatchesQDate()
{
    QCOMPARE(HomePageWidget::weekDay(2021, 6, 25), 5);
    QCOMPARE(HomePageWidget::weekDay(2021, 1, 1), 5);
    QCOMPARE(HomePageWidget::weekDay(2021, 6, 27), 7);
    for (QDate day(1900, 1, 1); day <= QDate(2099, 12, 31); day = day.addDays(1)) {
        const int computed = HomePageWidget::weekDay(day.year(), day.month(), day.day());
        if (computed != day.dayOfWeek()) {
            QFAIL(qPrintable(day.toString(Qt::ISODate)));
        }
    }
}

void tst_HomePage::timeRange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both") << "2021/06/25 09:30" << "2021/06/25 10:30" << "09:30-10:30";
    QTest::newRow("no end") << "2021/06/25 09:30" << "" << "09:30";
    QTest::newRow("end without time") << "2021/06/25 09:30" << "2021/06/25" << "09:30";
    QTest::newRow("start without time") << "2021/06/25" << "2021/06/25 10:30" << "-10:30";
}

void tst_HomePage::timeRange()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, shown);
    QCOMPARE(ShortMeetingItem::timeRange(start, end), shown);
}

// --- joining -------------------------------------------------------------------

void tst_HomePage::emptyRoomNumberWarns()
{
    HomePageWidget *page = makePage();
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(m_warnings, QStringList{"warn|RoomID is NULL"});
    QCOMPARE(m_fakes->room()->count("join"), 0);
    QVERIFY(!page->isJoinPending());
}

void tst_HomePage::joinSendsWhatWasTyped()
{
    HomePageWidget *page = makeSignedInPage(storedName(QStringLiteral("Stored Name")));
    page->conferenceList()->setText(QStringLiteral(" 12 34 "));
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    // The button stays usable; each press sends a join.
    QVERIFY(page->joinButton()->isEnabled());
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(m_fakes->room()->count("join"), 2);
    const QVariantList args = m_fakes->room()->last("join");
    QCOMPARE(args.value(0).toString(), QStringLiteral(" 12 34 "));
    QCOMPARE(args.value(1).toString(), QStringLiteral("Stored Name"));
    QCOMPARE(args.value(2).toString(), QString());
    QVERIFY(m_warnings.isEmpty());

    // Nothing stored yet: the account's own name, since the server refuses none.
    m_page->close();
    delete m_page.data();
    TmUser user;
    user.realname = QStringLiteral("Dev User");
    user.mobile = QStringLiteral("13800000000");
    m_fakes.reset();
    page = makePage();
    m_fakes->auth()->setUser(user);
    m_fakes->auth()->setReply("user", 0);
    emit m_page->sigGetUserInfo();
    m_fakes->flush();
    pressJoin(page);
    QCOMPARE(m_fakes->room()->last("join").value(1).toString(), QStringLiteral("Dev User"));
}

// Join pressed on a fresh profile before the account's record came: the join
// never goes out without a name; it waits for the record and then carries
// the account's name (its mobile when it has none), once, to the room typed
// last. A record that brings no name at all ends the wait with the error box.
void tst_HomePage::joinBeforeTheAccountsRecord_data()
{
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QString>("realname");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QList<uint32_t>>("errors");

    QTest::newRow("the record's name") << QStringList{"1234"} << 0u << "Dev User"
                                       << "13800000000"
                                       << "Dev User" << QList<uint32_t>{};
    QTest::newRow("no real name: the mobile") << QStringList{"1234"} << 0u << ""
                                              << "13800000000"
                                              << "13800000000" << QList<uint32_t>{};
    QTest::newRow("pressed twice: one join, the last room")
        << QStringList{"1111", "1234"} << 0u << "Dev User"
        << "13800000000"
        << "Dev User" << QList<uint32_t>{};
    QTest::newRow("record refused") << QStringList{"1234"} << 4001u << ""
                                    << ""
                                    << "" << QList<uint32_t>{4001};
    QTest::newRow("record without any name") << QStringList{"1234"} << 0u << ""
                                             << ""
                                             << "" << QList<uint32_t>{2001};
}

void tst_HomePage::joinBeforeTheAccountsRecord()
{
    QFETCH(QStringList, rooms);
    QFETCH(uint32_t, code);
    QFETCH(QString, realname);
    QFETCH(QString, mobile);
    QFETCH(QString, sentName);
    QFETCH(QList<uint32_t>, errors);

    HomePageWidget *page = makePage();
    FakeRoomService *room = m_fakes->room();
    QCOMPARE(m_fakes->auth()->count("user"), 1);
    for (const QString &number : rooms) {
        page->conferenceList()->setText(number);
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    }
    m_fakes->flush();
    QCOMPARE(room->count("join"), 0);

    TmUser user;
    user.realname = realname;
    user.mobile = mobile;
    answerRecord(code, user);
    QCOMPARE(m_errors, errors);
    if (sentName.isEmpty()) {
        QCOMPARE(room->count("join"), 0);
        QVERIFY(!page->isJoinPending());
        return;
    }
    QCOMPARE(room->count("join"), 1);
    QCOMPARE(room->last("join").value(0).toString(), rooms.last());
    QCOMPARE(room->last("join").value(1).toString(), sentName);

    // A later record (the name changed in the personal settings) starts nothing.
    answerRecord(0, user);
    QCOMPARE(room->count("join"), 1);
    answerJoin(0);
    QCOMPARE(m_fakes->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::HomePage});
}

// The record asked for when the page opened may come late, be lost in
// transport or bring no name. Every press of Join ends in a join with the
// account's name or in a message; a press while no record is on its way asks
// for one again. A lost record comes with the service's kept record as it
// was: after a log-out in this run, the previous account's name.
void tst_HomePage::joinWhileTheRecordFails_data()
{
    // "join" presses Join; "named", "lost" and "nameless" answer the record.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("records"); // requests for it, the one at the opening included
    QTest::addColumn<int>("joins");
    QTest::addColumn<QList<uint32_t>>("errors");

    const uint32_t lost = kRecordLost;
    QTest::newRow("record answered late")
        << QStringList{"join", "named"} << 1 << 1 << QList<uint32_t>{};
    QTest::newRow("record lost, then Join pressed")
        << QStringList{"lost", "join", "named"} << 2 << 1 << QList<uint32_t>{};
    QTest::newRow("record lost, then Join pressed three times")
        << QStringList{"lost", "join", "join", "join", "named"} << 2 << 1 << QList<uint32_t>{};
    QTest::newRow("record lost while the join waits")
        << QStringList{"join", "lost"} << 1 << 0 << QList<uint32_t>{lost};
    QTest::newRow("lost again after Join asked again")
        << QStringList{"lost", "join", "lost"} << 2 << 0 << QList<uint32_t>{lost};
    QTest::newRow("record answered without a name")
        << QStringList{"join", "nameless"} << 1 << 0 << QList<uint32_t>{2001};
}

void tst_HomePage::joinWhileTheRecordFails()
{
    QFETCH(QStringList, steps);
    QFETCH(int, records);
    QFETCH(int, joins);
    QFETCH(QList<uint32_t>, errors);

    HomePageWidget *page = makePage();
    FakeRoomService *room = m_fakes->room();
    FakeAuthService *auth = m_fakes->auth();
    page->conferenceList()->setText(QStringLiteral("1234"));
    TmUser named;
    named.realname = QStringLiteral("Dev User");
    named.mobile = QStringLiteral("13800000000");
    TmUser previous;
    previous.realname = QStringLiteral("Previous Account");
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("join")) {
            QTest::mouseClick(page->joinButton(), Qt::LeftButton);
            m_fakes->flush();
        } else if (step == QLatin1String("named")) {
            answerRecord(0, named);
        } else if (step == QLatin1String("lost")) {
            answerRecord(kRecordLost, previous);
        } else {
            answerRecord(0, TmUser());
        }
    }
    QCOMPARE(auth->count("user"), records);
    QCOMPARE(room->count("join"), joins);
    QCOMPARE(m_errors, errors);
    for (const QVariantList &join : room->calls("join")) {
        QCOMPARE(join.value(1).toString(), QStringLiteral("Dev User"));
    }

    // Join is never dead: the next press joins, asking for the record first
    // when none is on its way and no name is known.
    const int asked = auth->count("user");
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    if (auth->count("user") > asked) {
        answerRecord(0, named);
    }
    QCOMPARE(room->count("join"), joins + 1);
    QCOMPARE(room->last("join").value(1).toString(), QStringLiteral("Dev User"));
    QCOMPARE(page->nameButton()->text(), QStringLiteral("Dev User"));
    QCOMPARE(m_errors, errors);
}

// The stored name goes with a join only where no other account is involved:
// the account's own last join, or a quick join made before signing in.
void tst_HomePage::joinNameOfTheAccount_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("sentName");

    QTest::newRow("nothing stored: the account's name") << QVariantMap() << "Dev User";
    QTest::newRow("this account's last join")
        << storedName(QStringLiteral("Dev at work")) << "Dev at work";
    QTest::newRow("another account's last join")
        << storedName(QStringLiteral("Ann"), QStringLiteral("13900000002")) << "Dev User";
    // A guest's name, typed for a quick join, is never an account's.
    QTest::newRow("typed for a quick join before signing in")
        << QVariantMap{{kUserName, QStringLiteral("Typed")}, {kUserNameAccount, QString()}}
        << "Dev User";
    QTest::newRow("typed for a quick join after this account's own join")
        << QVariantMap{{kUserName, QStringLiteral("Typed")},
                       {kUserNameAccount, QString()},
                       {QStringLiteral("sAccountNames/") + QUserConfig::accountKey(kDevMobile),
                        QStringLiteral("Dev at work")}}
        << "Dev at work";
    QTest::newRow("whose join is not known")
        << QVariantMap{{kUserName, QStringLiteral("Ann")}} << "Dev User";
}

void tst_HomePage::joinNameOfTheAccount()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, sentName);
    HomePageWidget *page = makeSignedInPage(stored);
    pressJoin(page);
    QCOMPARE(m_fakes->room()->count("join"), 1);
    QCOMPARE(m_fakes->room()->last("join").value(1).toString(), sentName);
}

// Account A joins under a name of its own and logs out; account B signs in on
// the next home page: B's join carries B's name, never A's. A signs in again
// and joins under the name its own join stored, also after a restart.
void tst_HomePage::joinNamesAcrossAccounts()
{
    TmUser ann;
    ann.realname = QStringLiteral("Ann Account");
    ann.mobile = QStringLiteral("13900000001");
    TmUser bob;
    bob.realname = QStringLiteral("Bob Account");
    bob.mobile = QStringLiteral("13900000002");
    FakeAuthService *auth = nullptr;
    FakeRoomService *room = nullptr;
    // Signs in on a new home page, joins under the name it picks, is
    // admitted under that name and logs out.
    const auto joinAs = [&](const TmUser &user) -> QString {
        if (!m_page) {
            m_page = new HomePageWidget;
            m_fakes->flush();
            answerRecord(0, user);
        }
        pressJoin(m_page);
        const QString sent = room->last("join").value(1).toString();
        room->setPeer(42, sent);
        answerJoin(0);
        auth->emitOnKernel([](FakeAuthService *s) { emit s->sigLogOutRet(0); });
        m_fakes->flush();
        return QTest::qWaitFor([&] { return m_page.isNull(); }) ? sent : QStringLiteral("stays");
    };

    makeSignedInPage(storedName(QStringLiteral("Ann at work"), ann.mobile), ann);
    auth = m_fakes->auth();
    room = m_fakes->room();
    QCOMPARE(joinAs(ann), QStringLiteral("Ann at work"));
    QCOMPARE(joinAs(bob), QStringLiteral("Bob Account"));
    QCOMPARE(joinAs(ann), QStringLiteral("Ann at work"));
    QCOMPARE(m_fakes->context()->meetingOrigins().size(), 3);

    QUserConfig restarted;
    restarted.LoadConfig();
    QCOMPARE(restarted.joinNameFor(ann.mobile), QStringLiteral("Ann at work"));
    QCOMPARE(restarted.joinNameFor(bob.mobile), QStringLiteral("Bob Account"));
    QCOMPARE(restarted.joinNameFor(QStringLiteral("13900000003")), QString());
}

// The start window stores a quick join's name as nobody's. In the same run,
// the account that joined before and signs in again joins under its own last
// name, and one that never joined under its own name: neither under the
// guest's.
void tst_HomePage::guestNameBetweenSignIns()
{
    TmUser bob;
    bob.realname = QStringLiteral("Bob Account");
    bob.mobile = QStringLiteral("13900000002");
    makeSignedInPage();
    FakeRoomService *room = m_fakes->room();
    pressJoin(m_page);
    // Admitted under the name the meeting gave it.
    room->setPeer(42, QStringLiteral("Dev at work"));
    answerJoin(0);
    m_fakes->auth()->emitOnKernel([](FakeAuthService *s) { emit s->sigLogOutRet(0); });
    m_fakes->flush();
    QTRY_VERIFY(!m_page);

    QUserConfig &config = m_fakes->context()->userConfig();
    config.setJoinName(QStringLiteral("Quinn Guest"), QString());
    config.SaveConfig();

    for (const TmUser &user : {devUser(), bob}) {
        m_page = new HomePageWidget;
        m_fakes->flush();
        answerRecord(0, user);
        pressJoin(m_page);
        const QString expected
            = user.mobile == kDevMobile ? QStringLiteral("Dev at work") : user.realname;
        QCOMPARE(room->last("join").value(1).toString(), expected);
        delete m_page.data();
    }
    QVERIFY(m_errors.isEmpty());
}

// A join that got no answer before its page went (a log-out) is given up; the
// next account's home page counts only the answer to its own join: it opens
// its meeting and shows no error, although the first join's failure comes
// first.
void tst_HomePage::nextPageCountsOnlyItsOwnJoin()
{
    HomePageWidget *page = makeSignedInPage();
    FakeRoomService *room = m_fakes->room();
    pressJoin(page);
    const quint64 firstJoin = room->arg<quint64>(QStringLiteral("join"), 4);
    QVERIFY(firstJoin != 0);
    m_fakes->auth()->emitOnKernel([](FakeAuthService *s) { emit s->sigLogOutRet(0); });
    m_fakes->flush();
    QTRY_VERIFY(!m_page);
    QTRY_COMPARE(room->calls(QStringLiteral("giveUpJoin")), QList<QVariantList>{{firstJoin}});

    m_page = new HomePageWidget;
    m_fakes->flush();
    answerRecord(0, devUser());
    pressJoin(m_page);
    QCOMPARE(room->unansweredJoins().size(), 2);
    answerJoin(701); // the first page's join
    answerJoin(0);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_fakes->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::HomePage});
    QVERIFY(!m_page->isJoinPending());
}

void tst_HomePage::joinHistory_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::addColumn<QStringList>("namesAfter");

    QTest::newRow("empty history") << QStringList() << QStringList() << QStringList{"1234"}
                                   << QStringList{"Dev room"};
    QTest::newRow("new room goes last")
        << QStringList{"5555", "6666"} << QStringList{"Five", "Six"}
        << QStringList{"5555", "6666", "1234"} << QStringList{"Five", "Six", "Dev room"};
    QTest::newRow("known room keeps place and name")
        << QStringList{"1234", "6666"} << QStringList{"Old name", "Six"}
        << QStringList{"1234", "6666"} << QStringList{"Old name", "Six"};
}

void tst_HomePage::joinHistory()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    QFETCH(QStringList, idsAfter);
    QFETCH(QStringList, namesAfter);

    // A name to join with: the one the last join stored.
    QVariantMap stored = storedName(QStringLiteral("Ann"));
    if (!ids.isEmpty()) {
        stored.insert(kHistoryIds, ids);
        stored.insert(kHistoryNames, names);
    }
    HomePageWidget *page = makeSignedInPage(stored);
    QCOMPARE(page->conferenceList()->roomIds(), ids);
    pressJoin(page);
    answerJoin(0);

    QCOMPARE(m_fakes->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::HomePage});
    QSettings file(configPath(), QSettings::IniFormat);
    QCOMPARE(file.value(kHistoryIds).toStringList(), idsAfter);
    QCOMPARE(file.value(kHistoryNames).toStringList(), namesAfter);
    QCOMPARE(file.value(kUserId).toString(), QStringLiteral("42"));
    QCOMPARE(file.value(kUserName).toString(), QStringLiteral("Ann"));
    QVERIFY(page->isVisible());
    QVERIFY(page->quitOnClose());
}

void tst_HomePage::joinRefusals()
{
    HomePageWidget *page = makeSignedInPage(storedName(QStringLiteral("Ann")));
    page->conferenceList()->setText(QStringLiteral("4321"));
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    answerJoin(1005);
    QCOMPARE(m_errors, QList<uint32_t>{1005});
    QVERIFY(!QSettings(configPath(), QSettings::IniFormat).contains(kHistoryIds));

    // A password refusal opens the prompt for this room and name; the
    // prompt's own answers reach the page, and its success opens the meeting.
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    answerJoin(1004);
    RoomPasswordProp *prompt = RoomPasswordProp::current();
    QVERIFY(prompt);
    QCOMPARE(prompt->roomNumber(), QStringLiteral("4321"));
    QCOMPARE(prompt->displayName(), QStringLiteral("Ann"));
    FakeRoomService *room = m_fakes->room();
    room->setReply(QStringLiteral("joinViaPassword"), 1004);
    prompt->findChild<QLineEdit *>(QStringLiteral("inputPassword"))->setText(QStringLiteral("x"));
    auto *promptJoin = prompt->findChild<QPushButton *>(QStringLiteral("btnJoin"));
    promptJoin->click();
    m_fakes->flush();
    QCOMPARE(m_errors, QList<uint32_t>{1005});
    QVERIFY(m_fakes->context()->meetingOrigins().isEmpty());
    room->setReply(QStringLiteral("joinViaPassword"), 0);
    promptJoin->click();
    m_fakes->flush();
    QCOMPARE(m_fakes->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::HomePage});
    QTRY_VERIFY(!page->isJoinPending());
}

void tst_HomePage::resultsOfOtherJoinsIgnored()
{
    HomePageWidget *page = makeSignedInPage(storedName(QStringLiteral("Ann")));
    // Nothing started here: a rejoin's success or failure is not ours.
    answerJoin(0);
    answerJoin(1005);
    QVERIFY(m_fakes->context()->meetingOrigins().isEmpty());
    QVERIFY(m_errors.isEmpty());

    pressJoin(page);
    answerJoin(0);
    // The meeting's own rejoins after a dropped link open no second window.
    answerJoin(0);
    answerJoin(0);
    QCOMPARE(m_fakes->context()->meetingOrigins().size(), 1);

    // A prompt still open for another room's join is stale: it goes, and
    // one for this join takes its place.
    QPointer<RoomPasswordProp> stale
        = RoomPasswordProp::showPrompt(QStringLiteral("9999"), QStringLiteral("Bob"));
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    answerJoin(1004);
    QTRY_VERIFY(!stale);
    QCOMPARE(RoomPasswordProp::current()->roomNumber(), QStringLiteral("1234"));
    QVERIFY(page->isJoinPending());
    // Nothing of this page is out: a success now is somebody else's.
    answerJoin(0);
    QCOMPARE(m_fakes->context()->meetingOrigins().size(), 1);
}

// While its meeting window is open, a join from here would enter the room
// again as a new participant (dropping the host's role, leaving a ghost):
// the page brings that window up instead and sends nothing.
void tst_HomePage::joinWhileInTheMeeting()
{
    HomePageWidget *page = makeSignedInPage(storedName(QStringLiteral("Ann")));
    QWidget meeting;
    meeting.showMinimized();
    m_fakes->context()->setOpenMeeting(&meeting);
    pressJoin(page);
    QCOMPARE(m_fakes->room()->count("join"), 0);
    QVERIFY(!meeting.isMinimized());
    QVERIFY(!page->isJoinPending());
    QVERIFY(m_warnings.isEmpty());

    // Gone (left, or on its way out): joining works again.
    m_fakes->context()->setOpenMeeting(nullptr);
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(m_fakes->room()->count("join"), 1);
}

void tst_HomePage::startLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("sentRoom");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<bool>("withPassword");

    QTest::newRow("room and name") << "talmirertc://join?roomid=777&displayname=guest"
                                   << "Stored"
                                   << "777"
                                   << "guest" << false;
    QTest::newRow("room only: the account's name") << "talmirertc://join?roomid=777"
                                                   << "Stored"
                                                   << "777"
                                                   << "Stored" << false;
    QTest::newRow("room only, nothing stored: the name the account brings")
        << "talmirertc://join?roomid=777"
        << ""
        << "777"
        << "Dev User" << false;
    QTest::newRow("with a password") << "talmirertc://join?roomid=7%2077&password=Sesame42"
                                     << "Stored"
                                     << "777"
                                     << "Stored" << true;
    QTest::newRow("no room: nothing") << "talmirertc://join?displayname=guest"
                                      << "Stored"
                                      << ""
                                      << "" << false;
}

// A saved sign-in opens the home page, not the start window: the home page
// acts on the start link, once per run, and its password opens that room
// only.
void tst_HomePage::startLink()
{
    QFETCH(QString, link);
    QFETCH(QString, storedName);
    QFETCH(QString, sentRoom);
    QFETCH(QString, sentName);
    QFETCH(bool, withPassword);
    QFile::remove(configPath());
    if (!storedName.isEmpty()) {
        QSettings file(configPath(), QSettings::IniFormat);
        file.setValue(kUserName, storedName);
        file.setValue(kUserNameAccount, QUserConfig::accountKey(kDevMobile));
    }
    m_fakes = std::make_unique<FakeServices>();
    m_fakes->context()->setArguments({QStringLiteral("talmire"), link});
    m_fakes->auth()->setUser(devUser());
    m_fakes->auth()->setReply("user", 0);
    m_page = new HomePageWidget;
    m_fakes->flush();
    FakeRoomService *room = m_fakes->room();
    if (sentRoom.isEmpty()) {
        QCOMPARE(room->count("join"), 0);
        return;
    }
    // Without a name at hand the join waits for the account's record.
    QTRY_COMPARE(room->count("join"), 1);
    const QVariantList args = room->last("join");
    QCOMPARE(args.value(0).toString(), sentRoom);
    QCOMPARE(args.value(1).toString(), sentName);
    const QString digest = EntranceRules::roomPasswordDigest(QStringLiteral("Sesame42"));
    QCOMPARE(args.value(2).toString(), withPassword ? digest : QString());
    QVERIFY(EntranceEnvironment::instance().startLinkUsed);

    // Joined: nobody at the machine chose it, so camera and microphone stay off.
    answerJoin(0);
    QCOMPARE(m_fakes->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::HomePage});
    QCOMPARE(room->last("setCloseCamera"), QVariantList{true});
    QCOMPARE(room->last("setCloseMicrophone"), QVariantList{true});

    // The link's password goes with the link's room only.
    m_page->conferenceList()->setText(QStringLiteral("888"));
    QTest::mouseClick(m_page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(room->last("join").value(2).toString(), QString());
    answerJoin(1005);
    m_page->conferenceList()->setText(QStringLiteral("777"));
    QTest::mouseClick(m_page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(room->last("join").value(2).toString(), withPassword ? digest : QString());

    // Once per run: the next home page (after a log-out and a sign-in) does
    // not join by itself.
    delete m_page.data();
    const int joins = room->count("join");
    m_page = new HomePageWidget;
    m_fakes->flush();
    QCOMPARE(room->count("join"), joins);
}

// --- scheduling ----------------------------------------------------------------

void tst_HomePage::oneScheduleDialog()
{
    HomePageWidget *page = makePage();
    auto dialogs = [] {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            count += qobject_cast<ConferenceArrangementWidget *>(window) && window->isVisible();
        }
        return count;
    };
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    QPointer<ConferenceArrangementWidget> first = page->arrangeWidget();
    QVERIFY(first);
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    QCOMPARE(page->arrangeWidget(), first.data());
    QCOMPARE(dialogs(), 1);

    // Cancel: the dialog goes; the next press opens a fresh one.
    QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("cancleArraneBtn")),
                      Qt::LeftButton);
    QVERIFY(!page->arrangeWidget());
    QTRY_VERIFY(!first);
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    QPointer<ConferenceArrangementWidget> second = page->arrangeWidget();
    QVERIFY(second);

    // Closed by the window system: it deletes itself and is not touched again.
    second->close();
    QTRY_VERIFY(!second);
    QVERIFY(!page->arrangeWidget());
    page->deleteArrangeWidget();
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    QVERIFY(page->arrangeWidget());
    QCOMPARE(dialogs(), 1);
}

void tst_HomePage::scheduledMeetingListedAndStored()
{
    HomePageWidget *page = makePage();
    m_fakes->auth()->setReply("arrangeMeeting", 0);
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    ConferenceArrangementWidget *dialog = page->arrangeWidget();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_MeetingTheme"))
        ->setText(QStringLiteral("Planning"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("ArrangeBtn")),
                      Qt::LeftButton);
    m_fakes->flush();
    QVERIFY(!page->arrangeWidget());
    QCOMPARE(describe(*page), QStringList{"LongMeeting: Planning"});
    QCOMPARE(m_fakes->auth()->count("arrangeMeeting"), 1);
    QCOMPARE(m_fakes->auth()->currentMeetings().size(), 1);
    QCOMPARE(m_fakes->auth()->currentMeetings().first().theme, QStringLiteral("Planning"));
    QVERIFY(m_errors.isEmpty());
}

void tst_HomePage::refusedMeetingNotListed_data()
{
    QTest::addColumn<bool>("networkError");
    QTest::newRow("refused by the server") << false;
    QTest::newRow("lost on the way") << true;
}

// Listed is what the server keeps: a refused meeting leaves the dialog open
// with its values, for another try.
void tst_HomePage::refusedMeetingNotListed()
{
    QFETCH(bool, networkError);
    HomePageWidget *page = makePage();
    if (!networkError) {
        m_fakes->auth()->setReply("arrangeMeeting", 412);
    }
    QTest::mouseClick(page->arrangeButton(), Qt::LeftButton);
    QPointer<ConferenceArrangementWidget> dialog = page->arrangeWidget();
    auto *theme = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_MeetingTheme"));
    auto *arrange = dialog->findChild<QPushButton *>(QStringLiteral("ArrangeBtn"));
    theme->setText(QStringLiteral("Late review"));
    QTest::mouseClick(arrange, Qt::LeftButton);
    m_fakes->flush();
    if (networkError) {
        // No answer yet: the dialog waits and the meeting is not listed.
        QVERIFY(!arrange->isEnabled());
        m_fakes->client()->emitOnKernel([](FakeClient *c) {
            emit c->sigNetWorkErr(99, QStringLiteral("Network Error:[99] unreachable"));
        });
        m_fakes->flush();
        QVERIFY(m_errors.isEmpty());
    } else {
        QCOMPARE(m_errors, QList<uint32_t>{412});
    }
    QVERIFY(page->listContainer() == nullptr || describe(*page).isEmpty());
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(page->arrangeWidget(), dialog.data());
    QCOMPARE(theme->text(), QStringLiteral("Late review"));
    QVERIFY(arrange->isEnabled());

    // Accepted at the next try.
    m_fakes->auth()->setReply("arrangeMeeting", 0);
    QTest::mouseClick(arrange, Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(describe(*page), QStringList{"LongMeeting: Late review"});
    QVERIFY(!page->arrangeWidget());
}

void tst_HomePage::storedMeetingsListed()
{
    QFile::remove(configPath());
    m_fakes = std::make_unique<FakeServices>();
    m_fakes->auth()->setMeetings({meeting("Stored", "2021/06/25 09:30", "2021/06/25 10:30"),
                                  meeting("Weekly", QString())});
    m_fakes->auth()->setReply("meetings", 0);
    m_page = new HomePageWidget;
    m_fakes->flush();
    QCOMPARE(m_fakes->auth()->count("meetings"), 1);
    QCOMPARE(describe(*m_page), (QStringList{"LongMeeting: Weekly",
                                             "06DateMonth25DateDay Friday: 09:30-10:30 Stored"}));

    // A failed read leaves the area alone and asks nobody.
    m_page->onMeetingsRet(702, {});
    QCOMPARE(describe(*m_page).size(), 2);
    QVERIFY(m_errors.isEmpty());
}

// --- account, log-out, closing -----------------------------------------------

void tst_HomePage::accountNameAndPopup()
{
    HomePageWidget *page = makePage();
    QCOMPARE(m_fakes->auth()->count("user"), 1);
    TmUser user;
    user.realname = QStringLiteral("<b>Wang</b>");
    page->slotUserRet(0, user);
    QCOMPARE(page->nameButton()->text(), QStringLiteral("<b>Wang</b>"));

    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    UserInfoDialog *popup = page->userInfoDialog();
    QVERIFY(popup);
    QCOMPARE(popup->userName(), QStringLiteral("<b>Wang</b>"));
    const QPoint anchor = page->nameButton()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(popup->y(), anchor.y() + page->nameButton()->height());
    QCOMPARE(popup->x(),
             anchor.x() + int(-(popup->width() - page->nameButton()->width()) * 0.5));
    // Over the windows that stay on top (the mini video window of a share).
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The other user buttons open the same popup.
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("Btn_drowDown")),
                      Qt::LeftButton);
    QCOMPARE(page->userInfoDialog(), popup);
}

void tst_HomePage::popupClosedByTheWindowSystem()
{
    // The popup deletes itself when the window system closes it; the page
    // must neither show it again nor delete it a second time.
    HomePageWidget *page = makePage();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    QPointer<UserInfoDialog> popup = page->userInfoDialog();
    QVERIFY(popup && popup->isVisible());
    QVERIFY(popup->windowHandle()->close());
    QTRY_VERIFY(!popup);
    QVERIFY(!page->userInfoDialog());

    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    popup = page->userInfoDialog();
    QVERIFY(popup && popup->isVisible());
    popup->close();
    QTRY_VERIFY(!popup);

    // Log-out from a third popup: the page goes with it, once.
    m_fakes->auth()->setReply("logout", 0);
    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    popup = page->userInfoDialog();
    QVERIFY(popup);
    QTest::mouseClick(popup->findChild<QPushButton *>(QStringLiteral("LoggedOut_Btn")),
                      Qt::LeftButton);
    m_fakes->flush();
    QTRY_VERIFY(!m_page);
    QVERIFY(!popup);
}

void tst_HomePage::logout_data()
{
    QTest::addColumn<uint32_t>("code");
    QTest::newRow("accepted") << 0u;
    // The server no longer knows the sign-in (it was restarted): the account
    // service has signed out here all the same.
    QTest::newRow("refused") << 4001u;
}

void tst_HomePage::logout()
{
    QFETCH(uint32_t, code);
    HomePageWidget *page = makePage();
    TmUser first;
    first.realname = QStringLiteral("Wang Fang");
    first.mobile = QStringLiteral("13800000001");
    first.officename = QStringLiteral("Cardiology");
    first.email = QStringLiteral("wang@example.org");
    m_fakes->auth()->setUser(first);
    m_fakes->auth()->setReply("user", 0);
    m_fakes->auth()->setReply("logout", code);
    QTest::mouseClick(page->nameButton(), Qt::LeftButton);
    QPointer<UserInfoDialog> popup = page->userInfoDialog();

    // The account windows, filled with this account's data.
    QTest::mouseClick(popup->findChild<QPushButton *>(QStringLiteral("UserInfo_Btn")),
                      Qt::LeftButton);
    QPointer<PersonSettingWidget> settings = PersonSettingWidget::instance();
    m_fakes->flush();
    auto department = [](PersonSettingWidget *dialog) {
        return dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_department"))->text();
    };
    QTRY_COMPARE(department(settings), QStringLiteral("Cardiology"));
    settings->slot_ChangePassWordWidget();
    settings->Slot_BindEmailWidget();
    QPointer<ChangePassWordWidget> password = ChangePassWordWidget::instance();
    QPointer<BindEmailWidget> email = BindEmailWidget::instance();
    auto mobile = [](ChangePassWordWidget *dialog) {
        return dialog->findChild<QLineEdit *>(QStringLiteral("inputPhoneNumber"))->text();
    };
    password->findChild<QLineEdit *>(QStringLiteral("inputPhoneNumber"))->setText(first.mobile);
    QVERIFY(password->isVisible() && email->isVisible());

    // The modal dialogs stand over the popup: its button is pressed directly.
    popup->findChild<QPushButton *>(QStringLiteral("LoggedOut_Btn"))->click();
    m_fakes->flush();
    QCOMPARE(m_fakes->auth()->count("logout"), 1);
    // The page goes, with the account's windows; the program goes on (the
    // application opens the start window on the service's own log-out).
    QTRY_VERIFY(!m_page);
    QVERIFY(!popup);
    QTRY_VERIFY(!settings && !password && !email);
    QVERIFY(m_fakes->context()->exitCodes().isEmpty());

    // The next account meets none of the first one's data.
    TmUser second;
    second.realname = QStringLiteral("Li Lei");
    second.mobile = QStringLiteral("13900000002");
    m_fakes->auth()->setUser(second);
    m_page = new HomePageWidget;
    m_fakes->flush();
    QTest::mouseClick(m_page->nameButton(), Qt::LeftButton);
    QTest::mouseClick(
        m_page->userInfoDialog()->findChild<QPushButton *>(QStringLiteral("UserInfo_Btn")),
        Qt::LeftButton);
    m_fakes->flush();
    settings = PersonSettingWidget::instance();
    QTRY_COMPARE(settings->userInfo().mobile, second.mobile);
    QVERIFY(department(settings) != first.officename);
    QVERIFY(!settings->findChild<QLabel *>(QStringLiteral("label_UnBounded"))
                 ->text()
                 .contains(first.email));
    settings->slot_ChangePassWordWidget();
    QVERIFY(mobile(ChangePassWordWidget::instance()).isEmpty());
}

// Logging out gives up the page's joins before the log-out goes out: one
// waiting for its link is dropped (answered 701) and shows no box, the
// password prompt goes, a join waiting for the account's record never
// starts, and Join starts nothing while the log-out is under way.
void tst_HomePage::logOutGivesUpThePagesJoins_data()
{
    QTest::addColumn<QString>("waiting");
    QTest::newRow("a join waiting for its link") << "link";
    QTest::newRow("a join waiting for the account's record") << "record";
    QTest::newRow("the password prompt's join waiting for its link") << "prompt";
}

void tst_HomePage::logOutGivesUpThePagesJoins()
{
    QFETCH(QString, waiting);
    EntranceEnvironment::instance().showError = [this](uint32_t code) { m_errors.append(code); };
    HomePageWidget *page = waiting == QLatin1String("record") ? makePage() : makeSignedInPage();
    FakeRoomService *room = m_fakes->room();
    FakeAuthService *auth = m_fakes->auth();
    room->setHandler(QStringLiteral("giveUpJoin"),
                     [](FakeRoomService *s, const QVariantList &args) {
                         s->dropJoin(args.value(0).value<quint64>());
                     });
    // What the room service was told by the time the log-out went out.
    auto givenUpBefore = std::make_shared<QList<QVariantList>>();
    auth->setHandler(QStringLiteral("logout"),
                     [room, givenUpBefore](FakeAuthService *, const QVariantList &) {
                         *givenUpBefore = room->calls(QStringLiteral("giveUpJoin"));
                     });
    const auto joinsAsked = [room] {
        return room->count(QStringLiteral("join")) + room->count(QStringLiteral("joinViaPassword"));
    };

    pressJoin(page);
    if (waiting == QLatin1String("prompt")) {
        answerJoin(1004);
        RoomPasswordProp *prompt = RoomPasswordProp::current();
        QVERIFY(prompt);
        prompt->findChild<QLineEdit *>(QStringLiteral("inputPassword"))
            ->setText(QStringLiteral("x"));
        prompt->findChild<QPushButton *>(QStringLiteral("btnJoin"))->click();
        m_fakes->flush();
        QCOMPARE(room->count(QStringLiteral("joinViaPassword")), 1);
    }
    const QList<quint64> unanswered = room->unansweredJoins();
    QCOMPARE(unanswered.size(), waiting == QLatin1String("record") ? 0 : 1);
    QPointer<RoomPasswordProp> prompt = RoomPasswordProp::current();
    const int asked = joinsAsked();

    pressLogOut(page);
    QCOMPARE(auth->count(QStringLiteral("logout")), 1);
    QList<QVariantList> givenUp;
    for (const quint64 ticket : unanswered) {
        givenUp.append(QVariantList{ticket});
    }
    QCOMPARE(*givenUpBefore, givenUp);
    QTRY_VERIFY(!prompt);

    // Nothing starts while the log-out is on its way: neither Join nor the
    // account's record that the waiting join was waiting for.
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    if (waiting == QLatin1String("record")) {
        answerRecord(0, devUser());
    }
    QCOMPARE(joinsAsked(), asked);
    QVERIFY(!page->isJoinPending());
    QVERIFY(!RoomPasswordProp::current());
    QCOMPARE(m_errors, QList<uint32_t>{});
    QVERIFY(m_warnings.isEmpty());

    answerLogOut();
    QTRY_VERIFY(!m_page);
    QVERIFY(room->unansweredJoins().isEmpty());
    QCOMPARE(m_errors, QList<uint32_t>{});
    QVERIFY(m_fakes->context()->meetingOrigins().isEmpty());
}

// A log-out lost in transport gets no answer of its own; the network error
// tells the page, and the user can join and log out again.
void tst_HomePage::lostLogOutCanBeAskedAgain()
{
    HomePageWidget *page = makeSignedInPage();
    FakeRoomService *room = m_fakes->room();
    FakeAuthService *auth = m_fakes->auth();
    page->conferenceList()->setText(QStringLiteral("1234"));
    pressLogOut(page);
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    pressLogOut(page);
    QCOMPARE(room->count(QStringLiteral("join")), 0);
    QCOMPARE(auth->count(QStringLiteral("logout")), 1);

    m_fakes->client()->emitOnKernel([](FakeClient *c) {
        emit c->sigNetWorkErr(99, QStringLiteral("Network Error:[99] unreachable"));
    });
    m_fakes->flush();
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    QCOMPARE(room->count(QStringLiteral("join")), 1);
    QCOMPARE(room->last(QStringLiteral("join")).value(1).toString(), QStringLiteral("Dev User"));
    const quint64 ticket = room->arg<quint64>(QStringLiteral("join"), 4);

    pressLogOut(page);
    QCOMPARE(auth->count(QStringLiteral("logout")), 2);
    QCOMPARE(room->calls(QStringLiteral("giveUpJoin")), QList<QVariantList>{{ticket}});
    answerLogOut();
    QTRY_VERIFY(!m_page);
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_fakes->context()->meetingOrigins().isEmpty());
}

// The page's own error box, running its loop, when the log-out's answer
// comes: the box stands over the page and goes with it; nothing is left on
// the screen and nothing touches the page once it is gone.
void tst_HomePage::errorBoxGoesWithThePage()
{
    HomePageWidget::environment().showError = nullptr;
    HomePageWidget *page = makeSignedInPage();
    // Off the screen's middle, so that a box centred on the screen is not
    // taken for one centred on the page.
    page->showNormal();
    const QRect area = page->screen()->availableGeometry();
    page->move(area.topLeft() - QPoint(area.width() / 3, area.height() / 3));
    QVERIFY(QTest::qWaitForWindowExposed(page));
    const QRect pageFrame = page->frameGeometry();

    QPointer<MessageHandleWidget> box;
    QRect boxPlace;
    bool overThePage = false;
    QString boxText;
    bool answered = false;
    bool outlivedThePage = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!answered) {
            auto *shown = qobject_cast<MessageHandleWidget *>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible()) {
                return;
            }
            box = shown;
            boxPlace = shown->frameGeometry();
            overThePage = m_page && shown->parentWidget() == m_page.data();
            boxText = shown->content();
            answered = true;
            m_fakes->auth()->emitOnKernel([](FakeAuthService *s) { emit s->sigLogOutRet(0); });
            return;
        }
        if (!m_page) {
            if (box && box->isVisible()) {
                // Left standing: answered here, or the test would wait forever.
                outlivedThePage = true;
                box->reject();
            }
            watch.stop();
        }
    });
    watch.start();

    page->conferenceList()->setText(QStringLiteral("4321"));
    QTest::mouseClick(page->joinButton(), Qt::LeftButton);
    m_fakes->flush();
    answerJoin(1005); // returns once the box's loop has ended
    QVERIFY(answered);
    QTRY_VERIFY(!m_page);
    QTRY_VERIFY(!watch.isActive());
    QVERIFY(!outlivedThePage);
    QTRY_VERIFY(!box);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QVERIFY2(!window->isVisible() || !qobject_cast<MessageHandleWidget *>(window),
                 "an error box is left");
    }

    QVERIFY(overThePage);
    QVERIFY(boxText.contains(QStringLiteral("1005")));
    QPoint expected = pageFrame.center() - QPoint(boxPlace.width() / 2, boxPlace.height() / 2);
    expected.setX(qBound(area.left(), expected.x(), area.right() + 1 - boxPlace.width()));
    expected.setY(qBound(area.top(), expected.y(), area.bottom() + 1 - boxPlace.height()));
    QVERIFY2((boxPlace.topLeft() - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box at %1 over %2, expected at %3")
                            .arg(QString::fromLatin1(QTest::toString(boxPlace)),
                                 QString::fromLatin1(QTest::toString(pageFrame)),
                                 QString::fromLatin1(QTest::toString(expected)))));
}

void tst_HomePage::closingQuits_data()
{
    QTest::addColumn<bool>("meetingOpen");
    QTest::newRow("a meeting window still open") << true;
    // Its own button, not the window manager's: no process is left without a window.
    QTest::newRow("the last window") << false;
}

void tst_HomePage::closingQuits()
{
    QFETCH(bool, meetingOpen);
    HomePageWidget *page = makePage();
    QWidget meeting;
    if (meetingOpen) {
        meeting.show();
    }
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("Close_btn")),
                      Qt::LeftButton);
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_fakes->context()->exitCodes(), QList<int>{0});
}

// --- looks -----------------------------------------------------------------------

void tst_HomePage::screenshots_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::newRow("en") << false;
    QTest::newRow("zh") << true;
}

void tst_HomePage::screenshots()
{
    QFETCH(bool, chinese);
    QFile::remove(configPath());
    m_fakes = std::make_unique<FakeServices>();
    if (chinese) {
        m_fakes->context()->ReInstallZhTranslateFile();
    } else {
        m_fakes->context()->ReInstallEnTranslateFile();
    }
    m_page = new HomePageWidget;
    TmUser user;
    user.realname = QStringLiteral("Dev User");
    m_page->slotUserRet(0, user);
    m_page->rebuildMeetingLists({meeting("Weekly team sync", QString()),
                                 meeting("Release planning", "2021/06/25 09:30",
                                         "2021/06/25 10:30"),
                                 meeting("Design review", "2021/06/25 14:00", "2021/06/25 15:00"),
                                 meeting("Customer demo", "2021/06/27 10:00", "2021/06/27 11:30")});
    if (chinese) {
        QCOMPARE(describe(*m_page).value(1).left(9), QStringLiteral("06月25日 周五"));
    }
    m_page->showNormal();
    m_page->resize(1042, 911);
    QVERIFY(QTest::qWaitForWindowExposed(m_page.data()));
    saveScreenshot(m_page.data(), chinese ? QStringLiteral("home_page_zh")
                                          : QStringLiteral("home_page_en"));
    m_fakes->context()->ReInstallEnTranslateFile();
}

QTEST_MAIN(tst_HomePage)
#include "tst_homepage.moc"
