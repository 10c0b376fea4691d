/*
 * Checks the path of a video frame from raw planes to the render views. The planes are copied into
 * a cVideoFrame, the registry hands that copy to the enabled observers registered for its uid, and
 * the bridge sits on top, passing on the rotation and the mirror setting. RawFrame supplies the
 * planes and TestObserver records what arrives, so a delivery test sends a frame and then reads
 * the counters. Two tests deliver on a second thread, where a removal must not return while the
 * observer is still being called; the counters and flags shared between threads there are atomic.
 */
#include "config/tmsettingsmodel.h"
#include "media/cvideoframe.h"
#include "media/extendvideoobserver.h"
#include "media/qagorasdksignal.h"
#include "media/videoobserverregistry.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

using agora::media::IVideoFrame;
using agora::media::IVideoFrameObserver;

namespace {

// A frame observer standing in for a render view.
class TestObserver : public ExtendVideoObserver
{
public:
    TestObserver(uint32_t uid, bool enabled, int answer = 0)
        : m_uid(uid)
        , m_enabled(enabled)
        , m_answer(answer)
    {
    }

    int deliverFrame(IVideoFrame &frame, int rotation, bool mirrored) override
    {
        // m_removed is set by the test once the removal has returned, so a call that finds it set
        // came too late. A call already running during the removal does not count as a violation.
        if (m_removed.load()) {
            m_calledAfterRemoval = true;
        }
        ++m_frames;
        m_lastWidth = frame.width();
        m_lastRotation = rotation;
        m_lastMirrored = mirrored;
        // A missing plane is recorded as -1, which no real byte can equal because buffer() yields
        // unsigned bytes from 0 to 255.
        m_lastFirstByte
            = frame.buffer(IVideoFrame::Y_PLANE) ? frame.buffer(IVideoFrame::Y_PLANE)[0] : -1;
        // An empty frame is refused whatever answer was configured, so a result of 0 from an
        // enabled observer also shows that the frame had a size.
        return frame.IsZeroSize() ? -1 : m_answer;
    }
    bool enabled() const override { return m_enabled; }
    uint32_t uid() const override { return m_uid; }
    void renderFrame() override {}

    // Written on the delivering thread and polled by the test thread, hence atomic.
    std::atomic<int> m_frames{0};
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_calledAfterRemoval{false};
    // Plain fields, to be read only after a delivery on the same thread, as the bridge test does.
    // A test that delivers from another thread has to join it first.
    int m_lastWidth = 0;
    int m_lastRotation = 0;
    bool m_lastMirrored = false;
    int m_lastFirstByte = 0;

private:
    uint32_t m_uid;
    bool m_enabled;
    int m_answer;
};

// Tells whether it was deleted.
class TrackedFrame : public IVideoFrame
{
public:
    explicit TrackedFrame(bool *deleted)
        : m_deleted(deleted)
    {
    }
    // The flag belongs to the test and must outlive the frame. Because release() does nothing
    // here, the flag proves a real delete and not just a release.
    ~TrackedFrame() override { *m_deleted = true; }
    void release() override {}
    const unsigned char *buffer(PLANE_TYPE) const override { return nullptr; }
    int copyFrame(IVideoFrame **) const override { return -1; }
    int convertFrame(VIDEO_TYPE, int, unsigned char *) const override { return -1; }
    int allocated_size(PLANE_TYPE) const override { return 0; }
    int stride(PLANE_TYPE) const override { return 0; }
    int width() const override { return 0; }
    int height() const override { return 0; }
    unsigned int timestamp() const override { return 0; }
    int64_t render_time_ms() const override { return 0; }
    bool IsZeroSize() const override { return true; }
    VIDEO_TYPE GetVideoType() const override { return VIDEO_TYPE_UNKNOWN; }

private:
    bool *m_deleted;
};

// Planes filled with distinct bytes so that copies can be checked.
struct RawFrame
{
    // The arrays own the bytes and frame only points into them, so a RawFrame has to live as long
    // as its frame is being read.
    QByteArray y;
    QByteArray u;
    QByteArray v;
    IVideoFrameObserver::VideoFrame frame;

