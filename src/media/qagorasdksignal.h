#pragma once

#include "platform/rtc/rtcengine.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class AgoraRtcEngineEvent;
class CameraDeviceList;
class MicrophoneDeviceList;
class SpeakerDeviceList;
class TmSettingsModel;
class VideoObserverRegistry;

Q_DECLARE_METATYPE(agora::rtc::LocalVideoStats)
Q_DECLARE_METATYPE(agora::rtc::RemoteVideoStats)
Q_DECLARE_METATYPE(agora::rtc::LocalAudioStats)
Q_DECLARE_METATYPE(agora::rtc::RemoteAudioStats)

// The client's one face of the RTC engine: creates and configures it, joins and
// leaves the meeting's media channel, sets the own encoder, mutes, chooses the
// remote stream qualities, attaches native windows, owns the device lists, and
// turns the engine's callbacks into signals (emitted on the engine's threads).
// It is also the engine's raw frame observer and hands copies of the frames to
// the video observer registry.
//
// Lives on the GUI thread. What the application object provides (the settings
// model, the observer registry, the screen-share uid) comes in through the
// constructor and setters.
class QAgoraSDKSignal : public QObject, public agora::media::IVideoFrameObserver
{
    Q_OBJECT

public:
    static constexpr int kLogFileSizeKb = 5120;
    static constexpr int kVolumeIntervalMs = 200;
    static constexpr int kVolumeSmooth = 3;
    static constexpr int kVolumeVad = 1;
    static constexpr int kShareUidOffset = 1000;

    explicit QAgoraSDKSignal(QSharedPointer<TmSettingsModel> settings = {},
                             VideoObserverRegistry *observers = nullptr, QObject *parent = nullptr);
    ~QAgoraSDKSignal() override;

    // The uid under which the own screen-share helper joins. Called on engine
    // threads, so the provider must be thread-safe. Without one: own uid + 1000.
    void setShareUidProvider(std::function<uint32_t()> provider);
    uint32_t shareUid() const;
    agora::rtc::IRtcEngine *rtcEngine() const { return m_engine; }

    int join(const QString &channel, uint32_t uid, bool muteAudio, bool muteVideo);
    void leave();
    void setVideoEncoderConfiguration(QSize big, QSize small, int bigFps, int smallFps, int bigKbps,
                                      int smallKbps);
    bool muteLocalAudio(bool mute);
    bool muteLocalVideo(bool mute);
    bool isLocalAudioMuted() const { return m_localAudioMuted; }
    bool isLocalVideoMuted() const { return m_localVideoMuted; }
    void netDroped();
    void netReConnected();
    bool muteRemoteAudioStream(uint32_t uid, bool mute);
    bool setRemoteVideoStreamType(uint32_t uid, int layer);
    bool setupLocalVideo(WId window);
    bool setupRemoteVideo(uint32_t uid, WId window);
    int setBeautyEffect(bool on);
    void enableLoopbackRecording(bool on);
    void playPromptSound();

    uint32_t uid() const { return m_uid; }
    MicrophoneDeviceList *microphoneDevices() const { return m_microphones.get(); }
    SpeakerDeviceList *speakerDevices() const { return m_speakers.get(); }
    CameraDeviceList *cameraDevices() const { return m_cameras.get(); }
    void applySavedDevices();
    void refreshAudioDevices();
    void refreshVideoDevices();

    // The frame observer, called on the engine's threads.
    bool onCaptureVideoFrame(VideoFrame &videoFrame) override;
    bool onPreEncodeVideoFrame(VideoFrame &videoFrame) override;
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame) override;
    VIDEO_FRAME_TYPE getVideoFormatPreference() override;
    bool getRotationApplied() override;
    bool getMirrorApplied() override;
    bool getSmoothRenderingEnabled() override;
    uint32_t getObservedFramePosition() override;
    bool isMultipleChannelFrameWanted() override;
    bool onRenderVideoFrameEx(const char *channelId, unsigned int uid,
                              VideoFrame &videoFrame) override;

signals:
    void leavingChannel();
    void videoStopped();
    void sigLoginRoom(QString channel, uint32_t uid);
    void sigLogoutRoom();
    void sigUserJoined(uint32_t uid);
    void sigUserOffline(uint32_t uid);
    void sigSoundLevelUpdate(uint32_t uid, float level);
    void firstLocalVideoFrame(int width, int height, int elapsed);
    void firstRemoteVideoDecoded(uint32_t uid, int width, int height);
    void firstRemoteVideoFrameDrawn(uint32_t uid, int width, int height);
    void sigLocalVideoState(agora::rtc::LocalVideoStats stats);
    void sigLocalAudioState(agora::rtc::LocalAudioStats stats);
    void sigRemoteVideoState(agora::rtc::RemoteVideoStats stats);
    void sigRemoteAudioState(agora::rtc::RemoteAudioStats stats);
    void sigRemoteVideoEnable(uint32_t userID, bool enabled);
    void sigAudioDeviceChanged();
    void sigCameraDeviceChanged();
    // The engine cannot open the media channel on this machine at all; the
    // reason (where and why) is in the log.
    void sigChannelUnavailable(QString reason);

public slots:
    void onPreviewMirrorChanged();
    // The engine has no virtual background: reports false and changes nothing.
    bool setVirtualBackground(bool open, const QString &path);

private:
    bool deliverOwnOrRemote(uint32_t uid, const VideoFrame &videoFrame, bool mirrored);
    int setLocalVideoParameters(bool on);

    agora::rtc::IRtcEngine *m_engine = nullptr;
    AgoraRtcEngineEvent *m_eventHandler = nullptr;
    QString m_channel;
    std::atomic<uint32_t> m_uid{0};
    bool m_previewMirror = false;
    WId m_localView = 0;
    bool m_localVideoMuted = false;
    bool m_localAudioMuted = false;
    std::unique_ptr<MicrophoneDeviceList> m_microphones;
    std::unique_ptr<SpeakerDeviceList> m_speakers;
    std::unique_ptr<CameraDeviceList> m_cameras;

    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry *m_observers = nullptr;
    mutable QMutex m_shareUidMutex;
    std::function<uint32_t()> m_shareUidProvider;
};
