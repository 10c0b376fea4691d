#include "roomservice.h"

#include "base/appversion.h"
#include "base/events.h"
#include "base/textutils.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "kernel/istorageservice.h"
#include "services/records.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// 701: the join request failed on the transport, whatever the transport said;
// also the answer to a join dropped or replaced before it went out.
constexpr uint32_t kNetworkError = 701;

QString noPeerText(const char *operation, uint32_t id)
{
    return QStringLiteral("%1: no such peer where id = %2").arg(QLatin1String(operation)).arg(id);
}

// The object under `key`, or null when the key is absent or holds no object.
json objectMember(const json &object, const char *key)
{
    if (!object.is_object()) {
        return json();
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        return json();
    }
    return *it;
}

// The array under `key`, or an empty array when the key is absent or holds none.
json arrayMember(const json &object, const char *key)
{
    if (!object.is_object()) {
        return json::array();
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return json::array();
    }
    return *it;
}

// The object a push carries under `key`. A push without one is malformed: it
// is reported and the caller ignores it.
bool pushObject(const json &body, const char *key, json &object)
{
    object = objectMember(body, key);
    if (object.is_object()) {
        return true;
    }
    qWarning().noquote() << "RoomService: push" << textForLog(JsonRead::text(body, "type"))
                         << "without a" << key << "object ignored";
    return false;
}

json leaveRequest()
{
    return json{{"method", "leaveRoom"}, {"params", ""}};
}

QString dumpForLog(const json &value)
{
    return jsonForLog(value);
}

} // namespace

RoomService::RoomService(QObject *parent)
    : IRoomService(parent)
    , m_joinSendTimer(new QTimer(this))
    , m_retryTimer(new QTimer(this))
{
    qRegisterMetaType<Room>("Room");
    registerRecordMetaTypes();
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &RoomService::retryConnect);
    m_joinSendTimer->setSingleShot(true);
    connect(m_joinSendTimer, &QTimer::timeout, this, [this] {
        qWarning() << "RoomService: no link for the join in" << m_joinSendTimeoutMs << "ms";
        dropUnsentJoin();
    });
}

RoomService::~RoomService() = default;

void RoomService::init()
{
    IKernel *k = kernel();
    m_client = k ? k->getInterface<IClient>() : nullptr;
    m_storage = k ? k->getInterface<IStorageService>() : nullptr;
    if (!m_client || !m_storage) {
        qWarning() << "RoomService dependes on Client and StorageService, but not found";
    }
    if (m_client) {
        connect(m_client, &IClient::sigSocketConnect, this, &RoomService::_socketConnect);
        connect(m_client, &IClient::sigSocketDisconnect, this, &RoomService::_socketDisconnec);
        // Direct: the leave must go before the close it announces.
        connect(m_client, &IClient::sigSocketClosing, this, &RoomService::onLinkClosing,
                Qt::DirectConnection);
    }
}

void RoomService::uninit()
{
    abandonLeave();
    dropUnsentJoin();
    clear();
}

void RoomService::reset()
{
    abandonLeave();
    dropUnsentJoin();
    clear();
}

bool RoomService::onEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type == EventType::SysPush) {
        onSysPush(static_cast<SysPushEvent *>(event)->data());
    } else if (type == EventType::AccessTokenReady) {
        if (m_rejoin && m_client) {
            // This attempt takes the place of a scheduled one; should it fail,
            // its disconnection schedules the next.
            m_retryTimer->stop();
            reconnectForJoin();
        }
    } else if (type == EventType::AccessTokenFailed) {
        // Without a token no link comes up for it.
        dropUnsentJoin();
    } else if (type == EventType::AllReset) {
        reset();
    } else if (type == EventType::LoggedOut) {
        giveUpAllJoins();
    }
    return true;
}

void RoomService::setReconnectTimings(int intervalMs, int giveUpMs)
{
    m_reconnectIntervalMs = intervalMs;
    m_reconnectGiveUpMs = giveUpMs;
}

void RoomService::setJoinSendTimeout(int ms)
{
    m_joinSendTimeoutMs = ms;
}

bool RoomService::isRetryPending() const
{
    return m_retryTimer->isActive();
}

// --- accessors -------------------------------------------------------------

QMap<uint32_t, PeerInfo> RoomService::getPeers()
{
    QMutexLocker locker(&m_mutex);
    return m_peers;
}

PeerInfo RoomService::getPeer(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_peers.constFind(id);
    if (it == m_peers.constEnd()) {
        throw noPeerText("getPeer", id);
    }
    return *it;
}

void RoomService::holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_peers.find(id);
    if (it == m_peers.end()) {
        throw noPeerText("holdPeer", id);
    }
    if (change) {
        change(*it);
    }
}

bool RoomService::hasPeer(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    return m_peers.contains(id);
}

PeerInfo RoomService::getCurrentPeer()
{
    QMutexLocker locker(&m_mutex);
    return m_peers.value(m_currentId);
}

