/*
 * Own-stream requests leave through IClient and come back as result signals without touching the
 * stream table. The table follows the room instead: a media push changes the owner's record in the
 * room service first, then m_streams, and is then signalled. Joining a room rebuilds the table
 * from the peers' records, a departing peer takes its entries out, and leaving or a reset empties
 * it. Table access happens under m_mutex, while signals are emitted after it is released.
 */
#include "mediaservice.h"

#include "base/events.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPair>
#include <QPointer>
#include <QThread>

namespace {

using StreamChange = QPair<TmStreamInfo::StreamEvent, TmStreamInfo>;

// A push must carry a stream object with a text stream id; anything else is
// dropped before it can touch a record.
bool isStreamObject(const json &data)
{
    if (!data.is_object()) {
        return false;
    }
    // The order of these tests matters: get_ref throws on a value that is not a string, so the
    // type is checked before the text is looked at.
    const auto id = data.find("streamId");
    return id != data.end() && id->is_string() && !id->get_ref<const std::string &>().empty();
}

} // namespace

MediaService::MediaService(QObject *parent)
    : IMediaService(parent)
{
    // A queued connection can carry these argument types only once they are registered, under the
    // same names the signals use.
    qRegisterMetaType<TmStreamInfo>("TmStreamInfo");
    qRegisterMetaType<TmStreamInfo::StreamEvent>("TmStreamInfo::StreamEvent");
}

MediaService::~MediaService() = default;

void MediaService::init()
{
    if (!client()) {
        qWarning() << "MediaService dependes on Client, but not found";
    }
}

void MediaService::uninit() {}

void MediaService::reset()
{
    // Empties the table without announcing closed streams, unlike onPeerGone and syncRoomStreams.
    QMutexLocker locker(&m_mutex);
    m_streams.clear();
}

bool MediaService::onEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    // The type number is all that justifies the static_casts below, so each branch must cast to
    // the class that is posted with its type. syncRoomStreams reads the peer map, which must
    // therefore be filled before RoomJoined arrives here.
    const int type = int(event->type());
    if (type == EventType::Media) {
        onMediaEvent(static_cast<MediaEvent *>(event)->data());
    } else if (type == EventType::SysPush) {
        onPeerGone(static_cast<SysPushEvent *>(event)->data());
    } else if (type == EventType::RoomJoined) {
        syncRoomStreams();
    } else if (type == EventType::RoomLeft || type == EventType::AllReset) {
        reset();
    }
    return true;
}

IClient *MediaService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

IRoomService *MediaService::roomService()
{
    return kernel() ? kernel()->getInterface<IRoomService>() : nullptr;
}

void MediaService::createStream(TmStreamInfo info)
{
    sendStreamRequest(info, Method::Create);
}

void MediaService::updateStream(TmStreamInfo info)
{
    sendStreamRequest(info, Method::Update);
}

void MediaService::closeStream(TmStreamInfo info)
{
    sendStreamRequest(info, Method::Close);
}

void MediaService::sendStreamRequest(const TmStreamInfo &info, Method method)
{
    // The lambda copies the info, since the caller's object may be gone when it runs, and having
    // this as context drops the call if the service is destroyed first.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, info, method] { sendStreamRequest(info, method); }, Qt::QueuedConnection);
        return;
    }
    IClient *link = client();
    if (!link) {
        qWarning() << "MediaService: no Client, stream request dropped:" << info.streamId;
        return;
    }
    // Closing a stream, for example, sends {"method": 2, "data": {...}}.
    json body = json::object();
    body["method"] = int(method);
    body["data"] = info.toJson();

    // The reply may arrive after the service was destroyed; the QPointer is then null and the
    // reply is dropped.
    QPointer<MediaService> self(this);
    link->setStream(body, [self, info, method](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
        // The signal hands back the info as it was sent, so the receiver can tell which request
        // was answered.
        switch (method) {
        case Method::Create:
            emit self->sigCreateStreamRet(errcode, info);
            break;
        case Method::Update:
            emit self->sigUpdateStreamRet(errcode, info);
            break;
        case Method::Close:
            emit self->sigCloseStreamRet(errcode, info);
            break;
        }
    });
}

QMap<QString, TmStreamInfo> MediaService::getStreamInfos()
{
    QMutexLocker locker(&m_mutex);
    return m_streams;
}

TmStreamInfo MediaService::getStreamInfo(const QString &streamId)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_streams.constFind(streamId);
    if (it == m_streams.constEnd()) {
        // Thrown as a const char *, so a handler for QString or std::exception does not catch it.
        // Unwinding releases the lock.
        throw "stream info not exists";
    }
    return it.value();
}

QList<TmStreamInfo> MediaService::getPeerStreams(uint32_t peerId)
{
    QMutexLocker locker(&m_mutex);
    QList<TmStreamInfo> streams;
    // QMap iterates by key, which gives the ascending stream ids; qAsConst keeps the loop from
    // detaching the map.
    for (const TmStreamInfo &info : qAsConst(m_streams)) {
        if (belongsTo(info, peerId)) {
            streams << info;
        }
    }
    return streams;
}

