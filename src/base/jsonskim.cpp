/*
 * Checks JSON text in one pass without building values, and notes where the members of the root
 * object, and of objects that are direct values of those members, begin and end. JsonSkim::skim
 * first bounds the size, then runs a Skimmer that fills the member list; find, value and
 * plainString afterwards answer from that list with views into the caller's text. That text is not
 * copied, so it must stay alive and unchanged as long as the skim or its views are used.
 * DeferredJson is the other half: it keeps a range of text and parses it at the first read.
 */
#include "jsonskim.h"

#include <QDebug>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool isHex(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Compared by code because JSON allows ASCII digits only, while QChar::isDigit also takes those of
// other scripts.
bool isDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

// UTF-8 length of UTF-16 text; lone surrogates count as the three bytes of
// the replacement character they become.
qint64 utf8Length(const QString &text)
{
    qint64 bytes = 0;
    const ushort *p = text.utf16();
    const ushort *end = p + text.size();
    while (p < end) {
        const ushort c = *p++;
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            // Two bytes reach up to U+07FF. A surrogate pair is two units but one character of
            // four bytes, hence the extra step below.
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            bytes += 4;
            ++p;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// Digits that always fit a double.
constexpr int kLongestPlainNumber = 300;

// One pass over the text. Recursion is bounded by the depth limit, which is
// checked before a level is entered.
class Skimmer
{
public:
    Skimmer(const QString &text, std::vector<JsonSkim::Member> &members, int maxDepth)
        : m_begin(text.utf16())
        , m_p(m_begin)
        , m_end(m_begin + text.size())
        , m_members(members)
        , m_maxDepth(maxDepth)
    {
    }

    bool run(JsonSkim::Kind &rootKind, bool &escapedKeys)
    {
        // The root may be any kind of value; only an object leaves members behind. White space is
        // allowed on both sides of it, anything else after it is refused.
        skipSpace();
        bool escaped = false;
        if (!value(-1, rootKind, escaped)) {
            return false;
        }
        skipSpace();
        if (m_p != m_end) {
            return fail("text after the value");
        }
        escapedKeys = m_escapedKeys;
        return true;
    }

    bool tooDeep() const { return m_tooDeep; }
    const QString &error() const { return m_error; }

private:
    Q_NEVER_INLINE Q_DECL_COLD_FUNCTION bool fail(const char *what)
    {
        // Keeps the first error and counts characters from 1. It returns false so that a caller
        // can report and give up in one statement; m_p must still stand at the offending
        // character.
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("syntax error at character %1: %2")
                          .arg(qint64(m_p - m_begin) + 1)
                          .arg(QLatin1String(what));
        }
        return false;
    }

    void skipSpace()
    {
        // Quick way out for compact text: no character above the space is JSON white space. Other
        // control characters fall through the loop and are refused by whoever reads next.
        if (Q_LIKELY(m_p<m_end && * m_p> ' ')) {
            return;
        }
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    bool enter()
    {
        // Counts the level before testing it: with a limit of 2, an object inside the root passes
        // and a third level fails. The depth is not put back on failure, since the whole scan ends
        // there.
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            m_error = QStringLiteral("nested deeper than %1 levels").arg(m_maxDepth);
            return false;
        }
        return true;
    }

    // `owner` is the recorded member whose value this is (-1 for the root
    // value, -2 when nothing inside is recorded).
    bool value(int owner, JsonSkim::Kind &kind, bool &escaped)
    {
        if (m_p == m_end) {
            return fail("a value is missing");
        }
        switch (*m_p) {
        case '{':
            kind = JsonSkim::Kind::Object;
            return object(owner);
        case '[':
            kind = JsonSkim::Kind::Array;
            return array();
        case '"':
            kind = JsonSkim::Kind::String;
            return string(escaped);
        case 't':
            kind = JsonSkim::Kind::True;
            return literal("true");
        case 'f':
            kind = JsonSkim::Kind::False;
            return literal("false");
        case 'n':
            kind = JsonSkim::Kind::Null;
            return literal("null");
        default:
            // Whatever starts no other kind lands here, so number() also reports stray characters,
            // such as the ']' after a trailing comma in an array.
            kind = JsonSkim::Kind::Number;
            return number();
        }
    }

    bool object(int owner)
    {
        if (!enter()) {
            return false;
        }
        // Depth 1 is the root object. At depth 2 an owner of 0 or more means the object is the
        // value of a root member; objects in a root array come with -2 and are only checked.
        const bool record = m_depth == 1 || (m_depth == 2 && owner >= 0);
        const int parent = m_depth == 1 ? -1 : owner;
        ++m_p; // {
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            // Each successful exit must undo enter(), or the next member would be taken for one a
            // level deeper and recorded wrongly or not at all.
            --m_depth;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"') {
                return fail("a member name is missing");
            }
            // The offsets leave out the quotes. In {"a":{"b":1}} member 0 has key 2 to 3 and value
            // 5 to 12, member 1 has parent 0, key 7 to 8 and value 10 to 11; ends are exclusive.
            const int keyBegin = int(m_p - m_begin) + 1;
            bool keyEscaped = false;
            if (!string(keyEscaped)) {
                return false;
            }
            const int keyEnd = int(m_p - m_begin) - 1;
            skipSpace();
            if (m_p == m_end || *m_p != ':') {
                return fail("':' is missing");
            }
            ++m_p;
            skipSpace();
            const int valueBegin = int(m_p - m_begin);
            JsonSkim::Kind kind = JsonSkim::Kind::Null;
            bool valueEscaped = false;
            if (record) {
                m_escapedKeys = m_escapedKeys || keyEscaped;
                const int index = int(m_members.size());
                // Entered before its value is read, so a parent always has a lower index than its
                // children; end and kind are filled in afterwards.
                m_members.push_back({parent, keyBegin, keyEnd, valueBegin, valueBegin,
                                     JsonSkim::Kind::Null, keyEscaped, false});
                // Only a root member hands its index down; -2 stops the recording below the second
                // level.
                if (!value(m_depth == 1 ? index : -2, kind, valueEscaped)) {
                    return false;
                }
                // Looked up again by index: members added while the value was read may have moved
                // the vector's storage.
                JsonSkim::Member &member = m_members[std::size_t(index)];
                member.valueEnd = int(m_p - m_begin);
                member.kind = kind;
                member.valueEscaped = valueEscaped;
            } else if (!value(-2, kind, valueEscaped)) {
                return false;
            }
            skipSpace();
            if (m_p == m_end) {
                return fail("'}' is missing");
            }
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') {
                return fail("',' or '}' expected");
            }
            ++m_p;
            --m_depth;
            return true;
        }
    }

    bool array()
    {
        if (!enter()) {
            return false;
        }
        ++m_p; // [
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            --m_depth;
            return true;
        }
        for (;;) {
            skipSpace();
            JsonSkim::Kind kind = JsonSkim::Kind::Null;
            bool escaped = false;
            if (!value(-2, kind, escaped)) {
                return false;
            }
            skipSpace();
            if (m_p == m_end) {
                return fail("']' is missing");
            }
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']') {
                return fail("',' or ']' expected");
            }
            ++m_p;
            --m_depth;
            return true;
        }
    }

    // Reads \uXXXX at m_p (just after the backslash-u) into `unit`.
    bool hex4(ushort &unit)
    {
        if (m_end - m_p < 4) {
            return fail("a \\u escape is cut");
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const ushort c = m_p[i];
            if (!isHex(c)) {
                return fail("a \\u escape needs four hex digits");
            }
            // Setting bit 0x20 turns an upper-case letter into lower case, so 'A' and 'a' both
            // give 10. "00e9" runs through 0, 0, 14 to 14 * 16 + 9 = 233.
            unit = ushort(unit * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
        }
        // Moved only once all four digits are good, so an error names the start of the digits.
        m_p += 4;
        return true;
    }

    bool string(bool &escaped)
    {
        // Expects m_p at the opening quote and leaves it just past the closing one. `escaped` is
        // only ever set, never cleared, so the caller must start it at false.
        ++m_p; // opening quote
        for (;;) {
            const ushort *p = m_p;
            // Runs over ordinary characters with a local pointer and stops at the three things
            // that matter: a quote, a backslash or a control character.
            while (p < m_end) {
                const ushort c = *p;
                if (Q_UNLIKELY(c == '"' || c == '\\' || c < 0x20)) {
                    break;
                }
                ++p;
            }
            m_p = p;
            if (m_p == m_end) {
                return fail("a text is not closed");
            }
            const ushort c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) {
                return fail("a control character inside a text");
            }
            // A backslash.
            escaped = true;
            ++m_p;
            if (m_p == m_end) {
                return fail("a text is not closed");
            }
            const ushort e = *m_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                ushort unit = 0;
                if (!hex4(unit)) {
                    return false;
                }
                if (QChar::isLowSurrogate(unit)) {
                    return fail("a low surrogate without its high one");
                }
                if (QChar::isHighSurrogate(unit)) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') {
                        return fail("a high surrogate without its low one");
                    }
                    m_p += 2;
                    ushort low = 0;
                    if (!hex4(low)) {
                        return false;
                    }
                    if (!QChar::isLowSurrogate(low)) {
                        return fail("a high surrogate without its low one");
                    }
                }
                break;
            }
            default:
                // Steps back so that the reported position is that of the unknown letter.
                --m_p;
                return fail("an unknown escape");
            }
        }
    }

    bool number()
    {
        const ushort *start = m_p;
        bool exponent = false;
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p == m_end || !isDigit(*m_p)) {
            return fail("not a value");
        }
        // A leading zero ends the whole part. In 01 the number is 0, and the caller then refuses
        // the 1 as an unexpected character.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p < m_end && isDigit(*m_p)) {
                ++m_p;
            }
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p)) {
                return fail("a digit must follow the point");
            }
            while (m_p < m_end && isDigit(*m_p)) {
                ++m_p;
            }
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (m_p == m_end || !isDigit(*m_p)) {
                return fail("a digit must follow the exponent");
            }
            while (m_p < m_end && isDigit(*m_p)) {
                ++m_p;
            }
            exponent = true;
        }
        // Building refuses a number beyond a double's range; only a long one or
        // one with an exponent can be.
        if (Q_UNLIKELY(exponent || m_p - start > kLongestPlainNumber) && !finite(start)) {
            return fail("a number out of range");
        }
        return true;
    }

    bool finite(const ushort *start) const
    {
        // Made once and kept for the life of the process. The "C" locale fixes the point as
        // decimal sign: under one with a comma, 1.5e400 would be read as 1 and pass as finite.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        // Narrowing to char loses nothing, as number() has let only ASCII characters through. An
        // overflow such as 1e400 gives infinity and is refused; a tiny number that rounds to 0
        // passes.
        const std::string digits(start, m_p);
        return std::isfinite(strtod_l(digits.c_str(), nullptr, cLocale));
    }

    bool literal(const char *word)
    {
        // Checks no further than the word: in truex the x is left for the caller, which refuses
        // it. m_p moves along, so an error names the first character that differs.
        for (const char *w = word; *w; ++w, ++m_p) {
            if (m_p == m_end || *m_p != ushort(*w)) {
                return fail("not a value");
            }
        }
        return true;
    }

    const ushort *m_begin;
    const ushort *m_p;
    const ushort *m_end;
    // The JsonSkim's own list, filled directly; after a failed run it holds half-filled entries,
    // which skim() clears.
    std::vector<JsonSkim::Member> &m_members;
    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
    bool m_escapedKeys = false;
    QString m_error;
};

} // namespace

