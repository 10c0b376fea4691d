// The meeting management page against the shared fakes: password checks, the
// room information as the server may send it, one current-period request per
// change of the list, the password windows bound to their keys, refused
// changes that change nothing, the follow-ups of accepted ones, and no
// password in the log.
#include "devserverfixture.h"
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "settings/submeetingmanage.h"
#include "widgets/stoast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Own id for the whole run: init() adds the host peer under it and makes it the current id.
constexpr uint32_t kSelf = 7;

// Uses one number for both id and bizid, so an expected setCurrentPeriod argument such as 13u
// names the period whichever of the two the page passes on.
Period period(uint32_t id, const char *title, bool inprogress = false)
{
    Period p;
    p.id = id;
    p.bizid = id;
    p.title = QString::fromUtf8(title);
    p.inprogress = inprogress;
    return p;
}

// QMap iterates in key order, so the combo box is expected to list 11, 12, 13 as rows 0, 1, 2. The
// tests rely on this: row 1 is the period in progress, row 2 stands for id 13 and row 0 for id 11.
QMap<uint32_t, Period> threePeriods()
{
    return {
        {11, period(11, "Opening")}, {12, period(12, "Cases", true)}, {13, period(13, "Closing")}};
}

QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts.append(combo->itemText(i));
    }
    return texts;
}

} // namespace

// The fakes live for the whole run, while each test gets a page of its own. Qt Test pairs a slot
// ending in _data with the test of the same name and runs init() and cleanup() around every data
// row, so no row sees the page or the recorded calls of the one before.
class tst_SubMeetingManage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void passwordCheck_data();
    void passwordCheck();
    void roomInformation_data();
    void roomInformation();
    void onePeriodRequestPerChange();
    void emptyPeriodList();
    void okSendsThatWindowsText();
    void acceptedPasswordClosesItsWindow();
    void refusalChangesNothing_data();
    void refusalChangesNothing();
    void acceptedFlagFollowUps_data();
    void acceptedFlagFollowUps();
    void passwordsNeverLogged();

private:
    SubMeetingManage *openPage();
    QCheckBox *box(const char *name) const;
    QLineEdit *editOf(const QString &key) const;
    void clickOk(const QString &key);

    // Created once in initTestCase(). It has to outlive every page, because the pages talk to
    // these services.
    std::unique_ptr<FakeServices> m_fakes;
    // Goes null by itself when the page is deleted, so cleanup() can run whether or not a test
    // opened one.
    QPointer<SubMeetingManage> m_page;
};

void tst_SubMeetingManage::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_SubMeetingManage::init()
{
    // The reset comes first, so that the peer and the current id set after it belong to the coming
    // test.
    m_fakes->resetFakes();
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Host"), PeerInfo::kRoleHost);
    m_fakes->room()->setCurrentId(kSelf);
    // The toast is a single instance shared by all tests. An empty message replaces the one left
    // by the previous test, so a later comparison cannot pass on old text.
    SToast::instance()->setMessageVDuration(QString(), 1);
}

void tst_SubMeetingManage::cleanup()
{
    // The page has no parent that would delete it. It goes here, before the next init() resets the
    // fakes; if no page was opened the pointer is null and delete does nothing.
    delete m_page;
}

void tst_SubMeetingManage::cleanupTestCase()
{
    m_fakes.reset();
}

// The page asks for its data while it opens, so a test must set the room record, the replies and
// the periods before calling this. Call it once per test: m_page keeps only the latest page, and
// only that one is deleted in cleanup().
SubMeetingManage *tst_SubMeetingManage::openPage()
{
    m_page = new SubMeetingManage;
    m_page->show();
    m_fakes->flush();
    return m_page;
}

// Looks the box up by object name among the page's children. The name must exist, since callers
// use the result directly.
QCheckBox *tst_SubMeetingManage::box(const char *name) const
{
    return m_page->findChild<QCheckBox *>(QString::fromLatin1(name));
}

// Gives null while no window is open for the key, so openEditPanel() has to come first.
QLineEdit *tst_SubMeetingManage::editOf(const QString &key) const
{
    QDialog *window = m_page->passwordWindow(key);
    return window ? window->findChild<QLineEdit *>(QStringLiteral("edit_psw")) : nullptr;
}

