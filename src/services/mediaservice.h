/*
 * Declares the stream service's implementation: the public slots send requests or read copies of
 * the table, while onEvent feeds the private handlers that keep the table in step with the room.
 */
#pragma once

#include "services/imediaservice.h"

#include "base/jsonutil.h"

#include <QMutex>

#include <functional>

class IClient;
class IRoomService;

class MediaService : public IMediaService
{
    Q_OBJECT

public:
    explicit MediaService(QObject *parent = nullptr);
    ~MediaService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    QList<TmStreamInfo> getPeerStreams(uint32_t peerId) override;

public slots:
    void createStream(TmStreamInfo info) override;
    void updateStream(TmStreamInfo info) override;
    void closeStream(TmStreamInfo info) override;
    QMap<QString, TmStreamInfo> getStreamInfos() override;
    TmStreamInfo getStreamInfo(const QString &streamId) override;

private:
    // The numbers are sent to the server as "method", so they must not be renumbered.
    enum class Method { Create = 0, Update = 1, Close = 2 };

    void sendStreamRequest(const TmStreamInfo &info, Method method);
    void onMediaEvent(const json &body);
    void onPeerGone(const json &body);
    void syncRoomStreams();

    IClient *client();
    IRoomService *roomService();

    // Guards m_streams; never held while a signal is emitted or the room
    // service is called.
    mutable QMutex m_mutex;
    // Keyed by stream id; an entry's owner is its peerid, which belongsTo compares.
    QMap<QString, TmStreamInfo> m_streams;
};
