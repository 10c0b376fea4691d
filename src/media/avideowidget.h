#pragma once

#include "platform/rtc/rtcengine.h"

#include <QMutex>
#include <QQuickPaintedItem>

#include <memory>

class I420GLRenderer;
class QQuickWindow;

// The Qt Quick item of a hardware view: keeps the latest frame (copied on the
// engine thread under its mutex) and paints it with the GL renderer when the
// scene renders. Two frame buffers take turns: the engine writes the latest
// one, the painter swaps it out under the mutex and uploads it without the
// mutex, so neither waits for the other's work.
class AVideoWidget : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit AVideoWidget(QQuickItem *parent = nullptr);
    ~AVideoWidget() override;

    // Engine thread.
    int setFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored);
    void paint(QPainter *painter) override;

    // Registers the QML type "AVideoWidget" 1.0; repeated calls do nothing.
    static void registerQmlType();

signals:
    void widgetInvalidated();
    void viewSizeChanged(int width, int height);

public slots:
    void renderFrame();
    void handleWindowChanged(QQuickWindow *win);
    void cleanup();

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    std::unique_ptr<I420GLRenderer> m_renderer;
    QMutex m_mutex;
    // Under m_mutex: the latest frame from the engine.
    agora::media::IVideoFrame *m_frame = nullptr;
    int m_rotation = 0;
    bool m_mirrored = false;
    bool m_fresh = false;
    // Render side: the frame being shown.
    agora::media::IVideoFrame *m_shown = nullptr;
    int m_shownRotation = 0;
    bool m_shownMirrored = false;
};
