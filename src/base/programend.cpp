#include "programend.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace ProgramEnd {
namespace {

struct Work
{
    int id;
    Step step;
    std::function<void()> work;
};

// Never destroyed: exit() reaches it after static objects are gone.
struct Registry
{
    std::mutex mutex;
    std::condition_variable done;
    std::list<Work> work;
    int nextId = 1;
    int runningId = 0;
    std::thread::id runningOn;
    // The thread of the whole run, and whether it is over.
    std::thread::id runner;
    bool finished = false;
};

Registry &registry()
{
    static auto *registry = new Registry;
    return *registry;
}

std::atomic<bool> g_begun{false};

const Step kSteps[] = {Step::Leave, Step::StopThreads, Step::RemoveFiles, Step::EndLog};

struct RunAtMainThreadExit
{
    ~RunAtMainThreadExit() { run(); }
};

// The newest work of the step, taken out of the list; false when none is left.
bool takeNewest(Registry &known, Step step, std::function<void()> *work)
{
    std::lock_guard<std::mutex> lock(known.mutex);
    for (auto it = known.work.rbegin(); it != known.work.rend(); ++it) {
        if (it->step == step) {
            *work = std::move(it->work);
            known.runningId = it->id;
            known.runningOn = std::this_thread::get_id();
            known.work.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

} // namespace

int add(Step step, std::function<void()> work)
{
    Registry &known = registry();
    std::lock_guard<std::mutex> lock(known.mutex);
    const int id = known.nextId++;
    known.work.push_back(Work{id, step, std::move(work)});
    return id;
}

void remove(int id)
{
    if (id == 0) {
        return;
    }
    Registry &known = registry();
    std::unique_lock<std::mutex> lock(known.mutex);
    known.work.remove_if([id](const Work &work) { return work.id == id; });
    // Each piece of work is bounded, and so is this wait.
    known.done.wait(lock, [&known, id] {
        return known.runningId != id || known.runningOn == std::this_thread::get_id();
    });
}

void run()
{
    Registry &known = registry();
    if (g_begun.exchange(true)) {
        // exit() on a second thread must not destroy what the first one's
        // run still stops; from inside the run, there is nothing to wait for.
        std::unique_lock<std::mutex> lock(known.mutex);
        if (known.runner != std::this_thread::get_id()) {
            known.done.wait_for(lock, std::chrono::milliseconds(kOtherRunWaitMs),
                                [&known] { return known.finished; });
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(known.mutex);
        known.runner = std::this_thread::get_id();
    }
    for (const Step step : kSteps) {
        std::function<void()> next;
        while (takeNewest(known, step, &next)) {
            // Nothing may stop the rest of the end.
            try {
                next();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "program end: %s\n", error.what());
            } catch (...) {
                std::fputs("program end: a step failed\n", stderr);
            }
            next = nullptr;
            {
                std::lock_guard<std::mutex> lock(known.mutex);
                known.runningId = 0;
                known.runningOn = std::thread::id();
            }
            known.done.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> lock(known.mutex);
        known.finished = true;
    }
    known.done.notify_all();
}

int addFileRemoval(const QString &path)
{
    // Encoded now: at the end there is only the unlink.
    const QByteArray file = QFile::encodeName(path);
    return add(Step::RemoveFiles, [file] { ::unlink(file.constData()); });
}

bool quitThread(QThread *thread, int waitMs)
{
    thread->quit();
    return thread == QThread::currentThread() || thread->wait(waitMs);
}

bool hasBegun()
{
    return g_begun.load();
}

void guardMainThread()
{
    if (::gettid() != ::getpid()) {
        return;
    }
    static thread_local RunAtMainThreadExit guard;
    (void)guard;
}

void armAtExit()
{
    std::atexit([] { run(); });
}

} // namespace ProgramEnd