// Returns void because QVERIFY leaves the function with a plain return. The flush after the click
// lets the request reach the fake, and a prepared answer come back, before the caller compares
// anything.
void tst_SubMeetingManage::clickOk(const QString &key)
{
    QDialog *window = m_page->passwordWindow(key);
    QVERIFY(window);
    window->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    m_fakes->flush();
}

void tst_SubMeetingManage::passwordCheck_data()
{
    using Check = SubMeetingManage::PasswordCheck;
    // The key is part of each row because the rules differ by password: an empty text is valid for
    // "roompass" and refused for "adminpass".
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // Held as int, so the enum needs no meta-type of its own to be stored in the table.
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("toast"); // empty: the change is sent

    const QString room = QStringLiteral("roompass");
    const QString admin = QStringLiteral("adminpass");
    const QString tooLong = QStringLiteral("Password Length Out of Range");
    // The spelling is part of the expectation: passwordCheck() compares the whole text with the
    // toast's message.
    const QString format = QStringLiteral("Password Format Invaild");
    QTest::newRow("empty join password removes it") << room << "" << int(Check::Ok) << "";
    QTest::newRow("empty admin password")
        << admin << "" << int(Check::Empty) << "Password Length Is 0";
    // The upper limit is inclusive: 20 characters pass, and the next row with 21 fails.
    QTest::newRow("20 digits") << admin << "12345678901234567890" << int(Check::Ok) << "";
    QTest::newRow("21 digits") << room << "123456789012345678901" << int(Check::TooLong) << tooLong;
    // Breaks both rules at once. TooLong is expected, which fixes the order: the length is tested
    // before the format.
    QTest::newRow("21 letters, length first")
        << admin << "abcdefghijklmnopqrstu" << int(Check::TooLong) << tooLong;
    QTest::newRow("a letter") << room << "12a4" << int(Check::BadFormat) << format;
    QTest::newRow("a blank") << admin << "12 4" << int(Check::BadFormat) << format;
    // The escape takes exactly four hex digits, so the text is '1', '2', U+4E09, '4'. A check that
    // narrowed characters to Latin-1 first would no longer see what was typed.
    QTest::newRow("outside Latin-1")
        << room << QStringLiteral("12\u4e094") << int(Check::BadFormat) << format;
    // These and the Arabic-Indic digits below are decimal digits to Unicode, and QChar::isDigit()
    // accepts them. The rows hold the check to the plain characters '0' to '9'.
    QTest::newRow("full-width digits")
        << room << QStringLiteral("\uff11\uff12") << int(Check::BadFormat) << format;
    QTest::newRow("Arabic-Indic digits")
        << admin << QStringLiteral("\u0661\u0662") << int(Check::BadFormat) << format;
    // The explicit length 4 is needed because fromUtf16() would otherwise stop at the zero. The
    // text is '1', '2', U+0000, '4', so the check must look past an embedded zero.
    QTest::newRow("zero character")
        << room << QString::fromUtf16(u"12\u00004", 4) << int(Check::BadFormat) << format;
}

void tst_SubMeetingManage::passwordCheck()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, check);
    QFETCH(QString, toast);
    // The static check is tested alone first, then the same key and text go through the window,
    // which shows that the OK button applies the same rules.
    QCOMPARE(int(SubMeetingManage::checkPassword(key, text)), check);

    // Through the password window.
    openPage();
    m_page->openEditPanel(key);
    // For the 21-character rows to get their toast, the line edit must keep the whole text and not
    // cut it to the limit.
    editOf(key)->setText(text);
    clickOk(key);
    // An accepted text gives exactly one request with key and text, and that includes the empty
    // join password. A rejected one stops in the page: no request goes out, the reason is shown
    // and the window stays open for another try.
    if (toast.isEmpty()) {
        QCOMPARE(m_fakes->admin()->calls("setRoomInfo"), (QList<QVariantList>{{key, text}}));
    } else {
        QCOMPARE(m_fakes->admin()->count("setRoomInfo"), 0);
        QCOMPARE(SToast::instance()->message(), toast);
        QVERIFY(m_page->passwordWindow(key)->isVisible());
    }
}

