/*
 * Keeps one date-time in m_value and shows it as the button's text, with a popup calendar to
 * change it. A choice in the calendar comes back through slotDayClicked. That slot, setDate and
 * setTime all end in setDateTime, which drops invalid values before it stores the value and
 * updates the text. The text is output only: m_value is never read back from it.
 */
#include "datetimeinputbutton.h"

#include "calendarwidget.h"

namespace {

const char kFormat[] = "yyyy/MM/dd hh:mm";

const char kStyleSheet[] = R"(
.DateTimeInputButton {
    border: 1px solid rgb(220, 220, 220);
    border-radius: 3px;
    background: white;
    min-height: 26px;
    padding-left: 7px;
    color: rgb(136, 136, 136);
    font-weight: 400;
    font-size: 20px;
    text-align: left;
    font-family: "Source Han Sans SC";
}
)";

} // namespace

DateTimeInputButton::DateTimeInputButton(QWidget *parent)
    : QPushButton(parent)
{
    // The button owns the popup as its child, but Qt::Popup still makes it a top-level window, so
    // it is moved in global coordinates.
    m_calendar = new CalendarWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    m_calendar->hide();
    initStyleSheet();
    connect(this, &QPushButton::clicked, this, &DateTimeInputButton::showCalendarWidget);
    connect(m_calendar, &CalendarWidget::dayClicked, this, &DateTimeInputButton::slotDayClicked);
}

void DateTimeInputButton::initStyleSheet()
{
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The format must be set before setTextIfValid, which parses with it. Calling this slot again
    // also replaces a chosen value with the current time.
    m_format = QString::fromLatin1(kFormat);
    m_value = QDateTime::currentDateTime();
    setTextIfValid(m_value.toString(m_format));
}

void DateTimeInputButton::resetToNow()
{
    m_format = QString::fromLatin1(kFormat);
    m_value = QDateTime::currentDateTime();
    setText(m_value.toString(m_format));
}

void DateTimeInputButton::setPopupSide(const QString &side)
{
    m_popupSide = side;
}

void DateTimeInputButton::setTextIfValid(const QString &text)
{
    // Parsing only checks the text against m_format; the result is discarded.
    if (text.isEmpty() || !QDateTime::fromString(text, m_format).isValid()) {
        return;
    }
    setText(text);
}

void DateTimeInputButton::showCalendarWidget()
{
    QPoint anchor;
    if (m_popupSide == QLatin1String("left")) {
        anchor = QPoint(0, height());
    } else if (m_popupSide == QLatin1String("right")) {
        // Makes the right edges meet: a button 200 wide and a calendar 300 wide give x = -100.
        anchor = QPoint(width() - m_calendar->width(), height());
    } else {
        m_calendar->show();
        return;
    }
    m_calendar->setDateTime(m_value);
    m_calendar->move(mapToGlobal(anchor));
    m_calendar->show();
}

void DateTimeInputButton::slotDayClicked(const QDateTime &dt)
{
    setDateTime(dt);
}

void DateTimeInputButton::setDateTime(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return;
    }
    m_value = dt;
    setTextIfValid(m_value.toString(m_format));
}

void DateTimeInputButton::setDate(const QDate &date)
{
    // QDateTime would quietly turn an invalid part into a valid value.
    if (!date.isValid()) {
        return;
    }
    setDateTime(CalendarWidget::localDateTime(date, m_value.time()));
}

void DateTimeInputButton::setTime(const QTime &time)
{
    if (!time.isValid()) {
        return;
    }
    setDateTime(CalendarWidget::localDateTime(m_value.date(), time));
}

void DateTimeInputButton::setDateTimeRange(const QDateTime &min, const QDateTime &max)
{
    m_calendar->setRange(min, max);
}

void DateTimeInputButton::dateTimeRange(QDateTime &min, QDateTime &max) const
{
    min = m_calendar->minimumDateTime();
    max = m_calendar->maximumDateTime();
}
