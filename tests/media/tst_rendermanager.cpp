/*
 * Checks how video views and their shared VideoRenderManager count subscriptions, pass on stream
 * status and draw overlays, against a fake room and a fake signalling service. initTestCase wires
 * the settings, the observer registry and the engine bridge into RenderContext before a view
 * exists, and cleanupTestCase takes them out again before they are destroyed. A test drives a
 * view, then reads the outcome from the messages the fake received, the engine's call log, the
 * manager's counts or the widgets themselves. The fake room is reset before a test, and a view
 * left registered after one makes it fail.
 */
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "media/previewwidget.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/renderinnerwidget.h"
#include "media/videoobserverregistry.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "media/videosoftwarerenderwidget.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "screenshot.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The number in a share's id is the peer id plus 1000: peer 7 gives s-windows-video-7 for the
// camera but s-windows-screenshare-1007 for a share.
TmStreamInfo stream(uint32_t peer, int type = TmStreamInfo::kVideoStream)
{
    TmStreamInfo info;
    info.peerid = peer;
    info.streamType = type;
    info.streamId = type == TmStreamInfo::kScreenShareStream
                        ? QStringLiteral("s-windows-screenshare-%1").arg(peer + 1000)
                        : QStringLiteral("s-windows-video-%1").arg(peer);
    return info;
}

// Must stay word for word in step with the format in sentTexts(), with the command fixed to
// subscribe and the scope to 1. Status 1 asks for the big stream and 0 gives it back.
QString subscribeText(uint32_t to, int status, uint32_t peer, const QString &streamId)
{
    return QStringLiteral("subscribe to %1 scope 1 status %2 peer %3 stream %4")
        .arg(to)
        .arg(status)
        .arg(peer)
        .arg(streamId);
}

// Keeps the order of the actions, so a comparison checks the order of the entries as well as their
// wording.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared, apart from the reserved ones: initTestCase
// and cleanupTestCase frame the whole run, init and cleanup frame a single test or a single data
// row. A slot ending in _data fills the table for its namesake.
class tst_RenderManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bigViewSubscribesOnceAndUnsubscribes();
    void tileAndProjectorOfOneStream();
    void newRecordOfTheSameStreamKeepsItsLayer();
    void destroyedViewGivesBackOnlyItsOwn();
    void screenShareUsesTheHelperUid();
    void ownStreamCountsButSendsNothing();
    void statusReachesOnlyTheOwner_data();
    void statusReachesOnlyTheOwner();
    void frameUidAndObserverState();
    void countdown_data();
    void countdown();
    void menuEntries_data();
    void menuEntries();
    void lockMarksFollowTheLocks();
    void peerRenameReachesOnlyItsViews();
    void nameCutting_data();
    void nameCutting();
    void softwareOverlayStates();
    void lastViewReleasesTheRegistry();

private:
    // What the signalling fake received, once every queued send has run.
    QStringList sentTexts();
    // Tests take the size of this list first and look only at entries after it, so calls already
    // in the log do not count.
    QStringList streamTypeCalls();

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void tst_RenderManager::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = QSharedPointer<TmSettingsModel>::create();
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    RenderContext::setAgoraSDKSignal(m_bridge.get());
}

// RenderContext is cleared before the bridge is destroyed, because it was given plain pointers
// that do not keep the bridge or the registry alive.
void tst_RenderManager::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    m_bridge.reset();
    m_fakes.reset();
    VirtualDevices::reset();
}

// Makes the local user peer 99, a number the tests use as a stream only when they mean the user's
// own.
void tst_RenderManager::init()
{
    m_fakes->room()->resetFake();
    m_fakes->room()->setCurrentId(99);
    m_fakes->room()->setPeer(99, QStringLiteral("me"));
    // Called for its side effect: it waits for sends still queued on the kernel thread, so one
    // left by the previous test cannot turn up in this test's list.
    sentTexts();
    m_fakes->sigling()->clearCalls();
    LocalRtcEngine::fromEngine(m_bridge->rtcEngine())->callLog();
}

