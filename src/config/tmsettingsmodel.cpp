/*
 * Keeps the media and meeting settings in members and announces a change of some of them by
 * signal. A setter that emits assigns first, so a directly connected slot reading the model back
 * sees the new value. The other setters change their value silently, and a reader has to ask
 * again. The preset functions translate between the six numbers of a preset and its position in a
 * fixed table.
 */
#include "tmsettingsmodel.h"

#include <QDir>

#include <algorithm>

// The position in this table is the preset's index, so reordering rows changes what an index
// means. A seventh row would get index 6, which is also kNoVideoPreset, so that constant has to
// move together with the count.
const std::array<TmSettingsModel::VideoPreset, TmSettingsModel::kVideoPresetCount>
    TmSettingsModel::kVideoPresets = {{
        {320, 0, 240, 0, 17, 3},
        {480, 0, 270, 0, 15, 3},
        {640, 0, 360, 0, 11, 3},
        {960, 0, 540, 0, 6, 3},
        {1280, 0, 720, 0, 5, 3},
        {1920, 0, 1080, 0, 0, 3},
    }};

// Equal to no row of the table, so a new model reports index 6, kNoVideoPreset, until a preset is
// chosen.
const TmSettingsModel::VideoPreset TmSettingsModel::kDefaultVideoPreset = {176, 0, 144, 0, 12, 3};

TmSettingsModel::TmSettingsModel()
    : m_videoPreset(kDefaultVideoPreset)
{}

TmSettingsModel::~TmSettingsModel() = default;

void TmSettingsModel::setHighQuality(bool on)
{
    m_highQuality = on;
    emit sigHighQualityChanged();
}

void TmSettingsModel::setVideoDeviceId(const QString &id)
{
    m_videoDeviceId = id;
    emit sigCameraChanged();
}

void TmSettingsModel::setAudioPlayoutId(const QString &id)
{
    m_audioPlayoutId = id;
}

void TmSettingsModel::setAudioRecordId(const QString &id)
{
    m_audioRecordId = id;
}

void TmSettingsModel::setVideoRecordPath(const QString &path)
{
    // An empty path is stored without touching the disk.
    if (!path.isEmpty() && !QDir(path).exists()) {
        // A folder that cannot be made shows up when recording starts.
        QDir().mkpath(path);
    }
    m_videoRecordPath = path;
}

void TmSettingsModel::setPreviewMirror(bool on)
{
    // Relaxed order is enough for a lone flag: the atomic prevents a data race, but orders no
    // other member for the reading thread.
    m_previewMirror.store(on, std::memory_order_relaxed);
    emit sigPreviewMirrorChanged();
}

void TmSettingsModel::setStreamControl(bool on)
{
    m_streamControl = on;
}

void TmSettingsModel::setEnableGpuRender(bool on)
{
    m_enableGpuRender = on;
}

void TmSettingsModel::setShareWithOthersShow(bool on)
{
    m_shareWithOthersShow = on;
    emit sigShareWithOthersShow();
}

void TmSettingsModel::setScreenShareStyle(int style)
{
    m_screenShareStyle = style;
    // The same signal as in setCurrentShareStyle, carrying only the style, so a listener cannot
    // tell from it which of the two values was set.
    emit ScreenShareStyleChanged(static_cast<ShareStyle>(style));
}

void TmSettingsModel::setCurrentShareStyle(int style)
{
    m_currentShareStyle = style;
    emit ScreenShareStyleChanged(static_cast<ShareStyle>(style));
}

void TmSettingsModel::setHideNoVideoPeers(bool on)
{
    m_hideNoVideoPeers = on;
}

void TmSettingsModel::setLimitResolution(int width, int height)
{
    m_limitResolution = QSize(width, height);
}

void TmSettingsModel::setCpuPerformance(int level)
{
    m_cpuPerformance = level;
}

void TmSettingsModel::setNetPerformance(int level)
{
    m_netPerformance = level;
}

void TmSettingsModel::setDoubleScreenMode(bool on)
{
    m_doubleScreenMode = on;
}

void TmSettingsModel::setHideMyStream(bool on)
{
    m_hideMyStream = on;
}

void TmSettingsModel::setCatheterRoom(bool on)
{
    m_catheterRoom = on;
    // A catheter room changes the encoder the same way high quality does.
    emit sigHighQualityChanged();
}

void TmSettingsModel::setOpenPromptSound(bool on)
{
    m_openPromptSound = on;
}

void TmSettingsModel::setEnableBeautyEffect(bool on)
{
    m_enableBeautyEffect = on;
}

void TmSettingsModel::setOpenVirtualBackground(bool on)
{
    m_openVirtualBackground = on;
    // Sends switch and path together, so a path set while the switch is off arrives with isOpen
    // false.
    emit sigVirtualBackgroundChanged(m_openVirtualBackground, m_virtualBackground);
}

void TmSettingsModel::setVirtualBackground(const QString &path)
{
    m_virtualBackground = path;
    emit sigVirtualBackgroundChanged(m_openVirtualBackground, m_virtualBackground);
}

void TmSettingsModel::setDualScreenShower(int shower)
{
    m_dualScreenShower = shower;
    emit sigDualScreenShowerChanged();
}

int TmSettingsModel::videoPresetIndex() const
{
    // All six numbers must match: {960, 0, 540, 0, 6, 3} gives 3, while the same size with another
    // fifth number gives 6.
    const auto it = std::find(kVideoPresets.begin(), kVideoPresets.end(), m_videoPreset);
    return it == kVideoPresets.end() ? kNoVideoPreset : int(it - kVideoPresets.begin());
}

void TmSettingsModel::setVideoPresetIndex(int index)
{
    // Index 6 from videoPresetIndex is refused here too, so handing it back keeps a preset outside
    // the table.
    if (index < 0 || index >= kVideoPresetCount) {
        return;
    }
    m_videoPreset = kVideoPresets[size_t(index)];
}
