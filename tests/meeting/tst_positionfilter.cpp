// The layout engine on real render views under the offscreen platform: the
// views get the rectangles of the pure layout, stream layers follow what is
// shown big, paging buttons page, the host's lock goes out as "lock_focus",
// share modes and debate camps apply.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/quserconfig.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "meeting/positionfilter.h"
#include "screenshot.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The id of the local user in every test; the streams the tests add belong to peers from 2 upward.
constexpr uint32_t kSelf = 1;

// Peer 3 gets "s-windows-video-3", the very text that hostLockSendsLockFocus expects in its
// message, so the format cannot change alone.
TmStreamInfo cameraStream(uint32_t peer, bool paused = false)
{
    TmStreamInfo info;
    info.peerid = peer;
    info.streamType = TmStreamInfo::kVideoStream;
    info.streamId = QStringLiteral("s-windows-video-%1").arg(peer);
    info.paused = paused;
    return info;
}

// The id for peer 3 ends in 1003, but peerid stays 3. That shared peerid is what ties a share to
// its owner's camera.
TmStreamInfo shareStream(uint32_t peer)
{
    TmStreamInfo info;
    info.peerid = peer;
    info.streamType = TmStreamInfo::kScreenShareStream;
    info.streamId = QStringLiteral("s-windows-screenshare-%1").arg(peer + 1000);
    return info;
}

// The application's style sheet, and a visible tile for views that have no
// frame yet, for the screenshots of a review.
void styleForScreenshot(QWidget *container)
{
    QFile file(QStringLiteral(":/Resources/main.qss"));
    // If the resource cannot be opened the sheet is empty, and just the container and tile rules
    // below apply.
    const QString sheet
        = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    container->setStyleSheet(
        scaleStyleSheet(sheet, 1.0)
        + QStringLiteral("QWidget#VideoContainerUnderTest { background: rgb(39,41,43); }"
                         "VideoRenderWidget { background: rgb(48,48,56);"
                         " border: 1px solid rgb(140,191,38); }"));
}

// Takes the text as it is, so a test can also give a peer app data that does not parse.
PeerInfo withAppData(uint32_t id, const char *appData)
{
    PeerInfo peer = FakeRoomService::makePeer(id);
    peer.appdata = QString::fromUtf8(appData);
    return peer;
}

} // namespace

// Stands in for the video container: records the grid area it is handed.
class RecordingContainer : public QWidget
{
    Q_OBJECT

public:
    QList<QRect> subRects;

public slots:
    // No test connects this slot. subRectAndSizeGuard expects as many calls here as the filter's
    // signal has emissions, so the filter has to reach its parent container by itself, and the
    // slot must keep its name and signature.
    void setSubRect(QRect rect) { subRects.append(rect); }
};

class tst_PositionFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void viewsGetThePureGeometry_data();
    void viewsGetThePureGeometry();
    void streamLayersFollowBigViews();
    void pagingButtonsPageAndClamp();
    void hostLockSendsLockFocus();
    void shareModesThroughTheFilter();
    void localShareStyleAndUnknownValues();
    void debateRoomWithBadAppdata();
    void lookupsStayInTheOwnViews();
    void deletedViewLeavesTheLayout();
    void subRectAndSizeGuard();

private:
    // Needs makeFilter to have run in the same test, because it hands the view to m_filter.
    VideoRenderWidget *addView(const TmStreamInfo &info);
    void makeFilter(double scale = 1.0);

    // One set of fakes serves the whole run. The room and signalling pointers below are borrowed
    // from it and are used only while it lives.
    std::unique_ptr<FakeServices> m_fakes;
    FakeRoomService *m_room = nullptr;
    FakeSiglingService *m_sigling = nullptr;
    QSharedPointer<TmSettingsModel> m_settings;
    std::unique_ptr<RecordingContainer> m_container;
    // Owned by the container as its child, not by this pointer.
    PositionFilter *m_filter = nullptr;
};

void tst_PositionFilter::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_room = m_fakes->room();
    m_sigling = m_fakes->sigling();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
}

