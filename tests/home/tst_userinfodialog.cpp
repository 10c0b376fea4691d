// The user popup: which entry announces what, hiding on focus loss and on
// Escape while keeping the name, and the name shown as plain text.

#include "screenshot.h"

#include "base/textutils.h"
#include "entrance/personsettingwidget.h"
#include "home/userinfodialog.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class tst_UserInfoDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void entriesAnnounce_data();
    void entriesAnnounce();
    void hidesAndKeepsName_data();
    void hidesAndKeepsName();
    void otherKeysKeepItOpen();
    void nameIsPlainText();
    void screenshots_data();
    void screenshots();

private:
    UserInfoDialog *open();

    // Turns null when the popup is destroyed by anyone. The hiding test uses that to tell hidden
    // from deleted, and cleanup() can delete without freeing twice.
    QPointer<UserInfoDialog> m_popup;
    // A member, because an installed translator must stay alive until it is removed in cleanup().
    QTranslator m_translator;
};

void tst_UserInfoDialog::cleanup()
{
    delete m_popup.data();
    // The profile entries bring up the shared personal settings dialog.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The cast gives null for windows of other classes, and deleting null does nothing.
        delete qobject_cast<PersonSettingWidget *>(window);
    }
    // The translator and the style sheet belong to the application, not to the popup; left in
    // place they would change the tests that follow.
    QCoreApplication::removeTranslator(&m_translator);
    qApp->setStyleSheet(QString());
}

// Gives null when the window is not exposed in time, so callers verify the result before using it.
// Call it once per test: a second call would make m_popup forget the first popup, and cleanup()
// would not delete that one.
UserInfoDialog *tst_UserInfoDialog::open()
{
    m_popup = new UserInfoDialog;
    m_popup->setUserName(QStringLiteral("Wang Fang"));
    m_popup->show();
    m_popup->activateWindow();
    return QTest::qWaitForWindowExposed(m_popup.data()) ? m_popup.data() : nullptr;
}

void tst_UserInfoDialog::entriesAnnounce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("logout");
    QTest::newRow("personal information") << QStringLiteral("UserInfo_Btn") << false;
    QTest::newRow("account security") << QStringLiteral("AccountSec_Btn") << false;
    QTest::newRow("log out") << QStringLiteral("LoggedOut_Btn") << true;
}

// Both signals are watched for each entry, so a click must raise the right one once and the other
// not at all. For "log out" the counts are 1 and 0, for the two profile entries 0 and 1.
void tst_UserInfoDialog::entriesAnnounce()
{
    QFETCH(QString, button);
    QFETCH(bool, logout);

    UserInfoDialog *popup = open();
    QVERIFY(popup);
    QSignalSpy logoutSpy(popup, &UserInfoDialog::sigLogout);
    QSignalSpy settingsSpy(popup, &UserInfoDialog::sigOpenPersonSettingWidget);

    QTest::mouseClick(popup->findChild<QPushButton *>(button), Qt::LeftButton);

    QCOMPARE(logoutSpy.count(), logout ? 1 : 0);
    QCOMPARE(settingsSpy.count(), logout ? 0 : 1);
}

void tst_UserInfoDialog::hidesAndKeepsName_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("focus lost") << false;
    QTest::newRow("escape") << true;
}

void tst_UserInfoDialog::hidesAndKeepsName()
{
    QFETCH(bool, escape);

    UserInfoDialog *popup = open();
    QVERIFY(popup);
    if (escape) {
        QTest::keyClick(popup, Qt::Key_Escape);
    } else {
        // Delivered directly, so losing the focus needs no second window and no cooperation from
        // the window manager. The handler has run when sendEvent() returns.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(popup, &deactivate);
    }

    // Must come before the next use of popup, a plain pointer that would dangle had the popup
    // deleted itself.
    QVERIFY(m_popup);
    QVERIFY(!popup->isVisible());
    // Showing the same object again is what proves that the name outlived the hiding.
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->userName(), QStringLiteral("Wang Fang"));
}

// The counterpart of the Escape case: a confirming key and a letter both leave the popup visible.
void tst_UserInfoDialog::otherKeysKeepItOpen()
{
    UserInfoDialog *popup = open();
    QVERIFY(popup);
    QTest::keyClick(popup, Qt::Key_Return);
    QTest::keyClick(popup, Qt::Key_A);
    QVERIFY(popup->isVisible());
}

void tst_UserInfoDialog::nameIsPlainText()
{
    UserInfoDialog *popup = open();
    QVERIFY(popup);
    // Markup that a QLabel left on automatic format detection would render, hiding the tags. The
    // name has to come back character for character.
    popup->setUserName(QStringLiteral("<img src=x><b>Eve</b>"));
    auto *label = popup->findChild<QLabel *>(QStringLiteral("label_UserName"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(popup->userName(), QStringLiteral("<img src=x><b>Eve</b>"));
}

void tst_UserInfoDialog::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("zh");
}

// The translator and the style sheet are installed before open(), so the popup is built with the
// final texts and fonts.
void tst_UserInfoDialog::screenshots()
{
    QFETCH(QString, language);
    QVERIFY(m_translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
    QCoreApplication::installTranslator(&m_translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    UserInfoDialog *popup = open();
    QVERIFY(popup);
    // Proves that the language took effect before a picture is saved under its name.
    QCOMPARE(popup->findChild<QPushButton *>(QStringLiteral("LoggedOut_Btn"))->text(),
             language == QLatin1String("en") ? QStringLiteral("Log out") : QStringLiteral("退出登陆"));
    // Each entry reads whole in the popup's width, in a readable size.
    for (const char *name : {"UserInfo_Btn", "AccountSec_Btn", "LoggedOut_Btn"}) {
        auto *entry = popup->findChild<QPushButton *>(QLatin1String(name));
        // QFontInfo tells the size of the font really used, which can differ from the one the
        // style sheet asked for.
        QVERIFY(QFontInfo(entry->font()).pixelSize() >= 9);
        QVERIFY2(QFontMetrics(entry->font()).horizontalAdvance(entry->text()) <= entry->width(),
                 qPrintable(entry->text()));
    }
    saveScreenshot(popup, QStringLiteral("userinfodialog_") + language);
}

QTEST_MAIN(tst_UserInfoDialog)
#include "tst_userinfodialog.moc"
