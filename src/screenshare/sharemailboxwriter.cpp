#include "sharemailboxwriter.h"

#include "sharemailbox.h"

#include "base/programend.h"
#include "base/signalstack.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>

ShareMailboxWriter::ShareMailboxWriter(std::unique_ptr<ShareMailbox> mailbox, int waitMs,
                                       QObject *parent)
    : QObject(parent)
    , m_mailbox(std::move(mailbox))
    , m_waitMs(qMax(0, waitMs))
{
    m_thread = std::thread([this] { run(); });
    m_programEnd = ProgramEnd::add(ProgramEnd::Step::StopThreads, [this] {
        if (!stopThread(kProgramEndStopMs)) {
            qWarning("share mailbox: the writer did not end at the program's end");
        }
    });
}

ShareMailboxWriter::~ShareMailboxWriter()
{
    ProgramEnd::remove(m_programEnd);
    // Its waits end within a slice: only a report can hold it.
    stopThread(-1);
}

bool ShareMailboxWriter::stopThread(int waitMs)
{
    if (std::this_thread::get_id() == m_thread.get_id()) {
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quit = true;
        m_queue.clear();
        m_wake.notify_all();
        const auto ended = [this] { return m_ended; };
        if (waitMs < 0) {
            m_idle.wait(lock, ended);
        } else if (!m_idle.wait_for(lock, std::chrono::milliseconds(waitMs), ended)) {
            return false;
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

void ShareMailboxWriter::post(const QByteArray &record, bool confirm, Done done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Job{record, confirm, std::move(done)});
    }
    m_wake.notify_all();
}

bool ShareMailboxWriter::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)),
                           [this] { return !m_busy && m_queue.empty(); });
}

void ShareMailboxWriter::run()
{
    prepareSignalStack();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit) {
                break;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        const Outcome outcome = write(job);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
        report(job, outcome);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_idle.notify_all();
}

template<typename Attempt>
auto ShareMailboxWriter::waitSliced(int waitMs, Attempt attempt) -> decltype(attempt(0))
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int slice
            = int(qBound(qint64(0), qint64(waitMs) - waited.elapsed(), qint64(kWaitSliceMs)));
        const auto result = attempt(slice);
        if (result != ShareMailbox::WriteResult::Timeout || waited.elapsed() >= waitMs) {
            return result;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit) {
            return result;
        }
    }
}

ShareMailboxWriter::Outcome ShareMailboxWriter::write(const Job &job)
{
    const auto aborted = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_quit;
    };
    const ShareMailbox::WriteResult written = waitSliced(
        m_stuck ? 0 : m_waitMs, [&](int ms) { return m_mailbox->write(job.record, ms); });
    switch (written) {
    case ShareMailbox::WriteResult::Written:
        break;
    case ShareMailbox::WriteResult::Timeout:
        if (aborted()) {
            return Outcome::Dropped;
        }
        m_stuck = true;
        qWarning() << "ShareMailboxWriter: the share helper took no command for" << m_waitMs
                   << "ms";
        return Outcome::NotTaken;
    case ShareMailbox::WriteResult::NotReady:
    case ShareMailbox::WriteResult::TooLarge:
        return Outcome::Failed;
    case ShareMailbox::WriteResult::Failed:
        qWarning().noquote() << "ShareMailboxWriter: share mailbox:" << m_mailbox->errorString();
        return Outcome::Failed;
    }
    m_stuck = false;
    if (!job.confirm) {
        return Outcome::Written;
    }
    const ShareMailbox::WriteResult taken
        = waitSliced(m_waitMs, [this](int ms) { return m_mailbox->waitTaken(ms); });
    if (taken == ShareMailbox::WriteResult::Written) {
        return Outcome::Taken;
    }
    if (taken == ShareMailbox::WriteResult::Timeout) {
        if (aborted()) {
            return Outcome::Dropped;
        }
        m_stuck = true;
        qWarning() << "ShareMailboxWriter: the share helper did not take a command in" << m_waitMs
                   << "ms";
    }
    return Outcome::NotTaken;
}

void ShareMailboxWriter::report(const Job &job, Outcome outcome)
{
    if (!job.done) {
        return;
    }
    // Dropped with this object: the queued call goes with it.
    QMetaObject::invokeMethod(
        this, [done = job.done, outcome] { done(outcome); }, Qt::QueuedConnection);
}
