#pragma once

#include "config/layoutstyles.h"
#include "services/peerinfo.h"
#include "services/speaker.h"
#include "services/tmstreaminfo.h"
#include "base/jsonutil.h"
#include "tasks/ctask.h"
#include "widgets/widget.h"

#include <QList>
#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class PositionFilter;
class QPainter;
class PublishStrategy;
struct Room;
class VideoRenderWidget;

// A participant and the sound level last reported for it.
struct SpeakerLevel
{
    uint32_t uid = 0;
    float level = 0.0f;
    int time = 0;
};

// A loud participant on its way to the focus: when its streak began and when
// it was last heard, in milliseconds of the focus clock.
struct FocusCandidate
{
    qint64 first = 0;
    qint64 last = 0;
};

// The video area of the meeting window: one render view per shown stream, keyed
// by stream id, handed to the position filter that orders and places them. The
// container decides which views stay out of the layout (hidden streams, peers
// without video while the setting asks for it, a share that goes to the
// projector), follows stream updates and departing peers, and paints behind the
// views: the room background, the filter's marked rectangle and the frame of
// the participant heard last. GUI thread only.
//
// The container is the Qt parent of every view it holds; a view it removes is
// closed (views delete themselves on close).
class VideoContainer : public Widget
{
    Q_OBJECT

public:
    // The first view waits this long before the background is chosen.
    static constexpr int kFirstViewDelayMs = 1000;
    // Active-speaker focus: reports below this level never move the focus; a
    // streak breaks after this gap, must last longer than this, and two
    // switches are further apart than the last value.
    static constexpr float kSpeakerLevel = 15.0f;
    static constexpr qint64 kStreakGapMs = 500;
    static constexpr qint64 kStreakMs = 1000;
    static constexpr qint64 kSwitchGapMs = 2000;
    // The sound frame is drawn this far outside a view, and repainted a bit wider.
    static constexpr int kSoundFrameMargin = 2;
    static constexpr int kSoundRepaintMargin = 5;
    // The marked rectangle of the filter is drawn this far outside it.
    static constexpr int kSubRectMargin = 2;
    // A failed room background is asked again after this delay, doubled after
    // each further failure up to the ceiling; the address is given up after
    // this many failed attempts in a row.
    static constexpr int kBackgroundRetryMs = 1500;
    static constexpr int kBackgroundRetryMaxMs = 30000;
    static constexpr int kBackgroundMaxAttempts = 5;

    // The room backgrounds; the first three are the values of m_bgStatus.
    enum class BackgroundKind { Start = 0, Default = 1, Lessons = 2, Mobile = 3 };

    // Schedules a retry: the default runs it on a single-shot timer of the
    // container; tests record the delays and run it when they choose.
    using RetryScheduler = std::function<void(int delayMs, std::function<void()> retry)>;
    // The caption under the sharer's camera in the three-point layout.
    static constexpr int kCaptionTop = 70;
    static constexpr int kCaptionIndent = 18;

    explicit VideoContainer(QWidget *parent = nullptr);
    ~VideoContainer() override;

    // Tests shorten the first-view wait; a negative value restores the default.
    static void setFirstViewDelayMs(int ms);
    static int firstViewDelayMs();

    // Takes a view that the caller built and gave its stream. A view of a
    // stream id already held replaces the former view, which is closed.
    void appendRenderView(VideoRenderWidget *view);
    // Takes the view of that stream out of the layout and closes it.
    void removeRenderView(const QString &streamId);
    VideoRenderWidget *renderView(const QString &streamId) const;
    // The view into which the engine draws the frames of that engine uid: the
    // camera of a participant, or a shared screen under its helper's uid.
    VideoRenderWidget *renderViewByUid(uint32_t uid) const;
    QStringList streamIds() const;
    QList<TmStreamInfo> streamInfos() const;
    Speaker &currentSpeaker() { return m_speaker; }

    void checkOrder();
    void publishSelfStreams(uint32_t uid);
    void setLayoutStyle(PositionStyle style);
    void attachNativeViews(bool attach);
    void unsubscribeAll();

    PositionFilter *positionFilter() const { return m_positionFilter; }
    PublishStrategy *publishStrategy() const { return m_publishStrategy; }
    // Tests: the monotonic milliseconds of the speaker focus (null restores).
    void setFocusClock(std::function<qint64()> clock);

    // "share_update" from that sender; "lock_focus" for the room.
    void updateShareStatus(json body, uint32_t from);
    void rommLockFocusMessage(json body);
    void setScreenShare(uint32_t uid, const QString &streamId);
    // Lays out the shown share in that style (the style chosen on this
    // computer wins, see PositionFilter::applyShareStyle); the local choice
    // from the settings arrives here too. No share shown: nothing changes.
    void setShareStyle(int style);
    bool isSharing() const { return m_sharing; }
    QString shareContent() const { return m_shareContent; }
    int backgroundStatus() const { return m_bgStatus; }
    SpeakerLevel focusSpeaker() const { return m_focusSpeaker; }
    // Whether the view of that stream takes part in the layout.
    bool isPlacedInLayout(const QString &streamId) const;
    bool isBackgroundShown() const { return m_showBackground; }
    QRect subRect() const { return m_subRect; }
    SpeakerLevel lastSound() const { return m_lastSound; }