// Runs when a test's local widgets are already gone, so a count other than 0 points to a view on
// the heap that was not deleted or did not sign off. The empty function drops the fixed clock of
// countdown(), which would otherwise reach later tests.
void tst_RenderManager::cleanup()
{
    RenderContext::setClock({});
    QCOMPARE(VideoRenderManager::instance()->renders().size(), 0);
}

// Hands out the messages received since the last call and empties the list, so two calls check two
// separate steps. The fake has to live on another thread than the caller, because a blocking
// queued call to one's own thread deadlocks.
QStringList tst_RenderManager::sentTexts()
{
    // A blocking no-op on the kernel thread: every send queued before it ran.
    QMetaObject::invokeMethod(m_fakes->sigling(), [] {}, Qt::BlockingQueuedConnection);
    QStringList texts;
    for (const FakeSiglingService::Sent &sent : m_fakes->sigling()->sent()) {
        // A send from the wrong thread adds an extra line, so the comparison fails and its output
        // shows the reason.
        if (!sent.onOwnThread) {
            texts << QStringLiteral("sent off the kernel thread");
        }
        texts << QStringLiteral("%1 to %2 scope %3 status %4 peer %5 stream %6")
                     .arg(sent.cmd)
                     .arg(sent.to)
                     .arg(sent.scope)
                     .arg(sent.body.value("status", -1))
                     .arg(sent.body.value("peerId", 0u))
                     .arg(QString::fromStdString(sent.body.value("streamId", std::string())));
    }
    m_fakes->sigling()->clearCalls();
    return texts;
}

QStringList tst_RenderManager::streamTypeCalls()
{
    QStringList texts;
    for (const RtcCall &call : LocalRtcEngine::fromEngine(m_bridge->rtcEngine())->callLog().calls()) {
        const QString text = call.toString();
        if (text.startsWith(QLatin1String("setRemoteVideoStreamType"))) {
            texts << text;
        }
    }
    return texts;
}

void tst_RenderManager::bigViewSubscribesOnceAndUnsubscribes()
{
    const int before = streamTypeCalls().size();
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(stream(7));
    // The second call with the same layer must change nothing: the count stays at 1 and no second
    // message goes out.
    view->setVideoStreamLayer(1);
    view->setVideoStreamLayer(1);
    QCOMPARE(sentTexts(), QStringList{subscribeText(7, 1, 7, "s-windows-video-7")});
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-7"), 1u);

    view->setVideoStreamLayer(0);
    QCOMPARE(sentTexts(), QStringList{subscribeText(7, 0, 7, "s-windows-video-7")});
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-7"), 0u);
    const QStringList types = streamTypeCalls().mid(before);
    QCOMPARE(types.size(), 2);
    // In the Agora SDK stream type 0 is the high stream and 1 the low one, so the first call asks
    // for the high stream of uid 7 and the second goes back to the low one.
    QVERIFY2(types.at(0).contains("7") && types.at(0).contains("0"), qPrintable(types.at(0)));
    QVERIFY2(types.at(1).contains("1"), qPrintable(types.at(1)));

    // The subscription went back with layer 0, so the end of the view must not tell the owner a
    // second time.
    delete view;
    QCOMPARE(sentTexts(), QStringList());
}

// Two views of one stream share a count, and only its steps from 0 to 1 and from 1 to 0 send a
// message. Here it runs 1, 2, 1, 0: the tile subscribes, the projector joins silently, the tile
// leaves silently, and the projector's end sends status 0.
void tst_RenderManager::tileAndProjectorOfOneStream()
{
    auto *tile = new VideoRenderWidget(nullptr, false);
    tile->setStreamInfo(stream(8));
    tile->setVideoStreamLayer(1);
    auto *projector = new PreviewWidget(nullptr, true);
    projector->setStreamInfo(stream(8));
    projector->setVideoStreamLayer(1);
    QCOMPARE(sentTexts(), QStringList{subscribeText(8, 1, 8, "s-windows-video-8")});
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-8"), 2u);

    // The tile going small leaves the stream high for the projector.
    tile->setVideoStreamLayer(0);
    QCOMPARE(sentTexts(), QStringList());
    delete tile;
    QCOMPARE(sentTexts(), QStringList());
    delete projector;
    QCOMPARE(sentTexts(), QStringList{subscribeText(8, 0, 8, "s-windows-video-8")});
}

