/*
 * Shows one participant and turns clicks on the row into requests. Room service signals keep the
 * copy in m_peer current, while the setters bring in pictures and the microphone and camera
 * states; together these decide what the hover bar and the menu offer. Entering the row builds the
 * bar, its second button builds the menu, and the number stored on the chosen action selects what
 * is sent. A request doesn't change the microphone, camera or peer state here: that waits for the
 * next setter call or service signal. The record and live flags are different, as they flip on the
 * click itself.
 */
#include "useritemwidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "meeting/panels/kickoutwidget.h"
#include "meeting/panels/siglingpost.h"
#include "services/iadminservice.h"
#include "services/iroomservice.h"
#include "widgets/translucentwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

namespace {

// Dynamic property that carries an action's number: a MenuType in the main menu, a debate role in
// the debate submenu.
constexpr char kTypeProperty[] = "type";
constexpr char kRowStyle[] = "QWidget { background:rgb(39,41,43); }";
constexpr char kHoverStyle[] = "QWidget { background:rgb(51,54,56); }";
constexpr char kGreyButtonStyle[]
    = "QPushButton{background:rgb(56,59,61);color:#B3B3B3;border-radius:4px;padding:0 8px;}"
      "QPushButton:pressed{background:#89cfff;}";
constexpr char kBlueButtonStyle[]
    = "QPushButton{background:rgb(0,122,204);color:#B3B3B3;border-radius:4px;padding:0 8px;}"
      "QPushButton:pressed{background:#89cfff;}";
constexpr char kCameraClosed[] = ":/Resources/public/camera_close.png";
constexpr char kAudioClosed[] = ":/Resources/public/audio_close.png";
constexpr char kSharing[] = ":/Resources/public/share_screen_status.png";
constexpr char kDebateRoleKey[] = "debateRole";
constexpr int kDebateRoomType = 1;

// Parses without exceptions: malformed text gives a discarded value, which is not an object, so it
// ends as an empty object just as an array or a bare number does. Callers can then read and write
// keys without checking the type.
json parseObject(const QString &text)
{
    if (text.isEmpty()) {
        return json::object();
    }
    json parsed = json::parse(text.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : json::object();
}

} // namespace

UserItemWidget::UserItemWidget(QWidget *parent)
    : Widget(parent)
{
    setStyleSheet(QString::fromLatin1(kRowStyle));

    m_nameLabel = new QLabel(this);
    m_nameLabel->setStyleSheet(QStringLiteral("color:white;"));
    // Names come from other people.
    m_nameLabel->setTextFormat(Qt::PlainText);
    // The row's width decides, not the name's: a long name is elided to fit.
    m_nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The filter refits the name whenever the label's size, font or style changes or it is first
    // shown.
    m_nameLabel->installEventFilter(this);
    m_shareLabel = new QLabel(this);
    m_cameraLabel = new QLabel(this);
    m_audioLabel = new QLabel(this);
    m_audioLabel->setObjectName(QStringLiteral("audio_status"));
    for (QLabel *label : {m_shareLabel, m_cameraLabel, m_audioLabel}) {
        label->setAlignment(Qt::AlignCenter);
        // Pictures are stretched to the fixed label size, so their own pixel size doesn't matter.
        label->setScaledContents(true);
        label->setFixedSize(scaled(kStatusSize), scaled(kStatusSize));
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(scaled(15), 0, scaled(10), 0);
    layout->addWidget(m_nameLabel, 1);
    layout->addWidget(m_shareLabel);
    layout->addSpacing(scaled(5));
    layout->addWidget(m_cameraLabel);
    layout->addWidget(m_audioLabel);
    setFixedHeight(scaled(kRowHeight));

    setPicture(m_cameraLabel, m_cameraPicture, QString::fromLatin1(kCameraClosed));
    setPicture(m_audioLabel, m_audioPicture, QString::fromLatin1(kAudioClosed));
    // The row filters its own events: eventFilter handles Enter and Leave before the widget's
    // normal event handling sees them.
    installEventFilter(this);

    IKernel *kernel = getKernel();
    // Kept as a raw pointer and used by ownRole, ownId and buildMoreMenu, so the service has to
    // outlive the row.
    m_roomService = kernel ? kernel->getInterface<IRoomService>() : nullptr;
    if (m_roomService) {
        // The signal reports whichever peer changed, so each row picks out its own id. The whole
        // record is replaced, rights included, and the name is rebuilt because the name or the
        // role may have changed.
        connect(m_roomService, &IRoomService::sigPeerUpdate, this, [this](PeerInfo peer) {
            if (peer.id == m_peer.id) {
                m_peer = peer;
                showName();
            }
        });
        // The role tested is the one stored in the row, not the one in the incoming record. A
        // host's row therefore ignores the single-right signals below, and the other rows take
        // over just the one field that each signal is about.
        const auto isMineAndNotHost = [this](const PeerInfo &peer) {
            return peer.id == m_peer.id && m_peer.role != PeerInfo::kRoleHost;
        };
        connect(m_roomService, &IRoomService::sigCmdPeerAudio, this,
                [this, isMineAndNotHost](PeerInfo peer) {
                    if (isMineAndNotHost(peer)) {
                        m_peer.canspeak = peer.canspeak;
                    }
                });
        connect(m_roomService, &IRoomService::sigCmdPeerWords, this,
                [this, isMineAndNotHost](PeerInfo peer) {
                    if (isMineAndNotHost(peer)) {
                        m_peer.canwords = peer.canwords;
                    }
                });
        connect(m_roomService, &IRoomService::sigCmdPeerCamera, this,
                [this, isMineAndNotHost](PeerInfo peer) {
                    if (isMineAndNotHost(peer)) {
                        m_peer.cancamera = peer.cancamera;
                    }
                });
        // Room-wide switches reach members only: hosts and co-hosts keep theirs.
        connect(m_roomService, &IRoomService::sigCmdAllAudio, this, [this](bool flag) {
            if (m_peer.role == PeerInfo::kRoleMember) {
                m_peer.canspeak = flag;
            }
        });
        connect(m_roomService, &IRoomService::sigCmdAllWords, this, [this](bool flag) {
            if (m_peer.role == PeerInfo::kRoleMember) {
                m_peer.canwords = flag;
            }
        });
    }

    // Without an admin service these signals have no receiver from here, and the menu entries
    // behind them do nothing more. sigPeerRename is not among the connections, so a rename ends at
    // the signal as far as this class goes.
    if (IAdminService *admin = kernel ? kernel->getInterface<IAdminService>() : nullptr) {
        connect(this, &UserItemWidget::sigPeerEnableSpeak, admin, &IAdminService::setPeerAudio);
        connect(this, &UserItemWidget::sigPeerEnableWords, admin, &IAdminService::setPeerWords);
        connect(this, &UserItemWidget::sigPeerEnableShare, admin, &IAdminService::setPeerShare);
        connect(this, &UserItemWidget::sigPeerEnableCamera, admin, &IAdminService::setPeerCamera);
        // Unlike its neighbours this signal carries the flag first and the peer id second.
        connect(this, &UserItemWidget::sigBecomeCoHost, admin, &IAdminService::setPeerUnionHost);
        connect(this, &UserItemWidget::sigBecomeHost, admin, &IAdminService::setPeerHost);
        connect(this, &UserItemWidget::sigRequireCamera, admin, &IAdminService::requirePeerCamera);
        connect(this, &UserItemWidget::sigRequireMicrophone, admin,
                &IAdminService::requirePeerMicrophone);
        connect(this, &UserItemWidget::sigSetPeerAppData, admin, &IAdminService::setPeerAppData);
        connect(this, &UserItemWidget::sigSetVideoClarity, admin, &IAdminService::setVideoClarity);
    }
}

void UserItemWidget::setPeerInfo(const PeerInfo &peer)
{
    m_peer = peer;
    showName();
}

// Derives the mark from the role and hands over to fitName. Call it after each change of m_peer's
// name or role and after a language change, since m_roleMark holds translated text.
void UserItemWidget::showName()
{
    switch (m_peer.role) {
    case PeerInfo::kRoleHost:
        m_roleMark = tr("(hostess)");
        break;
    case PeerInfo::kRoleCoHost:
        m_roleMark = tr("(co-host)");
        break;
    case PeerInfo::kRoleMember:
        m_roleMark.clear();
        break;
    default:
        // An unknown role leaves the text as it was; if no name was ever shown, m_nameShown stays
        // false and fitName keeps doing nothing.
        return;
    }
    m_nameShown = true;
    fitName();
}

// Sets the label from the full display name each time, never from the text already shown, so a row
// that grows gets back the letters it lost. The mark's width is taken off first: with 120 pixels
// of room and a mark of 40, the name is elided to 80.
void UserItemWidget::fitName()
{
    // Resize and show events can arrive before setPeerInfo; there is nothing to fit yet.
    if (!m_nameShown) {
        return;
    }
    // A long name gives way, the role mark always shows.
    // Only a row that is laid out knows its room.
    const int room = m_nameLabel->isVisible() ? m_nameLabel->contentsRect().width() : 0;
    QString name = m_peer.displayname;
    if (room > 0) {
        const QFontMetrics metrics(m_nameLabel->font());
        // If the mark alone is wider than the label the difference would be negative, so the name
        // gets a width of 0 instead.
        name = metrics.elidedText(name, Qt::ElideRight,
                                  qMax(0, room - metrics.horizontalAdvance(m_roleMark)));
    }
    m_nameLabel->setText(name + m_roleMark);
    // The tooltip gives the full name only when the label had to shorten it.
    m_nameLabel->setToolTip(name == m_peer.displayname ? QString()
                                                       : m_peer.displayname + m_roleMark);
}

// Keeps the path next to the pixmap, because a QPixmap doesn't tell where it was loaded from and
// the picture getters return the path. An empty path clears the label.
void UserItemWidget::setPicture(QLabel *label, QString &kept, const QString &picture)
{
    kept = picture;
    label->setPixmap(picture.isEmpty() ? QPixmap() : QPixmap(picture));
}

void UserItemWidget::setAudioStatus(const QString &picture, bool on)
{
    // This flag picks the mute button's text and action and the menu's microphone entry; the
    // picture doesn't influence them.
    m_audioOn = on;
    setPicture(m_audioLabel, m_audioPicture, picture);
}

void UserItemWidget::setVideoStatus(const QString &picture, bool on)
{
    m_cameraOn = on;
    setPicture(m_cameraLabel, m_cameraPicture, picture);
}

void UserItemWidget::setAudioMuted(bool muted)
{
    // Only stops later sound levels from replacing the microphone picture. It neither changes the
    // picture now nor touches m_audioOn.
    m_levelMuted = muted;
}

// Levels above 1 are rounded up to the next ten for whole numbers: 41 becomes 50 and then 50,
// while 40 becomes 49 and then 40. The picture files therefore go in steps of ten, and 1 or less
// gives the plain microphone.
QString UserItemWidget::soundLevelPicture(float level)
{
    if (level > 1.0f) {
        const int n = int(level + 10.0f - 1.0f) / 10 * 10;
        return QStringLiteral(":/Resources/public/microphone_%1.png").arg(n);
    }
    return QStringLiteral(":/Resources/public/microphone.png");
}

void UserItemWidget::setSoundLevel(float level)
{
    // Without this a level that arrives after muting would replace the closed microphone by an
    // open one.
    if (m_levelMuted) {
        return;
    }
    setPicture(m_audioLabel, m_audioPicture, soundLevelPicture(level));
}

void UserItemWidget::OnShareStatusChange(bool sharing)
{
    // Not sharing clears the label, whose fixed size still keeps its place in the row.
    setPicture(m_shareLabel, m_sharePicture, sharing ? QString::fromLatin1(kSharing) : QString());
}

// Without a room service the user counts as a plain member, so no hover bar appears.
int UserItemWidget::ownRole() const
{
    return m_roomService ? m_roomService->getCurrentPeer().role : PeerInfo::kRoleMember;
}

uint32_t UserItemWidget::ownId() const
{
    return m_roomService ? m_roomService->getCurrentId() : 0;
}

// Handles two objects: the name label, whose events trigger a refit and then go on as usual, and
// the row itself, where entering and leaving change the colour and create or drop the hover bar.
// Everything else goes to the base class.
bool UserItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameLabel) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show
            || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            // Setting the text again doesn't change the label's width, because its horizontal size
            // policy is Ignored, so the refit doesn't cause another resize.
            fitName();
        }
        return Widget::eventFilter(watched, event);
    }
    if (watched != this) {
        return Widget::eventFilter(watched, event);
    }
    // Asked at each event, so a user who has just become host or co-host gets the bar at the next
    // Enter.
    const bool manager = [this] {
        const int role = ownRole();
        return role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost;
    }();
    switch (event->type()) {
    case QEvent::Enter:
        setStyleSheet(QString::fromLatin1(kHoverStyle));
        if (manager) {
            createHoverBar();
            if (m_hoverBar->isHidden()) {
                m_hoverBar->show();
            }
        }
        // Returning true ends the event here; the row's own event handling doesn't see Enter or
        // Leave.
        return true;
    case QEvent::Leave:
        setStyleSheet(QString::fromLatin1(kRowStyle));
        if (manager && m_hoverBar) {
            // WA_DeleteOnClose deletes the bar after close, and both buttons go with it as its
            // children. The three pointers have to be cleared together, since createHoverBar,
            // userEnableSpeak and OnMoreSettingBtnClicked test them.
            m_hoverBar->close();
            m_hoverBar = nullptr;
            m_muteButton = nullptr;
            m_moreButton = nullptr;
        }
        return true;
    default:
        return Widget::eventFilter(watched, event);
    }
}

