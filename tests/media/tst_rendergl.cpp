/*
 * Sends I420 frames of known content through the GL video widget and compares pixels of the
 * grabbed picture with colours worked out on the CPU. A test paints a frame with makeImage, passes
 * it to renderThrough with a condition to wait for, and then checks positions in view coordinates.
 * Running out of time there is no failure in itself: the last grab is returned and the checks that
 * follow decide. Vertex placement and the refusal of empty frames are tested without showing a
 * window.
 */
#include "media/avideowidget.h"
#include "media/cvideoframe.h"
#include "media/i420glrenderer.h"
#include "media/rendercontext.h"
#include "media/videohardwarerenderwidget.h"
#include "platform/rtc/i420image.h"
#include "screenshot.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// The shader's conversion, for the expected colours.
QRgb expectedRgb(int y8, int u8, int v8)
{
    const double y = y8 / 255.0;
    const double u = u8 / 255.0 - 0.5;
    const double v = v8 / 255.0 - 0.5;
    // Rounds to the nearest level, then clamps, as strong chroma can leave the range. For (50,
    // 128, 60) red comes to 50 - 1.4075 * 67.5, about -45, and becomes 0.
    auto channel = [](double c) { return std::clamp(int(c * 255.0 + 0.5), 0, 255); };
    return qRgb(channel(y + 1.4075 * v), channel(y - 0.3455 * u - 0.7169 * v),
                channel(y + 1.779 * u));
}

// Compares channel by channel, since the GPU may round a little differently from expectedRgb.
bool near(QRgb a, QRgb b, int tolerance = 4)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb a, QRgb b)
{
    return QStringLiteral("got %1,%2,%3 want %4,%5,%6")
        .arg(qRed(a))
        .arg(qGreen(a))
        .arg(qBlue(a))
        .arg(qRed(b))
        .arg(qGreen(b))
        .arg(qBlue(b));
}

// A grab in view pixels: at a device pixel ratio above 1 the grab holds
// device pixels, and each view pixel is sampled without blending.
QImage inViewPixels(const QImage &grab, QSize viewSize)
{
    // RGB32 has full alpha in every pixel, so a result can be compared with qRgb() values
    // directly.
    const QImage rgb = grab.convertToFormat(QImage::Format_RGB32);
    if (rgb.size() == viewSize) {
        return rgb;
    }
    return rgb.scaled(viewSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A frame whose pixel (x, y) has the Y, U and V that fill gives it (chroma
// asked at the chroma sample's full-size position).
I420Image makeImage(int width, int height,
                    const std::function<void(int, int, int &, int &, int &)> &fill)
{
    I420Image image = I420Image::allocate(width, height);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            int y = 0;
            int u = 0;
            int v = 0;
            fill(col, row, y, u, v);
            image.mutableY()[row * image.yStride() + col] = uint8_t(y);
            // One chroma sample covers a 2 x 2 block, and its value is taken from the block's top
            // left pixel. Pixel (4, 6) is stored at chroma row 3, column 2, and what fill returns
            // for U and V at odd positions is dropped.
            if (row % 2 == 0 && col % 2 == 0) {
                const int at = (row / 2) * image.uvStride() + col / 2;
                image.mutableU()[at] = uint8_t(u);
                image.mutableV()[at] = uint8_t(v);
            }
        }
    }
    return image;
}

} // namespace

class tst_RenderGL : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void knownFrameRendersExpectedColours();
    void oddChromaWidthRendersUnskewed();
    void fitWithBars();
    void videoOffShowsBackgroundAndName();
    void zeroSizeFrameIsRefused();
    void fillsAllFourQuadrants();

private:
    QImage renderThrough(VideoHardWareRenderWidget &view, const I420Image &image,
                         const std::function<bool(const QImage &)> &ready);
};

void tst_RenderGL::initTestCase()
{
    // When initTestCase fails, Qt Test skips the other tests, so a machine without OpenGL gives
    // one clear message instead of many wrong colours.
    QVERIFY2(RenderContext::openGLAvailable(), "the GL tests need an OpenGL context");
    QVERIFY(QFile::exists(QStringLiteral(":/Resources/controls/AVideoView.qml")));
}

// Delivers one frame and grabs the view again and again until ready accepts the picture or five
// seconds have passed. A null image comes back if the view refuses the frame. On a timeout the
// last grab is returned, so callers must check the pixels again.
QImage tst_RenderGL::renderThrough(VideoHardWareRenderWidget &view, const I420Image &image,
                                   const std::function<bool(const QImage &)> &ready)
{
    cVideoFrame frame;
    frame.fromVideoFrame(image.videoFrame(0));
    if (view.deliverFrame(frame, 0, false) != 0) {
        return {};
    }
    QImage shot;
    // The repaint travels to the GUI thread queued; the scene renders after it.
    QTest::qWaitFor(
        [&] {
            shot = inViewPixels(view.grabFramebuffer(), view.size());
            return ready(shot);
        },
        5000);
    return shot;
}

