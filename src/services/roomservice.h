#pragma once

#include "services/iroomservice.h"

#include "base/jsonutil.h"

#include <QElapsedTimer>
#include <QMutex>

#include <optional>

class IClient;
class IStorageService;
class QTimer;

// While joined, a dropped WebSocket is reopened every kReconnectIntervalMs; once
// the outage has lasted kReconnectGiveUpMs the meeting is given up and every
// service is reset.
constexpr int kReconnectIntervalMs = 3000;
constexpr int kReconnectGiveUpMs = 25000;

class RoomService : public IRoomService
{
    Q_OBJECT

public:
    explicit RoomService(QObject *parent = nullptr);
    ~RoomService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    void holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change) override;
    void setCloseMicrophone(bool close) override;
    void setCloseCamera(bool close) override;
    void setRoomPass(const QString &password) override;
    void setRecord(bool record) override;
    void setRoomBackgroundUrl(int kind, const QString &url) override;

    // Tests shorten the reconnection timeline.
    void setReconnectTimings(int intervalMs, int giveUpMs);
    // Whether a reconnection attempt is scheduled (kernel thread).
    bool isRetryPending() const;

public slots:
    QMap<uint32_t, PeerInfo> getPeers() override;
    PeerInfo getPeer(uint32_t id) override;
    PeerInfo getCurrentPeer() override;
    uint32_t getCurrentId() override;
    void clear() override;
    bool isJoin() override;
    Room getRoom() override;
    void updateRoom() override;
    void join(const QString &roomnum, const QString &displayname, const QString &password,
              const TmRunTimeEnv &env = TmRunTimeEnv()) override;
    void joinViaPassword(const QString &roomnum, const QString &displayname,
                         const QString &password) override;
    void leave() override;
    void changeDisplayName(const QString &name) override;
    void setCamera(bool flag) override;
    void setAudio(bool flag) override;
    bool hasPeer(uint32_t id) override;
    void updateBackground() override;
    void downloadBgEndRet(const QString &path) override;

private slots:
    void _socketConnect();
    void _socketDisconnec();

private:
    enum class PeerChange { Join, Update, Leave };
    // Peer signals collected under the lock and emitted after it is released.
    using PeerChanges = QList<QPair<PeerChange, PeerInfo>>;

    void sendJoinRequest();
    void onJoinRoomResponse(const json &reply);
    void onLeaveResult(quint64 leave, uint32_t errcode);
    // The pending leave's answer, should it still come, is no longer waited for.
    void abandonLeave();
    void dropJoinAfterLeave();
    void dropUnsentJoin();
    void onUpdateRoomResponse(const json &reply);
    static PeerChanges mergePeers(QMap<uint32_t, PeerInfo> &peers, const json &list, bool inPlace);
    void retryConnect();
    void scheduleRetry();
    void emitPeerChanges(const PeerChanges &changes);

    void onSysPush(const json &body);
    void onPeerJoin(const json &body);
    void onPeerLeave(const json &body);
    void onPeerUpdate(const json &body);
    void onRoomUpdate(const json &body);
    void onCmdPeerFlag(const json &body, const char *key);
    void onCmdAllFlag(const json &body, const char *key);
    void onCmdPeerOut(const json &body);

    IClient *m_client = nullptr;
    IStorageService *m_storage = nullptr;

    // Guards what other threads read or write: m_peers, m_currentId, m_room and
    // m_joined. Never held while a signal is emitted or an event fired.
    mutable QMutex m_mutex;

    TmRunTimeEnv m_env;
    QMap<uint32_t, PeerInfo> m_peers;
    uint32_t m_currentId = 0;
    Room m_room;
    bool m_joined = false;
    QString m_roomnum;
    QString m_displayname;
    QString m_password = QStringLiteral("");
    QString m_md5psw;
    bool m_rejoin = false;
    // A join was asked for and its request has not gone out yet: the link
    // sends one request, for the last join asked for.
    bool m_joinUnsent = false;
    // A leave's answer comes on the open link, which a join opens anew: a join
    // asked for before that answer waits for it (the last one asked for; the
    // one it replaces is answered as failed, so every join gets one answer).
    bool m_leavePending = false;
    // Numbers the leaves: only the pending one's answer counts, not that of a
    // leave given up at a reset or ended when its link dropped.
    quint64 m_leaveSerial = 0;
    struct Join
    {
        QString roomnum;
        QString displayname;
        QString password;
        TmRunTimeEnv env;
    };
    std::optional<Join> m_joinAfterLeave;
    // Running while an outage of the joined socket lasts (first drop to connection).
    QElapsedTimer m_outage;

    QTimer *m_retryTimer = nullptr;
    int m_reconnectIntervalMs = kReconnectIntervalMs;
    int m_reconnectGiveUpMs = kReconnectGiveUpMs;
};
