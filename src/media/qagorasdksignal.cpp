/*
 * Owns the engine and plays two parts: it steers it (joining, muting, encoding, devices, canvases)
 * and it is the engine's raw frame observer. The constructor initializes the engine, registers the
 * observer and then binds the device lists; the destructor releases the lists before the engine.
 * Own frames arrive in onPreEncodeVideoFrame and remote ones in onRenderVideoFrame, and both go
 * through deliverOwnOrRemote to the observer registry. The uid, mute choices and local window are
 * remembered because later calls, such as those after a reconnect, depend on them.
 */
#include "qagorasdksignal.h"

#include "agorartcengineevent.h"
#include "cameradevicelist.h"
#include "cvideoframe.h"
#include "microphonedevicelist.h"
#include "speakerdevicelist.h"
#include "videoobserverregistry.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "config/clientsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaType>

using namespace agora;
using namespace agora::rtc;

namespace {

constexpr unsigned int kAllAreas = 0xFFFFFFFFu;
constexpr const char *kEngineLogName = "talmire_agora.log";
constexpr const char *kPromptSound = "prompt.mp3";
constexpr const char *kLocalVideoFormat
    = "{\"rtc.video.capture\":%s,\"che.video.local.capture\":%s,\"che.video.local.render\":%s,"
      "\"che.video.local.send\":%s}";
constexpr const char *kLowStreamFormat = "{\"che.video.lowBitRateStreamParameter\":{\"width\":%d, "
                                         "\"height\" : %d, \"frameRate\" : %d, "
                                         "\"bitRate\" : %d}}";
constexpr const char *kVolumeIndicationFormat = "{\"interval\":%d,\"smooth\":%d,\"vad\":%d}";

const QSize kJoinBigSize(1280, 720);
const QSize kJoinSmallSize(640, 360);
constexpr int kJoinBigFps = 24;
constexpr int kJoinSmallFps = 15;
constexpr int kJoinBigKbps = 1710;
constexpr int kJoinSmallKbps = 400;

// The engine's parameter interface for the length of one use.
class ParameterScope
{
public:
    // A successful query hands over a reference that has to be given back, which the destructor
    // does on every way out of the scope.
    explicit ParameterScope(IRtcEngine *engine)
    {
        void *inter = nullptr;
        if (engine && engine->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &inter) == 0) {
            m_parameters = static_cast<IRtcEngineParameter *>(inter);
        }
    }
    ~ParameterScope()
    {
        if (m_parameters) {
            m_parameters->release();
        }
    }
    // Null when the query failed, so a scope is tested as a bool before it is used.
    IRtcEngineParameter *operator->() const { return m_parameters; }
    explicit operator bool() const { return m_parameters != nullptr; }

private:
    IRtcEngineParameter *m_parameters = nullptr;
};

} // namespace

