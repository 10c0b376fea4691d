#pragma once

#include <QLabel>

// One day cell of the calendar popup. Its dynamic property "type" says what it
// holds: 0 a day of the previous month, 1 of the next month, 2 a weekday and 3
// a weekend day of the shown month, 5 today.
class DayLabel : public QLabel
{
    Q_OBJECT

public:
    enum Type {
        PrevMonth = 0,
        NextMonth = 1,
        WorkDay = 2,
        WeekendDay = 3,
        Today = 5,
    };

    explicit DayLabel(QWidget *parent = nullptr);

    int day() const { return m_day; }
    int type() const;
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }

    void setDay(int day);
    void setType(int type);
    void setSelected(bool selected);

signals:
    void signalClicked(int ntype, int day);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_day = 0;
    bool m_hover = false;
    bool m_selected = false;
};
