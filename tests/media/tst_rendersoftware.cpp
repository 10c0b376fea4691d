/*
 * Checks what the software-drawn video views put on the screen: the engine's test pattern, the
 * name, mute and time overlays, the image fallback, and the bars or cropping of the canvas
 * painter. One bridge and its engine serve the whole run, so a test that starts the preview stops
 * it again before its view goes. Engine and canvas pixels are read back from the native window,
 * and waits for frames run the event loop up to a limit. The last test delivers frames by hand to
 * show that repaints do not pile up.
 */
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "media/cvideoframe.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoimagerenderwidget.h"
#include "media/videoobserverregistry.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "media/videosoftwarerenderwidget.h"
#include "platform/rtc/canvaspainter.h"
#include "platform/rtc/i420image.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "screenshot.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// An upper limit only: the QTRY checks end as soon as their condition holds.
constexpr int kEventWaitMs = 5000;
// Short, so that a stopped preview counts as timed out soon after its last frame.
constexpr int kShortTimeoutMs = 50;

// Peer 0 stands for the local user, whose name initTestCase() enters in the fake room.
TmStreamInfo ownStream()
{
    TmStreamInfo info;
    info.peerid = 0;
    info.streamType = TmStreamInfo::kVideoStream;
    info.streamId = QStringLiteral("s-windows-video-0");
    return info;
}

// Reads the pixels of the native window itself. The widget must already have a window of its own,
// since windowHandle() is null otherwise.
QImage grabNative(QWidget *widget)
{
    return widget->windowHandle()->screen()->grabWindow(widget->winId()).toImage();
}

} // namespace

// The software views as the meeting's video area uses them: the local engine
// draws its test pattern into the inner view's native window.
class tst_RenderSoftware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void engineDrawsIntoTheView();
    void repaintRule();
    void shareShowsOnlyTheTimeLabel();
    void imageFallbackDrawsFrames();
    void canvasPaintsAnyViewSize_data();
    void canvasPaintsAnyViewSize();
    void oneRepaintQueuedAtATime();

private:
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry m_registry;
    // Holds the address of m_registry and is declared after it, so that it would also be destroyed
    // before it.
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void tst_RenderSoftware::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_fakes->room()->setPeer(0, QStringLiteral("Local User"));
    m_settings = QSharedPointer<TmSettingsModel>::create();
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    RenderContext::setAgoraSDKSignal(m_bridge.get());
}

void tst_RenderSoftware::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    m_bridge.reset();
    m_fakes.reset();
    VirtualDevices::reset();
}

void tst_RenderSoftware::engineDrawsIntoTheView()
{
    QWidget area;
    area.resize(320, 180);
    VideoRenderWidget view(&area, false);
    view.setGeometry(area.rect());
    view.setStreamInfo(ownStream());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(view.isSelf());
    QVERIFY(view.attachNativeView(true));

    QWidget *inner = view.renderInner()->widget();
    auto *engine = LocalRtcEngine::fromEngine(m_bridge->rtcEngine());
    // Painted frames are counted per window handle, so this has to be the handle of the inner
    // widget and not that of the outer view.
    const auto canvas = reinterpret_cast<agora::rtc::view_t>(inner->winId());
    m_bridge->rtcEngine()->startPreview();
    QTRY_VERIFY_WITH_TIMEOUT(engine->paintedFrames(canvas) > 1, kEventWaitMs);
    const QImage first = grabNative(inner);
    // Holds at a device pixel ratio of 1, since the grab is in device pixels and the widget size
    // is not.
    QCOMPARE(first.size(), inner->size());
    // The moving pattern changes the picture from frame to frame.
    QTRY_VERIFY_WITH_TIMEOUT(grabNative(inner) != first, kEventWaitMs);
    // The point must be clearly brighter than black, so an unpainted dark window does not pass.
    QVERIFY(qGray(grabNative(inner).pixel(160, 150)) > 40);
    const QString shots = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // What the engine drew lives in the native window, not in the widget tree.
        grabNative(inner).save(shots + QStringLiteral("/render_software_engine.png"));
    }

    m_bridge->rtcEngine()->stopPreview();
    // Detached while the window still exists, so the engine is not left with the handle of a
    // destroyed one.
    QVERIFY(view.attachNativeView(false));
}