uint32_t RoomService::getCurrentId()
{
    QMutexLocker locker(&m_mutex);
    return m_peers.contains(m_currentId) ? m_currentId : 0;
}

Room RoomService::getRoom()
{
    QMutexLocker locker(&m_mutex);
    return m_room;
}

bool RoomService::isJoin()
{
    QMutexLocker locker(&m_mutex);
    return m_joined;
}

void RoomService::setCloseMicrophone(bool close)
{
    QMutexLocker locker(&m_mutex);
    m_room.closeMicrophone = close;
}

void RoomService::setCloseCamera(bool close)
{
    QMutexLocker locker(&m_mutex);
    m_room.closeCamera = close;
}

void RoomService::setRoomPass(const QString &password)
{
    QMutexLocker locker(&m_mutex);
    m_room.roompass = password;
}

void RoomService::setRecord(bool record)
{
    QMutexLocker locker(&m_mutex);
    m_room.isrecord = record;
}

void RoomService::setRoomBackgroundUrl(int kind, const QString &url)
{
    QMutexLocker locker(&m_mutex);
    m_room.setBackground(kind, url);
}

void RoomService::updateBackground()
{
    emit sigUpdateBackground();
}

void RoomService::downloadBgEndRet(const QString &path)
{
    emit sigDownload(path);
}

// --- join, leave, reconnection ----------------------------------------------

void RoomService::clear()
{
    {
        QMutexLocker locker(&m_mutex);
        m_joined = false;
        m_peers.clear();
        m_currentId = 0;
    }
    m_password = QStringLiteral("");
    m_rejoin = false;
    m_memberTicket = 0;
    m_retryTimer->stop();
}

void RoomService::join(const QString &roomnum, const QString &displayname, const QString &password,
                       const TmRunTimeEnv &env, quint64 ticket)
{
    if (mustWait()) {
        waitWith(Join{roomnum, displayname, password, env, ticket, false});
        return;
    }
    dropUnsentJoin();
    clear();
    m_membershipLeft = false;
    m_roomnum = roomnum;
    m_displayname = displayname;
    m_env = env;
    m_md5psw = password;
    m_joinTicket = ticket;
    if (!m_client) {
        qWarning() << "RoomService::join: no Client, cannot join";
        answerJoin(ticket, kNetworkError);
        return;
    }
    m_rejoin = true;
    m_joinUnsent = true;
    // The request goes out once the link reports its connection; without a
    // token the token-ready event reconnects instead (a failed fetch ends it).
    if (m_client->checkToken()) {
        reconnectForJoin();
    }
}

void RoomService::reconnectForJoin()
{
    if (m_joinUnsent) {
        // Refused links end it sooner; this bounds a link that never says
        // it is connected.
        m_joinSendTimer->start(m_joinSendTimeoutMs);
    }
    m_closesBeforeLink = m_client->isConnected() ? 1 : 0;
    m_client->reconnect();
}

void RoomService::onLinkClosing(bool ending)
{
    if (!m_client) {
        return;
    }
    if (ending) {
        // The program ends and nothing of this link is carried over: as at a
        // sign-out, no join makes a meeting any more, and one admitted all
        // the same is left.
        endEarlierJoins();
    }
    if (m_leavePending) {
        // Read before the close, the leave on its way ends what the link holds.
        return;
    }
    const bool inAMeeting = isJoin();
    const bool leave = inAMeeting ? ending : unansweredJoinsOnTheLink();
    if (!leave) {
        return;
    }
    qInfo() << "RoomService: leaving on the link before it closes:"
            << (inAMeeting ? "the meeting ends here" : "joins on it are unanswered");
    m_strayMembership = false;
    const quint64 serial = ++m_leaveSerial;
    noteLeaveSent(serial);
    // Nobody waits for its answer, which ends its cover like any leave's:
    // the link closes once the server had the chance to read it.
    QPointer<RoomService> self(this);
    const auto over = [self, serial] {
        if (self) {
            self->endCover(serial);
        }
    };
    m_client->socketBizReq(
        leaveRequest(), [over](const json &) { over(); },
        [over](uint32_t, const QString &) { over(); });
}

bool RoomService::unansweredJoinsOnTheLink() const
{
    if (m_strayMembership) {
        return true;
    }
    for (const SentJoin &late : m_lateJoins) {
        if (late.leaveSentAfter == 0) {
            return true;
        }
    }
    for (const SentJoin &sent : m_sentJoins) {
        if (sent.sent && !sent.lost && sent.leaveSentAfter == 0) {
            return true;
        }
    }
    return false;
}

bool RoomService::leaveOnItsWayAfter(const SentJoin &sent) const
{
    return sent.leaveSentAfter != 0 && sent.leaveSentAfter == m_leaveOnItsWay;
}

