/*
 * Grabs a screen or window at a set rate and hands converted frames to callbacks, split over two
 * threads. start() sets a timer going on the capture thread; tick() copies the settings and queues
 * grabOnGuiThread(), which takes the picture and queues deliver() back to the capture thread,
 * where masks, click ring and pixel format are applied. m_mutex guards settings, callbacks and
 * thread pointers; m_deliveryMutex is held through a whole delivery and is taken before m_mutex
 * where both are held. The generation, raised by start, stop and uninit, tells stale grabs from
 * current ones.
 */
#include "screencaptureengine.h"

#include "captureplatform.h"
#include "syntheticpicture.h"
#include "x11windows.h"

#include "base/programend.h"
#include "platform/system/crashhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <libyuv/convert.h>

#include <algorithm>
#include <utility>

namespace {

// Nanoseconds since the first call in this process, not since boot. call_once keeps two threads
// from both starting the clock, which would set it back to zero.
qint64 monotonicNs()
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.nsecsElapsed();
}

// Screens are looked up by name at each grab instead of being kept as pointers, since a QScreen is
// deleted when its monitor goes. Null when no screen has that name.
QScreen *screenNamed(const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

// Maps a rectangle of root coordinates into a grabbed picture of area.
QRect toImage(const QRect &rect, const QRect &area, const QSize &imageSize)
{
    // An empty area would make the scale factors below divide by zero.
    if (area.isEmpty()) {
        return QRect();
    }
    // The picture may have more pixels than the area has units, as on a scaled screen. Example:
    // area 1920 x 1080 at (1920, 0), picture 3840 x 2160, so both factors are 2; the rectangle
    // (2020, 50) of 200 x 100 becomes local (100, 50) and then (200, 100) of 400 x 200.
    const double sx = double(imageSize.width()) / area.width();
    const double sy = double(imageSize.height()) / area.height();
    const QRect local = rect.translated(-area.topLeft());
    // Clipping leaves an empty rectangle for a window that lies wholly outside the grabbed area;
    // the caller drops those.
    return QRect(qRound(local.x() * sx), qRound(local.y() * sy), qRound(local.width() * sx),
                 qRound(local.height() * sy))
        .intersected(QRect(QPoint(0, 0), imageSize));
}

} // namespace

ScreenCaptureEngine &ScreenCaptureEngine::instance()
{
    static ScreenCaptureEngine engine;
    return engine;
}

ScreenCaptureEngine::~ScreenCaptureEngine()
{
    uninit();
}

// Builds the objects of both threads: m_worker and its timer live on the capture thread, m_gui on
// the application's thread, and each serves as the receiver through which work is queued to its
// thread. A second call while initialised returns OK and leaves the settings as they are.
// Callbacks set before init are kept.
int ScreenCaptureEngine::init()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        qWarning() << "zade_screencapture_init: no QGuiApplication";
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    QMutexLocker lock(&m_mutex);
    if (m_initialized) {
        return ZADE_CAPTURE_OK;
    }
    // Fixed for the whole session; start() and the grabs go by this value.
    m_source = currentCaptureSource();
    // Generations keep counting across sessions: nothing of an earlier one
    // may pass for the current.
    const quint64 generation = m_settings.generation;
    m_settings = Settings();
    m_settings.generation = generation;
    m_excludedSeen.clear();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("screen-capture"));
    CrashHandler::prepareOnStart(m_thread);
    m_worker = new QObject;
    // As a child of the worker the timer moves to the capture thread with it and is deleted with
    // it.
    m_timer = new QTimer(m_worker);
    // The default coarse timer may be several percent off, which would show as an uneven frame
    // rate.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_worker, [this] { tick(); });
    m_worker->moveToThread(m_thread);
    m_gui = new QObject;
    m_gui->moveToThread(app->thread());
    // A request of an earlier session may have ended without an answer; left set, the flag would
    // make tick() skip forever.
    m_grabPending = false;
    m_thread->start();
    m_initialized = true;
    m_stoppedAtProgramEnd = false;
    m_programEnd = ProgramEnd::add(ProgramEnd::Step::StopThreads, [this] { stopAtProgramEnd(); });
    return ZADE_CAPTURE_OK;
}

