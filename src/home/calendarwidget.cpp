/*
 * Runs a date and time popup around five integers (year, month, day, hour, minute) that hold the
 * choice; the combos and the day grid are views of them. A day click or combo change alters the
 * integers, passes them through showClamped to keep them in range, refreshes the views and ends in
 * emitCurrent. setDateTime takes the same path but stays silent. syncCombos blocks the combos'
 * signals, so that refreshing a view is not taken for a new choice. The integers must be set
 * before a refresh, because the views are filled from them.
 */
#include "calendarwidget.h"

#include "date.h"
#include "daylabel.h"

#include "widgets/translucentwindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Default range, which setRange can replace. The constructor fills the year combo from these
// bounds, 200 entries in all.
constexpr int kMinYear = 1900;
constexpr int kMaxYear = 2099;
constexpr int kButtonWidth = 67;
// The style sheet's 11px corner radius is just under half of this height, which gives the buttons
// round ends, so the two values belong together.
constexpr int kButtonHeight = 23;
constexpr int kWeekLabelHeight = 30;

// paintEvent draws this picture and resizeEvent takes the window's outline from it; using
// different pictures would put the outline and the drawing out of step.
const char kBackground[] = ":/Resources/public/coursePlanWidget.png";

// Months as a single index, for comparing and clamping.
int monthIndex(int year, int month)
{
    // December 2024 gives 24299 and January 2025 gives 24300, so neighbouring months differ by one
    // even across a year's end.
    return year * 12 + (month - 1);
}

