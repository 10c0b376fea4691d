/*
 * Gives tests a development server on the loopback address with client settings to match, a
 * capture of Qt's log messages, and a kernel with storage, client and an event recorder. The
 * server has to start first, since the settings take their addresses and keys from it. The log
 * capture keeps its state in globals of this file, while each recorder has its own list; a mutex
 * guards either list, as entries can come from other threads.
 */
#include "devserverfixture.h"

#include "base/events.h"
#include "kernel/client.h"
#include "kernel/storageservice.h"
#include "testcert.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

// ---------------------------------------------------------------------------
// DevServerFixture

DevServerFixture::DevServerFixture(Mode mode, DevServerOptions options)
    : m_mode(mode)
    , m_options(std::move(options))
{
}

DevServerFixture::~DevServerFixture() = default;

bool DevServerFixture::start()
{
    m_options.address = QHostAddress::LocalHost;
    if (m_mode == Mode::Tls) {
        QString key;
        if (!m_dir.isValid() || !makeTestCertificate(m_dir.path(), &m_certificate, &key)) {
            m_error = QStringLiteral("no test certificate");
            return false;
        }
        m_options.certificate = m_certificate;
        m_options.key = key;
    }
    m_server = std::make_unique<DevServer>(m_options);
    if (!m_server->start()) {
        m_error = m_server->errorString();
        return false;
    }
    m_httpPort = m_server->httpPort();
    m_wsPort = m_server->wsPort();
    return true;
}

bool DevServerFixture::restart()
{
    // The old server has to go first, as it holds the ports that the new one is to bind. The
    // certificate and key are still in m_options from start().
    m_server.reset();
    DevServerOptions options = m_options;
    options.httpPort = m_httpPort;
    options.wsPort = m_wsPort;
    m_server = std::make_unique<DevServer>(options);
    if (!m_server->start()) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

// Call it only after start(), because the addresses and keys are read from the server. In plain
// mode start() sets no certificate, so none is named either way.
ClientSettings DevServerFixture::clientSettings(bool withCaFile) const
{
    ClientSettings settings = ClientSettings::defaults();
    settings.serverHost = QStringLiteral("127.0.0.1");
    settings.apiBase = m_server->apiBase();
    settings.wsBase = m_server->wsBase();
    settings.caFile = withCaFile ? m_certificate : QString();
    settings.appKey = m_server->appKey();
    settings.appSecret = m_server->appSecret();
    return settings;
}

void DevServerFixture::writeClientSettings(bool withCaFile) const
{
    writeClientSettingsFile(ClientSettings::filePath(), clientSettings(withCaFile));
}

// Stores five values; serverHost is not among them, so a reader of the file does not get it from
// here.
void DevServerFixture::writeClientSettingsFile(const QString &path, const ClientSettings &settings)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("/server/api"), settings.apiBase);
    file.setValue(QStringLiteral("/server/ws"), settings.wsBase);
    file.setValue(QStringLiteral("/server/caFile"), settings.caFile);
    file.setValue(QStringLiteral("/app/key"), settings.appKey);
    file.setValue(QStringLiteral("/app/secret"), settings.appSecret);
    file.sync();
}

// ---------------------------------------------------------------------------
// LogCapture

namespace {
QMutex g_logMutex;
QStringList g_logMessages;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // Let go before the earlier handler runs, so that a slow handler does not hold up other
        // threads on this lock.
        QMutexLocker lock(&g_logMutex);
        g_logMessages.append(message);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

// Only one capture may live at a time: a second would save captureMessage itself as the earlier
// handler, which would then call itself without end.
LogCapture::LogCapture()
{
    clear();
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logMessages;
}

bool LogCapture::contains(const QString &text) const
{
    // count() takes the lock itself; locking here too would deadlock, as a plain QMutex is not
    // recursive.
    return count(text) > 0;
}

// Counts messages, not occurrences: one message "retry, retry" counts once for "retry". An empty
// text matches every message.
int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const QString &message : g_logMessages) {
        if (message.contains(text)) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_logMessages.clear();
}

// ---------------------------------------------------------------------------
// EventRecorder

bool EventRecorder::onEvent(QEvent *event)
{
    // The event itself is not kept; its type and content are copied out on the thread that
    // delivers it. An event of none of the four classes is recorded with its type alone.
    RecordedEvent record;
    record.type = int(event->type());
    if (auto *biz = dynamic_cast<BizEvent *>(event)) {
        record.payload = biz->payload;
    } else if (auto *push = dynamic_cast<SysPushEvent *>(event)) {
        record.data = push->data();
    } else if (auto *sigling = dynamic_cast<SiglingEvent *>(event)) {
        record.data = sigling->data();
    } else if (auto *media = dynamic_cast<MediaEvent *>(event)) {
        record.data = media->data();
    }
    QMutexLocker lock(&m_mutex);
    m_events.append(record);
    return true;
}

QList<RecordedEvent> EventRecorder::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

QList<RecordedEvent> EventRecorder::events(int type) const
{
    QMutexLocker lock(&m_mutex);
    QList<RecordedEvent> result;
    for (const RecordedEvent &event : m_events) {
        if (event.type == type) {
            result.append(event);
        }
    }
    return result;
}

int EventRecorder::count(int type) const
{
    return events(type).size();
}

void EventRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}

// ---------------------------------------------------------------------------
// TestKernel

TestKernel::TestKernel()
    : m_kernel(std::make_unique<CKernel>())
    , m_storage(new StorageService())
    , m_client(new Client())
    , m_recorder(new EventRecorder())
{
    m_kernel->registerInterface<IStorageService>(m_storage);
    m_kernel->registerInterface<IClient>(m_client);
    m_kernel->registerInterface<EventRecorder>(m_recorder);
}

TestKernel::~TestKernel()
{
    // A kernel that was started deletes the three services itself, so deleting them here as well
    // would free them twice.
    if (m_kernel->isRunning() || m_kernel->isFinished()) {
        stop();
    } else {
        // Never started: the kernel deletes nothing.
        delete m_recorder;
        delete m_client;
        delete m_storage;
    }
}

void TestKernel::start()
{
    m_kernel->start();
}

void TestKernel::stop()
{
    if (m_kernel->isRunning()) {
        m_kernel->quit();
        m_kernel->wait();
    }
}

void TestKernel::call(const std::function<void()> &fn)
{
    // On the kernel thread itself a blocking call would wait for its own end, and with no thread
    // running nobody would take it from the queue, so both cases run fn directly.
    if (QThread::currentThread() == m_kernel.get() || !m_kernel->isRunning()) {
        fn();
        return;
    }
    // The recorder serves as the context object: fn runs on the thread it belongs to, and the
    // caller waits until fn is done.
    QMetaObject::invokeMethod(m_recorder, fn, Qt::BlockingQueuedConnection);
}

void TestKernel::setClientTimings(int heartbeatMs, int connectTimeoutMs, int requestTimeoutMs)
{
    call([=] {
        m_client->setHeartbeatInterval(heartbeatMs);
        m_client->setConnectTimeout(connectTimeoutMs);
        m_client->setRequestTimeout(requestTimeoutMs);
    });
}
