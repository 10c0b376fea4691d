/*
 * Turns posted I420 frames into window pixels in two stages. post() stores the newest frame of a
 * view under the mutex and queues a call to paintPending(), which moves the fresh frames into
 * m_work and gives them to paint() with the mutex released. paint() crops or fits, scales, mirrors
 * and converts, in that order and without the steps a frame does not need, then flushes the
 * backing store. The surfaces are touched on the painter's own thread without a lock; they go when
 * a view is forgotten or when the event filter sees the native surface about to be destroyed.
 */
#include "canvaspainter.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QPainterPath>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <algorithm>

namespace {

constexpr uint32_t kBlack = 0xff000000u;

// Pixel layouts libyuv's ARGB writes as they are (B, G, R, A in memory).
bool isXrgb(QImage::Format format)
{
    // The converted pixels are opaque, so straight and premultiplied alpha come to the same bytes.
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

// Black everywhere in the image but the picture's place.
void fillBars(QImage &image, const QRect &picture)
{
    // Clipping keeps the fills below inside each row even if the picture reaches past the image.
    const QRect shown = picture & image.rect();
    if (shown == image.rect()) {
        return;
    }
    const int width = image.width();
    const int bpl = image.bytesPerLine();
    uchar *bits = image.bits();
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<uint32_t *>(bits + size_t(bpl) * row);
        if (row < shown.top() || row > shown.bottom()) {
            std::fill(line, line + width, kBlack);
        } else {
            // QRect::right() is the last column inside the rectangle, hence the + 1: a picture 640
            // wide at x 80 in an 800 wide image has right() 719, so columns 0 to 79 and 720 to 799
            // turn black.
            std::fill(line, line + shown.left(), kBlack);
            std::fill(line + shown.right() + 1, line + width, kBlack);
        }
    }
}

// Borrowed pointers into a frame or into a surface's scratch buffer; they own nothing and must not
// outlive either.
struct Planes
{
    const uint8_t *y;
    const uint8_t *u;
    const uint8_t *v;
    int yStride;
    int uvStride;
};

} // namespace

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
    Pending &pending = m_pending[view];
    pending.image = image;
    pending.renderMode = renderMode;
    pending.mirror = mirror;
    pending.fresh = true;
    // One queued call serves all views. paintPending() clears the flag under the same mutex before
    // it collects, so a post after that queues a new call and no frame is left waiting.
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
    // m_surfaces has no lock, so a call from another thread hands the removal to the painter's
    // thread.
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
    // value() gives 0 for an unknown view and adds no entry.
    return m_painted.value(view);
}

void CanvasPainter::paintPending()
{
    {
        QMutexLocker lock(&m_mutex);
        m_scheduled = false;
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->fresh) {
                // Collected here and painted after the lock is released, so that post() does not
                // wait for scaling and drawing.
                m_work.emplace_back(it.key(), *it);
                it->fresh = false;
                // The painter holds the only reference now.
                it->image = I420Image();
            }
        }
    }
    for (const auto &[view, pending] : m_work) {
        // A frame that could not be painted is not counted and not tried again, since its fresh
        // mark is already cleared.
        if (paint(view, pending)) {
            QMutexLocker lock(&m_mutex);
            ++m_painted[view];
        }
    }
    // Lets the engine's picture go; the vector keeps its room.
    m_work.clear();
}

std::pair<QRect, QRect> CanvasPainter::placement(QSize frameSize, QSize targetSize, int renderMode)
{
    // Two empty rectangles tell paint() that there is nothing to draw.
    if (frameSize.isEmpty() || targetSize.isEmpty()) {
        return {};
    }
    if (renderMode == 1) {
        // The largest part of the frame with the target's shape. A 642x360 frame for a 100x100
        // target gives a 360x360 crop; its x offset (642 - 360) / 2 = 141 is rounded down to 140.
        const QSize cropped = targetSize.scaled(frameSize, Qt::KeepAspectRatio);
        const QRect source(QPoint(((frameSize.width() - cropped.width()) / 2) & ~1,
                                  ((frameSize.height() - cropped.height()) / 2) & ~1),
                           cropped);
        return {source, QRect(QPoint(0, 0), targetSize)};
    }
    // The largest size of the frame's shape inside the target: 1280x720 in 800x800 becomes 800x450
    // at y (800 - 450) / 2 = 175, which leaves bars above and below.
    const QSize fitted = frameSize.scaled(targetSize, Qt::KeepAspectRatio);
    const QRect dest(QPoint((targetSize.width() - fitted.width()) / 2,
                            (targetSize.height() - fitted.height()) / 2),
                     fitted);
    return {QRect(QPoint(0, 0), frameSize), dest};
}

