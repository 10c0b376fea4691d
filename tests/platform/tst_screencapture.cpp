/*
 * Drives the capture library through its C functions and checks what comes back through its
 * callbacks. A Recorder is passed as the callbacks' user pointer; it copies each frame, error and
 * window status under a mutex, while the test thread polls those copies until enough have arrived
 * or a timeout ends the wait. The engine is shared by the whole process, so each test starts with
 * a fresh Recorder and ends with uninit before that Recorder is destroyed. A separate table test
 * checks which capture source is picked for a platform name.
 */
#include "platform/capture/captureplatform.h"
#include "platform/capture/screencapture.h"
#include "platform/capture/screencaptureengine.h"
#include "platform/capture/syntheticpicture.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Upper limit for the polling macros, which go on as soon as their condition holds; only a failing
// test waits this long.
constexpr int kWaitMs = 5000;

// What the capture handed over, from its thread.
class Recorder
{
public:
    struct Frame
    {
        ZadeFrameFormat format;
        QByteArray bytes;
        // Kept only for comparing with the test's own thread; it is not dereferenced.
        QThread *thread = nullptr;
    };

    // Static, because the C interface takes a plain function pointer; the object comes back
    // through user. The QByteArray constructor copies size bytes, so a recorded frame does not
    // depend on data once the callback has returned.
    static void onFrame(const uint8_t *data, int size, const ZadeFrameFormat *format, int64_t,
                        int64_t, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        // A late frame is counted and still recorded. The flag and the counter are atomic because
        // they are used here before the mutex is taken, while the test thread sets and reads them.
        if (self->refuse.load()) {
            self->lateFrames++;
        }
        QMutexLocker lock(&self->mutex);
        self->frames.append({*format, QByteArray(reinterpret_cast<const char *>(data), size),
                             QThread::currentThread()});
    }
    static void onError(int error, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        QMutexLocker lock(&self->mutex);
        self->errors.append(error);
    }
    static void onStatus(ZadeWindowHandle window, int status, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        QMutexLocker lock(&self->mutex);
        self->statuses.append({window, status});
    }

    // Hands out this as a raw pointer, so the Recorder must stay alive until uninit has returned.
    // The tests call it before init, and so rely on init keeping callbacks that are already set.
    void install()
    {
        zade_screencapture_set_captured_frame_callback(&Recorder::onFrame, this);
        zade_screencapture_set_capture_error_callback(&Recorder::onError, this);
        zade_screencapture_set_captured_window_status_callback(&Recorder::onStatus, this);
    }
    // A snapshot: while a capture runs, the next call may give a higher number.
    int count() const
    {
        QMutexLocker lock(&mutex);
        return frames.size();
    }
    // Returns a copy, so the caller can examine it without the lock while further frames are
    // appended. With no frames it is an empty Frame whose thread is null.
    Frame last() const
    {
        QMutexLocker lock(&mutex);
        return frames.isEmpty() ? Frame() : frames.last();
    }
    QList<int> errorList() const
    {
        QMutexLocker lock(&mutex);
        return errors;
    }
    QList<QPair<ZadeWindowHandle, int>> statusList() const
    {
        QMutexLocker lock(&mutex);
        return statuses;
    }
    // Frames whose size is not size.
    int framesNotOfSize(const QSize &size) const
    {
        QMutexLocker lock(&mutex);
        int n = 0;
        for (const Frame &f : frames) {
            n += QSize(f.format.width, f.format.height) != size ? 1 : 0;
        }
        return n;
    }

    // Guards the three lists below. It is mutable so that the const readers can lock it.
    mutable QMutex mutex;
    QList<Frame> frames;
    QList<int> errors;
    QList<QPair<ZadeWindowHandle, int>> statuses;
    std::atomic<bool> refuse{false};
    std::atomic<int> lateFrames{0};
};

// Only for formats with 4 bytes per pixel. With a stride of 400, pixel (99, 2) starts at byte 2 *
// 400 + 99 * 4 = 1196. Past the end of the data, mid returns fewer bytes or none, so a comparison
// with 4 bytes fails instead of reading beyond the buffer.
QByteArray pixelAt(const Recorder::Frame &frame, int x, int y)
{
    return frame.bytes.mid(y * frame.format.stride + x * 4, 4);
}

} // namespace

