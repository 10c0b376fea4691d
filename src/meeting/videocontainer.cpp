/*
 * Runs the video area of a meeting, with one render view per stream in m_renders and the ids of
 * those kept out of the layout in m_withheld. PositionFilter keeps order and geometry; the code
 * here decides which views it gets and passes on share updates, the host's order, locks, speaker
 * levels and drags. The widget itself paints the room background, the sound frame and the share
 * caption. Background images come through the thread pool and are retried on failure, with
 * m_bgStatus naming the one that is due. m_sharing and the filter's share mode together tell
 * whether the three-point share layout is on.
 */
#include "videocontainer.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/avideowidget.h"
#include "media/nativeplacerepaint.h"
#include "media/qagorasdksignal.h"
#include "media/renderinnerwidget.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
// The filter's accessors hand out its buttons and labels by their classes.
#include <QLabel>
#include <QPushButton>

#include "meeting/positionfilter.h"
#include "meeting/publishstrategy.h"
#include "meeting/siglingcommands.h"
#include "services/iadminservice.h"
#include "services/isiglingservice.h"
#include "services/imediaservice.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"
#include "services/records.h"
#include "base/paths.h"
#include "base/textutils.h"
#include "tasks/ctaskgethttpfile.h"
#include "tasks/cthreadpool.h"
#include "widgets/appcontext.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPen>
#include <QTimer>

namespace {

// Shared by all containers, so it can be set before one exists; appendRenderView reads it when it
// starts its timer.
int g_firstViewDelayMs = VideoContainer::kFirstViewDelayMs;

// The green of the sound frame and of the filter's marked rectangle.
const QColor kFrameColor(140, 191, 38);

// Looked for inside stream ids as a second sign of a share, next to the stream type or the view's
// own flag.
const QLatin1String kScreenShare("screenshare");

// Null without an application context; callers then go on as if nothing had been set.
QSharedPointer<TmSettingsModel> settingsModel()
{
    AppContext *context = AppContext::instance();
    return context ? context->userConfig().settingsModel() : QSharedPointer<TmSettingsModel>();
}

template<typename T>
T *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<T>() : nullptr;
}

QPen framePen(double width, int alpha)
{
    QColor colour = kFrameColor;
    colour.setAlpha(alpha);
    QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

} // namespace

VideoContainer::VideoContainer(QWidget *parent)
    : Widget(parent)
{
    // Comes before the connections below, because queued signals can carry the record types only
    // once these are registered.
    registerRecordMetaTypes();
    // The engine draws into the views' native windows; their parent must be
    // native as well.
    winId();
    // Its background is drawn to its size, which the window system may
    // report late when the window leaves full screen.
    NativePlaceRepaint::watch(this);
    setObjectName(QStringLiteral("VideoContainer"));
    AVideoWidget::registerQmlType();

    if (AppContext *context = AppContext::instance()) {
        // A director starts without the background; hideBackground can switch it later.
        m_showBackground = !context->userConfig().isDirector();
    }

    m_positionFilter = new PositionFilter(this);
    m_positionFilter->setThreePointWide(true);

    // The own encoder follows what the layout shows and who watches big.
    m_publishStrategy = new PublishStrategy(m_positionFilter);
    connect(m_positionFilter, &PositionFilter::sigViewCountChanged, m_publishStrategy,
            &PublishStrategy::setViewCount);
    connect(m_positionFilter, &PositionFilter::sigStyleChanged, m_publishStrategy,
            &PublishStrategy::setStyle);
    connect(m_positionFilter, &PositionFilter::sigShareModeChanged, m_publishStrategy,
            &PublishStrategy::setShareMode);
    connect(m_positionFilter, &PositionFilter::sigFocusChanged, m_publishStrategy,
            &PublishStrategy::setIsFocus);
    connect(m_positionFilter, &PositionFilter::sigOrderChanged, this,
            &VideoContainer::onOrderChanged);
    if (ISiglingService *sigling = service<ISiglingService>()) {
        connect(sigling, &ISiglingService::sigSigling, this, &VideoContainer::onSigling);
    }
    if (IAdminService *admin = service<IAdminService>()) {
        connect(this, &VideoContainer::sigUpdateStreamsOrder, admin,
                &IAdminService::setRoomFocusStream);
    }
    if (IShareService *share = service<IShareService>()) {
        connect(share, &IShareService::sigStopShare, this,
                &VideoContainer::stopShareByCreaterLeave);
    }

    // Queued, so the layout is computed after the resize or show event has finished;
    // slotSizeChanged reads the size at that time and not the one at the emit.
    connect(this, &VideoContainer::sigSizeChanged, this, &VideoContainer::slotSizeChanged,
            Qt::QueuedConnection);
    if (IMediaService *media = service<IMediaService>()) {
        connect(media, &IMediaService::sigStreamInfoUpdate, this,
                &VideoContainer::OnStreamInfoUpdate);
    }
    if (IRoomService *room = service<IRoomService>()) {
        connect(room, &IRoomService::sigPeerLeave, this, &VideoContainer::onPeerLeave);
        connect(room, &IRoomService::sigRoomFocusStream, this,
                &VideoContainer::onRoomFocusStream);
    }
    if (AppContext *context = AppContext::instance()) {
        if (QAgoraSDKSignal *engine = context->agoraSDKSignal()) {
            connect(engine, &QAgoraSDKSignal::sigSoundLevelUpdate, this,
                    &VideoContainer::soundLevelUpdate);
        }
    }

    // Every meeting downloads its room backgrounds afresh.
    clearBackgroundCache();
    // Relies on the cache having been cleared: a file that is still there and loads as an image is
    // not fetched again.
    downloadAllBackground();
    connect(this, &VideoContainer::sigWidgetLoaded, this, &VideoContainer::GetBackgroundByStatus);
    if (IRoomService *room = service<IRoomService>()) {
        connect(room, &IRoomService::sigUpdateBackground, this,
                &VideoContainer::GetBackgroundByStatus);
        connect(room, &IRoomService::sigRoomUpdate, this, &VideoContainer::GetVirtualBgImages);
        // The service lives on the kernel thread: a queued call.
        connect(this, &VideoContainer::sigDownloadBgEnd, room, &IRoomService::downloadBgEndRet);
    }
    setMouseTracking(true);
    // Covers room data that is there already; later changes come through sigRoomUpdate.
    GetVirtualBgImages();
}

