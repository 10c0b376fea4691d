// The video area's part of the room: another participant's screen share and
// its mode, the host's order, the room's focus lock and the active-speaker
// focus on a fake clock.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/jsonutil.h"
#include "config/tmsettingsmodel.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include <QLabel>
#include <QPushButton>

#include "meeting/positionfilter.h"
#include "meeting/publishstrategy.h"
#include "meeting/videocontainer.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The three users that setUpRoom() puts into the room. Uids such as 44 and 99 in the tests below
// stay outside this set on purpose, so they stand for somebody the room does not know.
constexpr uint32_t kSelf = 7;
constexpr uint32_t kSharer = 9;
constexpr uint32_t kOther = 10;

// The stream id comes from the owner alone, so a paused and a live record of one camera share the
// same id. setUpRoom() and updateStream() rely on this when they swap one record for the other.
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

// Builds a room message as the sigling service would deliver it. A null from leaves the FROM key
// out altogether, which differs from a FROM of the wrong type; the malformed rows need both cases.
json envelope(const char *cmd, json from, const json &body)
{
    json message = {{"CMD", cmd}, {"TO", "all"}, {"SCOPE", 0}, {"BODY", body}};
    if (!from.is_null()) {
        message["FROM"] = from;
    }
    return message;
}

} // namespace

// Each test builds a fresh VideoContainer with setUpRoom(), sends it messages or stream updates
// through the fakes, then reads the result from the container, its PositionFilter and the
// VideoRenderManager. The fakes and the settings model live for the whole run, so init() has to
// bring them back to a known state before each data row.
class tst_VideoContainerSigling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shareUpdate_data();
    void shareUpdate();
    void shareEnds();
    void shareEndComesFromTheSharerOrTheHost_data();
    void shareEndComesFromTheSharerOrTheHost();
    void announcedAgainKeepsTheViewersStyle_data();
    void announcedAgainKeepsTheViewersStyle();
    void threePointFollowsTheSharersCamera_data();
    void threePointFollowsTheSharersCamera();
    void updateOfABigViewKeepsItsSubscription_data();
    void updateOfABigViewKeepsItsSubscription();
    void localShareStyle();
    void malformedMessagesChangeNothing_data();
    void malformedMessagesChangeNothing();
    void roomLock_data();
    void roomLock();
    void hostOrderAndFollow();
    void speakerFocus_data();
    void speakerFocus();
    void focusSwitchesAreApart();
    void shareCaption_data();
    void shareCaption();

private:
    // senderRole is the role of kSharer, the usual sender of the messages, and not that of the
    // local user. The two defaults give a room with speaker focus on and without following the
    // host's order.
    void setUpRoom(int senderRole, bool sharerHasShare, bool cameraPaused, bool speakFocus = true,
                   bool follow = false);
    void receive(const json &message);
    // The sharer announces its share in that style.
    void announceShare(int style);
    // The media service reports an update of that stream.
    void updateStream(const TmStreamInfo &info);
    // Returns the view as well as handing it to the container, for a caller that wants to look at
    // it. Tests that need a view later ask renderView() with the stream id instead.
    VideoRenderWidget *add(const TmStreamInfo &info);
    uint32_t frontUid() const;
    // Loud reports of uid every step ms in [from, to] on the fake clock.
    void speak(uint32_t uid, qint64 from, qint64 to, qint64 step, float level = 40.0f);

    // Created once for all tests and only reset between them. The container must be gone before
    // the fakes are, which holds because cleanup() destroys it after every row.
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    std::unique_ptr<VideoContainer> m_container;
    // The time in milliseconds that the container's focus clock reads. It moves only when a test
    // assigns it, so the speaker tests do not depend on how fast the machine is.
    qint64 m_now = 0;
};

void tst_VideoContainerSigling::initTestCase()
{
    // The order matters: the settings model comes out of the fakes' context, and RenderContext
    // needs it before the first container or view is created.
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    // The first view's background choice would race the checks of an
    // unchanged background status; tests call it themselves.
    VideoContainer::setFirstViewDelayMs(600000);
}