void UserItemWidget::changeEvent(QEvent *event)
{
    // Only the role mark needs renewing. The bar and the menu fetch their translated texts each
    // time they are built.
    if (event->type() == QEvent::LanguageChange) {
        showName();
    }
    Widget::changeEvent(event);
}

// Builds the bar for the state the row has now. It is a plain child outside the row's layout, so
// it lies over the row from the top left corner and doesn't move the labels.
void UserItemWidget::createHoverBar()
{
    // A second Enter without a Leave keeps the existing bar and its connections.
    if (m_hoverBar) {
        return;
    }
    m_hoverBar = new QWidget(this);
    m_hoverBar->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QHBoxLayout(m_hoverBar);
    layout->setContentsMargins(scaled(5), 0, 0, 0);
    layout->setSpacing(scaled(3));
    m_hoverBar->setGeometry(QRect(m_hoverBar->pos(), QSize(scaled(kHoverBarWidth),
                                                           scaled(kHoverBarHeight))));

    m_muteButton = new QPushButton(m_audioOn ? tr("mute") : tr("Require enable microphone"),
                                   m_hoverBar);
    m_muteButton->setFixedHeight(scaled(kHoverButtonHeight));
    // The host can't be muted from here; the button stays visible but grey and disabled.
    if (m_peer.role == PeerInfo::kRoleHost) {
        m_muteButton->setEnabled(false);
        m_muteButton->setStyleSheet(QString::fromLatin1(kGreyButtonStyle));
    } else {
        m_muteButton->setEnabled(true);
        m_muteButton->setStyleSheet(QString::fromLatin1(kBlueButtonStyle));
    }
    m_moreButton = new QPushButton(tr("more"), m_hoverBar);
    m_moreButton->setFixedHeight(scaled(kHoverButtonHeight));
    m_moreButton->setStyleSheet(QString::fromLatin1(kBlueButtonStyle));
    layout->addWidget(m_muteButton);
    layout->addWidget(m_moreButton);
    layout->addStretch(1);
    connect(m_muteButton, &QPushButton::clicked, this, &UserItemWidget::userEnableSpeak);
    connect(m_moreButton, &QPushButton::clicked, this, &UserItemWidget::OnMoreSettingBtnClicked);
}