void tst_RenderManager::newRecordOfTheSameStreamKeepsItsLayer()
{
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(stream(9));
    view->setVideoStreamLayer(1);
    QCOMPARE(sentTexts().size(), 1);

    // The same stream again, as the layout does after a stream update: the
    // owner is not told "small" and "big" again.
    TmStreamInfo updated = stream(9);
    // The flip only makes the record differ while streamId stays the same, and the id is what
    // decides whether the layer survives.
    updated.paused = !updated.paused;
    view->setStreamInfo(updated);
    QCOMPARE(view->videoStreamLayer(), 1);
    view->setVideoStreamLayer(1);
    QCOMPARE(sentTexts(), QStringList());
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-9"), 1u);

    // Another stream: the old one is given back, the new one taken.
    view->setStreamInfo(stream(10));
    view->setVideoStreamLayer(1);
    // The order is part of the check: the release of stream 9 goes out before the request for
    // stream 10.
    QCOMPARE(sentTexts(), (QStringList{subscribeText(9, 0, 9, "s-windows-video-9"),
                                       subscribeText(10, 1, 10, "s-windows-video-10")}));
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-9"), 0u);

    delete view;
    QCOMPARE(sentTexts(), QStringList{subscribeText(10, 0, 10, "s-windows-video-10")});
}

void tst_RenderManager::destroyedViewGivesBackOnlyItsOwn()
{
    auto *big = new VideoRenderWidget(nullptr, false);
    big->setStreamInfo(stream(11));
    big->setVideoStreamLayer(1);
    auto *small = new VideoRenderWidget(nullptr, false);
    small->setStreamInfo(stream(11));
    QCOMPARE(sentTexts().size(), 1);

    // Neither a small view's layer change nor its end touches the big one's count.
    small->setVideoStreamLayer(2);
    delete small;
    QCOMPARE(sentTexts(), QStringList());
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-11"), 1u);

    delete big;
    QCOMPARE(sentTexts(), QStringList{subscribeText(11, 0, 11, "s-windows-video-11")});
}

// A share by peer 7 involves two numbers. The engine call takes uid 1007, while the subscribe
// message is addressed to peer 7 and names peer 7. Mixing them up would ask the wrong client or
// switch the wrong stream.
void tst_RenderManager::screenShareUsesTheHelperUid()
{
    const int before = streamTypeCalls().size();
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(stream(7, TmStreamInfo::kScreenShareStream));
    QCOMPARE(view->uid(), 1007u);
    QCOMPARE(view->peerId(), 7u);
    view->setVideoStreamLayer(1);
    QCOMPARE(sentTexts(), QStringList{subscribeText(7, 1, 7, "s-windows-screenshare-1007")});
    const QStringList types = streamTypeCalls().mid(before);
    QCOMPARE(types.size(), 1);
    QVERIFY2(types.at(0).contains("1007"), qPrintable(types.at(0)));
    delete view;
    QCOMPARE(sentTexts().size(), 1);
}

// The count moves to 1 and back to 0 as for a remote stream, but a client need not ask itself for
// its own picture, so neither a message nor a stream type call may appear.
void tst_RenderManager::ownStreamCountsButSendsNothing()
{
    // The process id in the channel name keeps two runs at the same time in different channels.
    // The uid matches the current id set in init().
    m_bridge->join(QStringLiteral("render-own-%1").arg(QCoreApplication::applicationPid()), 99,
                   true, true);
    // Taken after the join, so calls made while joining do not count.
    const int before = streamTypeCalls().size();
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(stream(99));
    QVERIFY(view->isSelf());
    view->setVideoStreamLayer(1);
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-99"), 1u);
    delete view;
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount("s-windows-video-99"), 0u);
    QCOMPARE(sentTexts(), QStringList());
    QCOMPARE(streamTypeCalls().size(), before);
    m_bridge->leave();
}

