/*
 * Keeps one member connected to a shared local hub, and runs that hub itself when nobody answers.
 * join() leads to attempt(), where connectOrHost() yields a socket; the hello and the stored
 * subscriptions go out, and the link counts as connected only once handle() sees a welcome. After
 * a lost connection onDisconnected() clears the socket and the hub and starts the timer that leads
 * back to attempt(). A hosting link reaches its own hub through a socket too. m_joining says
 * whether the link should be in, m_welcomed whether it is.
 */
#include "hublink.h"

#include "channelhub.h"

#include "base/privatefolder.h"
#include "base/programend.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMutex>
#include <QTimer>

#include <utility>

#include <unistd.h>

using namespace HubProtocol;

namespace {
// Engines of this process decide one at a time; the lock file covers the others.
QMutex &hostDecisionMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

HubLink::HubLink(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_temporaryFolder(LocalSocketAddress::temporaryFolder())
    , m_fileName(fileName)
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &HubLink::attempt);
}

HubLink::~HubLink()
{
    if (m_joining) {
        leave();
    }
    dropSocket();
    stopHosting();
}

void HubLink::join(quint32 uid, quint8 state)
{
    m_uid = uid;
    m_state = state;
    m_joining = true;
    m_welcomed = false;
    // Cleared so that the first welcome of this join is reported with rejoined false.
    m_everWelcomed = false;
    m_attempts = 0;
    attempt();
}

void HubLink::leave()
{
    m_joining = false;
    m_retryTimer->stop();
    if (m_hub) {
        // Tell the others first, so that they see us go before the hub does.
        m_hub->closeAfterLeave(m_uid);
    } else if (m_socket && m_welcomed) {
        // The goodbye may sit behind frames; the hub answers it by closing, and
        // only then do we close, so that it never reads a reset instead.
        QLocalSocket *socket = m_socket;
        // Cut off first, or the disconnection awaited below would run onDisconnected(). The wait
        // blocks this thread for at most a second.
        socket->disconnect(this);
        socket->write(HubProtocol::leave());
        socket->flush();
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->waitForDisconnected(kLeaveWaitMs);
        }
    }
    dropSocket();
    stopHosting();
    m_welcomed = false;
}

bool HubLink::isConnected() const
{
    return m_welcomed;
}

bool HubLink::isHosting() const
{
    return m_hub != nullptr;
}

QString HubLink::folderName()
{
    return QStringLiteral("talmire-") + QString::number(::geteuid());
}

void HubLink::setState(quint8 state)
{
    m_state = state;
    if (m_welcomed) {
        // Qualified because the parameter hides the function of the same name.
        write(HubProtocol::state(m_uid, state));
    }
}

void HubLink::setSubscription(quint32 target, quint8 stream)
{
    m_subscriptions.insert(target, stream);
    if (m_welcomed) {
        write(subscribe(target, stream));
    }
}

void HubLink::setDefaultStream(quint8 stream)
{
    m_defaultStream = stream;
    if (m_welcomed) {
        write(subscribe(kDefaultTarget, stream));
    }
}

void HubLink::setReceive(quint8 flags)
{
    m_receive = flags;
    if (m_welcomed) {
        write(HubProtocol::receive(flags));
    }
}

void HubLink::sendLevel(quint8 levelValue, qint64 stamp)
{
    if (m_welcomed) {
        write(level(m_uid, levelValue, stamp));
    }
}

bool HubLink::sendFrame(const QByteArray &message)
{
    // Byte 4, right after the length prefix, is the message type. A shared frame carries only a
    // reference to its picture, so its backlog limit is far smaller: 16 KiB against 8 MiB for
    // inline frames. The backlog is measured before the message is added, so one frame may take it
    // past the limit.
    const bool shared = message.size() > 4 && quint8(message.at(4)) == quint8(Type::SharedFrame);
    if (!m_welcomed
        || m_socket->bytesToWrite()
               > (shared ? kMaxSharedFrameBacklogBytes : kMaxFrameBacklogBytes)) {
        return false;
    }
    m_socket->write(message);
    return true;
}

