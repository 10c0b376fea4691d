// The video area: views by stream id, which views take part in the layout,
// departing peers, the first-view wait and the sound frame.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
// The filter's accessors hand out its buttons and labels by their classes.
#include <QLabel>
#include <QPushButton>

#include "meeting/positionfilter.h"
#include "meeting/videocontainer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Builds the stream record of an owner's camera. Tests call it again with the same owner to get an
// equal record to compare with, rather than keeping the first one.
TmStreamInfo video(uint32_t owner, bool paused = false)
{
    return FakeMediaService::makeStream(owner, IMediaService::videoStreamId(owner),
                                        TmStreamInfo::kVideoStream, paused);
}

TmStreamInfo share(uint32_t owner)
{
    return FakeMediaService::makeStream(owner, IMediaService::screenShareStreamId(owner),
                                        TmStreamInfo::kScreenShareStream);
}

// The view starts without a parent, so appending it has to give it one, which viewsByStreamId
// checks. Its stream info is set before the view is handed over because the area files views by
// stream id.
VideoRenderWidget *makeView(const TmStreamInfo &info)
{
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(info);
    return view;
}

// Sorted ids, ready to compare with streamIds(). The sort goes by text, not by number: with equal
// prefixes, 1012 comes before 12 and 123.
QStringList ids(std::initializer_list<TmStreamInfo> streams)
{
    QStringList result;
    for (const TmStreamInfo &stream : streams) {
        result << stream.streamId;
    }
    result.sort();
    return result;
}

} // namespace

// One set of fakes and one settings model serve the whole run, while each test gets a fresh
// container from init() and loses it in cleanup(). State kept outside the container therefore has
// to be reset by hand in init().
class tst_VideoContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void viewsByStreamId();
    void sameStreamIdReplacesTheView();
    void participation_data();
    void participation();
    void hiddenStreamLeavesTheLayoutAndItsSubscription();
    void peerLeaveRemovesExactlyItsViews_data();
    void peerLeaveRemovesExactlyItsViews();
    void viewByEngineUid();
    void streamUpdateKeepsTheLayer();
    void firstViewWait();
    void soundFrame();
    void subRectAndBackground();

private:
    VideoRenderWidget *add(const TmStreamInfo &info);

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    std::unique_ptr<VideoContainer> m_container;
};

void tst_VideoContainer::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    // The render context gets the same model object that the tests change through m_settings, so
    // both sides see one set of values.
    RenderContext::setSettingsModel(m_settings);
    // Kept short so that firstViewWait can tell one wait from two by listening for 100 ms more.
    VideoContainer::setFirstViewDelayMs(20);
}

void tst_VideoContainer::cleanupTestCase()
{
    // The delay and the settings model are static state that outlives each container, so both are
    // given up here, before the fakes go.
    VideoContainer::setFirstViewDelayMs(-1);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

void tst_VideoContainer::init()
{
    // The fakes are cleared first; the current user and peer set below would otherwise be lost
    // again.
    m_fakes->resetFakes();
    m_fakes->room()->setCurrentId(7);
    m_fakes->room()->setPeer(7, QStringLiteral("Me"));
    // The model is shared by the tests, and participation() leaves this setting switched, so each
    // test starts from a known value.
    m_settings->setHideNoVideoPeers(false);
    m_container = std::make_unique<VideoContainer>();
    m_container->setLayoutStyle(FloatTop);
    m_container->resize(640, 360);
    // A child widget's isVisible() stays false while its parent is hidden, so the area must be on
    // screen for the visibility checks to mean anything.
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container.get()));
}

