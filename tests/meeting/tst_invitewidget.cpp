// The invite dialog: the invitation line by line in English and Chinese, the
// join link from the client settings with and without a password, the room
// password as the server sends it (text, number, quotes, non-Latin-1, empty,
// null, failures), the password kept in the room service, and the copy that
// fills the clipboard and closes the dialog.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "meeting/panels/invitewidget.h"
#include "widgets/messagepromptwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Held as plain int because the "language" column is declared int, and QtTest checks the type of
// each value streamed into a row against its column.
constexpr int kEnglish = QUserConfig::kLanguageEnglish;
constexpr int kChinese = QUserConfig::kLanguageChinese;

const char kRoomNum[] = "123456789";
// The markup is deliberate: the expected lines hold this name letter for letter, so an invitation
// that escaped or stripped the tags would not match.
const char kRoomName[] = "Design <b>review</b>";

// Finds a label by its object name. The name has to exist in the dialog, since findChild() returns
// null for an unknown one and the callers use the result directly.
QLabel *label(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name));
}

QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// Builds the body of a successful answer. The password comes in as json rather than text so that
// rows can send a number, null, a boolean or an object in its place. The errcode inside the body
// is 0 for any password; a refusal is made through open()'s own errcode argument.
json passwordReply(const json &roompass)
{
    return json{{"errcode", 0}, {"room", {{"roomnum", kRoomNum}, {"roompass", roompass}}}};
}

} // namespace

// QtTest runs init() and cleanup() around each data row, so a row starts with reset fakes, the
// English texts and no dialog. A test sets up the room or the settings first, then calls open(),
// because the dialog asks for the password without being shown, and compares the labels, the
// fakes' call records and the clipboard afterwards.
class tst_InviteWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void invitationLineByLine_data();
    void invitationLineByLine();
    void passwordFromTheReply_data();
    void passwordFromTheReply();
    void knownPasswordShowsAtOnceAndAFailureKeepsIt();
    void linkHostAndSchemeFromTheClientSettings();
    void copyFillsTheClipboardAndClosesLater();
    void closeAndCancelButtons_data();
    void closeAndCancelButtons();

private:
    // Opens a dialog whose password request is answered with reply (errcode
    // first) and waits for the answer.
    InviteWidget *open(uint32_t errcode, const json &reply);
    void useLanguage(int language);

    // One set of fakes serves all tests; init() resets it instead of building it anew.
    std::unique_ptr<FakeServices> m_fakes;
    // A member because QCoreApplication keeps only a pointer to an installed translator and does
    // not own it. The same object is reloaded for either language.
    QTranslator m_translator;
};

void tst_InviteWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_InviteWidget::cleanupTestCase()
{
    m_fakes.reset();
}

// The room's password is left unset here, so one that turns up later came from the test itself,
// either through a reply or through setRoom().
void tst_InviteWidget::init()
{
    m_fakes->resetFakes();
    Room room;
    room.roomname = QString::fromUtf8(kRoomName);
    room.roomnum = QString::fromLatin1(kRoomNum);
    m_fakes->room()->setRoom(room);
    useLanguage(kEnglish);
}

// A failed check returns from the test function at once and leaves its dialog open, so dialogs are
// looked up among the top-level windows here instead of being deleted by the tests.
void tst_InviteWidget::cleanup()
{
    // Guarded pointers, because deleting one dialog may take another in the list with it; the
    // entry is then null, and deleting null does nothing.
    QList<QPointer<InviteWidget>> dialogs;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<InviteWidget *>(window)) {
            dialogs << dialog;
        }
    }
    for (const QPointer<InviteWidget> &dialog : dialogs) {
        delete dialog.data();
    }
    QCoreApplication::removeTranslator(&m_translator);
    qApp->setStyleSheet(QString());
    // Runs the event loop until windows waiting for a deferred delete are gone. A window that
    // stays fails the test that left it, not a later one.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Switches the context's language and the installed texts together, since the invitation depends
