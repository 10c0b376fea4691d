#pragma once

#include "media/extendvideoobserver.h"
#include "services/peerinfo.h"
#include "services/tmstreaminfo.h"
#include "widgets/widget.h"

#include <QString>

#include <atomic>
#include <cstdint>

class QLabel;
class QMenu;
class QTimer;
class RenderInnerWidget;
class VideoObserverRegistry;

// One participant's stream (camera or shared screen) anywhere in the client.
// Registers with the frame dispatch and the view registry for its whole life,
// decides through its layer whether the stream is wanted in high quality, and
// hosts a hardware or software inner view. Double click focuses (or opens
// the projector or full screen); the context menu offers projector, hiding
// the own stream, the focus locks and full screen.
class VideoRenderWidget : public Widget, public ExtendVideoObserver
{
    Q_OBJECT

public:
    static constexpr int kCountdownIntervalMs = 1000;
    static constexpr uint32_t kShareUidOffset = 1000;

    explicit VideoRenderWidget(QWidget *parent = nullptr, bool hardware = false);
    ~VideoRenderWidget() override;

    virtual void setStreamInfo(const TmStreamInfo &info);
    virtual bool attachNativeView(bool attach);
    virtual TmStreamInfo streamInfo() const;

    void setVisible(bool visible) override;

    uint32_t peerId() const { return m_stream.peerid; }
    QString streamId() const { return m_stream.streamId; }
    bool isScreenShare() const { return m_stream.streamType == TmStreamInfo::kScreenShareStream; }
    bool isVideoPaused() const { return m_stream.paused; }
    bool isSelf() const;
    int videoStreamLayer() const { return m_layer; }
    void setVideoStreamLayer(int layer);
    void setPlaced(bool placed) { m_placed = placed; }
    bool isPlaced() const { return m_placed; }
    bool isHiddenStream() const { return m_hidden.load(); }
    RenderInnerWidget *renderInner() const { return m_inner; }
    void setShowInfo(bool show);

    // The marks of a focus lock held on this stream by the room's host and by
    // this user; the layout hides them with setVisible(false).
    QLabel *roomLockMark() const { return m_roomLockMark; }
    QLabel *userLockMark() const { return m_userLockMark; }
    // Shows each mark when the registry's lock of that kind is this stream.
    void updateLockMarks();

    // The speaking time left on a shared screen, in seconds.
    int countdown() const { return m_countdown; }
    bool countdownRunning() const;

    // ExtendVideoObserver, called on engine threads under the dispatch lock.
    int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) override;
    bool enabled() const override;
    uint32_t uid() const override { return m_frameUid.load(); }
    void renderFrame() override;

    // The menu the view would show now (for the context menu and tests).
    QMenu *buildContextMenu();

signals:
    void sigStreamInfoUpdated();
    void sigWantToFocus(VideoRenderWidget *widget);
    void sigLockFocus(VideoRenderWidget *widget);
    void sigHideVideo(QString streamId);

public slots:
    void onPeerUpdate(PeerInfo peer);
    void AddProjectorMenuMonitors(QMenu *parent, QObject *target, const char *slot);
    void OpenPreviewProjector();
    void updateAudioStreamStatus(bool enabled);
    void updateVideoStreamStatus(bool enabled);
    void updateShowNormalInfo(bool normal);
    void SetHiddenStream(bool hidden);
    void ShowFullScreen();
    void countdownTick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void startCountdown();
    void placeLockMarks();

    TmStreamInfo m_stream;
    std::atomic<uint32_t> m_frameUid{0};
    int m_layer = 0;
    // Whether this view holds a subscription in the registry's counts.
    bool m_subscribed = false;
    bool m_placed = false;
    std::atomic<bool> m_hidden{false};
    std::atomic<bool> m_visible{false};
    RenderInnerWidget *m_inner = nullptr;
    // The dispatch this view registered with; it leaves the same one.
    VideoObserverRegistry *m_registry = nullptr;
    int m_countdown = 0;
    QTimer *m_countdownTimer = nullptr;
    QLabel *m_roomLockMark = nullptr;
    QLabel *m_userLockMark = nullptr;
};