    RawFrame(int width, int height, int type = IVideoFrameObserver::FRAME_TYPE_YUV420)
    {
        // Chroma has half the size in both directions, rounded up so that an odd last row or
        // column keeps its sample: a height of 361 gives 181 rows.
        const int chromaWidth = (width + 1) / 2;
        const int chromaRows = (height + 1) / 2;
        // At width 0 a single byte remains in each plane. The zero-size case is then decided by
        // the geometry and not by a missing buffer.
        y = QByteArray(qMax(1, width * height), 'y');
        u = QByteArray(qMax(1, chromaWidth * chromaRows), 'u');
        v = QByteArray(qMax(1, chromaWidth * chromaRows), 'v');
        frame.type = IVideoFrameObserver::VIDEO_FRAME_TYPE(type);
        frame.width = width;
        frame.height = height;
        frame.yStride = width;
        frame.uStride = chromaWidth;
        frame.vStride = chromaWidth;
        // Calling data() leaves each array unshared, so a later write such as next.y[0] = 'n'
        // changes the very bytes that the frame points to.
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
        frame.rotation = 90;
        // The value does not fit into 32 bits (the largest is 4294967295), so a copy that narrowed
        // it would fail the comparison.
        frame.renderTimeMs = 123456789012;
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// of its own but fills the table for the test of the same name, which then runs once per row.
class tst_VideoFrames : public QObject
{
    Q_OBJECT

private slots:
    void copyFromRawFrame_data();
    void copyFromRawFrame();
    void copyFrameReplacesTheDestination();
    void planesOutOfRange();
    void registryDelivers_data();
    void registryDelivers();
    void registrationCounts();
    void removalWhileDelivering();
    void deliveryHoldsNoLock();
    void frameObserverMirrorsOnlyOwnFrames();
};

void tst_VideoFrames::copyFromRawFrame_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chromaRows");
    QTest::addColumn<int>("videoType");
    QTest::addColumn<bool>("zeroSize");

    QTest::newRow("720p") << 1280 << 720 << 0 << 360 << 1 << false;
    QTest::newRow("odd height 361") << 640 << 361 << 0 << 181 << 1 << false;
    // The chroma rows are halved for this type as well: 360 lines give 180, so each chroma plane
    // holds 180 * 320 = 57600 bytes. RawFrame allocates just that much, and a copy of the full 360
    // rows would read past its end.
    QTest::newRow("4:2:2 at half height too") << 640 << 360 << 1 << 180 << 17 << false;
    QTest::newRow("RGBA") << 64 << 32 << 2 << 16 << 16 << false;
    QTest::newRow("width 0") << 0 << 360 << 0 << 180 << 1 << true;
}

void tst_VideoFrames::copyFromRawFrame()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, type);
    QFETCH(int, chromaRows);
    QFETCH(int, videoType);
    QFETCH(bool, zeroSize);

    RawFrame raw(width, height, type);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    QCOMPARE(frame.width(), width);
    QCOMPARE(frame.height(), height);
    QCOMPARE(frame.stride(IVideoFrame::Y_PLANE), width);
    QCOMPARE(frame.allocated_size(IVideoFrame::Y_PLANE), width * height);
    // The size is rows times stride. For 640x361 that is 181 * 320 = 57920 bytes, where rounding
    // down would give 57600 and lose the last row.
    QCOMPARE(frame.allocated_size(IVideoFrame::U_PLANE), chromaRows * raw.frame.uStride);
    QCOMPARE(frame.allocated_size(IVideoFrame::V_PLANE), chromaRows * raw.frame.vStride);
    QCOMPARE(int(frame.GetVideoType()), videoType);
    QCOMPARE(frame.IsZeroSize(), zeroSize);
    QCOMPARE(frame.render_time_ms(), int64_t(123456789012));
    QCOMPARE(frame.timestamp(), 0u);
    // A different address proves a deep copy, which matters because the source planes are only
    // borrowed. Zero bytes give no plane, so there the pointer has to be null.
    if (width > 0) {
        QVERIFY(frame.buffer(IVideoFrame::Y_PLANE) != raw.frame.yBuffer);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.buffer(IVideoFrame::U_PLANE)),
                            frame.allocated_size(IVideoFrame::U_PLANE)),
                 raw.u.left(frame.allocated_size(IVideoFrame::U_PLANE)));
    } else {
        QVERIFY(!frame.buffer(IVideoFrame::Y_PLANE));
    }

    // A released frame must look like an empty one: no size, no planes and the type back at 0.
    frame.release();
    QCOMPARE(frame.width(), 0);
    QCOMPARE(frame.allocated_size(IVideoFrame::Y_PLANE), 0);
    QVERIFY(!frame.buffer(IVideoFrame::U_PLANE));
    QCOMPARE(int(frame.GetVideoType()), 0);
}

