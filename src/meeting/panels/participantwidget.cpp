/*
 * Shows the room's participants as rows of a tree and keeps them in step with the room service,
 * the stream reports and the sound engine. A row has two halves: a tree item that holds the peer's
 * id and state, and a UserItemWidget that draws them. Handlers that change an item's state sort
 * the tree afterwards. Commands leave as signals, several of them wired to the admin service in
 * the constructor, or as messages posted to single peers. Dialogs, menus and the lock question
 * open without blocking, so the meeting can end while one is up.
 */
#include "participantwidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "media/videorendermanager.h"
#include "platform/system/compositing.h"
#include "meeting/panels/participansettingwidget.h"
#include "meeting/panels/siglingpost.h"
#include "meeting/panels/treewidget.h"
#include "meeting/panels/treewidgetitemex.h"
#include "meeting/panels/useritemwidget.h"
#include "services/iadminservice.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"
#include "widgets/appcontext.h"
#include "widgets/buttontextfit.h"
#include "widgets/messagehandlewidget.h"
#include "widgets/translucentwindow.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Dynamic property that carries an action's type from the menu builder to its handler. The window
// menu compares it with kCloseWindow, the settings menu with the Type values.
constexpr char kTypeProperty[] = "type";
constexpr int kCloseWindow = 0;
constexpr int kInnerMargin = 10;
constexpr int kTitleTopMargin = 11;
// What a confirm function returns for yes, the same number as QDialog::Accepted. Another result
// leaves the lock unchanged.
constexpr int kAccepted = 1;
constexpr char kAudioOn[] = ":/Resources/public/audio.png";
constexpr char kAudioOff[] = ":/Resources/public/audio_close.png";
constexpr char kCameraOn[] = ":/Resources/public/camera.png";
constexpr char kCameraOff[] = ":/Resources/public/camera_close.png";

// One function shared by all panels, created at first use. While it is empty, the lock question is
// shown as a window instead.
ParticipantWidget::ConfirmFunction &confirmFunction()
{
    static ParticipantWidget::ConfirmFunction confirm;
    return confirm;
}

// Looks the service up at each call and gives null when there is no kernel, so callers must test
// the result.
template<typename T>
T *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<T>() : nullptr;
}

bool isManager(int role)
{
    return role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost;
}

// Without a room service the user counts as a plain member, so no manager's command is offered or
// sent.
int ownRole()
{
    IRoomService *room = service<IRoomService>();
    return room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
}

// Read as a 64-bit number because an id may use all 32 bits: 3000000000 would not fit a signed
// int.
uint32_t itemId(const QTreeWidgetItem *item)
{
    return uint32_t(item->data(0, TreeWidgetItemEx::kRoleId).toLongLong());
}

} // namespace

// Replaces the question window for every panel, including those already open. The function must
// answer before it returns; an empty one brings the window back.
void ParticipantWidget::setConfirmFunction(const ConfirmFunction &confirm)
{
    confirmFunction() = confirm;
}