void tst_VideoContainerSigling::cleanupTestCase()
{
    // The delay and the settings model are set through static functions, so they outlast any
    // container. They are put back here, and RenderContext lets go of the model before the fakes
    // are destroyed.
    VideoContainer::setFirstViewDelayMs(-1);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

void tst_VideoContainerSigling::init()
{
    // A style chosen in one row would override the announced style in the next, since the local
    // choice wins over the message. The settings therefore return to SystemDefault here.
    m_fakes->resetFakes();
    m_settings->setHideNoVideoPeers(false);
    m_settings->setCurrentShareStyle(SystemDefault);
    // The locks sit in the shared registry and not in the container, so a new container does not
    // clear them. A room lock left by one test would keep the speaker focus of a later one from
    // moving. The instance may be null, hence the check.
    if (QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance()) {
        registry->setRoomLockStreamId(QString());
        registry->setUserLockStreamId(QString());
    }
    m_now = 0;
}

void tst_VideoContainerSigling::cleanup()
{
    // Destroying the container may leave objects waiting in deleteLater(). Sending the
    // DeferredDelete events by hand deletes them now, so nothing from this row is still alive when
    // the next one sets up its room.
    m_container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fills the room first and builds the container second, so that the container meets a joined room
// whose peers and streams are already known. The views come last, once the window is exposed and
// has a real size to lay them out in.
void tst_VideoContainerSigling::setUpRoom(int senderRole, bool sharerHasShare, bool cameraPaused,
                                          bool speakFocus, bool follow)
{
    FakeRoomService *room = m_fakes->room();
    room->setJoined(true);
    room->setCurrentId(kSelf);
    Room record;
    record.isspeakfocus = speakFocus;
    record.roomlayoutfollow = follow;
    room->setRoom(record);
    room->setPeer(kSelf, QStringLiteral("Me"));
    PeerInfo sharer = FakeRoomService::makePeer(kSharer, QStringLiteral("Ann"), senderRole);
    // The key is taken from a live record even when the camera is paused, which works because both
    // records have the same stream id.
    sharer.streams.insert(video(kSharer).streamId, video(kSharer, cameraPaused));
    if (sharerHasShare) {
        sharer.streams.insert(share(kSharer).streamId, share(kSharer));
    }
    room->setPeer(sharer);
    room->setPeer(kOther, QStringLiteral("Bob"));

    m_container = std::make_unique<VideoContainer>();
    // The lambda captures this and reads m_now at each call, so assigning m_now is enough to move
    // the container's time. The fixture outlives the container, so the captured pointer stays
    // valid.
    m_container->setFocusClock([this] { return m_now; });
    // FloatTop is the viewer's own style in this fixture. Tests that end a share compare with it,
    // unless they pick another style themselves.
    m_container->setLayoutStyle(FloatTop);
    m_container->resize(960, 540);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container.get()));
    // Bob is added after the two others. The lock and speaker tests depend on him not being in
    // front at the start, and they verify that before they act.
    add(video(kSelf));
    add(video(kSharer, cameraPaused));
    add(video(kOther));
    if (sharerHasShare) {
        add(share(kSharer));
    }
}

// Emits the message from the fake service and then flushes, so the container has handled it when
// receive() returns and the caller can check the result on the next line. The lambda holds its own
// copy of the message.
void tst_VideoContainerSigling::receive(const json &message)
{
    m_fakes->sigling()->emitOnKernel(
        [message](FakeSiglingService *s) { emit s->sigSigling(message); });
    m_fakes->flush();
}

// A well-formed start of the share with no speaker or content text. The tests send it repeatedly
// to stand for a share that is announced again.
void tst_VideoContainerSigling::announceShare(int style)
{
    receive(envelope("share_update", kSharer,
                     {{"ShareStatus", 1},
                      {"ShareStreamId", share(kSharer).streamId.toStdString()},
                      {"ShareStyle", style}}));
}

// Reports the changed record through the media service, the way a camera that pauses or resumes
// becomes known, then flushes as receive() does. The view's record is not touched directly.
void tst_VideoContainerSigling::updateStream(const TmStreamInfo &info)
{
    m_fakes->media()->emitOnKernel([info](FakeMediaService *s) {
        emit s->sigStreamInfoUpdate(TmStreamInfo::StreamUpdated, info);
    });
    m_fakes->flush();
}

VideoRenderWidget *tst_VideoContainerSigling::add(const TmStreamInfo &info)
{
    // The stream info is set before the view is appended, so the container receives a view that
    // already has its stream id and owner.
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(info);
    m_container->appendRenderView(view);
    return view;
}

uint32_t tst_VideoContainerSigling::frontUid() const
{
    // An empty area gives 0, which is none of the uids in this room, so a comparison with a real
    // user fails instead of reading a missing view.
    const QList<VideoRenderWidget *> views = m_container->positionFilter()->views();
    return views.isEmpty() ? 0 : views.first()->peerId();
}

void tst_VideoContainerSigling::speak(uint32_t uid, qint64 from, qint64 to, qint64 step,
                                      float level)
{
    // The end is inclusive: from 1000 to 5000 in steps of 100 gives 41 reports, while steps of 600
    // give 7, the last at 4600. The loop leaves m_now past the end, so it is set back to the end
    // afterwards.
    for (m_now = from; m_now <= to; m_now += step) {
        m_container->speakerFocus(uid, level);
    }
    m_now = to;
}

// A style of -1 means that the message carries no ShareStyle at all. The mode and background
// columns are what the area must show afterwards; in the rows that are not applied they are the
// values it had before the message, 3 and 0.
void tst_VideoContainerSigling::shareUpdate_data()
{
    QTest::addColumn<uint32_t>("from");
    QTest::addColumn<bool>("hasShare");
    QTest::addColumn<bool>("cameraPaused");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("localStyle");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("background");

    const int none = SystemDefault;
    // Style 2 gives mode 2 only while the sharer's camera is live. With a paused camera the same
    // message ends in mode 3 with background 1, because there is no picture to put beside the
    // share.
    QTest::newRow("three-point, live camera")
        << kSharer << true << false << 2 << none << true << 2 << 2;
    QTest::newRow("three-point, paused camera")
        << kSharer << true << true << 2 << none << true << 3 << 1;
    QTest::newRow("full screen") << kSharer << true << false << 0 << none << true << 0 << 1;
    QTest::newRow("no style given") << kSharer << true << false << -1 << none << true << 3 << 1;
    // The announced style is 0 and the local one 2, and the result is mode 2. The next row turns
    // the numbers round, so neither can pass by always preferring the larger or the smaller style.
    QTest::newRow("local choice wins") << kSharer << true << false << 0 << 2 << true << 2 << 2;
    QTest::newRow("local choice over three-point")
        << kSharer << true << false << 2 << 0 << true << 0 << 1;
    // Both refused rows still carry a valid stream id and style. They differ from the accepted
    // ones only in the sender: here the sharer has no share stream in its peer record, below the
    // uid is not in the room.
    QTest::newRow("sender without a share stream")
        << kSharer << false << false << 2 << none << false << 3 << 0;
    QTest::newRow("unknown sender") << 44u << true << false << 2 << none << false << 3 << 0;
}