bool CanvasPainter::paint(quintptr view, const Pending &pending)
{
    // Widgets need a QApplication; under a plain core or GUI application nothing is drawn.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return false;
    }
    // Looked up anew for each frame, because the widget may have been destroyed between the post
    // and now.
    QWidget *widget = QWidget::find(WId(view));
    if (!widget || !widget->isVisible()) {
        return false;
    }
    QWindow *window = widget->windowHandle();
    if (!window || widget->width() <= 0 || widget->height() <= 0) {
        return false;
    }

    std::shared_ptr<Surface> &surface = m_surfaces[view];
    // A backing store is bound to one window. The QPointer is null once that window has died, and
    // differs when the widget has got another native window; both cases need a new store and the
    // event filter on the new window.
    if (!surface || surface->window != window) {
        surface = std::make_shared<Surface>();
        surface->window = window;
        surface->store = std::make_unique<QBackingStore>(window);
        window->installEventFilter(this);
    }

    const QSize logical = widget->size();
    const qreal dpr = window->devicePixelRatio();
    // Device pixels, rounded and at least 1: a logical width of 301 at ratio 1.5 is 451.5, so 452.
    const QSize target(qMax(1, qRound(logical.width() * dpr)),
                       qMax(1, qRound(logical.height() * dpr)));
    const I420Image &src = pending.image;
    const auto [source, dest] = placement(QSize(src.width, src.height), target, pending.renderMode);
    if (dest.isEmpty() || source.isEmpty()) {
        return false;
    }

    // Chroma has half the luma resolution both ways, so an even luma offset of 140 is exactly 70
    // here.
    const int cx = source.x() / 2;
    const int cy = source.y() / 2;
    Planes planes{src.y() + source.y() * src.yStride() + source.x(),
                  src.u() + cy * src.uvStride() + cx, src.v() + cy * src.uvStride() + cx,
                  src.yStride(), src.uvStride()};
    const int w = dest.width();
    const int h = dest.height();
    const bool scale = source.size() != dest.size();
    const int chromaW = I420Image::chromaWidth(w);
    const int chromaH = I420Image::chromaHeight(h);
    const size_t planeBytes = size_t(w) * h + 2 * size_t(chromaW) * chromaH;
    // Scaling and mirroring each write a full set of planes of the destination size, so that
    // neither overwrites what it reads. For 640x360 one set is 230400 + 2 * 57600 = 345600 bytes,
    // and both steps need 691200.
    const size_t needed = (scale ? planeBytes : 0) + (pending.mirror ? planeBytes : 0);
    if (surface->planes.size() < needed) {
        surface->planes.resize(needed);
    }
    // Taken after the resize, which may move the buffer.
    uint8_t *scratch = surface->planes.data();
    const auto into = [&](uint8_t *base) {
        return Planes{base, base + size_t(w) * h, base + size_t(w) * h + size_t(chromaW) * chromaH,
                      w, chromaW};
    };
    if (scale) {
        const Planes out = into(scratch);
        libyuv::I420Scale(planes.y, planes.yStride, planes.u, planes.uvStride, planes.v,
                          planes.uvStride, source.width(), source.height(),
                          const_cast<uint8_t *>(out.y), out.yStride, const_cast<uint8_t *>(out.u),
                          out.uvStride, const_cast<uint8_t *>(out.v), out.uvStride, w, h,
                          libyuv::kFilterBilinear);
        // Later steps read from planes whether or not this one ran; scratch moves on so that the
        // mirror gets the second set.
        planes = out;
        scratch += planeBytes;
    }
    if (pending.mirror) {
        const Planes out = into(scratch);
        libyuv::I420Mirror(planes.y, planes.yStride, planes.u, planes.uvStride, planes.v,
                           planes.uvStride, const_cast<uint8_t *>(out.y), out.yStride,
                           const_cast<uint8_t *>(out.u), out.uvStride,
                           const_cast<uint8_t *>(out.v), out.uvStride, w, h);
        planes = out;
    }

    QBackingStore *store = surface->store.get();
    const QRect area(QPoint(0, 0), logical);
    // The store is sized in logical pixels, while its image is in device pixels.
    if (store->size() != logical) {
        store->resize(logical);
    }
    store->beginPaint(area);
    QPaintDevice *device = store->paintDevice();
    QImage *image = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device)
                                                                     : nullptr;
    // libyuv does no bounds check, so dest must lie fully inside the image; where rounding made
    // the target larger than the image, or the format differs, the QPainter branch draws instead.
    if (image && isXrgb(image->format()) && image->rect().contains(dest)) {
        // Straight into the window's pixels (device pixels, whatever the ratio).
        fillBars(*image, dest);
        const int bpl = image->bytesPerLine();
        uchar *at = image->bits() + size_t(bpl) * dest.y() + size_t(dest.x()) * 4;
        libyuv::I420ToARGB(planes.y, planes.yStride, planes.u, planes.uvStride, planes.v,
                           planes.uvStride, at, bpl, w, h);
    } else if (device) {
        if (surface->picture.size() != dest.size()) {
            surface->picture = QImage(dest.size(), QImage::Format_RGB32);
        }
        QImage &picture = surface->picture;
        libyuv::I420ToARGB(planes.y, planes.yStride, planes.u, planes.uvStride, planes.v,
                           planes.uvStride, picture.bits(), picture.bytesPerLine(), w, h);
        // With the ratio set, drawImage() maps picture pixels to device pixels one to one: 640
        // pixels at ratio 2 cover 320 logical units.
        picture.setDevicePixelRatio(dpr);
        const QRectF shown(dest.x() / dpr, dest.y() / dpr, w / dpr, h / dpr);
        QPainter painter(device);
        if (shown != QRectF(area)) {
            QPainterPath bars;
            bars.addRect(QRectF(area));
            QPainterPath inner;
            inner.addRect(shown);
            // Only the area outside the picture is filled, so no pixel is painted black first and
            // then drawn over.
            painter.fillPath(bars.subtracted(inner), Qt::black);
        }
        painter.drawImage(shown.topLeft(), picture);
    }
    // beginPaint() needs its endPaint() even when there was no device, and the flush must come
    // after it.
    store->endPaint();
    store->flush(area);
    return device != nullptr;
}

bool CanvasPainter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
               == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // The store must go while the native surface still exists; the next paint() makes a new
        // one if the widget gets a window again.
        dropSurface(qobject_cast<QWindow *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void CanvasPainter::dropSurface(QWindow *window)
{
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        if (it.value()->window == window) {
            // erase() returns the next entry, so the iterator must not be advanced as well.
            it = m_surfaces.erase(it);
        } else {
            ++it;
        }
    }
    if (window) {
        window->removeEventFilter(this);
    }
}
