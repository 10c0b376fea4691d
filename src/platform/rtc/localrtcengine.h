#pragma once

#include "enginelog.h"
#include "i420image.h"
#include "rtccalllog.h"
#include "rtcengine.h"
#include "sharedframepool.h"
#include "sharedframereader.h"
#include "virtualdevices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>
#include <shared_mutex>

class CanvasPainter;
class HubLink;
class QTimer;
namespace HubProtocol {
struct Member;
}

// Stands in for the outside RTC engine on one machine. What it does: engines
// that join the same channel name meet through a local hub (QLocalServer),
// exchange joins, leaves, mutes, volume levels and raw I420 frames (the
// pictures in the publisher's shared memory, only their headers through the
// hub; inline where no shared memory can be had), deliver
// those frames to the frame observer and paint them into the canvases; the
// camera is a virtual one drawing a moving test pattern, the microphone a
// virtual one whose level follows a slow wave, and an external video source
// (the share helper) publishes the frames pushed into it. Statistics are
// counted from what really went through the hub. What it does not do: nothing
// leaves the machine, there is no codec, no audio is captured, sent or played
// (audio files are only checked to exist), the beauty effect only lightens the
// picture, and rotation is not applied. Every call is kept in a call log for
// tests and written to the engine's own size-bounded log file.
class LocalRtcEngine : public agora::rtc::IRtcEngine
{
public:
    static constexpr int kMaxChannelNameBytes = 64;
    static constexpr int kDefaultStatsIntervalMs = 2000;
    static constexpr int kLevelIntervalMs = 200;
    static constexpr int kRejoinGraceMs = 2000;
    static constexpr int kIdleCaptureCheckMs = 50;
    // Pictures handed to the network thread and not yet written to the hub. A
    // shared slot comes round again only after twice as many frames, so a
    // picture is never rewritten before its header left.
    static constexpr int kMaxFramesInFlight = 4;
    static_assert(kMaxFramesInFlight * 2 <= SharedFramePool::kSlots, "slots outlast the window");
    static constexpr int kMaxFrameRate = 60;
    static constexpr int kMinVolumeIntervalMs = 10;
    // At the program's end the leave, and then each thread's current work,
    // finish within this.
    static constexpr int kProgramEndStopMs = 5000;

    LocalRtcEngine();

    // IRtcEngine
    int initialize(const agora::rtc::RtcEngineContext &context) override;
    void release(bool sync = false) override;
    const char *getVersion(int *build) override;
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE iid, void **inter) override;
    int setChannelProfile(agora::rtc::CHANNEL_PROFILE_TYPE profile) override;
    int setClientRole(agora::rtc::CLIENT_ROLE_TYPE role) override;
    int setAudioProfile(agora::rtc::AUDIO_PROFILE_TYPE profile,
                        agora::rtc::AUDIO_SCENARIO_TYPE scenario) override;
    int joinChannel(const char *token, const char *channelId, const char *info,
                    unsigned int uid) override;
    int leaveChannel() override;
    int startPreview() override;
    int stopPreview() override;
    int enableVideo() override;
    int disableVideo() override;
    int enableAudio() override;
    int disableAudio() override;
    int enableLocalVideo(bool enabled) override;
    int muteLocalAudioStream(bool mute) override;
    int muteLocalVideoStream(bool mute) override;
    int muteRemoteAudioStream(unsigned int uid, bool mute) override;
    int muteRemoteVideoStream(unsigned int uid, bool mute) override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int enableLoopbackRecording(bool enabled, const char *deviceName = nullptr) override;
    int startAudioMixing(const char *filePath, bool loopback, bool replace, int cycle) override;
    int stopAudioMixing() override;
    int enableAudioVolumeIndication(int interval, int smooth, bool reportVad) override;
    int setVideoEncoderConfiguration(const agora::rtc::VideoEncoderConfiguration &config) override;
    int enableDualStreamMode(bool enabled) override;
    int setRemoteDefaultVideoStreamType(agora::rtc::REMOTE_VIDEO_STREAM_TYPE streamType) override;
    int setRemoteVideoStreamType(unsigned int uid,
                                 agora::rtc::REMOTE_VIDEO_STREAM_TYPE streamType) override;
    int setupLocalVideo(const agora::rtc::VideoCanvas &canvas) override;
    int setupRemoteVideo(const agora::rtc::VideoCanvas &canvas) override;
    int setBeautyEffectOptions(bool enabled, agora::rtc::BeautyOptions options) override;
    int setParameters(const char *parameters) override;
    int setLogFile(const char *filePath) override;
    int setLogFileSize(unsigned int fileSizeInKBytes) override;

    // For tests.
    static LocalRtcEngine *fromEngine(agora::rtc::IRtcEngine *engine);
    const RtcCallLog &callLog() const { return m_calls; }
    void clearCallLog() { m_calls.clear(); }
    // The named call answers result from now on and does nothing else.
    void setForcedResult(const QString &call, int result);
    void clearForcedResults();
    void setStatsIntervalMs(int ms);
    int paintedFrames(agora::rtc::view_t view) const;
    QString appId() const;
    // The last value given for an engine parameter, as compact JSON; empty if none.
    QString parameter(const QString &key) const;
    bool isInChannel() const;
    bool isHosting() const;
    unsigned int channelUid() const;
    QString logFilePath() const;
    // The channel hub's socket file, in the user's hub folder (HubLink).
    static QString hubFileName(const QString &appId, const QString &channel);