VideoContainer::~VideoContainer() = default;

void VideoContainer::setFirstViewDelayMs(int ms)
{
    // A value of 0 is kept and makes the timer fire on the next pass of the event loop.
    g_firstViewDelayMs = ms < 0 ? kFirstViewDelayMs : ms;
}

int VideoContainer::firstViewDelayMs()
{
    return g_firstViewDelayMs;
}

void VideoContainer::appendRenderView(VideoRenderWidget *view)
{
    if (!view) {
        return;
    }
    const QString streamId = view->streamId();
    VideoRenderWidget *former = m_renders.value(streamId);
    // Appending the same view again must change nothing: going on would close the very view that
    // is to be shown and announce it twice.
    if (former == view) {
        return;
    }
    if (former) {
        // One view per stream: the newer one replaces the former.
        qWarning() << "VideoContainer::appendRenderView replaces the view of" << streamId;
        // This emits sigVideoRenderRemoved for the former view, so listeners see the removal
        // before the new view is announced.
        removeRenderView(streamId);
    }

    view->setParent(this);
    // Mouse moves over a video must reach the meeting window, which brings its
    // floating bars back on movement; a widget without tracking ends them.
    if (RenderInnerWidget *inner = view->renderInner()) {
        inner->widget()->setMouseTracking(true);
    }
    qDebug() << "VideoContainer::appendRenderView" << streamId;
    // The hidden flag is not asked for here, so a new view of a hidden stream still joins the
    // layout. The later passes through hideNoVideoPeersByStatus and videoRnderStatusChanged do
    // apply it.
    const bool part = takesPart(view, ProjectorRule::Applies, false);
    m_renders.insert(streamId, view);
    place(view, part);

    // True when this is the only view. After the delay sigWidgetLoaded runs GetBackgroundByStatus,
    // which replaces the start background, status 0, by the default one if a view is still there.
    // A status that has changed in the meantime is left alone.
    if (m_renders.size() < 2) {
        QTimer::singleShot(g_firstViewDelayMs, this, [this] {
            if (m_bgStatus == 0) {
                emit sigWidgetLoaded();
            }
        });
    }
    emit sigVideoRenderAppended(view->streamInfo());

    connect(view, &VideoRenderWidget::sigWantToFocus, m_positionFilter,
            &PositionFilter::requestFocus);
    connect(view, &VideoRenderWidget::sigLockFocus, m_positionFilter, &PositionFilter::lockFocus);
}

void VideoContainer::removeRenderView(const QString &streamId)
{
    qDebug() << "VideoContainer::removeRenderView" << streamId;
    VideoRenderWidget *view = m_renders.value(streamId);
    if (!view) {
        return;
    }
    // Copied now, because the signal at the end carries the record after the view has been closed.
    const TmStreamInfo info = view->streamInfo();
    m_positionFilter->removeRenderView(view);
    // Cut off before the view is closed, so that nothing it still emits can reach the filter or
    // this widget.
    view->disconnect(m_positionFilter);
    view->disconnect(this);
    // Dropped together with the map entry, so that m_withheld names only streams that have a view.
    m_withheld.remove(streamId);
    m_renders.remove(streamId);
    if (m_lastSound.uid != 0 && view->uid() == m_lastSound.uid) {
        // The sound frame is painted by this widget outside the view's rectangle. Without
        // repainting the widened area the green lines would stay behind.
        update(view->geometry().adjusted(-kSoundRepaintMargin, -kSoundRepaintMargin,
                                         kSoundRepaintMargin, kSoundRepaintMargin));
    }
    view->close();
    emit sigVideoRenderRemoved(info);
}

VideoRenderWidget *VideoContainer::renderView(const QString &streamId) const
{
    return m_renders.value(streamId);
}

VideoRenderWidget *VideoContainer::renderViewByUid(uint32_t uid) const
{
    // By the engine uid the view draws, never by digits inside a stream id:
    // "…-123" is not a stream of 12.
    for (VideoRenderWidget *view : m_renders) {
        if (view->uid() == uid) {
            return view;
        }
    }
    return nullptr;
}

QStringList VideoContainer::streamIds() const
{
    return m_renders.keys();
}

QList<TmStreamInfo> VideoContainer::streamInfos() const
{
    QList<TmStreamInfo> infos;
    for (VideoRenderWidget *view : m_renders) {
        infos.append(view->streamInfo());
    }
    return infos;
}

void VideoContainer::checkOrder()
{
    m_positionFilter->checkOrder();
}

void VideoContainer::publishSelfStreams(uint32_t uid)
{
    m_positionFilter->publishSelfStreams(uid);
}

void VideoContainer::setLayoutStyle(PositionStyle style)
{
    // The marked rectangle belongs to the layout being left; paintEvent draws none while it is
    // null.
    m_subRect = QRect();
    m_positionFilter->setPositionStyle(style);
}

void VideoContainer::attachNativeViews(bool attach)
{
    for (VideoRenderWidget *view : qAsConst(m_renders)) {
        view->attachNativeView(attach);
    }
}

void VideoContainer::unsubscribeAll()
{
    for (VideoRenderWidget *view : qAsConst(m_renders)) {
        view->setVideoStreamLayer(0);
    }
}

bool VideoContainer::isPlacedInLayout(const QString &streamId) const
{
    // A stream without a view is not placed either, so both sets have to be asked.
    return m_renders.contains(streamId) && !m_withheld.contains(streamId);
}

void VideoContainer::OnStreamInfoUpdate(TmStreamInfo::StreamEvent type, TmStreamInfo info)
{
    // Created and closed streams are the meeting window's business.
    if (type != TmStreamInfo::StreamUpdated) {
        return;
    }
    VideoRenderWidget *view = m_renders.value(info.streamId);
    if (view) {
        // A new record starts the view at layer 0; the layout's choice stays.
        const int layer = view->videoStreamLayer();
        view->setStreamInfo(info);
        view->setVideoStreamLayer(layer);
    }
    // The three-point layout follows the sharer's camera: a paused one gives
    // its slot to the share, a resumed one takes it back.
    const uint32_t sharer = m_positionFilter->shareUid();
    // Traditional counts too while ThreePoint is still the requested style, so the layout can come
    // back from it when the camera resumes. If another style is requested, a camera update changes
    // nothing here.
    const int mode = m_positionFilter->shareMode();
    if (m_sharing && sharer != 0 && info.peerid == sharer
        && info.streamType != TmStreamInfo::kScreenShareStream
        && !info.streamId.contains(kScreenShare) && (mode == ThreePoint || mode == Traditional)
        && requestedShareStyle() == ThreePoint) {
        setShareStyle(ThreePoint);
    }
}

