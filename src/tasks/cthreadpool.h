#pragma once

#include <QObject>

class QRunnable;
class cTask;

// The process-wide front of Qt's global thread pool; it holds no state of its
// own. Every task user in the client starts its tasks with priority 10.
class cThreadPool : public QObject
{
    Q_OBJECT

public:
    // At exit() the tasks that run are cancelled and end within this; those
    // not begun are dropped.
    static constexpr int kProgramEndStopMs = 3000;

    static cThreadPool *instance();
    // Schedules the instance for deletion and forgets it.
    static void release();

    // A task begins or ends its run (on its pool thread): the program's end
    // cancels those that run.
    static void noteRunning(cTask *task, bool running);

    void start(cTask *task, int priority = 0);
    bool tryStart(cTask *task);
    // Removes a task that has not started yet; a self-deleting one is deleted.
    bool cancel(QRunnable *runnable);
    void clear();

    int activeThreadCount() const;
    int expiryTimeout() const;
    void setExpiryTimeout(int expiryTimeout);
    int maxThreadCount() const;
    void setMaxThreadCount(int maxThreadCount);
    void reserveThread();
    void releaseThread();
    bool waitForDone(int msecs = -1);

private:
    cThreadPool() = default;

    static void stopAtProgramEnd();
};
