/*
 * Maps a block of memory, registers it as the calling thread's alternate signal stack and records
 * it in a thread-local object, whose destructor undoes both steps when the thread ends.
 */
#include "signalstack.h"

#include <csignal>
#include <cstddef>
#include <sys/mman.h>

namespace {

constexpr std::size_t kAltStackSize = 64 * 1024;

// The alternate signal stack of one thread, taken down when the thread ends.
struct ThreadAltStack
{
    void *memory = nullptr;

    ~ThreadAltStack()
    {
        if (!memory) {
            return;
        }
        // Unregistered before it is unmapped, so that no signal handler can start on memory that
        // is gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAltStackSize);
    }
};
thread_local ThreadAltStack t_altStack;

} // namespace

void prepareSignalStack()
{
    if (t_altStack.memory) {
        return;
    }
    stack_t current{};
    // A stack registered by other code is kept; memory stays null, so the destructor leaves it
    // alone too.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        return; // one is set up already
    }
    void *memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t altStack{};
    altStack.ss_sp = memory;
    altStack.ss_size = kAltStackSize;
    if (::sigaltstack(&altStack, nullptr) != 0) {
        ::munmap(memory, kAltStackSize);
        return;
    }
    t_altStack.memory = memory;
}
