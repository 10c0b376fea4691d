#pragma once

// A participant of the test in a media channel, on an engine of its own:
// who is in the channel, who left and how, and what video came from each
// uid (and in which size). The engine's events come on its threads.

#include "platform/rtc/rtcengine.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>

class ChannelWatcher : public agora::rtc::IRtcEngineEventHandler,
                       public agora::media::IVideoFrameObserver
{
public:
    static constexpr unsigned int kUid = 7;
    // With a camera it also publishes one.
    enum class Camera { Off, On };

    explicit ChannelWatcher(const QByteArray &appId, unsigned int uid = kUid,
                            Camera camera = Camera::Off)
        : m_uid(uid)
        , m_appId(appId)
    {
        using namespace agora::rtc;
        m_engine = createAgoraRtcEngine();
        RtcEngineContext context;
        context.eventHandler = this;
        context.appId = m_appId.constData();
        m_engine->initialize(context);
        void *media = nullptr;
        m_engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &media);
        m_media = static_cast<agora::media::IMediaEngine *>(media);
        m_media->registerVideoFrameObserver(this);
        m_engine->enableVideo();
        if (camera == Camera::On) {
            m_engine->startPreview();
        }
    }
    ~ChannelWatcher() override
    {
        m_media->registerVideoFrameObserver(nullptr);
        m_media->release();
        m_engine->release(true);
    }
    ChannelWatcher(const ChannelWatcher &) = delete;
    ChannelWatcher &operator=(const ChannelWatcher &) = delete;

    void join(const QString &channel)
    {
        m_engine->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, m_uid);
    }

    void onUserJoined(unsigned int uid, int) override
    {
        QMutexLocker lock(&m_mutex);
        m_present.insert(uid);
    }
    void onUserOffline(unsigned int uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override
    {
        QMutexLocker lock(&m_mutex);
        m_present.remove(uid);
        m_left.insert(uid, reason);
    }
    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &frame) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_frames[uid];
        ++m_framesBySize[sizeKey(uid, QSize(frame.width, frame.height))];
        return true;
    }

    bool present(unsigned int uid) const
    {
        QMutexLocker lock(&m_mutex);
        return m_present.contains(uid);
    }
    bool left(unsigned int uid) const
    {
        QMutexLocker lock(&m_mutex);
        return m_left.contains(uid);
    }
    // How uid left (a USER_OFFLINE_REASON_TYPE), or -1 while it has not.
    int leftAs(unsigned int uid) const
    {
        QMutexLocker lock(&m_mutex);
        return m_left.value(uid, -1);
    }
    int frames(unsigned int uid) const
    {
        QMutexLocker lock(&m_mutex);
        return m_frames.value(uid);
    }
    int frames(unsigned int uid, const QSize &size) const
    {
        QMutexLocker lock(&m_mutex);
        return m_framesBySize.value(sizeKey(uid, size));
    }

private:
    static QString sizeKey(unsigned int uid, const QSize &size)
    {
        return QStringLiteral("%1:%2x%3").arg(uid).arg(size.width()).arg(size.height());
    }

    const unsigned int m_uid;
    // The engine keeps the pointer it is given.
    const QByteArray m_appId;
    agora::rtc::IRtcEngine *m_engine = nullptr;
    agora::media::IMediaEngine *m_media = nullptr;
    mutable QMutex m_mutex;
    QSet<unsigned int> m_present;
    QHash<unsigned int, int> m_left;
    QHash<unsigned int, int> m_frames;
    QHash<QString, int> m_framesBySize;
};