void tst_SubMeetingManage::roomInformation_data()
{
    // Used twice by the test, as "errcode" inside the reply and as the result code of the
    // getRoomInfo answer.
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QString>("room"); // the reply's "room" object
    QTest::addColumn<QString>("roompass");
    QTest::addColumn<QString>("adminpass");
    QTest::addColumn<bool>("showAgenda");
    QTest::addColumn<bool>("record");

    // The room record has the agenda off and recording on; the speaker
    // focus is on and never follows the room information.
    QTest::newRow("numbers") << 0u << R"({"isshowagenda":1,"isrecord":0,"isspeakfocus":0,
                                   "roompass":"1234","adminpass":"99"})"
                             << "1234"
                             << "99" << true << false;
    // Flags may come as text. The password keys are absent here, which must read as empty.
    QTest::newRow("strings") << 0u << R"({"isshowagenda":"1","isrecord":"0"})"
                             << ""
                             << "" << true << false;
    QTest::newRow("true and false") << 0u << R"({"isshowagenda":true,"isrecord":false})"
                                    << ""
                                    << "" << true << false;
    // The agenda goes on with 2 although the room record has it off, so a flag is set by a number
    // other than 1 too.
    QTest::newRow("other numbers") << 0u << R"({"isshowagenda":2,"isrecord":"7"})"
                                   << ""
                                   << "" << true << true;
    // A null counts as absent: the agenda stays off and recording stays on as in the room record,
    // and the passwords are empty, not the word "null".
    QTest::newRow("null keeps the record's")
        << 0u << R"({"isshowagenda":null,"isrecord":null,"roompass":null,"adminpass":null})"
        << ""
        << "" << false << true;
    // The quotes are part of the password. The second value is two quote characters and must not
    // be taken for an empty text.
    QTest::newRow("passwords with quotes") << 0u << R"({"roompass":"12\"34","adminpass":"\"\""})"
                                           << "12\"34"
                                           << "\"\"" << false << true;
    // Numbers become their decimal text, so 0 gives "0" and not an empty password.
    QTest::newRow("numeric passwords") << 0u << R"({"roompass":2468,"adminpass":0})"
                                       << "2468"
                                       << "0" << false << true;
    // A value that is neither text nor number is no password and reads as empty.
    QTest::newRow("passwords of other types") << 0u << R"({"roompass":true,"adminpass":{"a":1}})"
                                              << ""
                                              << "" << false << true;
    // With a code other than 0 the room object is ignored, even though it is well formed: the
    // agenda stays off despite the 1, and the join password stays empty despite "1".
    QTest::newRow("refused") << 1004u << R"({"isshowagenda":1,"isrecord":0,"roompass":"1"})"
                             << ""
                             << "" << false << true;
    // An array in place of the object must leave the record's flags and empty passwords.
    QTest::newRow("no room object") << 0u << R"([1,2])"
                                    << ""
                                    << "" << false << true;
}

void tst_SubMeetingManage::roomInformation()
{
    QFETCH(uint32_t, code);
    QFETCH(QString, room);
    QFETCH(QString, roompass);
    QFETCH(QString, adminpass);
    QFETCH(bool, showAgenda);
    QFETCH(bool, record);

    // The starting flags are the opposite of what the first rows send, so a box that shows the
    // reply's value cannot have kept it from the record.
    Room record0;
    record0.isshowagenda = false;
    record0.isrecord = true;
    record0.isspeakfocus = true;
    m_fakes->room()->setRoom(record0);
    m_fakes->admin()->setRoomInfoReply(
        json{{"errcode", code}, {"room", json::parse(room.toStdString())}});
    m_fakes->admin()->setReply(QStringLiteral("getRoomInfo"), code);

    openPage();
    // Opening the page is enough to send the request, and it is sent once.
    QCOMPARE(m_fakes->admin()->count("getRoomInfo"), 1);
    QCOMPARE(m_page->roomValue(QStringLiteral("roompass")), roompass);
    QCOMPARE(m_page->roomValue(QStringLiteral("adminpass")), adminpass);
    // The boxes are set by the page here, not by the user. That must not pass for a click, or each
    // reading would write the flags back.
    QCOMPARE(box("check_showAgenda")->isChecked(), showAgenda);
    QCOMPARE(box("check_recPermission")->isChecked(), record);
    QVERIFY(box("check_speakFocus")->isChecked());

    // The window shows the value read.
    m_page->openEditPanel(QStringLiteral("roompass"));
    QCOMPARE(editOf(QStringLiteral("roompass"))->text(), roompass);
    // Reading the room sends nothing back.
    QCOMPARE(m_fakes->admin()->count("setRoomInfo"), 0);
}

