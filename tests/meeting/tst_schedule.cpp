// The speech schedule and its speaker cards on the shared fakes: which cards
// a period gets and where, what a pick, a skip and a close pass to the share
// service, the one-window rule, that it goes with its meeting (also with its
// period list open) and the next meeting's share gets a new one, and how a
// card and its time strip look.

#include "meeting/meetingscope.h"
#include "meeting/panels/courseplanwidget.h"
#include "meeting/panels/qschedulecombobox.h"
#include "meeting/panels/qtimelabel.h"
#include "meeting/panels/schedulewidget.h"

#include "base/textutils.h"
#include "screenshare/screencapturecontroller.h"

#include "fakeservices.h"
#include "queuedspy.h"
#include "screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

using PeriodMap = QMap<uint32_t, Period>;

// Every text is derived from the id and differs from field to field, so a mix-up of two speakers
// or two fields shows in a comparison. The defaults make a speaker that gets a card; by the rows
// of cards_data, a displaystyle other than 0 or a disabled of 1 leaves it without one.
Speaker speaker(uint32_t id, int displaystyle = 0, int disabled = 0)
{
    Speaker s;
    s.id = id;
    s.title = QStringLiteral("Talk %1").arg(id);
    s.titleen = QStringLiteral("Talk %1 (en)").arg(id);
    s.speakers = QStringLiteral("Speaker %1").arg(id);
    s.speakersen = QStringLiteral("Speaker %1 (en)").arg(id);
    s.unit = QStringLiteral("Unit %1").arg(id);
    // Both numbers are padded to two digits: speaker(9) gives "09:09-09:10" and speaker(12) gives
    // "09:12-09:13".
    s.speaktime = QStringLiteral("09:%1-09:%2")
                      .arg(id, 2, 10, QLatin1Char('0'))
                      .arg(id + 1, 2, 10, QLatin1Char('0'));
    s.description = QStringLiteral("About %1").arg(id);
    s.speakerintro = QStringList{QStringLiteral("title"), QStringLiteral("unit")};
    s.starttime = int(id) * 60;
    s.displaystyle = displaystyle;
    s.disabled = disabled;
    return s;
}

// A period whose speakers are keyed 0, 1, 2, … in the order given.
Period period(uint32_t id, const QList<Speaker> &speakers, bool inprogress = false)
{
    Period p;
    p.id = id;
    p.bizid = id;
    p.title = QStringLiteral("Period %1").arg(id);
    p.inprogress = inprogress;
    // The key is the position, not the speaker's id, so speakers.value(0) is the first speaker
    // given, which currentPeriodAnswer relies on.
    uint32_t key = 0;
    for (const Speaker &s : speakers) {
        p.speakers.insert(key++, s);
    }
    return p;
}

// Reads the ids from the card widgets themselves, in the order the schedule returns them, so a
// test sees what was built and not what the agenda holds. No cards give an empty list.
QList<uint32_t> cardIds(ScheduleWidget *schedule)
{
    QList<uint32_t> ids;
    for (CoursePlanWidget *card : schedule->speakerCards()) {
        ids << card->speaker().id;
    }
    return ids;
}

// Returns an empty string if the resource cannot be opened; the tests then run without a style
// sheet. The scale of 1.0 keeps the sizes independent of the screen's scale.
QString loadStyleSheet()
{
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0);
}

} // namespace

// The tests share one set of fakes and the one schedule window that ScheduleWidget::instance()
// hands out. A test sets its agenda with setPeriods first, then opens the window, then flushes
// after whatever crosses to a service. cleanup deletes the windows, so no test inherits the window
// of another.
class tst_Schedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cards_data();
    void cards();
    void opensOnPeriodInProgress();
    void onePeriodLocksTheBox();
    void currentPeriodAnswer_data();
    void currentPeriodAnswer();
    void repeatedAnswerLeavesNoDuplicates();
    void pickPassesTheWholeSpeaker_data();
    void pickPassesTheWholeSpeaker();
    void skipPassesSkip();
    void decidesOnlyOnce();
    void closeCancels();
    void goesWithItsMeeting();
    void nextMeetingSharesAfterItsEnd_data();
    void nextMeetingSharesAfterItsEnd();
    void oneWindowAtATime();
    void shareControllerOpensSchedule();

    void cardFields_data();
    void cardFields();
    void longTextsGrowTheCard();
    void cardFontSizes_data();
    void cardFontSizes();
    void timeStrip();

    void screenshots_data();
    void screenshots();

private:
    // The schedule window after the fake's answer arrived.
    ScheduleWidget *openSchedule();
    // An empty language goes back to the source texts.
    void useLanguage(const QString &language);

    // Lives from initTestCase to cleanupTestCase, and each test begins with it reset.
    std::unique_ptr<FakeServices> m_fakes;
    QTranslator m_translator;
    // True only between installTranslator and removeTranslator, so cleanup may call useLanguage
    // after tests that never set a language.
    bool m_translatorInstalled = false;
};

