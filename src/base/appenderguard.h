#pragma once

#include <log4cxx/appender.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Hands each event to the appenders of its logger and of the loggers above
// it, as log4cxx would, but one appender at a time: log4cxx throws out of a
// write that fails (a full disk, /dev/full) and would end the program, and
// would skip the appenders after that one. A failing appender begins a
// spell: told once at once (standard error and the log's other appenders,
// logger "logging"), its lines dropped and counted; the first line it takes
// again says how many were lost. Runs on the log's thread alone.
class AppenderGuard
{
public:
    // Whether the logger takes a line of that level at all.
    static bool enabled(const log4cxx::LoggerPtr &logger, const log4cxx::LevelPtr &level);

    // Appends the event to every appender that takes it. Never throws.
    void append(const log4cxx::LoggerPtr &logger, const log4cxx::spi::LoggingEventPtr &event);

    // A line of the log's own (logger "logging").
    void tell(const log4cxx::LevelPtr &level, const QString &text);

    // Writes what the spells begun or ended have to tell: after the line at
    // hand, or after a banner, never inside it.
    void flushNotices();

    // Forgets the spells of appenders that are gone (after a configuration).
    void forgetGone();

private:
    struct Spell
    {
        std::weak_ptr<log4cxx::Appender> appender;
        QString what;
        QString reason;
        QDateTime since;
        quint64 lost = 0;
    };

    // To the appenders of the logger and of those above it that it passes
    // lines on to; a notice of a spell skips the appenders in one.
    void appendAlong(const log4cxx::LoggerPtr &logger, const log4cxx::spi::LoggingEventPtr &event,
                     bool notice);
    bool appendTo(const log4cxx::AppenderPtr &appender, const log4cxx::spi::LoggingEventPtr &event,
                  bool notice);
    void failed(const log4cxx::AppenderPtr &appender, const QString &reason);
    void recovered(const log4cxx::AppenderPtr &appender);
    Spell *spellOf(const log4cxx::Appender *appender);

    std::map<const log4cxx::Appender *, Spell> m_spells;
    // Lines of the log's own still to be written, after the event at hand.
    std::vector<log4cxx::spi::LoggingEventPtr> m_notices;
    bool m_flushing = false;
};
