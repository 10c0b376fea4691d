#include "screenshare/sharecommand.h"
#include "screenshare/sharemailbox.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qint64 kSmallSegment = 4096;
constexpr int kLongWaitMs = 10000;

QString uniqueKey()
{
    static int counter = 0;
    return ShareMailbox::makeKey(
        QStringLiteral("mbox-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter), 42);
}

// Reads one record and keeps its decoded form and the bytes behind it.
struct Taken
{
    ShareMailbox::ReadResult result = ShareMailbox::ReadResult::Failed;
    ShareCommand command;
    QByteArray segment;
};

Taken take(ShareMailbox &mailbox, int timeoutMs)
{
    Taken taken;
    taken.result = mailbox.read(timeoutMs, [&taken](const char *data, qint64 size) {
        taken.segment = QByteArray(data, int(size));
        ShareCommand::decode(data, size, &taken.command);
    });
    return taken;
}

} // namespace

class TestShareMailbox : public QObject
{
    Q_OBJECT

private slots:
    void keysAndNames();
    void secondWriteWaitsForTheReader();
    void fullSlotTimesOutAsAFailure();
    void recordLargerThanTheSegmentIsRefused();
    void nothingToOpenOrWriteBeforeCreate();
    void newShareStartsWithAFreeClearedSlot();
    void crashedClientLeftoversAreReplaced();
};

void TestShareMailbox::keysAndNames()
{
    // The key carries the sharer's own id, not the helper's (id + 1000).
    QCOMPARE(ShareMailbox::makeKey(QStringLiteral("c8"), 42),
             QStringLiteral("TalmireSocksServer_c8_42"));

    // A room id from the server can hold anything; the names stay short and plain.
    const QString hostile = ShareMailbox::makeKey(QString(300, QLatin1Char('/')), 1);
    for (const QString &key : {hostile, QStringLiteral("TalmireSocksServer_c8_42")}) {
        for (const char *suffix : {ShareMailbox::kFreeSuffix, ShareMailbox::kFullSuffix}) {
            const QByteArray name = ShareMailbox::semaphoreName(key, suffix);
            QVERIFY(name.startsWith('/'));
            QVERIFY(!name.mid(1).contains('/'));
            QVERIFY(name.size() < 64);
        }
    }
    QCOMPARE(ShareMailbox::semaphoreName(hostile, ShareMailbox::kFreeSuffix),
             ShareMailbox::semaphoreName(hostile, ShareMailbox::kFreeSuffix));
    QVERIFY(ShareMailbox::semaphoreName(hostile, ShareMailbox::kFreeSuffix)
            != ShareMailbox::semaphoreName(hostile, ShareMailbox::kFullSuffix));
}

// The first record goes in at once; the second can only go in after the
// reader has taken the first, and the reader gets both in order.
void TestShareMailbox::secondWriteWaitsForTheReader()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    ShareMailbox helper(key);
    QVERIFY(helper.open());

    std::atomic<int> clock{0};
    int firstTaken = 0;
    int secondWritten = 0;
    QCOMPARE(client.write(ShareCommand::shareTarget(1, QStringLiteral("4711")).encode(), 0),
             ShareMailbox::WriteResult::Written);

    ShareMailbox::WriteResult secondResult = ShareMailbox::WriteResult::Failed;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        secondResult = client.write(ShareCommand::stop().encode(), kLongWaitMs);
        secondWritten = ++clock;
    }));
    writer->start();

    Taken first;
    first.result = helper.read(kLongWaitMs, [&](const char *data, qint64 size) {
        ShareCommand::decode(data, size, &first.command);
        firstTaken = ++clock;
    });
    QCOMPARE(first.result, ShareMailbox::ReadResult::Read);
    QCOMPARE(first.command.targetId, QStringLiteral("4711"));
    QVERIFY(writer->wait(kLongWaitMs));
    QCOMPARE(secondResult, ShareMailbox::WriteResult::Written);
    QVERIFY2(secondWritten > firstTaken, "the second write finished before the slot was free");

    const Taken second = take(helper, kLongWaitMs);
    QCOMPARE(second.result, ShareMailbox::ReadResult::Read);
    QVERIFY(second.command.is(ShareCommandId::Stop));
    // Empty again: a read finds nothing.
    QCOMPARE(take(helper, 0).result, ShareMailbox::ReadResult::Timeout);
}

// A slot that no reader empties makes the next write fail after its wait,
// instead of blocking the client for good.
void TestShareMailbox::fullSlotTimesOutAsAFailure()
{
    ShareMailbox client(uniqueKey());
    QVERIFY(client.create(kSmallSegment));
    const QByteArray record = ShareCommand::stop().encode();
    QCOMPARE(client.write(record, 0), ShareMailbox::WriteResult::Written);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(client.write(record, 50), ShareMailbox::WriteResult::Timeout);
    QVERIFY(waited.elapsed() >= 40);
}

