/*
 * Tests the task base class with its description type, the thread pool wrapper and the reply
 * watchdog, without touching the network. ProbeTask runs a function given by the test on a pool
 * thread, Receiver gathers the signals in the test's thread, and FakeReply lets a test trigger
 * progress and end of a reply by hand. The wrapper's thread limit is that of Qt's global pool, so
 * it would carry over from one test to the next; cleanup() drains the pool and restores it.
 * Semaphores and atomics settle the order between threads.
 */
#include "tasks/creplytimeout.h"
#include "tasks/ctask.h"
#include "tasks/ctaskinfo.h"
#include "tasks/cthreadpool.h"

#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// A task whose work is given by the test. The flag outlives the task.
class ProbeTask : public cTask
{
    Q_OBJECT

public:
    using Body = std::function<cTask::RESULT(ProbeTask *)>;

    // The flag may be left out; the destructor then has nothing to set.
    ProbeTask(const cTaskInfo &info, Body body, std::shared_ptr<std::atomic<bool>> deleted = {})
        : cTask(info)
        , m_body(std::move(body))
        , m_deleted(std::move(deleted))
    {
    }
    ~ProbeTask() override
    {
        if (m_deleted) {
            *m_deleted = true;
        }
    }

    QString name() const override { return QStringLiteral("ProbeTask"); }
    using cTask::setError;

protected:
    // Runs on a pool thread, and the value returned by the body becomes the task's result. A body
    // that captures locals by reference obliges the test to wait for the task before those locals
    // go.
    cTask::RESULT execute() override { return m_body(this); }

private:
    Body m_body;
    std::shared_ptr<std::atomic<bool>> m_deleted;
};

// Receives a task's signals in the test's thread, as the client's users do.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Connect before the start, or the first state change could be missed. Queued delivery keeps
    // the lists below in one thread, so they need no lock.
    void watch(cTask *task)
    {
        connect(task, &cTask::TaskResult, this, &Receiver::onResult, Qt::QueuedConnection);
        connect(task, &cTask::TaskStateChanged, this, &Receiver::onState, Qt::QueuedConnection);
        connect(task, &cTask::TaskStarted, this, &Receiver::onStarted, Qt::QueuedConnection);
    }

    // onResult() appends to these three together, so entries at the same index belong to the same
    // result.
    QList<cTaskInfo> infos;
    QList<cTask::RESULT> results;
    QList<cTask::TaskError> errors;
    QList<cTask::STATE> states;
    int started = 0;

public slots:
    void onResult(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error)
    {
        infos << info;
        results << ret;
        errors << error;
    }
    void onState(cTask::STATE state) { states << state; }
    void onStarted() { ++started; }
};

// A reply whose progress and end the test drives.
class FakeReply : public QNetworkReply
{
    Q_OBJECT

public:
    FakeReply() { open(QIODevice::ReadOnly); }

    void abort() override
    {
        ++aborts;
        // The error is set before finished() goes out, so a slot on that signal already sees the
        // cancellation.
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        finish();
    }
    void finish()
    {
        // The flag goes first, so isFinished() is true by the time the slots on finished() run.
        setFinished(true);
        emit finished();
    }
    void receive(qint64 done) { emit downloadProgress(done, 100); }
    void send(qint64 done) { emit uploadProgress(done, 100); }

    int aborts = 0;

protected:
    // Reports that there is nothing to read; the tests use the reply's signals and state, not its
    // content.
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

class tst_Tasks : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void taskInfo();
    void taskInfoKeyOrder();
    void taskResult_data();
    void taskResult();
    void autoDelete();
    void priorities();
    void cancelQueuedTask();
    void poolInstance();

    void watchdogAbortsSilentReply();
    void watchdogProgressPushesDeadline();
    void watchdogLeavesFinishedReply();
};

void tst_Tasks::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    // Undoes the limit of 1 set by priorities() and cancelQueuedTask(). After poolInstance(),
    // which ends with the pool released, instance() creates a new one here.
    cThreadPool::instance()->setMaxThreadCount(QThread::idealThreadCount());
}