// The ids are picked to trip a match by substring: 1, 12 and 123 begin one another, and 1123 is
// both a camera peer and the share number of peer 123.
void tst_RenderManager::statusReachesOnlyTheOwner_data()
{
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<QList<uint32_t>>("reached");

    QTest::newRow("camera of 123") << "s-windows-video-123" << QList<uint32_t>{123};
    QTest::newRow("audio of 123") << "s-windows-audio-123" << QList<uint32_t>{123};
    QTest::newRow("audio of 1") << "s-windows-audio-1" << QList<uint32_t>{1};
    // 1123 minus 1000 gives peer 123, so the camera view of peer 1123 must stay as it was although
    // its own number is in the id.
    QTest::newRow("share of 123") << "s-windows-screenshare-1123" << QList<uint32_t>{123};
    QTest::newRow("no owner") << "s-windows-video-" << QList<uint32_t>{};
}

void tst_RenderManager::statusReachesOnlyTheOwner()
{
    QFETCH(QString, streamId);
    QFETCH(QList<uint32_t>, reached);

    std::vector<std::unique_ptr<VideoRenderWidget>> views;
    for (uint32_t peer : {1u, 12u, 123u, 1123u}) {
        views.push_back(std::make_unique<VideoRenderWidget>(nullptr, false));
        views.back()->setStreamInfo(stream(peer));
    }
    // The manager has to find the owner from the id alone. The same id goes to both calls, so even
    // an audio id pauses the video of its owner, while the other views keep audio on and video
    // running.
    VideoRenderManager::instance()->updateAudioStreamStatus(streamId, false);
    VideoRenderManager::instance()->updateVideoStreamStatus(streamId, false);
    for (const auto &view : views) {
        const bool expected = reached.contains(view->peerId());
        QCOMPARE(view->renderInner()->audioEnabled(), !expected);
        QCOMPARE(view->isVideoPaused(), expected);
    }
}

// Registration and being enabled are separate. Setting the stream enters uid 42 in the registry
// while the view is still hidden; enabled() then needs the widget to be visible and the stream not
// to be marked hidden.
void tst_RenderManager::frameUidAndObserverState()
{
    VideoRenderWidget view(nullptr, false);
    view.setStreamInfo(stream(42));
    QCOMPARE(view.uid(), 42u);
    QVERIFY(!view.enabled());
    QVERIFY(m_registry.hasVideoObserver(42));
    view.resize(160, 90);
    view.show();
    QVERIFY(view.enabled());
    view.SetHiddenStream(true);
    QVERIFY(!view.enabled());
    view.SetHiddenStream(false);
    // The hidden mark is already off, so this shows that hiding the widget alone is enough to
    // disable the view.
    view.hide();
    QVERIFY(!view.enabled());
}

void tst_RenderManager::countdown_data()
{
    QTest::addColumn<QString>("speaktime");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<bool>("running");

    // 5 minutes, 54 s gone: 246 s left, 245 after the first tick.
    QTest::newRow("running") << "10:00-10:05" << 54 << "04 : 05" << true;
    // 900 s are gone from a slot of 300 s: the rest is held at zero instead of turning negative.
    QTest::newRow("overrun") << "10:00-10:05" << 900 << "00 : 00" << false;
    // A slot of 60 s with 59 s gone leaves 1 s, which the first tick uses up, so the countdown
    // ends on that same tick.
    QTest::newRow("last second") << "10:00-10:01" << 59 << "00 : 00" << false;
}

