/*
 * Drives the kernel's service registry, thread and event bus with fake services that write what
 * happens to them into one shared log. A test registers its fakes, fires an event or starts the
 * kernel thread, and then compares the log with the exact order it expects. Fakes write from the
 * kernel thread as well as the test thread, so the log is locked, and it is emptied before each
 * test. Releasing the kernel comes before deleting the services it did not delete itself. The last
 * test starts a separate program instead, because ending by exit() would end the test run too.
 */
#include "base/events.h"
#include "kernel/ckernel.h"
#include "kernel/ikernel.h"
#include "testslowdown.h"

#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// Longest wait, in milliseconds, for the separate program to end before it is killed: 90 seconds
// before scaling.
constexpr int kProgramMs = TestSlowdown::scaled(90000);

// What every fake service did, in order, and on which thread.
struct CallLog
{
    // Guards both lists: the kernel thread appends while the test thread polls.
    QMutex mutex;
    QStringList entries;
    // Runs parallel to entries: the thread at index i made the call at index i. Both lists are
    // changed under the same lock, so they stay equally long.
    QList<QThread *> threads;

    void add(const QString &entry)
    {
        QMutexLocker locker(&mutex);
        entries << entry;
        threads << QThread::currentThread();
    }
    // Copies and clears under one lock, so an entry added meanwhile by the kernel thread lands
    // either in this result or in the next one. The threads are dropped as well, so a test that
    // checks them calls threadsSoFar() first.
    QStringList take()
    {
        QMutexLocker locker(&mutex);
        const QStringList result = entries;
        entries.clear();
        threads.clear();
        return result;
    }
    // Leaves the log as it is, which lets QTRY_COMPARE call it again and again while the kernel
    // thread is still adding entries.
    QStringList snapshot()
    {
        QMutexLocker locker(&mutex);
        return entries;
    }
    QList<QThread *> threadsSoFar()
    {
        QMutexLocker locker(&mutex);
        return threads;
    }
};

// Global because the fakes outlive a test function: cleanup() still deletes some of them, and
// their destructors write here.
CallLog g_log;

class FakeService : public IInterface
{
    Q_OBJECT

public:
    explicit FakeService(const QString &tag)
        : m_tag(tag)
    {
    }
    // Logs on whichever thread deletes the service, which is how a test can tell that the kernel
    // deleted it on its own thread.
    ~FakeService() override { g_log.add(QStringLiteral("delete:") + m_tag); }

    // The entry is written before the hook runs, so an event fired from the hook is listed after
    // "init:" of the same service.
    void init() override
    {
        g_log.add(QStringLiteral("init:") + m_tag);
        if (onInit) {
            onInit(this);
        }
    }
    void uninit() override { g_log.add(QStringLiteral("uninit:") + m_tag); }
    bool onEvent(QEvent *event) override
    {
        g_log.add(QStringLiteral("event:%1:%2").arg(m_tag).arg(int(event->type())));
        if (event->type() == EventType::RoomJoined) {
            joined = true;
        } else if (event->type() == EventType::RoomLeft) {
            joined = false;
        }
        // The hook comes last, after the entry is logged and joined is updated. A hook that throws
        // therefore still leaves its entry, and a hook that fires RoomLeft during RoomJoined
        // leaves joined false, because the inner event is handled later than the outer assignment.
        if (onEventHook) {
            onEventHook(this, event);
        }
        // Returning true does not end the delivery: the tests expect the services registered later
        // to get the event as well.
        return true;
    }
    void reset() override { joined = false; }

    // The event lives on the stack and is gone when this returns, so it has to be delivered by
    // direct calls. A receiver must not keep the pointer.
    void fire(int type)
    {
        BizEvent event(type);
        emit fireEvent(&event);
    }

    bool joined = false;
    // Both hooks are optional and an empty one is skipped. They are set before the kernel starts
    // or an event is fired, since nothing guards them against the kernel thread.
    std::function<void(FakeService *)> onInit;
    std::function<void(FakeService *, QEvent *)> onEventHook;

private:
    QString m_tag;
};

// Interfaces with the keys of real services, as widget tests use them.
class IFakeClient : public IInterface
{
    Q_OBJECT

public:
    // The key the typed registerInterface and getInterface use; fakesUnderRealNames() finds the
    // same service by the plain string.
    static const char *name() { return "Client"; }
    // Not part of IInterface, so a call to it shows that the typed lookup returned a usable
    // IFakeClient.
    virtual QString whoAmI() const = 0;
};

