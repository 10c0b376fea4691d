#include "speakerdevicelist.h"

#include "app/tmsettingsmodel.h"

#include <QDebug>

using namespace agora::rtc;

SpeakerDeviceList::SpeakerDeviceList(QSharedPointer<TmSettingsModel> settings)
    : m_settings(std::move(settings))
{
}

SpeakerDeviceList::~SpeakerDeviceList()
{
    release();
}

bool SpeakerDeviceList::create(IRtcEngine *engine)
{
    release();
    if (!engine) {
        return false;
    }
    void *manager = nullptr;
    if (engine->queryInterface(AGORA_IID_AUDIO_DEVICE_MANAGER, &manager) != 0 || !manager) {
        return false;
    }
    m_manager = static_cast<IAudioDeviceManager *>(manager);
    m_collection = m_manager->enumeratePlaybackDevices();
    if (!m_collection) {
        m_manager->release();
        m_manager = nullptr;
        return false;
    }
    return true;
}

void SpeakerDeviceList::release()
{
    if (m_collection) {
        m_collection->release();
        m_collection = nullptr;
    }
    if (m_manager) {
        m_manager->release();
        m_manager = nullptr;
    }
}

int SpeakerDeviceList::count() const
{
    return m_collection ? m_collection->getCount() : 0;
}

bool SpeakerDeviceList::deviceAt(int index, QString &name, QString &id) const
{
    if (unsigned(index) >= unsigned(count())) {
        return false;
    }
    char nameBuffer[MAX_DEVICE_ID_LENGTH] = {};
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    if (m_collection->getDevice(index, nameBuffer, idBuffer) != 0) {
        return false;
    }
    nameBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    name = QString::fromUtf8(nameBuffer);
    id = QString::fromUtf8(idBuffer);
    return true;
}

QString SpeakerDeviceList::currentDeviceId() const
{
    if (!m_manager) {
        return QString();
    }
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    m_manager->getPlaybackDevice(idBuffer);
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    return QString::fromUtf8(idBuffer);
}

bool SpeakerDeviceList::setCurrentDevice(const QString &id)
{
    if (!m_manager) {
        return false;
    }
    const int result = m_manager->setPlaybackDevice(id.toUtf8().constData());
    if (m_settings) {
        m_settings->setAudioPlayoutId(id);
    }
    return result == 0;
}

int SpeakerDeviceList::volume() const
{
    int value = 0;
    if (m_manager && m_manager->getPlaybackDeviceVolume(&value) == 0) {
        return value;
    }
    return 0;
}

bool SpeakerDeviceList::setVolume(int volume)
{
    return m_manager && m_manager->setPlaybackDeviceVolume(volume) == 0;
}

void SpeakerDeviceList::startTest()
{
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