void tst_VideoContainerSigling::shareUpdate()
{
    QFETCH(uint32_t, from);
    QFETCH(bool, hasShare);
    QFETCH(bool, cameraPaused);
    QFETCH(int, style);
    QFETCH(int, localStyle);
    QFETCH(bool, applied);
    QFETCH(int, mode);
    QFETCH(int, background);

    setUpRoom(PeerInfo::kRoleMember, hasShare, cameraPaused);
    m_settings->setCurrentShareStyle(ShareStyle(localStyle));
    // The spy has to exist before the message arrives, or the single emission that disables this
    // user's own share would be missed.
    QSignalSpy enabled(m_container.get(), &VideoContainer::sigSetShareScreenEnabled);
    json body = {{"ShareStatus", 1},
                 {"ShareStreamId", share(kSharer).streamId.toStdString()},
                 {"ShareSpeaker", "Ann"},
                 {"ShareContentText", "Algebra"}};
    if (style != -1) {
        body["ShareStyle"] = style;
    }
    receive(envelope("share_update", from, body));

    PositionFilter *filter = m_container->positionFilter();
    // This holds in every row, even where the share is not applied. Only the filter's share uid
    // and stream id tell whether the sender was accepted, so a check of isSharing() alone would
    // not separate the two cases.
    QVERIFY(m_container->isSharing());
    QCOMPARE(filter->shareMode(), mode);
    QCOMPARE(m_container->backgroundStatus(), background);
    if (applied) {
        QCOMPARE(filter->shareUid(), kSharer);
        QCOMPARE(filter->shareStreamId(), share(kSharer).streamId);
        QCOMPARE(m_container->shareContent(), QStringLiteral("Algebra"));
        QCOMPARE(m_container->currentSpeaker().speakers, QStringLiteral("Ann"));
        // Exactly one emission with false is expected: while somebody else shares, this user
        // cannot start a share.
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.at(0).at(0).toBool(), false);
    } else {
        QCOMPARE(filter->shareUid(), 0u);
        QVERIFY(filter->shareStreamId().isEmpty());
        QCOMPARE(enabled.count(), 0);
    }
}

// Status 0 from the sharer, or the share service's end, return to the room's
// layout and let this user share again; the own message is not applied.
void tst_VideoContainerSigling::shareEnds()
{
    setUpRoom(PeerInfo::kRoleMember, true, false);
    QSignalSpy enabled(m_container.get(), &VideoContainer::sigSetShareScreenEnabled);
    const json start = {{"ShareStatus", 1},
                        {"ShareStreamId", share(kSharer).streamId.toStdString()},
                        {"ShareStyle", 2}};
    receive(envelope("share_update", kSharer, start));
    QCOMPARE(m_container->positionFilter()->shareUid(), kSharer);

    // A message from the local uid must leave the running share alone. The spy still holds only
    // the emission from the start, which shows that nothing was enabled again.
    receive(envelope("share_update", kSelf, {{"ShareStatus", 0}, {"ShareStreamId", ""}}));
    QCOMPARE(m_container->positionFilter()->shareUid(), kSharer);
    QCOMPARE(enabled.count(), 1);

    receive(envelope("share_update", kSharer, {{"ShareStatus", 0}, {"ShareStreamId", ""}}));
    QVERIFY(!m_container->isSharing());
    QCOMPARE(m_container->positionFilter()->shareUid(), 0u);
    QVERIFY(m_container->positionFilter()->shareStreamId().isEmpty());
    // The end leaves background 1, not the 0 of a room in which no share has been applied yet.
    QCOMPARE(m_container->backgroundStatus(), 1);
    QCOMPARE(enabled.count(), 2);
    QCOMPARE(enabled.last().at(0).toBool(), true);

    // The share is started again because the message above has already ended it; otherwise the
    // service's stop signal would have nothing to end and the checks would pass by themselves.
    receive(envelope("share_update", kSharer, start));
    m_fakes->share()->emitOnKernel([](FakeShareService *s) { emit s->sigStopShare(); });
    m_fakes->flush();
    QVERIFY(!m_container->isSharing());
    QCOMPARE(m_container->positionFilter()->shareUid(), 0u);
    QCOMPARE(enabled.last().at(0).toBool(), true);
}

// The role column belongs to Bob. In the rows where somebody else sends the message he stays a
// plain member, so his role cannot be what ends the share.
void tst_VideoContainerSigling::shareEndComesFromTheSharerOrTheHost_data()
{
    QTest::addColumn<uint32_t>("from");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("ends");

    const int member = PeerInfo::kRoleMember;
    QTest::newRow("the sharer") << kSharer << member << true;
    QTest::newRow("another member") << kOther << member << false;
    QTest::newRow("the host") << kOther << int(PeerInfo::kRoleHost) << true;
    QTest::newRow("a co-host") << kOther << int(PeerInfo::kRoleCoHost) << true;
    QTest::newRow("somebody not in the room") << 44u << member << false;
}

