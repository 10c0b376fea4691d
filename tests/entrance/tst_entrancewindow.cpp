// The start window and its registration page against the shared fakes: page
// switching, closing, the hand-over to the home page, the language switch,
// the log upload, and the registration's checks, request and countdown.
#include "entrance/comboboxlist.h"
#include "entrance/customcombobox.h"
#include "entrance/entrancecontainer.h"
#include "entrance/roompasswordprop.h"
#include "entrance/subloginwidget.h"
#include "entrance/subregisterwidget.h"
#include "entrancetestutil.h"
#include "widgets/baselabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

struct RegisterEntries
{
    QString name;
    QString company;
    QString department;
    QString phone;
    QString code;
    QString password;
};

void fill(SubRegisterWidget *page, const RegisterEntries &e)
{
    child<QLineEdit>(page, "inputName")->setText(e.name);
    child<QLineEdit>(page, "inputWorkCompany")->setText(e.company);
    child<QLineEdit>(page, "inputDepartment")->setText(e.department);
    child<QLineEdit>(page, "inputPhoneNumber")->setText(e.phone);
    child<QLineEdit>(page, "inputVerificationCode")->setText(e.code);
    child<QLineEdit>(page, "inputPassword")->setText(e.password);
}

const RegisterEntries kValid{"Ann", "Clinic", "Radiology", "13900000001", "123456", "abc_123"};

} // namespace

Q_DECLARE_METATYPE(RegisterEntries)

class tst_EntranceWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void loginOpensHomePage_data();
    void loginOpensHomePage();
    void quickJoinOpensOneMeeting_data();
    void quickJoinOpensOneMeeting();
    void switchingKeepsEntries();
    void languageSwitch();
    void versionDoubleClickUploadsLogs();
    void placeholdersLighterThanText();
    void screenshots();

    void registerChecks_data();
    void registerChecks();
    void registerSendsInOrder();
    void registerResult();
    void registerCode_data();
    void registerCode();
    void registerCountdown();
    void requestButtonsBackAfterNetworkError_data();
    void requestButtonsBackAfterNetworkError();

private:
    std::unique_ptr<EntranceFixture> m_fx;
};

void tst_EntranceWindow::initTestCase()
{
    applyAppStyleSheet();
}

void tst_EntranceWindow::init()
{
    m_fx = std::make_unique<EntranceFixture>();
}

void tst_EntranceWindow::cleanup()
{
    m_fx.reset();
}

// --- start window -------------------------------------------------------------

void tst_EntranceWindow::closing_data()
{
    QTest::addColumn<bool>("joined");
    QTest::addColumn<QList<int>>("exits");

    QTest::newRow("nothing joined: the program ends") << false << QList<int>{0};
    QTest::newRow("a room joined: it goes on") << true << QList<int>{};
}

void tst_EntranceWindow::closing()
{
    QFETCH(bool, joined);
    QFETCH(QList<int>, exits);
    m_fx->fakes->room()->setJoined(joined);
    QPointer<EntranceContainer> window = new EntranceContainer;
    window->show();
    QSignalSpy closed(window.data(), &EntranceContainer::sigClosed);
    child<QPushButton>(window.data(), "btnClose")->click();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(m_fx->context()->exitCodes(), exits);
}

void tst_EntranceWindow::loginOpensHomePage_data()
{
    QTest::addColumn<bool>("byRegistration");
    QTest::newRow("login") << false;
    QTest::newRow("registration") << true;
}