void tst_SubMeetingManage::onePeriodRequestPerChange()
{
    m_fakes->roomBiz()->setPeriods(threePeriods());
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
    m_fakes->roomBiz()->setReply(QStringLiteral("getCurrentPeriod"), 0);
    m_fakes->room()->setRoom(Room());
    m_fakes->admin()->setReply(QStringLiteral("setRoomInfo"), 0);

    openPage();
    auto *combo = m_page->findChild<QComboBox *>(QStringLiteral("ForumComboBox"));
    QCOMPARE(comboTexts(combo), (QStringList{"Opening", "Cases", "Closing"}));
    QCOMPARE(combo->currentIndex(), 1); // the period in progress

    // Several reloads: the agenda flag changed, answers that other pages asked for.
    box("check_showAgenda")->click();
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count("changedAgendaShow"), 1);
    // One request came from opening the page, the second from the accepted agenda change.
    QCOMPARE(m_fakes->roomBiz()->count("getPeriods"), 2);
    for (int i = 0; i < 3; ++i) {
        // Three rounds of a list and a current period, none of them asked for by this page. Each
        // may refill the combo box.
        m_fakes->roomBiz()->emitOnKernel([](FakeRoomBizService *s) {
            emit s->sigGetPeriodsRet(0, threePeriods());
            emit s->sigGetCurrentPeriodRet(0, period(12, "Cases", true));
        });
    }
    m_fakes->flush();
    QCOMPARE(comboTexts(combo), (QStringList{"Opening", "Cases", "Closing"}));
    // Refilling moves the current index, which must not count as the user's choice. The
    // setCurrentIndex() calls below do send requests, so the page has to tell its own changes from
    // those.
    QCOMPARE(m_fakes->admin()->count("setCurrentPeriod"), 0);

    combo->setCurrentIndex(2);
    m_fakes->flush();
    QCOMPARE(m_fakes->admin()->calls("setCurrentPeriod"), (QList<QVariantList>{{13u}}));

    combo->setCurrentIndex(2); // already current: nothing
    combo->setCurrentIndex(0);
    m_fakes->flush();
    // calls() holds everything since the start of the test: 13 from row 2 once, then 11 from row
    // 0. Selecting the current row again emits no index change in Qt.
    QCOMPARE(m_fakes->admin()->calls("setCurrentPeriod"), (QList<QVariantList>{{13u}, {11u}}));

    // A success is confirmed; a refusal says nothing.
    m_fakes->admin()->emitOnKernel([](FakeAdminService *s) { emit s->sigSetCurrentPeriodRet(0); });
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QStringLiteral("change default forum successfully"));
    // Clears the success message, so that an empty toast afterwards proves the refusal showed
    // nothing.
    SToast::instance()->setMessageVDuration(QString(), 1);
    m_fakes->admin()->emitOnKernel(
        [](FakeAdminService *s) { emit s->sigSetCurrentPeriodRet(6002); });
    m_fakes->flush();
    QCOMPARE(SToast::instance()->message(), QString());
}

