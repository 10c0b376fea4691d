#include "logproperties.h"

#include "logfiles.h"

#include <log4cxx/config/propertysetter.h>
#include <log4cxx/helpers/charsetencoder.h>
#include <log4cxx/helpers/class.h>
#include <log4cxx/helpers/loglog.h>
#include <log4cxx/helpers/optionconverter.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/helpers/stringhelper.h>
#include <log4cxx/helpers/stringtokenizer.h>
#include <log4cxx/layout.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/net/smtpappender.h>
#include <log4cxx/net/syslogappender.h>
#include <log4cxx/net/telnetappender.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/rolling/fixedwindowrollingpolicy.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/timebasedrollingpolicy.h>
#include <log4cxx/spi/appenderattachable.h>
#include <log4cxx/spi/filter.h>
#include <log4cxx/spi/loggerrepository.h>

// After log4cxx's headers: Qt's "emit" is a word in them.
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QVector>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The text is handed to log4cxx as the UTF-8 it is.
static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "log4cxx's LogString is expected to hold UTF-8");

namespace logproperties {
using namespace log4cxx;
using helpers::OptionConverter;
using helpers::StringHelper;
using logfiles::nativeName;

namespace {

constexpr int kUtf8Mib = 106;
constexpr qint64 kMaxPropertiesBytes = 1024 * 1024;
// A value quoted in a message, cut: a key or value can be a megabyte long.
constexpr int kShownChars = 160;

QString shown(const LogString &text)
{
    const QString whole = QString::fromStdString(text);
    return whole.size() <= kShownChars ? whole : whole.left(kShownChars) + QStringLiteral("…");
}

bool isUtf8(const char *bytes, int size)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(kUtf8Mib)->toUnicode(bytes, size, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The blanks log4cxx skips before a key: a form feed is a key's first letter.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The properties file is UTF-8, as editors write it (and a path in it names
// the folder Qt would name). A line that is not valid UTF-8 was written in the
// format's first encoding, ISO-8859-1 (an editor set to Latin-1, or a line
// pasted from such a file), and that line alone is read as such: taking its
// "é" for UTF-8 would name another folder, and taking the whole file for
// ISO-8859-1 would rename every folder its UTF-8 lines name. A line is the
// format's: one ending in an unescaped backslash goes on in the next (a
// comment never does). Returns the file as UTF-8, and for each line read as
// ISO-8859-1 the number of the first of its file lines that is not UTF-8.
QByteArray asUtf8(const QByteArray &bytes, QVector<int> &latin1Lines)
{
    QByteArray text;
    text.reserve(bytes.size());
    const char *const data = bytes.constData();
    const int size = bytes.size();
    int unitStart = 0;
    int notUtf8 = 0; // the first line of the unit that is not UTF-8
    bool comment = false;
    int number = 1;
    for (int at = 0; at < size; ++number) {
        const int begin = at;
        int end = begin;
        while (end < size && data[end] != '\n' && data[end] != '\r') {
            ++end;
        }
        at = end;
        if (at < size) {
            at += (data[at] == '\r' && at + 1 < size && data[at + 1] == '\n') ? 2 : 1;
        }
        if (begin == unitStart) {
            int first = begin;
            while (first < end && isBlank(data[first])) {
                ++first;
            }
            comment = first < end && (data[first] == '#' || data[first] == '!');
            notUtf8 = 0;
        }
        if (notUtf8 == 0 && !isUtf8(data + begin, end - begin)) {
            notUtf8 = number;
        }
        int backslashes = 0;
        while (end - backslashes > begin && data[end - backslashes - 1] == '\\') {
            ++backslashes;
        }
        const bool goesOn = !comment && backslashes % 2 == 1 && at < size;
        if (goesOn) {
            continue;
        }
        const QByteArray unit = bytes.mid(unitStart, at - unitStart);
        if (notUtf8 != 0) {
            latin1Lines.append(notUtf8);
            text += QString::fromLatin1(unit).toUtf8();
        } else {
            text += unit;
        }
        unitStart = at;
    }
    return text;
}

// ---------------------------------------------------------------------------
// What PropertyConfigurator reads, read the way it reads it.

const LogString kAppenderPrefix = LOG4CXX_STR("log4j.appender.");

// The value of a key with its ${} names replaced, as log4cxx reads it.
LogString valueOf(helpers::Properties &properties, const LogString &key)
{
    return OptionConverter::findAndSubst(key, properties);
}

// The name of the class a key gives, trimmed as log4cxx trims it; empty
// where its value cannot be read.
LogString classNameAt(helpers::Properties &properties, const LogString &key)
{
    try {
        return StringHelper::trim(valueOf(properties, key));
    } catch (const std::exception &) {
        return LogString();
    }
}

// The class a key names, as log4cxx looks it up (trimmed, by its last part,
// in any case); none when the key names nothing or a class log4cxx lacks.
const helpers::Class *classAt(helpers::Properties &properties, const LogString &key)
{
    const LogString name = classNameAt(properties, key);
    if (name.empty()) {
        return nullptr;
    }
    try {
        return &helpers::Class::forName(name);
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool isClass(const helpers::Class *found, const helpers::Class &wanted)
{
    return found && found->getName() == wanted.getName();
}

// The options of what a prefix ("log4j.appender.a.") configures, as
// PropertySetter takes them: the keys right below it. The keys are sorted.
struct Option
{
    LogString key;
    LogString name;
};

std::vector<Option> optionsAt(const std::vector<LogString> &keys, const LogString &prefix,
                              bool ofAppender)
{
    std::vector<Option> options;
    for (auto it = std::lower_bound(keys.begin(), keys.end(), prefix);
         it != keys.end() && StringHelper::startsWith(*it, prefix); ++it) {
        if (it->find(LOG4CXX_STR('.'), prefix.size() + 1) != LogString::npos) {
            continue;
        }
        LogString name = it->substr(prefix.size());
        // An appender's layout is made apart from its options.
        if (ofAppender && name == LOG4CXX_STR("layout")) {
            continue;
        }
        options.push_back({*it, std::move(name)});
    }
    return options;
}

// What PropertyConfigurator sets up from the file: the loggers it configures
// and the appenders they name, in the order it makes them.
struct Plan
{
    bool root = false;
    std::vector<LogString> loggers;
    std::vector<LogString> appenders;
};

// ---------------------------------------------------------------------------
// Bounds on what log4cxx would otherwise run into without any.

// log4cxx replaces each "${name}" in a value it reads by the environment
// variable of that name, or else by the property, and again in what it put
// in, one stack frame deeper each time and with no bound: "x=${x}" overflows
// the stack, a chain of thousands of names comes near it, and names that
// double each other a few times over fill the memory or keep it busy for
// ever. So each name's replacement is measured here once (how long it is, how
// many names it replaces, how deep it nests) before log4cxx replaces any.
constexpr int kMaxSubstitutionDepth = 32;
constexpr quint64 kMaxSubstitutedLength = 1024 * 1024;
constexpr quint64 kMaxTotalSubstitutedLength = 8 * 1024 * 1024;
constexpr quint64 kMaxSubstitutions = 100000;
// Past every bound above, so that sums never wrap.
constexpr quint64 kSaturated = quint64(1) << 62;

quint64 saturatedSum(quint64 a, quint64 b)
{
    return std::min(a + b, kSaturated);
}

class Substitutions
{
public:
    explicit Substitutions(const std::map<LogString, LogString> &properties)
        : m_properties(properties)
    {
    }

    // Whether a ${} name in the file names the key, as measured by check().
    bool names(const LogString &key) const { return m_measured.count(key) != 0; }

    // Why the file's ${} names cannot be replaced safely, or nothing.
    QString check()
    {
        quint64 length = 0;
        quint64 names = 0;
        for (const auto &[key, value] : m_properties) {
            Measure measure;
            if (!measureValue(value, 0, measure)) {
                return m_endless ? QStringLiteral("the ${} names in %1 name each other, "
                                                  "so replacing them never ends")
                                       .arg(shown(key))
                                 : QStringLiteral("the ${} names in %1 nest deeper than %2 levels")
                                       .arg(shown(key), QString::number(kMaxSubstitutionDepth));
            }
            if (measure.length > kMaxSubstitutedLength) {
                return QStringLiteral("the ${} names in %1 grow it past %2 bytes")
                    .arg(shown(key), QString::number(kMaxSubstitutedLength));
            }
            length = saturatedSum(length, measure.length);
            names = saturatedSum(names, measure.names);
            if (length > kMaxTotalSubstitutedLength) {
                return QStringLiteral("its ${} names grow its values past %1 bytes in all")
                    .arg(kMaxTotalSubstitutedLength);
            }
            if (names > kMaxSubstitutions) {
                return QStringLiteral("its values have more than %1 ${} names to replace in all")
                    .arg(kMaxSubstitutions);
            }
        }
        return QString();
    }

private:
    struct Measure
    {
        quint64 length = 0;
        quint64 names = 0;
        int depth = 0; // the stack frames log4cxx takes to replace it
    };

    // Scans a value as OptionConverter::substVars does.
    bool measureValue(const LogString &value, int level, Measure &measure)
    {
        const LogString open = LOG4CXX_STR("${");
        for (size_t at = 0;;) {
            const size_t start = value.find(open, at);
            if (start == LogString::npos) {
                measure.length = saturatedSum(measure.length, value.size() - at);
                return true;
            }
            measure.length = saturatedSum(measure.length, start - at);
            const size_t stop = value.find(LOG4CXX_STR('}'), start);
            if (stop == LogString::npos) {
                // log4cxx throws at it, which refuses the file if it reads it.
                measure.length = saturatedSum(measure.length, value.size() - start);
                return true;
            }
            Measure inner;
            if (!measureName(value.substr(start + open.size(), stop - start - open.size()),
                             level + 1, inner)) {
                return false;
            }
            measure.length = saturatedSum(measure.length, inner.length);
            measure.names = saturatedSum(measure.names, inner.names + 1);
            measure.depth = std::max(measure.depth, inner.depth);
            at = stop + 1;
        }
    }

    // `level` is the stack frame log4cxx would replace the name's value in.
    bool measureName(const LogString &name, int level, Measure &measure)
    {
        const auto known = m_measured.find(name);
        if (known != m_measured.end()) {
            measure = known->second;
            return level - 1 + measure.depth <= kMaxSubstitutionDepth;
        }
        if (m_open.count(name) != 0) {
            m_endless = true;
            return false;
        }
        // As log4cxx looks it up: the environment first (with the few names
        // it answers itself, such as user.home), then the file.
        LogString replacement = OptionConverter::getSystemProperty(name, LogString());
        if (replacement.empty()) {
            const auto property = m_properties.find(name);
            if (property != m_properties.end()) {
                replacement = property->second;
            }
        }
        // An empty value is not replaced any further.
        if (replacement.empty()) {
            m_measured.emplace(name, Measure());
            measure = Measure();
            return true;
        }
        if (level > kMaxSubstitutionDepth) {
            return false;
        }
        m_open.insert(name);
        Measure own;
        const bool within = measureValue(replacement, level, own);
        m_open.erase(name);
        if (!within) {
            return false;
        }
        own.depth += 1;
        m_measured.emplace(name, own);
        measure = own;
        return level - 1 + own.depth <= kMaxSubstitutionDepth;
    }

    const std::map<LogString, LogString> &m_properties;
    std::unordered_map<LogString, Measure> m_measured;
    std::unordered_set<LogString> m_open;
    bool m_endless = false;
};

// log4cxx's hierarchy of loggers takes time that grows with the square of
// their number, to set them up and again to undo them (40,000 took a minute),
// and a logger's name costs it a copy of each of its ancestors' names (one
// of a million dots would take terabytes). It copies and searches all of the
// file's keys for the options of each part of each appender (7,000 appenders
// took 25 seconds, 32 in a megabyte of keys it reads take a fifth of one).
constexpr int kMaxLoggers = 1000;
constexpr int kMaxLoggerDepth = 64;
constexpr int kMaxAppenders = 32;

// log4cxx reads a level written "NAME#class" with a level class of that name
// and takes any class it knows for one, unchecked: "DEBUG#FileAppender"
// crashes the program.
QString foreignLevelClass(const LogString &key, const LogString &value)
{
    const size_t hash = value.find(LOG4CXX_STR('#'));
    if (hash == LogString::npos || hash == 0) {
        return QString();
    }
    const LogString className = value.substr(hash + 1);
    try {
        if (helpers::Class::forName(className).getName() == Level::getStaticClass().getName()) {
            return QString();
        }
    } catch (const std::exception &) {
        return QString(); // log4cxx tells it and takes the default level
    }
    return QStringLiteral("%1=%2 names %3, which is not a level class")
        .arg(shown(key), shown(value), shown(className));
}

// Reads what PropertyConfigurator will set up, in its order, and refuses
// what its hierarchy or its level parsing cannot take.
QString planOf(helpers::Properties &properties, const std::vector<LogString> &keys, Plan &plan)
{
    std::set<LogString> named;
    const auto readLogger = [&](const LogString &key, const LogString &value) {
        // "LEVEL, appender, …", or ", appender, …" leaving the level as it is.
        helpers::StringTokenizer tokens(value, LOG4CXX_STR(","));
        if (!value.empty() && value.front() != LOG4CXX_STR(',')) {
            if (!tokens.hasMoreTokens()) {
                return QString();
            }
            const QString level = foreignLevelClass(key, tokens.nextToken());
            if (!level.isEmpty()) {
                return level;
            }
        }
        while (tokens.hasMoreTokens()) {
            const LogString name = StringHelper::trim(tokens.nextToken());
            if (!name.empty() && name != LOG4CXX_STR(",") && named.insert(name).second) {
                plan.appenders.push_back(name);
            }
        }
        return QString();
    };
    // log4cxx throws at a value it cannot replace: this says where.
    const auto read = [&](const LogString &key, LogString &value) {
        try {
            value = valueOf(properties, key);
        } catch (const std::exception &error) {
            return QStringLiteral("%1: %2").arg(shown(key), describe(error));
        }
        return QString();
    };

    LogString value;
    QString refusal = read(LOG4CXX_STR("log4j.loggerFactory"), value);
    if (refusal.isEmpty() && !value.empty()) {
        // The only logger factory log4cxx has cannot be named, and any other
        // class it knows crashes it.
        return QStringLiteral("log4j.loggerFactory=%1 names no logger factory log4cxx can make")
            .arg(shown(value));
    }
    LogString rootKey = LOG4CXX_STR("log4j.rootLogger");
    refusal = read(rootKey, value);
    if (refusal.isEmpty() && value.empty()) {
        rootKey = LOG4CXX_STR("log4j.rootCategory");
        refusal = read(rootKey, value);
    }
    if (refusal.isEmpty() && !value.empty()) {
        plan.root = true;
        refusal = readLogger(rootKey, value);
    }
    const LogString categoryPrefix = LOG4CXX_STR("log4j.category.");
    const LogString loggerPrefix = LOG4CXX_STR("log4j.logger.");
    for (const LogString &key : keys) {
        if (!refusal.isEmpty()) {
            return refusal;
        }
        const LogString *prefix = StringHelper::startsWith(key, categoryPrefix) ? &categoryPrefix
                                  : StringHelper::startsWith(key, loggerPrefix) ? &loggerPrefix
                                                                                : nullptr;
        if (prefix) {
            const LogString name = key.substr(prefix->size());
            plan.loggers.push_back(name);
            if (plan.loggers.size() > size_t(kMaxLoggers)) {
                return QStringLiteral("it sets up more than %1 loggers").arg(kMaxLoggers);
            }
            if (std::count(name.begin(), name.end(), LOG4CXX_STR('.')) >= kMaxLoggerDepth) {
                return QStringLiteral("logger %1 is nested deeper than %2 levels")
                    .arg(shown(name), QString::number(kMaxLoggerDepth));
            }
            refusal = read(key, value);
            if (refusal.isEmpty()) {
                refusal = readLogger(key, value);
            }
            continue;
        }
        // Levels elsewhere: the hierarchy's and an appender's threshold, the
        // levels of the level filters.
        const LogString option = key.substr(key.rfind(LOG4CXX_STR('.')) + 1);
        if (StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("THRESHOLD"),
                                           LOG4CXX_STR("threshold"))
            || StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("LEVELTOMATCH"),
                                              LOG4CXX_STR("leveltomatch"))
            || StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("LEVELMIN"),
                                              LOG4CXX_STR("levelmin"))
            || StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("LEVELMAX"),
                                              LOG4CXX_STR("levelmax"))) {
            if (read(key, value).isEmpty()) {
                refusal = foreignLevelClass(key, value);
            }
        }
    }
    if (refusal.isEmpty() && plan.appenders.size() > size_t(kMaxAppenders)) {
        refusal = QStringLiteral("its loggers name more than %1 appenders").arg(kMaxAppenders);
    }
    return refusal;
}

// An SMTPAppender makes room for BufferSize events as it reads the option:
// a hundred million took 3 GB and 14 seconds.
constexpr int kMaxSmtpBufferSize = 10000;
constexpr int kSmtpDefaultBufferSize = 512;

// Appender classes log4cxx offers that the program cannot run, and options
// that stall log4cxx as it reads them. Checked before log4cxx makes any.
QString refusedAppender(helpers::Properties &properties, const std::vector<LogString> &keys,
                        const LogString &name)
{
    const LogString prefix = kAppenderPrefix + name;
    const helpers::Class *const made = classAt(properties, prefix);
    if (isClass(made, net::TelnetAppender::getStaticClass())) {
        return QStringLiteral("appender %1 is a TelnetAppender, which would serve the log, with "
                              "its names and chat, to anyone who connects to this machine; "
                              "the program runs no server for its log")
            .arg(shown(name));
    }
    if (isClass(made, net::SMTPAppender::getStaticClass())) {
        for (const Option &option : optionsAt(keys, prefix + LOG4CXX_STR("."), true)) {
            if (!StringHelper::equalsIgnoreCase(option.name, LOG4CXX_STR("BUFFERSIZE"),
                                                LOG4CXX_STR("buffersize"))) {
                continue;
            }
            try {
                const LogString value = valueOf(properties, option.key);
                if (OptionConverter::toInt(value, kSmtpDefaultBufferSize) > kMaxSmtpBufferSize) {
                    return QStringLiteral("%1=%2 keeps more than %3 events")
                        .arg(shown(option.key), shown(value), QString::number(kMaxSmtpBufferSize));
                }
            } catch (const std::exception &) {
                // log4cxx throws at it too, which refuses the file.
            }
        }
    }
    return QString();
}

// A PatternLayout pads each conversion to its minimum width ("%-5p"), with
// no bound: "%2000000000m" makes each line two gigabytes and holds every
// thread that logs. A SyslogAppender cuts a line into MaxMessageLength - 12
// characters at a time, backwards below 12 (a crash) and never at 12 (the
// memory fills); small pieces make one syscall each, and a piece past 65,507
// bytes is no datagram.
constexpr quint64 kMaxPatternPadding = 65536;
constexpr int kMinSyslogMessageLength = 128;
constexpr int kMaxSyslogMessageLength = 65000;

// The characters a pattern pads each line to: the minimum widths of its
// conversions, read as log4cxx's PatternParser reads them.
quint64 patternPadding(const LogString &pattern)
{
    enum class State { Literal, Converter, Minimum, Dot, Maximum };
    State state = State::Literal;
    quint64 total = 0;
    quint64 minimum = 0;
    const auto isLetter
        = [](logchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isDigit = [](logchar c) { return c >= '0' && c <= '9'; };
    const size_t size = pattern.size();
    size_t at = 0;
    // A conversion, padded to its minimum width, ends at the first character
    // that is no part of that width. Its name and the {options} after it are
    // no part of the padding; without a name there are no options.
    const auto endConversion = [&](logchar first) {
        total = saturatedSum(total, minimum);
        state = State::Literal;
        if (!isLetter(first)) {
            return;
        }
        while (at < size && (isLetter(pattern[at]) || isDigit(pattern[at]))) {
            ++at;
        }
        while (at < size && pattern[at] == LOG4CXX_STR('{')) {
            const size_t end = pattern.find(LOG4CXX_STR('}'), at);
            if (end == LogString::npos) {
                break;
            }
            at = end + 1;
        }
    };
    while (at < size) {
        const logchar c = pattern[at++];
        switch (state) {
        case State::Literal:
            if (c == LOG4CXX_STR('%') && at < size) {
                if (pattern[at] == LOG4CXX_STR('%')) {
                    ++at;
                } else {
                    state = State::Converter;
                    minimum = 0;
                }
            }
            break;
        case State::Converter:
            if (c == LOG4CXX_STR('-')) {
                break;
            }
            if (c == LOG4CXX_STR('.')) {
                state = State::Dot;
            } else if (isDigit(c)) {
                minimum = quint64(c - '0');
                state = State::Minimum;
            } else {
                endConversion(c);
            }
            break;
        case State::Minimum:
            if (isDigit(c)) {
                minimum = std::min(minimum * 10 + quint64(c - '0'), kSaturated);
            } else if (c == LOG4CXX_STR('.')) {
                state = State::Dot;
            } else {
                endConversion(c);
            }
            break;
        case State::Dot:
            // No digit after the dot: log4cxx drops the conversion.
            state = isDigit(c) ? State::Maximum : State::Literal;
            break;
        case State::Maximum:
            if (!isDigit(c)) {
                endConversion(c);
            }
            break;
        }
    }
    return total;
}

// Why an appender log4cxx has made must not receive a line, or nothing.
QString unfitAppender(helpers::Properties &properties, const Appender &appender)
{
    const LogString name = appender.getName();
    const LayoutPtr layout = appender.getLayout();
    if (appender.requiresLayout() && !layout) {
        // Appenders that need one use it unchecked (a SyslogAppender
        // crashes at its first line).
        const LogString key = kAppenderPrefix + name + LOG4CXX_STR(".layout");
        const LogString value = classNameAt(properties, key);
        const QString why
            = value.empty() ? QStringLiteral("%1 is not set").arg(shown(key))
              : !classAt(properties, key)
                  ? QStringLiteral("%1=%2 is no class log4cxx knows").arg(shown(key), shown(value))
                  : QStringLiteral("%1=%2 is not a layout log4cxx can make")
                        .arg(shown(key), shown(value));
        return QStringLiteral("appender %1 needs a layout and has none (%2)").arg(shown(name), why);
    }
    if (const auto pattern = std::dynamic_pointer_cast<PatternLayout>(layout)) {
        const quint64 padding = patternPadding(pattern->getConversionPattern());
        if (padding > kMaxPatternPadding) {
            return QStringLiteral("the ConversionPattern of appender %1 pads each line to more "
                                  "than %2 characters")
                .arg(shown(name), QString::number(kMaxPatternPadding));
        }
    }
    if (const auto *const syslog = dynamic_cast<const net::SyslogAppender *>(&appender)) {
        const int length = syslog->getMaxMessageLength();
        if (length < kMinSyslogMessageLength || length > kMaxSyslogMessageLength) {
            return QStringLiteral(
                       "the MaxMessageLength of appender %1 is %2, not between %3 and %4")
                .arg(shown(name), QString::number(length), QString::number(kMinSyslogMessageLength),
                     QString::number(kMaxSyslogMessageLength));
        }
    }
    return QString();
}

// Every appender, on every logger and inside those that hold others, once.
void eachAppender(const AppenderList &appenders, std::set<const Appender *> &seen,
                  const std::function<void(const AppenderPtr &)> &visit)
{
    for (const AppenderPtr &appender : appenders) {
        if (!appender || !seen.insert(appender.get()).second) {
            continue;
        }
        visit(appender);
        if (const auto nested = std::dynamic_pointer_cast<spi::AppenderAttachable>(appender)) {
            eachAppender(nested->getAllAppenders(), seen, visit);
        }
    }
}

// ---------------------------------------------------------------------------
// Telling what log4cxx left out, and where it threw.

// An object of the class a key names, made as log4cxx makes it; none where
// log4cxx would make none.
helpers::ObjectPtr makeAt(helpers::Properties &properties, const LogString &key,
                          const helpers::Class &base)
{
    const helpers::Class *const found = classAt(properties, key);
    if (!found) {
        return helpers::ObjectPtr();
    }
    try {
        helpers::ObjectPtr made(found->newInstance());
        return made && made->instanceof (base) ? made : helpers::ObjectPtr();
    } catch (const std::exception &) {
        return helpers::ObjectPtr();
    }
}

// What log4cxx needs in a rolling policy's FileNamePattern.
QString patternNeed(const helpers::Class *found, const std::vector<Option> &options,
                    helpers::Properties &properties)
{
    const char *token = isClass(found, rolling::TimeBasedRollingPolicy::getStaticClass()) ? "%d"
                        : isClass(found, rolling::FixedWindowRollingPolicy::getStaticClass())
                            ? "%i"
                            : nullptr;
    if (!token) {
        return QString();
    }
    for (const Option &option : options) {
        if (StringHelper::equalsIgnoreCase(option.name, LOG4CXX_STR("FILENAMEPATTERN"),
                                           LOG4CXX_STR("filenamepattern"))) {
            try {
                if (valueOf(properties, option.key).find(token) != LogString::npos) {
                    return QString();
                }
            } catch (const std::exception &) {
            }
            return QStringLiteral(", whose FileNamePattern needs %1").arg(QLatin1String(token));
        }
    }
    return QStringLiteral(", which needs a FileNamePattern with %1").arg(QLatin1String(token));
}

// Makes one part of an appender (its layout, a policy, a filter) again as
// PropertyConfigurator makes it, options and all, and says where it throws.
// None of these opens anything.
QString locatePart(helpers::Properties &properties, const std::vector<LogString> &keys,
                   const LogString &key, const helpers::Class &base)
{
    const helpers::ObjectPtr made = makeAt(properties, key, base);
    if (!made) {
        return QString();
    }
    config::PropertySetter setter(made);
    helpers::Pool pool;
    const std::vector<Option> options = optionsAt(keys, key + LOG4CXX_STR("."), false);
    QStringList given;
    for (const Option &option : options) {
        LogString value;
        try {
            value = valueOf(properties, option.key);
            setter.setProperty(option.name, value, pool);
        } catch (const std::exception &) {
            return QStringLiteral("%1=%2").arg(shown(option.key), shown(value));
        }
        given << QStringLiteral("%1=%2").arg(shown(option.name), shown(value));
    }
    try {
        setter.activate(pool);
    } catch (const std::exception &) {
        return QStringLiteral("%1=%2 (%3)%4")
            .arg(shown(key), shown(classNameAt(properties, key)),
                 given.isEmpty() ? QStringLiteral("no options") : given.join(QStringLiteral(", ")),
                 patternNeed(classAt(properties, key), options, properties));
    }
    return QString();
}

// Where in the file log4cxx threw: each appender it made is made again, part
// by part, the way PropertyConfigurator makes it, but never opened. Empty
// where that does not tell.
QString locate(helpers::Properties &properties, const std::vector<LogString> &keys,
               const Plan &plan)
{
    for (const LogString &name : plan.appenders) {
        const LogString prefix = kAppenderPrefix + name;
        const auto appender = std::dynamic_pointer_cast<Appender>(
            makeAt(properties, prefix, Appender::getStaticClass()));
        if (!appender) {
            continue;
        }
        QString where;
        if (appender->requiresLayout()) {
            where = locatePart(properties, keys, prefix + LOG4CXX_STR(".layout"),
                               Layout::getStaticClass());
        }
        if (where.isEmpty() && std::dynamic_pointer_cast<rolling::RollingFileAppender>(appender)) {
            where = locatePart(properties, keys, prefix + LOG4CXX_STR(".rollingPolicy"),
                               rolling::RollingPolicy::getStaticClass());
            if (where.isEmpty()) {
                where = locatePart(properties, keys, prefix + LOG4CXX_STR(".triggeringPolicy"),
                                   rolling::TriggeringPolicy::getStaticClass());
            }
        }
        config::PropertySetter setter(appender);
        helpers::Pool pool;
        for (const Option &option : optionsAt(keys, prefix + LOG4CXX_STR("."), true)) {
            if (!where.isEmpty()) {
                break;
            }
            LogString value;
            try {
                value = valueOf(properties, option.key);
                setter.setProperty(option.name, value, pool);
                // Checked as the appender opens its file.
                if (StringHelper::equalsIgnoreCase(option.name, LOG4CXX_STR("ENCODING"),
                                                   LOG4CXX_STR("encoding"))) {
                    helpers::CharsetEncoder::getEncoder(value);
                }
            } catch (const std::exception &) {
                where = QStringLiteral("%1=%2").arg(shown(option.key), shown(value));
            }
        }
        const LogString filters = prefix + LOG4CXX_STR(".filter.");
        for (const Option &filter : optionsAt(keys, filters, false)) {
            if (!where.isEmpty()) {
                break;
            }
            where = locatePart(properties, keys, filter.key, spi::Filter::getStaticClass());
        }
        if (!where.isEmpty()) {
            return where;
        }
    }
    return QString();
}

// Says what log4cxx left out of the file, which it tells only on standard
// error in words of its own: an appender it could not make, a policy or
// filter of an unknown class.
QStringList leftOut(helpers::Properties &properties, const std::vector<LogString> &keys,
                    const Plan &plan, const QString &path)
{
    std::map<LogString, AppenderPtr> made;
    const auto collect = [&](const LoggerPtr &logger) {
        for (const AppenderPtr &appender : logger->getAllAppenders()) {
            if (appender) {
                made.emplace(appender->getName(), appender);
            }
        }
    };
    if (plan.root) {
        collect(Logger::getRootLogger());
    }
    const spi::LoggerRepositoryPtr repository = LogManager::getLoggerRepository();
    for (const LogString &name : plan.loggers) {
        if (const LoggerPtr logger = repository->exists(name)) {
            collect(logger);
        }
    }
    QStringList notices;
    for (const LogString &name : plan.appenders) {
        const LogString prefix = kAppenderPrefix + name;
        const auto found = made.find(name);
        if (found == made.end()) {
            const LogString given = classNameAt(properties, prefix);
            notices << (given.empty()
                            ? QStringLiteral("%1: appender %2 has no class (%3 is not set); "
                                             "it is left out")
                                  .arg(path, shown(name), shown(prefix))
                        : !classAt(properties, prefix)
                            ? QStringLiteral("%1: appender %2 has an unknown class %3; "
                                             "it is left out")
                                  .arg(path, shown(name), shown(given))
                            : QStringLiteral("%1: appender %2: log4cxx cannot make an appender "
                                             "of class %3; it is left out")
                                  .arg(path, shown(name), shown(given)));
            continue;
        }
        std::vector<LogString> parts;
        if (std::dynamic_pointer_cast<rolling::RollingFileAppender>(found->second)) {
            parts = {prefix + LOG4CXX_STR(".rollingPolicy"),
                     prefix + LOG4CXX_STR(".triggeringPolicy")};
        }
        for (const Option &filter : optionsAt(keys, prefix + LOG4CXX_STR(".filter."), false)) {
            parts.push_back(filter.key);
        }
        for (const LogString &key : parts) {
            const LogString given = classNameAt(properties, key);
            if (!given.empty() && !classAt(properties, key)) {
                notices << QStringLiteral("%1: %2=%3 is an unknown class; it is left out")
                               .arg(path, shown(key), shown(given));
            }
        }
    }
    return notices;
}

// ---------------------------------------------------------------------------

// Appenders the file adds write UTF-8, as the built-in log does, unless the
// file gives an Encoding. An appender that has no such option ignores it.
void defaultToUtf8(helpers::Properties &properties, const std::vector<LogString> &keys,
                   const Plan &plan)
{
    for (const LogString &name : plan.appenders) {
        const LogString prefix = kAppenderPrefix + name + LOG4CXX_STR(".");
        const std::vector<Option> options = optionsAt(keys, prefix, true);
        const bool given = std::any_of(options.begin(), options.end(), [](const Option &option) {
            return StringHelper::equalsIgnoreCase(option.name, LOG4CXX_STR("ENCODING"),
                                                  LOG4CXX_STR("encoding"));
        });
        if (!given) {
            properties.setProperty(prefix + LOG4CXX_STR("Encoding"), LOG4CXX_STR("UTF-8"));
        }
    }
}

// A log4cxx open of a pipe that nobody reads would wait for a reader for
// ever, holding the program (at start) or every thread that logs (on a
// re-read). Any appender option that names one refuses the file; a pipe
// with a reader (/dev/stdout into a pager) is written as any file.
QString pipeWithoutReader(helpers::Properties &properties, const std::vector<LogString> &keys)
{
    for (auto it = std::lower_bound(keys.begin(), keys.end(), kAppenderPrefix);
         it != keys.end() && StringHelper::startsWith(*it, kAppenderPrefix); ++it) {
        LogString value;
        try {
            value = valueOf(properties, *it);
        } catch (const std::exception &) {
            continue;
        }
        const std::string path = nativeName(value);
        struct stat info;
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        return QStringLiteral("%1 names %2, a pipe that nobody reads")
            .arg(shown(*it), shown(value));
    }
    return QString();
}

// log4cxx looks each part of each appender up in all of the file, so the
// keys of appenders no logger names are not handed to it, unless a ${} name
// names them.
void keepReadable(helpers::Properties &properties, const std::vector<LogString> &keys,
                  const Plan &plan, const Substitutions &substitutions, helpers::Properties &kept)
{
    std::vector<LogString> appenders;
    for (const LogString &name : plan.appenders) {
        appenders.push_back(kAppenderPrefix + name);
    }
    const auto ofNamedAppender = [&appenders](const LogString &key) {
        return std::any_of(appenders.begin(), appenders.end(), [&key](const LogString &prefix) {
            return StringHelper::startsWith(key, prefix)
                   && (key.size() == prefix.size() || key[prefix.size()] == LOG4CXX_STR('.'));
        });
    };
    for (const LogString &key : keys) {
        if (!StringHelper::startsWith(key, kAppenderPrefix) || ofNamedAppender(key)
            || substitutions.names(key)) {
            kept.setProperty(key, properties.getProperty(key));
        }
    }
}

std::vector<LogString> sortedKeys(helpers::Properties &properties)
{
    std::vector<LogString> keys = properties.propertyNames();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reads, checks and applies the file's text; returns the refusal, if any.
QString apply(const QByteArray &text, const QString &path, QStringList &notices)
{
    const std::map<LogString, LogString> read = parse(text);
    Substitutions substitutions(read);
    QString refusal = substitutions.check();
    if (!refusal.isEmpty()) {
        return refusal;
    }
    // Only log4cxx's own "log4j." keys, and what a ${} name names, reach its
    // Properties: a file of other keys then costs it nothing. The keys come
    // sorted.
    const LogString log4j = LOG4CXX_STR("log4j.");
    helpers::Properties properties;
    std::vector<LogString> keys;
    for (const auto &[key, value] : read) {
        if (StringHelper::startsWith(key, log4j) || substitutions.names(key)) {
            properties.setProperty(key, value);
            keys.push_back(key);
        }
    }
    Plan plan;
    refusal = planOf(properties, keys, plan);
    for (auto name = plan.appenders.cbegin(); refusal.isEmpty() && name != plan.appenders.cend();
         ++name) {
        refusal = refusedAppender(properties, keys, *name);
    }
    if (!refusal.isEmpty()) {
        return refusal;
    }
    helpers::Properties applied;
    keepReadable(properties, keys, plan, substitutions, applied);
    defaultToUtf8(applied, keys, plan);
    keys = sortedKeys(applied);
    refusal = pipeWithoutReader(applied, keys);
    if (!refusal.isEmpty()) {
        return refusal;
    }
    // A "log4j.debug" of an earlier reading does not speak for this one.
    helpers::LogLog::setInternalDebugging(false);
    try {
        PropertyConfigurator::configure(applied);
    } catch (const std::exception &error) {
        const QString where = locate(applied, keys, plan);
        return QStringLiteral("log4cxx refused it (%1)%2")
            .arg(describe(error), where.isEmpty() ? QString() : QStringLiteral(" at ") + where);
    }
    // Before any line reaches them.
    std::set<const Appender *> seen;
    const auto check = [&](const AppenderPtr &appender) {
        if (refusal.isEmpty()) {
            refusal = unfitAppender(applied, *appender);
        }
    };
    eachAppender(Logger::getRootLogger()->getAllAppenders(), seen, check);
    for (const LoggerPtr &logger : LogManager::getCurrentLoggers()) {
        eachAppender(logger->getAllAppenders(), seen, check);
    }
    if (refusal.isEmpty()) {
        notices << leftOut(applied, keys, plan, path);
    }
    return refusal;
}

} // namespace

// Some of log4cxx's texts ("Illegal state") say little alone.
QString describe(const std::exception &error)
{
    int status = 0;
    char *const name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString what = QString::fromLocal8Bit(error.what());
    const QString text
        = status == 0 && name ? QString::fromLatin1(name) + QStringLiteral(": ") + what : what;
    std::free(name);
    return text;
}

std::map<std::string, std::string> parse(const QByteArray &text)
{
    // log4cxx's PropertyParser, whose key and element states are one here:
    // text, an escape, a continuation. Blanks are spaces and tabs (a form
    // feed is text); a backslash before t, n or r is that control character,
    // before a line end a continuation (whose leading blanks go), before
    // anything else that character itself ("\u0041" is "u0041"). A key ends
    // at a separator or a line end, an element at a line end alone.
    enum class State { Begin, Text, Escape, Continue, ContinueAfterCr, Delimiter, Comment };
    const auto escaped = [](char c) {
        return c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    };
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    const auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == ':' || c == '='; };
    std::map<std::string, std::string> properties;
    std::string key;
    std::string element;
    bool inKey = true;
    State state = State::Begin;
    const char *const data = text.constData();
    const int size = text.size();
    for (int at = 0; at < size;) {
        const char c = data[at];
        std::string &into = inKey ? key : element;
        switch (state) {
        case State::Begin:
            if (isBlank(c) || isLineEnd(c)) {
                ++at;
            } else if (c == '#' || c == '!') {
                state = State::Comment;
                ++at;
            } else {
                inKey = true;
                state = State::Text;
            }
            break;
        case State::Text:
            if (c == '\\') {
                state = State::Escape;
            } else if (inKey && isSeparator(c)) {
                state = State::Delimiter;
            } else if (isLineEnd(c)) {
                properties[std::move(key)] = std::move(element);
                key.clear();
                element.clear();
                state = State::Begin;
            } else {
                into += c;
            }
            ++at;
            break;
        case State::Escape:
            if (c == '\n') {
                state = State::Continue;
            } else if (c == '\r') {
                state = State::ContinueAfterCr;
            } else {
                into += escaped(c);
                state = State::Text;
            }
            ++at;
            break;
        case State::Continue:
            if (isBlank(c)) {
                ++at;
            } else {
                state = State::Text;
            }
            break;
        case State::ContinueAfterCr:
            if (c == '\n') {
                ++at;
            }
            state = State::Continue;
            break;
        case State::Delimiter:
            if (isSeparator(c)) {
                ++at;
            } else {
                inKey = false;
                state = State::Text;
            }
            break;
        case State::Comment:
            if (isLineEnd(c)) {
                state = State::Begin;
            }
            ++at;
            break;
        }
    }
    // The last line needs no line end, but an empty key is dropped there.
    if (!key.empty()) {
        properties[std::move(key)] = std::move(element);
    }
    return properties;
}

Outcome configureFromProperties(const QString &path)
{
    Outcome outcome;
    const auto tell = [&outcome](const QString &notice) {
        outcome.notices << notice;
        std::fprintf(stderr, "logging: %s\n", notice.toUtf8().constData());
    };
    QString refusal;
    QFile file(path);
    // Only a regular file: a pipe by that name would hold the read.
    if (!QFileInfo(path).isFile()) {
        refusal = QStringLiteral("it is not a regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logging: cannot read %s: %s\n", QFile::encodeName(path).constData(),
                     file.errorString().toUtf8().constData());
        return outcome;
    }
    QByteArray bytes;
    if (refusal.isEmpty()) {
        bytes = file.read(kMaxPropertiesBytes + 1);
        if (bytes.size() > kMaxPropertiesBytes) {
            refusal = QStringLiteral("it is larger than %1 bytes").arg(kMaxPropertiesBytes);
        }
    }
    if (refusal.isEmpty()) {
        // A byte-order mark is no text in either reading.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bytes.remove(0, 3);
        }
        QVector<int> latin1Lines;
        const QByteArray text = asUtf8(bytes, latin1Lines);
        for (const int line : qAsConst(latin1Lines)) {
            tell(QStringLiteral("%1 line %2 is not UTF-8, read as ISO-8859-1")
                     .arg(path, QString::number(line)));
        }
        QStringList notices;
        try {
            refusal = apply(text, path, notices);
        } catch (const std::exception &error) {
            refusal = QStringLiteral("log4cxx refused it (%1)").arg(describe(error));
        } catch (...) {
            refusal = QStringLiteral("log4cxx refused it");
        }
        // What a refused file left out does not matter.
        if (refusal.isEmpty()) {
            for (const QString &notice : qAsConst(notices)) {
                tell(notice);
            }
        }
    }
    if (refusal.isEmpty()) {
        return outcome;
    }
    refusal = QStringLiteral("%1 is not applied: %2; the built-in log goes on without it")
                  .arg(path, refusal);
    std::fprintf(stderr, "logging: %s\n", refusal.toUtf8().constData());
    // What the file had set up before the throw goes, and so does what an
    // earlier read of it had set up: the built-in appenders are put back next.
    try {
        LogManager::resetConfiguration();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "logging: %s\n", describe(error).toUtf8().constData());
    }
    outcome.refusal = refusal;
    return outcome;
}

} // namespace logproperties
