#include "devserverfixture.h"
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "platform/capture/windowthumbnailengine.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/sharemailbox.h"
#include "screenshare/thumbnailitem.h"
#include "screenshare/thumbnailview.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// An upper bound and not a delay: the QTRY macros and QSignalSpy::wait return as soon as the
// awaited thing happens, so a large value costs time only when a test fails.
constexpr int kWaitMs = 10000;
// Mailbox writes wait this long for the stand-in to take the record before.
constexpr int kMailboxWaitMs = 3000;

// What the stand-in helper logged, one line per argument list and command.
QStringList standInLog(const QString &path)
{
    // Until the helper has written something the file may not exist. That reads as an empty list,
    // so a caller can poll the log from the moment the share starts.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Matches only the start of a line, so "ARGS" counts a line whatever arguments follow, while
// "TARGET 1 4711" would also count a line for window 47110.
int countLines(const QStringList &lines, const QString &prefix)
{
    int count = 0;
    for (const QString &line : lines) {
        count += line.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

// Counts the turns of the GUI thread's event loop: it stands still while the
// thread waits inside a call.
class LoopProbe
{
public:
    // The timer belongs to the thread that makes the probe and fires only while that thread's
    // event loop runs. A call that blocks for 500 ms without running the loop adds no turn, where
    // a running loop could add up to about a hundred.
    LoopProbe()
    {
        // The lambda needs no context object: the sender is a member, so the connection ends
        // together with the probe that the lambda points to.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(5);
    }
    // A single reading says nothing. Callers keep one from before the wait and check that a later
    // one is larger.
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// Sees every target picker show and go, and runs a check each time.
class PickerWatch : public QObject
{
public:
    // Either callback may stay empty. Both run from the event filter, before the picker handles
    // the event itself, so they see the state of things at that very moment.
    std::function<void(ThumbnailView *)> shown;
    std::function<void(ThumbnailView *)> gone;

    // Installed on the application, the filter sees the events of all objects in the GUI thread.
    // That is how it catches a picker the controller creates later, to which the test has no
    // pointer yet.
    PickerWatch() { qApp->installEventFilter(this); }
    ~PickerWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast gives null for whatever is not a ThumbnailView, so the rest of the
        // application's events fall through both branches.
        auto *picker = qobject_cast<ThumbnailView *>(watched);
        if (picker && event->type() == QEvent::Show && shown) {
            shown(picker);
        } else if (picker && event->type() == QEvent::Hide && gone) {
            gone(picker);
        }
        // False lets the event go on to its receiver: the watch observes and never swallows a show
        // or hide.
        return false;
    }
};

// Runs the rest of a scope as another user (root only); root stays the saved
// user id, to come back to. The programs started meanwhile are that user's
// alone (Qt refuses to run with two user ids).
class OtherUser
{
public:
    // The arguments are the real, effective and saved user id. Without the 0 in the third place
    // the process could not return to root. The change holds for the whole process, not just the
    // calling thread, and leaves the group ids alone.
    explicit OtherUser(uid_t uid) { m_ok = ::setresuid(uid, uid, 0) == 0; }
    ~OtherUser()
    {
        // After a failed switch the ids were never changed, so there is nothing to put back.
        if (m_ok) {
            ::setresuid(0, 0, 0);
        }
    }
    // The constructor cannot report a failure, so callers check this before they rely on running
    // as the other user.
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the rows for
// the test named before the suffix, which then runs once per row. init and cleanup are called
// around each of those runs, initTestCase and cleanupTestCase once around them all.
class TestScreenCaptureController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void shareStates_data();
    void shareStates();
    void shareAction();
    void recordAndLiveFollowTheShare();
    void retranslate();
    void ids_data();
    void ids();
    void shareRunsTheHelperAndStopEndsIt();
    void retargetStartsNoSecondProcess();
    void barPickerIsLeftOutAndGoneBeforeTheShareMoves();
    void oneStopPerShare_data();
    void oneStopPerShare();
    void recordAndLiveWindow_data();
    void recordAndLiveWindow();
    void failedSharesEndAndTellTheUser_data();
    void failedSharesEndAndTellTheUser();
    void refusedStreamOfAnotherShareChangesNothing_data();
    void refusedStreamOfAnotherShareChangesNothing();
    void earlierHelperIsIgnored();
    void secondMeetingDeliversRequestsOnce();
    void helperThatReadsNothing_data();
    void helperThatReadsNothing();
    void noShareWhereTheScreenCannotBeGrabbed_data();
    void noShareWhereTheScreenCannotBeGrabbed();
    void mailboxOfAnotherUserDoesNotStopTheShare();

private:
    // A controller set up for a meeting, starting the stand-in helper.
    std::unique_ptr<ScreenCaptureController> makeController(const QString &room = QStringLiteral("c8"),
                                                            uint32_t uid = 42);
    // Reads the file anew on each call, so a QTRY macro that evaluates it again sees the lines the
    // helper has added since.
    QStringList log() const { return standInLog(m_logPath); }

    std::unique_ptr<FakeServices> m_fakes;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logPath;
};

void TestScreenCaptureController::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void TestScreenCaptureController::cleanupTestCase()
{
    m_fakes.reset();
}

void TestScreenCaptureController::init()
{
    // The fakes outlive the single case, and the tests compare exact call counts such as one
    // createStream, so counts from an earlier case must not carry over.
    m_fakes->resetFakes();
    // Replacing the pointer also deletes the directory of the case before, together with its log,
    // so the line counts start at zero.
    m_dir = std::make_unique<QTemporaryDir>();
    m_logPath = m_dir->filePath(QStringLiteral("helper.log"));
    qputenv("SHARE_STANDIN_LOG", m_logPath.toUtf8());
    // A value inherited from the calling shell would make the helper end early in cases that
    // expect it to run.
    qunsetenv("SHARE_STANDIN_EXIT");
}

void TestScreenCaptureController::cleanup()
{
    qunsetenv("SHARE_STANDIN_EXIT");
    qunsetenv("SHARE_STANDIN_NOREAD");
    // Runs after the test function has returned and its controller is gone. Objects handed to
    // deleteLater are destroyed here, because processEvents alone does not deliver these events,
    // and so none of them lives on into the next case. The null receiver stands for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns an idle controller: no helper runs until setShareTarget is called. A test may therefore
// still change what is set here, as some do with the helper program and the mailbox wait.
std::unique_ptr<ScreenCaptureController> TestScreenCaptureController::makeController(const QString &room,
                                                                                     uint32_t uid)
{
    auto controller = std::make_unique<ScreenCaptureController>();
    controller->setHelperProgram(QStringLiteral(TALMIRE_SHARE_STANDIN));
    controller->setMailboxWaitMs(kMailboxWaitMs);
    controller->setRoom(room, uid);
    // Window 500 is the one that recording and live stream are expected to use when no share is
    // running.
    controller->setWindows(500, 600);
    return controller;
}

void TestScreenCaptureController::shareStates_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("final");

    // Sharing can be entered only through starting. A 2 given to an idle object leaves state 0 and
    // emits nothing.
    QTest::newRow("idle straight to sharing is ignored") << QList<int>{2} << 0 << 0;
    QTest::newRow("idle, starting, sharing, idle") << QList<int>{1, 2, 0} << 3 << 0;
    // The first 1 and the first 2 are changes and their repeats are not, which gives two signals
    // and a final state of 2.
    QTest::newRow("an unchanged state is no change") << QList<int>{1, 1, 2, 2} << 2 << 2;
    // 1 and 0 are two changes. The object is then idle again, so the last 2 is ignored like in the
    // first row and the state stays 0.
    QTest::newRow("starting back to idle") << QList<int>{1, 0, 2} << 2 << 0;
}

void TestScreenCaptureController::shareStates()
{
    QFETCH(QList<int>, states);
    QFETCH(int, changes);
    QFETCH(int, final);

    ScreenCaptureSettings settings;
    // Counts signals and not calls, so ignored and repeated states show up as a difference between
    // the two.
    QSignalSpy changed(&settings, &ScreenCaptureSettings::shareStateChanged);
    for (int state : states) {
        settings.setShareState(state);
    }
    QCOMPARE(changed.count(), changes);
    QCOMPARE(settings.shareState(), final);
    // The share action cannot be pressed while a share is starting.
    QCOMPARE(settings.shareActionPointer()->isEnabled(), final != ScreenCaptureSettings::kShareStarting);
}

// Idle, the share action asks for a share; sharing, it stops it and the
// recording follows the video area again.
void TestScreenCaptureController::shareAction()
{
    ScreenCaptureController controller;
    controller.setHelperProgram(QStringLiteral(TALMIRE_SHARE_STANDIN));
    QList<quint64> windows;
    ScreenCaptureController::AppHooks hooks;
    hooks.switchCaptureWindow = [&windows](quint64 window) { windows << window; };
    controller.setAppHooks(hooks);
    controller.setRoom(QStringLiteral("c8"), 42);
    controller.setWindows(0x500, 0x600);
    // The helper takes part under an id of its own, the user's id plus 1000: 42 gives 1042. The
    // same number ends the stream id, while peerid stays the user's own 42.
    QCOMPARE(controller.shareStreamInfo().streamId, QStringLiteral("s-windows-screenshare-1042"));
    QCOMPARE(controller.shareStreamInfo().peerid, 42u);
    QCOMPARE(controller.shareStreamInfo().streamType, 2);
    QCOMPARE(controller.shareUid(), 1042u);

    QSignalSpy preShare(&controller, &ScreenCaptureController::preShare);
    QAction *share = controller.captureSettings()->shareActionPointer();
    // Pressed while idle, the action only emits preShare. Nothing is shared until a target is set,
    // which the test does below in place of the picker.
    share->trigger();
    QCOMPARE(preShare.count(), 1);

    // The target id travels as decimal text. For a window it is turned into a number and given to
    // the switchCaptureWindow hook, so a recording moves to window 4711.
    controller.setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"), ThreePoint);
    QCOMPARE(controller.shareStyle(), ThreePoint);
    QCOMPARE(windows, QList<quint64>{4711});
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareStarting);
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareSharing);

    // The same action now takes the other branch: no second preShare, the state back to idle, and
    // the hook called with 0x500, the first of the two windows set above.
    share->trigger();
    QCOMPARE(preShare.count(), 1);
    QCOMPARE(controller.captureSettings()->shareState(), ScreenCaptureSettings::kShareIdle);
    QCOMPARE(windows, (QList<quint64>{4711, 0x500}));
    controller.toggleShare(); // idle again: a new share is asked for
    QCOMPARE(preShare.count(), 2);
}

void TestScreenCaptureController::recordAndLiveFollowTheShare()
{
    ScreenCaptureController controller;
    controller.setHelperProgram(QStringLiteral(TALMIRE_SHARE_STANDIN));
    // All four hooks write into one list, so the final comparison also checks the order between
    // recording and live stream calls.
    QStringList calls;
    ScreenCaptureController::AppHooks hooks;
    hooks.startRecord = [&calls](quint64 w) {
        calls << QStringLiteral("record:%1").arg(w);
        return true;
    };
    hooks.stopRecord = [&calls] { calls << QStringLiteral("stopRecord"); };
    hooks.startLive = [&calls](quint64 w) {
        calls << QStringLiteral("live:%1").arg(w);
        return true;
    };
    hooks.stopLive = [&calls] { calls << QStringLiteral("stopLive"); };
    controller.setAppHooks(hooks);
    controller.setWindows(500, 600);
    ScreenCaptureSettings *settings = controller.captureSettings();

    // No share is running yet, so the first press starts on window 500 and the second one stops it
    // again.
    settings->recordActionPointer()->trigger();
    QCOMPARE(settings->recordState(), 1);
    settings->recordActionPointer()->trigger();
    QCOMPARE(settings->recordState(), 0);

    // While a window is shared the recording and the live stream follow it.
    controller.setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"), FullScreen);
    settings->pushActionPointer()->trigger();
    QCOMPARE(settings->pushState(), 1);
    settings->pushActionPointer()->trigger();
    // Recording started earlier on window 500. This second start has to look up the window afresh
    // and land on 4711.
    settings->recordActionPointer()->trigger();
    QCOMPARE(calls, (QStringList{"record:500", "stopRecord", "live:4711", "stopLive", "record:4711"}));
}

void TestScreenCaptureController::retranslate()
{
    ScreenCaptureSettings settings;
    settings.retranslate(ScreenCaptureSettings::kLanguageEnglish);
    // Goes through starting because a direct step from idle to sharing would be ignored, and the
    // labels would stay those of an idle share.
    settings.setShareState(ScreenCaptureSettings::kShareStarting);
    settings.setShareState(ScreenCaptureSettings::kShareSharing);
    settings.setRecordState(1);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("Stop Share"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("STOP"));

    // Changing the language relabels both actions for the states they are in, without a state
    // change: both still offer to stop.
    settings.retranslate(ScreenCaptureSettings::kLanguageChinese);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("停止共享"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("停止录制"));
    settings.retranslate(7); // not a language: nothing changes
    QCOMPARE(settings.language(), int(ScreenCaptureSettings::kLanguageChinese));

    // The language last accepted also serves later changes: the idle label comes in Chinese
    // although the invalid 7 was passed in between.
    settings.setShareState(ScreenCaptureSettings::kShareIdle);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("共享屏幕"));
}