// Switching off is an order, switching on is only a request to the participant. The button's text
// changes at once, but m_audioOn waits for setAudioStatus, so a second click before that sends the
// same thing again.
void UserItemWidget::userEnableSpeak()
{
    if (m_audioOn) {
        if (m_muteButton) {
            m_muteButton->setText(tr("Require enable microphone"));
        }
        emit sigPeerEnableSpeak(m_peer.id, false);
    } else {
        if (m_muteButton) {
            m_muteButton->setText(tr("mute"));
        }
        OnRequireMicrophone();
    }
}

// Sends the opposite of the last state reported through setVideoStatus, so the one slot serves
// both the disable and the enable entry.
void UserItemWidget::userEnableCamera()
{
    emit sigPeerEnableCamera(m_peer.id, !m_cameraOn);
}

void UserItemWidget::OnRequireCamera()
{
    emit sigRequireCamera(m_peer.id);
}

void UserItemWidget::OnRequireMicrophone()
{
    emit sigRequireMicrophone(m_peer.id);
}

// Every entry that ends in one of the two setting slots has to be made here: a missing property
// reads as 0, which means TypeRename in one slot and no debate role in the other.
QAction *UserItemWidget::addMenuAction(QMenu *menu, const QString &text, int type)
{
    QAction *action = menu->addAction(text);
    action->setProperty(kTypeProperty, type);
    return action;
}