// The countdown starts in setStreamInfo(), from the slot and the start time in the stream's
// appData. Even a slot long past counts as running at first; the tick that shows zero stops it.
void tst_RenderManager::countdown()
{
    QFETCH(QString, speaktime);
    QFETCH(int, elapsed);
    QFETCH(QString, firstText);
    QFETCH(bool, running);

    Room room;
    room.shareshowtime = true;
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setPeer(7, QStringLiteral("sharer"));
    const int64_t start = 1700000000;
    // The clock stands still, so the result does not depend on how long the test takes, and the
    // one second comes off through the tick called by hand.
    RenderContext::setClock([start, elapsed] { return start + elapsed; });

    TmStreamInfo info = stream(7, TmStreamInfo::kScreenShareStream);
    info.appData = QStringLiteral(R"({"speaker":{"speaktime":"%1","starttime":%2}})")
                       .arg(speaktime)
                       .arg(start);
    VideoRenderWidget view(nullptr, false);
    view.setStreamInfo(info);
    QVERIFY(view.countdownRunning());
    view.countdownTick();
    QCOMPARE(view.renderInner()->infoText(), firstText);
    QCOMPARE(view.countdownRunning(), running);

    // Without the room's flag, or with malformed data, nothing counts down.
    room.shareshowtime = false;
    m_fakes->room()->setRoom(room);
    VideoRenderWidget other(nullptr, false);
    other.setStreamInfo(info);
    QVERIFY(!other.countdownRunning());
    // With the flag back on, only the malformed text can be what keeps the countdown off.
    room.shareshowtime = true;
    m_fakes->room()->setRoom(room);
    info.appData = QStringLiteral("{not json");
    other.setStreamInfo(info);
    QVERIFY(!other.countdownRunning());
}

void tst_RenderManager::menuEntries_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("hideMine");
    QTest::addColumn<QString>("userLock");
    QTest::addColumn<QString>("roomLock");
    QTest::addColumn<QStringList>("entries");

    // The id of the view under test. A lock on it turns an entry into its unlock form, while a
    // lock on another id leaves the entry as it is.
    const QString own = QStringLiteral("s-windows-video-5");
    QTest::newRow("member") << int(PeerInfo::kRoleMember) << false << false << "" << ""
                            << QStringList{"hidden my stream", "Lock User Focus",
                                           "Full screen display"};
    // The room lock is on this stream too, but a member gets no room entry, so it leaves no trace
    // in the menu.
    QTest::newRow("member, user lock here")
        << int(PeerInfo::kRoleMember) << false << true << own << own
        << QStringList{"display my stream", "Unlock User Focus", "Full screen display"};
    QTest::newRow("host") << int(PeerInfo::kRoleHost) << false << false << "" << "other"
                          << QStringList{"hidden my stream", "Lock User Focus", "Lock Room Focus",
                                         "Full screen display"};
    QTest::newRow("host, room lock here")
        << int(PeerInfo::kRoleHost) << false << false << "other" << own
        << QStringList{"hidden my stream", "Lock User Focus", "Unlock Romo Focus",
                       "Full screen display"};
    // Both focus entries are gone even for a host, so the role alone does not decide.
    QTest::newRow("layout follows the host")
        << int(PeerInfo::kRoleHost) << true << false << "" << ""
        << QStringList{"hidden my stream", "Full screen display"};
}

void tst_RenderManager::menuEntries()
{
    QFETCH(int, role);
    QFETCH(bool, follow);
    QFETCH(bool, hideMine);
    QFETCH(QString, userLock);
    QFETCH(QString, roomLock);
    QFETCH(QStringList, entries);

    m_fakes->room()->setPeer(99, QStringLiteral("me"), role);
    Room room;
    room.roomlayoutfollow = follow;
    m_fakes->room()->setRoom(room);
    m_settings->setHideMyStream(hideMine);

    VideoRenderWidget view(nullptr, false);
    view.setStreamInfo(stream(5));
    // The locks are set before the menu is built, because the entry texts are compared right after
    // building.
    VideoRenderManager::instance()->setUserLockStreamId(userLock);
    VideoRenderManager::instance()->setRoomLockStreamId(roomLock);
    QMenu *menu = view.buildContextMenu();
    QCOMPARE(menuTexts(menu), entries);

    // The focus entries only ask; the video area decides.
    QSignalSpy focus(&view, &VideoRenderWidget::sigWantToFocus);
    QSignalSpy lock(&view, &VideoRenderWidget::sigLockFocus);
    for (QAction *action : menu->actions()) {
        if (action->text().contains("User Focus") || action->text().contains("Room Focus")
            || action->text().contains("Romo Focus")) {
            action->trigger();
        }
    }
    // The user entry raises sigWantToFocus and the room entry sigLockFocus. Counts of exactly one
    // also show that triggering one entry does not raise the other's signal.
    QCOMPARE(focus.size(), follow ? 0 : 1);
    QCOMPARE(lock.size(), role == PeerInfo::kRoleHost && !follow ? 1 : 0);
    delete menu;
    VideoRenderManager::instance()->setUserLockStreamId({});
    VideoRenderManager::instance()->setRoomLockStreamId({});
    // m_settings lives for the whole run, so a value left at true would reach later tests.
    m_settings->setHideMyStream(false);
}

