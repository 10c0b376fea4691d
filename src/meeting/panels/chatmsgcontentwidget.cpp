/*
 * Builds a two-row card and refills it whenever the message service announces a message. The
 * constructor subscribes RecvMessage to that service; RecvMessage drops what is addressed to
 * somebody else or was sent by the own user, writes the sender line and the shortened text into
 * the labels, and then emits SigReciveMsg. Nothing is queued: an accepted message overwrites the
 * one before it. The own id is asked of the room service at each message, so the card holds no
 * copy that could grow stale.
 */
#include "chatmsgcontentwidget.h"

#include "chatmessagehtml.h"

#include "kernel/ikernel.h"
#include "services/imessageservice.h"
#include "services/iroomservice.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {
constexpr int kFormWidth = 365;
constexpr int kFormHeight = 64;
constexpr int kRowMinHeight = 20;
constexpr int kCloseSize = 20;
constexpr int kFormMargin = 5;

// The ellipsis (U+2026) is added only when shownPart reports a cut. For the nickname the cut comes
// before the HTML escaping, so an escaped character can't be split in the middle.
QString shown(const QString &text, int maxChars)
{
    bool cut = false;
    const QString part = ChatMessageHtml::shownPart(text, maxChars, &cut);
    return cut ? part + QChar(0x2026) : part;
}

// The result can be null, so a caller has to check it.
IRoomService *roomService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<IRoomService>() : nullptr;
}
} // namespace

ChatMsgContentWidget::ChatMsgContentWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ChatMsgContentWidget"));
    resize(kFormWidth, kFormHeight);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    // The bottom margin keeps its default; it has to be read before setContentsMargins replaces
    // all four.
    const int bottom = grid->contentsMargins().bottom();
    grid->setContentsMargins(kFormMargin, kFormMargin, kFormMargin, bottom);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget"));
    top->setMinimumHeight(kRowMinHeight);
    auto *topGrid = new QGridLayout(top);
    topGrid->setObjectName(QStringLiteral("gridLayout_2"));
    topGrid->setContentsMargins(0, 0, 0, 0);
    m_nickName = new QLabel(QStringLiteral("NickName"), top);
    m_nickName->setObjectName(QStringLiteral("label_NickName"));
    m_nickName->setMinimumHeight(kRowMinHeight);
    // RecvMessage writes font tags into this label, so the format is fixed instead of being
    // guessed from the text.
    m_nickName->setTextFormat(Qt::RichText);
    topGrid->addWidget(m_nickName, 0, 0);
    m_speak = new QLabel(tr("Speak:"), top);
    m_speak->setObjectName(QStringLiteral("label_Speak"));
    m_speak->setMinimumHeight(kRowMinHeight);
    topGrid->addWidget(m_speak, 0, 1);
    topGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    m_close = new QPushButton(top);
    m_close->setObjectName(QStringLiteral("Close_btn"));
    m_close->setFixedSize(kCloseSize, kCloseSize);
    topGrid->addWidget(m_close, 0, 3);
    grid->addWidget(top, 0, 0);

    auto *bottomRow = new QWidget(this);
    bottomRow->setObjectName(QStringLiteral("widget_2"));
    bottomRow->setMinimumHeight(kRowMinHeight);
    auto *bottomGrid = new QGridLayout(bottomRow);
    bottomGrid->setObjectName(QStringLiteral("gridLayout_3"));
    bottomGrid->setContentsMargins(0, 0, 0, 0);
    m_content = new QLabel(QStringLiteral("Content"), bottomRow);
    m_content->setObjectName(QStringLiteral("label_SpeakContent"));
    m_content->setMinimumHeight(kRowMinHeight);
    m_content->setWordWrap(true);
    // Chat text comes from other people: never rendered as markup.
    m_content->setTextFormat(Qt::PlainText);
    bottomGrid->addWidget(m_content, 0, 0);
    bottomGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1,
                        0);
    grid->addWidget(bottomRow, 1, 0);

    IKernel *kernel = getKernel();
    // Without a kernel or a message service the card is still built, but no message reaches it
    // through this connection.
    if (IMessageService *messages = kernel ? kernel->getInterface<IMessageService>() : nullptr) {
        connect(messages, &IMessageService::sigNewMessage, this,
                &ChatMsgContentWidget::RecvMessage);
    }
    connect(m_close, &QPushButton::clicked, this, &ChatMsgContentWidget::sigClose);
    m_nickName->adjustSize();
    m_speak->adjustSize();
    m_content->adjustSize();
}

void ChatMsgContentWidget::RecvMessage(Message message)
{
    IRoomService *room = roomService();
    // 0 stands for an unknown own id. Private messages are then dropped, because no topeer other
    // than 0 can match, and messages to everybody still pass.
    const uint32_t self = room ? room->getCurrentId() : 0;
    // A topeer of 0 means everybody: with an own id of 7, messages to 0 and to 7 pass and one to 9
    // is dropped.
    if (message.topeer != 0 && message.topeer != self) {
        return;
    }
    // The own messages come back from the server too; they are no news.
    if (message.peerid != 0 && message.peerid == self) {
        return;
    }
    // Without the test for 0, an unknown own id would equal the topeer 0 of a message to
    // everybody, which would then read "Me". Both names go into one arg call below, so a "%2" in a
    // nickname is not taken for a place marker.
    const QString addressee = message.topeer == self && self != 0 ? tr("Me") : tr("All users");
    // The sender's name is escaped before it goes into the coloured line.
    m_nickName->setText(
        tr("<font color='#0E71EB'>%1</font> said to <font color='#0E71EB'>%2</font>")
            .arg(shown(message.nickname, ChatMessageHtml::kMaxNameChars).toHtmlEscaped(),
                 addressee.toHtmlEscaped()));
    // Not escaped, unlike the name: this label is plain text and would show the entities
    // literally.
    m_content->setText(shown(message.title, kMaxShownChars));
    emit SigReciveMsg();
}
