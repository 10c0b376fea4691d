#pragma once

#include "services/meetinginfo.h"
#include "widgets/baseshadowwidget.h"

class DateTimeInputButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that schedules a meeting: it collects the record and hands it
// over; checking and storing are the home page's business. The owner deletes
// the dialog once the meeting is accepted or the user closes it; while the
// server has the record the dialog waits, and a refusal leaves it as it was.
class ConferenceArrangementWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    explicit ConferenceArrangementWidget(QWidget *parent = nullptr);

    DateTimeInputButton *startButton() const { return m_DateTimeInputButtonStart; }
    DateTimeInputButton *endButton() const { return m_DateTimeInputButtonEnd; }
    // While the record is with the server it cannot be sent again.
    void setWaiting(bool waiting);

signals:
    void Signal_ArrangeClose();
    void Signal_ArrangeCompleted(MeetingInfo m_MeetingInfoStruct);

public slots:
    void Slot_ArrangeClose();
    void Slot_ArrangeCompleted();
    void Slot_isLongMeeting();

private:
    void buildForm(QWidget *inner);

    QPushButton *m_miniBtn = nullptr;
    QPushButton *m_closeBtn = nullptr;
    QLineEdit *m_theme = nullptr;
    DateTimeInputButton *m_DateTimeInputButtonStart = nullptr;
    DateTimeInputButton *m_DateTimeInputButtonEnd = nullptr;
    QCheckBox *m_unlimited = nullptr;
    QLineEdit *m_members = nullptr;
    QLineEdit *m_hostCode = nullptr;
    QLineEdit *m_lectureCode = nullptr;
    QCheckBox *m_lectureCamera = nullptr;
    QCheckBox *m_lectureMicrophone = nullptr;
    QCheckBox *m_classCamera = nullptr;
    QCheckBox *m_classMicrophone = nullptr;
    QPushButton *m_cancelBtn = nullptr;
    QPushButton *m_arrangeBtn = nullptr;
};
