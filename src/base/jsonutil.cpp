#include "jsonutil.h"

#include <cmath>
#include <limits>

namespace JsonRead {

namespace {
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
    return value <= static_cast<uint64_t>(std::numeric_limits<T>::max());
}

template<typename T>
bool fits(int64_t value)
{
    if (value < 0) {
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
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits); // max + 1
    const double lowest = std::numeric_limits<T>::is_signed ? -limit : 0.0;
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
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}
