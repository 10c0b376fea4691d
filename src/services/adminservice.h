#pragma once

#include "services/iadminservice.h"

#include <atomic>
#include <functional>

class IClient;
class IRoomService;
class ISiglingService;

class AdminService : public IAdminService
{
    Q_OBJECT

public:
    explicit AdminService(QObject *parent = nullptr);
    ~AdminService() override;

    static AdminService *create() { return new AdminService; }

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

public slots:
    void auth(const QString &password) override;
    void authUnion(const QString &password) override;
    bool isAuth() override;
    void clear() override;
    void setPeerCamera(uint32_t peerId, bool allowed) override;
    void requirePeerCamera(uint32_t peerId) override;
    void requirePeerMicrophone(uint32_t peerId) override;
    void setPeerAudio(uint32_t peerId, bool allowed) override;
    void setPeerShare(uint32_t peerId, bool allowed) override;
    void setPeerWords(uint32_t peerId, bool allowed) override;
    void setPeerName(uint32_t peerId, const QString &name) override;
    void setAllWords(bool allowed) override;
    void setAllAudio(bool allowed) override;
    void chickOutPeer(uint32_t peerId, bool black = false) override;
    void closeMeeting() override;
    void setPeerBlack(uint32_t peerId) override;
    void changeRoomName(const QString &name) override;
    void changeRoomPass(const QString &password) override;
    void setRoomJoinAble(bool joinable) override;
    void setRoomBackground(const QString &type, const QString &url, const QString &path) override;
    void setRoomFocus(bool focus, uint32_t peerId) override;
    void setRoomFocusStream(bool focus, const QString &streamId) override;
    void setRoomLayoutFollow(bool follow) override;
    void setRoomLayout(PositionStyle layout) override;
    void setRoomHideNoCamera(bool hide) override;
    void setRoomVideoStyle(Room::VedioStyle style) override;
    void setRoomVideoMargin(const QString &margin) override;
    void setPeerUnionHost(bool raise, uint32_t peerId) override;
    void setPeerHost(uint32_t peerId) override;
    void setCurrentPeriod(uint32_t bizid) override;
    void setPeerAppData(uint32_t peerId, const QString &appData) override;
    void setVideoClarity(uint32_t peerId, uint32_t clarity) override;
    void setRoomInfo(const QString &key, const QString &value) override;
    void getRoomInfo() override;
    void getRoomPsw() override;

private:
    using Answer = std::function<void(uint32_t errcode, const json &reply)>;
    using CodeSignal = void (IAdminService::*)(uint32_t);

    void post(const char *path, const json &body, Answer answer);
    void get(const char *path, Answer answer);
    // A post whose answer is the signal with the errcode alone.
    void post(const char *path, const json &body, CodeSignal signal);
    void sendAuth(const char *path, const QString &password, int requiredRole);
    void sendToPeer(const char *cmd, const json &body, uint32_t peerId);
    void onSysPush(const json &body);

    IClient *client();
    IRoomService *roomService();
    ISiglingService *siglingService();

    // Set by a successful auth or authUnion. Read and written on the kernel
    // thread; atomic since isAuth may be called directly from another thread.
    std::atomic<bool> m_authorised{false};
};
