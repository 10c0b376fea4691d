/*
 * Usage: talmire_testreaper PROGRAM [ARGS...]
 *
 * Runs one test program for the test runner (run-test.sh) and returns its
 * status, 128 + the signal for a program that a signal ended. Whatever the
 * program started and left running ends with it, however the program ended:
 * a failed check, QtTest's time-out (an abort, no destructor runs), a crash or
 * a kill. This process is the subreaper of everything below it, so what the
 * program started at any depth, detached or not, stays below it when its
 * parent goes; once the program has ended, all of it gets SIGTERM, and
 * SIGKILL what still runs after a bound. Those it ends are named on standard
 * error.
 *
 * SIGTERM, SIGINT and SIGHUP are passed on to the program, and the end of the
 * parent (the runner's shell) is a SIGTERM: the program then ends as it does
 * on that signal, and the rest with it.
 *
 * TALMIRE_TEST_REAPER_END_MS shortens (or lengthens) the bound after SIGTERM.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* What is left gets this long to end in order after SIGTERM: a client leaving
 * its meeting waits up to five seconds for the server's answer. */
static const long kEndMs = 15000;
/* After SIGKILL only a process stuck in the kernel takes long. */
static const long kKillMs = 10000;
/* How often the processes below are looked at while they end. */
static const long kPollMs = 20;
/* A process name as the kernel keeps it fits with room to spare. */
enum { kNameBytes = 64 };

static volatile sig_atomic_t g_program = 0;

static void passOn(int sig)
{
    if (g_program > 0) {
        kill((pid_t)g_program, sig);
    }
}

