#pragma once

#include "config/layoutstyles.h"
#include "services/isharecapture.h"
#include "services/tmstreaminfo.h"

#include <QMutex>
#include <QObject>
#include <QSharedMemory>
#include <QString>

#include <cstdint>
#include <functional>

class ScreenCaptureSettings;

// Runs the own screen share from the client's side and owns the share, record
// and live states (ScreenCaptureSettings). One instance, a member of the
// application, on the GUI thread.
//
// This is the part the meeting services rely on: the share stream record, the
// chosen share style, the share preparation hand-shake with the share service
// and the record/live requests. Starting and commanding the share helper
// program is not here yet.
//
// shareUid, shareStreamInfo, shareStreamId and shareStyle may be read from the
// kernel thread.
class ScreenCaptureController : public IShareCapture
{
    Q_OBJECT

public:
    // What the controller asks of the application. Unset entries do nothing;
    // the application wires them when it creates the controller.
    struct AppHooks
    {
        std::function<void(quint64 window)> startRecord;
        std::function<void()> stopRecord;
        std::function<void(quint64 window)> startLive;
        std::function<void()> stopLive;
        // Points a running recording at another window (0: the desktop).
        std::function<void(quint64 window)> switchCaptureWindow;
        // The speaker picker and the share-target picker (GUI windows).
        std::function<void()> showSpeakerPicker;
        std::function<void()> showTargetPicker;
    };

    static constexpr int kTargetScreen = 0;
    static constexpr int kTargetWindow = 1;

    explicit ScreenCaptureController(QObject *parent = nullptr);
    ~ScreenCaptureController() override;

    void setAppHooks(const AppHooks &hooks);

    // The meeting about to be entered: its media channel and the own user id.
    void setRoom(const QString &roomId, uint32_t uid);
    // The meeting's video area and window (native ids).
    void setWindows(quint64 videoArea, quint64 meetingWindow);
    // The target and share style picked by the user; starts or retargets the share.
    void setShareTarget(int type, const QString &id, int shareStyle);
    // Stops a running share, or asks for a new one when none runs.
    void toggleShare();

    // 1 English, 0 Chinese.
    void retranslate(int language);

    ScreenCaptureSettings *captureSettings() const { return m_settings; }
    ScreenCaptureSettings *settings() const { return m_settings; }

    // The uid under which the share helper joins the media channel: own id + 1000.
    uint32_t shareUid() const;
    int shareState() const override;
    TmStreamInfo shareStreamInfo() const override;
    QString shareStreamId() const override;
    ShareStyle shareStyle() const override;

signals:
    // The user asked for the computer's sound to be shared with the screen.
    void sigEnableShareAudio();

public slots:
    void onSelectRoomSpeaker() override;
    void onPreShareFinish() override;
    void onUiRecordRequested(int curState);
    void onUiShareRequested(int curState);
    void onUiPushRequested(int curState);
    bool startProcess();
    bool stopProcess();

private:
    quint64 captureWindow() const;

    ScreenCaptureSettings *m_settings = nullptr;
    AppHooks m_hooks;
    QSharedMemory m_sharedMemory;

    // Guards what the kernel thread reads: m_shareStream and m_shareStyle.
    mutable QMutex m_streamMutex;
    TmStreamInfo m_shareStream;
    ShareStyle m_shareStyle = SystemDefault;

    QString m_roomId;
    uint32_t m_uid = 0;
    quint64 m_videoAreaWindow = 0;
    quint64 m_meetingWindow = 0;
    int m_targetType = kTargetScreen;
    QString m_targetId;
    // True from startProcess until the share is stopped.
    bool m_running = false;
    bool m_stopping = false;
};
