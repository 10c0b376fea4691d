/*
 * Shows the signed-in user's profile in one shared window and lets the user change the name,
 * company, department, email and password. The constructor builds the widgets, then ties the
 * buttons to slots and the request signals to the authentication service. A confirmed change of a
 * profile field is taken into m_user at once and recorded in m_pending before its request goes
 * out; changeAnswered settles the record when the answer comes. Password changes leave no record,
 * as nothing on show depends on them. Questions and results go through EntranceEnvironment, whose
 * boxes can outlast this window.
 */
#include "personsettingwidget.h"

#include "entrance/bindemailwidget.h"
#include "entrance/changepasswordwidget.h"
#include "entrance/customtabstyle.h"
#include "config/quserconfig.h"
#include "entrance/entranceenvironment.h"
#include "kernel/ikernel.h"
#include "services/iauthservice.h"
#include "widgets/appcontext.h"
#include "widgets/windowretirer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// These sizes reach the widgets as they stand; none of them is multiplied by EntranceEnvironment's
// scale.
constexpr int kLogoWidth = 125;
constexpr int kLogoHeight = 29;
constexpr int kTitleButtonSize = 20;
constexpr int kBodyMinimumHeight = 406;
constexpr int kTabsMinimumHeight = 280;
constexpr int kUserIconSize = 34;
constexpr int kNameEditWidth = 131;
constexpr int kEditWidth = 112;
constexpr int kEditHeight = 33;
constexpr int kSecurityRowHeight = 34;
constexpr int kUnboundMinimumWidth = 50;

// A QPointer, so it turns null by itself when the dialog is destroyed by its parent, and
// instance() then builds a new one instead of returning a dead pointer.
QPointer<PersonSettingWidget> s_instance;

// Takes up spare width in a row. A spacer is no QObject and has no parent; the layout it is added
// to owns and deletes it.
QSpacerItem *stretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The layout is made without a parent, so the caller must hand it to another layout with
// addLayout, which takes it over.
QHBoxLayout *row(const char *name, int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    return layout;
}

QLabel *titleLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // The fields give way in a narrow row, the titles never: as wide as
    // their text (an explicit minimum would let them be cut).
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return label;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    // The tab mirrors the rows; the text itself still reads from the left.
    line->setLayoutDirection(Qt::LeftToRight);
    return line;
}

QPushButton *button(QWidget *parent, const char *name)
{
    auto *push = new QPushButton(parent);
    push->setObjectName(QLatin1String(name));
    push->setCursor(Qt::PointingHandCursor);
    push->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return push;
}
} // namespace

// The order matters: setupForm creates every widget that the later lines and connects use, and the
// fixed size comes after adjustSize so that it has the last word. The window flags are set while
// the window is still hidden, because setWindowFlags hides a visible one.
PersonSettingWidget::PersonSettingWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setObjectName(QStringLiteral("PersonSettingWidget"));
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    m_form.PersonalSetTabWidget->setTabPosition(QTabWidget::West);
    // QWidget::setStyle does not take ownership, so the style is made a child of the tab bar and
    // goes with it.
    auto *tabStyle = new CustomTabStyle;
    tabStyle->setParent(m_form.PersonalSetTabWidget->tabBar());
    m_form.PersonalSetTabWidget->tabBar()->setStyle(tabStyle);

    // Profiles cross from the service's thread in queued signals, which can only carry types known
    // to Qt's meta-type system. Registering here, before connectService, makes TmUser known before
    // the first answer.
    qRegisterMetaType<TmUser>("TmUser");

    connect(m_form.Close_btn, &QPushButton::clicked, this, &PersonSettingWidget::DeletePersonSet);
    connect(m_form.Mini_btn, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_form.Btn_changeWorkCompany, &QPushButton::clicked, this,
            &PersonSettingWidget::ChangeWorkWidgetUI);
    connect(m_form.Btn_changeDepartment, &QPushButton::clicked, this,
            &PersonSettingWidget::ChangedepartmentUI);
    connect(m_form.Btn_changePassWord, &QPushButton::clicked, this,
            &PersonSettingWidget::slot_ChangePassWordWidget);
    connect(m_form.Btn_BoundEmai, &QPushButton::clicked, this,
            &PersonSettingWidget::Slot_BindEmailWidget);
    connect(m_form.Btn_Sure, &QPushButton::clicked, this, &PersonSettingWidget::confirmName);
    connect(m_form.Btn_cancle, &QPushButton::clicked, this, &PersonSettingWidget::cancelName);
    connectService();
}

