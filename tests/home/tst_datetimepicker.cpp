// The date-time picker: the calendar arithmetic against QDate, the day grid,
// paging and the combos (never leaving 1900 to 2099), what is emitted and
// what is not, and the button that carries the choice.

#include "screenshot.h"

#include "home/calendarwidget.h"
#include "home/date.h"
#include "home/datetimeinputbutton.h"
#include "home/daylabel.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Checks the picker at three levels: the Date helpers, a bare CalendarWidget grid, and a
// DateTimeInputButton with its popup open. Most interactive tests call openOn(), which shows a
// button on a given value and opens its calendar, then spy on dayClicked, act on the calendar, and
// compare the emitted value with what calendar and button show. Expected grid cells come from
// QDate through expectedCell(), not from the code under test. The button lives in m_button and is
// dropped by cleanup(), and ZoneGuard switches the process time zone for the daylight saving test.
enum class Action { PrevSlot, NextSlot, PrevCell, NextCell };

// Independent oracle for one cell: the date it stands for, taken from QDate.
struct ExpectedCell
{
    // The day number the cell should show, which may belong to a neighbouring month.
    int day;
    // One of the DayLabel type values, kept as int for direct comparison with type().
    int type;
};

// Counts from the 1st of the month to the cell at the given index. For March 2026 the 1st sits in
// cell 7, so cell 0 is seven days earlier, 22 February, and cell 37 is 31 March.
ExpectedCell expectedCell(int year, int month, int index)
{
    const QDate first(year, month, 1);
    // QDate numbers Monday to Sunday 1 to 7, while the grid starts on Sunday; the remainder turns
    // Sunday into 0.
    const int fw = first.dayOfWeek() % 7;
    // A month starting on Sunday begins in the second row, so at least one cell of the previous
    // month is always shown.
    const int start = fw == 0 ? 7 : fw;
    const QDate date = first.addDays(index - start);
    int type = DayLabel::WorkDay;
    // The order of the cases matters. Neighbouring months come first, so a current date that falls
    // in one of them is not marked as today, and today comes before the weekend, so a Saturday
    // that is today counts as today.
    if (date < first) {
        type = DayLabel::PrevMonth;
    } else if (date.month() != month) {
        type = DayLabel::NextMonth;
    } else if (date == QDate::currentDate()) {
        type = DayLabel::Today;
    } else if (index % 7 == 0 || index % 7 == 6) {
        type = DayLabel::WeekendDay;
    }
    return {date.day(), type};
}

// Complements selectedLabel(), which names one cell and would not reveal a second one left marked.
int selectedCount(const CalendarWidget *calendar)
{
    int count = 0;
    for (int i = 0; i < CalendarWidget::kCellCount; ++i) {
        count += calendar->cellAt(i)->isSelected() ? 1 : 0;
    }
    return count;
}

