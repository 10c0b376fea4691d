#pragma once

#include "media/frameimageconverter.h"
#include "media/renderinnerwidget.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

// The self-drawn inner view where no OpenGL context can be had (the offscreen
// platform, missing drivers): the same picture and overlay as the hardware
// view, converted and scaled on the CPU.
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

signals:
    void frameDelivered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMutex m_mutex;
    agora::media::IVideoFrame *m_frame = nullptr;
    int m_rotation = 0;
    bool m_mirrored = false;
    // GUI thread only.
    FrameImageConverter m_converter;
    QImage m_image;
};
