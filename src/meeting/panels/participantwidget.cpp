#include "participantwidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "media/videorendermanager.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr char kTypeProperty[] = "type";
constexpr int kCloseWindow = 0;
constexpr int kInnerMargin = 10;

template<typename T>
T *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<T>() : nullptr;
}

int peerCount()
{
    IRoomService *room = service<IRoomService>();
    return room ? room->getPeers().size() : 0;
}

} // namespace

ParticipantWidget::ParticipantWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("ParticipantWidget"));
    setWindowTitle(tr("ParticipantWidget"));
    setFixedWidth(scaled(kDesignWidth));

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("ParticipantWidgetInner"));
    inner->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(inner);
    auto *layout = new QVBoxLayout(inner);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);

    auto *title = new QWidget(inner);
    title->setObjectName(QStringLiteral("operatingWidget"));
    title->setFixedHeight(scaled(kTitleHeight));
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    titleLayout->setContentsMargins(0, 0, 0, 0);
    const QSize buttonSize(scaled(kTitleButtonSize), scaled(kTitleButtonSize));
    m_menuButton = new QToolButton(title);
    m_menuButton->setObjectName(QStringLiteral("menu_btn_participant"));
    m_menuButton->setFixedSize(buttonSize);
    m_menuButton->setIcon(QIcon(QStringLiteral(":/Resources/main/menu.png")));
    titleLayout->addWidget(m_menuButton);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_closeButton = new QPushButton(title);
    m_closeButton->setObjectName(QStringLiteral("btn_close_participant"));
    m_closeButton->setFixedSize(buttonSize);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    m_closeButton->hide();
    titleLayout->addWidget(m_closeButton);
    layout->addWidget(title);

    m_tree = new QTreeWidget(inner);
    m_tree->setObjectName(QStringLiteral("treeUserWidget"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setItemsExpandable(false);
    m_tree->setIndentation(0);
    m_tree->setRootIsDecorated(false);
    layout->addWidget(m_tree, 1);

    m_title->setText(tr("participantManagement") + QStringLiteral("(%1)").arg(peerCount()));

    IRoomService *room = service<IRoomService>();
    if (room) {
        connect(room, &IRoomService::sigPeerJoin, this, [this](PeerInfo peer) {
            addUserItem(peer);
            refreshCount();
        });
        connect(room, &IRoomService::sigPeerLeave, this, [this](PeerInfo peer) {
            removeUserItem(peer.id);
            refreshCount();
        });
    }
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_menuButton, &QToolButton::clicked, this,
            &ParticipantWidget::participanWidgetSettingShow);

    if (room) {
        const PeerInfo self = room->getCurrentPeer();
        addUserItem(self);
        const QMap<uint32_t, PeerInfo> peers = room->getPeers();
        for (const PeerInfo &peer : peers) {
            if (peer.id != self.id) {
                addUserItem(peer);
            }
        }
        connect(room, &IRoomService::sigPeerUpdate, this, &ParticipantWidget::onPeerUpdate);
    }
}

ParticipantWidget::~ParticipantWidget() = default;

void ParticipantWidget::setFloatMode(bool floating)
{
    m_floatMode = floating;
    m_closeButton->setVisible(floating);
}

QTreeWidgetItem *ParticipantWidget::itemOf(uint32_t peerId) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->data(0, kRoleId).toLongLong() == qint64(peerId)) {
            return item;
        }
    }
    return nullptr;
}

void ParticipantWidget::addUserItem(const PeerInfo &peer)
{
    auto *item = new QTreeWidgetItem;
    // Names come from other people: an item's text is plain.
    item->setText(0, peer.displayname);
    item->setData(0, kRoleId, peer.id);
    item->setData(0, kRoleRole, peer.role);
    item->setData(0, kRoleAdded, QDateTime::currentDateTime());
    m_tree->addTopLevelItem(item);
}

void ParticipantWidget::removeUserItem(uint32_t peerId)
{
    if (QTreeWidgetItem *item = itemOf(peerId)) {
        delete item;
    }
}

void ParticipantWidget::onPeerUpdate(const PeerInfo &peer)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (item->data(0, kRoleId).toLongLong() == qint64(peer.id)) {
            item->setData(0, kRoleRole, peer.role);
        }
    }
}

void ParticipantWidget::refreshCount()
{
    m_title->setText(tr("participantManagement") + QStringLiteral("(%1)").arg(peerCount()));
}

void ParticipantWidget::setRoleOfOwner(const QString &streamId, int role, bool value)
{
    // The stream's owner, never a participant whose id merely occurs in the id.
    const uint32_t owner = VideoRenderManager::ownerOfStreamId(streamId);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (owner != 0 && item->data(0, kRoleId).toLongLong() == qint64(owner)) {
            item->setData(0, role, value);
        }
    }
}

void ParticipantWidget::OnAudioStreamStatusChange(QString streamId, bool enabled)
{
    setRoleOfOwner(streamId, kRoleMicrophone, enabled);
}

void ParticipantWidget::OnVideoStreamStatusChange(QString streamId, bool enabled)
{
    setRoleOfOwner(streamId, kRoleCamera, enabled);
}

void ParticipantWidget::OnShareStatusUpdate(bool shareEnabled)
{
    // The video area reports whether this user may share: not while another shares.
    IShareService *share = service<IShareService>();
    const uint32_t sharer = share ? share->getSharingPeer().id : 0;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        const bool isSharer = sharer != 0 && item->data(0, kRoleId).toLongLong() == qint64(sharer);
        item->setData(0, kRoleSharing, isSharer && !shareEnabled);
    }
}

QMenu *ParticipantWidget::buildWindowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ParticipantWidgetMenu"));
    menu->setFixedWidth(scaled(kMenuWidth));
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint
                         | Qt::NoDropShadowWindowHint);
    QAction *close = menu->addAction(tr("Close Window"));
    close->setProperty(kTypeProperty, kCloseWindow);
    connect(menu, &QMenu::triggered, this, &ParticipantWidget::OnParticipantWidgetSettingMenu);
    return menu;
}

void ParticipantWidget::participanWidgetSettingShow()
{
    QMenu *menu = buildWindowMenu();
    menu->exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void ParticipantWidget::OnParticipantWidgetSettingMenu(QAction *action)
{
    if (action && action->property(kTypeProperty).toInt() == kCloseWindow) {
        emit sigWidgetClose(this);
    }
}
