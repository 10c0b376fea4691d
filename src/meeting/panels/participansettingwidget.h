#pragma once

#include "meeting/meetingscope.h"
#include "widgets/baseshadowwidget.h"

#include <cstdint>

class IAdminService;
class QLabel;
class QLineEdit;
class QPushButton;

// A small dialog with one line of input, for three tasks: renaming a
// participant (the own user through the room service, another through the
// admin service), and sending an authorisation code for the host or the
// co-host role. The server decides on the code; the dialog shows its answer.
// It belongs to the meeting it was opened in: it goes when that meeting ends
// and sends nothing once it is over.
class ParticipanSettingWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    enum Mode { Rename = 0, BecomeHost = 1, BecomeCoHost = 2 };

    static constexpr int kWidth = 350;
    static constexpr int kHeight = 200;
    static constexpr int kTitleHeight = 40;
    static constexpr int kCloseSize = 16;
    static constexpr int kLineHeight = 25;
    static constexpr int kStatusHeight = 55;
    static constexpr int kButtonWidth = 70;
    static constexpr int kButtonHeight = 30;

    explicit ParticipanSettingWidget(int mode, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &prompt);
    void setPeerId(uint32_t id);
    void setUserName(const QString &name);

    int mode() const { return m_mode; }
    uint32_t peerId() const { return m_peerId; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *promptLabel() const { return m_context; }
    QLabel *statusLabel() const { return m_status; }
    QLineEdit *input() const { return m_input; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void sigChangeOwnDisplayName(QString name);
    void sigChangePeerDisplayName(uint32_t peerId, QString name);
    void sigAdminAuth(QString code);
    void sigAdminUnionAuth(QString code);

public slots:
    void usernameChanged();
    void becomeHost();
    void becomeUnionHost();
    void doDpiSize();

private:
    void askForRole(int role, void (ParticipanSettingWidget::*send)(QString));
    void onAuthRet(uint32_t errcode);
    void showStatus(const QString &text, bool failure);

    int m_mode = Rename;
    uint32_t m_peerId = 0;
    MeetingScope::Token m_meeting = 0;
    QWidget *m_titleBar = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_context = nullptr;
    QLineEdit *m_input = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};