void tst_PositionFilter::cleanupTestCase()
{
    // The static render context gives up the settings model before the fakes behind it go away.
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

void tst_PositionFilter::init()
{
    // The reset comes first, since it would otherwise wipe the own id and peer set next.
    m_room->resetFake();
    m_room->setCurrentId(kSelf);
    m_room->setPeer(kSelf);
    // Sends that earlier tests queued onto the kernel thread land first.
    m_fakes->flush();
    // Cleared only after the flush; the other way round, a late send from the previous test would
    // be counted in this one.
    m_sigling->clearCalls();
    // The settings model is shared by all tests, so a share style left by one that stopped halfway
    // is put back here.
    m_settings->setCurrentShareStyle(SystemDefault);
    m_settings->setShareWithOthersShow(true);
    m_container = std::make_unique<RecordingContainer>();
    m_container->setObjectName(QStringLiteral("VideoContainerUnderTest"));
    // The container is sized but not shown, and the filter learns its area separately through
    // setAreaSize.
    m_container->resize(1920, 1080);
}

void tst_PositionFilter::cleanup()
{
    // Deleting the container deletes the filter and the remaining views with it, so the pointer is
    // cleared first.
    m_filter = nullptr;
    m_container.reset();
    // The registry is one instance for the whole process; lock and focus ids left in it would
    // steer the layout of the next test.
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    registry->setRoomLockStreamId(QString());
    registry->setUserLockStreamId(QString());
    registry->setFocusStreamId(QString());
}

void tst_PositionFilter::makeFilter(double scale)
{
    m_filter = new PositionFilter(m_container.get());
    m_filter->setScaleFactor(scale);
    // The three-point rectangles expected in shareModesThroughTheFilter hold with this setting on.
    m_filter->setThreePointWide(true);
}

VideoRenderWidget *tst_PositionFilter::addView(const TmStreamInfo &info)
{
    // A peer that already exists is left alone, so a role or app data set by the test beforehand
    // survives. The debate test depends on this.
    if (!m_room->hasPeer(info.peerid)) {
        m_room->setPeer(info.peerid);
    }
    auto *view = new VideoRenderWidget(m_container.get(), false);
    // The stream is set before the view is added, so the filter can already see its owner and type
    // when it takes the view in.
    view->setStreamInfo(info);
    m_filter->addRenderView(view);
    return view;
}

void tst_PositionFilter::viewsGetThePureGeometry_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("scale");
    // Seven styles, two view counts and two scales make 28 rows, with names such as "style 0, 4
    // views, s1.25".
    for (int style : {0, 1, 2, 3, 4, 5, 90}) {
        for (int count : {4, 9}) {
            for (double scale : {1.0, 1.25}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("style %1, %2 views, s%3").arg(style).arg(count).arg(scale)))
                    << style << count << scale;
            }
        }
    }
}

