#include "cameradevicelist.h"

#include "app/tmsettingsmodel.h"

using namespace agora::rtc;

CameraDeviceList::CameraDeviceList(QSharedPointer<TmSettingsModel> settings)
    : m_settings(std::move(settings))
{
}

CameraDeviceList::~CameraDeviceList()
{
    release();
}

bool CameraDeviceList::create(IRtcEngine *engine)
{
    release();
    if (!engine) {
        return false;
    }
    engine->enableVideo();
    void *manager = nullptr;
    if (engine->queryInterface(AGORA_IID_VIDEO_DEVICE_MANAGER, &manager) != 0 || !manager) {
        return false;
    }
    m_manager = static_cast<IVideoDeviceManager *>(manager);
    m_collection = m_manager->enumerateVideoDevices();
    if (!m_collection) {
        m_manager->release();
        m_manager = nullptr;
        return false;
    }
    return true;
}

void CameraDeviceList::release()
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

int CameraDeviceList::count() const
{
    return m_collection ? m_collection->getCount() : 0;
}

bool CameraDeviceList::deviceAt(int index, QString &name, QString &id) const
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

QString CameraDeviceList::currentDeviceId() const
{
    if (!m_manager) {
        return QString();
    }
    char idBuffer[MAX_DEVICE_ID_LENGTH] = {};
    m_manager->getDevice(idBuffer);
    idBuffer[MAX_DEVICE_ID_LENGTH - 1] = '\0';
    return QString::fromUtf8(idBuffer);
}

bool CameraDeviceList::setCurrentDevice(const QString &id)
{
    if (!m_manager) {
        return false;
    }
    const int result = m_manager->setDevice(id.toUtf8().constData());
    if (m_settings) {
        m_settings->setVideoDeviceId(id);
    }
    return result == 0;
}