void tst_VideoFrames::copyFrameReplacesTheDestination()
{
    RawFrame raw(32, 18);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);

    // The destination starts as a foreign frame type whose planes cannot be reused. copyFrame
    // therefore has to delete it and put a new frame into the pointer.
    bool oldDeleted = false;
    IVideoFrame *destination = new TrackedFrame(&oldDeleted);
    QCOMPARE(frame.copyFrame(&destination), 0);
    QVERIFY(oldDeleted);
    QVERIFY(destination);
    QCOMPARE(destination->width(), 32);
    QCOMPARE(destination->height(), 18);
    // 32x18 has chroma planes of 16x9, which makes 144 bytes.
    QCOMPARE(destination->allocated_size(IVideoFrame::V_PLANE), 16 * 9);
    QVERIFY(destination->buffer(IVideoFrame::Y_PLANE) != frame.buffer(IVideoFrame::Y_PLANE));
    QCOMPARE(destination->buffer(IVideoFrame::V_PLANE)[0], uchar('v'));
    QCOMPARE(destination->render_time_ms(), frame.render_time_ms());

    // Copying again into a destination that holds a copy leaves one frame, the
    // new one, in the same planes: a steady stream allocates nothing.
    const uchar *planeBefore = destination->buffer(IVideoFrame::Y_PLANE);
    RawFrame next(32, 18);
    // The changed first byte tells the two sources apart. The plane keeps its address below, so
    // only the content can show that the second copy took place.
    next.y[0] = 'n';
    cVideoFrame second;
    second.fromVideoFrame(next.frame);
    QCOMPARE(second.copyFrame(&destination), 0);
    QCOMPARE(destination->width(), 32);
    QCOMPARE(destination->buffer(IVideoFrame::Y_PLANE), planeBefore);
    QCOMPARE(destination->buffer(IVideoFrame::Y_PLANE)[0], uchar('n'));
    // Another geometry gets planes of its own size.
    RawFrame bigger(64, 36);
    cVideoFrame third;
    third.fromVideoFrame(bigger.frame);
    QCOMPARE(third.copyFrame(&destination), 0);
    QCOMPARE(destination->allocated_size(IVideoFrame::Y_PLANE), 64 * 36);
    // The frame that copyFrame leaves in the pointer belongs to the caller.
    delete destination;
}

void tst_VideoFrames::planesOutOfRange()
{
    RawFrame raw(16, 16);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    // The planes in use are Y, U and V, and 3 names none of them. The accessors have to answer
    // null or 0 instead of indexing past their planes.
    const auto bogus = IVideoFrame::PLANE_TYPE(3);
    QVERIFY(!frame.buffer(bogus));
    QCOMPARE(frame.allocated_size(bogus), 0);
    QCOMPARE(frame.stride(bogus), 0);
    QCOMPARE(frame.convertFrame(IVideoFrame::VIDEO_TYPE_ARGB, 0, nullptr), -1);

    // A null plane with a stride is left empty instead of being read.
    raw.frame.uBuffer = nullptr;
    frame.fromVideoFrame(raw.frame);
    QVERIFY(!frame.buffer(IVideoFrame::U_PLANE));
    QCOMPARE(frame.allocated_size(IVideoFrame::U_PLANE), 0);
}

void tst_VideoFrames::registryDelivers_data()
{
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<int>>("expectedFrames");
    QTest::addColumn<int>("result");

    QTest::newRow("only the enabled one")
        << QList<bool>{true, false} << QList<int>{0, 0} << QList<int>{1, 0} << 0;
    // The refusal comes from the second observer, after the first has answered 0. Both still
    // receive the frame, and the -1 must survive in the result.
    QTest::newRow("a refusal shows")
        << QList<bool>{true, true} << QList<int>{0, -1} << QList<int>{1, 1} << -1;
    QTest::newRow("nobody enabled")
        << QList<bool>{false, false} << QList<int>{0, 0} << QList<int>{0, 0} << 0;
}