// The parent counts only for the call that creates the dialog; while one exists, later calls
// return it with the parent it already has. The caller must still show it.
PersonSettingWidget *PersonSettingWidget::instance(QWidget *parent)
{
    if (!s_instance) {
        s_instance = new PersonSettingWidget(parent);
    }
    return s_instance;
}

// Lets go of the shared dialog and of the two dialogs opened from it. The static pointer is
// cleared before the old window is retired, so an instance() call from then on builds a fresh
// dialog rather than reviving the one on its way out.
void PersonSettingWidget::retireShared()
{
    QPointer<PersonSettingWidget> dialog = s_instance;
    s_instance = nullptr;
    WindowRetirer::retire(dialog);
    ChangePassWordWidget::retireShared();
    BindEmailWidget::retireShared();
}

// Called once, from the constructor; a second call would double each connection and send every
// request twice. Without a service the window still opens, but its requests reach nobody.
void PersonSettingWidget::connectService()
{
    IAuthService *auth = getKernel()->getInterface<IAuthService>();
    if (!auth) {
        return;
    }
    // The service lives on the kernel thread: requests go queued, answers
    // come back queued.
    connect(this, &PersonSettingWidget::sigModifyRealname, auth, &IAuthService::setRealname,
            Qt::QueuedConnection);
    // The answer carries only a code, so the lambda adds which field it belongs to. With this
    // dialog as the context object, the connection ends when the dialog is destroyed and the call
    // runs on the dialog's thread.
    connect(auth, &IAuthService::sigSetRealnameRet, this,
            [this](uint32_t code) { changeAnswered(Field::Realname, code); });
    connect(this, &PersonSettingWidget::signal_changeDepartment, auth,
            &IAuthService::setDepartment, Qt::QueuedConnection);
    connect(auth, &IAuthService::sigSetDepartmentRet, this,
            [this](uint32_t code) { changeAnswered(Field::Department, code); });
    connect(this, &PersonSettingWidget::signal_changeWorkHispitol, auth,
            &IAuthService::setWorkCompany, Qt::QueuedConnection);
    connect(auth, &IAuthService::sigSetWorkCompanyRet, this,
            [this](uint32_t code) { changeAnswered(Field::WorkCompany, code); });
    connect(this, &PersonSettingWidget::signal_BindEmail, auth, &IAuthService::setEamil,
            Qt::QueuedConnection);
    connect(auth, &IAuthService::sigSetEamilRet, this,
            [this](uint32_t code) { changeAnswered(Field::Email, code); });
    connect(this, &PersonSettingWidget::signalGetCode, auth, &IAuthService::resetPasswordCode,
            Qt::QueuedConnection);
    connect(auth, &IAuthService::sigResetPasswordCodeRet, this,
            &PersonSettingWidget::completeGetCode);
    connect(this, &PersonSettingWidget::signal_changePassWord, auth, &IAuthService::resetPassword,
            Qt::QueuedConnection);
    // Goes straight to completeModify, past changeAnswered, since a password change has no entry
    // in m_pending and no row to restore.
    connect(auth, &IAuthService::sigResetPasswordRet, this, &PersonSettingWidget::completeModify);
    connect(this, &PersonSettingWidget::sigGetUserInfo, auth, &IAuthService::user,
            Qt::QueuedConnection);
    connect(auth, &IAuthService::sigUserRet, this, &PersonSettingWidget::onUserRet);
}

