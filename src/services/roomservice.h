#pragma once

#include "services/iroomservice.h"

#include "base/jsonutil.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <optional>

class IClient;
class IStorageService;
class QTimer;

// While joined, a dropped WebSocket is reopened every kReconnectIntervalMs; once
// the outage has lasted kReconnectGiveUpMs the meeting is given up and every
// service is reset.
constexpr int kReconnectIntervalMs = 3000;
constexpr int kReconnectGiveUpMs = 25000;
// A join whose link has not come up this long after it was opened for it is
// answered as failed (the link's own connect timeout is 10 s). The access
// token's fetch before it is not counted: its own failure ends the join.
constexpr int kJoinSendTimeoutMs = 15000;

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

    // Tests shorten the reconnection timeline and the bound of an unsent join.
    void setReconnectTimings(int intervalMs, int giveUpMs);
    void setJoinSendTimeout(int ms);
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
              const TmRunTimeEnv &env = TmRunTimeEnv(), quint64 ticket = 0) override;
    void joinViaPassword(const QString &roomnum, const QString &displayname,
                         const QString &password, quint64 ticket = 0) override;
    void giveUpJoin(quint64 ticket) override;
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

    struct Join
    {
        QString roomnum;
        QString displayname;
        QString password;
        TmRunTimeEnv env;
        quint64 ticket = 0;
        bool viaPassword = false;
    };

    // A join request on its way.
    struct SentJoin
    {
        quint64 ticket = 0;
        bool asked = false;
        bool givenUp = false; // its asker is gone or a later join replaced it
        bool lost = false;    // its link dropped: its answer can no longer come
        bool sent = false;    // it went out on the link (not refused for a link down)
        // The serial of the last leave sent after it on its link; 0: none.
        quint64 leaveSentAfter = 0;
    };

    // `asked`: the first request of a join asked for, not a rejoin.
    void sendJoinRequest(quint64 ticket, bool asked);
    void onJoinRoomResponse(quint64 request, const json &reply);
    void onJoinRequestFailed(quint64 request, uint32_t code, const QString &message);
    // The server's answer to a join it handled after the request timed out.
    void onLateJoinAnswer(quint64 request, const json &reply);
    void takeJoinAnswer(const SentJoin &sent, const json &reply);
    void answerJoin(quint64 ticket, uint32_t errcode);
    // Opens the link anew for the join. A link that is up is closed first,
    // and its close carries the leave of the joins unanswered on it (see
    // onLinkClosing).
    void reconnectForJoin();
    // The client is about to close the link that is up. A server that reads
    // it late admits the joins unanswered on it before it reads the close,
    // and keeps the participant of a closed link for a while: a leave goes
    // on the link first. A held membership is left only when the close ends
    // it (`ending`); otherwise the next link rejoins it. A close that ends it
    // gives up the joins too, as a sign-out does.
    void onLinkClosing(bool ending);
    // Joins on the link whose admission can still come and after which no
    // leave went: timed out, on their way, or a late one waiting for those.
    bool unansweredJoinsOnTheLink() const;
    // A leave sent after the join is on its way: the server answers it after
    // whatever it makes of the join, and that ends with it. Once the leave
    // is answered, an admission still to come is nobody's to end but ours:
    // a server need not handle a link's requests in order.
    bool leaveOnItsWayAfter(const SentJoin &sent) const;
    void sendLeave(bool quiet);
    void noteLeaveSent(quint64 serial);
    // The leave was answered (or failed): it covers nothing any more.
    void endCover(quint64 leave);
    void onLeaveResult(quint64 leave, uint32_t errcode);
    // The pending leave's answer, should it still come, is no longer waited for.
    void abandonLeave();
    // Joins on their way whose answer can still come on the open link.
    bool joinsOnTheirWay() const;
    // Those of them whose admission would be taken: not given up.
    bool joinsToTake() const;
    // A join asked for while an answer is awaited that the link must not
    // lose: it waits for them (see m_waitingJoin).
    bool mustWait() const;
    void waitWith(const Join &join);
    // No join asked for so far goes out, or makes a membership should the
    // server admit it: each is answered once.
    void endEarlierJoins();
    // The joins on their way, and the late ones, make no meeting any more:
    // one admitted all the same is left.
    void giveUpSentJoins();
    // The waiting join goes once nothing is awaited any more.
    void resumeWaitingJoin();
    void dropWaitingJoin();
    // The join whose request has not gone out ends, answered as failed; no
    // later connection sends it.
    void dropUnsentJoin();
    // A sign-out: no join of the account that is gone may go out or stay.
    void giveUpAllJoins();
    // A membership the server made for a join answered as failed is left:
    // at once, or once the joins on their way on the link are answered.
    void leaveStrayMembership();
    void settleStrayMembership();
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
    // Who asked for the last join (see IRoomService::join).
    quint64 m_joinTicket = 0;
    // Closes of the previous link still to come before the unsent join's own
    // link can fail.
    int m_closesBeforeLink = 0;
    QTimer *m_joinSendTimer = nullptr;
    int m_joinSendTimeoutMs = kJoinSendTimeoutMs;
    // Join requests on their way, by request number.
    QHash<quint64, SentJoin> m_sentJoins;
    // Joins that timed out on the link that is up and whose answer has not
    // come, by request number.
    QHash<quint64, SentJoin> m_lateJoins;
    quint64 m_joinRequests = 0;
    // The link holds a membership that a join answered as failed made, to be
    // left once the joins on their way are answered.
    bool m_strayMembership = false;
    // The last membership was left and the windows told; nothing joined or
    // asked for since.
    bool m_membershipLeft = false;
    // The ticket of the join that made the current membership.
    quint64 m_memberTicket = 0;
    // A leave's answer, and the answer to a join on its way, come on the open
    // link, which a join opens anew: a join asked for before those answers
    // waits for them (the last one asked for; the one it replaces is answered
    // as failed, so every join gets one answer). The joins on their way are
    // given up: one that is admitted all the same is left at once.
    bool m_leavePending = false;
    // Numbers the leaves, those a closing link carries too: only the pending
    // one's answer counts, not that of a leave given up at a reset or ended
    // when its link dropped.
    quint64 m_leaveSerial = 0;
    // The pending leave ends a membership nobody took up: nobody hears of it.
    bool m_leaveQuiet = false;
    // The serial of the leave on its way on the link (the pending one, or
    // the one a closing link carries), from its sending to its answer, its
    // failure or the link's drop; 0: none.
    quint64 m_leaveOnItsWay = 0;
    std::optional<Join> m_waitingJoin;
    // Running while an outage of the joined socket lasts (first drop to connection).
    QElapsedTimer m_outage;

    QTimer *m_retryTimer = nullptr;
    int m_reconnectIntervalMs = kReconnectIntervalMs;
    int m_reconnectGiveUpMs = kReconnectGiveUpMs;
};