void RoomService::joinViaPassword(const QString &roomnum, const QString &displayname,
                                  const QString &password, quint64 ticket)
{
    if (mustWait()) {
        waitWith(Join{roomnum, displayname, password, TmRunTimeEnv(), ticket, true});
        return;
    }
    // It goes on the open link now: a join still waiting for a link is
    // replaced, and answered as such under its own ticket.
    dropUnsentJoin();
    m_membershipLeft = false;
    m_roomnum = roomnum;
    m_displayname = displayname;
    m_password = password;
    m_joinTicket = ticket;
    sendJoinRequest(ticket, true);
}

bool RoomService::joinsOnTheirWay() const
{
    return std::any_of(m_sentJoins.cbegin(), m_sentJoins.cend(),
                       [](const SentJoin &sent) { return !sent.lost; });
}

bool RoomService::joinsToTake() const
{
    return std::any_of(m_sentJoins.cbegin(), m_sentJoins.cend(),
                       [](const SentJoin &sent) { return !sent.lost && !sent.givenUp; });
}

bool RoomService::mustWait() const
{
    return m_leavePending || joinsOnTheirWay() || m_waitingJoin.has_value();
}

void RoomService::waitWith(const Join &join)
{
    // Reconnecting now would lose what the open link still brings: the
    // leave's answer (the server would keep the peer that left, as host,
    // for a while), or the admission of a join on its way, which the next
    // join replaces: should it be admitted, it is left at once.
    qInfo() << "RoomService: the join waits for"
            << (m_leavePending ? "the answer to the leave" : "the joins on their way");
    endEarlierJoins();
    m_waitingJoin = join;
}

void RoomService::endEarlierJoins()
{
    dropWaitingJoin();
    dropUnsentJoin();
    m_rejoin = false;
    m_retryTimer->stop();
    giveUpSentJoins();
}

void RoomService::giveUpSentJoins()
{
    for (SentJoin &sent : m_sentJoins) {
        sent.givenUp = true;
    }
    for (SentJoin &late : m_lateJoins) {
        late.givenUp = true;
    }
}

void RoomService::resumeWaitingJoin()
{
    if (!m_waitingJoin || m_leavePending || joinsOnTheirWay()) {
        return;
    }
    const Join next = *std::exchange(m_waitingJoin, std::nullopt);
    if (next.viaPassword) {
        joinViaPassword(next.roomnum, next.displayname, next.password, next.ticket);
    } else {
        join(next.roomnum, next.displayname, next.password, next.env, next.ticket);
    }
}

void RoomService::giveUpJoin(quint64 ticket)
{
    if (ticket == 0) {
        return;
    }
    if (m_waitingJoin && m_waitingJoin->ticket == ticket) {
        dropWaitingJoin();
    }
    if (m_joinUnsent && m_joinTicket == ticket) {
        dropUnsentJoin();
    }
    for (SentJoin &sent : m_sentJoins) {
        if (sent.ticket == ticket) {
            sent.givenUp = true;
        }
    }
    if (m_joinTicket == ticket && !isJoin()) {
        // A refused join goes again on the next link; nobody waits for it.
        m_rejoin = false;
    }
    if (m_memberTicket == ticket && isJoin()) {
        // Its answer reached nobody: no window shows this meeting.
        qInfo() << "RoomService: leaving a room whose join nobody took up";
        leave();
    }
}

void RoomService::giveUpAllJoins()
{
    endEarlierJoins();
    if (isJoin() && !m_leavePending) {
        // The account that is gone stays in no room; its meeting window, if
        // one is open, ends with this leave.
        qInfo() << "RoomService: signed out in a meeting, leaving it";
        sendLeave(false);
    }
}

void RoomService::answerJoin(quint64 ticket, uint32_t errcode)
{
    emit sigJoinRet(errcode, ticket);
}

void RoomService::sendJoinRequest(quint64 ticket, bool asked)
{
    if (!m_client || !m_storage) {
        qWarning() << "RoomService: cannot join without Client and StorageService";
        answerJoin(ticket, kNetworkError);
        return;
    }
    json params = json::object();
    params["roomnum"] = m_roomnum.toStdString();
    params["displayname"] = m_displayname.toStdString();
    params["appid"] = m_storage->identify().toStdString();
    uint32_t currentId = 0;
    {
        QMutexLocker locker(&m_mutex);
        currentId = m_currentId;
    }
    if (currentId != 0) {
        params["peerid"] = currentId;
        qDebug() << "rejoin with id:" << currentId;
    }
    if (!m_password.isEmpty()) {
        params["password"] = m_password.toStdString();
    }
    if (!m_env.Model.isEmpty()) {
        params["pinfo"] = QStringLiteral("%1 %2").arg(m_env.Manufacturer, m_env.Model).toStdString();
    }
    params["appversion"] = kAppVersion;
    if (!m_md5psw.isEmpty()) {
        params["md5psw"] = m_md5psw.toStdString();
    }
    json request = {{"params", params}, {"method", "joinRoom"}};

    const quint64 number = ++m_joinRequests;
    SentJoin sent;
    sent.ticket = ticket;
    sent.asked = asked;
    // A request while the link is down fails without going out.
    sent.sent = m_client->isConnected();
    m_sentJoins.insert(number, sent);
    QPointer<RoomService> self(this);
    m_client->socketBizReq(
        request,
        [self, number](const json &reply) {
            if (self) {
                self->onJoinRoomResponse(number, reply);
            }
        },
        [self, number](uint32_t code, const QString &message) {
            if (self) {
                self->onJoinRequestFailed(number, code, message);
            }
        },
        [self, number](const json &reply) {
            if (self) {
                self->onLateJoinAnswer(number, reply);
            }
        });
}

