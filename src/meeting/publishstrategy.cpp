/*
 * Turns the way others watch this user into encoder settings for the own camera. Subscribe
 * messages addressed to this peer, departing peers, the view count and changes of camera or
 * quality update the inputs and end in calcSuggestResolution, which restarts one single-shot
 * timer. When it fires, doCalcSuggestResolution gathers the inputs, maps them through the
 * stateless choose, hands the result to the Agora engine and then emits sigEncoderChosen. Watching
 * peers are kept as a set of ids, so a peer counts once however often it subscribes.
 */
#include "meeting/publishstrategy.h"

#include "base/textutils.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "meeting/siglingcommands.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "widgets/appcontext.h"

#include <QDebug>
#include <QTimer>

namespace {

// Shared by all instances and read again at each restart of the timer, so a new value applies from
// the next input on and leaves a running countdown alone.
int g_debounceMs = PublishStrategy::kDebounceMs;

template<typename T>
T *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<T>() : nullptr;
}

// The tables below fill the fields by position, so their order must stay: size, kilobits per
// second, frames per second.
struct Stream
{
    QSize size;
    int kbps;
    int fps;
};

// Big stream for peers that show this user big, by catheter room and quality.
Stream watchedBig(bool catheterRoom, bool highQuality)
{
    if (catheterRoom && highQuality) {
        return {QSize(1920, 1080), 4200, 30};
    }
    // Exactly one of the two flags is set here, since both together were taken by the test above.
    if (catheterRoom || highQuality) {
        return {QSize(1280, 720), 1710, 24};
    }
    return {QSize(960, 540), 1200, 24};
}

// Big stream when nobody shows this user big, by the number of live views.
Stream unwatchedBig(int views)
{
    // The bounds are inclusive and tested in ascending order: 5 views still get 640 x 360, 6 drop
    // to 320 x 180 and 21 end at 160 x 90.
    if (views <= 5) {
        return {QSize(640, 360), 600, 24};
    }
    if (views <= 12) {
        return {QSize(320, 180), 140, 15};
    }
    if (views <= 20) {
        return {QSize(256, 144), 120, 15};
    }
    return {QSize(160, 90), 65, 15};
}

// The steps differ from those of the unwatched big stream: with 11 views the small one is already
// 256 x 144 while the big one is still 320 x 180.
Stream smallStream(int views)
{
    if (views <= 5) {
        return {QSize(640, 360), 400, 24};
    }
    if (views <= 10) {
        return {QSize(320, 180), 280, 15};
    }
    if (views <= 15) {
        return {QSize(256, 144), 200, 10};
    }
    return {QSize(160, 90), 140, 5};
}

} // namespace

