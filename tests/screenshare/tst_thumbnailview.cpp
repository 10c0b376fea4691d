/*
 * Drives the share picker with faked windows and services and checks what it shows, what it
 * registers with the thumbnail engine and what it hands to the controller. A test puts windows
 * into the engine, shows a ThumbnailView, clicks in it, then reads the outcome from the view, the
 * engine and the ScreenCaptureController. The engine is one instance shared by the whole run, so
 * its windows are cleared around each test, while the controller is made anew for each. Window
 * changes reach a shown picker by way of the engine's callback, so those results are waited for
 * rather than read at once.
 */
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"

#include "platform/capture/windowthumbnailengine.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/sharecommand.h"
#include "screenshare/thumbnailview.h"
#include "widgets/messagepromptwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The application's translation and style sheet, as the program installs them.
class ProgramLook
{
public:
    // A failed QVERIFY only returns from here and marks the test as failed. The object still
    // counts as constructed, so the destructor runs and takes back whatever was installed.
    explicit ProgramLook(bool english)
    {
        QVERIFY(m_translator.load(english ? QStringLiteral(":/talmire_en.qm")
                                          : QStringLiteral(":/talmire_zh.qm")));
        QCoreApplication::installTranslator(&m_translator);
        QFile sheet(QStringLiteral(":/Resources/main.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
    }
    // Both settings belong to the application, not to a widget, so without this they would carry
    // over into the next row. Declare a ProgramLook before the view that uses it: the view is then
    // destroyed first, still with its look.
    ~ProgramLook()
    {
        QCoreApplication::removeTranslator(&m_translator);
        qApp->setStyleSheet(QString());
    }

private:
    // The application keeps only a pointer to an installed translator, so it has to live until
    // removeTranslator().
    QTranslator m_translator;
};

} // namespace

namespace {

// How often the engine polls, in milliseconds. It is short so that the QTRY checks see a change
// soon.
constexpr int kPollMs = 20;
// How long the notice about another sharer stays before the picker closes, in milliseconds.
constexpr int kNoticeCloseMs = 50;

// One plain colour, so that a changed picture differs from the earlier one in every pixel.
QImage filled(QColor colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Runs a check once, when the widget has just been hidden.
class OnHide : public QObject
{
public:
    // The check usually captures locals of the test by reference, so declare this object after
    // them and after the widget. Qt drops the filter by itself when this object is destroyed.
    OnHide(QWidget *widget, std::function<void()> check)
        : m_check(std::move(check))
    {
        widget->installEventFilter(this);
    }

protected:
    // The filter sees the event before the widget's own handler does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_check) {
            // The check is moved out before it is called, so a second hide, even one caused by the
            // check itself, finds it empty and does nothing.
            std::exchange(m_check, {})();
        }
        // The event goes on to the widget, which must behave as if nobody watched.
        return false;
    }

private:
    std::function<void()> m_check;
};

// Compares alpha too, since pixel() gives a full QRgb whatever the format of the image.
bool allOf(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != colour) {
                return false;
            }
        }
    }
    // A null image has no pixels and skips both loops. It must not pass as being all of one
    // colour, or a failed grab would look like a blank picker.
    return !image.isNull();
}

ThumbnailInfo screenInfo(const QString &title)
{
    ThumbnailInfo info;
    info.thumbnailID = 1;
    info.title = title;
    info.isScreen = true;
    return info;
}

} // namespace

class TestThumbnailView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void opensWithTheDesktopChosen();
    void target_data();
    void target();
    void styleIsPreselectedFromTheRoom_data();
    void styleIsPreselectedFromTheRoom();
    void windowNotices_data();
    void windowNotices();
    void scrollingMovesThePreviews();
    void startHandsTheChoiceToTheController_data();
    void startHandsTheChoiceToTheController();
    void goesBeforeTheShareMoves_data();
    void goesBeforeTheShareMoves();
    void anotherSharerClosesThePicker();
    void refusedPreviewKeepsItsTileUntracked();
    void titlesArePlainText();

    void screenshots_data();
    void screenshots();

private:
    // Lives for the whole run; init() resets its state before each test.
    std::unique_ptr<FakeServices> m_fakes;
    // Lives for one test or data row. The context holds only a bare pointer to it.
    std::unique_ptr<ScreenCaptureController> m_controller;
};

void TestThumbnailView::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    WindowThumbnailEngine::instance().setPollInterval(kPollMs);
}