// Starts afresh on each call and leaves no members when it refuses. The exact byte count is made
// only when the length alone cannot decide: with a limit of 10, 3 units always fit, 11 never do,
// and 4 to 10 are counted.
JsonRefusal JsonSkim::skim(const QString &text, QString *why, int maxDepth, qint64 maxBytes)
{
    m_text = &text;
    m_members.clear();
    m_rootIsObject = false;
    m_escapedKeys = false;
    // A UTF-16 unit is at least one UTF-8 byte and at most three.
    if (text.size() > maxBytes
        || (qint64(text.size()) * 3 > maxBytes && utf8Length(text) > maxBytes)) {
        if (why) {
            *why = QStringLiteral("more than the %1 bytes accepted").arg(maxBytes);
        }
        return JsonRefusal::TooLarge;
    }
    Skimmer skimmer(text, m_members, maxDepth);
    Kind rootKind = Kind::Null;
    if (!skimmer.run(rootKind, m_escapedKeys)) {
        m_members.clear();
        if (why) {
            *why = skimmer.error();
        }
        return skimmer.tooDeep() ? JsonRefusal::TooDeep : JsonRefusal::Syntax;
    }
    m_rootIsObject = rootKind == Kind::Object;
    return JsonRefusal::None;
}

// Searches the root's members for parent -1, else those of the member with that index. As -1 also
// means "not found", test a result before passing it on as a parent, or the root is searched
// instead.
int JsonSkim::find(int parent, QLatin1String key) const
{
    // Backwards, so the last of several equal names wins: in {"a":1,"a":2} "a" gives index 1.
    // Names with escapes are passed over, because their raw text is not the name they stand for.
    for (int i = int(m_members.size()) - 1; i >= 0; --i) {
        const Member &m = m_members[std::size_t(i)];
        if (m.parent == parent && !m.keyEscaped
            && QStringView(m_text->constData() + m.keyBegin, m.keyEnd - m.keyBegin).compare(key)
                   == 0) {
            return i;
        }
    }
    return -1;
}

