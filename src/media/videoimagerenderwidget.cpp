/*
 * Paints delivered video frames without OpenGL. deliverFrame copies the frame and its orientation
 * into a pending slot, marks it fresh and asks for a repaint; frameDelivered then leads through
 * renderFrame to update(). paintEvent trades the pending slot for the shown one under the mutex
 * and converts outside it, so a slow conversion does not hold up the next delivery.
 */
#include "videoimagerenderwidget.h"

#include "media/innerwidget.h"

#include <QPainter>

namespace {
const QColor kBackground(0x44, 0x44, 0x44);
}

VideoImageRenderWidget::VideoImageRenderWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoImageRenderWidget"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &VideoImageRenderWidget::frameDelivered, this,
            &VideoImageRenderWidget::renderFrame, Qt::DirectConnection);
}

VideoImageRenderWidget::~VideoImageRenderWidget()
{
    QMutexLocker locker(&m_mutex);
    for (agora::media::IVideoFrame **frame : {&m_frame, &m_shown}) {
        if (*frame) {
            (*frame)->release();
            delete *frame;
            *frame = nullptr;
        }
    }
}

int VideoImageRenderWidget::deliverFrame(agora::media::IVideoFrame &frame, int rotation,
                                         bool mirrored)
{
    if (frame.IsZeroSize()) {
        return -1;
    }
    int result = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_rotation = rotation;
        m_mirrored = mirrored;
        result = frame.copyFrame(&m_frame);
        // After a failed copy nothing is fresh, so painting keeps the previous picture with its
        // own orientation.
        m_fresh = result == 0;
    }
    requestRepaint();
    return result;
}

void VideoImageRenderWidget::refresh()
{
    update();
}

void VideoImageRenderWidget::renderFrame()
{
    if (m_videoEnabled && isVisible()) {
        update();
    }
}

void VideoImageRenderWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    bool drawn = false;
    if (m_videoEnabled) {
        if (m_image.size() != size()) {
            m_image = QImage(size(), QImage::Format_RGB32);
        }
        {
            QMutexLocker locker(&m_mutex);
            if (m_fresh) {
                // The old shown frame becomes the target of the next copy, so no pixels are copied
                // while the mutex is held.
                std::swap(m_frame, m_shown);
                m_shownRotation = m_rotation;
                m_shownMirrored = m_mirrored;
                m_fresh = false;
            }
        }
        // There is no shown frame before the first delivery, and the image is null while the
        // widget has an empty size.
        if (m_shown && !m_image.isNull()) {
            drawn = m_converter.draw(*m_shown, m_shownRotation, m_shownMirrored, m_image);
        }
    }
    if (drawn) {
        painter.drawImage(0, 0, m_image);
    } else {
        painter.fillRect(rect(), kBackground);
    }
    InnerWidget::paintOverlay(painter, rect(), *this);
}
