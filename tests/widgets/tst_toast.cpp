#include "widgets/stoast.h"

#include "screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <memory>

// Long enough never to run out during a test; the test moves the toast on by
// calling its time-out slot instead of waiting.
constexpr int kLong = 60000;
constexpr int kShort = 10;

using State = SToast::State;
Q_DECLARE_METATYPE(SToast::State)

// The window a message names: none, a top-level one (the meeting window), a
// dialog owned by another window, a tool window (the settings dialog).
enum class Named { None, TopLevel, OwnedDialog, ToolWindow };
// The program's window that is active when the message comes.
enum class Active { Nothing, OtherWindow, TrayLike, ToolHelper };
// Where the toast must be.
enum class Expect { OverNamed, ScreenMiddle, ScreenTopLeft, ScreenBottomRight };
Q_DECLARE_METATYPE(Named)
Q_DECLARE_METATYPE(Active)
Q_DECLARE_METATYPE(Expect)

class tst_Toast : public QObject
{
    Q_OBJECT

private slots:
    void sharedInstance();
    void placedOverTheWindow();
    void placedOverTheWindowItConcerns_data();
    void placedOverTheWindowItConcerns();
    void textKeepsOffThePillEdges();
    void timeline();
    void displayTimeRunsOut();
    void messageDuringFadeOut();
    void messageWhileShown();
    void messageDuringFadeIn();
    void wordWrapFlag();
    void linesOfTheText_data();
    void linesOfTheText();
};

void tst_Toast::sharedInstance()
{
    SToast *toast = SToast::instance();
    QVERIFY(toast);
    QCOMPARE(SToast::instance(), toast);
    QVERIFY(!toast->parent());
    QCOMPARE(toast->state(), State::Hidden);
}

void tst_Toast::placedOverTheWindow()
{
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    QCOMPARE(toast.size(), QSize(600, 100));

    // No window: the middle of the screen (its own origin included).
    toast.setMessageVDuration(QStringLiteral("hello"), kLong);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(toast.geometry().center(), screen.center());

    // Over the middle of the window the user works in, wherever it is.
    QWidget window;
    window.setGeometry(40, 60, 700, 500);
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    toast.setMessageVDuration(QStringLiteral("again"), kLong);
    QCOMPARE(toast.geometry().center(), window.frameGeometry().center());
    window.move(80, 70);
    toast.setMessageVDuration(QStringLiteral("moved"), kLong);
    QCOMPARE(toast.geometry().center(), window.frameGeometry().center());

    // While it shows it stays over the window, which the user moves or the
    // window manager places after the message came.
    window.move(120, 90);
    QTRY_COMPARE(toast.geometry().center(), window.frameGeometry().center());
    window.resize(500, 300);
    QTRY_COMPARE(toast.geometry().center(), window.frameGeometry().center());
    // Gone, it follows no more.
    toast.close();
    const QPoint left = toast.geometry().center();
    window.move(20, 30);
    QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(20, 30));
    QCOMPARE(toast.geometry().center(), left);
}

void tst_Toast::placedOverTheWindowItConcerns_data()
{
    QTest::addColumn<Named>("named");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<Active>("active");
    QTest::addColumn<Expect>("expect");

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(screen.left() + 150, screen.top() + 150, 500, 300);
    // Away from the middle of the screen, where the toast waits for it.
    const QRect lowerRight(screen.left() + 250, screen.top() + 250, 500, 300);
    const QRect offTopLeft(screen.left() - 300, screen.top() - 150, 400, 300);
    const QRect offBottomRight(screen.right() - 200, screen.bottom() - 150, 400, 300);

    QTest::newRow("named, another window of ours active")
        << Named::TopLevel << inside << true << Active::OtherWindow << Expect::OverNamed;
    QTest::newRow("named dialog of another window, none active")
        << Named::OwnedDialog << inside << true << Active::Nothing << Expect::OverNamed;
    QTest::newRow("named tool window, none active")
        << Named::ToolWindow << inside << true << Active::Nothing << Expect::OverNamed;
    QTest::newRow("named, shown after the message")
        << Named::TopLevel << lowerRight << false << Active::Nothing << Expect::OverNamed;
    QTest::newRow("named, partly off the screen's top left")
        << Named::TopLevel << offTopLeft << true << Active::Nothing << Expect::ScreenTopLeft;
    QTest::newRow("named, partly off the screen's bottom right")
        << Named::TopLevel << offBottomRight << true << Active::Nothing
        << Expect::ScreenBottomRight;
    QTest::newRow("none named, none active")
        << Named::None << QRect() << false << Active::Nothing << Expect::ScreenMiddle;
    QTest::newRow("none named, the tray icon's window active")
        << Named::None << QRect() << false << Active::TrayLike << Expect::ScreenMiddle;
    QTest::newRow("none named, a tool window active")
        << Named::None << QRect() << false << Active::ToolHelper << Expect::ScreenMiddle;
}