// Ends the session in a fixed order: withdraw the program-end step, take the pointers out under
// the lock, then stop the timer, end the thread and delete the objects without the lock. Refused
// on the capture thread, which would otherwise wait for its own end.
void ScreenCaptureEngine::uninit()
{
    if (onCaptureThread()) {
        qWarning() << "zade_screencapture_uninit called from a capture callback; refused";
        return;
    }
    int programEnd = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping in 0 means that a second uninit no longer holds the id of a step already
        // withdrawn.
        programEnd = std::exchange(m_programEnd, 0);
    }
    // Outside the lock, which the program's end takes while it stops the
    // thread: this waits for that.
    ProgramEnd::remove(programEnd);
    QThread *thread = nullptr;
    QObject *worker = nullptr;
    QTimer *timer = nullptr;
    QObject *gui = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_initialized) {
            return;
        }
        m_initialized = false;
        // The thread has ended and the program ends: nothing is waited for.
        if (m_stoppedAtProgramEnd) {
            return;
        }
        // From here on tick() and deliver() return early, and a grab still running on the GUI
        // thread finds no worker to answer to.
        m_settings.capturing = false;
        ++m_settings.generation;
        m_callbacks = Callbacks();
        thread = m_thread;
        worker = m_worker;
        timer = m_timer;
        gui = m_gui;
        m_thread = nullptr;
        m_worker = nullptr;
        m_timer = nullptr;
        m_gui = nullptr;
    }
    // A QTimer may only be stopped on its own thread. The blocking call also lets work queued
    // there earlier run first, so m_mutex must not be held here: tick() and deliver() take it.
    QMetaObject::invokeMethod(
        worker, [timer] { timer->stop(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    // Deleted only after the thread has ended, when nothing can run on them any more; answers
    // still queued for the worker are dropped with it.
    delete worker;
    delete thread;
    // m_gui belongs to the application's thread. From another thread its deletion is queued there,
    // behind any grab already waiting; such a grab still runs but posts nothing.
    if (gui->thread() == QThread::currentThread()) {
        delete gui;
    } else {
        gui->deleteLater();
    }
}

// Called by ProgramEnd. Ends the thread but deletes nothing and leaves m_initialized set; uninit()
// sees m_stoppedAtProgramEnd and returns without waiting.
void ScreenCaptureEngine::stopAtProgramEnd()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_initialized || m_stoppedAtProgramEnd) {
            return;
        }
        m_stoppedAtProgramEnd = true;
        m_settings.capturing = false;
        ++m_settings.generation;
        m_callbacks = Callbacks();
        thread = m_thread;
    }
    // Outside the lock, because the thread may need m_mutex to finish its current tick or
    // delivery. The wait is limited to kProgramEndStopMs.
    if (!ProgramEnd::quitThread(thread, kProgramEndStopMs)) {
        qWarning("screen capture: the thread did not end at the program's end");
    }
}

bool ScreenCaptureEngine::isInitialized() const
{
    QMutexLocker lock(&m_mutex);
    return m_initialized;
}

// True from start() until stop() or the session's end, also while the grabs fail or the window is
// hidden.
bool ScreenCaptureEngine::isCapturing() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.capturing;
}

bool ScreenCaptureEngine::onCaptureThread() const
{
    QMutexLocker lock(&m_mutex);
    return m_thread && QThread::currentThread() == m_thread;
}

// The function and its userData change together under the lock, so a delivery never pairs one with
// the other's old value. A delivery already under way uses the pair it copied. This holds for all
// three callback setters.
void ScreenCaptureEngine::setErrorCallback(ZadeCaptureErrorCallback callback, void *userData)
{
    QMutexLocker lock(&m_mutex);
    m_callbacks.error = callback;
    m_callbacks.errorData = userData;
}

void ScreenCaptureEngine::setFrameCallback(ZadeCapturedFrameCallback callback, void *userData)
{
    QMutexLocker lock(&m_mutex);
    m_callbacks.frame = callback;
    m_callbacks.frameData = userData;
}

void ScreenCaptureEngine::setWindowStatusCallback(ZadeCapturedWindowStatusCallback callback,
                                                  void *userData)
{
    QMutexLocker lock(&m_mutex);
    m_callbacks.windowStatus = callback;
    m_callbacks.windowStatusData = userData;
}

// Takes effect with the next delivery, which reads the format afresh, so a running capture can
// change format without a restart.
int ScreenCaptureEngine::setPixelFormat(int format)
{
    if (format != ZADE_PIXEL_FORMAT_I420 && format != ZADE_PIXEL_FORMAT_RGBA
        && format != ZADE_PIXEL_FORMAT_BGRA) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    m_settings.pixelFormat = format;
    return ZADE_CAPTURE_OK;
}

