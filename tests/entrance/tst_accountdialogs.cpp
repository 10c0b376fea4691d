// The account dialogs against the shared fake account service: the in-place
// rows (nothing sent without a change, a cancelled question or a refused
// change puts the old value back), the e-mail and password dialogs (one
// request per confirmation however often they were opened, code and password
// gone after sending or closing), filling, the close button, the tab drawing,
// and screenshots in both languages.

#include "entrance/bindemailwidget.h"
#include "entrance/changepasswordwidget.h"
#include "entrance/customtabstyle.h"
#include "entrance/personsettingwidget.h"
#include "entrancetestutil.h"
#include "home/userinfodialog.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The rows edited in place. rowEdit(), startEditing(), finishEditing(), kept() and method() map a
// row to its field, button, profile value and service call, so a further row needs its own case in
// all of them.
enum class Row { Name, WorkCompany, Department };

// Stands for a refusal by the service. The tests need it to differ from 0, the success reply, and
// to turn up unchanged in the fixture's list of errors.
constexpr uint32_t kRefused = 1004;

// The profile most tests start from. Its e-mail stays unset, so a dialog filled with it shows
// "UnBounded" and the button "bound Emai" until an address is entered.
TmUser account()
{
    TmUser user;
    user.realname = QStringLiteral("Wang Fang");
    user.mobile = QStringLiteral("13800000000");
    user.hospitalname = QStringLiteral("North Hospital");
    user.officename = QStringLiteral("Cardiology");
    return user;
}

// Title and text of one box. The same type records both the questions asked and the notices shown.
struct Question
{
    QString title;
    QString text;
};

} // namespace

// QTest::addColumn<Row>() and QFETCH carry the value in a QVariant, which needs the type declared
// to the meta-type system. The macro has to stand at global scope, hence outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Row)

class tst_AccountDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after every test function, and for data-driven ones
    // around every data row, so no recorded box or dialog carries over from one row to the next.
    void init();
    void cleanup();

    void rowChange_data();
    void rowChange();
    void laterChangeKeepsItsValue();
    void emptyProfileFieldSendsNothing();
    void fillRules();
    void emailNeverMarkup();

    void bindEmail_data();
    void bindEmail();
    void bindCancelClosesAndSendsNothing();
    void passwordChange_data();
    void passwordChange();
    void passwordFieldsEmptyAfterClosing();
    void codeRequest();
    void codeRequestChecksTheNumber_data();
    void codeRequestChecksTheNumber();
    void passwordCancelKeepsEntries();

    void closeButtonMakesAFreshDialog();
    void popupOpensTheDialog();
    void tabLabelsHorizontalAndCentred();

    void screenshots_data();
    void screenshots();

private:
    PersonSettingWidget *open(const TmUser &user = account());
    QLineEdit *rowEdit(Row row) const;
    void startEditing(Row row);
    void finishEditing(Row row);
    QString kept(Row row) const;
    QString method(Row row) const;
    ChangePassWordWidget *openPasswordDialog();
    BindEmailWidget *openEmailDialog();

    // Released last in cleanup(), after the dialogs are deleted, so that the fake services exist
    // for as long as a dialog might still use them.
    std::unique_ptr<EntranceFixture> m_fixture;
    // Turns null by itself when the close button gets the dialog deleted, so cleanup() doesn't
    // delete it a second time. The row helpers dereference or search it, so open() has to come
    // first.
    QPointer<PersonSettingWidget> m_dialog;
    QList<Question> m_questions;
    // Answers for the coming questions, used up from the front. A test must append its answer
    // before the click that asks, because the question is answered within that click. With none
    // left the answer is no.
    QList<bool> m_answers;
    QList<Question> m_notices;
    // A member because installTranslator() doesn't take ownership: the object has to live until
    // cleanup() removes it from the application.
    QTranslator m_translator;
};

// The fixture comes first, since its constructor sets up the environment's error, message and
// toast recorders. The question and notice recorders are then added here. They capture this test
// object, and the fixture's destructor resets the environment again.
void tst_AccountDialogs::init()
{
    m_fixture = std::make_unique<EntranceFixture>();
    EntranceEnvironment &env = EntranceEnvironment::instance();
    env.askQuestion = [this](QWidget *, const QString &title, const QString &text) {
        m_questions.append({title, text});
        // An unexpected question is declined and still recorded, so the checks on m_questions can
        // notice it.
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    };
    env.showNotice = [this](QWidget *, const QString &title, const QString &text) {
        m_notices.append({title, text});
    };
}

void tst_AccountDialogs::cleanup()
{
    // Harmless when the dialog is already gone, as the pointer is then null and deleting null does
    // nothing.
    delete m_dialog.data();
    // Shared for the whole program; each test starts without them.
    delete ChangePassWordWidget::instance();
    delete BindEmailWidget::instance();
    m_questions.clear();
    m_answers.clear();
    m_notices.clear();
    // Does nothing for the tests that installed no translator; only screenshots() does.
    QCoreApplication::removeTranslator(&m_translator);
    // The style sheet set by applyAppStyleSheet() belongs to the whole application and would
    // otherwise change the sizes and drawing the next tests see.
    qApp->setStyleSheet(QString());
    m_fixture.reset();
}

// Fills the shared settings dialog, shows it and waits for its window. Returns null when the
// window isn't exposed in time, so callers wrap the call in QVERIFY. It also sets m_dialog, on
// which the row helpers work.
PersonSettingWidget *tst_AccountDialogs::open(const TmUser &user)
{
    m_dialog = PersonSettingWidget::instance(nullptr);
    m_dialog->setUserInfo(user);
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog.data()) ? m_dialog.data() : nullptr;
}

