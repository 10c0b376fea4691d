#pragma once

#include "kernel/iinterface.h"
#include "services/tmstreaminfo.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// The room's media streams: the own streams are announced to the server by
// create, update and close requests on the "media" channel; the server's media
// pushes about everybody's streams fill the stream table and the peers' records.
//
// Threads: the service lives on the kernel thread; widgets reach the sending
// slots through queued connections (a direct call from another thread is
// re-queued). The stream table is guarded by a lock, so the accessors may be
// called from any thread; they hand out copies.
class IMediaService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "MediaService"; }

    // Stream ids of a participant's own streams. The screen share is published
    // under the owner's id plus 1000; its owner ("peerid") stays the peer's id.
    static QString videoStreamId(uint32_t peerId)
    {
        return QStringLiteral("s-windows-video-%1").arg(peerId);
    }
    static QString audioStreamId(uint32_t peerId)
    {
        return QStringLiteral("s-windows-audio-%1").arg(peerId);
    }
    static QString screenShareStreamId(uint32_t peerId)
    {
        return QStringLiteral("s-windows-screenshare-%1").arg(quint64(peerId) + kShareUidOffset);
    }
    // A stream belongs to a peer by its owner id alone: stream ids carry the
    // owner's id as decimal text, so "…-12" must not be taken for peer 1 or 2.
    static bool belongsTo(const TmStreamInfo &info, uint32_t peerId)
    {
        return info.peerid == peerId;
    }

    static constexpr uint32_t kShareUidOffset = 1000;

    // The streams of one peer (exact owner match), ascending stream id.
    virtual QList<TmStreamInfo> getPeerStreams(uint32_t peerId) = 0;

public slots:
    virtual void createStream(TmStreamInfo info) = 0;
    virtual void updateStream(TmStreamInfo info) = 0;
    virtual void closeStream(TmStreamInfo info) = 0;
    virtual QMap<QString, TmStreamInfo> getStreamInfos() = 0;
    // Throws the character string "stream info not exists" when the table
    // lacks the id.
    virtual TmStreamInfo getStreamInfo(const QString &streamId) = 0;

signals:
    void sigCreateStreamRet(uint32_t errcode, TmStreamInfo info);
    void sigUpdateStreamRet(uint32_t errcode, TmStreamInfo info);
    void sigCloseStreamRet(uint32_t errcode, TmStreamInfo info);
    void sigStreamInfoUpdate(TmStreamInfo::StreamEvent type, TmStreamInfo info);
};
