// Server pushes per second through Client to a service's onEvent, against a
// raw QWebSocket's receive loop on the same loopback and server. Both are fed
// the same pre-built message text, so the server only writes frames and is
// not what limits either side. The ratio is taken from the mean time per
// batch over the repetitions' own rows.
#include "benchratio.h"
#include "base/events.h"
#include "devserver/devserver.h"
#include "kernel/ckernel.h"
#include "kernel/client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

// One benchmark iteration is one batch, so a mean time per iteration is the time for 2000 pushes.
constexpr int kBatch = 2000;
// Counts the polls of waitFor(), each followed by a sleep of 1 ms, so each wait in setUp() has a
// bound of its own of at least ten seconds.
constexpr int kConnectWaitMs = 10000;

// Counts the pushes that reach the bus.
class PushCounter : public IInterface
{
public:
    static const char *name() { return "BenchPushCounter"; }
    void init() override {}
    void uninit() override {}
    void reset() override {}
    bool onEvent(QEvent *event) override
    {
        // Relaxed order is enough: the benchmark thread only compares the number and reads no
        // other data on the strength of it.
        if (event->type() == SysPushEvent::eventType()) {
            count.fetch_add(1, std::memory_order_relaxed);
        }
        return true;
    }
    std::atomic<int64_t> count{0};
};

json samplePush()
{
    return json{{"type", "PEER_UPDATE"},
                {"peer",
                 {{"id", 100234},
                  {"displayname", "Ann Example"},
                  {"role", 1},
                  {"audio", 1},
                  {"video", 1},
                  {"hand", 0},
                  {"streams", json::array({{{"streamid", "s-100234-1"}, {"type", 1}}})}}}};
}

// Sleeps between polls without running the caller's event loop, so the condition has to come true
// through work on other threads. Time spent inside the condition comes on top of the bound.
bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < kConnectWaitMs; ++i) {
        if (condition()) {
            return true;
        }
        QThread::msleep(1);
    }
    return false;
}

// Holds both receivers and their server for the whole run. tearDown() has to follow setUp() even
// when that failed half-way, because Qt aborts the program when a QThread is destroyed while it
// still runs.
class Environment
{
public:
    bool setUp()
    {
        // The server on its own thread.
        m_serverThread.start();
        m_server = new DevServer();
        // Moved before start(), so that what start() creates belongs to the server's thread.
        m_server->moveToThread(&m_serverThread);
        bool started = false;
        // The blocking call keeps `started` alive on this stack until the server's thread has
        // written it.
        QMetaObject::invokeMethod(
            m_server, [&] { started = m_server->start(); }, Qt::BlockingQueuedConnection);
        if (!started) {
            return false;
        }

        // A client kernel on its thread.
        ClientSettings settings = ClientSettings::defaults();
        settings.apiBase = m_server->apiBase();
        settings.wsBase = m_server->wsBase();
        m_client = new Client();
        m_client->setSettings(settings);
        m_counter = new PushCounter();
        m_kernel.registerInterface<IClient>(m_client);
        m_kernel.registerInterface<PushCounter>(m_counter);
        m_kernel.start();
        if (!waitFor([this] { return m_client->isTokenReady(); })) {
            return false;
        }
        // Queued, so that it runs on the client's own thread, and only once the token is there.
        QMetaObject::invokeMethod(m_client, "reconnect", Qt::QueuedConnection);
        if (!waitFor([this] { return m_client->isConnected(); })) {
            return false;
        }
        // The raw socket is not open yet, so the newest connection is the client's. Connecting the
        // two one after the other is what tells their ids apart.
        m_clientConnection = serverCall<quint64>([this] { return m_server->connections().last(); });

        // A raw socket on a thread of its own, to the same server.
        m_rawThread.start();
        m_raw = new QWebSocket();
        m_raw->moveToThread(&m_rawThread);
        const QString token = serverCall<QString>([this] { return m_server->issueToken(); });
        // Connected before open(), so that the first message is counted too.
        QObject::connect(m_raw, &QWebSocket::textMessageReceived, m_raw, [this](const QString &) {
            m_rawCount.fetch_add(1, std::memory_order_relaxed);
        });
        // A socket may only be used on the thread it lives on, hence the detour for open().
        QMetaObject::invokeMethod(m_raw, [this, token] {
            m_raw->open(QUrl(m_server->wsBase() + QStringLiteral("?token=") + token));
        });
        if (!waitFor([this] {
                return serverCall<int>([this] { return int(m_server->connections().size()); }) == 2;
            })) {
            return false;
        }
        m_rawConnection = serverCall<quint64>([this] { return m_server->connections().last(); });
        // Were this message still on its way, it would count towards the first batch, which would
        // then end after 1999 of its 2000 pushes.
        return waitFor([this] { return m_rawCount.load() >= 1; }); // its connection notice
    }

