#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

using json = nlohmann::json;

Q_DECLARE_METATYPE(json)

// Registers the json metatype under the name "json".
void registerJsonMetaType();

// Reading server JSON key by key. A key is "given" when the object holds it and
// its value is neither null nor an empty array or object. Each reader assigns the
// field only when the key is given and of an accepted type, and returns whether
// it did; otherwise the field keeps what it had. Nothing here throws.
namespace JsonRead {

bool given(const json &object, const char *key);

// Strings must be JSON strings.
bool get(const json &object, const char *key, QString &field);
bool get(const json &object, const char *key, std::string &field);
// Integers accept any JSON number or a boolean (false 0, true 1).
bool get(const json &object, const char *key, int &field);
bool get(const json &object, const char *key, uint32_t &field);
bool get(const json &object, const char *key, int64_t &field);
bool get(const json &object, const char *key, uint64_t &field);
bool get(const json &object, const char *key, double &field);
// Booleans must be JSON booleans.
bool get(const json &object, const char *key, bool &field);
// Arrays of strings; elements of other types are skipped. The list is replaced.
bool get(const json &object, const char *key, QStringList &field);
// Any given value.
bool get(const json &object, const char *key, json &field);

// A flag that the server sends as a number or a boolean: non-zero or true is true.
bool getFlag(const json &object, const char *key, bool &field);

template<typename T>
T value(const json &object, const char *key, T defaultValue)
{
    get(object, key, defaultValue);
    return defaultValue;
}

inline QString text(const json &object, const char *key, const QString &defaultValue = QString())
{
    return value<QString>(object, key, defaultValue);
}

} // namespace JsonRead

// JSON text as QString (compact, UTF-8, non-ASCII left unescaped).
QString jsonToQString(const json &value);

// --- JSON from outside ----------------------------------------------------
// Limits on JSON text from the server or another peer, far beyond any real
// message. Copies, comparisons and dumps of a value recurse once per level, so
// a value nested without bound would overflow the stack wherever it went.
constexpr int kMaxServerJsonDepth = 64;
constexpr int kMaxServerJsonBytes = 4 * 1024 * 1024;

enum class JsonRefusal { None, Syntax, TooLarge, TooDeep };

// Parses JSON text that came from outside. Text longer than maxBytes, or nested
// deeper than maxDepth, is refused: the size before anything is read, the depth
// in the one pass that builds the value, which stops at the first level too
// deep (so nothing deeper than the limit is ever built). Nothing throws. On
// refusal `value` is null and `why` (when given) says what was wrong.
JsonRefusal parseServerJson(const char *begin, const char *end, json &value, QString *why = nullptr,
                            int maxDepth = kMaxServerJsonDepth,
                            qint64 maxBytes = kMaxServerJsonBytes);
JsonRefusal parseServerJson(const QByteArray &text, json &value, QString *why = nullptr,
                            int maxDepth = kMaxServerJsonDepth,
                            qint64 maxBytes = kMaxServerJsonBytes);
JsonRefusal parseServerJson(const std::string &text, json &value, QString *why = nullptr,
                            int maxDepth = kMaxServerJsonDepth,
                            qint64 maxBytes = kMaxServerJsonBytes);

// The longest text jsonForLog writes.
constexpr int kMaxLoggedJsonChars = 4096;

// A value for the log: compact, the members with secret names masked (and
// secrets inside texts, such as URL tokens), cut to maxChars (a cut text ends
// in "…"). The work is bounded by maxChars, not by the size of the value.
QString jsonForLog(const json &value, int maxChars = kMaxLoggedJsonChars);