// Ending the share on everybody's screen is the sharer's, or the host's.
void tst_VideoContainerSigling::shareEndComesFromTheSharerOrTheHost()
{
    QFETCH(uint32_t, from);
    QFETCH(int, role);
    QFETCH(bool, ends);

    setUpRoom(PeerInfo::kRoleMember, true, false);
    // setPeer() replaces the record that setUpRoom() made, giving Bob the row's role before the
    // share starts.
    m_fakes->room()->setPeer(kOther, QStringLiteral("Bob"), role);
    announceShare(ThreePoint);
    PositionFilter *filter = m_container->positionFilter();
    QCOMPARE(filter->shareUid(), kSharer);
    // Made after the announcement, so the emission that the start causes is not counted. An
    // accepted end then gives 1 and a refused one 0.
    QSignalSpy enabled(m_container.get(), &VideoContainer::sigSetShareScreenEnabled);

    receive(
        envelope("share_update", from,
                 {{"ShareStatus", 0}, {"ShareStreamId", share(kSharer).streamId.toStdString()}}));
    QCOMPARE(m_container->isSharing(), !ends);
    QCOMPARE(filter->shareUid(), ends ? 0u : kSharer);
    // A refused end must leave the whole layout as announced: mode ThreePoint and background 2. An
    // accepted one returns to Traditional and background 1, the same state in which shareEnds()
    // leaves the room.
    QCOMPARE(filter->shareMode(), ends ? int(Traditional) : int(ThreePoint));
    QCOMPARE(m_container->backgroundStatus(), ends ? 1 : 2);
    QCOMPARE(enabled.count(), ends ? 1 : 0);
}

// pickedDuring is -1 when the viewer picks nothing during the share. The FloatLeft row covers the
// viewer whose own style equals the one a traditional share forces.
void tst_VideoContainerSigling::announcedAgainKeepsTheViewersStyle_data()
{
    QTest::addColumn<int>("viewerStyle");
    QTest::addColumn<int>("announcements");
    QTest::addColumn<int>("pickedDuring");
    QTest::addColumn<int>("returnsTo");

    QTest::newRow("announced once") << int(FloatTop) << 1 << -1 << int(FloatTop);
    QTest::newRow("announced twice") << int(FloatTop) << 2 << -1 << int(FloatTop);
    QTest::newRow("retargeted twice, grid viewer") << int(FloatRight) << 3 << -1 << int(FloatRight);
    QTest::newRow("float_left viewer") << int(FloatLeft) << 2 << -1 << int(FloatLeft);
    // The viewer starts in FloatTop, the first announcement forces FloatLeft, then FloatTiling is
    // picked. The second announcement forces FloatLeft again, and the end must return to
    // FloatTiling: the latest choice counts, not the style from before the share.
    QTest::newRow("picked during the share, then announced again")
        << int(FloatTop) << 2 << int(FloatTiling) << int(FloatTiling);
}

// A traditional share puts the viewer into float_left; its end returns to the
// viewer's style however often the share was announced.
void tst_VideoContainerSigling::announcedAgainKeepsTheViewersStyle()
{
    QFETCH(int, viewerStyle);
    QFETCH(int, announcements);
    QFETCH(int, pickedDuring);
    QFETCH(int, returnsTo);

    setUpRoom(PeerInfo::kRoleMember, true, false);
    m_container->setLayoutStyle(PositionStyle(viewerStyle));
    PositionFilter *filter = m_container->positionFilter();
    // From the second round on the area is already in FloatLeft. If an announcement saved the
    // current style each time, it would save FloatLeft over the viewer's own style, and the end
    // would return to the wrong layout.
    for (int i = 0; i < announcements; ++i) {
        announceShare(Traditional);
        QCOMPARE(filter->positionStyle(), int(FloatLeft));
        if (i == 0 && pickedDuring >= 0) {
            m_container->setLayoutStyle(PositionStyle(pickedDuring));
        }
    }
    receive(envelope("share_update", kSharer, {{"ShareStatus", 0}, {"ShareStreamId", ""}}));
    QCOMPARE(filter->shareUid(), 0u);
    QCOMPARE(filter->positionStyle(), returnsTo);
}

// owner is the user whose camera changes after the announcement, and pausedAtStart is the state of
// the sharer's camera before it. Bob's row shows that only the sharer's camera counts: his pausing
// leaves mode 2 and background 2.
void tst_VideoContainerSigling::threePointFollowsTheSharersCamera_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("localStyle");
    QTest::addColumn<bool>("pausedAtStart");
    QTest::addColumn<uint32_t>("owner");
    QTest::addColumn<bool>("pausedAfter");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("background");

    const int none = SystemDefault;
    QTest::newRow("three-point, the camera pauses")
        << 2 << none << false << kSharer << true << 3 << 1;
    QTest::newRow("three-point, the camera resumes")
        << 2 << none << true << kSharer << false << 2 << 2;
    // The message asks for style 3 and the local setting for 2. The paused camera keeps the share
    // in mode 3 at first, and once it resumes the local choice takes effect as mode 2.
    QTest::newRow("three-point chosen here, the camera resumes")
        << 3 << 2 << true << kSharer << false << 2 << 2;
    QTest::newRow("traditional, the camera resumes")
        << 3 << none << true << kSharer << false << 3 << 1;
    QTest::newRow("three-point, another camera pauses")
        << 2 << none << false << kOther << true << 2 << 2;
}