// on both: the link has "/en" in English only, and the wording comes from the translation. Call it
// before open(), so that the dialog is built in the right language.
void tst_InviteWidget::useLanguage(int language)
{
    m_fakes->context()->setLanguage(language);
    // Taken out before the reload and installed again after it. For a translator that is not
    // installed this does nothing, so the first call needs no special case.
    QCoreApplication::removeTranslator(&m_translator);
    // QVERIFY returns only from this helper. A missing translation is recorded as a failure, but
    // the calling function carries on.
    QVERIFY(m_translator.load(language == kEnglish ? QStringLiteral(":/talmire_en.qm")
                                                   : QStringLiteral(":/talmire_zh.qm")));
    QCoreApplication::installTranslator(&m_translator);
}

// The reply and its error code have to be in place before the dialog is constructed, because
// construction is what leads to the request. The dialog has no parent: it goes when it closes
// itself or when cleanup() deletes it.
InviteWidget *tst_InviteWidget::open(uint32_t errcode, const json &reply)
{
    m_fakes->admin()->setRoomPswReply(reply);
    m_fakes->admin()->setReply(QStringLiteral("getRoomPsw"), errcode);
    auto *dialog = new InviteWidget;
    // Once this returns, the labels already reflect the answer, so callers compare them directly
    // without retrying.
    m_fakes->flush();
    return dialog;
}

// Each row lists the whole invitation, blank lines included. With a password there are eight
// lines; without one the last line is missing and the link has no "?password=" part, which leaves
// seven.
void tst_InviteWidget::invitationLineByLine_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<json>("roompass");
    QTest::addColumn<QStringList>("lines");

    const QString name = QString::fromUtf8(kRoomName);
    const QString enLink = QStringLiteral("https://localhost/en/joinroom/123456789");
    const QString zhLink = QStringLiteral("https://localhost/joinroom/123456789");
    // The digest that belongs to "s3cret". The "text" row of passwordFromTheReply_data() expects
    // the same one, so a change to how it is computed has to be made in both places.
    const QString digest = QStringLiteral("?password=3333f68d413618c6985ea177ad855397");

    QTest::newRow("English with a password")
        << kEnglish << json("s3cret")
        << QStringList{
               "You are invited to attend the conference held in Talmire Cloud Meeting",
               "Meeting name:" + name,
               "",
               "Click the link to join",
               enLink + digest,
               "",
               "Meeting number:123456789",
               "Meeting Psw:s3cret",
           };
    QTest::newRow("English without a password")
        << kEnglish << json(nullptr)
        << QStringList{
               "You are invited to attend the conference held in Talmire Cloud Meeting",
               "Meeting name:" + name,
               "",
               "Click the link to join",
               enLink,
               "",
               "Meeting number:123456789",
           };
    QTest::newRow("Chinese without a password")
        << kChinese << json(nullptr)
        << QStringList{
               QStringLiteral("诚邀您参加在Talmire云会议举办的会议"),
               QStringLiteral("会议名称：") + name,
               "",
               QStringLiteral("点击链接入会"),
               zhLink,
               "",
               QStringLiteral("会议号：123456789"),
           };
    QTest::newRow("Chinese with a password")
        << kChinese << json("s3cret")
        << QStringList{
               QStringLiteral("诚邀您参加在Talmire云会议举办的会议"),
               QStringLiteral("会议名称：") + name,
               "",
               QStringLiteral("点击链接入会"),
               zhLink + digest,
               "",
               QStringLiteral("会议号：123456789"),
               QStringLiteral("房间密码：s3cret"),
           };
}