void tst_RenderManager::lockMarksFollowTheLocks()
{
    VideoRenderWidget a(nullptr, false);
    a.setStreamInfo(stream(21));
    VideoRenderWidget b(nullptr, false);
    b.setStreamInfo(stream(22));
    a.resize(320, 180);
    b.resize(320, 180);
    // isVisible() is true only when the parents are shown too; without show() the marks would read
    // as hidden whatever the locks say.
    a.show();
    b.show();
    QCOMPARE(a.roomLockMark()->objectName(), QStringLiteral("roomLockMark"));
    QCOMPARE(a.userLockMark()->objectName(), QStringLiteral("userLockMark"));
    QVERIFY(!a.roomLockMark()->isVisible() && !a.userLockMark()->isVisible());

    VideoRenderManager::instance()->setRoomLockStreamId(a.streamId());
    VideoRenderManager::instance()->setUserLockStreamId(b.streamId());
    // The locks sit on different views, so a mark that follows the wrong lock, or appears on both
    // views, is caught.
    QVERIFY(a.roomLockMark()->isVisible());
    QVERIFY(!a.userLockMark()->isVisible());
    QVERIFY(!b.roomLockMark()->isVisible());
    QVERIFY(b.userLockMark()->isVisible());
    saveScreenshot(&a, QStringLiteral("render_room_lock_mark"));

    // The layout may hide a mark itself.
    a.roomLockMark()->setVisible(false);
    QVERIFY(!a.roomLockMark()->isVisible());
    VideoRenderManager::instance()->setRoomLockStreamId({});
    VideoRenderManager::instance()->setUserLockStreamId({});
    // An empty id releases a lock, and the mark goes without a call to the view itself.
    QVERIFY(!b.userLockMark()->isVisible());
}

void tst_RenderManager::peerRenameReachesOnlyItsViews()
{
    m_fakes->room()->setPeer(31, QStringLiteral("Ann"));
    m_fakes->room()->setPeer(32, QStringLiteral("Bob"));
    VideoRenderWidget ann(nullptr, false);
    ann.setStreamInfo(stream(31));
    VideoRenderWidget bob(nullptr, false);
    bob.setStreamInfo(stream(32));
    QCOMPARE(ann.renderInner()->displayName(), QStringLiteral("Ann"));

    PeerInfo renamed;
    renamed.id = 31;
    renamed.displayname = QStringLiteral("Anna");
    // The fake room was not given the new name, so it can only come from the PeerInfo in the
    // signal.
    emit m_fakes->room()->sigPeerUpdate(renamed);
    // Polls with the event loop running, as the update may arrive queued. The other view is
    // checked afterwards, when the signal is known to have been handled.
    QTRY_COMPARE(ann.renderInner()->displayName(), QStringLiteral("Anna"));
    QCOMPARE(bob.renderInner()->displayName(), QStringLiteral("Bob"));
}

void tst_RenderManager::nameCutting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("cut");

    QTest::newRow("short") << "Ann" << 320 << true << false;
    // Sixty wide letters do not fit into 200 pixels at a usual font size, so the cut does not
    // hinge on which font is installed.
    QTest::newRow("long") << QString(60, QLatin1Char('W')) << 200 << true << true;
    QTest::newRow("long, muted") << QString(60, QLatin1Char('W')) << 200 << false << true;
}