class FakeClient : public IFakeClient
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}
    QString whoAmI() const override { return QStringLiteral("fake client"); }
};

class IFakeRoomService : public IInterface
{
    Q_OBJECT

public:
    static const char *name() { return "RoomService"; }
};

class FakeRoomService : public IFakeRoomService
{
    Q_OBJECT

public:
    void init() override {}
    void uninit() override {}
    bool onEvent(QEvent *) override { return false; }
    void reset() override {}
};

// Must build the same text as FakeService::onEvent(). With tag "A" and type QEvent::User + 777,
// which is 1000 + 777, both give "event:A:1777".
QString eventEntry(const char *tag, int type)
{
    return QStringLiteral("event:%1:%2").arg(QLatin1String(tag)).arg(type);
}

} // namespace

class tst_Kernel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lifecycleInRegistrationOrder();
    void refusedRegistrations();
    void keysAreCaseSensitive_data();
    void keysAreCaseSensitive();
    void unknownEventChangesNothing();
    void throwingServiceDoesNotStopDelivery_data();
    void throwingServiceDoesNotStopDelivery();
    void nestedBroadcast();
    void eventDuringInitReachesLaterServices();
    void fakesUnderRealNames();
    void programEndingByExitStopsTheKernelFirst_data();
    void programEndingByExitStopsTheKernelFirst();

private:
    // Services of a kernel that never ran are not deleted by the kernel.
    QList<QPointer<IInterface>> m_unowned;
};

// Runs before each test function and each data row. It drops the "delete:" entries that the
// previous cleanup() produced.
void tst_Kernel::init()
{
    g_log.take();
}

// The kernel goes first, so it no longer holds the services when they are deleted. A service the
// kernel has already deleted has turned its QPointer null, and deleting null does nothing, so a
// test may list a service here whether or not its kernel will run.
void tst_Kernel::cleanup()
{
    releaseKernel();
    qDeleteAll(m_unowned);
    m_unowned.clear();
}

void tst_Kernel::lifecycleInRegistrationOrder()
{
    IKernel *kernel = getKernel();
    QCOMPARE(getKernel(), kernel);
    auto *a = new FakeService(QStringLiteral("A"));
    auto *b = new FakeService(QStringLiteral("B"));
    auto *c = new FakeService(QStringLiteral("C"));
    QVERIFY(kernel->registerInterface("A", a));
    QVERIFY(kernel->registerInterface("B", b));
    QVERIFY(kernel->registerInterface("C", c));
    QCOMPARE(a->kernel(), kernel);
    // Registration moves the service to the kernel's thread. The kernel is itself the QThread,
    // hence the cast.
    QCOMPARE(b->thread(), static_cast<QThread *>(kernel));

    kernel->start();
    // start() returns before the services are initialised, so the count is polled until all three
    // entries are there.
    QTRY_COMPARE(g_log.snapshot().size(), 3);
    QCOMPARE(g_log.threadsSoFar(), (QList<QThread *>{kernel, kernel, kernel}));
    QCOMPARE(g_log.take(), (QStringList{"init:A", "init:B", "init:C"}));

    // A service fires on the kernel thread; every service, the sender
    // included, has the event before fireEvent returns.
    QStringList seenBeforeReturn;
    // Runs the lambda on the kernel thread, where b lives, and blocks until it is done. This needs
    // the kernel's event loop to be running and the caller to be on another thread, or it would
    // deadlock. Blocking also makes the captured local list and the later reads of joined valid.
    QMetaObject::invokeMethod(
        b,
        [b, &seenBeforeReturn] {
            b->fire(EventType::RoomJoined);
            // Taken inside the lambda, directly after fire(): a snapshot taken later could not
            // tell immediate delivery from queued delivery.
            seenBeforeReturn = g_log.snapshot();
        },
        Qt::BlockingQueuedConnection);
    const int joined = EventType::RoomJoined;
    QCOMPARE(seenBeforeReturn, (QStringList{eventEntry("A", joined), eventEntry("B", joined),
                                            eventEntry("C", joined)}));
    QCOMPARE(g_log.threadsSoFar(), (QList<QThread *>{kernel, kernel, kernel}));
    QVERIFY(a->joined && b->joined && c->joined);
    g_log.take();

    // Stopping the thread uninitialises and deletes the services there.
    kernel->quit();
    // quit() only asks the event loop to end. Once wait() succeeds the services are gone, and a, b
    // and c must not be used any more.
    QVERIFY(kernel->wait(5000));
    const QList<QThread *> onKernel = g_log.threadsSoFar();
    // Three services with one "uninit" and one "delete" each make six calls.
    QCOMPARE(onKernel.size(), 6);
    QCOMPARE(onKernel.count(kernel), 6);
    // All services are uninitialised before the first one is deleted, so none is uninitialised
    // while another is already destroyed.
    QCOMPARE(g_log.take(),
             (QStringList{"uninit:A", "uninit:B", "uninit:C", "delete:A", "delete:B", "delete:C"}));
    QTest::ignoreMessage(QtCriticalMsg, "kernel:failed to find interface with the name 'B'");
    QVERIFY(!kernel->getInterface("B"));
    releaseKernel();

    // A fresh kernel knows nothing of the old services.
    IKernel *fresh = getKernel();
    QVERIFY(!fresh->isRunning());
    QTest::ignoreMessage(QtCriticalMsg, "kernel:failed to find interface with the name 'A'");
    QVERIFY(!fresh->getInterface("A"));
}