// Both sides use the same layout function, so this does not check its arithmetic. It checks that
// the filter feeds it the right input and carries every part of the result over to the real
// widgets.
void tst_PositionFilter::viewsGetThePureGeometry()
{
    QFETCH(int, style);
    QFETCH(int, count);
    QFETCH(double, scale);
    makeFilter(scale);

    // The expected layout is built from plain values, not from the filter.
    LayoutInput input;
    input.area = QSize(1920, 1080);
    input.scale = scale;
    input.style = style;
    input.captionColor = Room().fontcolor;
    const QSize button = PositionLayout::pagingButtonSize(scale);
    // Style 0 pages sideways and style 90 up and down; the other styles have no buttons and keep
    // the default sizes in the input.
    if (style == 0) {
        input.moveLeftSize = input.moveRightSize = button;
    } else if (style == 90) {
        input.moveUpSize = input.moveDownSize = button;
    }
    QList<VideoRenderWidget *> views;
    for (int i = 0; i < count; ++i) {
        // In style 90 the third view is a shared screen.
        const TmStreamInfo info = style == 90 && i == 2 ? shareStream(2) : cameraStream(2 + i);
        views.append(addView(info));
        LayoutItem item;
        item.streamId = info.streamId;
        item.ownerId = info.peerid;
        item.screenShare = info.streamType == TmStreamInfo::kScreenShareStream;
        // Items go in by the order of the views, because the results are matched to them by index
        // below.
        input.items.append(item);
    }
    m_filter->setPositionStyle(PositionStyle(style));
    // The area comes last. Until it is set nothing is laid out, so the views are placed with the
    // final style and the full list.
    m_filter->setAreaSize(1920, 1080);
    const LayoutResult expected = PositionLayout::compute(input);
    QCOMPARE(m_filter->views(), views);
    QCOMPARE(m_filter->contentRect(), expected.contentRect);

    for (int i = 0; i < count; ++i) {
        const ItemPlacement &p = expected.items.at(i);
        VideoRenderWidget *view = views.at(i);
        const QByteArray where = "view " + QByteArray::number(i);
        // An empty optional, or Keep, means the layout leaves that property as it is, so there is
        // nothing to compare. Where a geometry is given, minimum and maximum size must equal it,
        // which fixes the view's size.
        if (p.geometry) {
            QCOMPARE(view->geometry(), *p.geometry);
            QCOMPARE(view->minimumSize(), p.geometry->size());
            QCOMPARE(view->maximumSize(), p.geometry->size());
        }
        if (p.visibility != LayoutVisibility::Keep) {
            // isHidden is used because the container is not shown: isVisible would be false for
            // every child, whatever the layout asked for.
            QVERIFY2(view->isHidden() == (p.visibility == LayoutVisibility::Hide), where);
        }
        if (p.layer) {
            QVERIFY2(view->videoStreamLayer() == *p.layer, where);
        }
        if (p.placed) {
            QVERIFY2(view->isPlaced() == *p.placed, where);
        }
    }

    // A failed check inside returns from the lambda alone. The row still counts as failed, but the
    // checks after the call go on.
    auto checkButton = [scale](QPushButton *button, const ControlPlacement &placement) {
        QVERIFY(button);
        QCOMPARE(button->size(), PositionLayout::pagingButtonSize(scale));
        if (placement.position) {
            QCOMPARE(button->pos(), *placement.position);
        }
        if (placement.visibility != LayoutVisibility::Keep) {
            QCOMPARE(button->isHidden(), placement.visibility == LayoutVisibility::Hide);
        }
    };
    if (style == 0) {
        checkButton(m_filter->moveLeftButton(), expected.moveLeft);
        checkButton(m_filter->moveRightButton(), expected.moveRight);
        // The left button carries the number of views that fit the strip as a dynamic property;
        // the paging test reads it there too.
        QCOMPARE(m_filter->moveLeftButton()->property("capacity").toInt(), *expected.capacity);
    } else if (style == 90) {
        checkButton(m_filter->moveUpButton(), expected.moveUp);
        checkButton(m_filter->moveDownButton(), expected.moveDown);
        QVERIFY(m_filter->shareUserLabel());
        QCOMPARE(m_filter->shareUserLabel()->geometry(), *expected.caption);
    } else {
        QVERIFY(!m_filter->moveLeftButton() && !m_filter->moveUpButton());
    }
    // Two of the 28 rows are pictured, and only after all checks, since the style sheet could
    // change what they measure.
    if (count == 9 && (style == 0 || style == 90) && scale == 1.0) {
        styleForScreenshot(m_container.get());
        saveScreenshot(m_container.get(), QStringLiteral("layout_style_%1").arg(style));
    }
}

