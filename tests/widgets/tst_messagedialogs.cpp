/*
 * Checks two windows that show messages: a box whose type decides which parts are visible, and a
 * prompt that fades in, stays for a set time, fades out and deletes itself. Inner widgets are
 * found by object name. Both kinds are made with new, since they may delete themselves: tests of
 * that watch them through a QPointer, the others delete them by hand. Fade and display times are
 * set very short or very long where a test would otherwise depend on timing.
 */
#include "widgets/messagehandlewidget.h"
#include "widgets/messagepromptwidget.h"

#include "base/textutils.h"
#include "screenshot.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Milliseconds. A minute is far beyond the 5 seconds that QTRY_VERIFY waits, so such a time cannot
// run out during a test.
constexpr int kLong = 60000;
constexpr int kShort = 10;

// Searches all descendants, and gives null when none has both this object name and the type T.
template<typename T>
T *part(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// isVisibleTo() tells whether the widget would be seen if the dialog were shown, so this works
// before show() and respects hidden parents in between. A missing widget counts as not shown.
bool shown(QWidget *dialog, const char *name)
{
    QWidget *widget = part<QWidget>(dialog, name);
    return widget && widget->isVisibleTo(dialog);
}

} // namespace

class tst_MessageDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dialogTypes_data();
    void dialogTypes();
    void buttonsCloseAndDelete_data();
    void buttonsCloseAndDelete();
    void noticePlacementAndAutoClose();

    void promptPlacement();
    void promptNotices_data();
    void promptNotices();
    void promptDeletesItself();
    void promptMessageDuringFadeOut();
};

void tst_MessageDialogs::initTestCase()
{
    // The real look, for the screenshots.
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    // A failure here ends the run, as Qt Test leaves out the test slots when initTestCase() fails.
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
}

// With a single button the title bar has no close button either.
void tst_MessageDialogs::dialogTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("titleBar");
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<bool>("cancelButton");
    QTest::addColumn<bool>("buttonRow");

    QTest::newRow("notice") << 0 << false << false << false << false;
    QTest::newRow("single button") << 1 << true << false << false << true;
    QTest::newRow("two buttons") << 2 << true << true << true << true;
}

