#pragma once

#include "captureplatform.h"
#include "screencapture.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <mutex>

class QObject;
class QThread;
class QTimer;

// The one capture behind the zade_screencapture_* calls (see screencapture.h).
//
// Threads: a capture thread keeps the frame rate, paints exclusions and the
// click ring, converts, and calls the callbacks. QScreen and its platform
// screen belong to the GUI thread and may be replaced there at any moment, so
// each grab (and the window look-ups around it) is asked of the GUI thread and
// its picture handed back; the capture thread never waits for the GUI thread.
class ScreenCaptureEngine
{
public:
    static constexpr int kDefaultFps = 15;
    static constexpr int kMaxFps = 60;
    static constexpr int kSyntheticWindowWidth = 1280;
    static constexpr int kSyntheticWindowHeight = 720;
    static constexpr int kClickRingRadius = 18;
    static constexpr QRgb kExcludedColor = 0xFF202020;
    // Where an excluded window was is painted over this much longer: X11
    // keeps its pixels until the windows beneath have drawn themselves again.
    static constexpr int kExcludedAfterglowMs = 1000;
    // ... and with this much around it.
    static constexpr int kExcludedAfterglowMargin = 16;
    // At exit() the frame being handed over finishes within this.
    static constexpr int kProgramEndStopMs = 5000;

    static ScreenCaptureEngine &instance();

    int init();
    void uninit();
    bool isInitialized() const;
    bool isCapturing() const;

    void setErrorCallback(ZadeCaptureErrorCallback callback, void *userData);
    void setFrameCallback(ZadeCapturedFrameCallback callback, void *userData);
    void setWindowStatusCallback(ZadeCapturedWindowStatusCallback callback, void *userData);

    int setPixelFormat(int format);
    int setFps(int fps);
    int enableClickAnimation(bool enable);
    int setTargetScreen(const QString &name);
    int setTargetWindow(ZadeWindowHandle window);
    int setWindowMode(int mode);
    int setExcludedWindows(const QVector<ZadeWindowHandle> &windows, bool append);

    int start();
    int stop();

    // What the capture is set to (for tests and logs).
    QString targetScreen() const;
    ZadeWindowHandle targetWindow() const;
    QVector<ZadeWindowHandle> excludedWindows() const;

private:
    enum class Target { None, Screen, Window };

    struct Settings
    {
        int pixelFormat = ZADE_PIXEL_FORMAT_BGRA;
        int fps = kDefaultFps;
        bool clickAnimation = false;
        Target target = Target::None;
        QString screenName;
        ZadeWindowHandle window = 0;
        int windowMode = ZADE_WINDOW_MODE_CLIENT;
        QVector<ZadeWindowHandle> excluded;
        bool capturing = false;
        quint64 generation = 0;
    };

    // What the GUI thread found for one tick.
    struct Grab
    {
        quint64 generation = 0;
        int error = ZADE_CAPTURE_OK;
        int windowStatus = -1; // a ZadeWindowStatus for a window target
        QImage image;          // the grabbed pixels, or
        QSize syntheticSize;   // the size of a synthetic picture to draw
        quint64 syntheticSeed = 0;
        QVector<QRect> masks; // in image pixels
        bool click = false;
        QPoint clickAt; // in image pixels
    };

    struct Callbacks
    {
        ZadeCaptureErrorCallback error = nullptr;
        void *errorData = nullptr;
        ZadeCapturedFrameCallback frame = nullptr;
        void *frameData = nullptr;
        ZadeCapturedWindowStatusCallback windowStatus = nullptr;
        void *windowStatusData = nullptr;
    };

    ScreenCaptureEngine() = default;
    ~ScreenCaptureEngine();

    void restartTimer(int fps);
    void tick();                             // capture thread
    void grabOnGuiThread(const Settings &s); // GUI thread
    // Where the excluded windows show now, or showed less than
    // kExcludedAfterglowMs ago (GUI thread).
    QVector<QRect> shownExcludedWindows();
    void deliver(const Grab &grab);          // capture thread
    bool onCaptureThread() const;

    // At exit(): no frame is handed over any more and the thread ends, before
    // what it paints with (Qt's fonts and paint engines) is destroyed.
    void stopAtProgramEnd();

    mutable QMutex m_mutex;
    bool m_initialized = false;
    bool m_stoppedAtProgramEnd = false;
    int m_programEnd = 0;
    Settings m_settings;
    Callbacks m_callbacks;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on the capture thread
    QTimer *m_timer = nullptr;   // child of m_worker
    QObject *m_gui = nullptr;    // lives on the GUI thread
    CaptureSource m_source = CaptureSource::Synthetic;

    // Held while a frame is handed over, so that stop can wait for it.
    std::mutex m_deliveryMutex;

    // GUI thread only: the places each excluded window was seen at, and when
    // it was last seen there.
    struct ExcludedSeen
    {
        QRect rect;
        qint64 lastSeenMs = 0;
    };
    QHash<ZadeWindowHandle, QVector<ExcludedSeen>> m_excludedSeen;

    // Capture thread only.
    bool m_grabPending = false;
    qint64 m_frameIndex = 0;
    quint64 m_reportedGeneration = 0;
    int m_reportedError = ZADE_CAPTURE_OK;
    int m_reportedStatus = -1;
};