// Follows three cameras through focus, style changes and removal. Layer 1 is the big stream and
// layer 0 the small one; each change must show in the view, in the registry's subscription count
// and in the messages to the stream's owner.
void tst_PositionFilter::streamLayersFollowBigViews()
{
    makeFilter();
    m_filter->setAreaSize(1920, 1080);
    m_filter->setPositionStyle(FloatTop);
    VideoRenderWidget *a = addView(cameraStream(2));
    VideoRenderWidget *b = addView(cameraStream(3));
    VideoRenderWidget *c = addView(cameraStream(4));
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();

    auto layers = [&] {
        return QVector<int>{a->videoStreamLayer(), b->videoStreamLayer(), c->videoStreamLayer()};
    };
    QCOMPARE(layers(), (QVector<int>{1, 0, 0}));
    QCOMPARE(registry->subscriptionCount(a->streamId()), 1u);
    // Sends run queued on the kernel thread: check them once all have landed.
    QVERIFY(m_fakes->flush());
    QCOMPARE(m_sigling->sent(QStringLiteral("subscribe")).size(), 1);
    const FakeSiglingService::Sent first = m_sigling->sent(QStringLiteral("subscribe")).first();
    QCOMPARE(first.to, 2u);
    // The fallback -1 is no real status, so a missing key fails the comparison instead of passing
    // for 0.
    QCOMPARE(first.body.value("status", -1), 1);

    // A focused view takes the big layer with the main position.
    QCOMPARE(m_filter->focusView(c, false), 0);
    QCOMPARE(layers(), (QVector<int>{0, 0, 1}));
    QCOMPARE(registry->subscriptionCount(a->streamId()), 0u);
    QCOMPARE(registry->focusStreamId(), c->streamId());

    // Tiling shows no view big, so all layers drop to 0; dual main shows the first two big. Focus
    // had swapped c with a, not moved the others along, which is why b is the second.
    m_filter->setPositionStyle(FloatTiling);
    QCOMPARE(layers(), (QVector<int>{0, 0, 0}));
    m_filter->setPositionStyle(FloatDualMain);
    QCOMPARE(layers(), (QVector<int>{0, 1, 1})); // order is c, b, a

    // A view leaving the layout gives its big layer back; the next takes the place.
    m_filter->removeRenderView(c);
    QCOMPARE(c->videoStreamLayer(), 0);
    QVERIFY(!c->isPlaced());
    QCOMPARE(registry->subscriptionCount(c->streamId()), 0u);
    QCOMPARE(m_filter->views(), (QList<VideoRenderWidget *>{b, a}));
    QCOMPARE(b->videoStreamLayer(), 1);
    QCOMPARE(a->videoStreamLayer(), 1);
    // Each owner hears every change of its stream's layer, once and in order.
    auto statusesTo = [this](uint32_t peer) {
        QVector<int> statuses;
        for (const FakeSiglingService::Sent &s : m_sigling->sent(QStringLiteral("subscribe"))) {
            if (s.to == peer) {
                statuses.append(s.body.value("status", -1));
            }
        }
        return statuses;
    };
    QVERIFY(m_fakes->flush());
    // Peer 4 owns c: focused 1, tiling 0, dual main 1, removed 0. Peer 3 hears a single 1, because
    // b stays big when c leaves. Peer 2 starts with 1, loses it to the focus, and gets it back
    // once a moves up to second place.
    QCOMPARE(statusesTo(4), (QVector<int>{1, 0, 1, 0}));
    QCOMPARE(statusesTo(3), (QVector<int>{1}));
    QCOMPARE(statusesTo(2), (QVector<int>{1, 0, 1}));
}