// The # selectors match object names set in buildWidgets, so a widget renamed there silently loses
// its style.
const char kStyleSheet[] = R"(
.CalendarWidget, QWidget#widgetTitle {
    border-image: url(:/Resources/public/coursePlanWidget.png);
}
QLabel { color: #00caff; font-size: 12px; }
QLabel#labelWeekend { color: #00caff; }
QLabel#label_splite { font-weight: bold; font-size: 14px; }
QComboBox {
    background: transparent;
    selection-background-color: transparent;
    color: #061f65;
    font-size: 14px;
    min-height: 20px;
    border: none;
}
QComboBox::down-arrow { image: url(:/Resources/homePage/Resources/HomePage/ComboBoxArrow.png); }
QComboBox::down-arrow:on { top: 1px; left: 1px; }
QComboBox::drop-down { width: 26px; border: none; }
QComboBox QAbstractItemView { border: none; outline: none; }
QComboBox QAbstractItemView::item { height: 26px; color: #000000; background: #e6ebf1; }
QComboBox QAbstractItemView::item:selected { color: #e6ebf1; background: #0087f1; }
QPushButton {
    background: rgba(37, 155, 243, 105);
    border-radius: 11px;
    border: 1px solid #259bf3;
    font-size: 12px;
    font-family: AdobeHeitiStd-Regular;
    color: #ffffff;
}
QPushButton:hover, QPushButton:pressed { background: rgb(37, 155, 243); }
QScrollBar:vertical { width: 12px; background: #e6ebf1; }
QScrollBar::handle:vertical { width: 0px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    width: 9px; height: 8px; background: #ffffff;
}
QScrollBar:horizontal { max-height: 0px; }
)";

} // namespace

CalendarWidget::CalendarWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_min(QDate(kMinYear, 1, 1), QTime(0, 0, 0))
    , m_max(QDate(kMaxYear, 12, 31), QTime(23, 59, 59))
{
    const QDateTime now = QDateTime::currentDateTime();
    // Sets plain fields only, so it can run before any widget exists. The time is cut to whole
    // minutes, the finest step the combos offer.
    showClamped(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));

    // Must come before the calls below: they write into the cells and combos created here.
    buildWidgets();
    fillCells();
    initStyle();
    // The combo's signal is already connected, and the first entry moves its index from -1 to 0.
    // The resulting call of sltComboBoxDateChange stops at the visibility test, so the year set
    // above is not replaced by 1900.
    for (int year = m_min.date().year(); year <= m_max.date().year(); ++year) {
        m_yearCombo->addItem(QString::number(year));
    }
    // Needs the year entries, since the year is found by its text.
    syncCombos();
    markSelected();
    // Sized now, so that the owner can align the popup before it is first shown.
    adjustSize();
}

void CalendarWidget::buildWidgets()
{
    setObjectName(QStringLiteral("widgetCalendar"));
    setMinimumSize(377, 323);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 20, 18, 18);

    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("widgetTitle"));
    title->setMinimumHeight(32);
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(14, 0, 14, 0);
    titleLayout->setSpacing(0);
    auto makeCombo = [title](const char *name) {
        auto *combo = new QComboBox(title);
        combo->setObjectName(QString::fromLatin1(name));
        // A combo's default delegate can ignore the ::item rules of a style sheet; a styled
        // delegate makes the popup list follow them.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        return combo;
    };
    m_yearCombo = makeCombo("comboBox_Year");
    m_monthCombo = makeCombo("comboBox_Month");
    m_hourCombo = makeCombo("comboBox_Hour");
    m_minuteCombo = makeCombo("comboBox_Minute");
    // The popup's own texts are fixed and not translated.
    static const char *const months[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                         "七月", "八月", "九月", "十月", "十一月", "十二月"};
    for (const char *month : months) {
        m_monthCombo->addItem(QString::fromUtf8(month));
    }
    // The index of an entry equals its hour, and likewise for the minutes below. syncCombos and
    // sltComboBoxTimeChange rely on this and do not parse the text.
    for (int hour = 0; hour < 24; ++hour) {
        m_hourCombo->addItem(QString::asprintf("%02d", hour));
    }
    for (int minute = 0; minute < 60; ++minute) {
        m_minuteCombo->addItem(QString::asprintf("%02d", minute));
    }
    m_splitLabel = new QLabel(QStringLiteral(":"), title);
    m_splitLabel->setObjectName(QStringLiteral("label_splite"));
    m_splitLabel->setMinimumWidth(4);
    titleLayout->addWidget(m_yearCombo);
    titleLayout->addStretch();
    titleLayout->addWidget(m_monthCombo);
    titleLayout->addStretch();
    titleLayout->addWidget(m_hourCombo);
    titleLayout->addWidget(m_splitLabel);
    titleLayout->addWidget(m_minuteCombo);
    layout->addWidget(title);

    auto *week = new QWidget(this);
    week->setObjectName(QStringLiteral("widgetWeek"));
    auto *weekLayout = new QHBoxLayout(week);
    weekLayout->setContentsMargins(0, 0, 0, 0);
    weekLayout->setSpacing(0);
    static const char *const weekDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(QString::fromUtf8(weekDays[i]), week);
        label->setObjectName(QStringLiteral("labelWeek"));
        label->setMinimumHeight(kWeekLabelHeight);
        label->setAlignment(Qt::AlignCenter);
        // The first and last columns are Sunday and Saturday; the second object name replaces the
        // first, so the labelWeekend rule applies.
        if (i == 0 || i == 6) {
            label->setProperty("weekend", true);
            label->setObjectName(QStringLiteral("labelWeekend"));
        }
        weekLayout->addWidget(label);
    }
    layout->addWidget(week);

    auto *days = new QWidget(this);
    auto *grid = new QGridLayout(days);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kCellCount; ++i) {
        auto *cell = new DayLabel(days);
        cell->setObjectName(QStringLiteral("labelDay"));
        cell->setAlignment(Qt::AlignCenter);
        if (i % 7 == 0 || i % 7 == 6) {
            cell->setProperty("weekend", true);
        }
        // Cells run row by row: index 16 lands in row 2, column 2. fillCells uses the same modulo
        // 7 to tell weekends.
        grid->addWidget(cell, i / 7, i % 7);
        connect(cell, &DayLabel::signalClicked, this, &CalendarWidget::sltDayClicked);
        m_cells[static_cast<size_t>(i)] = cell;
    }
    layout->addWidget(days, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(25, 0, 25, 13);
    auto makeButton = [this](const char *text) {
        auto *button = new QPushButton(QString::fromUtf8(text), this);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        return button;
    };
    m_todayBtn = makeButton("返回今天");
    m_nowBtn = makeButton("此刻");
    m_okBtn = makeButton("确定");
    buttons->addWidget(m_todayBtn);
    buttons->addStretch();
    buttons->addWidget(m_nowBtn);
    buttons->addStretch();
    buttons->addWidget(m_okBtn);
    layout->addLayout(buttons);
    connect(m_todayBtn, &QPushButton::clicked, this, &CalendarWidget::slotPushBtnRtn);
    connect(m_nowBtn, &QPushButton::clicked, this, &CalendarWidget::slotPushBtnNow);
    connect(m_okBtn, &QPushButton::clicked, this, &CalendarWidget::slotPushBtnOk);

    using IndexSignal = void (QComboBox::*)(int);
    // The typed pointer picks the int form of a signal that can be overloaded. Connecting last
    // keeps the filling of the month, hour and minute combos from reaching the slots.
    const IndexSignal changed = &QComboBox::currentIndexChanged;
    connect(m_yearCombo, changed, this, &CalendarWidget::sltComboBoxDateChange);
    connect(m_monthCombo, changed, this, &CalendarWidget::sltComboBoxDateChange);
    connect(m_hourCombo, changed, this, &CalendarWidget::sltComboBoxTimeChange);
    connect(m_minuteCombo, changed, this, &CalendarWidget::sltComboBoxTimeChange);
}