// The sharer's camera decides between the three-point layout (camera beside
// the share, the lessons background) and the share alone in front.
void tst_VideoContainerSigling::threePointFollowsTheSharersCamera()
{
    QFETCH(int, style);
    QFETCH(int, localStyle);
    QFETCH(bool, pausedAtStart);
    QFETCH(uint32_t, owner);
    QFETCH(bool, pausedAfter);
    QFETCH(int, mode);
    QFETCH(int, background);

    setUpRoom(PeerInfo::kRoleMember, true, pausedAtStart);
    m_settings->setCurrentShareStyle(ShareStyle(localStyle));
    announceShare(style);
    // The update comes after the share is laid out, so the area has to react to the camera itself
    // and not merely read its state at the announcement.
    updateStream(video(owner, pausedAfter));

    PositionFilter *filter = m_container->positionFilter();
    QCOMPARE(filter->shareMode(), mode);
    QCOMPARE(m_container->backgroundStatus(), background);
    VideoRenderWidget *camera = m_container->renderView(video(kSharer).streamId);
    VideoRenderWidget *shared = m_container->renderView(share(kSharer).streamId);
    // The two layouts need different checks. Three-point is about where the widgets lie, so their
    // geometry is compared; otherwise the share has to be the first view in the filter's order.
    if (mode == ThreePoint) {
        // Beside the share, on its left.
        QVERIFY(!camera->isHidden());
        QVERIFY(camera->geometry().right() < shared->geometry().left());
    } else {
        QCOMPARE(filter->views().first(), shared);
    }

    // However the layout went, the end returns to the viewer's own style.
    receive(envelope("share_update", kSharer, {{"ShareStatus", 0}, {"ShareStreamId", ""}}));
    QCOMPARE(filter->positionStyle(), int(FloatTop));
}

// The second row changes the record's data while the stream stays the same. Neither kind of update
// may lead to a new subscription.
void tst_VideoContainerSigling::updateOfABigViewKeepsItsSubscription_data()
{
    QTest::addColumn<QString>("appData");
    QTest::newRow("the same record") << QString();
    QTest::newRow("new stream data") << QStringLiteral(R"({"speaker":{"starttime":0}})");
}

// The owner learns that its camera is shown big once, not again at each
// update of the stream's record.
void tst_VideoContainerSigling::updateOfABigViewKeepsItsSubscription()
{
    QFETCH(QString, appData);
    setUpRoom(PeerInfo::kRoleMember, false, false);
    VideoRenderWidget *bob = m_container->renderView(video(kOther).streamId);
    const int focused = m_container->positionFilter()->focusView(bob, false);
    QVERIFY(focused == 0 || focused == 4);
    // Layer 1 is the big picture. The rest of the test only means something once Bob's view has
    // really reached it.
    QCOMPARE(bob->videoStreamLayer(), 1);
    m_fakes->flush();
    FakeSiglingService *sigling = m_fakes->sigling();
    // Collects the statuses of the subscribe messages sent to Bob, in the order they were sent. A
    // body without a status gives -1, so it still shows up as a difference between the two lists.
    auto toBob = [sigling] {
        QList<int> statuses;
        for (const FakeSiglingService::Sent &sent : sigling->sent(QStringLiteral("subscribe"))) {
            if (sent.to == kOther) {
                statuses << JsonRead::value<int>(sent.body, "status", -1);
            }
        }
        return statuses;
    };
    // Read after the flush, so the messages caused by the focus change are already in the list and
    // cannot be mistaken for an effect of the updates.
    const QList<int> before = toBob();
    QVERIFY(before.contains(1));
    // The total over all receivers is kept too, so a needless message to somebody other than Bob
    // is also noticed.
    const int sent = sigling->sent(QStringLiteral("subscribe")).size();

    TmStreamInfo updated = video(kOther);
    updated.appData = appData;
    // Sent twice, as one update could hide a subscription that is added or repeated only from the
    // second on. The count of 1 at the end shows that none piled up.
    updateStream(updated);
    updateStream(updated);
    m_fakes->flush();
    QCOMPARE(toBob(), before);
    QCOMPARE(sigling->sent(QStringLiteral("subscribe")).size(), sent);
    QCOMPARE(bob->videoStreamLayer(), 1);
    QCOMPARE(VideoRenderManager::instance()->subscriptionCount(bob->streamId()), 1u);
}