// Ten views make one big view and nine in the strip. With room for seven, the first shown position
// runs from 1 to 9 - 7 + 1 = 3, and a click moves it by one view, not by a whole page.
void tst_PositionFilter::pagingButtonsPageAndClamp()
{
    makeFilter();
    m_filter->setPositionStyle(FloatTop);
    m_filter->setAreaSize(1920, 1080);
    QList<VideoRenderWidget *> views;
    for (int i = 0; i < 10; ++i) {
        views.append(addView(cameraStream(2 + i)));
    }
    QPushButton *left = m_filter->moveLeftButton();
    QPushButton *right = m_filter->moveRightButton();
    QCOMPARE(left->objectName(), QStringLiteral("btn_move_left"));
    QCOMPARE(right->objectName(), QStringLiteral("btn_move_right"));
    auto pos = [&] { return left->property("current_pos").toInt(); };
    // Starts at index 1 because view 0 is the big one. It reads the test's own list, so the
    // numbers mean the order of adding.
    auto strip = [&] {
        QVector<int> shown;
        for (int i = 1; i < views.size(); ++i) {
            if (!views.at(i)->isHidden()) {
                shown.append(i);
            }
        }
        return shown;
    };

    QCOMPARE(left->property("capacity").toInt(), 7);
    QVERIFY(left->isHidden());
    QVERIFY(!right->isHidden());
    QCOMPARE(strip(), (QVector<int>{1, 2, 3, 4, 5, 6, 7}));

    left->click(); // at the first page: nothing
    QCOMPARE(pos(), 1);

    right->click();
    QCOMPARE(pos(), 2);
    QCOMPARE(strip(), (QVector<int>{2, 3, 4, 5, 6, 7, 8}));
    QVERIFY(!left->isHidden());

    right->click();
    QCOMPARE(pos(), 3);
    QCOMPARE(strip(), (QVector<int>{3, 4, 5, 6, 7, 8, 9}));
    QVERIFY(right->isHidden());
    // The button is hidden at the end of the strip, so the slot is called directly to try a step
    // beyond it.
    m_filter->extraMoveRightBtnClicked(); // past the last page: clamped
    QCOMPARE(pos(), 3);

    left->click();
    QCOMPARE(pos(), 2);

    // Removing a view starts the strip again at its first page.
    m_filter->removeRenderView(views.takeLast());
    QCOMPARE(pos(), 1);
    QCOMPARE(strip(), (QVector<int>{1, 2, 3, 4, 5, 6, 7}));

    // A new style brings new buttons that start at 1; float-left-big pages up and down.
    m_filter->setPositionStyle(FloatLeftBig);
    // The filter no longer hands out the sideways buttons, so left, right and the lambdas that
    // read them are not used from here on.
    QVERIFY(!m_filter->moveLeftButton());
    QPushButton *down = m_filter->moveDownButton();
    QCOMPARE(m_filter->moveUpButton()->property("current_pos").toInt(), 1);
    const int capacity = m_filter->moveUpButton()->property("capacity").toInt();
    // Nine views leave eight beside the big one. A capacity below eight guarantees that the click
    // down has a page to go to, which pushes view 1 out.
    QVERIFY(capacity > 0 && capacity < 8);
    down->click();
    QCOMPARE(m_filter->moveUpButton()->property("current_pos").toInt(), 2);
    QVERIFY(views.at(1)->isHidden());
}

void tst_PositionFilter::hostLockSendsLockFocus()
{
    // The role has to be set before the lock, because lockFocus acts only for those allowed to
    // lock; the end of the test shows the refusal.
    m_room->setPeer(kSelf, QString(), PeerInfo::kRoleHost);
    makeFilter();
    m_filter->setPositionStyle(FloatLeft);
    m_filter->setAreaSize(1920, 1080);
    VideoRenderWidget *a = addView(cameraStream(2));
    VideoRenderWidget *b = addView(cameraStream(3));
    QSignalSpy own(m_filter, &PositionFilter::sigSetLockFocus);

    m_filter->lockFocus(b);
    QCOMPARE(m_filter->views().first(), b);
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    QCOMPARE(registry->roomLockStreamId(), b->streamId());

    m_filter->lockFocus(b); // again: the lock is lifted
    QCOMPARE(registry->roomLockStreamId(), QString());

    QVERIFY(m_fakes->flush());
    QCOMPARE(m_sigling->sent(QStringLiteral("lock_focus")).size(), 2);
    const QList<FakeSiglingService::Sent> sent = m_sigling->sent(QStringLiteral("lock_focus"));
    // The whole text is compared, so an added, missing or renamed key fails. Lifting the lock
    // sends status 0 with an empty stream id.
    QCOMPARE(QString::fromStdString(sent.at(0).body.dump()),
             QStringLiteral(R"({"FocusStatus":1,"FocusStreamId":"s-windows-video-3"})"));
    QCOMPARE(QString::fromStdString(sent.at(1).body.dump()),
             QStringLiteral(R"({"FocusStatus":0,"FocusStreamId":""})"));
    for (const FakeSiglingService::Sent &s : sent) {
        // The lock is for the whole room and has 0 as its receiver, unlike "subscribe", which goes
        // to the owner of the stream.
        QCOMPARE(s.scope, int(Room::ScopeRoom));
        QCOMPARE(s.to, 0u);
        QVERIFY(s.onOwnThread); // a queued call onto the kernel thread
    }
    QCOMPARE(own.size(), 2);
    QCOMPARE(own.at(0).at(0).toString(), QStringLiteral("lock_focus"));

    // A member's lock request changes nothing and sends nothing.
    m_room->setPeer(kSelf, QString(), PeerInfo::kRoleMember);
    m_filter->lockFocus(a);
    QCOMPARE(m_filter->views().first(), b);
    QCOMPARE(own.size(), 2);
    // Needed for the negative check as well: without the flush, a wrongly sent message could still
    // be waiting in the queue.
    QVERIFY(m_fakes->flush());
    QCOMPARE(m_sigling->sent(QStringLiteral("lock_focus")).size(), 2);
}

