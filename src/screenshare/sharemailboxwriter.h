#pragma once

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ShareMailbox;

// The client's side of one share's mailbox, off the GUI thread: records are
// written in order on a thread of its own, each wait for the helper bounded,
// and every outcome comes back on the thread that owns this object (the GUI
// thread), so that a helper that reads nothing never holds up the window.
//
// Once a record was not taken in time, the helper is taken for stuck: later
// records are written only if the slot is free at once, until one goes in. So
// a Stop behind other records is known to be refused at most one wait later.
class ShareMailboxWriter : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Taken,    // the helper took it
        Written,  // in the slot (not waited for)
        NotTaken, // the slot stayed full, or the helper did not take it in time
        Dropped,  // given up unfinished: the writer went
        Failed,   // the mailbox is not usable
    };
    using Done = std::function<void(Outcome)>;

    // How often a wait looks whether it is to end early.
    static constexpr int kWaitSliceMs = 50;
    // At exit() the record being written is given up and the thread ends
    // within this (a slice of its wait, and the report).
    static constexpr int kProgramEndStopMs = 2000;

    // Takes a mailbox that create() made.
    ShareMailboxWriter(std::unique_ptr<ShareMailbox> mailbox, int waitMs,
                       QObject *parent = nullptr);
    // What is still queued is dropped; a wait in progress ends within a slice.
    ~ShareMailboxWriter() override;

    // Queues a record. With confirm, done hears Taken only once the helper has
    // taken it; without, Written once it is in the slot. done runs on this
    // object's thread, and not at all when this object is gone first.
    void post(const QByteArray &record, bool confirm, Done done = {});
    // Blocks until nothing is queued or being written, at most timeoutMs; for
    // the program's end, when no event loop runs. True when idle.
    bool waitIdle(int timeoutMs);

private:
    struct Job
    {
        QByteArray record;
        bool confirm = false;
        Done done;
    };

    void run();
    Outcome write(const Job &job);
    // Waits in slices, so that the writer's end ends it early (Timeout then).
    template<typename Attempt>
    auto waitSliced(int waitMs, Attempt attempt) -> decltype(attempt(0));
    void report(const Job &job, Outcome outcome);
    // Ends the thread, at most waitMs; true once it has been joined.
    bool stopThread(int waitMs);

    std::unique_ptr<ShareMailbox> m_mailbox;
    const int m_waitMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_quit = false;
    bool m_ended = false;
    int m_programEnd = 0;
    // The writing thread's own.
    bool m_stuck = false;
    std::thread m_thread;
};
