#include "logfiles.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/rollingpolicybase.h>
#include <log4cxx/rolling/rolloverdescription.h>
#include <log4cxx/rolling/triggeringpolicy.h>
#include <log4cxx/spi/appenderattachable.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <regex>
#include <set>
#include <utility>

namespace logfiles {
using namespace log4cxx;

namespace {

// The log holds chat, names and rooms: every file the logging writes, and
// every folder it makes for one, is the owner's alone, whatever appender or
// rolling policy a properties file names. log4cxx (through APR) and the gzip
// and zip it starts for compressed backups create them with the default
// permissions less the umask, so what creates them runs with the umask
// tightened: the log's thread keeps a umask of its own for that; where the
// system refuses it, the process umask is tightened around each
// configuration and each action of a roll-over.

std::mutex g_umaskMutex;
int g_umaskDepth = 0;
mode_t g_savedUmask = 0;

thread_local bool t_ownUmask = false;

} // namespace

bool keepOwnerOnlyUmask()
{
    if (::unshare(CLONE_FS) != 0) {
        return false;
    }
    const mode_t user = ::umask(S_IRWXG | S_IRWXO);
    ::umask(user | S_IRWXG | S_IRWXO);
    t_ownUmask = true;
    return true;
}

// The umask is process-wide: other threads making files at the same moment
// only get tighter ones, never laxer; but a program another thread starts
// meanwhile keeps it for its whole life.
OwnerOnlyScope::OwnerOnlyScope()
{
    if (t_ownUmask) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_umaskMutex);
    if (g_umaskDepth++ == 0) {
        g_savedUmask = ::umask(S_IRWXG | S_IRWXO);
        // A umask tighter than this one stays.
        ::umask(g_savedUmask | S_IRWXG | S_IRWXO);
    }
}

OwnerOnlyScope::~OwnerOnlyScope()
{
    if (t_ownUmask) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_umaskMutex);
    if (--g_umaskDepth == 0) {
        ::umask(g_savedUmask);
    }
}

std::string nativeName(const LogString &name)
{
    std::string path;
    helpers::Transcoder::encode(name, path);
    return path;
}

void makeOwnerOnlyFolders(const std::string &folder)
{
    std::string::size_type slash = 0;
    do {
        slash = folder.find('/', slash + 1);
        ::mkdir(folder.substr(0, slash).c_str(), S_IRWXU);
    } while (slash != std::string::npos);
}

namespace {

// Makes the regular file by that name the owner's alone: created so when asked
// and missing, tightened when an earlier run (or another program) left it
// readable by others. Anything else by that name (a terminal, /dev/null, a
// pipe) is not ours to change; it is opened without blocking, so a pipe that
// nobody reads cannot hold the program.
void tightenOwnerOnly(const std::string &path, bool create)
{
    if (path.empty()) {
        return;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return;
    }
    const int flags
        = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return;
    }
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && (info.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    ::close(fd);
}

// The file a roll-over has the appender open next, made owner-only (with the
// folders on its way) before the appender opens it: that open happens outside
// any action, where the umask is the program's.
void createOwnerOnly(const LogString &file)
{
    const std::string path = nativeName(file);
    const std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        makeOwnerOnlyFolders(path.substr(0, slash));
    }
    tightenOwnerOnly(path, true);
}

// One action of a roll-over (the rename of the full file, the compression of a
// backup by a gzip or zip child process, or whatever the policy plans) runs
// with the umask tightened, so the files and folders it makes, the compressed
// backups included, are the owner's alone. After the rename, the name the
// appender reopens is made owner-only too.
class OwnerOnlyAction : public rolling::Action
{
public:
    OwnerOnlyAction(rolling::ActionPtr inner, LogString reopened)
        : m_inner(std::move(inner))
        , m_reopened(std::move(reopened))
    {
    }

    bool execute(helpers::Pool &pool) const override
    {
        OwnerOnlyScope scope;
        bool done = false;
        // A compression that fails (a full disk) would leave the appender
        // without its file: log4cxx reopens it only after an action that
        // returns. It says why itself; the roll-over is taken as not done.
        try {
            done = m_inner ? m_inner->execute(pool) : true;
        } catch (const std::exception &) {
            done = false;
        }
        if (!m_reopened.empty()) {
            createOwnerOnly(m_reopened);
        }
        return done;
    }

private:
    const rolling::ActionPtr m_inner;
    const LogString m_reopened;
};