// The share stream, the helper's id and the mailbox key, from the room and
// the own id; ids above 2^31 stay unsigned.
void TestScreenCaptureController::ids_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<uint>("helperUid");
    QTest::addColumn<QString>("key");

    // The key is built from the user's own id, 42, while the stream id carries the helper's, 1042.
    QTest::newRow("small id") << "c8" << 42u << "s-windows-screenshare-1042" << 1042u
                              << "TalmireSocksServer_c8_42";
    // 2147483648 + 1000 is 2147484648. Either number, passed through a signed 32-bit integer
    // anywhere on the way, would come out negative in the stream id, the key or the helper's
    // arguments.
    QTest::newRow("above 2^31") << "room-7" << 2147483648u << "s-windows-screenshare-2147484648"
                                << 2147484648u << "TalmireSocksServer_room-7_2147483648";
}

void TestScreenCaptureController::ids()
{
    QFETCH(QString, room);
    QFETCH(uint, uid);
    QFETCH(QString, streamId);
    QFETCH(uint, helperUid);
    QFETCH(QString, key);

    auto controller = makeController(room, uid);
    QCOMPARE(controller->shareStreamId(), streamId);
    QCOMPARE(controller->shareStreamInfo().peerid, uid);
    QCOMPARE(controller->shareStreamInfo().streamType, int(TmStreamInfo::kScreenShareStream));
    QCOMPARE(controller->shareUid(), helperUid);
    QCOMPARE(controller->getSocksServer(), key);

    controller->setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"),
                               Traditional);
    // The line comes from another process some time after the start. Waiting for it also
    // guarantees that the log is not empty when first() is called on it.
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log(), QStringLiteral("ARGS")), 1, kWaitMs);
    // The two strings are put in by one arg call, so percent signs in a room name could not be
    // taken for a placeholder. The number then fills %3, the lowest one left.
    QCOMPARE(log().first(), QStringLiteral("ARGS -s %1 -r %2 -u %3 -d 4711 -t 1")
                                .arg(key, room)
                                .arg(helperUid));
}

