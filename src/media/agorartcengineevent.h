#pragma once

#include "platform/rtc/rtcengine.h"

class QAgoraSDKSignal;

// The engine's event handler: turns the callbacks the client cares about into
// the bridge's signals, rebuilds the device lists after a device change, and
// keeps the own screen-share helper participant from being received. Called on
// the engine's threads; it never touches widgets.
class AgoraRtcEngineEvent : public agora::rtc::IRtcEngineEventHandler
{
public:
    explicit AgoraRtcEngineEvent(QAgoraSDKSignal *bridge);

    void onWarning(int warn, const char *msg) override;
    void onError(int err, const char *msg) override;
    void onJoinChannelSuccess(const char *channel, unsigned int uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
    void onUserJoined(unsigned int uid, int elapsed) override;
    void onUserOffline(unsigned int uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override;
    void onLocalVideoStats(const agora::rtc::LocalVideoStats &stats) override;
    void onRemoteVideoStats(const agora::rtc::RemoteVideoStats &stats) override;
    void onLocalAudioStats(const agora::rtc::LocalAudioStats &stats) override;
    void onRemoteAudioStats(const agora::rtc::RemoteAudioStats &stats) override;
    void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo *speakers,
                                 unsigned int speakerNumber, int totalVolume) override;
    void onVideoStopped() override;
    void onFirstLocalVideoFrame(int width, int height, int elapsed) override;
    void onFirstRemoteVideoDecoded(unsigned int uid, int width, int height, int elapsed) override;
    void onFirstRemoteVideoFrame(unsigned int uid, int width, int height, int elapsed) override;
    void onUserMuteVideo(unsigned int uid, bool muted) override;
    void onAudioDeviceStateChanged(const char *deviceId, int deviceType, int deviceState) override;
    void onVideoDeviceStateChanged(const char *deviceId, int deviceType, int deviceState) override;
    void onLocalVideoStateChanged(agora::rtc::LOCAL_VIDEO_STREAM_STATE state,
                                  agora::rtc::LOCAL_VIDEO_STREAM_ERROR error) override;

private:
    QAgoraSDKSignal *m_bridge;
};
