#pragma once

#include <QString>
#include <QVector>

#include <functional>

// The devices of the machine as the local engine sees them: one virtual
// microphone, speaker and camera, plus what tests plug in or pull out. The list
// is process-wide, like real hardware; every engine hears of each change.
class VirtualDevices
{
public:
    enum class Kind { Recording, Playback, Camera };

    struct Device
    {
        QString name;
        QString id;
    };

    using Listener = std::function<void(Kind kind, const QString &id, bool added)>;

    static QVector<Device> devices(Kind kind);
    static bool contains(Kind kind, const QString &id);
    // The id of the first device of the kind, empty when there is none.
    static QString firstId(Kind kind);

    // Test hooks: plug a device in or pull it out; listeners hear of it at once.
    // Adding an id that is present, or removing one that is not, changes nothing
    // and returns false.
    static bool addDevice(Kind kind, const QString &name, const QString &id);
    static bool removeDevice(Kind kind, const QString &id);
    // Back to the three virtual devices (no notification).
    static void reset();

    // A listener is called on the thread that changed the list, with the list's
    // lock held: it must only hand the news on. Once removeListener returns, the
    // listener is not running and is not called again.
    static int addListener(Listener listener);
    static void removeListener(int handle);
};
