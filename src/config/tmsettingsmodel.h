#pragma once

#include "config/layoutstyles.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// The user's live media and meeting settings. One instance, owned by QUserConfig
// through a QSharedPointer; windows take copies of that pointer. Lives on the GUI
// thread. Every setter assigns without comparing and emits its signal (where it
// has one) every time, so listeners can rely on a re-apply after each set.
class TmSettingsModel : public QObject
{
    Q_OBJECT

public:
    using VideoPreset = std::array<int32_t, 6>;

    static constexpr int kVideoPresetCount = 6;
    // Index reported when the model's preset matches none of kVideoPresets.
    static constexpr int kNoVideoPreset = 6;
    static const std::array<VideoPreset, kVideoPresetCount> kVideoPresets;
    static const VideoPreset kDefaultVideoPreset;

    TmSettingsModel();
    ~TmSettingsModel() override;

    bool isHighQuality() const { return m_highQuality; }
    void setHighQuality(bool on);

    QString videoDeviceId() const { return m_videoDeviceId; }
    void setVideoDeviceId(const QString &id);

    QString audioPlayoutId() const { return m_audioPlayoutId; }
    void setAudioPlayoutId(const QString &id);

    QString audioRecordId() const { return m_audioRecordId; }
    void setAudioRecordId(const QString &id);

    QString videoRecordPath() const { return m_videoRecordPath; }
    // Creates the folder (with its parents) when it does not exist yet.
    void setVideoRecordPath(const QString &path);

    // Read on engine threads by the frame observer.
    bool previewMirror() const { return m_previewMirror.load(std::memory_order_relaxed); }
    void setPreviewMirror(bool on);

    bool streamControl() const { return m_streamControl; }
    void setStreamControl(bool on);

    bool enableGpuRender() const { return m_enableGpuRender; }
    void setEnableGpuRender(bool on);

    bool shareWithOthersShow() const { return m_shareWithOthersShow; }
    void setShareWithOthersShow(bool on);

    int screenShareStyle() const { return m_screenShareStyle; }
    void setScreenShareStyle(int style);

    // The style picked on the share settings page during this run; -1 until then.
    int currentShareStyle() const { return m_currentShareStyle; }
    void setCurrentShareStyle(int style);

    bool hideNoVideoPeers() const { return m_hideNoVideoPeers; }
    void setHideNoVideoPeers(bool on);

    QSize limitResolution() const { return m_limitResolution; }
    void setLimitResolution(int width, int height);

    int cpuPerformance() const { return m_cpuPerformance; }
    void setCpuPerformance(int level);

    int netPerformance() const { return m_netPerformance; }
    void setNetPerformance(int level);

    bool doubleScreenMode() const { return m_doubleScreenMode; }
    void setDoubleScreenMode(bool on);

    bool hideMyStream() const { return m_hideMyStream; }
    void setHideMyStream(bool on);

    bool isCatheterRoom() const { return m_catheterRoom; }
    void setCatheterRoom(bool on);

    bool openPromptSound() const { return m_openPromptSound; }
    void setOpenPromptSound(bool on);

    bool enableBeautyEffect() const { return m_enableBeautyEffect; }
    void setEnableBeautyEffect(bool on);

    bool openVirtualBackground() const { return m_openVirtualBackground; }
    void setOpenVirtualBackground(bool on);

    QString virtualBackground() const { return m_virtualBackground; }
    void setVirtualBackground(const QString &path);

    int dualScreenShower() const { return m_dualScreenShower; }
    void setDualScreenShower(int shower);

    VideoPreset videoPreset() const { return m_videoPreset; }
    // The first index of kVideoPresets equal to the model's preset, else kNoVideoPreset.
    int videoPresetIndex() const;
    // Copies preset i for 0 <= i < kVideoPresetCount; any other index changes nothing.
    void setVideoPresetIndex(int index);

signals:
    void ScreenShareStyleChanged(ShareStyle shareStyle);
    void sigCameraChanged();
    void sigHighQualityChanged();
    void sigShareWithOthersShow();
    void sigDualScreenShowerChanged();
    void sigPreviewMirrorChanged();
    void sigVirtualBackgroundChanged(bool isOpen, QString path);

private:
    VideoPreset m_videoPreset;
    bool m_highQuality = false;
    QString m_videoDeviceId;
    QString m_audioPlayoutId;
    QString m_audioRecordId;
    QString m_videoRecordPath;
    std::atomic<bool> m_previewMirror{false};
    bool m_streamControl = true;
    bool m_enableGpuRender = false;
    bool m_shareWithOthersShow = true;
    int m_screenShareStyle = ThreePoint;
    int m_currentShareStyle = SystemDefault;
    bool m_hideNoVideoPeers = false;
    QSize m_limitResolution{0, 0};
    int m_cpuPerformance = 1;
    int m_netPerformance = 1;
    bool m_doubleScreenMode = false;
    bool m_hideMyStream = false;
    bool m_catheterRoom = false;
    bool m_openPromptSound = false;
    bool m_enableBeautyEffect = true;
    bool m_openVirtualBackground = false;
    QString m_virtualBackground;
    int m_dualScreenShower = 0;
};