// The share state follows the helper (0, 1, 2), the stream is announced to the
// media service, and the stop reaches the helper, which ends by itself.
void TestScreenCaptureController::shareRunsTheHelperAndStopEndsIt()
{
    auto controller = makeController();
    ScreenCaptureSettings *settings = controller->settings();
    QList<int> states;
    // The slot runs inside the signal, so each value is read at its own change. Reading the state
    // after the call would show only the last one and miss the passage through starting.
    connect(settings, &ScreenCaptureSettings::shareStateChanged, controller.get(),
            [&] { states << settings->shareState(); });
    QSignalSpy create(controller.get(), &ScreenCaptureController::sigCreateStream);
    QSignalSpy close(controller.get(), &ScreenCaptureController::sigCloseStream);

    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               FullScreen);
    // Compared without waiting: setShareTarget passes through starting and reaches sharing before
    // it returns.
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QCOMPARE(controller->shareStyle(), FullScreen);
    QCOMPARE(create.count(), 1);
    QTRY_COMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 1);
    // The controller may delete the process object once the helper has ended. The QPointer then
    // turns null, which the wait below accepts as ended.
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);

    // 3000000000 does not fit a signed 32-bit integer, so the line the helper logs also shows that
    // window ids stay unsigned on their way through the mailbox.
    controller->sendExcludedWindows({QStringLiteral("3000000000"), QStringLiteral("77")});
    settings->shareActionPointer()->trigger();
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QCOMPARE(states, (QList<int>{1, 2, 0}));
    QCOMPARE(close.count(), 1);
    // The id depends only on room and user id, so it can still be asked for after the share has
    // ended.
    QCOMPARE(close.first().first().value<TmStreamInfo>().streamId, controller->shareStreamId());
    QTRY_COMPARE(m_fakes->media()->count(QStringLiteral("closeStream")), 1);
    // The helper was not killed: it took the Stop and ended by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, kWaitMs);
    // Drops the ARGS line of the start. What remains has to be exactly the two commands in the
    // order sent, so the Stop did not overwrite the exclusion list.
    QCOMPARE(log().mid(1), (QStringList{"EXCLUDED 3000000000,77", "STOP"}));
}

