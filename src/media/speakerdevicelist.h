#pragma once

#include "devicelistbase.h"

// The speakers, over the engine's audio device manager and its playback
// devices. Unbound lists report nothing. Used on the GUI thread.
class SpeakerDeviceList
    : public DeviceListBase<agora::rtc::IAudioDeviceManager, agora::rtc::IAudioDeviceCollection>
{
public:
    static constexpr const char *kTestFile = "test.mp3";

    explicit SpeakerDeviceList(QSharedPointer<TmSettingsModel> settings = {});

    bool create(agora::rtc::IRtcEngine *engine);
    QString currentDeviceId() const;
    // Also stores the id in the settings, whatever the engine answered.
    bool setCurrentDevice(const QString &id);
    int volume() const;
    bool setVolume(int volume);
    void startTest();
    void stopTest();
};