// The local time zone of the process while it lives (the C library reads TZ).
class ZoneGuard
{
public:
    // The old value is saved in the initialisers, before the variable is overwritten. tzset() then
    // makes the C library take up the new zone.
    explicit ZoneGuard(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        // A variable that was not set has to be removed again, not set to an empty value. Being a
        // destructor, this also runs when a failed check returns early from the test.
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    // Needed beside m_old because qgetenv returns an empty array both for an unset and for an
    // empty variable.
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Allows Action as a test data column; it has to be at global scope and ahead of its first use
// there.
Q_DECLARE_METATYPE(Action)

class tst_DateTimePicker : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void helpersMatchQDate();
    void cellTable_data();
    void cellTable();
    void paging_data();
    void paging();
    void dateCombos_data();
    void dateCombos();
    void hourKeepsMinute();
    void dayCellChoosesAndShows();
    void closingWithoutChoiceEmitsNothing_data();
    void closingWithoutChoiceEmitsNothing();
    void todayButtonsEmitNow_data();
    void todayButtonsEmitNow();
    void popupAlignsUnderButton_data();
    void popupAlignsUnderButton();
    void invalidValuesStayOut();
    void narrowedRange();
    void daylightSavingGap_data();
    void daylightSavingGap();
    void screenshot();

private:
    // A button whose popup is open on the given date-time.
    DateTimeInputButton *openOn(const QDateTime &dt);

    // The button of the running test, owned here so that it is also freed when a check returns
    // early.
    std::unique_ptr<DateTimeInputButton> m_button;
};

void tst_DateTimePicker::cleanup()
{
    // Runs after every row, so no test starts with the button of the one before.
    m_button.reset();
}

// Returns a pointer that m_button owns. A further call replaces the button, so pointers to the
// earlier one must not be used afterwards. Null means the popup did not appear in time.
DateTimeInputButton *tst_DateTimePicker::openOn(const QDateTime &dt)
{
    m_button = std::make_unique<DateTimeInputButton>();
    m_button->setPopupSide(QStringLiteral("left"));
    m_button->resize(210, 40);
    m_button->show();
    // Set before the popup opens, so that the calendar starts from this value and no choice is
    // reported for it.
    m_button->setDateTime(dt);
    m_button->showCalendarWidget();
    if (!QTest::qWaitForWindowExposed(m_button->calendar())) {
        return nullptr;
    }
    return m_button.get();
}

void tst_DateTimePicker::helpersMatchQDate()
{
    // One year beyond the picker's range, which brings in both century cases: 1900 and 2100 are
    // common years, 2000 is a leap year.
    for (int year = 1900; year <= 2100; ++year) {
        QCOMPARE(Date::isLeapYear(year), QDate::isLeapYear(year));
        for (int month = 1; month <= 12; ++month) {
            const QDate first(year, month, 1);
            QCOMPARE(Date::daysInMonth(year, month), first.daysInMonth());
            // dayOfYear() counts from 1, so the days before a month are one fewer. For March 2028
            // that is 61 - 1 = 60, or 31 + 29.
            QCOMPARE(Date::daysBeforeMonth(year, month), first.dayOfYear() - 1);
            QCOMPARE(Date::firstWeekDayOfMonth(year, month), first.dayOfWeek() % 7);
        }
    }
}

void tst_DateTimePicker::cellTable_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    // firstCell is the index of the 1st, cell0Day the number shown in the top left cell, and
    // lastDayCell is firstCell plus the length of the month minus one.
    QTest::addColumn<int>("firstCell");
    QTest::addColumn<int>("cell0Day");
    QTest::addColumn<int>("lastDayCell");

    // Starts on a Sunday: a whole row of February before the 1st.
    QTest::newRow("March 2026") << 2026 << 3 << 7 << 22 << 37;
    // Starts on a Saturday: the 1st in the last column of the first row.
    QTest::newRow("August 2026") << 2026 << 8 << 6 << 26 << 36;
    // The 1st is a Tuesday, so cells 0 and 1 hold 30 and 31 January, and the 29th lands in cell 2
    // + 29 - 1 = 30.
    QTest::newRow("February 2028, leap") << 2028 << 2 << 2 << 30 << 30;
    QTest::newRow("February 2026") << 2026 << 2 << 7 << 25 << 34;
    // The grid may show days outside the selectable range: cell 0 here is 31 December 1899.
    QTest::newRow("January 1900") << 1900 << 1 << 1 << 31 << 31;
    // At the other end, cell 33 is already 1 January 2100.
    QTest::newRow("December 2099") << 2099 << 12 << 2 << 29 << 32;
}

void tst_DateTimePicker::cellTable()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, firstCell);
    QFETCH(int, cell0Day);
    QFETCH(int, lastDayCell);

    CalendarWidget calendar;
    calendar.setDateTime(QDateTime(QDate(year, month, 1), QTime(9, 0)));

    // Compares pointers: both lookups must lead to the same label object, not merely to equal
    // numbers.
    QCOMPARE(calendar.dayLabelAt(1), calendar.cellAt(firstCell));
    QCOMPARE(calendar.cellAt(0)->day(), cell0Day);
    const int days = QDate(year, month, 1).daysInMonth();
    QCOMPARE(calendar.dayLabelAt(days), calendar.cellAt(lastDayCell));
    QCOMPARE(calendar.cellAt(lastDayCell)->day(), days);
    for (int i = 0; i < CalendarWidget::kCellCount; ++i) {
        const ExpectedCell expected = expectedCell(year, month, i);
        const DayLabel *cell = calendar.cellAt(i);
        // One check with a message, because a bare comparison would not say which cell of the loop
        // failed.
        QVERIFY2(cell->day() == expected.day && cell->type() == expected.type,
                 qPrintable(QStringLiteral("cell %1: day %2 type %3, expected %4 type %5")
                                .arg(i)
                                .arg(cell->day())
                                .arg(cell->type())
                                .arg(expected.day)
                                .arg(expected.type)));
        QCOMPARE(cell->text(), QString::number(expected.day));
        // The property depends on the column alone, so weekend cells of neighbouring months and a
        // weekend today carry it too, although their type says something else.
        QCOMPARE(cell->property("weekend").toBool(), i % 7 == 0 || i % 7 == 6);
    }
    QCOMPARE(calendar.selectedLabel(), calendar.dayLabelAt(1));
    QCOMPARE(selectedCount(&calendar), 1);
}

