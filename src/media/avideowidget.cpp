/*
 * Takes video frames from one thread and draws them with OpenGL when Qt Quick paints the item.
 * setFrame copies a frame and marks it fresh, renderFrame asks for a repaint, and the next paint
 * swaps the fresh frame in and renders it. Rotation and mirroring travel with the frame they
 * belong to. When the scene graph is invalidated or the item leaves its window, cleanup drops both
 * frames and replaces the renderer, so painting can start over.
 */
#include "avideowidget.h"

#include "media/i420glrenderer.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtQml>

AVideoWidget::AVideoWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_renderer(std::make_unique<I420GLRenderer>(int(width()), int(height())))
{
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    connect(this, &QQuickItem::windowChanged, this, &AVideoWidget::handleWindowChanged);
}

namespace {

// Takes the pointer by reference to null it, so a repeated call is harmless. release() only gives
// up the content, so the object itself still has to be deleted.
void dropFrame(agora::media::IVideoFrame *&frame)
{
    if (frame) {
        frame->release();
        delete frame;
        frame = nullptr;
    }
}

} // namespace

AVideoWidget::~AVideoWidget()
{
    QMutexLocker locker(&m_mutex);
    dropFrame(m_frame);
    dropFrame(m_shown);
}

void AVideoWidget::registerQmlType()
{
    // The lambda runs only while the static is initialised, which C++ does once even if several
    // threads arrive together.
    static const bool registered = [] {
        qmlRegisterType<AVideoWidget>("AVideoWidget", 1, 0, "AVideoWidget");
        return true;
    }();
    Q_UNUSED(registered)
}

int AVideoWidget::setFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored)
{
    // A refused frame leaves the stored frame, its rotation and the fresh flag as they were.
    if (frame.IsZeroSize()) {
        return -1;
    }
    QMutexLocker locker(&m_mutex);
    m_rotation = rotation;
    m_mirrored = mirrored;
    // Copies into the existing buffer where possible. A frame that paint has not fetched yet is
    // overwritten, so the painter skips to the latest one.
    const int result = frame.copyFrame(&m_frame);
    m_fresh = result == 0;
    return result;
}

void AVideoWidget::paint(QPainter *painter)
{
    if (!m_renderer) {
        return;
    }
    // Raw GL calls inside a QPainter session must stay between this and endNativePainting, so no
    // return belongs in between.
    painter->beginNativePainting();
    if (!m_renderer->isInitialized()) {
        m_renderer->initialize(int(width()), int(height()));
    }
    // The viewport is in the framebuffer's pixels, which the ratio scales.
    qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A painter device may report 1.0 on a scaled screen; with a window ratio of 2.0 the renderer
    // then gets 2.0.
    if (window() && ratio <= 1.0) {
        ratio = window()->effectiveDevicePixelRatio();
    }
    m_renderer->setDevicePixelRatio(ratio);
    {
        QMutexLocker locker(&m_mutex);
        if (m_fresh) {
            // The frame shown so far becomes the next copy destination, so its memory is reused.
            // Without a fresh frame the old one is drawn again.
            std::swap(m_frame, m_shown);
            m_shownRotation = m_rotation;
            m_shownMirrored = m_mirrored;
            m_fresh = false;
        }
    }
    m_renderer->setRotation(m_shownRotation, m_shownMirrored);
    if (m_shown) {
        m_renderer->render(*m_shown);
    }
    painter->endNativePainting();
}

void AVideoWidget::renderFrame()
{
    // A null rectangle marks the whole item as dirty.
    update(QRect());
}

void AVideoWidget::handleWindowChanged(QQuickWindow *win)
{
    if (win) {
        // Runs on the render thread while its GL context still exists.
        connect(win, &QQuickWindow::sceneGraphInvalidated, this, &AVideoWidget::cleanup,
                Qt::DirectConnection);
    } else {
        cleanup();
    }
}

void AVideoWidget::cleanup()
{
    {
        QMutexLocker locker(&m_mutex);
        dropFrame(m_frame);
        dropFrame(m_shown);
        m_fresh = false;
    }
    // A fresh renderer builds its GL objects again when the scene comes back
    // (a hidden and re-shown widget gets a new context).
    m_renderer = std::make_unique<I420GLRenderer>(int(width()), int(height()));
    // Emitted after the lock is gone: m_mutex is not recursive, so a directly connected receiver
    // calling setFrame would otherwise deadlock.
    emit widgetInvalidated();
}

void AVideoWidget::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // A mere move changes neither the renderer's view size nor emits the signal.
    if (newGeometry.width() != oldGeometry.width()
        || newGeometry.height() != oldGeometry.height()) {
        if (m_renderer) {
            m_renderer->setViewSize(int(newGeometry.width()), int(newGeometry.height()));
        }
        emit viewSizeChanged(int(newGeometry.width()), int(newGeometry.height()));
    }
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
}
