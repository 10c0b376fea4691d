#pragma once

#include "services/meetinginfo.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class ShortMeetingItem;

// The meetings of one day: a title row with the date and the weekday, then
// one row per meeting.
class ShortMeetingView : public QWidget
{
    Q_OBJECT

public:
    explicit ShortMeetingView(QWidget *parent = nullptr);

    // Builds one row per meeting and fixes the view's height to fit them.
    void setMeetings(const QList<MeetingInfo> &meetings);
    // The day key "yyyyMMdd"; the month and the day are shown.
    void setDate(const QString &dayKey);
    void setWeekday(const QString &weekday);

    QString dateText() const;
    QString weekdayText() const;
    QList<ShortMeetingItem *> items() const { return m_items; }

private:
    QLabel *m_date = nullptr;
    QLabel *m_week = nullptr;
    QWidget *m_itemList = nullptr;
    QGridLayout *m_itemGrid = nullptr;
    QList<ShortMeetingItem *> m_items;
};