int UserItemWidget::debateRoleOf(const QString &appData)
{
    const json data = parseObject(appData);
    int role = 0;
    // The role starts at 0, so data without the key yields no role.
    JsonRead::get(data, kDebateRoleKey, role);
    return role;
}

// Role 2 put into {"a":1} gives {"a":1,"debateRole":2}. Text that isn't a JSON object counts as
// empty, so the result then holds the role alone.
QString UserItemWidget::withDebateRole(const QString &appData, int role)
{
    json data = parseObject(appData);
    data[kDebateRoleKey] = role;
    return jsonToQString(data);
}

// Builds the menu from the row's present state, so the entries are right for the moment of opening
// only. Actions gathered in handled share one slot, OnParticipantSettingMenu; the camera entries
// and the debate roles are connected one by one and must stay out of that list.
QMenu *UserItemWidget::buildMoreMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ParticipantSettingMenu"));
    setTranslucentWhereComposited(menu);
    // The popup doesn't block, so nobody waits to delete the menu; it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | windowFlags() | Qt::Popup
                         | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);

    const bool peerIsHost = m_peer.role == PeerInfo::kRoleHost;
    const bool own = m_peer.id == ownId();
    QList<QAction *> handled;

    handled << addMenuAction(menu, tr("Rename"), TypeRename);

    const Room room = m_roomService ? m_roomService->getRoom() : Room();
    if (room.roomtype == kDebateRoomType) {
        QMenu *debate = menu->addMenu(tr("set debate role"));
        auto *group = new QActionGroup(debate);
        const int current = debateRoleOf(m_peer.appdata);
        const QStringList names{tr("No role"), tr("Positive"), tr("Negative"), tr("Host")};
        // The index in the list is the role value that gets stored, so the order of the names
        // matters: Negative is 2 and Host is 3.
        for (int role = 0; role < names.size(); ++role) {
            // These numbers overlap with MenuType: role 1 would read as TypeToggleCamera in
            // OnParticipantSettingMenu. That is why they have a slot of their own.
            QAction *action = addMenuAction(debate, names.at(role), role);
            action->setCheckable(true);
            action->setChecked(role == current);
            // The group is exclusive by default, so checking one role unchecks the previous one.
            group->addAction(action);
            connect(action, &QAction::triggered, this,
                    [this, action] { OnParticipantSettingArgueRole(action); });
        }
    }

    // Nothing that restricts, promotes or removes is offered on the host's row.
    if (!peerIsHost) {
        if (!m_audioOn) {
            // Goes out as sigPeerEnableSpeak with true, unlike the hover bar's button, which only
            // asks. When the microphone is on there is no entry, as the bar does the muting.
            handled << addMenuAction(menu, tr("Enable microphone"), TypeEnableMicrophone);
        }
        if (m_cameraOn) {
            QAction *off = addMenuAction(menu, tr("Disable camera"), TypeToggleCamera);
            connect(off, &QAction::triggered, this, &UserItemWidget::userEnableCamera);
        } else {
            // With the camera off there are two ways: ask the participant, or switch it on through
            // the same slot that switches it off.
            QAction *ask = addMenuAction(menu, tr("Require enable camera"), TypeRequireCamera);
            connect(ask, &QAction::triggered, this, &UserItemWidget::OnRequireCamera);
            QAction *on = addMenuAction(menu, tr("Enable camera"), TypeToggleCamera);
            connect(on, &QAction::triggered, this, &UserItemWidget::userEnableCamera);
        }
        handled << addMenuAction(menu,
                                 m_peer.role == PeerInfo::kRoleCoHost
                                     ? tr("Remove co-host permissions")
                                     : tr("Set as co-host"),
                                 TypeCoHost);
        // Passing on the host role is offered to the host only; a co-host sees the entries around
        // it but not this one.
        if (ownRole() == PeerInfo::kRoleHost) {
            handled << addMenuAction(menu, tr("Set host"), TypeSetHost);
        }
        // These two flags live in this row alone and start as false, so a new row first offers to
        // allow.
        handled << addMenuAction(menu, m_recAllowed ? tr("No rec") : tr("Allow rec"), TypeRecord);
        handled << addMenuAction(menu, m_liveAllowed ? tr("No live") : tr("Allow live"), TypeLive);
        handled << addMenuAction(menu, m_peer.canshare ? tr("No sharing") : tr("Allow sharing"),
                                 TypeShare);
        handled << addMenuAction(menu, m_peer.canwords ? tr("No chat") : tr("Can chat"), TypeWords);
        handled << addMenuAction(menu, tr("Kick out"), TypeKickOut);
    }
    if (!own) {
        handled << addMenuAction(menu, tr("Kill process"), TypeKillProcess);
    }
    handled << addMenuAction(menu, tr("Set SD video"), TypeStandardVideo);
    handled << addMenuAction(menu, tr("Set HD video"), TypeHighVideo);
    handled << addMenuAction(menu, tr("Send logs"), TypeSendLogs);

    for (QAction *action : qAsConst(handled)) {
        // triggered only passes the checked state, so the lambda has to carry the action whose
        // number is wanted.
        connect(action, &QAction::triggered, this,
                [this, action] { OnParticipantSettingMenu(action); });
    }
    menu->setFixedWidth(scaled(kMenuWidth));
    return menu;
}

