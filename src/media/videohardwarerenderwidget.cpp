/*
 * Draws frames through a QML scene with an overlay widget laid over it. deliverFrame() stores the
 * frame in the video item under the mutex and asks for a repaint; the repaint comes back on the
 * GUI thread as frameDelivered, which runs renderFrame(). The mutex keeps the destructor from
 * overtaking a delivery.
 */
#include "videohardwarerenderwidget.h"

#include "media/avideowidget.h"
#include "media/innerwidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQuickItem>

VideoHardWareRenderWidget::VideoHardWareRenderWidget(QWidget *parent)
    : QQuickWidget(parent)
{
    // The type and the context property must both be in place before setSource(), which loads the
    // QML that uses them.
    AVideoWidget::registerQmlType();
    rootContext()->setContextProperty(QStringLiteral("containerWindow"), this);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setSource(QUrl(QStringLiteral("qrc:/Resources/controls/AVideoView.qml")));
    connect(this, &VideoHardWareRenderWidget::frameDelivered, this,
            &VideoHardWareRenderWidget::renderFrame, Qt::DirectConnection);

    m_inner = new InnerWidget(this, this);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inner);

    if (QQuickItem *root = rootObject()) {
        const QList<QQuickItem *> children = root->childItems();
        // The video item is found by position, as the root's second child. If the QML order
        // changes or loading fails, m_videoItem stays null and frames are dropped.
        if (children.size() > 1) {
            m_videoItem = qobject_cast<AVideoWidget *>(children.at(1));
        }
    }
}

VideoHardWareRenderWidget::~VideoHardWareRenderWidget()
{
    qDebug() << "~VideoHardWareRenderWidget";
    // A delivery in progress finishes before the item goes.
    QMutexLocker locker(&m_mutex);
}

int VideoHardWareRenderWidget::deliverFrame(agora::media::IVideoFrame &frame, int rotation,
                                            bool mirrored)
{
    // An empty frame leaves the previous picture in place and asks for no repaint.
    if (frame.IsZeroSize()) {
        return -1;
    }
    int result = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_videoItem) {
            result = m_videoItem->setFrame(frame, rotation, mirrored);
        }
    }
    // Outside the lock, so the mutex is held only while the item takes the frame.
    requestRepaint();
    return result;
}

void VideoHardWareRenderWidget::refresh()
{
    m_inner->update();
}

void VideoHardWareRenderWidget::renderFrame()
{
    // Frames are still stored while the view is hidden or video is off; only the drawing is
    // skipped.
    if (!m_videoEnabled || !isVisible()) {
        return;
    }
    if (m_videoItem) {
        m_videoItem->renderFrame();
    }
    update();
}

void VideoHardWareRenderWidget::setAudioEnabled(bool enabled)
{
    RenderInnerWidget::setAudioEnabled(enabled);
    // The overlay is a widget of its own, so it is updated besides the view.
    m_inner->update();
}

void VideoHardWareRenderWidget::setVideoEnabled(bool enabled)
{
    RenderInnerWidget::setVideoEnabled(enabled);
    if (QQuickItem *root = rootObject()) {
        // Matched by name only: without a showVideo property in the QML root, this has no visible
        // effect.
        root->setProperty("showVideo", enabled);
    }
    m_inner->update();
}

void VideoHardWareRenderWidget::setNormalInfo(bool normal)
{
    RenderInnerWidget::setNormalInfo(normal);
    m_inner->update();
}