// Looks the field up in the current m_dialog at each call, so it stays right after the dialog was
// closed and made anew. A pointer kept from an earlier dialog would dangle.
QLineEdit *tst_AccountDialogs::rowEdit(Row row) const
{
    switch (row) {
    case Row::Name:
        return child<QLineEdit>(m_dialog, "lineEdit_UserName");
    case Row::WorkCompany:
        return child<QLineEdit>(m_dialog, "lineEdit_WorkCompany");
    case Row::Department:
        // Leaves the switch for the return below it, so that all paths return a value without a
        // default label that would hide a forgotten row from compiler warnings.
        break;
    }
    return child<QLineEdit>(m_dialog, "lineEdit_department");
}

// For the company and department this presses the same button as finishEditing(), which acts as
// "change" first and as "Sure" next. The two calls therefore have to alternate: starting twice
// would confirm the row instead.
void tst_AccountDialogs::startEditing(Row row)
{
    // The name can always be typed into; the other rows open with "change".
    if (row == Row::WorkCompany) {
        QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_changeWorkCompany"), Qt::LeftButton);
    } else if (row == Row::Department) {
        QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_changeDepartment"), Qt::LeftButton);
    }
}

// Confirms the row. If the value changed, the question is asked and answered inside this click, so
// the answer must already be in m_answers.
void tst_AccountDialogs::finishEditing(Row row)
{
    switch (row) {
    case Row::Name:
        QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_Sure"), Qt::LeftButton);
        break;
    case Row::WorkCompany:
        QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_changeWorkCompany"), Qt::LeftButton);
        break;
    case Row::Department:
        QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_changeDepartment"), Qt::LeftButton);
        break;
    }
}

// Reads the value from the dialog's profile and not from the field, so a test can check that both
// agree after a change or a refusal.
QString tst_AccountDialogs::kept(Row row) const
{
    const TmUser user = m_dialog->userInfo();
    switch (row) {
    case Row::Name:
        return user.realname;
    case Row::WorkCompany:
        return user.hospitalname;
    case Row::Department:
        break;
    }
    return user.officename;
}

// The name under which the fake account service records the row's request. The same name sets its
// reply, so the spelling has to match the fake's.
QString tst_AccountDialogs::method(Row row) const
{
    switch (row) {
    case Row::Name:
        return QStringLiteral("setRealname");
    case Row::WorkCompany:
        return QStringLiteral("setWorkCompany");
    case Row::Department:
        break;
    }
    return QStringLiteral("setDepartment");
}

// One line per outcome. In "company refused", "South Clinic" is typed and confirmed, the service
// replies 1004, so a request counts as sent but the field ends at "North Hospital" again.
void tst_AccountDialogs::rowChange_data()
{
    QTest::addColumn<Row>("row");
    QTest::addColumn<QString>("typed");   // null: not edited
    QTest::addColumn<bool>("confirmed");  // the answer to the question
    QTest::addColumn<uint32_t>("reply");  // the service's answer
    QTest::addColumn<QString>("shown");   // the field at the end
    QTest::addColumn<bool>("sent");

    const QString newName = QStringLiteral("Wang Li");
    const QString newCompany = QStringLiteral("South Clinic");
    const QString newDepartment = QStringLiteral("Radiology");
    const QString name = account().realname;
    const QString company = account().hospitalname;
    const QString department = account().officename;

    // A null text leaves the field untouched. The confirming answer is queued all the same, so a
    // question asked by mistake would be agreed to and its request counted.
    QTest::newRow("company unchanged") << Row::WorkCompany << QString() << true << 0u << company << false;
    QTest::newRow("company cancelled") << Row::WorkCompany << newCompany << false << 0u << company << false;
    QTest::newRow("company accepted") << Row::WorkCompany << newCompany << true << 0u << newCompany << true;
    QTest::newRow("company refused") << Row::WorkCompany << newCompany << true << kRefused << company << true;
    QTest::newRow("department unchanged") << Row::Department << QString() << true << 0u << department << false;
    QTest::newRow("department cancelled") << Row::Department << newDepartment << false << 0u << department << false;
    QTest::newRow("department accepted") << Row::Department << newDepartment << true << 0u << newDepartment << true;
    QTest::newRow("department refused") << Row::Department << newDepartment << true << kRefused << department << true;
    QTest::newRow("name unchanged") << Row::Name << QString() << true << 0u << name << false;
    QTest::newRow("name cancelled") << Row::Name << newName << false << 0u << name << false;
    // An empty but not null text: the field is really cleared, yet no question and no request may
    // follow and the old name returns. With QString() the clearing step would be skipped.
    QTest::newRow("name emptied") << Row::Name << QString("") << true << 0u << name << false;
    QTest::newRow("name accepted") << Row::Name << newName << true << 0u << newName << true;
    QTest::newRow("name refused") << Row::Name << newName << true << kRefused << name << true;
}