ParticipantWidget::ParticipantWidget(QWidget *parent)
    : Widget(parent)
{
    // Must come first: retranslate and the connections below use the buttons, the title and the
    // tree made here.
    buildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool
                   | Qt::WindowStaysOnTopHint);
    if (translucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    retranslate();

    IRoomService *room = service<IRoomService>();
    if (room) {
        // The row is added before the title is refreshed; the count itself comes from the service
        // and not from the rows.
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
    connect(m_allCanSpeak, &QPushButton::clicked, this, &ParticipantWidget::OnAllNotCanSpeak);
    connect(m_allCanWords, &QPushButton::clicked, this, &ParticipantWidget::OnAllNotCanWords);
    connect(m_settings, &QPushButton::clicked, this, &ParticipantWidget::participantSettingsShow);
    connect(m_menuButton, &QToolButton::clicked, this,
            &ParticipantWidget::participanWidgetSettingShow);
    // Without an admin service these signals have no receiver here, and the buttons that emit them
    // change nothing in the room.
    if (IAdminService *admin = service<IAdminService>()) {
        connect(this, &ParticipantWidget::sigPeersMicManage, admin, &IAdminService::setAllAudio);
        connect(this, &ParticipantWidget::sigPeersWordsManage, admin, &IAdminService::setAllWords);
        connect(this, &ParticipantWidget::sigMeetingLock, admin, &IAdminService::setRoomJoinAble);
        connect(this, &ParticipantWidget::sigIsLayoutFollow, admin,
                &IAdminService::setRoomLayoutFollow);
    }

    if (room) {
        const PeerInfo self = room->getCurrentPeer();
        addUserItem(self);
        const uint32_t ownId = room->getCurrentId();
        const QMap<uint32_t, PeerInfo> peers = room->getPeers();
        for (const PeerInfo &peer : peers) {
            // The peer map holds the own user too, who got a row above. addUserItem does not look
            // for an existing row, so adding the own user again would show two.
            if (peer.id != ownId) {
                addUserItem(peer);
            }
        }
    }
    OnSortListAfterUpdated();

    const bool host = ownRole() == PeerInfo::kRoleHost;
    m_allCanSpeak->setVisible(host);
    m_allCanWords->setVisible(host);

    if (room) {
        connect(room, &IRoomService::sigPeerUpdate, this, &ParticipantWidget::OnPeerUpdate);
    }
    AppContext *app = AppContext::instance();
    if (QAgoraSDKSignal *engine = app ? app->agoraSDKSignal() : nullptr) {
        connect(engine, &QAgoraSDKSignal::sigSoundLevelUpdate, this,
                &ParticipantWidget::onSoundLevel);
    }
}

ParticipantWidget::~ParticipantWidget()
{
    // The question is about this meeting's room.
    if (m_lockQuestion) {
        // The question window has no parent, so it would outlive the panel if it were not closed
        // here.
        m_lockQuestion->close();
    }
}

MessageHandleWidget *ParticipantWidget::lockQuestion() const
{
    return m_lockQuestion;
}

// Stacks the title bar, the tree and the bottom buttons. The scaled sizes are set at the end, and
// the fixed width there overrides the width given to resize at the top.
void ParticipantWidget::buildForm()
{
    setObjectName(QStringLiteral("ParticipantWidget"));
    resize(508, 662);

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

    auto *titleBar = new QWidget(inner);
    titleBar->setObjectName(QStringLiteral("operatingWidget"));
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    titleLayout->setContentsMargins(0, kTitleTopMargin, 0, titleLayout->contentsMargins().bottom());
    m_menuButton = new QToolButton(titleBar);
    m_menuButton->setObjectName(QStringLiteral("menu_btn_participant"));
    m_menuButton->setIcon(QIcon(QStringLiteral(":/Resources/main/menu.png")));
    titleLayout->addWidget(m_menuButton);
    m_title = new QLabel(titleBar);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_closeButton = new QPushButton(titleBar);
    m_closeButton->setObjectName(QStringLiteral("btn_close_participant"));
    m_closeButton->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    titleLayout->addWidget(m_closeButton);
    layout->addWidget(titleBar);

    m_tree = new TreeWidget(inner);
    m_tree->setObjectName(QStringLiteral("treeUserWidget"));
    m_tree->setStyleSheet(QStringLiteral("border:none;"));
    m_tree->setColumnCount(1);
    m_tree->headerItem()->setText(0, QStringLiteral("1"));
    m_tree->setHeaderHidden(true);
    // With no expanding, no indentation and no root decoration, the tree looks like a flat list.
    m_tree->setItemsExpandable(false);
    m_tree->expandAll();
    m_tree->setIndentation(0);
    m_tree->setRootIsDecorated(false);
    m_tree->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tree, 1);

    auto *bottom = new QWidget(inner);
    bottom->setObjectName(QStringLiteral("widget_bottom"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_allCanSpeak = new QPushButton(bottom);
    m_allCanSpeak->setObjectName(QStringLiteral("allCanSpeak"));
    m_allCanWords = new QPushButton(bottom);
    m_allCanWords->setObjectName(QStringLiteral("allCanWords"));
    m_settings = new QPushButton(bottom);
    m_settings->setObjectName(QStringLiteral("participant_settings"));
    m_settings->setLayoutDirection(Qt::LeftToRight);
    m_settings->setIcon(QIcon(QStringLiteral(":/Resources/main/up_mian.png")));
    m_settings->setIconSize(QSize(16, 16));
    // The order in this list is also the order of the buttons from left to right.
    for (QPushButton *button : {m_allCanSpeak, m_allCanWords, m_settings}) {
        button->setFixedHeight(scaled(kBottomButtonHeight));
        bottomLayout->addWidget(button);
    }
    layout->addWidget(bottom);

    // Sizes for the screen's DPI.
    setFixedWidth(scaled(kDesignWidth));
    titleBar->setFixedHeight(scaled(kTitleHeight));
    const QSize buttonSize(scaled(kTitleButtonSize), scaled(kTitleButtonSize));
    m_menuButton->setFixedSize(buttonSize);
    m_menuButton->setIconSize(buttonSize);
    m_closeButton->setFixedSize(buttonSize);
    m_closeButton->setIconSize(buttonSize);
    bottom->setFixedHeight(scaled(kBottomHeight));
    // Docked at first: the window menu closes the panel.
    m_closeButton->hide();
}

// Sets the visible texts at construction and after a language change. The title goes through
// refreshCount because it contains a number as well as a translated word.
void ParticipantWidget::retranslate()
{
    setWindowTitle(tr("ParticipantWidget"));
    m_allCanSpeak->setText(tr("allNotCanSpeak"));
    m_allCanWords->setText(tr("allNotCanWords"));
    m_settings->setText(tr("settings"));
    refreshCount();
}

void ParticipantWidget::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; texts already set on widgets
    // do not change by themselves.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    Widget::changeEvent(event);
}

// Swaps the docked menu button for the close button. The flag also permits dragging and makes
// showEvent place the window, so it should be set before the panel is shown.
void ParticipantWidget::setFloatMode(bool floating)
{
    m_floatMode = floating;
    m_menuButton->setVisible(!floating);
    m_closeButton->setVisible(floating);
}

// Searches the rows from the top and returns the first match, or null for an id without a row.
QTreeWidgetItem *ParticipantWidget::itemOf(uint32_t peerId) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (itemId(item) == peerId) {
            return item;
        }
    }
    return nullptr;
}