void VideoContainer::hideNoVideoPeersByStatus()
{
    // Goes over all views and not just the changed ones. That is harmless for a view already
    // withheld, since place takes it out of the filter only once.
    for (VideoRenderWidget *view : m_renders) {
        place(view, takesPart(view, ProjectorRule::Applies, true));
    }
    // Once after the loop, when the filter has its final set of views.
    m_positionFilter->refreshOrder();
}

void VideoContainer::videoRnderStatusChanged(QString streamId)
{
    VideoRenderWidget *view = m_renders.value(streamId);
    if (!view) {
        qWarning() << "videoRnderStatusChanged, should not happened!!!" << streamId;
        return;
    }
    // A share the projector shows may still be asked back into the layout here.
    place(view, takesPart(view, ProjectorRule::Ignored, true));
    m_positionFilter->refreshOrder();
}

// Decides without changing anything; place carries the answer out. A view stays out when it is a
// share meant for the projector, when its video is paused while peers without video are hidden,
// or, if asked for, when its stream is flagged hidden. Without settings the first two reasons do
// not apply.
bool VideoContainer::takesPart(VideoRenderWidget *view, ProjectorRule projector,
                               bool withHiddenFlag) const
{
    const QSharedPointer<TmSettingsModel> settings = settingsModel();
    if (projector == ProjectorRule::Applies && view->isScreenShare() && settings
        && settings->dualScreenShower() == 0
        && VideoRenderManager::instance()->canOpenProjector()) {
        return false;
    }
    if (settings && settings->hideNoVideoPeers() && view->isVideoPaused()) {
        return false;
    }
    if (withHiddenFlag && view->isHiddenStream()) {
        return false;
    }
    return true;
}

void VideoContainer::place(VideoRenderWidget *view, bool takesPart)
{
    const QString streamId = view->streamId();
    if (takesPart) {
        m_withheld.remove(streamId);
        m_positionFilter->addRenderView(view);
        return;
    }
    // True as well for a new view that the filter has not had yet, so the filter can be asked to
    // remove a view it does not hold.
    const bool wasPlaced = !m_withheld.contains(streamId);
    m_withheld.insert(streamId);
    if (wasPlaced) {
        m_positionFilter->removeRenderView(view);
    }
    // Out of the layout, a remote stream is not wanted big any more.
    view->hide();
    view->setVideoStreamLayer(0);
}

void VideoContainer::onPeerLeave(PeerInfo peer)
{
    // Every stream the peer owned, its share included; matched by owner id.
    const QMap<QString, VideoRenderWidget *> views = m_renders;
    // Runs over the copy, because removeRenderView takes entries out of m_renders during the loop.
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        if (it.value()->peerId() == peer.id) {
            removeRenderView(it.key());
        }
    }
}

void VideoContainer::soundLevelUpdate(uint32_t uid, float level)
{
    // Only one view carries the sound frame, so the former speaker's frame has to be wiped when
    // another uid takes over.
    if (m_lastSound.uid != 0 && m_lastSound.uid != uid) {
        repaintAround(m_lastSound.uid);
    }
    // With a uid of 0 paintEvent draws no frame, whereas speakerFocus reads 0 as the local user.
    m_lastSound.uid = uid;
    m_lastSound.level = level;
    repaintAround(uid);
    speakerFocus(uid, level);
}

void VideoContainer::repaintAround(uint32_t uid)
{
    // A speaker without a view, or with a hidden one, has no frame and needs no repaint.
    VideoRenderWidget *view = renderViewByUid(uid);
    if (view && view->isVisible()) {
        update(view->geometry().adjusted(-kSoundRepaintMargin, -kSoundRepaintMargin,
                                         kSoundRepaintMargin, kSoundRepaintMargin));
    }
}

void VideoContainer::setSubRect(QRect rect)
{
    if (rect.isNull()) {
        return;
    }
    const QRect former = m_subRect;
    m_subRect = rect.adjusted(-kSubRectMargin, -kSubRectMargin, kSubRectMargin, kSubRectMargin);
    // Both areas are repainted, the former to erase the old lines and the new one to draw. A null
    // rectangle was turned away above, so it does not erase the mark; setLayoutStyle does that.
    update(former);
    update(m_subRect);
}

void VideoContainer::hideBackground(bool status)
{
    m_showBackground = !status;
    update();
}

void VideoContainer::slotSizeChanged()
{
    m_positionFilter->setAreaSize(width(), height());
}

void VideoContainer::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    emit sigSizeChanged();
}

void VideoContainer::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    emit sigSizeChanged();
    checkOrder();
}

void VideoContainer::paintEvent(QPaintEvent *event)
{
    Widget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Has to be drawn first: the pixmap is stretched over the whole widget and would cover the
    // caption, the marked rectangle and the sound frame.
    if (m_showBackground && !m_background.isNull()) {
        painter.drawPixmap(QRect(0, 0, width(), height()), m_background);
    }

    if (m_sharing && m_positionFilter->shareMode() == 2) {
        paintShareCaption(painter);
    }

    IShareService *share = service<IShareService>();
    const bool sharing = share && share->isShareing();
    if (!sharing && m_positionFilter->positionStyle() == FloatRight
        && m_positionFilter->viewCount() > 2 && !m_subRect.isNull()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(framePen(1.0, 255));
        painter.drawRect(m_subRect);
    }

    if (m_lastSound.uid != 0) {
        VideoRenderWidget *view = renderViewByUid(m_lastSound.uid);
        if (view && view->isVisible()) {
            // The louder the speaker, the denser the frame: level 50 gives 50 * 255 / 100 = 127.5,
            // cut to 127, and level 100 gives 255. The bound below holds higher levels at 255.
            const int alpha = int(double(m_lastSound.level * 255.0f) / 100.0);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(framePen(2.0, qBound(0, alpha, 255)));
            painter.drawRect(view->geometry().adjusted(-kSoundFrameMargin, -kSoundFrameMargin,
                                                       kSoundFrameMargin, kSoundFrameMargin));
        }
    }
}

