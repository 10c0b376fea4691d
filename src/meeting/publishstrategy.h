#pragma once

#include "base/jsonutil.h"
#include "services/peerinfo.h"

#include <QObject>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <cstdint>

class QTimer;
class TmSettingsModel;

// The encoder settings of the own camera: the big and the small stream.
struct EncoderChoice
{
    QSize big;
    QSize small;
    int bigFps = 0;
    int smallFps = 0;
    int bigKbps = 0;
    int smallKbps = 0;

    bool operator==(const EncoderChoice &other) const
    {
        return big == other.big && small == other.small && bigFps == other.bigFps
               && smallFps == other.smallFps && bigKbps == other.bigKbps
               && smallKbps == other.smallKbps;
    }
};
Q_DECLARE_METATYPE(EncoderChoice)

// What the choice depends on.
struct EncoderInputs
{
    // Peers that show this user's camera big.
    int subscribers = 0;
    bool catheterRoom = false;
    bool highQuality = false;
    // Views in the local video area whose video is live.
    int viewCount = 0;
    // A Mac running Windows cannot encode more than 640 x 360 smoothly.
    bool windowsOnMac = false;
};

// Chooses the encoder settings of the own camera from how the others look at
// this user: peers that show it big ask for a big stream in the room's
// quality; nobody watching big lets the stream shrink with the number of views
// shown here. Every input restarts one timer, so a burst of inputs
// reconfigures the engine once. GUI thread only.
class PublishStrategy : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 1500;

    explicit PublishStrategy(QObject *parent = nullptr);

    // The choice itself, without state.
    static EncoderChoice choose(const EncoderInputs &inputs);

    // Tests shorten the debounce; a negative value restores the default.
    static void setDebounceMs(int ms);

    void setViewCount(int n);
    void setIsFocus(bool focus);
    void setStyle(int style);
    void setShareMode(int mode);

    QSet<uint32_t> subscribers() const { return m_subscribers; }
    // The capture sizes of the current camera, largest first.
    QList<QSize> capabilities() const { return m_capabilities; }
    EncoderInputs inputs() const;

signals:
    // The settings handed to the engine.
    void sigEncoderChosen(EncoderChoice choice);

public slots:
    void OnCameraChanged();
    void OnHighQualityChanged();
    void OnSubscribe(int status, uint32_t peerId, QString streamId);
    void loadVideoCapabilitys(QString cameraId);
    void calcSuggestResolution();
    void doCalcSuggestResolution();

private:
    void onSigling(json message);
    void onPeerLeave(PeerInfo peer);

    QSharedPointer<TmSettingsModel> m_settings;
    int m_viewCount = 0;
    bool _isFocus = false;
    QSet<uint32_t> m_subscribers;
    QList<QSize> m_capabilities;
    QTimer *m_timer = nullptr;
};