void HubLink::attempt()
{
    // If a slot of reconnecting() calls leave(), onDisconnected() still starts the timer
    // afterwards, and that timeout ends here.
    if (!m_joining) {
        return;
    }
    QString why;
    switch (connectOrHost(&why)) {
    case Outcome::Joined:
        m_attempts = 0;
        write(hello(m_uid, m_state, m_defaultStream, m_receive));
        for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
            write(subscribe(it.key(), it.value()));
        }
        return;
    case Outcome::Impossible:
        // Trying again would only fail the same way.
        m_joining = false;
        emit unusable(why);
        return;
    case Outcome::Retry:
        break;
    }
    // A connection resets the count, so only retries in a row add up. After join() the first try
    // comes at once, and the 49 pauses of 100 ms before the last one make 4.9 s, besides the time
    // spent waiting inside the tries.
    if (++m_attempts >= kMaxAttempts) {
        m_joining = false;
        emit failed();
        return;
    }
    scheduleAttempt();
}

void HubLink::scheduleAttempt()
{
    m_retryTimer->start(kRetryDelayMs);
}

// Blocks the thread while it waits: up to 2 s for the lock file and 1 s for each connection. Both
// locks are held until the return, so nobody else can decide between finding no hub and listening
// as one. Joined means that a socket is open, not that the hub has welcomed us.
HubLink::Outcome HubLink::connectOrHost(QString *why)
{
    // Checked before every use: what another user made there is not ours.
    const QString folder = PrivateFolder::make(m_temporaryFolder, folderName(), why);
    if (folder.isEmpty()) {
        return Outcome::Impossible;
    }
    if (!m_address.isValid()) {
        m_address = LocalSocketAddress(folder + QLatin1Char('/') + m_fileName);
        if (!m_address.isValid()) {
            *why = m_address.errorString();
            return Outcome::Impossible;
        }
    }
    // Declared before the file lock and so released after it: the next engine of this process does
    // not run into a lock file that this one still holds.
    QMutexLocker processLock(&hostDecisionMutex());
    const QString lockPath = m_address.path() + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (!lock.tryLock(kLockWaitMs)) {
        // Somebody else holds the lock, which passes. Other errors, such as a folder that cannot
        // be written, do not.
        if (lock.error() == QLockFile::LockFailedError) {
            return Outcome::Retry;
        }
        *why = m_address.explain(lockPath + QStringLiteral(": the lock file cannot be made"));
        return Outcome::Impossible;
    }

    auto adopt = [this](QLocalSocket *socket) {
        m_socket = socket;
        // A new reader, since the old one may hold half a message of the previous connection or
        // have failed for good.
        m_reader = MessageReader();
        connect(socket, &QLocalSocket::readyRead, this, &HubLink::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &HubLink::onDisconnected);
    };

    auto *socket = new QLocalSocket(this);
    socket->connectToServer(m_address.name());
    if (socket->waitForConnected(kConnectWaitMs)) {
        // Nothing is written before this: another user's socket hears nothing.
        QString whose;
        if (!LocalSocketAddress::peerIsThisUser(socket->socketDescriptor(), &whose)) {
            socket->abort();
            delete socket;
            *why = m_address.path() + QStringLiteral(": ") + whose;
            return Outcome::Impossible;
        }
        adopt(socket);
        return Outcome::Joined;
    }
    const QLocalSocket::LocalSocketError error = socket->error();
    delete socket;
    // Only these two errors show that nobody listens. After a timeout a slow hub may still be
    // alive, and removing its socket file would split the members over two hubs.
    if (error != QLocalSocket::ServerNotFoundError
        && error != QLocalSocket::ConnectionRefusedError) {
        return Outcome::Retry;
    }

    // Nobody hosts: a socket file left behind by a host that died goes first.
    QLocalServer::removeServer(m_address.name());
    // Under the lock nobody else binds here, and an owner-only server moves
    // its socket into place over any file: a failure is the folder's or the
    // system's, and stays.
    auto *hub = new ChannelHub(this);
    QString listenError;
    if (!hub->listen(m_address, &listenError)) {
        *why = m_address.explain(m_address.path() + QStringLiteral(": ") + listenError);
        delete hub;
        return Outcome::Impossible;
    }
    socket = new QLocalSocket(this);
    socket->connectToServer(m_address.name());
    if (!socket->waitForConnected(kConnectWaitMs)) {
        delete socket;
        delete hub;
        return Outcome::Retry;
    }
    m_hub = hub;
    // Should the program end before the hub closes, its socket file goes all
    // the same: nobody would take a stale one for a hub that answers.
    m_hubFileEnd = ProgramEnd::addFileRemoval(m_address.path());
    adopt(socket);
    return Outcome::Joined;
}

