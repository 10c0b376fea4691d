/*
 * Preloaded into a program by tests (LD_PRELOAD): SIGUSR2 sent to the
 * program's main thread (tgkill with the process id as the thread id) blocks
 * that thread for good, as a real hang of the GUI thread would. The other
 * threads and the process's signal handlers go on. It says so on standard
 * error once the thread is held.
 */
#include <signal.h>
#include <string.h>
#include <unistd.h>

static void holdThread(int sig)
{
    (void)sig;
    static const char text[] = "hangonrequest: the main thread is held\n";
    ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    for (;;) {
        pause();
    }
}

__attribute__((constructor)) static void installHangRequest(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = holdThread;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, NULL);
}
