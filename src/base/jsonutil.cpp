/*
 * Reads typed fields out of JSON values, parses JSON text from outside under size and depth
 * limits, and writes values back as text. Readers go through one lookup that decides whether a key
 * counts as given, then check type and range before they touch the caller's field. Parsing drives
 * a builder that counts nesting while it builds, and hands the tree over only when the whole text
 * was accepted. Log output takes a separate path: a writer with a fixed byte budget masks members
 * by name, and the finished text is then masked once more as a whole.
 */
#include "jsonutil.h"

#include "base/textutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace JsonRead {

namespace {
// The pointer leads into `object` and lasts only as long as that stays alive and unchanged. Empty
// strings, 0 and false still count as found; only null and empty containers are treated as absent,
// so a sent [] leaves a field as it was.
const json *find(const json &object, const char *key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return nullptr;
    }
    const json &v = *it;
    if (v.is_null() || ((v.is_array() || v.is_object()) && v.empty())) {
        return nullptr;
    }
    return &v;
}

// Whether a JSON number fits T. A number T cannot hold is treated like a
// value of the wrong type: converting it would wrap it into something else
// (or, from a float, be undefined).
template<typename T>
bool fits(uint64_t value)
{
    // For int the bound is 2147483647, so 3000000000 is refused, while uint32_t takes it. The
    // maximum is never negative, so widening it to unsigned loses nothing.
    return value <= static_cast<uint64_t>(std::numeric_limits<T>::max());
}

template<typename T>
bool fits(int64_t value)
{
    if (value < 0) {
        // An unsigned T refuses every negative here, before its minimum is looked at: -1 never
        // becomes 4294967295.
        return std::numeric_limits<T>::is_signed
               && value >= static_cast<int64_t>(std::numeric_limits<T>::min());
    }
    return fits<T>(static_cast<uint64_t>(value));
}

// Floats are truncated toward zero; the truncated value must fit.
template<typename T>
bool fits(double value)
{
    if (!std::isfinite(value)) {
        return false;
    }
    // A power of two is exact in a double, while the maximum itself may not be: that of int64_t
    // would round up to 2^63 and let 2^63 through. For int, digits is 31 and the limit 2147483648,
    // so 2147483647.9 passes and becomes 2147483647.
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits); // max + 1
    const double lowest = std::numeric_limits<T>::is_signed ? -limit : 0.0;
    // Truncating before the lower test lets -0.5 into an unsigned field as 0, while -1.0 is
    // refused.
    return std::trunc(value) >= lowest && value < limit;
}

template<typename T>
bool getNumber(const json &object, const char *key, T &field)
{
    const json *v = find(object, key);
    if (!v) {
        return false;
    }
    if (v->is_boolean()) {
        field = v->get<bool>() ? T(1) : T(0);
        return true;
    }
    // Must come before the signed test: is_number_integer() is also true for unsigned values, and
    // one above the int64_t maximum would then be read as negative.
    if (v->is_number_unsigned()) {
        const auto value = v->get<uint64_t>();
        if (!fits<T>(value)) {
            return false;
        }
        field = static_cast<T>(value);
        return true;
    }
    if (v->is_number_integer()) {
        const auto value = v->get<int64_t>();
        if (!fits<T>(value)) {
            return false;
        }
        field = static_cast<T>(value);
        return true;
    }
    if (v->is_number_float()) {
        const double value = v->get<double>();
        if (!fits<T>(value)) {
            return false;
        }
        field = static_cast<T>(value);
        return true;
    }
    return false;
}

// Overload resolution prefers this plain function to the template for a double field, so fractions
// are kept. Integers beyond 2^53 may be rounded.
bool getNumber(const json &object, const char *key, double &field)
{
    const json *v = find(object, key);
    if (!v) {
        return false;
    }
    if (v->is_boolean()) {
        field = v->get<bool>() ? 1.0 : 0.0;
        return true;
    }
    // JSON text has no infinity or NaN, but a value built in code can hold one; it leaves the
    // field alone.
    if (!v->is_number() || !std::isfinite(v->get<double>())) {
        return false;
    }
    field = v->get<double>();
    return true;
}
} // namespace

bool given(const json &object, const char *key)
{
    return find(object, key) != nullptr;
}

bool get(const json &object, const char *key, QString &field)
{
    const json *v = find(object, key);
    if (!v || !v->is_string()) {
        return false;
    }
    field = QString::fromStdString(v->get_ref<const std::string &>());
    return true;
}

