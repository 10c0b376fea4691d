/*
 * Accepts local connections, turns them into members and passes messages between them.
 * onReadyRead() cuts the incoming bytes into messages and handle() acts on them; a connection
 * takes part only once handleHello() has accepted its Hello. Changes to the greeted members, their
 * states, subscriptions or receive flags lead to recomputeDemands(), which tells the publishers
 * which streams somebody wants. Outside close(), members go through dropMember(), which destroys
 * the Member, so code that may have caused a drop must look the member up again or return.
 */
#include "channelhub.h"

#include <QDateTime>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

using namespace HubProtocol;

ChannelHub::ChannelHub(QObject *parent)
    : QObject(parent)
{
    m_helloTimer = new QTimer(this);
    // Checking at half the limit, every 2500 ms, ends a silent connection between 5 and about 7.5
    // seconds after it was made.
    m_helloTimer->setInterval(kHelloTimeoutMs / 2);
    connect(m_helloTimer, &QTimer::timeout, this, &ChannelHub::expireSilentSockets);
}

ChannelHub::~ChannelHub()
{
    close();
}

bool ChannelHub::listen(const LocalSocketAddress &address, QString *error)
{
    // Listening again starts from nothing: earlier members and the earlier server go first, even
    // if the new address then fails.
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxMembers);
    if (!m_server->listen(address.name())) {
        // The reason has to be read before the server is deleted.
        if (error) {
            *error = m_server->errorString();
        }
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_address = address;
    connect(m_server, &QLocalServer::newConnection, this, &ChannelHub::onNewConnection);
    m_helloTimer->start();
    return true;
}