void tst_AccountDialogs::rowChange()
{
    QFETCH(Row, row);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(uint32_t, reply);
    QFETCH(QString, shown);
    QFETCH(bool, sent);

    FakeAuthService *auth = m_fixture->fakes->auth();
    // Replies are set before the dialog is used, so they are in place when the request goes out.
    auth->setReply(method(row), reply);
    // An accepted change makes the service asked for its profile again; this is the reply to that
    // second request.
    auth->setReply(QStringLiteral("user"), 0);
    QVERIFY(open());
    QLineEdit *edit = rowEdit(row);

    startEditing(row);
    // Shows that the "change" button opened the row; the name row is open without it.
    QVERIFY(edit->isEnabled());
    if (!typed.isNull()) {
        edit->clear();
        QTest::keyClicks(edit, typed);
    }
    // Queued before finishEditing(), because the click asks at once and an empty queue would
    // answer no.
    m_answers.append(confirmed);
    finishEditing(row);
    // The requests are counted and the replies' effects checked only after this flush.
    m_fixture->fakes->flush();

    QCOMPARE(auth->count(method(row)), sent ? 1 : 0);
    if (sent) {
        // The single argument must be exactly the typed text.
        QCOMPARE(auth->last(method(row)), (QVariantList{typed}));
        QVERIFY(auth->lastCall(method(row)).onOwnThread);
    }
    // A question only where something changed.
    QCOMPARE(m_questions.size(), typed.isEmpty() ? 0 : 1);
    if (!m_questions.isEmpty()) {
        QCOMPARE(m_questions.first().title, QStringLiteral("warn"));
    }
    QCOMPARE(edit->text(), shown);
    QCOMPARE(kept(row), shown);
    // Company and department must be closed for typing again after any outcome. The name row is
    // left out, as it stays open.
    if (row != Row::Name) {
        QVERIFY(!edit->isEnabled());
    }

    // The result: the error box for a refusal, the notice for a success.
    const bool accepted = sent && reply == 0;
    // Exactly one error with the service's own code for a refusal, for instance {1004}, and an
    // empty list for a success or when nothing was sent.
    QCOMPARE(m_fixture->errors, sent && reply != 0 ? QList<uint32_t>{reply} : QList<uint32_t>{});
    QCOMPARE(m_notices.size(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(m_notices.first().text, QStringLiteral("updated successfully"));
    }
    // After a success the account service hands its profile out again, so
    // that the home page's copy follows.
    QCOMPARE(auth->count(QStringLiteral("user")), accepted ? 1 : 0);
}

// No reply is set for the request here, so the test sends both answers itself and can look at the
// dialog between them.
void tst_AccountDialogs::laterChangeKeepsItsValue()
{
    // The first of two changes is refused after the second was sent: the
    // second one's value stays.
    FakeAuthService *auth = m_fixture->fakes->auth();
    QVERIFY(open());
    QLineEdit *edit = rowEdit(Row::WorkCompany);
    // Both changes are confirmed before either answer comes: the row goes from "North Hospital" to
    // "First" to "Second" with two requests open.
    for (const QString &company : {QStringLiteral("First"), QStringLiteral("Second")}) {
        startEditing(Row::WorkCompany);
        edit->setText(company);
        m_answers.append(true);
        finishEditing(Row::WorkCompany);
    }
    m_fixture->fakes->flush();
    QCOMPARE(auth->count(QStringLiteral("setWorkCompany")), 2);

    // Answers the first request. The refusal reaches the dialog through the event loop, so
    // QTRY_COMPARE keeps it running until the error is recorded; only then do the checks on the
    // field mean something.
    auth->emitOnKernel([](FakeAuthService *s) { emit s->sigSetWorkCompanyRet(kRefused); });
    QTRY_COMPARE(m_fixture->errors.size(), 1);
    QCOMPARE(edit->text(), QStringLiteral("Second"));
    QCOMPARE(m_dialog->userInfo().hospitalname, QStringLiteral("Second"));

    // Answers the second request. Its refusal puts back the value which that change had replaced,
    // "First", and not the profile's original "North Hospital".
    auth->emitOnKernel([](FakeAuthService *s) { emit s->sigSetWorkCompanyRet(kRefused); });
    QTRY_COMPARE(m_fixture->errors.size(), 2);
    QCOMPARE(edit->text(), QStringLiteral("First"));
}

void tst_AccountDialogs::emptyProfileFieldSendsNothing()
{
    // An account registered without a department: "change" and "Sure" on the
    // empty row send nothing (no sample text stands in for the value).
    TmUser user = account();
    user.officename.clear();
    QVERIFY(open(user));
    startEditing(Row::Department);
    QVERIFY(rowEdit(Row::Department)->text().isEmpty());
    finishEditing(Row::Department);
    // Flushed before counting, so that a request still under way would show up in the count.
    m_fixture->fakes->flush();
    QCOMPARE(m_fixture->fakes->auth()->count(QStringLiteral("setDepartment")), 0);
    QVERIFY(m_questions.isEmpty());
}

// Follows one dialog through three fillings: a full profile without e-mail, a partial one after a
// local change, and a full one again. An empty value in a profile leaves the row's text alone, a
// filled one replaces it.
void tst_AccountDialogs::fillRules()
{
    QVERIFY(open());
    auto *tabs = child<QTabWidget>(m_dialog, "PersonalSetTabWidget");
    // The dialog opens on the security tab although that isn't the tab at index 0.
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_AccountSecurity"));
    auto *email = child<QLabel>(m_dialog, "label_UnBounded");
    auto *bind = child<QPushButton>(m_dialog, "Btn_BoundEmai");
    // The labels are compared in their untranslated source form, as no translator is installed in
    // this test. Rewording a source text in the dialogs means changing it here too.
    QCOMPARE(email->text(), QStringLiteral("UnBounded"));
    QCOMPARE(bind->text(), QStringLiteral("bound Emai"));
    QCOMPARE(child<QLineEdit>(m_dialog, "lineEdit_cellPhone")->text(), account().mobile);

    // A confirmed change, then a profile with some fields empty.
    startEditing(Row::Department);
    rowEdit(Row::Department)->setText(QStringLiteral("Radiology"));
    m_answers.append(true);
    finishEditing(Row::Department);
    // Only the company and the e-mail are set. Name, mobile number and department stay empty to
    // try the rule for empty values.
    TmUser partial;
    partial.hospitalname = QStringLiteral("East Hospital");
    partial.email = QStringLiteral("wang@example.org");
    m_dialog->setUserInfo(partial);

    QCOMPARE(rowEdit(Row::WorkCompany)->text(), QStringLiteral("East Hospital"));
    QCOMPARE(email->text(), QStringLiteral("wang@example.org"));
    QCOMPARE(bind->text(), QStringLiteral("reBind"));
    // Empty fields leave what was shown.
    QCOMPARE(rowEdit(Row::Name)->text(), account().realname);
    QCOMPARE(rowEdit(Row::Department)->text(), QStringLiteral("Radiology"));
    // The profile kept is the new one.
    QCOMPARE(m_dialog->userInfo(), partial);

    // Filling again replaces a value confirmed here.
    TmUser fresh = account();
    fresh.officename = QStringLiteral("Neurology");
    m_dialog->setUserInfo(fresh);
    QCOMPARE(rowEdit(Row::Department)->text(), QStringLiteral("Neurology"));
}

// An address comes from the profile and might hold tags. QLabel's default format would guess rich
// text from them and draw a bold "eve" instead of the characters.
void tst_AccountDialogs::emailNeverMarkup()
{
    TmUser user = account();
    user.email = QStringLiteral("<b>eve</b>@example.org");
    QVERIFY(open(user));
    auto *email = child<QLabel>(m_dialog, "label_UnBounded");
    // This is the deciding check: text() gives back the string that was set even when the label
    // draws it as markup.
    QCOMPARE(email->textFormat(), Qt::PlainText);
    QCOMPARE(email->text(), user.email);
}

// Opens the e-mail dialog by its button in the settings dialog, as a user would, and returns the
// shared instance. Null means that its window wasn't exposed in time.
BindEmailWidget *tst_AccountDialogs::openEmailDialog()
{
    QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_BoundEmai"), Qt::LeftButton);
    BindEmailWidget *bind = BindEmailWidget::instance();
    if (!QTest::qWaitForWindowExposed(bind)) {
        return nullptr;
    }
    return bind;
}

// The address before the change decides what a refusal brings back: "UnBounded" when there was
// none, or the old address.
void tst_AccountDialogs::bindEmail_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<uint32_t>("reply");
    QTest::newRow("first address accepted") << QString() << 0u;
    QTest::newRow("first address refused") << QString() << kRefused;
    QTest::newRow("new address refused") << QStringLiteral("old@example.org") << kRefused;
}

