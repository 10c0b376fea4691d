#pragma once

#include "platform/rtc/rtcengine.h"

#include <QSharedPointer>
#include <QString>

class TmSettingsModel;

// The speakers, over the engine's audio device manager and its playback
// devices. Unbound lists report nothing. Used on the GUI thread.
class SpeakerDeviceList
{
public:
    static constexpr const char *kTestFile = "test.mp3";

    explicit SpeakerDeviceList(QSharedPointer<TmSettingsModel> settings = {});
    ~SpeakerDeviceList();

    SpeakerDeviceList(const SpeakerDeviceList &) = delete;
    SpeakerDeviceList &operator=(const SpeakerDeviceList &) = delete;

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