void tst_DateTimePicker::paging_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QDate>("shown");
    // False where the move would leave the range; the calendar must then stay as it was and report
    // nothing.
    QTest::addColumn<bool>("emitted");

    const QTime time(14, 25);
    // The day is cut to the length of the new month: 31 August becomes 30 September, as September
    // has no 31st.
    QTest::newRow("31st forward to a 30-day month")
        << QDateTime(QDate(2026, 8, 31), time) << Action::NextSlot << QDate(2026, 9, 30) << true;
    QTest::newRow("31st back to February")
        << QDateTime(QDate(2026, 3, 31), time) << Action::PrevSlot << QDate(2026, 2, 28) << true;
    QTest::newRow("December to January")
        << QDateTime(QDate(2026, 12, 31), time) << Action::NextSlot << QDate(2027, 1, 31) << true;
    QTest::newRow("January to December")
        << QDateTime(QDate(2027, 1, 5), time) << Action::PrevSlot << QDate(2026, 12, 5) << true;
    // A cell of a neighbouring month only turns the page. The selected 10th stays the 10th,
    // whatever number was clicked.
    QTest::newRow("next-month cell keeps the day")
        << QDateTime(QDate(2026, 3, 10), time) << Action::NextCell << QDate(2026, 4, 10) << true;
    QTest::newRow("previous-month cell keeps the day")
        << QDateTime(QDate(2026, 3, 10), time) << Action::PrevCell << QDate(2026, 2, 10) << true;
    QTest::newRow("no month before January 1900")
        << QDateTime(QDate(1900, 1, 15), time) << Action::PrevSlot << QDate(1900, 1, 15) << false;
    QTest::newRow("no cell before January 1900")
        << QDateTime(QDate(1900, 1, 15), time) << Action::PrevCell << QDate(1900, 1, 15) << false;
    QTest::newRow("no month after December 2099")
        << QDateTime(QDate(2099, 12, 20), time) << Action::NextSlot << QDate(2099, 12, 20) << false;
    QTest::newRow("no cell after December 2099")
        << QDateTime(QDate(2099, 12, 20), time) << Action::NextCell << QDate(2099, 12, 20) << false;
}

void tst_DateTimePicker::paging()
{
    QFETCH(QDateTime, start);
    QFETCH(Action, action);
    QFETCH(QDate, shown);
    QFETCH(bool, emitted);

    DateTimeInputButton *button = openOn(start);
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);
    // Kept so that the refused moves can be shown to leave the button's text alone.
    const QString textBefore = button->text();

    switch (action) {
    case Action::PrevSlot:
        calendar->sltShowPrevMonth();
        break;
    case Action::NextSlot:
        calendar->sltShowNextMonth();
        break;
    case Action::PrevCell:
    case Action::NextCell: {
        const int wanted = action == Action::PrevCell ? DayLabel::PrevMonth : DayLabel::NextMonth;
        DayLabel *cell = nullptr;
        for (int i = 0; i < CalendarWidget::kCellCount && !cell; ++i) {
            // Skips a cell carrying the start day, since a click on it could not tell a kept day
            // from a clicked one. From 10 March 2026 the first next-month cell is 1 April, and the
            // expected result is 10 April.
            if (calendar->cellAt(i)->type() == wanted && calendar->cellAt(i)->day() != start.date().day()) {
                cell = calendar->cellAt(i);
            }
        }
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
        break;
    }
    }

    QCOMPARE(calendar->shownYear(), shown.year());
    QCOMPARE(calendar->shownMonth(), shown.month());
    QCOMPARE(calendar->yearCombo()->currentText(), QString::number(shown.year()));
    // The month combo counts from 0, so January is index 0 and December index 11.
    QCOMPARE(calendar->monthCombo()->currentIndex(), shown.month() - 1);
    QCOMPARE(calendar->selectedLabel(), calendar->dayLabelAt(shown.day()));
    QCOMPARE(selectedCount(calendar), 1);
    if (emitted) {
        // Exactly one report per move, even over a year's end, where the calendar has to bring
        // both the month and the year combo into line.
        QCOMPARE(spy.count(), 1);
        // Paging changes the date only; the time of day must come through unchanged.
        const QDateTime expected(shown, start.time());
        QCOMPARE(spy.at(0).at(0).toDateTime(), expected);
        QCOMPARE(button->dateTime(), expected);
        QCOMPARE(button->text(), expected.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    } else {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(button->text(), textBefore);
    }
}

