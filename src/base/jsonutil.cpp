#include "jsonutil.h"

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
        field = static_cast<T>(v->get<uint64_t>());
        return true;
    }
    if (v->is_number_integer()) {
        field = static_cast<T>(v->get<int64_t>());
        return true;
    }
    if (v->is_number_float()) {
        field = static_cast<T>(v->get<double>());
        return true;
    }
    return false;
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