// While capturing, the new rate is applied at once by restarting the timer; otherwise it is only
// stored for start(). The lock is released first because restartTimer() takes it again.
int ScreenCaptureEngine::setFps(int fps)
{
    if (fps < 1 || fps > kMaxFps) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!m_initialized) {
            return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
        }
        m_settings.fps = fps;
        if (!m_settings.capturing) {
            return ZADE_CAPTURE_OK;
        }
    }
    restartTimer(fps);
    return ZADE_CAPTURE_OK;
}

int ScreenCaptureEngine::enableClickAnimation(bool enable)
{
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    m_settings.clickAnimation = enable;
    return ZADE_CAPTURE_OK;
}

// Stores the name without looking for the screen. A name that matches none shows up later, as
// TARGET_NOT_FOUND through the error callback. During a capture the next tick already uses the new
// target.
int ScreenCaptureEngine::setTargetScreen(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    m_settings.target = Target::Screen;
    m_settings.screenName = name;
    m_settings.window = 0;
    return ZADE_CAPTURE_OK;
}

int ScreenCaptureEngine::setTargetWindow(ZadeWindowHandle window)
{
    if (window == 0) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    m_settings.target = Target::Window;
    m_settings.window = window;
    m_settings.screenName.clear();
    return ZADE_CAPTURE_OK;
}

int ScreenCaptureEngine::setWindowMode(int mode)
{
    if (mode != ZADE_WINDOW_MODE_CLIENT && mode != ZADE_WINDOW_MODE_FRAME) {
        return ZADE_CAPTURE_ERROR_INVALID_ARGUMENT;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    m_settings.windowMode = mode;
    return ZADE_CAPTURE_OK;
}

int ScreenCaptureEngine::setExcludedWindows(const QVector<ZadeWindowHandle> &windows, bool append)
{
    QMutexLocker lock(&m_mutex);
    if (!m_initialized) {
        return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
    }
    if (!append) {
        m_settings.excluded.clear();
    }
    for (ZadeWindowHandle window : windows) {
        // Zero and duplicates are dropped. Example: with 5 in the list, appending 0, 5, 7 gives 5,
        // 7.
        if (window != 0 && !m_settings.excluded.contains(window)) {
            m_settings.excluded.append(window);
        }
    }
    return ZADE_CAPTURE_OK;
}

// Calling it during a capture is a restart: the new generation makes deliver() drop grabs of the
// former one and report errors and window state afresh. Success means only that the timer was set
// going; a target that cannot be found is reported through the callbacks.
int ScreenCaptureEngine::start()
{
    int fps = kDefaultFps;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_initialized) {
            return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
        }
        if (m_source == CaptureSource::None) {
            return ZADE_CAPTURE_ERROR_NOT_SUPPORTED;
        }
        if (m_settings.target == Target::None) {
            return ZADE_CAPTURE_ERROR_NO_TARGET;
        }
        m_settings.capturing = true;
        ++m_settings.generation;
        fps = m_settings.fps;
    }
    restartTimer(fps);
    return ZADE_CAPTURE_OK;
}

// Target and other settings stay, so start() can resume with them. Stopping when nothing is
// captured is harmless and returns OK.
int ScreenCaptureEngine::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_initialized) {
            return ZADE_CAPTURE_ERROR_NOT_INITIALIZED;
        }
        m_settings.capturing = false;
        // Grabs already under way carry the old number. Example: a grab taken at generation 4
        // reaches deliver() after this has made it 5, and is dropped.
        ++m_settings.generation;
        QTimer *timer = m_timer;
        QMetaObject::invokeMethod(
            m_worker, [timer] { timer->stop(); }, Qt::QueuedConnection);
    }
    // Inside a callback the capture thread already holds m_deliveryMutex, so waiting for it would
    // deadlock. m_mutex has been released by now, since a delivery takes it while holding the
    // other.
    if (!onCaptureThread()) {
        // A frame being handed over right now finishes before stop returns.
        std::lock_guard<std::mutex> wait(m_deliveryMutex);
    }
    return ZADE_CAPTURE_OK;
}

// Empty when a window or nothing is the target.
QString ScreenCaptureEngine::targetScreen() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.target == Target::Screen ? m_settings.screenName : QString();
}

ZadeWindowHandle ScreenCaptureEngine::targetWindow() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.target == Target::Window ? m_settings.window : 0;
}

QVector<ZadeWindowHandle> ScreenCaptureEngine::excludedWindows() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.excluded;
}

