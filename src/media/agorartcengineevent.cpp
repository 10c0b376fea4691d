/*
 * Relays the engine's callbacks as signals of one bridge object, converting C strings to QString
 * and speaker volumes to percent on the way. Apart from the device callbacks, signals are emitted
 * directly on the thread that made the callback, so a receiver living in another thread gets them
 * queued by Qt's default connection. The device callbacks post a lambda to the bridge's thread
 * instead, where the refresh and its signal run together. The bridge pointer is the handler's
 * whole state and is used unchecked, so it must be non-null and outlive the callbacks.
 */
#include "agorartcengineevent.h"

#include "qagorasdksignal.h"

#include <QDebug>
#include <QMetaObject>

using namespace agora::rtc;

AgoraRtcEngineEvent::AgoraRtcEngineEvent(QAgoraSDKSignal *bridge)
    : m_bridge(bridge)
{
}

void AgoraRtcEngineEvent::onWarning(int warn, const char *msg)
{
    qWarning() << "onWarning" << warn << msg;
}

// Each error is logged, but ERR_CHANNEL_HUB_UNUSABLE alone is passed on, as sigChannelUnavailable.
void AgoraRtcEngineEvent::onError(int err, const char *msg)
{
    qWarning() << "onError" << err << msg;
    if (err == ERR_CHANNEL_HUB_UNUSABLE) {
        // fromUtf8 makes an owned copy, so a queued receiver does not depend on msg after the
        // callback has returned.
        emit m_bridge->sigChannelUnavailable(QString::fromUtf8(msg));
    }
}

void AgoraRtcEngineEvent::onJoinChannelSuccess(const char *channel, unsigned int uid, int)
{
    emit m_bridge->sigLoginRoom(QString::fromUtf8(channel), uid);
}

void AgoraRtcEngineEvent::onLeaveChannel(const RtcStats &)
{
    emit m_bridge->sigLogoutRoom();
}

void AgoraRtcEngineEvent::onUserJoined(unsigned int uid, int)
{
    if (uid == m_bridge->shareUid()) {
        // Our own shared screen, published by the helper: never take it in.
        if (IRtcEngine *engine = m_bridge->rtcEngine()) {
            engine->muteRemoteVideoStream(uid, true);
            engine->muteRemoteAudioStream(uid, true);
        }
        // Returning before the emits keeps the own share from being announced as a participant or
        // as remote video.
        return;
    }
    // The join goes first, so a receiver knows the uid before it is told that its video is on.
    emit m_bridge->sigUserJoined(uid);
    emit m_bridge->sigRemoteVideoEnable(uid, true);
}

void AgoraRtcEngineEvent::onUserOffline(unsigned int uid, USER_OFFLINE_REASON_TYPE)
{
    emit m_bridge->sigUserOffline(uid);
}

void AgoraRtcEngineEvent::onLocalVideoStats(const LocalVideoStats &stats)
{
    emit m_bridge->sigLocalVideoState(stats);
}

void AgoraRtcEngineEvent::onRemoteVideoStats(const RemoteVideoStats &stats)
{
    emit m_bridge->sigRemoteVideoState(stats);
}

void AgoraRtcEngineEvent::onLocalAudioStats(const LocalAudioStats &stats)
{
    emit m_bridge->sigLocalAudioState(stats);
}

void AgoraRtcEngineEvent::onRemoteAudioStats(const RemoteAudioStats &stats)
{
    emit m_bridge->sigRemoteAudioState(stats);
}

void AgoraRtcEngineEvent::onAudioVolumeIndication(const AudioVolumeInfo *speakers,
                                                  unsigned int speakerNumber, int)
{
    // An empty report emits nothing, not even a zero level.
    if (!speakers || speakerNumber == 0) {
        return;
    }
    for (unsigned int i = 0; i < speakerNumber; ++i) {
        // Maps 0..255 to whole percent and cuts the fraction: 128 * 100.0 / 255.0 is about 50.2
        // and goes out as 50, while 255 gives 100.
        const int percent = int(speakers[i].volume * 100.0 / 255.0);
        emit m_bridge->sigSoundLevelUpdate(speakers[i].uid, float(percent));
    }
}

void AgoraRtcEngineEvent::onVideoStopped()
{
    emit m_bridge->videoStopped();
}

void AgoraRtcEngineEvent::onFirstLocalVideoFrame(int width, int height, int elapsed)
{
    emit m_bridge->firstLocalVideoFrame(width, height, elapsed);
    qDebug() << "firstLocalVideoFrame" << width << height;
}

void AgoraRtcEngineEvent::onFirstRemoteVideoDecoded(unsigned int uid, int width, int height, int)
{
    emit m_bridge->firstRemoteVideoDecoded(uid, width, height);
    qDebug() << "onFirstRemoteVideoDecoded" << uid << width << height;
}

void AgoraRtcEngineEvent::onFirstRemoteVideoFrame(unsigned int uid, int width, int height, int)
{
    emit m_bridge->firstRemoteVideoFrameDrawn(uid, width, height);
    qDebug() << "firstRemoteVideoFrameDrawn" << uid << width << height;
}

void AgoraRtcEngineEvent::onUserMuteVideo(unsigned int uid, bool muted)
{
    // The engine reports muting and the signal reports enabling, hence the negation: muted == true
    // goes out as false.
    emit m_bridge->sigRemoteVideoEnable(uid, !muted);
}

// The device lists belong to the GUI thread: they are rebuilt there, and the
// change signal follows the rebuild, so its receivers find the new lists.
void AgoraRtcEngineEvent::onAudioDeviceStateChanged(const char *deviceId, int deviceType,
                                                    int deviceState)
{
    qDebug() << "onAudioDeviceStateChanged" << deviceId << deviceType << deviceState;
    // Capturing a local copy instead of this means the queued call does not need the handler to
    // exist any more. deviceId is not captured either, since its text may be gone by then.
    QAgoraSDKSignal *bridge = m_bridge;
    // With the bridge as context object, Qt runs the lambda in the bridge's thread and drops it if
    // the bridge is destroyed first.
    QMetaObject::invokeMethod(
        bridge,
        [bridge] {
            bridge->refreshAudioDevices();
            emit bridge->sigAudioDeviceChanged();
        },
        Qt::QueuedConnection);
}

void AgoraRtcEngineEvent::onVideoDeviceStateChanged(const char *deviceId, int deviceType,
                                                    int deviceState)
{
    qDebug() << "onVideoDeviceStateChanged" << deviceId << deviceType << deviceState;
    QAgoraSDKSignal *bridge = m_bridge;
    // The same hand-over as for audio: an explicit queued call is deferred even on the bridge's
    // own thread, so the refresh never runs inside the engine's callback.
    QMetaObject::invokeMethod(
        bridge,
        [bridge] {
            bridge->refreshVideoDevices();
            emit bridge->sigCameraDeviceChanged();
        },
        Qt::QueuedConnection);
}

void AgoraRtcEngineEvent::onLocalVideoStateChanged(LOCAL_VIDEO_STREAM_STATE state,
                                                   LOCAL_VIDEO_STREAM_ERROR error)
{
    qDebug() << "onLocalVideoStateChanged" << state << error;
}