// Compares the labels first and the copied text last, because the copy button also starts the
// countdown that closes the dialog.
void tst_InviteWidget::invitationLineByLine()
{
    QFETCH(int, language);
    QFETCH(json, roompass);
    QFETCH(QStringList, lines);

    useLanguage(language);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // Applied at scale 1.0 before the dialog exists, as the size check below is in unscaled
    // pixels. cleanup() takes the sheet off again.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    QPointer<InviteWidget> dialog = open(0, passwordReply(roompass));
    dialog->show();
    // isVisible() is true only once the dialog itself is on screen, and the click and the
    // screenshot need a shown window too.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));

    // The row's line count tells the two cases apart: 8 with the password line, 7 without it.
    const bool withPassword = lines.size() == 8;
    QCOMPARE(label(dialog, "label_meetNumber")->text(), QString::fromLatin1(kRoomNum));
    // Counting from 0, the lines are greeting, name, blank, prompt, link, so index 4 is the
    // address that the label must show as well.
    QCOMPARE(label(dialog, "label_meetLinkAddress")->text(), lines.at(4));
    QCOMPARE(label(dialog, "label_roomPsw")->isVisible(), withPassword);
    QCOMPARE(label(dialog, "label_pswNumber")->isVisible(), withPassword);
    if (withPassword) {
        QCOMPARE(label(dialog, "label_pswNumber")->text(), QStringLiteral("s3cret"));
        QCOMPARE(label(dialog, "label_roomPsw")->text(),
                 language == kEnglish ? QStringLiteral("Room password")
                                      : QStringLiteral("房间密码"));
    }
    // The same size is expected with and without the password labels, so hiding them must not
    // shrink the dialog.
    QCOMPARE(dialog->size(), QSize(596, 350));
    saveScreenshot(dialog, QStringLiteral("invite_%1").arg(QTest::currentDataTag()));

    QTest::mouseClick(button(dialog, "btn_sure_inviteWidget"), Qt::LeftButton);
    const QString copied = QApplication::clipboard()->text();
    // split() keeps empty parts, so the blank lines at 2 and 5 are compared too, and a stray
    // newline at the end would show up as an extra item.
    QCOMPARE(copied.split(QLatin1Char('\n')), lines);
    QVERIFY(!copied.endsWith(QLatin1Char('\n')));
}

// "stored" and "password" are separate columns because an empty text and a null look alike in the
// dialog but are handled differently: "" is a password value and is handed to the room service,
// while null, a boolean and an object are not. A number counts as a password and is stored as its
// digits.
void tst_InviteWidget::passwordFromTheReply_data()
{
    QTest::addColumn<json>("roompass");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("text") << json("s3cret") << true << "s3cret"
                          << "?password=3333f68d413618c6985ea177ad855397";
    QTest::newRow("number") << json(123456) << true << "123456"
                            << "?password=e14fcd72fc01736928c70c08a0328de5";
    // Read as JSON, not cut out of its JSON text: no escapes remain.
    QTest::newRow("quote and backslash") << json("a\"b\\c") << true << "a\"b\\c"
                                         << "?password=6530fb47f33ceb52aa81c54fcabff192";
    // Digested over UTF-8, shown unchanged.
    QTest::newRow("not Latin-1") << json("密码123") << true << QStringLiteral("密码123")
                                 << "?password=d1b8a05f3cff25be2d14c04a8554d932";
    QTest::newRow("empty text") << json("") << true << "" << "";
    QTest::newRow("null") << json(nullptr) << false << "" << "";
    QTest::newRow("boolean") << json(true) << false << "" << "";
    QTest::newRow("object") << json::object({{"a", 1}}) << false << "" << "";
}

void tst_InviteWidget::passwordFromTheReply()
{
    QFETCH(json, roompass);
    QFETCH(bool, stored);
    QFETCH(QString, password);
    QFETCH(QString, suffix);

    QPointer<InviteWidget> dialog = open(0, passwordReply(roompass));

    QCOMPARE(m_fakes->admin()->count(QStringLiteral("getRoomPsw")), 1);
    QVERIFY(m_fakes->admin()->lastCall(QStringLiteral("getRoomPsw")).onOwnThread);
    // The call count is needed because the value alone cannot tell "stored as empty" from "not
    // stored": the room's password is empty in both cases.
    QCOMPARE(m_fakes->room()->count(QStringLiteral("setRoomPass")), stored ? 1 : 0);
    if (stored) {
        QCOMPARE(m_fakes->room()->arg<QString>(QStringLiteral("setRoomPass"), 0), password);
    }
    QCOMPARE(m_fakes->room()->getRoom().roompass, password);
    QCOMPARE(dialog->room().roompass, password);

    const bool shown = !password.isEmpty();
    // The dialog is not shown in this test, so isVisible() would be false for any label.
    // isVisibleTo() asks whether the label would show along with the dialog.
    QCOMPARE(label(dialog, "label_roomPsw")->isVisibleTo(dialog), shown);
    QCOMPARE(label(dialog, "label_pswNumber")->isVisibleTo(dialog), shown);
    // The password is someone's text: shown as it is.
    QCOMPARE(label(dialog, "label_pswNumber")->textFormat(), Qt::PlainText);
    if (shown) {
        QCOMPARE(label(dialog, "label_pswNumber")->text(), password);
        QVERIFY(dialog->inviteText().endsWith(QStringLiteral("\nMeeting Psw:") + password));
    } else {
        // Six newlines separate seven lines: the invitation without its password line.
        QCOMPARE(dialog->inviteText().count(QLatin1Char('\n')), 6);
    }
    QCOMPARE(label(dialog, "label_meetLinkAddress")->text(),
             QStringLiteral("https://localhost/en/joinroom/123456789") + suffix);

    // The next dialog of the meeting shows the password before its own reply.
    if (shown) {
        // With the prepared reply gone and no flush() after the constructor, the password in the
        // second dialog can only come from the room service, where the first dialog stored it.
        m_fakes->admin()->clearReply(QStringLiteral("getRoomPsw"));
        QPointer<InviteWidget> next = new InviteWidget;
        QCOMPARE(label(next, "label_pswNumber")->text(), password);
        QVERIFY(label(next, "label_meetLinkAddress")->text().endsWith(suffix));
    }
}

