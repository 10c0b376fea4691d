#include "chatmessagewidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/imessageservice.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr char kTypeProperty[] = "type";
constexpr int kCloseWindow = 0;
constexpr int kInnerMargin = 10;
constexpr int kInputPointSize = 10;
} // namespace

ChatMessageWidget::ChatMessageWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("ChatMessageWidget"));
    setFixedWidth(scaled(kDesignWidth));

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("ChatMessageWidgetInner"));
    m_inner->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_inner);
    auto *layout = new QVBoxLayout(m_inner);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);

    auto *title = new QWidget(m_inner);
    title->setObjectName(QStringLiteral("operatingWidget"));
    title->setFixedHeight(scaled(kTitleHeight));
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    titleLayout->setContentsMargins(0, 0, 0, 0);
    const QSize buttonSize(scaled(kTitleButtonSize), scaled(kTitleButtonSize));
    m_menuButton = new QToolButton(title);
    m_menuButton->setObjectName(QStringLiteral("menu_btn_chatMessage"));
    m_menuButton->setFixedSize(buttonSize);
    m_menuButton->setIcon(QIcon(QStringLiteral(":/Resources/main/menu.png")));
    titleLayout->addWidget(m_menuButton);
    m_title = new QLabel(tr("ChatMessageTitle"), title);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_closeButton = new QPushButton(title);
    m_closeButton->setObjectName(QStringLiteral("close_btn_chatMessage"));
    m_closeButton->setFixedSize(buttonSize);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    m_closeButton->hide();
    titleLayout->addWidget(m_closeButton);
    layout->addWidget(title);
    layout->addStretch(1);

    auto *send = new QWidget(m_inner);
    send->setObjectName(QStringLiteral("widget_send"));
    send->setFixedHeight(scaled(kInputHeight));
    auto *sendLayout = new QHBoxLayout(send);
    sendLayout->setObjectName(QStringLiteral("horizontalLayout_9"));
    sendLayout->setSpacing(0);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    m_input = new QTextEdit(send);
    m_input->setObjectName(QStringLiteral("textEdit_chat"));
    m_input->setFixedWidth(scaled(kInputWidth));
    m_input->setAcceptRichText(false);
    QFont font = m_input->font();
    font.setPointSize(kInputPointSize);
    m_input->setFont(font);
    m_input->setTextColor(QColor(179, 179, 179, 255));
    m_input->setPlaceholderText(tr("enter message..."));
    sendLayout->addWidget(m_input);
    layout->addWidget(send);

    connect(m_menuButton, &QToolButton::clicked, this,
            &ChatMessageWidget::chatMessageWidgetMenuShow);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    IKernel *kernel = getKernel();
    if (IMessageService *messages = kernel ? kernel->getInterface<IMessageService>() : nullptr) {
        connect(messages, &IMessageService::sigNewMessage, this, &ChatMessageWidget::recvMessage);
    }
}

ChatMessageWidget::~ChatMessageWidget() = default;

void ChatMessageWidget::setFloatMode(bool floating)
{
    m_detached = floating;
    m_closeButton->setVisible(floating);
    m_menuButton->setVisible(!floating);
}

void ChatMessageWidget::enableSendMessage(bool on)
{
    m_input->clear();
    m_input->setPlaceholderText(on ? tr("enter message...")
                                   : tr("The host has closed member text discussion"));
    m_input->setEnabled(on);
}

void ChatMessageWidget::recvMessage(Message msg)
{
    Q_UNUSED(msg)
    emit sigReceiveMsgs();
}

QMenu *ChatMessageWidget::buildWindowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ChatMessageWidgetMenu"));
    menu->setFixedWidth(scaled(kMenuWidth));
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint
                         | Qt::NoDropShadowWindowHint);
    QAction *close = menu->addAction(tr("Close Window"));
    close->setProperty(kTypeProperty, kCloseWindow);
    connect(menu, &QMenu::triggered, this, &ChatMessageWidget::OnChatMessageWidgetSettingMenu);
    return menu;
}

void ChatMessageWidget::chatMessageWidgetMenuShow()
{
    QMenu *menu = buildWindowMenu();
    menu->exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void ChatMessageWidget::OnChatMessageWidgetSettingMenu(QAction *action)
{
    if (action && action->property(kTypeProperty).toInt() == kCloseWindow) {
        qDebug("close");
        emit sigWidgetClose(this);
    }
}
