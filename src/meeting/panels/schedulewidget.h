#pragma once

#include "meeting/meetingscope.h"
#include "services/period.h"
#include "services/speaker.h"
#include "widgets/baseshadowwidget.h"

#include <QList>
#include <QMap>

#include <cstdint>

class CoursePlanWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScheduleComboBox;
class QScrollArea;
class QVBoxLayout;

// Before a screen share in a room with an agenda, the presenter picks the
// speech being given: one card per speech of the chosen period, in two
// columns. A card or "skip" continues the share preparation in the share
// service, once; closing the window cancels it and passes nothing on.
//
// One window at a time, reached through instance(); application-modal and
// deleted when closed, so the next share preparation gets a new window that
// asks for the periods again. It belongs to the meeting it was opened in: it
// goes when that meeting ends and passes nothing on once it is over.
class ScheduleWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    // The open schedule window, or a new one with that parent.
    static ScheduleWidget *instance(QWidget *parent = nullptr);

    explicit ScheduleWidget(QWidget *parent = nullptr);
    ~ScheduleWidget() override;

    // The cards on display, in the order they were added.
    QList<CoursePlanWidget *> speakerCards() const { return m_cards; }

signals:
    void sigRequestPeriods();
    void sigSeleteSpeaker(Speaker speaker);
    void sigRequestCurrentPeriod();
    void sigSkipSeleteSpeaker();

public slots:
    void init();
    // A repeated answer replaces the periods shown so far.
    void onRequestPeriodsRet(uint32_t code, QMap<uint32_t, Period> periods);
    void onRequestCurrentPeriodRet(uint32_t code, Period period);
    void switchPeriod(uint32_t index);
    // Card number n goes into the left column when n is even, else the right.
    void addSpeakerBox(Speaker speaker, uint32_t index);
    void clearSpeakerBox();
    void onSelectSpeaker(Speaker speaker);
    void onSkipSelectSpeaker();

private:
    void setupForm();
    void doDpiSize();

    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout_5 = nullptr;
        QWidget *verticalWidget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *ScheduleTitleWidget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *labelTitle = nullptr;
        QPushButton *btnClose = nullptr;
        QWidget *widgetTitle = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QScheduleComboBox *cbBoxPeriods = nullptr;
        QPushButton *btnSkip = nullptr;
        QWidget *widgetBody = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QScrollArea *scrollArea = nullptr;
        QWidget *gridSpeakers = nullptr;
        QGridLayout *gridLayout = nullptr;
        QWidget *speakerRow1 = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QWidget *widget = nullptr;
        QWidget *speakerRow2 = nullptr;
        QVBoxLayout *verticalLayout_4 = nullptr;
    };
    Form m_form;
    // By combo box position.
    QMap<uint32_t, Period> m_periods;
    QList<CoursePlanWidget *> m_cards;
    // Set by the first pick or skip: the share preparation goes on only once.
    bool m_decided = false;
    MeetingScope::Token m_meeting = 0;

    static ScheduleWidget *s_instance;
};
