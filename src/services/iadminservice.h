#pragma once

#include "base/jsonutil.h"
#include "config/layoutstyles.h"
#include "kernel/iinterface.h"
#include "services/room.h"

#include <QString>

#include <cstdint>

// The host side of a meeting: authentication with the room's administrator
// password, commands to participants and room-wide settings. Each HTTP
// operation is one request; when the server answers with an "errcode", the
// operation's result signal carries it (0 = success). The server decides who
// may do what; a refusal comes back as the errcode.
//
// Threads: the service lives on the kernel thread; callers reach the slots
// through queued connections and take the answers from the signals.
class IAdminService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "AdminService"; }

public slots:
    // As host; while already authorised only a co-host may ask again.
    virtual void auth(const QString &password) = 0;
    // As co-host; while already authorised only a host may ask again.
    virtual void authUnion(const QString &password) = 0;
    virtual bool isAuth() = 0;
    virtual void clear() = 0;
    virtual void setPeerCamera(uint32_t peerId, bool allowed) = 0;
    virtual void requirePeerCamera(uint32_t peerId) = 0;
    virtual void requirePeerMicrophone(uint32_t peerId) = 0;
    virtual void setPeerAudio(uint32_t peerId, bool allowed) = 0;
    virtual void setPeerShare(uint32_t peerId, bool allowed) = 0;
    virtual void setPeerWords(uint32_t peerId, bool allowed) = 0;
    virtual void setPeerName(uint32_t peerId, const QString &name) = 0;
    virtual void setAllWords(bool allowed) = 0;
    virtual void setAllAudio(bool allowed) = 0;
    // Also a one-argument slot, which sends "black": false.
    virtual void chickOutPeer(uint32_t peerId, bool black = false) = 0;
    virtual void closeMeeting() = 0;
    virtual void setPeerBlack(uint32_t peerId) = 0;
    virtual void changeRoomName(const QString &name) = 0;
    virtual void changeRoomPass(const QString &password) = 0;
    virtual void setRoomJoinAble(bool joinable) = 0;
    // `path` is only handed back with the result.
    virtual void setRoomBackground(const QString &type, const QString &url, const QString &path) = 0;
    virtual void setRoomFocus(bool focus, uint32_t peerId) = 0;
    virtual void setRoomFocusStream(bool focus, const QString &streamId) = 0;
    virtual void setRoomLayoutFollow(bool follow) = 0;
    virtual void setRoomLayout(PositionStyle layout) = 0;
    virtual void setRoomHideNoCamera(bool hide) = 0;
    virtual void setRoomVideoStyle(Room::VedioStyle style) = 0;
    virtual void setRoomVideoMargin(const QString &margin) = 0;
    virtual void setPeerUnionHost(bool raise, uint32_t peerId) = 0;
    virtual void setPeerHost(uint32_t peerId) = 0;
    virtual void setCurrentPeriod(uint32_t bizid) = 0;
    virtual void setPeerAppData(uint32_t peerId, const QString &appData) = 0;
    virtual void setVideoClarity(uint32_t peerId, uint32_t clarity) = 0;
    virtual void setRoomInfo(const QString &key, const QString &value) = 0;
    virtual void getRoomInfo() = 0;
    virtual void getRoomPsw() = 0;

signals:
    void sigAuthRet(uint32_t errcode);
    void sigSetPeerCameraRet(uint32_t errcode);
    void sigSetPeerAudioRet(uint32_t errcode);
    void sigSetPeerShareRet(uint32_t errcode);
    void sigSetPeerWordsRet(uint32_t errcode);
    void sigSetPeerNameRet(uint32_t errcode);
    void sigSetAllWordsRet(uint32_t errcode);
    void sigSetAllAudioRet(uint32_t errcode);
    void sigChickOutRet(uint32_t errcode);
    void sigCloseMeetingRet(uint32_t errcode);
    void sigSetPeerBlackRet(uint32_t errcode);
    void sigChangeRoomNameRet(uint32_t errcode);
    void sigChangeRoomPassRet(uint32_t errcode);
    void sigChangeRoomJoinAbleRet(uint32_t errcode);
    void sigSetRoomBackgroundRet(uint32_t errcode, QString url, QString path);
    void sigSetRoomFocusRet(uint32_t errcode);
    void sigSetRoomFocusStreamRet(uint32_t errcode);
    void sigSetRoomLayoutFollowRet(uint32_t errcode);
    void sigSetRoomLayoutRet(uint32_t errcode);
    void sigSetRoomHideNoCameraRet(uint32_t errcode);
    void sigSetRoomVideoStyleRet(uint32_t errcode);
    void sigSetRoomVideoMarginRet(uint32_t errcode);
    void sigSetPeerUnionHostRet(uint32_t errcode);
    void sigSetPeerHostRet(uint32_t errcode);
    void sigSetCurrentPeriodRet(uint32_t errcode);
    void sigSetPeerAppDataRet(uint32_t errcode);
    void sigSetRoomInfoRet(uint32_t errcode, QString key, QString value);
    void sigGetRoomInfoRet(uint32_t errcode, json reply);
    void sigGetRoomPswRet(uint32_t errcode, json reply);
};