void tst_Tasks::taskInfo()
{
    cTaskInfo info(QStringLiteral("uuid-1"));
    QCOMPARE(info.uuid(), QStringLiteral("uuid-1"));
    QVERIFY(!info.value("filetag").isValid());
    // The fallback is returned because the key is missing, and value() does not insert it, unlike
    // the square brackets used below.
    QCOMPARE(info.value("filetag", 5).toInt(), 5);

    info["filetag"] = QStringLiteral("https://x/y.png");
    info.insert("force", true);
    info.insert("force", false);     // replaces
    QVERIFY(info["local"].isNull()); // inserted empty
    QVERIFY(info.contains("local"));
    QCOMPARE(info.value("force").toBool(), false);

    // Copies are independent and survive a trip through QVariant (queued signals).
    cTaskInfo copy = info;
    copy.insert("filetag", QStringLiteral("other"));
    QCOMPARE(info.value("filetag").toString(), QStringLiteral("https://x/y.png"));
    const QVariant wrapped = QVariant::fromValue(info);
    // Queued connections look their argument types up by name, so the type has to be registered
    // under this one.
    QCOMPARE(QMetaType::typeName(wrapped.userType()), "cTaskInfo");
    const cTaskInfo back = wrapped.value<cTaskInfo>();
    QCOMPARE(back.uuid(), QStringLiteral("uuid-1"));
    QCOMPARE(back.value("filetag").toString(), QStringLiteral("https://x/y.png"));

    const cTaskInfo empty;
    QVERIFY(empty.uuid().isEmpty());
    QVERIFY(empty.keys().isEmpty());
}

void tst_Tasks::taskInfoKeyOrder()
{
    cTaskInfo info;
    info.insert(10, "ten");
    info.insert("type", 1);
    info.insert(2, "two");
    info.insert("roomnum", "r");
    info.insert(2.5, "half");
    info.insert(10, "TEN"); // same key as 10
    const QVariantList keys = info.keys();
    // Six inserts leave five keys, because the second 10 replaces the value of the first.
    QCOMPARE(keys.size(), 5);
    // Texts first, in order; then the other keys by type and value.
    QCOMPARE(keys.at(0).toString(), QStringLiteral("roomnum"));
    QCOMPARE(keys.at(1).toString(), QStringLiteral("type"));
    QCOMPARE(info.value(10).toString(), QStringLiteral("TEN"));
    // The integers are picked out and compared by themselves, so the test does not pin down where
    // 2.5 stands among them. They come as 2, 10 although 10 went in first.
    QVariantList ints;
    for (const QVariant &key : keys) {
        if (key.userType() == QMetaType::Int) {
            ints << key;
        }
    }
    QCOMPARE(ints, (QVariantList{2, 10}));
}

void tst_Tasks::taskResult_data()
{
    QTest::addColumn<int>("ret");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("addKey");

    QTest::newRow("success") << 0 << 0 << false;
    // An error of -1 means that the body does not call setError(); the result is then expected to
    // carry max(-1, 0) = 0, which is no error.
    QTest::newRow("failure without error") << 1 << -1 << false;
    QTest::newRow("failure with error") << 1 << int(cTask::TransferFailed) << false;
    QTest::newRow("added key") << 0 << 0 << true;
}

void tst_Tasks::taskResult()
{
    QFETCH(int, ret);
    QFETCH(int, error);
    QFETCH(bool, addKey);

    cTaskInfo info(QStringLiteral("abc"));
    info.insert("roomnum", "123");
    std::atomic<QThread *> workThread{nullptr};
    auto *task = new ProbeTask(info, [&](ProbeTask *self) {
        workThread = QThread::currentThread();
        if (error >= 0) {
            self->setError(cTask::TaskError(error));
        }
        if (addKey) {
            // Set from inside the running body, so the added key has to travel back in the
            // description that comes with the result.
            self->setInfo("fileArr", QStringList{"a", "b"});
        }
        return cTask::RESULT(ret);
    });
    QCOMPARE(task->state(), cTask::STATE::Constructed);
    QCOMPARE(task->uuid(), QStringLiteral("abc"));
    QCOMPARE(task->name(), QStringLiteral("ProbeTask"));

    Receiver receiver;
    receiver.watch(task);
    cThreadPool::instance()->start(task, 10);

    QTRY_COMPARE(receiver.results.size(), 1);
    // Not null shows that the body ran, and the second half that it ran outside the test's thread.
    QVERIFY(workThread.load() && workThread.load() != QThread::currentThread());
    QCOMPARE(int(receiver.results.first()), ret);
    QCOMPARE(int(receiver.errors.first()), std::max(error, 0));
    QCOMPARE(receiver.infos.first().uuid(), QStringLiteral("abc"));
    QCOMPARE(receiver.infos.first().value("roomnum").toString(), QStringLiteral("123"));
    QCOMPARE(receiver.infos.first().contains("fileArr"), addKey);
    if (addKey) {
        QCOMPARE(receiver.infos.first().value("fileArr").toStringList(), (QStringList{"a", "b"}));
    }
    QCOMPARE(receiver.started, 1);
    QCOMPARE(receiver.states, (QList<cTask::STATE>{cTask::STATE::Running, cTask::STATE::Finished}));
}