void TestThumbnailView::cleanupTestCase()
{
    m_fakes.reset();
}

// Runs before each data row too, so no target or style chosen in one row can be seen in the next.
void TestThumbnailView::init()
{
    m_fakes->resetFakes();
    m_fakes->room()->setCurrentId(7);
    m_fakes->room()->setPeer(7, QStringLiteral("Ann"));
    m_controller = std::make_unique<ScreenCaptureController>();
    // No helper is started in these tests: the share target is what they look at.
    ScreenCaptureController::AppHooks hooks;
    m_controller->setAppHooks(hooks);
    m_fakes->context()->setScreenCaptureController(m_controller.get());
    WindowThumbnailEngine::instance().clearTestWindows();
}

void TestThumbnailView::cleanup()
{
    // The context lets go of the controller before it is destroyed, otherwise it would be left
    // with a dangling pointer.
    m_fakes->context()->setScreenCaptureController(nullptr);
    m_controller.reset();
    WindowThumbnailEngine::instance().clearTestWindows();
    // Objects given to deleteLater() are normally deleted only by a running event loop. Sending
    // the events here deletes them now, not in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestThumbnailView::opensWithTheDesktopChosen()
{
    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    engine.addTestWindow(0x1000001, QStringLiteral("Editor"), filled(Qt::red));
    engine.addTestWindow(0x1000002, QStringLiteral("Terminal"));

    ThumbnailView view;
    // Nothing is chosen until the picker is shown; show() makes the tiles and picks the desktop.
    QVERIFY(!view.startButton()->isEnabled());
    view.show();
    QVERIFY(view.screenItem());
    QVERIFY(view.screenItem()->isHighlighted());
    QVERIFY(view.startButton()->isEnabled());
    QCOMPARE(view.selectedThumbnailID(), view.screenItem()->info().thumbnailID);
    // The desktop and the two windows.
    QCOMPARE(view.items().size(), 3);
    // The desktop is painted here; only the windows are registered with the library.
    QCOMPARE(engine.previews().keys(),
             (QList<int>{engine.thumbnailIdOf(0x1000001), engine.thumbnailIdOf(0x1000002)}));
    QCOMPARE(view.registeredInfos().size(), 3);

    // Choosing a window moves the highlight.
    ThumbnailItem *editor = view.items().value(engine.thumbnailIdOf(0x1000001));
    QTest::mouseClick(editor, Qt::LeftButton);
    QVERIFY(editor->isHighlighted());
    QVERIFY(!view.screenItem()->isHighlighted());
    QCOMPARE(view.selectedWinID(), ZadeWindowHandle(0x1000001));
    saveScreenshot(&view, QStringLiteral("thumbnailview_en"));

    // Hiding is enough to end the previews; the view need not be destroyed for that.
    view.hide();
    QVERIFY(engine.previews().isEmpty());
    QVERIFY(view.registeredInfos().isEmpty());
}

void TestThumbnailView::target_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("isScreen");
    QTest::addColumn<quint64>("winID");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");

    // For a desktop the id is the part of the title after the first "----" and before the next
    // one, or the whole title if there is none. Type 0 stands for a desktop, type 1 for a window.
    QTest::newRow("desktop with its screen") << "Desktop----VGA-1" << true << quint64(0) << 0
                                             << "VGA-1";
    QTest::newRow("desktop without separator") << "Desktop" << true << quint64(0) << 0
                                               << "Desktop";
    QTest::newRow("two separators") << "Desktop----HDMI-2----x" << true << quint64(0) << 0
                                    << "HDMI-2";
    QTest::newRow("window") << "Editor" << false << quint64(4711) << 1 << "4711";
    // 0x80000001 is 2147483649; passed through a signed 32-bit number it would come out as
    // -2147483647.
    QTest::newRow("window above 2^31 stays unsigned")
        << "Editor" << false << quint64(0x80000001) << 1 << "2147483649";
    // 0x100000005 is 4294967301; cut to 32 bits it would come out as 5, which names a different
    // window.
    QTest::newRow("window above 2^32") << "Editor" << false << quint64(0x100000005ULL) << 1
                                       << "4294967301";
}