void tst_PositionFilter::shareModesThroughTheFilter()
{
    makeFilter();
    m_filter->setPositionStyle(FloatTop);
    m_filter->setAreaSize(1920, 1080);
    VideoRenderWidget *other = addView(cameraStream(2));
    VideoRenderWidget *share = addView(shareStream(3));
    // Peer 3 owns both this camera and the share, so the share layouts can treat it differently
    // from the other cameras.
    VideoRenderWidget *sharerCamera = addView(cameraStream(3));
    VideoRenderWidget *another = addView(cameraStream(4));
    QSignalSpy modes(m_filter, &PositionFilter::sigShareModeChanged);

    // Names the sharer and the stream first; applyShareStyle then decides how that share is laid
    // out.
    m_filter->setScreenShareMode(3, share->streamId());
    m_filter->applyShareStyle(FullScreen);
    QCOMPARE(m_filter->shareMode(), 0);
    QCOMPARE(share->geometry(), QRect(0, 0, 1920, 1080));
    QCOMPARE(share->videoStreamLayer(), 1);
    // Hidden views must also hold no big layer, or their owners would go on sending a stream that
    // nobody sees.
    for (VideoRenderWidget *view : {other, sharerCamera, another}) {
        QVERIFY(view->isHidden());
        QCOMPARE(view->videoStreamLayer(), 0);
    }
    QVERIFY(!m_filter->moveLeftButton()); // no paging in a share layout
    // No focus while a share is shown.
    QCOMPARE(m_filter->focusView(another, true), 1);

    m_filter->applyShareStyle(FramedFullScreen);
    // A border of 30 on each side: 1920 - 60 = 1860 and 1080 - 60 = 1020.
    QCOMPARE(share->geometry(), QRect(30, 30, 1860, 1020));

    m_filter->applyShareStyle(ThreePoint);
    // The camera starts at 10 and is 520 wide; another gap of 10 puts the share at 540. Both keep
    // close to 16:9.
    QCOMPARE(share->geometry(), QRect(540, 50, 1365, 768));
    QCOMPARE(sharerCamera->geometry(), QRect(10, 50, 520, 292));
    QVERIFY(!sharerCamera->isHidden());
    QCOMPARE(sharerCamera->videoStreamLayer(), 1);
    QVERIFY(!other->isHidden());
    QCOMPARE(other->geometry().size(), QSize(160, 90));

    // The normal layout: float_left with the share in front and its owner's camera next.
    m_filter->applyShareStyle(Traditional);
    QCOMPARE(m_filter->positionStyle(), int(FloatLeft));
    // The views were added as other, share, sharerCamera, another, so this order comes from the
    // share layout and not from adding.
    QCOMPARE(m_filter->views().mid(0, 2), (QList<VideoRenderWidget *>{share, sharerCamera}));
    QCOMPARE(share->videoStreamLayer(), 1);
    QVERIFY(m_filter->shareUserLabel());
    // Four styles were applied, one signal each; the last carries the mode of the normal layout.
    QCOMPARE(modes.size(), 4);
    QCOMPARE(modes.last().at(0).toInt(), 3);

    // The end of the share returns to the style before it.
    m_filter->setScreenShareMode(0, QString());
    QCOMPARE(m_filter->positionStyle(), int(FloatTop));
    QCOMPARE(m_filter->shareMode(), 3);
    QVERIFY(m_filter->moveLeftButton());
    QCOMPARE(m_filter->focusView(another, true), 0);
}