// Follows updatesEnabled() through the rule: arriving frames switch widget updates off, a timeout
// alone leaves them off, and a resize or switching the video off brings them back.
void tst_RenderSoftware::repaintRule()
{
    QWidget area;
    area.resize(320, 180);
    VideoRenderWidget view(&area, false);
    view.setGeometry(area.rect());
    view.setStreamInfo(ownStream());
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view.renderInner());
    QVERIFY(soft);
    soft->setFrameTimeoutInterval(kShortTimeoutMs);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(view.attachNativeView(true));

    // While frames arrive the view never paints over the engine's picture.
    // Seen together: on a busy machine the short timeout can pass between
    // two frames before a separate look at it.
    m_bridge->rtcEngine()->startPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!soft->updatesEnabled() && !soft->isTimedOut(), kEventWaitMs);

    // Frames stop: timed out, but still no repaint until the window changes.
    m_bridge->rtcEngine()->stopPreview();
    QTRY_VERIFY_WITH_TIMEOUT(soft->isTimedOut(), kEventWaitMs);
    QVERIFY(!soft->updatesEnabled());
    view.resize(300, 170);
    QVERIFY(soft->updatesEnabled());

    // Video off repaints at once and shows the big name.
    m_bridge->rtcEngine()->startPreview();
    // Updates have to be off again first; otherwise the check after video off would pass on the
    // state left by the resize.
    QTRY_VERIFY_WITH_TIMEOUT(!soft->updatesEnabled(), kEventWaitMs);
    view.updateAudioStreamStatus(false);
    view.updateVideoStreamStatus(false);
    QVERIFY(soft->updatesEnabled());
    QVERIFY(soft->bigNameLabel()->isVisible());
    QCOMPARE(soft->bigNameLabel()->text(), QStringLiteral("Local User"));
    QVERIFY(soft->bigMuteIcon()->isVisibleTo(soft->bigMuteIcon()->parentWidget()));
    // Frames that still come in do not turn the updates off again.
    int frames = 0;
    // Declared after frames, so it is destroyed first and ends the connection before the captured
    // reference goes stale. As the receiver it also decides on which thread the queued call runs.
    QObject counter;
    // Emitted on the engine thread: counted on this one.
    connect(soft, &VideoSoftWareRenderWidget::frameDelivered, &counter, [&frames] { ++frames; },
            Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 3, kEventWaitMs);
    // Runs what the last frames may have queued, so a late switch of the updates would still be
    // seen.
    QCoreApplication::processEvents();
    QVERIFY(soft->updatesEnabled());
    m_bridge->rtcEngine()->stopPreview();
    view.attachNativeView(false);
}

// A share without a countdown text shows neither the time label nor the name bar. Setting the text
// brings up the label alone, in the top right corner.
void tst_RenderSoftware::shareShowsOnlyTheTimeLabel()
{
    m_fakes->room()->setPeer(7, QStringLiteral("Sharer"));
    QWidget area;
    area.resize(320, 180);
    VideoRenderWidget view(&area, false);
    view.setGeometry(area.rect());
    TmStreamInfo share;
    share.peerid = 7;
    share.streamType = TmStreamInfo::kScreenShareStream;
    share.streamId = QStringLiteral("s-windows-screenshare-1007");
    view.setStreamInfo(share);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view.renderInner());
    soft->adjustItems();
    QVERIFY(!soft->timeLabel()->isVisible());
    QVERIFY(!soft->bottomBar()->isVisible());

    soft->setInfoText(QStringLiteral("04 : 05"));
    QVERIFY(soft->timeLabel()->isVisible());
    QVERIFY(!soft->bottomBar()->isVisible());
    QCOMPARE(soft->timeLabel()->text(), QStringLiteral("04 : 05"));
    QCOMPARE(soft->timeLabel()->geometry().topRight(), soft->geometry().topRight());
}