class TestScreenCapture : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each test function, and around each row of a
    // data-driven one.
    void init();
    void cleanup();
    void callsBeforeInitAreRefused();
    void screenGivesMovingFramesOnTheCaptureThread();
    void pixelFormats_data();
    void pixelFormats();
    void badTargets();
    void windowTargetIsASyntheticWindow();
    void noFrameOfAStoppedCaptureAfterStopReturns();
    void excludedWindowsAddOrReplace();
    void noCallbackAfterUninit();
    void captureSourceOfAPlatform_data();
    void captureSourceOfAPlatform();

private:
    // Outlives the capture of each test: uninit runs before it goes.
    std::unique_ptr<Recorder> m_recorder;
};

void TestScreenCapture::init()
{
    m_recorder = std::make_unique<Recorder>();
}

// uninit comes first because the engine may still hold the Recorder's address. This also runs when
// a check has ended the test early, and after tests that never called init or have already called
// uninit, so uninit has to cope with both.
void TestScreenCapture::cleanup()
{
    zade_screencapture_uninit();
    m_recorder.reset();
}

void TestScreenCapture::callsBeforeInitAreRefused()
{
    QCOMPARE(zade_screencapture_set_fps(15), int(ZADE_CAPTURE_ERROR_NOT_INITIALIZED));
    QCOMPARE(zade_screencapture_set_target_screen(""), int(ZADE_CAPTURE_ERROR_NOT_INITIALIZED));
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_ERROR_NOT_INITIALIZED));
    QCOMPARE(zade_screencapture_init(), int(ZADE_CAPTURE_OK));
    QCOMPARE(zade_screencapture_init(), int(ZADE_CAPTURE_OK)); // again: nothing new
    // Initialized by now, so the error changes from not initialized to no target.
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_ERROR_NO_TARGET));
    // 0 and 61 lie just outside the accepted frame rates; other tests here use 30 and 60.
    QCOMPARE(zade_screencapture_set_fps(0), int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
    QCOMPARE(zade_screencapture_set_fps(61), int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
    QCOMPARE(zade_screencapture_set_capture_video_pixel_format(3),
             int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
    QCOMPARE(zade_screencapture_set_target_window_mode(2),
             int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
    // A null list with a count of 1 must be refused rather than read.
    QCOMPARE(zade_screencapture_set_excluded_windows(nullptr, 1, 1),
             int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
}

// Under the offscreen platform the screen is a synthetic picture in its size,
// whose bar moves from frame to frame.
void TestScreenCapture::screenGivesMovingFramesOnTheCaptureThread()
{
    Recorder &recorder = *m_recorder;
    recorder.install();
    QCOMPARE(zade_screencapture_init(), int(ZADE_CAPTURE_OK));
    QCOMPARE(zade_screencapture_set_capture_video_pixel_format(ZADE_PIXEL_FORMAT_BGRA),
             int(ZADE_CAPTURE_OK));
    QCOMPARE(zade_screencapture_set_fps(30), int(ZADE_CAPTURE_OK));
    QScreen *screen = QGuiApplication::primaryScreen();
    // The temporary QByteArray lives until the end of the full expression, so the name pointer is
    // valid during this call only.
    QCOMPARE(zade_screencapture_set_target_screen(screen->name().toUtf8().constData()),
             int(ZADE_CAPTURE_OK));
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_OK));
    // The comparison at the end needs frames 0 and 3, so at least four must have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 5, kWaitMs);

    const Recorder::Frame frame = recorder.last();
    QCOMPARE(frame.format.pixelFormat, int(ZADE_PIXEL_FORMAT_BGRA));
    QCOMPARE(QSize(frame.format.width, frame.format.height), screen->size());
    // Rows are expected without padding: a width of 800 gives a stride of 3200.
    QCOMPARE(frame.format.stride, screen->size().width() * 4);
    QCOMPARE(frame.bytes.size(), frame.format.stride * frame.format.height);
    QVERIFY(frame.thread != QThread::currentThread());
    QVERIFY(frame.thread != nullptr);
    QVERIFY(recorder.errorList().isEmpty());
    {
        // The capture is still running and may append, which can move the list's storage, so the
        // lock is held while elements are used by reference.
        QMutexLocker lock(&recorder.mutex);
        QVERIFY(recorder.frames.at(0).bytes != recorder.frames.at(3).bytes);
    }
}

void TestScreenCapture::pixelFormats_data()
{
    QTest::addColumn<int>("format");
    // Doubled so that the 1.5 bytes per pixel of I420 stay an integer: 3 stands for 1.5 and 8 for
    // 4.
    QTest::addColumn<int>("bytesPerPixelTimes2");
    QTest::newRow("BGRA") << int(ZADE_PIXEL_FORMAT_BGRA) << 8;
    QTest::newRow("RGBA") << int(ZADE_PIXEL_FORMAT_RGBA) << 8;
    QTest::newRow("I420") << int(ZADE_PIXEL_FORMAT_I420) << 3;
}

void TestScreenCapture::pixelFormats()
{
    QFETCH(int, format);
    QFETCH(int, bytesPerPixelTimes2);

    Recorder &recorder = *m_recorder;
    recorder.install();
    zade_screencapture_init();
    QCOMPARE(zade_screencapture_set_capture_video_pixel_format(format), int(ZADE_CAPTURE_OK));
    zade_screencapture_set_target_window(4711);
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_OK));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 1, kWaitMs);

    const Recorder::Frame frame = recorder.last();
    const int w = ScreenCaptureEngine::kSyntheticWindowWidth;
    const int h = ScreenCaptureEngine::kSyntheticWindowHeight;
    QCOMPARE(frame.format.pixelFormat, format);
    // The product is formed before halving. For 640 x 480, I420 gives 307200 * 3 / 2 = 460800
    // bytes and the others 307200 * 8 / 2 = 1228800.
    QCOMPARE(frame.bytes.size(), w * h * bytesPerPixelTimes2 / 2);
    // In I420 the stride is that of the brightness plane, one byte per pixel. The check further
    // down reads 4-byte pixels, so it does not apply here.
    if (format == ZADE_PIXEL_FORMAT_I420) {
        QCOMPARE(frame.format.stride, w);
        return;
    }
    QCOMPARE(frame.format.stride, w * 4);
    // The first frame: the bar is at the left edge, the right edge shows a
    // darker tile of the window's colour.
    const QByteArray pixel = pixelAt(recorder.frames.first(), w - 1, SyntheticPicture::kTile * 8);
    // The background must be asked for with the same handle as the target above. darker(130)
    // divides the colour's HSV value by 1.3, so 130 becomes 100.
    const QRgb tile = QColor(SyntheticPicture::background(4711)).darker(130).rgb();
    const char bgra[] = {char(qBlue(tile)), char(qGreen(tile)), char(qRed(tile)), char(0xFF)};
    const char rgba[] = {char(qRed(tile)), char(qGreen(tile)), char(qBlue(tile)), char(0xFF)};
    // The length is given because the arrays have no terminating zero and a colour byte may itself
    // be 0.
    const QByteArray expected(format == ZADE_PIXEL_FORMAT_BGRA ? bgra : rgba, 4);
    QCOMPARE(pixel.toHex(), expected.toHex());
}

