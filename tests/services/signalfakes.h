/*
 * Replaces the network client and the room behind a kernel, so that a single real service can be
 * tested alone. FakeKernel registers both fakes and the service, starts the kernel and lets the
 * test run code on its thread through call(). Requests of the service pile up in FakeClient, where
 * the test reads them and answers them by index; bus events go the other way through fire() and
 * fireBiz(). FakeRoomService holds the peers the service looks up. Test thread and kernel thread
 * both touch the fakes, so their data sits behind a mutex, while Collector brings signals back to
 * the test thread.
 */
#pragma once

// Stand-ins for the Client and the room service, so the signalling, media and
// chat services can be driven on a kernel thread of their own without a server.

#include "base/events.h"
#include "kernel/ckernel.h"
#include "kernel/iclient.h"
#include "services/iroomservice.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <tuple>

// Records the requests the services make; the test answers them later.
class FakeClient : public IClient
{
    Q_OBJECT

public:
    // One recorded request. The failure callback of get() and post() is not kept, so only the
    // success callback can be played back. The url stays empty for "signalling" and "setStream",
    // the body stays null for "get".
    struct Call
    {
        QString kind; // "get", "post", "signalling", "setStream"
        QString url;
        json body;
        RequestCallBack cb;
        // True when the request came in on the thread this object belongs to, so a test can tell
        // whether a service called from elsewhere.
        bool onOwnThread = false;
    };

    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    void get(const QString &url, RequestCallBack cb, RequestFailCallBack) override
    {
        record({QStringLiteral("get"), url, json(), cb, onOwnThread()});
    }
    void post(const QString &url, json data, RequestCallBack cb, RequestFailCallBack) override
    {
        record({QStringLiteral("post"), url, data, cb, onOwnThread()});
    }
    void upload(const QString &, const QString &, RequestCallBack) override {}
    void upload(const QString &, const QString &, json, RequestCallBack) override {}
    // The callback is dropped and no reply exists, so code that goes on to use the returned
    // pointer can't be driven with this fake.
    QNetworkReply *download(const QString &, DownloadCallBack) override { return nullptr; }
    void addHeader(const QString &, const QString &) override {}
    void delHeader(const QString &) override {}
    bool isConnected() override { return true; }
    bool checkToken() override { return true; }
    void reconnect() override {}
    uint32_t currentTimestamp() override { return 0; }
    void signalling(json body, RequestCallBack cb) override
    {
        record({QStringLiteral("signalling"), QString(), body, cb, onOwnThread()});
    }
    void setStream(json body, RequestCallBack cb) override
    {
        record({QStringLiteral("setStream"), QString(), body, cb, onOwnThread()});
    }
    void socketBizReq(json, RequestCallBack, RequestFailCallBack) override {}

