#include "chatmessagewidget.h"

#include "chatmessagehtml.h"
#include "cmsgitemdelegate.h"
#include "customcolorplaceholdertextedit.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/imessageservice.h"
#include "services/iroomservice.h"
#include "widgets/translucentwindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr char kContext[] = "ChatMessageWidget";
constexpr char kTypeProperty[] = "type";
constexpr int kCloseWindow = 0;
constexpr int kInnerMargin = 10;
constexpr int kInputPointSize = 10;
const QColor kInputColor(179, 179, 179, 255);
const QColor kEntryColor(255, 255, 255, 255);
constexpr int kSpacerWidth = 45;
constexpr int kSpacerHeight = 20;

const char kScrollBarStyle[] = "QScrollBar:vertical{width:15px;background:rgb(39,41,43);"
                               "padding-bottom:9px;background-position: right;}"
                               "QScrollBar::handle:vertical{width:15px;background:gray;}"
                               "QScrollBar::add-line:vertical{height:0px;width:0px;"
                               "subcontrol-position:bottom;}"
                               "QScrollBar::sub-line:vertical{height:0px;width:0px;"
                               "subcontrol-position:top;}";
} // namespace

ChatMessageWidget::ChatMessageWidget(QWidget *parent)
    : ChatMessageWidget(getKernel(), parent)
{
}

ChatMessageWidget::ChatMessageWidget(IKernel *kernel, QWidget *parent)
    : Widget(parent)
    , m_kernel(kernel)
{
    if (m_kernel) {
        m_messageService = m_kernel->getInterface<IMessageService>();
        m_roomService = m_kernel->getInterface<IRoomService>();
    }
    buildForm();

    QTextCharFormat typing;
    typing.setFontPointSize(kInputPointSize);
    typing.setForeground(kInputColor);
    typing.setFontFamily(QStringLiteral("Microsoft YaHei"));
    m_input->setCurrentCharFormat(typing);
    m_input->setPlaceholderText(tr("enter message..."));

    connect(m_menuButton, &QToolButton::clicked, this,
            &ChatMessageWidget::chatMessageWidgetMenuShow);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_input, &QTextEdit::textChanged, this, &ChatMessageWidget::sendTextEditStatusUpdate);
    m_input->installEventFilter(this);
    connectServices();

    // The history is asked for as soon as the panel exists.
    emit sigGetMsgs();

    m_messages = new QStandardItemModel(0, 1, this);
    m_view->setModel(m_messages);
    m_view->setWordWrap(true);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setItemDelegate(new CMsgItemDelegate(m_view));

    if (m_roomService) {
        connect(m_roomService, &IRoomService::sigPeerJoin, this, &ChatMessageWidget::_appToModel);
        connect(m_roomService, &IRoomService::sigPeerLeave, this, &ChatMessageWidget::_delToModel);
        connect(m_roomService, &IRoomService::sigPeerUpdate, this,
                &ChatMessageWidget::_updateToModel);
    }
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    m_recipients = new QStandardItemModel(this);
    m_peerList->setModel(m_recipients);
    m_chatType->hide();
    PeerInfo everybody;
    everybody.id = 0;
    everybody.displayname = tr("All users");
    _appToModel(everybody);
    for (const PeerInfo &peer : peers) {
        _appToModel(peer);
    }
    connect(m_peerList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_chatType->setVisible(index != 0); });

    m_view->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
}

ChatMessageWidget::~ChatMessageWidget()
{
    // ~QWidget hides the panel, which takes the focus from the input, whose
    // placeholder then changes its text: by then this is no chat panel any more.
    disconnect(m_input, nullptr, this, nullptr);
    m_input->removeEventFilter(this);
}