void tst_Kernel::refusedRegistrations()
{
    IKernel *kernel = getKernel();
    auto *first = new FakeService(QStringLiteral("first"));
    auto *second = new FakeService(QStringLiteral("second"));
    // Both are listed although the kernel will delete the first: should a check fail before the
    // kernel starts, cleanup() still frees them.
    m_unowned << first << second;

    QTest::ignoreMessage(QtCriticalMsg,
                         "kernel:ERROR: couldn't register interface Client. null pointer given");
    QVERIFY(!kernel->registerInterface("Client", nullptr));

    QVERIFY(kernel->registerInterface("Client", first));
    QTest::ignoreMessage(
        QtCriticalMsg,
        "kernel:ERROR: couldn't register interface 'Client'. interface already exists");
    QVERIFY(!kernel->registerInterface("Client", second));
    QCOMPARE(kernel->getInterface("Client"), first);
    // The refused service is neither moved nor owned.
    QCOMPARE(second->thread(), QThread::currentThread());
    QVERIFY(!second->kernel());

    // Only the first one hears the bus.
    first->fire(EventType::RoomJoined);
    second->fire(EventType::RoomJoined);
    // One entry, not two: the event of the refused service reaches nobody, not even itself, and it
    // does not hear the first one's.
    QCOMPARE(g_log.take(), QStringList{eventEntry("first", EventType::RoomJoined)});

    kernel->start();
    // Waits until the service is initialised, so the kernel has really run and releasing it must
    // delete what it owns.
    QTRY_COMPARE(g_log.snapshot(), QStringList{"init:first"});
    releaseKernel();
    QVERIFY(m_unowned.at(0).isNull());
    QVERIFY(!m_unowned.at(1).isNull());
}

void tst_Kernel::keysAreCaseSensitive_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << QByteArray("Client") << true;
    QTest::newRow("lower") << QByteArray("client") << false;
    QTest::newRow("upper") << QByteArray("CLIENT") << false;
    QTest::newRow("trailing space") << QByteArray("Client ") << false;
    QTest::newRow("prefix") << QByteArray("Clien") << false;
}

void tst_Kernel::keysAreCaseSensitive()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    IKernel *kernel = getKernel();
    auto *service = new FakeService(QStringLiteral("client"));
    m_unowned << service;
    QVERIFY(kernel->registerInterface("Client", service));
    if (!found) {
        // Expected only for the rows that miss. A message announced here that does not appear
        // fails the test, so the "exact" row must not announce one.
        QTest::ignoreMessage(
            QtCriticalMsg,
            qPrintable(QStringLiteral("kernel:failed to find interface with the name '%1'")
                           .arg(QString::fromLatin1(key))));
    }
    QCOMPARE(kernel->getInterface(key.constData()) == service, found);
}