void RoomService::onJoinRequestFailed(quint64 request, uint32_t code, const QString &message)
{
    const SentJoin sent = m_sentJoins.take(request);
    qWarning() << "joinRoom failed:" << code << message;
    if (sent.sent && !sent.lost) {
        // A time-out is not a refusal: the server may still admit the join.
        m_lateJoins.insert(request, sent);
    }
    answerJoin(sent.ticket, kNetworkError);
    settleStrayMembership();
    resumeWaitingJoin();
}

void RoomService::onJoinRoomResponse(quint64 request, const json &reply)
{
    takeJoinAnswer(m_sentJoins.take(request), reply);
}

void RoomService::onLateJoinAnswer(quint64 request, const json &reply)
{
    const uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
    qInfo() << "RoomService: answer" << errcode << "to a join after its time-out";
    const auto late = m_lateJoins.constFind(request);
    if (late == m_lateJoins.constEnd()) {
        // Late answers come on the request's own link only, whose drop
        // forgets the late joins: none is expected.
        return;
    }
    const SentJoin sent = *late;
    m_lateJoins.erase(late);
    if (!sent.asked && !sent.givenUp && request == m_joinRequests && isJoin() && !m_leavePending) {
        // The rejoin of the membership still held, and nothing asked since:
        // its answer only took long.
        takeJoinAnswer(SentJoin(), reply);
        return;
    }
    if (errcode == 0 && !leaveOnItsWayAfter(sent)) {
        // Admitted after it was answered as failed: nobody is in this meeting.
        leaveStrayMembership();
    }
}

void RoomService::takeJoinAnswer(const SentJoin &sent, const json &reply)
{
    qDebug().noquote() << "joinRoom:response\n" + dumpForLog(reply);
    uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
    if (sent.givenUp) {
        qInfo() << "RoomService: answer" << errcode << "to a join given up";
        if (errcode == 0 && !leaveOnItsWayAfter(sent)) {
            // Admitted all the same: out again at once, before anybody hears of it.
            sendLeave(true);
        }
        answerJoin(sent.ticket, errcode == 0 ? kNetworkError : errcode);
        settleStrayMembership();
        resumeWaitingJoin();
        return;
    }
    if (errcode != 0) {
        qWarning().noquote() << "joinRoom refused:" << errcode
                             << textForLog(JsonRead::text(reply, "errmessage", QStringLiteral("")));
    } else {
        // Everything is read into copies first: a malformed reply changes nothing.
        Room fresh;
        QMap<uint32_t, PeerInfo> peers;
        PeerChanges changes;
        uint32_t currentId = 0;
        try {
            const json room = objectMember(reply, "room");
            fresh = Room::parse(room);
            currentId = JsonRead::value<uint32_t>(objectMember(reply, "peer"), "id", 0);
            peers = getPeers();
            changes = mergePeers(peers, arrayMember(room, "peers"), false);
        } catch (const json::exception &e) {
            qWarning() << "joinRoom: malformed reply ignored:" << e.what();
            answerJoin(sent.ticket, kNetworkError);
            return;
        }
        {
            QMutexLocker locker(&m_mutex);
            m_joined = true;
            m_currentId = currentId;
            m_room = fresh;
            m_peers = peers;
        }
        if (sent.asked) {
            m_memberTicket = sent.ticket;
        }
        // This membership takes the link's place: one a late admission made
        // is gone with it, and a leave is this one's again.
        m_strayMembership = false;
        m_membershipLeft = false;
        emitPeerChanges(changes);
    }
    BizEvent event(EventType::RoomJoined, intptr_t(errcode));
    emit fireEvent(&event);
    answerJoin(sent.ticket, errcode);
    settleStrayMembership();
}

void RoomService::leaveStrayMembership()
{
    if (joinsToTake()) {
        // A leave now would be handled after them: admitted, the next one
        // takes the link's place; else this one is left once they are
        // answered. Joins given up make no membership to keep: a leave read
        // after them ends what they made too, and one admitted after the
        // leave's answer is left in turn.
        qInfo() << "RoomService: a late admission is left once the joins on their way are answered";
        m_strayMembership = true;
        return;
    }
    qInfo() << "RoomService: leaving a room that a join answered as failed entered late";
    sendLeave(true);
}

