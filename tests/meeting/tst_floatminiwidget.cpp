// The mini video window of a share: its four modes and their geometry, list
// paging through the buttons and through removals, the window's exclusion
// from the capture for its whole life, and a window that closes itself while
// its holder and the video area still point at it.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/qagorasdksignal.h"
#include "media/renderinnerwidget.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "meeting/panels/floatminiwidget.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kSelf = 1;
constexpr int kW = FloatMiniWidget::kViewWidth;
constexpr int kH = FloatMiniWidget::kViewHeight;
constexpr int kTitle = FloatMiniWidget::kTitleHeight;
// The height that each visible paging button adds to the window.
constexpr int kPage = FloatMiniWidget::kPageButtonSide;

// The stream id depends only on the owner: camera(3) is "s-windows-video-3" each time. The tests
// therefore recognise a view by comparing its id with a freshly built camera(n).
TmStreamInfo camera(uint32_t owner)
{
    return FakeMediaService::makeStream(owner, QStringLiteral("s-windows-video-%1").arg(owner),
                                        TmStreamInfo::kVideoStream);
}

// The id carries the owner plus 1000, so share(3) is "s-windows-screenshare-1003" and cannot be
// confused with the same user's camera.
TmStreamInfo share(uint32_t owner)
{
    return FakeMediaService::makeStream(owner,
                                        QStringLiteral("s-windows-screenshare-%1").arg(owner + 1000),
                                        TmStreamInfo::kScreenShareStream);
}

// Cameras of peers 1 (self) to n, in that order.
QList<TmStreamInfo> cameras(int n)
{
    QList<TmStreamInfo> streams;
    for (int i = 1; i <= n; ++i) {
        streams << camera(uint32_t(i));
    }
    return streams;
}

// isVisibleTo() tells whether a view would be seen if the window were shown, so this works for the
// many tests that never show it. The ids come in the order of views(). The cast is needed because
// isVisibleTo() takes a non-const widget.
QStringList shownStreams(const FloatMiniWidget &window)
{
    QStringList shown;
    for (VideoRenderWidget *view : window.views()) {
        if (view->isVisibleTo(const_cast<FloatMiniWidget *>(&window))) {
            shown << view->streamId();
        }
    }
    return shown;
}

QStringList streamIds(const QList<int> &owners)
{
    QStringList ids;
    for (int owner : owners) {
        ids << camera(uint32_t(owner)).streamId;
    }
    return ids;
}

// The fields of a canvas as the engine's call log writes it:
// "{view, render mode, uid, mirror mode}".
QStringList canvasFields(const RtcCall &call)
{
    // For example, "{0x1a, 1, 2, 0}" gives "0x1a" as field 0 and "2" as field 2. value() returns
    // an empty string for a missing argument, so a call without one fails the comparison instead
    // of reading out of range.
    QString text = call.args.value(0);
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return text.split(QStringLiteral(", "));
}

} // namespace

// Stands in for the video area: the two signals the window follows.
class AreaSignals : public QObject
{
    Q_OBJECT

signals:
    void sigVideoRenderAppended(TmStreamInfo info);
    void sigVideoRenderRemoved(TmStreamInfo info);
};

// The fakes and the settings model are shared by all tests, while each test builds its own
// windows. These are top-level and have no parent, so cleanup() can check that none is left over
// before the next test begins.
class tst_FloatMiniWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithTheOwnCameraInFront();
    void listPagingButtons();
    void removalKeepsTheListInRange_data();
    void removalKeepsTheListInRange();
    void gridGeometry_data();
    void gridGeometry();
    void selfModeStacksEveryOwnView();
    void noneModeLeavesTheTitleBar();
    void appendedViewAndFirstPlacement();
    void excludedFromTheCaptureForItsLife();
    void closesItselfDuringAShare();
    void viewsAreDrawnByTheEngine();
    void screenshots();

private:
    std::unique_ptr<FloatMiniWidget> makeWindow(const QList<TmStreamInfo> &streams);
    ScreenCaptureSettings *captureSettings() const;

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
};

void tst_FloatMiniWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    // The render code takes its settings from this global context, so it is set before the first
    // window creates views.
    RenderContext::setSettingsModel(m_settings);
}