void tst_SubMeetingManage::emptyPeriodList()
{
    m_fakes->roomBiz()->setPeriods(threePeriods());
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
    openPage();
    auto *combo = m_page->findChild<QComboBox *>(QStringLiteral("ForumComboBox"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(m_fakes->roomBiz()->count("getCurrentPeriod"), 1);

    m_fakes->roomBiz()->emitOnKernel(
        [](FakeRoomBizService *s) { emit s->sigGetPeriodsRet(0, {}); });
    m_fakes->flush();
    QCOMPARE(combo->count(), 0);
    // Still the one request made for the first list. An empty list has no current period to ask
    // for.
    QCOMPARE(m_fakes->roomBiz()->count("getCurrentPeriod"), 1);
    // Row 0 no longer exists, so the call must return without a request instead of reading from
    // the empty list.
    m_page->switchDefaultForum(0);
    m_fakes->flush();
    QCOMPARE(m_fakes->admin()->count("setCurrentPeriod"), 0);
}

// No answer is prepared for setRoomInfo, so both windows stay open after OK and can be compared
// side by side.
void tst_SubMeetingManage::okSendsThatWindowsText()
{
    openPage();
    m_page->findChild<QPushButton *>(QStringLiteral("btn_roomPsw"))->click();
    m_page->findChild<QPushButton *>(QStringLiteral("btn_adminPsw"))->click();
    QDialog *roomWindow = m_page->passwordWindow(QStringLiteral("roompass"));
    QDialog *adminWindow = m_page->passwordWindow(QStringLiteral("adminpass"));
    QVERIFY(roomWindow && adminWindow && roomWindow != adminWindow);
    // Both windows carry this object name, so only passwordWindow() with the key tells them apart.
    QCOMPARE(roomWindow->objectName(), QStringLiteral("setPwsWindow"));
    // Opening again brings up the same window.
    m_page->openEditPanel(QStringLiteral("adminpass"));
    QCOMPARE(m_page->passwordWindow(QStringLiteral("adminpass")), adminWindow);
    QCOMPARE(m_page->findChildren<QDialog *>(QStringLiteral("setPwsWindow")).size(), 2);

    // Both texts are in place before either OK, and the window opened first is confirmed last. A
    // page that remembered only the latest key or edit would send the wrong pair.
    editOf(QStringLiteral("roompass"))->setText(QStringLiteral("1111"));
    editOf(QStringLiteral("adminpass"))->setText(QStringLiteral("2222"));
    QCOMPARE(editOf(QStringLiteral("adminpass"))->echoMode(), QLineEdit::Password);
    QCOMPARE(editOf(QStringLiteral("roompass"))->echoMode(), QLineEdit::Normal);

    clickOk(QStringLiteral("adminpass"));
    QCOMPARE(m_fakes->admin()->calls("setRoomInfo"),
             (QList<QVariantList>{{QStringLiteral("adminpass"), QStringLiteral("2222")}}));
    clickOk(QStringLiteral("roompass"));
    QCOMPARE(m_fakes->admin()->last("setRoomInfo"),
             (QVariantList{QStringLiteral("roompass"), QStringLiteral("1111")}));
    QVERIFY(m_fakes->admin()->lastCall("setRoomInfo").onOwnThread);
    // OK alone closes nothing; cancel closes its own window.
    QVERIFY(adminWindow->isVisible() && roomWindow->isVisible());
    // Turns null when the dialog is destroyed, which shows that cancel deletes the window and does
    // not just hide it. The wait lets a deferred deletion run. The plain roomWindow pointer must
    // not be used after this.
    QPointer<QDialog> closing = roomWindow;
    roomWindow->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->click();
    QTRY_VERIFY(!closing);
    QVERIFY(adminWindow->isVisible());
    QVERIFY(!m_page->passwordWindow(QStringLiteral("roompass")));
}

void tst_SubMeetingManage::acceptedPasswordClosesItsWindow()
{
    m_fakes->admin()->setReply(QStringLiteral("setRoomInfo"), 0);
    openPage();
    m_page->openEditPanel(QStringLiteral("roompass"));
    m_page->openEditPanel(QStringLiteral("adminpass"));
    QPointer<QDialog> roomWindow = m_page->passwordWindow(QStringLiteral("roompass"));
    QPointer<QDialog> adminWindow = m_page->passwordWindow(QStringLiteral("adminpass"));
    editOf(QStringLiteral("roompass"))->setText(QStringLiteral("2468"));
    clickOk(QStringLiteral("roompass"));

    // The accepted change closes the window of its own key only; the admin window stays although
    // it was open at the same time.
    QTRY_VERIFY(!roomWindow);
    QVERIFY(adminWindow && adminWindow->isVisible());
    // The new value has to arrive in three places: the page's own copy, the setRoomPass call and
    // the room record.
    QCOMPARE(m_page->roomValue(QStringLiteral("roompass")), QStringLiteral("2468"));
    QCOMPARE(m_fakes->room()->calls("setRoomPass"), (QList<QVariantList>{{"2468"}}));
    QCOMPARE(m_fakes->room()->getRoom().roompass, QStringLiteral("2468"));

    // Opened again, the window shows the new value.
    m_page->openEditPanel(QStringLiteral("roompass"));
    QCOMPARE(editOf(QStringLiteral("roompass"))->text(), QStringLiteral("2468"));
}

void tst_SubMeetingManage::refusalChangesNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control"); // a box, or empty for a password window
    QTest::newRow("recording") << "isrecord"
                               << "check_recPermission";
    QTest::newRow("agenda") << "isshowagenda"
                            << "check_showAgenda";
    QTest::newRow("speaker focus") << "isspeakfocus"
                                   << "check_speakFocus";
    QTest::newRow("join password") << "roompass"
                                   << "";
    QTest::newRow("admin password") << "adminpass"
                                    << "";
}

void tst_SubMeetingManage::refusalChangesNothing()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    Room room;
    room.isrecord = false;
    m_fakes->room()->setRoom(room);
    // The reply carries passwords but no flags, so the boxes start from the room record, where
    // they have to be off for the check before the click.
    m_fakes->admin()->setRoomInfoReply(json{{"room", {{"roompass", "1357"}, {"adminpass", "24"}}}});
    m_fakes->admin()->setReply(QStringLiteral("getRoomInfo"), 0);
    m_fakes->admin()->setReply(QStringLiteral("setRoomInfo"), 6002);
    openPage();
    const QString before = m_page->roomValue(key);
    // Drops the calls made while opening, so the zero counts at the end speak of the refused
    // change alone.
    m_fakes->roomBiz()->clearCalls();

    if (control.isEmpty()) {
        m_page->openEditPanel(key);
        // Differs from both stored passwords, so a value taken over before the answer would show
        // in roomValue().
        editOf(key)->setText(QStringLiteral("8642"));
        clickOk(key);
        QVERIFY(m_page->passwordWindow(key) && m_page->passwordWindow(key)->isVisible());
    } else {
        QCheckBox *flag = box(control.toLatin1().constData());
        QVERIFY(!flag->isChecked());
        flag->click();
        m_fakes->flush();
        // The click turned the box on and sent "1". The refusal must then turn it off again, which
        // the next check tests.
        QCOMPARE(m_fakes->admin()->last("setRoomInfo"), (QVariantList{key, QStringLiteral("1")}));
        QVERIFY2(!flag->isChecked(), "the box shows the room's value again");
    }
    // Stays at one, so putting the box back does not itself send a request with "0".
    QCOMPARE(m_fakes->admin()->count("setRoomInfo"), 1);
    QCOMPARE(SToast::instance()->message(), QStringLiteral("error:6002"));
    QCOMPARE(m_page->roomValue(key), before);
    QVERIFY(m_fakes->sigling()->sent().isEmpty());
    QCOMPARE(m_fakes->room()->count("setRecord"), 0);
    QCOMPARE(m_fakes->room()->count("setRoomPass"), 0);
    QCOMPARE(m_fakes->room()->count("updateRoom"), 0);
    QCOMPARE(m_fakes->roomBiz()->count("changedAgendaShow"), 0);
    QCOMPARE(m_fakes->roomBiz()->count("getPeriods"), 0);
    QVERIFY(!m_fakes->room()->getRoom().isrecord);
}