// --- what the whole room looks at: share status, order, lock and focus ---

namespace {

// Counts from the first call, so only the difference between two readings means something.
// QElapsedTimer uses a monotonic clock where the platform has one, which a change of the system
// time does not disturb.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

// Co-hosts do not count here, unlike in SiglingEnvelope::mayCommand: the order of the room has a
// single source.
bool isOwnPeerHost(IRoomService *room)
{
    return room && room->getCurrentPeer().role == PeerInfo::kRoleHost;
}

} // namespace

void VideoContainer::onSigling(json message)
{
    IRoomService *room = service<IRoomService>();
    if (!room || !room->isJoin()) {
        return;
    }
    const SiglingEnvelope envelope = SiglingEnvelope::read(message);
    // The checks below need the sender, so a message without one is dropped, and so is one that
    // this user sent.
    if (!envelope.hasBody || !envelope.hasFrom || envelope.from == room->getCurrentId()) {
        return;
    }
    if (envelope.is(SiglingCmd::kShareUpdate)) {
        qDebug().noquote() << "share_update" << jsonForLog(message);
        // There is no role test at this point, because members may share too; updateShareStatus
        // compares the sender with the share instead.
        updateShareStatus(envelope.body, envelope.from);
    } else if (envelope.is(SiglingCmd::kLockFocus)) {
        qDebug().noquote() << "lock_focus" << jsonForLog(message);
        // The room lock is the host's: a member cannot move everybody's focus.
        if (!envelope.mayCommand(room->getPeers(), room->getCurrentId())) {
            qWarning() << "lock_focus dropped: not from the host or a co-host" << envelope.from;
            return;
        }
        rommLockFocusMessage(envelope.body);
    }
}

// A share carries the same peer id as its owner's camera, so it has to be ruled out, both by the
// view's flag and by the stream's name. Null when the peer has no camera view.
VideoRenderWidget *VideoContainer::cameraViewOf(uint32_t uid) const
{
    for (VideoRenderWidget *view : m_renders) {
        if (view->peerId() == uid && !view->isScreenShare()
            && !view->streamId().contains(kScreenShare)) {
            return view;
        }
    }
    return nullptr;
}

void VideoContainer::updateShareStatus(json body, uint32_t from)
{
    const SiglingBody::ShareUpdate share = SiglingBody::readShareUpdate(body);
    if (!share.valid) {
        qWarning().noquote() << "updateShareStatus: malformed body" << jsonForLog(body);
        return;
    }
    IRoomService *room = service<IRoomService>();
    const QMap<uint32_t, PeerInfo> peers = room ? room->getPeers() : QMap<uint32_t, PeerInfo>();
    if (share.status == 0) {
        // Ending what everybody sees is the sharer's, or the host's (who
        // lifts shares); anybody else's end leaves the share on screen.
        const uint32_t shown = m_positionFilter->shareUid();
        const auto sender = peers.constFind(from);
        const bool host
            = sender != peers.constEnd()
              && (sender->role == PeerInfo::kRoleHost || sender->role == PeerInfo::kRoleCoHost);
        // While the share of peer 7 is shown, an end from 7, a host or a co-host passes and one
        // from peer 9 is dropped. With no share shown any end passes.
        if (shown != 0 && from != shown && !host) {
            qWarning() << "updateShareStatus: dropped the end of the share of" << shown << "from"
                       << from;
            return;
        }
    }
    m_sharing = share.status == 1;
    if (m_sharing) {
        auto sender = peers.constFind(from);
        if (sender == peers.constEnd()) {
            qCritical() << "can not find peer for current screen share";
            return;
        }
        // The named stream must be a share stream that the sender owns; another
        // participant's camera cannot be put on the screen in its name.
        const TmStreamInfo shared = sender->streams.value(share.streamId);
        // An unknown id gives a default record above, so contains has to confirm that the stream
        // exists before its type means anything.
        const bool ownsShare = sender->streams.contains(share.streamId)
                               && (shared.streamType == TmStreamInfo::kScreenShareStream
                                   || share.streamId.contains(kScreenShare));
        if (!ownsShare) {
            qCritical().noquote() << "updateShareStatus:: findScreenShareStream flase" << from
                                  << jsonForLog(body);
            return;
        }
        // Comes before setShareStyle, which returns at once while the filter has no share uid.
        setScreenShare(from, share.streamId);
        // Stored before requestedShareStyle is called, which falls back on it when the user has
        // made no choice.
        m_announcedShareStyle = share.style;
        m_speaker.speakers = share.speaker;
        m_speaker.description = share.content;
        m_shareContent = share.content;
        m_positionFilter->setCurrentSpeaker(share.speaker, share.content);
        const int style = requestedShareStyle();
        if (style == 2) {
            m_bgStatus = 2;
            VideoRenderWidget *camera = cameraViewOf(from);
            if (camera && camera->isVideoPaused()) {
                m_bgStatus = 1;
            }
        }
        setShareStyle(style);
    } else if (share.status == 0) {
        m_bgStatus = 1;
        // m_sharing is false by now, so the default background is chosen even though the filter
        // has not yet been told that the share is over.
        GetBackgroundByStatus();
        setScreenShare(0, QString());
    }
    emit sigSetShareScreenEnabled(!m_sharing);
}

int VideoContainer::requestedShareStyle() const
{
    const QSharedPointer<TmSettingsModel> settings = settingsModel();
    // The user's own choice wins. SystemDefault leaves it to the style that the sharer announced,
    // which is -1 when the update named none.
    if (settings && settings->currentShareStyle() != SystemDefault) {
        return settings->currentShareStyle();
    }
    return m_announcedShareStyle;
}

void VideoContainer::setScreenShare(uint32_t uid, const QString &streamId)
{
    m_positionFilter->setScreenShareMode(uid, streamId);
    if (uid == 0) {
        // The order broadcast rests while a share is shown, so the order is checked once the share
        // has gone.
        checkOrder();
    }
}