// Builds the title bar, then the tab widget with its two pages, and fills in the texts at the end.
// Widgets get their parent on creation, while the row layouts get theirs when added to the page's
// column. The object names are set along the way so that style sheets and findChild can address
// the widgets.
void PersonSettingWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("PersonSettingWidgetInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.gridLayout_4 = new QGridLayout(f.inner);
    f.gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));

    f.horizontalLayout = row("horizontalLayout", 0);
    f.softIcon_label = new QLabel(f.inner);
    f.softIcon_label->setObjectName(QStringLiteral("softIcon_label"));
    f.softIcon_label->setFixedSize(kLogoWidth, kLogoHeight);
    f.softIcon_label->setAutoFillBackground(true);
    f.horizontalLayout->addWidget(f.softIcon_label);
    f.horizontalLayout->addItem(stretch());
    f.Mini_btn = button(f.inner, "Mini_btn");
    f.Mini_btn->setFixedSize(kTitleButtonSize, kTitleButtonSize);
    f.horizontalLayout->addWidget(f.Mini_btn);
    f.Close_btn = button(f.inner, "Close_btn");
    f.Close_btn->setFixedSize(kTitleButtonSize, kTitleButtonSize);
    f.horizontalLayout->addWidget(f.Close_btn);
    f.gridLayout_4->addLayout(f.horizontalLayout, 0, 0);

    f.widget = new QWidget(f.inner);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setMinimumHeight(kBodyMinimumHeight);
    f.gridLayout_2 = new QGridLayout(f.widget);
    f.gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    f.PersonalSetTabWidget = new QTabWidget(f.widget);
    f.PersonalSetTabWidget->setObjectName(QStringLiteral("PersonalSetTabWidget"));
    f.PersonalSetTabWidget->setMinimumHeight(kTabsMinimumHeight);
    f.PersonalSetTabWidget->setTabPosition(QTabWidget::West);
    // The pages inherit this direction, so a row's items run from right to left in the order they
    // are added. That is why each title is added last: it ends up at the left edge, with its field
    // and buttons to the right of it.
    f.PersonalSetTabWidget->setLayoutDirection(Qt::RightToLeft);
    f.PersonalSetTabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    f.gridLayout_2->addWidget(f.PersonalSetTabWidget, 0, 0);
    f.gridLayout_4->addWidget(f.widget, 1, 0);

    // Personal information.
    f.tab_PersonalInfo = new QWidget;
    f.tab_PersonalInfo->setObjectName(QStringLiteral("tab_PersonalInfo"));
    f.gridLayout = new QGridLayout(f.tab_PersonalInfo);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.verticalLayout_2 = new QVBoxLayout;
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(6);
    QWidget *info = f.tab_PersonalInfo;

    QHBoxLayout *portrait = row("horizontalLayout_2", 6);
    f.label_UserIcon = new QLabel(info);
    f.label_UserIcon->setObjectName(QStringLiteral("label_UserIcon"));
    f.label_UserIcon->setFixedSize(kUserIconSize, kUserIconSize);
    f.label_HeadPortrait = titleLabel(info, "label_HeadPortrait");
    portrait->addItem(stretch());
    portrait->addWidget(f.label_UserIcon);
    portrait->addItem(stretch());
    portrait->addWidget(f.label_HeadPortrait);
    f.verticalLayout_2->addLayout(portrait);

    QHBoxLayout *name = row("horizontalLayout_3", 6);
    f.Btn_cancle = button(info, "Btn_cancle");
    f.Btn_cancle->setFixedSize(kTitleButtonSize, kTitleButtonSize);
    f.Btn_Sure = button(info, "Btn_Sure");
    f.Btn_Sure->setFixedSize(kTitleButtonSize, kTitleButtonSize);
    f.lineEdit_UserName = edit(info, "lineEdit_UserName");
    f.lineEdit_UserName->setMinimumSize(kNameEditWidth, kEditHeight);
    f.label_UserName = titleLabel(info, "label_UserName");
    name->addItem(stretch());
    name->addWidget(f.Btn_cancle);
    name->addWidget(f.Btn_Sure);
    name->addWidget(f.lineEdit_UserName);
    name->addItem(stretch());
    name->addWidget(f.label_UserName);
    f.verticalLayout_2->addLayout(name);

    QHBoxLayout *company = row("horizontalLayout_4", 6);
    f.Btn_changeWorkCompany = button(info, "Btn_changeWorkCompany");
    f.lineEdit_WorkCompany = edit(info, "lineEdit_WorkCompany");
    f.lineEdit_WorkCompany->setMinimumSize(kEditWidth, kEditHeight);
    // The enabled state doubles as the row's mode: disabled means showing, enabled means being
    // edited. toggleRow, retranslate and onUserRet all read it, so the row must start disabled.
    f.lineEdit_WorkCompany->setEnabled(false);
    f.label_CompaneTitle = titleLabel(info, "label_CompaneTitle");
    company->addItem(stretch());
    company->addWidget(f.Btn_changeWorkCompany);
    company->addWidget(f.lineEdit_WorkCompany);
    company->addItem(stretch());
    company->addWidget(f.label_CompaneTitle);
    f.verticalLayout_2->addLayout(company);

    QHBoxLayout *department = row("horizontalLayout_5", 6);
    f.Btn_changeDepartment = button(info, "Btn_changeDepartment");
    f.lineEdit_department = edit(info, "lineEdit_department");
    f.lineEdit_department->setMinimumSize(kEditWidth, kEditHeight);
    f.lineEdit_department->setEnabled(false);
    f.label_departTitle = titleLabel(info, "label_departTitle");
    department->addItem(stretch());
    department->addWidget(f.Btn_changeDepartment);
    department->addWidget(f.lineEdit_department);
    department->addItem(stretch());
    department->addWidget(f.label_departTitle);
    f.verticalLayout_2->addLayout(department);

    f.gridLayout->addLayout(f.verticalLayout_2, 0, 0);
    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          1, 0);
    // Added without a text, which retranslate sets by index. This page must therefore stay the
    // first and the security page the second, or the two titles would change places.
    f.PersonalSetTabWidget->addTab(f.tab_PersonalInfo, QString());

    // Account security.
    f.tab_AccountSecurity = new QWidget;
    f.tab_AccountSecurity->setObjectName(QStringLiteral("tab_AccountSecurity"));
    f.gridLayout_3 = new QGridLayout(f.tab_AccountSecurity);
    f.gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    f.verticalLayout_3 = new QVBoxLayout;
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setSpacing(10);
    QWidget *security = f.tab_AccountSecurity;

    QHBoxLayout *phone = row("horizontalLayout_6", 6);
    f.lineEdit_cellPhone = edit(security, "lineEdit_cellPhone");
    f.lineEdit_cellPhone->setFixedHeight(kSecurityRowHeight);
    f.lineEdit_cellPhone->setEnabled(false);
    f.label_CellPhoneTitle = titleLabel(security, "label_CellPhoneTitle");
    phone->addWidget(f.lineEdit_cellPhone);
    phone->addItem(stretch());
    phone->addWidget(f.label_CellPhoneTitle);
    f.verticalLayout_3->addLayout(phone);

    QHBoxLayout *email = row("horizontalLayout_7", 6);
    f.Btn_BoundEmai = button(security, "Btn_BoundEmai");
    f.Btn_BoundEmai->setFixedHeight(kSecurityRowHeight);
    f.label_UnBounded = new QLabel(security);
    f.label_UnBounded->setObjectName(QStringLiteral("label_UnBounded"));
    f.label_UnBounded->setFixedHeight(kSecurityRowHeight);
    f.label_UnBounded->setMinimumWidth(kUnboundMinimumWidth);
    // The address is the user's own text, never markup.
    f.label_UnBounded->setTextFormat(Qt::PlainText);
    f.label_UnBounded->setLayoutDirection(Qt::LeftToRight);
    f.label_EmailTitle = titleLabel(security, "label_EmailTitle");
    email->addItem(stretch());
    email->addWidget(f.Btn_BoundEmai);
    email->addWidget(f.label_UnBounded);
    email->addItem(stretch());
    email->addWidget(f.label_EmailTitle);
    f.verticalLayout_3->addLayout(email);

    QHBoxLayout *password = row("horizontalLayout_8", 6);
    f.Btn_changePassWord = button(security, "Btn_changePassWord");
    f.Btn_changePassWord->setFixedHeight(kSecurityRowHeight);
    f.label_PassWordTitle = titleLabel(security, "label_PassWordTitle");
    password->addItem(stretch());
    password->addWidget(f.Btn_changePassWord);
    password->addItem(stretch());
    password->addWidget(f.label_PassWordTitle);
    f.verticalLayout_3->addLayout(password);

    f.gridLayout_3->addLayout(f.verticalLayout_3, 0, 0);
    f.gridLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                            1, 0);
    f.PersonalSetTabWidget->addTab(f.tab_AccountSecurity, QString());

    // Samples only as placeholders: a sample in the text of a row would be
    // sent as the account's value by "change" and "Sure" on a profile that
    // lacks it.
    f.lineEdit_UserName->setPlaceholderText(tr("Li Ming"));
    f.lineEdit_cellPhone->setPlaceholderText(QStringLiteral("13800000000"));

    // Needs every widget above to exist already, since it writes to the labels, buttons and tabs
    // of both pages. It also puts the email row into its unbound state, as no address has been
    // shown yet.
    retranslate();
    f.PersonalSetTabWidget->setCurrentWidget(f.tab_AccountSecurity);
}