void tst_FloatMiniWidget::cleanupTestCase()
{
    // The context lets go of the model before the fakes that supplied it are destroyed.
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

void tst_FloatMiniWidget::init()
{
    m_fakes->resetFakes();
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Me"));
    // Peers 2 to 9 cover the longest list used here, cameras(8), with one to spare.
    for (uint32_t id = 2; id <= 9; ++id) {
        m_fakes->room()->setPeer(id, QStringLiteral("Peer %1").arg(id));
    }
    m_fakes->room()->setCurrentId(kSelf);
}

void tst_FloatMiniWidget::cleanup()
{
    qApp->setStyleSheet(QString());
    // Windows and views may be deleted only when the event loop runs. Waiting for that here keeps
    // a late deletion from reaching into the next test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The caller owns the window, which is not shown yet. It also carries WA_DeleteOnClose, so a
// window held this way must not be closed with close(): the event loop would delete it and the
// unique_ptr would delete it again.
std::unique_ptr<FloatMiniWidget> tst_FloatMiniWidget::makeWindow(const QList<TmStreamInfo> &streams)
{
    auto window = std::make_unique<FloatMiniWidget>();
    window->setStreams(streams);
    return window;
}

ScreenCaptureSettings *tst_FloatMiniWidget::captureSettings() const
{
    return m_fakes->context()->screenCaptureController()->settings();
}

void tst_FloatMiniWidget::startsWithTheOwnCameraInFront()
{
    // The own camera is put in the middle on purpose. It must move to the front while the others
    // keep their order, so 3, 1, 2 becomes 1, 3, 2.
    auto window = makeWindow({camera(3), camera(kSelf), camera(2)});

    QCOMPARE(window->views().size(), 3);
    QCOMPARE(window->views().at(0)->streamId(), camera(kSelf).streamId);
    QCOMPARE(window->views().at(1)->streamId(), camera(3).streamId);
    QCOMPARE(window->views().at(2)->streamId(), camera(2).streamId);
    for (VideoRenderWidget *view : window->views()) {
        // The views are children of the body, so the geometries checked in these tests count from
        // below the title bar.
        QCOMPARE(view->parentWidget(), window->bodyWidget());
    }

    QCOMPARE(window->style(), int(FloatMiniWidget::StyleSelf));
    QVERIFY(window->styleButton(FloatMiniWidget::StyleSelf)->isChecked());
    QCOMPARE(shownStreams(*window), QStringList{camera(kSelf).streamId});
    QCOMPARE(window->views().at(0)->geometry(), QRect(0, 0, kW, kH));
    QCOMPARE(window->bodyWidget()->size(), QSize(kW, kH));
    QCOMPARE(window->size(), QSize(kW, kTitle + kH));

    // The mode buttons stand none, self, list, grid from the left.
    window->layout()->activate();
    // The window is never shown here, so the layouts have to be activated by hand before the
    // buttons have their real positions.
    window->titleWidget()->layout()->activate();
    int lastX = -1;
    for (int style : {0, 1, 2, 3}) {
        // Mapped into the title bar, because a button's own x() counts only from its direct
        // parent.
        const int x = window->styleButton(style)->mapTo(window->titleWidget(), QPoint()).x();
        QVERIFY2(x > lastX, qPrintable(QStringLiteral("button %1").arg(style)));
        lastX = x;
    }
    QVERIFY(window->styleButton(0)->mapTo(window->titleWidget(), QPoint()).x() < kW / 2);
}

// A page holds five rows, and the position is the index of the first view shown. With 8 views the
// last position is 8 - 5 = 3. "Up" moves towards the end of the list and "down" back to its start.
void tst_FloatMiniWidget::listPagingButtons()
{
    auto window = makeWindow(cameras(8));
    window->styleButton(FloatMiniWidget::StyleList)->click();

    struct Step
    {
        const char *press; // "up", "down" or nullptr (the state after switching to the list)
        int position;
        // A paging button is visible only while it can still move the list: up while the position
        // is below 3, down while it is above 0.
        bool up;
        bool down;
        QList<int> shown;
    };
    const QList<Step> steps = {
        {nullptr, 0, true, false, {1, 2, 3, 4, 5}},
        {"up", 1, true, true, {2, 3, 4, 5, 6}},
        {"up", 2, true, true, {3, 4, 5, 6, 7}},
        {"up", 3, false, true, {4, 5, 6, 7, 8}},
        {"up", 3, false, true, {4, 5, 6, 7, 8}}, // the end: nothing moves
        {"down", 2, true, true, {3, 4, 5, 6, 7}},
    };
    for (const Step &step : steps) {
        if (step.press) {
            if (qstrcmp(step.press, "up") == 0) {
                window->extraMoveUpBtnClicked();
            } else {
                window->extraMoveDownBtnClicked();
            }
        }
        const QString where = QStringLiteral("after %1 at %2")
                                  .arg(QLatin1String(step.press ? step.press : "list"))
                                  .arg(step.position);
        QVERIFY2(window->listPosition() == step.position, qPrintable(where));
        QVERIFY2(window->upButton()->isVisibleTo(window.get()) == step.up, qPrintable(where));
        QVERIFY2(window->downButton()->isVisibleTo(window.get()) == step.down, qPrintable(where));
        QCOMPARE(shownStreams(*window), streamIds(step.shown));
        for (int row = 0; row < 5; ++row) {
            // Whatever the position, the first shown view sits at the top. At position 2 the view
            // with index 2 is at y = 0 and the one with index 6 at y = 4 * kH. Views off the page
            // stay in views() and are merely hidden.
            QCOMPARE(window->views().at(step.position + row)->geometry(),
                     QRect(0, kH * row, kW, kH));
        }
        QCOMPARE(window->bodyWidget()->size(), QSize(kW, 5 * kH));
        // The body keeps its five rows, so the window's height changes with the buttons: one kPage
        // at either end of the list and two in between.
        QCOMPARE(window->size(), QSize(kW, kTitle + 5 * kH + (step.up ? kPage : 0)
                                               + (step.down ? kPage : 0)));
    }
    // The position lives where the window's readers expect it.
    QCOMPARE(window->upButton()->property("current_pos").toInt(), 2);

    // The buttons themselves page too.
    QTest::mouseClick(window->downButton(), Qt::LeftButton);
    // The steps above call the slots directly. This click also proves that the button is connected
    // to its slot, going from position 2 to 1.
    QCOMPARE(window->listPosition(), 1);
}

void tst_FloatMiniWidget::removalKeepsTheListInRange_data()
{
    QTest::addColumn<int>("count");
    // The number of up steps before the removal. No row asks for more than count - 5, so it is
    // also the position the list starts from.
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("removed"); // owner of the removed camera; 0 an unknown stream
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");

    // The views on screen stay on screen: the list steps back only to the last
    // full page (position = views - 5), never further.
    QTest::newRow("8 at 3, one above the page") << 8 << 3 << 1 << 2 << QList<int>{4, 5, 6, 7, 8}
                                                << false << true;
    // Seven views remain, so the last full page starts at 7 - 5 = 2. The page loses view 8 at its
    // end and takes in view 3 at its top.
    QTest::newRow("8 at 3, the last one shown") << 8 << 3 << 8 << 2 << QList<int>{3, 4, 5, 6, 7}
                                                << false << true;
    // Seven views allow positions up to 2, so 1 stays as it is. The position is an index and not
    // tied to a view: with view 1 gone, index 1 is view 3, and the page goes from 2..6 to 3..7.
    QTest::newRow("8 at 1, one above the page") << 8 << 1 << 1 << 1 << QList<int>{3, 4, 5, 6, 7}
                                                << true << true;
    QTest::newRow("8 at 3, an unknown stream") << 8 << 3 << 0 << 3 << QList<int>{4, 5, 6, 7, 8}
                                               << false << true;
    // The remaining five views fit on one page, so the position falls to 0 and both paging buttons
    // disappear.
    QTest::newRow("6 at 1, down to 5") << 6 << 1 << 2 << 0 << QList<int>{1, 3, 4, 5, 6} << false
                                       << false;
    QTest::newRow("5 at 0") << 5 << 0 << 3 << 0 << QList<int>{1, 2, 4, 5} << false << false;
    // With no view left the window shrinks to its title bar.
    QTest::newRow("1 at 0, the last view") << 1 << 0 << 1 << 0 << QList<int>{} << false << false;
}

void tst_FloatMiniWidget::removalKeepsTheListInRange()
{
    QFETCH(int, count);
    QFETCH(int, ups);
    QFETCH(int, removed);
    QFETCH(int, position);
    QFETCH(QList<int>, shown);
    QFETCH(bool, up);
    QFETCH(bool, down);

    auto window = makeWindow(cameras(count));
    window->styleButton(FloatMiniWidget::StyleList)->click();
    for (int i = 0; i < ups; ++i) {
        window->extraMoveUpBtnClicked();
    }
    // Makes sure the list really reached the starting position that the row names.
    QCOMPARE(window->listPosition(), ups);

    QPointer<VideoRenderWidget> gone;
    if (removed != 0) {
        // cameras() begins with the own camera and counts up, so nothing is reordered and owner n
        // is at index n - 1. The guarded pointer is taken before the removal, as the view is no
        // longer in the list afterwards.
        gone = window->views().at(removed - 1);
        window->onVideoRenderRemoved(camera(uint32_t(removed)));
    } else {
        window->onVideoRenderRemoved(camera(99));
    }

    QCOMPARE(window->views().size(), removed != 0 ? count - 1 : count);
    QCOMPARE(window->listPosition(), position);
    QCOMPARE(shownStreams(*window), streamIds(shown));
    QCOMPARE(window->upButton()->isVisibleTo(window.get()), up);
    QCOMPARE(window->downButton()->isVisibleTo(window.get()), down);
    const int rows = qMin(window->views().size(), 5);
    QCOMPARE(window->size(), QSize(kW, kTitle + rows * kH + (up ? kPage : 0) + (down ? kPage : 0)));
    if (removed != 0) {
        // Closed: the view deletes itself and leaves the registry.
        QTRY_VERIFY(!gone);
        // The global registry must not hand out a view that has been deleted.
        QCOMPARE(VideoRenderManager::instance()->findRenderByStreamId(
                     camera(uint32_t(removed)).streamId),
                 nullptr);
    }
}

// The grid has two columns: view i stands in column i % 2 and row i / 2. Three views therefore
// need two rows, with the third at (0, kH), and the body is two views wide as soon as there are
// two.
void tst_FloatMiniWidget::gridGeometry_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("body");
    QTest::addColumn<QList<QRect>>("geometries");

    // An empty grid keeps the width of one view but has no height.
    QTest::newRow("none") << 0 << QSize(kW, 0) << QList<QRect>{};
    QTest::newRow("one") << 1 << QSize(kW, kH) << QList<QRect>{{0, 0, kW, kH}};
    QTest::newRow("two") << 2 << QSize(2 * kW, kH)
                         << QList<QRect>{{0, 0, kW, kH}, {kW, 0, kW, kH}};
    QTest::newRow("three") << 3 << QSize(2 * kW, 2 * kH)
                           << QList<QRect>{{0, 0, kW, kH}, {kW, 0, kW, kH}, {0, kH, kW, kH}};
    QTest::newRow("eight") << 8 << QSize(2 * kW, 4 * kH)
                           << QList<QRect>{{0, 0, kW, kH},      {kW, 0, kW, kH},
                                           {0, kH, kW, kH},     {kW, kH, kW, kH},
                                           {0, 2 * kH, kW, kH}, {kW, 2 * kH, kW, kH},
                                           {0, 3 * kH, kW, kH}, {kW, 3 * kH, kW, kH}};
}

void tst_FloatMiniWidget::gridGeometry()
{
    QFETCH(int, count);
    QFETCH(QSize, body);
    QFETCH(QList<QRect>, geometries);

    auto window = makeWindow(cameras(count));
    window->styleButton(FloatMiniWidget::StyleGrid)->click();

    QCOMPARE(window->style(), int(FloatMiniWidget::StyleGrid));
    QCOMPARE(window->bodyWidget()->size(), body);
    QCOMPARE(window->size(), QSize(body.width(), kTitle + body.height()));
    // The grid shows every view at once, so the paging buttons stay hidden even with eight.
    QVERIFY(!window->upButton()->isVisibleTo(window.get()));
    QVERIFY(!window->downButton()->isVisibleTo(window.get()));
    QCOMPARE(window->views().size(), geometries.size());
    for (int i = 0; i < geometries.size(); ++i) {
        QCOMPARE(window->views().at(i)->geometry(), geometries.at(i));
        QVERIFY(window->views().at(i)->isVisibleTo(window.get()));
    }
}

void tst_FloatMiniWidget::selfModeStacksEveryOwnView()
{
    // The own camera and the own screen share both belong to this user.
    auto window = makeWindow({camera(2), share(kSelf), camera(kSelf), camera(3)});
    // The window already starts in self mode. Going through the grid first makes all views visible
    // and spreads them out, so the way back has to hide the others and move the own views again.
    window->styleButton(FloatMiniWidget::StyleGrid)->click();
    window->styleButton(FloatMiniWidget::StyleSelf)->click();

    QStringList expected{camera(kSelf).streamId, share(kSelf).streamId};
    QStringList shown = shownStreams(*window);
    // Sorted, because only which views are shown matters here and not their order.
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
    for (VideoRenderWidget *view : window->views()) {
        if (view->isSelf()) {
            // Both own views fill the same rectangle, so the window stays one view high. Hidden
            // views are skipped, since their geometry has no meaning in this mode.
            QCOMPARE(view->geometry(), QRect(0, 0, kW, kH));
        }
    }
    QCOMPARE(window->size(), QSize(kW, kTitle + kH));
}

void tst_FloatMiniWidget::noneModeLeavesTheTitleBar()
{
    // Shown, as during a share: the window shrinks from the paged list to its
    // title bar although its layout held the list a moment ago.
    auto window = makeWindow(cameras(7));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->styleButton(FloatMiniWidget::StyleList)->click();
    window->extraMoveUpBtnClicked();
    // Seven views allow positions 0 to 2. Position 1 lies between them, so both paging buttons are
    // visible and the window is at its tallest before it shrinks.
    QCOMPARE(window->size(), QSize(kW, kTitle + 2 * kPage + 5 * kH));
    window->styleButton(FloatMiniWidget::StyleNone)->click();

    QCOMPARE(window->style(), int(FloatMiniWidget::StyleNone));
    QVERIFY(window->styleButton(FloatMiniWidget::StyleNone)->isChecked());
    QVERIFY(!window->styleButton(FloatMiniWidget::StyleList)->isChecked());
    QVERIFY(shownStreams(*window).isEmpty());
    QVERIFY(!window->upButton()->isVisibleTo(window.get()));
    QVERIFY(!window->downButton()->isVisibleTo(window.get()));
    // The body keeps its width with a height of 0, so the title bar stays as wide as in self and
    // list mode.
    QCOMPARE(window->bodyWidget()->size(), QSize(kW, 0));
    QCOMPARE(window->size(), QSize(kW, kTitle));
    QCOMPARE(window->titleWidget()->height(), kTitle);
}

void tst_FloatMiniWidget::appendedViewAndFirstPlacement()
{
    auto window = makeWindow({camera(kSelf), camera(2)});
    AreaSignals area;
    connect(&area, &AreaSignals::sigVideoRenderAppended, window.get(),
            &FloatMiniWidget::onVideoRenderAppended);
    window->styleButton(FloatMiniWidget::StyleList)->click();

    // The emit calls the window's slot directly, so the new view is in place when it returns.
    emit area.sigVideoRenderAppended(camera(3));
    QCOMPARE(window->views().size(), 3);
    QCOMPARE(window->views().last()->streamId(), camera(3).streamId);
    QCOMPARE(window->views().last()->geometry(), QRect(0, 2 * kH, kW, kH));
    QCOMPARE(window->size(), QSize(kW, kTitle + 3 * kH));

    // A frameless tool window above the others.
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Qt::Tool consists of several bits that it shares with other window types, so the type is
    // compared through the mask and not with testFlag().
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The first show puts the window near the top right, leaving half its width free at the right
    // and half its height at the top. With a right edge at 1919 and a width of 200, x is 1919 -
    // 300 = 1619.
    const QPoint placed(int(available.right() - window->width() * 1.5),
                        int(window->height() * 0.5));
    QCOMPARE(window->geometry(), QRect(placed, QSize(kW, kTitle + 3 * kH)));

    // Later shows keep where the user dragged it.
    window->move(placed + QPoint(-40, 30));
    // Hiding and showing again would bring the window back to its first place if the placement ran
    // on every show.
    window->hide();
    window->show();
    QCOMPARE(window->pos(), placed + QPoint(-40, 30));
}

void tst_FloatMiniWidget::excludedFromTheCaptureForItsLife()
{
    ScreenCaptureSettings *settings = captureSettings();
    // Both spies are set up before the window exists, because the request to exclude it is made
    // while makeWindow() runs.
    QSignalSpy added(settings, &ScreenCaptureSettings::addExcludedWindowRequested);
    QSignalSpy removed(settings, &ScreenCaptureSettings::removeExcludedWindowRequested);

    auto first = makeWindow(cameras(2));
    const quint64 firstId = first->excludedWindowId();
    QVERIFY(firstId != 0);
    // The excluded id is the window's native one, so it must stay the same for as long as the
    // window lives.
    QCOMPARE(firstId, quint64(first->winId()));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toLongLong(), qlonglong(firstId));
    QCOMPARE(removed.count(), 0);

    // Destroying the window is enough to withdraw the exclusion; it was neither shown nor closed
    // before.
    first.reset();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toLongLong(), qlonglong(firstId));

    // The next share's window asks again for its own window.
    auto second = makeWindow({});
    // The ids are compared through the saved firstId, as the first window no longer exists. A
    // window without any streams is excluded just the same.
    QVERIFY(second->excludedWindowId() != firstId);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(0).toLongLong(), qlonglong(second->excludedWindowId()));
    second.reset();
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(1).at(0).toLongLong(), added.at(1).at(0).toLongLong());
}