void VideoContainer::setShareStyle(int style)
{
    // A style chosen in the settings while nobody shares only waits in the
    // settings model for the next share: applying it now would switch the
    // layout to the share layout with nothing to show.
    if (m_positionFilter->shareUid() == 0) {
        return;
    }
    m_positionFilter->applyShareStyle(style);
    m_bgStatus = 1;
    // Judged by the mode the filter reports and not by the style asked for. Status 2 holds for a
    // live camera of the sharer and also when there is no camera view; a paused camera brings back
    // the default background.
    if (m_positionFilter->shareMode() == 2) {
        m_bgStatus = 2;
        VideoRenderWidget *camera = cameraViewOf(m_positionFilter->shareUid());
        if (camera && camera->isVideoPaused()) {
            m_bgStatus = 1;
        }
    }
    GetBackgroundByStatus();
}

// Takes the same steps as an end message in updateShareStatus, but on the share service's signal,
// so no sender has to be checked.
void VideoContainer::stopShareByCreaterLeave()
{
    qDebug() << "stopShareByCreaterLeave";
    m_sharing = false;
    m_bgStatus = 1;
    GetBackgroundByStatus();
    setScreenShare(0, QString());
    emit sigSetShareScreenEnabled(true);
}

void VideoContainer::onOrderChanged(const QStringList &order)
{
    IRoomService *room = service<IRoomService>();
    // Only the host writes the order, and only while the room follows it. The ids travel as one
    // text joined by commas, and onRoomFocusStream is the receiving side.
    if (isOwnPeerHost(room) && room->getRoom().roomlayoutfollow) {
        emit sigUpdateStreamsOrder(true, order.join(QLatin1Char(',')));
    }
}

void VideoContainer::onRoomFocusStream(const QString &order)
{
    IRoomService *room = service<IRoomService>();
    // The host is the source of the order; applying it there again could undo a swap made in the
    // meantime.
    if (!room || isOwnPeerHost(room) || !room->getRoom().roomlayoutfollow) {
        return;
    }
    m_positionFilter->applyOrder(order);
}

void VideoContainer::rommLockFocusMessage(json body)
{
    IRoomService *room = service<IRoomService>();
    // A room without speaker focus ignores lock messages altogether, releases included.
    if (!room || !room->getRoom().isspeakfocus) {
        return;
    }
    const SiglingBody::LockFocus lock = SiglingBody::readLockFocus(body);
    if (!lock.valid) {
        qWarning().noquote() << "rommLockFocusMessage: malformed body" << jsonForLog(body);
        return;
    }
    // The empty id alone means release; the status in the message is not looked at.
    if (lock.streamId.isEmpty()) {
        m_positionFilter->releaseRoomLock();
        return;
    }
    // Only the views of this area: previews and the mini window are no part of it.
    VideoRenderWidget *view = m_renders.value(lock.streamId);
    if (!view) {
        qWarning() << "rommLockFocusMessage:: not find streamid: " << lock.streamId;
        return;
    }
    if (m_lastSound.uid != 0 && m_lastSound.uid != view->uid()) {
        repaintAround(m_lastSound.uid);
    }
    // Moves the sound frame to the locked view. Its level stays that of the last report until a
    // new one arrives.
    m_lastSound.uid = view->uid();
    m_positionFilter->focusView(view, true);
    if (QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance()) {
        registry->setRoomLockStreamId(lock.streamId);
    }
    repaintAround(m_lastSound.uid);
}

void VideoContainer::setFocusClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    // A start of -1 marks a clock that is not running, for which focusElapsed answers 0. Times
    // taken from two different clocks could not be compared, so the measurement starts anew.
    m_focusStart = -1;
}

qint64 VideoContainer::focusElapsed() const
{
    if (m_focusStart < 0) {
        return 0;
    }
    return (m_clock ? m_clock() : monotonicMs()) - m_focusStart;
}

void VideoContainer::restartFocusClock()
{
    m_focusStart = m_clock ? m_clock() : monotonicMs();
}

// Brings a steady speaker to the front. Each report that is loud enough feeds a candidate entry
// for its uid, and the view is moved once the streak has lasted long enough. A running share, a
// room that follows the host's order, a room or user lock, a room without speaker focus and the
// FloatTiling style each switch this off.
void VideoContainer::speakerFocus(uint32_t uid, float level)
{
    IShareService *share = service<IShareService>();
    IRoomService *room = service<IRoomService>();
    if (level < kSpeakerLevel || (share && share->isShareing()) || !room) {
        return;
    }
    // The engine reports the local user as 0; with the room's id in its place the own voice is
    // treated like any other speaker.
    if (uid == 0) {
        uid = room->getCurrentId();
    }
    const Room current = room->getRoom();
    if (current.roomlayoutfollow) {
        return;
    }
    if (QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance()) {
        if (!registry->roomLockStreamId().isEmpty() || !registry->userLockStreamId().isEmpty()) {
            return;
        }
    }
    if (!current.isspeakfocus || m_positionFilter->positionStyle() == int(PositionStyle::FloatTiling)) {
        return;
    }
    // The speaker already in focus needs no candidate entry; only its last time and level are
    // renewed.
    if (uid == m_focusSpeaker.uid) {
        m_focusSpeaker.time = int(focusElapsed());
        m_focusSpeaker.level = level;
        return;
    }
    // Read before the restart below, so the first candidate may carry a time of the former run. If
    // it was entered at 8000 and the next report comes at 200, the difference of -7800 is huge as
    // an unsigned number and the streak starts again at 200.
    const qint64 now = focusElapsed();
    if (m_focusCandidates.isEmpty()) {
        restartFocusClock();
    }
    auto candidate = m_focusCandidates.find(uid);
    if (candidate == m_focusCandidates.end()) {
        m_focusCandidates.insert(uid, FocusCandidate{now, now});
        return;
    }
    // Unsigned differences: a candidate entered before a restart reads as a
    // broken streak.
    if (quint64(now - candidate->last) >= quint64(kStreakGapMs)) {
        candidate->first = now;
        candidate->last = now;
        return;
    }
    // The streak is measured from its first report. Until it is longer than kStreakMs, further
    // reports only move its end.
    if (quint64(now - candidate->first) <= quint64(kStreakMs)) {
        candidate->last = now;
        return;
    }
    const qint64 t = focusElapsed();
    // Keeps the focus from jumping: more than kSwitchGapMs must have passed since the clock was
    // restarted, be it by a switch or by the first candidate of a round. A clock that is not
    // running reads 0 and does not hold the switch back.
    if (!(t > kSwitchGapMs || t == 0)) {
        return;
    }
    // The speaker is recorded only on the answer 4, which PositionOrder calls kFocusAlready. After
    // any other answer the candidates stay, and the next report of the same speaker tries again.
    // Once recorded, the table is emptied and a new round begins.
    if (m_positionFilter->focusView(renderViewByUid(uid), false) == 4) {
        m_focusSpeaker.uid = uid;
        m_focusSpeaker.level = level;
        restartFocusClock();
        m_focusSpeaker.time = int(focusElapsed());
        m_focusCandidates.clear();
    }
}