// The style picked in the settings (stored in the settings model, then handed
// to the area) re-lays out a shown share at once, and waits while nobody shares.
void tst_VideoContainerSigling::localShareStyle()
{
    setUpRoom(PeerInfo::kRoleMember, true, false);
    PositionFilter *filter = m_container->positionFilter();
    const int styleBefore = filter->positionStyle();
    const int modeBefore = filter->shareMode();
    const int backgroundBefore = m_container->backgroundStatus();

    // Nobody shares yet, so the choice is only stored. Style, mode and background are compared
    // with the values read before it, and no share uid may appear.
    m_settings->setCurrentShareStyle(ThreePoint);
    m_container->setShareStyle(ThreePoint);
    QCOMPARE(filter->positionStyle(), styleBefore);
    QCOMPARE(filter->shareMode(), modeBefore);
    QCOMPARE(m_container->backgroundStatus(), backgroundBefore);
    QCOMPARE(filter->shareUid(), 0u);

    // Clears the stored choice first. ThreePoint would otherwise win over the announced style 0,
    // and the share would open in mode 2.
    m_settings->setCurrentShareStyle(SystemDefault);
    receive(envelope("share_update", kSharer,
                     {{"ShareStatus", 1},
                      {"ShareStreamId", share(kSharer).streamId.toStdString()},
                      {"ShareStyle", 0}}));
    QCOMPARE(filter->shareMode(), 0);
    QCOMPARE(m_container->backgroundStatus(), 1);

    // The sharer's camera is live, so three-point is possible at once and the change needs no new
    // message from the sharer.
    m_settings->setCurrentShareStyle(ThreePoint);
    m_container->setShareStyle(ThreePoint);
    QCOMPARE(filter->shareMode(), 2);
    QCOMPARE(m_container->backgroundStatus(), 2);

    m_settings->setCurrentShareStyle(FullScreen);
    m_container->setShareStyle(FullScreen);
    QCOMPARE(filter->shareMode(), 0);
    QCOMPARE(m_container->backgroundStatus(), 1);
}

// Each row breaks one thing in a message that is otherwise valid, such as a number sent as text or
// a missing FROM. The stream ids are real ones from this room where the row is not about the id,
// so the malformed part is the reason for the refusal.
void tst_VideoContainerSigling::malformedMessagesChangeNothing_data()
{
    QTest::addColumn<json>("message");
    const json shareId = share(kSharer).streamId.toStdString();
    const json lockId = video(kOther).streamId.toStdString();
    QTest::newRow("share: text status")
        << envelope("share_update", kSharer, {{"ShareStatus", "1"}, {"ShareStreamId", shareId}});
    QTest::newRow("share: number stream id")
        << envelope("share_update", kSharer, {{"ShareStatus", 1}, {"ShareStreamId", 9}});
    QTest::newRow("share: text style")
        << envelope("share_update", kSharer,
                    {{"ShareStatus", 1}, {"ShareStreamId", shareId}, {"ShareStyle", "2"}});
    QTest::newRow("share: no FROM")
        << envelope("share_update", json(), {{"ShareStatus", 1}, {"ShareStreamId", shareId}});
    QTest::newRow("share: text FROM")
        << envelope("share_update", "9", {{"ShareStatus", 1}, {"ShareStreamId", shareId}});
    QTest::newRow("share: body not an object")
        << envelope("share_update", kSharer, json::array({1, shareId}));
    QTest::newRow("share: no BODY") << json{{"CMD", "share_update"}, {"FROM", kSharer}};
    QTest::newRow("lock: number stream id")
        << envelope("lock_focus", kSharer, {{"FocusStatus", 1}, {"FocusStreamId", 10}});
    QTest::newRow("lock: text status")
        << envelope("lock_focus", kSharer, {{"FocusStatus", "1"}, {"FocusStreamId", lockId}});
    QTest::newRow("lock: no FROM")
        << envelope("lock_focus", json(), {{"FocusStatus", 1}, {"FocusStreamId", lockId}});
    QTest::newRow("lock: body not an object") << envelope("lock_focus", kSharer, json(lockId));
    QTest::newRow("subscribe: text status")
        << envelope("subscribe", kSharer, {{"status", "1"}, {"streamId", "s-windows-video-7"}});
    QTest::newRow("subscribe: body not an object") << envelope("subscribe", kSharer, json(1));
    QTest::newRow("CMD not a string") << json{{"CMD", 5}, {"FROM", kSharer}, {"BODY", {}}};
    QTest::newRow("not an object") << json::array({"share_update", kSharer});
}

void tst_VideoContainerSigling::malformedMessagesChangeNothing()
{
    QFETCH(json, message);
    // The sender is a host with a share stream, so it has the right both to share and to lock the
    // focus. With a plain member the lock rows would be refused for the role and would prove
    // nothing about the form of the message.
    setUpRoom(PeerInfo::kRoleHost, true, false);
    const QList<VideoRenderWidget *> order = m_container->positionFilter()->views();
    QSignalSpy enabled(m_container.get(), &VideoContainer::sigSetShareScreenEnabled);
    QSignalSpy chosen(m_container->publishStrategy(), &PublishStrategy::sigEncoderChosen);
    receive(message);
    QVERIFY(!m_container->isSharing());
    QCOMPARE(m_container->positionFilter()->shareUid(), 0u);
    QCOMPARE(enabled.count(), 0);
    QCOMPARE(m_container->positionFilter()->views(), order);
    QVERIFY(VideoRenderManager::instance()->roomLockStreamId().isEmpty());
    // The subscribe rows are the ones that could add an entry here; the other rows check that they
    // do not touch the list either.
    QVERIFY(m_container->publishStrategy()->subscribers().isEmpty());
}

// role is the sender's role. The last row has a host as sender and is still refused, as the room's
// speaker focus setting has to allow the lock as well.
void tst_VideoContainerSigling::roomLock_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("speakFocus");
    QTest::addColumn<bool>("locked");
    QTest::newRow("host") << int(PeerInfo::kRoleHost) << true << true;
    QTest::newRow("co-host") << int(PeerInfo::kRoleCoHost) << true << true;
    QTest::newRow("member") << int(PeerInfo::kRoleMember) << true << false;
    QTest::newRow("room without speaker focus") << int(PeerInfo::kRoleHost) << false << false;
}