void tst_Schedule::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

// Qt Test runs this before each test function and before each data row, so call counts start at
// zero for every row. The reply code 0 stands for success and is set after the reset, so that the
// reset cannot take it away.
void tst_Schedule::init()
{
    m_fakes->resetFakes();
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
}

// Qt Test runs this after each row, also when a check failed halfway and left its window open.
void tst_Schedule::cleanup()
{
    useLanguage(QString());
    // Popups of combo boxes are windows too, owned by their box.
    QList<QPointer<QWidget>> windows;
    // The windows are collected first and deleted afterwards, because deleting one can take others
    // with it. Those with a parent are left to that parent.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget()) {
            windows << window;
        }
    }
    for (const QPointer<QWidget> &window : windows) {
        // A window that already went with an earlier one is null here, and deleting null does
        // nothing.
        delete window.data();
    }
    // Comes after the deletions, so calls the windows had still queued are worked off now and not
    // counted in the next test.
    m_fakes->flush();
}

void tst_Schedule::cleanupTestCase()
{
    m_fakes.reset();
}

// instance() creates the window and sends getPeriods if there is none yet; the cards appear only
// when the answer comes back, which the flush waits for. The agenda must therefore be set before
// this call. The window is not shown, so tests that click or measure must show it themselves.
ScheduleWidget *tst_Schedule::openSchedule()
{
    ScheduleWidget *schedule = ScheduleWidget::instance();
    m_fakes->flush();
    return schedule;
}

// The one translator object serves every language, so the earlier one is taken out before the next
// is loaded into it.
void tst_Schedule::useLanguage(const QString &language)
{
    if (m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_translator);
        m_translatorInstalled = false;
    }
    if (!language.isEmpty()) {
        // A failed check leaves only this helper: the test is marked as failed but the caller goes
        // on, with the flag still false and nothing installed.
        QVERIFY(m_translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
        QCoreApplication::installTranslator(&m_translator);
        m_translatorInstalled = true;
    }
}

// The column "left" holds the ids expected in the left column; the remaining cards belong in the
// right one.
void tst_Schedule::cards_data()
{
    QTest::addColumn<QList<Speaker>>("speakers");
    QTest::addColumn<QList<uint32_t>>("cards");
    QTest::addColumn<QList<uint32_t>>("left");

    // The sides alternate over the cards that are shown, not over the positions in the period: 0
    // goes left, 2 right, 4 left. Counted by position, 0, 2 and 4 would all land on the left.
    QTest::newRow("styles 0,1,0,0,0 with the fourth disabled")
        << QList<Speaker>{speaker(0), speaker(1, 1), speaker(2), speaker(3, 0, 1), speaker(4)}
        << QList<uint32_t>{0, 2, 4} << QList<uint32_t>{0, 4};
    QTest::newRow("five speeches alternate")
        << QList<Speaker>{speaker(10), speaker(11), speaker(12), speaker(13), speaker(14)}
        << QList<uint32_t>{10, 11, 12, 13, 14} << QList<uint32_t>{10, 12, 14};
    // Each speaker is ruled out for one reason alone: the first is disabled, and the others have
    // the styles 1, 2 and 3.
    QTest::newRow("no speech to pick")
        << QList<Speaker>{speaker(0, 0, 1), speaker(1, 1), speaker(2, 2), speaker(3, 3)}
        << QList<uint32_t>{} << QList<uint32_t>{};
    QTest::newRow("empty period") << QList<Speaker>{} << QList<uint32_t>{} << QList<uint32_t>{};
}

void tst_Schedule::cards()
{
    QFETCH(QList<Speaker>, speakers);
    QFETCH(QList<uint32_t>, cards);
    QFETCH(QList<uint32_t>, left);

    m_fakes->roomBiz()->setPeriods({{1, period(1, speakers)}});
    ScheduleWidget *schedule = openSchedule();
    // The request has to run on the service's own thread and not on that of the window.
    QVERIFY(m_fakes->roomBiz()->lastCall(QStringLiteral("getPeriods")).onOwnThread);
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));

    QCOMPARE(cardIds(schedule), cards);
    auto *leftColumn = schedule->findChild<QWidget *>(QStringLiteral("speakerRow1"));
    auto *rightColumn = schedule->findChild<QWidget *>(QStringLiteral("speakerRow2"));
    QList<uint32_t> inLeft;
    // Starts below zero so that a first card at y = 0 passes the comparison.
    int lastLeftY = -1;
    for (CoursePlanWidget *card : schedule->speakerCards()) {
        QVERIFY(card->isVisible());
        QVERIFY(card->parentWidget() == leftColumn || card->parentWidget() == rightColumn);
        if (card->parentWidget() == leftColumn) {
            inLeft << card->speaker().id;
            QVERIFY(card->y() > lastLeftY); // one under the other
            lastLeftY = card->y();
        }
    }
    QCOMPARE(inLeft, left);
    // Counts the widgets in the columns as well, since a card left behind there would not have to
    // appear in speakerCards().
    QCOMPARE(leftColumn->findChildren<CoursePlanWidget *>().size()
                 + rightColumn->findChildren<CoursePlanWidget *>().size(),
             cards.size());
    // Only skip or close are left without cards; both stay usable.
    QVERIFY(schedule->findChild<QPushButton *>(QStringLiteral("btnSkip"))->isEnabled());
}