// Queues the start to the capture thread, where the timer lives. Does nothing when uninit() has
// already taken the worker away.
void ScreenCaptureEngine::restartTimer(int fps)
{
    QMutexLocker lock(&m_mutex);
    if (!m_worker) {
        return;
    }
    QTimer *timer = m_timer;
    // Whole milliseconds, rounded down: 15 frames per second give 66 ms, 60 give 16 ms.
    const int interval = qMax(1, 1000 / fps);
    QMetaObject::invokeMethod(
        m_worker,
        [this, timer, interval] {
            // Starting a running timer restarts it with the new interval. The tick right after it
            // spares the first frame a wait of one interval.
            timer->start(interval);
            tick();
        },
        Qt::QueuedConnection);
}

// Asks the GUI thread for one picture, with a copy of the settings so that later changes cannot
// alter a grab halfway. At most one request is open at a time: a slow GUI thread lowers the frame
// rate instead of piling up grabs.
void ScreenCaptureEngine::tick()
{
    Settings settings;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_settings.capturing || !m_gui) {
            return;
        }
        settings = m_settings;
        if (m_grabPending) {
            // The GUI thread has not answered the last request: skip this tick.
            return;
        }
        m_grabPending = true;
        QMetaObject::invokeMethod(
            m_gui, [this, settings] { grabOnGuiThread(settings); }, Qt::QueuedConnection);
    }
}

// Returns, in root coordinates, the rectangles to paint over: the present place of each visible
// excluded window, and its recent former places slightly enlarged. Example: a window that moves
// from A to B yields B exactly and A with the margin, until A has gone unseen for
// kExcludedAfterglowMs. Runs on the GUI thread as part of a grab.
QVector<QRect> ScreenCaptureEngine::shownExcludedWindows()
{
    QVector<ZadeWindowHandle> excluded;
    {
        QMutexLocker lock(&m_mutex);
        excluded = m_settings.excluded;
    }
    const qint64 now = monotonicNs() / 1000000;
    QVector<QRect> shown;
    for (ZadeWindowHandle window : qAsConst(excluded)) {
        QVector<ExcludedSeen> &places = m_excludedSeen[window];
        // Stays a null rectangle for a window that is not visible, so all its remembered places
        // count as former ones below.
        QRect current;
        if (X11Windows::state(window) == X11Windows::State::Viewable) {
            current = X11Windows::geometry(window);
            shown.append(current);
            const auto here
                = std::find_if(places.begin(), places.end(),
                               [&](const ExcludedSeen &p) { return p.rect == current; });
            if (here == places.end()) {
                places.append(ExcludedSeen{current, now});
            } else {
                // A place that is still or again occupied gets a new time instead of a second
                // entry, so it cannot expire while the window is there.
                here->lastSeenMs = now;
            }
        }
        // Where it was until a moment ago still shows it: without a
        // compositor, X11 leaves a window's pixels behind when it moves or
        // goes (also in windows raised over them, a few pixels off) until
        // the windows there have drawn themselves again.
        for (auto place = places.begin(); place != places.end();) {
            if (now - place->lastSeenMs >= kExcludedAfterglowMs) {
                place = places.erase(place);
                continue;
            }
            if (place->rect != current) {
                shown.append(
                    place->rect.adjusted(-kExcludedAfterglowMargin, -kExcludedAfterglowMargin,
                                         kExcludedAfterglowMargin, kExcludedAfterglowMargin));
            }
            ++place;
        }
        // Drops the entry of a window with no recent place, so the table does not keep windows
        // that are long gone.
        if (places.isEmpty()) {
            m_excludedSeen.remove(window);
        }
    }
    return shown;
}