void tst_PositionFilter::localShareStyleAndUnknownValues()
{
    makeFilter();
    m_filter->setAreaSize(1920, 1080);
    // A number outside the known styles falls back to FloatTop, complete with its paging buttons.
    m_filter->setPositionStyle(PositionStyle(42));
    QCOMPARE(m_filter->positionStyle(), int(FloatTop));
    QVERIFY(m_filter->moveLeftButton());

    VideoRenderWidget *share = addView(shareStream(3));
    addView(cameraStream(3, true)); // the sharer's camera is paused
    m_filter->setScreenShareMode(3, share->streamId());

    // The style chosen on this computer wins over the share's own.
    m_settings->setCurrentShareStyle(FramedFullScreen);
    // The share asks for three-point, but the local setting is framed full screen, so the mode
    // becomes 1.
    m_filter->applyShareStyle(ThreePoint);
    QCOMPARE(m_filter->shareMode(), 1);

    // Three-point with a paused camera becomes the normal layout.
    m_settings->setCurrentShareStyle(SystemDefault);
    // SystemDefault lets the share's own style through again. Three-point needs the sharer's
    // camera beside the share, and that camera is paused, so mode 3 results.
    m_filter->applyShareStyle(ThreePoint);
    QCOMPARE(m_filter->shareMode(), 3);

    m_filter->applyShareStyle(17);
    QCOMPARE(m_filter->shareMode(), 3);
}

void tst_PositionFilter::debateRoomWithBadAppdata()
{
    Room room;
    // Room type 1 turns on the debate layout, which then takes precedence over the FloatTop style
    // set below.
    room.roomtype = 1;
    m_room->setRoom(room);
    makeFilter();
    m_filter->setPositionStyle(FloatTop);
    m_filter->setAreaSize(1920, 1080);
    // Role 1 stands on the left, 2 on the right, 3 in the top centre. The last two peers have a
    // role given as text and data that is not JSON. All are set before addView, which would
    // otherwise create them without app data.
    m_room->setPeer(withAppData(2, R"({"debateRole":1})"));
    m_room->setPeer(withAppData(3, R"({"debateRole":2})"));
    m_room->setPeer(withAppData(4, R"({"debateRole":3})"));
    m_room->setPeer(withAppData(5, R"({"debateRole":3})"));
    m_room->setPeer(withAppData(6, R"({"debateRole":"2"})"));
    m_room->setPeer(withAppData(7, "not json at all"));
    VideoRenderWidget *positive = addView(cameraStream(2));
    VideoRenderWidget *negative = addView(cameraStream(3));
    VideoRenderWidget *centre1 = addView(cameraStream(4));
    VideoRenderWidget *centre2 = addView(cameraStream(5));
    VideoRenderWidget *textRole = addView(cameraStream(6));
    VideoRenderWidget *broken = addView(cameraStream(7));
    VideoRenderWidget *share = addView(shareStream(8));

    m_filter->relayout();
    // Widths across: 10 + 364 + 20 = 394 for the share, 394 + 1132 + 20 = 1546 for the negative
    // side, and 1546 + 364 leaves 10 at the right edge. Downwards, 130 + 204 + 20 = 354 starts the
    // second row.
    QCOMPARE(positive->geometry(), QRect(10, 354, 364, 204));
    QCOMPARE(negative->geometry(), QRect(1546, 354, 364, 204));
    QCOMPARE(centre1->geometry(), QRect(586, 130, 364, 204));
    QCOMPARE(centre2->geometry(), QRect(970, 130, 364, 204));
    QCOMPARE(share->geometry(), QRect(394, 354, 1132, 636));
    QCOMPARE(share->videoStreamLayer(), 1);
    QCOMPARE(centre1->videoStreamLayer(), 0);
    QVERIFY(positive->isPlaced() && centre2->isPlaced());
    // Unreadable roles: not placed by the debate layout.
    QVERIFY(!textRole->isPlaced());
    QVERIFY(!broken->isPlaced());

    QLabel *pos = m_filter->positiveLabel();
    QLabel *neg = m_filter->negativeLabel();
    QVERIFY(pos && neg);
    QCOMPARE(pos->text(), QStringLiteral("Positive"));
    QCOMPARE(neg->text(), QStringLiteral("Negative"));
    // Each label has the same left edge and width as the camera of its camp, and its top lines up
    // with the centre row.
    QCOMPARE(pos->geometry(), QRect(10, 130, 364, 70));
    QCOMPARE(neg->geometry(), QRect(1546, 130, 364, 70));
    QCOMPARE(pos->alignment(), Qt::AlignCenter);
    // The style's paging buttons stay out of the camps.
    QVERIFY(m_filter->moveLeftButton()->isHidden());
    QVERIFY(m_filter->moveRightButton()->isHidden());
    styleForScreenshot(m_container.get());
    saveScreenshot(m_container.get(), QStringLiteral("layout_debate"));
}

