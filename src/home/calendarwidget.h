#pragma once

#include <QDateTime>
#include <QWidget>

#include <array>

class DayLabel;
class QComboBox;
class QLabel;
class QPushButton;

// The popup of DateTimeInputButton: year and month combos, hour and minute
// combos, a six-week grid of days and three buttons. Every change of the
// choice is emitted at once through dayClicked. The shown month never leaves
// the range (1900 to 2099 by default), so only valid date-times are emitted.
class CalendarWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCellCount = 42;

    explicit CalendarWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // That day at that clock time, in local time. A time the clock skips
    // (the hour lost when daylight saving starts) becomes the first one after
    // it that exists on that day.
    static QDateTime localDateTime(const QDate &date, const QTime &time);

    // Shows a date-time (clamped to the range) without emitting anything.
    // An invalid date-time changes nothing.
    void setDateTime(const QDateTime &dt);
    void setRange(const QDateTime &min, const QDateTime &max);
    QDateTime minimumDateTime() const { return m_min; }
    QDateTime maximumDateTime() const { return m_max; }

    // The current choice, as dayClicked carries it.
    QDateTime currentDateTime() const;
    int shownYear() const { return m_year; }
    int shownMonth() const { return m_month; }

    DayLabel *cellAt(int index) const;
    // The cell of a day of the shown month.
    DayLabel *dayLabelAt(int day) const;
    DayLabel *selectedLabel() const { return m_selected; }

    QComboBox *yearCombo() const { return m_yearCombo; }
    QComboBox *monthCombo() const { return m_monthCombo; }
    QComboBox *hourCombo() const { return m_hourCombo; }
    QComboBox *minuteCombo() const { return m_minuteCombo; }
    QPushButton *todayButton() const { return m_todayBtn; }
    QPushButton *nowButton() const { return m_nowBtn; }
    QPushButton *okButton() const { return m_okBtn; }

signals:
    void dayClicked(const QDateTime &dt);

public slots:
    void sltDayClicked(int type, int day);
    void sltShowPrevMonth();
    void sltShowNextMonth();
    void sltComboBoxDateChange(int index);
    void sltComboBoxTimeChange(int index);
    void slotPushBtnRtn();
    void slotPushBtnNow();
    void slotPushBtnOk();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWidgets();
    void initStyle();
    void fillCells();
    void markSelected();
    void syncCombos();
    // Moves the shown month by one; false when that would leave the range.
    bool pageBy(int step);
    void showClamped(const QDateTime &dt);
    int firstDayCell() const;
    void emitCurrent();

    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    QDateTime m_min;
    QDateTime m_max;
    DayLabel *m_selected = nullptr;
    std::array<DayLabel *, kCellCount> m_cells{};
    QComboBox *m_yearCombo = nullptr;
    QComboBox *m_monthCombo = nullptr;
    QComboBox *m_hourCombo = nullptr;
    QComboBox *m_minuteCombo = nullptr;
    QLabel *m_splitLabel = nullptr;
    QPushButton *m_todayBtn = nullptr;
    QPushButton *m_nowBtn = nullptr;
    QPushButton *m_okBtn = nullptr;
};