// Wraps the rolling policy of a rolling file appender (of any class: the
// built-in log, and whatever a properties file names, daily ones included),
// so that each roll-over's actions make only owner-only files.
class OwnerOnlyRollingPolicy : public rolling::RollingPolicy
{
public:
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(rolling::RollingPolicy)
    LOG4CXX_CAST_ENTRY(spi::OptionHandler)
    END_LOG4CXX_CAST_MAP()

    explicit OwnerOnlyRollingPolicy(rolling::RollingPolicyPtr inner)
        : m_inner(std::move(inner))
    {
    }

    void activateOptions(helpers::Pool &pool) override { m_inner->activateOptions(pool); }
    void setOption(const LogString &option, const LogString &value) override
    {
        m_inner->setOption(option, value);
    }
    rolling::RolloverDescriptionPtr initialize(const LogString &activeFile, bool append,
                                               helpers::Pool &pool) override
    {
        OwnerOnlyScope scope;
        return ownerOnly(activeFile, m_inner->initialize(activeFile, append, pool));
    }
    rolling::RolloverDescriptionPtr rollover(const LogString &activeFile, bool append,
                                             helpers::Pool &pool) override
    {
        OwnerOnlyScope scope;
        return ownerOnly(activeFile, m_inner->rollover(activeFile, append, pool));
    }

    const rolling::RollingPolicyPtr &inner() const { return m_inner; }

private:
    static rolling::RolloverDescriptionPtr ownerOnly(const LogString &activeFile,
                                                     const rolling::RolloverDescriptionPtr &plan)
    {
        if (!plan) {
            return plan;
        }
        const LogString &next = plan->getActiveFileName();
        // A policy that moves on to another name (a time-based one without a
        // File) has the appender open it before any action runs.
        if (next != activeFile) {
            createOwnerOnly(next);
        }
        const rolling::ActionPtr asynchronous = plan->getAsynchronous();
        return std::make_shared<rolling::RolloverDescription>(
            next, plan->getAppend(),
            std::make_shared<OwnerOnlyAction>(plan->getSynchronous(), next),
            asynchronous ? std::make_shared<OwnerOnlyAction>(asynchronous, LogString())
                         : rolling::ActionPtr());
    }

    const rolling::RollingPolicyPtr m_inner;
};

// Every appender that writes a file, wherever it hangs (a logger, or an
// appender that passes events on, such as an AsyncAppender): its file made
// the owner's alone if an earlier run left it laxer, and its roll-overs
// wrapped as above. Runs after every configuration, by class relation alone,
// so the next class a properties file can name is covered too.
void ownAppenders(const AppenderList &appenders, std::set<const Appender *> &seen)
{
    for (const AppenderPtr &appender : appenders) {
        if (!appender || !seen.insert(appender.get()).second) {
            continue;
        }
        if (const auto file = std::dynamic_pointer_cast<FileAppender>(appender)) {
            tightenOwnerOnly(nativeName(file->getFile()), false);
        }
        if (const auto rolling
            = std::dynamic_pointer_cast<rolling::RollingFileAppender>(appender)) {
            const rolling::RollingPolicyPtr policy = rolling->getRollingPolicy();
            const auto wrapped = std::dynamic_pointer_cast<OwnerOnlyRollingPolicy>(policy);
            if (const auto named = std::dynamic_pointer_cast<rolling::RollingPolicyBase>(
                    wrapped ? wrapped->inner() : policy)) {
                ownBackups(named->getFileNamePattern());
            }
            if (policy && !wrapped) {
                // A policy that also says when to roll keeps saying it.
                if (!rolling->getTriggeringPolicy()) {
                    if (auto trigger
                        = std::dynamic_pointer_cast<rolling::TriggeringPolicy>(policy)) {
                        rolling->setTriggeringPolicy(trigger);
                    }
                }
                rolling->setRollingPolicy(std::make_shared<OwnerOnlyRollingPolicy>(policy));
            }
        }
        if (const auto nested = std::dynamic_pointer_cast<spi::AppenderAttachable>(appender)) {
            ownAppenders(nested->getAllAppenders(), seen);
        }
    }
}

} // namespace