void CalendarWidget::initStyle()
{
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    setAutoFillBackground(false);
    setTranslucentWhereComposited(this);
}

// The picture is stretched to the widget's size without keeping its proportions, just as
// paintEvent draws it, so the shape has to be computed again at each new size.
void CalendarWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the picture shows; outside its rounded corners nothing is drawn.
    cutToBody(this, shapeOf(QPixmap(QString::fromLatin1(kBackground)).scaled(size()).toImage()));
}

// A QWidget subclass does not paint its own style sheet background by itself, so the picture is
// drawn here.
void CalendarWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(QString::fromLatin1(kBackground)));
    QWidget::paintEvent(event);
}

// An index outside the grid gives null. markSelected copes with that; fillCells does not check,
// because its indexes stay inside the grid.
DayLabel *CalendarWidget::cellAt(int index) const
{
    if (index < 0 || index >= kCellCount) {
        return nullptr;
    }
    return m_cells[static_cast<size_t>(index)];
}

// A month starting in column 0 is moved down to the second row, so at least one day of the
// previous month is always there to click. The latest start, 7, plus 31 days fills 38 of the 42
// cells, which leaves room for the next month too.
int CalendarWidget::firstDayCell() const
{
    const int fw = Date::firstWeekDayOfMonth(m_year, m_month);
    return fw == 0 ? 7 : fw;
}

// With the first of the month in cell 3, day 10 is in cell 12. The day is not checked against the
// month's length, so a larger number yields a cell of the next month.
DayLabel *CalendarWidget::dayLabelAt(int day) const
{
    return cellAt(firstDayCell() + day - 1);
}