// Takes one picture on the GUI thread and collects what deliver() needs: the picture or the size
// of a synthetic one, masks and click point in picture pixels, window status and error. The target
// comes from the settings copied by tick().
void ScreenCaptureEngine::grabOnGuiThread(const Settings &s)
{
    Grab grab;
    grab.generation = s.generation;
    QRect area;
    // Excluded windows are looked at on both sides of the grab, with the list
    // as it is then: one that shows or goes meanwhile is in the picture
    // wherever it was, and one excluded before it showed is never in it.
    const QVector<QRect> excludedBefore
        = m_source == CaptureSource::X11 ? shownExcludedWindows() : QVector<QRect>();

    if (s.target == Target::Screen) {
        QScreen *screen = screenNamed(s.screenName);
        if (!screen) {
            grab.error = ZADE_CAPTURE_ERROR_TARGET_NOT_FOUND;
        } else if (m_source == CaptureSource::Synthetic) {
            // No picture is made here: size and seed are passed on, and deliver() renders it on
            // the capture thread.
            grab.syntheticSize = screen->size();
            grab.syntheticSeed = qHash(s.screenName);
        } else {
            area = screen->geometry();
            grab.image
                = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        }
    } else if (s.target == Target::Window) {
        if (m_source == CaptureSource::Synthetic) {
            grab.windowStatus = ZADE_WINDOW_STATUS_NORMAL;
            grab.syntheticSize = QSize(kSyntheticWindowWidth, kSyntheticWindowHeight);
            grab.syntheticSeed = s.window;
        } else {
            // In frame mode, state, geometry and picture are all those of the frame window, so
            // that masks and click point are measured against the area really grabbed.
            const uint64_t window = s.windowMode == ZADE_WINDOW_MODE_FRAME
                                        ? X11Windows::frameWindow(s.window)
                                        : s.window;
            switch (X11Windows::state(window)) {
            case X11Windows::State::Gone:
                grab.windowStatus = ZADE_WINDOW_STATUS_CLOSED;
                break;
            case X11Windows::State::Hidden:
                grab.windowStatus = ZADE_WINDOW_STATUS_HIDDEN;
                break;
            case X11Windows::State::Viewable:
                grab.windowStatus = ZADE_WINDOW_STATUS_NORMAL;
                // Read next to the grab, since the masks are placed relative to this rectangle.
                area = X11Windows::geometry(window);
                if (QScreen *screen = QGuiApplication::primaryScreen()) {
                    grab.image = screen->grabWindow(WId(window)).toImage();
                }
                break;
            }
        }
    }

    if (!grab.image.isNull()) {
        // The second look happens here, after the grab. A window found both times is only masked
        // twice, which changes nothing.
        for (const QRect &excluded : excludedBefore + shownExcludedWindows()) {
            const QRect mask = toImage(excluded, area, grab.image.size());
            if (!mask.isEmpty()) {
                grab.masks.append(mask);
            }
        }
        QPoint pointer;
        bool buttonDown = false;
        // The ring is wanted only while a button is down and the pointer is inside the grabbed
        // area.
        if (s.clickAnimation && X11Windows::pointer(&pointer, &buttonDown) && buttonDown
            && area.contains(pointer)) {
            grab.click = true;
            grab.clickAt = toImage(QRect(pointer, QSize(1, 1)), area, grab.image.size()).topLeft();
        }
    } else if (grab.error == ZADE_CAPTURE_OK && grab.syntheticSize.isEmpty()
               && (s.target == Target::Screen || grab.windowStatus == ZADE_WINDOW_STATUS_NORMAL)) {
        // A hidden or closed window is reported through its status instead.
        grab.error = ZADE_CAPTURE_ERROR_GRAB_FAILED;
    }

    // uninit() clears m_worker under this same lock, so the worker cannot be deleted between the
    // check and the posting.
    QMutexLocker lock(&m_mutex);
    if (m_initialized && m_worker) {
        QMetaObject::invokeMethod(
            m_worker,
            [this, grab] {
                {
                    QMutexLocker inner(&m_mutex);
                    // Cleared on the capture thread just before the delivery. The next tick can
                    // run only after deliver() returns, so a slow callback delays the next grab as
                    // well.
                    m_grabPending = false;
                }
                deliver(grab);
            },
            Qt::QueuedConnection);
    }
}

