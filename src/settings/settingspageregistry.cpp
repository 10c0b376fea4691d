/*
 * Keeps the settings pages in a map keyed by position number, so they are listed in that order
 * however they were added. builtin() fills one shared registry on first use; a page itself is
 * created only when a caller runs the entry's factory.
 */
#include "settingspageregistry.h"

#include "settings/subaboutourcompany.h"
#include "settings/subaudiosettingpanel.h"
#include "settings/subbackgroundsetting.h"
#include "settings/submeetingmanage.h"
#include "settings/subroomallocationsetting.h"
#include "settings/subscreensharesetting.h"
#include "settings/substatisticspanel.h"
#include "settings/subvideorecordsettingpanel.h"
#include "settings/subvideosettingpanel.h"

void SettingsPageRegistry::add(SettingsPagePosition position, SettingsPageAudience audience,
                               Factory create)
{
    // Calling an empty std::function throws, so an entry without a factory is dropped here, and an
    // earlier entry at that position stays.
    if (!create) {
        return;
    }
    m_entries[int(position)] = Entry{position, audience, std::move(create)};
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
    // A function-local static is built once, even if several threads make the first call together.
    static const SettingsPageRegistry pages = [] {
        SettingsPageRegistry r;
        // One line per page; its position decides where its index button goes.
        using P = SettingsPagePosition;
        using A = SettingsPageAudience;
        r.add<SubMeetingManage>(P::MeetingManage, A::Hosts);
        r.add<SubRoomAllocationSetting>(P::RoomAllocation, A::Everyone);
        r.add<SubVideoSettingPanel>(P::Video, A::Everyone);
        r.add<SubAudioSettingPanel>(P::Audio, A::Everyone);
        r.add<SubVideoRecordSettingPanel>(P::VideoRecord, A::Everyone);
        // Listed before ScreenShare, yet its position 8 puts it after positions 6 and 7.
        r.add<SubStatisticsPanel>(P::Statistics, A::Everyone);
        r.add<SubScreenShareSetting>(P::ScreenShare, A::Everyone);
        r.add<SubBackgroundSetting>(P::Background, A::Hosts);
        r.add<SubAboutOurCompany>(P::About, A::Everyone);
        return r;
    }();
    return pages;
}
