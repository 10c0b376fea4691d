#pragma once

#include "base/localsocketaddress.h"
#include "hubprotocol.h"

#include <QHash>
#include <QObject>

class ChannelHub;
class QLocalSocket;
class QTimer;

// One engine's membership in a channel hub. join() connects to the hub's socket,
// or opens it when nobody has (the decision is made under a lock file, so
// exactly one engine of the machine hosts). When the hub goes away (its host
// left or died) the link joins again the same way, so one of the remaining
// members takes the hub over. It gives up after kMaxAttempts tries, and at
// once when no socket can be made or used for the hub at all (unusable()).
//
// The socket and its lock live in a folder of the user's own inside the
// temporary folder (folderName()): other users of the machine can write the
// temporary folder, and nothing of theirs is ever reached. A hub whose other
// end is not the user's is not spoken to either (a link can lead anywhere).
// Lives on the engine's network thread.
class HubLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxAttempts = 50;
    static constexpr int kRetryDelayMs = 100;
    static constexpr int kConnectWaitMs = 1000;
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kLeaveWaitMs = 1000;
    static constexpr qint64 kMaxFrameBacklogBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxSharedFrameBacklogBytes = 16 * 1024;

    // fileName: the hub's socket file, in the user's folder of TMPDIR as
    // TMPDIR is when the link is made.
    explicit HubLink(const QString &fileName, QObject *parent = nullptr);
    ~HubLink() override;

    void join(quint32 uid, quint8 state);
    // Says goodbye, disconnects and stops hosting.
    void leave();
    bool isConnected() const;
    bool isHosting() const;
    // The user's own folder in the temporary folder, where hubs meet.
    static QString folderName();

    void setState(quint8 state);
    // Remembered and sent again after every reconnection.
    void setSubscription(quint32 target, quint8 stream);
    void setDefaultStream(quint8 stream);
    void setReceive(quint8 flags);
    void sendLevel(quint8 level, qint64 stamp);
    // A whole message (inline or shared frame). False when the frame was
    // dropped because the hub does not keep up.
    bool sendFrame(const QByteArray &message);

signals:
    // After the first join and after every reconnection.
    void welcomed(const QVector<HubProtocol::Member> &others, bool rejoined);
    void memberJoined(const HubProtocol::Member &member);
    void memberLeft(quint32 uid, quint8 reason);
    void memberState(quint32 uid, quint8 state);
    void memberLevel(quint32 uid, quint8 level, qint64 stamp);
    void frameReceived(const QByteArray &payload);
    void demandChanged(bool high, bool low);
    void reconnecting();
    // The hub gave the uid to a newer member, or it could not be reached.
    void replaced();
    void failed();
    // No socket can be made or reached for the hub here; why says where and why.
    void unusable(const QString &why);

private:
    void attempt();
    void scheduleAttempt();
    enum class Outcome { Joined, Retry, Impossible };
    Outcome connectOrHost(QString *why);
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void handle(const QByteArray &payload);
    void write(const QByteArray &message);
    void dropSocket();
    void stopHosting();

    QString m_temporaryFolder;
    QString m_fileName;
    // Made once the folder is there, and held for the link's life: the hub it
    // hosts listens through it.
    LocalSocketAddress m_address;
    QLocalSocket *m_socket = nullptr;
    ChannelHub *m_hub = nullptr;
    // The program's end removes the socket file of the hub hosted here.
    int m_hubFileEnd = 0;
    QTimer *m_retryTimer = nullptr;
    HubProtocol::MessageReader m_reader;
    quint32 m_uid = 0;
    quint8 m_state = 0;
    quint8 m_defaultStream = HubProtocol::StreamLow;
    quint8 m_receive = HubProtocol::ReceiveVideo | HubProtocol::ReceiveAudio;
    QHash<quint32, quint8> m_subscriptions;
    bool m_joining = false;
    bool m_welcomed = false;
    bool m_everWelcomed = false;
    int m_attempts = 0;
};
