/*
 * Builds the question in the constructor, fills in the participant's name and handles three
 * buttons. Cancel and the close button merely close the window, while confirm runs
 * kikcOutPeerById, which emits sigKickOutPeer with the peer's id and the check box state and then
 * closes as well. The constructor connects that signal to the admin service if the kernel offers
 * one. It also takes a meeting token, which is tested again at the moment of confirming.
 */
#include "kickoutwidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iadminservice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Keeps its own copy of peer, so the caller's object need not outlive the dialog. All widgets have
// to exist before doDpiSize runs, since it uses their pointers unchecked.
KickOutWidget::KickOutWidget(const PeerInfo &peer, QWidget *parent)
    : BaseShadowWidget(parent)
    , m_peer(peer)
{
    auto *outerInner = new QWidget(this);
    outerInner->setObjectName(QStringLiteral("KickOutWidgetInner"));
    outerInner->setWindowTitle(tr("KickOutWidget"));
    // Only a starting size: once the window's layout holds this widget, that layout sets its
    // geometry.
    outerInner->resize(350, 149);
    auto *outerLayout = new QVBoxLayout(outerInner);
    outerLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    outerLayout->setContentsMargins(0, 0, 0, 0);

    auto *inner = new QWidget(outerInner);
    inner->setObjectName(QStringLiteral("KickOutWidgetInner"));
    // Lets a style sheet paint the background of this plain QWidget.
    inner->setAttribute(Qt::WA_StyledBackground);
    outerLayout->addWidget(inner);
    auto *layout = new QVBoxLayout(inner);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 10, 0, 10);

    auto *titleBar = new QWidget(inner);
    titleBar->setObjectName(QStringLiteral("widget_2"));
    titleBar->setMaximumHeight(40);
    titleBar->setLayoutDirection(Qt::LeftToRight);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    titleLayout->setContentsMargins(10, 0, 10, 0);
    m_title = new QLabel(tr("Kick out of the room"), titleBar);
    m_title->setObjectName(QStringLiteral("label_title"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_close = new QPushButton(titleBar);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    titleLayout->addWidget(m_close);
    layout->addWidget(titleBar);

    m_prompt = new QLabel(inner);
    m_prompt->setObjectName(QStringLiteral("label_prompt"));
    m_prompt->setAlignment(Qt::AlignCenter);
    // The name comes from another person.
    m_prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(m_prompt);

    auto *checkRow = new QWidget(inner);
    checkRow->setObjectName(QStringLiteral("widget_4"));
    auto *checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    // Only the left margin is set; the other three are read back from the layout and keep their
    // defaults.
    checkLayout->setContentsMargins(11, checkLayout->contentsMargins().top(),
                                    checkLayout->contentsMargins().right(),
                                    checkLayout->contentsMargins().bottom());
    // With the margin of 11 this indents the check box by at least 11 + 30 = 41 pixels.
    checkLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_pullBack = new QCheckBox(tr("Whether to black the member"), checkRow);
    m_pullBack->setObjectName(QStringLiteral("checkBox_pullBack"));
    checkLayout->addWidget(m_pullBack, 1);
    layout->addWidget(checkRow);

    auto *buttons = new QWidget(inner);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttonLayout->setContentsMargins(buttonLayout->contentsMargins().left(), 0,
                                     buttonLayout->contentsMargins().right(), 0);
    // Takes up the spare width, which keeps both buttons at the right.
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_confirm = new QPushButton(tr("confirm"), buttons);
    m_confirm->setObjectName(QStringLiteral("btn_confirm"));
    buttonLayout->addWidget(m_confirm);
    m_cancel = new QPushButton(tr("cancel"), buttons);
    m_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttonLayout->addWidget(m_cancel);
    layout->addWidget(buttons);

    // The local variable layout hides QWidget::layout(), hence the explicit this.
    this->layout()->addWidget(outerInner);
    adjustSize();
    doDpiSize();
    // Closing destroys the dialog, but through deleteLater, so a slot that calls close() can still
    // return normally. Pointers obtained from the accessors die with it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Adds to the flags already set instead of replacing them. Changing flags hides a visible
    // widget, so this belongs before the first show.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool
                   | Qt::WindowStaysOnTopHint);
    m_meeting = MeetingScope::adopt(this);

    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_confirm, &QPushButton::clicked, this, &KickOutWidget::kikcOutPeerById);

    // The three-argument arg() replaces all markers in one pass, so a name containing "%3" is
    // shown literally and does not swallow the question mark.
    m_prompt->setText(QStringLiteral("%1%2%3").arg(tr("Confirm kick"), m_peer.displayname,
                                                    QStringLiteral("?")));

    // Without a kernel or admin service no connection is made here, and the dialog still opens and
    // closes as usual.
    IKernel *kernel = getKernel();
    if (IAdminService *admin = kernel ? kernel->getInterface<IAdminService>() : nullptr) {
        connect(this, &KickOutWidget::sigKickOutPeer, admin, &IAdminService::chickOutPeer);
    }
}

void KickOutWidget::doDpiSize()
{
    const QSize closeSize(scaled(kCloseSize), scaled(kCloseSize));
    m_close->setFixedSize(closeSize);
    m_close->setIconSize(closeSize);
    m_prompt->setMinimumHeight(scaled(kPromptMinHeight));
    // The row around the check box is not kept as a member, so it is reached as the box's parent.
    m_pullBack->parentWidget()->setMinimumHeight(scaled(kCheckRowMinHeight));
    m_confirm->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
    m_cancel->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
    setFixedSize(scaled(kWidth), scaled(kHeight));
}

void KickOutWidget::kikcOutPeerById()
{
    // An id of an ended meeting could name someone else in the next one.
    if (!MeetingScope::isOver(m_meeting)) {
        emit sigKickOutPeer(m_peer.id, m_pullBack->isChecked());
    }
    // Closes whether or not the request went out; the check box has been read by then.
    close();
}