void tst_VideoContainerSigling::roomLock()
{
    QFETCH(int, role);
    QFETCH(bool, speakFocus);
    QFETCH(bool, locked);
    setUpRoom(role, false, false, speakFocus);
    const QString target = video(kOther).streamId;
    // Bob must not be in front already, or the comparison below would succeed in the locked rows
    // without any move.
    QVERIFY(frontUid() != kOther);
    receive(envelope("lock_focus", kSharer,
                     {{"FocusStatus", 1}, {"FocusStreamId", target.toStdString()}}));
    QCOMPARE(VideoRenderManager::instance()->roomLockStreamId(), locked ? target : QString());
    QCOMPARE(frontUid() == kOther, locked);
    // An accepted lock also makes Bob the last sound, besides moving him to the front. A refused
    // one leaves both as they were.
    QCOMPARE(m_container->lastSound().uid == kOther, locked);

    // A stream that this area does not show changes nothing.
    receive(
        envelope("lock_focus", kSharer, {{"FocusStatus", 1}, {"FocusStreamId", "s-x-video-99"}}));
    QCOMPARE(VideoRenderManager::instance()->roomLockStreamId(), locked ? target : QString());
}

// Only the host publishes its order, only while the room follows it; the
// others take the host's order from the room notice.
void tst_VideoContainerSigling::hostOrderAndFollow()
{
    // The local user starts as a member in a room that follows the host's order. The test changes
    // the role and then the follow setting, one at a time, so each condition is seen to matter by
    // itself.
    setUpRoom(PeerInfo::kRoleMember, false, false, true, true);
    QSignalSpy published(m_container.get(), &VideoContainer::sigUpdateStreamsOrder);
    PositionFilter *filter = m_container->positionFilter();
    const QStringList order
        = {video(kOther).streamId, video(kSelf).streamId, video(kSharer).streamId};

    // The filter's signal is emitted directly, in place of a user dragging views. A member's
    // change must not be published.
    emit filter->sigOrderChanged(order);
    QCOMPARE(published.count(), 0);
    // The order travels as one string of stream ids joined with commas. Bob's camera is first in
    // it, so he has to come to the front.
    m_fakes->room()->emitOnKernel(
        [order](FakeRoomService *s) { emit s->sigRoomFocusStream(order.join(QLatin1Char(','))); });
    m_fakes->flush();
    QCOMPARE(frontUid(), kOther);

    // Same uid with a new role. The container was built while this user was a member, so it has to
    // look up the role when the order changes and not remember the first one.
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Me"), PeerInfo::kRoleHost);
    emit filter->sigOrderChanged(order);
    QCOMPARE(published.count(), 1);
    QCOMPARE(published.at(0).at(1).toString(), order.join(QLatin1Char(',')));
    // The call to the admin service is counted only after the flush, while the container's own
    // signal can be counted at once.
    m_fakes->flush();
    QCOMPARE(m_fakes->admin()->count(QStringLiteral("setRoomFocusStream")), 1);
    // The host ignores the notice of its own order.
    const QString reversed = QStringList{order.at(2), order.at(1), order.at(0)}.join(',');
    m_fakes->room()->emitOnKernel(
        [reversed](FakeRoomService *s) { emit s->sigRoomFocusStream(reversed); });
    m_fakes->flush();
    QCOMPARE(frontUid(), kOther);

    // The user is still host here, so the count that stays at 1 is due to the follow setting
    // alone.
    Room noFollow = m_fakes->room()->getRoom();
    noFollow.roomlayoutfollow = false;
    m_fakes->room()->setRoom(noFollow);
    emit filter->sigOrderChanged(order);
    QCOMPARE(published.count(), 1);
}

// blocker names the one condition that should keep the focus still; an empty one means none. The
// rows with a blocker use the level and step of the first row, which does move the focus, so the
// blocker is the only difference.
void tst_VideoContainerSigling::speakerFocus_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("moves");
    QTest::newRow("loud streak") << QString() << 40.0f << 100 << true;
    // The threshold itself counts as loud: 15.0 moves the focus and 14.9 does not.
    QTest::newRow("at the threshold") << QString() << 15.0f << 100 << true;
    QTest::newRow("below the threshold") << QString() << 14.9f << 100 << false;
    // Just as loud as the first row, but the reports are 600 ms apart instead of 100. Such gaps
    // break the streak, so the focus never moves although the speaker is heard over the same span.
    QTest::newRow("broken streak") << QString() << 40.0f << 600 << false;
    QTest::newRow("while sharing") << QStringLiteral("sharing") << 40.0f << 100 << false;
    QTest::newRow("following the host") << QStringLiteral("follow") << 40.0f << 100 << false;
    QTest::newRow("room lock") << QStringLiteral("roomlock") << 40.0f << 100 << false;
    QTest::newRow("user lock") << QStringLiteral("userlock") << 40.0f << 100 << false;
    QTest::newRow("tiling") << QStringLiteral("tiling") << 40.0f << 100 << false;
    QTest::newRow("speaker focus off") << QStringLiteral("off") << 40.0f << 100 << false;
}

