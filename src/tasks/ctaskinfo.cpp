/*
 * Keeps a task's values in a map keyed by QVariant, beside a fixed uuid. KeyLess supplies the
 * strict order the map needs, and two keys are the same entry when neither sorts before the other.
 */
#include "ctaskinfo.h"

namespace {

bool isText(const QVariant &value)
{
    return value.userType() == QMetaType::QString;
}

bool isInteger(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

cTaskInfo::cTaskInfo(const QString &uuid)
    : m_uuid(uuid)
{
}

// A missing key is inserted with an invalid value; value() looks up without adding.
QVariant &cTaskInfo::operator[](const QVariant &key)
{
    return m_values[key];
}

void cTaskInfo::insert(const QVariant &key, const QVariant &value)
{
    m_values[key] = value;
}

QVariant cTaskInfo::value(const QVariant &key, const QVariant &defaultValue) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : it->second;
}

bool cTaskInfo::contains(const QVariant &key) const
{
    return m_values.find(key) != m_values.end();
}

QVariantList cTaskInfo::keys() const
{
    QVariantList result;
    for (const auto &pair : m_values) {
        result.append(pair.first);
    }
    return result;
}

bool cTaskInfo::KeyLess::operator()(const QVariant &a, const QVariant &b) const
{
    const bool aText = isText(a);
    const bool bText = isText(b);
    if (aText && bText) {
        return a.toString() < b.toString();
    }
    // Exactly one is text here, and it sorts first.
    if (aText != bText) {
        return aText;
    }
    // Keys of different types never match: int 1 and qlonglong 1 are two entries.
    if (a.userType() != b.userType()) {
        return a.userType() < b.userType();
    }
    const int type = a.userType();
    if (isInteger(type)) {
        // Compared as signed, values from 2^63 up would turn negative and sort before small ones.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            return a.toULongLong() < b.toULongLong();
        }
        return a.toLongLong() < b.toLongLong();
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        return a.toDouble() < b.toDouble();
    }
    // Keys of one type with the same text form count as one key.
    return a.toString() < b.toString();
}