void RoomService::settleStrayMembership()
{
    if (m_strayMembership) {
        leaveStrayMembership();
    }
}

// A join reply replaces every peer by a fresh record; a room re-read applies the
// listed objects to the stored peers in place. Peers not listed leave, in
// ascending id order, after the listed ones.
RoomService::PeerChanges RoomService::mergePeers(QMap<uint32_t, PeerInfo> &peers, const json &list,
                                                 bool inPlace)
{
    PeerChanges changes;
    QMap<uint32_t, PeerInfo> old = peers;
    if (!inPlace) {
        peers.clear();
    }
    QSet<uint32_t> listed;
    for (const json &object : list) {
        if (!object.is_object()) {
            continue;
        }
        if (inPlace) {
            const uint32_t id = JsonRead::value<uint32_t>(object, "id", 0);
            listed.insert(id);
            auto it = peers.find(id);
            if (it != peers.end()) {
                it->fromJson(object);
                changes.append(qMakePair(PeerChange::Update, *it));
            } else {
                PeerInfo peer = PeerInfo::parse(object);
                peers.insert(peer.id, peer);
                changes.append(qMakePair(PeerChange::Join, peer));
            }
        } else {
            PeerInfo peer = PeerInfo::parse(object);
            if (old.remove(peer.id) > 0) {
                changes.append(qMakePair(PeerChange::Update, peer));
            } else {
                changes.append(qMakePair(PeerChange::Join, peer));
            }
            peers.insert(peer.id, peer);
        }
    }
    if (inPlace) {
        for (auto it = peers.begin(); it != peers.end();) {
            if (!listed.contains(it.key())) {
                changes.append(qMakePair(PeerChange::Leave, *it));
                it = peers.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        for (const PeerInfo &peer : qAsConst(old)) {
            changes.append(qMakePair(PeerChange::Leave, peer));
        }
    }
    return changes;
}

void RoomService::emitPeerChanges(const PeerChanges &changes)
{
    for (const auto &change : changes) {
        switch (change.first) {
        case PeerChange::Join:
            emit sigPeerJoin(change.second);
            break;
        case PeerChange::Update:
            emit sigPeerUpdate(change.second);
            break;
        case PeerChange::Leave:
            emit sigPeerLeave(change.second);
            break;
        }
    }
}

void RoomService::leave()
{
    qDebug() << "RoomService::leave";
    if (m_membershipLeft && !m_leavePending) {
        // Left already (a sign-out leaves the account's meeting before its
        // window hears of it), and answered then: a second leave would go to
        // whatever the link holds next.
        qDebug() << "RoomService: the meeting was left already";
        return;
    }
    // From here on nothing brings the user back into this room: no retry, no
    // rejoin on the next connection, whether the leave is answered or not.
    m_rejoin = false;
    m_retryTimer->stop();
    dropUnsentJoin();
    // A rejoin on its way brings nobody back: admitted, it is left.
    giveUpSentJoins();
    sendLeave(false);
}

// A quiet leave ends a membership that no window took up; one asked for by
// a window while a leave is pending rides on that one, which then reports.
void RoomService::sendLeave(bool quiet)
{
    // The link holds one membership: whatever leave goes ends it.
    m_strayMembership = false;
    if (m_leavePending) {
        m_leaveQuiet = m_leaveQuiet && quiet;
        return;
    }
    m_leaveQuiet = quiet;
    m_leavePending = true;
    const quint64 serial = ++m_leaveSerial;
    if (!m_client) {
        onLeaveResult(serial, kNetworkError);
        return;
    }
    noteLeaveSent(serial);
    QPointer<RoomService> self(this);
    m_client->socketBizReq(
        leaveRequest(),
        [self, serial](const json &reply) {
            if (self) {
                // A refusal is a failure for the caller, even though the local
                // membership is dropped either way.
                self->onLeaveResult(serial, JsonRead::value<uint32_t>(reply, "errcode", 0));
            }
        },
        [self, serial](uint32_t code, const QString &message) {
            if (self) {
                qWarning() << "leaveRoom failed:" << code << message;
                self->onLeaveResult(serial, code);
            }
        });
}

// Every leave goes through here, the one a closing link carries too: it
// covers the joins sent before it until it is answered.
void RoomService::noteLeaveSent(quint64 serial)
{
    m_leaveOnItsWay = serial;
    for (SentJoin &sent : m_sentJoins) {
        sent.leaveSentAfter = serial;
    }
    for (SentJoin &late : m_lateJoins) {
        late.leaveSentAfter = serial;
    }
}

void RoomService::endCover(quint64 leave)
{
    if (m_leaveOnItsWay == leave) {
        m_leaveOnItsWay = 0;
    }
}

void RoomService::onLeaveResult(quint64 leave, uint32_t errcode)
{
    if (!m_leavePending || leave != m_leaveSerial) {
        // Its membership is over already; a later one is not its to end.
        qDebug() << "RoomService: answer to a leave given up ignored:" << errcode;
        return;
    }
    m_leavePending = false;
    endCover(leave);
    clear();
    // The services forget the room whoever left it; only a leave that ends
    // a membership somebody took up is reported to the windows.
    BizEvent event(EventType::RoomLeft, intptr_t(errcode));
    emit fireEvent(&event);
    if (!std::exchange(m_leaveQuiet, false)) {
        m_membershipLeft = true;
        emit sigLeaveRet(errcode);
    }
    resumeWaitingJoin();
}

void RoomService::abandonLeave()
{
    m_leavePending = false;
    m_leaveQuiet = false;
    m_leaveOnItsWay = 0;
    ++m_leaveSerial;
    dropWaitingJoin();
}

// The joins that will never go out are answered, so that whoever asked for
// them counts one answer for each join.
void RoomService::dropWaitingJoin()
{
    if (const std::optional<Join> dropped = std::exchange(m_waitingJoin, std::nullopt)) {
        qInfo() << "RoomService: the join that waited is dropped";
        answerJoin(dropped->ticket, kNetworkError);
    }
}

void RoomService::dropUnsentJoin()
{
    if (!std::exchange(m_joinUnsent, false)) {
        return;
    }
    m_joinSendTimer->stop();
    m_closesBeforeLink = 0;
    m_rejoin = false;
    qInfo() << "RoomService: a join replaced or ended before its request went out";
    answerJoin(m_joinTicket, kNetworkError);
}

void RoomService::_socketConnect()
{
    if (m_outage.isValid()) {
        m_outage.invalidate();
        emit sigFirstRetryConnectDone();
    }
    // A pending retry would close the link that just came back.
    m_retryTimer->stop();
    qDebug() << "RoomService::_socketConnect";
    if (m_rejoin) {
        const bool asked = std::exchange(m_joinUnsent, false);
        if (asked) {
            m_joinSendTimer->stop();
            m_closesBeforeLink = 0;
        }
        // Sent again after a drop or a refusal, it is nobody's to answer.
        sendJoinRequest(asked ? m_joinTicket : 0, asked);
    }
}

void RoomService::_socketDisconnec()
{
    qDebug() << "RoomService::_socketDisconnec, outage ms:"
             << (m_outage.isValid() ? m_outage.elapsed() : 0);
    // No answer comes on a link that dropped: those of the joins on their
    // way are not waited for any more (each still gets its failure). What
    // the link held, the server lets go after its grace.
    for (SentJoin &sent : m_sentJoins) {
        sent.lost = true;
    }
    m_lateJoins.clear();
    m_strayMembership = false;
    m_leaveOnItsWay = 0;
    if (m_leavePending) {
        // The user is out all the same, and a join waiting for the leave
        // goes now. Queued, as the link is not reopened from inside its own
        // disconnection.
        const quint64 serial = m_leaveSerial;
        QMetaObject::invokeMethod(
            this, [this, serial] { onLeaveResult(serial, kNetworkError); }, Qt::QueuedConnection);
        return;
    }
    if (m_waitingJoin) {
        QMetaObject::invokeMethod(this, &RoomService::resumeWaitingJoin, Qt::QueuedConnection);
        return;
    }
    if (m_joinUnsent) {
        if (m_closesBeforeLink > 0) {
            // The previous link's close: the join's own link opens next.
            --m_closesBeforeLink;
            return;
        }
        if (m_client && !m_client->checkToken()) {
            // The server turned the token away and a new one is on its way:
            // its link carries the join, or its failure ends it. The bound
            // starts again with that link.
            m_joinSendTimer->stop();
            return;
        }
        qWarning() << "RoomService: the link for the join failed";
        dropUnsentJoin();
        return;
    }
    if (!isJoin()) {
        return;
    }
    m_rejoin = true;
    if (!m_outage.isValid()) {
        m_outage.start();
        emit sigFirstRetryConnect();
    }
    scheduleRetry();
}

// The next attempt, or the give-up once the outage, counted from the first
// drop, has lasted too long.
void RoomService::scheduleRetry()
{
    if (m_outage.elapsed() < m_reconnectGiveUpMs) {
        qDebug() << "try to reconnect after " << m_reconnectIntervalMs / 1000.0;
        m_retryTimer->start(m_reconnectIntervalMs);
        return;
    }
    qDebug() << "try to reconnect too long times, need back to login ui" << m_outage.elapsed();
    emit sigReconnectTimeout();
    AllResetEvent event(EventType::AllReset);
    emit fireEvent(&event);
}

void RoomService::retryConnect()
{
    if (!m_rejoin || !m_client || m_client->isConnected()) {
        return;
    }
    if (m_client->checkToken()) {
        m_client->reconnect();
        return;
    }
    // The server refused the token (a restarted server forgets them) and a new
    // one is being fetched: its ready event reconnects. A failed fetch makes
    // no disconnection, so the retries go on from here.
    if (m_outage.isValid()) {
        scheduleRetry();
    }
}

// --- plain HTTP calls ---------------------------------------------------------

void RoomService::changeDisplayName(const QString &name)
{
    if (!m_client) {
        return;
    }
    QPointer<RoomService> self(this);
    m_client->post(QStringLiteral("api/rtc/name"), json{{"name", name.toStdString()}},
                   [self](const json &reply) {
                       if (self) {
                           emit self->sigChangeDisplayNameRet(
                               JsonRead::value<uint32_t>(reply, "errcode", 0));
                       }
                   });
}

void RoomService::setAudio(bool flag)
{
    if (!m_client) {
        return;
    }
    QPointer<RoomService> self(this);
    m_client->post(QStringLiteral("api/rtc/autio"), json{{"canspeak", flag}},
                   [self](const json &reply) {
                       if (self) {
                           emit self->sigSetAudioRet(JsonRead::value<uint32_t>(reply, "errcode", 0));
                       }
                   });
}

void RoomService::setCamera(bool flag)
{
    if (!m_client) {
        return;
    }
    QPointer<RoomService> self(this);
    m_client->post(QStringLiteral("api/rtc/camera"), json{{"cancamera", flag}},
                   [self](const json &reply) {
                       if (self) {
                           emit self->sigSetCameraRet(JsonRead::value<uint32_t>(reply, "errcode", 0));
                       }
                   });
}

void RoomService::updateRoom()
{
    if (!m_client) {
        return;
    }
    QPointer<RoomService> self(this);
    m_client->post(QStringLiteral("api/rtc/room"), json(), [self](const json &reply) {
        if (self) {
            self->onUpdateRoomResponse(reply);
        }
    });
}

void RoomService::onUpdateRoomResponse(const json &reply)
{
    const uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
    if (errcode == 0) {
        try {
            const json room = objectMember(reply, "room");
            Room updated = getRoom();
            updated.fromJson(room);
            QMap<uint32_t, PeerInfo> peers = getPeers();
            const PeerChanges changes = mergePeers(peers, arrayMember(room, "peers"), true);
            {
                QMutexLocker locker(&m_mutex);
                updated.closeMicrophone = m_room.closeMicrophone;
                updated.closeCamera = m_room.closeCamera;
                updated.roompass = m_room.roompass;
                m_room = updated;
                m_peers = peers;
            }
            emit sigRoomUpdate(updated);
            emitPeerChanges(changes);
        } catch (const json::exception &e) {
            qWarning() << "api/rtc/room: malformed reply ignored:" << e.what();
        }
    }
    emit sigUpdateRoomRet(errcode);
}

// --- pushes -------------------------------------------------------------------

void RoomService::onSysPush(const json &body)
{
    QString type;
    if (!JsonRead::get(body, "type", type)) {
        return;
    }
    try {
        if (type == QLatin1String("MEMBER_IN")) {
            onPeerJoin(body);
        } else if (type == QLatin1String("MEMBER_OUT")) {
            onPeerLeave(body);
        } else if (type == QLatin1String("MEMBER_INFO_UPDATE")) {
            onPeerUpdate(body);
        } else if (type == QLatin1String("ROOM_INFO_UPDATE")) {
            onRoomUpdate(body);
        } else if (type == QLatin1String("CMD_PEER_CAMERA")) {
            onCmdPeerFlag(body, "cancamera");
        } else if (type == QLatin1String("CMD_PEER_AUDIO")) {
            onCmdPeerFlag(body, "canspeak");
        } else if (type == QLatin1String("CMD_PEER_WORDS")) {
            onCmdPeerFlag(body, "canwords");
        } else if (type == QLatin1String("CMD_ALL_AUDIO")) {
            onCmdAllFlag(body, "canspeak");
        } else if (type == QLatin1String("CMD_ALL_WORDS")) {
            onCmdAllFlag(body, "canwords");
        } else if (type == QLatin1String("CMD_PEER_OUT")) {
            onCmdPeerOut(body);
        } else if (type == QLatin1String("CMD_ALL_CLOSE")) {
            emit sigCloseMeeting();
        }
    } catch (const json::exception &e) {
        qWarning().noquote() << "RoomService: push" << type << "ignored, json error:" << e.what();
    } catch (const QString &text) {
        qWarning().noquote() << "RoomService: push" << type << "ignored:" << text;
    }
}

void RoomService::onPeerJoin(const json &body)
{
    qDebug().noquote() << "onPeerJoin" << dumpForLog(body);
    json object;
    if (!pushObject(body, "peer", object)) {
        return;
    }
    uint32_t id = 0;
    if (!JsonRead::get(object, "id", id)) {
        qWarning() << "RoomService: push MEMBER_IN without a peer id ignored";
        return;
    }
    PeerInfo peer;
    {
        QMutexLocker locker(&m_mutex);
        if (m_peers.contains(id)) {
            return;
        }
        peer = PeerInfo::parse(object);
        m_peers.insert(id, peer);
    }
    emit sigPeerJoin(peer);
}

void RoomService::onPeerLeave(const json &body)
{
    qDebug().noquote() << "onPeerLeave" << dumpForLog(body);
    json object;
    if (!pushObject(body, "peer", object)) {
        return;
    }
    const uint32_t id = JsonRead::value<uint32_t>(object, "id", 0);
    PeerInfo peer;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_peers.contains(id)) {
            return;
        }
        peer = m_peers.take(id);
    }
    emit sigPeerLeave(peer);
}