void tst_DateTimePicker::dateCombos_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("yearIndex");
    QTest::addColumn<int>("monthIndex");
    QTest::addColumn<QDate>("expected");

    // Year indexes count from 1900, so 126 is 2026, and month index 1 is February. The 30th does
    // not exist there and becomes the 28th.
    QTest::newRow("30 January to February") << QDate(2026, 1, 30) << 126 << 1 << QDate(2026, 2, 28);
    QTest::newRow("30 January to a leap February") << QDate(2028, 1, 30) << 128 << 1 << QDate(2028, 2, 29);
    // The month index is already the current one in this row, so the change of year alone has to
    // shorten the 29th to the 28th.
    QTest::newRow("29 February to a common year") << QDate(2028, 2, 29) << 127 << 1 << QDate(2027, 2, 28);
    QTest::newRow("first year of the list") << QDate(2026, 5, 9) << 0 << 4 << QDate(1900, 5, 9);
    QTest::newRow("last year of the list") << QDate(2026, 5, 9) << 199 << 11 << QDate(2099, 12, 9);
}

void tst_DateTimePicker::dateCombos()
{
    QFETCH(QDate, start);
    QFETCH(int, yearIndex);
    QFETCH(int, monthIndex);
    QFETCH(QDate, expected);

    DateTimeInputButton *button = openOn(QDateTime(start, QTime(8, 5)));
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QCOMPARE(calendar->yearCombo()->count(), 200);
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    // The month goes first and the year second, so a row that changes both passes through an
    // intermediate date.
    calendar->monthCombo()->setCurrentIndex(monthIndex);
    calendar->yearCombo()->setCurrentIndex(yearIndex);

    // No fixed count is expected: setting a combo to the index it already has signals nothing, so
    // rows differ in how many reports they cause. This check also protects the call to last()
    // below.
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toDateTime(), QDateTime(expected, QTime(8, 5)));
    QCOMPARE(calendar->selectedLabel(), calendar->dayLabelAt(expected.day()));
    QCOMPARE(calendar->selectedLabel()->day(), expected.day());
    QCOMPARE(selectedCount(calendar), 1);
    QCOMPARE(button->date(), expected);
}

void tst_DateTimePicker::hourKeepsMinute()
{
    // The 33 seconds are there on purpose: a choice made in a combo must come out with zero
    // seconds, here 21:47:00.
    DateTimeInputButton *button = openOn(QDateTime(QDate(2026, 6, 2), QTime(10, 47, 33)));
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    calendar->hourCombo()->setCurrentIndex(21);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(QDate(2026, 6, 2), QTime(21, 47, 0)));

    // Now the other way round: the hour 21 chosen a moment ago has to survive a change of minute.
    calendar->minuteCombo()->setCurrentIndex(3);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toDateTime(), QDateTime(QDate(2026, 6, 2), QTime(21, 3, 0)));
    QCOMPARE(button->text(), QStringLiteral("2026/06/02 21:03"));

    // Hidden, the combos are only synchronised and never report.
    calendar->close();
    calendar->hourCombo()->setCurrentIndex(5);
    QCOMPARE(spy.count(), 2);
}

void tst_DateTimePicker::dayCellChoosesAndShows()
{
    DateTimeInputButton *button = openOn(QDateTime(QDate(2026, 8, 3), QTime(7, 30)));
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    // A Saturday of the shown month.
    QTest::mouseClick(calendar->dayLabelAt(22), Qt::LeftButton);

    // A day in the shown month is taken with the clock time kept, and the popup stays open, so
    // that the time can still be adjusted.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(QDate(2026, 8, 22), QTime(7, 30)));
    QCOMPARE(calendar->selectedLabel(), calendar->dayLabelAt(22));
    QCOMPARE(selectedCount(calendar), 1);
    QCOMPARE(button->text(), QStringLiteral("2026/08/22 07:30"));
    QVERIFY(calendar->isVisible());
}