namespace {

// Walks no more entries than this for one pattern: a pattern whose first
// folder is a large one (a home) must not hold the log's thread.
constexpr int kBackupWalkEntries = 100000;

std::string regexEscaped(const std::string &text)
{
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string escaped;
    for (const char c : text) {
        if (special.find(c) != std::string::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// What a file name pattern names, as a regular expression over the path
// below `folder` (the folder of its text before the first conversion), and
// how many folders deep that path goes.
struct BackupNames
{
    std::string folder;
    std::string expression;
    int depth = 0;
};

BackupNames backupNamesOf(const std::string &pattern)
{
    std::string base = pattern;
    std::string compressed;
    for (const char *suffix : {".gz", ".zip"}) {
        const std::string end(suffix);
        if (base.size() > end.size()
            && base.compare(base.size() - end.size(), end.size(), end) == 0) {
            base.resize(base.size() - end.size());
            compressed = end;
        }
    }
    // The text before the first conversion ("%%" is a "%").
    std::string::size_type first = 0;
    while ((first = base.find('%', first)) != std::string::npos && first + 1 < base.size()
           && base[first + 1] == '%') {
        first += 2;
    }
    const std::string::size_type slash
        = base.rfind('/', first == std::string::npos ? std::string::npos : first);
    BackupNames names;
    names.folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash + 1);
    const std::string rest = slash == std::string::npos ? base : base.substr(slash + 1);

    std::string literal;
    const auto flush = [&names, &literal] {
        names.expression += regexEscaped(literal);
        literal.clear();
    };
    for (std::string::size_type at = 0; at < rest.size(); ++at) {
        const char c = rest[at];
        if (c == '/') {
            ++names.depth;
        }
        if (c != '%' || at + 1 >= rest.size()) {
            literal += c;
            continue;
        }
        if (rest[at + 1] == '%') {
            literal += '%';
            ++at;
            continue;
        }
        flush();
        std::string::size_type end = at + 1;
        while (end < rest.size()
               && (rest[end] == '-' || rest[end] == '.'
                   || std::isdigit(static_cast<unsigned char>(rest[end])))) {
            ++end;
        }
        std::string name;
        while (end < rest.size() && std::isalpha(static_cast<unsigned char>(rest[end]))) {
            name += rest[end++];
        }
        std::string option;
        if (end < rest.size() && rest[end] == '{') {
            const std::string::size_type close = rest.find('}', end);
            option = rest.substr(end + 1,
                                 close == std::string::npos ? std::string::npos : close - end - 1);
            end = close == std::string::npos ? rest.size() : close + 1;
        }
        if (name == "i" || name == "index") {
            names.expression += "[0-9]+";
        } else {
            // A date, whose format may name folders of its own.
            names.expression += "[^/]+";
            for (const char f : option) {
                if (f == '/') {
                    names.expression += "/[^/]+";
                    ++names.depth;
                }
            }
        }
        at = end - 1;
    }
    flush();
    if (!compressed.empty()) {
        names.expression += "(" + regexEscaped(compressed) + ")?";
    }
    return names;
}

// The file by that name in the folder, if it is a regular file of the
// user's, made the owner's alone; a link is left alone.
void tightenEntry(int folder, const char *name)
{
    const int fd = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // A path-only descriptor takes no fchmod; its /proc name does.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::chmod(self.c_str(), S_IRUSR | S_IWUSR) != 0) {
            ::fchmodat(folder, name, S_IRUSR | S_IWUSR, 0);
        }
    }
    ::close(fd);
}

void walkBackups(int folder, const std::string &below, int depthLeft, const std::regex &names,
                 int &budget)
{
    const int listed = ::dup(folder);
    if (listed < 0) {
        return;
    }
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (--budget < 0) {
            break;
        }
        const std::string name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = below.empty() ? name : below + '/' + name;
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode) && depthLeft > 0) {
            const int sub
                = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                walkBackups(sub, path, depthLeft - 1, names, budget);
                ::close(sub);
            }
        } else if (S_ISREG(info.st_mode) && depthLeft == 0 && std::regex_match(path, names)) {
            tightenEntry(folder, name.c_str());
        }
    }
    ::closedir(dir);
}

} // namespace

void ownBackups(const LogString &fileNamePattern)
{
    if (fileNamePattern.empty()) {
        return;
    }
    const BackupNames backups = backupNamesOf(nativeName(fileNamePattern));
    std::regex names;
    try {
        names = std::regex(backups.expression);
    } catch (const std::regex_error &) {
        return;
    }
    // The pattern's own folder may be a link: the user named it.
    const int folder = ::open(backups.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    int budget = kBackupWalkEntries;
    walkBackups(folder, std::string(), backups.depth, names, budget);
    ::close(folder);
}

void ownAllAppenders()
{
    std::set<const Appender *> seen;
    ownAppenders(Logger::getRootLogger()->getAllAppenders(), seen);
    for (const LoggerPtr &logger : LogManager::getCurrentLoggers()) {
        ownAppenders(logger->getAllAppenders(), seen);
    }
}

} // namespace logfiles
