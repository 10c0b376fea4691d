#pragma once

#include "fullscreenwatcher.h"
#include "workthread.h"

#include "platform/rtc/rtcengine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>

struct ZadeFrameFormat;

// The share helper's window and its whole media logic: joins the meeting's
// media channel as its own participant (the sharer's id + 1000), captures the
// chosen screen or window, pushes every frame into the engine as its external
// video source, follows the client's mailbox commands, and after a stop leaves
// the channel and closes, which ends the program. Never shown.
//
// Threads: the GUI thread builds and tears down, and runs startShare and
// stopShare; the mailbox reader calls the Listener operations; the capture
// thread hands over frames (onFrameSize, onFrame); the engine's threads call
// the event handler, which reaches the window only through queued signals.
class Ostrevan : public QWidget,
                 public agora::rtc::IRtcEngineEventHandler,
                 public WorkThread::Listener
{
    Q_OBJECT

public:
    static constexpr int kCaptureFps = 15;
    static constexpr int kEncoderFps = 15;
    static constexpr int kMinBitrate = 2500;
    static constexpr int kMaxEncoderWidth = 1920;
    static constexpr int kMaxEncoderHeight = 1080;
    // The smallest side the encoder is given.
    static constexpr int kMinEncoderSide = 2;
    static constexpr const char *kEngineLogName = "ostrevan_agora.log";
    // The client's engine log size (QAgoraSDKSignal::kLogFileSizeKb).
    static constexpr unsigned kEngineLogSizeKb = 5120;
    // Both H.264 interoperation switches, filled with "true" twice.
    static constexpr const char *kInteropTemplate
        = "{\"rtc.video.web_h264_interop_enable\":%s,\"che.video.web_h264_interop_enable\":%s}";
    static constexpr int kParameterBufferSize = 512;

    using ScreenList = QList<QPair<QString, QRect>>;

    Ostrevan(const QString &key, const QString &channel, uint uid, QWidget *parent = nullptr);
    ~Ostrevan() override;

    void setTarget(int type, const QString &id);

    // The encoder size for a captured size: fitted into 1920 x 1080 by the rules
    // of the share (a wide but low or a narrow but high capture is kept or only
    // brought to 1080 lines), and never below kMinEncoderSide on a side.
    static QSize encoderSize(int width, int height);
    // The screen a full-screen window of rect is on: the last of screens whose
    // geometry wholly holds it, or primary when none does.
    static QString screenHolding(const QRect &rect, const QString &primary,
                                 const ScreenList &screens);

    // For tests and logs.
    agora::rtc::IRtcEngine *engine() const { return m_engine; }
    bool isStopped() const { return m_stopped.load(); }
    bool isCapturing() const { return m_capturing.load(); }
    int targetType() const;
    QString targetId() const;
    QSize lastFrameSize() const;

    // WorkThread::Listener, on the mailbox reader's thread (onFrame and
    // onFrameSize also on the capture thread).
    void onFrame(agora::media::ExternalVideoFrame *frame) override;
    void onFrameSize(int width, int height) override;
    void onShareTarget(int type, const QString &id) override;
    void onExcludedWindows(const QStringList &ids) override;
    void onStop() override;

    // IRtcEngineEventHandler, on the engine's threads.
    void onError(int err, const char *msg) override;
    void onJoinChannelSuccess(const char *channel, unsigned int uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats &stats) override;

signals:
    void joinedChannel();
    void leavingChannel();

public slots:
    void initAgoraMedia();
    void joined();
    void startShare(uint32_t type, const QString &device);
    void stopShare();

private:
    static void onCapturedFrame(const uint8_t *data, int size, const ZadeFrameFormat *format,
                                int64_t referenceTime, int64_t timeScale, void *userData);
    static void onCaptureError(int error, void *userData);
    static void onCapturedWindowStatus(uint64_t window, int status, void *userData);

    void setEncoder(const QSize &size);
    void onFullScreenOpened(const FullScreenWatcher::Window &window);
    void onFullScreenClosed();

    agora::rtc::IRtcEngine *m_engine = nullptr;
    agora::media::IMediaEngine *m_mediaEngine = nullptr;
    std::atomic<bool> m_stopped{false};
    QString m_key;
    QString m_channel;
    uint32_t m_uid = 0;
    QByteArray m_appId;

    mutable QMutex m_mutex; // guards the frame size and the target
    int m_lastWidth = kMaxEncoderWidth;
    int m_lastHeight = kMaxEncoderHeight;
    int m_targetType = 0;
    QString m_targetId;

    std::atomic<bool> m_capturing{false};
    WorkThread *m_workThread = nullptr;
    FullScreenWatcher *m_fullScreen = nullptr;
};