QStringView JsonSkim::value(int index) const
{
    const Member &m = member(index);
    // The raw text of the value, including the quotes of a string or the braces of an object.
    return QStringView(m_text->constData() + m.valueBegin, m.valueEnd - m.valueBegin);
}

bool JsonSkim::plainString(int index, QStringView &text) const
{
    const Member &m = member(index);
    // A string with escapes would need decoding, which a view cannot offer; false tells the caller
    // to read it another way, and `text` is left as it was.
    if (m.kind != Kind::String || m.valueEscaped) {
        return false;
    }
    // Drops both quotes: a value from 10 to 14 gives the two characters from 11.
    text = QStringView(m_text->constData() + m.valueBegin + 1, m.valueEnd - m.valueBegin - 2);
    return true;
}

DeferredJson::DeferredJson(json value)
    : m_value(std::move(value))
{
}

// Takes offsets into the text with an exclusive end, as skim() records them. QString shares its
// data, so this is cheap, but the whole text stays in memory until the first read.
DeferredJson::DeferredJson(const QString &text, int begin, int end)
    : m_text(text)
    , m_begin(begin)
    , m_end(end)
    , m_built(false)
{
}

// Parses at the first call and returns the kept value from then on. It changes the object although
// const and takes no lock, so first reads from several threads need outside ordering. The
// reference lasts as long as this object.
const json &DeferredJson::value() const
{
    if (!m_built) {
        // Set before parsing, so a text that fails is tried and warned about only once.
        m_built = true;
        QString why;
        const QByteArray utf8 = QStringView(m_text).mid(m_begin, m_end - m_begin).toUtf8();
        if (parseServerJson(utf8, m_value, &why) != JsonRefusal::None) {
            qWarning().noquote() << "JSON value dropped:" << why;
        }
        // Gives up this object's share of the text, which nothing needs once the value is built.
        m_text.clear();
    }
    return m_value;
}