void tst_MessageDialogs::dialogTypes()
{
    QFETCH(int, type);
    QFETCH(bool, titleBar);
    QFETCH(bool, closeButton);
    QFETCH(bool, cancelButton);
    QFETCH(bool, buttonRow);

    auto *box = new MessageHandleWidget(type);
    box->setText(QStringLiteral("Closing prompt"),
                 QStringLiteral("Are you sure you want to exit?"));
    QCOMPARE(shown(box, "titleWidget"), titleBar);
    QCOMPARE(shown(box, "exitWidget_colse_btn"), closeButton);
    QCOMPARE(shown(box, "exitWidget_cancel_btn"), cancelButton);
    QCOMPARE(shown(box, "btnWidget"), buttonRow);
    QVERIFY(shown(box, "content_label"));
    QCOMPARE(part<QLabel>(box, "title_label")->text(), QStringLiteral("Closing prompt"));
    QCOMPARE(box->content(), QStringLiteral("Are you sure you want to exit?"));
    QCOMPARE(part<QPushButton>(box, "exitWidget_confirm_btn")->text(), QStringLiteral("confirm"));
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = box->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits, so the type is masked out and compared whole; testFlag(Qt::Tool)
    // would also accept Qt::SplashScreen.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(box->findChildren<QTimer *>().size(), type == 0 ? 1 : 0);
    if (type == 0) {
        QCOMPARE(box->size(), QSize(250, 30));
    }

    // Called for each type, so it must do no harm where the button is already hidden. The
    // screenshot of type 2 therefore lacks the cancel button.
    box->hideCancelButton();
    QVERIFY(!shown(box, "exitWidget_cancel_btn"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    saveScreenshot(box, QStringLiteral("messagehandlewidget_type%1").arg(type));
    delete box;
}

void tst_MessageDialogs::buttonsCloseAndDelete_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("result");

    QTest::newRow("confirm") << QByteArray("exitWidget_confirm_btn") << int(QDialog::Accepted);
    QTest::newRow("cancel") << QByteArray("exitWidget_cancel_btn") << int(QDialog::Rejected);
    QTest::newRow("close") << QByteArray("exitWidget_colse_btn") << int(QDialog::Rejected);
}

void tst_MessageDialogs::buttonsCloseAndDelete()
{
    QFETCH(QByteArray, button);
    QFETCH(int, result);

    // exec() blocks in its own event loop, so the click is queued first and fires once that loop
    // runs and the dialog is visible.
    QPointer<MessageHandleWidget> box = new MessageHandleWidget(MessageHandleWidget::TwoButtons);
    QTimer::singleShot(0, box, [&] {
        QVERIFY(box->isVisible());
        part<QPushButton>(box, button.constData())->click();
    });
    QCOMPARE(box->exec(), result);
    QTRY_VERIFY(box.isNull());
}

void tst_MessageDialogs::noticePlacementAndAutoClose()
{
    QWidget window;
    // These numbers enter the expected position below: 599 / 2 rounds down to 299, so the left is
    // 200 + 299 − 125 = 374, and the top is 320.
    window.setGeometry(200, 100, 600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPointer<MessageHandleWidget> notice
        = new MessageHandleWidget(MessageHandleWidget::Notice, &window);
    notice->setText(QStringLiteral("prompt"), QStringLiteral("updated successfully"));
    // Keeps its record after the notice is gone, which is when it is read.
    QSignalSpy finished(notice.data(), &QDialog::finished);
    notice->show();
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    // Top: parent top − notice height + notice width = 100 − 30 + 250.
    // Left: centred on the parent, 200 + 599 / 2 − 250 / 2.
    QCOMPARE(notice->geometry(), QRect(374, 320, 250, 30));
    saveScreenshot(notice, QStringLiteral("messagehandlewidget_notice"));

    auto *timer = notice->findChild<QTimer *>();
    QVERIFY(timer);
    // Checked before the timer is restarted, since start(1) replaces the interval.
    QCOMPARE(timer->interval(), MessageHandleWidget::kNoticeAutoCloseMs);
    QVERIFY(timer->isActive());
    timer->start(1); // skip the wait
    QTRY_VERIFY(notice.isNull());
    // Running out of time closes the notice once, with the same result as the confirm button.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

void tst_MessageDialogs::promptPlacement()
{
    QWidget window;
    window.setGeometry(200, 100, 600, 400);
    auto *prompt = new MessagePromptWidget(&window);
    prompt->setFadeDurations(kShort, kShort);
    // The prompt centres over where its parent was when it was made.
    window.move(500, 500);

    prompt->setMessageVDuration(QStringLiteral("Copy the invitation message successfully"), kLong);
    // Read after the text is set, as the size depends on it. With a hint 200 wide, for example,
    // the left would be 200 + (600 − 200) / 2 = 400.
    QSize hint = prompt->sizeHint();
    QCOMPARE(prompt->pos(),
             QPoint(200 + (600 - hint.width()) / 2, 100 + (400 - hint.height()) / 2));
    QTRY_VERIFY(qFuzzyCompare(prompt->windowOpacity(), MessagePromptWidget::kShownOpacity));
    saveScreenshot(prompt, QStringLiteral("messagepromptwidget"));

    // A second, shorter message is centred again and gets its own time.
    prompt->setMessageVDuration(QStringLiteral("ok"), 1234);
    hint = prompt->sizeHint();
    QCOMPARE(prompt->pos(),
             QPoint(200 + (600 - hint.width()) / 2, 100 + (400 - hint.height()) / 2));
    QCOMPARE(prompt->displayTime(), 1234);
    QVERIFY(prompt->isDisplayTimerActive());

    // moveTo takes the vertical position first.
    prompt->moveTo(50, 70);
    QCOMPARE(prompt->pos(), QPoint(70, 50));
    delete prompt;
}

void tst_MessageDialogs::promptNotices_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("flag");
    // The rows stream plain C strings, which Qt Test turns into QString for this column.
    QTest::addColumn<QString>("text");

    QTest::newRow("0 on") << 0 << true << "The host has turned off mute";
    QTest::newRow("0 off") << 0 << false << "The host has turned on mute";
    // Codes without a notice, here 1, 13 and −1, give an empty text, and so does code 4 with the
    // flag on.
    QTest::newRow("1") << 1 << true << "";
    QTest::newRow("2 off") << 2 << false << "The host has closed member text discussion";
    QTest::newRow("3") << 3 << false << "copy success";
    QTest::newRow("4 on: no text") << 4 << true << "";
    QTest::newRow("4 off") << 4 << false << "Can't share screen currently";
    QTest::newRow("5") << 5 << false << "The host has opened layout follow";
    QTest::newRow("8") << 8 << false << "Network interrupt,trying to reconnect...";
    QTest::newRow("10") << 10 << true << "Network connection timeout, you will login again";
    QTest::newRow("11 on") << 11 << true << "Layout follow operation succeeded";
    QTest::newRow("11 off") << 11 << false << "Layout follow operation failed";
    QTest::newRow("12 on") << 12 << true << "Layout follow is turned on";
    QTest::newRow("13") << 13 << true << "";
    QTest::newRow("negative") << -1 << false << "";
}

void tst_MessageDialogs::promptNotices()
{
    QFETCH(int, code);
    QFETCH(bool, flag);
    QFETCH(QString, text);

    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    auto *prompt = new MessagePromptWidget(&window);
    prompt->showNotice(code, flag);
    QCOMPARE(prompt->message(), text);
    QCOMPARE(prompt->displayTime(), MessagePromptWidget::kDefaultDisplayMs);
    QVERIFY(prompt->isDisplayTimerActive());
    // Even a code with an empty text puts the prompt up and starts its timer.
    QVERIFY(prompt->isVisible());
    delete prompt;
}

void tst_MessageDialogs::promptDeletesItself()
{
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    QPointer<MessagePromptWidget> prompt = new MessagePromptWidget(&window);
    prompt->setFadeDurations(kShort, kShort);
    prompt->setMessageVDuration(QStringLiteral("bye"), 50);
    QVERIFY(prompt->isDisplayTimerActive());
    QTRY_VERIFY(prompt.isNull());
}

void tst_MessageDialogs::promptMessageDuringFadeOut()
{
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    QPointer<MessagePromptWidget> prompt = new MessagePromptWidget(&window);
    // The long fade-out makes sure that the prompt is still fading when the second message
    // arrives.
    prompt->setFadeDurations(kShort, kLong);
    prompt->setMessageVDuration(QStringLiteral("first"), kLong);
    // Ends the display time by hand, in place of the timer.
    prompt->timeOver();
    QVERIFY(prompt->isFadingOut());

    prompt->setMessageVDuration(QStringLiteral("second"), kLong);
    QVERIFY(!prompt->isFadingOut());
    QTRY_VERIFY(qFuzzyCompare(prompt->windowOpacity(), MessagePromptWidget::kShownOpacity));
    // The fade-out that was broken off must not delete the prompt, even after the new message has
    // faded in.
    QVERIFY(prompt);
    QCOMPARE(prompt->message(), QStringLiteral("second"));
    delete prompt;
}

QTEST_MAIN(tst_MessageDialogs)
#include "tst_messagedialogs.moc"