void tst_FloatMiniWidget::closesItselfDuringAShare()
{
    ScreenCaptureSettings *settings = captureSettings();
    // The share is running before the window opens, and the end of the test checks that closing
    // the window has not changed that.
    settings->setShareState(ScreenCaptureSettings::kShareStarting);
    settings->setShareState(ScreenCaptureSettings::kShareSharing);
    QSignalSpy removed(settings, &ScreenCaptureSettings::removeExcludedWindowRequested);

    // As the meeting window holds it: no parent, a guarded pointer, the video
    // area's signals connected.
    AreaSignals area;
    // A plain new with a guarded pointer: the window deletes itself on closing, and the pointer
    // then becomes null. A unique_ptr would delete it a second time.
    QPointer<FloatMiniWidget> holder = new FloatMiniWidget;
    holder->setStreams(cameras(4));
    connect(&area, &AreaSignals::sigVideoRenderAppended, holder.data(),
            &FloatMiniWidget::onVideoRenderAppended);
    connect(&area, &AreaSignals::sigVideoRenderRemoved, holder.data(),
            &FloatMiniWidget::onVideoRenderRemoved);
    holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(holder.data()));
    // The id and the guarded pointers to the views are collected now, since nothing can be asked
    // of the window once it is closed.
    const qlonglong id = qlonglong(holder->excludedWindowId());
    QList<QPointer<VideoRenderWidget>> views;
    for (VideoRenderWidget *view : holder->views()) {
        views << view;
    }

    // The system's close shortcut, in the middle of the share.
    QVERIFY(holder->close());
    // close() only schedules the deletion, so the test waits until the event loop has carried it
    // out. The views are children of the window and must be gone with it.
    QTRY_VERIFY(!holder);
    for (const QPointer<VideoRenderWidget> &view : views) {
        QVERIFY(!view);
    }
    // Exactly one request, although the window passes through both closing and destruction.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toLongLong(), id);
    QCOMPARE(VideoRenderManager::instance()->findRenderByStreamId(camera(kSelf).streamId),
             nullptr);

    // The video area goes on; the float mode's end finds nothing to delete.
    emit area.sigVideoRenderAppended(camera(5));
    emit area.sigVideoRenderRemoved(camera(2));
    if (holder) {
        holder->deleteLater();
    }
    QCOMPARE(settings->shareState(), ScreenCaptureSettings::kShareSharing);
    // The capture settings belong to the shared fakes, so the share is ended before the next test
    // runs.
    settings->setShareState(ScreenCaptureSettings::kShareIdle);
}