// Sets every text that depends on the language, at the end of setupForm and again on each language
// change. It must not disturb what the user is doing, so it leaves the edit fields alone and picks
// button texts by the state of their rows.
void PersonSettingWidget::retranslate()
{
    Form &f = m_form;
    setWindowTitle(tr("PersonSettingWidget"));
    AppContext *app = AppContext::instance();
    // Without an application context the logo falls back to the Chinese variant.
    const int language = app ? app->userConfig().appLanguage() : QUserConfig::kLanguageChinese;
    f.softIcon_label->setProperty("mode", language != QUserConfig::kLanguageChinese
                                              ? QStringLiteral("en")
                                              : QStringLiteral("zh"));
    // A style sheet rule that selects on a property is not evaluated again when the property
    // changes; taking the style off and putting it back makes the logo follow the new mode.
    f.softIcon_label->style()->unpolish(f.softIcon_label);
    f.softIcon_label->style()->polish(f.softIcon_label);
    f.PersonalSetTabWidget->setTabText(0, tr("Personal information"));
    f.PersonalSetTabWidget->setTabText(1, tr("Account security"));
    f.label_HeadPortrait->setText(tr("Head portrait"));
    f.label_UserName->setText(tr("Name"));
    f.label_CompaneTitle->setText(tr("WorkCompany"));
    f.label_departTitle->setText(tr("department"));
    // A row in the middle of an edit keeps its confirm text when the language changes; otherwise
    // the button would say "change" while a click on it confirms.
    f.Btn_changeWorkCompany->setText(f.lineEdit_WorkCompany->isEnabled() ? tr("Sure")
                                                                         : tr("change"));
    f.Btn_changeDepartment->setText(f.lineEdit_department->isEnabled() ? tr("Sure")
                                                                       : tr("change"));
    f.label_CellPhoneTitle->setText(tr("cellPhone"));
    f.label_EmailTitle->setText(tr("Email"));
    f.label_PassWordTitle->setText(tr("PassWord"));
    f.Btn_changePassWord->setText(tr("change PassWord"));
    // Shows the same address again, because the placeholder text for "none" and the button beside
    // it are translated too.
    showEmail(m_shownEmail);
}

void PersonSettingWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    BaseShadowWidget::changeEvent(event);
}

// m_user takes the whole profile, but a row is written only for a field that has a value; an empty
// one leaves its row, and any placeholder in it, as it was.
void PersonSettingWidget::setUserInfo(TmUser user)
{
    m_user = user;
    if (!user.realname.isEmpty()) {
        m_form.lineEdit_UserName->setText(user.realname);
    }
    if (!user.hospitalname.isEmpty()) {
        m_form.lineEdit_WorkCompany->setText(user.hospitalname);
    }
    if (!user.officename.isEmpty()) {
        m_form.lineEdit_department->setText(user.officename);
    }
    if (!user.mobile.isEmpty()) {
        m_form.lineEdit_cellPhone->setText(user.mobile);
    }
    if (!user.email.isEmpty()) {
        showEmail(user.email);
    }
}

void PersonSettingWidget::requestUserInfo()
{
    emit sigGetUserInfo();
}

// Saves the texts of the rows being edited, lets setUserInfo write the new profile over
// everything, then puts the saved texts back. A later confirm thus compares the typed text with
// the newest profile. A failed fetch is ignored without a message, and the old values stay.
void PersonSettingWidget::onUserRet(uint32_t code, TmUser user)
{
    if (code != 0) {
        return;
    }
    // The profile may arrive while the user is typing into a row: what they
    // typed stays until they confirm or cancel it.
    QList<QPair<QLineEdit *, QString>> typing;
    // The name row has no edit mode to ask, as it can be typed in at any time; a text that differs
    // from the kept name is what marks it as being edited. This must be read before setUserInfo
    // replaces m_user.
    if (m_form.lineEdit_UserName->text() != m_user.realname) {
        typing.append({m_form.lineEdit_UserName, m_form.lineEdit_UserName->text()});
    }
    for (QLineEdit *edit : {m_form.lineEdit_WorkCompany, m_form.lineEdit_department}) {
        if (edit->isEnabled()) {
            typing.append({edit, edit->text()});
        }
    }
    setUserInfo(user);
    for (const auto &typed : typing) {
        typed.first->setText(typed.second);
    }
}

