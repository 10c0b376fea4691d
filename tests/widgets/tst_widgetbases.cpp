/*
 * Widget base classes are exercised without a real mouse: events are built by hand, delivered
 * directly, and their effects read back as pixels, positions and signal counts. Small subclasses
 * defined here make visible what a base class contributes, either by adding nothing to it or by
 * counting calls. Delivery is synchronous, so a result can be compared right after the event; only
 * the painting check has to wait for its window.
 */
#include "widgets/baselabel.h"
#include "widgets/basewidget.h"
#include "widgets/mybutton.h"
#include "widgets/widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

// Lets the type serve as a test data column. It has to stand at global scope, outside the unnamed
// namespace below, because it specialises a Qt template.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Adds only constructors and a meta-object to Widget, so a background drawn on it comes from
// Widget's own painting.
class Panel : public Widget
{
    Q_OBJECT

public:
    using Widget::Widget;
};

// The same, without Widget's paint handling: the style sheet's background
// does not show on it. (Without a meta-object of its own Qt would take it
// for a plain QWidget and draw it anyway.)
class PlainPanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// Shows that a subclass can override the double-click handler and still have the signal sent, as
// long as it passes the event on.
class CountingLabel : public BaseLabel
{
public:
    using BaseLabel::BaseLabel;
    int doubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        ++doubleClicks;
        BaseLabel::mouseDoubleClickEvent(event);
    }
};

// The buttons argument is the state after the event: a press includes its own button, a release
// leaves it out, and a move has Qt::NoButton as its button. The global position is worked out from
// where the widget is at that moment.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_WidgetBases : public QObject
{
    Q_OBJECT

private slots:
    void styleSheetBackground();
    void dragFollowsLeftButton_data();
    void dragFollowsLeftButton();
    void labelDoubleClick();
    void buttonHover();
};

void tst_WidgetBases::styleSheetBackground()
{
    // Child widgets: a plain QWidget subclass ignores its style sheet's
    // background there, a Widget subclass draws it.
    QWidget window;
    window.resize(260, 100);
    window.setStyleSheet(QStringLiteral("#panel { background: rgb(10,200,30); border: 2px solid "
                                        "rgb(200,0,0); border-radius: 12px; }"));
    auto *panel = new Panel(&window);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(10, 10, 120, 80);
    auto *plain = new PlainPanel(&window);
    // Both children share the object name, so the same rule matches both and only their classes
    // differ.
    plain->setObjectName(QStringLiteral("panel"));
    plain->setGeometry(140, 10, 120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage image = window.grab().toImage();
    // The panel starts at (10,10) and measures 120x80, so (70,50) is its centre and (70,10) lies
    // on its top border.
    QCOMPARE(QColor(image.pixel(70, 50)), QColor(10, 200, 30));
    QCOMPARE(QColor(image.pixel(70, 10)), QColor(200, 0, 0));
    // The rounded corner leaves the very corner unpainted.
    QVERIFY(QColor(image.pixel(10, 10)) != QColor(200, 0, 0));
    // The centre of the plain panel: 140 + 60 and 10 + 40.
    QVERIFY(QColor(image.pixel(200, 50)) != QColor(10, 200, 30));
}

void tst_WidgetBases::dragFollowsLeftButton_data()
{
    QTest::addColumn<Qt::MouseButton>("pressButton");
    QTest::addColumn<Qt::MouseButtons>("heldWhileMoving");
    QTest::addColumn<QPoint>("expectedShift");

    // The shift is the move position less the press position: (40,0) - (10,10) = (30,-10).
    QTest::newRow("left, held") << Qt::LeftButton << Qt::MouseButtons(Qt::LeftButton)
                                << QPoint(30, -10);
    // Here and in the next row the move reports other buttons than the one pressed, yet the drag
    // goes on: the press decides, not the state during the move.
    QTest::newRow("left, then no button held")
        << Qt::LeftButton << Qt::MouseButtons() << QPoint(30, -10);
    QTest::newRow("left, then right held")
        << Qt::LeftButton << Qt::MouseButtons(Qt::RightButton) << QPoint(30, -10);
    // A default QPoint is (0,0), so the widget must stay where it is.
    QTest::newRow("right") << Qt::RightButton << Qt::MouseButtons(Qt::RightButton) << QPoint();
    QTest::newRow("middle") << Qt::MiddleButton << Qt::MouseButtons(Qt::MiddleButton) << QPoint();
}

void tst_WidgetBases::dragFollowsLeftButton()
{
    QFETCH(Qt::MouseButton, pressButton);
    QFETCH(Qt::MouseButtons, heldWhileMoving);
    QFETCH(QPoint, expectedShift);

    QWidget parent;
    parent.resize(400, 300);
    BaseWidget widget(&parent);
    widget.setGeometry(100, 100, 80, 60);
    // Lets moves without a button reach the widget at all.
    widget.setMouseTracking(true);

    sendMouse(&widget, QEvent::MouseButtonPress, QPoint(10, 10), pressButton, pressButton);
    sendMouse(&widget, QEvent::MouseMove, QPoint(40, 0), Qt::NoButton, heldWhileMoving);
    QCOMPARE(widget.pos(), QPoint(100, 100) + expectedShift);

    // Any button's release ends the drag.
    const QPoint before = widget.pos();
    sendMouse(&widget, QEvent::MouseButtonRelease, QPoint(40, 0), Qt::RightButton, {});
    // Reports the left button as held, yet nothing may move, because no new press came after the
    // release.
    sendMouse(&widget, QEvent::MouseMove, QPoint(70, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(widget.pos(), before);
}

void tst_WidgetBases::labelDoubleClick()
{
    CountingLabel label;
    QSignalSpy spy(&label, &BaseLabel::sigMouseDoubleClicked);
    // A full single click comes first, to show that it does not send the signal.
    sendMouse(&label, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, {});
    QCOMPARE(spy.count(), 0);
    // Qt delivers this type in place of the second press, so sending it directly avoids any
    // dependence on click timing.
    sendMouse(&label, QEvent::MouseButtonDblClick, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(label.doubleClicks, 1);
}

void tst_WidgetBases::buttonHover()
{
    MyButton button;
    QSignalSpy entered(&button, &MyButton::signal_enterEvent);
    QSignalSpy left(&button, &MyButton::signal_leaveEvent);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(entered.count(), 1);
    // Checked between the two events, so that an enter that also sent the leave signal would be
    // noticed.
    QCOMPARE(left.count(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QCOMPARE(left.count(), 1);
}

QTEST_MAIN(tst_WidgetBases)
#include "tst_widgetbases.moc"