void tst_Kernel::unknownEventChangesNothing()
{
    IKernel *kernel = getKernel();
    auto *a = new FakeService(QStringLiteral("A"));
    auto *b = new FakeService(QStringLiteral("B"));
    m_unowned << a << b;
    QVERIFY(kernel->registerInterface("A", a));
    QVERIFY(kernel->registerInterface("B", b));
    // Sets joined in both fakes first; otherwise an unknown event that cleared it would go
    // unnoticed.
    a->fire(EventType::RoomJoined);
    g_log.take();

    const int unknown = QEvent::User + 777;
    a->fire(unknown);
    // Delivered to everyone, acted on by no one.
    QCOMPARE(g_log.take(), (QStringList{eventEntry("A", unknown), eventEntry("B", unknown)}));
    QVERIFY(a->joined && b->joined);

    // A null event is not delivered at all.
    emit a->fireEvent(nullptr);
    QVERIFY(g_log.take().isEmpty());
}

void tst_Kernel::throwingServiceDoesNotStopDelivery_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("json error") << 0 << QStringLiteral("json error");
    QTest::newRow("QString text") << 1 << QStringLiteral("getPeer: no such peer where id = 7");
    QTest::newRow("std exception") << 2 << QStringLiteral("bad thing");
    QTest::newRow("character string") << 3 << QStringLiteral("stream info not exists");
}

void tst_Kernel::throwingServiceDoesNotStopDelivery()
{
    QFETCH(int, kind);
    QFETCH(QString, warning);

    IKernel *kernel = getKernel();
    auto *thrower = new FakeService(QStringLiteral("T"));
    auto *after = new FakeService(QStringLiteral("after"));
    m_unowned << thrower << after;
    // Each kind throws a different type, and the kernel has to catch them all at the bus: a json
    // exception, a QString, a std::exception and a plain character pointer.
    thrower->onEventHook = [kind](FakeService *, QEvent *) {
        switch (kind) {
        case 0: {
            // The object is empty, so at() throws for the key "missing" and the break is not
            // reached.
            const json object = json::object();
            (void)object.at("missing");
            break;
        }
        case 1:
            throw QStringLiteral("getPeer: no such peer where id = 7");
        case 2:
            throw std::runtime_error("bad thing");
        default:
            throw "stream info not exists";
        }
    };
    QVERIFY(kernel->registerInterface("T", thrower));
    QVERIFY(kernel->registerInterface("after", after));

    // An unanchored pattern matches anywhere in the message, so only the thrown text is fixed and
    // not what the kernel writes around it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    thrower->fire(EventType::RoomJoined);
    QCOMPARE(g_log.take(), (QStringList{eventEntry("T", EventType::RoomJoined),
                                        eventEntry("after", EventType::RoomJoined)}));
    QVERIFY(after->joined);
}

void tst_Kernel::nestedBroadcast()
{
    IKernel *kernel = getKernel();
    auto *a = new FakeService(QStringLiteral("A"));
    auto *b = new FakeService(QStringLiteral("B"));
    auto *c = new FakeService(QStringLiteral("C"));
    m_unowned << a << b << c;
    // B answers "joined" with "left" from inside its handler.
    b->onEventHook = [](FakeService *self, QEvent *event) {
        // The type check ends the recursion: B receives its own RoomLeft while still inside this
        // handler and must not answer it again.
        if (event->type() == EventType::RoomJoined) {
            self->fire(EventType::RoomLeft);
        }
    };
    QVERIFY(kernel->registerInterface("A", a));
    QVERIFY(kernel->registerInterface("B", b));
    QVERIFY(kernel->registerInterface("C", c));

    c->fire(EventType::RoomJoined);
    const int joined = EventType::RoomJoined;
    const int left = EventType::RoomLeft;
    // The inner broadcast runs to its end in the middle of the outer one: "joined" reaches A and
    // B, then "left" reaches A, B and C, and only then does "joined" go on to C.
    QCOMPARE(g_log.take(),
             (QStringList{eventEntry("A", joined), eventEntry("B", joined), eventEntry("A", left),
                          eventEntry("B", left), eventEntry("C", left), eventEntry("C", joined)}));
    // C saw "joined" last, after A and B had seen "left".
    QVERIFY(!a->joined);
    QVERIFY(!b->joined);
    QVERIFY(c->joined);
}

