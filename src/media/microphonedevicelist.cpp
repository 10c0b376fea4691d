#include "microphonedevicelist.h"

#include "app/tmsettingsmodel.h"

using namespace agora::rtc;

MicrophoneDeviceList::MicrophoneDeviceList(QSharedPointer<TmSettingsModel> settings)
    : m_settings(std::move(settings))
{
}

MicrophoneDeviceList::~MicrophoneDeviceList()
{
    release();
}

bool MicrophoneDeviceList::create(IRtcEngine *engine)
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
    m_collection = m_manager->enumerateRecordingDevices();
    if (!m_collection) {
        m_manager->release();
        m_manager = nullptr;
        return false;
    }
    return true;
}

void MicrophoneDeviceList::release()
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

int MicrophoneDeviceList::count() const
{
    return m_collection ? m_collection->getCount() : 0;
}

bool MicrophoneDeviceList::deviceAt(int index, QString &name, QString &id) const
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

QString MicrophoneDeviceList::currentDeviceId() const
{
    if (!m_manager) {
        return QString();
    }
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    m_manager->getRecordingDevice(idBuffer);
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    return QString::fromUtf8(idBuffer);
}

bool MicrophoneDeviceList::setCurrentDevice(const QString &id)
{
    if (!m_manager) {
        return false;
    }
    const int result = m_manager->setRecordingDevice(id.toUtf8().constData());
    if (m_settings) {
        m_settings->setAudioRecordId(id);
    }
    return result == 0;
}

int MicrophoneDeviceList::volume() const
{
    int value = 0;
    if (m_manager && m_manager->getRecordingDeviceVolume(&value) == 0) {
        return value;
    }
    return 0;
}

bool MicrophoneDeviceList::setVolume(int volume)
{
    return m_manager && m_manager->setRecordingDeviceVolume(volume) == 0;
}

void MicrophoneDeviceList::startTest()
{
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