UserItemWidget *ParticipantWidget::rowOf(uint32_t peerId) const
{
    QTreeWidgetItem *item = itemOf(peerId);
    // The cast gives null for a missing widget as well as for one of another class, so one null
    // test is enough for the caller.
    return item ? qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0)) : nullptr;
}

QList<uint32_t> ParticipantWidget::order() const
{
    QList<uint32_t> ids;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        ids.append(itemId(m_tree->topLevelItem(i)));
    }
    return ids;
}

void ParticipantWidget::addUserItem(const PeerInfo &peer)
{
    auto *item = new TreeWidgetItemEx(m_tree, 0);
    item->setText(0, peer.displayname);
    item->setData(0, TreeWidgetItemEx::kRoleId, peer.id);
    item->setData(0, TreeWidgetItemEx::kRoleRole, peer.role);
    // This is the time the row was made. For people already in the room when the panel opens, it
    // is not the time they joined.
    item->setData(0, TreeWidgetItemEx::kRoleJoined, QDateTime::currentDateTime());
    m_tree->addTopLevelItem(item);

    auto *row = new UserItemWidget(this);
    row->setPeerInfo(peer);
    // The tree takes ownership of the row widget here, and the item must already be in the tree
    // for this to work.
    m_tree->setItemWidget(item, 0, row);
    // The row draws the name; the item's own text stays for the order only.
    item->setSizeHint(0, QSize(0, row->height()));
    item->setForeground(0, Qt::transparent);
    connect(row, &UserItemWidget::sigPeerRename, this, &ParticipantWidget::peerRename);

    item->setExpanded(true);
    m_tree->updateGeometries();
    // Moves the new row to its place; until then it stands where it was inserted.
    OnSortListAfterUpdated();
}