void tst_FloatMiniWidget::viewsAreDrawnByTheEngine()
{
    // Declared before the bridge, which is given a pointer to it, so that it is destroyed after
    // the bridge.
    VideoObserverRegistry registry;
    QAgoraSDKSignal bridge(m_settings, &registry);
    RenderContext::setObserverRegistry(&registry);
    RenderContext::setAgoraSDKSignal(&bridge);
    LocalRtcEngine *engine = LocalRtcEngine::fromEngine(bridge.rtcEngine());
    QVERIFY(engine);

    {
        // The inner block ends the window's life while the bridge and the registry are still set
        // in the render context. Only then are both pointers cleared below, before the local
        // objects they point to go out of scope.
        auto window = makeWindow({camera(2), camera(kSelf), share(3)});
        const QVector<RtcCall> calls = engine->callLog().calls(
            {QStringLiteral("setupLocalVideo"), QStringLiteral("setupRemoteVideo")});
        QCOMPARE(calls.size(), 3);
        auto canvasOf = [](VideoRenderWidget *view) {
            // The canvas is identified by the native id of the widget inside the view, written in
            // hexadecimal with "0x" as in the call log.
            return QStringLiteral("0x%1").arg(quintptr(view->renderInner()->widget()->winId()),
                                              0, 16);
        };
        // In the order of the streams: peer 2, self, the share under its uid.
        QCOMPARE(calls.at(0).name, QStringLiteral("setupRemoteVideo"));
        // The calls follow the order of the streams, but the views have the own camera in front.
        // Peer 2 therefore has the first call and the view at index 1, while the own camera has
        // the second call and index 0.
        QCOMPARE(canvasFields(calls.at(0)).value(0), canvasOf(window->views().at(1)));
        QCOMPARE(canvasFields(calls.at(0)).value(2), QStringLiteral("2"));
        QCOMPARE(calls.at(1).name, QStringLiteral("setupLocalVideo"));
        QCOMPARE(canvasFields(calls.at(1)).value(0), canvasOf(window->views().at(0)));
        QCOMPARE(calls.at(2).name, QStringLiteral("setupRemoteVideo"));
        QCOMPARE(canvasFields(calls.at(2)).value(0), canvasOf(window->views().at(2)));
        // Owner 3 plus 1000: the share is drawn under the number in its stream id and not under
        // its owner's.
        QCOMPARE(canvasFields(calls.at(2)).value(2), QStringLiteral("1003"));
    }

    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    VirtualDevices::reset();
}

