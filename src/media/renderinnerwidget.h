#pragma once

#include "platform/rtc/rtcengine.h"
#include "services/tmstreaminfo.h"

#include <QString>

#include <atomic>
#include <cstdint>

class QWidget;

// The common face of the inner render views (hardware, software, and the
// image fallback where no OpenGL exists) and the overlay state they share:
// name, stream, info text and the audio, video and info flags.
class RenderInnerWidget
{
public:
    struct FrameState
    {
        bool audio = true;
        bool video = true;
    };

    virtual ~RenderInnerWidget();

    // hardware: drawn by ourselves (OpenGL, or the image path when no GL
    // context can be had); otherwise the engine draws into the native window.
    static RenderInnerWidget *create(QWidget *parent, bool hardware);

    virtual QWidget *widget() = 0;
    virtual int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) = 0;
    virtual void refresh() {}
    virtual void renderFrame() = 0;
    virtual void setStreamInfo(const TmStreamInfo &info);
    virtual void setDisplayName(const QString &name);
    virtual void setShowInfo(bool show);
    virtual void setInfoText(const QString &text);
    virtual void setAudioEnabled(bool enabled);
    virtual void setVideoEnabled(bool enabled);
    virtual void setNormalInfo(bool normal);

    FrameState frameState() const { return {m_audioEnabled, m_videoEnabled}; }
    uint32_t innerUid() const { return m_uid; }
    QString displayName() const { return m_displayName; }
    QString innerStreamId() const { return m_streamId; }
    QString infoText() const { return m_infoText; }
    bool showInfo() const { return m_showInfo; }
    bool audioEnabled() const { return m_audioEnabled; }
    bool videoEnabled() const { return m_videoEnabled; }
    bool normalInfo() const { return m_normalInfo; }

    // GUI thread (the repaint queue): the repaint asked for by a delivery is
    // due; frames arriving from now on ask again.
    void repaintDue();

protected:
    // Engine thread, from deliverFrame: asks for one repaint on the GUI
    // thread unless one is already waiting.
    void requestRepaint();
    // The repaint, on the GUI thread: the views emit frameDelivered.
    virtual void frameDue() = 0;

    uint32_t m_uid = 0;
    QString m_displayName;
    QString m_streamId;
    QString m_infoText;
    bool m_showInfo = true;
    bool m_audioEnabled = true;
    bool m_videoEnabled = true;
    bool m_normalInfo = true;

private:
    std::atomic<bool> m_repaintPending{false};
};