void tst_DateTimePicker::closingWithoutChoiceEmitsNothing_data()
{
    QTest::addColumn<bool>("outside");
    QTest::newRow("click outside") << true;
    QTest::newRow("confirm") << false;
}

void tst_DateTimePicker::closingWithoutChoiceEmitsNothing()
{
    QFETCH(bool, outside);

    const QDateTime start(QDate(2026, 4, 9), QTime(16, 0));
    DateTimeInputButton *button = openOn(start);
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    if (outside) {
        // Negative coordinates lie outside the popup, which dismisses it.
        QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(-30, -30));
    } else {
        QTest::mouseClick(calendar->okButton(), Qt::LeftButton);
    }

    QTRY_VERIFY(!calendar->isVisible());
    // Neither way of closing counts as a choice, so the button keeps the value it was opened with.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(button->dateTime(), start);
    QCOMPARE(button->text(), QStringLiteral("2026/04/09 16:00"));
}

void tst_DateTimePicker::todayButtonsEmitNow_data()
{
    QTest::addColumn<bool>("now");
    QTest::newRow("back to today stays open") << false;
    QTest::newRow("now closes") << true;
}

void tst_DateTimePicker::todayButtonsEmitNow()
{
    QFETCH(bool, now);

    // A date far in the past, so that the calendar has to jump and cannot already be showing the
    // right month.
    DateTimeInputButton *button = openOn(QDateTime(QDate(1950, 2, 1), QTime(3, 3)));
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    // The emitted time has its seconds cut off and may therefore lie up to a minute before the
    // click, which the lower bound allows for.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    QTest::mouseClick(now ? calendar->nowButton() : calendar->todayButton(), Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(spy.count(), 1);
    const QDateTime emitted = spy.at(0).at(0).toDateTime();
    QVERIFY(emitted >= before && emitted <= after);
    QCOMPARE(emitted.time().second(), 0);
    QCOMPARE(calendar->shownMonth(), emitted.date().month());
    QCOMPARE(calendar->selectedLabel(), calendar->dayLabelAt(emitted.date().day()));
    QCOMPARE(button->dateTime(), emitted);
    // The row decides the outcome: the today button leaves the popup visible, the now button hides
    // it, possibly with a delay.
    QTRY_COMPARE(calendar->isVisible(), !now);
}

void tst_DateTimePicker::popupAlignsUnderButton_data()
{
    QTest::addColumn<QString>("side");
    QTest::newRow("left") << QStringLiteral("left");
    QTest::newRow("right") << QStringLiteral("right");
}

void tst_DateTimePicker::popupAlignsUnderButton()
{
    QFETCH(QString, side);

    QWidget window;
    window.resize(800, 200);
    // A child of the window on the stack, which deletes it at the end of the test.
    auto *button = new DateTimeInputButton(&window);
    button->setGeometry(400, 20, 210, 40);
    button->setPopupSide(side);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDateTime value(QDate(2031, 11, 17), QTime(12, 40));
    button->setDateTime(value);

    QTest::mouseClick(button, Qt::LeftButton);

    CalendarWidget *calendar = button->calendar();
    QVERIFY(calendar->isVisible());
    const QRect under = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // QRect::bottom() is the last row inside the rectangle. A 40 pixel high button at 100 ends at
    // 139, and the popup begins at 140.
    QCOMPARE(calendar->geometry().top(), under.bottom() + 1);
    if (side == QLatin1String("left")) {
        QCOMPARE(calendar->geometry().left(), under.left());
    } else {
        QCOMPARE(calendar->geometry().right(), under.right());
    }
    // Opening by a click must also load the button's value into the grid and all the combos, not
    // the current time.
    QCOMPARE(calendar->shownYear(), 2031);
    QCOMPARE(calendar->selectedLabel(), calendar->dayLabelAt(17));
    QCOMPARE(calendar->hourCombo()->currentIndex(), 12);
    QCOMPARE(calendar->minuteCombo()->currentIndex(), 40);
    calendar->close();
}