// An id without a row is harmless: nothing is removed, and the list is just laid out and sorted
// again.
void ParticipantWidget::removeUserItem(uint32_t peerId)
{
    if (QTreeWidgetItem *item = itemOf(peerId)) {
        if (QWidget *row = m_tree->itemWidget(item, 0)) {
            // Deferred, so that a handler of the row that is still running can finish before the
            // widget goes.
            row->deleteLater();
        }
        // takeTopLevelItem hands the item back to the caller, so it has to be deleted here.
        delete m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item));
    }
    m_tree->updateGeometries();
    OnSortListAfterUpdated();
}

void ParticipantWidget::refreshCount()
{
    IRoomService *room = service<IRoomService>();
    const int count = room ? room->getPeers().size() : 0;
    // The number is added outside tr, so translations need no placeholder. Three peers give the
    // translated word followed by (3).
    m_title->setText(tr("participantManagement") + QStringLiteral("(%1)").arg(count));
}

void ParticipantWidget::OnPeerUpdate(const PeerInfo &peer)
{
    IRoomService *room = service<IRoomService>();
    // A change to the own user can bring or take away a manager's role, so the two buttons for
    // everybody are shown or hidden again. The role is read from the service and not from the
    // argument.
    if (room && peer.id == room->getCurrentId()) {
        const bool manager = room->getCurrentPeer().role != PeerInfo::kRoleMember;
        m_allCanSpeak->setVisible(manager);
        m_allCanWords->setVisible(manager);
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (itemId(item) != peer.id) {
            continue;
        }
        if (auto *row = qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0))) {
            row->setPeerInfo(peer);
        }
        item->setData(0, TreeWidgetItemEx::kRoleRole, peer.role);
    }
    // A new role or name can change where the row belongs.
    OnSortListAfterUpdated();
}

QList<QTreeWidgetItem *> ParticipantWidget::itemsOfStream(const QString &streamId) const
{
    // The stream's owner, never a participant whose id merely occurs in the id.
    QList<QTreeWidgetItem *> items;
    const uint32_t owner = VideoRenderManager::ownerOfStreamId(streamId);
    // An owner of 0 stands for no participant; the empty list makes the callers leave the rows as
    // they are.
    if (owner == 0) {
        return items;
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (itemId(item) == owner) {
            items.append(item);
        }
    }
    return items;
}

void ParticipantWidget::OnAudioStreamStatusChange(QString streamId, bool enabled)
{
    for (QTreeWidgetItem *item : itemsOfStream(streamId)) {
        qDebug().noquote() << "ParticipantWidget: microphone of" << itemId(item)
                           << (enabled ? "open" : "closed");
        if (auto *row = qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0))) {
            // The row's mute flag is the opposite of enabled, while the item keeps enabled itself.
            // A closed microphone gives muted true, the closed icon and a stored false.
            row->setAudioMuted(!enabled);
            row->setAudioStatus(QString::fromLatin1(enabled ? kAudioOn : kAudioOff), enabled);
        }
        item->setData(0, TreeWidgetItemEx::kRoleMicrophone, enabled);
    }
    OnSortListAfterUpdated();
}

// Takes the same path as the microphone report, with camera icons and no separate mute flag.
void ParticipantWidget::OnVideoStreamStatusChange(QString streamId, bool enabled)
{
    for (QTreeWidgetItem *item : itemsOfStream(streamId)) {
        if (auto *row = qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0))) {
            row->setVideoStatus(QString::fromLatin1(enabled ? kCameraOn : kCameraOff), enabled);
        }
        item->setData(0, TreeWidgetItemEx::kRoleCamera, enabled);
    }
    OnSortListAfterUpdated();
}