static long nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void pauseMs(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

/* Reaps whatever of ours has ended: the orphans that were handed to us. */
static void reapEnded(void)
{
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
}

struct Process
{
    pid_t pid;
    pid_t parent;
    char name[kNameBytes];
};

struct ProcessList
{
    struct Process *items;
    size_t count;
    size_t capacity;
};

static void append(struct ProcessList *list, const struct Process *process)
{
    if (list->count == list->capacity) {
        const size_t capacity = list->capacity ? list->capacity * 2 : 256;
        struct Process *items = realloc(list->items, capacity * sizeof *items);
        if (!items) {
            return;
        }
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = *process;
}

/* One process from /proc/<pid>/stat: "pid (name) state ppid ...", where the
 * name may hold spaces and brackets. False for one that is gone or has ended
 * (a zombie is only waiting for its parent). */
static int readProcess(pid_t pid, struct Process *process)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *file = fopen(path, "re");
    if (!file) {
        return 0;
    }
    char line[512];
    const size_t length = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    line[length] = '\0';
    const char *open = strchr(line, '(');
    const char *close = strrchr(line, ')');
    char state = 0;
    int parent = 0;
    if (!open || !close || close < open || sscanf(close + 1, " %c %d", &state, &parent) != 2
        || state == 'Z' || state == 'X') {
        return 0;
    }
    size_t nameLength = (size_t)(close - open - 1);
    if (nameLength >= sizeof process->name) {
        nameLength = sizeof process->name - 1;
    }
    memcpy(process->name, open + 1, nameLength);
    process->name[nameLength] = '\0';
    process->pid = pid;
    process->parent = (pid_t)parent;
    return 1;
}

/* Every running process below this one, parents before their children. */
static struct ProcessList below(void)
{
    struct ProcessList all = {NULL, 0, 0};
    struct ProcessList found = {NULL, 0, 0};
    DIR *proc = opendir("/proc");
    if (!proc) {
        return found;
    }
    struct dirent *entry;
    while ((entry = readdir(proc)) != NULL) {
        char *end = NULL;
        const long pid = strtol(entry->d_name, &end, 10);
        struct Process process;
        if (pid > 0 && end && *end == '\0' && readProcess((pid_t)pid, &process)) {
            append(&all, &process);
        }
    }
    closedir(proc);
    const pid_t self = getpid();
    /* Level by level: the children of this one, then theirs. */
    size_t levelStart = 0;
    for (size_t i = 0; i < all.count; ++i) {
        if (all.items[i].parent == self) {
            append(&found, &all.items[i]);
        }
    }
    while (levelStart < found.count) {
        const size_t levelEnd = found.count;
        for (size_t i = 0; i < all.count; ++i) {
            for (size_t j = levelStart; j < levelEnd; ++j) {
                if (all.items[i].parent == found.items[j].pid) {
                    append(&found, &all.items[i]);
                    break;
                }
            }
        }
        levelStart = levelEnd;
    }
    free(all.items);
    return found;
}

static void tell(const char *what, const struct ProcessList *list)
{
    fprintf(stderr, "test runner: %s:", what);
    for (size_t i = 0; i < list->count; ++i) {
        fprintf(stderr, "%s %d %s", i ? "," : "", (int)list->items[i].pid, list->items[i].name);
    }
    fprintf(stderr, "\n");
}

/* Waits, at most ms, until nothing runs below this one. */
static int belowEndsWithin(long ms)
{
    const long deadline = nowMs() + ms;
    for (;;) {
        reapEnded();
        struct ProcessList left = below();
        const size_t count = left.count;
        free(left.items);
        if (count == 0) {
            return 1;
        }
        if (nowMs() >= deadline) {
            return 0;
        }
        pauseMs(kPollMs);
    }
}

/* Ends everything below this one: SIGTERM once to all of it (new processes that
 * what is ending starts on its way out are its own), SIGKILL after the bound
 * to whatever runs then, until nothing does. */
static void endWhatIsLeft(long endMs)
{
    reapEnded();
    struct ProcessList left = below();
    if (left.count == 0) {
        free(left.items);
        return;
    }
    tell("ending what the test left running", &left);
    for (size_t i = 0; i < left.count; ++i) {
        kill(left.items[i].pid, SIGTERM);
        /* A stopped process takes its SIGTERM only once it goes on. */
        kill(left.items[i].pid, SIGCONT);
    }
    free(left.items);
    if (belowEndsWithin(endMs)) {
        return;
    }
    const long deadline = nowMs() + kKillMs;
    do {
        left = below();
        if (left.count == 0) {
            free(left.items);
            return;
        }
        tell("killing what did not end in time", &left);
        for (size_t i = 0; i < left.count; ++i) {
            kill(left.items[i].pid, SIGKILL);
        }
        free(left.items);
    } while (!belowEndsWithin(kPollMs * 10) && nowMs() < deadline);
    left = below();
    if (left.count > 0) {
        tell("still running after SIGKILL", &left);
    }
    free(left.items);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    long endMs = kEndMs;
    const char *endText = getenv("TALMIRE_TEST_REAPER_END_MS");
    if (endText && *endText) {
        endMs = strtol(endText, NULL, 10);
    }

    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("test runner: cannot keep what the test starts");
        return 125;
    }
    /* Signals that come before the program runs reach it once it does. */
    sigset_t passed;
    sigset_t before;
    sigemptyset(&passed);
    sigaddset(&passed, SIGTERM);
    sigaddset(&passed, SIGINT);
    sigaddset(&passed, SIGHUP);
    sigprocmask(SIG_BLOCK, &passed, &before);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGHUP, &action, NULL);
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        /* The runner went before it could tell us. */
        return 128 + SIGTERM;
    }

    const pid_t program = fork();
    if (program < 0) {
        perror("test runner: fork");
        return 125;
    }
    if (program == 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, NULL);
        execvp(argv[1], argv + 1);
        fprintf(stderr, "test runner: cannot run %s: %s\n", argv[1], strerror(errno));
        _exit(127);
    }
    g_program = program;
    sigprocmask(SIG_SETMASK, &before, NULL);

    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == program) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            perror("test runner: wait");
            return 125;
        }
    }
    g_program = 0;
    endWhatIsLeft(endMs);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