void TestShareMailbox::recordLargerThanTheSegmentIsRefused()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    QCOMPARE(client.size(), kSmallSegment);
    const QByteArray big
        = ShareCommand::frame(32, 32, 128, QByteArray(int(kSmallSegment), char(1))).encode();
    QCOMPARE(client.write(big, 0), ShareMailbox::WriteResult::TooLarge);
    // Nothing was written and the slot is still free.
    QCOMPARE(client.write(ShareCommand::stop().encode(), 0), ShareMailbox::WriteResult::Written);
    ShareMailbox helper(key);
    QVERIFY(helper.open());
    QVERIFY(take(helper, kLongWaitMs).command.is(ShareCommandId::Stop));
}

void TestShareMailbox::nothingToOpenOrWriteBeforeCreate()
{
    const QString key = uniqueKey();
    ShareMailbox helper(key);
    QVERIFY(!helper.open());
    QVERIFY(!helper.isReady());
    QCOMPARE(take(helper, 0).result, ShareMailbox::ReadResult::NotReady);
    ShareMailbox client(key);
    QCOMPARE(client.write(ShareCommand::stop().encode(), 0), ShareMailbox::WriteResult::NotReady);

    // Once the client has made it, the same reader gets in.
    QVERIFY(client.create(kSmallSegment));
    QVERIFY(helper.open());
    client.close();
    // The client's names are gone with it; a new helper finds nothing.
    ShareMailbox late(key);
    QVERIFY(!late.open());
}

// A share left a record nobody took (its helper hung): the next share's
// fresh mailbox has a free slot and zeroed bytes, and the two helpers never
// see each other's records.
void TestShareMailbox::newShareStartsWithAFreeClearedSlot()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    ShareMailbox oldHelper(key);
    QVERIFY(oldHelper.open());
    QCOMPARE(client.write(ShareCommand::excludedWindows({QStringLiteral("1234567")}).encode(), 0),
             ShareMailbox::WriteResult::Written);

    QVERIFY(client.create(kSmallSegment));
    const QByteArray record = ShareCommand::stop().encode();
    QCOMPARE(client.write(record, 0), ShareMailbox::WriteResult::Written);

    ShareMailbox newHelper(key);
    QVERIFY(newHelper.open());
    const Taken taken = take(newHelper, kLongWaitMs);
    QCOMPARE(taken.result, ShareMailbox::ReadResult::Read);
    QVERIFY(taken.command.is(ShareCommandId::Stop));
    QCOMPARE(taken.segment.mid(record.size()), QByteArray(int(kSmallSegment) - record.size(), 0));

    // The old helper keeps the replaced objects: it finds only what was
    // written for it, and nothing of the new share.
    QCOMPARE(client.write(record, 0), ShareMailbox::WriteResult::Written);
    const Taken old = take(oldHelper, kLongWaitMs);
    QCOMPARE(old.result, ShareMailbox::ReadResult::Read);
    QCOMPARE(old.command.windowIds, QStringList{QStringLiteral("1234567")});
    QCOMPARE(take(oldHelper, 50).result, ShareMailbox::ReadResult::Timeout);
    QCOMPARE(take(newHelper, kLongWaitMs).result, ShareMailbox::ReadResult::Read);
}

// What a crashed client leaves under the key: a segment with an old record
// and a full slot. A new share replaces all of it.
void TestShareMailbox::crashedClientLeftoversAreReplaced()
{
    const QString key = uniqueKey();
    const QByteArray segment = ShareMailbox::segmentName(key);
    const int fd = shm_open(segment.constData(), O_CREAT | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, off_t(kSmallSegment)), 0);
    const QByteArray junk(int(kSmallSegment), char(0xAB));
    QCOMPARE(::write(fd, junk.constData(), size_t(junk.size())), ssize_t(junk.size()));
    ::close(fd);
    sem_t *full = sem_open(ShareMailbox::semaphoreName(key, ShareMailbox::kFullSuffix).constData(),
                           O_CREAT, 0600, 1);
    sem_t *free = sem_open(ShareMailbox::semaphoreName(key, ShareMailbox::kFreeSuffix).constData(),
                           O_CREAT, 0600, 0);
    QVERIFY(full != SEM_FAILED && free != SEM_FAILED);
    sem_close(full);
    sem_close(free);

    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    const QByteArray record = ShareCommand::shareTarget(0, QStringLiteral("HDMI-1")).encode();
    QCOMPARE(client.write(record, 0), ShareMailbox::WriteResult::Written);
    ShareMailbox helper(key);
    QVERIFY(helper.open());
    const Taken taken = take(helper, kLongWaitMs);
    QCOMPARE(taken.command.targetId, QStringLiteral("HDMI-1"));
    QCOMPARE(taken.segment.mid(record.size()), QByteArray(int(kSmallSegment) - record.size(), 0));
    QCOMPARE(take(helper, 0).result, ShareMailbox::ReadResult::Timeout);
}

QTEST_GUILESS_MAIN(TestShareMailbox)
#include "tst_sharemailbox.moc"