    // Copes with a setUp() that stopped early: pointers not yet set are skipped. Each object is
    // deleted on its own thread while that thread's event loop still runs; after quit() the
    // blocking call would never return.
    void tearDown()
    {
        if (m_raw) {
            QMetaObject::invokeMethod(
                m_raw, [this] { delete m_raw; }, Qt::BlockingQueuedConnection);
        }
        m_rawThread.quit();
        m_rawThread.wait();
        m_kernel.quit();
        m_kernel.wait();
        if (m_server) {
            QMetaObject::invokeMethod(
                m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        }
        m_serverThread.quit();
        m_serverThread.wait();
    }

    // Runs fn on the server's thread and hands back its result, which needs an R that can be
    // default-constructed. Calling it from the server's thread itself would deadlock.
    template<typename R>
    R serverCall(const std::function<R()> &fn)
    {
        R result{};
        QMetaObject::invokeMethod(
            m_server, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // Returns at once; the server's thread writes the n messages while the caller already waits
    // for them. The arguments are captured by value because the lambda outlives this call.
    void push(quint64 connection, int n)
    {
        QMetaObject::invokeMethod(m_server, [this, connection, n] {
            for (int i = 0; i < n; ++i) {
                m_server->sendRaw(connection, m_message);
            }
        });
    }

    int64_t clientCount() const { return m_counter->count.load(std::memory_order_relaxed); }
    int64_t rawCount() const { return m_rawCount.load(std::memory_order_relaxed); }
    quint64 clientConnection() const { return m_clientConnection; }
    quint64 rawConnection() const { return m_rawConnection; }

private:
    QThread m_serverThread;
    QThread m_rawThread;
    DevServer *m_server = nullptr;
    CKernel m_kernel;
    Client *m_client = nullptr;
    PushCounter *m_counter = nullptr;
    QWebSocket *m_raw = nullptr;
    std::atomic<int64_t> m_rawCount{0};
    quint64 m_clientConnection = 0;
    quint64 m_rawConnection = 0;
    // Built once: the server only sends it.
    const QString m_message = DevServer::envelope(QStringLiteral("notice"), samplePush());
};

// Benchmark functions take nothing but their state, so main() hands them the environment here.
Environment *g_env = nullptr;

void BM_PushThroughClient(benchmark::State &state)
{
    for (auto _ : state) {
        // Read before the push: messages arriving in between would otherwise raise the target
        // beyond what is sent, and the loop below would not end. With 6000 counted so far, the
        // batch is over at 8000.
        const int64_t target = g_env->clientCount() + kBatch;
        g_env->push(g_env->clientConnection(), kBatch);
        while (g_env->clientCount() < target) {
            // Yields instead of sleeping, so that no sleep interval is added to the end of a
            // batch.
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same steps as for the client, so that the two times differ by the receiving side.
void BM_RawWebSocket(benchmark::State &state)
{
    for (auto _ : state) {
        const int64_t target = g_env->rawCount() + kBatch;
        g_env->push(g_env->rawConnection(), kBatch);
        while (g_env->rawCount() < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Wall time, because the work is done on other threads; this thread's CPU time would mostly show
// its waiting loop.
BENCHMARK(BM_RawWebSocket)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PushThroughClient)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Its event loop is never run from here: setUp() and the benchmarks block this thread while
    // the others work.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    Environment env;
    if (!env.setUp()) {
        std::fprintf(stderr, "bench_transport: cannot set up the server and client\n");
        env.tearDown();
        return 1;
    }
    g_env = &env;
    MeanTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rawNs = reporter.meanNs("BM_RawWebSocket");
    const double clientNs = reporter.meanNs("BM_PushThroughClient");
    // A mean is 0 when its benchmark did not run, for example when filtered out; there is no ratio
    // then.
    if (rawNs > 0 && clientNs > 0) {
        // A mean of 40 ms is 4e7 ns, so 2000 / 0.04 s = 50000 per second. With 50 ms for the
        // client, 40000 per second, the ratio is 0.80.
        const double raw = kBatch / (rawNs * 1e-9);
        const double client = kBatch / (clientNs * 1e-9);
        std::printf(
            "pushes through Client / raw QWebSocket messages: %.0f / %.0f per second = %.2f\n",
            client, raw, client / raw);
    }
    g_env = nullptr;
    env.tearDown();
    return 0;
}