void tst_Schedule::opensOnPeriodInProgress()
{
    // The map sorts by id, so period 3 is entry 0 and period 8, the one in progress, is entry 1.
    // Opening on entry 1 shows that the flag decides and not the order.
    m_fakes->roomBiz()->setPeriods(
        {{3, period(3, {speaker(30), speaker(31)})}, {8, period(8, {speaker(80)}, true)}});
    ScheduleWidget *schedule = openSchedule();
    auto *box = schedule->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{80}));

    // Choosing an entry replaces the cards at once, with no new answer from the service and no
    // flush.
    box->setCurrentIndex(0);
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{30, 31}));
    // A position without a period shows no cards.
    schedule->switchPeriod(5);
    QCOMPARE(cardIds(schedule), QList<uint32_t>());
    // The old cards must be gone as child widgets too, not merely dropped from the list that
    // speakerCards() returns.
    QCOMPARE(schedule->findChildren<CoursePlanWidget *>().size(), 0);
}

// With a single period there is nothing to choose, so the box is disabled, while its cards are
// still built.
void tst_Schedule::onePeriodLocksTheBox()
{
    m_fakes->roomBiz()->setPeriods({{3, period(3, {speaker(30), speaker(31)})}});
    ScheduleWidget *schedule = openSchedule();
    auto *box = schedule->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QVERIFY(!box->isEnabled());
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{30, 31}));
}

// "index" is the entry expected after the answer. No period here is in progress, so the box starts
// at entry 0 and "nothing changes" means it is still 0.
void tst_Schedule::currentPeriodAnswer_data()
{
    QTest::addColumn<uint32_t>("currentId");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("index");

    QTest::newRow("id 7 of 3, 7, 9: the second entry") << 7u << 0u << 1;
    QTest::newRow("unknown id: nothing changes") << 4u << 0u << 0;
    // Id 9 is in the agenda and would select entry 2, so staying at 0 shows that the code is
    // looked at before the period.
    QTest::newRow("failed answer: nothing changes") << 9u << 702u << 0;
}

void tst_Schedule::currentPeriodAnswer()
{
    QFETCH(uint32_t, currentId);
    QFETCH(uint32_t, code);
    QFETCH(int, index);

    const PeriodMap periods{{3, period(3, {speaker(30)})},
                            {7, period(7, {speaker(70), speaker(71)})},
                            {9, period(9, {speaker(90)})}};
    m_fakes->roomBiz()->setPeriods(periods);
    ScheduleWidget *schedule = openSchedule();
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{30}));

    // The unknown period carries a speaker with id 1. If the window took its cards from the answer
    // instead of looking the id up in its own agenda, card 1 would appear in place of card 30.
    const Period current
        = periods.contains(currentId) ? periods.value(currentId) : period(currentId, {speaker(1)});
    // The lambda captures copies, so it does not depend on this function's locals whenever it
    // runs.
    m_fakes->roomBiz()->emitOnKernel(
        [current, code](FakeRoomBizService *s) { emit s->sigGetCurrentPeriodRet(code, current); });
    m_fakes->flush();
    auto *box = schedule->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QCOMPARE(box->currentIndex(), index);
    // The cards must follow the box. For id 7 that is entry 1, with 70 as the first card and two
    // cards in all; value(0) gives 0 instead of failing when there are no cards.
    QCOMPARE(cardIds(schedule).value(0), periods.values().at(index).speakers.value(0).id);
    QCOMPARE(schedule->speakerCards().size(), periods.values().at(index).speakers.size());

    // The request for the current period goes to the agenda service.
    emit schedule->sigRequestCurrentPeriod();
    m_fakes->flush();
    // The count of exactly one also shows that opening the window did not ask for the current
    // period by itself.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getCurrentPeriod")), 1);
}