void ChatMessageWidget::buildForm()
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

    m_view = new QListView(m_inner);
    m_view->setObjectName(QStringLiteral("interactiveWidget"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(m_view, 1);

    auto *line = new QFrame(m_inner);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);

    auto *tool = new QWidget(m_inner);
    tool->setObjectName(QStringLiteral("widget_tool"));
    tool->setFixedHeight(scaled(kRecipientRowHeight));
    auto *toolLayout = new QHBoxLayout(tool);
    toolLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    const QMargins margins = toolLayout->contentsMargins();
    toolLayout->setContentsMargins(margins.left(), 0, margins.right(), 0);
    m_sendTo = new QLabel(tr("SendTo:"), tool);
    m_sendTo->setObjectName(QStringLiteral("label_send_to"));
    toolLayout->addWidget(m_sendTo);
    m_peerList = new QComboBox(tool);
    m_peerList->setObjectName(QStringLiteral("comboBox_peerList"));
    m_peerList->setFixedHeight(scaled(kComboHeight));
    m_peerList->setMinimumWidth(scaled(kComboMinWidth));
    toolLayout->addWidget(m_peerList);
    m_chatType = new QLabel(tr("(Private)"), tool);
    m_chatType->setObjectName(QStringLiteral("label_chat_type"));
    toolLayout->addWidget(m_chatType);
    toolLayout->addSpacerItem(
        new QSpacerItem(kSpacerWidth, kSpacerHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(tool);

    auto *send = new QWidget(m_inner);
    send->setObjectName(QStringLiteral("widget_send"));
    send->setFixedHeight(scaled(kInputHeight));
    auto *sendLayout = new QHBoxLayout(send);
    sendLayout->setObjectName(QStringLiteral("horizontalLayout_9"));
    sendLayout->setSpacing(0);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    m_input = new CustomColorPlaceholderTextEdit(send);
    m_input->setObjectName(QStringLiteral("textEdit_chat"));
    m_input->setFixedWidth(scaled(kInputWidth));
    // Pasted markup arrives as its text.
    m_input->setAcceptRichText(false);
    sendLayout->addWidget(m_input);
    layout->addWidget(send);
}

void ChatMessageWidget::connectServices()
{
    if (!m_messageService) {
        return;
    }
    // The service lives on the kernel thread: these connections are queued.
    connect(this, &ChatMessageWidget::sigSendMsg, m_messageService, &IMessageService::sendTo);
    connect(m_messageService, &IMessageService::sigMessageInit, this,
            &ChatMessageWidget::onMsgHistory);
    connect(this, &ChatMessageWidget::sigGetMsgs, m_messageService, &IMessageService::getHistory);
    connect(m_messageService, &IMessageService::sigNewMessage, this,
            &ChatMessageWidget::recvMessage);
}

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

void ChatMessageWidget::sendInteractive()
{
    // A box that shows its hint holds nothing typed.
    if (m_input->isShowingPlaceholder()) {
        return;
    }
    const QString text = m_input->toPlainText();
    if (text.isEmpty()) {
        return;
    }
    const uint32_t topeer = m_peerList->currentData(kPeerIdRole).toUInt();
    emit sigSendMsg(text, topeer);
    m_input->clear();
}

void ChatMessageWidget::onMsgHistory(uint32_t errcode, QList<Message> msgs)
{
    if (errcode == 0 && !msgs.isEmpty()) {
        const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
        const QMap<uint32_t, PeerInfo> peers
            = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
        for (const Message &msg : msgs) {
            appendEntry(msg, self, peers);
        }
    }
    m_view->scrollToBottom();
}

void ChatMessageWidget::recvMessage(Message msg)
{
    // A message shown already (the history brought it) is no news.
    if (m_shownIds.contains(msg.id)) {
        return;
    }
    emit sigReceiveMsgs();
    appendMessage(msg);
    m_view->scrollToBottom();
}

void ChatMessageWidget::appendMessage(Message msg)
{
    const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    appendEntry(msg, self, peers);
}

bool ChatMessageWidget::appendEntry(const Message &msg, uint32_t self,
                                    const QMap<uint32_t, PeerInfo> &peers)
{
    if (m_shownIds.contains(msg.id)) {
        return false;
    }
    QString addressee;
    if (msg.topeer == 0) {
        addressee = tr("All users");
    } else if (msg.topeer == self) {
        addressee = tr("Me");
    } else if (peers.contains(msg.topeer)) {
        addressee = peers.value(msg.topeer).displayname;
    } else {
        return false;
    }
    const ChatMessageHtml::Formats formats{
        QCoreApplication::translate(kContext, ChatMessageHtml::kSenderFormat),
        QCoreApplication::translate(kContext, ChatMessageHtml::kTimeFormat),
        QCoreApplication::translate(kContext, ChatMessageHtml::kTextFormat)};
    const QString html = ChatMessageHtml::build({msg.nickname, addressee, msg.inputtime, msg.title},
                                                dpiScale(), formats);
    auto *item = new QStandardItem(html);
    item->setTextAlignment(Qt::AlignLeft);
    item->setForeground(QBrush(kEntryColor));
    item->setEnabled(false);
    item->setSelectable(false);
    item->setEditable(false);
    m_messages->appendRow(item);
    m_shownIds.insert(msg.id);
    return true;
}

int ChatMessageWidget::recipientRow(uint32_t id) const
{
    for (int row = 0; row < m_recipients->rowCount(); ++row) {
        if (m_recipients->item(row)->data(kPeerIdRole).toUInt() == id) {
            return row;
        }
    }
    return -1;
}

void ChatMessageWidget::_appToModel(PeerInfo info)
{
    if (m_roomService && info.id != 0 && info.id == m_roomService->getCurrentId()) {
        return;
    }
    auto *item = new QStandardItem(info.displayname);
    item->setData(info.id, kPeerIdRole);
    m_recipients->appendRow(item);
}

void ChatMessageWidget::_delToModel(PeerInfo info)
{
    const int row = info.id == 0 ? -1 : recipientRow(info.id);
    if (row >= 0) {
        m_recipients->removeRow(row);
    }
}

void ChatMessageWidget::_updateToModel(PeerInfo info)
{
    const int row = info.id == 0 ? -1 : recipientRow(info.id);
    if (row >= 0) {
        m_recipients->item(row)->setText(info.displayname);
    }
}

void ChatMessageWidget::sendTextEditStatusUpdate()
{
    if (m_input->toPlainText().isEmpty()) {
        m_input->setFontPointSize(kInputPointSize);
        m_input->setTextColor(kInputColor);
    }
}

bool ChatMessageWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                m_input->textCursor().insertText(QStringLiteral("\n"));
            } else {
                sendInteractive();
            }
            return true;
        }
    }
    return Widget::eventFilter(watched, event);
}

QMenu *ChatMessageWidget::buildWindowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ChatMessageWidgetMenu"));
    menu->setFixedWidth(scaled(kMenuWidth));
    setTranslucentWhereComposited(menu);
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
    // No loop of its own: the meeting may end while it is open, and the menu
    // goes with the panel.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void ChatMessageWidget::OnChatMessageWidgetSettingMenu(QAction *action)
{
    if (action && action->property(kTypeProperty).toInt() == kCloseWindow) {
        qDebug("close");
        emit sigWidgetClose(this);
    }
}