void tst_DateTimePicker::invalidValuesStayOut()
{
    DateTimeInputButton button;
    const QDateTime value(QDate(2026, 7, 1), QTime(9, 15));
    button.setDateTime(value);
    QCOMPARE(button.text(), QStringLiteral("2026/07/01 09:15"));

    // None of the three is a valid value: a null date-time, 30 February and hour 25. Each must
    // leave date, time and text as they were.
    button.setDateTime(QDateTime());
    button.setDate(QDate(2026, 2, 30));
    button.setTime(QTime(25, 0));
    QCOMPARE(button.dateTime(), value);
    QCOMPARE(button.text(), QStringLiteral("2026/07/01 09:15"));

    // Month 13 cannot be parsed, so the earlier text stays; the valid text further down shows that
    // the same method does accept a proper value.
    button.setTextIfValid(QStringLiteral("2026/13/01 09:15"));
    button.setTextIfValid(QString());
    QCOMPARE(button.text(), QStringLiteral("2026/07/01 09:15"));
    button.setTextIfValid(QStringLiteral("2027/01/31 23:59"));
    QCOMPARE(button.text(), QStringLiteral("2027/01/31 23:59"));

    // Outside the range the popup shows and emits the nearest end.
    button.setDateTime(QDateTime(QDate(1850, 3, 3), QTime(1, 1)));
    button.setPopupSide(QStringLiteral("left"));
    button.showCalendarWidget();
    CalendarWidget *calendar = button.calendar();
    // The whole moment is moved to the start of the range, not just the year: 3 March 1850 01:01
    // becomes midnight on 1 January 1900.
    QCOMPARE(calendar->currentDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    QCOMPARE(calendar->yearCombo()->currentText(), QStringLiteral("1900"));
    calendar->close();
}

void tst_DateTimePicker::narrowedRange()
{
    DateTimeInputButton button;
    const QDateTime min(QDate(2026, 5, 10), QTime(8, 0));
    const QDateTime max(QDate(2026, 7, 20), QTime(18, 0));

    // A range whose end is not after its start is refused.
    button.setDateTimeRange(max, min);
    button.setDateTimeRange(min, min);
    // Reading the range back shows that the refused calls left the default one, which runs to the
    // last second of 2099.
    QDateTime readMin;
    QDateTime readMax;
    button.dateTimeRange(readMin, readMax);
    QCOMPARE(readMin, QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0)));
    QCOMPARE(readMax, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)));

    button.setDateTimeRange(min, max);
    button.dateTimeRange(readMin, readMax);
    QCOMPARE(readMin, min);
    QCOMPARE(readMax, max);

    button.setDateTime(QDateTime(QDate(2026, 6, 5), QTime(7, 0)));
    button.setPopupSide(QStringLiteral("left"));
    button.show();
    button.showCalendarWidget();
    CalendarWidget *calendar = button.calendar();
    QSignalSpy spy(calendar, &CalendarWidget::dayClicked);

    // Into the first month of the range, the day is pulled up to its start.
    calendar->sltShowPrevMonth();
    // One month back from 5 June 07:00 would be 5 May 07:00, which is before the range, so exactly
    // its start, 10 May 08:00, is reported.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDateTime(), min);
    calendar->sltShowPrevMonth();
    // April lies wholly outside the range, so this second step neither turns the page nor reports.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(calendar->shownMonth(), 5);

    calendar->sltShowNextMonth();
    calendar->sltShowNextMonth();
    // Two more reports for June and July. With the day kept from 10 May, both dates lie inside the
    // range, and the next step, to August, is refused.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(calendar->shownMonth(), 7);
    calendar->sltShowNextMonth();
    QCOMPARE(spy.count(), 3);
    QVERIFY(spy.last().at(0).toDateTime() <= max);
    calendar->close();
}

void tst_DateTimePicker::daylightSavingGap_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    // The chosen column is the clock time asked for, expected the one the picker must end up with
    // on that day in that zone.
    QTest::addColumn<QTime>("chosen");
    QTest::addColumn<QTime>("expected");

    // On this day the clock goes from 02:00 straight to 03:00. The result is 03:00, the first time
    // that exists, and not 03:30.
    QTest::newRow("Berlin, in the skipped hour")
        << QByteArray("Europe/Berlin") << QDate(2027, 3, 28) << QTime(2, 30) << QTime(3, 0);
    QTest::newRow("Berlin, just after it")
        << QByteArray("Europe/Berlin") << QDate(2027, 3, 28) << QTime(3, 5) << QTime(3, 5);
    // Here 02:30 occurs twice instead of never, so it is a valid choice and must not be moved.
    QTest::newRow("Berlin, the hour repeated in autumn")
        << QByteArray("Europe/Berlin") << QDate(2027, 10, 31) << QTime(2, 30) << QTime(2, 30);
    QTest::newRow("New York, in the skipped hour")
        << QByteArray("America/New_York") << QDate(2027, 3, 14) << QTime(2, 15) << QTime(3, 0);
    // Same day and time as the first Berlin row, which shows that the move depends on the zone and
    // not on the date.
    QTest::newRow("UTC, nothing skipped")
        << QByteArray("UTC") << QDate(2027, 3, 28) << QTime(2, 30) << QTime(2, 30);
}

