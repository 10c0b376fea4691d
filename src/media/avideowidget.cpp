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

AVideoWidget::~AVideoWidget()
{
    QMutexLocker locker(&m_mutex);
    if (m_frame) {
        m_frame->release();
        delete m_frame;
        m_frame = nullptr;
    }
}

void AVideoWidget::registerQmlType()
{
    static const bool registered = [] {
        qmlRegisterType<AVideoWidget>("AVideoWidget", 1, 0, "AVideoWidget");
        return true;
    }();
    Q_UNUSED(registered)
}

int AVideoWidget::setFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored)
{
    if (frame.IsZeroSize()) {
        return -1;
    }
    QMutexLocker locker(&m_mutex);
    m_rotation = rotation;
    m_mirrored = mirrored;
    return frame.copyFrame(&m_frame);
}

void AVideoWidget::paint(QPainter *painter)
{
    if (!m_renderer) {
        return;
    }
    painter->beginNativePainting();
    if (!m_renderer->isInitialized()) {
        m_renderer->initialize(int(width()), int(height()));
    }
    {
        QMutexLocker locker(&m_mutex);
        m_renderer->setRotation(m_rotation, m_mirrored);
        if (m_frame) {
            m_renderer->render(*m_frame);
        }
    }
    painter->endNativePainting();
}

void AVideoWidget::renderFrame()
{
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
        if (m_frame) {
            m_frame->release();
            delete m_frame;
            m_frame = nullptr;
        }
    }
    // A fresh renderer builds its GL objects again when the scene comes back
    // (a hidden and re-shown widget gets a new context).
    m_renderer = std::make_unique<I420GLRenderer>(int(width()), int(height()));
    emit widgetInvalidated();
}

void AVideoWidget::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    if (newGeometry.width() != oldGeometry.width()
        || newGeometry.height() != oldGeometry.height()) {
        if (m_renderer) {
            m_renderer->setViewSize(int(newGeometry.width()), int(newGeometry.height()));
        }
        emit viewSizeChanged(int(newGeometry.width()), int(newGeometry.height()));
    }
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
}
