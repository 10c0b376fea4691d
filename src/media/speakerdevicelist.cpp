/*
 * Narrows the shared device list to playback by passing the base class the matching
 * IAudioDeviceManager member functions. Call create() first, since it binds the list to the
 * engine; only the sound test uses the manager directly.
 */
#include "speakerdevicelist.h"

#include "config/tmsettingsmodel.h"

#include <QDebug>

using namespace agora::rtc;

SpeakerDeviceList::SpeakerDeviceList(QSharedPointer<TmSettingsModel> settings)
    : DeviceListBase(std::move(settings))
{
}

bool SpeakerDeviceList::create(IRtcEngine *engine)
{
    // The same manager also lists recording devices, so the enumerator is what makes this the
    // speaker list.
    return bind(engine, AGORA_IID_AUDIO_DEVICE_MANAGER,
                &IAudioDeviceManager::enumeratePlaybackDevices);
}

QString SpeakerDeviceList::currentDeviceId() const
{
    return readDeviceId(&IAudioDeviceManager::getPlaybackDevice);
}

bool SpeakerDeviceList::setCurrentDevice(const QString &id)
{
    // One function applies the id to the engine, the other stores it, so both must concern
    // playback.
    return chooseDevice(id, &IAudioDeviceManager::setPlaybackDevice,
                        &TmSettingsModel::setAudioPlayoutId);
}

int SpeakerDeviceList::volume() const
{
    return readVolume(&IAudioDeviceManager::getPlaybackDeviceVolume);
}

bool SpeakerDeviceList::setVolume(int volume)
{
    return writeVolume(volume, &IAudioDeviceManager::setPlaybackDeviceVolume);
}

void SpeakerDeviceList::startTest()
{
    // The manager is dereferenced here without the base class between, so an unbound list must be
    // caught first.
    if (!m_manager) {
        return;
    }
    // A bare name: the engine resolves it against the current (application) folder.
    const int result = m_manager->startPlaybackDeviceTest(kTestFile);
    qDebug() << "startPlaybackDeviceTest" << result;
}

void SpeakerDeviceList::stopTest()
{
    if (m_manager) {
        m_manager->stopPlaybackDeviceTest();
    }
}