void TestScreenCapture::badTargets()
{
    Recorder &recorder = *m_recorder;
    recorder.install();
    zade_screencapture_init();
    // No window is never the desktop.
    QCOMPARE(zade_screencapture_set_target_window(0), int(ZADE_CAPTURE_ERROR_INVALID_ARGUMENT));
    // The refused handle has left no target behind, so start has nothing to capture.
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_ERROR_NO_TARGET));

    // An unknown name is accepted both here and by start; the failure arrives later through the
    // error callback, which is why the test has to wait for it.
    QCOMPARE(zade_screencapture_set_target_screen("no such screen"), int(ZADE_CAPTURE_OK));
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_OK));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errorList(), QList<int>{ZADE_CAPTURE_ERROR_TARGET_NOT_FOUND},
                              kWaitMs);
    QCOMPARE(recorder.count(), 0);
}

void TestScreenCapture::windowTargetIsASyntheticWindow()
{
    Recorder &recorder = *m_recorder;
    recorder.install();
    zade_screencapture_init();
    zade_screencapture_set_target_window(0x2a00005);
    QCOMPARE(zade_screencapture_set_target_window_mode(ZADE_WINDOW_MODE_FRAME),
             int(ZADE_CAPTURE_OK));
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 3, kWaitMs);
    QCOMPARE(recorder.last().format.width, int(ScreenCaptureEngine::kSyntheticWindowWidth));
    // Reported once, not with every frame.
    const QList<QPair<ZadeWindowHandle, int>> statuses{
        {ZadeWindowHandle(0x2a00005), int(ZADE_WINDOW_STATUS_NORMAL)}};
    // At least three frames have arrived by now, so a status sent with each frame would show up as
    // extra entries.
    QCOMPARE(recorder.statusList(), statuses);
    QCOMPARE(ScreenCaptureEngine::instance().targetWindow(), ZadeWindowHandle(0x2a00005));
}

