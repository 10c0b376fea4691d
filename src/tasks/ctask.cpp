#include "ctask.h"

#include "tasks/cthreadpool.h"

#include "platform/system/crashhandler.h"

#include <QMetaType>

namespace {

void registerTaskMetaTypes()
{
    qRegisterMetaType<cTask::STATE>("STATE");
    qRegisterMetaType<cTask::RESULT>("RESULT");
    qRegisterMetaType<cTask::RESULT>("cTask::RESULT");
    qRegisterMetaType<cTask::TaskError>("TaskError");
    qRegisterMetaType<cTask::TaskError>("cTask::TaskError");
    qRegisterMetaType<cTaskInfo>("cTaskInfo");
}

} // namespace

cTask::cTask(const cTaskInfo &info, QObject *parent)
    : QObject(parent)
    , m_info(info)
{
    registerTaskMetaTypes();
    setState(STATE::Constructed);
}

cTask::~cTask() = default;

void cTask::run()
{
    // Pool threads are Qt's; the first task on each prepares it.
    CrashHandler::prepareThread();
    cThreadPool::noteRunning(this, true);
    setState(STATE::Running);
    emit TaskStarted();
    const RESULT ret = execute();
    // No cancel comes after the result, which its receivers take as the end.
    cThreadPool::noteRunning(this, false);
    setState(STATE::Finished);
    emit TaskResult(m_info, ret, m_error);
}

void cTask::setState(STATE state)
{
    m_state.store(state);
    emit TaskStateChanged(state);
}

void cTask::setInfo(const QVariant &key, const QVariant &value)
{
    m_info.insert(key, value);
}

void cTask::cancel()
{
    emit TaskCanceled();
}
