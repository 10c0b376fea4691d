/*
 * Keeps the state of both fakes behind mutexes, so that a test can write it while code on another
 * thread reads it. Getters return copies made under the lock, and a result stays unchanged when
 * the test moves on. Many of the remaining overrides do nothing or give a fixed answer, so calling
 * them leaves no trace.
 */
#pragma once

// Fakes that the render view tests register under the real service names on
// the process-wide kernel: a room service whose room, peers and own id the
// test sets, and a signalling service that records what it was asked to send.

#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

class RenderFakeRoom : public IRoomService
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
    // Adds a peer or replaces the one with the same id. The entry is built before the lock is
    // taken, which keeps the locked part to the insertion.
    void setPeer(uint32_t id, const QString &name, int role = PeerInfo::kRoleMember)
    {
        PeerInfo peer;
        peer.id = id;
        peer.displayname = name;
        peer.role = role;
        QMutexLocker locker(&m_mutex);
        m_peers.insert(id, peer);
    }
    void setRoom(const Room &room)
    {
        QMutexLocker locker(&m_mutex);
        m_room = room;
    }
    // Empties everything under one lock, so no reader sees the peers gone but the old room still
    // there. The interface's own clear() is empty and leaves this state alone.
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
        // An unknown id throws a QString, so callers must catch that type. A test that wants this
        // path simply leaves the peer out.
        if (!m_peers.contains(id)) {
            throw QStringLiteral("getPeer: no such peer where id = %1").arg(id);
        }
        return m_peers.value(id);
    }
    PeerInfo getCurrentPeer() override
    {
        QMutexLocker locker(&m_mutex);
        // Does not throw, unlike getPeer: if the current id has no peer, as after clearAll(), a
        // default PeerInfo comes back.
        return m_peers.value(m_currentId);
    }
    uint32_t getCurrentId() override
    {
        QMutexLocker locker(&m_mutex);
        return m_currentId;
    }
    void clear() override {}
    // Stays true whatever the test does, even after leave() or clearAll().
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
    QMutex m_mutex;
    QMap<uint32_t, PeerInfo> m_peers;
    Room m_room;
    uint32_t m_currentId = 0;
};

class RenderFakeSigling : public ISiglingService
{
    Q_OBJECT

public:
    // One recorded send. A to of 0 means the command was sent without a single addressee, and
    // scope holds the Room::Scope value as an int.
    struct Sent
    {
        QString cmd;
        json body;
        uint32_t to = 0;
        int scope = -1;
        bool onOwnThread = false;
    };

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    void sendSigling(const QString &cmd, const json &body, Room::Scope scope) override
    {
        // The thread is compared here, in the caller's context: true means the call ran on the
        // thread this object belongs to, false that it came directly from another one.
        record({cmd, body, 0, int(scope), QThread::currentThread() == thread()});
    }
    void sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                       Room::Scope scope) override
    {
        record({cmd, body, to, int(scope), QThread::currentThread() == thread()});
    }
    void knock() override {}

    QList<Sent> sent()
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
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

// Registers both fakes once per process and runs the kernel thread.
struct RenderFakes
{
    RenderFakeRoom *room = nullptr;
    RenderFakeSigling *sigling = nullptr;

    void install()
    {
        room = new RenderFakeRoom;
        sigling = new RenderFakeSigling;
        IKernel *kernel = getKernel();
        // Both fakes are registered under their interface types before start(), so the kernel
        // thread finds them from its first moment. uninstall() releases the kernel but leaves the
        // two pointers as they were.
        kernel->registerInterface<IRoomService>(room);
        kernel->registerInterface<ISiglingService>(sigling);
        kernel->start();
    }
    void uninstall() { releaseKernel(); }
};
