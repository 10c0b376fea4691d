/*
 * Polls the share mailbox on its own thread and turns decoded commands into listener calls. run()
 * repeats readCommand(), which has handle() decode and dispatch the bytes during the read. The
 * atomic m_stopped ends the loop: a Stop command, the destructor and the program-end step each set
 * it, and run() checks it before the next pass.
 */
#include "workthread.h"

#include "screenshare/sharecommand.h"

#include "base/programend.h"
#include "platform/rtc/rtcengine.h"

#include <QDateTime>
#include <QDebug>

WorkThread::WorkThread(const QString &key, uint32_t uid, Listener *listener, QObject *parent)
    : QThread(parent)
    , m_uid(uid)
    // The client names its share's instance in the environment.
    , m_mailbox(key, qEnvironmentVariable(ShareMailbox::kInstanceEnv))
    , m_listener(listener)
{
    qDebug().noquote() << "WorkThread" << key << m_uid;
    // The client made the mailbox before it started us; if it is not there
    // yet, each read tries again.
    m_mailbox.open();
    m_programEnd = ProgramEnd::add(ProgramEnd::Step::StopThreads, [this] { stopAtProgramEnd(); });
}

WorkThread::~WorkThread()
{
    // The registered step captures this, so it is removed before the teardown begins.
    ProgramEnd::remove(m_programEnd);
    m_stopped = true;
    // run() has no event loop for quit() to end. The flag ends it, and wait() keeps the mailbox
    // open until the last read is over.
    quit();
    wait();
    m_mailbox.close();
}

void WorkThread::stopAtProgramEnd()
{
    m_stopped = true;
    if (!ProgramEnd::quitThread(this, kProgramEndStopMs)) {
        qWarning("WorkThread: the mailbox reader did not end at the program's end");
    }
}

void WorkThread::run()
{
    while (!m_stopped.load()) {
        readCommand();
        msleep(kPauseMs);
    }
}

void WorkThread::readCommand()
{
    // Without a mailbox this returns early, and the pause in run() keeps the loop from spinning.
    if (!m_mailbox.open()) {
        return;
    }
    m_mailbox.read(kWaitSliceMs, [this](const char *data, qint64 size) { handle(data, size); });
}

void WorkThread::handle(const char *data, qint64 size)
{
    ShareCommand command;
    QString error;
    if (!ShareCommand::decode(data, size, &command, &error)) {
        qWarning().noquote() << "WorkThread: command dropped:" << error;
        return;
    }
    switch (ShareCommandId(command.id)) {
    case ShareCommandId::Stop:
        // exchange() calls onStop() only if this Stop is the first to set the flag.
        if (!m_stopped.exchange(true)) {
            quit();
            m_listener->onStop();
        }
        break;
    case ShareCommandId::ShareTarget:
        m_listener->onShareTarget(command.targetType, command.targetId);
        break;
    case ShareCommandId::ExcludedWindows:
        m_listener->onExcludedWindows(command.windowIds);
        break;
    case ShareCommandId::Frame: {
        m_listener->onFrameSize(command.width, command.height);
        agora::media::ExternalVideoFrame frame;
        frame.type = agora::media::ExternalVideoFrame::VIDEO_BUFFER_RAW_DATA;
        frame.format = agora::media::ExternalVideoFrame::VIDEO_PIXEL_BGRA;
        frame.buffer = command.pixels.data();
        // The stride is passed in pixels of four bytes: 7680 bytes become 1920.
        frame.stride = command.stride / 4;
        frame.height = command.height;
        frame.rotation = 0;
        frame.timestamp = QDateTime::currentMSecsSinceEpoch();
        m_listener->onFrame(&frame);
        break;
    }
    default:
        qDebug() << "WorkThread: command" << command.id << "ignored";
        break;
    }
}