void tst_Schedule::repeatedAnswerLeavesNoDuplicates()
{
    const PeriodMap periods{{3, period(3, {speaker(30), speaker(31), speaker(32)})},
                            {7, period(7, {speaker(70)}, true)}};
    m_fakes->roomBiz()->setPeriods(periods);
    ScheduleWidget *schedule = openSchedule();
    auto *box = schedule->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    // Moves away from period 7, which is in progress, so that the repeated answer has a choice to
    // override.
    box->setCurrentIndex(0);
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{30, 31, 32}));

    // Somebody else asked: every listener gets the whole agenda again.
    m_fakes->roomBiz()->emitOnKernel(
        [periods](FakeRoomBizService *s) { emit s->sigGetPeriodsRet(0, periods); });
    m_fakes->flush();
    QCOMPARE(box->count(), 2);
    // The box's own item count has to agree with Qt's. Appending the second answer to the first
    // would give 4 entries.
    QCOMPARE(box->itemCounter(), 2);
    // The answer is handled like the first one: the box returns to the period in progress, even
    // though entry 0 had been chosen.
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(cardIds(schedule), (QList<uint32_t>{70}));
    QCOMPARE(schedule->findChildren<CoursePlanWidget *>().size(), 1);
    for (int i = 0; i < box->count(); ++i) {
        // Each entry carries its whole period as item data, in order of id: entry 0 holds period 3
        // and entry 1 holds period 7.
        QCOMPARE(box->itemData(i).value<Period>().id, periods.values().at(i).id);
    }
}

// A card reacts to either button, and a click that lands on one of its labels must count as a
// click on the card.
void tst_Schedule::pickPassesTheWholeSpeaker_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("onLabel");
    QTest::newRow("left button on the card") << int(Qt::LeftButton) << false;
    QTest::newRow("right button on the card") << int(Qt::RightButton) << false;
    QTest::newRow("left button on a text") << int(Qt::LeftButton) << true;
}

void tst_Schedule::pickPassesTheWholeSpeaker()
{
    QFETCH(int, button);
    QFETCH(bool, onLabel);

    // The chosen speaker stands between two others, so taking the neighbour on either side would
    // be noticed.
    const Speaker chosen = speaker(12);
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11), chosen, speaker(13)})}});
    // The window deletes itself when it closes; the guarded pointer turns null then and is what
    // the test waits on.
    QPointer<ScheduleWidget> schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    // The signal is declared in the interface, so the spy is given the fake as that interface. It
    // is created before the click so that it cannot miss the signal.
    QueuedSpy finished(static_cast<const IShareService *>(m_fakes->share()),
                       &IShareService::sigPreShareFinish);

    CoursePlanWidget *card = schedule->speakerCards().at(1);
    QWidget *target = card;
    if (onLabel) {
        target = card->findChildren<QLabel *>().value(0);
        QVERIFY(target);
    }
    QTest::mouseClick(target, Qt::MouseButton(button), Qt::NoModifier, QPoint(5, 5));

    QTRY_VERIFY(schedule.isNull()); // closed and deleted
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 1);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 0);
    QVERIFY(m_fakes->share()->lastCall(QStringLiteral("onSelectSpeaker")).onOwnThread);
    // The whole speaker is compared, not only the id, because the share service receives the value
    // itself and the other fields must survive the way across the threads.
    const Speaker passed = m_fakes->share()->arg<Speaker>(QStringLiteral("onSelectSpeaker"), 0);
    QCOMPARE(passed, chosen);
    QCOMPARE(m_fakes->share()->getSpeaker(), chosen);
    QTRY_COMPARE(finished.count(), 1);
}

void tst_Schedule::skipPassesSkip()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11)})}});
    QPointer<ScheduleWidget> schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    QueuedSpy finished(static_cast<const IShareService *>(m_fakes->share()),
                       &IShareService::sigPreShareFinish);

    // A skip closes the window as a pick does and also ends the preparation with
    // sigPreShareFinish, but reaches the service through a call of its own without a speaker.
    QTest::mouseClick(schedule->findChild<QPushButton *>(QStringLiteral("btnSkip")),
                      Qt::LeftButton);
    QTRY_VERIFY(schedule.isNull());
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 1);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 0);
    QVERIFY(m_fakes->share()->lastCall(QStringLiteral("onSkipSelectSpeaker")).onOwnThread);
    QTRY_COMPARE(finished.count(), 1);
}

// Two quick clicks, or a click and then skip, before the window is gone: the
// share preparation goes on once.
void tst_Schedule::decidesOnlyOnce()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11), speaker(12)})}});
    QPointer<ScheduleWidget> schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    // The three pointers are fetched before the first event, while the window is certainly still
    // whole.
    CoursePlanWidget *first = schedule->speakerCards().at(0);
    CoursePlanWidget *second = schedule->speakerCards().at(1);
    QPushButton *skip = schedule->findChild<QPushButton *>(QStringLiteral("btnSkip"));

    // Delivered straight to the widgets, as events still queued would be.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A card takes the pick on the release of the button, so no press is needed. sendEvent
    // delivers at once and control does not return to the event loop in between, so the second
    // card and the skip button still exist when their turn comes.
    QApplication::sendEvent(first, &release);
    QApplication::sendEvent(second, &release);
    skip->click();
    QTRY_VERIFY(schedule.isNull());
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 1);
    // The first decision wins: speaker 11 is passed on, and neither speaker 12 nor the skip
    // follows.
    QCOMPARE(m_fakes->share()->arg<Speaker>(QStringLiteral("onSelectSpeaker"), 0).id, 11u);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 0);
}