void tst_VideoFrames::registryDelivers()
{
    QFETCH(QList<bool>, enabled);
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, expectedFrames);
    QFETCH(int, result);

    VideoObserverRegistry registry;
    // The registry is given plain addresses and an observer with atomic members cannot be moved,
    // so each one lives in its own allocation while the vector grows.
    std::vector<std::unique_ptr<TestObserver>> observers;
    for (int i = 0; i < enabled.size(); ++i) {
        observers.push_back(std::make_unique<TestObserver>(7, enabled.at(i), answers.at(i)));
        registry.addVideoObserver(observers.back().get());
    }
    TestObserver other(8, true);
    registry.addVideoObserver(&other);

    // Registration counts here and not enabled(): this holds as well in the row where nobody is
    // enabled and no frame is delivered.
    QVERIFY(registry.hasVideoObserver(7));
    QVERIFY(!registry.hasVideoObserver(9));
    RawFrame raw(8, 8);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    QCOMPARE(registry.deliverFrame(7, frame, 270, true), result);
    for (size_t i = 0; i < observers.size(); ++i) {
        QCOMPARE(observers.at(i)->m_frames.load(), expectedFrames.at(int(i)));
    }
    QCOMPARE(other.m_frames.load(), 0);
    // A uid without observers is no error and gives 0.
    QCOMPARE(registry.deliverFrame(9, frame, 0, false), 0);
}

void tst_VideoFrames::registrationCounts()
{
    VideoObserverRegistry registry;
    TestObserver twice(3, true);
    registry.addVideoObserver(&twice);
    registry.addVideoObserver(&twice);
    RawFrame raw(4, 4);
    cVideoFrame frame;
    frame.fromVideoFrame(raw.frame);
    registry.deliverFrame(3, frame, 0, false);
    // Two registrations mean two calls for one frame. One removal takes back one registration, so
    // the next frame adds a single call and the total is 3.
    QCOMPARE(twice.m_frames.load(), 2);

    registry.removeVideoObserver(&twice);
    registry.deliverFrame(3, frame, 0, false);
    QCOMPARE(twice.m_frames.load(), 3);
    registry.removeVideoObserver(&twice);
    registry.removeVideoObserver(&twice); // absent: nothing happens
    QVERIFY(!registry.hasVideoObserver(3));
}

void tst_VideoFrames::removalWhileDelivering()
{
    VideoObserverRegistry registry;
    auto doomed = std::make_unique<TestObserver>(5, true);
    TestObserver survivor(5, true);
    registry.addVideoObserver(doomed.get());
    registry.addVideoObserver(&survivor);

    std::atomic<bool> stop{false};
    // Stands for the engine's video thread. It takes everything by reference, so it must be joined
    // before the locals go away.
    std::thread engine([&] {
        RawFrame raw(64, 36);
        while (!stop.load()) {
            cVideoFrame frame;
            frame.fromVideoFrame(raw.frame);
            registry.deliverFrame(5, frame, 0, false);
        }
    });
    // Waits until deliveries are well under way, so that the removal really competes with a
    // running engine.
    QTRY_VERIFY(doomed->m_frames.load() > 10);
    registry.removeVideoObserver(doomed.get());
    doomed->m_removed = true;
    const int survivorBefore = survivor.m_frames.load();
    // Ten more frames for the survivor give the engine ten chances to call the removed observer by
    // mistake while that one still exists to record it.
    QTRY_VERIFY(survivor.m_frames.load() > survivorBefore + 10);
    // Read before the reset, since the flag dies with the observer.
    const bool violated = doomed->m_calledAfterRemoval.load();
    doomed.reset(); // a view deletes itself right after removing itself
    QTRY_VERIFY(survivor.m_frames.load() > survivorBefore + 20);
    stop = true;
    engine.join();
    QVERIFY(!violated);
}

