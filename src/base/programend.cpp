#include "programend.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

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
    known.done.wait(lock, [&known, id] {
        return known.runningId != id || known.runningOn == std::this_thread::get_id();
    });
}

void run()
{
    if (g_begun.exchange(true)) {
        return;
    }
    Registry &known = registry();
    for (const Step step : kSteps) {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard<std::mutex> lock(known.mutex);
                auto it = known.work.begin();
                while (it != known.work.end() && it->step != step) {
                    ++it;
                }
                if (it == known.work.end()) {
                    break;
                }
                next = std::move(it->work);
                known.runningId = it->id;
                known.runningOn = std::this_thread::get_id();
                known.work.erase(it);
            }
            // Nothing may stop the rest of the end.
            try {
                next();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "program end: %s\n", error.what());
            } catch (...) {
                std::fputs("program end: a step failed\n", stderr);
            }
            {
                std::lock_guard<std::mutex> lock(known.mutex);
                known.runningId = 0;
                known.runningOn = std::thread::id();
            }
            known.done.notify_all();
        }
    }
}

bool hasBegun()
{
    return g_begun.load();
}

void guardMainThread()
{
    static thread_local RunAtMainThreadExit guard;
    (void)guard;
}

void armAtExit()
{
    std::atexit([] { run(); });
}

} // namespace ProgramEnd