void tst_Schedule::closeCancels()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11)})}});
    QPointer<ScheduleWidget> schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));

    QTest::mouseClick(schedule->findChild<QPushButton *>(QStringLiteral("btnClose")),
                      Qt::LeftButton);
    QTRY_VERIFY(schedule.isNull());
    m_fakes->flush();
    // Closing is neither a pick nor a skip, so the share service hears nothing at all.
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 0);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 0);

    // The next share preparation gets a new window that asks again.
    ScheduleWidget *next = openSchedule();
    QVERIFY(next);
    // One request for each window: the agenda is not kept from the closed one.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 2);
    QCOMPARE(cardIds(next), (QList<uint32_t>{11}));

    // A close by the window system passes nothing either.
    QPointer<ScheduleWidget> guard = next;
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next));
    QVERIFY(next->close());
    QTRY_VERIFY(guard.isNull());
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 0);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 0);
}

// It belongs to the meeting of the share preparation: when that meeting ends
// it goes and passes nothing on, and a pick made once another meeting runs
// passes nothing either.
void tst_Schedule::goesWithItsMeeting()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11)})}});
    // The meeting has to run before the schedule is opened, because the window is tied to the
    // meeting it was created in.
    const MeetingScope::Token meeting = MeetingScope::begin();
    QPointer<ScheduleWidget> schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    MeetingScope::end(meeting);
    QTRY_VERIFY(schedule.isNull());

    const MeetingScope::Token first = MeetingScope::begin();
    schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    // The second meeting begins without the first being ended, so the first one's window stays
    // open and can still be clicked although its meeting is no longer the current one.
    const MeetingScope::Token second = MeetingScope::begin();
    QTest::mouseClick(schedule->speakerCards().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The late pick still closes the window; only the call to the share service is left out.
    QTRY_VERIFY(schedule.isNull());
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 0);
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSkipSelectSpeaker")), 0);
    MeetingScope::end(first);
    MeetingScope::end(second);
}

void tst_Schedule::nextMeetingSharesAfterItsEnd_data()
{
    QTest::addColumn<bool>("listOpen");
    QTest::newRow("the meeting ends while the presenter chooses") << false;
    QTest::newRow("the meeting ends while the period list is open") << true;
}

// The host ends the meeting while its share preparation shows the schedule:
// the schedule is deleted with it, open list or not. The next meeting's share
// preparation shows a new schedule, and the pick made there is taken.
void tst_Schedule::nextMeetingSharesAfterItsEnd()
{
    QFETCH(bool, listOpen);
    // Period 7 is in progress, so the window opens on entry 1 and offers cards 70 and 71.
    m_fakes->roomBiz()->setPeriods(
        {{3, period(3, {speaker(30)})}, {7, period(7, {speaker(70), speaker(71)}, true)}});
    // The share controller's speaker picker, as App wires it.
    ScreenCaptureController controller;
    ScreenCaptureController::AppHooks hooks;
    hooks.showSpeakerPicker = [] {
        ScheduleWidget *schedule = ScheduleWidget::instance();
        schedule->show();
        schedule->raise();
        schedule->activateWindow();
    };
    controller.setAppHooks(hooks);

    const MeetingScope::Token first = MeetingScope::begin();
    // Calls the hook, which creates and shows the window; the flush after it brings the agenda.
    controller.onSelectRoomSpeaker();
    m_fakes->flush();
    // Returns the window the hook has already created and causes no new request. The count of 2
    // further down therefore means one request for each meeting.
    QPointer<ScheduleWidget> schedule = ScheduleWidget::instance();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    auto *box = schedule->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    // The drop-down list sits in a top-level window of its own that belongs to the box. The
    // guarded pointer shows whether it is deleted along with the schedule.
    QPointer<QWidget> list = box->view()->window();
    if (listOpen) {
        // A click on the period's title opens the list.
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), list.data());
    }
    MeetingScope::end(first);
    QTRY_VERIFY(schedule.isNull());
    QVERIFY(list.isNull());
    // A popup that stayed active would take the mouse input meant for the next schedule.
    QVERIFY(!QApplication::activePopupWidget());

    const MeetingScope::Token second = MeetingScope::begin();
    QueuedSpy finished(static_cast<const IShareService *>(m_fakes->share()),
                       &IShareService::sigPreShareFinish);
    controller.onSelectRoomSpeaker();
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 2);
    QPointer<ScheduleWidget> next = ScheduleWidget::instance();
    QVERIFY(QTest::qWaitForWindowExposed(next));
    QCOMPARE(cardIds(next), (QList<uint32_t>{70, 71}));
    // The second card is clicked, so the 71 expected below cannot come from a default to the first
    // one.
    QTest::mouseClick(next->speakerCards().at(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(next.isNull());
    m_fakes->flush();
    QCOMPARE(m_fakes->share()->count(QStringLiteral("onSelectSpeaker")), 1);
    QCOMPARE(m_fakes->share()->arg<Speaker>(QStringLiteral("onSelectSpeaker"), 0).id, 71u);
    QTRY_COMPARE(finished.count(), 1);
    MeetingScope::end(second);
}

void tst_Schedule::oneWindowAtATime()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11)})}});
    ScheduleWidget *schedule = openSchedule();
    // A second call returns the same window and, as the count of 1 shows, does not ask for the
    // agenda again.
    QCOMPARE(ScheduleWidget::instance(), schedule);
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 1);
    QVERIFY(schedule->isWindow());
    // Modal, so the rest of the program takes no input during the choice, and deleted on close,
    // which the other tests wait for through their guarded pointers.
    QVERIFY(schedule->testAttribute(Qt::WA_ShowModal));
    QVERIFY(schedule->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(schedule->size(), QSize(1083, 676));

    // Deleted some other way, the pointer goes too.
    delete schedule;
    // If the stored pointer survived the deletion, this would return a dead window. A new one is
    // made instead and sends its own request, the second.
    ScheduleWidget *again = ScheduleWidget::instance();
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 2);
    QCOMPARE(again->speakerCards().size(), 1);
}

