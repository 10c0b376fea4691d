#include "cthreadpool.h"

#include "tasks/ctask.h"

#include "base/programend.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <utility>

namespace {
QBasicMutex g_instanceMutex;
cThreadPool *g_instance = nullptr;
int g_programEnd = 0;

// The tasks in their run. Never destroyed: a task may end while exit()
// destroys static objects.
struct RunningTasks
{
    QMutex mutex;
    QSet<cTask *> tasks;
};

RunningTasks &runningTasks()
{
    static auto *running = new RunningTasks;
    return *running;
}
} // namespace

cThreadPool *cThreadPool::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new cThreadPool();
        // Made now, with the program: an end by exit() on another thread comes
        // before Qt's pool is destroyed (its destructor waits without a bound).
        QThreadPool::globalInstance();
        runningTasks();
        g_programEnd
            = ProgramEnd::add(ProgramEnd::Step::StopThreads, &cThreadPool::stopAtProgramEnd);
    }
    return g_instance;
}

void cThreadPool::release()
{
    int programEnd = 0;
    {
        QMutexLocker locker(&g_instanceMutex);
        if (g_instance) {
            g_instance->deleteLater();
            g_instance = nullptr;
        }
        programEnd = std::exchange(g_programEnd, 0);
    }
    ProgramEnd::remove(programEnd);
}

void cThreadPool::noteRunning(cTask *task, bool running)
{
    RunningTasks &known = runningTasks();
    QMutexLocker lock(&known.mutex);
    if (running) {
        known.tasks.insert(task);
    } else {
        known.tasks.remove(task);
    }
}

void cThreadPool::stopAtProgramEnd()
{
    // Once the application object is gone its end has waited for the pool,
    // and a task dropped now could outlive what it is connected to.
    if (!QCoreApplication::instance()) {
        return;
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool) {
        return;
    }
    pool->clear();
    {
        // Under the lock no task can end its run, and none is deleted before.
        RunningTasks &known = runningTasks();
        QMutexLocker lock(&known.mutex);
        for (cTask *task : qAsConst(known.tasks)) {
            task->cancel();
        }
    }
    if (!pool->waitForDone(kProgramEndStopMs)) {
        qWarning("task pool: tasks still run at the program's end");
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
