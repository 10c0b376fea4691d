#include "widgets/stoast.h"

#include "screenshot.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

// Long enough never to run out during a test; the test moves the toast on by
// calling its time-out slot instead of waiting.
constexpr int kLong = 60000;
constexpr int kShort = 10;

using State = SToast::State;
Q_DECLARE_METATYPE(SToast::State)

class tst_Toast : public QObject
{
    Q_OBJECT

private slots:
    void sharedInstance();
    void placedInTheMiddleOnce();
    void timeline();
    void displayTimeRunsOut();
    void messageDuringFadeOut();
    void messageWhileShown();
    void messageDuringFadeIn();
    void wordWrapFlag();
};

void tst_Toast::sharedInstance()
{
    SToast *toast = SToast::instance();
    QVERIFY(toast);
    QCOMPARE(SToast::instance(), toast);
    QVERIFY(!toast->parent());
    QCOMPARE(toast->state(), State::Hidden);
}

void tst_Toast::placedInTheMiddleOnce()
{
    SToast toast;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(toast.size(), QSize(600, 100));
    const QPoint middle((screen.width() - 600) / 2, (screen.height() - 100) / 2);
    QCOMPARE(toast.pos(), middle);
    toast.setFadeDurations(kShort, kShort);
    toast.setMessageVDuration(QStringLiteral("hello"), kLong);
    QCOMPARE(toast.pos(), middle);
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

QTEST_MAIN(tst_Toast)
#include "tst_toast.moc"