void CalendarWidget::fillCells()
{
    const int start = firstDayCell();
    const int dm = Date::daysInMonth(m_year, m_month);
    // January borrows its leading days from December of the year before.
    const int dp = m_month == 1 ? Date::daysInMonth(m_year - 1, 12)
                                : Date::daysInMonth(m_year, m_month - 1);
    for (int i = 0; i < start; ++i) {
        // With 31 days in the previous month and a start of 3, cells 0 to 2 get 29, 30 and 31.
        cellAt(i)->setDay(dp - start + 1 + i);
        cellAt(i)->setType(DayLabel::PrevMonth);
    }
    for (int d = 1; d <= dm; ++d) {
        const int index = start + d - 1;
        const bool weekend = index % 7 == 0 || index % 7 == 6;
        cellAt(index)->setDay(d);
        cellAt(index)->setType(weekend ? DayLabel::WeekendDay : DayLabel::WorkDay);
    }
    for (int index = start + dm, d = 1; index < kCellCount; ++index, ++d) {
        cellAt(index)->setDay(d);
        cellAt(index)->setType(DayLabel::NextMonth);
    }
    // Done last, because it replaces the work day or weekend type that the loop above gave the
    // cell.
    const QDate today = QDate::currentDate();
    if (today.year() == m_year && today.month() == m_month) {
        dayLabelAt(today.day())->setType(DayLabel::Today);
    }
}

// Clears the old mark before setting the new one, so at most one cell is selected. The mark
// belongs to a cell and not to a date, so it has to be placed again after the month changes.
void CalendarWidget::markSelected()
{
    DayLabel *cell = dayLabelAt(m_day);
    if (m_selected && m_selected != cell) {
        m_selected->setSelected(false);
    }
    m_selected = cell;
    if (m_selected) {
        m_selected->setSelected(true);
    }
}

// Without the blockers each setCurrentIndex could call back into the change slots while the other
// combos still show old values, and emit a choice nobody made. The blockers end with the function.
void CalendarWidget::syncCombos()
{
    const QSignalBlocker yearBlock(m_yearCombo);
    const QSignalBlocker monthBlock(m_monthCombo);
    const QSignalBlocker hourBlock(m_hourCombo);
    const QSignalBlocker minuteBlock(m_minuteCombo);
    m_yearCombo->setCurrentIndex(m_yearCombo->findText(QString::number(m_year)));
    m_monthCombo->setCurrentIndex(m_month - 1);
    m_hourCombo->setCurrentIndex(m_hour);
    m_minuteCombo->setCurrentIndex(m_minute);
}

QDateTime CalendarWidget::localDateTime(const QDate &date, const QTime &time)
{
    QDateTime result(date, time);
    // A clock time skipped on that day is invalid, and an invalid value
    // would be clamped to the first moment of the range. Gaps are an hour or
    // so, so a minute at a time reaches their end well within the day.
    QTime next = time;
    // The 23:59 limit matters because addSecs wraps at midnight: one more minute would give 00:00
    // of the same date, before the requested time.
    while (!result.isValid() && date.isValid() && next.isValid() && next < QTime(23, 59)) {
        next = next.addSecs(60);
        result = QDateTime(date, next);
    }
    return result;
}

void CalendarWidget::showClamped(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return;
    }
    const QDateTime bounded = qBound(m_min, dt, m_max);
    m_year = bounded.date().year();
    m_month = bounded.date().month();
    m_day = bounded.date().day();
    m_hour = bounded.time().hour();
    m_minute = bounded.time().minute();
}

QDateTime CalendarWidget::currentDateTime() const
{
    const QDateTime shown = localDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute));
    // Bounded again because the fields carry no seconds: with a minimum of 10:00:30 the fields
    // hold 10:00, which is below it, and the result is raised to 10:00:30.
    return shown.isValid() ? qBound(m_min, shown, m_max) : shown;
}

void CalendarWidget::emitCurrent()
{
    const QDateTime dt = currentDateTime();
    if (dt.isValid()) {
        emit dayClicked(dt);
    }
}

void CalendarWidget::setDateTime(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return;
    }
    showClamped(dt);
    syncCombos();
    fillCells();
    markSelected();
}