void tst_RenderSoftware::imageFallbackDrawsFrames()
{
    // A hardware view where no GL exists (this platform) still shows frames.
    VideoImageRenderWidget view;
    view.resize(160, 90);
    view.setDisplayName(QStringLiteral("Ann"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    I420Image image = I420Image::allocate(64, 36);
    std::fill(image.mutableY(), image.mutableY() + 64 * 36, uint8_t(200));
    // One fill covers both chroma planes, 2 * 32 * 18 = 1152 bytes, which relies on V following U
    // directly in memory. The value 128 is neutral, so the picture is grey.
    std::fill(image.mutableU(), image.mutableU() + 2 * 32 * 18, uint8_t(128));
    cVideoFrame frame;
    frame.fromVideoFrame(image.videoFrame(0));
    QCOMPARE(view.deliverFrame(frame, 0, false), 0);
    // Luma 200 comes out as 200, without the video range scaling that the canvas test expects.
    // Frame and view are both 16:9, so the picture fills the view without bars.
    QTRY_COMPARE(qGray(view.grab().toImage().pixel(80, 10)), 200);

    auto raw = image.videoFrame(0);
    // Only the width is changed and the planes stay as they were, so the -1 below is the answer to
    // an empty size.
    raw.width = 0;
    cVideoFrame empty;
    empty.fromVideoFrame(raw);
    QCOMPARE(view.deliverFrame(empty, 0, false), -1);
    view.setVideoEnabled(false);
    QCOMPARE(view.grab().toImage().pixel(2, 2), qRgb(0x44, 0x44, 0x44));
    saveScreenshot(&view, QStringLiteral("render_fallback_video_off"));
}

// Mode 2 shows the whole frame: at 5000x300 the scale is 300/180, so the picture is about 533 wide
// with bars of about 2233 on either side. Mode 1 fills 400x400 by scaling the height to 400, which
// makes the picture about 711 wide and loses its sides.
void tst_RenderSoftware::canvasPaintsAnyViewSize_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("renderMode");
    QTest::newRow("5000 wide, bars left and right") << QSize(5000, 300) << 2;
    QTest::newRow("5000 tall, bars above and below") << QSize(300, 5000) << 2;
    QTest::newRow("frame size, no scaling") << QSize(320, 180) << 2;
    QTest::newRow("cropped to fill") << QSize(400, 400) << 1;
}

void tst_RenderSoftware::canvasPaintsAnyViewSize()
{
    QFETCH(QSize, viewSize);
    QFETCH(int, renderMode);
    // A grey level per quarter of a 320x180 frame, in reading order.
    const int levels[4] = {40, 100, 160, 220};
    I420Image image = I420Image::allocate(320, 180);
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The halves pick the index: x 200, y 100 gives 2 + 1 = 3, which is level 220.
            image.mutableY()[y * 320 + x] = uint8_t(levels[(y < 90 ? 0 : 2) + (x < 160 ? 0 : 1)]);
        }
    }
    std::fill(image.mutableU(), image.mutableU() + 2 * 160 * 90, uint8_t(128));

    QWidget canvas;
    canvas.setAttribute(Qt::WA_NativeWindow);
    canvas.resize(viewSize);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    CanvasPainter painter;
    const quintptr view = quintptr(canvas.winId());
    // post() only hands the frame over; paintPending() does the drawing, so one pair of calls
    // counts as one painted frame.
    painter.post(view, image, renderMode, false);
    painter.paintPending();
    QCOMPARE(painter.paintedFrames(view), 1);

    const QImage shot = grabNative(&canvas).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), viewSize);
    const QRect dest = CanvasPainter::placement(QSize(320, 180), viewSize, renderMode).second;
    QVERIFY(!dest.isEmpty());
    // The middle of each quarter of what shows: video range, so 16 is black.
    const QRect shown = renderMode == 1 ? QRect(QPoint(0, 0), viewSize) : dest;
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i < 2 the row. In a picture 533 wide the samples lie 133 and
        // 399 pixels from its left edge.
        const QPoint at(shown.left() + shown.width() * (i % 2 ? 3 : 1) / 4,
                        shown.top() + shown.height() * (i < 2 ? 1 : 3) / 4);
        // Stretches video range to full range: level 40 becomes 28 and 220 becomes 237. The
        // tolerance of 6 leaves room for rounding in the conversion and scaling.
        const int want = std::clamp(int((levels[i] - 16) * 1.164 + 0.5), 0, 255);
        QVERIFY2(std::abs(qGray(shot.pixel(at)) - want) <= 6,
                 qPrintable(QStringLiteral("quarter %1 at %2,%3: %4, want %5")
                                .arg(i)
                                .arg(at.x())
                                .arg(at.y())
                                .arg(qGray(shot.pixel(at)))
                                .arg(want)));
    }
    // Black bars wherever the picture does not reach.
    if (dest.left() > 0) {
        // Samples the middle of the left bar and then its mirror point: with dest.left() at 2233
        // that is x 1116 and x 3883.
        QCOMPARE(shot.pixel(dest.left() / 2, viewSize.height() / 2), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(viewSize.width() - 1 - dest.left() / 2, viewSize.height() / 2),
                 qRgb(0, 0, 0));
    }
    if (dest.top() > 0) {
        QCOMPARE(shot.pixel(viewSize.width() / 2, dest.top() / 2), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(viewSize.width() / 2, viewSize.height() - 1 - dest.top() / 2),
                 qRgb(0, 0, 0));
    }
}

void tst_RenderSoftware::oneRepaintQueuedAtATime()
{
    // Frames faster than the GUI thread: one repaint waits, however many come,
    // and it runs on the GUI thread.
    QWidget area;
    area.resize(160, 90);
    VideoRenderWidget view(&area, false);
    view.setGeometry(area.rect());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view.renderInner());
    QVERIFY(soft);
    QSignalSpy queued(soft, &VideoSoftWareRenderWidget::frameDelivered);
    // The pixel values do not matter here, as only signals and return values are checked.
    I420Image image = I420Image::allocate(16, 16);
    cVideoFrame frame;
    frame.fromVideoFrame(image.videoFrame(0));
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(view.deliverFrame(frame, 0, false), 0);
    }
    // deliverFrame() does not emit the signal itself. The event loop has not run since the first
    // of the ten frames, so the repaint is still waiting and the spy is empty.
    QCOMPARE(queued.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(queued.count(), 1);
    QVERIFY(!soft->updatesEnabled());
    // Once the repaint ran, the next frame asks again.
    QCOMPARE(view.deliverFrame(frame, 0, false), 0);
    QCoreApplication::processEvents();
    QCOMPARE(queued.count(), 2);
}

QTEST_MAIN(tst_RenderSoftware)
#include "tst_rendersoftware.moc"
