// Usage: talmire_programendchild order|exit|exit-on-thread|return|second-run
// A program whose threads use a static object made before it is up, and
// which registers their stop with ProgramEnd as the programs do, then ends:
//   order           work added to every step (and some removed) tells the
//                   order it runs in; ends by exit() in its event loop
//   exit            exit() from inside its event loop, on the main thread
//   exit-on-thread  exit() on a thread of no one's, the event loop running
//   return          the ordinary end: the threads stopped, main returns
//   second-run      exit() on a thread, and during its end the main thread
//                   runs the end too (as its own exit() would: two at once
//                   are undefined, and the C library's own end is not safe
//                   for them)
// Lines on standard output: "RUNNING" once the threads use the static object;
// "RAN <name>" for each piece of work; "SECOND RUN RETURNED" when the main
// thread's run of the end returns; "STATICS GO: threads stopped" or
// "STATICS GO: threads running" when that object is destroyed.
#include "base/programend.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kEndStatus = 3;
constexpr int kStartMs = 20000;
constexpr int kTickMs = 1;
constexpr int kStopMs = 5000;
// How long the first end's work holds on once the main thread runs the end
// too: long past what a run that does not wait takes to return.
constexpr int kHoldMs = 2000;

void say(const std::string &line)
{
    const std::string text = line + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    (void)written;
}

std::atomic<int> g_threadsRunning{0};
std::atomic<bool> g_secondRunStarted{false};
std::atomic<bool> g_secondRunReturned{false};
std::atomic<bool> g_never{false};

bool waitFor(const std::atomic<bool> &flag, int boundMs)
{
    constexpr int kPollMs = 5;
    for (int waited = 0; waited < boundMs && !flag; waited += kPollMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return flag;
}

// Stands for what the threads read that exit() destroys (Qt's objects, the
// device list): heap memory, so that a thread still at it is a use after free
// that the address sanitizer reports.
struct Shared
{
    std::vector<std::string> words{"one", "two", "three"};

    ~Shared()
    {
        // The main thread's line comes first, whenever its run returns.
        if (g_secondRunStarted) {
            waitFor(g_secondRunReturned, kHoldMs);
        }
        say(g_threadsRunning > 0 ? "STATICS GO: threads running" : "STATICS GO: threads stopped");
    }
};

Shared &shared()
{
    static Shared object;
    return object;
}

size_t useShared()
{
    size_t length = 0;
    for (const std::string &word : shared().words) {
        length += word.size();
    }
    return length;
}

// A thread of ours with an event loop, as the engine's and the kernel's.
class LoopThread : public QThread
{
protected:
    void run() override
    {
        ++g_threadsRunning;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [] { useShared(); });
        timer.start(kTickMs);
        exec();
        --g_threadsRunning;
    }
};

// A plain thread of ours, as the mailbox writer.
class PlainThread
{
public:
    PlainThread()
        : m_thread([this] { run(); })
    {
    }

    void stop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
        if (m_ended.wait_for(lock, std::chrono::milliseconds(kStopMs), [this] { return m_done; })) {
            lock.unlock();
            m_thread.join();
        }
    }

private:
    void run()
    {
        ++g_threadsRunning;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (
            !m_wake.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return m_quit; })) {
            useShared();
        }
        --g_threadsRunning;
        m_done = true;
        m_ended.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    bool m_quit = false;
    bool m_done = false;
    std::thread m_thread;
};

void addOrderWork()
{
    using ProgramEnd::Step;
    const struct
    {
        Step step;
        const char *name;
    } pieces[] = {
        {Step::EndLog, "log"},          {Step::RemoveFiles, "files 1"},
        {Step::StopThreads, "stop 1"},  {Step::Leave, "leave 1"},
        {Step::StopThreads, "stop 2"},  {Step::Leave, "leave 2"},
        {Step::RemoveFiles, "files 2"},
    };
    for (const auto &piece : pieces) {
        const std::string name = piece.name;
        ProgramEnd::add(piece.step, [name] { say("RAN " + name); });
    }
    ProgramEnd::remove(ProgramEnd::add(Step::Leave, [] { say("RAN removed"); }));
    // Work added while the end runs, to a step still to come, runs too.
    ProgramEnd::add(Step::Leave,
                    [] { ProgramEnd::add(Step::RemoveFiles, [] { say("RAN added late"); }); });
}

} // namespace

int main(int argc, char *argv[])
{
    ProgramEnd::guardMainThread();
    const std::string how = argc > 1 ? argv[1] : "";
    if (how != "order" && how != "exit" && how != "exit-on-thread" && how != "return"
        && how != "second-run") {
        std::fprintf(stderr, "usage: %s order|exit|exit-on-thread|return|second-run\n", argv[0]);
        return 2;
    }
    // Made before the program is up, as Qt's objects are.
    useShared();
    QCoreApplication app(argc, argv);

    if (how == "order") {
        addOrderWork();
        ProgramEnd::armAtExit();
        QTimer::singleShot(0, &app, [] { std::exit(kEndStatus); });
        return app.exec();
    }

    auto *loop = new LoopThread;
    loop->start();
    auto *plain = new PlainThread;
    const int loopStop = ProgramEnd::add(ProgramEnd::Step::StopThreads, [loop] {
        say("RAN stop loop thread");
        loop->quit();
        loop->wait(kStopMs);
    });
    const int plainStop = ProgramEnd::add(ProgramEnd::Step::StopThreads, [plain] {
        say("RAN stop plain thread");
        plain->stop();
    });
    if (how == "second-run") {
        ProgramEnd::add(ProgramEnd::Step::Leave, [&app] {
            say("RAN leave");
            QMetaObject::invokeMethod(
                &app,
                [] {
                    g_secondRunStarted = true;
                    ProgramEnd::run();
                    say("SECOND RUN RETURNED");
                    g_secondRunReturned = true;
                    // The first end finishes the program meanwhile.
                    waitFor(g_never, kStartMs);
                },
                Qt::QueuedConnection);
            // Long enough for a second run that does not wait to return.
            if (waitFor(g_secondRunStarted, kStartMs)) {
                waitFor(g_secondRunReturned, kHoldMs);
            }
        });
    }
    ProgramEnd::armAtExit();

    QTimer::singleShot(0, &app, [&] {
        const auto started = std::chrono::steady_clock::now();
        while (g_threadsRunning < 2
               && std::chrono::steady_clock::now() - started
                      < std::chrono::milliseconds(kStartMs)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        }
        say(g_threadsRunning == 2 ? "RUNNING" : "NOT RUNNING");
        if (how == "exit") {
            std::exit(kEndStatus);
        } else if (how == "return") {
            // The ordinary end: the owners stop their threads and take their
            // work back.
            ProgramEnd::remove(loopStop);
            ProgramEnd::remove(plainStop);
            loop->quit();
            loop->wait();
            plain->stop();
            app.exit(kEndStatus);
        } else {
            // A thread of no one's, as a library's.
            new std::thread([] { std::exit(kEndStatus); });
        }
    });
    return app.exec();
}