// Turns one grab into callbacks, in the order error, window status, frame. Callbacks run with
// m_deliveryMutex held but without m_mutex, so they may call the setters and stop().
void ScreenCaptureEngine::deliver(const Grab &grab)
{
    std::lock_guard<std::mutex> delivering(m_deliveryMutex);
    Callbacks callbacks;
    int pixelFormat = ZADE_PIXEL_FORMAT_BGRA;
    ZadeWindowHandle window = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Together with the wait in stop() this keeps frames from arriving late: a delivery past
        // this check holds m_deliveryMutex and is waited for, a later one sees the new generation
        // and ends here.
        if (!m_settings.capturing || grab.generation != m_settings.generation) {
            return;
        }
        callbacks = m_callbacks;
        pixelFormat = m_settings.pixelFormat;
        window = m_settings.window;
    }
    if (grab.generation != m_reportedGeneration) {
        // A new start reports its errors and the window's state afresh, and
        // its picture starts over.
        m_reportedGeneration = grab.generation;
        m_frameIndex = 0;
        m_reportedError = ZADE_CAPTURE_OK;
        m_reportedStatus = -1;
    }
    // Reports changes, not every failing frame. Example: the results OK, -4, -4, OK, -4 call the
    // callback twice, because the good grab in between resets the memory.
    if (grab.error != m_reportedError) {
        m_reportedError = grab.error;
        if (grab.error != ZADE_CAPTURE_OK && callbacks.error) {
            callbacks.error(grab.error, callbacks.errorData);
        }
    }
    // The status is remembered even without a callback, so one set later hears only of the next
    // change. A negative value carries no window status.
    if (grab.windowStatus >= 0 && grab.windowStatus != m_reportedStatus) {
        m_reportedStatus = grab.windowStatus;
        if (callbacks.windowStatus) {
            callbacks.windowStatus(window, grab.windowStatus, callbacks.windowStatusData);
        }
    }

    // Both painting and conversion below work on 32-bit pixels, so a grabbed picture is brought to
    // Format_RGB32 first.
    QImage image = grab.image.isNull() ? SyntheticPicture::render(grab.syntheticSize,
                                                                  grab.syntheticSeed, m_frameIndex)
                                       : grab.image.convertToFormat(QImage::Format_RGB32);
    // Error and status have been reported by now, so a grab without a picture still gets them
    // through.
    if (image.isNull() || !callbacks.frame) {
        return;
    }
    // Counts only pictures that go to the frame callback.
    ++m_frameIndex;
    // Painted before the format conversion, so that each output format carries the masks; the ring
    // comes last and stays visible over a mask.
    if (!grab.masks.isEmpty() || grab.click) {
        QPainter painter(&image);
        for (const QRect &mask : grab.masks) {
            painter.fillRect(mask, QColor::fromRgb(kExcludedColor));
        }
        if (grab.click) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(255, 200, 0), 4));
            painter.drawEllipse(grab.clickAt, kClickRingRadius, kClickRingRadius);
        }
    }

    ZadeFrameFormat format;
    format.pixelFormat = pixelFormat;
    format.width = image.width();
    format.height = image.height();
    // Taken at delivery, not at the grab. Divided by the time scale it gives seconds: 2500000000 /
    // 1000000000 is 2.5.
    const int64_t stamp = monotonicNs();
    constexpr int64_t kNanoseconds = 1000000000;
    switch (pixelFormat) {
    case ZADE_PIXEL_FORMAT_I420: {
        // Rounded up so that an odd last column or row keeps its colour. Example: 5 x 3 pixels
        // give chroma planes of 3 x 2, and a buffer of 15 + 2 * 6 = 27 bytes.
        const int chromaWidth = (image.width() + 1) / 2;
        const int chromaHeight = (image.height() + 1) / 2;
        QByteArray planes(image.width() * image.height() + 2 * chromaWidth * chromaHeight,
                          Qt::Uninitialized);
        auto *y = reinterpret_cast<uint8_t *>(planes.data());
        uint8_t *u = y + image.width() * image.height();
        uint8_t *v = u + chromaWidth * chromaHeight;
        // What libyuv calls ARGB is B, G, R, A in memory, which matches Format_RGB32 on
        // little-endian machines.
        libyuv::ARGBToI420(image.constBits(), int(image.bytesPerLine()), y, image.width(), u,
                           chromaWidth, v, chromaWidth, image.width(), image.height());
        format.stride = image.width();
        // The planes lie back to back without row padding. The buffer is local, so the receiver
        // must copy whatever it needs after the callback returns; the same goes for the two
        // formats below.
        callbacks.frame(y, planes.size(), &format, stamp, kNanoseconds, callbacks.frameData);
        break;
    }
    case ZADE_PIXEL_FORMAT_RGBA:
        image = image.convertToFormat(QImage::Format_RGBA8888);
        // Taken from the converted picture, whose rows may differ from those of the picture
        // before.
        format.stride = int(image.bytesPerLine());
        callbacks.frame(image.constBits(), int(image.sizeInBytes()), &format, stamp, kNanoseconds,
                        callbacks.frameData);
        break;
    default:
        // Format_RGB32 lies in memory as B, G, R, 0xFF.
        format.stride = int(image.bytesPerLine());
        callbacks.frame(image.constBits(), int(image.sizeInBytes()), &format, stamp, kNanoseconds,
                        callbacks.frameData);
        break;
    }
}