// The user is in another program, or a window just shown is not active yet:
// the toast goes over the window the message concerns, or the middle of the
// screen, never over the tray icon's window or another helper, and whole on
// the screen.
void tst_Toast::placedOverTheWindowItConcerns()
{
    QFETCH(Named, named);
    QFETCH(QRect, geometry);
    QFETCH(bool, shownFirst);
    QFETCH(Active, active);
    QFETCH(Expect, expect);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    SToast toast;
    toast.setFadeDurations(kShort, kShort);

    // The tray icon is a frameless top-level window in a corner of the
    // screen; a tool window (a tool bar, a panel) is another helper.
    QWidget tray(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    tray.setGeometry(screen.right() - 23, screen.bottom() - 23, 24, 24);
    tray.show();
    QWidget helper(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    helper.setGeometry(screen.left() + 300, screen.top() + 400, 200, 100);
    helper.show();
    // Another window of the program (the home page, say).
    QWidget other;
    other.setGeometry(screen.left() + 100, screen.top() + 60, 600, 200);
    other.show();
    QWidget *lastShown = &other;

    std::unique_ptr<QWidget> window;
    switch (named) {
    case Named::None:
        break;
    case Named::TopLevel:
        window = std::make_unique<QWidget>();
        break;
    case Named::OwnedDialog:
        window = std::make_unique<QDialog>(&other);
        break;
    case Named::ToolWindow:
        window = std::make_unique<QWidget>(nullptr, Qt::Tool);
        break;
    }
    // Callers name a widget of theirs inside the window.
    QWidget *over = nullptr;
    if (window) {
        window->setGeometry(geometry);
        over = new QLabel(window.get());
        if (shownFirst) {
            window->show();
            lastShown = window.get();
        }
    }
    // Every window shown here was made active in turn; then the row's one.
    QTRY_COMPARE(QApplication::activeWindow(), lastShown);
    QWidget *activeWindow = nullptr;
    switch (active) {
    case Active::Nothing:
        break;
    case Active::OtherWindow:
        activeWindow = &other;
        break;
    case Active::TrayLike:
        activeWindow = &tray;
        break;
    case Active::ToolHelper:
        activeWindow = &helper;
        break;
    }
    QApplication::setActiveWindow(activeWindow);
    QCOMPARE(QApplication::activeWindow(), activeWindow);

    toast.setMessageVDuration(over, QStringLiteral("Video and sound cannot start"), kLong);
    QVERIFY(toast.isVisible());
    if (window && !shownFirst) {
        window->show();
    }
    switch (expect) {
    case Expect::OverNamed:
        QTRY_COMPARE(toast.geometry().center(), window->frameGeometry().center());
        break;
    case Expect::ScreenMiddle:
        QCOMPARE(toast.geometry().center(), screen.center());
        break;
    case Expect::ScreenTopLeft:
        QCOMPARE(toast.geometry().topLeft(), screen.topLeft());
        break;
    case Expect::ScreenBottomRight:
        QCOMPARE(toast.geometry().bottomRight(), screen.bottomRight());
        break;
    }
    QVERIFY2(screen.contains(toast.geometry()),
             qPrintable(QStringLiteral("toast at %1,%2").arg(toast.x()).arg(toast.y())));
}

void tst_Toast::textKeepsOffThePillEdges()
{
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    toast.setMessageVDuration(QStringLiteral("Network Error\nPlease check your network"), kLong);
    QTRY_COMPARE(toast.state(), State::Shown);
    const QImage image = toast.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    saveScreenshot(&toast, QStringLiteral("toast-two-lines"));
    // The pill: opaque pixels; the text: light ones inside it.
    QRect pill;
    QRect text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 200) {
                pill |= QRect(x, y, 1, 1);
                if (qRed(pixel) > 128) {
                    text |= QRect(x, y, 1, 1);
                }
            }
        }
    }
    QVERIFY(!pill.isEmpty());
    QVERIFY(!text.isEmpty());
    QVERIFY2(text.left() - pill.left() >= 12 && pill.right() - text.right() >= 12,
             qPrintable(QStringLiteral("pill %1..%2, text %3..%4")
                            .arg(pill.left())
                            .arg(pill.right())
                            .arg(text.left())
                            .arg(text.right())));
    QVERIFY2(text.top() - pill.top() >= 6 && pill.bottom() - text.bottom() >= 6,
             qPrintable(QStringLiteral("pill %1..%2, text %3..%4")
                            .arg(pill.top())
                            .arg(pill.bottom())
                            .arg(text.top())
                            .arg(text.bottom())));
    // Two lines: the separator is a line break, not nothing.
    QVERIFY(text.height() > toast.fontMetrics().height());
}