// Starts with "old" in the room. Neither a refused request nor a successful reply without a usable
// password may replace it, in the room service or in the labels.
void tst_InviteWidget::knownPasswordShowsAtOnceAndAFailureKeepsIt()
{
    Room room = m_fakes->room()->getRoom();
    room.roompass = QStringLiteral("old");
    m_fakes->room()->setRoom(room);
    const QString oldLink = QStringLiteral("https://localhost/en/joinroom/123456789"
                                           "?password=14aa5149912c046a993d7c83a987a0e9");

    // A refused request: the reply would hold another password.
    QPointer<InviteWidget> dialog = open(1004, passwordReply("new"));
    // The body passed to open() says errcode 0 and holds "new", so only the separate code 1004
    // marks the refusal. A dialog that read the body regardless would store "new" here.
    QCOMPARE(m_fakes->room()->count(QStringLiteral("setRoomPass")), 0);
    QCOMPARE(m_fakes->room()->getRoom().roompass, QStringLiteral("old"));
    QCOMPARE(label(dialog, "label_pswNumber")->text(), QStringLiteral("old"));
    QVERIFY(label(dialog, "label_pswNumber")->isVisibleTo(dialog));
    QCOMPARE(label(dialog, "label_meetLinkAddress")->text(), oldLink);

    // Replies that hold no password change nothing either.
    for (const json &reply : {json{{"errcode", 0}},
                              json{{"errcode", 0}, {"room", {{"roomnum", kRoomNum}}}},
                              json{{"errcode", 0}, {"room", "roompass"}}, json("garbage")}) {
        // Calls the handler directly with success, so each odd body is processed at once. They are
        // a reply with no room, a room with no password, a room that is a text, and a reply that
        // is no object at all.
        dialog->getRoomInfoRet(0, reply);
    }
    QCOMPARE(m_fakes->room()->count(QStringLiteral("setRoomPass")), 0);
    QCOMPARE(label(dialog, "label_pswNumber")->text(), QStringLiteral("old"));
    QCOMPARE(label(dialog, "label_meetLinkAddress")->text(), oldLink);
}

