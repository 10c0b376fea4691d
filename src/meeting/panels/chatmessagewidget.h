#pragma once

#include "services/message.h"
#include "widgets/widget.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

// The meeting's chat panel, docked in the meeting window's right-hand panel or
// torn off into a window of its own. This panel carries the title row with its
// window menu, the message input that follows the chat permission, and the
// notice of every pushed message for the toolbar's unread badge.
class ChatMessageWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 280;
    static constexpr int kTitleHeight = 36;
    static constexpr int kTitleButtonSize = 16;
    static constexpr int kInputHeight = 60;
    static constexpr int kInputWidth = 260;
    static constexpr int kMenuWidth = 120;

    explicit ChatMessageWidget(QWidget *parent = nullptr);
    ~ChatMessageWidget() override;

    void setFloatMode(bool floating) override;
    bool isDetached() const { return m_detached; }

    QTextEdit *input() const { return m_input; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *menuButton() const { return m_menuButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    // The window menu as it opens now (tests trigger its action).
    QMenu *buildWindowMenu();

signals:
    void sigWidgetClose(ChatMessageWidget *widget);
    void sigReceiveMsgs();

public slots:
    void enableSendMessage(bool on);
    void recvMessage(Message msg);
    void chatMessageWidgetMenuShow();
    void OnChatMessageWidgetSettingMenu(QAction *action);

private:
    QWidget *m_inner = nullptr;
    QToolButton *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_closeButton = nullptr;
    QTextEdit *m_input = nullptr;
    bool m_detached = false;
};