void TestThumbnailView::target()
{
    QFETCH(QString, title);
    QFETCH(bool, isScreen);
    QFETCH(quint64, winID);
    QFETCH(int, type);
    QFETCH(QString, id);

    ThumbnailInfo info = screenInfo(title);
    info.isScreen = isScreen;
    info.winID = winID;
    // Starts at a value no row expects, so a type that is never set shows up as a failure.
    int gotType = -1;
    QString gotId;
    ThumbnailView::targetOf(info, winID, &gotType, &gotId);
    QCOMPARE(gotType, type);
    QCOMPARE(gotId, id);
    if (!isScreen) {
        // The helper reads it back as the same window.
        quint64 parsed = 0;
        QVERIFY(parseWindowId(gotId, &parsed));
        QCOMPARE(parsed, winID);
    }
}

void TestThumbnailView::styleIsPreselectedFromTheRoom_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");

    // The layout number is not the index in the box. A number without an entry of its own selects
    // the first style and must not leave the box empty.
    QTest::newRow("3 traditional") << 3 << "Traditional model" << int(Traditional);
    QTest::newRow("2 three screen") << 2 << "Three screen" << int(ThreePoint);
    QTest::newRow("0 full screen") << 0 << "Full screen" << int(FullScreen);
    QTest::newRow("1 unknown: the first") << 1 << "Traditional model" << int(Traditional);
    QTest::newRow("-1 unknown: the first") << -1 << "Traditional model" << int(Traditional);
}

void TestThumbnailView::styleIsPreselectedFromTheRoom()
{
    QFETCH(int, layout);
    QFETCH(QString, text);
    QFETCH(int, style);

    Room room;
    room.sharedefaultlayout = layout;
    // The room is set before the view is made, and the view is never shown here: the choice is
    // made on construction.
    m_fakes->room()->setRoom(room);
    ThumbnailView view;
    QCOMPARE(view.shareStyleBox()->count(), 3);
    QCOMPARE(view.shareStyleBox()->currentText(), text);
    QCOMPARE(view.shareStyleBox()->currentData().toInt(), style);
}

// The library's notices: 1 a window appeared, 2 closed, 3 hidden, 4 a new
// title, 5 new pictures.
void TestThumbnailView::windowNotices_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("title");

    // Each row starts with two tiles, the desktop and Editor. An added window makes three, a
    // closed or hidden one leaves one, and a new title or picture leaves the number as it is.
    QTest::newRow("1 added") << 1 << 3 << "Browser";
    QTest::newRow("2 closed") << 2 << 1 << QString();
    QTest::newRow("3 hidden") << 3 << 1 << QString();
    QTest::newRow("4 title") << 4 << 2 << "Editor - notes.txt";
    QTest::newRow("5 pictures") << 5 << 2 << "Editor";
}

// Makes one change to the windows behind a shown picker and waits until the notice about it has
// reached the tiles.
void TestThumbnailView::windowNotices()
{
    QFETCH(int, status);
    QFETCH(int, tiles);
    QFETCH(QString, title);

    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    constexpr ZadeWindowHandle kEditor = 0x2000001;
    constexpr ZadeWindowHandle kBrowser = 0x2000002;
    engine.addTestWindow(kEditor, QStringLiteral("Editor"), filled(Qt::red));
    ThumbnailView view;
    view.show();
    const int editorId = engine.thumbnailIdOf(kEditor);
    // Used again only in the title and picture rows. In the closed and hidden rows the tile has
    // been removed, so this pointer must not be touched afterwards.
    ThumbnailItem *editor = view.items().value(editorId);
    QVERIFY(editor);
    // The second label of a tile holds the window's picture. The order is that in which the tile's
    // labels were added, so a new label placed before it would break this lookup.
    const QImage before = editor->findChildren<QLabel *>().at(1)->pixmap()->toImage();
    QVERIFY(engine.hasStatusCallback());

    switch (status) {
    case 1:
        engine.addTestWindow(kBrowser, QStringLiteral("Browser"));
        break;
    case 2:
        engine.removeTestWindow(kEditor);
        break;
    case 3:
        engine.hideTestWindow(kEditor);
        break;
    case 4:
        engine.setTestWindowTitle(kEditor, title);
        break;
    case 5:
        engine.setTestWindowIcon(kEditor, filled(Qt::green));
        break;
    }
    // In the title and picture rows the number does not change and this passes at once, so those
    // rows wait again below for the change itself.
    QTRY_COMPARE(view.items().size(), tiles);
    if (status == 1) {
        // Added at the end of the flow, live.
        const int browserId = engine.thumbnailIdOf(kBrowser);
        QVERIFY(view.items().contains(browserId));
        QVERIFY(engine.previews().contains(browserId));
        QCOMPARE(view.items().value(browserId)->shownTitle(), title);
    } else if (status == 2 || status == 3) {
        QVERIFY(!view.items().contains(editorId));
        QVERIFY(!engine.previews().contains(editorId));
    } else if (status == 4) {
        QTRY_COMPARE(editor->shownTitle(), title);
        // The stored info keeps the title it came with.
        QCOMPARE(editor->title(), QStringLiteral("Editor"));
    } else {
        // The picture was red and the new one is green; the wait ends once the label shows
        // anything other than the old image.
        QTRY_VERIFY(editor->findChildren<QLabel *>().at(1)->pixmap()->toImage() != before);
    }
}