void tst_Toast::timeline()
{
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    QCOMPARE(toast.windowOpacity(), 0.0);

    toast.setMessageVDuration(QStringLiteral("Network Error"), kLong);
    QCOMPARE(toast.state(), State::FadingIn);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.message(), QStringLiteral("Network Error"));
    QCOMPARE(toast.displayTime(), kLong);

    QTRY_COMPARE(toast.state(), State::Shown);
    QVERIFY(qFuzzyCompare(toast.windowOpacity(), SToast::kShownOpacity));
    saveScreenshot(&toast, QStringLiteral("toast"));

    toast.timeOver();
    QCOMPARE(toast.state(), State::FadingOut);
    QTRY_COMPARE(toast.state(), State::Hidden);
    QCOMPARE(toast.windowOpacity(), 0.0);
    // Hidden, not deleted: the next message shows it again.
    toast.setMessageVDuration(QStringLiteral("again"), kLong);
    QVERIFY(toast.isVisible());
}

void tst_Toast::displayTimeRunsOut()
{
    SToast toast;
    toast.setFadeDurations(kShort, kLong);
    toast.setMessageVDuration(QStringLiteral("short"), 50);
    QTRY_COMPARE(toast.state(), State::FadingOut);
    QVERIFY(toast.isVisible());
}

void tst_Toast::messageDuringFadeOut()
{
    SToast toast;
    toast.setFadeDurations(kShort, kLong);
    toast.setMessageVDuration(QStringLiteral("first"), kLong);
    QTRY_COMPARE(toast.state(), State::Shown);
    toast.timeOver();
    QCOMPARE(toast.state(), State::FadingOut);

    // The new message must not vanish with the old one's fade-out.
    toast.setMessageVDuration(QStringLiteral("second"), kLong);
    QCOMPARE(toast.state(), State::FadingIn);
    QTRY_COMPARE(toast.state(), State::Shown);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.message(), QStringLiteral("second"));
    QVERIFY(qFuzzyCompare(toast.windowOpacity(), SToast::kShownOpacity));

    // And it ends in the usual way.
    toast.setFadeDurations(kShort, kShort);
    toast.timeOver();
    QTRY_COMPARE(toast.state(), State::Hidden);
}

void tst_Toast::messageWhileShown()
{
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    toast.setMessageVDuration(QStringLiteral("first"), kLong);
    QTRY_COMPARE(toast.state(), State::Shown);

    toast.setFadeDurations(kLong, kShort);
    toast.setMessageVDuration(QStringLiteral("second"), 1234);
    QCOMPARE(toast.message(), QStringLiteral("second"));
    QCOMPARE(toast.displayTime(), 1234);
    // Fades in again from transparent.
    QCOMPARE(toast.state(), State::FadingIn);
    QTRY_VERIFY(toast.windowOpacity() < 0.1);
}

void tst_Toast::messageDuringFadeIn()
{
    SToast toast;
    toast.setFadeDurations(kLong, kShort);
    toast.setMessageVDuration(QStringLiteral("first"), kLong);
    QCOMPARE(toast.state(), State::FadingIn);
    toast.setMessageVDuration(QStringLiteral("second"), 4321);
    QCOMPARE(toast.state(), State::FadingIn);
    QCOMPARE(toast.message(), QStringLiteral("second"));
    QCOMPARE(toast.displayTime(), 4321);
}

void tst_Toast::wordWrapFlag()
{
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    auto *label = toast.findChild<QLabel *>();
    QVERIFY(label);
    toast.setMessageVDuration(QStringLiteral("Record Addr:\n/tmp/a.mp4"), false, kLong);
    QVERIFY(!label->wordWrap());
    toast.setMessageVDuration(QStringLiteral("wrapped"), kLong);
    QVERIFY(label->wordWrap());
}

void tst_Toast::linesOfTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minLines");
    QTest::addColumn<int>("maxLines");
    QTest::newRow("a few words") << QStringLiteral("The meeting is over!") << 1 << 1;
    QTest::newRow("a line break") << QStringLiteral("Network Error\nPlease check your network") << 2
                                  << 2;
    QTest::newRow("longer than the toast")
        << QStringLiteral("Video and sound cannot start: this computer cannot open the "
                          "meeting's media channel.")
        << 2 << 4;
}

void tst_Toast::linesOfTheText()
{
    // What fits on one line stays on one; what does not is wrapped inside the
    // toast.
    QFETCH(QString, text);
    QFETCH(int, minLines);
    QFETCH(int, maxLines);
    SToast toast;
    toast.setFadeDurations(kShort, kShort);
    toast.setMessageVDuration(text, kLong);
    auto *label = toast.findChild<QLabel *>();
    QVERIFY(label);
    const int lineHeight = label->fontMetrics().lineSpacing();
    const int textHeight = label->contentsRect().height() - 2 * label->margin();
    QVERIFY2(textHeight >= minLines * lineHeight && textHeight < (maxLines + 1) * lineHeight,
             qPrintable(
                 QStringLiteral("%1 px of text, lines of %2 px").arg(textHeight).arg(lineHeight)));
    QVERIFY(toast.rect().contains(label->geometry()));
}

QTEST_MAIN(tst_Toast)
#include "tst_toast.moc"
