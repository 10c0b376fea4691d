/*
 * Answers the layout engine's service calls from plain in-memory state instead of a live room. A
 * test fills the room fake through its setters and the code under test reads it back through the
 * service interface; whatever that code sends lands in the signalling fake's list, where the test
 * looks it up by command. Each fake guards its state with one mutex and hands out copies, so a
 * reader on another thread never sees a half-made change. State stays until it is cleared, so
 * cases that share the fakes have to clear both.
 */
#pragma once

// Minimal room and signalling services for the layout engine's widget
// tests, registered under the real names on the process-wide kernel: the
// test sets the own id, the peers (role, application data) and the room;
// the signalling fake records what it was asked to send.

#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

class LayoutFakeRoom : public IRoomService
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    void setCurrentId(uint32_t id)
    {
        QMutexLocker locker(&m_mutex);
        m_currentId = id;
    }
    // Replaces the whole entry of an id that is already present: a second call that leaves out
    // role or appdata sets them back to kRoleMember and an empty string.
    void setPeer(uint32_t id, int role = PeerInfo::kRoleMember, const QString &appdata = {})
    {
        PeerInfo peer;
        peer.id = id;
        peer.role = role;
        peer.appdata = appdata;
        QMutexLocker locker(&m_mutex);
        m_peers.insert(id, peer);
    }
    void setRoom(const Room &room)
    {
        QMutexLocker locker(&m_mutex);
        m_room = room;
    }
    // One lock covers all three fields, so a reader sees either the old room or the emptied one,
    // not a mix.
    void clearAll()
    {
        QMutexLocker locker(&m_mutex);
        m_peers.clear();
        m_room = Room();
        m_currentId = 0;
    }

    void holdPeer(uint32_t, const std::function<void(PeerInfo &)> &) override {}
    void setCloseMicrophone(bool) override {}
    void setCloseCamera(bool) override {}
    void setRoomPass(const QString &) override {}
    void setRecord(bool) override {}
    QMap<uint32_t, PeerInfo> getPeers() override
    {
        QMutexLocker locker(&m_mutex);
        return m_peers;
    }
    PeerInfo getPeer(uint32_t id) override
    {
        QMutexLocker locker(&m_mutex);
        if (!m_peers.contains(id)) {
            // The exception is a QString, not a std::exception, so a handler has to catch that
            // type. Unwinding destroys the locker and releases the mutex.
            throw QStringLiteral("getPeer: no such peer where id = %1").arg(id);
        }
        return m_peers.value(id);
    }
    PeerInfo getCurrentPeer() override
    {
        QMutexLocker locker(&m_mutex);
        // Unlike getPeer() this does not throw: an own id that is unset or has no entry gives a
        // default PeerInfo.
        return m_peers.value(m_currentId);
    }
    uint32_t getCurrentId() override
    {
        QMutexLocker locker(&m_mutex);
        return m_currentId;
    }
    void clear() override {}
    bool isJoin() override { return true; }
    Room getRoom() override
    {
        QMutexLocker locker(&m_mutex);
        return m_room;
    }
    void updateRoom() override {}
    void join(const QString &, const QString &, const QString &, const TmRunTimeEnv &) override {}
    void joinViaPassword(const QString &, const QString &, const QString &) override {}
    void leave() override {}
    void changeDisplayName(const QString &) override {}
    void setCamera(bool) override {}
    void setAudio(bool) override {}
    bool hasPeer(uint32_t id) override
    {
        QMutexLocker locker(&m_mutex);
        return m_peers.contains(id);
    }
    void updateBackground() override {}
    void downloadBgEndRet(const QString &) override {}

private:
    // Not recursive. A method that holds it must not call another locking method of this class, or
    // it would deadlock.
    QMutex m_mutex;
    QMap<uint32_t, PeerInfo> m_peers;
    Room m_room;
    uint32_t m_currentId = 0;
};

class LayoutFakeSigling : public ISiglingService
{
    Q_OBJECT

public:
    struct Sent
    {
        QString cmd;
        json body;
        uint32_t to = 0; // 0: the whole room
        int scope = -1;
        bool onOwnThread = false;
    };

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    void sendSigling(const QString &cmd, const json &body, Room::Scope scope) override
    {
        // The thread is compared here, in the sender's call, so onOwnThread is false when a worker
        // thread calls in directly.
        record({cmd, body, 0, int(scope), QThread::currentThread() == thread()});
    }
    void sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                       Room::Scope scope) override
    {
        record({cmd, body, to, int(scope), QThread::currentThread() == thread()});
    }
    void knock() override {}

    // Exact match on the command, in sending order. The result is a copy, so later sends do not
    // change it.
    QList<Sent> sent(const QString &cmd)
    {
        QMutexLocker locker(&m_mutex);
        QList<Sent> result;
        for (const Sent &s : m_sent) {
            if (s.cmd == cmd) {
                result.append(s);
            }
        }
        return result;
    }
    void clearSent()
    {
        QMutexLocker locker(&m_mutex);
        m_sent.clear();
    }

private:
    void record(const Sent &sent)
    {
        QMutexLocker locker(&m_mutex);
        m_sent.append(sent);
    }

    QMutex m_mutex;
    QList<Sent> m_sent;
};