void tst_VideoContainer::cleanup()
{
    // Destroying the area comes first; the deferred deletions are then carried out at once, so no
    // old view lives on into the next test.
    m_container.reset();
    // Closed views delete themselves later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Hands a new view to the area and wires its status signal to the area's slot. Through this
// connection a later pause, resume or hide reaches the layout. It is made after the append, so
// nothing the view emits while being appended arrives by this way.
VideoRenderWidget *tst_VideoContainer::add(const TmStreamInfo &info)
{
    VideoRenderWidget *view = makeView(info);
    m_container->appendRenderView(view);
    connect(view, &VideoRenderWidget::sigHideVideo, m_container.get(),
            &VideoContainer::videoRnderStatusChanged);
    return view;
}

void tst_VideoContainer::viewsByStreamId()
{
    QSignalSpy appended(m_container.get(), &VideoContainer::sigVideoRenderAppended);
    QSignalSpy removed(m_container.get(), &VideoContainer::sigVideoRenderRemoved);
    // The camera and the share belong to the same owner but have different stream ids, so they
    // must stand as two views.
    VideoRenderWidget *a = add(video(12));
    VideoRenderWidget *b = add(share(12));

    QCOMPARE(m_container->streamIds(), ids({video(12), share(12)}));
    QCOMPARE(m_container->renderView(video(12).streamId), a);
    QCOMPARE(m_container->renderView(share(12).streamId), b);
    QCOMPARE(a->parentWidget(), m_container.get());
    QCOMPARE(appended.count(), 2);
    // Second emission, first argument: signals come in the order of the appends.
    QCOMPARE(appended.at(1).at(0).value<TmStreamInfo>(), share(12));
    QCOMPARE(m_container->positionFilter()->viewCount(), 2);

    // Removal deletes the view later, not at once. The guarded pointer turns null when that
    // happens, and QTRY_VERIFY runs the event loop until then.
    QPointer<VideoRenderWidget> gone = a;
    m_container->removeRenderView(video(12).streamId);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<TmStreamInfo>(), video(12));
    QVERIFY(!m_container->renderView(video(12).streamId));
    QCOMPARE(m_container->positionFilter()->viewCount(), 1);
    QTRY_VERIFY(gone.isNull());

    // An id the area does not hold changes nothing.
    m_container->removeRenderView(QStringLiteral("s-windows-video-99"));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_container->streamIds(), QStringList{share(12).streamId});
}

void tst_VideoContainer::sameStreamIdReplacesTheView()
{
    QSignalSpy removed(m_container.get(), &VideoContainer::sigVideoRenderRemoved);
    // A guarded pointer, because the second add() may already delete this view.
    QPointer<VideoRenderWidget> first = add(video(5));
    VideoRenderWidget *second = add(video(5));

    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_container->renderView(video(5).streamId), second);
    QCOMPARE(m_container->positionFilter()->viewCount(), 1);
    // Right after the replacement the old view may be gone or still waiting for deletion; in the
    // second case it must at least be hidden. The null check comes first so that a deleted view is
    // not touched.
    QVERIFY(first.isNull() || !first->isVisible());
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->isVisible());
}

void tst_VideoContainer::participation_data()
{
    QTest::addColumn<bool>("hideNoVideo");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("placed");

    // A view is held out just when both conditions meet: its video is paused and peers without
    // video are hidden.
    QTest::newRow("live video is placed") << true << false << true;
    QTest::newRow("paused video is placed while peers without video show") << false << true << true;
    QTest::newRow("paused video is held out while they are hidden") << true << true << false;
}

void tst_VideoContainer::participation()
{
    QFETCH(bool, hideNoVideo);
    QFETCH(bool, paused);
    QFETCH(bool, placed);

    // Set before the view is added, since its place is first decided on appending.
    m_settings->setHideNoVideoPeers(hideNoVideo);
    QSignalSpy appended(m_container.get(), &VideoContainer::sigVideoRenderAppended);
    VideoRenderWidget *view = add(video(12, paused));

    // Held out or not, the area keeps and announces the view.
    QCOMPARE(m_container->renderView(view->streamId()), view);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(m_container->isPlacedInLayout(view->streamId()), placed);
    QCOMPARE(view->isVisible(), placed);
    QCOMPARE(m_container->positionFilter()->viewCount(), placed ? 1 : 0);
    // Layer 0 goes with no subscription: a view outside the layout must not ask for video. The
    // placed case is not checked here because its layer arrives later, through the event loop.
    if (!placed) {
        QCOMPARE(view->videoStreamLayer(), 0);
    }

    // The video resumes: the view's status change puts it into the layout.
    view->updateVideoStreamStatus(true);
    QVERIFY(m_container->isPlacedInLayout(view->streamId()));
    QVERIFY(view->isVisible());
    QCOMPARE(m_container->positionFilter()->viewCount(), 1);

    // And a pause takes it out again while hiding is asked for.
    view->updateVideoStreamStatus(false);
    // The view is paused now, so the setting alone decides: in the rows with hiding on it leaves
    // the layout, in the other row it stays.
    QCOMPARE(m_container->isPlacedInLayout(view->streamId()), !hideNoVideo);
    QCOMPARE(view->isVisible(), !hideNoVideo);

    // Switching the setting applies to every view at once.
    m_settings->setHideNoVideoPeers(!hideNoVideo);
    // The walk applies the new setting to the still paused view. For hideNoVideo = true the
    // setting is now false, so the view is placed again; for false it is now hidden.
    m_container->hideNoVideoPeersByStatus();
    QCOMPARE(m_container->isPlacedInLayout(view->streamId()), hideNoVideo);
}

