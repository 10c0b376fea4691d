#include "logfiles.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/rolloverdescription.h>
#include <log4cxx/rolling/triggeringpolicy.h>
#include <log4cxx/spi/appenderattachable.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>

namespace logfiles {
using namespace log4cxx;

namespace {

// The log holds chat, names and rooms: every file the logging writes, and
// every folder it makes for one, is the owner's alone, whatever appender or
// rolling policy a properties file names. log4cxx (through APR) and the gzip
// and zip it starts for compressed backups create them with the default
// permissions less the process umask, so what creates them runs with the
// umask tightened: each configuration, and each action of a roll-over.

std::mutex g_umaskMutex;
int g_umaskDepth = 0;
mode_t g_savedUmask = 0;

} // namespace

// The umask is process-wide: other threads making files at the same moment
// only get tighter ones, never laxer.
OwnerOnlyScope::OwnerOnlyScope()
{
    std::lock_guard<std::mutex> lock(g_umaskMutex);
    if (g_umaskDepth++ == 0) {
        g_savedUmask = ::umask(S_IRWXG | S_IRWXO);
        // A umask tighter than this one stays.
        ::umask(g_savedUmask | S_IRWXG | S_IRWXO);
    }
}

OwnerOnlyScope::~OwnerOnlyScope()
{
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
        const bool done = m_inner ? m_inner->execute(pool) : true;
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
            if (policy && !std::dynamic_pointer_cast<OwnerOnlyRollingPolicy>(policy)) {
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

void ownAllAppenders()
{
    std::set<const Appender *> seen;
    ownAppenders(Logger::getRootLogger()->getAllAppenders(), seen);
    for (const LoggerPtr &logger : LogManager::getCurrentLoggers()) {
        ownAppenders(logger->getAllAppenders(), seen);
    }
}

} // namespace logfiles
