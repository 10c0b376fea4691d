#pragma once

#include "base/jsonutil.h"
#include "services/room.h"
#include "services/tmstreaminfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QSharedPointer>
#include <QString>

#include <cstdint>

class ScreenPreview;
class VideoRenderWidget;

// The registry of every render view. Counts, per stream id, the views that
// want a remote stream in high quality and tells the engine and the stream's
// owner ("subscribe") when that count leaves or returns to zero. Holds the
// focus and lock stream ids of the layout, fans stream status out to the
// views of the stream's owner, and owns the projector and full-screen
// windows. GUI thread only; lives while any view exists.
class VideoRenderManager : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t kShareUidOffset = 1000;

    static QSharedPointer<VideoRenderManager> instance();
    ~VideoRenderManager() override;

    void addRender(VideoRenderWidget *view);
    void removeRender(VideoRenderWidget *view);
    QList<VideoRenderWidget *> renders() const { return m_renders; }

    VideoRenderWidget *findRenderByUid(uint32_t peerId) const;
    VideoRenderWidget *findRenderAt(const QPoint &point) const;
    VideoRenderWidget *findRenderByStreamId(const QString &streamId) const;

    void subscribe(const TmStreamInfo &stream);
    void unsubscribe(const TmStreamInfo &stream);
    // How many views hold the stream in high quality (0 when not counted).
    uint32_t subscriptionCount(const QString &streamId) const;

    QString roomLockStreamId() const { return m_roomLockStreamId; }
    void setRoomLockStreamId(const QString &streamId);
    QString userLockStreamId() const { return m_userLockStreamId; }
    void setUserLockStreamId(const QString &streamId);
    QString focusStreamId() const { return m_focusStreamId; }
    void setFocusStreamId(const QString &streamId) { m_focusStreamId = streamId; }
    void setShareLayoutValue(int value) { m_shareLayoutValue = value; }

    bool canOpenProjector() const;
    void openProjector();
    void closeProjector();
    void setProjectorFocusUid(uint32_t uid);
    void setProjectorShareUid(uint32_t uid);
    void modeChanged();
    ScreenPreview *projector() const { return m_projector; }

    void showFullScreenDisplay(const TmStreamInfo &stream, bool audio, bool video);
    ScreenPreview *fullScreenDisplay() const { return m_fullScreen; }

    // The participant a stream id belongs to: its last run of digits, less
    // the share offset for a screen share; 0 when it has none.
    static uint32_t ownerOfStreamId(const QString &streamId);

signals:
    void sigScreenPreviewClosing();
    void sigSetLockFocus(QString cmd, json body, Room::Scope scope);
    void sigRemoveFocus(QString streamid);

public slots:
    void updateAudioStreamStatus(QString streamId, bool enabled);
    void updateVideoStreamStatus(QString streamId, bool enabled);
    void SetHiddenMyStream();

private:
    VideoRenderManager();
    void sendSubscription(const TmStreamInfo &stream, int status);
    QList<VideoRenderWidget *> rendersOfOwner(const QString &streamId) const;

    QList<VideoRenderWidget *> m_renders;
    ScreenPreview *m_projector = nullptr;
    ScreenPreview *m_fullScreen = nullptr;
    uint32_t m_projectorShareUid = 0;
    uint32_t m_projectorFocusUid = 0;
    int m_shareLayoutValue = 0;
    QMap<QString, uint32_t> m_subscriptions;
    QString m_roomLockStreamId;
    QString m_userLockStreamId;
    QString m_focusStreamId;
};