// --- room backgrounds ---

namespace {

// The inactivity limit of a background download.
constexpr int kBackgroundDownloadLimitMs = 10000;
constexpr int kTaskPriority = 10;

// Indexed by the number of a BackgroundKind, so the order has to follow that enum.
const char *const kBackgroundPrefixes[] = {"kv_start.", "kv_default.", "kv_lessons.",
                                           "kv_mobile."};
const char *const kBackgroundExtensions[] = {"png", "jpg", "jpeg", "bmp"};

QString rawBackgroundAddress(VideoContainer::BackgroundKind kind, const Room &room)
{
    switch (kind) {
    case VideoContainer::BackgroundKind::Start:
        return room.startupbg;
    case VideoContainer::BackgroundKind::Default:
        return room.defaultbg;
    case VideoContainer::BackgroundKind::Lessons:
        return room.lessonsbg;
    case VideoContainer::BackgroundKind::Mobile:
        return room.mobilevbg;
    }
    return QString();
}

// The extension comes from the server: it must not lead out of the cache
// folder, so separators and control characters become "_".
QString safeCacheName(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
                            || c.unicode() == 0x7f;
        cleaned.append(unsafe ? QChar(QLatin1Char('_')) : c);
    }
    return cleaned;
}

Room currentRoom()
{
    IRoomService *room = service<IRoomService>();
    return room ? room->getRoom() : Room();
}

} // namespace

QString VideoContainer::backgroundFolder()
{
    return writableDataPath() + QDir::separator() + QStringLiteral("Background");
}

QString VideoContainer::backgroundAddress(BackgroundKind kind, const Room &room)
{
    const QString address = rawBackgroundAddress(kind, room);
    // The fallback can be empty too; downloadBackground then fetches nothing.
    return address.isEmpty() ? room.defaultbg : address;
}

QString VideoContainer::backgroundFileName(BackgroundKind kind, const Room &room)
{
    const QString address = backgroundAddress(kind, room);
    // Takes what follows the last dot. An address ending in "a.b/pic" gives "b/pic", which
    // safeCacheName turns into "b_pic". Keeping empty parts guarantees at least one element, so
    // last is valid for an empty address as well.
    const QString extension = address.split(QLatin1Char('.'), Qt::KeepEmptyParts).last();
    return safeCacheName(QLatin1String(kBackgroundPrefixes[int(kind)]) + extension);
}

void VideoContainer::setRetryScheduler(RetryScheduler scheduler)
{
    m_retryScheduler = std::move(scheduler);
}

void VideoContainer::clearBackgroundCache()
{
    const QString folder = backgroundFolder();
    for (const char *extension : kBackgroundExtensions) {
        for (const char *prefix : kBackgroundPrefixes) {
            // Only names built from the known prefixes and extensions are removed, so other files
            // in the folder stay.
            const QString path = folder + QLatin1Char('/') + QLatin1String(prefix)
                                 + QLatin1String(extension);
            if (QFile::exists(path)) {
                QFile::remove(path);
            }
        }
    }
}

void VideoContainer::downloadAllBackground()
{
    const QString folder = backgroundFolder();
    QDir().mkpath(folder);
    const Room room = currentRoom();
    for (BackgroundKind kind : {BackgroundKind::Start, BackgroundKind::Default,
                                BackgroundKind::Lessons, BackgroundKind::Mobile}) {
        const QString address = backgroundAddress(kind, room);
        const QString path = folder + QLatin1Char('/') + backgroundFileName(kind, room);
        if (!QFile::exists(path)) {
            // The call further down may ask for the same file again; it does nothing then, because
            // the path is already listed as in flight.
            downloadBackground(address, path);
        }
        // Only the due background is shown; the mobile one never is.
        if (int(kind) == m_bgStatus) {
            showBackgroundFile(address, path);
        } else if (QPixmap(path).isNull()) {
            // Catches a file that exists but does not load as an image.
            downloadBackground(address, path);
        }
    }
}

void VideoContainer::GetBackgroundByStatus()
{
    const QString folder = backgroundFolder();
    QDir().mkpath(folder);
    // With a view on screen the default background is due, and only the three-point share layout
    // keeps another status. Without views the status stays as it was set.
    if (!m_renders.isEmpty() && !isThreePointShare()) {
        m_bgStatus = 1;
    }
    const Room room = currentRoom();
    // The upper bound of 2 keeps the mobile background, number 3, from being drawn here.
    const BackgroundKind kind = BackgroundKind(qBound(0, m_bgStatus, 2));
    const QString address = backgroundAddress(kind, room);
    const QString path = folder + QLatin1Char('/') + backgroundFileName(kind, room);
    if (!QFile::exists(path)) {
        downloadBackground(address, path);
    }
    showBackgroundFile(address, path);
}

void VideoContainer::showBackgroundFile(const QString &url, const QString &path)
{
    const QPixmap image(path);
    // m_background changes only when the file loads, so a missing or broken file does not blank
    // the area.
    if (!image.isNull()) {
        m_background = image;
        update();
        return;
    }
    // Missing or not an image: ask for it again (a no-op while in flight).
    downloadBackground(url, path);
}