void MediaService::onMediaEvent(const json &body)
{
    if (!body.is_object() || !body.contains("type")) {
        return;
    }
    const auto typeValue = body.find("type");
    const auto dataValue = body.find("data");
    // The end test must precede isStreamObject, which dereferences the iterator; typeValue is
    // known to exist from the check above.
    if (!typeValue->is_number_integer() || dataValue == body.end() || !isStreamObject(*dataValue)) {
        qWarning().noquote() << "MediaService: malformed media push ignored:" << jsonForLog(body);
        return;
    }
    const int type = JsonRead::value<int>(body, "type", 0);
    const json &data = *dataValue;
    const uint32_t peerId = JsonRead::value<uint32_t>(data, "peerid", 0);
    const TmStreamInfo pushed = streamInfoFromJson(data);

    IRoomService *room = roomService();
    if (!room) {
        qWarning() << "error occured in MediaService : no RoomService";
        return;
    }
    // The peer's record goes first because holdPeer throws for an unknown owner: the push then
    // leaves the table alone and is not signalled. It also runs before m_mutex is taken, so the
    // two services' locks are never nested here.
    try {
        // The owner is the peer named by "peerid", exactly; the stream id is
        // never searched for the peer's number.
        room->holdPeer(peerId, [type, &data](PeerInfo &peer) {
            switch (type) {
            case 0:
                peer.addStream(data);
                break;
            case 1:
                peer.updateStream(data);
                break;
            case 2:
                peer.removeStream(data);
                break;
            default:
                break;
            }
        });
    } catch (const QString &text) {
        qWarning().noquote() << "error occured in MediaService :" << text;
        return;
    }

    {
        QMutexLocker locker(&m_mutex);
        auto it = m_streams.find(pushed.streamId);
        // Only the owner may change or remove an entry: if the table holds a stream with peerid
        // 12, a type 2 push naming peerid 7 leaves it in place.
        const bool ownedByPusher = it != m_streams.end() && belongsTo(it.value(), peerId);
        switch (type) {
        case 0:
            // A repeated create keeps the entry already stored.
            if (it == m_streams.end()) {
                m_streams.insert(pushed.streamId, pushed);
            }
            break;
        case 1:
            if (ownedByPusher) {
                it.value().fromJson(data);
            }
            break;
        case 2:
            if (ownedByPusher) {
                m_streams.erase(it);
            }
            break;
        default:
            break;
        }
    }
    // Emitted outside the lock because QMutex is not recursive: a directly connected slot calling
    // getStreamInfo would otherwise deadlock.
    emit sigStreamInfoUpdate(TmStreamInfo::StreamEvent(type), pushed);
}

// A peer that left the room (or was put out) takes its streams along: its
// record is gone from the room service, so its table entries go too, each
// announced as closed.
void MediaService::onPeerGone(const json &body)
{
    const QString type = JsonRead::text(body, "type");
    if (type != QLatin1String("MEMBER_OUT") && type != QLatin1String("CMD_PEER_OUT")) {
        return;
    }
    json peer;
    uint32_t peerId = 0;
    // Without a readable peer id nothing is removed, rather than taking the streams of peer 0.
    if (!JsonRead::get(body, "peer", peer) || !JsonRead::get(peer, "id", peerId)) {
        return;
    }
    QList<TmStreamInfo> closed;
    {
        QMutexLocker locker(&m_mutex);
        // erase returns the following entry, so the iterator is advanced only when nothing was
        // erased.
        for (auto it = m_streams.begin(); it != m_streams.end();) {
            if (belongsTo(it.value(), peerId)) {
                closed << it.value();
                it = m_streams.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const TmStreamInfo &info : qAsConst(closed)) {
        emit sigStreamInfoUpdate(TmStreamInfo::StreamClosed, info);
    }
}

void MediaService::syncRoomStreams()
{
    IRoomService *room = roomService();
    if (!room) {
        return;
    }
    // Copied before m_mutex is taken, so the room service is not called under this lock.
    const QMap<uint32_t, PeerInfo> peers = room->getPeers();

    QList<StreamChange> changes;
    {
        QMutexLocker locker(&m_mutex);
        // Compares the previous table with the peers' records. With a and b stored and b and c
        // reported, b is updated, c is created, and a, left over in old, is closed.
        QMap<QString, TmStreamInfo> old = m_streams;
        m_streams.clear();
        for (const PeerInfo &peer : peers) {
            for (auto it = peer.streams.constBegin(); it != peer.streams.constEnd(); ++it) {
                const TmStreamInfo &info = it.value();
                // Removing a matched id both tests for it and leaves in old just the streams that
                // no peer has any more.
                if (old.remove(it.key()) > 0) {
                    changes << StreamChange(TmStreamInfo::StreamUpdated, info);
                } else {
                    changes << StreamChange(TmStreamInfo::StreamCreated, info);
                }
                m_streams.insert(it.key(), info);
            }
        }
        for (const TmStreamInfo &info : qAsConst(old)) {
            changes << StreamChange(TmStreamInfo::StreamClosed, info);
        }
    }
    for (const StreamChange &change : qAsConst(changes)) {
        emit sigStreamInfoUpdate(change.first, change.second);
    }
}