void tst_SubMeetingManage::acceptedFlagFollowUps_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("startChecked");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("followUp"); // what the page asks of the services
    QTest::newRow("recording allowed") << "check_recPermission" << false << "isrecord"
                                       << "rec_permission 1";
    QTest::newRow("recording withdrawn") << "check_recPermission" << true << "isrecord"
                                         << "rec_permission 0";
    QTest::newRow("agenda") << "check_showAgenda" << false << "isshowagenda"
                            << "agenda";
    // Starts checked, so this row covers switching off: the value sent is "0".
    QTest::newRow("speaker focus") << "check_speakFocus" << true << "isspeakfocus"
                                   << "updateRoom";
}

void tst_SubMeetingManage::acceptedFlagFollowUps()
{
    QFETCH(QString, control);
    QFETCH(bool, startChecked);
    QFETCH(QString, key);
    QFETCH(QString, followUp);
    // All three flags get the same start value, so whichever box the row names begins in the
    // wanted state.
    Room room;
    room.isrecord = startChecked;
    room.isshowagenda = startChecked;
    room.isspeakfocus = startChecked;
    m_fakes->room()->setRoom(room);
    m_fakes->admin()->setReply(QStringLiteral("setRoomInfo"), 0);
    openPage();
    m_fakes->roomBiz()->clearCalls();

    QCheckBox *flag = box(control.toLatin1().constData());
    QCOMPARE(flag->isChecked(), startChecked);
    flag->click();
    m_fakes->flush();
    // The request carries the state after the click: a box that starts checked sends "0".
    const QString value = startChecked ? QStringLiteral("0") : QStringLiteral("1");
    QCOMPARE(m_fakes->admin()->calls("setRoomInfo"), (QList<QVariantList>{{key, value}}));
    QCOMPARE(flag->isChecked(), !startChecked);
    QCOMPARE(m_page->roomValue(key), value);

    const auto sent = m_fakes->sigling()->sent(QStringLiteral("rec_permission"));
    if (followUp.startsWith(QLatin1String("rec_permission"))) {
        const bool allowed = !startChecked;
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, (json{{"ispublic", allowed ? 1 : 0}}));
        // Room scope with receiver 0 addresses the whole room and not a single peer.
        QCOMPARE(sent.first().scope, int(Room::ScopeRoom));
        QCOMPARE(sent.first().to, 0u);
        QVERIFY(sent.first().onOwnThread);
        // The flag is set from the value, not flipped.
        QCOMPARE(m_fakes->room()->calls("setRecord"), (QList<QVariantList>{{allowed}}));
        QCOMPARE(m_fakes->room()->getRoom().isrecord, allowed);
    } else {
        QVERIFY(sent.isEmpty());
        QCOMPARE(m_fakes->room()->count("setRecord"), 0);
    }
    // Each flag has one kind of follow-up. The agenda row expects the notice and one reload of the
    // periods, the speaker focus row expects updateRoom, and the recording rows expect neither.
    QCOMPARE(m_fakes->roomBiz()->count("changedAgendaShow"), followUp == "agenda" ? 1 : 0);
    QCOMPARE(m_fakes->roomBiz()->count("getPeriods"), followUp == "agenda" ? 1 : 0);
    QCOMPARE(m_fakes->room()->count("updateRoom"), followUp == "updateRoom" ? 1 : 0);
    if (followUp == "updateRoom") {
        QVERIFY(m_fakes->room()->lastCall("updateRoom").onOwnThread);
    }
}