void TestScreenCaptureController::retargetStartsNoSecondProcess()
{
    auto controller = makeController();
    ScreenCaptureSettings *settings = controller->settings();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QProcess *first = controller->helperProcess();
    QVERIFY(first);
    // The spies are made after the share has started, so their counts cover the change of target
    // alone.
    QSignalSpy update(controller.get(), &ScreenCaptureController::sigUpdateStream);
    QSignalSpy create(controller.get(), &ScreenCaptureController::sigCreateStream);
    QSignalSpy announced(settings, &ScreenCaptureSettings::shareStateChanged);

    // 4294967301 is 2^32 + 5. If it were cut to 32 bits on the way, the helper would log window 5
    // instead.
    controller->setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4294967301"),
                               ThreePoint);
    QCOMPARE(controller->helperProcess(), first);
    // Announced once the helper has taken it, and again with the state
    // unchanged, so the excluded windows and the status go out once more.
    QTRY_COMPARE_WITH_TIMEOUT(update.count(), 1, kWaitMs);
    QVERIFY(log().contains(QStringLiteral("TARGET 1 4294967301")));
    // The share keeps its stream when the target changes: it is updated and not created a second
    // time.
    QCOMPARE(create.count(), 0);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QCOMPARE(controller->shareStyle(), ThreePoint);
    QCOMPARE(controller->targetId(), QStringLiteral("4294967301"));
    QCOMPARE(countLines(log(), QStringLiteral("TARGET")), 1);
    // One ARGS line in the log means one program start, so the second target reached the running
    // helper as a command.
    QCOMPARE(countLines(log(), QStringLiteral("ARGS")), 1);
    controller->toggleShare();
}

// The share bar's picker shows every window's title and picture: it shows
// only once the helper has taken the exclusion list that leaves it out, and
// the share moves to the chosen window only once it has left the screen.
void TestScreenCaptureController::barPickerIsLeftOutAndGoneBeforeTheShareMoves()
{
    auto controller = makeController();
    m_fakes->context()->setScreenCaptureController(controller.get());
    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    constexpr ZadeWindowHandle kWindow = 0x1000007;
    engine.addTestWindow(kWindow, QStringLiteral("Editor"));
    // Declared after the controller, the guard runs before the controller is destroyed, also when
    // a failed check returns early. The context that outlives this test is thus not left with a
    // dangling pointer, and the test window does not show up in later cases.
    const auto restore = qScopeGuard([this, &engine] {
        m_fakes->context()->setScreenCaptureController(nullptr);
        engine.clearTestWindows();
    });
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareSharing));
    // This stands for the list the meeting window sends. The picker has to be added to it and must
    // not replace it, so the expected line begins with 77.
    controller->sendExcludedWindows({QStringLiteral("77")});
    QSignalSpy update(controller.get(), &ScreenCaptureController::sigUpdateStream);

    LogCapture messages;
    QString pickerId;
    QStringList helperHadAtShow;
    // Starts as true so that a picker that is never seen hiding fails the test instead of passing
    // unnoticed.
    bool movedAtHide = true;
    PickerWatch watch;
    watch.shown = [&](ThumbnailView *picker) {
        pickerId = QString::number(quint64(picker->winId()));
        // Takes the helper's log at the moment of showing. A list that was merely sent but not yet
        // read by the helper would be absent here.
        helperHadAtShow = log();
    };
    watch.gone = [&](ThumbnailView *) {
        // The controller writes this message when it moves the share, so finding it already logged
        // at the hide means the order was wrong.
        movedAtHide = messages.contains(QStringLiteral("the share moves to"));
    };
    // The user's part, played inside the picker's loop.
    bool started = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        ThumbnailView *picker = controller->picker();
        // The timer keeps firing every 10 ms. It waits here until the picker is visible, and once
        // the clicks are made it does nothing more.
        if (started || !picker || !picker->isVisible()) {
            return;
        }
        // Set before the clicks, since handling them may run events and bring the timer back in
        // here.
        started = true;
        // The first click selects the thumbnail of the test window, the second confirms the
        // choice.
        QTest::mouseClick(picker->items().value(engine.thumbnailIdOf(kWindow)), Qt::LeftButton);
        QTest::mouseClick(picker->startButton(), Qt::LeftButton);
    });
    user.start(10);
    controller->requestRetargetPicker(Qt::FramelessWindowHint);
    // Shows that the clicks really took place. The picker has to be gone next, and the update
    // comes only once the helper has taken the new target.
    QTRY_VERIFY_WITH_TIMEOUT(started, kWaitMs);
    QTRY_VERIFY(!controller->picker());
    QTRY_COMPARE_WITH_TIMEOUT(update.count(), 1, kWaitMs);

    QVERIFY(!pickerId.isEmpty());
    // The helper writes window ids in decimal, like winId is written above, so the expected line
    // is 77, a comma and the picker's id.
    QVERIFY2(helperHadAtShow.contains(QStringLiteral("EXCLUDED 77,") + pickerId),
             qPrintable(helperHadAtShow.join(QLatin1String(" | "))));
    QVERIFY2(!movedAtHide, "the share moved while the picker was on the screen");
    QCOMPARE(controller->targetId(), QString::number(kWindow));
    QCOMPARE(countLines(log(), QStringLiteral("TARGET 1 ") + QString::number(kWindow)), 1);
    controller->toggleShare();
}

