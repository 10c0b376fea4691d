/*
 * Checks the modal box shown for an error code and the text behind each listed code, in English
 * and Chinese. Box tests go through showAndRead, which arranges for the box to be read and
 * confirmed while ErrorCode::show blocks; everyCode asks for the texts directly. Translations come
 * from a single translator that useLanguage swaps and cleanup removes after each test. The table
 * of texts is state shared across tests, so the check that it starts empty has to run first.
 */
#include "widgets/errorcode.h"
#include "widgets/messagehandlewidget.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// The defaults are chosen to fail: if no box was found, seen is false and cancelShown is true,
// which the checks reject.
struct Box
{
    QString title;
    QString content;
    bool cancelShown = true;
    bool seen = false;
};

// Shows the code's box, reads it and closes it with its confirm button.
Box showAndRead(uint32_t code)
{
    Box box;
    // Queued before the box opens, because show does not return until the box is closed. The timer
    // fires inside the box's own event loop, and box is still in scope then.
    QTimer::singleShot(0, [&box] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<MessageHandleWidget *>(widget);
            // Earlier boxes may still await deletion as hidden top-level widgets, so visibility
            // picks out the current one.
            if (dialog && dialog->isVisible()) {
                box.seen = true;
                box.title = dialog->title();
                box.content = dialog->content();
                box.cancelShown
                    = dialog->findChild<QPushButton *>(QStringLiteral("exitWidget_cancel_btn"))
                          ->isVisibleTo(dialog);
                // The click ends the modal loop and lets show return, so everything has to be read
                // before it.
                dialog->findChild<QPushButton *>(QStringLiteral("exitWidget_confirm_btn"))->click();
            }
        }
    });
    ErrorCode::show(code);
    return box;
}

} // namespace

class tst_ErrorCode : public QObject
{
    Q_OBJECT

private slots:
    void zeroShowsNothing(); // first: the table must still be empty
    void boxInEnglishAndChinese();
    void unknownCodeShowsNumberOnly();
    void everyCode_data();
    void everyCode();
    void cleanup();

private:
    // Takes the path of a compiled translation. If it fails to load, QVERIFY leaves just this
    // helper, and the calling test goes on with no translator installed.
    void useLanguage(const QString &qm);
    QTranslator m_translator;
};

void tst_ErrorCode::useLanguage(const QString &qm)
{
    // Taken out before loading, so the one translator is never changed while in use or installed
    // twice. Removing it when it is not installed does no harm.
    QCoreApplication::removeTranslator(&m_translator);
    QVERIFY(m_translator.load(qm));
    QCoreApplication::installTranslator(&m_translator);
}

// Runs after each test and each data row, also after a failed one. The wait processes events,
// which lets pending deletions finish before the next test looks through the top-level widgets.
void tst_ErrorCode::cleanup()
{
    QCoreApplication::removeTranslator(&m_translator);
    // Boxes delete themselves later.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ErrorCode::zeroShowsNothing()
{
    ErrorCode::show(0); // would block in a modal box
    // Code 0 has to return before the table is filled; the later tests fill it.
    QVERIFY(!ErrorCode::isTableFilled());
}

void tst_ErrorCode::boxInEnglishAndChinese()
{
    useLanguage(QStringLiteral(":/talmire_en.qm"));
    Box box = showAndRead(1004);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.content, QStringLiteral("Error code[1004]\r\n\r\nRoom password error"));
    QVERIFY(!box.cancelShown);
    QVERIFY(ErrorCode::isTableFilled());

    // After a language switch the whole box follows, the code's text too.
    useLanguage(QStringLiteral(":/talmire_zh.qm"));
    // The table was already filled under English, so Chinese text here proves that the translation
    // is looked up anew and not kept from the first use.
    box = showAndRead(1004);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.content, QStringLiteral("错误码：[1004]\r\n\r\n房间密码错误"));
}

void tst_ErrorCode::unknownCodeShowsNumberOnly()
{
    useLanguage(QStringLiteral(":/talmire_en.qm"));
    // 702 has no entry, so the message ends after the number, without the blank line that would
    // introduce a text.
    const Box box = showAndRead(702);
    QVERIFY(box.seen);
    QCOMPARE(box.content, QStringLiteral("Error code[702]"));
    // The largest 32-bit unsigned value; handled as signed it would print as -1.
    QCOMPARE(ErrorCode::message(4294967295u), QStringLiteral("Error code[4294967295]"));
}

void tst_ErrorCode::everyCode_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");

    // Texts are compared character for character, so a changed translation needs the same change
    // here.
    const struct
    {
        uint code;
        const char *english;
        const char *chinese;
    } rows[] = {
        {412, "Params error", "参数错误"},
        {405, "Method not allowed", "访问放错误"},
        {601, "Client invalid", "客户端非法"},
        {1001, "Room num is empty", "房间号为空"},
        {1002, "Room not exist", "房间不存在"},
        {1003, "Room cannot enter now", "房间暂未开放"},
        {1004, "Room password error", "房间密码错误"},
        {1005, "Room is full", "房间已满"},
        {1101, "Unauthorized", "认证失败"},
        {1102, "Code invalid", "发送短信验证码失败"},
        {1103, "Code error", "验证码错误"},
        {1104, "User not exist", "用户不存在"},
        {2001, "Peer's name is empty", "房间用户名为空"},
        {2002, "Blacklisted Peer", "加入会议失败!"},
        {2003, "Peer not exist", "房间用户不存在"},
        {2101, "Share action not allowed", "禁止屏幕分享"},
        {2102, "Someone is sharing", "屏幕分享被占用"},
        {3001, "Empty ID", "APPID为空"},
        {4001, "Token invalid", "非法的token"},
        {4002, "Token empty", "token为空"},
        {5001, "Message empty", "信息内容为空"},
        {5002, "Message not allowed", "禁止在线互动"},
        {6001, "Password error", "主持人口令错误"},
        {6002, "Permission deny", "权限不足"},
        {701, "Network error", "网络连接错误！"},
        {7001, "Signal protocal error", "信令协议错误"},
        {7101, "Stream info format error", "流信息格式错误"},
        {7102, "Stream info not exist", "流信息不存在"},
    };
    for (const auto &row : rows) {
        // Each row is named after its code, so a failure report shows which one broke.
        QTest::addRow("%u", row.code)
            << row.code << QString::fromUtf8(row.english) << QString::fromUtf8(row.chinese);
    }
}

void tst_ErrorCode::everyCode()
{
    QFETCH(uint, code);
    QFETCH(QString, english);
    QFETCH(QString, chinese);

    useLanguage(QStringLiteral(":/talmire_en.qm"));
    QCOMPARE(ErrorCode::text(code), english);
    // The message is the number, a blank line and the text: 412 gives "Error code[412]", then
    // "Params error".
    QCOMPARE(ErrorCode::message(code),
             QStringLiteral("Error code[%1]\r\n\r\n%2").arg(code).arg(english));
    useLanguage(QStringLiteral(":/talmire_zh.qm"));
    QCOMPARE(ErrorCode::text(code), chinese);
}

QTEST_MAIN(tst_ErrorCode)
#include "tst_errorcode.moc"
