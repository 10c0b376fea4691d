/*
 * Drives a frameless main window with hand-made mouse events and checks the resize region and
 * cursor under the pointer, dragging, resizing, maximizing and the layout margins. Each window
 * test builds its own TestWindow, waits until it is exposed, then passes global positions to
 * send(), which delivers the event at once, so the effect can be read on the next line. Maximizing
 * and restoring are polled for instead. A resize needs a hover first, because the move picks the
 * region that the press then grabs. The _data slots hold the rows for the slots of the same name.
 */
#include "widgets/framelessmainwindow.h"

#include "screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using Region = FramelessMainWindow::ResizeRegion;
Q_DECLARE_METATYPE(FramelessMainWindow::ResizeRegion)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace QTest {
// Lets a failed QCOMPARE print the region as its number. QCOMPARE frees the text with delete[], so
// it has to come from qstrdup.
template<>
char *toString(const Region &region)
{
    return qstrdup(QByteArray::number(int(region)).constData());
}
} // namespace QTest

namespace {

// QRect counts inclusively, so right() is 499 and bottom() is 399. The offsets and expected
// rectangles in the tables are worked out from these numbers and have to change with them.
constexpr QRect kGeometry(100, 100, 400, 300);

// A window with a title bar (holding a label) above a body.
struct TestWindow
{
    FramelessMainWindow window;
    QWidget *titleBar = nullptr;
    // Lies inside the title bar but is not handed to setTitleBarWidgets(), so tests can tell the
    // bar from a child on it.
    QLabel *titleLabel = nullptr;

    TestWindow()
    {
        auto *box = new QVBoxLayout(window.centralWidget());
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        titleBar = new QWidget(window.centralWidget());
        titleBar->setFixedHeight(40);
        titleBar->setStyleSheet(QStringLiteral("background: rgb(51,133,232);"));
        titleBar->setAttribute(Qt::WA_StyledBackground);
        auto *titleBox = new QHBoxLayout(titleBar);
        titleLabel = new QLabel(QStringLiteral("Title"), titleBar);
        titleLabel->setFixedWidth(60);
        titleBox->addWidget(titleLabel);
        titleBox->addStretch();
        box->addWidget(titleBar);
        box->addStretch();
        window.setTitleBarWidgets({titleBar});
        window.setResizable(true);
        window.setMinimumSize(200, 150);
        window.setGeometry(kGeometry);
        // Hovering needs tracking; the window leaves that to its users.
        window.setMouseTracking(true);
    }

    // Returns false if the window is not exposed in time, so callers wrap it in QVERIFY. Global
    // points are to be taken after it.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // A point on the title bar itself, clear of its label.
    QPoint titleBarPoint() const
    {
        // Worked out from the bar's present size and position, so it has to be called again after
        // maximizing or restoring.
        return titleBar->mapToGlobal(QPoint(titleBar->width() - 20, titleBar->height() / 2));
    }
    QPoint labelPoint() const { return titleLabel->mapToGlobal(QPoint(5, 5)); }