void tst_InviteWidget::linkHostAndSchemeFromTheClientSettings()
{
    // Defaults: the server host over https.
    const ClientSettings defaults = ClientSettings::defaults();
    QCOMPARE(defaults.webScheme, QStringLiteral("https"));
    QCOMPARE(defaults.webHost, defaults.serverHost);

    // The file names the web site; a host of its own follows "/server/host".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("client_config.ini"));
    {
        // The braces matter: QSettings writes its changes to the file at the latest when it is
        // destroyed, so load() must come after the block.
        QSettings file(path, QSettings::IniFormat);
        file.setValue(QStringLiteral("/server/host"), QStringLiteral("api.example.test"));
        file.setValue(QStringLiteral("/server/webHost"), QStringLiteral("meet.example.test"));
        file.setValue(QStringLiteral("/server/webScheme"), QStringLiteral("http"));
    }
    ClientSettings settings = ClientSettings::load(path);
    QCOMPARE(settings.webHost, QStringLiteral("meet.example.test"));
    QCOMPARE(settings.webScheme, QStringLiteral("http"));
    {
        QSettings file(path, QSettings::IniFormat);
        // With both keys removed, the web host falls back to the "/server/host" of this file,
        // api.example.test, and the scheme to https. "settings", loaded earlier, keeps the values
        // used for the dialog below.
        file.remove(QStringLiteral("/server/webHost"));
        file.remove(QStringLiteral("/server/webScheme"));
    }
    QCOMPARE(ClientSettings::load(path).webHost, QStringLiteral("api.example.test"));
    QCOMPARE(ClientSettings::load(path).webScheme, QStringLiteral("https"));

    // The dialog takes them from the settings the storage service hands out.
    m_fakes->storage()->setClientSettings(settings);
    useLanguage(kChinese);
    QPointer<InviteWidget> dialog = open(0, passwordReply(nullptr));
    QCOMPARE(label(dialog, "label_meetLinkAddress")->text(),
             QStringLiteral("http://meet.example.test/joinroom/123456789"));

    // A room number is one path segment of the link.
    QCOMPARE(InviteWidget::joinLink(QStringLiteral("https"), QStringLiteral("meet.example.test/"),
                                    QStringLiteral("12/34?x"), QString(), kEnglish),
             QStringLiteral("https://meet.example.test/en/joinroom/12%2F34%3Fx"));
}

void tst_InviteWidget::copyFillsTheClipboardAndClosesLater()
{
    // Emptied first, so the text found after the click is known to come from this copy.
    QApplication::clipboard()->clear();
    QPointer<InviteWidget> dialog = open(0, passwordReply("s3cret"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));

    QTest::mouseClick(button(dialog, "btn_sure_inviteWidget"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), dialog->inviteText());

    QPointer<MessagePromptWidget> prompt = dialog->confirmPrompt();
    QVERIFY(prompt);
    QCOMPARE(prompt->parentWidget(), dialog.data());
    QCOMPARE(prompt->message(), QStringLiteral("Copy the invitation message successfully"));
    QCOMPARE(prompt->displayTime(), InviteWidget::kConfirmDisplayMs);
    QVERIFY(prompt->isDisplayTimerActive());

    QVERIFY(dialog->closeTimer().isActive());
    QVERIFY(dialog->closeTimer().isSingleShot());
    // The normal delay is two seconds, and the dialog is still visible during it so that the
    // confirmation can be read.
    QCOMPARE(dialog->closeTimer().interval(), 2000);
    QVERIFY(dialog->isVisible());

    // Shortened: the dialog goes, and the confirmation with it.
    dialog->setCloseDelay(20);
    // Setting the delay while the timer is running takes effect on the pending close, so the test
    // does not sit through the two seconds.
    QTRY_VERIFY(!dialog);
    // No retry is needed: the prompt is a child of the dialog and is destroyed with it. The
    // clipboard text has to survive both.
    QVERIFY(!prompt);
    QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 8);
}

void tst_InviteWidget::closeAndCancelButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("close") << "btn_close";
    QTest::newRow("cancel") << "btn_cancle_inviteWidget";
}

// Both buttons must close the dialog without copying. The marker text put on the clipboard first
// is what would reveal a copy.
void tst_InviteWidget::closeAndCancelButtons()
{
    QFETCH(QString, name);

    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    QPointer<InviteWidget> dialog = open(0, passwordReply(nullptr));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    QCOMPARE(button(dialog, "btn_cancle_inviteWidget")->text(), QStringLiteral("Cancel"));
    QCOMPARE(button(dialog, "btn_sure_inviteWidget")->text(), QStringLiteral("Copy link info"));
    QCOMPARE(label(dialog, "label_inviteParticipants")->text(),
             QStringLiteral("Invite participants"));

    QTest::mouseClick(button(dialog, name.toLatin1().constData()), Qt::LeftButton);
    // The dialog deletes itself after closing, possibly only from the event loop, hence the retry.
    QTRY_VERIFY(!dialog);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
}

// Supplies main() with a QApplication, which the widgets need. The .moc include follows because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_InviteWidget)
#include "tst_invitewidget.moc"
