/*
 * Fills a Message from JSON in place and compares two of them. Both readers leave the field as it
 * was when the key is missing or has another type, so parse starts from a default Message and such
 * fields keep their defaults.
 */
#include "message.h"

namespace {
template<typename T>
void readInteger(const json &object, const char *key, T &field)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return;
    }
    // JSON integers may be stored signed or unsigned, so the value is fetched in its stored kind
    // before the cast: 4000000000 does not fit an int but reaches topeer whole.
    field = it->is_number_unsigned() ? static_cast<T>(it->get<uint64_t>())
                                     : static_cast<T>(it->get<int64_t>());
}

void readString(const json &object, const char *key, QString &field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        // By reference: a chat text can be megabytes long.
        const std::string &text = it->get_ref<const std::string &>();
        field = QString::fromUtf8(text.data(), int(text.size()));
    }
}
} // namespace

void Message::fromJson(const json &object)
{
    if (!object.is_object()) {
        return;
    }
    readInteger(object, "id", id);
    readString(object, "title", title);
    readString(object, "nickname", nickname);
    readString(object, "inputtime", inputtime);
    readInteger(object, "topeer", topeer);
    readInteger(object, "peerid", peerid);
}

Message Message::parse(const json &object)
{
    Message message;
    message.fromJson(object);
    return message;
}

bool Message::operator==(const Message &o) const
{
    return id == o.id && title == o.title && nickname == o.nickname && inputtime == o.inputtime
           && topeer == o.topeer && peerid == o.peerid;
}
