/*
 * Keeps the process-wide device lists and their listeners in one Registry behind one mutex. Each
 * public function takes that mutex for its whole run and works on the list picked by kind.
 * addDevice() and removeDevice() change the list first and then call the listeners, still under
 * the lock, so listeners hear of changes in the order they happened. reset() replaces the lists
 * silently.
 */
#include "virtualdevices.h"

#include <QMap>
#include <QMutex>

namespace {

struct Registry
{
    QMutex mutex;
    QVector<VirtualDevices::Device> recording;
    QVector<VirtualDevices::Device> playback;
    QVector<VirtualDevices::Device> camera;
    // Ordered by handle, so listeners are called in the order they were added.
    QMap<int, VirtualDevices::Listener> listeners;
    int nextHandle = 1;

    Registry() { resetLocked(); }

    // Takes no lock itself: reset() holds the mutex already, and during construction no other
    // thread can reach the object. Listeners and handles are left alone.
    void resetLocked()
    {
        recording
            = {{QStringLiteral("Virtual Microphone"), QStringLiteral("virtual-microphone-0")}};
        playback = {{QStringLiteral("Virtual Speaker"), QStringLiteral("virtual-speaker-0")}};
        camera = {{QStringLiteral("Virtual Camera"), QStringLiteral("virtual-camera-0")}};
    }

    // Returns a reference into the registry, valid to use only while the caller holds the mutex.
    QVector<VirtualDevices::Device> &list(VirtualDevices::Kind kind)
    {
        switch (kind) {
        case VirtualDevices::Kind::Recording:
            return recording;
        case VirtualDevices::Kind::Playback:
            return playback;
        case VirtualDevices::Kind::Camera:
            break;
        }
        return camera;
    }
};

Registry &registry()
{
    // Never destroyed: a thread that pushes frames into an engine still asks
    // for the camera while exit() destroys the static objects.
    static auto *r = new Registry;
    return *r;
}

int indexOf(const QVector<VirtualDevices::Device> &list, const QString &id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

// The result is a copy made under the lock, so the caller can walk it while other threads plug
// devices in or out.
QVector<VirtualDevices::Device> VirtualDevices::devices(Kind kind)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.list(kind);
}

bool VirtualDevices::contains(Kind kind, const QString &id)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return indexOf(r.list(kind), id) >= 0;
}

QString VirtualDevices::firstId(Kind kind)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto &list = r.list(kind);
    return list.isEmpty() ? QString() : list.first().id;
}

// Ids need to be unique within one kind only. An empty id is refused, as firstId() returns an
// empty string for "no device".
bool VirtualDevices::addDevice(Kind kind, const QString &name, const QString &id)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto &list = r.list(kind);
    if (id.isEmpty() || indexOf(list, id) >= 0) {
        return false;
    }
    list.append(Device{name, id});
    // The mutex is not recursive: a listener that calls back into this class from here would
    // deadlock.
    for (const Listener &listener : qAsConst(r.listeners)) {
        listener(kind, id, true);
    }
    return true;
}

bool VirtualDevices::removeDevice(Kind kind, const QString &id)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto &list = r.list(kind);
    const int index = indexOf(list, id);
    if (index < 0) {
        return false;
    }
    list.remove(index);
    for (const Listener &listener : qAsConst(r.listeners)) {
        listener(kind, id, false);
    }
    return true;
}

void VirtualDevices::reset()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.resetLocked();
}

// Handles start at 1 and are not reused after a removal, so 0 can stand for "no listener" in a
// caller.
int VirtualDevices::addListener(Listener listener)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const int handle = r.nextHandle++;
    r.listeners.insert(handle, std::move(listener));
    return handle;
}

// Waiting for the mutex is what waits out a notification in progress, so a listener must not
// remove itself from within its own call. An unknown handle is ignored.
void VirtualDevices::removeListener(int handle)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.listeners.remove(handle);
}