QAgoraSDKSignal::QAgoraSDKSignal(QSharedPointer<TmSettingsModel> settings,
                                 VideoObserverRegistry *observers, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_observers(observers)
{
    m_engine = createAgoraRtcEngine();
    // Made before initialize, as the context passed there carries it.
    m_eventHandler = new AgoraRtcEngineEvent(this);

    // Registered by name so that signals with these types can be queued between threads.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<LocalVideoStats>("agora::rtc::LocalVideoStats");
    qRegisterMetaType<RemoteVideoStats>("agora::rtc::RemoteVideoStats");
    qRegisterMetaType<LocalAudioStats>("agora::rtc::LocalAudioStats");
    qRegisterMetaType<RemoteAudioStats>("agora::rtc::RemoteAudioStats");

    m_microphones = std::make_unique<MicrophoneDeviceList>(m_settings);
    m_speakers = std::make_unique<SpeakerDeviceList>(m_settings);
    m_cameras = std::make_unique<CameraDeviceList>(m_settings);

    // Held in a variable because the context keeps only a pointer into it, which must stay valid
    // until initialize has read it.
    const QByteArray appId = ClientSettings::load().rtcAppId.toUtf8();
    RtcEngineContext context;
    context.eventHandler = m_eventHandler;
    context.appId = appId.constData();
    context.context = nullptr;
    context.areaCode = kAllAreas;
    m_engine->initialize(context);

    const QString logFile = logPath() + QLatin1String(kEngineLogName);
    m_engine->setLogFileSize(kLogFileSizeKb);
    m_engine->setLogFile(logFile.toUtf8().constData());

    void *mediaEngine = nullptr;
    if (m_engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &mediaEngine) == 0 && mediaEngine) {
        auto *media = static_cast<media::IMediaEngine *>(mediaEngine);
        media->registerVideoFrameObserver(this);
        // The interface is needed for the registration alone, so its reference is given back at
        // once.
        media->release();
    }

    // Client roles belong to the live broadcasting profile, so the profile is set before the role.
    m_engine->setChannelProfile(CHANNEL_PROFILE_LIVE_BROADCASTING);
    m_engine->setClientRole(CLIENT_ROLE_BROADCASTER);
    m_engine->enableVideo();

    {
        ParameterScope parameters(m_engine);
        if (parameters) {
            parameters->setObject("che.audio.volume_indication",
                                  QString::asprintf(kVolumeIndicationFormat,
                                                    qMax(0, kVolumeIntervalMs), kVolumeSmooth,
                                                    kVolumeVad)
                                      .toUtf8()
                                      .constData());
        }
    }
    m_engine->enableAudio();
    m_engine->setParameters("{\"che.video.enableAutoVideoResize\":0}");

    // The media-foundation capture type is a Windows-on-Apple-hardware fix; that
    // platform does not exist here, so the branch is compiled out.

    m_microphones->create(m_engine);
    m_speakers->create(m_engine);
    m_cameras->create(m_engine);
}

QAgoraSDKSignal::~QAgoraSDKSignal()
{
    // The lists work on managers obtained from the engine and have to let go of them while it
    // still exists.
    m_microphones->release();
    m_microphones.reset();
    m_speakers->release();
    m_speakers.reset();
    m_cameras->release();
    m_cameras.reset();
    if (m_engine) {
        m_engine->release(false);
        m_engine = nullptr;
    }
    delete m_eventHandler;
    m_eventHandler = nullptr;
}

// Waits for a shareUid call in progress, so a provider is not replaced while it runs.
void QAgoraSDKSignal::setShareUidProvider(std::function<uint32_t()> provider)
{
    QMutexLocker lock(&m_shareUidMutex);
    m_shareUidProvider = std::move(provider);
}

// Asks the provider when there is one and otherwise derives the uid from the own one plus a fixed
// offset. The provider runs with the mutex held, so it should be quick and not call back into this
// pair of methods.
uint32_t QAgoraSDKSignal::shareUid() const
{
    QMutexLocker lock(&m_shareUidMutex);
    if (m_shareUidProvider) {
        return m_shareUidProvider();
    }
    return m_uid + kShareUidOffset;
}

// Works in a fixed order: remember the channel and uid, configure the streams, apply the mutes,
// set the encoder, and only then start the preview and join. The effects follow the join.
int QAgoraSDKSignal::join(const QString &channel, uint32_t uid, bool muteAudio, bool muteVideo)
{
    qDebug() << "QAgoraSDKSignal::join" << channel << uid << muteAudio << muteVideo;
    if (m_settings) {
        // Taken before any canvas is set up, since setupLocalVideo reads the copy and not the
        // settings.
        m_previewMirror = m_settings->previewMirror();
        // Every meeting joins again; one connection is enough.
        connect(m_settings.data(), &TmSettingsModel::sigPreviewMirrorChanged, this,
                &QAgoraSDKSignal::onPreviewMirrorChanged, Qt::UniqueConnection);
        connect(m_settings.data(), &TmSettingsModel::sigVirtualBackgroundChanged, this,
                &QAgoraSDKSignal::setVirtualBackground, Qt::UniqueConnection);
    }
    m_channel = channel;
    // Stored before the preview starts, because own frames are handed to the views under this uid.
    m_uid = uid;

    m_engine->setAudioProfile(AUDIO_PROFILE_DEFAULT, AUDIO_SCENARIO_CHATROOM_ENTERTAINMENT);
    // Senders offer a large and a small stream. Receivers start with the small one until
    // setRemoteVideoStreamType asks for more.
    m_engine->enableDualStreamMode(true);
    m_engine->setRemoteDefaultVideoStreamType(REMOTE_VIDEO_STREAM_LOW);

    // Applied ahead of the join, so that someone entering muted does not send anything first.
    muteLocalAudio(muteAudio);
    muteLocalVideo(muteVideo);

    setVideoEncoderConfiguration(kJoinBigSize, kJoinSmallSize, kJoinBigFps, kJoinSmallFps,
                                 kJoinBigKbps, kJoinSmallKbps);

    m_engine->startPreview();
    m_engine->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, uid);

    if (m_settings && m_settings->enableBeautyEffect()) {
        setBeautyEffect(true);
    }
    if (m_settings) {
        setVirtualBackground(m_settings->openVirtualBackground(), m_settings->virtualBackground());
    } else {
        setVirtualBackground(false, QString());
    }
    return 0;
}