void ParticipantWidget::OnShareStatusUpdate(bool shareEnabled)
{
    // The video area reports whether this user may share, that is whether
    // nobody shares: the sharer's row is marked only while a share runs.
    IShareService *share = service<IShareService>();
    const uint32_t sharer = share ? share->getSharingPeer().id : 0;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        // If peer 5 shares and shareEnabled is false, row 5 gets true and the others false. Going
        // through the whole list also clears the mark of a previous sharer.
        const bool sharing = !shareEnabled && sharer != 0 && itemId(item) == sharer;
        if (auto *row = qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0))) {
            row->OnShareStatusChange(sharing);
        }
        item->setData(0, TreeWidgetItemEx::kRoleSharing, sharing);
    }
    OnSortListAfterUpdated();
}

void ParticipantWidget::onSoundLevel(uint32_t uid, float level)
{
    IRoomService *room = service<IRoomService>();
    // The engine names the own user 0.
    const uint32_t id = uid == 0 && room ? room->getCurrentId() : uid;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        if (itemId(item) != id) {
            continue;
        }
        if (auto *row = qobject_cast<UserItemWidget *>(m_tree->itemWidget(item, 0))) {
            // The level is passed to the row and not stored in the item, so this handler needs no
            // sort.
            row->setSoundLevel(level);
        }
    }
}

// Methods that change item data end with this call, so that the list reflects the change.
void ParticipantWidget::OnSortListAfterUpdated()
{
    m_tree->sortItems(0, Qt::AscendingOrder);
}

// Serves both the rename signal of a row and the Rename entry of the settings menu. No pointer to
// the dialog is kept, because it deletes itself when closed.
void ParticipantWidget::peerRename(uint32_t peerId, QString name)
{
    auto *dialog = new ParticipanSettingWidget(ParticipanSettingWidget::Rename);
    dialog->setTexts(tr("Rename"), tr("Enter a new screen display name"));
    dialog->setPeerId(peerId);
    dialog->setUserName(name);
    showSettingDialog(dialog);
}