void tst_VideoContainer::hiddenStreamLeavesTheLayoutAndItsSubscription()
{
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    VideoRenderWidget *view = add(video(12));
    // The subscription comes about in the event loop, so the test waits for layer 1 before hiding;
    // otherwise the drop to 0 would prove nothing.
    QTRY_COMPARE(view->videoStreamLayer(), 1);
    QCOMPARE(manager->subscriptionCount(view->streamId()), 1u);

    // The checks that follow do not wait: hiding must take effect within this call, for the
    // layout, the layer and the manager's count.
    view->SetHiddenStream(true);
    QVERIFY(!m_container->isPlacedInLayout(view->streamId()));
    QVERIFY(!view->isVisible());
    QCOMPARE(view->videoStreamLayer(), 0);
    QCOMPARE(manager->subscriptionCount(view->streamId()), 0u);
    // A status walk over every view keeps the hidden one out.
    m_container->hideNoVideoPeersByStatus();
    QVERIFY(!m_container->isPlacedInLayout(view->streamId()));

    view->SetHiddenStream(false);
    QVERIFY(m_container->isPlacedInLayout(view->streamId()));
    QVERIFY(view->isVisible());

    // A status report for a stream the area does not hold is only logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("videoRnderStatusChanged, should not"));
    // QTest::ignoreMessage also fails the test if the expected warning does not come, so the
    // logging itself is checked.
    m_container->videoRnderStatusChanged(QStringLiteral("s-windows-video-404"));
}

void tst_VideoContainer::peerLeaveRemovesExactlyItsViews_data()
{
    QTest::addColumn<uint32_t>("leaving");
    QTest::addColumn<QStringList>("remaining");

    // Stream ids of one owner contain the ids of others ("…-123", "…-1012").
    QTest::newRow("12 takes its camera and share")
        << 12u << ids({video(123), video(1012), video(7)});
    QTest::newRow("123 takes only its camera")
        << 123u << ids({video(12), share(12), video(1012), video(7)});
    // 1012 is also the uid under which 12's share is drawn (12 + 1000), so a removal that matched
    // engine uids would take the share as well.
    QTest::newRow("1012 leaves 12's share alone")
        << 1012u << ids({video(12), share(12), video(123), video(7)});
    // Owner 1 has no stream here, though 12, 123 and 1012 all begin with that digit.
    QTest::newRow("a stranger takes nothing")
        << 1u << ids({video(12), share(12), video(123), video(1012), video(7)});
}

void tst_VideoContainer::peerLeaveRemovesExactlyItsViews()
{
    QFETCH(uint32_t, leaving);
    QFETCH(QStringList, remaining);

    for (const TmStreamInfo &info : {video(12), share(12), video(123), video(1012), video(7)}) {
        add(info);
    }
    // Created after the views are in place, so it records just what the departure removes.
    QSignalSpy removed(m_container.get(), &VideoContainer::sigVideoRenderRemoved);
    m_fakes->room()->emitOnKernel([leaving](FakeRoomService *room) {
        emit room->sigPeerLeave(FakeRoomService::makePeer(leaving));
    });
    QTRY_COMPARE(m_container->streamIds(), remaining);
    QCOMPARE(m_container->positionFilter()->viewCount(), remaining.size());
    // For the stranger the spy stays empty and the loop has nothing to check; the comparison of
    // the ids above already covers that row.
    for (const QList<QVariant> &signal : removed) {
        QCOMPARE(signal.at(0).value<TmStreamInfo>().peerid, leaving);
    }
}

void tst_VideoContainer::viewByEngineUid()
{
    add(video(123));
    add(video(1012));
    VideoRenderWidget *shared = add(share(12));
    // No camera of 12 yet: neither 123 nor 1012 is taken for it.
    QVERIFY(!m_container->renderViewByUid(12));
    VideoRenderWidget *camera = add(video(12));
    QCOMPARE(m_container->renderViewByUid(12), camera);
    // The share is drawn under its helper's uid, owner + 1000.
    QCOMPARE(shared->uid(), 1012u);
    // Two views now answer to 1012, the camera of user 1012 and the share of 12, so the test asks
    // for a view without saying which.
    QVERIFY(m_container->renderViewByUid(1012) != nullptr);
    QVERIFY(!m_container->renderViewByUid(0));
}