// Returns a reference into m_user, so callers both read and replace the kept value through it.
// Email leaves the switch and is served by the last line, which also gives the function a return
// on every path.
QString &PersonSettingWidget::kept(Field field)
{
    switch (field) {
    case Field::Realname:
        return m_user.realname;
    case Field::WorkCompany:
        return m_user.hospitalname;
    case Field::Department:
        return m_user.officename;
    case Field::Email:
        break;
    }
    return m_user.email;
}

void PersonSettingWidget::showField(Field field, const QString &value)
{
    switch (field) {
    case Field::Realname:
        m_form.lineEdit_UserName->setText(value);
        break;
    case Field::WorkCompany:
        m_form.lineEdit_WorkCompany->setText(value);
        break;
    case Field::Department:
        m_form.lineEdit_department->setText(value);
        break;
    case Field::Email:
        showEmail(value);
        break;
    }
}

// Remembers the address as well as showing it: the label may hold the translated "UnBounded" text,
// so it cannot be read back as an address. retranslate and Slot_BindEmail use the remembered one.
void PersonSettingWidget::showEmail(const QString &email)
{
    m_shownEmail = email;
    m_form.label_UnBounded->setText(email.isEmpty() ? tr("UnBounded") : email);
    m_form.Btn_BoundEmai->setText(email.isEmpty() ? tr("bound Emai") : tr("reBind"));
}

