/*
 * Shows a small card over the meeting window and takes it away again by timer or on request. The
 * card reports a message through SigReciveMsg; SlotPromptMsg then shows it unless prompts are
 * switched off or the chat panel is open, and starts m_timer. The card's close signal and the
 * timeout both end in SlotClosePrompt.
 */
#include "chatmessagepromptwidget.h"

#include "chatmsgcontentwidget.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "widgets/appcontext.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>

namespace {
constexpr int kShadowBlur = 5;
const QString kPromptsOff = QStringLiteral("1");
} // namespace

ChatMessagePromptWidget::ChatMessagePromptWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("ChatMessagePromptWidget"));
    // Native, so that it shows above the video area's native views.
    winId();
    setFixedSize(scaled(kDesignWidth), scaled(kDesignHeight));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::gray);
    shadow->setBlurRadius(kShadowBlur);
    setGraphicsEffect(shadow);

    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_card = new ChatMsgContentWidget(this);

    connect(m_card, &ChatMsgContentWidget::SigReciveMsg, this,
            &ChatMessagePromptWidget::SlotPromptMsg);
    connect(m_card, &ChatMsgContentWidget::sigClose, this,
            &ChatMessagePromptWidget::SlotClosePrompt);
    connect(&m_timer, &QTimer::timeout, this, &ChatMessagePromptWidget::onTimeout);
}

ChatMessagePromptWidget::~ChatMessagePromptWidget() = default;

void ChatMessagePromptWidget::setChatPanelOpen(bool open)
{
    m_chatPanelOpen = open;
}

void ChatMessagePromptWidget::SlotPromptMsg()
{
    AppContext *context = AppContext::instance();
    if (context && context->userConfig().promptNewMsg() == kPromptsOff) {
        return;
    }
    if (m_chatPanelOpen) {
        return;
    }
    show();
    m_card->show();
    // SlotClosePrompt takes the card out of the layout, so it is added again after a close, but
    // not twice while the popup is still up.
    if (m_layout->indexOf(m_card) < 0) {
        m_layout->addWidget(m_card);
    }
    // Starting a running timer begins the time anew: a message that comes 2000 ms after the last
    // one still gets its full 3000 ms.
    m_timer.start(m_displayMs);
    emit SigchatMsgPrompt();
}

void ChatMessagePromptWidget::SlotClosePrompt()
{
    m_layout->removeWidget(m_card);
    hide();
}

void ChatMessagePromptWidget::onTimeout()
{
    m_timer.stop();
    SlotClosePrompt();
}
