#pragma once

#include "i420image.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>

class QBackingStore;
class QWindow;

// Draws frames into the native windows that the client gave the engine as
// canvases. Frames are posted from any thread; the newest frame of each window
// is drawn on the GUI thread, where the window is found with QWidget::find and
// painted through a backing store of its own, scaled with libyuv (fit with
// black bars, or cropped to fill). Posting faster than the GUI thread paints
// only replaces the waiting frame.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pending
    {
        I420Image image;
        int renderMode = 2;
        bool mirror = false;
    };
    struct Surface
    {
        QPointer<QWindow> window;
        std::unique_ptr<QBackingStore> store;
    };

    void paintPending();
    bool paint(quintptr view, const Pending &pending);
    void dropSurface(QWindow *window);

    mutable QMutex m_mutex;
    QHash<quintptr, Pending> m_pending;
    QHash<quintptr, int> m_painted;
    bool m_scheduled = false;
    // GUI thread only.
    QHash<quintptr, std::shared_ptr<Surface>> m_surfaces;
};