// One button serves both steps. The first click opens the row for typing and returns; the second
// closes it, asks the question if the text has changed, and then either sends the new value or
// puts the old one back. Made for the company and department rows only, as the final branch sends
// anything that is not the company as a department.
void PersonSettingWidget::toggleRow(QLineEdit *edit, QPushButton *button, Field field,
                                    const QString &question)
{
    if (!edit->isEnabled()) {
        edit->setEnabled(true);
        button->setText(tr("Sure"));
        edit->setFocus();
        return;
    }
    edit->setEnabled(false);
    button->setText(tr("change"));
    // Copied before the question opens, so the text that is recorded and sent is the one the user
    // had entered when they clicked.
    const QString text = edit->text();
    QString &value = kept(field);
    // Nothing has changed, so the row just closes without a question or a request.
    if (text == value) {
        return;
    }
    // The question runs a loop of its own, in which this dialog may go (a log-out).
    QPointer<PersonSettingWidget> self(this);
    const bool yes = EntranceEnvironment::instance().ask(this, tr("warn"), question);
    if (!self) {
        return;
    }
    if (!yes) {
        edit->setText(value);
        return;
    }
    // Recorded before the value is overwritten, as the old value is what a refusal brings back.
    // Changing "A" to "B" stores the pair A and B and leaves "B" as the kept value. Each request
    // needs exactly one record, because answers are matched to records by order alone.
    m_pending[int(field)].append({value, text});
    value = text;
    if (field == Field::WorkCompany) {
        emit signal_changeWorkHispitol(text);
    } else {
        emit signal_changeDepartment(text);
    }
}

void PersonSettingWidget::ChangeWorkWidgetUI()
{
    toggleRow(m_form.lineEdit_WorkCompany, m_form.Btn_changeWorkCompany, Field::WorkCompany,
              tr("are you sure to change your Company ?"));
}

void PersonSettingWidget::ChangedepartmentUI()
{
    toggleRow(m_form.lineEdit_department, m_form.Btn_changeDepartment, Field::Department,
              tr("are you sure to change your department ?"));
}

// The name row has no edit mode; its two buttons confirm or take back whatever stands in the
// field. Trimming serves only the test for an empty name, so a name of three spaces is taken back,
// while any other text is sent as typed.
void PersonSettingWidget::confirmName()
{
    const QString text = m_form.lineEdit_UserName->text();
    if (text == m_user.realname) {
        return;
    }
    // An account always has a name: an emptied field is taken back.
    if (text.trimmed().isEmpty()) {
        cancelName();
        return;
    }
    // The question runs a loop of its own, in which this dialog may go (a log-out).
    QPointer<PersonSettingWidget> self(this);
    const bool yes = EntranceEnvironment::instance().ask(this, tr("warn"),
                                                         tr("are you sure to change your name ?"));
    if (!self) {
        return;
    }
    if (!yes) {
        cancelName();
        return;
    }
    // Same bookkeeping as in toggleRow: the old and new name are stored first, then the new one
    // becomes the kept name, and only then does the request go out.
    m_pending[int(Field::Realname)].append({m_user.realname, text});
    m_user.realname = text;
    emit sigModifyRealname(text);
}

void PersonSettingWidget::cancelName()
{
    m_form.lineEdit_UserName->setText(m_user.realname);
}

// Shown before it is moved, because a widget that has never been shown may not have its final
// size, and the centring needs it. With this window at x 100 and 600 wide, a dialog 400 wide lands
// at 100 + 300 - 200 = 200.
void PersonSettingWidget::presentCentred(QWidget *dialog)
{
    dialog->show();
    dialog->move(x() + width() / 2 - dialog->width() / 2, y() + height() / 2 - dialog->height() / 2);
    dialog->activateWindow();
}

void PersonSettingWidget::Slot_BindEmailWidget()
{
    // The dialog gets this window's parent, not this window, so it is not destroyed along with it.
    m_bindEmailWidget = BindEmailWidget::instance(parentWidget());
    // The dialog is shared and may be the same one on each click. Without UniqueConnection every
    // click would add a connection, and one confirmed address would be sent several times. Qt can
    // detect such duplicates for member functions but not for lambdas, so the target must stay a
    // method.
    connect(m_bindEmailWidget.data(), &BindEmailWidget::signal_BindEmail, this,
            &PersonSettingWidget::Slot_BindEmail, Qt::UniqueConnection);
    presentCentred(m_bindEmailWidget);
}

