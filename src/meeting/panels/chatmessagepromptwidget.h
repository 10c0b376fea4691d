#pragma once

#include "widgets/widget.h"

#include <QTimer>

class ChatMsgContentWidget;
class QHBoxLayout;

// The new-message popup inside the meeting window: while the chat panel is
// closed it shows the newest message that concerns the own user for a few
// seconds.
class ChatMessagePromptWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 400;
    static constexpr int kDesignHeight = 90;
    static constexpr int kDisplayMs = 3000;

    explicit ChatMessagePromptWidget(QWidget *parent = nullptr);
    ~ChatMessagePromptWidget() override;

    void setChatPanelOpen(bool open);
    bool isChatPanelOpen() const { return m_chatPanelOpen; }
    ChatMsgContentWidget *card() const { return m_card; }
    bool isDisplayTimerActive() const { return m_timer.isActive(); }
    int displayTimerInterval() const { return m_timer.interval(); }
    int displayTimeLeftMs() const { return m_timer.remainingTime(); }
    // Tests shorten the display time.
    void setDisplayMs(int ms) { m_displayMs = ms; }

signals:
    void SigchatMsgPrompt();

public slots:
    void SlotPromptMsg();
    void SlotClosePrompt();
    void onTimeout();

private:
    QTimer m_timer;
    ChatMsgContentWidget *m_card = nullptr;
    QHBoxLayout *m_layout = nullptr;
    bool m_chatPanelOpen = false;
    int m_displayMs = kDisplayMs;
};
