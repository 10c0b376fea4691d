/*
 * Shows one participant's stream and links it to the engine, the room and the layout. The
 * constructor builds the inner view and lock marks before it registers with the observer registry
 * and the render manager; the destructor undoes both registrations. Engine threads ask enabled()
 * and call deliverFrame, while the rest handles GUI events and stream changes. setStreamInfo
 * assigns the stream, and setVideoStreamLayer then decides whether this view holds a high-quality
 * subscription. Clicks and menu entries end in signals or in calls to the manager.
 */
#include "videorenderwidget.h"

#include "base/jsonutil.h"
#include "base/paths.h"
#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/nativeplacerepaint.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/renderinnerwidget.h"
#include "media/videoobserverregistry.h"
#include "media/videorendermanager.h"
#include "services/iroomservice.h"
#include "services/records.h"
#include "services/speaker.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kLockMarkSize = 20;
constexpr int kLockMarkMargin = 6;

IRoomService *roomService()
{
    IKernel *kernel = getKernel();
    // Null without a kernel, so callers check the result before use.
    return kernel ? kernel->getInterface<IRoomService>() : nullptr;
}

QLabel *makeLockMark(QWidget *parent, const QString &name, const QString &image, bool native)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(name);
    const int side = scaled(kLockMarkSize);
    mark->setFixedSize(side, side);
    mark->setScaledContents(true);
    mark->setPixmap(QPixmap(image));
    // Clicks on a mark go through to the view below it.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (native) {
        // Above an inner view the engine draws into, only a native window
        // stays visible. The picture cannot show through it, so the round
        // mark gets a dark ground of its own and the window is cut to the
        // circle. Over a view that Qt draws itself a native sibling would
        // keep that view's picture off the screen.
        mark->setAttribute(Qt::WA_NativeWindow);
        mark->setAutoFillBackground(true);
        QPalette palette = mark->palette();
        palette.setColor(QPalette::Window, Qt::black);
        mark->setPalette(palette);
        mark->setMask(QRegion(mark->rect(), QRegion::Ellipse));
    }
    // Stays hidden until updateLockMarks finds that the view's stream is locked.
    mark->hide();
    return mark;
}

QString twoDigits(int value)
{
    // 7 becomes "07" and 12 stays "12". The value must not be negative, which countdownTick
    // ensures by stopping at 0.
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

} // namespace

VideoRenderWidget::VideoRenderWidget(QWidget *parent, bool hardware)
    : Widget(parent)
{
    registerRecordMetaTypes();
    setObjectName(QStringLiteral("VideoRenderWidget"));
    // Closing the view deletes it, and the destructor then gives back its subscription and
    // registrations.
    setAttribute(Qt::WA_DeleteOnClose);

    m_inner = RenderInnerWidget::create(this, hardware);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_inner->widget());
    // Mouse events pass through the inner view, so double clicks and context menus arrive here.
    m_inner->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);

    setContextMenuPolicy(Qt::DefaultContextMenu);
    setMouseTracking(true);

    // Asked after the inner view has been created, since that decides whether the marks must be
    // native windows too.
    const bool native = m_inner->widget()->testAttribute(Qt::WA_NativeWindow);
    m_roomLockMark = makeLockMark(this, QStringLiteral("roomLockMark"),
                                  QStringLiteral(":/Resources/main/render/room_lock.png"), native);
    m_userLockMark = makeLockMark(this, QStringLiteral("userLockMark"),
                                  QStringLiteral(":/Resources/main/render/user_lock.png"), native);
    // The layout moves the view, its layout the inner view, and the window
    // system may report any of those places late.
    for (QWidget *widget :
         {static_cast<QWidget *>(this), m_inner->widget(), static_cast<QWidget *>(m_roomLockMark),
          static_cast<QWidget *>(m_userLockMark)}) {
        NativePlaceRepaint::watch(widget);
    }

    m_registry = RenderContext::observerRegistry();
    if (m_registry) {
        // An engine thread may call this observer as soon as it is registered, so the inner view
        // that deliverFrame uses has to exist by now.
        m_registry->addVideoObserver(this);
    }
    VideoRenderManager::instance()->addRender(this);

    if (IRoomService *room = roomService()) {
        connect(room, &IRoomService::sigPeerUpdate, this, &VideoRenderWidget::onPeerUpdate);
    }
}