// A clock time that the local clock skips on that day is no moment at all;
// the picker moves on to the first one that exists, never to its range's
// start.
void tst_DateTimePicker::daylightSavingGap()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QTime, chosen);
    QFETCH(QTime, expected);
    // Must come before any local QDateTime is made, because the zone decides which moment a clock
    // time means. It holds until the end of the test.
    const ZoneGuard guard(zone);
    // By the wall clock: an hour the clock repeats is there twice.
    auto onTheClock = [](const QDateTime &dt) {
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
    };
    const QString shown = QDateTime(day, expected).toString(QStringLiteral("yyyy/MM/dd hh:mm"));

    // The hour chosen in its combo, the minute already set.
    DateTimeInputButton *button = openOn(QDateTime(day, QTime(10, chosen.minute())));
    QVERIFY(button);
    CalendarWidget *calendar = button->calendar();
    QSignalSpy hourSpy(calendar, &CalendarWidget::dayClicked);
    // The button starts at 10:30 in the first Berlin row, so choosing hour 2 asks for the missing
    // 02:30.
    calendar->hourCombo()->setCurrentIndex(chosen.hour());
    QCOMPARE(hourSpy.count(), 1);
    QCOMPARE(onTheClock(hourSpy.at(0).at(0).toDateTime()), shown);
    QCOMPARE(onTheClock(button->dateTime()), shown);
    QCOMPARE(button->text(), shown);
    // The combos have to follow the corrected time as well, 3 and 0 in that row, or they would
    // show a time different from the one reported.
    QCOMPARE(calendar->hourCombo()->currentIndex(), expected.hour());
    QCOMPARE(calendar->minuteCombo()->currentIndex(), expected.minute());
    calendar->close();

    // The day chosen in the grid, the clock time kept from the day before.
    button = openOn(QDateTime(day.addDays(-1), chosen));
    QVERIFY(button);
    // Fetched again, since openOn() has just replaced the button.
    calendar = button->calendar();
    QSignalSpy daySpy(calendar, &CalendarWidget::dayClicked);
    // The grid shows the month of the day before, so a row must not use the 1st of a month: its
    // label would then belong to the wrong page.
    QTest::mouseClick(calendar->dayLabelAt(day.day()), Qt::LeftButton);
    QCOMPARE(daySpy.count(), 1);
    QCOMPARE(onTheClock(daySpy.at(0).at(0).toDateTime()), shown);
    QCOMPARE(button->text(), shown);
    calendar->close();

    // A day set from outside takes the clock time as the grid does.
    button->setDateTime(QDateTime(day.addDays(-1), chosen));
    // Going back to the day before restores the chosen clock time, which the previous step may
    // have moved. Setting only the date then runs into the gap again.
    button->setDate(day);
    QCOMPARE(onTheClock(button->dateTime()), shown);
    QCOMPARE(button->text(), shown);
}

void tst_DateTimePicker::screenshot()
{
    DateTimeInputButton *button = openOn(QDateTime(QDate(2028, 2, 29), QTime(9, 30)));
    QVERIFY(button);
    saveScreenshot(button, QStringLiteral("datetimeinputbutton"));
    saveScreenshot(button->calendar(), QStringLiteral("calendarwidget"));
    // Puts the pointer over a day cell, so that the next picture shows the grid with the mouse on
    // it.
    QTest::mouseMove(button->calendar()->dayLabelAt(12));
    saveScreenshot(button->calendar(), QStringLiteral("calendarwidget_hover"));
    button->calendar()->close();
}

// Supplies main() for this test program; the moc output is included below for the Q_OBJECT class
// defined in this source file.
QTEST_MAIN(tst_DateTimePicker)
#include "tst_datetimepicker.moc"
