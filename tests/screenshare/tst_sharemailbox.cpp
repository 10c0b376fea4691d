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
#include <sys/stat.h>
#include <sys/wait.h>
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

// Makes the objects a client that crashed while sharing leaves behind: a
// segment with an old record and a full slot.
bool leaveObjects(const QString &key, const QString &instance = QString())
{
    const QByteArray segment = ShareMailbox::segmentName(key, instance);
    const int fd = shm_open(segment.constData(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray junk(int(kSmallSegment), char(0xAB));
    const bool written
        = ftruncate(fd, off_t(kSmallSegment)) == 0
          && ::write(fd, junk.constData(), size_t(junk.size())) == ssize_t(junk.size());
    ::close(fd);
    sem_t *full = sem_open(
        ShareMailbox::semaphoreName(key, ShareMailbox::kFullSuffix, instance).constData(), O_CREAT,
        0600, 1);
    sem_t *free = sem_open(
        ShareMailbox::semaphoreName(key, ShareMailbox::kFreeSuffix, instance).constData(), O_CREAT,
        0600, 0);
    if (full == SEM_FAILED || free == SEM_FAILED) {
        return false;
    }
    sem_close(full);
    sem_close(free);
    return written;
}

// Whether all three objects of a mailbox are there (1), none (0), or some (-1).
int objectsThere(const QString &key, const QString &instance)
{
    // Named "/x", the system keeps them as /dev/shm/x, semaphores as /dev/shm/sem.x.
    const QList<QByteArray> files{
        "/dev/shm" + ShareMailbox::segmentName(key, instance),
        "/dev/shm/sem."
            + ShareMailbox::semaphoreName(key, ShareMailbox::kFreeSuffix, instance).mid(1),
        "/dev/shm/sem."
            + ShareMailbox::semaphoreName(key, ShareMailbox::kFullSuffix, instance).mid(1)};
    int there = 0;
    for (const QByteArray &file : files) {
        there += QFile::exists(QString::fromLatin1(file)) ? 1 : 0;
    }
    return there == files.size() ? 1 : there == 0 ? 0 : -1;
}

// The id of a process that has ended.
qint64 endedProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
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
    void leftoversOfClientsThatAreGoneAreRemoved();
    void waitTakenSaysWhetherTheReaderTookIt();
    void helperOpensOnlyItsUsersSegment();
};

void TestShareMailbox::keysAndNames()
{
    // The key carries the sharer's own id, not the helper's (id + 1000).
    QCOMPARE(ShareMailbox::makeKey(QStringLiteral("c8"), 42),
             QStringLiteral("TalmireSocksServer_c8_42"));

    // A room id from the server can hold anything; the names stay short and
    // plain, and they are the OS user's. A share's instance puts its client's
    // process id into them, but not its random part.
    const QString hostile = ShareMailbox::makeKey(QString(300, QLatin1Char('/')), 1);
    const QString instance = ShareMailbox::newInstance();
    QCOMPARE(ShareMailbox::instanceOwner(instance), QCoreApplication::applicationPid());
    const QString token = instance.section(QLatin1Char('-'), 1);
    QVERIFY(token.size() >= 16);
    const QByteArray user = "/talmire-share-" + QByteArray::number(uint(geteuid())) + '-';
    for (const QString &key : {hostile, QStringLiteral("TalmireSocksServer_c8_42")}) {
        for (const QString &which : {QString(), instance}) {
            for (const char *suffix : {ShareMailbox::kFreeSuffix, ShareMailbox::kFullSuffix}) {
                const QByteArray name = ShareMailbox::semaphoreName(key, suffix, which);
                QVERIFY(name.startsWith(user));
                QVERIFY(!name.mid(1).contains('/'));
                QVERIFY(name.size() < 80);
                QVERIFY(!name.contains(token.toLatin1()));
                QCOMPARE(name.contains('-' + QByteArray::number(QCoreApplication::applicationPid())
                                       + '-'),
                         !which.isEmpty());
            }
            QVERIFY(ShareMailbox::segmentName(key, which).startsWith(user));
        }
        QVERIFY(ShareMailbox::segmentName(key, instance) != ShareMailbox::segmentName(key));
        QVERIFY(ShareMailbox::segmentName(key, instance)
                != ShareMailbox::segmentName(key, ShareMailbox::newInstance()));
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
    QVERIFY(leaveObjects(key));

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

// The objects of a client that is gone are removed when a mailbox is made,
// whatever their key (room); those of a client still there stay.
void TestShareMailbox::leftoversOfClientsThatAreGoneAreRemoved()
{
    const QString goneKey = uniqueKey();
    const QString gone = QStringLiteral("%1-0123456789abcdef").arg(endedProcess());
    const QString liveKey = uniqueKey();
    const QString live = ShareMailbox::newInstance();
    QVERIFY(leaveObjects(goneKey, gone));
    QVERIFY(leaveObjects(liveKey, live));
    QCOMPARE(objectsThere(goneKey, gone), 1);

    ShareMailbox next(uniqueKey(), ShareMailbox::newInstance());
    QVERIFY(next.create(kSmallSegment));
    QCOMPARE(objectsThere(goneKey, gone), 0);
    QCOMPARE(objectsThere(liveKey, live), 1);
    QCOMPARE(objectsThere(next.key(), next.instance()), 1);

    // Cleaned up: a mailbox made and closed under the names takes them along.
    ShareMailbox(liveKey, live).create(kSmallSegment);
    QCOMPARE(objectsThere(liveKey, live), 0);
}

void TestShareMailbox::waitTakenSaysWhetherTheReaderTookIt()
{
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    ShareMailbox helper(key);
    QVERIFY(helper.open());
    QCOMPARE(client.write(ShareCommand::stop().encode(), 0), ShareMailbox::WriteResult::Written);
    QCOMPARE(client.waitTaken(0), ShareMailbox::WriteResult::Timeout);
    QCOMPARE(take(helper, kLongWaitMs).result, ShareMailbox::ReadResult::Read);
    QCOMPARE(client.waitTaken(kLongWaitMs), ShareMailbox::WriteResult::Written);
    // The slot stays free for the next record.
    QCOMPARE(client.write(ShareCommand::stop().encode(), 0), ShareMailbox::WriteResult::Written);
}

// A segment under the names that is not this user's is no mailbox: its
// records would not be the client's.
void TestShareMailbox::helperOpensOnlyItsUsersSegment()
{
    if (geteuid() != 0) {
        QSKIP("only root can give a segment to another user");
    }
    const QString key = uniqueKey();
    ShareMailbox client(key);
    QVERIFY(client.create(kSmallSegment));
    ShareMailbox helper(key);
    QVERIFY(helper.open());
    helper.close();
    const int fd = shm_open(ShareMailbox::segmentName(key).constData(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    QCOMPARE(fchown(fd, 65534, 65534), 0);
    ::close(fd);
    QVERIFY(!helper.open());
    QVERIFY(helper.errorString().contains(QLatin1String("another user")));
}

QTEST_GUILESS_MAIN(TestShareMailbox)
#include "tst_sharemailbox.moc"
