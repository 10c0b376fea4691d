#pragma once

#include "services/meetinginfo.h"

#include <QList>
#include <QWidget>

class LongMeetingItem;
class QGridLayout;
class QLabel;

// The group of meetings without a time limit, under the title "LongMeeting".
class LongMeetingView : public QWidget
{
    Q_OBJECT

public:
    explicit LongMeetingView(QWidget *parent = nullptr);

    // Builds one row per meeting and fixes the view's height to fit them.
    void setMeetings(const QList<MeetingInfo> &meetings);
    QList<LongMeetingItem *> items() const { return m_items; }

private:
    QLabel *m_title = nullptr;
    QWidget *m_itemList = nullptr;
    QGridLayout *m_itemGrid = nullptr;
    QList<LongMeetingItem *> m_items;
};