void tst_PositionFilter::lookupsStayInTheOwnViews()
{
    makeFilter();
    m_filter->setPositionStyle(FloatLeft);
    m_filter->setAreaSize(1920, 1080);
    VideoRenderWidget *a = addView(cameraStream(2));
    VideoRenderWidget *b = addView(cameraStream(3));
    // A view of the registry that is not part of the layout (a preview, the mini window).
    VideoRenderWidget foreign(nullptr, false);
    foreign.setStreamInfo(cameraStream(9));
    // An unusual rectangle that no layout would produce, so any placing of this view by the filter
    // shows up.
    foreign.setGeometry(5, 5, 50, 50);

    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    // The user lock names the foreign stream. Once the room lock is released, the filter must not
    // bring that view in as the next one to lock.
    registry->setUserLockStreamId(foreign.streamId());
    registry->setRoomLockStreamId(a->streamId());
    m_filter->releaseRoomLock();
    QCOMPARE(m_filter->views(), (QList<VideoRenderWidget *>{a, b}));
    QCOMPARE(foreign.geometry(), QRect(5, 5, 50, 50));
    QCOMPARE(foreign.videoStreamLayer(), 0);

    registry->setFocusStreamId(foreign.streamId());
    // The focus points at the foreign view and the id passed in belongs to no view, so neither may
    // change the order.
    m_filter->removeFocus(QStringLiteral("gone"));
    QCOMPARE(m_filter->views().first(), a);
    QCOMPARE(foreign.geometry(), QRect(5, 5, 50, 50));
}

void tst_PositionFilter::deletedViewLeavesTheLayout()
{
    makeFilter();
    m_filter->setPositionStyle(FloatLeft);
    m_filter->setAreaSize(1920, 1080);
    VideoRenderWidget *a = addView(cameraStream(2));
    // Paused, so it counts as a view but not as a video: viewCount is 2 and videoViewCount 1.
    VideoRenderWidget *b = addView(cameraStream(3, true));
    QCOMPARE(m_filter->videoViewCount(), 1);
    QSignalSpy counts(m_filter, &PositionFilter::sigViewCountChanged);
    // Deleted without removeRenderView. The filter has to drop its pointer by itself, or the
    // relayout below would touch a dead widget. The signal then reports 0 videos, since only the
    // paused view is left.
    delete a;
    QCOMPARE(m_filter->viewCount(), 1);
    QCOMPARE(counts.last().at(0).toInt(), 0);
    m_filter->relayout();
    QCOMPARE(m_filter->views().first(), b);
    // Being first is enough for the big layer, even with the stream paused.
    QCOMPARE(b->videoStreamLayer(), 1);
}

void tst_PositionFilter::subRectAndSizeGuard()
{
    makeFilter();
    // Created before the style is set, so an emission that comes too early would be caught.
    QSignalSpy subRects(m_filter, &PositionFilter::sigSubRectChanged);
    m_filter->setPositionStyle(FloatRight);
    VideoRenderWidget *a = addView(cameraStream(2));
    QVERIFY(subRects.isEmpty()); // no size yet: nothing laid out
    QVERIFY(!a->isPlaced());
    // An area of zero counts as no size and must not start a layout either.
    m_filter->setAreaSize(0, 0);
    QVERIFY(subRects.isEmpty());

    m_filter->setAreaSize(1920, 1080);
    // With a single view there is no grid beside it, so the signal carries an empty rectangle;
    // four more views give it an area.
    QCOMPARE(subRects.last().at(0).toRect(), QRect());
    for (uint32_t peer : {3u, 4u, 5u, 6u}) {
        addView(cameraStream(peer));
    }
    QCOMPARE(subRects.last().at(0).toRect(), QRect(10, 312, 945, 531));
    // Every emission must have reached the container as well, in the same number and with the same
    // last value.
    QCOMPARE(m_container->subRects.size(), subRects.size());
    QCOMPARE(m_container->subRects.last(), QRect(10, 312, 945, 531));
}

QTEST_MAIN(tst_PositionFilter)
#include "tst_positionfilter.moc"