void tst_RenderManager::nameCutting()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(bool, audio);
    QFETCH(bool, cut);

    // The view looks its name up by peer id, so the peer is entered before the stream is set.
    m_fakes->room()->setPeer(41, name);
    QWidget host;
    host.resize(width, 180);
    VideoRenderWidget view(&host, false);
    view.setGeometry(0, 0, width, 180);
    view.setStreamInfo(stream(41));
    view.updateAudioStreamStatus(audio);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view.renderInner());
    QVERIFY(soft);
    // Lays out the overlay right away, so the checks below do not depend on when an event would
    // have done it.
    soft->adjustItems();

    QVERIFY(soft->bottomBar()->isVisible());
    // isVisibleTo() asks whether the icon would show if the bar did, which tells the icon's own
    // state apart from the bar's.
    QCOMPARE(soft->muteIcon()->isVisibleTo(soft->bottomBar()), !audio);
    const QString shown = soft->nameLabel()->text();
    QCOMPARE(shown.endsWith(QLatin1String("...")), cut);
    if (cut) {
        // A cut name makes the bar take the full width. Without the three dots, what is shown must
        // be a true beginning of the name.
        QCOMPARE(soft->bottomBar()->width(), width);
        QVERIFY(name.startsWith(shown.chopped(3)));
        QVERIFY(shown.size() < name.size());
    } else {
        QCOMPARE(shown, name);
        QVERIFY(soft->bottomBar()->width() < width);
    }

    // Video off: the big name, cut the same way, and the big mute mark.
    view.updateVideoStreamStatus(false);
    QVERIFY(soft->bigNameLabel()->isVisible());
    QVERIFY(!soft->bottomBar()->isVisible());
    QCOMPARE(soft->bigMuteIcon()->isVisibleTo(soft->bigMuteIcon()->parentWidget()), !audio);
    QCOMPARE(soft->bigNameLabel()->text().endsWith(QLatin1String("...")), cut);
    // Turns the row name into a file name: "long, muted" becomes render_name_long_muted.
    saveScreenshot(&host, QStringLiteral("render_name_%1").arg(QTest::currentDataTag())
                              .replace(QLatin1Char(' '), QLatin1Char('_'))
                              .remove(QLatin1Char(',')));
}

// checkStrWeight() returns whether the text had to be cut and hands its results back through
// reference arguments. With the last argument true the reported width includes three dots that are
// not part of the returned line, and the source string is shortened as well.
void tst_RenderManager::softwareOverlayStates()
{
    VideoSoftWareRenderWidget view;
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    QString source = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QString line = source;
    int length = 0;
    QVERIFY(view.checkStrWeight(font, 60, source, line, length, true));
    QVERIFY(QStringLiteral("abcdefghijklmnopqrstuvwxyz").startsWith(line));
    QCOMPARE(length, metrics.horizontalAdvance(line + QStringLiteral("...")));
    QVERIFY(length <= 60);
    QVERIFY(!source.isEmpty() && source.size() < 26);

    QString empty;
    QString untouched = QStringLiteral("keep");
    // A width that no text can have reveals a write: an empty text returns false and leaves both
    // the line and the width alone.
    int width = -5;
    QVERIFY(!view.checkStrWeight(font, 60, empty, untouched, width));
    QCOMPARE(untouched, QStringLiteral("keep"));
    QCOMPARE(width, -5);

    QString fits = QStringLiteral("ab");
    QString fitsLine = fits;
    // A text that fits also returns false, but its width is written, so the -5 from above is
    // replaced.
    QVERIFY(!view.checkStrWeight(font, 600, fits, fitsLine, width));
    QCOMPARE(width, metrics.horizontalAdvance(fits));
}

// The manager goes away with its last view and the next instance() call makes a new one, so the
// focus id does not carry over.
void tst_RenderManager::lastViewReleasesTheRegistry()
{
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(stream(3));
    VideoRenderManager::instance()->setFocusStreamId(view->streamId());
    // A QPointer does not keep the manager alive and turns null when it is deleted. Keeping the
    // shared pointer from instance() in a variable would prevent the deletion being tested.
    QPointer<VideoRenderManager> first = VideoRenderManager::instance().data();
    QSignalSpy removed(first.data(), &VideoRenderManager::sigRemoveFocus);
    delete view;
    QCOMPARE(removed.size(), 0); // no view remains to take the focus
    QTRY_VERIFY(first.isNull());
    QVERIFY(VideoRenderManager::instance()->focusStreamId().isEmpty());
}

// Creates the QApplication that widgets need and runs the test class. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_RenderManager)
#include "tst_rendermanager.moc"