void VideoContainer::downloadBackground(const QString &url, const QString &localPath)
{
    // A room without that address has nothing to fetch.
    if (url.isEmpty() || m_downloading.contains(localPath, Qt::CaseSensitive)) {
        return;
    }
    auto failures = m_bgFailures.find(localPath);
    if (failures != m_bgFailures.end()) {
        if (failures->url != url) {
            // A new address for this background starts with a clean slate.
            m_bgFailures.erase(failures);
        } else if (failures->count >= kBackgroundMaxAttempts || failures->retryPending) {
            // Given up, or its retry is not due yet.
            return;
        }
    }
    // Stays listed until downloadBackgroundRet takes it out, so further requests for the same file
    // are turned away meanwhile.
    m_downloading.append(localPath);

    // The info comes back with the result, where these two entries tell which address and which
    // file it belongs to.
    cTaskInfo info(makeUuid());
    info.insert(QStringLiteral("filetag"), url);
    info.insert(QStringLiteral("local"), localPath);
    auto *task = new cTaskGetHttpFile(info, url, localPath, kBackgroundDownloadLimitMs);
    // The pool disposes of the task, so the pointer must not be touched after start, and the
    // result has to be connected before it.
    task->setAutoDelete(true);
    // The task runs on a pool thread; queuing brings the result to the GUI thread, where
    // m_downloading and m_bgFailures are used.
    connect(task, &cTask::TaskResult, this, &VideoContainer::downloadBackgroundRet,
            Qt::QueuedConnection);
    cThreadPool::instance()->start(task, kTaskPriority);
}

void VideoContainer::downloadBackgroundRet(cTaskInfo info, cTask::RESULT ret,
                                           cTask::TaskError error)
{
    const QString localPath = info.value(QStringLiteral("local")).toString();
    const QString url = info.value(QStringLiteral("filetag")).toString();
    // Taken out first, because GetBackgroundByStatus below may ask for the same path again and
    // would be refused.
    m_downloading.removeAll(localPath);
    qDebug() << "VideoContainer::downloadBackgroundRet" << int(ret) << int(error);
    if (ret == cTask::Success) {
        m_bgFailures.remove(localPath);
        // Shows the background that is due now, which need not be the one just downloaded.
        GetBackgroundByStatus();
        emit sigDownloadBgEnd(localPath);
        return;
    }

    BackgroundFailures &failures = m_bgFailures[localPath];
    // Failures of another address do not count against this one. A fresh entry has no address yet
    // and is filled in here too.
    if (failures.url != url) {
        failures = BackgroundFailures{url, 0, false};
    }
    ++failures.count;
    // The entry is kept on purpose: its count makes downloadBackground refuse this address until
    // the room names a different one.
    if (failures.count >= kBackgroundMaxAttempts) {
        qWarning() << "VideoContainer: background given up after" << failures.count
                   << "attempts:" << localPath;
        return;
    }
    // The old background stays on display meanwhile.
    int delay = kBackgroundRetryMs;
    // The wait doubles with each failure: the first waits kBackgroundRetryMs, the second twice and
    // the third four times as long, up to kBackgroundRetryMaxMs.
    for (int i = 1; i < failures.count && delay < kBackgroundRetryMaxMs; ++i) {
        delay *= 2;
    }
    delay = qMin(delay, kBackgroundRetryMaxMs);
    // Holds back other requests for this file until the retry is due, for example those made when
    // the background is looked up again.
    failures.retryPending = true;
    // A scheduler set from outside may call back after this widget is gone; the guarded pointer is
    // null then.
    QPointer<VideoContainer> self(this);
    auto retry = [self, localPath] {
        if (!self) {
            return;
        }
        // Looked up again, since the entry may have been erased or replaced during the wait and a
        // kept reference would dangle.
        auto entry = self->m_bgFailures.find(localPath);
        if (entry != self->m_bgFailures.end()) {
            entry->retryPending = false;
        }
        self->GetBackgroundByStatus();
    };
    if (m_retryScheduler) {
        m_retryScheduler(delay, retry);
    } else {
        QTimer::singleShot(delay, this, retry);
    }
}

void VideoContainer::GetVirtualBgImages()
{
    const Room room = currentRoom();
    const QString folder = virtualBackgroundPath();
    auto localPathOf = [&folder](const QString &url) {
        return cTaskGetHttpFile::localPathFor(folder, QFileInfo(url).fileName());
    };
    if (room.useroombg && !room.virtualbg.isEmpty()) {
        const QString first = localPathOf(room.virtualbg.first());
        // Set before the file has to exist. For a file still to be fetched, downloadVirtualBgRet
        // sets it once more when the download has succeeded.
        if (!first.isEmpty()) {
            if (const QSharedPointer<TmSettingsModel> settings = settingsModel()) {
                settings->setVirtualBackground(first);
            }
        }
    }
    for (int i = 0; i < room.virtualbg.size(); ++i) {
        const QString url = room.virtualbg.at(i);
        const QString localPath = localPathOf(url);
        // Files that exist are kept across meetings, unlike the room backgrounds, so repeated room
        // updates fetch only what is missing.
        if (url.isEmpty() || localPath.isEmpty() || QFile::exists(localPath)) {
            continue;
        }
        cTaskInfo info(makeUuid());
        info.insert(QStringLiteral("filetag"), url);
        info.insert(QStringLiteral("local"), localPath);
        // Marks only the first image, and only when the room prescribes its background;
        // downloadVirtualBgRet applies no other.
        info.insert(QStringLiteral("force"), room.useroombg && i == 0);
        auto *task = new cTaskGetHttpFile(info, url, localPath, kBackgroundDownloadLimitMs);
        task->setAutoDelete(true);
        connect(task, &cTask::TaskResult, this, &VideoContainer::downloadVirtualBgRet,
                Qt::QueuedConnection);
        cThreadPool::instance()->start(task, kTaskPriority);
    }
}

void VideoContainer::downloadVirtualBgRet(cTaskInfo info, cTask::RESULT ret,
                                          cTask::TaskError error)
{
    Q_UNUSED(error)
    if (ret != cTask::Success || !info.value(QStringLiteral("force")).toBool()) {
        // The other images are only stored for later choice. A failed one has no retry timer of
        // its own; the next run of GetVirtualBgImages asks for it again if its file is missing.
        return;
    }
    if (const QSharedPointer<TmSettingsModel> settings = settingsModel()) {
        settings->setVirtualBackground(info.value(QStringLiteral("local")).toString());
    }
}

// --- dragging one view onto another ---

bool VideoContainer::isThreePointShare() const
{
    return m_sharing && m_positionFilter->shareMode() == 2;
}

bool VideoContainer::isDragLockedByFollow() const
{
    IRoomService *room = service<IRoomService>();
    // The host may still drag, because the others follow the order that results.
    return room && room->getRoom().roomlayoutfollow && !isOwnPeerHost(room);
}

