/*
 * Builds the registration page, checks what the user typed and passes two requests to the auth
 * service: one for an SMS code, one for the registration itself. Each request goes out as a signal
 * and comes back through a result slot; until then its button is disabled and its pending flag
 * set. A transport error ends whichever requests are still pending. An accepted code request
 * starts a countdown that keeps the code button disabled until it runs out. A successful
 * registration is reported as a successful login.
 */
#include "subregisterwidget.h"

#include "entrance/entranceenvironment.h"
#include "entrance/entrancerules.h"
#include "entrance/placeholdertint.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iauthservice.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFormWidth = 442;
constexpr int kFormHeight = 456;
constexpr int kColumnWidth = 320;
constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 20;
// The header row fits the column: 20 for the back button and 294 for the title make 314, which
// leaves 6 of the 320 for the spacing between them.
constexpr int kBackSize = 20;
constexpr int kTitleMinimumWidth = 294;
constexpr int kPhoneMinimumWidth = 311;
constexpr int kShowPasswordSize = 25;
constexpr int kRegistWidth = 313;
constexpr int kRegistHeight = 38;
// Room around the caption of the code button.
constexpr int kCaptionPadding = 10;

// The parent owns the returned line, so callers don't delete it. The object name is what style
// sheets and findChild() can select by, so renaming one can break a selector without any compile
// error.
QLineEdit *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}
} // namespace

// The form has to be built first, because the connections below dereference its widgets.
SubRegisterWidget::SubRegisterWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SubRegisterWidget"));
    setupForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Closing the page also deletes it, so it must live on the heap and nobody may keep a plain
    // pointer to it past close().
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_form.btnBack, &QPushButton::clicked, this, &SubRegisterWidget::sigShowLogin);
    connect(m_form.labelBack, &QPushButton::clicked, this, &SubRegisterWidget::sigShowLogin);
    connect(m_form.checkBoxShowPassword, &QCheckBox::toggled, this,
            &SubRegisterWidget::showPassword);
    connect(m_form.btnRegist, &QPushButton::clicked, this, &SubRegisterWidget::regist);
    connect(m_form.btnGetCode, &QPushButton::clicked, this,
            &SubRegisterWidget::getVerificationCode);
    connect(&m_timer, &QTimer::timeout, this, &SubRegisterWidget::onTimer);
    // Both requests are queued: the emit returns at once and the service runs later from its event
    // loop, not inside the click handler. The connections are made only if the kernel hands out
    // the interface.
    if (IAuthService *auth = getKernel()->getInterface<IAuthService>()) {
        connect(this, &SubRegisterWidget::sigRegisteCode, auth, &IAuthService::registeCode,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigRegisteCodeRet, this,
                &SubRegisterWidget::onVerificationCodeRet);
        connect(this, &SubRegisterWidget::sigRegiste, auth, &IAuthService::registe,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigRegisteRet, this, &SubRegisterWidget::onRegistRet);
    }
    if (IClient *client = getKernel()->getInterface<IClient>()) {
        connect(client, &IClient::sigNetWorkErr, this, &SubRegisterWidget::onNetWorkErr);
    }
    PlaceholderTint::apply(this);
}