void RoomService::onPeerUpdate(const json &body)
{
    qDebug().noquote() << "onPeerUpdate" << dumpForLog(body);
    json object;
    if (!pushObject(body, "peer", object)) {
        return;
    }
    const uint32_t id = JsonRead::value<uint32_t>(object, "id", 0);
    PeerInfo peer;
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_peers.find(id);
        if (it == m_peers.end()) {
            return;
        }
        // Fill a copy so that a malformed object leaves the stored peer whole.
        PeerInfo updated = *it;
        updated.fromJson(object);
        *it = updated;
        peer = updated;
    }
    emit sigPeerUpdate(peer);
}

void RoomService::onRoomUpdate(const json &body)
{
    qDebug().noquote() << "onRoomUpdate" << dumpForLog(body);
    json room;
    if (!pushObject(body, "room", room)) {
        return;
    }
    bool focusGiven = false;
    QString focusStream;
    Room updated;
    bool followChanged = false;
    bool ownIsHost = false;
    {
        QMutexLocker locker(&m_mutex);
        Room next = m_room;
        const auto focus = room.find("focusstream");
        if (focus != room.end()) {
            focusGiven = true;
            if (focus->is_null()) {
                next.focusstream = QStringLiteral("");
            } else {
                JsonRead::get(room, "focusstream", next.focusstream);
            }
            focusStream = next.focusstream;
        }
        const bool follow = next.roomlayoutfollow;
        next.fromJson(room);
        m_room = next;
        updated = next;
        followChanged = next.roomlayoutfollow != follow;
        ownIsHost = m_peers.value(m_currentId).role == 1;
    }
    if (focusGiven) {
        emit sigRoomFocusStream(focusStream);
    }
    emit sigRoomUpdate(updated);
    if (followChanged && ownIsHost) {
        emit sigLayoutFollowStatus(updated.roomlayoutfollow);
    }
}

