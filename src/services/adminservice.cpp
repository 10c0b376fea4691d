#include "adminservice.h"

#include "base/events.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "services/peerinfo.h"

#include <QDebug>
#include <QPointer>

namespace {

// Server replies go to the log compact, bounded and masked.
QString pretty(const json &value)
{
    return jsonForLog(value);
}

uint32_t errcodeOf(const json &reply)
{
    return JsonRead::value<uint32_t>(reply, "errcode", 0);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

AdminService::AdminService(QObject *parent)
    : IAdminService(parent)
{
    qRegisterMetaType<PositionStyle>("PositionStyle");
    // The room-allocation page sends the video style across threads too.
    qRegisterMetaType<Room::VedioStyle>("Room::VedioStyle");
}

AdminService::~AdminService() = default;

void AdminService::init()
{
    if (!client()) {
        qWarning() << "AdminService dependes on Client, but not found";
    }
}

void AdminService::uninit()
{
    clear();
}

void AdminService::reset()
{
    clear();
}

bool AdminService::onEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    const int type = int(event->type());
    if (type == EventType::RoomLeft) {
        clear();
    } else if (type == EventType::SysPush) {
        onSysPush(static_cast<SysPushEvent *>(event)->data());
    } else if (type == EventType::AllReset) {
        reset();
    }
    return true;
}

IClient *AdminService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

IRoomService *AdminService::roomService()
{
    return kernel() ? kernel()->getInterface<IRoomService>() : nullptr;
}

ISiglingService *AdminService::siglingService()
{
    return kernel() ? kernel()->getInterface<ISiglingService>() : nullptr;
}

// ---------------------------------------------------------------------------
// Requests

void AdminService::post(const char *path, const json &body, Answer answer)
{
    IClient *link = client();
    if (!link) {
        qWarning() << "AdminService: no Client, request dropped:" << path;
        return;
    }
    link->post(QString::fromLatin1(path), body, [answer](json reply) {
        answer(errcodeOf(reply), reply);
    });
}

void AdminService::get(const char *path, Answer answer)
{
    IClient *link = client();
    if (!link) {
        qWarning() << "AdminService: no Client, request dropped:" << path;
        return;
    }
    link->get(QString::fromLatin1(path), [answer](json reply) { answer(errcodeOf(reply), reply); });
}

void AdminService::post(const char *path, const json &body, CodeSignal signal)
{
    QPointer<AdminService> self(this);
    post(path, body, [self, signal](uint32_t errcode, const json &) {
        if (self) {
            emit(self.data()->*signal)(errcode);
        }
    });
}

void AdminService::sendToPeer(const char *cmd, const json &body, uint32_t peerId)
{
    ISiglingService *sigling = siglingService();
    if (!sigling) {
        qWarning() << "AdminService: no SiglingService, command dropped:" << cmd;
        return;
    }
    sigling->sendSiglingTo(QString::fromLatin1(cmd), body, peerId, Room::ScopePeer);
}

// ---------------------------------------------------------------------------
// Host authentication

void AdminService::sendAuth(const char *path, const QString &password, int requiredRole)
{
    if (m_authorised) {
        // Already authorised: only the other role may ask again.
        IRoomService *room = roomService();
        if (!room || room->getCurrentPeer().role != requiredRole) {
            return;
        }
    }
    QPointer<AdminService> self(this);
    post(path, json{{"adminpass", utf8(password)}}, [self](uint32_t errcode, const json &reply) {
        if (!self) {
            return;
        }
        if (errcode != 0) {
            qWarning().noquote() << "auth" << pretty(reply);
        } else {
            self->m_authorised = true;
        }
        emit self->sigAuthRet(errcode);
    });
}

void AdminService::auth(const QString &password)
{
    sendAuth("api/rtc/admin/auth", password, PeerInfo::kRoleCoHost);
}

void AdminService::authUnion(const QString &password)
{
    // The server speaks this path with its leading slash.
    sendAuth("/api/rtc/admin/unoinHost", password, PeerInfo::kRoleHost);
}

bool AdminService::isAuth()
{
    return m_authorised;
}

void AdminService::clear()
{
    m_authorised = false;
}

// ---------------------------------------------------------------------------
// Participants

void AdminService::setPeerCamera(uint32_t peerId, bool allowed)
{
    post("api/rtc/admin/peer/camera", json{{"peerid", peerId}, {"cancamera", allowed}},
         &IAdminService::sigSetPeerCameraRet);
}

void AdminService::requirePeerCamera(uint32_t peerId)
{
    sendToPeer("require_camera", json{{"type", "request"}, {"action", "enable"}}, peerId);
}

void AdminService::requirePeerMicrophone(uint32_t peerId)
{
    sendToPeer("require_microphone", json{{"type", "request"}, {"action", "enable"}}, peerId);
}

void AdminService::setPeerAudio(uint32_t peerId, bool allowed)
{
    post("api/rtc/admin/peer/audio", json{{"peerid", peerId}, {"canspeak", allowed}},
         &IAdminService::sigSetPeerAudioRet);
}

void AdminService::setPeerShare(uint32_t peerId, bool allowed)
{
    post("api/rtc/admin/peer/share", json{{"peerid", peerId}, {"canshare", allowed}},
         &IAdminService::sigSetPeerShareRet);
}

void AdminService::setPeerWords(uint32_t peerId, bool allowed)
{
    post("api/rtc/admin/peer/words", json{{"peerid", peerId}, {"canwords", allowed}},
         &IAdminService::sigSetPeerWordsRet);
}

void AdminService::setPeerName(uint32_t peerId, const QString &name)
{
    post("api/rtc/admin/peer/name", json{{"peerid", peerId}, {"name", utf8(name)}},
         &IAdminService::sigSetPeerNameRet);
}

void AdminService::setAllWords(bool allowed)
{
    post("api/rtc/admin/room/allWords", json{{"canwords", allowed}},
         &IAdminService::sigSetAllWordsRet);
}

void AdminService::setAllAudio(bool allowed)
{
    post("api/rtc/admin/room/allAudio", json{{"canspeak", allowed}},
         &IAdminService::sigSetAllAudioRet);
}

void AdminService::chickOutPeer(uint32_t peerId, bool black)
{
    post("api/rtc/admin/peer/chickout", json{{"peerid", peerId}, {"black", black}},
         &IAdminService::sigChickOutRet);
}

void AdminService::closeMeeting()
{
    post("api/rtc/admin/room/closemeeting", json(), &IAdminService::sigCloseMeetingRet);
}

void AdminService::setPeerBlack(uint32_t peerId)
{
    post("api/rtc/admin/peer/black", json{{"peerid", peerId}}, &IAdminService::sigSetPeerBlackRet);
}

// ---------------------------------------------------------------------------
// Room

void AdminService::changeRoomName(const QString &name)
{
    post("api/rtc/admin/room/name", json{{"roomname", utf8(name)}},
         &IAdminService::sigChangeRoomNameRet);
}

void AdminService::changeRoomPass(const QString &password)
{
    // The server takes the new password under the name key.
    post("api/rtc/admin/room/pass", json{{"roomname", utf8(password)}},
         &IAdminService::sigChangeRoomPassRet);
}

void AdminService::setRoomJoinAble(bool joinable)
{
    post("api/rtc/admin/room/joinAble", json{{"joinable", joinable}},
         &IAdminService::sigChangeRoomJoinAbleRet);
}

void AdminService::setRoomBackground(const QString &type, const QString &url, const QString &path)
{
    QPointer<AdminService> self(this);
    post("api/rtc/admin/room/setroombg", json{{"type", utf8(type)}, {"url", utf8(url)}},
         [self, url, path](uint32_t errcode, const json &) {
             if (self) {
                 emit self->sigSetRoomBackgroundRet(errcode, url, path);
             }
         });
}

void AdminService::setRoomFocus(bool focus, uint32_t peerId)
{
    post("api/rtc/admin/room/focus", json{{"focus", focus}, {"peerid", peerId}},
         &IAdminService::sigSetRoomFocusRet);
}

void AdminService::setRoomFocusStream(bool focus, const QString &streamId)
{
    post("api/rtc/admin/room/focusStream", json{{"focus", focus}, {"streamid", utf8(streamId)}},
         &IAdminService::sigSetRoomFocusStreamRet);
}

void AdminService::setRoomLayoutFollow(bool follow)
{
    post("api/rtc/admin/room/layoutFollow", json{{"follow", follow}},
         &IAdminService::sigSetRoomLayoutFollowRet);
}

void AdminService::setRoomLayout(PositionStyle layout)
{
    post("api/rtc/admin/room/layout", json{{"layout", int(layout)}},
         &IAdminService::sigSetRoomLayoutRet);
}

void AdminService::setRoomHideNoCamera(bool hide)
{
    post("api/rtc/admin/room/hideNoCamera", json{{"hide", hide}},
         &IAdminService::sigSetRoomHideNoCameraRet);
}

void AdminService::setRoomVideoStyle(Room::VedioStyle style)
{
    post("api/rtc/admin/room/videoStyle", json{{"style", int(style)}},
         &IAdminService::sigSetRoomVideoStyleRet);
}

void AdminService::setRoomVideoMargin(const QString &margin)
{
    post("api/rtc/admin/room/videoMargin", json{{"margin", utf8(margin)}},
         &IAdminService::sigSetRoomVideoMarginRet);
}

void AdminService::setPeerUnionHost(bool raise, uint32_t peerId)
{
    post("api/rtc/admin/peer/unionHost", json{{"peerid", peerId}, {"raise", raise}},
         &IAdminService::sigSetPeerUnionHostRet);
}

void AdminService::setPeerHost(uint32_t peerId)
{
    post("api/rtc/admin/peer/host", json{{"peerid", peerId}}, &IAdminService::sigSetPeerHostRet);
}

void AdminService::setCurrentPeriod(uint32_t bizid)
{
    QPointer<AdminService> self(this);
    post("api/rtc/admin/room/currentBiz", json{{"bizId", bizid}},
         [self](uint32_t errcode, const json &reply) {
             qDebug().noquote() << "sigSetCurrentPeriodRet" << pretty(reply);
             if (self) {
                 emit self->sigSetCurrentPeriodRet(errcode);
             }
         });
}

void AdminService::setPeerAppData(uint32_t peerId, const QString &appData)
{
    post("api/rtc/peer/appdata", json{{"peerid", peerId}, {"appdata", utf8(appData)}},
         &IAdminService::sigSetPeerAppDataRet);
}

void AdminService::setVideoClarity(uint32_t peerId, uint32_t clarity)
{
    sendToPeer("video_clarity", json{{"type", "request"}, {"action", clarity}}, peerId);
}

void AdminService::setRoomInfo(const QString &key, const QString &value)
{
    json params = json::object();
    params[utf8(key)] = utf8(value);
    const json body{{"items", json::array({utf8(key)})}, {"params", params}};
    QPointer<AdminService> self(this);
    post("api/rtc/admin/room/setroominfo", body, [self, key, value](uint32_t errcode, const json &) {
        if (self) {
            emit self->sigSetRoomInfoRet(errcode, key, value);
        }
    });
}

void AdminService::getRoomInfo()
{
    QPointer<AdminService> self(this);
    get("api/rtc/admin/room/roominfo", [self](uint32_t errcode, const json &reply) {
        if (self) {
            emit self->sigGetRoomInfoRet(errcode, reply);
        }
    });
}

void AdminService::getRoomPsw()
{
    QPointer<AdminService> self(this);
    get("api/rtc/admin/room/roompwd", [self](uint32_t errcode, const json &reply) {
        if (self) {
            emit self->sigGetRoomPswRet(errcode, reply);
        }
    });
}

// ---------------------------------------------------------------------------
// Pushes

void AdminService::onSysPush(const json &body)
{
    QString type;
    if (!JsonRead::get(body, "type", type) || type != QLatin1String("MEMBER_INFO_UPDATE")) {
        return;
    }
    json peer = json::object();
    JsonRead::get(body, "peer", peer);
    if (!peer.is_object()) {
        return;
    }
    // Only a change of the own role can take the authorisation away; the
    // profile updates of other members are none of its business.
    IRoomService *room = roomService();
    const uint32_t own = room ? room->getCurrentId() : 0;
    uint32_t id = 0;
    if (own == 0 || !JsonRead::get(peer, "id", id) || id != own) {
        return;
    }
    int role = PeerInfo::kRoleMember;
    if (!JsonRead::get(peer, "role", role)) {
        return; // a partial update that leaves the role alone
    }
    if (role == PeerInfo::kRoleMember && isAuth()) {
        clear();
    }
}
