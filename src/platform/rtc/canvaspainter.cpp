#include "canvaspainter.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

CanvasPainter::CanvasPainter(QObject *parent)
    : QObject(parent)
{
}

CanvasPainter::~CanvasPainter() = default;

void CanvasPainter::post(quintptr view, const I420Image &image, int renderMode, bool mirror)
{
    if (!view || image.isNull()) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_pending.insert(view, Pending{image, renderMode, mirror});
    if (!m_scheduled) {
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &CanvasPainter::paintPending, Qt::QueuedConnection);
    }
}

void CanvasPainter::forget(quintptr view)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending.remove(view);
    }
    if (thread() == QThread::currentThread()) {
        m_surfaces.remove(view);
    } else {
        QMetaObject::invokeMethod(
            this, [this, view] { m_surfaces.remove(view); }, Qt::QueuedConnection);
    }
}

int CanvasPainter::paintedFrames(quintptr view) const
{
    QMutexLocker lock(&m_mutex);
    return m_painted.value(view);
}

void CanvasPainter::paintPending()
{
    QHash<quintptr, Pending> pending;
    {
        QMutexLocker lock(&m_mutex);
        pending.swap(m_pending);
        m_scheduled = false;
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (paint(it.key(), it.value())) {
            QMutexLocker lock(&m_mutex);
            ++m_painted[it.key()];
        }
    }
}

bool CanvasPainter::paint(quintptr view, const Pending &pending)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return false;
    }
    QWidget *widget = QWidget::find(WId(view));
    if (!widget || !widget->isVisible()) {
        return false;
    }
    QWindow *window = widget->windowHandle();
    if (!window || widget->width() <= 0 || widget->height() <= 0) {
        return false;
    }

    std::shared_ptr<Surface> &surface = m_surfaces[view];
    if (!surface || surface->window != window) {
        surface = std::make_shared<Surface>();
        surface->window = window;
        surface->store = std::make_unique<QBackingStore>(window);
        window->installEventFilter(this);
    }

    const QSize logical = widget->size();
    const qreal dpr = window->devicePixelRatio();
    const QSize target(qMax(1, qRound(logical.width() * dpr)),
                       qMax(1, qRound(logical.height() * dpr)));

    // The part of the picture that shows and where it lands, in device pixels.
    const I420Image &src = pending.image;
    QRect source(0, 0, src.width, src.height);
    QRect dest(QPoint(0, 0), target);
    const QSize fitted = QSize(src.width, src.height).scaled(target, Qt::KeepAspectRatio);
    if (pending.renderMode == 1) {
        const QSize cropped = target.scaled(src.width, src.height, Qt::KeepAspectRatio);
        source = QRect(QPoint((src.width - cropped.width()) / 2 & ~1,
                              (src.height - cropped.height()) / 2 & ~1),
                       cropped);
    } else {
        dest = QRect(
            QPoint((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2),
            fitted);
    }
    if (dest.isEmpty() || source.isEmpty()) {
        return false;
    }

    I420Image scaled = I420Image::allocate(dest.width(), dest.height());
    if (scaled.isNull()) {
        return false;
    }
    const int cx = source.x() / 2;
    const int cy = source.y() / 2;
    libyuv::I420Scale(src.y() + source.y() * src.yStride() + source.x(), src.yStride(),
                      src.u() + cy * src.uvStride() + cx, src.uvStride(),
                      src.v() + cy * src.uvStride() + cx, src.uvStride(), source.width(),
                      source.height(), scaled.mutableY(), scaled.yStride(), scaled.mutableU(),
                      scaled.uvStride(), scaled.mutableV(), scaled.uvStride(), dest.width(),
                      dest.height(), libyuv::kFilterBilinear);
    if (pending.mirror) {
        scaled = scaled.mirrored();
    }
    QImage picture(dest.size(), QImage::Format_RGB32);
    libyuv::I420ToARGB(scaled.y(), scaled.yStride(), scaled.u(), scaled.uvStride(), scaled.v(),
                       scaled.uvStride(), picture.bits(), picture.bytesPerLine(), dest.width(),
                       dest.height());
    picture.setDevicePixelRatio(dpr);

    QBackingStore *store = surface->store.get();
    const QRect area(QPoint(0, 0), logical);
    if (store->size() != logical) {
        store->resize(logical);
    }
    store->beginPaint(area);
    {
        QPainter painter(store->paintDevice());
        painter.fillRect(area, Qt::black);
        painter.drawImage(QPointF(dest.x() / dpr, dest.y() / dpr), picture);
    }
    store->endPaint();
    store->flush(area);
    return true;
}

bool CanvasPainter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
               == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        dropSurface(qobject_cast<QWindow *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void CanvasPainter::dropSurface(QWindow *window)
{
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        if (it.value()->window == window) {
            it = m_surfaces.erase(it);
        } else {
            ++it;
        }
    }
    if (window) {
        window->removeEventFilter(this);
    }
}