bool get(const json &object, const char *key, std::string &field)
{
    const json *v = find(object, key);
    if (!v || !v->is_string()) {
        return false;
    }
    field = v->get<std::string>();
    return true;
}

bool get(const json &object, const char *key, int &field)
{
    return getNumber(object, key, field);
}

bool get(const json &object, const char *key, uint32_t &field)
{
    return getNumber(object, key, field);
}

bool get(const json &object, const char *key, int64_t &field)
{
    return getNumber(object, key, field);
}

bool get(const json &object, const char *key, uint64_t &field)
{
    return getNumber(object, key, field);
}

bool get(const json &object, const char *key, double &field)
{
    return getNumber(object, key, field);
}

bool get(const json &object, const char *key, bool &field)
{
    const json *v = find(object, key);
    if (!v || !v->is_boolean()) {
        return false;
    }
    field = v->get<bool>();
    return true;
}

bool get(const json &object, const char *key, QStringList &field)
{
    const json *v = find(object, key);
    if (!v || !v->is_array()) {
        return false;
    }
    // Filled aside and assigned at the end. An array without any string, such as [1, 2], still
    // counts as read and leaves the field an empty list.
    QStringList list;
    for (const json &e : *v) {
        if (e.is_string()) {
            list << QString::fromStdString(e.get<std::string>());
        }
    }
    field = list;
    return true;
}

bool get(const json &object, const char *key, json &field)
{
    const json *v = find(object, key);
    if (!v) {
        return false;
    }
    field = *v;
    return true;
}

bool getFlag(const json &object, const char *key, bool &field)
{
    const json *v = find(object, key);
    if (!v) {
        return false;
    }
    if (v->is_boolean()) {
        field = v->get<bool>();
        return true;
    }
    if (v->is_number()) {
        // Compared as a double, not cut to an integer first, so 0.5 is true.
        field = v->get<double>() != 0.0;
        return true;
    }
    return false;
}

} // namespace JsonRead

void registerJsonMetaType()
{
    qRegisterMetaType<json>("json");
}