void TestScreenCaptureController::oneStopPerShare_data()
{
    QTest::addColumn<bool>("helperEndsFirst");
    QTest::addColumn<int>("stops");

    // The first request ends the share and writes one Stop. The second finds no share running and
    // must add none.
    QTest::newRow("stop pressed twice") << false << 1;
    // A helper that is already dead is sent nothing, so even two requests leave no STOP line.
    QTest::newRow("helper ended by itself, then stop") << true << 0;
}

void TestScreenCaptureController::oneStopPerShare()
{
    QFETCH(bool, helperEndsFirst);
    QFETCH(int, stops);

    auto controller = makeController();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    QSignalSpy close(controller.get(), &ScreenCaptureController::sigCloseStream);
    if (helperEndsFirst) {
        helper->kill();
        // The death of the process is noticed only through the event loop. The controller then
        // goes idle by itself and lets go of its process object.
        QTRY_COMPARE(controller->settings()->shareState(), int(ScreenCaptureSettings::kShareIdle));
        QCOMPARE(controller->helperProcess(), nullptr);
    }
    // Both calls carry the sharing state, as from a button that has not caught up. The controller
    // has to judge by the share it really has.
    controller->onUiShareRequested(ScreenCaptureSettings::kShareSharing);
    controller->onUiShareRequested(ScreenCaptureSettings::kShareSharing);
    // The helper has to be gone before its lines are counted, or a second STOP could still arrive
    // after the check.
    QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, kWaitMs);
    QCOMPARE(countLines(log(), QStringLiteral("STOP")), stops);
    // The stream is closed once, however the share ended.
    QCOMPARE(close.count(), 1);
}

// Which window the recording program and the live stream are pointed at.
void TestScreenCaptureController::recordAndLiveWindow_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<quint64>("window");

    QTest::newRow("no share: the video area") << false << 0 << QString() << false << quint64(500);
    QTest::newRow("a window") << true << 1 << "4711" << false << quint64(4711);
    // 2^32 + 5 again: the hooks take 64-bit ids, and a cut one would point the recording at window
    // 5.
    QTest::newRow("a window above 2^32") << true << 1 << "4294967301" << false
                                         << quint64(4294967301ULL);
    // A screen is named by text such as VGA-1, which is no window number, so both hooks get 0,
    // which stands for the desktop.
    QTest::newRow("a screen: the desktop") << true << 0 << "VGA-1" << false << quint64(0);
    // The old target must not linger after the stop: both fall back to the video area, window 500.
    QTest::newRow("after the stop") << true << 1 << "4711" << true << quint64(500);
}

void TestScreenCaptureController::recordAndLiveWindow()
{
    QFETCH(bool, share);
    QFETCH(int, type);
    QFETCH(QString, target);
    QFETCH(bool, stopFirst);
    QFETCH(quint64, window);

    auto controller = makeController();
    QList<quint64> records;
    QList<quint64> lives;
    ScreenCaptureController::AppHooks hooks;
    hooks.startRecord = [&records](quint64 w) {
        records << w;
        return true;
    };
    hooks.startLive = [&lives](quint64 w) {
        lives << w;
        return true;
    };
    controller->setAppHooks(hooks);
    if (share) {
        controller->setShareTarget(type, target, Traditional);
    }
    if (stopFirst) {
        controller->toggleShare();
    }
    // Recording and live stream are started only after the share, so this checks the window picked
    // at their start and not a later switch.
    controller->settings()->recordActionPointer()->trigger();
    controller->settings()->pushActionPointer()->trigger();
    QCOMPARE(records, QList<quint64>{window});
    QCOMPARE(lives, QList<quint64>{window});
    QCOMPARE(controller->settings()->recordState(), 1);
    QCOMPARE(controller->settings()->pushState(), 1);
    // Ends the share in the rows where one still runs. In the others the controller is idle, and
    // the call merely asks for a new share through preShare.
    controller->toggleShare();
}