void tst_FloatMiniWidget::screenshots()
{
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    QFile file(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The added rule comes after the application's sheet, so it wins over an equally specific rule
    // there. Its fill and border make the separate views visible in the pictures.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(file.readAll()), 1.0)
                        + QStringLiteral("VideoRenderWidget { background: rgb(48,48,56);"
                                         " border: 1px solid rgb(39,41,43); }"));

    auto window = makeWindow(cameras(7));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<QPair<int, const char *>> modes = {
        {FloatMiniWidget::StyleNone, "none"},
        {FloatMiniWidget::StyleSelf, "self"},
        {FloatMiniWidget::StyleList, "list"},
        {FloatMiniWidget::StyleGrid, "grid"},
    };
    for (const auto &mode : modes) {
        window->styleButton(mode.first)->click();
        // One step up from the start puts seven views at position 1, where both paging buttons are
        // in the picture.
        if (mode.first == FloatMiniWidget::StyleList) {
            window->extraMoveUpBtnClicked();
        }
        // Handles the pending layout and paint events of the mode change before the picture is
        // taken.
        QCoreApplication::processEvents();
        saveScreenshot(window.get(), QStringLiteral("float_mini_%1").arg(mode.second));
    }
}

QTEST_MAIN(tst_FloatMiniWidget)
#include "tst_floatminiwidget.moc"