void tst_EntranceWindow::loginOpensHomePage()
{
    QFETCH(bool, byRegistration);
    QPointer<EntranceContainer> window = new EntranceContainer;
    window->show();
    FakeAuthService *auth = m_fx->fakes->auth();
    if (byRegistration) {
        auth->setReply(QStringLiteral("registe"), 0);
        window->switchUI(EntranceContainer::UI::Register);
        SubRegisterWidget *page = window->registerPage();
        fill(page, kValid);
        child<QPushButton>(page, "btnRegist")->click();
    } else {
        auth->setReply(QStringLiteral("loginViaPassword"), 0);
        SubLoginWidget *page = window->loginPage();
        child<QLineEdit>(page, "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
        child<QLineEdit>(page, "inputPassword")->setText(QStringLiteral("talmire-dev-1"));
        child<QPushButton>(page, "btnLogin")->click();
    }
    QTRY_VERIFY(window.isNull());
    QCOMPARE(m_fx->context()->showHomePageCount(), 1);
    QVERIFY(m_fx->context()->exitCodes().isEmpty());
}

void tst_EntranceWindow::quickJoinOpensOneMeeting_data()
{
    QTest::addColumn<bool>("throughPrompt");
    QTest::newRow("open room") << false;
    QTest::newRow("room with a password") << true;
}

void tst_EntranceWindow::quickJoinOpensOneMeeting()
{
    QFETCH(bool, throughPrompt);
    FakeRoomService *room = m_fx->fakes->room();
    Room record;
    record.roomnum = QStringLiteral("1234");
    record.roomname = QStringLiteral("Dev room");
    room->setRoom(record);
    room->setReply(QStringLiteral("join"), throughPrompt ? 1004 : 0);
    room->setReply(QStringLiteral("joinViaPassword"), 0);
    QPointer<EntranceContainer> window = new EntranceContainer;
    window->show();
    SubLoginWidget *page = window->loginPage();
    child<CustomComboBox>(page, "ComboBox_LoginList")->setText(QStringLiteral("1234"));
    child<QLineEdit>(page, "inputDisplayName")->setText(QStringLiteral("Ann"));
    child<QPushButton>(page, "btnJoin")->click();
    if (throughPrompt) {
        QTRY_VERIFY(RoomPasswordProp::current());
        QVERIFY(m_fx->context()->meetingOrigins().isEmpty());
        RoomPasswordProp *prompt = RoomPasswordProp::current();
        child<QLineEdit>(prompt, "inputPassword")->setText(QStringLiteral("secret"));
        child<QPushButton>(prompt, "btnJoin")->click();
    }
    QTRY_VERIFY(window.isNull());
    QTRY_VERIFY(!RoomPasswordProp::current());
    // Late or repeated answers open nothing more.
    room->emitOnKernel([](FakeRoomService *s) { emit s->sigJoinRet(0, 0); });
    m_fx->fakes->flush();
    QCOMPARE(m_fx->context()->meetingOrigins(), QList<MeetingOrigin>{MeetingOrigin::StartWindow});
    QCOMPARE(m_fx->context()->showHomePageCount(), 0);
    QVERIFY(m_fx->context()->exitCodes().isEmpty());
}

void tst_EntranceWindow::switchingKeepsEntries()
{
    EntranceContainer window;
    window.show();
    SubLoginWidget *login = window.loginPage();
    SubRegisterWidget *regist = window.registerPage();
    QVERIFY(login->isVisible());
    QVERIFY(!regist->isVisible());
    child<QLineEdit>(login, "inputDisplayName")->setText(QStringLiteral("Ann"));
    child<QPushButton>(login, "btnShowRegister")->click();
    QVERIFY(regist->isVisible());
    QVERIFY(!login->isVisible());
    child<QLineEdit>(regist, "inputName")->setText(QStringLiteral("Bo"));
    child<QPushButton>(regist, "btnBack")->click();
    QVERIFY(login->isVisible());
    QCOMPARE(child<QLineEdit>(login, "inputDisplayName")->text(), QStringLiteral("Ann"));
    child<QPushButton>(login, "btnShowRegister")->click();
    QCOMPARE(child<QLineEdit>(regist, "inputName")->text(), QStringLiteral("Bo"));
    child<QPushButton>(regist, "labelBack")->click();
    QVERIFY(login->isVisible());
}

void tst_EntranceWindow::languageSwitch()
{
    EntranceContainer window;
    auto *logo = child<QLabel>(&window, "labelIcon");
    auto *version = window.versionLabel();
    QCOMPARE(logo->property("mode").toString(), QStringLiteral("en"));
    QCOMPARE(version->text(), QStringLiteral("Version: 2.21.06252"));
    QCOMPARE(child<QLineEdit>(window.registerPage(), "inputName")->placeholderText(),
             QStringLiteral("name"));

    child<QComboBox>(window.loginPage(), "selectlanguageComboBox")->setCurrentIndex(0);
    QCOMPARE(logo->property("mode").toString(), QStringLiteral("zh"));
    QCOMPARE(version->text(), QString::fromUtf8("版本号：2.21.06252"));
    QCOMPARE(child<QLineEdit>(window.registerPage(), "inputName")->placeholderText(),
             QString::fromUtf8("姓名"));

    child<QComboBox>(window.loginPage(), "selectlanguageComboBox")->setCurrentIndex(1);
    QCOMPARE(logo->property("mode").toString(), QStringLiteral("en"));
    QCOMPARE(version->text(), QStringLiteral("Version: 2.21.06252"));
}

void tst_EntranceWindow::versionDoubleClickUploadsLogs()
{
    EntranceContainer window;
    window.show();
    QTest::mouseDClick(window.versionLabel(), Qt::LeftButton);
    QTest::mouseDClick(window.versionLabel(), Qt::LeftButton);
    m_fx->fakes->flush();
    QCOMPARE(m_fx->fakes->crash()->count("uploadLogs"), 2);
    QVERIFY(m_fx->fakes->crash()->lastCall("uploadLogs").onOwnThread);
}

void tst_EntranceWindow::placeholdersLighterThanText()
{
    // The style sheet gives the fields a text colour; an empty field must
    // still not look filled in.
    EntranceContainer window;
    window.show();
    window.switchUI(EntranceContainer::UI::Register);
    const QList<QLineEdit *> lines = window.findChildren<QLineEdit *>();
    QVERIFY(lines.size() >= 10);
    for (QLineEdit *line : lines) {
        const QPalette palette = line->palette();
        QVERIFY2(palette.color(QPalette::PlaceholderText) != palette.color(QPalette::Text),
                 qPrintable(line->objectName()));
    }
}

void tst_EntranceWindow::screenshots()
{
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    for (int language : {1, 0}) {
        const QString suffix = language == 0 ? QStringLiteral("_zh") : QStringLiteral("_en");
        EntranceContainer window;
        child<QComboBox>(window.loginPage(), "selectlanguageComboBox")->setCurrentIndex(language);
        shoot(&window, QStringLiteral("start_quickjoin") + suffix);
        m_fx->config().setHistoryRoomIds({"1234", "56781234"});
        m_fx->config().setHistoryRoomNames({"Dev room", QString::fromUtf8("周会")});
        auto *box = child<CustomComboBox>(window.loginPage(), "ComboBox_LoginList");
        box->OpenListWidget();
        shoot(box->popup(), QStringLiteral("recent_meetings") + suffix);
        box->popup()->hide();
        m_fx->fakes->room()->setReply(QStringLiteral("joinViaPassword"), 1004);
        RoomPasswordProp *prompt
            = RoomPasswordProp::showPrompt(QStringLiteral("1234"), QStringLiteral("Ann"));
        child<QLineEdit>(prompt, "inputPassword")->setText(QStringLiteral("guess"));
        child<QPushButton>(prompt, "btnJoin")->click();
        QTRY_VERIFY(!child<QLabel>(prompt, "labelError")->text().isEmpty());
        shoot(prompt, QStringLiteral("password_prompt_error") + suffix);
        delete prompt;
        child<QPushButton>(window.loginPage(), "btn_normal_login")->setVisible(true);
        child<QPushButton>(window.loginPage(), "btn_normal_login")->click();
        shoot(&window, QStringLiteral("start_account") + suffix);
        window.switchUI(EntranceContainer::UI::Register);
        fill(window.registerPage(), {"Ann", "", "", "", "", "secret"});
        shoot(&window, QStringLiteral("start_register") + suffix);
        window.registerPage()->onVerificationCodeRet(0);
        window.registerPage()->onTimer();
        shoot(&window, QStringLiteral("start_register_countdown") + suffix);
    }
}

// --- registration -----------------------------------------------------------

void tst_EntranceWindow::registerChecks_data()
{
    QTest::addColumn<RegisterEntries>("entries");
    QTest::addColumn<QString>("message");

    QTest::newRow("all empty: the name first") << RegisterEntries{} << "name is null";
    RegisterEntries e = kValid;
    e.company.clear();
    e.phone.clear();
    QTest::newRow("company before phone") << e << "workcompany is null";
    e = kValid;
    e.phone.clear();
    e.code.clear();
    QTest::newRow("phone empty") << e << "phone is null";
    e = kValid;
    e.phone = QStringLiteral("10900000001");
    e.password.clear();
    QTest::newRow("phone second digit 0") << e << "phone is not valid";
    e.phone = QStringLiteral("+1390000000");
    QTest::newRow("phone with plus") << e << "phone is not valid";
    e = kValid;
    e.code.clear();
    e.password = QStringLiteral("x");
    QTest::newRow("code before password") << e << "verficationCode is null";
    e = kValid;
    e.password.clear();
    QTest::newRow("password empty") << e << "password is null";
    const QString pattern = QStringLiteral("The password consists of numbers, letters or "
                                           "underscores, with a minimum of 6 and a maximum of 12");
    e.password = QStringLiteral("abc12");
    QTest::newRow("password of 5") << e << pattern;
    e.password = QStringLiteral("abcdefghij123");
    QTest::newRow("password of 13") << e << pattern;
    e.password = QStringLiteral("abc-123");
    QTest::newRow("password with hyphen") << e << pattern;
    e = kValid;
    e.department.clear();
    QTest::newRow("department may be empty") << e << "";
    e = kValid;
    e.name = QStringLiteral("   ");
    QTest::newRow("a name of spaces passes") << e << "";
}

void tst_EntranceWindow::registerChecks()
{
    QFETCH(RegisterEntries, entries);
    QFETCH(QString, message);
    SubRegisterWidget page;
    fill(&page, entries);
    auto *regist = child<QPushButton>(&page, "btnRegist");
    regist->click();
    m_fx->fakes->flush();
    FakeAuthService *auth = m_fx->fakes->auth();
    if (message.isEmpty()) {
        QVERIFY(m_fx->messages.isEmpty());
        QCOMPARE(auth->count("registe"), 1);
        QVERIFY(!regist->isEnabled());
        return;
    }
    QCOMPARE(m_fx->messages.size(), 1);
    QCOMPARE(m_fx->messages.at(0).title, QStringLiteral("tips"));
    QCOMPARE(m_fx->messages.at(0).text, message);
    QCOMPARE(auth->count("registe"), 0);
    QVERIFY(regist->isEnabled());
}

void tst_EntranceWindow::registerSendsInOrder()
{
    SubRegisterWidget page;
    fill(&page, kValid);
    child<QPushButton>(&page, "btnRegist")->click();
    m_fx->fakes->flush();
    // name, mobile, company, office (the department), code, password
    QCOMPARE(m_fx->fakes->auth()->last("registe"),
             (QVariantList{"Ann", "13900000001", "Clinic", "Radiology", "123456", "abc_123"}));
    QVERIFY(m_fx->fakes->auth()->lastCall("registe").onOwnThread);
}

void tst_EntranceWindow::registerResult()
{
    SubRegisterWidget page;
    QSignalSpy success(&page, &SubRegisterWidget::sigLoginSuccess);
    fill(&page, kValid);
    auto *regist = child<QPushButton>(&page, "btnRegist");
    m_fx->fakes->auth()->setReply(QStringLiteral("registe"), 1103);
    regist->click();
    QTRY_COMPARE(m_fx->errors, QList<uint32_t>{1103});
    QVERIFY(regist->isEnabled());
    QCOMPARE(child<QLineEdit>(&page, "inputPassword")->text(), kValid.password);
    QCOMPARE(success.count(), 0);
    m_fx->fakes->auth()->setReply(QStringLiteral("registe"), 0);
    regist->click();
    QTRY_COMPARE(success.count(), 1);
}

void tst_EntranceWindow::registerCode_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << ""
                           << "phone is null";
    QTest::newRow("ten digits") << "1390000000"
                                << "phone is invalid";
    QTest::newRow("valid") << "13900000001"
                           << "";
}