// A share that cannot go on ends: state 0, the helper stopped, the stream
// closed, the computer's sound off, and the user is told.
void TestScreenCaptureController::failedSharesEndAndTellTheUser_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("stops");
    QTest::addColumn<QString>("notice");

    // The answer about the stream comes after the helper has started, so the state has already
    // reached 2. The running helper then gets one Stop.
    QTest::newRow("the server refuses the stream")
        << "refused" << QList<int>{1, 2, 0} << 1 << "Can't share screen currently";
    // The program cannot be started, so the state falls from 1 straight back to 0 and there is no
    // helper to log a Stop.
    QTest::newRow("no helper program")
        << "missing" << QList<int>{1, 0} << 0 << "Screen sharing could not be started";
    // The start itself succeeds, which brings the state to 2. The early end is noticed afterwards,
    // when nobody is left to read a Stop.
    QTest::newRow("the helper ends at once")
        << "exits" << QList<int>{1, 2, 0} << 0 << "Screen sharing ended unexpectedly";
}

void TestScreenCaptureController::failedSharesEndAndTellTheUser()
{
    QFETCH(QString, failure);
    QFETCH(QList<int>, states);
    QFETCH(int, stops);
    QFETCH(QString, notice);

    auto controller = makeController();
    if (failure == QLatin1String("missing")) {
        controller->setHelperProgram(m_dir->filePath(QStringLiteral("no-such-helper")));
    } else if (failure == QLatin1String("exits")) {
        // Set before setShareTarget because the helper reads it from its environment when it runs.
        qputenv("SHARE_STANDIN_EXIT", "3");
    }
    ScreenCaptureSettings *settings = controller->settings();
    QList<int> seen;
    connect(settings, &ScreenCaptureSettings::shareStateChanged, controller.get(),
            [&] { seen << settings->shareState(); });
    QSignalSpy notices(controller.get(), &ScreenCaptureController::sigShareNotice);
    QSignalSpy close(controller.get(), &ScreenCaptureController::sigCloseStream);

    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    if (failure == QLatin1String("refused")) {
        // Waits until the service has received the request, so that the refusal answers a stream
        // that was really asked for.
        QTRY_COMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 1);
        const TmStreamInfo stream = controller->shareStreamInfo();
        // The signal is emitted from the fake service's side. The lambda holds its own copy of the
        // stream, so it does not depend on this block's variable when it runs.
        m_fakes->media()->emitOnKernel(
            [stream](FakeMediaService *s) { emit s->sigCreateStreamRet(1004, stream); });
    }
    // Compares the whole sequence, so it keeps waiting through the passing states until the final
    // 0 has been recorded.
    QTRY_COMPARE_WITH_TIMEOUT(seen, states, kWaitMs);
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QCOMPARE(controller->helperProcess(), nullptr);
    // One failure gives one notice, even where the helper also ends as a consequence of it.
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().first().toString(), notice);
    QCOMPARE(close.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log(), QStringLiteral("STOP")), stops, kWaitMs);

    // The next share starts afresh.
    qunsetenv("SHARE_STANDIN_EXIT");
    // Room, windows and hooks stay as they were. Only the two causes of failure are taken back, so
    // a state left behind by the failed share would show here.
    controller->setHelperProgram(QStringLiteral(TALMIRE_SHARE_STANDIN));
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareSharing));
    controller->toggleShare();
}

void TestScreenCaptureController::refusedStreamOfAnotherShareChangesNothing_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("streamId");

    // The right stream with code 0 is a success and must not be treated as a refusal.
    QTest::newRow("code 0") << 0u << "s-windows-screenshare-1042";
    // A real refusal, but for stream 1043, while this share's stream ends in 1042: both code and
    // id have to match before a share is ended.
    QTest::newRow("another stream") << 1004u << "s-windows-screenshare-1043";
}

