#pragma once

#include "platform/rtc/rtcengine.h"

#include <QSharedPointer>
#include <QString>

class TmSettingsModel;

// The cameras, over the engine's video device manager and its video devices.
// Unbound lists report nothing. Used on the GUI thread.
class CameraDeviceList
{
public:
    explicit CameraDeviceList(QSharedPointer<TmSettingsModel> settings = {});
    ~CameraDeviceList();

    CameraDeviceList(const CameraDeviceList &) = delete;
    CameraDeviceList &operator=(const CameraDeviceList &) = delete;

    // Turns video on first.
    bool create(agora::rtc::IRtcEngine *engine);
    void release();
    int count() const;
    bool deviceAt(int index, QString &name, QString &id) const;
    QString currentDeviceId() const;
    // Also stores the id in the settings (announcing the camera change),
    // whatever the engine answered.
    bool setCurrentDevice(const QString &id);

private:
    QSharedPointer<TmSettingsModel> m_settings;
    agora::rtc::IVideoDeviceManager *m_manager = nullptr;
    agora::rtc::IVideoDeviceCollection *m_collection = nullptr;
};
