#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <map>

// The description that goes into a task and comes back with its result. It is
// copied by value through queued signals.
class cTaskInfo
{
public:
    cTaskInfo() = default;
    explicit cTaskInfo(const QString &uuid);

    QVariant &operator[](const QVariant &key);
    void insert(const QVariant &key, const QVariant &value);
    QVariant value(const QVariant &key, const QVariant &defaultValue = QVariant()) const;
    bool contains(const QVariant &key) const;
    QVariantList keys() const;
    QString uuid() const { return m_uuid; }

private:
    // Texts (the keys in use) order by their characters and come first; other
    // keys order by type, numbers by value, anything else by its text form.
    struct KeyLess
    {
        bool operator()(const QVariant &a, const QVariant &b) const;
    };

    std::map<QVariant, QVariant, KeyLess> m_values;
    QString m_uuid;
};

Q_DECLARE_METATYPE(cTaskInfo)
