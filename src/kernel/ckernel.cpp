#include "kernel/ckernel.h"

#include "base/programend.h"
#include "platform/system/crashhandler.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QEvent>
#include <QMetaType>

#include <cstdint>
#include <cstring>
#include <exception>

namespace {
IKernel *g_kernel = nullptr;

QString eventName(const QEvent *event)
{
    return QString::number(int(event->type()));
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
    // The leave is what the others see of the program's end: it comes first.
    m_programEnd = ProgramEnd::add(ProgramEnd::Step::Leave, [this] { stopForProgramEnd(); });
}

CKernel::~CKernel()
{
    ProgramEnd::remove(m_programEnd);
}

void CKernel::stopForProgramEnd()
{
    if (!isRunning() || m_stoppedForProgramEnd.exchange(true)) {
        return;
    }
    if (!ProgramEnd::quitThread(this, kProgramEndStopMs)) {
        qWarning("kernel: the thread did not end at the program's end");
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
    // end of the program does not come first. exit() destroys static objects
    // in the reverse order of their making: the end comes after those the
    // services made at their start (Qt's network objects among them), so the
    // thread ends before they go.
    ProgramEnd::armAtExit();
    exec();
    // At the program's end the services stay as they are: their uninit
    // would wait for the GUI thread, which is inside exit(), and what they
    // hold goes with the process. Only what the others must see is done.
    if (m_stoppedForProgramEnd) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (IInterface *service = m_entries[i].object) {
                service->endForProgramEnd();
            }
        }
        return;
    }
    uninitAll();
    for (auto &entry : m_entries) {
        delete entry.object;
        entry.object = nullptr;
    }
    m_entries.clear();
}