PublishStrategy::PublishStrategy(QObject *parent)
    : QObject(parent)
{
    // A queued connection can copy the signal's argument only when its type is registered.
    qRegisterMetaType<EncoderChoice>("EncoderChoice");
    if (AppContext *context = AppContext::instance()) {
        m_settings = context->userConfig().settingsModel();
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(g_debounceMs);
    connect(m_timer, &QTimer::timeout, this, &PublishStrategy::doCalcSuggestResolution);
    if (m_settings) {
        connect(m_settings.data(), &TmSettingsModel::sigCameraChanged, this,
                &PublishStrategy::OnCameraChanged);
        connect(m_settings.data(), &TmSettingsModel::sigHighQualityChanged, this,
                &PublishStrategy::OnHighQualityChanged);
    }
    // Loads the capabilities and starts the first countdown, so the engine is configured even if
    // no other input arrives. It uses m_timer and therefore has to follow its creation.
    OnCameraChanged();
    if (ISiglingService *sigling = service<ISiglingService>()) {
        connect(sigling, &ISiglingService::sigSigling, this, &PublishStrategy::onSigling);
    }
    if (IRoomService *room = service<IRoomService>()) {
        connect(room, &IRoomService::sigPeerLeave, this, &PublishStrategy::onPeerLeave);
    }
}

EncoderChoice PublishStrategy::choose(const EncoderInputs &inputs)
{
    // A negative count is taken as 0 and lands in the step for few views.
    const int views = qMax(0, inputs.viewCount);
    const Stream big = inputs.subscribers > 0 ? watchedBig(inputs.catheterRoom, inputs.highQuality)
                                              : unwatchedBig(views);
    const Stream small = smallStream(views);
    EncoderChoice choice;
    // Only the size is limited. Rate and frame rate stay those of the chosen step, for example
    // 1710 kbit/s and 24 fps when the high quality stream is watched.
    choice.big = inputs.windowsOnMac ? QSize(640, 360) : big.size;
    choice.bigKbps = big.kbps;
    choice.bigFps = big.fps;
    choice.small = small.size;
    choice.smallKbps = small.kbps;
    choice.smallFps = small.fps;
    return choice;
}

void PublishStrategy::setDebounceMs(int ms)
{
    g_debounceMs = ms < 0 ? kDebounceMs : ms;
}

void PublishStrategy::setViewCount(int n)
{
    m_viewCount = n;
    calcSuggestResolution();
}

void PublishStrategy::setIsFocus(bool focus)
{
    _isFocus = focus;
    calcSuggestResolution();
}

void PublishStrategy::setStyle(int)
{
    calcSuggestResolution();
}

void PublishStrategy::setShareMode(int)
{
    calcSuggestResolution();
}

EncoderInputs PublishStrategy::inputs() const
{
    // Without settings or application context the flags keep their default of false.
    EncoderInputs inputs;
    inputs.subscribers = m_subscribers.size();
    inputs.viewCount = m_viewCount;
    if (m_settings) {
        inputs.catheterRoom = m_settings->isCatheterRoom();
        inputs.highQuality = m_settings->isHighQuality();
    }
    if (AppContext *context = AppContext::instance()) {
        inputs.windowsOnMac = context->isWindowsOnMac();
    }
    return inputs;
}

void PublishStrategy::OnCameraChanged()
{
    loadVideoCapabilitys(m_settings ? m_settings->videoDeviceId() : QString());
    calcSuggestResolution();
}

void PublishStrategy::loadVideoCapabilitys(QString cameraId)
{
    m_capabilities = GetVideoDevCapabilityList(cameraId);
}

void PublishStrategy::OnHighQualityChanged()
{
    calcSuggestResolution();
}

void PublishStrategy::OnSubscribe(int status, uint32_t peerId, QString streamId)
{
    qDebug() << "OnSubscribe" << status << peerId << streamId
             << "current size:" << m_subscribers.size();
    // Being watched big as a screen share does not count.
    if (streamId.contains(QLatin1String("screenshare"))) {
        // Leaves the set alone for a status of 0 too, so the end of a watched share does not
        // remove the peer's camera subscription.
        return;
    }
    if (status != 0) {
        m_subscribers.insert(peerId);
    } else {
        m_subscribers.remove(peerId);
    }
    calcSuggestResolution();
}

// Each call pushes the firing back by the full interval: with 1500 ms and inputs at 0 and 1000 ms
// the engine is configured at 2500 ms.
void PublishStrategy::calcSuggestResolution()
{
    if (m_timer->isActive()) {
        m_timer->stop();
    }
    m_timer->setInterval(g_debounceMs);
    m_timer->start();
}

void PublishStrategy::doCalcSuggestResolution()
{
    qDebug() << "PublishStrategy::calcSuggestResolution: _isFocus" << _isFocus << m_viewCount
             << m_subscribers;
    // The inputs are read now and not when the timer was started, so the last state of a burst
    // counts.
    const EncoderChoice choice = choose(inputs());
    AppContext *context = AppContext::instance();
    if (QAgoraSDKSignal *engine = context ? context->agoraSDKSignal() : nullptr) {
        engine->setVideoEncoderConfiguration(choice.big, choice.small, choice.bigFps,
                                             choice.smallFps, choice.bigKbps, choice.smallKbps);
    }
    // Sent without an engine as well, so listeners learn the choice in any case.
    emit sigEncoderChosen(choice);
}

void PublishStrategy::onSigling(json message)
{
    const SiglingEnvelope envelope = SiglingEnvelope::read(message);
    // The sender's id is the key in the set of subscribers, so a message without one cannot be
    // counted.
    if (!envelope.is(SiglingCmd::kSubscribe) || !envelope.hasFrom) {
        return;
    }
    // Only the stream's owner counts a viewer; the room relays to everybody.
    IRoomService *room = service<IRoomService>();
    if (envelope.addressee != SiglingEnvelope::Addressee::Peer
        || (room && envelope.to != room->getCurrentId())) {
        return;
    }
    const SiglingBody::Subscribe subscribe = SiglingBody::readSubscribe(envelope.body);
    if (!subscribe.valid) {
        qWarning() << "PublishStrategy: malformed subscribe from" << envelope.from;
        return;
    }
    OnSubscribe(subscribe.status, envelope.from, subscribe.streamId);
}

void PublishStrategy::onPeerLeave(PeerInfo peer)
{
    // The peer may leave without having sent a status of 0; it would otherwise go on counting as a
    // watcher.
    m_subscribers.remove(peer.id);
    calcSuggestResolution();
}