// Builds the widget tree from the outside in. The column holds eight rows with 20 between them: 20
// for the header, six rows of 40, 38 for the button and 7 x 20 of spacing make 438 of the 456 form
// height. Another row would need a taller form.
void SubRegisterWidget::setupForm()
{
    Form &f = m_form;
    resize(kFormWidth, kFormHeight);
    f.verticalLayout = new QVBoxLayout(this);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);

    f.horizontalWidget = new QWidget(this);
    f.horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    f.horizontalLayout = new QHBoxLayout(f.horizontalWidget);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    // This stretch and the one added after the column share the spare width equally, which keeps
    // the fixed 320 column centred.
    f.horizontalLayout->addStretch();

    f.registForm = new QWidget(f.horizontalWidget);
    f.registForm->setObjectName(QStringLiteral("registForm"));
    f.registForm->setFixedWidth(kColumnWidth);
    f.verticalLayout_2 = new QVBoxLayout(f.registForm);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(20);
    f.verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.widget = new QWidget(f.registForm);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setFixedHeight(kHeaderHeight);
    f.horizontalLayout_3 = new QHBoxLayout(f.widget);
    f.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    f.horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    f.btnBack = new QPushButton(f.widget);
    f.btnBack->setObjectName(QStringLiteral("btnBack"));
    f.btnBack->setFixedSize(kBackSize, kBackSize);
    f.btnBack->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_3->addWidget(f.btnBack);
    f.labelBack = new QPushButton(f.widget);
    f.labelBack->setObjectName(QStringLiteral("labelBack"));
    f.labelBack->setMinimumWidth(kTitleMinimumWidth);
    f.labelBack->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_3->addWidget(f.labelBack);
    f.verticalLayout_2->addWidget(f.widget);

    f.inputName = makeLine(f.registForm, "inputName");
    f.inputWorkCompany = makeLine(f.registForm, "inputWorkCompany");
    f.inputDepartment = makeLine(f.registForm, "inputDepartment");
    f.inputPhoneNumber = makeLine(f.registForm, "inputPhoneNumber");
    f.inputPhoneNumber->setMinimumWidth(kPhoneMinimumWidth);
    for (QLineEdit *line :
         {f.inputName, f.inputWorkCompany, f.inputDepartment, f.inputPhoneNumber}) {
        line->setFixedHeight(kRowHeight);
        f.verticalLayout_2->addWidget(line);
    }

    f.widget_get_code = new QWidget(f.registForm);
    f.widget_get_code->setObjectName(QStringLiteral("widget_get_code"));
    f.widget_get_code->setFixedHeight(kRowHeight);
    f.horizontalLayout_2 = new QHBoxLayout(f.widget_get_code);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    f.inputVerificationCode = makeLine(f.widget_get_code, "inputVerificationCode");
    // Takes all the width the bar and the code button leave, so the field gives way or grows when
    // resizeBtn() changes the button.
    f.inputVerificationCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    f.horizontalLayout_2->addWidget(f.inputVerificationCode);
    f.labelVerticalBar = new QLabel(f.widget_get_code);
    f.labelVerticalBar->setObjectName(QStringLiteral("labelVerticalBar"));
    f.horizontalLayout_2->addWidget(f.labelVerticalBar);
    f.btnGetCode = new QPushButton(f.widget_get_code);
    f.btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    f.btnGetCode->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_2->addWidget(f.btnGetCode);
    f.verticalLayout_2->addWidget(f.widget_get_code);

    f.widget_password = new QWidget(f.registForm);
    f.widget_password->setObjectName(QStringLiteral("widget_password"));
    f.widget_password->setFixedHeight(kRowHeight);
    f.horizontalLayout_4 = new QHBoxLayout(f.widget_password);
    f.horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    f.horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    f.inputPassword = makeLine(f.widget_password, "inputPassword");
    // Starts hidden to match the unchecked box: showPassword() runs only when the box is toggled,
    // not at start-up.
    f.inputPassword->setEchoMode(QLineEdit::Password);
    f.horizontalLayout_4->addWidget(f.inputPassword);
    f.checkBoxShowPassword = new QCheckBox(f.widget_password);
    f.checkBoxShowPassword->setObjectName(QStringLiteral("checkBoxShowPassword"));
    f.checkBoxShowPassword->setMinimumSize(kShowPasswordSize, kShowPasswordSize);
    f.horizontalLayout_4->addWidget(f.checkBoxShowPassword);
    f.verticalLayout_2->addWidget(f.widget_password);

    f.btnRegist = new QPushButton(f.registForm);
    f.btnRegist->setObjectName(QStringLiteral("btnRegist"));
    f.btnRegist->setFixedSize(kRegistWidth, kRegistHeight);
    f.btnRegist->setCursor(Qt::PointingHandCursor);
    f.verticalLayout_2->addWidget(f.btnRegist);

    f.horizontalLayout->addWidget(f.registForm);
    f.horizontalLayout->addStretch();
    f.verticalLayout->addWidget(f.horizontalWidget);
    f.verticalLayout->addStretch();

    // Comes last because it writes to the form's widgets without checking that they exist.
    retranslate();
}

void SubRegisterWidget::retranslate()
{
    setWindowTitle(tr("SubRegisterWidget"));
    m_form.btnBack->setText(QString());
    m_form.labelBack->setText(tr("Mobile Registration"));
    m_form.inputName->setPlaceholderText(tr("name"));
    m_form.inputWorkCompany->setPlaceholderText(tr("work company"));
    m_form.inputDepartment->setPlaceholderText(tr("department"));
    m_form.inputPhoneNumber->setPlaceholderText(tr("phone number"));
    m_form.inputVerificationCode->setPlaceholderText(tr("verification code"));
    m_form.labelVerticalBar->setText(tr(" |"));
    m_form.btnGetCode->setText(tr("get code"));
    m_form.inputPassword->setPlaceholderText(tr("password"));
    m_form.checkBoxShowPassword->setText(QString());
    m_form.btnRegist->setText(tr("regist"));
}

void SubRegisterWidget::notice(const QString &text)
{
    EntranceEnvironment::instance().message(tr("tips"), text);
}

// The button is disabled first and stays so on the success path. It comes back on a failed check
// here, an error result, a transport error or the end of the countdown.
void SubRegisterWidget::getVerificationCode()
{
    m_form.btnGetCode->setEnabled(false);
    const QString phone = m_form.inputPhoneNumber->text();
    QString failure;
    if (phone.isEmpty()) {
        failure = tr("phone is null");
    } else if (!EntranceRules::isValidMobile(phone)) {
        failure = tr("phone is invalid");
    }
    if (failure.isEmpty()) {
        m_codePending = true;
        emit sigRegisteCode(phone);
        return;
    }
    // Before the box: the page may go while the box's loop runs.
    m_form.btnGetCode->setEnabled(true);
    notice(failure);
}

