/*
 * Ties the common device list to the recording side of the audio device manager. Listing, choosing
 * and volume pass pointers to the manager's methods to helpers of the base, while the two test
 * methods call the manager directly.
 */
#include "microphonedevicelist.h"

#include "config/tmsettingsmodel.h"

using namespace agora::rtc;

MicrophoneDeviceList::MicrophoneDeviceList(QSharedPointer<TmSettingsModel> settings)
    : DeviceListBase(std::move(settings))
{
}

bool MicrophoneDeviceList::create(IRtcEngine *engine)
{
    return bind(engine, AGORA_IID_AUDIO_DEVICE_MANAGER,
                &IAudioDeviceManager::enumerateRecordingDevices);
}

QString MicrophoneDeviceList::currentDeviceId() const
{
    return readDeviceId(&IAudioDeviceManager::getRecordingDevice);
}

bool MicrophoneDeviceList::setCurrentDevice(const QString &id)
{
    // Names both places the choice goes to: the engine's setter and the one in the settings.
    return chooseDevice(id, &IAudioDeviceManager::setRecordingDevice,
                        &TmSettingsModel::setAudioRecordId);
}

int MicrophoneDeviceList::volume() const
{
    return readVolume(&IAudioDeviceManager::getRecordingDeviceVolume);
}

bool MicrophoneDeviceList::setVolume(int volume)
{
    return writeVolume(volume, &IAudioDeviceManager::setRecordingDeviceVolume);
}

void MicrophoneDeviceList::startTest()
{
    // Without a manager the test is quietly skipped; otherwise the engine is asked for level
    // reports every 200 ms.
    if (m_manager) {
        m_manager->startRecordingDeviceTest(kTestIntervalMs);
    }
}

void MicrophoneDeviceList::stopTest()
{
    if (m_manager) {
        m_manager->stopRecordingDeviceTest();
    }
}