void tst_AccountDialogs::bindEmail()
{
    QFETCH(QString, before);
    QFETCH(uint32_t, reply);

    FakeAuthService *auth = m_fixture->fakes->auth();
    // The reply's name must be spelled as the fake records it, here and where the calls are
    // counted.
    auth->setReply(QStringLiteral("setEamil"), reply);
    TmUser user = account();
    user.email = before;
    QVERIFY(open(user));

    // Opened and closed several times before one confirmation.
    BindEmailWidget *bind = nullptr;
    // If opening connected the dialog's signals again, the one confirmation after these rounds
    // would send several requests and ask several questions. The later checks for exactly one of
    // both catch that.
    for (int i = 0; i < 3; ++i) {
        bind = openEmailDialog();
        QVERIFY(bind);
        QCOMPARE(bind->windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(child<QPushButton>(bind, "btnBack"), Qt::LeftButton);
        QVERIFY(!bind->isVisible());
    }
    bind = openEmailDialog();
    QVERIFY(bind);
    // Centred on the settings dialog.
    QVERIFY(qAbs(bind->geometry().center().x() - m_dialog->geometry().center().x()) <= 1);
    QVERIFY(qAbs(bind->geometry().center().y() - m_dialog->geometry().center().y()) <= 1);
    const QString address = QStringLiteral("wang@example.org");
    QTest::keyClicks(child<QLineEdit>(bind, "lineEdit_inputEmail"), address);
    m_answers.append(true);
    QTest::mouseClick(child<QPushButton>(bind, "btn_sure"), Qt::LeftButton);

    // The address shows at once, before the answer.
    auto *label = child<QLabel>(m_dialog, "label_UnBounded");
    auto *button = child<QPushButton>(m_dialog, "Btn_BoundEmai");
    // Checked before the flush on purpose of order: after it, a refusal would already have put the
    // old text back.
    QCOMPARE(label->text(), address);
    QCOMPARE(button->text(), QStringLiteral("reBind"));
    // Confirming leaves the e-mail dialog open, unlike the password dialog, which closes on it.
    QVERIFY(bind->isVisible());
    m_fixture->fakes->flush();

    // Comparing the whole list covers both the number of requests and their argument.
    QCOMPARE(auth->calls(QStringLiteral("setEamil")), (QList<QVariantList>{{address}}));
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().text, QStringLiteral("are you sure to Bind your Email ?"));
    if (reply == 0) {
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(m_fixture->errors.isEmpty());
        QCOMPARE(m_dialog->userInfo().email, address);
    } else {
        QVERIFY(m_notices.isEmpty());
        QCOMPARE(m_fixture->errors, QList<uint32_t>{reply});
        QCOMPARE(label->text(), before.isEmpty() ? QStringLiteral("UnBounded") : before);
        QCOMPARE(button->text(), before.isEmpty() ? QStringLiteral("bound Emai")
                                                  : QStringLiteral("reBind"));
        QCOMPARE(m_dialog->userInfo().email, before);
    }

    // The address stays for the next opening.
    QTest::mouseClick(child<QPushButton>(bind, "labelBack"), Qt::LeftButton);
    bind = openEmailDialog();
    QVERIFY(bind);
    QCOMPARE(child<QLineEdit>(bind, "lineEdit_inputEmail")->text(), address);
}

