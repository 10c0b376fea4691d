#include "logproperties.h"

#include "logfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>
#include <QVector>

#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/optionconverter.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/propertyconfigurator.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace logproperties {
using namespace log4cxx;
using logfiles::nativeName;

namespace {

constexpr int kUtf8Mib = 106;
constexpr qint64 kMaxPropertiesBytes = 1024 * 1024;

// log4cxx's parser reads the file as ISO-8859-1, one character per byte;
// those characters are the file's bytes again, read here as UTF-8.
LogString fromUtf8Bytes(const LogString &latin1)
{
    return QString::fromUtf8(QString::fromStdString(latin1).toLatin1()).toStdString();
}

bool isUtf8(const char *bytes, int size)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(kUtf8Mib)->toUnicode(bytes, size, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f';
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

// Appenders the file adds write UTF-8, as the built-in log does, unless the
// file gives an Encoding: each "log4j.appender.<name>" (a key with no
// appender key above it) gets one. An appender that has no such option
// ignores it.
void defaultToUtf8(helpers::Properties &properties)
{
    const QString prefix = QStringLiteral("log4j.appender.");
    QSet<QString> lowerKeys;
    for (const LogString &key : properties.propertyNames()) {
        lowerKeys.insert(QString::fromStdString(key).toLower());
    }
    for (const LogString &key : properties.propertyNames()) {
        const QString name = QString::fromStdString(key);
        if (!name.startsWith(prefix) || name.size() == prefix.size()) {
            continue;
        }
        bool nested = false;
        for (int dot = name.indexOf(QLatin1Char('.'), prefix.size()); dot >= 0 && !nested;
             dot = name.indexOf(QLatin1Char('.'), dot + 1)) {
            nested = lowerKeys.contains(name.left(dot).toLower());
        }
        const QString encoding = name + QStringLiteral(".Encoding");
        if (!nested && !lowerKeys.contains(encoding.toLower())) {
            properties.setProperty(encoding.toStdString(), LOG4CXX_STR("UTF-8"));
        }
    }
}

// A log4cxx open of a pipe that nobody reads would wait for a reader for
// ever, holding the program (at start) or every thread that logs (on a
// re-read). Any appender option that names one refuses the file; a pipe
// with a reader (/dev/stdout into a pager) is written as any file.
QString pipeWithoutReader(helpers::Properties &properties)
{
    for (const LogString &key : properties.propertyNames()) {
        if (!QString::fromStdString(key).startsWith(QLatin1String("log4j.appender."))) {
            continue;
        }
        LogString value;
        try {
            value = helpers::OptionConverter::findAndSubst(key, properties);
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
            .arg(QString::fromStdString(key), QString::fromStdString(value));
    }
    return QString();
}

// log4cxx replaces each "${name}" in a value by the environment variable or
// the property of that name, again and again in what it put in, with no
// bound: "x=${x}" would overflow the stack, and names doubling each other a
// few times over would fill the memory. So the same replacement is played
// out here first, within a budget of names and of length.
constexpr int kMaxSubstitutions = 10000;
constexpr size_t kMaxSubstitutedLength = 1024 * 1024;

bool substitutesWithin(const LogString &value, helpers::Properties &properties, int &budget,
                       size_t &length)
{
    const LogString open = LOG4CXX_STR("${");
    for (size_t at = 0;;) {
        const size_t start = value.find(open, at);
        if (start == LogString::npos) {
            length += value.size() - at;
            return length <= kMaxSubstitutedLength;
        }
        length += start - at;
        const size_t stop = value.find(LOG4CXX_STR('}'), start);
        if (stop == LogString::npos) {
            return true; // log4cxx throws at it, which refuses the file
        }
        if (--budget < 0) {
            return false;
        }
        const LogString name = value.substr(start + open.size(), stop - start - open.size());
        const char *const variable = std::getenv(nativeName(name).c_str());
        LogString replacement;
        if (variable) {
            helpers::Transcoder::decode(std::string(variable), replacement);
        }
        if (replacement.empty()) {
            replacement = properties.getProperty(name);
        }
        if (!substitutesWithin(replacement, properties, budget, length)) {
            return false;
        }
        at = stop + 1;
    }
}

QString endlessSubstitution(helpers::Properties &properties)
{
    for (const LogString &key : properties.propertyNames()) {
        int budget = kMaxSubstitutions;
        size_t length = 0;
        if (!substitutesWithin(properties.getProperty(key), properties, budget, length)) {
            return QStringLiteral("the ${} names in %1 never end or grow too long")
                .arg(QString::fromStdString(key));
        }
    }
    return QString();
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

Outcome configureFromProperties(const QString &path)
{
    QString refusal;
    QFile file(path);
    // Only a regular file: a pipe by that name would hold the read.
    if (!QFileInfo(path).isFile()) {
        refusal = QStringLiteral("it is not a regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logging: cannot read %s: %s\n", QFile::encodeName(path).constData(),
                     file.errorString().toUtf8().constData());
        return Outcome();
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
            std::fprintf(stderr, "logging: %s line %d is not UTF-8, read as ISO-8859-1\n",
                         QFile::encodeName(path).constData(), line);
        }
        try {
            helpers::Properties asRead;
            asRead.load(std::make_shared<helpers::ByteArrayInputStream>(
                helpers::ByteList(text.cbegin(), text.cend())));
            helpers::Properties properties;
            for (const LogString &key : asRead.propertyNames()) {
                properties.setProperty(fromUtf8Bytes(key), fromUtf8Bytes(asRead.getProperty(key)));
            }
            defaultToUtf8(properties);
            refusal = endlessSubstitution(properties);
            if (refusal.isEmpty()) {
                refusal = pipeWithoutReader(properties);
            }
            if (refusal.isEmpty()) {
                PropertyConfigurator::configure(properties);
            }
        } catch (const std::exception &error) {
            refusal = QStringLiteral("log4cxx refused it (%1)").arg(describe(error));
        } catch (...) {
            refusal = QStringLiteral("log4cxx refused it");
        }
    }
    if (refusal.isEmpty()) {
        return Outcome();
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
    Outcome outcome;
    outcome.refusal = refusal;
    return outcome;
}

} // namespace logproperties