void tst_Tasks::autoDelete()
{
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    auto *task = new ProbeTask(
        cTaskInfo(QStringLiteral("x")), [](ProbeTask *) { return cTask::Success; }, deleted);
    QVERIFY(task->autoDelete());
    // From here on the pool may delete the task at any moment, so the test looks at the shared
    // flag and no longer at the pointer.
    cThreadPool::instance()->start(task, 10);
    QTRY_VERIFY(deleted->load());

    auto kept = std::make_shared<std::atomic<bool>>(false);
    auto *keptTask = new ProbeTask(
        cTaskInfo(QStringLiteral("y")), [](ProbeTask *) { return cTask::Success; }, kept);
    keptTask->setAutoDelete(false);
    Receiver receiver;
    receiver.watch(keptTask);
    cThreadPool::instance()->start(keptTask, 10);
    QTRY_COMPARE(receiver.results.size(), 1);
    // The result can arrive while the pool thread is still leaving the task, so wait for the pool
    // before reading the state and deleting the object.
    QVERIFY(cThreadPool::instance()->waitForDone(5000));
    QVERIFY(!kept->load());
    QCOMPARE(keptTask->state(), cTask::STATE::Finished);
    delete keptTask;
}

void tst_Tasks::priorities()
{
    cThreadPool *pool = cThreadPool::instance();
    // With a single thread the tasks run one after another, so the recorded order shows the
    // priorities.
    pool->setMaxThreadCount(1);
    QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), 1);

    QSemaphore blockerRunning;
    QSemaphore releaseBlocker;
    QMutex mutex;
    QStringList order;
    // Holds the only thread until the three tasks are queued; otherwise "low" would start at once
    // because nothing else was waiting.
    pool->start(new ProbeTask(cTaskInfo(QStringLiteral("blocker")),
                              [&](ProbeTask *) {
                                  blockerRunning.release();
                                  releaseBlocker.acquire();
                                  return cTask::Success;
                              }),
                0);
    // The blocker has the lowest priority, so it must be seen running before the others are
    // queued, or they would overtake it.
    QVERIFY(blockerRunning.tryAcquire(1, 5000));

    const QList<QPair<QString, int>> queued = {{"low", 1}, {"high", 10}, {"middle", 5}};
    for (const auto &entry : queued) {
        const QString tag = entry.first;
        // The tag is copied, since the loop variable is gone when the task runs; mutex and order
        // are references and live until waitForDone() below.
        pool->start(new ProbeTask(cTaskInfo(tag),
                                  [&mutex, &order, tag](ProbeTask *) {
                                      QMutexLocker locker(&mutex);
                                      order << tag;
                                      return cTask::Success;
                                  }),
                    entry.second);
    }
    QCOMPARE(pool->activeThreadCount(), 1);
    releaseBlocker.release();
    QVERIFY(pool->waitForDone(5000));
    // Queued with priorities 1, 10 and 5, run as 10, 5 and 1.
    QCOMPARE(order, (QStringList{"high", "middle", "low"}));
}