void tst_EntranceWindow::registerCode()
{
    QFETCH(QString, phone);
    QFETCH(QString, message);
    SubRegisterWidget page;
    child<QLineEdit>(&page, "inputPhoneNumber")->setText(phone);
    auto *getCode = child<QPushButton>(&page, "btnGetCode");
    m_fx->fakes->auth()->setReply(QStringLiteral("registeCode"), 1102);
    getCode->click();
    m_fx->fakes->flush();
    if (!message.isEmpty()) {
        QCOMPARE(m_fx->messages.size(), 1);
        QCOMPARE(m_fx->messages.at(0).text, message);
        QVERIFY(getCode->isEnabled());
        QCOMPARE(m_fx->fakes->auth()->count("registeCode"), 0);
        return;
    }
    QCOMPARE(m_fx->fakes->auth()->last("registeCode"), QVariantList{phone});
    // Refused: the error box, the button back at once, no countdown.
    QTRY_COMPARE(m_fx->errors, QList<uint32_t>{1102});
    QVERIFY(getCode->isEnabled());
    QVERIFY(!page.isCountingDown());
}

void tst_EntranceWindow::registerCountdown()
{
    SubRegisterWidget page;
    auto *getCode = child<QPushButton>(&page, "btnGetCode");
    child<QLineEdit>(&page, "inputPhoneNumber")->setText(QStringLiteral("13900000001"));
    EntranceEnvironment::instance().countdownTickMs = 60000;
    getCode->click();
    QVERIFY(!getCode->isEnabled());
    page.onVerificationCodeRet(0);
    page.onTimer();
    QCOMPARE(getCode->text(), QStringLiteral("Get code(59s)"));
    QVERIFY(!getCode->isEnabled());
    page.onVerificationCodeRet(0);
    QCOMPARE(getCode->text(), QStringLiteral("Get code(59s)"));
    // A language switch writes the first caption; the next tick the countdown.
    page.retranslate();
    QCOMPARE(getCode->text(), QStringLiteral("get code"));
    page.onTimer();
    QCOMPARE(getCode->text(), QStringLiteral("Get code(58s)"));
    for (int i = 0; i < 58; ++i) {
        page.onTimer();
    }
    QCOMPARE(getCode->text(), QStringLiteral("Get code"));
    QVERIFY(getCode->isEnabled());
    QVERIFY(!page.isCountingDown());
    QCOMPARE(getCode->width(),
             getCode->fontMetrics().boundingRect(QStringLiteral("Get code")).width() + 10);
}

