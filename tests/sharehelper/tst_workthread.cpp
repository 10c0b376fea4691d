/*
 * Runs a WorkThread reader and a ShareMailbox client in one process, joined by a shared key, and
 * checks which calls the reader makes for the records written. A test starts the reader, writes
 * its commands, waits for the thread to end and compares the texts that the listener gathered. The
 * listener is declared before the reader, so it outlives the thread that calls it. Written means
 * that a record lies in the slot, not that the reader has taken it.
 */
#include "sharehelper/workthread.h"

#include "screenshare/sharecommand.h"
#include "screenshare/sharemailbox.h"

#include "platform/rtc/rtcengine.h"

#include <QDateTime>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Must hold the largest record: the test frame has 5120 * 720 = 3686400 pixel bytes, well below
// these 8388608.
constexpr qint64 kSegment = 8 * 1024 * 1024;
constexpr int kWriteWaitMs = 5000;
constexpr int kWaitMs = 5000;

// The process id keeps parallel runs apart and the counter keeps the tests of one run apart, so no
// reader meets another test's mailbox.
QString uniqueKey()
{
    static int counter = 0;
    return ShareMailbox::makeKey(
        QStringLiteral("wt-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter), 42);
}

// What the reader handed over, as texts, from its thread.
class Listener : public WorkThread::Listener
{
public:
    void onFrame(agora::media::ExternalVideoFrame *frame) override
    {
        // In milliseconds. The age differs from run to run, so the text only says whether it lies
        // within 0 to 4999.
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - frame->timestamp;
        const auto *bytes = static_cast<const uchar *>(frame->buffer);
        // The stride counts pixels of four bytes, so the last byte of a 1280 x 720 frame is at
        // 1280 * 4 * 720 - 1 = 3686399. The crop value is the sum of the four sides.
        add(QStringLiteral("frame type %1 format %2 stride %3 height %4 crop %5 rotation %6 "
                           "first %7 last %8 fresh %9")
                .arg(frame->type)
                .arg(frame->format)
                .arg(frame->stride)
                .arg(frame->height)
                .arg(frame->cropLeft + frame->cropTop + frame->cropRight + frame->cropBottom)
                .arg(frame->rotation)
                .arg(bytes[0])
                .arg(bytes[frame->stride * 4 * frame->height - 1])
                .arg(age >= 0 && age < 5000 ? "yes" : "no"));
    }
    void onFrameSize(int width, int height) override
    {
        add(QStringLiteral("size %1x%2").arg(width).arg(height));
    }
    void onShareTarget(int type, const QString &id) override
    {
        add(QStringLiteral("target %1 %2").arg(type).arg(id));
    }
    void onExcludedWindows(const QStringList &ids) override
    {
        add(QStringLiteral("excluded [%1]").arg(ids.join(QLatin1Char(','))));
    }
    void onStop() override { add(QStringLiteral("stop")); }

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    void add(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
};

} // namespace

class TestWorkThread : public QObject
{
    Q_OBJECT

private slots:
    void commandsReachTheListenerInOrder();
    void nothingIsReadAfterStop();
    void refusedRecordsFreeTheSlot();
    void readerWaitsForTheClientsMailbox();
    void endsWithoutStopWhenDestroyed();
};

// Every record kind, each written only once the reader took the one before;
// an unknown id is taken, does nothing and frees the slot for the Stop.
void TestWorkThread::commandsReachTheListenerInOrder()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSegment));
    Listener listener;
    WorkThread reader(key, 1042, &listener);
    QSignalSpy finished(&reader, &QThread::finished);
    reader.start();

    // The command takes its stride in bytes, 1280 * 4 = 5120, while the listener sees it in
    // pixels. The marked first and last bytes show that both ends of the picture arrived.
    QByteArray pixels(5120 * 720, char(0x40));
    pixels[0] = char(0x01);
    pixels[pixels.size() - 1] = char(0x02);
    // Six records give six calls, though not one each: the frame gives a size and a frame, and the
    // unknown id gives none.
    const QList<QByteArray> records{
        ShareCommand::shareTarget(1, QStringLiteral("77594625")).encode(),
        ShareCommand::excludedWindows({}).encode(),
        ShareCommand::excludedWindows({QStringLiteral("12"), QStringLiteral("13")}).encode(),
        ShareCommand::frame(1280, 720, 5120, pixels).encode(),
        QByteArray::fromHex("0000002a"),
        ShareCommand::stop().encode(),
    };
    for (const QByteArray &record : records) {
        QCOMPARE(client.write(record, kWriteWaitMs), ShareMailbox::WriteResult::Written);
    }
    // wait() notices only a signal that comes while it waits. If the thread ended before, it
    // returns false after the full time, and the count settles it.
    QVERIFY(finished.wait(kWaitMs) || finished.count() == 1);
    QVERIFY(reader.isStopped());
    QCOMPARE(listener.calls(),
             (QStringList{
                 "target 1 77594625",
                 "excluded []",
                 "excluded [12,13]",
                 "size 1280x720",
                 "frame type 1 format 2 stride 1280 height 720 crop 0 rotation 0 first 1 last 2 "
                 "fresh yes",
                 "stop",
             }));
}

