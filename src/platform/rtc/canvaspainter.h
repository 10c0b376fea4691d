#pragma once

#include "i420image.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <utility>
#include <vector>

class QBackingStore;
class QWindow;

// Draws frames into the native windows that the client gave the engine as
// canvases. Frames are posted from any thread; the newest frame of each window
// is drawn on the GUI thread, where the window is found with QWidget::find and
// painted through a backing store of its own (fit with black bars, or cropped
// to fill). Posting faster than the GUI thread paints only replaces the
// waiting frame.
//
// Per frame: at most one libyuv scale (none when the sizes match) and one
// conversion, written straight into the backing store's pixels; only the bars
// are filled. The scaled planes and, where the backing store is no image, the
// converted picture are kept per canvas, so a steady stream allocates nothing.
class CanvasPainter : public QObject
{
    Q_OBJECT

public:
    explicit CanvasPainter(QObject *parent = nullptr);
    ~CanvasPainter() override;

    void post(quintptr view, const I420Image &image, int renderMode, bool mirror);
    // Drops the window's waiting frame and its backing store.
    void forget(quintptr view);
    // How many frames reached the window (for tests).
    int paintedFrames(quintptr view) const;
    // Paints the waiting frames now; GUI thread (the queued call lands here).
    void paintPending();

    // Where a frame of frameSize lands in a target of targetSize (device
    // pixels): the source part shown and its place. renderMode 1 crops to
    // fill, anything else fits with bars. Crop offsets are even so that the
    // chroma planes stay aligned with the luma plane.
    static std::pair<QRect, QRect> placement(QSize frameSize, QSize targetSize, int renderMode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pending
    {
        I420Image image;
        int renderMode = 2;
        bool mirror = false;
        bool fresh = false;
    };
    struct Surface
    {
        QPointer<QWindow> window;
        std::unique_ptr<QBackingStore> store;
        // Scaled (and mirrored) planes, grown as needed and kept.
        std::vector<uint8_t> planes;
        // The converted picture, only where the backing store is no image.
        QImage picture;
    };

    bool paint(quintptr view, const Pending &pending);
    void dropSurface(QWindow *window);

    mutable QMutex m_mutex;
    // One entry per canvas, kept between frames; fresh marks a waiting frame.
    QHash<quintptr, Pending> m_pending;
    QHash<quintptr, int> m_painted;
    bool m_scheduled = false;
    // GUI thread only.
    std::vector<std::pair<quintptr, Pending>> m_work;
    QHash<quintptr, std::shared_ptr<Surface>> m_surfaces;
};