// Answering no to the question closes the e-mail dialog. The password dialog behaves the other way
// round, see passwordCancelKeepsEntries().
void tst_AccountDialogs::bindCancelClosesAndSendsNothing()
{
    QVERIFY(open());
    BindEmailWidget *bind = openEmailDialog();
    QVERIFY(bind);
    child<QLineEdit>(bind, "lineEdit_inputEmail")->setText(QStringLiteral("a@example.org"));
    m_answers.append(false);
    QTest::mouseClick(child<QPushButton>(bind, "btn_sure"), Qt::LeftButton);
    QVERIFY(!bind->isVisible());
    m_fixture->fakes->flush();
    QCOMPARE(m_fixture->fakes->auth()->count(QStringLiteral("setEamil")), 0);
    QCOMPARE(child<QLabel>(m_dialog, "label_UnBounded")->text(), QStringLiteral("UnBounded"));
}

// The counterpart of openEmailDialog() for the password dialog, with the same null result when the
// window isn't exposed.
ChangePassWordWidget *tst_AccountDialogs::openPasswordDialog()
{
    QTest::mouseClick(child<QPushButton>(m_dialog, "Btn_changePassWord"), Qt::LeftButton);
    ChangePassWordWidget *change = ChangePassWordWidget::instance();
    if (!QTest::qWaitForWindowExposed(change)) {
        return nullptr;
    }
    return change;
}

// The replies differ but the dialog's own behaviour doesn't: it closes and empties the secrets in
// all three rows, since that happens before an answer can arrive.
void tst_AccountDialogs::passwordChange_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<uint32_t>("reply");
    QTest::newRow("accepted") << QStringLiteral("123456") << QStringLiteral("New-pass-77") << 0u;
    QTest::newRow("refused") << QStringLiteral("000000") << QStringLiteral("New-pass-77") << kRefused;
    // Nothing is checked here; the server answers.
    QTest::newRow("empty entries") << QString() << QString() << kRefused;
}

void tst_AccountDialogs::passwordChange()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(uint32_t, reply);

    FakeAuthService *auth = m_fixture->fakes->auth();
    auth->setReply(QStringLiteral("resetPassword"), reply);
    QVERIFY(open());
    ChangePassWordWidget *change = nullptr;
    // As in bindEmail(), the repeated openings would multiply the request if they added
    // connections.
    for (int i = 0; i < 3; ++i) {
        change = openPasswordDialog();
        QVERIFY(change);
        QCOMPARE(change->windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(child<QPushButton>(change, "btnBack"), Qt::LeftButton);
    }
    change = openPasswordDialog();
    QVERIFY(change);
    const QString mobile = account().mobile;
    // These pointers are still used after the dialog was closed and opened again below. That works
    // because closing only hides the shared dialog.
    auto *phone = child<QLineEdit>(change, "inputPhoneNumber");
    auto *codeEdit = child<QLineEdit>(change, "inputVerificationCode_2");
    auto *passwordEdit = child<QLineEdit>(change, "inputPassword");
    auto *show = child<QCheckBox>(change, "checkBoxShowPassword");
    phone->setText(mobile);
    QTest::keyClicks(codeEdit, code);
    QTest::keyClicks(passwordEdit, password);
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
    // On the indicator, at the box's left.
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(6, show->height() / 2));
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Normal);

    m_answers.append(true);
    QTest::mouseClick(child<QPushButton>(change, "btn_sure"), Qt::LeftButton);
    // The dialog closes on confirmation without waiting for the reply. The checks down to the
    // flush hold for a refusal as well, after which the code and password have to be typed again.
    QVERIFY(!change->isVisible());
    // Sent and gone: code and password are emptied, the password masked again.
    QVERIFY(codeEdit->text().isEmpty());
    QVERIFY(passwordEdit->text().isEmpty());
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
    QVERIFY(!show->isChecked());
    m_fixture->fakes->flush();

    // Number, code and the password twice, in this order. The extra parentheses around the
    // expected list keep the macro from splitting it at its commas.
    QCOMPARE(auth->calls(QStringLiteral("resetPassword")),
             (QList<QVariantList>{{mobile, code, password, password}}));
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().text, QStringLiteral("are you sure to change your PassWord"));
    // The reply shows only after the flush, as one notice or one error and not both.
    QCOMPARE(m_notices.size(), reply == 0 ? 1 : 0);
    QCOMPARE(m_fixture->errors, reply == 0 ? QList<uint32_t>{} : QList<uint32_t>{reply});
    // No profile to refresh after a password change.
    QCOMPARE(auth->count(QStringLiteral("user")), 0);

    // Opened again: the number is kept, the secrets are not.
    change = openPasswordDialog();
    QVERIFY(change);
    QCOMPARE(phone->text(), mobile);
    QVERIFY(codeEdit->text().isEmpty());
    QVERIFY(passwordEdit->text().isEmpty());
}

