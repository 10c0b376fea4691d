#include "cthreadpool.h"

#include "tasks/ctask.h"

#include <QMutex>
#include <QThreadPool>

namespace {
QBasicMutex g_instanceMutex;
cThreadPool *g_instance = nullptr;
} // namespace

cThreadPool *cThreadPool::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new cThreadPool();
    }
    return g_instance;
}

void cThreadPool::release()
{
    QMutexLocker locker(&g_instanceMutex);
    if (g_instance) {
        g_instance->deleteLater();
        g_instance = nullptr;
    }
}

void cThreadPool::start(cTask *task, int priority)
{
    QThreadPool::globalInstance()->start(task, priority);
}

bool cThreadPool::tryStart(cTask *task)
{
    return QThreadPool::globalInstance()->tryStart(task);
}

bool cThreadPool::cancel(QRunnable *runnable)
{
    if (!QThreadPool::globalInstance()->tryTake(runnable)) {
        return false;
    }
    if (runnable->autoDelete()) {
        delete runnable;
    }
    return true;
}

void cThreadPool::clear()
{
    QThreadPool::globalInstance()->clear();
}

int cThreadPool::activeThreadCount() const
{
    return QThreadPool::globalInstance()->activeThreadCount();
}

int cThreadPool::expiryTimeout() const
{
    return QThreadPool::globalInstance()->expiryTimeout();
}

void cThreadPool::setExpiryTimeout(int expiryTimeout)
{
    QThreadPool::globalInstance()->setExpiryTimeout(expiryTimeout);
}

int cThreadPool::maxThreadCount() const
{
    return QThreadPool::globalInstance()->maxThreadCount();
}

void cThreadPool::setMaxThreadCount(int maxThreadCount)
{
    QThreadPool::globalInstance()->setMaxThreadCount(maxThreadCount);
}

void cThreadPool::reserveThread()
{
    QThreadPool::globalInstance()->reserveThread();
}

void cThreadPool::releaseThread()
{
    QThreadPool::globalInstance()->releaseThread();
}

bool cThreadPool::waitForDone(int msecs)
{
    return QThreadPool::globalInstance()->waitForDone(msecs);
}