// The library draws the previews over the picker at rectangles it is given, so scrolling has to
// send it new ones. The clip stays fixed while the destinations move.
void TestThumbnailView::scrollingMovesThePreviews()
{
    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    QList<ZadeWindowHandle> windows;
    // Enough tiles to overflow the scroll area, so that there is something to scroll.
    for (int i = 0; i < 24; ++i) {
        windows << ZadeWindowHandle(0x3000000 + i);
        engine.addTestWindow(windows.last(), QStringLiteral("Window %1").arg(i));
    }
    ThumbnailView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int id = engine.thumbnailIdOf(windows.last());
    QTRY_VERIFY(engine.previews().contains(id));
    QScrollBar *bar = view.scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // The rectangles follow the settled layout.
    QTRY_COMPARE(engine.previews().value(id).dest,
                 view.items().value(id)->previewRectIn(&view));
    // Taken with the bar still at 0, which is why the whole of maximum() is the expected shift
    // below.
    const QRect before = engine.previews().value(id).dest;
    // The scroll area in the view's own coordinates, the same ones the preview rectangles use.
    const QRect clip(view.scrollArea()->mapTo(&view, QPoint(0, 0)), view.scrollArea()->size());
    QCOMPARE(engine.previews().value(id).clip, clip);

    bar->setValue(bar->maximum());
    // Scrolling down moves the tiles up by the same number of pixels: with a maximum of 300, a
    // preview at y 900 ends up at y 600.
    QTRY_COMPARE(engine.previews().value(id).dest, before.translated(0, -bar->maximum()));
    QCOMPARE(engine.previews().value(id).clip, clip);
    // The first tile left the scroll area: the library gets it clipped away.
    const int firstId = engine.thumbnailIdOf(windows.first());
    QVERIFY(!engine.previews().value(firstId).dest.intersects(clip));
}

void TestThumbnailView::startHandsTheChoiceToTheController_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("styleIndex");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("style");

    // The id is left empty because it depends on the name of the screen the test runs on; the test
    // takes it from the desktop tile's title.
    QTest::newRow("desktop, traditional") << false << false << 0 << 0 << QString() << int(Traditional);
    QTest::newRow("window, full screen, audio")
        << true << true << 2 << 1 << "2147483649" << int(FullScreen);
}

void TestThumbnailView::startHandsTheChoiceToTheController()
{
    QFETCH(bool, window);
    QFETCH(bool, audio);
    QFETCH(int, styleIndex);
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(int, style);

    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    constexpr ZadeWindowHandle kWindow = 0x80000001;
    engine.addTestWindow(kWindow, QStringLiteral("Editor"));
    // The helper is missing here: the share ends at once, the choice is kept.
    m_controller->setHelperProgram(QStringLiteral("/nonexistent/helper"));
    // Has to be listening before Start is clicked, as the signal comes during the click.
    QSignalSpy audioSpy(m_controller.get(), &ScreenCaptureController::sigEnableShareAudio);
    ThumbnailView view;
    view.show();
    QString expectedId = id;
    if (window) {
        QTest::mouseClick(view.items().value(engine.thumbnailIdOf(kWindow)), Qt::LeftButton);
    } else {
        QString title = view.screenItem()->title();
        // Skips the four dashes: in "Desktop----VGA-1" they begin at index 7, so the id starts at
        // index 11.
        expectedId = title.mid(title.indexOf(QLatin1String("----")) + 4);
    }
    view.shareAudioBox()->setChecked(audio);
    view.shareStyleBox()->setCurrentIndex(styleIndex);
    QTest::mouseClick(view.startButton(), Qt::LeftButton);

    QCOMPARE(view.result(), int(QDialog::Accepted));
    QCOMPARE(m_controller->targetType(), type);
    QCOMPARE(m_controller->targetId(), expectedId);
    QCOMPARE(int(m_controller->shareStyle()), style);
    // The signal is sent only when sound was asked for, not sent with "off" otherwise.
    QCOMPARE(audioSpy.count(), audio ? 1 : 0);
    ScreenCaptureSettings *settings = m_controller->settings();
    QCOMPARE(settings->frameRateActionPointer()->data().toInt(), ThumbnailView::kCaptureFrameRate);
    QCOMPARE(settings->bitrateActionPointer()->data().toInt(), ThumbnailView::kCaptureBitrate);
    QVERIFY(settings->cursorActionPointer()->isChecked());
    QCOMPARE(settings->resolution(), QSize(1920, 1080));
    // The chosen window is brought to the front last. For the desktop the engine is called as
    // well, with the handle kept in the desktop tile's info.
    QCOMPARE(engine.shownWindows().last(), window ? kWindow : view.screenItem()->info().winID);
}