// Leaves the dialog without confirming. The number survives until the next opening, while code and
// password are emptied as they are after sending.
void tst_AccountDialogs::passwordFieldsEmptyAfterClosing()
{
    QVERIFY(open());
    ChangePassWordWidget *change = openPasswordDialog();
    QVERIFY(change);
    child<QLineEdit>(change, "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    child<QLineEdit>(change, "inputVerificationCode_2")->setText(QStringLiteral("654321"));
    child<QLineEdit>(change, "inputPassword")->setText(QStringLiteral("typed-not-sent"));
    QTest::mouseClick(child<QPushButton>(change, "labelBack"), Qt::LeftButton);
    QVERIFY(!change->isVisible());

    change = openPasswordDialog();
    QVERIFY(change);
    QCOMPARE(child<QLineEdit>(change, "inputPhoneNumber")->text(), QStringLiteral("13800000000"));
    QVERIFY(child<QLineEdit>(change, "inputVerificationCode_2")->text().isEmpty());
    QVERIFY(child<QLineEdit>(change, "inputPassword")->text().isEmpty());
    m_fixture->fakes->flush();
    QCOMPARE(m_fixture->fakes->auth()->count(QStringLiteral("resetPassword")), 0);
}

// Covers the request for a code: repeated openings, an empty number, one valid request, then both
// kinds of answer.
void tst_AccountDialogs::codeRequest()
{
    FakeAuthService *auth = m_fixture->fakes->auth();
    QVERIFY(open());
    ChangePassWordWidget *change = nullptr;
    for (int i = 0; i < 3; ++i) {
        change = openPasswordDialog();
        QVERIFY(change);
        QTest::mouseClick(child<QPushButton>(change, "btnBack"), Qt::LeftButton);
    }
    change = openPasswordDialog();
    QVERIFY(change);
    auto *getCode = child<QPushButton>(change, "btnGetCode");

    // Without a number: the notice, nothing sent.
    QTest::mouseClick(getCode, Qt::LeftButton);
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().title, QStringLiteral("warn"));
    QCOMPARE(m_notices.first().text, QStringLiteral("please input your phone number "));
    // Flushed before counting, so that the zero means no request was made and not just none
    // delivered yet.
    m_fixture->fakes->flush();
    QCOMPARE(auth->count(QStringLiteral("resetPasswordCode")), 0);

    // With any text: one request per click, the number as typed.
    child<QLineEdit>(change, "inputPhoneNumber")->setText(QStringLiteral("13800000000"));
    QTest::mouseClick(getCode, Qt::LeftButton);
    m_fixture->fakes->flush();
    QCOMPARE(auth->calls(QStringLiteral("resetPasswordCode")),
             (QList<QVariantList>{{QStringLiteral("13800000000")}}));
    // The button can be pressed again straight after a request.
    QVERIFY(getCode->isEnabled());

    // A refused request shows its error; an accepted one nothing.
    auth->emitOnKernel([](FakeAuthService *s) { emit s->sigResetPasswordCodeRet(0); });
    auth->emitOnKernel([](FakeAuthService *s) { emit s->sigResetPasswordCodeRet(kRefused); });
    QTRY_COMPARE(m_fixture->errors, QList<uint32_t>{kRefused});
    QCOMPARE(m_notices.size(), 1);
}

// An empty notice marks the number as valid and expects one request; any other text is the notice
// expected in place of a request.
void tst_AccountDialogs::codeRequestChecksTheNumber_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("notice");

    QTest::newRow("empty") << ""
                           << "please input your phone number ";
    // One digit short of the eleven in the valid row.
    QTest::newRow("ten digits") << "1380000000"
                                << "phone number is invalide";
    // Has the right length and the right first digit, so only the second digit can be the reason
    // for the notice.
    QTest::newRow("second digit 0") << "10800000000"
                                    << "phone number is invalide";
    // The valid number with a space before it: the entry isn't trimmed before the check.
    QTest::newRow("leading space") << " 13800000000"
                                   << "phone number is invalide";
    QTest::newRow("valid") << "13800000000"
                           << "";
}

// The account service sends nothing for a number that is no mobile number,
// so no answer would ever come: the dialog says so itself.
void tst_AccountDialogs::codeRequestChecksTheNumber()
{
    QFETCH(QString, mobile);
    QFETCH(QString, notice);
    QVERIFY(open());
    ChangePassWordWidget *change = openPasswordDialog();
    QVERIFY(change);
    child<QLineEdit>(change, "inputPhoneNumber")->setText(mobile);
    QTest::mouseClick(child<QPushButton>(change, "btnGetCode"), Qt::LeftButton);
    m_fixture->fakes->flush();
    // Taken after the flush and used for both outcomes, so an invalid number must give a notice
    // and also leave this at 0.
    const int sent = m_fixture->fakes->auth()->count(QStringLiteral("resetPasswordCode"));
    if (notice.isEmpty()) {
        QVERIFY(m_notices.isEmpty());
        QCOMPARE(sent, 1);
        return;
    }
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().title, QStringLiteral("warn"));
    QCOMPARE(m_notices.first().text, notice);
    QCOMPARE(sent, 0);
}