// The share controller's speaker picker: what App wires to the schedule.
void tst_Schedule::shareControllerOpensSchedule()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, {speaker(11)})}});
    ScreenCaptureController controller;
    ScreenCaptureController::AppHooks hooks;
    hooks.showSpeakerPicker = [] {
        ScheduleWidget *schedule = ScheduleWidget::instance();
        schedule->show();
        schedule->activateWindow();
    };
    controller.setAppHooks(hooks);
    controller.onSelectRoomSpeaker();
    // The repeated call finds the window open and only shows and activates it again.
    controller.onSelectRoomSpeaker();
    m_fakes->flush();
    const auto windows = QApplication::topLevelWidgets();
    // Counts the visible schedules among all top-level windows, since instance() could not reveal
    // a second one.
    int schedules = 0;
    for (QWidget *window : windows) {
        if (qobject_cast<ScheduleWidget *>(window) && window->isVisible()) {
            ++schedules;
        }
    }
    QCOMPARE(schedules, 1);
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 1);
}

void tst_Schedule::cardFields_data()
{
    // "labels" and "styles" list the texts and styles of the labels expected, one for one; an
    // empty field gives no label, so both lists are shorter then. "strip" tells whether the time
    // strip is there, which depends on speaktime alone.
    QTest::addColumn<QStringList>("fields"); // speakers, unit, title, speaktime
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("styles");
    QTest::addColumn<bool>("strip");

    const QString bold = QStringLiteral("font-weight:bold; font-size:25px;");
    const QString grey = QStringLiteral("color:rgb(119,119,119); font-size:22px;");
    const QString dark = QStringLiteral("color:rgb(2,2,2); font-size:24px;");
    QTest::newRow("all fields") << QStringList{"Ann Lee", "Dev", "Welcome", "09:00-09:30"}
                                << QStringList{"Ann Lee", "Dev", "Welcome"}
                                << QStringList{bold, grey, dark} << true;
    QTest::newRow("title only: one label, no strip")
        << QStringList{"", "", "Welcome", ""} << QStringList{"Welcome"} << QStringList{dark}
        << false;
    // Each <br/> becomes a newline, also one at the very end: "Part one<br/>Part two<br/>" keeps
    // its last line break.
    QTest::newRow("<br/> breaks the line")
        << QStringList{"Ann<br/>Bob", "", "Part one<br/>Part two<br/>", "9:00"}
        << QStringList{"Ann\nBob", "Part one\nPart two\n"} << QStringList{bold, dark} << true;
    // Other tags and the ampersand must appear as typed, which is why the test also requires the
    // plain text format on every label.
    QTest::newRow("markup is text")
        << QStringList{"<b>Ann</b>", "<i>x</i>", "a & b", ""}
        << QStringList{"<b>Ann</b>", "<i>x</i>", "a & b"} << QStringList{bold, grey, dark} << false;
    QTest::newRow("nothing") << QStringList{"", "", "", ""} << QStringList{} << QStringList{}
                             << false;
}