    // Sends the event to the window itself, whichever child lies under the point, so the window
    // has to work out from the position what was hit. sendEvent() returns after the event is
    // handled; the real pointer does not move.
    void send(QEvent::Type type, const QPoint &globalPos, Qt::MouseButton button = Qt::LeftButton)
    {
        // Press and double click report their button as held. Release and move report none, even
        // for a move in the middle of a drag, so a drag can go on only from what the window
        // remembered at the press.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove        ? Qt::MouseButtons()
                                                                         : button;
        QMouseEvent event(type, window.mapFromGlobal(globalPos), globalPos,
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
};

} // namespace

class tst_FramelessMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void resizeRegion_data();
    void resizeRegion();
    void regionsOffWhileNotResizable();
    void marginsFollowWindowState();
    void dragFromTitleBarOnly_data();
    void dragFromTitleBarOnly();
    void noDragWhileMaximized();
    void doubleClickTogglesMaximized();
    void resizeFromEdges_data();
    void resizeFromEdges();
    void mouseTrackingOnPlainContainers();
};

// Offsets 0 to 8 count as the left or top border, 399 − 8 = 391 to 399 as the right one and 299 −
// 8 = 291 to 299 as the bottom one. A corner needs both coordinates in range.
void tst_FramelessMainWindow::resizeRegion_data()
{
    QTest::addColumn<QPoint>("offset"); // from the window's top-left, in pixels
    QTest::addColumn<Region>("region");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // The window spans 0..399 by 0..299; the border is 8 pixels, bounds inclusive.
    QTest::newRow("top-left corner") << QPoint(0, 0) << Region::TopLeft << Qt::SizeFDiagCursor;
    QTest::newRow("top-left corner, inner bound")
        << QPoint(8, 8) << Region::TopLeft << Qt::SizeFDiagCursor;
    // x = 9 is one past the left border while y = 8 is still in the top one, so just the edge
    // remains.
    QTest::newRow("top edge beside the corner") << QPoint(9, 8) << Region::Top << Qt::SizeVerCursor;
    QTest::newRow("left edge below the corner")
        << QPoint(8, 9) << Region::Left << Qt::SizeHorCursor;
    QTest::newRow("bottom-right corner")
        << QPoint(399, 299) << Region::BottomRight << Qt::SizeFDiagCursor;
    QTest::newRow("bottom-right corner, inner bound")
        << QPoint(391, 291) << Region::BottomRight << Qt::SizeFDiagCursor;
    QTest::newRow("bottom edge beside the corner")
        << QPoint(390, 291) << Region::Bottom << Qt::SizeVerCursor;
    QTest::newRow("bottom-left corner")
        << QPoint(3, 296) << Region::BottomLeft << Qt::SizeBDiagCursor;
    QTest::newRow("top-right corner") << QPoint(396, 3) << Region::TopRight << Qt::SizeBDiagCursor;
    QTest::newRow("left edge") << QPoint(0, 150) << Region::Left << Qt::SizeHorCursor;
    QTest::newRow("right edge") << QPoint(399, 150) << Region::Right << Qt::SizeHorCursor;
    QTest::newRow("top edge") << QPoint(200, 0) << Region::Top << Qt::SizeVerCursor;
    QTest::newRow("bottom edge") << QPoint(200, 299) << Region::Bottom << Qt::SizeVerCursor;
    QTest::newRow("inside, past the border") << QPoint(9, 150) << Region::None << Qt::ArrowCursor;
    QTest::newRow("middle") << QPoint(200, 150) << Region::None << Qt::ArrowCursor;
    // −3 is below the bound of 8 too, so the left test also needs a lower limit.
    QTest::newRow("outside, left") << QPoint(-3, 150) << Region::None << Qt::ArrowCursor;
    // The edge tests look at one coordinate: far below the window still
    // counts as the left edge.
    QTest::newRow("left edge, far below") << QPoint(4, 900) << Region::Left << Qt::SizeHorCursor;
}

void tst_FramelessMainWindow::resizeRegion()
{
    QFETCH(QPoint, offset);
    QFETCH(Region, region);
    QFETCH(Qt::CursorShape, cursor);

    TestWindow w;
    QVERIFY(w.show());
    // The signal is expected once when the point hits no region and not at all when it hits one.
    QSignalSpy outside(&w.window, &FramelessMainWindow::sigMouseOperationEvent);
    w.window.updateResizeRegion(w.window.mapToGlobal(QPoint(0, 0)) + offset);
    QCOMPARE(w.window.resizeRegion(), region);
    QCOMPARE(w.window.cursor().shape(), cursor);
    QCOMPARE(outside.count(), region == Region::None ? 1 : 0);

    // Hovering the same point with the mouse gives the same answer.
    w.window.updateResizeRegion(w.window.mapToGlobal(QPoint(200, 150)));
    // The call above puts the region back to None, so an answer left over from the direct call
    // cannot pass for the hover's.
    w.send(QEvent::MouseMove, w.window.mapToGlobal(QPoint(0, 0)) + offset);
    QCOMPARE(w.window.resizeRegion(), region);
}

void tst_FramelessMainWindow::regionsOffWhileNotResizable()
{
    TestWindow w;
    QVERIFY(w.show());
    w.window.setResizable(false);
    QSignalSpy spy(&w.window, &FramelessMainWindow::sigMouseOperationEvent);
    const QPoint tl = w.window.mapToGlobal(QPoint(0, 0));
    // Both points lie on the border and would give a region if the window were resizable.
    w.send(QEvent::MouseMove, tl);
    w.send(QEvent::MouseMove, tl + QPoint(399, 150));
    // The signal comes with each move that finds no region, not just the first.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(w.window.resizeRegion(), Region::None);
    QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
}

void tst_FramelessMainWindow::marginsFollowWindowState()
{
    TestWindow w;
    QVERIFY(w.show());
    const auto margins = [&] { return w.window.mainLayout()->contentsMargins(); };
    QCOMPARE(margins(), QMargins(8, 8, 8, 8));
    saveScreenshot(&w.window, QStringLiteral("framelessmainwindow"));

    w.window.showMaximized();
    QTRY_VERIFY(w.window.isMaximized());
    QCOMPARE(margins(), QMargins());
    // isResizable() answers for the present state: false while maximized, and true again after
    // showNormal() without another setResizable().
    QVERIFY(!w.window.isResizable());

    w.window.showNormal();
    QTRY_VERIFY(!w.window.isMaximized());
    QCOMPARE(margins(), QMargins(8, 8, 8, 8));
    QVERIFY(w.window.isResizable());

    // Full screen without maximized: no margin, but still resizable.
    w.window.setWindowState(Qt::WindowFullScreen);
    // Read without polling, so the margins have to change within the setWindowState() call.
    QCOMPARE(margins(), QMargins());
    QVERIFY(w.window.isResizable());
}

void tst_FramelessMainWindow::dragFromTitleBarOnly_data()
{
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("title bar, left button") << false << Qt::LeftButton << true;
    QTest::newRow("title bar, right button") << false << Qt::RightButton << false;
    QTest::newRow("label inside the title bar") << true << Qt::LeftButton << false;
}

void tst_FramelessMainWindow::dragFromTitleBarOnly()
{
    QFETCH(bool, onLabel);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);