void tst_VideoContainerSigling::speakerFocus()
{
    QFETCH(QString, blocker);
    QFETCH(float, level);
    QFETCH(int, stepMs);
    QFETCH(bool, moves);
    // Speaker focus and following are part of the room's record, so these two blockers go in
    // before the container is built. The others are applied to the finished room below.
    setUpRoom(PeerInfo::kRoleMember, false, false, blocker != QLatin1String("off"),
              blocker == QLatin1String("follow"));
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    if (blocker == QLatin1String("sharing")) {
        m_fakes->share()->setSharing(true);
    } else if (blocker == QLatin1String("roomlock")) {
        // The lock holds the local user's camera and not Bob's, so a lock that works keeps Bob out
        // of the front.
        registry->setRoomLockStreamId(video(kSelf).streamId);
    } else if (blocker == QLatin1String("userlock")) {
        registry->setUserLockStreamId(video(kSelf).streamId);
    } else if (blocker == QLatin1String("tiling")) {
        m_container->setLayoutStyle(FloatTiling);
    }
    QVERIFY(frontUid() != kOther);
    speak(kOther, 1000, 5000, stepMs, level);
    QCOMPARE(frontUid() == kOther, moves);
    // The recorded focus speaker is checked besides the visible order, so a switch that is noted
    // but not shown, or the reverse, fails.
    QCOMPARE(m_container->focusSpeaker().uid == kOther, moves);
}

// Every recorded switch restarts the clock, so the focus changes hands at
// most once in two seconds however loud the next speaker is.
void tst_VideoContainerSigling::focusSwitchesAreApart()
{
    setUpRoom(PeerInfo::kRoleMember, false, false);
    qint64 firstSwitch = -1;
    qint64 secondSwitch = -1;
    // Bob speaks until he has the focus, then Ann speaks at every tick, with no pause between
    // them. The time of each switch is noted at the tick where it first shows, so it is exact to
    // 100 ms.
    for (m_now = 1000; m_now <= 12000; m_now += 100) {
        const uint32_t speaker = firstSwitch < 0 ? kOther : kSharer;
        m_container->speakerFocus(speaker, 50.0f);
        if (firstSwitch < 0 && m_container->focusSpeaker().uid == kOther) {
            firstSwitch = m_now;
        } else if (secondSwitch < 0 && m_container->focusSpeaker().uid == kSharer) {
            secondSwitch = m_now;
        }
    }
    QVERIFY(firstSwitch > 0);
    QVERIFY(secondSwitch > 0);
    // The gap has to be larger than kSwitchGapMs, not equal to it. On failure both times are
    // printed, since the difference alone would not show which switch came at the wrong moment.
    QVERIFY2(secondSwitch - firstSwitch > VideoContainer::kSwitchGapMs,
             qPrintable(QStringLiteral("%1 then %2").arg(firstSwitch).arg(secondSwitch)));
    QCOMPARE(frontUid(), kSharer);
    // A quiet report from the focused speaker does not take it away.
    m_container->speakerFocus(kOther, 5.0f);
    QCOMPARE(frontUid(), kSharer);
}

void tst_VideoContainerSigling::shareCaption_data()
{
    QTest::addColumn<bool>("cameraPaused");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("three-point, live camera") << false << 2 << true;
    QTest::newRow("three-point, paused camera") << true << 2 << false;
    QTest::newRow("full screen") << false << 0 << false;
}

// The speaker and the content under the sharer's camera, in the room's caption
// colour, only in the three-point layout with a live camera.
void tst_VideoContainerSigling::shareCaption()
{
    QFETCH(bool, cameraPaused);
    QFETCH(int, style);
    QFETCH(bool, drawn);

    setUpRoom(PeerInfo::kRoleMember, true, cameraPaused);
    // getRoom() gives a record to change and setRoom() puts it back. The caption colour and the
    // sharing peer are in place before the share is announced, so they are known when the caption
    // is painted.
    Room record = m_fakes->room()->getRoom();
    record.fontcolor = QStringLiteral("#ff0000");
    m_fakes->room()->setRoom(record);
    m_fakes->share()->setSharingPeer(m_fakes->room()->getPeers().value(kSharer));
    receive(envelope("share_update", kSharer,
                     {{"ShareStatus", 1},
                      {"ShareStreamId", share(kSharer).streamId.toStdString()},
                      {"ShareStyle", style},
                      {"ShareSpeaker", "Ann Lee"},
                      {"ShareContentText", "Algebra and its friends"}}));

    // The container's own painting, without the views on top of it.
    QImage image(m_container->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled first; black cannot be taken for the
    // red caption.
    image.fill(Qt::black);
    // The default flags of render() include DrawChildren, which would paint the views into the
    // image too. Empty flags leave them out, so red pixels can only come from the container.
    m_container->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for each pixel that is clearly red. The caption's pure red is 255, 0, 0, and
            // the margins also accept the slightly darker edges that smooth text has.
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    }
    // The picture is saved only when the variable is set, one file for each row, to look at the
    // caption by eye. It has no influence on the result.
    if (!qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        image.save(QDir(qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR"))
                       .filePath(QStringLiteral("share_caption_%1.png").arg(QTest::currentDataTag())));
    }
    // A count is used instead of a comparison with a stored picture, because the shape of the
    // letters depends on the fonts of the machine. More than 50 red pixels mean text; a few stray
    // ones do not.
    QCOMPARE(red > 50, drawn);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below it for the slots and the meta-object to link.
QTEST_MAIN(tst_VideoContainerSigling)
#include "tst_videocontainersigling.moc"