void TestScreenCaptureController::refusedStreamOfAnotherShareChangesNothing()
{
    QFETCH(uint, code);
    QFETCH(QString, streamId);

    auto controller = makeController();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QSignalSpy notices(controller.get(), &ScreenCaptureController::sigShareNotice);
    TmStreamInfo stream = controller->shareStreamInfo();
    stream.streamId = streamId;
    m_fakes->media()->emitOnKernel(
        [stream, code](FakeMediaService *s) { emit s->sigCreateStreamRet(code, stream); });
    // The checks below expect that nothing happened. Without letting the signal arrive first they
    // would pass before the controller had seen it.
    m_fakes->flush();
    QCOMPARE(controller->settings()->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QVERIFY(controller->helperProcess());
    QCOMPARE(notices.count(), 0);
    controller->toggleShare();
}

// A helper told to stop that ends only after the next share started does not
// end the new share.
void TestScreenCaptureController::earlierHelperIsIgnored()
{
    auto controller = makeController();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QPointer<QProcess> first = controller->helperProcess();
    // Once it has taken a command, the first helper reads the mailbox it was started with.
    controller->sendExcludedWindows({QStringLiteral("77")});
    // A logged command proves that the first helper has its mailbox open. Otherwise it might open
    // the one of the second share, which has the same room and id and therefore the same key.
    QTRY_COMPARE_WITH_TIMEOUT(countLines(log(), QStringLiteral("EXCLUDED")), 1, kWaitMs);
    // Stopped, then started again before the first helper has read its Stop.
    controller->toggleShare();
    // Follows the stop with no event loop in between, so the end of the first process is reported
    // only when the second share is already running.
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QProcess *second = controller->helperProcess();
    QVERIFY(second);
    QVERIFY(second != first.data());
    QTRY_VERIFY_WITH_TIMEOUT(!first || first->state() == QProcess::NotRunning, kWaitMs);
    // Gives the first helper's end a chance to be handled before the checks. If it were taken for
    // the current helper's, the state would drop to idle here.
    QCoreApplication::processEvents();
    QCOMPARE(controller->settings()->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QCOMPARE(controller->helperProcess(), second);
    controller->toggleShare();
}

void TestScreenCaptureController::secondMeetingDeliversRequestsOnce()
{
    auto controller = makeController(QStringLiteral("c8"), 42);
    // A second room on the same controller, as when the user joins another meeting. If this
    // connected the actions again, one press below would count twice.
    controller->setRoom(QStringLiteral("c9"), 42);
    controller->setWindows(700, 800);
    int records = 0;
    int preShares = 0;
    ScreenCaptureController::AppHooks hooks;
    hooks.startRecord = [&records](quint64) {
        ++records;
        return true;
    };
    controller->setAppHooks(hooks);
    connect(controller.get(), &ScreenCaptureController::preShare, controller.get(),
            [&preShares] { ++preShares; });
    controller->settings()->recordActionPointer()->trigger();
    controller->settings()->shareActionPointer()->trigger();
    QCOMPARE(records, 1);
    QCOMPARE(preShares, 1);
    // The key follows the latest room, so the next helper is started on the mailbox of c9 and not
    // of c8.
    QCOMPARE(controller->getSocksServer(), QStringLiteral("TalmireSocksServer_c9_42"));

    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QTRY_COMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 1);
    controller->toggleShare();
}

// A helper that hangs and reads no command: the window goes on running while
// the commands wait, a new target it did not take is not announced and the
// user is told so, and Stop still ends it (it is terminated).
void TestScreenCaptureController::helperThatReadsNothing_data()
{
    QTest::addColumn<bool>("retargetFirst");

    QTest::newRow("retarget, then stop") << true;
    QTest::newRow("stop alone") << false;
}

void TestScreenCaptureController::helperThatReadsNothing()
{
    QFETCH(bool, retargetFirst);

    // The helper has to find this in its environment when it starts, so it comes before the share.
    qputenv("SHARE_STANDIN_NOREAD", "1");
    auto controller = makeController();
    // No record is ever taken here, so each write waits its full time. 500 ms in place of 3000
    // keeps the test short.
    controller->setMailboxWaitMs(500);
    ScreenCaptureSettings *settings = controller->settings();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    LoopProbe probe;

    if (retargetFirst) {
        // The meeting window's excluded windows fill the slot; nobody takes them.
        controller->sendExcludedWindows({QStringLiteral("77")});
        QSignalSpy update(controller.get(), &ScreenCaptureController::sigUpdateStream);
        QSignalSpy announced(settings, &ScreenCaptureSettings::shareStateChanged);
        QSignalSpy notices(controller.get(), &ScreenCaptureController::sigShareNotice);
        controller->setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"),
                                   ThreePoint);
        // Read right after the call returns, so the turns counted next fall into the time in which
        // the command is still waiting for the slot.
        const int turnsAtReturn = probe.turns();
        // Runs the event loop until the controller gives up on the new target and says so. On a
        // timeout it returns false and the test fails.
        QVERIFY(notices.wait(kWaitMs));
        QVERIFY2(probe.turns() > turnsAtReturn, "the window stood still while the mailbox waited");
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.first().first().toString().contains(QLatin1String("still shared")));
        // Not announced: the old target is still what the others see, and the
        // meeting window is not asked to send its windows once more.
        QCOMPARE(update.count(), 0);
        QCOMPARE(announced.count(), 0);
        // Type, id and style all keep their old values: they are taken over only once the helper
        // has accepted the target.
        QCOMPARE(controller->targetType(), int(ScreenCaptureController::kTargetScreen));
        QCOMPARE(controller->targetId(), QStringLiteral("VGA-1"));
        QCOMPARE(controller->shareStyle(), Traditional);
    }

    LogCapture messages;
    const int turnsBeforeStop = probe.turns();
    controller->toggleShare();
    // The share counts as ended at once for the user, while the hanging helper is dealt with
    // afterwards.
    QCOMPARE(settings->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, kWaitMs);
    // The process could have ended for other reasons. The log message shows that the controller
    // ended it after the Stop was not taken.
    QVERIFY(messages.contains(QStringLiteral("it is terminated")));
    if (!retargetFirst) {
        QVERIFY2(probe.turns() > turnsBeforeStop, "the window stood still while Stop waited");
    }
    // The helper never read its mailbox, so it cannot have logged a Stop, and its end is due to
    // the termination alone.
    QCOMPARE(countLines(log(), QStringLiteral("STOP")), 0);
}

