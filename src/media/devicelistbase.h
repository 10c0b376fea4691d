#pragma once

#include "platform/rtc/rtcengine.h"

#include <QSharedPointer>
#include <QString>

class TmSettingsModel;

// What the device lists share: owning one engine device manager and the
// collection it enumerated, and reading or choosing devices through it.
// The lists pass the manager calls that differ between device kinds.
// Instantiated for the audio and the video device interfaces only.
template <typename Manager, typename Collection>
class DeviceListBase
{
public:
    DeviceListBase(const DeviceListBase &) = delete;
    DeviceListBase &operator=(const DeviceListBase &) = delete;

    void release();
    int count() const;
    bool deviceAt(int index, QString &name, QString &id) const;

protected:
    using Enumerate = Collection *(Manager::*)();
    using GetDevice = int (Manager::*)(char *);
    using SetDevice = int (Manager::*)(const char *);
    using StoreDevice = void (TmSettingsModel::*)(const QString &);
    using GetVolume = int (Manager::*)(int *);
    using SetVolume = int (Manager::*)(int);

    explicit DeviceListBase(QSharedPointer<TmSettingsModel> settings);
    ~DeviceListBase();

    bool bind(agora::rtc::IRtcEngine *engine, agora::rtc::INTERFACE_ID_TYPE iid,
              Enumerate enumerate);
    QString readDeviceId(GetDevice get) const;
    bool chooseDevice(const QString &id, SetDevice set, StoreDevice store);
    int readVolume(GetVolume get) const;
    bool writeVolume(int volume, SetVolume set);

    QSharedPointer<TmSettingsModel> m_settings;
    Manager *m_manager = nullptr;
    Collection *m_collection = nullptr;
};

extern template class DeviceListBase<agora::rtc::IAudioDeviceManager,
                                     agora::rtc::IAudioDeviceCollection>;
extern template class DeviceListBase<agora::rtc::IVideoDeviceManager,
                                     agora::rtc::IVideoDeviceCollection>;