void tst_VideoContainer::streamUpdateKeepsTheLayer()
{
    VideoRenderWidget *view = add(video(12));
    // The layer must be 1 before the update arrives, or a reset to 0 could go unnoticed.
    QTRY_COMPARE(view->videoStreamLayer(), 1);

    TmStreamInfo updated = video(12);
    updated.appData = QStringLiteral("{}");
    m_fakes->media()->emitOnKernel([updated](FakeMediaService *media) {
        emit media->sigStreamInfoUpdate(TmStreamInfo::StreamUpdated, updated);
    });
    QTRY_COMPARE(view->streamInfo().appData, QStringLiteral("{}"));
    QCOMPARE(view->videoStreamLayer(), 1);

    // Created and closed events are the meeting window's; the area ignores them.
    m_fakes->media()->emitOnKernel([](FakeMediaService *media) {
        emit media->sigStreamInfoUpdate(TmStreamInfo::StreamClosed, video(12));
        emit media->sigStreamInfoUpdate(TmStreamInfo::StreamCreated, video(13));
    });
    // That nothing happens cannot be waited for with QTRY_COMPARE, so both events are pushed
    // through before the ids are compared.
    m_fakes->flush();
    QCOMPARE(m_container->streamIds(), QStringList{video(12).streamId});
}

void tst_VideoContainer::firstViewWait()
{
    QSignalSpy loaded(m_container.get(), &VideoContainer::sigWidgetLoaded);
    add(video(12));
    add(video(13)); // before the wait is over: no second wait
    // The configured wait is 20 ms; the further 100 ms would be long enough for a second timer,
    // started by the second view, to show itself.
    QVERIFY(loaded.wait());
    QVERIFY(!loaded.wait(100));
    QCOMPARE(loaded.count(), 1);

    // A view added to a fuller area starts nothing.
    add(video(14));
    QVERIFY(!loaded.wait(100));
}

void tst_VideoContainer::soundFrame()
{
    VideoRenderWidget *view = add(video(12));
    QTRY_VERIFY(view->isVisible());
    // A place with room around the view for its frame.
    view->setGeometry(100, 80, 160, 90);
    // The view covers x from 100 to 259 and y from 80 to 169, so this point lies just left of it
    // at a height within it, where the frame's left side runs.
    const QPoint onFrame(100 - VideoContainer::kSoundFrameMargin, 120);
    // Sampled before any sound, as the colour to which the point must return.
    const QColor background = m_container->grab().toImage().pixelColor(onFrame);

    m_container->soundLevelUpdate(12, 100.0f);
    QCOMPARE(m_container->lastSound().uid, 12u);
    // The frame is drawn some time after the call, so the grab is repeated until the colour fits.
    QTRY_COMPARE(m_container->grab().toImage().pixelColor(onFrame), QColor(140, 191, 38));

    // The engine's own user (uid 0) draws no frame, and the former one goes.
    m_container->soundLevelUpdate(0, 100.0f);
    QCOMPARE(m_container->lastSound().uid, 0u);
    QTRY_COMPARE(m_container->grab().toImage().pixelColor(onFrame), background);
}

void tst_VideoContainer::subRectAndBackground()
{
    m_container->setSubRect(QRect());
    QVERIFY(m_container->subRect().isNull());
    m_container->setSubRect(QRect(10, 10, 100, 50));
    // The rectangle is kept 2 pixels larger on each side: x and y go from 10 to 8, the width from
    // 100 to 104, the height from 50 to 54. A null rectangle stays null and is not widened.
    QCOMPARE(m_container->subRect(), QRect(8, 8, 104, 54));
    m_container->setLayoutStyle(FloatRight);
    // A change of layout style drops the rectangle, which was measured for the former arrangement.
    QVERIFY(m_container->subRect().isNull());

    QVERIFY(m_container->isBackgroundShown());
    m_container->hideBackground(true);
    QVERIFY(!m_container->isBackgroundShown());
    m_container->hideBackground(false);
    QVERIFY(m_container->isBackgroundShown());
}

QTEST_MAIN(tst_VideoContainer)

#include "tst_videocontainer.moc"
