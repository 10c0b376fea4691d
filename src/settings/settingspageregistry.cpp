#include "settingspageregistry.h"

void SettingsPageRegistry::add(SettingsPagePosition position, SettingsPageAudience audience,
                               Factory create)
{
    if (!create) {
        return;
    }
    m_entries[int(position)] = Entry{position, audience, std::move(create)};
}

void SettingsPageRegistry::remove(SettingsPagePosition position)
{
    m_entries.erase(int(position));
}

QList<SettingsPageRegistry::Entry> SettingsPageRegistry::entries() const
{
    QList<Entry> list;
    for (const auto &item : m_entries) {
        list.append(item.second);
    }
    return list;
}

bool SettingsPageRegistry::contains(SettingsPagePosition position) const
{
    return m_entries.count(int(position)) > 0;
}

const SettingsPageRegistry &SettingsPageRegistry::builtin()
{
    static const SettingsPageRegistry pages = [] {
        SettingsPageRegistry r;
        // One line per page; its position decides where its index button goes.
        return r;
    }();
    return pages;
}