void tst_Schedule::cardFields()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, styles);
    QFETCH(bool, strip);

    // Only the four fields under test are filled, so a label for anything else would appear as an
    // extra text.
    Speaker s;
    s.speakers = fields.at(0);
    s.unit = fields.at(1);
    s.title = fields.at(2);
    s.speaktime = fields.at(3);
    CoursePlanWidget card;
    card.setSpeaker(s);
    card.resize(500, card.height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    auto *body = card.findChild<QWidget *>(QStringLiteral("verticalWidgetBody"));
    QStringList texts;
    int lastY = -1;
    int i = 0;
    // Walks the layout instead of using findChildren, because the order of the entries is part of
    // what is checked.
    for (int n = 0; n < body->layout()->count(); ++n) {
        QWidget *item = body->layout()->itemAt(n)->widget();
        if (!item) {
            continue; // the stretch below the texts
        }
        auto *label = qobject_cast<QLabel *>(item);
        QVERIFY(label);
        texts << label->text();
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->wordWrap());
        // The index moves on with each label only, so the stretch that was skipped does not shift
        // the styles.
        QCOMPARE(label->styleSheet(),
                 QStringLiteral("background-color: white;font-family: Source Han Sans SC;")
                     + styles.at(i++));
        QVERIFY(label->y() > lastY); // top to bottom in field order
        lastY = label->y();
    }
    QCOMPARE(texts, labels);

    auto *header = card.findChild<QWidget *>(QStringLiteral("verticalWidgetHeader"));
    // The header keeps its width even without a strip, so the texts of all cards begin at the same
    // x.
    QCOMPARE(header->width(), 51);
    const auto strips = header->findChildren<QTimeLabel *>();
    QCOMPARE(strips.size(), strip ? 1 : 0);
    if (strip) {
        QCOMPARE(strips.first()->timeText(), s.speaktime);
        QCOMPARE(strips.first()->text(), s.speaktime);
        QVERIFY(strips.first()->isVisible());
    }
    // These limits hold for every row: a card without any text keeps the same minimum height as a
    // full one.
    QCOMPARE(card.minimumHeight(), 180);
    QCOMPARE(card.maximumWidth(), 630);
}

// Long names wrap onto more lines and the card grows to show them all; short
// ones keep the design height.
void tst_Schedule::longTextsGrowTheCard()
{
    // Only the three texts shown in the body are replaced by long ones; the second speaker keeps
    // short texts and serves as the comparison.
    Speaker longer = speaker(1);
    longer.speakers
        = QStringLiteral("Dr. Maximilian Featherstonehaugh-Worthington, Prof. Annabelle "
                         "Montgomery-Richardson, Ann Lee");
    longer.unit = QStringLiteral("Institute of Software, National Supercomputing Centre");
    longer.title = QStringLiteral("Distributed tracing in production: lessons learned and common "
                                  "pitfalls");
    m_fakes->roomBiz()->setPeriods({{1, period(1, {longer, speaker(2)})}});
    ScheduleWidget *schedule = openSchedule();
    // The sheet is set before the window is shown, so that its fonts and spacing are part of the
    // measured heights.
    qApp->setStyleSheet(loadStyleSheet());
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    // Lets the pending layout work run, since the card's height depends on how its labels wrap at
    // their final width.
    QCoreApplication::processEvents();

    const QList<CoursePlanWidget *> cards = schedule->speakerCards();
    QCOMPARE(cards.size(), 2);
    QVERIFY(cards.at(0)->height() > 180);
    QCOMPARE(cards.at(1)->height(), 180);
    for (CoursePlanWidget *card : cards) {
        auto *body = card->findChild<QWidget *>(QStringLiteral("verticalWidgetBody"));
        for (QLabel *label : body->findChildren<QLabel *>()) {
            // heightForWidth gives the height the wrapped text needs at the label's actual width,
            // so a smaller label would cut off lines.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(label->text()));
            // bottom() is the label's last pixel row, so being smaller than the body's height
            // means that the label lies fully inside.
            QVERIFY(label->geometry().bottom() < body->height());
        }
    }
    // The sheet belongs to the application and not to the window, so it would otherwise carry over
    // into the tests that follow.
    qApp->setStyleSheet(QString());
}

void tst_Schedule::cardFontSizes_data()
{
    // The sizes are the design sizes 25, 22 and 24 times the scale, cut down to whole pixels.
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("speakers");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("title");

    QTest::newRow("1") << 1.0 << 25 << 22 << 24;
    QTest::newRow("1.25: floors of 31.25, 27.5, 30") << 1.25 << 31 << 27 << 30;
    QTest::newRow("1.5") << 1.5 << 37 << 33 << 36;
    // 43.75 becomes 43 and 38.5 becomes 38, where rounding would give 44 and 39.
    QTest::newRow("1.75") << 1.75 << 43 << 38 << 42;
    QTest::newRow("2") << 2.0 << 50 << 44 << 48;
}

void tst_Schedule::cardFontSizes()
{
    QFETCH(double, scale);
    QFETCH(int, speakers);
    QFETCH(int, unit);
    QFETCH(int, title);

    // The scale is passed in, so the result does not depend on the screen the test runs on.
    const CoursePlanWidget::FontSizes sizes = CoursePlanWidget::fontSizes(scale);
    QCOMPARE(sizes.speakers, speakers);
    QCOMPARE(sizes.unit, unit);
    QCOMPARE(sizes.title, title);
}