// An invalid, empty or reversed range is ignored. The stored choice is not moved here; the new
// bounds act at the next showClamped and in currentDateTime.
void CalendarWidget::setRange(const QDateTime &min, const QDateTime &max)
{
    if (!min.isValid() || !max.isValid() || !(min < max)) {
        return;
    }
    m_min = min;
    m_max = max;
}

// The step must be -1 or 1, since a year's end is handled by a single wrap to month 12 or 1. The
// range is tested before any field changes, so a refusal leaves everything as it was: from January
// 1900 back gives 22799, below 22800.
bool CalendarWidget::pageBy(int step)
{
    int year = m_year;
    int month = m_month + step;
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
    const int target = monthIndex(year, month);
    if (target < monthIndex(m_min.date().year(), m_min.date().month())
        || target > monthIndex(m_max.date().year(), m_max.date().month())) {
        return false;
    }
    m_year = year;
    m_month = month;
    // From 31 January this gives 28 or 29 February. The shorter day is kept when paging on; the 31
    // does not come back.
    m_day = qMin(m_day, Date::daysInMonth(m_year, m_month));
    // The first and last months of the range may start or end inside the month.
    showClamped(localDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute)));
    syncCombos();
    fillCells();
    markSelected();
    return true;
}

// A cell of a neighbouring month only turns the page: its day number is not used, and the selected
// day number carries over as far as the new month allows.
void CalendarWidget::sltDayClicked(int type, int day)
{
    switch (type) {
    case DayLabel::PrevMonth:
        sltShowPrevMonth();
        return;
    case DayLabel::NextMonth:
        sltShowNextMonth();
        return;
    default:
        break;
    }
    if (day < 1 || day > Date::daysInMonth(m_year, m_month)) {
        return;
    }
    m_day = day;
    showClamped(localDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute)));
    // Needed although only the day was clicked, because a skipped clock time or a bound of the
    // range can shift the hour and minute.
    syncCombos();
    markSelected();
    emitCurrent();
}

void CalendarWidget::sltShowPrevMonth()
{
    if (pageBy(-1)) {
        emitCurrent();
    }
}

void CalendarWidget::sltShowNextMonth()
{
    if (pageBy(1)) {
        emitCurrent();
    }
}

void CalendarWidget::sltComboBoxDateChange(int)
{
    // Ignores index changes made while the popup is hidden, such as those from filling the year
    // combo.
    if (!m_yearCombo->isVisible() || !m_monthCombo->isVisible()) {
        return;
    }
    bool ok = false;
    // The year is read from the text because its index counts from the first listed year; the
    // month follows from the index.
    const int year = m_yearCombo->currentText().toInt(&ok);
    const int month = m_monthCombo->currentIndex() + 1;
    if (!ok || month < 1) {
        return;
    }
    m_year = year;
    m_month = month;
    m_day = qMin(m_day, Date::daysInMonth(m_year, m_month));
    showClamped(localDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute)));
    syncCombos();
    fillCells();
    markSelected();
    emitCurrent();
}

// The cells are left alone: when the chosen day is within the range, clamping a time can only move
// it to a bound on that same day.
void CalendarWidget::sltComboBoxTimeChange(int)
{
    if (!m_hourCombo->isVisible() || !m_minuteCombo->isVisible()) {
        return;
    }
    m_hour = m_hourCombo->currentIndex();
    m_minute = m_minuteCombo->currentIndex();
    showClamped(localDateTime(QDate(m_year, m_month, m_day), QTime(m_hour, m_minute)));
    syncCombos();
    emitCurrent();
}

void CalendarWidget::slotPushBtnRtn()
{
    setDateTime(QDateTime::currentDateTime());
    // setDateTime emits nothing, so the choice is sent separately.
    emitCurrent();
}

void CalendarWidget::slotPushBtnNow()
{
    // The choice goes out before the popup closes.
    slotPushBtnRtn();
    close();
}

void CalendarWidget::slotPushBtnOk()
{
    // Nothing is left to send, as each change was emitted when it was made.
    close();
}
