/*
 * Keeps the list of live render views and acts on them as a group. Views add and remove
 * themselves; instance() makes the manager on demand, and removing the last view drops the shared
 * pointer. Subscriptions are counted per stream id, and sendSubscription runs when an entry
 * appears or goes. Lock and status changes walk the view list, while modeChanged hands a chosen
 * view's stream and state to the projector window.
 */
#include "videorendermanager.h"

#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/renderinnerwidget.h"
#include "media/screenpreview.h"
#include "media/videorenderwidget.h"
#include "services/isiglingservice.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

QSharedPointer<VideoRenderManager> &singleton()
{
    static QSharedPointer<VideoRenderManager> manager;
    return manager;
}

} // namespace

QSharedPointer<VideoRenderManager> VideoRenderManager::instance()
{
    QSharedPointer<VideoRenderManager> &manager = singleton();
    if (!manager) {
        // deleteLater puts the destruction off to the event loop, so dropping the last reference
        // inside one of the manager's own methods does not destroy it under the running call.
        manager = QSharedPointer<VideoRenderManager>(new VideoRenderManager,
                                                     &QObject::deleteLater);
    }
    return manager;
}

VideoRenderManager::VideoRenderManager()
{
    if (QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel()) {
        connect(settings.data(), &TmSettingsModel::sigDualScreenShowerChanged, this, [this] {
            if (m_projector) {
                modeChanged();
            }
        });
    }
}

VideoRenderManager::~VideoRenderManager()
{
    closeProjector();
    if (m_fullScreen) {
        ScreenPreview *display = m_fullScreen;
        // Cleared before close(), so code that runs while the window closes already sees no
        // full-screen display.
        m_fullScreen = nullptr;
        display->close();
    }
}

void VideoRenderManager::addRender(VideoRenderWidget *view)
{
    m_renders.append(view);
}

void VideoRenderManager::removeRender(VideoRenderWidget *view)
{
    const QString streamId = view->streamId();
    const bool share = view->isScreenShare();
    m_renders.removeAll(view);
    // The loss of the focused stream is reported just while other views remain to be laid out;
    // removing a screen share does not report it.
    if (!share && streamId == m_focusStreamId && !m_renders.isEmpty()) {
        emit sigRemoveFocus(streamId);
    }
    // This may drop the singleton's reference, so the caller holds its own pointer across the
    // call, as the view's destructor does. The comparison keeps an outgoing manager from resetting
    // a newer one.
    if (m_renders.isEmpty() && singleton().data() == this) {
        singleton().reset();
    }
}

VideoRenderWidget *VideoRenderManager::findRenderByUid(uint32_t peerId) const
{
    // The first match in registration order wins. A peer's camera and share views carry the same
    // peer id, so callers that need one of the two must check the stream type as well.
    for (VideoRenderWidget *view : m_renders) {
        if (view->peerId() == peerId) {
            return view;
        }
    }
    return nullptr;
}

VideoRenderWidget *VideoRenderManager::findRenderAt(const QPoint &point) const
{
    for (VideoRenderWidget *view : m_renders) {
        // geometry() is relative to the view's parent, so the point has to be in that parent's
        // coordinates.
        if (view->geometry().contains(point)) {
            return view;
        }
    }
    return nullptr;
}

VideoRenderWidget *VideoRenderManager::findRenderByStreamId(const QString &streamId) const
{
    for (VideoRenderWidget *view : m_renders) {
        if (view->streamId() == streamId) {
            return view;
        }
    }
    return nullptr;
}

uint32_t VideoRenderManager::subscriptionCount(const QString &streamId) const
{
    return m_subscriptions.value(streamId, 0);
}

void VideoRenderManager::sendSubscription(const TmStreamInfo &stream, int status)
{
    QAgoraSDKSignal *bridge = RenderContext::agoraSDKSignal();
    // The engine knows a screen share under a shifted id: for peer 7 the camera is 7 and the share
    // 1007. The signalling message below goes to plain 7 in both cases.
    const uint32_t target = stream.peerid
                            + (stream.streamType == TmStreamInfo::kScreenShareStream
                                   ? kShareUidOffset
                                   : 0);
    if (bridge) {
        bridge->setRemoteVideoStreamType(target, status == 1 ? 1 : 0);
    }
    IKernel *kernel = getKernel();
    ISiglingService *sigling = kernel ? kernel->getInterface<ISiglingService>() : nullptr;
    if (!sigling) {
        return;
    }
    json body;
    body["status"] = status;
    body["peerId"] = stream.peerid;
    body["streamId"] = stream.streamId.toStdString();
    const QString cmd = QStringLiteral("subscribe");
    const uint32_t to = stream.peerid;
    // The service can be destroyed before the queued call runs; the guarded pointer is then null
    // and the message is dropped.
    QPointer<ISiglingService> service(sigling);
    // Signalling runs on the kernel thread.
    QMetaObject::invokeMethod(
        sigling,
        [service, cmd, body, to] {
            if (service) {
                service->sendSiglingTo(cmd, body, to, Room::ScopePeer);
            }
        },
        Qt::QueuedConnection);
}

