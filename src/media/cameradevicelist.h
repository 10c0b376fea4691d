#pragma once

#include "devicelistbase.h"

// The cameras, over the engine's video device manager and its video devices.
// Unbound lists report nothing. Used on the GUI thread.
class CameraDeviceList
    : public DeviceListBase<agora::rtc::IVideoDeviceManager, agora::rtc::IVideoDeviceCollection>
{
public:
    explicit CameraDeviceList(QSharedPointer<TmSettingsModel> settings = {});

    // Turns video on first.
    bool create(agora::rtc::IRtcEngine *engine);
    QString currentDeviceId() const;
    // Also stores the id in the settings (announcing the camera change),
    // whatever the engine answered.
    bool setCurrentDevice(const QString &id);
};