void tst_RenderGL::knownFrameRendersExpectedColours()
{
    VideoHardWareRenderWidget view;
    view.resize(64, 64);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.videoItem());

    // Top half light grey, bottom half a strong colour.
    const I420Image image = makeImage(64, 64, [](int, int y, int &Y, int &U, int &V) {
        if (y < 32) {
            Y = 200, U = 128, V = 128;
        } else {
            Y = 80, U = 90, V = 200;
        }
    });
    const QRgb top = expectedRgb(200, 128, 128);
    // Comes to about 182, 41, 13, so swapped U and V or a picture upside down would show at once.
    const QRgb bottom = expectedRgb(80, 90, 200);
    // Waiting for the top half is enough, because both halves arrive with the same frame.
    const QImage shot = renderThrough(view, image, [&](const QImage &shot) {
        return near(shot.pixel(32, 10), top);
    });
    QVERIFY2(near(shot.pixel(32, 10), top), qPrintable(describe(shot.pixel(32, 10), top)));
    QVERIFY2(near(shot.pixel(5, 54), bottom), qPrintable(describe(shot.pixel(5, 54), bottom)));
    QVERIFY2(near(shot.pixel(58, 54), bottom), qPrintable(describe(shot.pixel(58, 54), bottom)));
}

void tst_RenderGL::oddChromaWidthRendersUnskewed()
{
    // 202 luma and 101 chroma bytes a row: neither a multiple of 4.
    VideoHardWareRenderWidget view;
    view.resize(202, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const I420Image image = makeImage(202, 360, [](int x, int, int &Y, int &U, int &V) {
        // Gives three stripes. Left of 60 the high V drives red to 150 + 1.4075 * 92.5, clamped to
        // 255. From 60 to 100 the picture is grey at about 150, and from 101 on it is dark at
        // about 40.
        Y = x < 101 ? 150 : 40;
        U = 128;
        V = x < 60 ? 220 : 128;
    });
    const QImage shot = renderThrough(view, image, [](const QImage &shot) {
        return qGray(shot.pixel(80, 20)) > 110;
    });
    saveScreenshot(&view, QStringLiteral("render_gl_202x360"));
    // Rows from top to bottom are sampled because a skew adds up. If tightly packed luma rows were
    // read with 4-byte alignment, each would slip by 2 bytes: 8 pixels at row 4, but 240 at row
    // 120.
    for (int row : {4, 120, 240, 355}) {
        QVERIFY2(qGray(shot.pixel(90, row)) > 110, qPrintable(QString::number(row)));
        QVERIFY2(qGray(shot.pixel(110, row)) < 70, qPrintable(QString::number(row)));
        // The chroma stripe stays at the left at every height too.
        QVERIFY2(qRed(shot.pixel(20, row)) > qRed(shot.pixel(90, row)) + 40,
                 qPrintable(QString::number(row)));
    }
}

void tst_RenderGL::fitWithBars()
{
    // 640x360 in 400x400: y from -0.5625 to 0.5625, bars above and below.
    I420GLRenderer renderer(400, 400);
    // The width decides the scale, 400 / 640 = 0.625, so the picture is 225 high and reaches 225 /
    // 400 = 0.5625 of the way from the centre to the edge.
    renderer.updateVertices(640, 360);
    const auto &v = renderer.vertices();
    // The indexes step by five floats a vertex: 0 and 1 are the first corner's position, 5 is the
    // second corner's x and 11 the third corner's y. Below, 3 and 4 are the first corner's texture
    // coordinates.
    QCOMPARE(v[0], -1.f);
    QCOMPARE(v[5], 1.f);
    QVERIFY(qFuzzyCompare(v[1], -0.5625f));
    QVERIFY(qFuzzyCompare(v[11], 0.5625f));

    // 360x640 turned by 90 fills a 640x360 view.
    I420GLRenderer turned(640, 360);
    // Set before updateVertices, whose fit has to swap the frame's sides. Unswapped, 360x640 would
    // cover only 202.5 of the 640 pixels and the first x would be about -0.316 instead of -1.
    turned.setRotation(90, false);
    turned.updateVertices(360, 640);
    QCOMPARE(turned.vertices()[0], -1.f);
    QCOMPARE(turned.vertices()[1], -1.f);
    QCOMPARE(turned.vertices()[3], 0.f);
    QCOMPARE(turned.vertices()[4], 1.f);

    VideoHardWareRenderWidget view;
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const I420Image image = makeImage(640, 360, [](int, int, int &Y, int &U, int &V) {
        Y = 235, U = 128, V = 128;
    });
    const QImage shot = renderThrough(view, image, [](const QImage &shot) {
        return qGray(shot.pixel(200, 200)) > 200;
    });
    QVERIFY(qGray(shot.pixel(200, 200)) > 200);
    // The picture covers rows 87.5 to 312.5, so rows 40 and 360 lie well inside the bars, which
    // must be exactly black.
    QCOMPARE(shot.pixel(200, 40), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(200, 360), qRgb(0, 0, 0));
}

void tst_RenderGL::videoOffShowsBackgroundAndName()
{
    VideoHardWareRenderWidget view;
    view.resize(320, 180);
    view.setDisplayName(QStringLiteral("Ann Lee"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setVideoEnabled(false);
    QImage shot;
    // The macro evaluates the expression again and again, and the assignment inside keeps the
    // latest grab for the scan below. Pixel (5, 5) is a corner the name does not reach.
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = inViewPixels(view.grab().toImage(), view.size())).pixel(5, 5)
            == qRgb(0x44, 0x44, 0x44),
        5000);
    saveScreenshot(&view, QStringLiteral("render_gl_video_off"));
    // The name: white text in the middle band only, centred.
    int left = shot.width();
    int right = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) > 200) {
                QVERIFY2(y > 60 && y < 120, qPrintable(QStringLiteral("white at %1,%2").arg(x).arg(y)));
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Also fails when no white pixel was found, since left then still holds 320 and right -1.
    QVERIFY(right > left);
    // The middle of the text is compared with half the view width. A few pixels are allowed
    // because glyphs do not fill their cells evenly.
    QVERIFY(std::abs((left + right) / 2 - 160) <= 4);
}