void VideoRenderManager::subscribe(const TmStreamInfo &stream)
{
    // The stream is announced when its entry is made: a second view raises the count from 1 to 2
    // without a message. The user's own stream is counted too, but not announced.
    if (!m_subscriptions.contains(stream.streamId)) {
        m_subscriptions.insert(stream.streamId, 0);
        QAgoraSDKSignal *bridge = RenderContext::agoraSDKSignal();
        const uint32_t own = bridge ? bridge->uid() : 0;
        if (stream.peerid != own) {
            sendSubscription(stream, 1);
            qInfo() << "subscribe" << stream.peerid << stream.streamId;
        }
    }
    ++m_subscriptions[stream.streamId];
}

void VideoRenderManager::unsubscribe(const TmStreamInfo &stream)
{
    auto it = m_subscriptions.find(stream.streamId);
    if (it == m_subscriptions.end()) {
        return;
    }
    // The count is unsigned, so lowering it from 0 would wrap to a huge value.
    if (*it > 0) {
        --*it;
    }
    if (*it > 0) {
        return;
    }
    // With two holders the first call goes from 2 to 1 and returns above; the second gets here.
    // Erasing the entry instead of leaving it at 0 makes the next subscribe announce the stream
    // again.
    m_subscriptions.erase(it);
    QAgoraSDKSignal *bridge = RenderContext::agoraSDKSignal();
    const uint32_t own = bridge ? bridge->uid() : 0;
    if (stream.peerid == own) {
        return;
    }
    sendSubscription(stream, 0);
    qInfo() << "unsubscribe" << stream.peerid << stream.streamId;
}

void VideoRenderManager::setRoomLockStreamId(const QString &streamId)
{
    // Stored before the loop, because each view reads the id back from the manager to decide on
    // its mark.
    m_roomLockStreamId = streamId;
    for (VideoRenderWidget *view : m_renders) {
        view->updateLockMarks();
    }
}

void VideoRenderManager::setUserLockStreamId(const QString &streamId)
{
    m_userLockStreamId = streamId;
    for (VideoRenderWidget *view : m_renders) {
        view->updateLockMarks();
    }
}

uint32_t VideoRenderManager::ownerOfStreamId(const QString &streamId)
{
    int end = streamId.size();
    // Scans from the back. For "screenshare1007_a" the first loop steps over "_a", the second
    // stops before the 1, the number is 1007 and the owner 7.
    while (end > 0 && !streamId.at(end - 1).isDigit()) {
        --end;
    }
    int begin = end;
    while (begin > 0 && streamId.at(begin - 1).isDigit()) {
        --begin;
    }
    if (begin == end) {
        return 0;
    }
    bool ok = false;
    const qulonglong number = streamId.mid(begin, end - begin).toULongLong(&ok);
    // The conversion fails on a run too long for 64 bits, and a value over 32 bits would be cut to
    // the id of some other peer, so both count as no owner.
    if (!ok || number > 0xffffffffull) {
        return 0;
    }
    qulonglong owner = number;
    // The offset comes off for share ids alone: a camera id ending in 1007 belongs to peer 1007.
    if (streamId.contains(QLatin1String("screenshare")) && owner >= kShareUidOffset) {
        owner -= kShareUidOffset;
    }
    return uint32_t(owner);
}

QList<VideoRenderWidget *> VideoRenderManager::rendersOfOwner(const QString &streamId) const
{
    // By the owner's whole id: a substring test would also reach peer 12 and
    // peer 1 with a stream of peer 123.
    QList<VideoRenderWidget *> views;
    const uint32_t owner = ownerOfStreamId(streamId);
    if (owner == 0) {
        return views;
    }
    for (VideoRenderWidget *view : m_renders) {
        if (view->peerId() == owner) {
            views.append(view);
        }
    }
    return views;
}

void VideoRenderManager::updateAudioStreamStatus(QString streamId, bool enabled)
{
    for (VideoRenderWidget *view : rendersOfOwner(streamId)) {
        view->updateAudioStreamStatus(enabled);
    }
}