VideoRenderWidget *VideoContainer::viewAt(const QPoint &point) const
{
    // Only this area's laid-out views: previews and the mini window are no part of it.
    for (VideoRenderWidget *view : m_renders) {
        if (!m_withheld.contains(view->streamId()) && view->isVisible()
            && view->geometry().contains(point)) {
            return view;
        }
    }
    return nullptr;
}

void VideoContainer::mousePressEvent(QMouseEvent *event)
{
    // Each press starts clean, so pressing another button also drops a drag that was under way.
    m_dragStreamId.clear();
    m_dragging = false;
    if (event->button() != Qt::LeftButton) {
        Widget::mousePressEvent(event);
        return;
    }
    if (isThreePointShare() || isDragLockedByFollow()) {
        // m_dragStreamId stays empty, so the later move and release find nothing to drag, and the
        // parent gets the press.
        event->ignore();
        return;
    }
    m_dragStartPos = event->pos();
    if (VideoRenderWidget *view = viewAt(event->pos())) {
        // The id is kept and not the pointer, because the view may be removed during the drag;
        // renderView then answers null.
        m_dragStreamId = view->streamId();
    }
}

void VideoContainer::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        Widget::mouseMoveEvent(event);
        return;
    }
    // Moves below the platform's drag distance are passed on as plain ones. The length is the sum
    // of both axes: 3 right and 4 down count as 7.
    if ((event->pos() - m_dragStartPos).manhattanLength() < QApplication::startDragDistance()) {
        Widget::mouseMoveEvent(event);
        return;
    }
    // Empty when the press hit no view or dragging was barred at that time.
    if (m_dragStreamId.isEmpty()) {
        setCursor(Qt::ForbiddenCursor);
        event->ignore();
        return;
    }
    m_dragging = true;
    const QPoint pos = event->pos();
    // While a button is held Qt keeps sending moves from outside the widget too, so the position
    // has to be tested.
    const bool inside = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    setCursor(inside ? Qt::CrossCursor : Qt::ForbiddenCursor);
}

void VideoContainer::mouseReleaseEvent(QMouseEvent *event)
{
    setCursor(Qt::ArrowCursor);
    // The share layout is tested again because a share may have begun since the press. m_dragging
    // keeps a plain click from swapping anything.
    if (event->button() == Qt::LeftButton && !m_dragStreamId.isEmpty() && !isThreePointShare()
        && m_dragging) {
        VideoRenderWidget *source = renderView(m_dragStreamId);
        VideoRenderWidget *target = viewAt(event->pos());
        IRoomService *room = service<IRoomService>();
        QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
        if (room && room->getRoom().roomlayoutfollow) {
            // In a room that follows the host a drop by anybody else does nothing, even if
            // following was switched on during the drag.
            if (isOwnPeerHost(room)) {
                // The host's swap overrides both locks, so they are released before the views
                // trade places.
                if (!registry->roomLockStreamId().isEmpty()) {
                    registry->setRoomLockStreamId(QString());
                    // The others still show the lock until they hear it is gone.
                    json body;
                    // The same body that SiglingBody::lockFocus builds for an empty id; receivers
                    // read it as the release.
                    body["FocusStatus"] = 0;
                    body["FocusStreamId"] = "";
                    emit m_positionFilter->sigSetLockFocus(QString::fromLatin1(SiglingCmd::kLockFocus),
                                                           body, Room::ScopeRoom);
                }
                if (!registry->userLockStreamId().isEmpty()) {
                    registry->setUserLockStreamId(QString());
                }
                m_positionFilter->swapPosition(source, target);
            }
        } else {
            const QString focus = registry->focusStreamId();
            // When one of the two views holds the focus, the other one asks for it, whichever way
            // the drag went. Only a drag between two views without focus is a plain swap.
            if (target && target->streamId() == focus) {
                m_positionFilter->requestFocus(source);
            } else if (source && source->streamId() == focus) {
                m_positionFilter->requestFocus(target);
            } else {
                m_positionFilter->swapPosition(source, target);
            }
        }
    }
    // The parent sees the release as well.
    event->ignore();
}

// --- the caption under the sharer's camera in the three-point layout ---

void VideoContainer::paintShareCaption(QPainter &painter)
{
    IShareService *share = service<IShareService>();
    const uint32_t sharer = share ? share->getSharingPeer().id : 0;
    VideoRenderWidget *camera = sharer != 0 ? cameraViewOf(sharer) : nullptr;
    // The caption hangs below the sharer's camera, so without a live camera picture there is no
    // place for it.
    if (!camera || camera->isVideoPaused() || !camera->renderInner()) {
        return;
    }
    IRoomService *room = service<IRoomService>();
    const Room current = room ? room->getRoom() : Room();
    const double s = dpiScale();
    const QRect cam = camera->renderInner()->widget()->geometry();

    // paintEvent goes on with the same painter, so pen, font and antialiasing have to be put back
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(current.fontcolor));
    // Names and content from another participant: plain text only.
    QFont font(current.shareusernamefontfamily);
    // Qt accepts only pixel sizes above 0, which a room without a font size or a small scale would
    // miss.
    font.setPixelSize(qMax(1, int(current.shareusernamefontsize * s)));
    font.setBold(true);
    painter.setFont(font);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    int fontHeight = QFontMetrics(font).height();
    QRect text(cam.left() + kCaptionIndent, cam.height() + kCaptionTop,
               cam.width() - kCaptionIndent, int(fontHeight * 1.5));
    // With a font height of 20 the names get a box 30 high and the content starts 32 lower.
    // Without names the content takes the upper place.
    if (!m_speaker.speakers.isEmpty()) {
        painter.drawText(text, flags, m_speaker.speakers);
        text.moveTop(text.top() + int(fontHeight * 1.6));
        text.setHeight(int(fontHeight * 1.5));
    }

    font.setFamily(current.sharesitefontfamily);
    font.setPixelSize(qMax(1, int(current.sharesitefontsize * s)));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // The content has a font size of its own, so its box is measured anew.
    fontHeight = metrics.height();
    // Content wider than the box is wrapped and gets room for three lines; shorter text keeps the
    // height of one and a half.
    if (metrics.horizontalAdvance(m_shareContent) > text.width()) {
        text.setHeight(3 * fontHeight);
    }
    painter.drawText(text, flags, m_shareContent);
    painter.restore();
}
