#include "appenderguard.h"

#include "logfiles.h"
#include "logproperties.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/level.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/spi/loggerrepository.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace log4cxx;

namespace {

const char kLoggerName[] = "logging";
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss.zzz";

QString describeAppender(const AppenderPtr &appender)
{
    QString what
        = QStringLiteral("appender \"%1\"").arg(QString::fromStdString(appender->getName()));
    if (const auto file = std::dynamic_pointer_cast<FileAppender>(appender)) {
        what += QStringLiteral(" (%1)").arg(QString::fromStdString(file->getFile()));
    }
    return what;
}

void toStandardError(const QString &text)
{
    std::fprintf(stderr, "logging: %s\n", text.toUtf8().constData());
}

// Whether the file's last byte ends a line: a write cut short by a full disk
// leaves part of a line behind, which the next line would run on from.
bool endsInTheMiddleOfALine(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    char last = '\n';
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && ::pread(fd, &last, 1, info.st_size - 1) != 1) {
        last = '\n';
    }
    ::close(fd);
    return last != '\n';
}

qint64 sizeOf(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
}

// Before a file appender that failed writes again: its file reopened if a
// failed roll-over left it closed (appending, so nothing is lost), the line
// the failure cut ended, and a rolling appender's count of the file's bytes
// made to hold the bytes of that cut line, which log4cxx did not count.
void repair(const AppenderPtr &appender, helpers::Pool &pool)
{
    const auto file = std::dynamic_pointer_cast<FileAppender>(appender);
    if (!file || file->getFile().empty()) {
        return;
    }
    if (!file->getWriter()) {
        file->setAppend(true);
        file->activateOptions(pool);
        if (!file->getWriter()) {
            return;
        }
    }
    const std::string path = logfiles::nativeName(file->getFile());
    if (endsInTheMiddleOfALine(path)) {
        const helpers::WriterPtr writer = file->getWriter();
        writer->write(LOG4CXX_STR("\n"), pool);
        writer->flush(pool);
    }
    if (const auto rolling = std::dynamic_pointer_cast<rolling::RollingFileAppender>(appender)) {
        const qint64 size = sizeOf(path);
        if (size > qint64(rolling->getFileLength())) {
            rolling->incrementFileLength(size_t(size) - rolling->getFileLength());
        }
    }
}

// A file appender whose file is not open (a roll-over that failed to reopen
// it) takes lines without a word: log4cxx drops them. That is a failure too.
bool lostItsFile(const AppenderPtr &appender)
{
    const auto file = std::dynamic_pointer_cast<FileAppender>(appender);
    return file && !file->getFile().empty() && !file->getWriter();
}

} // namespace

bool AppenderGuard::enabled(const LoggerPtr &logger, const LevelPtr &level)
{
    return logger && logger->isEnabledFor(level);
}

void AppenderGuard::append(const LoggerPtr &logger, const spi::LoggingEventPtr &event)
{
    appendAlong(logger, event, false);
}

void AppenderGuard::appendAlong(const LoggerPtr &logger, const spi::LoggingEventPtr &event,
                                bool notice)
{
    // As log4cxx's callAppenders: the logger's appenders, then its parents'
    // as long as each passes the line on.
    for (LoggerPtr at = logger; at; at = at->getParent()) {
        for (const AppenderPtr &appender : at->getAllAppenders()) {
            if (appender) {
                appendTo(appender, event, notice);
            }
        }
        if (!at->getAdditivity()) {
            break;
        }
    }
}

void AppenderGuard::tell(const LevelPtr &level, const QString &text)
{
    const LoggerPtr logger = Logger::getLogger(kLoggerName);
    if (enabled(logger, level)) {
        append(logger,
               std::make_shared<spi::LoggingEvent>(logger->getName(), level, text.toStdString(),
                                                   spi::LocationInfo::getLocationUnavailable()));
    }
    flushNotices();
}

bool AppenderGuard::appendTo(const AppenderPtr &appender, const spi::LoggingEventPtr &event,
                             bool notice)
{
    Spell *spell = spellOf(appender.get());
    // A notice of a spell does not go to an appender that cannot write it.
    if (spell && notice) {
        return false;
    }
    helpers::Pool pool;
    QString reason;
    // Nothing may leave the log's thread: it would end the program.
    try {
        if (spell) {
            repair(appender, pool);
        }
        appender->doAppend(event, pool);
        if (lostItsFile(appender)) {
            reason = QStringLiteral("its file is not open");
        }
    } catch (const std::exception &error) {
        reason = logproperties::describe(error);
    } catch (...) {
        reason = QStringLiteral("an unknown failure");
    }
    if (!reason.isEmpty()) {
        failed(appender, reason);
        return false;
    }
    if (spell) {
        recovered(appender);
    }
    return true;
}

void AppenderGuard::failed(const AppenderPtr &appender, const QString &reason)
{
    if (Spell *spell = spellOf(appender.get())) {
        ++spell->lost;
        return;
    }
    Spell spell;
    spell.appender = appender;
    spell.what = describeAppender(appender);
    spell.reason = reason;
    spell.since = QDateTime::currentDateTime();
    spell.lost = 1;
    const QString text = QStringLiteral("%1 cannot write: %2; its lines are dropped until it can")
                             .arg(spell.what, reason);
    m_spells[appender.get()] = spell;
    toStandardError(text);
    const LoggerPtr logger = Logger::getLogger(kLoggerName);
    if (enabled(logger, Level::getError())) {
        m_notices.push_back(std::make_shared<spi::LoggingEvent>(
            logger->getName(), Level::getError(), text.toStdString(),
            spi::LocationInfo::getLocationUnavailable()));
    }
}

void AppenderGuard::recovered(const AppenderPtr &appender)
{
    const auto it = m_spells.find(appender.get());
    if (it == m_spells.end()) {
        return;
    }
    const Spell spell = it->second;
    m_spells.erase(it);
    const QString text = QStringLiteral("%1 writes again; %2 lines were lost since %3 (%4)")
                             .arg(spell.what)
                             .arg(spell.lost)
                             .arg(spell.since.toString(QLatin1String(kTimeFormat)), spell.reason);
    toStandardError(text);
    const LoggerPtr logger = Logger::getLogger(kLoggerName);
    if (enabled(logger, Level::getWarn())) {
        m_notices.push_back(std::make_shared<spi::LoggingEvent>(
            logger->getName(), Level::getWarn(), text.toStdString(),
            spi::LocationInfo::getLocationUnavailable()));
    }
}

AppenderGuard::Spell *AppenderGuard::spellOf(const Appender *appender)
{
    const auto it = m_spells.find(appender);
    if (it == m_spells.end()) {
        return nullptr;
    }
    // Another appender made where a gone one was.
    const AppenderPtr alive = it->second.appender.lock();
    if (!alive || alive.get() != appender) {
        m_spells.erase(it);
        return nullptr;
    }
    return &it->second;
}

void AppenderGuard::flushNotices()
{
    // A notice that fails on an appender adds one more at most for each.
    if (m_flushing) {
        return;
    }
    m_flushing = true;
    const LoggerPtr logger = Logger::getLogger(kLoggerName);
    while (!m_notices.empty()) {
        const spi::LoggingEventPtr notice = m_notices.front();
        m_notices.erase(m_notices.begin());
        appendAlong(logger, notice, true);
    }
    m_flushing = false;
}

void AppenderGuard::forgetGone()
{
    for (auto it = m_spells.begin(); it != m_spells.end();) {
        if (it->second.appender.expired()) {
            it = m_spells.erase(it);
        } else {
            ++it;
        }
    }
}