void ParticipantWidget::showSettingDialog(ParticipanSettingWidget *dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    // It has no parent to be placed by: docked, the panel's window is the
    // meeting window; floating (the meeting window hidden for a share), the
    // panel is its own.
    QWidget *over = window();
    // A floating panel stays on top: a dialog in the window manager's normal
    // layer would open behind it, out of reach.
    if (over->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Set while the dialog is still hidden and before its native window is made: changing the
        // flags of a visible widget hides it.
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    centreOverWindow(dialog, this);
    // Transient for that window, so it is kept above it. The dialog stays
    // without a parent widget: it goes with the meeting, not with the panel.
    dialog->winId();
    // The winId call above creates the dialog's native window. Without it, windowHandle() on the
    // dialog could be null, and the next call would go through a null pointer.
    if (QWindow *overHandle = over->windowHandle()) {
        dialog->windowHandle()->setTransientParent(overHandle);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Makes the common shell of both menus. It is built anew for each opening, as a closed menu
// deletes itself.
QMenu *ParticipantWidget::newMenu(const QString &objectName, int width)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName);
    menu->setFixedWidth(scaled(width));
    setTranslucentWhereComposited(menu);
    // The deletion waits for the event loop, so the chosen action still exists when its triggered
    // handler runs.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Includes the panel's own flags, so the menu stays on top as the panel does and is not hidden
    // behind it.
    menu->setWindowFlags(menu->windowFlags() | windowFlags() | Qt::Popup
                         | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    return menu;
}

QMenu *ParticipantWidget::buildWindowMenu()
{
    QMenu *menu = newMenu(QStringLiteral("ParticipantWidgetMenu"), kWindowMenuWidth);
    QAction *close = menu->addAction(tr("Close Window"));
    close->setProperty(kTypeProperty, kCloseWindow);
    connect(close, &QAction::triggered, this,
            [this, close] { OnParticipantWidgetSettingMenu(close); });
    return menu;
}

void ParticipantWidget::participanWidgetSettingShow()
{
    QMenu *menu = buildWindowMenu();
    // Popped up rather than run in a loop of its own: the meeting may end
    // while it is open, and the menu goes with the panel.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void ParticipantWidget::OnParticipantWidgetSettingMenu(QAction *action)
{
    // A missing property also reads as 0, which equals kCloseWindow, so another entry in this menu
    // would need a type of its own.
    if (action && action->property(kTypeProperty).toInt() == kCloseWindow) {
        // Announces the wish and passes the panel along; the closing is left to the receiver.
        emit sigWidgetClose(this);
    }
}

// Chooses the entries by the own role at the moment of opening. A member gets Rename and both role
// entries; a co-host gets Rename, Become host and the manager's entries.
QMenu *ParticipantWidget::buildSettingsMenu()
{
    QMenu *menu = newMenu(QStringLiteral("ParticipantMenu"), kSettingsMenuWidth);
    IRoomService *room = service<IRoomService>();
    const auto add = [this, menu](const QString &text, int type) {
        QAction *action = menu->addAction(text);
        action->setProperty(kTypeProperty, type);
        // The panel is the context object, so the handler is disconnected when the panel is
        // destroyed.
        connect(action, &QAction::triggered, this, [this, action] { OnParticipantMenu(action); });
    };
    add(tr("Rename"), TypeRename);
    if (ownRole() != PeerInfo::kRoleHost) {
        add(tr("Become host"), TypeBecomeHost);
    }
    if (ownRole() != PeerInfo::kRoleCoHost) {
        add(tr("Become co-host"), TypeBecomeCoHost);
    }
    if (isManager(ownRole())) {
        const Room current = room ? room->getRoom() : Room();
        // The label names the change and not the state: a room that can be joined offers Lock
        // Meeting.
        add(current.canjoin ? tr("Lock Meeting") : tr("Unlock Meeting"), TypeLock);
        add(current.roomlayoutfollow ? tr("Lift layout follow") : tr("Layout follow"),
            TypeLayoutFollow);
        add(tr("Lift all sounds"), TypeLiftAllSounds);
        add(tr("Lift all bans"), TypeLiftAllBans);
        add(tr("Lift all hides no camera"), TypeLiftHides);
        add(tr("Lift screen share"), TypeLiftScreenShare);
    }
    // Comes after the last entry is added, so the whole menu is there to be fitted.
    fitMenuText(menu);
    return menu;
}

void ParticipantWidget::participantSettingsShow()
{
    QMenu *menu = buildSettingsMenu();
    const QSize hint = menu->sizeHint();
    // Opens the menu upwards with its right edge on the button's. A button 120 wide and a menu of
    // 200 by 260 give the point (-80, -260) relative to the button.
    menu->popup(
        m_settings->mapToGlobal(QPoint(m_settings->width() - hint.width(), -hint.height())));
}

// Sets no peer id, since a role request concerns the own user; the mode decides which code is
// sent.
void ParticipantWidget::openRoleDialog(int mode)
{
    auto *dialog = new ParticipanSettingWidget(mode);
    dialog->setTexts(tr("authority management"), tr("Enter authorization code"));
    showSettingDialog(dialog);
}

// Reads the room's state again at the click, as it may have changed since the menu was built.
void ParticipantWidget::OnParticipantMenu(QAction *action)
{
    if (!action) {
        return;
    }
    IRoomService *room = service<IRoomService>();
    switch (action->property(kTypeProperty).toInt()) {
    case TypeRename:
        if (room) {
            peerRename(room->getCurrentId(), room->getCurrentPeer().displayname);
        }
        break;
    case TypeBecomeHost:
        openRoleDialog(ParticipanSettingWidget::BecomeHost);
        break;
    case TypeBecomeCoHost:
        openRoleDialog(ParticipanSettingWidget::BecomeCoHost);
        break;
    case TypeLock: {
        // Without a room service this is false, so the user is asked about unlocking.
        const bool canJoin = room && room->getRoom().canjoin;
        const QString title = canJoin ? tr("Lock Meeting ") : tr("Unlock Meeting");
        const QString text = canJoin ? tr("Can't join after the meeting is locked,are you sure?")
                                     : tr("Can join after the meeting is unlocked,are you sure?");
        // An installed function answers on the spot and the case ends here. Otherwise askToLock
        // opens a window, and the answer arrives later.
        if (confirmFunction()) {
            if (confirmFunction()(title, text) == kAccepted) {
                // Sends the new state and not the present one: a room open to joining has canJoin
                // true, so false goes out and locks it.
                emit sigMeetingLock(!canJoin);
            }
            break;
        }
        askToLock(title, text, !canJoin);
        break;
    }
    case TypeLiftAllSounds:
        // True lifts the restriction; the button at the bottom sends false through the same
        // signal.
        emit sigPeersMicManage(true);
        break;
    case TypeLiftAllBans:
        emit sigPeersWordsManage(true);
        break;
    case TypeLayoutFollow:
        if (room) {
            emit sigIsLayoutFollow(!room->getRoom().roomlayoutfollow);
        }
        break;
    case TypeLiftHides:
        if (room) {
            // A local copy of the map, so joins and leaves during the posting do not disturb the
            // iterators. A message goes to each peer in it by id.
            const QMap<uint32_t, PeerInfo> peers = room->getPeers();
            for (auto it = peers.cbegin(); it != peers.cend(); ++it) {
                postSiglingTo(QStringLiteral("LiftHideNoCamara"), json::object(), it.key(),
                              Room::ScopePeer);
            }
        }
        break;
    case TypeLiftScreenShare: {
        IShareService *share = service<IShareService>();
        const uint32_t sharer = share ? share->getSharingPeer().id : 0;
        // Nobody to address when nobody shares.
        if (sharer != 0) {
            postSiglingTo(QStringLiteral("LiftScreenShare"), json::object(), sharer,
                          Room::ScopePeer);
        }
        // Emitted even when nobody shares, unlike the message above.
        emit sigLiftScreenShare();
        break;
    }
    default:
        break;
    }
}

// Asks without blocking. canJoin is the state to set if the user accepts; it is captured by value,
// so the answer applies what the text asked even if the room changes meanwhile. A refusal emits
// nothing.
void ParticipantWidget::askToLock(const QString &title, const QString &text, bool canJoin)
{
    if (m_lockQuestion) {
        // An earlier question is closed first, so the panel has at most one to close in its
        // destructor.
        m_lockQuestion->close();
    }
    auto *question = new MessageHandleWidget(MessageHandleWidget::TwoButtons);
    question->setText(title, text);
    question->setWindowModality(Qt::ApplicationModal);
    m_lockQuestion = question;
    // The meeting may end while the question is open: the panel closes it
    // then, and an answer reaches only a panel that still exists.
    connect(question, &QDialog::accepted, this, [this, canJoin] { emit sigMeetingLock(canJoin); });
    question->show();
    question->activateWindow();
}

void ParticipantWidget::OnAllNotCanSpeak()
{
    // The role is tested at the click itself and does not rely on the button's visibility. False
    // tells the admin service that the others may not speak.
    if (isManager(ownRole())) {
        emit sigPeersMicManage(false);
    }
}

void ParticipantWidget::OnAllNotCanWords()
{
    if (isManager(ownRole())) {
        emit sigPeersWordsManage(false);
    }
}

void ParticipantWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Kept in the panel's own coordinates, as the point that should stay under the cursor
        // during a drag.
        m_pressPos = event->pos();
    }
}

void ParticipantWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_dragging = false;
}

void ParticipantWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_floatMode) {
        // A press at (30, 10) and a move to (35, 12) shift the panel by (5, 2). The cursor is then
        // over (30, 10) again, so the press point needs no update. A docked panel is left where
        // its parent put it.
        move(pos() + (event->pos() - m_pressPos));
    }
}

void ParticipantWidget::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    if (!m_floatMode) {
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Runs at each show while floating, so a dragged panel returns to this place. A panel of 400
    // by 600 on a screen whose available area starts at 0 goes to (200, 300); its size is kept.
    // Without a screen the left edge counts as 0.
    setGeometry(available.left() + width() / 2, height() / 2, width(), height());
}