void VideoRenderManager::updateVideoStreamStatus(QString streamId, bool enabled)
{
    for (VideoRenderWidget *view : rendersOfOwner(streamId)) {
        view->updateVideoStreamStatus(enabled);
    }
}

void VideoRenderManager::SetHiddenMyStream()
{
    VideoRenderWidget *self = nullptr;
    for (VideoRenderWidget *view : m_renders) {
        if (view->isSelf()) {
            self = view;
            break;
        }
    }
    if (!self) {
        return;
    }
    QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel();
    // Toggles from the stored setting when there is one, else from the view's own flag. Writing
    // the result to both keeps them in step.
    const bool hidden = settings ? settings->hideMyStream() : self->isHiddenStream();
    self->SetHiddenStream(!hidden);
    if (settings) {
        settings->setHideMyStream(!hidden);
    }
}

bool VideoRenderManager::canOpenProjector() const
{
    QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel();
    return settings && settings->doubleScreenMode() && QGuiApplication::screens().size() >= 2;
}

void VideoRenderManager::openProjector()
{
    if (m_projector) {
        m_projector->show();
        m_projector->activateWindow();
        return;
    }
    m_projector = new ScreenPreview;
    connect(m_projector, &ScreenPreview::sigClosing, this,
            &VideoRenderManager::sigScreenPreviewClosing);
    // Clearing the pointer when the window has closed lets the next openProjector make a new one.
    connect(m_projector, &ScreenPreview::sigClosed, this, [this] { m_projector = nullptr; });
    m_projector->show();
    m_projector->activateWindow();
}

void VideoRenderManager::closeProjector()
{
    if (!m_projector) {
        return;
    }
    ScreenPreview *projector = m_projector;
    // Cleared first, so that modeChanged and the setters already treat the projector as gone while
    // it closes.
    m_projector = nullptr;
    projector->allowClose();
    projector->close();
}

void VideoRenderManager::setProjectorFocusUid(uint32_t uid)
{
    if (!m_projector) {
        return;
    }
    m_projectorFocusUid = uid;
    modeChanged();
}

void VideoRenderManager::setProjectorShareUid(uint32_t uid)
{
    if (!m_projector) {
        return;
    }
    m_projectorShareUid = uid;
    modeChanged();
}

void VideoRenderManager::modeChanged()
{
    qDebug() << "VideoRenderManager::modeChanged()" << m_projectorShareUid << m_projectorFocusUid;
    if (!m_projector) {
        return;
    }
    QSharedPointer<TmSettingsModel> settings = RenderContext::settingsModel();
    // Without settings the value is -1, which leads to the focused peer below.
    const int shower = settings ? settings->dualScreenShower() : -1;
    VideoRenderWidget *chosen = nullptr;
    // The type is compared as well, since a peer's camera and share views have the same peer id.
    auto findTyped = [this](uint32_t peer, int type) -> VideoRenderWidget * {
        for (VideoRenderWidget *view : m_renders) {
            if (view->peerId() == peer && view->streamInfo().streamType == type) {
                return view;
            }
        }
        return nullptr;
    };
    // 0 picks the sharer's screen and 1 the sharer's camera; another value, or no sharer, picks
    // the focused peer. With share id 7 and focus id 9, a setting of 1 gives the camera of 7, a
    // setting of 2 any first view of 9.
    if (shower == 0 && m_projectorShareUid != 0) {
        chosen = findTyped(m_projectorShareUid, TmStreamInfo::kScreenShareStream);
    } else if (shower == 1 && m_projectorShareUid != 0) {
        chosen = findTyped(m_projectorShareUid, TmStreamInfo::kVideoStream);
    } else {
        chosen = findRenderByUid(m_projectorFocusUid);
    }
    // When no view matches, the projector is left with the stream it had.
    if (!chosen) {
        qWarning() << "VideoRenderManager::modeChanged should not happen! " << m_projectorShareUid
                   << m_projectorFocusUid;
        return;
    }
    const RenderInnerWidget::FrameState state = chosen->renderInner()->frameState();
    m_projector->setStream(chosen->streamInfo(), state.audio, state.video);
}

void VideoRenderManager::showFullScreenDisplay(const TmStreamInfo &stream, bool audio, bool video)
{
    // An open window is reused and just gets the new stream.
    if (!m_fullScreen) {
        m_fullScreen = new ScreenPreview;
        connect(m_fullScreen, &ScreenPreview::sigClosed, this, [this] { m_fullScreen = nullptr; });
    }
    m_fullScreen->setFullScreenDisplay();
    m_fullScreen->setStream(stream, audio, video);
    m_fullScreen->show();
    m_fullScreen->showFullScreen();
}