void QAgoraSDKSignal::leave()
{
    qDebug() << "QAgoraSDKSignal::leave";
    m_engine->stopPreview();
    // The signal goes out only if the engine accepted the request; the preview has been stopped
    // either way.
    if (m_engine->leaveChannel() == 0) {
        emit leavingChannel();
    }
}

void QAgoraSDKSignal::setVideoEncoderConfiguration(QSize big, QSize small, int bigFps, int smallFps,
                                                   int bigKbps, int smallKbps)
{
    qDebug() << "setVideoEncoderConfiguration" << big << small << bigFps << smallFps << bigKbps
             << smallKbps;
    // Sizes under 10 pixels or a missing frame rate leave both streams as they are. This also
    // rules out a division by a zero height below.
    if (float(big.height()) < 10.0f || float(big.width()) < 10.0f || bigFps <= 0) {
        return;
    }
    // The small stream keeps the big one's aspect ratio.
    const int smallWidth = int(float(small.height()) * float(big.width()) / float(big.height()));
    // Of the small size only the height is used as given. For 1280 by 720 and a small height of
    // 360 the width is 360 * 1280 / 720 = 640; a big stream of 1024 by 768 would make it 480.
    const int smallHeight = small.height();

    VideoEncoderConfiguration config;
    config.dimensions.width = big.width();
    config.dimensions.height = big.height();
    config.frameRate = bigFps;
    // -1 leaves the lower limit to the engine, here and for the bitrate.
    config.minFrameRate = -1;
    config.bitrate = bigKbps;
    config.minBitrate = -1;
    config.orientationMode = 0;
    config.degradationPreference = 0;
    config.mirrorMode = 0;
    m_engine->setVideoEncoderConfiguration(config);

    // The configuration above describes the big stream only; the small one is set through a JSON
    // parameter.
    const QByteArray low
        = QString::asprintf(kLowStreamFormat, smallWidth, smallHeight, smallFps, smallKbps)
              .toUtf8();
    const int result = m_engine->setParameters(low.constData());
    qDebug() << "setVideoEncoderConfiguration::setParameters" << result;
}

bool QAgoraSDKSignal::muteLocalAudio(bool mute)
{
    const int result = m_engine->muteLocalAudioStream(mute);
    // Remembers the choice whatever the engine answered, as netReConnected goes by it.
    m_localAudioMuted = mute;
    return result == 0;
}

// Returns the engine's answer, or a negative error code when the parameter interface cannot be
// had.
int QAgoraSDKSignal::setLocalVideoParameters(bool on)
{
    ParameterScope parameters(m_engine);
    if (!parameters) {
        return -int(ERR_NOT_READY);
    }
    // One word fills all four places in the format, so the switches go on and off together.
    const char *value = on ? "true" : "false";
    const QByteArray text
        = QString::asprintf(kLocalVideoFormat, value, value, value, value).toUtf8();
    return parameters->setParameters(text.constData());
}

bool QAgoraSDKSignal::muteLocalVideo(bool mute)
{
    const int result = setLocalVideoParameters(!mute);
    qDebug() << "enableLocalVideo" << !mute;
    m_localVideoMuted = mute;
    return result == 0;
}