// After the first Stop the reader ends: a later command goes into the slot
// but is never taken.
void TestWorkThread::nothingIsReadAfterStop()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSegment));
    Listener listener;
    WorkThread reader(key, 1042, &listener);
    QSignalSpy finished(&reader, &QThread::finished);
    reader.start();

    QCOMPARE(client.write(ShareCommand::stop().encode(), kWriteWaitMs),
             ShareMailbox::WriteResult::Written);
    QCOMPARE(
        client.write(ShareCommand::shareTarget(0, QStringLiteral("HDMI-1")).encode(), kWriteWaitMs),
        ShareMailbox::WriteResult::Written);
    QVERIFY(finished.wait(kWaitMs) || finished.count() == 1);
    // finished is emitted just before the thread really ends; after this wait the reader can no
    // longer empty the slot.
    QVERIFY(reader.wait(kWaitMs));
    // The slot stays full: a third write times out.
    QCOMPARE(client.write(ShareCommand::stop().encode(), 100), ShareMailbox::WriteResult::Timeout);
    QCOMPARE(listener.calls(), QStringList{"stop"});
}

// A hostile Frame (rows beyond its bytes) and a cut-off target are dropped
// without a call, and the commands behind them still arrive.
void TestWorkThread::refusedRecordsFreeTheSlot()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSegment));
    Listener listener;
    WorkThread reader(key, 1042, &listener);
    QSignalSpy finished(&reader, &QThread::finished);
    reader.start();

    // Claims 720 rows of 5120 bytes, 3686400 in all, but brings only 64.
    ShareCommand lying = ShareCommand::frame(1280, 720, 5120, QByteArray(64, char(7)));
    QCOMPARE(client.write(lying.encode(), kWriteWaitMs), ShareMailbox::WriteResult::Written);
    QCOMPARE(client.write(QByteArray::fromHex("00000002000000017ffffff0"), kWriteWaitMs),
             ShareMailbox::WriteResult::Written);
    // Written here shows that the slot was emptied of the refused record; had the reader kept it,
    // this write would time out.
    QCOMPARE(
        client.write(ShareCommand::shareTarget(0, QStringLiteral("DP-2")).encode(), kWriteWaitMs),
        ShareMailbox::WriteResult::Written);
    QCOMPARE(client.write(ShareCommand::stop().encode(), kWriteWaitMs),
             ShareMailbox::WriteResult::Written);
    QVERIFY(finished.wait(kWaitMs) || finished.count() == 1);
    QCOMPARE(listener.calls(), (QStringList{"target 0 DP-2", "stop"}));
}

// The reader starts before the client creates the mailbox and must keep looking for it. If it gave
// up, the Stop would never be taken and the list would stay empty.
void TestWorkThread::readerWaitsForTheClientsMailbox()
{
    const QString key = uniqueKey();
    Listener listener;
    WorkThread reader(key, 1042, &listener);
    QSignalSpy finished(&reader, &QThread::finished);
    reader.start();

    ShareMailbox client(key);
    QVERIFY(client.create(kSegment));
    QCOMPARE(client.write(ShareCommand::stop().encode(), kWriteWaitMs),
             ShareMailbox::WriteResult::Written);
    QVERIFY(finished.wait(kWaitMs) || finished.count() == 1);
    QCOMPARE(listener.calls(), QStringList{"stop"});
}

// Destroying a running reader must end its thread within two wait slices and a second, without a
// Stop and without a call to the listener.
void TestWorkThread::endsWithoutStopWhenDestroyed()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSegment));
    Listener listener;
    QElapsedTimer clock;
    {
        WorkThread reader(key, 1042, &listener);
        reader.start();
        QTRY_VERIFY(reader.isRunning());
        // Started last in the block, so that the time covers little more than the destructor.
        clock.start();
    }
    QVERIFY(clock.elapsed() < 2 * WorkThread::kWaitSliceMs + 1000);
    QVERIFY(listener.calls().isEmpty());
}

QTEST_GUILESS_MAIN(TestWorkThread)
#include "tst_workthread.moc"