void UserItemWidget::OnMoreSettingBtnClicked()
{
    QMenu *menu = buildMoreMenu();
    // Opens at the top right corner of the button, or of the row when the bar has already gone.
    const QPoint at = m_moreButton ? m_moreButton->mapToGlobal(QPoint(m_moreButton->width(), 0))
                                   : mapToGlobal(QPoint(width(), 0));
    // No loop of its own: the peer may leave while the menu is open, and the
    // menu goes with the row.
    menu->popup(at);
}

// Turns the number of the chosen action into one signal or message. The rights entries send the
// opposite of what m_peer holds now, matching the text that buildMoreMenu showed, unless the
// record changed while the menu was open.
void UserItemWidget::OnParticipantSettingMenu(QAction *action)
{
    if (!action) {
        return;
    }
    const uint32_t id = m_peer.id;
    switch (action->property(kTypeProperty).toInt()) {
    case TypeRename:
        emit sigPeerRename(id, m_peer.displayname);
        break;
    case TypeShare:
        emit sigPeerEnableShare(id, !m_peer.canshare);
        break;
    case TypeKickOut:
        // The slot is public and can be called without the menu, so the own id is tested here as
        // well.
        if (id != ownId()) {
            // Created without a parent passed in, as the row may disappear while the question is
            // still open.
            auto *kick = new KickOutWidget(m_peer);
            kick->show();
        }
        break;
    case TypeWords:
        emit sigPeerEnableWords(id, !m_peer.canwords);
        break;
    case TypeCoHost:
        // Raises a member and lowers a co-host; for a host neither branch applies and nothing is
        // sent.
        if (m_peer.role == PeerInfo::kRoleMember) {
            emit sigBecomeCoHost(true, id);
        } else if (m_peer.role == PeerInfo::kRoleCoHost) {
            emit sigBecomeCoHost(false, id);
        }
        break;
    case TypeSetHost:
        if (id != ownId()) {
            emit sigBecomeHost(id);
        }
        break;
    case TypeKillProcess:
        if (id != ownId()) {
            postSiglingTo(QStringLiteral("killprocess"), json::object(), id, Room::ScopePeer);
        }
        break;
    case TypeStandardVideo:
        emit sigSetVideoClarity(id, kClarityStandard);
        break;
    case TypeHighVideo:
        emit sigSetVideoClarity(id, kClarityHigh);
        break;
    case TypeEnableMicrophone:
        emit sigPeerEnableSpeak(id, true);
        break;
    case TypeSendLogs:
        postSiglingTo(QStringLiteral("send_logs"), json{{"type", "request"}}, id, Room::ScopePeer);
        break;
    case TypeRecord:
        // Flipped first, so the message and the next menu text both use the new value: the first
        // click sends true, the second false. No answer is awaited.
        m_recAllowed = !m_recAllowed;
        postSiglingTo(QStringLiteral("rec_permission"), json{{"ispublic", m_recAllowed}}, id,
                      Room::ScopePeer);
        break;
    case TypeLive:
        // The whole room is told, not just the peer, so the body has to name the participant. For
        // peer 42 the first click sends peerId 42 with the name, and the second sends 0 with an
        // empty name to end it.
        m_liveAllowed = !m_liveAllowed;
        postSigling(QStringLiteral("LiveUpdate"),
                    json{{"peerId", m_liveAllowed ? id : 0u},
                         {"peerName", m_liveAllowed ? m_peer.displayname.toStdString()
                                                    : std::string()}},
                    Room::ScopeRoom);
        break;
    default:
        break;
    }
}

void UserItemWidget::OnParticipantSettingArgueRole(QAction *action)
{
    if (!action) {
        return;
    }
    const int role = action->property(kTypeProperty).toInt();
    // The complete application data goes out with only the role replaced. m_peer keeps its old
    // copy until the room service reports the update.
    emit sigSetPeerAppData(m_peer.id, withDebateRole(m_peer.appdata, role));
}