private:
    friend class LocalParameters;
    friend class LocalMediaEngine;
    friend class LocalAudioDeviceManager;
    friend class LocalVideoDeviceManager;
    friend class LocalDeviceCollection;

    // Lost: the link went for good, but the application has not left. A real
    // engine still counts it in the channel, so its leave is answered.
    enum class ChannelState { Idle, Joining, Joined, Lost };

    struct Canvas
    {
        quintptr view = 0;
        int renderMode = agora::rtc::RENDER_MODE_FIT;
        int mirrorMode = agora::rtc::VIDEO_MIRROR_MODE_AUTO;
    };

    // Everything the API sets, under m_mutex.
    struct Config
    {
        bool initialized = false;
        QString appId;
        int channelProfile = agora::rtc::CHANNEL_PROFILE_COMMUNICATION;
        int clientRole = agora::rtc::CLIENT_ROLE_BROADCASTER;
        bool videoEnabled = false;
        bool audioEnabled = true;
        bool localVideoEnabled = true;
        bool previewRunning = false;
        bool localAudioMuted = false;
        bool localVideoMuted = false;
        bool paramCapture = true;
        bool paramRender = true;
        bool paramSend = true;
        int width = 640;
        int height = 360;
        int frameRate = 15;
        int bitrate = 0;
        int lowWidth = 320;
        int lowHeight = 180;
        int lowFrameRate = 15;
        int lowBitrate = 0;
        bool dualStream = false;
        int remoteDefaultStream = agora::rtc::REMOTE_VIDEO_STREAM_HIGH;
        QHash<unsigned int, int> remoteStreamTypes;
        QSet<unsigned int> remoteVideoMuted;
        QSet<unsigned int> remoteAudioMuted;
        bool allRemoteVideoMuted = false;
        bool allRemoteAudioMuted = false;
        Canvas localCanvas;
        QHash<unsigned int, Canvas> remoteCanvases;
        bool beautyOn = false;
        agora::rtc::BeautyOptions beauty;
        bool loopback = false;
        int volumeIntervalMs = 0;
        int volumeSmooth = 3;
        bool volumeVad = false;
        QString cameraId;
        QString recordingId;
        QString playbackId;
        int recordingVolume = 255;
        int playbackVolume = 255;
        bool recordingTest = false;
        int recordingTestIntervalMs = 0;
        bool playbackTest = false;
        quintptr cameraTestView = 0;
        bool externalSource = false;
        ChannelState channelState = ChannelState::Idle;
        QString channel;
        unsigned int uid = 0;
        QHash<QString, QString> parameters;
    };

    // One remote participant, on the network thread.
    struct RemoteUser
    {
        quint8 state = 0;
        bool pendingOffline = false;
        qint64 pendingSinceMs = 0;
        bool firstFrame = false;
        int width = 0;
        int height = 0;
        int stream = 0;
        int frames = 0;
        int late = 0; // rewritten in shared memory before we read them
        int rendered = 0;
        qint64 videoBytes = 0;
        qint64 delaySum = 0;
        int delayCount = 0;
        int level = 0;
        int smoothedLevel = 0;
        qint64 levelAtMs = 0;
        qint64 audioBytes = 0;
        qint64 audioDelaySum = 0;
        int audioDelayCount = 0;
    };

    ~LocalRtcEngine() override;

    // At exit(), for an engine not released: the channel is left (a hub
    // hosted here closes), then the threads stop.
    void leaveAtProgramEnd();
    void stopThreadsAtProgramEnd();

    std::optional<int> called(const QString &name, const QStringList &args = {});
    void logLine(const QString &line);
    template<typename F>
    void postToNetwork(F &&function);
    template<typename F>
    void postEvent(F &&function);

    // Parameters, devices and the external source (for the interface objects).
    int applyParameters(const QByteArray &jsonText);
    int applyParameter(const QString &key, const QByteArray &jsonValue);
    QVector<VirtualDevices::Device> devices(VirtualDevices::Kind kind) const;
    QString currentDevice(VirtualDevices::Kind kind) const;
    int setCurrentDevice(VirtualDevices::Kind kind, const QString &id);
    int setDeviceVolume(bool recording, int volume);
    int deviceVolume(bool recording, int *volume) const;
    int startRecordingTest(int intervalMs);
    int stopRecordingTest();
    int startPlaybackTest(const QString &path);
    int stopPlaybackTest();
    int startCameraTest(quintptr view);
    int stopCameraTest();
    int registerObserver(agora::media::IVideoFrameObserver *observer);
    int setExternalSource(bool enable);
    int pushExternalFrame(const agora::media::ExternalVideoFrame &frame);
    void onDeviceListChanged(VirtualDevices::Kind kind, const QString &id, bool added);

    // Publishing, on the capture thread or the pusher's thread.
    void captureTick();
    void deliverLocalFrame(const I420Image &image, qint64 stampMs, const Config &config);
    quint8 publishedStateLocked() const;
    void publishStateChanged();
    int localLevel(qint64 nowMs) const;

    // The network thread.
    void setUpNetwork();
    void tearDownNetwork();
    void startLink();
    void stopLink(bool immediately = false);
    void onWelcomed(const QVector<HubProtocol::Member> &others, bool rejoined);
    void onMemberJoined(const HubProtocol::Member &member);
    void onMemberLeft(quint32 uid, quint8 reason);
    void onMemberState(quint32 uid, quint8 state);
    void onMemberLevel(quint32 uid, quint8 level, qint64 stamp);
    void onFrame(const QByteArray &payload);
    void onLinkLost(int error, const QByteArray &message);
    void addRemote(const HubProtocol::Member &member);
    void applyRemoteState(unsigned int uid, RemoteUser &user, quint8 state);
    void expirePendingOffline();
    void reportStats();
    void reportVolumes();
    void sendLevel();
    void updateVolumeTimer();
    int elapsedMs() const;

    mutable QMutex m_mutex;
    Config m_config;
    QHash<QString, int> m_forced;
    agora::rtc::IRtcEngineEventHandler *m_handler = nullptr;
    QElapsedTimer m_joinClock;

    std::shared_mutex m_observerMutex;
    agora::media::IVideoFrameObserver *m_observer = nullptr;

    RtcCallLog m_calls;
    EngineLog m_log;
    int m_deviceListener = 0;

    QThread m_networkThread;
    QThread m_captureThread;
    std::atomic<bool> m_stoppedForProgramEnd{false};
    int m_programEndLeave = 0;
    int m_programEndStop = 0;
    QObject *m_networkContext = nullptr;
    QObject *m_captureContext = nullptr;
    CanvasPainter *m_painter = nullptr;

    // Network thread.
    HubLink *m_link = nullptr;
    QHash<unsigned int, RemoteUser> m_remotes;
    SharedFrameReader m_frameReader;
    QTimer *m_statsTimer = nullptr;
    QTimer *m_volumeTimer = nullptr;
    QTimer *m_levelTimer = nullptr;
    QTimer *m_graceTimer = nullptr;
    QElapsedTimer m_statsClock;
    QElapsedTimer m_channelClock;
    quint8 m_sentState = 0;
    int m_localSmoothedLevel = 0;
    std::atomic<int> m_statsIntervalMs{kDefaultStatsIntervalMs};

    // Capture thread.
    QTimer *m_captureTimer = nullptr;
    bool m_capturing = false;
    int m_frameIndex = 0;
    I420ImagePool m_capturePictures;

    // Shared by the capture thread and an external pusher.
    QMutex m_publishMutex;
    I420ImagePool m_lowPictures; // under m_publishMutex
    SharedFramePool m_framePool; // locks itself
    bool m_firstLocalFrame = false;
    int m_lowBudget = 0;
    QElapsedTimer m_captureClock;
    qint64 m_lastExternalMs = 0;

    std::atomic<bool> m_demandHigh{false};
    std::atomic<bool> m_demandLow{false};
    std::atomic<int> m_framesInFlight{0};
    std::atomic<qint64> m_sentFrames{0};
    std::atomic<qint64> m_sentVideoBytes{0};
    std::atomic<qint64> m_sentSize{0}; // width << 32 | height of the last counted picture
    std::atomic<qint64> m_capturedFrames{0};
    std::atomic<qint64> m_renderedLocal{0};
    std::atomic<qint64> m_sentAudioBytes{0};
    std::atomic<qint64> m_totalSentBytes{0};
    std::atomic<qint64> m_totalReceivedBytes{0};
};