QString jsonToQString(const json &value)
{
    // Without the replace handler, dump() throws on a string that is not valid UTF-8; with it, the
    // bad bytes become U+FFFD.
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// ---------------------------------------------------------------------------
// JSON from outside

namespace {

// Builds the value in the same pass that checks the nesting depth, and stops
// at the first level too deep or the first syntax error. What was built up to
// then is never deeper than the limit, so dropping it is safe.
class BoundedDomBuilder : public nlohmann::detail::json_sax_dom_parser<json>
{
    using Base = nlohmann::detail::json_sax_dom_parser<json>;

public:
    // With false, the base class records a parse error and returns false instead of throwing.
    BoundedDomBuilder(json &result, int maxDepth)
        : Base(result, false)
        , m_maxDepth(maxDepth)
    {
    }

    // sax_parse is a template that calls the handler by its static type, so these methods hide the
    // base's without being virtual. The depth is counted before the base adds the container; a
    // false return ends the parse without any call to parse_error.
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object()
    {
        --m_depth;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array()
    {
        --m_depth;
        return Base::end_array();
    }
    bool parse_error(std::size_t position, const std::string &token, const json::exception &e)
    {
        // The message is copied here because the exception is gone once the parse returns. It
        // stays empty when the depth limit stopped the parse.
        m_error = QString::fromUtf8(e.what());
        return Base::parse_error(position, token, e);
    }

    bool tooDeep() const { return m_tooDeep; }
    QString error() const { return m_error; }

private:
    bool enter()
    {
        // With a limit of 2, "[[1]]" passes, and the third bracket of "[[[1]]]" raises the count
        // to 3 and is refused. Scalars do not count.
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
    QString m_error;
};

// A compact dump that stops once `limit` bytes are written. Members with secret
// names are written as "***".
class LogWriter
{
public:
    explicit LogWriter(std::size_t limit)
        : m_limit(limit)
    {
    }

    bool full() const { return m_out.size() >= m_limit; }
    bool cut() const { return m_cut; }
    const std::string &text() const { return m_out; }

    // Recurses once per level, with each piece passing through raw(), which keeps the output
    // within the limit.
    void value(const json &v, int depth)
    {
        if (full()) {
            m_cut = true;
            return;
        }
        // A value built locally is not depth-checked; the log needs no more.
        if (depth > kMaxServerJsonDepth) {
            raw("\"…\"");
            return;
        }
        switch (v.type()) {
        case json::value_t::object: {
            raw("{");
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Tested for each member, so a huge object is left as soon as the budget is spent
                // instead of being walked to its end.
                if (full()) {
                    m_cut = true;
                    break;
                }
                if (!first) {
                    raw(",");
                }
                first = false;
                string(it.key());
                raw(":");
                // The name stays visible, but its value is never visited, even when it is a whole
                // object.
                if (isSecretName(QString::fromStdString(it.key()))) {
                    raw("\"***\"");
                } else {
                    value(it.value(), depth + 1);
                }
            }
            // Also subject to the budget, so a cut text can lack its closing brackets and need not
            // be valid JSON.
            raw("}");
            break;
        }
        case json::value_t::array: {
            raw("[");
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (full()) {
                    m_cut = true;
                    break;
                }
                if (!first) {
                    raw(",");
                }
                first = false;
                value(*it, depth + 1);
            }
            raw("]");
            break;
        }
        case json::value_t::string:
            string(v.get_ref<const std::string &>());
            break;
        case json::value_t::binary:
            raw("\"<binary>\"");
            break;
        default:
            raw(v.dump());
            break;
        }
    }

private:
    void raw(const std::string &text)
    {
        // The inner min keeps the unsigned subtraction from wrapping. With a limit of 10 and 8
        // bytes written, room is 2: "true" is stored as "tr" and marked as cut.
        const std::size_t room = m_limit - std::min(m_limit, m_out.size());
        if (text.size() > room) {
            m_cut = true;
        }
        m_out.append(text, 0, std::min(text.size(), room));
    }

    void string(const std::string &text)
    {
        if (full()) {
            m_cut = true;
            return;
        }
        // Only the part that can still show is escaped.
        const std::size_t room = m_limit - m_out.size();
        // The cut may split a UTF-8 sequence, which the replace handler below turns into U+FFFD. A
        // shortened part plus its two quotes is longer than the room, so raw() still marks the
        // text as cut.
        const json part = text.size() > room ? text.substr(0, room) : text;
        raw(part.dump(-1, ' ', false, json::error_handler_t::replace));
    }

    std::size_t m_limit;
    std::string m_out;
    bool m_cut = false;
};

} // namespace

JsonRefusal parseServerJson(const char *begin, const char *end, json &value, QString *why,
                            int maxDepth, qint64 maxBytes)
{
    value = json();
    const qint64 size = end - begin;
    if (size > maxBytes) {
        if (why) {
            *why = QStringLiteral("more than the %1 bytes accepted").arg(maxBytes);
        }
        return JsonRefusal::TooLarge;
    }
    // One pass: a second scan only for the depth would double the cost of
    // every message the server pushes.
    json parsed;
    // Builds into a local value, so a tree left half done by a refusal never reaches the caller.
    BoundedDomBuilder builder(parsed, maxDepth);
    // Text left over after the first complete value also fails here.
    if (!json::sax_parse(begin, end, &builder) || builder.is_errored()) {
        // Asked first, since a depth stop leaves no error message and would otherwise be reported
        // as a syntax error.
        if (builder.tooDeep()) {
            if (why) {
                *why = QStringLiteral("nested deeper than %1 levels").arg(maxDepth);
            }
            return JsonRefusal::TooDeep;
        }
        if (why) {
            *why = builder.error().isEmpty() ? QStringLiteral("not JSON") : builder.error();
        }
        // A number too large for a double, such as 1e400, is reported by the parser as an error
        // too and ends up here.
        return JsonRefusal::Syntax;
    }
    value = std::move(parsed);
    return JsonRefusal::None;
}

JsonRefusal parseServerJson(const QByteArray &text, json &value, QString *why, int maxDepth,
                            qint64 maxBytes)
{
    // The length comes from size(), so a zero byte inside the text does not end it early.
    return parseServerJson(text.constData(), text.constData() + text.size(), value, why, maxDepth,
                           maxBytes);
}

JsonRefusal parseServerJson(const std::string &text, json &value, QString *why, int maxDepth,
                            qint64 maxBytes)
{
    return parseServerJson(text.data(), text.data() + text.size(), value, why, maxDepth, maxBytes);
}

QString jsonForLog(const json &value, int maxChars)
{
    // The budget counts UTF-8 bytes, so "é" uses two. Zero or less leaves no room at all, and only
    // the cut mark remains.
    const std::size_t limit = maxChars > 0 ? std::size_t(maxChars) : 0;
    LogWriter writer(limit);
    writer.value(value, 1);
    QString text = QString::fromUtf8(writer.text().data(), int(writer.text().size()));
    if (writer.cut()) {
        text += QStringLiteral("…");
    }
    // Secrets inside texts: tokens in addresses, credential headers.
    return maskSecrets(text);
}