// Answering no keeps the dialog open with its entries, so the user can correct them. Code and
// password are emptied only on sending or closing.
void tst_AccountDialogs::passwordCancelKeepsEntries()
{
    QVERIFY(open());
    ChangePassWordWidget *change = openPasswordDialog();
    QVERIFY(change);
    child<QLineEdit>(change, "inputVerificationCode_2")->setText(QStringLiteral("654321"));
    child<QLineEdit>(change, "inputPassword")->setText(QStringLiteral("New-pass-77"));
    m_answers.append(false);
    QTest::mouseClick(child<QPushButton>(change, "btn_sure"), Qt::LeftButton);
    QVERIFY(change->isVisible());
    QCOMPARE(child<QLineEdit>(change, "inputPassword")->text(), QStringLiteral("New-pass-77"));
    m_fixture->fakes->flush();
    QCOMPARE(m_fixture->fakes->auth()->count(QStringLiteral("resetPassword")), 0);
}

// The close button destroys the settings dialog, while the e-mail dialog lives on. The test makes
// sure that a new settings dialog starts afresh and that the surviving dialog is tied to it alone.
void tst_AccountDialogs::closeButtonMakesAFreshDialog()
{
    FakeAuthService *auth = m_fixture->fakes->auth();
    auth->setReply(QStringLiteral("setEamil"), 0);
    QVERIFY(open());
    auto *tabs = child<QTabWidget>(m_dialog, "PersonalSetTabWidget");
    // Moves away from the security tab, so that finding this tab in front later proves the choice
    // wasn't carried over.
    tabs->setCurrentIndex(0);
    // Opens the e-mail dialog from the first settings dialog, which ties the two together; without
    // this step there would be no old link to test for.
    QVERIFY(openEmailDialog());
    QTest::mouseClick(child<QPushButton>(BindEmailWidget::instance(), "btnBack"), Qt::LeftButton);
    // Watches the first dialog separately, because open() points m_dialog at the next one.
    QPointer<PersonSettingWidget> first = m_dialog;

    QTest::mouseClick(child<QPushButton>(m_dialog, "Close_btn"), Qt::LeftButton);
    // The deletion may come only after the click has returned, so the test waits with the event
    // loop running.
    QTRY_VERIFY(!first);

    // Only the number is set. As empty values leave a field's text alone, an empty name field
    // below shows that the widget is new and not the old one refilled.
    TmUser other;
    other.mobile = QStringLiteral("13900000000");
    QVERIFY(open(other));
    tabs = child<QTabWidget>(m_dialog, "PersonalSetTabWidget");
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_AccountSecurity"));
    QCOMPARE(child<QLineEdit>(m_dialog, "lineEdit_cellPhone")->text(), other.mobile);
    QVERIFY(rowEdit(Row::Name)->text().isEmpty());

    // The e-mail dialog outlived the first one and now reports to the new one
    // only: one request, one notice.
    BindEmailWidget *bind = openEmailDialog();
    QVERIFY(bind);
    child<QLineEdit>(bind, "lineEdit_inputEmail")->setText(QStringLiteral("b@example.org"));
    m_answers.append(true);
    QTest::mouseClick(child<QPushButton>(bind, "btn_sure"), Qt::LeftButton);
    m_fixture->fakes->flush();
    // A link left over from the first settings dialog would raise this count or the number of
    // notices.
    QCOMPARE(auth->count(QStringLiteral("setEamil")), 1);
    QCOMPARE(m_notices.size(), 1);
}

void tst_AccountDialogs::popupOpensTheDialog()
{
    // Both profile entries of the user popup bring up the one shared dialog,
    // filled from the account service's profile.
    FakeAuthService *auth = m_fixture->fakes->auth();
    // The profile is put into the service before the click, since the popup's buttons make the
    // dialog ask for it.
    auth->setUser(account());
    auth->setReply(QStringLiteral("user"), 0);
    UserInfoDialog popup;
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));

    QTest::mouseClick(child<QPushButton>(&popup, "UserInfo_Btn"), Qt::LeftButton);
    // Opened by the popup and not by open(), so m_dialog is set by hand; the row helpers and
    // cleanup() depend on it.
    m_dialog = PersonSettingWidget::instance();
    QVERIFY(m_dialog->isVisible());
    // The dialog is already visible before this flush; its fields are checked after the profile
    // has come.
    m_fixture->fakes->flush();
    QCOMPARE(child<QLineEdit>(m_dialog, "lineEdit_cellPhone")->text(), account().mobile);
    QCOMPARE(rowEdit(Row::Department)->text(), account().officename);

    // A profile that arrives while a row is being typed into keeps the typing.
    startEditing(Row::WorkCompany);
    rowEdit(Row::WorkCompany)->setText(QStringLiteral("Typed"));
    // Only the department differs. The company still arrives as "North Hospital", which would
    // overwrite "Typed" if the open row weren't spared.
    TmUser changed = account();
    changed.officename = QStringLiteral("Neurology");
    auth->setUser(changed);
    QPointer<PersonSettingWidget> first = m_dialog;
    QTest::mouseClick(child<QPushButton>(&popup, "AccountSec_Btn"), Qt::LeftButton);
    m_fixture->fakes->flush();
    // The second entry must bring up the same dialog again and not make another.
    QCOMPARE(PersonSettingWidget::instance(), first.data());
    // One request per click on the popup's two entries.
    QCOMPARE(auth->count(QStringLiteral("user")), 2);
    QCOMPARE(rowEdit(Row::Department)->text(), QStringLiteral("Neurology"));
    QCOMPARE(rowEdit(Row::WorkCompany)->text(), QStringLiteral("Typed"));
    // The row must also stay open, so that the typing can go on and be confirmed.
    QVERIFY(rowEdit(Row::WorkCompany)->isEnabled());
}

