#pragma once

#include "base/localsocketaddress.h"
#include "hubprotocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The meeting point of one channel on this machine: a QLocalServer that the
// first engine in the channel opens and that relays joins, leaves, states,
// levels and frames between the members (pictures inline, or only the headers
// of pictures waiting in the publishers' shared memory). It only accepts the user's own
// processes (by the socket's access and by each connection's peer), bounds
// every message it reads, and trusts no uid a member writes:
// a member speaks only for the uid it said hello with. Frames go only to the
// members that want that stream; a member that does not keep up loses frames,
// never control messages.
class ChannelHub : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxFrameBacklogBytes = 8 * 1024 * 1024;
    // A shared frame's header is small, but its slot is rewritten a few frames
    // later: a member further behind than this would only find it late.
    static constexpr qint64 kMaxSharedFrameBacklogBytes = 16 * 1024;
    static constexpr int kHelloTimeoutMs = 5000;
    static constexpr int kCloseFlushMs = 200;

    explicit ChannelHub(QObject *parent = nullptr);
    ~ChannelHub() override;

    // Keeps the address until the hub closes. On failure, error says why.
    bool listen(const LocalSocketAddress &address, QString *error = nullptr);
    void close();
    // The host's own engine leaves: the others hear of it before the hub closes
    // and one of them opens it again.
    void closeAfterLeave(quint32 hostUid);
    int memberCount() const;

private:
    struct Member
    {
        QLocalSocket *socket = nullptr;
        HubProtocol::MessageReader reader;
        bool greeted = false;
        quint32 uid = 0;
        quint8 state = 0;
        quint8 defaultStream = HubProtocol::StreamLow;
        quint8 receive = HubProtocol::ReceiveVideo | HubProtocol::ReceiveAudio;
        QHash<quint32, quint8> subscriptions;
        bool demandHigh = false;
        bool demandLow = false;
        bool demandSent = false;
        qint64 connectedAtMs = 0;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void onDisconnected(QLocalSocket *socket);
    void handle(Member &member, const QByteArray &payload);
    void handleHello(Member &member, const QByteArray &payload);
    void relayFrame(const Member &from, const QByteArray &payload);
    void dropMember(QLocalSocket *socket, quint8 reason);
    void broadcast(const QByteArray &message, const Member *except);
    void recomputeDemands();
    void expireSilentSockets();
    Member *find(QLocalSocket *socket);
    Member *findUid(quint32 uid);
    quint8 wantedStream(const Member &receiver, const Member &publisher) const;

    LocalSocketAddress m_address;
    QLocalServer *m_server = nullptr;
    QTimer *m_helloTimer = nullptr;
    std::vector<std::unique_ptr<Member>> m_members;
};
