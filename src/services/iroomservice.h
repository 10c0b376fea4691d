#pragma once

#include "kernel/iinterface.h"
#include "services/peerinfo.h"
#include "services/room.h"
#include "services/tmruntimeenv.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>

// The client's membership of one meeting room: join, leave, reconnection, the
// room record and the peer map.
//
// Threads: the service lives on the kernel thread. Widgets call the slots that
// change things through queued connections; the read accessors (getPeers,
// getPeer, getCurrentPeer, getCurrentId, hasPeer, getRoom, isJoin) and the
// room setters may be called directly from any thread: they take the service's
// lock and hand out copies.
class IRoomService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "RoomService"; }

    // Applies `change` to the stored peer while holding the service's lock (the
    // media service keeps the peers' streams this way). Throws the QString
    // "holdPeer: no such peer where id = <id>" when the map lacks the id.
    // `change` must not call back into the room service.
    virtual void holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change) = 0;

    // The local fields of the room record that windows write.
    virtual void setCloseMicrophone(bool close) = 0;
    virtual void setCloseCamera(bool close) = 0;
    virtual void setRoomPass(const QString &password) = 0;
    virtual void setRecord(bool record) = 0;
    // The room background address of one kind (the room background page, after
    // the server took it): 0 "defaultbg", 1 "lessonsbg", 2 "startupbg",
    // 3 "mobilevbg"; any other kind changes nothing.
    virtual void setRoomBackgroundUrl(int kind, const QString &url) = 0;

public slots:
    virtual QMap<uint32_t, PeerInfo> getPeers() = 0;
    // Throws the QString "getPeer: no such peer where id = <id>" when absent.
    virtual PeerInfo getPeer(uint32_t id) = 0;
    virtual PeerInfo getCurrentPeer() = 0;
    virtual uint32_t getCurrentId() = 0;
    virtual void clear() = 0;
    virtual bool isJoin() = 0;
    virtual Room getRoom() = 0;
    virtual void updateRoom() = 0;
    // `password` is the digest the caller made; it is sent as "md5psw".
    // `ticket` names the asker (a page): the join's answer carries it back in
    // sigJoinRet, so that only the asker acts on it. 0 is nobody's.
    virtual void join(const QString &roomnum, const QString &displayname, const QString &password,
                      const TmRunTimeEnv &env = TmRunTimeEnv(), quint64 ticket = 0)
        = 0;
    // `password` is the text typed into the room-password prompt.
    virtual void joinViaPassword(const QString &roomnum, const QString &displayname,
                                 const QString &password, quint64 ticket = 0)
        = 0;
    // The asker of `ticket` is gone: a join of it still waiting to go out is
    // dropped (and answered), one on its way is given up (should the server
    // admit it, the room is left at once), and a membership it brought that
    // nobody took up is left.
    virtual void giveUpJoin(quint64 ticket) = 0;
    // Leaves the meeting, answered by sigLeaveRet. A leave while one is on
    // its way rides on it, and one after a leave that ended the meeting
    // already (a sign-out's) is that one's: neither is sent again.
    virtual void leave() = 0;
    virtual void changeDisplayName(const QString &name) = 0;
    virtual void setCamera(bool flag) = 0;
    virtual void setAudio(bool flag) = 0;
    virtual bool hasPeer(uint32_t id) = 0;
    virtual void updateBackground() = 0;
    virtual void downloadBgEndRet(const QString &path) = 0;

signals:
    // Every join asked for gets exactly one answer, with the ticket it was
    // asked with; a rejoin after a drop answers with ticket 0. A join
    // answered as failed that the server admits later (after its time-out)
    // is left at once; a rejoin's late admission is its answer.
    void sigJoinRet(uint32_t errcode, quint64 ticket);
    void sigLeaveRet(uint32_t errcode);
    void sigChangeDisplayNameRet(uint32_t errcode);
    void sigSetCameraRet(uint32_t errcode);
    void sigSetAudioRet(uint32_t errcode);
    void sigUpdateRoomRet(uint32_t errcode);
    void sigPeerJoin(PeerInfo peer);
    void sigPeerLeave(PeerInfo peer);
    void sigPeerUpdate(PeerInfo peer);
    void sigRoomUpdate(Room room);
    void sigCloseMeeting();
    void sigRoomFocusPeer(uint32_t peerId);
    void sigRoomFocusStream(QString streamId);
    void sigCmdPeerCamera(PeerInfo peer);
    void sigCmdPeerAudio(PeerInfo peer);
    void sigCmdPeerWords(PeerInfo peer);
    void sigCmdPeerShare(PeerInfo peer);
    void sigCmdAllAudio(bool flag);
    void sigCmdAllWords(bool flag);
    void sigCmdPeerOut(PeerInfo peer);
    void sigFirstRetryConnect();
    void sigFirstRetryConnectDone();
    void sigReconnectTimeout();
    void sigLayoutFollowStatus(bool follow);
    void sigUpdateBackground();
    void sigDownload(QString path);
};