void QAgoraSDKSignal::netDroped()
{
    qDebug() << "QAgoraSDKSignal::netDroped()";
    // Calls the engine directly: muteLocalAudio would overwrite the user's own choice, which
    // netReConnected needs to see.
    m_engine->muteLocalAudioStream(true);
}

void QAgoraSDKSignal::netReConnected()
{
    qDebug() << "QAgoraSDKSignal::netReConnected()";
    // Sound comes back only for someone who had not muted it before the network dropped.
    if (!m_localAudioMuted) {
        muteLocalAudio(false);
    }
}

bool QAgoraSDKSignal::muteRemoteAudioStream(uint32_t uid, bool mute)
{
    qDebug() << "muteRemoteAudioStream" << uid << mute;
    return m_engine->muteRemoteAudioStream(uid, mute) == 0;
}

bool QAgoraSDKSignal::setRemoteVideoStreamType(uint32_t uid, int layer)
{
    qDebug() << "QAgoraSDKSignal::setRemoteVideoStreamType" << uid << layer;
    // Layer 1 is the large stream; any other number gets the small one.
    const REMOTE_VIDEO_STREAM_TYPE type
        = layer == 1 ? REMOTE_VIDEO_STREAM_HIGH : REMOTE_VIDEO_STREAM_LOW;
    return m_engine->setRemoteVideoStreamType(uid, type) == 0;
}

// Remembers the window as well, even a zero one that detaches, so that onPreviewMirrorChanged can
// attach it again.
bool QAgoraSDKSignal::setupLocalVideo(WId window)
{
    m_localView = window;
    VideoCanvas canvas;
    canvas.view = reinterpret_cast<view_t>(window);
    canvas.renderMode = RENDER_MODE_FIT;
    // For the engine, uid 0 is the local user.
    canvas.uid = 0;
    canvas.mirrorMode = m_previewMirror ? VIDEO_MIRROR_MODE_ENABLED : VIDEO_MIRROR_MODE_DISABLED;
    return m_engine->setupLocalVideo(canvas) == 0;
}

bool QAgoraSDKSignal::setupRemoteVideo(uint32_t uid, WId window)
{
    VideoCanvas canvas;
    canvas.view = reinterpret_cast<view_t>(window);
    canvas.renderMode = RENDER_MODE_FIT;
    canvas.uid = uid;
    canvas.mirrorMode = VIDEO_MIRROR_MODE_AUTO;
    return m_engine->setupRemoteVideo(canvas) == 0;
}

void QAgoraSDKSignal::onPreviewMirrorChanged()
{
    if (m_settings) {
        m_previewMirror = m_settings->previewMirror();
    }
    // Detaching forgets the view, so it is taken first.
    const WId view = m_localView;
    // The mirror mode is part of the canvas, so the view is detached and set up again to apply the
    // new one. The second call also restores the remembered window.
    setupLocalVideo(0);
    setupLocalVideo(view);
}

int QAgoraSDKSignal::setBeautyEffect(bool on)
{
    BeautyOptions options;
    options.lighteningContrastLevel = 1;
    options.lighteningLevel = 0.7f;
    options.smoothnessLevel = 0.5f;
    options.rednessLevel = 0.4f;
    // The strengths are fixed and sent in both cases; only the switch differs.
    return m_engine->setBeautyEffectOptions(on, options);
}

// Called by join and by the settings' signal; it logs the request and reports false.
bool QAgoraSDKSignal::setVirtualBackground(bool open, const QString &path)
{
    qDebug() << "setVirtualBackground: not supported by the engine" << open << path;
    return false;
}

void QAgoraSDKSignal::enableLoopbackRecording(bool on)
{
    // A null device name stands for the default sound card.
    m_engine->enableLoopbackRecording(on, nullptr);
}

void QAgoraSDKSignal::playPromptSound()
{
    // The sound ships next to the program (as the speaker test's does); a
    // packaged layout may keep it in the resources folder instead. The engine
    // takes 8-bit texts as UTF-8, so any folder name survives.
    QString path
        = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kPromptSound);
    if (!QFileInfo::exists(path)) {
        path = resourcesPath() + QLatin1Char('/') + QLatin1String(kPromptSound);
    }
    // The flags let only the local user hear the sound, keep the microphone going alongside it,
    // and play it once.
    m_engine->startAudioMixing(path.toUtf8().constData(), true, false, 1);
}

