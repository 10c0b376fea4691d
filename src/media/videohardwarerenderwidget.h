#pragma once

#include "media/renderinnerwidget.h"

#include <QMutex>
#include <QQuickWidget>

#include <atomic>

class AVideoWidget;
class InnerWidget;

// The inner view that draws frames itself with OpenGL inside a small Qt Quick
// scene ("qrc:/Resources/controls/AVideoView.qml"), with the overlay above it.
class VideoHardWareRenderWidget : public QQuickWidget, public RenderInnerWidget
{
    Q_OBJECT

public:
    explicit VideoHardWareRenderWidget(QWidget *parent = nullptr);
    ~VideoHardWareRenderWidget() override;

    QWidget *widget() override { return this; }
    int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) override;
    void refresh() override;
    void renderFrame() override;
    void setAudioEnabled(bool enabled) override;
    void setVideoEnabled(bool enabled) override;
    void setNormalInfo(bool normal) override;

    AVideoWidget *videoItem() const { return m_videoItem; }

protected:
    void frameDue() override { emit frameDelivered(); }

signals:
    // On the GUI thread, once per batch of frames.
    void frameDelivered();

private:
    QMutex m_mutex;
    AVideoWidget *m_videoItem = nullptr;
    InnerWidget *m_inner = nullptr;
};
