#pragma once

#include "media/frameimageconverter.h"
#include "media/renderinnerwidget.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

#include <atomic>

// The self-drawn inner view where no OpenGL context can be had (the offscreen
// platform, missing drivers): the same picture and overlay as the hardware
// view, converted and scaled on the CPU. The engine copies into one frame
// buffer under the mutex; painting swaps it out and converts without it.
class VideoImageRenderWidget : public QWidget, public RenderInnerWidget
{
    Q_OBJECT

public:
    explicit VideoImageRenderWidget(QWidget *parent = nullptr);
    ~VideoImageRenderWidget() override;

    QWidget *widget() override { return this; }
    int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) override;
    void refresh() override;
    void renderFrame() override;

protected:
    void frameDue() override { emit frameDelivered(); }

signals:
    // On the GUI thread, once per batch of frames.
    void frameDelivered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMutex m_mutex;
    agora::media::IVideoFrame *m_frame = nullptr;
    int m_rotation = 0;
    bool m_mirrored = false;
    bool m_fresh = false;
    // GUI thread only.
    agora::media::IVideoFrame *m_shown = nullptr;
    int m_shownRotation = 0;
    bool m_shownMirrored = false;
    FrameImageConverter m_converter;
    QImage m_image;
};