void RoomService::onCmdPeerFlag(const json &body, const char *key)
{
    json object;
    if (!pushObject(body, "peer", object)) {
        return;
    }
    const uint32_t id = JsonRead::value<uint32_t>(object, "id", 0);
    // These flags are JSON booleans; anything else reads as false.
    const bool flag = JsonRead::value<bool>(object, key, false);
    PeerInfo peer;
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_peers.find(id);
        if (it == m_peers.end()) {
            return;
        }
        if (qstrcmp(key, "cancamera") == 0) {
            it->cancamera = flag;
        } else if (qstrcmp(key, "canspeak") == 0) {
            it->canspeak = flag;
        } else {
            it->canwords = flag;
        }
        peer = *it;
    }
    if (qstrcmp(key, "cancamera") == 0) {
        emit sigCmdPeerCamera(peer);
    } else if (qstrcmp(key, "canspeak") == 0) {
        emit sigCmdPeerAudio(peer);
    } else {
        emit sigCmdPeerWords(peer);
    }
}

void RoomService::onCmdAllFlag(const json &body, const char *key)
{
    const bool flag = JsonRead::value<bool>(body, "CMD", false);
    const bool speak = qstrcmp(key, "canspeak") == 0;
    {
        QMutexLocker locker(&m_mutex);
        for (PeerInfo &peer : m_peers) {
            if (peer.role != 0) {
                continue;
            }
            if (speak) {
                peer.canspeak = flag;
            } else {
                peer.canwords = flag;
            }
        }
    }
    if (speak) {
        emit sigCmdAllAudio(flag);
    } else {
        emit sigCmdAllWords(flag);
    }
}

void RoomService::onCmdPeerOut(const json &body)
{
    qDebug().noquote() << "onCmdPeerOut" << dumpForLog(body);
    json object;
    if (!pushObject(body, "peer", object)) {
        return;
    }
    const uint32_t id = JsonRead::value<uint32_t>(object, "id", 0);
    PeerInfo peer;
    bool own = false;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_peers.contains(id)) {
            return;
        }
        peer = m_peers.take(id);
        own = id == m_currentId;
    }
    if (own) {
        clear();
    }
    emit sigPeerLeave(peer);
    emit sigCmdPeerOut(peer);
}