void tst_VideoFrames::deliveryHoldsNoLock()
{
    // An observer that stays inside deliverFrame until let go.
    class SlowObserver : public TestObserver
    {
    public:
        SlowObserver()
            : TestObserver(5, true)
        {
        }
        int deliverFrame(IVideoFrame &frame, int rotation, bool mirrored) override
        {
            // The first semaphore tells the test that the engine is inside the call, the second
            // keeps it there. The frame is counted only after letGo, so m_frames stays 0 while the
            // call is held.
            inside.release();
            letGo.acquire();
            return TestObserver::deliverFrame(frame, rotation, mirrored);
        }
        QSemaphore inside;
        QSemaphore letGo;
    };
    VideoObserverRegistry registry;
    SlowObserver slow;
    registry.addVideoObserver(&slow);
    std::thread engine([&] {
        RawFrame raw(64, 36);
        cVideoFrame frame;
        frame.fromVideoFrame(raw.frame);
        registry.deliverFrame(5, frame, 0, false);
    });
    // Waits up to five seconds, so a delivery that never comes fails the test instead of hanging
    // it.
    QVERIFY(slow.inside.tryAcquire(1, 5000));

    // The lock is free while a view works: registration and the other users
    // of the lock go on.
    QVERIFY(registry.mutex().try_lock());
    // Given back at once, because the registration that follows needs the lock itself.
    registry.mutex().unlock();
    TestObserver other(6, true);
    registry.addVideoObserver(&other);
    QVERIFY(registry.hasVideoObserver(6));

    // Removal returns only once the running delivery has left the observer.
    std::atomic<bool> removed{false};
    // The removal blocks until the observer is let go, and letting go is the test thread's job. On
    // the test thread itself it would wait forever.
    std::thread gui([&] {
        registry.removeVideoObserver(&slow);
        removed = true;
    });
    // The new list is out (the observer is gone for new deliveries), yet the
    // removal waits for the one still inside.
    QTRY_VERIFY(!registry.hasVideoObserver(5));
    QVERIFY(!removed.load());
    slow.letGo.release();
    gui.join();
    engine.join();
    QVERIFY(removed.load());
    QCOMPARE(slow.m_frames.load(), 1);
    QVERIFY(!registry.hasVideoObserver(5));
}

void tst_VideoFrames::frameObserverMirrorsOnlyOwnFrames()
{
    auto settings = QSharedPointer<TmSettingsModel>::create();
    VideoObserverRegistry registry;
    QAgoraSDKSignal bridge(settings, &registry);
    TestObserver own(0, true);
    TestObserver remote(44, true);
    registry.addVideoObserver(&own);
    registry.addVideoObserver(&remote);

    RawFrame raw(32, 18);
    // The bridge reads the setting for each frame: switching it between two calls is enough to
    // change the next delivery.
    settings->setPreviewMirror(true);
    QVERIFY(bridge.onPreEncodeVideoFrame(raw.frame));
    QCOMPARE(own.m_frames.load(), 1);
    QVERIFY(own.m_lastMirrored);
    QCOMPARE(own.m_lastRotation, 90);
    QCOMPARE(own.m_lastFirstByte, int('y'));
    settings->setPreviewMirror(false);
    bridge.onPreEncodeVideoFrame(raw.frame);
    QVERIFY(!own.m_lastMirrored);

    settings->setPreviewMirror(true);
    // The preview setting is on, yet the frame of uid 44 arrives unmirrored, because the setting
    // concerns the own picture under uid 0 alone.
    QVERIFY(bridge.onRenderVideoFrame(44, raw.frame));
    QCOMPARE(remote.m_frames.load(), 1);
    QVERIFY(!remote.m_lastMirrored);
    // Nobody wants uid 45: nothing is delivered.
    QVERIFY(bridge.onRenderVideoFrame(45, raw.frame));
    // Two own frames and one remote frame make 3; the call for uid 45 has added none.
    QCOMPARE(remote.m_frames.load() + own.m_frames.load(), 3);

    QCOMPARE(bridge.getObservedFramePosition(), 7u);
    QCOMPARE(int(bridge.getVideoFormatPreference()), 0);
    // With both answers false, turning and mirroring are left to the receiver, which gets them as
    // arguments of deliverFrame.
    QVERIFY(!bridge.getMirrorApplied());
    QVERIFY(!bridge.getRotationApplied());
    registry.removeVideoObserver(&own);
    registry.removeVideoObserver(&remote);
}

QTEST_MAIN(tst_VideoFrames)
#include "tst_videoframes.moc"
