#pragma once
// What the exit probes share: they report from their last exit handler, after
// the program's static objects (Qt's and the C++ library's among them) are
// gone, so everything here is plain system calls.

#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace exitprobe {

inline void say(const char *line)
{
    const ssize_t written = ::write(STDOUT_FILENO, line, std::strlen(line));
    (void)written;
}

// The names of this process's threads that begin with prefix, each after a
// space; empty when none runs.
inline std::string threadsNamed(const char *prefix)
{
    std::string names;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        return " (no /proc)";
    }
    while (const dirent *task = ::readdir(tasks)) {
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        const int fd = task->d_name[0] == '.' ? -1 : ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            continue;
        }
        char name[32] = {};
        const ssize_t length = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (length > 0 && std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
            names += ' ' + std::string(name, size_t(length - 1));
        }
    }
    ::closedir(tasks);
    return names;
}

// Waits up to boundMs for those threads to end; the names of those that still
// run, or empty once none does.
inline std::string threadsLeftAfter(const char *prefix, int boundMs)
{
    constexpr int kPollMs = 20;
    std::string running;
    for (int waited = 0; waited < boundMs; waited += kPollMs) {
        running = threadsNamed(prefix);
        if (running.empty()) {
            return running;
        }
        const struct timespec pause = {0, kPollMs * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    return running;
}

} // namespace exitprobe