    // Gives a copy made under the lock, so the test can walk it while the kernel thread goes on
    // recording.
    QList<Call> calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }
    int callCount() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls.size();
    }
    // Answers call `index` with `reply` on the kernel thread.
    void answer(int index, const json &reply)
    {
        // The callback is copied out and the lock released before the blocking call. The callback
        // may make another request, and record() would then wait for a mutex held by the thread
        // that waits for the callback.
        RequestCallBack cb;
        {
            QMutexLocker locker(&m_mutex);
            cb = m_calls.value(index).cb;
        }
        QMetaObject::invokeMethod(
            this,
            [cb, reply] {
                // Empty when the service passed no callback, or when index is out of range, since
                // value() then yields a default Call.
                if (cb) {
                    cb(reply);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    // Puts an event on the bus from the kernel thread, as the real Client does.
    template<typename Event>
    void fire(const json &data)
    {
        // The event lives on the lambda's stack, so its pointer is valid only during the emit. The
        // caller blocks until then and must not be on the kernel thread itself, where the wait
        // would never end.
        QMetaObject::invokeMethod(
            this,
            [this, data] {
                Event event(data);
                emit fireEvent(&event);
            },
            Qt::BlockingQueuedConnection);
    }
    void fireBiz(int type, intptr_t payload)
    {
        QMetaObject::invokeMethod(
            this,
            [this, type, payload] {
                BizEvent event(type, payload);
                emit fireEvent(&event);
            },
            Qt::BlockingQueuedConnection);
    }

private:
    bool onOwnThread() const { return QThread::currentThread() == thread(); }
    void record(const Call &call)
    {
        QMutexLocker locker(&m_mutex);
        m_calls << call;
    }

    // Mutable, so that the const readers can lock it too.
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// A room whose peers, own id and joined state the test sets.
class FakeRoomService : public IRoomService
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return true; }
    void reset() override {}

    // The setters change the data on the calling thread and emit no signal; a service sees the
    // change at its next lookup.
    void setJoined(bool joined)
    {
        QMutexLocker locker(&m_mutex);
        m_joined = joined;
    }
    void setCurrentId(uint32_t id)
    {
        QMutexLocker locker(&m_mutex);
        m_currentId = id;
    }
    void addPeer(uint32_t id, int role)
    {
        // Replaces a peer already stored under this id, so fields given earlier through setPeer()
        // fall back to their defaults.
        PeerInfo peer;
        peer.id = id;
        peer.role = role;
        QMutexLocker locker(&m_mutex);
        m_peers.insert(id, peer);
    }
    void setPeer(const PeerInfo &peer)
    {
        QMutexLocker locker(&m_mutex);
        m_peers.insert(peer.id, peer);
    }
    void removePeer(uint32_t id)
    {
        QMutexLocker locker(&m_mutex);
        m_peers.remove(id);
    }

    // Runs change on the stored peer in place, with the mutex held. The mutex is not recursive, so
    // change must not call a method of this room that locks it.
    void holdPeer(uint32_t id, const std::function<void(PeerInfo &)> &change) override
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_peers.find(id);
        if (it == m_peers.end()) {
            // Thrown as a QString, as in getPeer(), so a handler for std::exception does not catch
            // it.
            throw QStringLiteral("holdPeer: no such peer where id = %1").arg(id);
        }
        change(it.value());
    }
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
            throw QStringLiteral("getPeer: no such peer where id = %1").arg(id);
        }
        return m_peers.value(id);
    }
    PeerInfo getCurrentPeer() override
    {
        QMutexLocker locker(&m_mutex);
        // Unlike getPeer(), an unknown id does not throw here but gives a default PeerInfo.
        return m_peers.value(m_currentId);
    }
    uint32_t getCurrentId() override
    {
        QMutexLocker locker(&m_mutex);
        // The own id counts only once it has a peer: after setCurrentId(5) this is still 0 until
        // peer 5 is added.
        return m_peers.contains(m_currentId) ? m_currentId : 0;
    }
    void clear() override {}
    bool isJoin() override
    {
        QMutexLocker locker(&m_mutex);
        return m_joined;
    }
    Room getRoom() override { return Room(); }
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
    mutable QMutex m_mutex;
    QMap<uint32_t, PeerInfo> m_peers;
    uint32_t m_currentId = 0;
    bool m_joined = false;
};

// A kernel of its own with the two fakes and the service under test, running
// on its thread.
template<typename Interface, typename Service>
class FakeKernel
{
public:
    FakeKernel()
        : m_kernel(std::make_unique<CKernel>())
    {
        m_client = new FakeClient;
        m_room = new FakeRoomService;
        m_service = new Service;
        m_kernel->registerInterface<IClient>(m_client);
        m_kernel->registerInterface<IRoomService>(m_room);
        m_kernel->registerInterface<Interface>(m_service);
        m_kernel->start();
    }
    ~FakeKernel()
    {
        // quit() only asks the thread to end; wait() makes sure that it has before the kernel is
        // destroyed.
        m_kernel->quit();
        m_kernel->wait();
    }

    FakeClient *client() const { return m_client; }
    FakeRoomService *room() const { return m_room; }
    Service *service() const { return m_service; }

    // Runs fn on the kernel thread and waits for it.
    void call(const std::function<void()> &fn)
    {
        // The caller blocks until fn has run, so fn may capture its locals by reference. Called
        // from the kernel thread, this would deadlock.
        QMetaObject::invokeMethod(m_service, fn, Qt::BlockingQueuedConnection);
    }

private:
    std::unique_ptr<CKernel> m_kernel;
    FakeClient *m_client = nullptr;
    FakeRoomService *m_room = nullptr;
    Service *m_service = nullptr;
};

// Collects the arguments of a signal emitted on another thread, delivered into
// the test's thread by a queued connection.
template<typename... Args>
class Collector
{
public:
    template<typename Sender, typename Signal>
    Collector(Sender *sender, Signal signal)
    {
        // m_context belongs to the thread that builds the collector, so the lambda runs there and
        // m_calls needs no lock. Nothing arrives until that thread runs its event loop.
        QObject::connect(
            sender, signal, &m_context,
            [this](Args... args) { m_calls.append(std::make_tuple(args...)); },
            Qt::QueuedConnection);
    }

    int count() const { return m_calls.size(); }
    const std::tuple<Args...> &at(int i) const { return m_calls.at(i); }
    const QList<std::tuple<Args...>> &all() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    // Its destruction cuts the connection, so a late signal can't reach a collector that is gone.
    QObject m_context;
    QList<std::tuple<Args...>> m_calls;
};
