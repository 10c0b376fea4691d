#pragma once

#include "tasks/ctaskinfo.h"

#include <QObject>
#include <QRunnable>

#include <atomic>

// Base of the background tasks. A task is created and connected on its user's
// thread, handed to cThreadPool::start, run on a pool thread and deleted there
// right after run returns. Its signals are emitted on the pool thread, so
// receivers connect queued and never touch the task after TaskResult.
class cTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    enum class STATE { Constructed = 1, Running = 2, Finished = 3 };
    Q_ENUM(STATE)

    enum RESULT { Success = 0, Failure = 1 };
    Q_ENUM(RESULT)

    // Network error numbers are those of QNetworkReply::NetworkError.
    enum TaskError {
        NoError = 0,
        ConnectionRefused = 1, // network error 1
        RemoteHostClosed = 2,  // network error 2
        HostNotFound = 3,      // network error 3
        NetworkTimeout = 99,   // network error 4
        FileOpenFailed = 100,  // the local file cannot be opened
        FileNotWritable = 102, // the local file is not writable
        ContentNotFound = 103, // network error 203
        Canceled = 200,        // canceled by the user
        TransferFailed = 202,  // watchdog, other network errors, empty body, cancel while writing
    };
    Q_ENUM(TaskError)

    explicit cTask(const cTaskInfo &info, QObject *parent = nullptr);
    ~cTask() override;

    void run() override;

    void setState(STATE state);
    STATE state() const { return m_state.load(); }
    void setInfo(const QVariant &key, const QVariant &value);
    cTaskInfo info() const { return m_info; }
    QString uuid() const { return m_info.uuid(); }
    TaskError error() const { return m_error; }

    // Asks a running task to stop (emits TaskCanceled). Only valid while the
    // caller knows the task still exists, i.e. before its TaskResult.
    void cancel();

public slots:
    virtual QString name() const = 0;

protected slots:
    virtual cTask::RESULT execute() = 0;

protected:
    void setError(TaskError error) { m_error = error; }

signals:
    void TaskStateChanged(cTask::STATE state);
    void TaskProgress(qlonglong Done, qlonglong Total);
    void TaskResult(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error = cTask::NoError);
    void TaskCanceled();
    void TaskStarted();

private:
    cTaskInfo m_info;
    std::atomic<STATE> m_state{STATE::Constructed};
    TaskError m_error = NoError;
};