VideoRenderWidget::~VideoRenderWidget()
{
    qDebug() << "~VideoRenderWidget" << m_stream.peerid << m_stream.streamId;
    if (m_countdownTimer) {
        m_countdownTimer->stop();
    }
    // Held to the end of the destructor, because removeRender may drop the manager's shared
    // instance when this is the last view.
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    // Only what this view subscribed, so the other views' counts stay right.
    if (m_subscribed) {
        manager->unsubscribe(m_stream);
        m_subscribed = false;
    }
    manager->removeRender(this);
    if (m_registry) {
        // Waits for deliveries that are still inside this view. It has to happen here, while the
        // members and the inner view that deliverFrame uses still exist.
        m_registry->removeVideoObserver(this);
    }
}

bool VideoRenderWidget::isSelf() const
{
    IRoomService *room = roomService();
    // Without a room service no view counts as the user's own.
    return room && m_stream.peerid == room->getCurrentId();
}

bool VideoRenderWidget::countdownRunning() const
{
    return m_countdownTimer && m_countdownTimer->isActive();
}

void VideoRenderWidget::setStreamInfo(const TmStreamInfo &info)
{
    // A record of the same stream keeps its subscription: telling the owner
    // "not big" and "big" again for every update would flap its encoder. A
    // new stream gives back what the old one held first; the caller sets the
    // layer again for it.
    const bool sameStream = info.streamId == m_stream.streamId && info.peerid == m_stream.peerid
                            && info.streamType == m_stream.streamType;
    if (!sameStream) {
        if (m_subscribed) {
            // Must run before m_stream is overwritten: the count to give back belongs to the old
            // stream id.
            VideoRenderManager::instance()->unsubscribe(m_stream);
            m_subscribed = false;
        }
        // Back to 0, so that the caller's next setVideoStreamLayer(1) is not dropped as unchanged
        // and subscribes the new stream.
        m_layer = 0;
    }
    m_stream = info;
    // The engine delivers a share under the peer id plus the offset, which keeps a peer's camera
    // and share frames apart although both carry the same peer id.
    m_frameUid = info.peerid
                 + (info.streamType == TmStreamInfo::kScreenShareStream ? kShareUidOffset : 0);

    if (IRoomService *room = roomService()) {
        if (room->hasPeer(info.peerid)) {
            // getPeer can throw a QString; catching it here lets the lock marks and the signal
            // below still be brought up to date.
            try {
                const PeerInfo peer = room->getPeer(info.peerid);
                m_inner->setDisplayName(peer.displayname);
                m_inner->setStreamInfo(info);
            } catch (const QString &error) {
                qWarning() << "VideoRenderWidget::setStreamInfo" << error;
            }
        }
    }
    // The marks compare the lock ids with m_stream, so this has to follow its assignment.
    updateLockMarks();
    emit sigStreamInfoUpdated();

    // Just shares with attached data can carry a speaking time, and the room has to have its
    // display switched on.
    if (isScreenShare() && !info.appData.isEmpty()) {
        IRoomService *room = roomService();
        if (room && room->getRoom().shareshowtime) {
            startCountdown();
        }
    }
}