void tst_EntranceWindow::requestButtonsBackAfterNetworkError_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("request");

    QTest::newRow("login: get code") << false << "btnGetCode"
                                     << "loginCode";
    QTest::newRow("login: login") << false << "btnLogin"
                                  << "loginViaPassword";
    QTest::newRow("registration: get code") << true << "btnGetCode"
                                            << "registeCode";
    QTest::newRow("registration: regist") << true << "btnRegist"
                                          << "registe";
}

// A request lost in transport gets no answer of its own; the network error
// gives its button back, so that the user can try again once the server is
// there.
void tst_EntranceWindow::requestButtonsBackAfterNetworkError()
{
    QFETCH(bool, registration);
    QFETCH(QString, button);
    QFETCH(QString, request);
    EntranceContainer window;
    window.show();
    QWidget *page = window.loginPage();
    if (registration) {
        window.switchUI(EntranceContainer::UI::Register);
        page = window.registerPage();
        fill(window.registerPage(), kValid);
    } else {
        child<QPushButton>(page, "btn_normal_login")->setVisible(true);
        child<QPushButton>(page, "btn_normal_login")->click();
        child<QLineEdit>(page, "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
        child<QLineEdit>(page, "inputPassword")->setText(QStringLiteral("pw"));
        if (button == QLatin1String("btnGetCode")) {
            child<QPushButton>(page, "btnLoginViaPhoneCode")->click();
        }
    }
    auto *pressed = child<QPushButton>(page, button.toLatin1().constData());
    QVERIFY(pressed->isEnabled());
    QTest::mouseClick(pressed, Qt::LeftButton);
    m_fx->fakes->flush();
    QCOMPARE(m_fx->fakes->auth()->count(request), 1);
    QVERIFY(!pressed->isEnabled());

    m_fx->fakes->client()->emitOnKernel([](FakeClient *c) {
        emit c->sigNetWorkErr(99, QStringLiteral("Network Error:[99] unreachable"));
    });
    QTRY_VERIFY(pressed->isEnabled());
    QVERIFY(m_fx->errors.isEmpty());

    // The server is back: the same button sends again.
    QTest::mouseClick(pressed, Qt::LeftButton);
    m_fx->fakes->flush();
    QCOMPARE(m_fx->fakes->auth()->count(request), 2);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_EntranceWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entrancewindow.moc"
