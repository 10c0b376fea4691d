#pragma once

#include <QList>

#include <functional>
#include <map>

class QWidget;
class SubSettingPanelBase;

// Who a settings page is built for.
enum class SettingsPageAudience {
    Everyone,
    Hosts, // only for the room's host or co-host
};

// The place of a page in the settings dialog: index buttons from top to
// bottom and stack indices follow this order.
enum class SettingsPagePosition : int {
    MeetingManage = 1,
    RoomAllocation = 2,
    Video = 3,
    Audio = 4,
    VideoRecord = 5,
    ScreenShare = 6,
    Background = 7,
    Statistics = 8,
    About = 9,
};

// The pages the settings dialog builds: for each position a factory and the
// audience. The dialog builds the entries in position order, so a page is
// added with one line wherever the list is made (see builtin()).
class SettingsPageRegistry
{
public:
    using Factory = std::function<SubSettingPanelBase *(QWidget *parent)>;

    struct Entry
    {
        SettingsPagePosition position = SettingsPagePosition::About;
        SettingsPageAudience audience = SettingsPageAudience::Everyone;
        Factory create;
    };

    // A page class with a constructor taking the parent widget.
    template<typename Page>
    void add(SettingsPagePosition position, SettingsPageAudience audience)
    {
        add(position, audience,
            [](QWidget *parent) -> SubSettingPanelBase * { return new Page(parent); });
    }
    // A second entry at the same position replaces the first.
    void add(SettingsPagePosition position, SettingsPageAudience audience, Factory create);

    // In position order.
    QList<Entry> entries() const;
    bool contains(SettingsPagePosition position) const;

    // The client's pages.
    static const SettingsPageRegistry &builtin();

private:
    std::map<int, Entry> m_entries;
};