// Returns the message for the first field that fails, in the order of the form, or an empty string
// when everything passes. The department is not checked and may be sent empty. The verification
// code is only tested for presence here; a wrong one can show up only in the result.
QString SubRegisterWidget::firstFailure() const
{
    const QString phone = m_form.inputPhoneNumber->text();
    const QString password = m_form.inputPassword->text();
    if (m_form.inputName->text().isEmpty()) {
        return tr("name is null");
    }
    if (m_form.inputWorkCompany->text().isEmpty()) {
        return tr("workcompany is null");
    }
    if (phone.isEmpty()) {
        return tr("phone is null");
    }
    if (!EntranceRules::isValidMobile(phone)) {
        return tr("phone is not valid");
    }
    if (m_form.inputVerificationCode->text().isEmpty()) {
        return tr("verficationCode is null");
    }
    if (password.isEmpty()) {
        return tr("password is null");
    }
    if (!EntranceRules::isValidPassword(password)) {
        return tr("The password consists of numbers, letters or underscores, with a minimum of 6 "
                  "and a maximum of 12");
    }
    return QString();
}

void SubRegisterWidget::regist()
{
    const QString failure = firstFailure();
    if (!failure.isEmpty()) {
        notice(failure);
        return;
    }
    m_form.btnRegist->setEnabled(false);
    m_registPending = true;
    // All six arguments are strings, so a swapped pair would still compile. Keep the order in step
    // with the signal: name, phone, company, department, code, password.
    emit sigRegiste(m_form.inputName->text(), m_form.inputPhoneNumber->text(),
                    m_form.inputWorkCompany->text(), m_form.inputDepartment->text(),
                    m_form.inputVerificationCode->text(), m_form.inputPassword->text());
}

void SubRegisterWidget::showPassword(bool show)
{
    m_form.inputPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
}

void SubRegisterWidget::onVerificationCodeRet(uint32_t code)
{
    // Cleared for success too: from here on the countdown holds the button, and a later transport
    // error must not enable it early.
    m_codePending = false;
    if (code != 0) {
        // Before the box: the page may go while the box's loop runs.
        m_form.btnGetCode->setEnabled(true);
        EntranceEnvironment::instance().error(code);
        return;
    }
    // Starting a running timer would restart its current interval and stretch that second, so a
    // repeated success leaves it alone.
    if (!m_timer.isActive()) {
        m_timer.start(EntranceEnvironment::instance().countdownTickMs);
    }
}

void SubRegisterWidget::onRegistRet(uint32_t code)
{
    m_registPending = false;
    // Enabled before either outcome, so nothing touches the page after the error box or the
    // signal.
    m_form.btnRegist->setEnabled(true);
    if (code != 0) {
        EntranceEnvironment::instance().error(code);
        return;
    }
    emit sigLoginSuccess();
}

// Frees only the buttons whose request is still unanswered. During a countdown the code request is
// already answered, so that button stays disabled. The page shows no message of its own here.
void SubRegisterWidget::onNetWorkErr(uint32_t code, const QString &errors)
{
    Q_UNUSED(errors)
    if (code == 0) {
        // Zero means no error, so pending requests go on waiting.
        return;
    }
    // A request that fails in transport gets no result of its own: without
    // this its button would wait for good.
    if (m_codePending) {
        m_codePending = false;
        m_form.btnGetCode->setEnabled(true);
    }
    if (m_registPending) {
        m_registPending = false;
        m_form.btnRegist->setEnabled(true);
    }
}

// Each call takes one off the counter, whatever the tick length. With the counter at 2, the first
// tick shows "Get code(1s)"; the next reaches 0, stops the timer and gives the button back.
void SubRegisterWidget::onTimer()
{
    --m_counter;
    if (m_counter != 0) {
        m_form.btnGetCode->setText(tr("Get code(%1s)").arg(m_counter));
    } else if (m_timer.isActive()) {
        m_timer.stop();
        // Refilled here because starting the timer does not reset the counter; without it the next
        // countdown would go on from 0 into negative numbers.
        m_counter = kCountdownSeconds;
        m_form.btnGetCode->setText(tr("Get code"));
        m_form.btnGetCode->setEnabled(true);
    }
    resizeBtn(m_form.btnGetCode);
}

// Fits the button to its present caption, which gets shorter as the seconds lose a digit: a text
// 70 wide gives a button of 80. The width is fixed, so this has to run again after each caption
// change.
void SubRegisterWidget::resizeBtn(QPushButton *button)
{
    if (!button) {
        return;
    }
    const int width = button->fontMetrics().boundingRect(button->text()).width();
    button->setFixedWidth(width + kCaptionPadding);
}