// Without a compositor a window's last picture stays on the screen after it
// is unmapped, until the windows beneath repaint, and a capture would take
// it. However the picker goes, it leaves only blank behind; Start raises the
// chosen window and hands the choice on (and so moves the share) only once
// it is gone.
void TestThumbnailView::goesBeforeTheShareMoves_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("start") << "start";
    QTest::newRow("close button") << "close";
    QTest::newRow("closed by its opener") << "reject";
}

void TestThumbnailView::goesBeforeTheShareMoves()
{
    QFETCH(QString, how);

    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    constexpr ZadeWindowHandle kWindow = 0x1000007;
    engine.addTestWindow(kWindow, QStringLiteral("Editor"), filled(Qt::red));
    m_controller->setHelperProgram(QStringLiteral("/nonexistent/helper"));
    // Counts the streams asked for, which tells whether the choice has been handed on yet.
    QSignalSpy handed(m_controller.get(), &ScreenCaptureController::sigCreateStream);
    ThumbnailView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.items().value(engine.thumbnailIdOf(kWindow)), Qt::LeftButton);
    // Counted after the tile was clicked, so only what Start itself raises is measured.
    const int raisedBefore = engine.shownWindows().size();

    QImage leftBehind;
    // These stay at -1 if the picker is never hidden, so the comparisons with 0 below also prove
    // that the check ran.
    int handedAtHide = -1;
    int raisedAtHide = -1;
    OnHide gone(&view, [&] {
        // Reads the picker's pixels at the moment it is hidden. Afterwards the window may have
        // been repainted over or be gone, and the grab would prove nothing.
        leftBehind = view.screen()->grabWindow(view.winId()).toImage();
        handedAtHide = handed.count();
        raisedAtHide = engine.shownWindows().size() - raisedBefore;
    });
    if (how == QLatin1String("start")) {
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
    } else if (how == QLatin1String("close")) {
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    } else {
        view.reject();
    }

    // No waiting is needed: each of the three ways has hidden the picker by the time the call or
    // click returns.
    QVERIFY(!view.isVisible());
    // A failed grab has no size, so it is caught here with a clearer message than the colour check
    // would give.
    QCOMPARE(leftBehind.size(), view.size());
    QVERIFY2(allOf(leftBehind, ThumbnailView::kBlankColor), "the picker left its picture behind");
    // The order is what counts: at the moment of hiding nothing has been handed on or raised, and
    // after a start both have happened exactly once.
    QCOMPARE(handedAtHide, 0);
    QCOMPARE(raisedAtHide, 0);
    const bool started = how == QLatin1String("start");
    QCOMPARE(handed.count(), started ? 1 : 0);
    QCOMPARE(engine.shownWindows().size() - raisedBefore, started ? 1 : 0);
    if (started) {
        QCOMPARE(engine.shownWindows().last(), kWindow);
        QCOMPARE(m_controller->targetId(), QString::number(kWindow));
    }
}

// While someone else shares, Start must not reach the controller. The picker shows a notice, stays
// open for the set delay and then closes by itself.
void TestThumbnailView::anotherSharerClosesThePicker()
{
    PeerInfo bob;
    // Not the id of the peer that init() puts in the room, 7.
    bob.id = 9;
    m_fakes->share()->setSharingPeer(bob);
    ThumbnailView view;
    view.setNoticeCloseDelay(kNoticeCloseMs);
    view.show();
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    auto *notice = view.findChild<MessagePromptWidget *>();
    QVERIFY(notice);
    // Still there right after the click, so that the notice can be read.
    QVERIFY(view.isVisible());
    QTRY_VERIFY(!view.isVisible());
    QVERIFY(m_controller->targetId().isEmpty());
    QCOMPARE(m_fakes->media()->count(QStringLiteral("createStream")), 0);
}

