/*
 * Owns an engine device manager together with the collection it enumerated, and implements the
 * device calls once for audio and video. bind acquires both or neither, and release gives them
 * back. The other methods work on an unbound list too, answering with zero, false or an empty
 * string. Calls that differ between the device kinds arrive as pointers to manager members.
 */
#include "devicelistbase.h"

#include "config/tmsettingsmodel.h"

using namespace agora::rtc;

template <typename Manager, typename Collection>
DeviceListBase<Manager, Collection>::DeviceListBase(QSharedPointer<TmSettingsModel> settings)
    : m_settings(std::move(settings))
{
}

template <typename Manager, typename Collection>
DeviceListBase<Manager, Collection>::~DeviceListBase()
{
    release();
}

// Drops an earlier binding first, so a failed rebind leaves the list unbound instead of on the old
// manager.
template <typename Manager, typename Collection>
bool DeviceListBase<Manager, Collection>::bind(IRtcEngine *engine, INTERFACE_ID_TYPE iid,
                                               Enumerate enumerate)
{
    release();
    if (!engine) {
        return false;
    }
    void *manager = nullptr;
    if (engine->queryInterface(iid, &manager) != 0 || !manager) {
        return false;
    }
    m_manager = static_cast<Manager *>(manager);
    m_collection = (m_manager->*enumerate)();
    if (!m_collection) {
        // A manager without a collection is given back, which keeps the two pointers either both
        // set or both null.
        m_manager->release();
        m_manager = nullptr;
        return false;
    }
    return true;
}

template <typename Manager, typename Collection>
void DeviceListBase<Manager, Collection>::release()
{
    // The collection came from the manager, so it goes first. Nulling the pointers makes repeated
    // calls harmless, such as bind after create or the destructor.
    if (m_collection) {
        m_collection->release();
        m_collection = nullptr;
    }
    if (m_manager) {
        m_manager->release();
        m_manager = nullptr;
    }
}

template <typename Manager, typename Collection>
int DeviceListBase<Manager, Collection>::count() const
{
    return m_collection ? m_collection->getCount() : 0;
}

template <typename Manager, typename Collection>
bool DeviceListBase<Manager, Collection>::deviceAt(int index, QString &name, QString &id) const
{
    // One comparison rejects both ends: as unsigned, -1 becomes 4294967295 and exceeds any count.
    // An unbound list has count 0 and refuses each index, so m_collection is non-null below.
    if (unsigned(index) >= unsigned(count())) {
        return false;
    }
    char nameBuffer[MAX_DEVICE_ID_LENGTH] = {};
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    if (m_collection->getDevice(index, nameBuffer, idBuffer) != 0) {
        return false;
    }
    // Forces a terminator in case the engine filled the buffer completely.
    nameBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    name = QString::fromUtf8(nameBuffer);
    id = QString::fromUtf8(idBuffer);
    return true;
}

template <typename Manager, typename Collection>
QString DeviceListBase<Manager, Collection>::readDeviceId(GetDevice get) const
{
    if (!m_manager) {
        return QString();
    }
    // Zeroed, so a getter that writes nothing yields an empty string.
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    (m_manager->*get)(idBuffer);
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    return QString::fromUtf8(idBuffer);
}

template <typename Manager, typename Collection>
bool DeviceListBase<Manager, Collection>::chooseDevice(const QString &id, SetDevice set,
                                                       StoreDevice store)
{
    if (!m_manager) {
        return false;
    }
    // The temporary from toUtf8() lives until the end of this statement, long enough for the call
    // but not for a stored pointer.
    const int result = (m_manager->*set)(id.toUtf8().constData());
    // A bound list stores the choice even if the engine refused it; the return value reflects the
    // engine alone.
    if (m_settings) {
        (m_settings.data()->*store)(id);
    }
    return result == 0;
}

// Failure and a true volume of 0 both read as 0, so callers cannot tell them apart.
template <typename Manager, typename Collection>
int DeviceListBase<Manager, Collection>::readVolume(GetVolume get) const
{
    int value = 0;
    if (m_manager && (m_manager->*get)(&value) == 0) {
        return value;
    }
    return 0;
}

template <typename Manager, typename Collection>
bool DeviceListBase<Manager, Collection>::writeVolume(int volume, SetVolume set)
{
    return m_manager && (m_manager->*set)(volume) == 0;
}

// The definitions live in this source file and the header declares these two instances extern, so
// another interface pair needs a line in both places.
template class DeviceListBase<IAudioDeviceManager, IAudioDeviceCollection>;
template class DeviceListBase<IVideoDeviceManager, IVideoDeviceCollection>;
