#pragma once

#include "base/jsonutil.h"
#include "services/room.h"
#include "widgets/baseshadowwidget.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>

class IRoomService;
class MessagePromptWidget;
class QLabel;
class QPushButton;

// The invite dialog of the toolbar: the meeting number, the room password when
// one is known, and a join link on the public web site; its main button puts a
// ready-made invitation on the clipboard and closes the dialog shortly after.
// It asks the admin service for the room password and keeps what it learns in
// the room service's room record, so that later dialogs show it at once.
//
// A new dialog per click, without a parent; it deletes itself when closed.
// GUI thread only.
class InviteWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kConfirmDisplayMs = 1000;
    static constexpr int kCloseDelayMs = 2000;

    explicit InviteWidget(QWidget *parent = nullptr);
    ~InviteWidget() override;

    void setMeetingNumber(const QString &roomnum);
    // Shows the password (when known) and sets the join link of roomnum.
    void buildJoinLink(const QString &roomnum);

    // The join link for a room number, password and interface language
    // (1 English): "<scheme>://<webHost>[/en]/joinroom/<roomnum>" with
    // "?password=" and the MD5 digest of the password's UTF-8 bytes appended
    // when the password is not empty.
    static QString joinLink(const QString &scheme, const QString &host, const QString &roomnum,
                            const QString &password, int language);
    // The room password in a reply of the room-password request: true and the
    // password when "room" holds a "roompass" text or number (numbers as
    // their decimal text); false when it is absent, null or of another type.
    static bool readRoomPassword(const json &reply, QString &password);

    // The invitation that the copy button puts on the clipboard.
    QString inviteText() const;
    Room room() const { return m_room; }

    // Tests shorten the close after a copy.
    void setCloseDelay(int ms) { m_closeTimer.setInterval(ms); }
    const QTimer &closeTimer() const { return m_closeTimer; }
    MessagePromptWidget *confirmPrompt() const { return m_prompt; }

signals:
    void sigRequestRoomInfo();

public slots:
    void getRoomInfoRet(uint32_t errcode, json reply);
    void CopyInviteInfo();
    void doDpiSize();

private:
    void buildForm();

    QWidget *m_inner = nullptr;
    QWidget *m_widgetTitle = nullptr;
    QLabel *m_labelInviteParticipants = nullptr;
    QPushButton *m_btnClose = nullptr;
    QLabel *m_labelMeetingNum = nullptr;
    QLabel *m_labelMeetNumber = nullptr;
    QLabel *m_labelRoomPsw = nullptr;
    QLabel *m_labelPswNumber = nullptr;
    QLabel *m_labelMeetLink = nullptr;
    QLabel *m_labelMeetLinkAddress = nullptr;
    QWidget *m_widgetBottom = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnSure = nullptr;

    Room m_room;
    IRoomService *m_roomService = nullptr;
    QTimer m_closeTimer;
    QPointer<MessagePromptWidget> m_prompt;
};