// Hands the stored choices to the device lists. An empty id means that nothing was stored, and the
// engine then keeps the device it has.
void QAgoraSDKSignal::applySavedDevices()
{
    if (!m_settings) {
        return;
    }
    const QString camera = m_settings->videoDeviceId();
    const QString microphone = m_settings->audioRecordId();
    const QString speaker = m_settings->audioPlayoutId();
    if (!camera.isEmpty()) {
        m_cameras->setCurrentDevice(camera);
    }
    if (!microphone.isEmpty()) {
        m_microphones->setCurrentDevice(microphone);
    }
    if (!speaker.isEmpty()) {
        m_speakers->setCurrentDevice(speaker);
    }
}

void QAgoraSDKSignal::refreshAudioDevices()
{
    // Released first, so the old manager is given back before the list binds to the engine again.
    m_microphones->release();
    m_microphones->create(m_engine);
    m_speakers->release();
    m_speakers->create(m_engine);
}

void QAgoraSDKSignal::refreshVideoDevices()
{
    m_cameras->release();
    m_cameras->create(m_engine);
}

// --- Frame observer --------------------------------------------------------------

bool QAgoraSDKSignal::deliverOwnOrRemote(uint32_t uid, const VideoFrame &videoFrame, bool mirrored)
{
    // Copy only when some view wants this uid; the copy lives for the delivery.
    if (!m_observers || !m_observers->hasVideoObserver(uid)) {
        // True lets the engine carry on with the frame; having no viewer is not an error.
        return true;
    }
    cVideoFrame copy;
    copy.fromVideoFrame(videoFrame);
    // The rotation travels as a number beside the unturned pixels, and so does the mirror flag;
    // whoever draws the frame applies them.
    m_observers->deliverFrame(uid, copy, videoFrame.rotation, mirrored);
    copy.release();
    return true;
}

// Passes the captured frame on untouched; the own picture is taken just before encoding instead.
bool QAgoraSDKSignal::onCaptureVideoFrame(VideoFrame &)
{
    return true;
}

bool QAgoraSDKSignal::onPreEncodeVideoFrame(VideoFrame &videoFrame)
{
    // The mirror setting in force when this very frame arrives.
    const bool mirrored = m_settings && m_settings->previewMirror();
    // This callback brings no uid, so the one given to join stands in for it.
    return deliverOwnOrRemote(m_uid, videoFrame, mirrored);
}

bool QAgoraSDKSignal::onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame)
{
    // Remote pictures are not mirrored, whatever the preview setting says.
    return deliverOwnOrRemote(uid, videoFrame, false);
}

media::IVideoFrameObserver::VIDEO_FRAME_TYPE QAgoraSDKSignal::getVideoFormatPreference()
{
    // Asks for three separate planes, Y, U and V.
    return FRAME_TYPE_YUV420;
}

bool QAgoraSDKSignal::getRotationApplied()
{
    // The engine leaves the pixels unturned, which is why each delivery carries the frame's
    // rotation.
    return false;
}

bool QAgoraSDKSignal::getMirrorApplied()
{
    // Mirroring is left out here too and goes along as a flag, so the encoded picture does not
    // depend on the preview setting.
    return false;
}

bool QAgoraSDKSignal::getSmoothRenderingEnabled()
{
    return false;
}

uint32_t QAgoraSDKSignal::getObservedFramePosition()
{
    // One bit per callback: the pre-encoder position brings own frames and the pre-renderer one
    // remote frames. Dropping either bit would leave those views without pictures.
    return POSITION_POST_CAPTURER | POSITION_PRE_RENDERER | POSITION_PRE_ENCODER;
}

bool QAgoraSDKSignal::isMultipleChannelFrameWanted()
{
    // With false, remote frames come through onRenderVideoFrame and not through the variant with a
    // channel name below.
    return false;
}

bool QAgoraSDKSignal::onRenderVideoFrameEx(const char *, unsigned int, VideoFrame &)
{
    return true;
}