    TestWindow w;
    QVERIFY(w.show());
    const QPoint start = onLabel ? w.labelPoint() : w.titleBarPoint();
    // Without this the label row could pass merely because the press landed somewhere else.
    QCOMPARE(QApplication::widgetAt(start),
             onLabel ? static_cast<QWidget *>(w.titleLabel) : w.titleBar);
    const QPoint before = w.window.pos();
    w.send(QEvent::MouseButtonPress, start, button);
    w.send(QEvent::MouseMove, start + QPoint(50, 30));
    w.send(QEvent::MouseButtonRelease, start + QPoint(50, 30), button);
    QCOMPARE(w.window.pos(), moves ? before + QPoint(50, 30) : before);
    // Moving after the release only hovers.
    w.send(QEvent::MouseMove, start + QPoint(90, 60));
    // A drag still alive after the release would have carried the window a further (40, 30).
    QCOMPARE(w.window.pos(), moves ? before + QPoint(50, 30) : before);
}

void tst_FramelessMainWindow::noDragWhileMaximized()
{
    TestWindow w;
    QVERIFY(w.show());
    w.window.showMaximized();
    QTRY_VERIFY(w.window.isMaximized());
    const QRect maximized = w.window.geometry();
    const QPoint start = w.titleBarPoint();
    w.send(QEvent::MouseButtonPress, start);
    w.send(QEvent::MouseMove, start + QPoint(50, 30));
    w.send(QEvent::MouseButtonRelease, start + QPoint(50, 30));
    QCOMPARE(w.window.geometry(), maximized);
}

void tst_FramelessMainWindow::doubleClickTogglesMaximized()
{
    TestWindow w;
    QVERIFY(w.show());

    // A child of the title bar does not count.
    w.send(QEvent::MouseButtonDblClick, w.labelPoint());
    QVERIFY(!w.window.isMaximized());
    w.send(QEvent::MouseButtonDblClick, w.titleBarPoint(), Qt::RightButton);
    QVERIFY(!w.window.isMaximized());

    w.send(QEvent::MouseButtonDblClick, w.titleBarPoint());
    QTRY_VERIFY(w.window.isMaximized());
    w.send(QEvent::MouseButtonDblClick, w.titleBarPoint());
    QTRY_VERIFY(!w.window.isMaximized());
    QCOMPARE(w.window.geometry(), kGeometry);

    // Full screen: double clicks do nothing.
    w.window.showFullScreen();
    QTRY_VERIFY(w.window.isFullScreen());
    w.send(QEvent::MouseButtonDblClick, w.titleBarPoint());
    QVERIFY(w.window.isFullScreen());
    QVERIFY(!w.window.isMaximized());
}