void VideoRenderWidget::startCountdown()
{
    // A peer's stream data: parsed with the limits of everything from the server.
    json appData;
    parseServerJson(m_stream.appData.toStdString(), appData);
    // Data that failed to parse or is not an object ends here; looking up a key in another kind of
    // value could fail.
    if (!appData.is_object() || !appData.contains("speaker")) {
        return;
    }
    const Speaker speaker = Speaker::parse(appData["speaker"]);
    qDebug() << "VideoRenderWidget::setStreamInfo speaker starttime" << speaker.starttime;
    // With a zero start time there is no moment to count from.
    if (speaker.starttime == 0) {
        return;
    }
    // Time allowed less time already used: a 600 second period that began 100 seconds ago leaves
    // 500, so a view opened late joins at the right place. An overrun gives a negative value,
    // which the first tick turns into 0.
    m_countdown = int(periodDurationSeconds(speaker.speaktime)
                      - (RenderContext::currentTimestamp() - speaker.starttime));
    // A newer record of the stream replaces the running countdown. Without this the old timer
    // would go on too, and each interval would count twice.
    if (m_countdownTimer) {
        m_countdownTimer->stop();
        m_countdownTimer->deleteLater();
    }
    m_countdownTimer = new QTimer(this);
    connect(m_countdownTimer, &QTimer::timeout, this, &VideoRenderWidget::countdownTick);
    m_countdownTimer->start(kCountdownIntervalMs);
}

void VideoRenderWidget::countdownTick()
{
    --m_countdown;
    // At the end the timer is stopped and the text stays at "00 : 00".
    if (m_countdown < 1) {
        if (m_countdownTimer) {
            m_countdownTimer->stop();
            // This runs inside the timer's own timeout signal, so the timer is deleted later and
            // not while it is still emitting.
            m_countdownTimer->deleteLater();
            m_countdownTimer = nullptr;
        }
        m_countdown = 0;
    }
    // Minutes are not split into hours: 125 seconds read "02 : 05" and 3725 read "62 : 05".
    const QString text = QStringLiteral("%1 : %2")
                             .arg(twoDigits(m_countdown / 60), twoDigits(m_countdown % 60));
    m_inner->setInfoText(text);
}

TmStreamInfo VideoRenderWidget::streamInfo() const
{
    return m_stream;
}

void VideoRenderWidget::setVisible(bool visible)
{
    Widget::setVisible(visible);
    // Takes isVisible() and not the argument, because a view told to show stays invisible while
    // its parent is hidden. The stored copy is there for enabled(), which engine threads call and
    // where QWidget may not be asked.
    m_visible = isVisible();
}

void VideoRenderWidget::setVideoStreamLayer(int layer)
{
    // Repeated calls with the same layer change nothing, so a layout pass may set it freely.
    if (layer == m_layer) {
        return;
    }
    qDebug() << "setVideoStreamLayer" << m_stream.streamId << layer;
    m_layer = layer;
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    // Layer 1 holds the stream in high quality; any other value gives it back. m_subscribed limits
    // the view to one count, so going from 1 to 0 to 2 unsubscribes once.
    if (layer == 1) {
        if (!m_subscribed) {
            manager->subscribe(m_stream);
            m_subscribed = true;
        }
    } else if (m_subscribed) {
        // Never give back a count that another view holds.
        manager->unsubscribe(m_stream);
        m_subscribed = false;
    }
}

void VideoRenderWidget::setShowInfo(bool show)
{
    if (m_inner) {
        m_inner->setShowInfo(show);
    }
}

bool VideoRenderWidget::attachNativeView(bool attach)
{
    QAgoraSDKSignal *bridge = RenderContext::agoraSDKSignal();
    if (!bridge) {
        return false;
    }
    // winId() makes Qt create a native window if the inner view has none yet; detaching passes 0
    // and creates nothing.
    const WId handle = attach ? m_inner->widget()->winId() : 0;
    // The user's own picture comes from the local capture, not from a remote id, and needs the
    // other engine call.
    if (isSelf()) {
        return bridge->setupLocalVideo(handle);
    }
    return bridge->setupRemoteVideo(uid(), handle);
}

int VideoRenderWidget::deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored)
{
    // Runs on the thread that delivers the frame, so it goes straight to the inner view and
    // touches no other widget state.
    return m_inner->deliverFrame(frame, rotation, mirrored);
}