// Draws single tabs straight through the style into an image and measures the pixels, so neither a
// window nor a screenshot is needed. The last part then checks the tabs of the real dialog.
void tst_AccountDialogs::tabLabelsHorizontalAndCentred()
{
    CustomTabStyle style;
    QStyleOptionTab option;
    // Tabs on the left side, for which Qt's own styles turn the label by a quarter.
    option.shape = QTabBar::RoundedWest;
    // Five wide letters make the text clearly wider than high, so a turned label can be told from
    // its outline.
    option.text = QStringLiteral("MMMMM");
    // The offered size of 20 by 200 must be ignored in favour of the style's fixed one.
    QCOMPARE(style.sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(20, 200), nullptr),
             QSize(CustomTabStyle::kTabWidth, CustomTabStyle::kTabHeight));

    for (const bool selected : {true, false}) {
        QImage image(CustomTabStyle::kTabWidth, CustomTabStyle::kTabHeight,
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        option.rect = image.rect();
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        {
            // The painter lives in its own block so that it has finished before pixels are read
            // from the image.
            QPainter painter(&image);
            style.drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, nullptr);
        }
        const QColor block(0x89, 0xCF, 0xFF);
        // Just inside the inset the selected tab shows its block colour, and an unselected one
        // must not.
        QCOMPARE(QColor(image.pixel(CustomTabStyle::kSelectedInset + 1,
                                    CustomTabStyle::kSelectedInset + 1))
                     == block,
                 selected);
        // The margin outside the block stays white in both states, so the block doesn't fill the
        // whole tab.
        QCOMPARE(QColor(image.pixel(2, 2)), QColor(Qt::white));

        // The ink of the text: wider than high (not turned), centred.
        const QColor background = selected ? block : QColor(Qt::white);
        // Starts as a null rectangle; joining one-pixel rectangles to it gives the smallest box
        // around all the text's pixels.
        QRect ink;
        // The scan stays a pixel inside the block's edge, so that the white margin around it isn't
        // taken for text.
        for (int y = CustomTabStyle::kSelectedInset + 1;
             y < image.height() - CustomTabStyle::kSelectedInset - 1; ++y) {
            for (int x = CustomTabStyle::kSelectedInset + 1;
                 x < image.width() - CustomTabStyle::kSelectedInset - 1; ++x) {
                if (QColor(image.pixel(x, y)) != background) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY(!ink.isEmpty());
        // Text of 50 by 12 passes, as 50 is more than 24; the same text turned, 12 by 50, fails.
        // The message gives the measured size.
        QVERIFY2(ink.width() > 2 * ink.height(), qPrintable(QStringLiteral("%1x%2")
                                                                .arg(ink.width())
                                                                .arg(ink.height())));
        // Two pixels of play allow for rounding and for the space around the letters.
        QVERIFY(qAbs(ink.center().x() - image.width() / 2) <= 2);
        QVERIFY(qAbs(ink.center().y() - image.height() / 2) <= 2);
    }

    // Every tab of the dialog measures the same.
    QVERIFY(open());
    QTabBar *bar = child<QTabWidget>(m_dialog, "PersonalSetTabWidget")->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        QCOMPARE(bar->tabRect(i).size(),
                 QSize(CustomTabStyle::kTabWidth, CustomTabStyle::kTabHeight));
    }
}

void tst_AccountDialogs::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("zh");
}

// Runs its checks even where shoot() saves nothing, so the translations are tested in either case.
void tst_AccountDialogs::screenshots()
{
    QFETCH(QString, language);
    // Fails here if the language's translation isn't in the resources, before English source texts
    // could be mistaken for a result.
    QVERIFY(m_translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
    // Installed before any dialog of this test is made, so their texts are looked up in this
    // language from the start.
    QCoreApplication::installTranslator(&m_translator);
    m_fixture->context()->setLanguage(language == QLatin1String("en") ? 1 : 0);
    applyAppStyleSheet();

    TmUser user = account();
    user.email = QStringLiteral("wang@example.org");
    QVERIFY(open(user));
    // Proves that the translation is in effect, as shoot() itself checks nothing.
    QCOMPARE(child<QPushButton>(m_dialog, "Btn_changePassWord")->text(),
             language == QLatin1String("en") ? QStringLiteral("Change password")
                                             : QStringLiteral("修改密码"));
    shoot(m_dialog, QStringLiteral("personsetting_security_") + language);
    // The tab at index 0 holds the rows; the department is opened so that the picture shows a row
    // in editing.
    child<QTabWidget>(m_dialog, "PersonalSetTabWidget")->setCurrentIndex(0);
    startEditing(Row::Department);
    shoot(m_dialog, QStringLiteral("personsetting_info_") + language);

    ChangePassWordWidget *change = openPasswordDialog();
    QVERIFY(change);
    child<QLineEdit>(change, "inputPhoneNumber")->setText(user.mobile);
    // Filled in so that the picture shows the masked password.
    child<QLineEdit>(change, "inputPassword")->setText(QStringLiteral("secret"));
    shoot(change, QStringLiteral("changepassword_") + language);
    // The password dialog is application modal, so it is closed before going back to the settings
    // dialog for the next one.
    QTest::mouseClick(child<QPushButton>(change, "btnBack"), Qt::LeftButton);

    BindEmailWidget *bind = openEmailDialog();
    QVERIFY(bind);
    shoot(bind, QStringLiteral("bindemail_") + language);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_AccountDialogs)
#include "tst_accountdialogs.moc"