    // The cache folder of the room backgrounds ("Background" in the data folder).
    static QString backgroundFolder();
    // The cache file name of one background kind: its prefix and the text
    // after the last "." of its address (the default address when empty).
    static QString backgroundFileName(BackgroundKind kind, const Room &room);
    // The address of that kind, the default address when empty.
    static QString backgroundAddress(BackgroundKind kind, const Room &room);
    void clearBackgroundCache();
    // Starts one background download unless that path is in flight or given up.
    void downloadBackground(const QString &url, const QString &localPath);
    QStringList downloadingBackgrounds() const { return m_downloading; }
    QPixmap background() const { return m_background; }
    void setRetryScheduler(RetryScheduler scheduler);

signals:
    void sigSizeChanged();
    void sigWidgetLoaded();
    void sigSetShareScreenEnabled(bool enabled);
    // The host's order for the room to follow, ids joined with ",".
    void sigUpdateStreamsOrder(bool bFocus, QString order);
    void sigVideoRenderAppended(TmStreamInfo info);
    void sigVideoRenderRemoved(TmStreamInfo info);
    // A room background was downloaded to that path.
    void sigDownloadBgEnd(QString localPath);

public slots:
    void slotSizeChanged();
    void GetBackgroundByStatus();
    void downloadAllBackground();
    void GetVirtualBgImages();
    void OnStreamInfoUpdate(TmStreamInfo::StreamEvent type, TmStreamInfo info);
    void hideNoVideoPeersByStatus();
    void videoRnderStatusChanged(QString streamId);
    void soundLevelUpdate(uint32_t uid, float level);
    void setSubRect(QRect rect);
    void hideBackground(bool status);
    void stopShareByCreaterLeave();
    void speakerFocus(uint32_t uid, float level);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class ProjectorRule { Applies, Ignored };

    void onPeerLeave(PeerInfo peer);
    void onSigling(json message);
    void onOrderChanged(const QStringList &order);
    void onRoomFocusStream(const QString &order);
    // The first camera view of that owner, not its share.
    VideoRenderWidget *cameraViewOf(uint32_t uid) const;
    // The focus clock: elapsed milliseconds since the last restart, 0 never started.
    qint64 focusElapsed() const;
    void restartFocusClock();
    bool takesPart(VideoRenderWidget *view, ProjectorRule projector, bool withHiddenFlag) const;
    // Puts the view into the layout, or withholds it: hidden, layer 0.
    void place(VideoRenderWidget *view, bool takesPart);
    void repaintAround(uint32_t uid);
    void downloadBackgroundRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error);
    void downloadVirtualBgRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error);
    // Shows the cached file of that path, or asks for it again.
    void showBackgroundFile(const QString &url, const QString &path);
    // The laid-out view of this area under a point of the container.
    VideoRenderWidget *viewAt(const QPoint &point) const;
    bool isThreePointShare() const;
    // The style of the shown share: the one chosen on this computer, else the sharer's.
    int requestedShareStyle() const;
    bool isDragLockedByFollow() const;
    void paintShareCaption(QPainter &painter);

    SpeakerLevel m_lastSound;
    PositionFilter *m_positionFilter = nullptr;
    QMap<QString, VideoRenderWidget *> m_renders;
    // Stream ids of the views held out of the layout.
    QSet<QString> m_withheld;
    QPixmap m_background;
    // The room background that is due: 0 start, 1 default, 2 lessons.
    int m_bgStatus = 0;
    Speaker m_speaker;
    QRect m_subRect;
    bool m_showBackground = true;
    PublishStrategy *m_publishStrategy = nullptr;
    bool m_sharing = false;
    // The sharer's own style from its last announcement (-1 when it gave none).
    int m_announcedShareStyle = -1;
    QString m_shareContent;
    SpeakerLevel m_focusSpeaker;
    std::function<qint64()> m_clock;
    qint64 m_focusStart = -1;
    QMap<uint32_t, FocusCandidate> m_focusCandidates;

    // Background paths whose download is in flight.
    QStringList m_downloading;
    // Failed attempts in a row of a background path, with the address tried.
    struct BackgroundFailures
    {
        QString url;
        int count = 0;
        // A retry is scheduled: until it runs, nothing else asks again.
        bool retryPending = false;
    };
    QHash<QString, BackgroundFailures> m_bgFailures;
    RetryScheduler m_retryScheduler;

    QPoint m_dragStartPos;
    QString m_dragStreamId;
    bool m_dragging = false;
};
