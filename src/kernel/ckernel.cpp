#include "kernel/ckernel.h"

#include "platform/system/crashhandler.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QEvent>
#include <QMetaType>
#include <QMutex>
#include <QVector>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace {
IKernel *g_kernel = nullptr;

QString eventName(const QEvent *event)
{
    return QString::number(int(event->type()));
}

// Every kernel that exists. Never destroyed: exit() reads it after static
// objects are gone.
struct Kernels
{
    QMutex mutex;
    QVector<CKernel *> all;
};

Kernels &kernels()
{
    static auto *kernels = new Kernels;
    return *kernels;
}

// exit() destroys the objects of the thread that calls it before any static
// one. On the main thread (Qt calls exit() there when the display goes, and
// main's return does) the kernels stop here, while all they use still stands.
struct StopKernelsAtMainThreadExit
{
    ~StopKernelsAtMainThreadExit() { CKernel::stopAllAtProgramEnd(); }
};

void stopKernelsAtMainThreadExit()
{
    // Any other thread's objects go when it ends, not only at exit().
    if (::gettid() == ::getpid()) {
        static thread_local StopKernelsAtMainThreadExit stop;
        Q_UNUSED(stop)
    }
}
} // namespace

IKernel *getKernel()
{
    if (!g_kernel) {
        g_kernel = new CKernel();
    }
    return g_kernel;
}

void releaseKernel()
{
    if (!g_kernel) {
        return;
    }
    if (g_kernel->isRunning()) {
        g_kernel->quit();
        g_kernel->wait();
    }
    delete g_kernel;
    g_kernel = nullptr;
}

CKernel::CKernel()
{
    qRegisterMetaType<uint32_t>("uint32_t");
    Kernels &known = kernels();
    QMutexLocker lock(&known.mutex);
    known.all.append(this);
    stopKernelsAtMainThreadExit();
}

CKernel::~CKernel()
{
    Kernels &known = kernels();
    QMutexLocker lock(&known.mutex);
    known.all.removeOne(this);
}

void CKernel::stopAllAtProgramEnd()
{
    Kernels &known = kernels();
    // Held while waiting: no kernel is deleted under the wait.
    QMutexLocker lock(&known.mutex);
    for (CKernel *kernel : qAsConst(known.all)) {
        if (kernel->m_stoppedForProgramEnd.exchange(true)) {
            continue;
        }
        kernel->quit();
        // exit() may come from a service, on the kernel thread itself.
        if (kernel != QThread::currentThread()) {
            kernel->wait(kProgramEndStopMs);
        }
    }
}

void CKernel::initAll()
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (IInterface *service = m_entries[i].object) {
            service->init();
        }
    }
}

void CKernel::uninitAll()
{
    for (auto &entry : m_entries) {
        if (entry.object) {
            entry.object->uninit();
        }
    }
}

bool CKernel::registerInterface(const char *key, IInterface *service)
{
    if (!service) {
        qCritical("kernel:ERROR: couldn't register interface %s. null pointer given", key);
        return false;
    }
    if (findEntry(key)) {
        qCritical("kernel:ERROR: couldn't register interface '%s'. interface already exists", key);
        return false;
    }
    service->moveToThread(this);
    service->m_kernel = this;
    m_entries.push_back({std::string(key), service});
    connect(service, &IInterface::fireEvent, this, &CKernel::broadcastEvent, Qt::DirectConnection);
    return true;
}

IInterface *CKernel::getInterface(const char *key)
{
    if (InterfaceEntry *entry = findEntry(key)) {
        return entry->object;
    }
    qCritical("kernel:failed to find interface with the name '%s'", key);
    return nullptr;
}

InterfaceEntry *CKernel::findEntry(const char *key)
{
    for (auto &entry : m_entries) {
        if (entry.name == key) {
            return &entry;
        }
    }
    return nullptr;
}

QStringList CKernel::registeredNames() const
{
    QStringList names;
    for (const auto &entry : m_entries) {
        names << QString::fromStdString(entry.name);
    }
    return names;
}

bool CKernel::broadcastEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    // Index loop: a nested broadcast must not invalidate what we walk over.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        IInterface *service = m_entries[i].object;
        if (!service) {
            continue;
        }
        // One bad message must not end the program or starve the other services.
        try {
            service->onEvent(event);
        } catch (const nlohmann::json::exception &e) {
            qWarning("kernel: %s failed on event %s: json error %d: %s", m_entries[i].name.c_str(),
                     qPrintable(eventName(event)), e.id, e.what());
        } catch (const std::exception &e) {
            qWarning("kernel: %s failed on event %s: %s", m_entries[i].name.c_str(),
                     qPrintable(eventName(event)), e.what());
        } catch (const QString &text) {
            qWarning("kernel: %s failed on event %s: %s", m_entries[i].name.c_str(),
                     qPrintable(eventName(event)), qPrintable(text));
        } catch (const char *text) {
            qWarning("kernel: %s failed on event %s: %s", m_entries[i].name.c_str(),
                     qPrintable(eventName(event)), text);
        }
    }
    return true;
}

void CKernel::run()
{
    CrashHandler::prepareThread();
    qDebug() << "Kernel thread: " << QThread::currentThreadId();
    initAll();
    // A program can end by exit() on any thread, where the main thread's
    // stop does not come first. exit() destroys static objects in the
    // reverse order of their making: this hook comes after those the
    // services made at their start (Qt's network objects among them), so the
    // thread ends before they go.
    std::atexit(&CKernel::stopAllAtProgramEnd);
    exec();
    // At the program's end the services stay as they are: their uninit
    // would wait for the server, or for the GUI thread, which is inside
    // exit(), and what they hold goes with the process.
    if (m_stoppedForProgramEnd) {
        return;
    }
    uninitAll();
    for (auto &entry : m_entries) {
        delete entry.object;
        entry.object = nullptr;
    }
    m_entries.clear();
}
