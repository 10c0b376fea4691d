/*
 * Binds the shared device list code to the engine's video device manager by passing its member
 * functions, and the settings' camera setter, to the base class.
 */
#include "cameradevicelist.h"

#include "config/tmsettingsmodel.h"

using namespace agora::rtc;

CameraDeviceList::CameraDeviceList(QSharedPointer<TmSettingsModel> settings)
    : DeviceListBase(std::move(settings))
{
}

bool CameraDeviceList::create(IRtcEngine *engine)
{
    // Released before the null check, so a null engine leaves the list unbound.
    release();
    if (!engine) {
        return false;
    }
    engine->enableVideo();
    return bind(engine, AGORA_IID_VIDEO_DEVICE_MANAGER, &IVideoDeviceManager::enumerateVideoDevices);
}

QString CameraDeviceList::currentDeviceId() const
{
    return readDeviceId(&IVideoDeviceManager::getDevice);
}

bool CameraDeviceList::setCurrentDevice(const QString &id)
{
    return chooseDevice(id, &IVideoDeviceManager::setDevice, &TmSettingsModel::setVideoDeviceId);
}
