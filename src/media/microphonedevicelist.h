#pragma once

#include "devicelistbase.h"

// The microphones, over the engine's audio device manager and its recording
// devices. Unbound lists report nothing. Used on the GUI thread.
class MicrophoneDeviceList
    : public DeviceListBase<agora::rtc::IAudioDeviceManager, agora::rtc::IAudioDeviceCollection>
{
public:
    static constexpr int kTestIntervalMs = 200;

    explicit MicrophoneDeviceList(QSharedPointer<TmSettingsModel> settings = {});

    bool create(agora::rtc::IRtcEngine *engine);
    QString currentDeviceId() const;
    // Also stores the id in the settings, whatever the engine answered.
    bool setCurrentDevice(const QString &id);
    int volume() const;
    bool setVolume(int volume);
    void startTest();
    void stopTest();
};