void PersonSettingWidget::slot_ChangePassWordWidget()
{
    m_changePassWordWidget = ChangePassWordWidget::instance(parentWidget());
    connect(m_changePassWordWidget.data(), &ChangePassWordWidget::signal_channgePassWord, this,
            &PersonSettingWidget::Slot_changePassWord, Qt::UniqueConnection);
    // Signal joined to signal: the request for a code passes through this window unchanged to the
    // service, and its answer returns to completeGetCode.
    connect(m_changePassWordWidget.data(), &ChangePassWordWidget::sigGetCode, this,
            &PersonSettingWidget::signalGetCode, Qt::UniqueConnection);
    presentCentred(m_changePassWordWidget);
}

// Only passes the values on. Nothing is kept in this window, so a refusal needs no more than the
// error box in completeModify.
void PersonSettingWidget::Slot_changePassWord(QString mobile, QString code, QString password,
                                              QString password_confirmation)
{
    emit signal_changePassWord(mobile, code, password, password_confirmation);
}

// Shows the new address before the service has accepted it. The address on show until now is
// stored first, so that changeAnswered can bring it back if the binding is refused.
void PersonSettingWidget::Slot_BindEmail(QString myEmailaddress)
{
    m_pending[int(Field::Email)].append({m_shownEmail, myEmailaddress});
    m_user.email = myEmailaddress;
    showEmail(myEmailaddress);
    emit signal_BindEmail(myEmailaddress);
}

// Settles the oldest open change of the field, as the requests of one field are answered in the
// order they were sent. If "A" was changed to "B" and the code is not 0, the kept value is still
// "B", so both it and the row go back to "A". If the user has since changed it to "C", the refusal
// of "B" leaves "C" alone.
void PersonSettingWidget::changeAnswered(Field field, uint32_t code)
{
    QList<Pending> &pending = m_pending[int(field)];
    if (!pending.isEmpty()) {
        const Pending change = pending.takeFirst();
        QString &value = kept(field);
        // Only when no later change of the same field has replaced it.
        if (code != 0 && value == change.after) {
            value = change.before;
            showField(field, change.before);
        }
    }
    // After a success the profile is fetched again, so that the rows follow what the service now
    // holds.
    if (code == 0) {
        emit sigGetUserInfo();
    }
    // Comes last because an error box runs its own loop, in which this dialog may be destroyed; no
    // member may be touched after it.
    completeModify(code);
}

// Reports the outcome of a profile or password change. Nothing follows either call, since this
// window may be gone when the error box returns.
void PersonSettingWidget::completeModify(uint32_t code)
{
    if (code != 0) {
        EntranceEnvironment::instance().error(code);
        return;
    }
    EntranceEnvironment::instance().notice(this, tr("prompt"), tr("updated successfully"));
}

// Success stays silent here, unlike in completeModify, because a sent code does not yet change
// anything.
void PersonSettingWidget::completeGetCode(uint32_t code)
{
    // A refused code request would otherwise leave the user waiting for an
    // SMS that never comes.
    if (code != 0) {
        EntranceEnvironment::instance().error(code);
    }
}

// Closing discards the dialog rather than hiding it for later, so the next instance() call starts
// with a new one and unconfirmed input is lost.
void PersonSettingWidget::DeletePersonSet()
{
    // After retireShared the pointer may already belong to a newer dialog, which must not be
    // forgotten when this older one closes.
    if (s_instance == this) {
        s_instance = nullptr;
    }
    hide();
    // Runs inside the close button's clicked signal, and the button is a child of this window;
    // deleting at once would destroy it while it is still emitting. The deletion waits for the
    // event loop, and hide() makes the window vanish meanwhile.
    deleteLater();
}
