#pragma once

#include "services/message.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The one card of the chat popup: the sender line and the text of the newest
// pushed message from someone else that concerns the own user (to everybody or
// to the own user).
class ChatMsgContentWidget : public QWidget
{
    Q_OBJECT

public:
    // The card shows a few lines: a longer text is cut, and ends in "…" (its
    // layout would hold the window up).
    static constexpr int kMaxShownChars = 500;

    explicit ChatMsgContentWidget(QWidget *parent = nullptr);

    QLabel *nickNameLabel() const { return m_nickName; }
    QLabel *contentLabel() const { return m_content; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void SigReciveMsg();
    void sigClose();

public slots:
    void RecvMessage(Message message);

private:
    QLabel *m_nickName = nullptr;
    QLabel *m_speak = nullptr;
    QLabel *m_content = nullptr;
    QPushButton *m_close = nullptr;
};