void ChannelHub::close()
{
    m_helloTimer->stop();
    // The list is emptied before the sockets are aborted, and their signals are cut, so nothing
    // set off by abort() can find or drop a member during the loop. deleteLater() is used because
    // close() may run while a socket is still delivering a signal.
    auto members = std::move(m_members);
    m_members.clear();
    for (auto &member : members) {
        member->socket->disconnect(this);
        member->socket->abort();
        member->socket->deleteLater();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // Only now: the server removed its socket file through the address.
    m_address = LocalSocketAddress();
}

void ChannelHub::closeAfterLeave(quint32 hostUid)
{
    // Waiting for the writes runs the event loop of the sockets, which may drop
    // members meanwhile: work on a snapshot.
    QVector<QPointer<QLocalSocket>> sockets;
    for (const auto &member : m_members) {
        if (member->greeted && member->uid != hostUid) {
            sockets.append(member->socket);
        }
    }
    // Reason 0 is what a member's own Leave message gives too; the other drops send 1.
    const QByteArray message = left(hostUid, 0);
    for (const QPointer<QLocalSocket> &socket : qAsConst(sockets)) {
        // The QPointer shows a socket already deleted; find() shows one that was dropped but still
        // waits for its deletion.
        if (socket && find(socket)) {
            socket->write(message);
            socket->flush();
        }
    }
    for (const QPointer<QLocalSocket> &socket : qAsConst(sockets)) {
        if (socket && find(socket) && socket->bytesToWrite() > 0) {
            // The limit holds for each socket, so three members that do not read can hold up the
            // caller for about 600 ms.
            socket->waitForBytesWritten(kCloseFlushMs);
        }
    }
    // Closing over unread bytes would reset the members' ends before they read
    // the goodbye.
    for (const QPointer<QLocalSocket> &socket : qAsConst(sockets)) {
        if (socket) {
            // A wait of 0 takes in what has already arrived without blocking.
            socket->waitForReadyRead(0);
            socket->readAll();
        }
    }
    close();
}

int ChannelHub::memberCount() const
{
    int n = 0;
    for (const auto &member : m_members) {
        n += member->greeted ? 1 : 0;
    }
    return n;
}

void ChannelHub::onNewConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Connections that have not said hello count towards the limit as well.
        if (int(m_members.size()) >= kMaxMembers
            || !LocalSocketAddress::peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The hub owns its sockets, so that closing the server leaves them to close().
        socket->setParent(this);
        auto member = std::make_unique<Member>();
        member->socket = socket;
        member->connectedAtMs = QDateTime::currentMSecsSinceEpoch();
        m_members.push_back(std::move(member));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { onDisconnected(socket); });
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void ChannelHub::onReadyRead(QLocalSocket *socket)
{
    QByteArray payload;
    for (;;) {
        // Looked up again on each turn, because handling the previous message may have destroyed
        // the Member.
        Member *member = find(socket);
        if (!member) {
            return;
        }
        // False means either that the next message is not complete yet, and the rest will bring
        // another readyRead, or that the reader has failed, which ends the connection.
        if (!member->reader.next(socket, &payload)) {
            if (member->reader.failed()) {
                dropMember(socket, 1);
            }
            return;
        }
        handle(*member, payload);
    }
}

void ChannelHub::onDisconnected(QLocalSocket *socket)
{
    dropMember(socket, 1);
}

void ChannelHub::handle(Member &member, const QByteArray &payload)
{
    Reader r(payload);
    const Type type = r.type();
    // The first message must be a Hello. Both branches may destroy member, so nothing touches it
    // afterwards.
    if (!member.greeted) {
        if (type == Type::Hello) {
            handleHello(member, payload);
        } else {
            dropMember(member.socket, 1);
        }
        return;
    }
    switch (type) {
    case Type::State: {
        r.u32(); // the uid is the member's own, whatever it wrote
        const quint8 state = r.u8();
        // A message cut short is ignored, and the connection stays.
        if (!r.ok()) {
            break;
        }
        member.state = state;
        broadcast(HubProtocol::state(member.uid, state), &member);
        // The state carries the DualStream flag, which decides in wantedStream() whether low can
        // be had from this member.
        recomputeDemands();
        break;
    }
    case Type::Subscribe: {
        const quint32 target = r.u32();
        const quint8 stream = r.u8();
        if (!r.ok() || stream > StreamNone) {
            break;
        }
        if (target == kDefaultTarget) {
            // The default applies to publishers for which this member has no entry of its own.
            member.defaultStream = stream;
        } else if (member.subscriptions.size() < 4096 || member.subscriptions.contains(target)) {
            member.subscriptions.insert(target, stream);
        }
        recomputeDemands();
        break;
    }
    case Type::Receive: {
        const quint8 flags = r.u8();
        if (r.ok()) {
            member.receive = flags;
            recomputeDemands();
        }
        break;
    }
    case Type::Level: {
        r.u32();
        const quint8 level = r.u8();
        const qint64 stamp = r.i64();
        if (!r.ok()) {
            break;
        }
        const QByteArray message = HubProtocol::level(member.uid, level, stamp);
        for (const auto &other : m_members) {
            // Levels go just to the members that receive audio, and unlike frames they are not
            // held back by a backlog.
            if (other.get() != &member && other->greeted && (other->receive & ReceiveAudio)) {
                other->socket->write(message);
            }
        }
        break;
    }
    case Type::Frame:
    case Type::SharedFrame:
        relayFrame(member, payload);
        break;
    case Type::Leave:
        // The reference is dead after this call.
        dropMember(member.socket, 0);
        break;
    // Other types are ignored, among them a second Hello, so a member cannot change its uid.
    default:
        break;
    }
}

void ChannelHub::handleHello(Member &member, const QByteArray &payload)
{
    quint32 uid = 0;
    quint8 state = 0;
    quint8 defaultStream = StreamLow;
    quint8 receive = 0;
    if (!parseHello(payload, &uid, &state, &defaultStream, &receive)) {
        dropMember(member.socket, 1);
        return;
    }
    // The newer join of a uid wins; the older one is told and does not return.
    if (Member *old = findUid(uid)) {
        // Dropping the older member erases its entry from the vector, but Members live on the
        // heap, so the reference to the new one stays valid. The others get the old member's left
        // message before the new joined, and the new member gets neither, as it is not greeted
        // yet.
        QLocalSocket *oldSocket = old->socket;
        oldSocket->write(replaced());
        oldSocket->flush();
        dropMember(oldSocket, 1);
    }
    QVector<HubProtocol::Member> others;
    for (const auto &other : m_members) {
        if (other->greeted) {
            others.append({other->uid, other->state});
        }
    }
    // Set after the list was gathered, so the welcome does not name the member itself, and before
    // recomputeDemands(), which skips members that are not greeted.
    member.greeted = true;
    member.uid = uid;
    member.state = state;
    member.defaultStream = defaultStream;
    member.receive = receive;
    // Written before the demand, so the welcome is the first message a new member gets.
    member.socket->write(welcome(others));
    broadcast(joined({uid, state}), &member);
    recomputeDemands();
}

quint8 ChannelHub::wantedStream(const Member &receiver, const Member &publisher) const
{
    if (!(receiver.receive & ReceiveVideo)) {
        return StreamNone;
    }
    // With a default of low and an entry of high for uid 7, the receiver gets high from 7 and low
    // from the others.
    const quint8 want = receiver.subscriptions.value(publisher.uid, receiver.defaultStream);
    // A publisher without a second stream has only high to offer, so a wish for low becomes high.
    if (want == StreamLow && !(publisher.state & DualStream)) {
        return StreamHigh;
    }
    return want;
}

void ChannelHub::relayFrame(const Member &from, const QByteArray &payload)
{
    quint32 uid = 0;
    quint8 stream = 0;
    // A frame is relayed only under the sender's own uid.
    if (!frameHeader(payload, &uid, &stream) || uid != from.uid) {
        return;
    }
    const qint64 backlog = Reader(payload).type() == Type::SharedFrame
                               ? kMaxSharedFrameBacklogBytes
                               : kMaxFrameBacklogBytes;
    QByteArray message;
    for (const auto &other : m_members) {
        if (other.get() == &from || !other->greeted || wantedStream(*other, from) != stream) {
            continue;
        }
        // This receiver misses just this frame; the others still get it.
        if (other->socket->bytesToWrite() > backlog) {
            continue;
        }
        // Built when the first receiver needs it and then reused, so an unwanted frame is not
        // copied. The length goes first in little-endian order: a payload of 300 bytes starts with
        // 2C 01 00 00 and makes a message of 304 bytes.
        if (message.isNull()) {
            message.reserve(4 + payload.size());
            char length[4];
            qToLittleEndian(quint32(payload.size()), length);
            message.append(length, 4);
            message.append(payload);
        }
        other->socket->write(message);
    }
}

// Does nothing for a socket that is no longer a member, so a repeated drop sends no second left
// message.
void ChannelHub::dropMember(QLocalSocket *socket, quint8 reason)
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if ((*it)->socket != socket) {
            continue;
        }
        // Moved out before the erase, because the uid is still needed for the message, while
        // broadcast() and recomputeDemands() must no longer see the member.
        std::unique_ptr<Member> member = std::move(*it);
        m_members.erase(it);
        // Cut first, so that disconnecting does not lead back here through onDisconnected().
        socket->disconnect(this);
        socket->disconnectFromServer();
        socket->deleteLater();
        if (member->greeted) {
            broadcast(left(member->uid, reason), nullptr);
            recomputeDemands();
        }
        return;
    }
}