bool VideoRenderWidget::enabled() const
{
    // Read from engine threads, hence the atomic loads. When this is false the registry skips the
    // view and no frame is copied for it.
    return m_visible.load() && !m_hidden.load();
}

void VideoRenderWidget::renderFrame()
{
    m_inner->renderFrame();
}

void VideoRenderWidget::updateLockMarks()
{
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    // The empty check matters: with no lock set the manager's id is empty too, and a view without
    // a stream would otherwise be marked as locked.
    const bool room = !m_stream.streamId.isEmpty()
                      && manager->roomLockStreamId() == m_stream.streamId;
    const bool user = !m_stream.streamId.isEmpty()
                      && manager->userLockStreamId() == m_stream.streamId;
    m_roomLockMark->setVisible(room);
    m_userLockMark->setVisible(user);
    // Comes after the visibility changes, since the user mark's place depends on whether the room
    // mark is shown.
    placeLockMarks();
}

void VideoRenderWidget::placeLockMarks()
{
    const int margin = scaled(kLockMarkMargin);
    m_roomLockMark->move(margin, margin);
    // isVisibleTo tells whether the mark would show with the view, so the place is right even
    // while the view is hidden. Before scaling, the user mark sits at 6 + 6 + 20 = 32 beside the
    // room mark, or at 6 when alone.
    const int userX = m_roomLockMark->isVisibleTo(this) ? margin * 2 + m_roomLockMark->width()
                                                          : margin;
    m_userLockMark->move(userX, margin);
    for (QLabel *mark : {m_roomLockMark, m_userLockMark}) {
        if (mark->isVisible()) {
            // The inner view is a sibling of the marks and could cover them.
            mark->raise();
        }
    }
}

void VideoRenderWidget::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    placeLockMarks();
}

bool VideoRenderWidget::event(QEvent *event)
{
    const bool result = Widget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        // Shown with a parent, a view gets no setVisible call of its own.
        m_visible = isVisible();
    }
    return result;
}

void VideoRenderWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel();
    // In this setting the projector follows a chosen peer, so a double click picks that peer. A
    // share is left out, because modeChanged looks the focused peer up by id alone.
    if (manager->canOpenProjector() && settings && settings->dualScreenShower() == 2
        && !isScreenShare()) {
        manager->setProjectorFocusUid(peerId());
    } else if (manager->userLockStreamId().isEmpty()
               || manager->userLockStreamId() != m_stream.streamId) {
        // The first double click asks for the focus; once this stream holds the user lock, the
        // next one opens it full screen.
        emit sigWantToFocus(this);
    } else {
        ShowFullScreen();
    }
}

void VideoRenderWidget::mouseMoveEvent(QMouseEvent *event)
{
    // An ignored move event goes on to the parent widget.
    event->ignore();
}

QMenu *VideoRenderWidget::buildContextMenu()
{
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel();
    IRoomService *room = roomService();
    auto *menu = new QMenu(this);
    // The menu deletes itself when it closes, so buildContextMenu can make a new one with current
    // texts each time.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // The same condition as for a double click, so the menu and the mouse offer the projector in
    // the same cases.
    if (manager->canOpenProjector() && settings && settings->dualScreenShower() == 2
        && !isScreenShare()) {
        QMenu *projector = menu->addMenu(tr("PreviewProjector"));
        AddProjectorMenuMonitors(projector, this, SLOT(OpenPreviewProjector()));
    }

    const bool hideMine = settings && settings->hideMyStream();
    QAction *hide = menu->addAction(hideMine ? tr("display my stream") : tr("hidden my stream"));
    // Goes to the manager, as the entry acts on the user's own view whichever view was clicked.
    connect(hide, &QAction::triggered, manager.data(), &VideoRenderManager::SetHiddenMyStream);

    // When the room's layout is followed, single users cannot change the focus and both lock
    // entries are left out. Without a room service the user entry stays and the host's entry does
    // not appear.
    if (!room || !room->getRoom().roomlayoutfollow) {
        const bool userLocked = !manager->userLockStreamId().isEmpty()
                                && manager->userLockStreamId() == m_stream.streamId;
        QAction *user = menu->addAction(userLocked ? tr("Unlock User Focus")
                                                   : tr("Lock User Focus"));
        // The same signal serves locking and unlocking; the receiver has to tell them apart by the
        // current lock id.
        connect(user, &QAction::triggered, this, [this] { emit sigWantToFocus(this); });
        if (room && room->getCurrentPeer().role == PeerInfo::kRoleHost) {
            const bool roomLocked = !manager->roomLockStreamId().isEmpty()
                                    && manager->roomLockStreamId() == m_stream.streamId;
            QAction *lock = menu->addAction(roomLocked ? tr("Unlock Romo Focus")
                                                       : tr("Lock Room Focus"));
            connect(lock, &QAction::triggered, this, [this] { emit sigLockFocus(this); });
        }
    }

    QAction *full = menu->addAction(tr("Full screen display"));
    connect(full, &QAction::triggered, this, &VideoRenderWidget::ShowFullScreen);
    return menu;
}

void VideoRenderWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // No loop of its own: the view may go (its peer leaves) while the menu is
    // open, and the menu goes with it.
    menu->popup(event->globalPos());
}

void VideoRenderWidget::AddProjectorMenuMonitors(QMenu *parent, QObject *target, const char *slot)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Starts at 1 because Qt lists the primary screen first. Index 1 is labelled as display 2, for
    // example "Display 2: 1920x1080 @ 1920,0".
    for (int i = 1; i < screens.size(); ++i) {
        const QRect geometry = screens.at(i)->geometry();
        const QString text = QStringLiteral("%1 %2: %3x%4 @ %5,%6")
                                 .arg(tr("Display"))
                                 .arg(i + 1)
                                 .arg(geometry.width())
                                 .arg(geometry.height())
                                 .arg(geometry.x())
                                 .arg(geometry.y());
        QAction *action = parent->addAction(text, target, slot);
        action->setProperty("monitor", i);
    }
}

void VideoRenderWidget::OpenPreviewProjector()
{
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    // The share and focus ids are kept apart in the manager, and modeChanged picks between them by
    // the dual-screen setting.
    if (isScreenShare()) {
        manager->setProjectorShareUid(peerId());
    } else {
        manager->setProjectorFocusUid(peerId());
    }
}

void VideoRenderWidget::updateAudioStreamStatus(bool enabled)
{
    m_inner->setAudioEnabled(enabled);
}

void VideoRenderWidget::updateVideoStreamStatus(bool enabled)
{
    // The manager sends a status to each view of the owner, so a camera switched off also reaches
    // the owner's share, whose picture must stay on.
    if (m_stream.streamId.contains(QLatin1String("screenshare"))) {
        return;
    }
    m_inner->setVideoEnabled(enabled);
    // Kept in the record, so that streamInfo() and the full-screen display hand on the current
    // state.
    m_stream.paused = !enabled;
    emit sigHideVideo(m_stream.streamId);
}

void VideoRenderWidget::updateShowNormalInfo(bool normal)
{
    m_inner->setNormalInfo(normal);
}

void VideoRenderWidget::SetHiddenStream(bool hidden)
{
    // Takes effect through enabled(): frames stop at the next delivery, while the view stays
    // registered.
    m_hidden = hidden;
    emit sigHideVideo(m_stream.streamId);
}

void VideoRenderWidget::ShowFullScreen()
{
    // The window starts with this view's current audio and video state, as it gets no earlier
    // status changes of its own.
    const RenderInnerWidget::FrameState state = m_inner->frameState();
    VideoRenderManager::instance()->showFullScreenDisplay(m_stream, state.audio, state.video);
}

void VideoRenderWidget::onPeerUpdate(PeerInfo peer)
{
    // The signal comes for any peer in the room; other names must not end up on this view.
    if (peer.id == m_stream.peerid) {
        m_inner->setDisplayName(peer.displayname);
    }
}