void TestThumbnailView::refusedPreviewKeepsItsTileUntracked()
{
    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    constexpr ZadeWindowHandle kWindow = 0x4000001;
    engine.addTestWindow(kWindow, QStringLiteral("Refused"));
    engine.setRegistrationRefused(kWindow, true);
    ThumbnailView view;
    view.show();
    // Looks for the tiles in the widget tree, since items() holds only those with a registered
    // preview. That gives two tiles here, but one entry in items(): the desktop.
    const QList<ThumbnailItem *> tiles = view.listWidget()->findChildren<ThumbnailItem *>();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(view.items().size(), 1);
    // The desktop's tile is made first, so the last one is the refused window.
    ThumbnailItem *refused = tiles.last();
    QTest::mouseClick(refused, Qt::LeftButton);
    QVERIFY(view.startButton()->isEnabled());
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    // Starting only brings the window forward; the picker stays.
    QVERIFY(view.isVisible());
    QCOMPARE(engine.shownWindows().last(), kWindow);
    QVERIFY(m_controller->targetId().isEmpty());
    // The engine is shared by the whole run, so the refusal is taken back once the checks are
    // done.
    engine.setRegistrationRefused(kWindow, false);
}

// A window title is whatever another program chose to set. By default a QLabel guesses the format
// and would render this one as markup, so the label has to be fixed to plain text.
void TestThumbnailView::titlesArePlainText()
{
    ThumbnailInfo info;
    info.thumbnailID = 5;
    info.title = QStringLiteral("<b>bold</b> & <img src=x>");
    ThumbnailItem item(info);
    auto *label = item.findChild<QLabel *>(QStringLiteral("ThumbnailItem_ScreenShareLabel"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), info.title);
}

void TestThumbnailView::screenshots_data()
{
    QTest::addColumn<bool>("english");
    // The tag also ends up in the file name of the picture, as in "thumbnailview_en".
    QTest::newRow("en") << true;
    QTest::newRow("zh") << false;
}

void TestThumbnailView::screenshots()
{
    QFETCH(bool, english);
    // Comes before the view, so that the view is built with the translation and style sheet in
    // place.
    ProgramLook look(english);
    WindowThumbnailEngine &engine = WindowThumbnailEngine::instance();
    engine.addTestWindow(0x5000001, QStringLiteral("Editor - a rather long title of a document.txt"),
                         filled(QColor(54, 153, 255)));
    engine.addTestWindow(0x5000002, QStringLiteral("Terminal"), filled(Qt::darkGreen));
    ThumbnailView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int id = engine.thumbnailIdOf(0x5000002);
    // Waits for the layout to settle, otherwise the picture could be taken with the previews in
    // their old places.
    QTRY_COMPARE(engine.previews().value(id).dest, view.items().value(id)->previewRectIn(&view));
    QCOMPARE(view.startButton()->text(), english ? QStringLiteral("Start share") : QStringLiteral("屏幕共享"));
    // Every share style reads whole in the box's text field, in a readable size.
    QComboBox *styles = view.shareStyleBox();
    QStyleOptionComboBox option;
    // Copies the box's rectangle and font into the option, from which the style works out the text
    // field without the arrow button.
    option.initFrom(styles);
    const int field = styles->style()
                          ->subControlRect(QStyle::CC_ComboBox, &option,
                                           QStyle::SC_ComboBoxEditField, styles)
                          .width();
    // Checked on the font really used, not the one asked for. Without this, text too small to read
    // would pass the width check below.
    QVERIFY(QFontInfo(styles->font()).pixelSize() >= 9);
    for (int i = 0; i < styles->count(); ++i) {
        // The limit is the narrow text field, not the whole box, and it holds for each entry,
        // since any of them can be the current one. The message names the text that does not fit.
        QVERIFY2(QFontMetrics(styles->font()).horizontalAdvance(styles->itemText(i)) <= field,
                 qPrintable(styles->itemText(i)));
    }
    saveScreenshot(&view, QStringLiteral("thumbnailview_") + QLatin1String(QTest::currentDataTag()));
}

// The tests show and click real widgets, so they need the full QApplication that this macro makes.
QTEST_MAIN(TestThumbnailView)
#include "tst_thumbnailview.moc"