void tst_Tasks::cancelQueuedTask()
{
    cThreadPool *pool = cThreadPool::instance();
    pool->setMaxThreadCount(1);
    QSemaphore blockerRunning;
    QSemaphore releaseBlocker;
    pool->start(new ProbeTask(cTaskInfo(QStringLiteral("blocker")),
                              [&](ProbeTask *) {
                                  blockerRunning.release();
                                  releaseBlocker.acquire();
                                  return cTask::Success;
                              }),
                10);
    QVERIFY(blockerRunning.tryAcquire(1, 5000));

    auto deleted = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ran{false};
    auto *waiting = new ProbeTask(
        cTaskInfo(QStringLiteral("waiting")),
        [&ran](ProbeTask *) {
            ran = true;
            return cTask::Success;
        },
        deleted);
    pool->start(waiting, 10);
    // The only thread is busy, so the task is still in the queue; cancel() takes it out and has
    // deleted it by the time it returns true. The pointer must not be used afterwards.
    QVERIFY(pool->cancel(waiting));
    QVERIFY(deleted->load());
    releaseBlocker.release();
    QVERIFY(pool->waitForDone(5000));
    // Checked after the pool has run dry, since before that a task that was still queued would
    // look the same.
    QVERIFY(!ran.load());
}

void tst_Tasks::poolInstance()
{
    cThreadPool *first = cThreadPool::instance();
    QCOMPARE(cThreadPool::instance(), first);
    const QPointer<cThreadPool> old = first;
    cThreadPool::release();
    // The pointer clears itself when the object is destroyed; the retry also lets a deletion pass
    // that waits for the event loop.
    QTRY_VERIFY(old.isNull());
    cThreadPool *second = cThreadPool::instance();
    // Not compared with the first pointer, because a new object may get the same address as the
    // deleted one.
    QVERIFY(second);
    QCOMPARE(cThreadPool::instance(), second);
    cThreadPool::release(); // twice in a row is harmless
    cThreadPool::release();
}

void tst_Tasks::watchdogAbortsSilentReply()
{
    FakeReply reply;
    auto *watchdog = new cReplyTimeout(&reply, 30);
    // As a child of the reply the watchdog is deleted along with it, so the test does not delete
    // it.
    QCOMPARE(watchdog->parent(), &reply);
    QSignalSpy timedOut(watchdog, &cReplyTimeout::timeout);
    QVERIFY(!watchdog->isTimeout());
    QTRY_COMPARE(reply.aborts, 1);
    QVERIFY(watchdog->isTimeout());
    QCOMPARE(timedOut.count(), 1);
    QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
}

void tst_Tasks::watchdogProgressPushesDeadline()
{
    // A coarse timer may be off by 5 %; the margins below stay clear of that.
    constexpr int interval = 2000;
    FakeReply reply;
    auto *watchdog = new cReplyTimeout(&reply, interval);
    // Finds the watchdog's own timer among its children, so the test can read the time left and
    // need not wait for a whole interval.
    auto *timer = watchdog->findChild<QTimer *>();
    QVERIFY(timer && timer->isActive());

    // Let the deadline come closer, then report progress: one whole interval again.
    for (auto report : {&FakeReply::receive, &FakeReply::send}) {
        // First less than 1,700 ms must be left, then, right after the progress report, more than
        // 1,750. Only a restarted timer can go up like that. The loop checks this for download and
        // for upload progress.
        QTRY_VERIFY(timer->remainingTime() < interval - 300);
        (reply.*report)(1);
        QVERIFY(timer->isActive());
        QVERIFY2(timer->remainingTime() > interval - 250,
                 qPrintable(QString::number(timer->remainingTime())));
    }
    QCOMPARE(reply.aborts, 0);
    QVERIFY(!watchdog->isTimeout());
}

void tst_Tasks::watchdogLeavesFinishedReply()
{
    FakeReply reply;
    auto *watchdog = new cReplyTimeout(&reply, 30);
    auto *timer = watchdog->findChild<QTimer *>();
    reply.finish();
    // The timer must already be stopped when finish() returns, since finished() reaches the
    // watchdog by a direct call.
    QVERIFY(!timer->isActive());
    // A time-out that still arrives finds the reply done and leaves it alone.
    watchdog->onTimeOut();
    QCOMPARE(reply.aborts, 0);
    QVERIFY(!watchdog->isTimeout());

    // The watchdog dies with its reply.
    auto *owned = new FakeReply;
    // Watched through a QPointer, which turns null when the object is destroyed; a plain pointer
    // could not show that.
    const QPointer<cReplyTimeout> child = new cReplyTimeout(owned, 1000);
    delete owned;
    QVERIFY(child.isNull());
}

QTEST_GUILESS_MAIN(tst_Tasks)
#include "tst_tasks.moc"