void tst_Kernel::eventDuringInitReachesLaterServices()
{
    IKernel *kernel = getKernel();
    auto *a = new FakeService(QStringLiteral("A"));
    auto *b = new FakeService(QStringLiteral("B"));
    a->onInit = [](FakeService *self) { self->fire(EventType::LoggedIn); };
    QVERIFY(kernel->registerInterface("A", a));
    QVERIFY(kernel->registerInterface("B", b));
    kernel->start();
    QTRY_COMPARE(g_log.snapshot().size(), 4);
    const int loggedIn = EventType::LoggedIn;
    // B hears the event before its own init(), because services join the bus when they are
    // registered and not when they are initialised. A real service must be able to take an event
    // that early.
    QCOMPARE(g_log.take(), (QStringList{"init:A", eventEntry("A", loggedIn),
                                        eventEntry("B", loggedIn), "init:B"}));
}

void tst_Kernel::fakesUnderRealNames()
{
    IKernel *kernel = getKernel();
    auto *client = new FakeClient;
    auto *room = new FakeRoomService;
    m_unowned << client << room;
    QVERIFY(kernel->registerInterface<IFakeClient>(client));
    QVERIFY(kernel->registerInterface<IFakeRoomService>(room));

    QCOMPARE(kernel->getInterface("Client"), client);
    QCOMPARE(kernel->getInterface("RoomService"), room);
    IFakeClient *found = kernel->getInterface<IFakeClient>();
    QVERIFY(found);
    QCOMPARE(found->whoAmI(), QStringLiteral("fake client"));

    // The same key a second time is refused even through the typed form.
    auto *other = new FakeClient;
    m_unowned << other;
    QTest::ignoreMessage(
        QtCriticalMsg,
        "kernel:ERROR: couldn't register interface 'Client'. interface already exists");
    QVERIFY(!kernel->registerInterface<IFakeClient>(other));
    QCOMPARE(kernel->getInterface<IFakeClient>(), client);
}

void tst_Kernel::programEndingByExitStopsTheKernelFirst_data()
{
    QTest::addColumn<QString>("how");

    // A lost display ends a client with exit() on its GUI thread.
    QTest::newRow("exit() on the main thread") << QStringLiteral("exit");
    QTest::newRow("exit() on another thread") << QStringLiteral("exit-on-thread");
}

void tst_Kernel::programEndingByExitStopsTheKernelFirst()
{
    QFETCH(QString, how);

    // exit() destroys the static objects while the kernel's services log
    // and read their tables: a kernel thread still running reads freed
    // memory, which the address sanitizer reports and a plain build can
    // crash on.
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QProcess program;
    // Puts standard error into the same stream, so a sanitizer report is found among the lines
    // read below.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TALMIRE_KERNEL_EXIT_PROBE), {logs.path(), how});
    const bool ended = program.waitForFinished(kProgramMs);
    if (!ended) {
        // The second wait collects the killed process, so its exit status and remaining output are
        // complete when the message is built.
        program.kill();
        program.waitForFinished();
    }
    // What the service logs on its turns after logging has ended is left
    // out of the message.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(program.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("turn "))) {
            lines << line;
        }
    }
    // The first line tells how the program ended and the rest is its output, for example "status
    // 3:" followed by "RUNNING". Each check below prints it on failure.
    const QString told
        = (program.exitStatus() == QProcess::NormalExit ? QStringLiteral("status %1:\n")
                                                        : QStringLiteral("ended by signal %1:\n"))
              .arg(program.exitCode())
          + lines.join(QLatin1Char('\n'));
    QVERIFY2(ended, qPrintable(told));
    // Shows that the kernel was up before exit() was called; without it the later checks could
    // pass on a program that ended too early.
    QVERIFY2(lines.contains(QStringLiteral("RUNNING")), qPrintable(told));
    QVERIFY2(lines.contains(QStringLiteral("KERNEL THREAD ENDED")), qPrintable(told));
    QVERIFY2(!lines.contains(QStringLiteral("SECRET SHOWN")), qPrintable(told));
    // A report on the way out can be cut short before it fails the status.
    QVERIFY2(lines.filter(QStringLiteral("Sanitizer")).isEmpty(), qPrintable(told));
    // Status 3 has to arrive unchanged, as a crash or an abort during exit() would give another
    // result.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 3,
             qPrintable(told));
}

QTEST_GUILESS_MAIN(tst_Kernel)
#include "tst_kernel.moc"
