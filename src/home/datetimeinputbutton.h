#pragma once

#include <QDateTime>
#include <QPushButton>

class CalendarWidget;

// A button showing a date-time; a click opens CalendarWidget under it and
// every choice made there is taken over at once.
class DateTimeInputButton : public QPushButton
{
    Q_OBJECT

public:
    explicit DateTimeInputButton(QWidget *parent = nullptr);

    CalendarWidget *calendar() const { return m_calendar; }
    QString format() const { return m_format; }
    QString popupSide() const { return m_popupSide; }

    void resetToNow();
    // "left" or "right": the popup opens under the button, aligned on that edge.
    void setPopupSide(const QString &side);
    void setTextIfValid(const QString &text);

public slots:
    void showCalendarWidget();
    void slotDayClicked(const QDateTime &dt);
    // An invalid date-time is refused: value and text stay.
    void setDateTime(const QDateTime &dt);
    void setDate(const QDate &date);
    void setTime(const QTime &time);
    QDateTime dateTime() const { return m_value; }
    QDate date() const { return m_value.date(); }
    QTime time() const { return m_value.time(); }
    void setDateTimeRange(const QDateTime &min, const QDateTime &max);
    void dateTimeRange(QDateTime &min, QDateTime &max) const;
    void initStyleSheet();

private:
    CalendarWidget *m_calendar = nullptr;
    QDateTime m_value;
    QString m_format;
    QString m_popupSide;
};
