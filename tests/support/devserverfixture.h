#pragma once

#include "base/jsonutil.h"
#include "config/clientsettings.h"
#include "devserver/devserver.h"
#include "kernel/ckernel.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Client;
class StorageService;

// A development server in-process on free loopback ports, plain or TLS (a
// throwaway self-signed certificate; the client trusts it through the CA file).
// It lives in the test's thread; QTRY_*/QSignalSpy::wait keep it serving.
class DevServerFixture
{
public:
    enum class Mode { Plain, Tls };

    explicit DevServerFixture(Mode mode = Mode::Plain,
                              DevServerOptions options = DevServerOptions());
    ~DevServerFixture();

    bool start(); // false (and errorString) when it cannot listen
    // A restart: the server is destroyed and a new one, which remembers
    // nothing (tokens, peers, sign-ins), listens on the same ports.
    bool restart();
    QString errorString() const { return m_error; }
    DevServer &server() { return *m_server; }
    QString certificatePath() const { return m_certificate; }

    // The client settings pointing at this server; withCaFile adds the
    // certificate as CA file (TLS only).
    ClientSettings clientSettings(bool withCaFile = true) const;
    // Writes them to the client settings file (ClientSettings::filePath()).
    void writeClientSettings(bool withCaFile = true) const;
    // Writes what points a client at a server into the settings file at path
    // (a program's of its own): "/server/api", "/server/ws", "/server/caFile",
    // "/app/key", "/app/secret"; the file's other keys stay.
    static void writeClientSettingsFile(const QString &path, const ClientSettings &settings);

private:
    Mode m_mode;
    DevServerOptions m_options;
    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_error;
    std::unique_ptr<DevServer> m_server;
    quint16 m_httpPort = 0;
    quint16 m_wsPort = 0;
};

// Collects every Qt log message (any thread) while it exists, and passes
// each on to the handler that was installed before.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList messages() const;
    bool contains(const QString &text) const; // in any message
    int count(const QString &text) const;     // messages containing text
    void clear();
};

// One event seen on a kernel's bus.
struct RecordedEvent
{
    int type = 0;
    intptr_t payload = 0; // BizEvent payload
    json data;            // SysPushEvent, SiglingEvent, MediaEvent data
};

// A service that records every bus event; thread-safe to read from the test.
class EventRecorder : public IInterface
{
    Q_OBJECT

public:
    static const char *name() { return "TestEventRecorder"; }

    void init() override {}
    void uninit() override {}
    void reset() override {}
    bool onEvent(QEvent *event) override;

    QList<RecordedEvent> events() const;
    QList<RecordedEvent> events(int type) const;
    int count(int type) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<RecordedEvent> m_events;
};

// A kernel of its own (not the process-wide one, so a test can run two
// clients), with StorageService and Client registered and running on the
// kernel thread, plus an EventRecorder. Write the client settings before
// construction: the Client reads them then. Extra services are added with
// add() before start(). The destructor stops the thread; the services are
// uninitialised and deleted there.
class TestKernel
{
public:
    TestKernel();
    ~TestKernel();

    template<typename T>
    bool add(T *service)
    {
        return m_kernel->registerInterface<T>(service);
    }
    // Starts the thread (init of every service runs there; the Client starts
    // fetching its access token at once).
    void start();
    void stop();

    CKernel *kernel() const { return m_kernel.get(); }
    Client *client() const { return m_client; }
    StorageService *storage() const { return m_storage; }
    EventRecorder *recorder() const { return m_recorder; }

    // Runs fn on the kernel thread and waits for it.
    void call(const std::function<void()> &fn);
    template<typename R>
    R get(const std::function<R()> &fn)
    {
        R result{};
        call([&] { result = fn(); });
        return result;
    }
    // Shortens the Client's timings (on the kernel thread).
    void setClientTimings(int heartbeatMs, int connectTimeoutMs, int requestTimeoutMs);

private:
    std::unique_ptr<CKernel> m_kernel;
    StorageService *m_storage = nullptr;
    Client *m_client = nullptr;
    EventRecorder *m_recorder = nullptr;
};