// The time runs from top to bottom in white on the grey strip, its baseline
// 8 pixels left of the centre line.
void tst_Schedule::timeStrip()
{
    QWidget holder;
    auto *label = new QTimeLabel(QStringLiteral("09:00-09:30"), &holder);
    // The strip of a card at its smallest: the header's width of 51 and the minimum height of 180.
    label->setGeometry(0, 0, 51, 180);
    holder.resize(51, 180);
    // grab() paints the widget into an image without its ever being shown.
    const QImage image = label->grab().toImage();

    // Two opposite corners in the background colour show that the grey reaches the edges of the
    // strip.
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(155, 155, 155));
    QCOMPARE(QColor(image.pixel(50, 179)), QColor(155, 155, 155));
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The background has a grey value of 155, so 230 picks out nearly white pixels only
            // and ignores the faint edges of the glyphs.
            if (qGray(image.pixel(x, y)) > 230) {
                // The empty rectangle joined with a pixel gives just that pixel, so ink grows into
                // the smallest box around all bright pixels.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY(!ink.isEmpty());
    // Written across the strip, the same text would be wider than it is high.
    QVERIFY2(ink.height() > 3 * ink.width(), "the text runs down the strip");
    // Centred along the strip.
    QVERIFY(qAbs(ink.center().y() - 90) <= 3);
    // The glyphs stand right of the baseline at x = 25 - 8.
    QVERIFY(ink.left() >= 16);
    // The baseline is at x = 17; the range of 16 to 20 leaves room for the smoothing of the glyphs
    // and for the gap before their first pixel.
    QVERIFY(ink.left() <= 20);
}

void tst_Schedule::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// Many speakers with long names in both languages, for review.
void tst_Schedule::screenshots()
{
    QFETCH(QString, language);
    // An empty variable counts like a missing one. The test makes images rather than checking
    // values, so an ordinary run skips it.
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("screenshots only with TALMIRE_SCREENSHOT_DIR");
    }
    // The language is set before the window is created, so that its texts are made in that
    // language.
    useLanguage(language);
    const bool zh = language == QLatin1String("zh");
    qApp->setStyleSheet(loadStyleSheet());

    QList<Speaker> speakers;
    // Nine speakers mix the cases: names are long for 0, 3 and 6, titles are long for even numbers
    // and have a line break for odd ones.
    for (uint32_t i = 0; i < 9; ++i) {
        Speaker s = speaker(i);
        // One arg() call fills both places marked %1, so the first speaker gets "9:00-9:45" and
        // the last "17:00-17:45".
        s.speaktime = QStringLiteral("%1:00-%1:45").arg(9 + i);
        if (zh) {
            s.speakers = i % 3 == 0 ? QStringLiteral("欧阳明远、司马静怡、诸葛慧敏")
                                    : QStringLiteral("上官婉清");
            s.unit = QStringLiteral("国家超级计算中心软件研究所");
            s.title = i % 2 == 0 ? QStringLiteral("分布式追踪在生产环境中的落地经验与常见误区")
                                 : QStringLiteral("可观测性<br/>第%1讲").arg(i);
        } else {
            s.speakers
                = i % 3 == 0
                      ? QStringLiteral("Dr. Maximilian Featherstonehaugh-Worthington, Ann Lee")
                      : QStringLiteral("Bob Stone");
            s.unit = QStringLiteral("Institute of Software, National Supercomputing Centre");
            s.title = i % 2 == 0
                          ? QStringLiteral("Distributed tracing in production: lessons learned")
                          : QStringLiteral("Observability<br/>part %1").arg(i);
        }
        speakers << s;
    }
    Period first = period(1, speakers, true);
    first.title = zh ? QStringLiteral("第二单元：面向大规模分布式系统的可观测性与故障演练实践研讨")
                     : QStringLiteral("Unit two: observability and failure drills for large "
                                      "distributed systems");
    // The second period is there so that the box stays enabled; with one period it would be
    // locked. The first is in progress and is the one shown.
    m_fakes->roomBiz()->setPeriods({{1, first}, {2, period(2, {speaker(20)})}});

    ScheduleWidget *schedule = openSchedule();
    schedule->show();
    QVERIFY(QTest::qWaitForWindowExposed(schedule));
    // Lets the layout settle before the picture is taken.
    QCoreApplication::processEvents();
    saveScreenshot(schedule, QStringLiteral("schedule_%1").arg(language));
    qApp->setStyleSheet(QString());
}

// Creates the QApplication that widgets need before it builds the test object and runs its slots.
QTEST_MAIN(tst_Schedule)
#include "tst_schedule.moc"
