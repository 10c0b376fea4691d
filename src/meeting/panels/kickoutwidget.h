#pragma once

#include "meeting/meetingscope.h"
#include "services/peerinfo.h"
#include "widgets/baseshadowwidget.h"

#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;

// The question before the host removes a participant from the room, with the
// choice to put him on the room's black list at the same time. It belongs to
// the meeting it was opened in: it goes when that meeting ends, and removes
// nobody once it is over.
class KickOutWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 180;
    static constexpr int kButtonWidth = 70;
    static constexpr int kButtonHeight = 30;
    static constexpr int kCloseSize = 16;
    static constexpr int kPromptMinHeight = 30;
    static constexpr int kCheckRowMinHeight = 35;

    KickOutWidget(const PeerInfo &peer, QWidget *parent = nullptr);

    QLabel *promptLabel() const { return m_prompt; }
    QCheckBox *blackListBox() const { return m_pullBack; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void sigKickOutPeer(uint32_t peerId, bool black = false);

public slots:
    void kikcOutPeerById();
    void doDpiSize();

private:
    PeerInfo m_peer;
    MeetingScope::Token m_meeting = 0;
    QLabel *m_title = nullptr;
    QLabel *m_prompt = nullptr;
    QCheckBox *m_pullBack = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_close = nullptr;
};