// The offscreen platform of the tests shares its test picture; a display
// that cannot be grabbed starts no share, and the user hears why.
void TestScreenCaptureController::noShareWhereTheScreenCannotBeGrabbed_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("shares");

    QTest::newRow("offscreen: the test picture") << "offscreen" << true;
    QTest::newRow("wayland") << "wayland" << false;
    QTest::newRow("minimal") << "minimal" << false;
    QTest::newRow("eglfs") << "eglfs" << false;
}

void TestScreenCaptureController::noShareWhereTheScreenCannotBeGrabbed()
{
    QFETCH(QString, platform);
    QFETCH(bool, shares);

    auto controller = makeController();
    // Overrides the platform name the controller decides by, so the other platforms can be tried
    // without running on them.
    controller->setCapturePlatform(platform);
    QSignalSpy notices(controller.get(), &ScreenCaptureController::sigShareNotice);
    QSignalSpy preShare(controller.get(), &ScreenCaptureController::preShare);
    QSignalSpy create(controller.get(), &ScreenCaptureController::sigCreateStream);

    // The share action, then the picker's choice.
    controller->settings()->shareActionPointer()->trigger();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QCOMPARE(preShare.count(), shares ? 1 : 0);
    QCOMPARE(create.count(), shares ? 1 : 0);
    QCOMPARE(controller->helperProcess() != nullptr, shares);
    if (shares) {
        QCOMPARE(notices.count(), 0);
        QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareSharing));
        controller->toggleShare();
        return;
    }
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareIdle));
    // One notice from the share action and one from setShareTarget: the second call checks the
    // platform for itself and does not rely on the first.
    QCOMPARE(notices.count(), 2);
    const QString notice = notices.first().first().toString();
    // The notice has to name the platform in brackets, for example "(wayland)", and mention X11.
    QVERIFY2(notice.contains(QStringLiteral("(%1)").arg(platform)) && notice.contains("X11"),
             qPrintable(notice));
    QCOMPARE(countLines(log(), QStringLiteral("ARGS")), 0);
}

// Another account made objects under the names a key maps to (the key is
// known to everybody in the meeting): this user's share starts all the same.
void TestScreenCaptureController::mailboxOfAnotherUserDoesNotStopTheShare()
{
    // Without root the user id cannot be switched and files cannot be made for a different owner,
    // so the case is skipped instead of failed.
    if (::geteuid() != 0) {
        QSKIP("only root can make an object that belongs to another user");
    }
    constexpr uid_t kSharer = 65534;
    const QString key = ShareMailbox::makeKey(QStringLiteral("c8"), 42);
    QList<QByteArray> segments;
    QList<QByteArray> semaphores;
    {
        // The names as the sharer's programs would derive them from the key.
        OtherUser sharer(kSharer);
        QVERIFY(sharer.ok());
        segments << ShareMailbox::segmentName(key);
        semaphores << ShareMailbox::semaphoreName(key, ShareMailbox::kFreeSuffix)
                   << ShareMailbox::semaphoreName(key, ShareMailbox::kFullSuffix);
    }
    // Made by root, owner-only: the sharer can neither open nor remove them.
    for (const QByteArray &name : qAsConst(segments)) {
        // Closing the descriptor does not remove the object: the name stays taken until
        // shm_unlink. The same holds for the semaphores below and sem_unlink.
        const int fd = shm_open(name.constData(), O_CREAT | O_RDWR, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    for (const QByteArray &name : qAsConst(semaphores)) {
        sem_t *sem = sem_open(name.constData(), O_CREAT, 0600, 0);
        QVERIFY(sem != SEM_FAILED);
        sem_close(sem);
    }
    // Declared before the second switch of user, so it runs after that one is undone. The
    // unlinking happens as root, the only one allowed to remove these objects.
    const auto removeThem = qScopeGuard([&] {
        for (const QByteArray &name : qAsConst(segments)) {
            shm_unlink(name.constData());
        }
        for (const QByteArray &name : qAsConst(semaphores)) {
            sem_unlink(name.constData());
        }
    });
    // From here to the end of the test the controller and the helper it starts run as the sharer,
    // for whom the objects made above are out of reach.
    OtherUser sharer(kSharer);
    QVERIFY(sharer.ok());
    auto controller = makeController(QStringLiteral("c8"), 42);
    QSignalSpy notices(controller.get(), &ScreenCaptureController::sigShareNotice);
    controller->setShareTarget(ScreenCaptureController::kTargetScreen, QStringLiteral("VGA-1"),
                               Traditional);
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareSharing));
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    // The helper reads the share's own mailbox: it takes the Stop and ends by
    // itself (it cannot write the test's log, which is root's).
    bool endedByItself = false;
    // Connected before the stop, so the end cannot be missed. It is needed because the log, the
    // usual evidence of a Stop, cannot be written here.
    connect(helper, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [&endedByItself](int code, QProcess::ExitStatus status) {
                // On Unix a process ended by a signal is reported as CrashExit. A normal exit with
                // code 0 therefore rules out that the helper was terminated because it never saw
                // the Stop.
                endedByItself = status == QProcess::NormalExit && code == 0;
            });
    controller->toggleShare();
    QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, kWaitMs);
    QVERIFY(endedByItself);
    QCOMPARE(notices.count(), 0);
}

// Creates the application object and runs the tests. The include below it is needed because the
// class with Q_OBJECT is declared in a source file, so its generated code has to be compiled in
// here.
QTEST_MAIN(TestScreenCaptureController)
#include "tst_screencapturecontroller.moc"
