#pragma once

#include "platform/rtc/rtcengine.h"

#include <QSharedPointer>
#include <QString>

class TmSettingsModel;

// The microphones, over the engine's audio device manager and its recording
// devices. Unbound lists report nothing. Used on the GUI thread.
class MicrophoneDeviceList
{
public:
    static constexpr int kTestIntervalMs = 200;

    explicit MicrophoneDeviceList(QSharedPointer<TmSettingsModel> settings = {});
    ~MicrophoneDeviceList();

    MicrophoneDeviceList(const MicrophoneDeviceList &) = delete;
    MicrophoneDeviceList &operator=(const MicrophoneDeviceList &) = delete;

    bool create(agora::rtc::IRtcEngine *engine);
    void release();
    int count() const;
    bool deviceAt(int index, QString &name, QString &id) const;
    QString currentDeviceId() const;
    // Also stores the id in the settings, whatever the engine answered.
    bool setCurrentDevice(const QString &id);
    int volume() const;
    bool setVolume(int volume);
    void startTest();
    void stopTest();

private:
    QSharedPointer<TmSettingsModel> m_settings;
    agora::rtc::IAudioDeviceManager *m_manager = nullptr;
    agora::rtc::IAudioDeviceCollection *m_collection = nullptr;
};