void tst_RenderGL::zeroSizeFrameIsRefused()
{
    VideoHardWareRenderWidget view;
    I420Image image = I420Image::allocate(16, 16);
    auto raw = image.videoFrame(0);
    // Only the width in the frame description is changed, while the planes remain those of a 16 x
    // 16 image. The refusal therefore has to come from the size check.
    raw.width = 0;
    cVideoFrame frame;
    frame.fromVideoFrame(raw);
    QCOMPARE(view.deliverFrame(frame, 0, false), -1);
    QVERIFY(view.videoItem());
    // The item is asked directly as well, so it must refuse the frame itself and not rely on the
    // widget's check.
    QCOMPARE(view.videoItem()->setFrame(frame, 0, false), -1);
}

void tst_RenderGL::fillsAllFourQuadrants()
{
    // Four colours, one per quarter: each shows in its own quarter of the
    // view, whatever the device pixel ratio (this test also runs at 2).
    VideoHardWareRenderWidget view;
    view.resize(320, 180);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    struct Quarter
    {
        int y, u, v;
    };
    const Quarter quarters[4] = {{200, 128, 128}, {80, 90, 200}, {120, 200, 100}, {50, 128, 60}};
    const I420Image image = makeImage(320, 180, [&](int x, int y, int &Y, int &U, int &V) {
        // The lower half adds 2 and the right half adds 1, so pixel (200, 100) takes entry 3.
        // centres uses the same order. Both borders, 160 and 90, are even, so no chroma sample
        // straddles two quarters.
        const Quarter &q = quarters[(y < 90 ? 0 : 2) + (x < 160 ? 0 : 1)];
        Y = q.y, U = q.u, V = q.v;
    });
    const QPoint centres[4] = {{80, 45}, {240, 45}, {80, 135}, {240, 135}};
    const auto all = [&](const QImage &shot) {
        for (int i = 0; i < 4; ++i) {
            const Quarter &q = quarters[i];
            if (!near(shot.pixel(centres[i]), expectedRgb(q.y, q.u, q.v))) {
                return false;
            }
        }
        return true;
    };
    const QImage shot = renderThrough(view, image, all);
    const qreal ratio = view.devicePixelRatioF();
    // The framebuffer is in device pixels: at a ratio of 2 the 320x180 view must give a grab of
    // 640x360. A picture drawn at view size would fill only part of it.
    QCOMPARE(view.grabFramebuffer().size(), view.size() * ratio);
    for (int i = 0; i < 4; ++i) {
        const QRgb want = expectedRgb(quarters[i].y, quarters[i].u, quarters[i].v);
        QVERIFY2(near(shot.pixel(centres[i]), want),
                 qPrintable(QStringLiteral("quarter %1 at ratio %2: ").arg(i).arg(ratio)
                            + describe(shot.pixel(centres[i]), want)));
    }
}

QTEST_MAIN(tst_RenderGL)
#include "tst_rendergl.moc"
