/*
 * Runs the screen capture API against real X11 windows and checks the frames and window states it
 * delivers. For each test, init() registers a new recorder as the target of both callbacks. The
 * test then shows solid-coloured windows, starts a capture and polls the recorder until the
 * expected size, pixel or status list arrives. Callbacks and accessors take the same mutex, so the
 * tests may read while frames come in. cleanup() shuts the capture down before it frees the
 * recorder, whose raw address the callbacks were given.
 */
#include "platform/capture/screencapture.h"
#include "platform/capture/screencaptureengine.h"
#include "platform/capture/x11windows.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;

// The newest frame and the window states the capture reported.
class Recorder
{
public:
    // Format and bytes are replaced under one lock, so pixel() cannot combine the stride of one
    // frame with the bytes of another.
    static void onFrame(const uint8_t *data, int size, const ZadeFrameFormat *format, int64_t,
                        int64_t, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        QMutexLocker lock(&self->mutex);
        self->format = *format;
        // This QByteArray constructor makes a deep copy, so the recorder does not depend on the
        // buffer after the callback returns.
        self->bytes = QByteArray(reinterpret_cast<const char *>(data), size);
        ++self->frames;
    }
    static void onStatus(ZadeWindowHandle, int status, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        QMutexLocker lock(&self->mutex);
        // States are appended, not overwritten: the tests compare the whole list, so order and
        // repeats count.
        self->statuses.append(status);
    }

    // BGRA bytes of a pixel of the newest frame, as "bbggrraa".
    QByteArray pixel(int x, int y) const
    {
        QMutexLocker lock(&mutex);
        // A point outside the frame gives an empty array, which matches no expected colour, so a
        // polling test keeps waiting.
        if (x >= format.width || y >= format.height) {
            return QByteArray();
        }
        // Rows are stride bytes apart. With a stride of 800, pixel (75, 50) starts at byte 50 *
        // 800 + 75 * 4 = 40300.
        return bytes.mid(y * format.stride + x * 4, 4).toHex();
    }
    QSize size() const
    {
        QMutexLocker lock(&mutex);
        return QSize(format.width, format.height);
    }
    int frameCount() const
    {
        QMutexLocker lock(&mutex);
        return frames;
    }
    QList<int> statusList() const
    {
        QMutexLocker lock(&mutex);
        return statuses;
    }

    mutable QMutex mutex;
    ZadeFrameFormat format;
    QByteArray bytes;
    int frames = 0;
    QList<int> statuses;
};

// Frameless, so that the requested geometry is the whole window and holds no title bar. The caller
// owns the window; dropping the pointer destroys it.
std::unique_ptr<QWidget> solidWindow(const QColor &color, const QRect &geometry)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, color);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(geometry);
    window->show();
    return window;
}

} // namespace

class TestScreenCaptureX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowIsGrabbedWithExclusionsPaintedOver();
    void windowStatesAreReported();
    void screenIsGrabbedWhole();

private:
    std::unique_ptr<Recorder> m_recorder;
};

void TestScreenCaptureX11::initTestCase()
{
    QVERIFY2(X11Windows::available(), "runs on the xcb platform");
}

void TestScreenCaptureX11::init()
{
    m_recorder = std::make_unique<Recorder>();
    zade_screencapture_set_captured_frame_callback(&Recorder::onFrame, m_recorder.get());
    zade_screencapture_set_captured_window_status_callback(&Recorder::onStatus, m_recorder.get());
    QCOMPARE(zade_screencapture_init(), int(ZADE_CAPTURE_OK));
    zade_screencapture_set_capture_video_pixel_format(ZADE_PIXEL_FORMAT_BGRA);
    zade_screencapture_set_fps(30);
}

void TestScreenCaptureX11::cleanup()
{
    zade_screencapture_uninit();
    m_recorder.reset();
}

// A red window with a green one over part of it: the grab is the red window's
// size, and the green one, once excluded, is painted over.
void TestScreenCaptureX11::windowIsGrabbedWithExclusionsPaintedOver()
{
    auto red = solidWindow(Qt::red, QRect(100, 100, 200, 150));
    auto green = solidWindow(Qt::green, QRect(150, 130, 50, 40));
    QVERIFY(QTest::qWaitForWindowExposed(red.get()));
    QVERIFY(QTest::qWaitForWindowExposed(green.get()));
    // The expected frame size and pixel positions rest on this geometry, so the test waits until
    // X11 reports it.
    QTRY_COMPARE(X11Windows::geometry(red->winId()), QRect(100, 100, 200, 150));

    QCOMPARE(zade_screencapture_set_target_window(red->winId()), int(ZADE_CAPTURE_OK));
    zade_screencapture_set_target_window_mode(ZADE_WINDOW_MODE_FRAME);
    QCOMPARE(zade_screencapture_start_capture(), int(ZADE_CAPTURE_OK));
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->size(), QSize(200, 150), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->pixel(10, 10), QByteArray("0000ffff"), kWaitMs);
    // Green starts at (150 - 100, 130 - 100) = (50, 30) within red and is 50 by 40, so (75, 50)
    // lies in it and (10, 10) does not. Seeing green first shows that the later change comes from
    // the exclusion.
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->pixel(75, 50), QByteArray("00ff00ff"), kWaitMs);

    const ZadeWindowHandle excluded = green->winId();
    zade_screencapture_set_excluded_windows(&excluded, 1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->pixel(75, 50), QByteArray("202020ff"), kWaitMs);
    QCOMPARE(m_recorder->pixel(10, 10), QByteArray("0000ffff"));
    // Several frames have come by now, yet the state is listed once: it is not repeated per frame.
    QCOMPARE(m_recorder->statusList(), QList<int>{ZADE_WINDOW_STATUS_NORMAL});
}

void TestScreenCaptureX11::windowStatesAreReported()
{
    auto window = solidWindow(Qt::blue, QRect(50, 50, 120, 80));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    zade_screencapture_set_target_window(window->winId());
    zade_screencapture_start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->frameCount() > 0, kWaitMs);

    window->hide();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->statusList(),
                              (QList<int>{ZADE_WINDOW_STATUS_NORMAL, ZADE_WINDOW_STATUS_HIDDEN}),
                              kWaitMs);
    // Destroys the window. The list must then hold the three states in this order, each once.
    window.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->statusList(),
                              (QList<int>{ZADE_WINDOW_STATUS_NORMAL, ZADE_WINDOW_STATUS_HIDDEN,
                                          ZADE_WINDOW_STATUS_CLOSED}),
                              kWaitMs);
}

void TestScreenCaptureX11::screenIsGrabbedWhole()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    auto marker = solidWindow(Qt::red, QRect(0, 0, 40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(marker.get()));
    zade_screencapture_set_target_screen(screen->name().toUtf8().constData());
    zade_screencapture_start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->size(), screen->geometry().size(), kWaitMs);
    // The marker covers (0, 0) to (39, 39) of the desktop, so this point is inside it when the
    // primary screen starts at the origin.
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->pixel(20, 20), QByteArray("0000ffff"), kWaitMs);
}

QTEST_MAIN(TestScreenCaptureX11)
#include "tst_screencapturex11.moc"