void HubLink::onReadyRead()
{
    QByteArray payload;
    // handle() can drop the socket, on a replacement or a malformed welcome, so it is checked
    // again before each read.
    while (m_socket) {
        if (!m_reader.next(m_socket, &payload)) {
            if (m_reader.failed()) {
                onDisconnected();
            }
            return;
        }
        handle(payload);
    }
}

void HubLink::onDisconnected()
{
    dropSocket();
    const bool wasWelcomed = m_welcomed;
    m_welcomed = false;
    if (!m_joining) {
        return;
    }
    // Our own hub cannot leave us while we are in; if it did, start over.
    stopHosting();
    // Signalled only after a welcome, so further failures before the next one stay quiet.
    if (wasWelcomed) {
        emit reconnecting();
    }
    scheduleAttempt();
}

// Fields are read into locals one by one because the order in which function arguments are
// evaluated is not fixed. News of members counts only after the welcome, and is ignored when its
// payload is too short; a malformed welcome drops the connection instead. Frames are passed on
// unparsed.
void HubLink::handle(const QByteArray &payload)
{
    Reader r(payload);
    switch (r.type()) {
    case Type::Welcome: {
        QVector<HubProtocol::Member> others;
        if (!parseWelcome(payload, &others)) {
            onDisconnected();
            return;
        }
        m_welcomed = true;
        const bool rejoined = m_everWelcomed;
        m_everWelcomed = true;
        emit welcomed(others, rejoined);
        break;
    }
    case Type::Joined: {
        HubProtocol::Member member;
        member.uid = r.u32();
        member.state = r.u8();
        if (r.ok() && m_welcomed) {
            emit memberJoined(member);
        }
        break;
    }
    case Type::Left: {
        const quint32 uid = r.u32();
        const quint8 reason = r.u8();
        if (r.ok() && m_welcomed) {
            emit memberLeft(uid, reason);
        }
        break;
    }
    case Type::State: {
        const quint32 uid = r.u32();
        const quint8 state = r.u8();
        if (r.ok() && m_welcomed) {
            emit memberState(uid, state);
        }
        break;
    }
    case Type::Level: {
        const quint32 uid = r.u32();
        const quint8 value = r.u8();
        const qint64 stamp = r.i64();
        if (r.ok() && m_welcomed) {
            emit memberLevel(uid, value, stamp);
        }
        break;
    }
    case Type::Frame:
    case Type::SharedFrame:
        if (m_welcomed) {
            emit frameReceived(payload);
        }
        break;
    case Type::Demand: {
        const bool high = r.u8() != 0;
        const bool low = r.u8() != 0;
        if (r.ok()) {
            emit demandChanged(high, low);
        }
        break;
    }
    case Type::Replaced:
        // Rejoining would contest the uid with its newer holder, so the link stays out until
        // join() is called again.
        m_joining = false;
        m_welcomed = false;
        dropSocket();
        stopHosting();
        emit replaced();
        break;
    default:
        break;
    }
}

void HubLink::write(const QByteArray &message)
{
    if (m_socket) {
        m_socket->write(message);
    }
}

void HubLink::dropSocket()
{
    if (!m_socket) {
        return;
    }
    QLocalSocket *socket = m_socket;
    // The pointer is cleared and the signals are cut before abort(), which would otherwise run
    // onDisconnected() from in here. Deletion waits for the event loop because one of the socket's
    // own signals may be on the call stack.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HubLink::stopHosting()
{
    // The handle is zeroed as it is given up, so a later call cannot pass an old one.
    ProgramEnd::remove(std::exchange(m_hubFileEnd, 0));
    if (m_hub) {
        m_hub->close();
        delete m_hub;
        m_hub = nullptr;
    }
}