void tst_FramelessMainWindow::resizeFromEdges_data()
{
    QTest::addColumn<QPoint>("grab");   // offset from the window's top-left
    QTest::addColumn<QPoint>("moveBy"); // how far the mouse then moves
    // Both rows past the minimum take the pointer to x = 350, which leaves 499 − 350 + 1 = 150
    // pixels, under the minimum of 200. The left edge then refuses to move; the corner moves to
    // 350 and the width is held at 200.
    QTest::addColumn<QRect>("expected");

    // 400 x 300 at (100, 100), so the far edges are at x = 499 and y = 399;
    // minimum 200 x 150. A new width or height is the pointer's distance from
    // the window's left or top.
    QTest::newRow("right edge") << QPoint(399, 150) << QPoint(50, 0) << QRect(100, 100, 449, 300);
    // The pointer ends at y = 100 + 299 − 40 = 359, and 359 − 100 gives 259, one less than 300 −
    // 40, because the distance leaves out the last pixel row.
    QTest::newRow("bottom edge") << QPoint(200, 299) << QPoint(0, -40) << QRect(100, 100, 400, 259);
    // The left edge goes to x = 160 and the right one stays at 499, so the width is 499 − 160 + 1
    // = 340.
    QTest::newRow("left edge") << QPoint(0, 150) << QPoint(60, 0) << QRect(160, 100, 340, 300);
    QTest::newRow("top edge") << QPoint(200, 0) << QPoint(0, -20) << QRect(100, 80, 400, 320);
    // The corner jumps onto the pointer at (92, 112) without keeping the 2 pixels it was grabbed
    // at: 499 − 92 + 1 = 408 and 399 − 112 + 1 = 288.
    QTest::newRow("top-left corner") << QPoint(2, 2) << QPoint(-10, 10) << QRect(92, 112, 408, 288);
    QTest::newRow("bottom-right corner")
        << QPoint(398, 298) << QPoint(20, 20) << QRect(100, 100, 418, 318);
    // Past the minimum width the left edge stays where it was...
    QTest::newRow("left edge past the minimum")
        << QPoint(0, 150) << QPoint(250, 0) << QRect(100, 100, 400, 300);
    // ...but the bottom-left corner has no such test: the left edge follows
    // and the minimum size then pushes the right edge out.
    QTest::newRow("bottom-left corner past the minimum")
        << QPoint(0, 299) << QPoint(250, 0) << QRect(350, 100, 200, 299);
}

void tst_FramelessMainWindow::resizeFromEdges()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, moveBy);
    QFETCH(QRect, expected);

    TestWindow w;
    QVERIFY(w.show());
    const QPoint start = w.window.mapToGlobal(grab);
    w.send(QEvent::MouseMove, start); // hover picks the region
    QVERIFY(w.window.resizeRegion() != Region::None);
    w.send(QEvent::MouseButtonPress, start);
    w.send(QEvent::MouseMove, start + moveBy);
    // Compared before the release: the window is resized during the move.
    QCOMPARE(w.window.geometry(), expected);
    w.send(QEvent::MouseButtonRelease, start + moveBy);
    // The release clears the region even if the pointer still rests on the edge, as in the left
    // edge row.
    QCOMPARE(w.window.resizeRegion(), Region::None);
    QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
}

void tst_FramelessMainWindow::mouseTrackingOnPlainContainers()
{
    QWidget root;
    auto *plain = new QWidget(&root);
    auto *inner = new QWidget(plain);
    auto *label = new QLabel(&root);
    // A plain QWidget, but below a label: it shows that the walk stops at the label and does not
    // go on to its children.
    auto *belowLabel = new QWidget(label);
    FramelessMainWindow::setMouseTrackingRecursively(&root);
    QVERIFY(root.hasMouseTracking());
    QVERIFY(plain->hasMouseTracking());
    QVERIFY(inner->hasMouseTracking());
    QVERIFY(!label->hasMouseTracking());
    QVERIFY(!belowLabel->hasMouseTracking());
    // A null root has to be accepted; there is nothing to check but that the call returns.
    FramelessMainWindow::setMouseTrackingRecursively(nullptr);
}

QTEST_MAIN(tst_FramelessMainWindow)
#include "tst_framelessmainwindow.moc"