void tst_SubMeetingManage::passwordsNeverLogged()
{
    // Has to exist before the page opens, so that the reading of the passwords is covered as well
    // as their change.
    LogCapture log;
    m_fakes->admin()->setRoomInfoReply(
        json{{"room", {{"roompass", "97531"}, {"adminpass", "86420"}}}});
    m_fakes->admin()->setReply(QStringLiteral("getRoomInfo"), 0);
    m_fakes->admin()->setReply(QStringLiteral("setRoomInfo"), 0);
    openPage();
    m_page->openEditPanel(QStringLiteral("adminpass"));
    // Four different values are used, two read from the server and two typed in, so a hit in the
    // log points to one path.
    editOf(QStringLiteral("adminpass"))->setText(QStringLiteral("11223344"));
    clickOk(QStringLiteral("adminpass"));
    m_page->openEditPanel(QStringLiteral("roompass"));
    editOf(QStringLiteral("roompass"))->setText(QStringLiteral("55667788"));
    clickOk(QStringLiteral("roompass"));
    // Shows that the change really went through; without it the search below could pass because
    // nothing had happened.
    QCOMPARE(m_page->roomValue(QStringLiteral("roompass")), QStringLiteral("55667788"));
    for (const char *secret : {"97531", "86420", "11223344", "55667788"}) {
        // The value doubles as the failure message and so names the password that was found.
        QVERIFY2(!log.contains(QString::fromLatin1(secret)), secret);
    }
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SubMeetingManage)
#include "tst_submeetingmanage.moc"
