/*
 * Holds the overlay state shared by the render views and merges frame deliveries into single
 * repaints. An engine thread calls requestRepaint(), the queue later calls repaintDue() on the GUI
 * thread, and that hands over to the view's frameDue(). The atomic flag is what the two threads
 * share here.
 */
#include "renderinnerwidget.h"

#include "media/framerepaintqueue.h"
#include "media/rendercontext.h"
#include "media/videohardwarerenderwidget.h"
#include "media/videoimagerenderwidget.h"
#include "media/videosoftwarerenderwidget.h"

#include <QDebug>
#include <QWidget>

RenderInnerWidget::~RenderInnerWidget()
{
    // The queue was given a raw pointer, so a waiting request must be withdrawn before this object
    // is gone.
    FrameRepaintQueue::instance()->forget(this);
    qDebug() << "~RenderInnerWidget()" << m_displayName << m_streamId << m_uid;
}

RenderInnerWidget *RenderInnerWidget::create(QWidget *parent, bool hardware)
{
    if (!hardware) {
        return new VideoSoftWareRenderWidget(parent);
    }
    if (RenderContext::openGLAvailable()) {
        return new VideoHardWareRenderWidget(parent);
    }
    // No GL context here (offscreen, broken drivers): previews still show,
    // drawn on the CPU.
    return new VideoImageRenderWidget(parent);
}

void RenderInnerWidget::requestRepaint()
{
    // exchange() returns the old value: of three frames arriving before the GUI thread gets round
    // to them, the first sees false and queues, the other two see true and add nothing.
    if (!m_repaintPending.exchange(true, std::memory_order_acq_rel)) {
        FrameRepaintQueue::instance()->request(this);
    }
}

void RenderInnerWidget::repaintDue()
{
    // Cleared before painting, so a frame arriving during frameDue() queues another repaint
    // instead of being lost.
    m_repaintPending.store(false, std::memory_order_release);
    frameDue();
}

void RenderInnerWidget::setStreamInfo(const TmStreamInfo &info)
{
    m_uid = info.peerid;
    m_streamId = info.streamId;
}

void RenderInnerWidget::setDisplayName(const QString &name)
{
    m_displayName = name;
}

void RenderInnerWidget::setShowInfo(bool show)
{
    if (m_showInfo == show) {
        return;
    }
    m_showInfo = show;
    if (show) {
        widget()->update();
    }
}

void RenderInnerWidget::setInfoText(const QString &text)
{
    m_infoText = text;
    refresh();
}

void RenderInnerWidget::setAudioEnabled(bool enabled)
{
    m_audioEnabled = enabled;
    widget()->update();
}

void RenderInnerWidget::setVideoEnabled(bool enabled)
{
    m_videoEnabled = enabled;
    widget()->update();
}

void RenderInnerWidget::setNormalInfo(bool normal)
{
    m_normalInfo = normal;
    widget()->update();
}