// A new target after a stop: every frame handed over after stop returned is
// of the new target.
void TestScreenCapture::noFrameOfAStoppedCaptureAfterStopReturns()
{
    Recorder &recorder = *m_recorder;
    recorder.install();
    zade_screencapture_init();
    zade_screencapture_set_fps(60);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    zade_screencapture_set_target_screen(
        QGuiApplication::primaryScreen()->name().toUtf8().constData());
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 3, kWaitMs);

    QCOMPARE(zade_screencapture_stop_capture(), int(ZADE_CAPTURE_OK));
    QVERIFY(!ScreenCaptureEngine::instance().isCapturing());
    // Taken after stop has returned. A screen frame arriving later would raise the count without
    // raising framesNotOfSize. This works only because the synthetic window differs in size from
    // the screen.
    const int before = recorder.count();
    zade_screencapture_set_target_window(99);
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= before + 5, kWaitMs);
    QCOMPARE(recorder.framesNotOfSize(screen), recorder.count() - before);
}

void TestScreenCapture::excludedWindowsAddOrReplace()
{
    zade_screencapture_init();
    const ZadeWindowHandle first[] = {11, 12, 0};
    const ZadeWindowHandle more[] = {13, 11};
    // A last argument of 0 replaces the list and 1 adds to it. The handle 0 at the end is dropped,
    // leaving 11 and 12.
    QCOMPARE(zade_screencapture_set_excluded_windows(first, 3, 0), int(ZADE_CAPTURE_OK));
    QCOMPARE(ScreenCaptureEngine::instance().excludedWindows(),
             (QVector<ZadeWindowHandle>{11, 12}));
    // 11 is already in the list and is not added twice; 13 goes to the end.
    zade_screencapture_set_excluded_windows(more, 2, 1);
    QCOMPARE(ScreenCaptureEngine::instance().excludedWindows(),
             (QVector<ZadeWindowHandle>{11, 12, 13}));
    // The count of 1 takes only the 13 from the array, and it replaces all three earlier entries.
    zade_screencapture_set_excluded_windows(more, 1, 0);
    QCOMPARE(ScreenCaptureEngine::instance().excludedWindows(), (QVector<ZadeWindowHandle>{13}));
}

void TestScreenCapture::noCallbackAfterUninit()
{
    Recorder &recorder = *m_recorder;
    recorder.install();
    zade_screencapture_init();
    zade_screencapture_set_fps(60);
    zade_screencapture_set_target_window(5);
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 2, kWaitMs);
    zade_screencapture_uninit();
    // Set only once uninit has returned, so lateFrames counts just the frames delivered after that
    // point.
    recorder.refuse = true;
    QVERIFY(!ScreenCaptureEngine::instance().isInitialized());

    // A fresh start after it knows nothing of the old settings or callbacks.
    Recorder next;
    next.install();
    QCOMPARE(zade_screencapture_init(), int(ZADE_CAPTURE_OK));
    // Window 5 was the target before uninit; getting no target here shows that it was forgotten.
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_ERROR_NO_TARGET));
    zade_screencapture_set_target_window(6);
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(next.count() >= 3, kWaitMs);
    // next is a local object and is gone before cleanup runs, so its capture has to end here.
    zade_screencapture_uninit();
    QCOMPARE(recorder.lateFrames.load(), 0);
}

// Only X11 is grabbed; the test picture is for the offscreen platform of the
// tests; nothing else is shared.
void TestScreenCapture::captureSourceOfAPlatform_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("source");

    // The enum values are stored as int to match the column type, and the test casts its result
    // the same way.
    QTest::newRow("xcb") << "xcb" << int(CaptureSource::X11);
    QTest::newRow("offscreen") << "offscreen" << int(CaptureSource::Synthetic);
    QTest::newRow("wayland") << "wayland" << int(CaptureSource::None);
    QTest::newRow("minimal") << "minimal" << int(CaptureSource::None);
    QTest::newRow("eglfs") << "eglfs" << int(CaptureSource::None);
    QTest::newRow("vnc") << "vnc" << int(CaptureSource::None);
    QTest::newRow("none") << "" << int(CaptureSource::None);
}

void TestScreenCapture::captureSourceOfAPlatform()
{
    QFETCH(QString, platform);
    QFETCH(int, source);
    QCOMPARE(int(captureSourceFor(platform)), source);
}

// Creates the application object that primaryScreen depends on, then runs the slots. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestScreenCapture)
#include "tst_screencapture.moc"