void ChannelHub::broadcast(const QByteArray &message, const Member *except)
{
    for (const auto &member : m_members) {
        if (member.get() != except && member->greeted) {
            member->socket->write(message);
        }
    }
}

void ChannelHub::recomputeDemands()
{
    for (const auto &publisher : m_members) {
        if (!publisher->greeted) {
            continue;
        }
        bool high = false;
        bool low = false;
        // Each publisher is checked against all other greeted members. If its one receiver wants
        // low and it has no DualStream, it is told high only; once its state gains DualStream, the
        // same wish gives low only.
        for (const auto &receiver : m_members) {
            if (receiver.get() == publisher.get() || !receiver->greeted) {
                continue;
            }
            const quint8 want = wantedStream(*receiver, *publisher);
            high = high || want == StreamHigh;
            low = low || want == StreamLow;
        }
        // Sent only on a change, but once in any case, so that a publisher nobody watches also
        // learns that neither stream is wanted.
        if (!publisher->demandSent || high != publisher->demandHigh
            || low != publisher->demandLow) {
            publisher->demandSent = true;
            publisher->demandHigh = high;
            publisher->demandLow = low;
            publisher->socket->write(demand(high, low));
        }
    }
}

void ChannelHub::expireSilentSockets()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Gathered first, because dropMember() erases from the vector and would break a loop over it.
    QVector<QLocalSocket *> silent;
    for (const auto &member : m_members) {
        if (!member->greeted && now - member->connectedAtMs > kHelloTimeoutMs) {
            silent.append(member->socket);
        }
    }
    for (QLocalSocket *socket : silent) {
        dropMember(socket, 1);
    }
}

ChannelHub::Member *ChannelHub::find(QLocalSocket *socket)
{
    // The pointer is good until the member is dropped or the hub closes.
    for (const auto &member : m_members) {
        if (member->socket == socket) {
            return member.get();
        }
    }
    return nullptr;
}

ChannelHub::Member *ChannelHub::findUid(quint32 uid)
{
    for (const auto &member : m_members) {
        // Connections without a hello still hold uid 0, so without this check a search for 0 would
        // match them.
        if (member->greeted && member->uid == uid) {
            return member.get();
        }
    }
    return nullptr;
}
