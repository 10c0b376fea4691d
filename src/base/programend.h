#pragma once

#include <functional>

class QString;
class QThread;

// What must be done before exit() destroys what the program's threads use,
// however exit() is reached: main's return, or a library that calls exit()
// from inside the event loop (Qt's platform plugin does when the display goes
// away), on the main thread or another one.
//
// exit() first destroys the thread-local objects of the thread that calls
// it, then runs the atexit hooks and destroys the static objects in the
// reverse order of their making. So the work runs from a thread-local object
// of the main thread, before anything static goes (guardMainThread), and from
// an atexit hook made once the program is up, for exit() on another thread
// (armAtExit): that one comes before every static object made until then.
//
// Work is added by whatever owns a thread, a socket file or a meeting, and
// removed when its owner ends in order; at an ordinary end nothing is left
// to run. Each piece of work must be bounded: the program is ending.
namespace ProgramEnd {

// At most this long a second run() (exit() on two threads at once) waits for
// the first to finish, before it lets its exit() go on.
constexpr int kOtherRunWaitMs = 30000;

// The order in which the work runs.
enum class Step {
    // What the others must see: the meeting's leave, the share's end.
    Leave,
    // The program's own threads stop (the engine's, the capture's, the kernel's).
    StopThreads,
    // Files that must not outlive the program (local sockets).
    RemoveFiles,
    // The log's last lines and its thread: last, so that it holds the rest.
    EndLog,
};

// Adds work to a step; returns its id (never 0). Work of one step runs in the
// reverse order of its adding, as static objects go: what was made later, and
// may use what was made before it, stops first. Any thread may add and remove
// work.
int add(Step step, std::function<void()> work);

// The work of that id is no longer wanted. When it runs at that moment on
// another thread, this waits until it is done, so its owner may go.
void remove(int id);

// Runs every piece of work once, step by step, on the calling thread. A call
// from inside that run, or after it, does nothing; a call on another thread
// while it runs waits for it (at most kOtherRunWaitMs).
void run();

// Adds to RemoveFiles the removal of the file at path (a local socket's,
// which nobody may take for one that answers); returns the work's id.
int addFileRemoval(const QString &path);

// The usual work for one of the program's threads: its event loop is told to
// quit and it is waited for, at most waitMs, unless exit() came from that
// thread itself (a callback it runs), which cannot wait for its own end.
// False when it did not end in time.
bool quitThread(QThread *thread, int waitMs);

// Whether run() has begun.
bool hasBegun();

// Called on the main thread, early in main: run() comes first when exit()
// is called on the main thread. Does nothing on another thread, whose
// thread-local objects go whenever it ends.
void guardMainThread();

// Called once the program is up (its event loop about to run): run() comes
// before the static objects made until now go when exit() is called on
// another thread. Called again later (once a library made its objects), it
// moves run() before those too.
void armAtExit();

} // namespace ProgramEnd
