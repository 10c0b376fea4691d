/*
 * Shows the entrance page with two tabs, joining a room by number and signing in to an account,
 * and turns their input into queued requests to the room and account services. The constructor
 * builds the form, applies the stored settings, connects everything and only then looks for a
 * start link, which may join at once. A join gets a ticket from m_joins, and onJoinRet uses it to
 * tell its own current join from replaced ones and those of other windows; a wrong room password
 * leads on to the prompt, whose joins are counted here too. Login and code requests have no
 * ticket, so pending flags record which button waits for an answer.
 */
#include "subloginwidget.h"

#include "config/quserconfig.h"
#include "entrance/customcombobox.h"
#include "entrance/entranceenvironment.h"
#include "entrance/entrancerules.h"
#include "entrance/placeholdertint.h"
#include "entrance/roompasswordprop.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iauthservice.h"
#include "services/iroomservice.h"
#include "services/records.h"
#include "widgets/appcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// These go through EntranceEnvironment::scaled in doDpiSize, except where the account page uses
// one directly.
constexpr int kMainWidth = 323;
constexpr int kTitleHeight = 50;
constexpr int kJoinWidth = 285;
constexpr int kJoinHeight = 38;
constexpr int kLanguageWidth = 125;
constexpr int kLanguageHeight = 30;
// Holds a label and a field without a gap: 35 + 50 = 85 on the quick-join tab and 45 + 40 = 85 on
// the account tab. Change one of them and the row has to follow.
constexpr int kRowHeight = 85;
constexpr int kLabelHeight = 35;
constexpr int kFieldHeight = 50;
// Has to hold the two check boxes with their gap and the margins of verticalLayout_3: 27 + 20 + 15
// + 20 + 27 = 109.
constexpr int kCheckRowHeight = 110;
constexpr int kCheckBoxHeight = 20;
// The account tab's sizes are those of the form and are not scaled.
constexpr int kAccountLabelHeight = 45;
constexpr int kAccountFieldHeight = 40;
constexpr int kBarHeight = 24;
constexpr int kLoginHeight = 38;
// Room around the caption of the code button.
constexpr int kCaptionPadding = 10;

// Creates the layout directly on owner, which must not have one yet. Passing QMargins() sets all
// four margins to 0 instead of leaving the style's defaults.
QVBoxLayout *column(QWidget *owner, const char *name, int spacing, const QMargins &margins)
{
    auto *box = new QVBoxLayout(owner);
    box->setObjectName(QLatin1String(name));
    box->setSpacing(spacing);
    box->setContentsMargins(margins);
    return box;
}

QHBoxLayout *row(QWidget *owner, const char *name, int spacing, const QMargins &margins)
{
    auto *box = new QHBoxLayout(owner);
    box->setObjectName(QLatin1String(name));
    box->setSpacing(spacing);
    box->setContentsMargins(margins);
    return box;
}

// The parent owns the widget. The object name is what style sheets select by, so renaming one can
// silently lose its styling.
template<typename W>
W *make(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Null while there is no application context; callers check it and go on with defaults.
QUserConfig *userConfig()
{
    AppContext *app = AppContext::instance();
    return app ? &app->userConfig() : nullptr;
}
} // namespace

SubLoginWidget::SubLoginWidget(QWidget *parent)
    : QWidget(parent)
{
    // Comes before the connections: sigJoin carries a TmRunTimeEnv through a queued one, and Qt
    // stores such an argument by its metatype.
    registerRecordMetaTypes();
    setObjectName(QStringLiteral("SubLoginWidget"));
    setupForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    QUserConfig *config = userConfig();

    // A stored English switches at once, before anyone listens to the page.
    m_form.selectlanguageComboBox->setView(new QListView(m_form.selectlanguageComboBox));
    // Connected after setupForm has added the languages, so filling the list does not count as the
    // user choosing one.
    connect(m_form.selectlanguageComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SubLoginWidget::SwitchLanguage);
    if (config) {
        // Entry 0 is current since the list was filled, so a stored 0 emits nothing, while a
        // stored 1 runs SwitchLanguage right here.
        m_form.selectlanguageComboBox->setCurrentIndex(config->appLanguage());

        const QStringList ids = config->historyRoomIds();
        m_form.ComboBox_LoginList->setHistory(config->historyRoomNames(), ids);
        const QString lastRoom = config->lastRoomId();
        // The last room wins, then the first of the history; value(0) gives an empty string when
        // the history is empty. textChanged is not connected yet, so the Join button is brought up
        // to date later, by autoJoinFromArguments.
        m_form.ComboBox_LoginList->setText(!lastRoom.isEmpty() ? lastRoom : ids.value(0));
    }
    m_form.inputPassword->setEchoMode(QLineEdit::Password);

    // The tab constants serve as button ids, and idClicked hands them to btnLoginTypeClicked. It
    // reacts to clicks, including click() from code, but not to setChecked.
    m_tabGroup.setExclusive(true);
    m_tabGroup.addButton(m_form.btn_qucik_login, kQuickJoinTab);
    m_tabGroup.addButton(m_form.btn_normal_login, kAccountLoginTab);

    connect(&m_tabGroup, &QButtonGroup::idClicked, this, &SubLoginWidget::btnLoginTypeClicked);
    connect(m_form.btnJoin, &QPushButton::clicked, this, &SubLoginWidget::join);
    connect(m_form.ComboBox_LoginList, &CustomComboBox::textChanged, this,
            &SubLoginWidget::joinInputChange);
    connect(m_form.inputDisplayName, &QLineEdit::textChanged, this,
            &SubLoginWidget::joinInputChange);

    connect(m_form.btnLogin, &QPushButton::clicked, this, &SubLoginWidget::onLogin);
    connect(m_form.checkBoxShowPassword, &QCheckBox::toggled, this, &SubLoginWidget::showPassword);
    connect(m_form.btnShowRegister, &QPushButton::clicked, this, &SubLoginWidget::sigShowRegist);
    connect(m_form.btnGetCode, &QPushButton::clicked, this, &SubLoginWidget::getCode);
    // Switching the way changes which secret field counts, so the state of the Login button has to
    // be worked out again after it.
    connect(m_form.btnLoginViaPhoneCode, &QPushButton::clicked, this, [this] {
        switchLoginWay(LOGINWAY::PhoneCode);
        joinInputChange();
        loginInputChange();
    });
    connect(m_form.btnLoginViaPassword, &QPushButton::clicked, this, [this] {
        switchLoginWay(LOGINWAY::Password);
        joinInputChange();
        loginInputChange();
    });
    // Any edit of these three can complete or break the input for a login, so they share one slot.
    for (QLineEdit *line :
         {m_form.inputPhoneNumber, m_form.inputPassword, m_form.inputVerificationCode}) {
        connect(line, &QLineEdit::textChanged, this, &SubLoginWidget::loginInputChange);
    }
    connect(&m_timer, &QTimer::timeout, this, &SubLoginWidget::onTimer);
    connectServices();

    // Set before the start link is handled, since onJoinSucceeded reads these boxes when a join
    // comes through.
    if (config) {
        m_form.checkBoxMuteCamera->setChecked(config->closeCameraDefault());
        m_form.checkBoxMuteMic->setChecked(config->closeMicrophoneDefault());
    }
    // Needs the connections made above: it clicks a tab button and may send a join. The request is
    // queued and its answer is handled from the event loop, so the creator still gets to connect
    // to this page first.
    autoJoinFromArguments();
    doDpiSize();
    // Runs last, when the line edits of both pages exist for it to find.
    PlaceholderTint::apply(this);
}

SubLoginWidget::~SubLoginWidget()
{
    // Nobody would open the meeting its password joins.
    if (m_prompt) {
        m_prompt->close();
    }
    // Nor the meeting of any join still unanswered.
    m_joins.giveUpAll();
}

// Each service is optional: without it its part of the page simply stays unconnected. Requests are
// queued so that a slow service call does not run inside a click handler's emit.
void SubLoginWidget::connectServices()
{
    IKernel *kernel = getKernel();
    if (IClient *client = kernel->getInterface<IClient>()) {
        connect(client, &IClient::sigSocketConnect, this, &SubLoginWidget::onNetConnected);
        connect(client, &IClient::sigSocketDisconnect, this, &SubLoginWidget::onNetDisconnected);
        connect(client, &IClient::sigNetWorkErr, this, &SubLoginWidget::onNetWorkErr);
    }
    if (IRoomService *room = kernel->getInterface<IRoomService>()) {
        // The room service reports joins of other windows through the same signal; onJoinRet sorts
        // them out by ticket.
        connect(room, &IRoomService::sigJoinRet, this, &SubLoginWidget::onJoinRet);
        connect(this, &SubLoginWidget::sigJoin, room, &IRoomService::join, Qt::QueuedConnection);
    }
    if (IAuthService *auth = kernel->getInterface<IAuthService>()) {
        connect(this, &SubLoginWidget::sigGetLoginCode, auth, &IAuthService::loginCode,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigLoginCodeRet, this, &SubLoginWidget::onGetCodeRet);
        connect(this, &SubLoginWidget::sigLoginViaPassword, auth, &IAuthService::loginViaPassword,
                Qt::QueuedConnection);
        connect(this, &SubLoginWidget::sigLoginViaCode, auth, &IAuthService::loginViaCode,
                Qt::QueuedConnection);
        // Queued as well, so that an error box opened by onLoginRet does not run its loop inside
        // the service's own emit.
        connect(auth, &IAuthService::sigLoginRet, this, &SubLoginWidget::onLoginRet,
                Qt::QueuedConnection);
    }
}

// --- form ---------------------------------------------------------------------

void SubLoginWidget::setupForm()
{
    Form &f = m_form;
    f.verticalLayout_2 = column(this, "verticalLayout_2", 20, QMargins(0, 15, 0, 0));
    f.widget_main = make<QWidget>(this, "widget_main");
    f.verticalLayout_4 = column(f.widget_main, "verticalLayout_4", 0, QMargins());

    f.widget_title = make<QWidget>(f.widget_main, "widget_title");
    f.horizontalLayout_title = row(f.widget_title, "horizontalLayout_title", 50, QMargins());
    f.btn_qucik_login = make<QPushButton>(f.widget_title, "btn_qucik_login");
    f.btn_qucik_login->setCheckable(true);
    f.btn_qucik_login->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_title->addWidget(f.btn_qucik_login);
    f.btn_normal_login = make<QPushButton>(f.widget_title, "btn_normal_login");
    f.btn_normal_login->setCheckable(true);
    f.btn_normal_login->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_title->addWidget(f.btn_normal_login);
    f.horizontalLayout_title->addStretch();
    f.verticalLayout_4->addWidget(f.widget_title);

    f.widget_body = make<QWidget>(f.widget_main, "widget_body");
    f.verticalLayout_body = column(f.widget_body, "verticalLayout_body", 0, QMargins());
    f.stackedWidget = make<QStackedWidget>(f.widget_body, "stackedWidget");
    f.verticalLayout_body->addWidget(f.stackedWidget);
    f.verticalLayout_4->addWidget(f.widget_body);
    // The column has a fixed width from doDpiSize and is centred when the page is wider.
    f.verticalLayout_2->addWidget(f.widget_main, 0, Qt::AlignHCenter);

    // The order fixes the stack's indexes, 0 for quick join and 1 for the account, and
    // setCurrentIndex below relies on it.
    setupQuickJoinPage();
    setupAccountLoginPage();
    f.stackedWidget->setCurrentIndex(0);
    // Sets texts on widgets of both pages, so it cannot run before both are built.
    retranslateForm();
}

// Builds the quick-join tab from top to bottom: room, name, the two mute boxes and the Join
// button, then a stretch that takes the spare height and keeps the language choice at the bottom
// edge. Its heights are set later by doDpiSize.
void SubLoginWidget::setupQuickJoinPage()
{
    Form &f = m_form;
    f.page_quick_login = make<QWidget>(f.stackedWidget, "page_quick_login");
    f.verticalLayout_quick_login
        = column(f.page_quick_login, "verticalLayout_quick_login", 0, QMargins());

    f.widget_room_id = make<QWidget>(f.page_quick_login, "widget_room_id");
    f.verticalLayout = column(f.widget_room_id, "verticalLayout", 0, QMargins(8, 0, 8, 0));
    f.labelRoomNum = make<QLabel>(f.widget_room_id, "labelRoomNum");
    f.verticalLayout->addWidget(f.labelRoomNum);
    f.ComboBox_LoginList = make<CustomComboBox>(f.widget_room_id, "ComboBox_LoginList");
    f.verticalLayout->addWidget(f.ComboBox_LoginList);
    f.verticalLayout_quick_login->addWidget(f.widget_room_id);

    f.widget_user_name = make<QWidget>(f.page_quick_login, "widget_user_name");
    f.verticalLayout_9 = column(f.widget_user_name, "verticalLayout_9", 0, QMargins(8, 0, 8, 0));
    f.labelDisplayName = make<QLabel>(f.widget_user_name, "labelDisplayName");
    f.verticalLayout_9->addWidget(f.labelDisplayName);
    f.inputDisplayName = make<QLineEdit>(f.widget_user_name, "inputDisplayName");
    f.verticalLayout_9->addWidget(f.inputDisplayName);
    f.verticalLayout_quick_login->addWidget(f.widget_user_name);

    f.verticalWidget = make<QWidget>(f.page_quick_login, "verticalWidget");
    f.verticalLayout_3 = column(f.verticalWidget, "verticalLayout_3", 15, QMargins(0, 27, 0, 27));
    f.checkBoxMuteMic = make<QCheckBox>(f.verticalWidget, "checkBoxMuteMic");
    f.verticalLayout_3->addWidget(f.checkBoxMuteMic);
    f.checkBoxMuteCamera = make<QCheckBox>(f.verticalWidget, "checkBoxMuteCamera");
    f.verticalLayout_3->addWidget(f.checkBoxMuteCamera);
    f.verticalLayout_quick_login->addWidget(f.verticalWidget);

    f.widget_2 = make<QWidget>(f.page_quick_login, "widget_2");
    f.horizontalLayout = row(f.widget_2, "horizontalLayout", 6, QMargins(10, 0, 10, 0));
    f.btnJoin = make<QPushButton>(f.widget_2, "btnJoin");
    f.btnJoin->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout->addWidget(f.btnJoin);
    f.verticalLayout_quick_login->addWidget(f.widget_2);
    f.verticalLayout_quick_login->addStretch();

    f.widget_bottom = make<QWidget>(f.page_quick_login, "widget_bottom");
    f.gridLayout = new QGridLayout(f.widget_bottom);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    // Column 0 stays empty and takes the spare width, which pushes the language box in column 1 to
    // the right.
    f.gridLayout->setColumnStretch(0, 1);
    f.selectlanguageComboBox = make<QComboBox>(f.widget_bottom, "selectlanguageComboBox");
    // The names of the languages are written in their own language.
    f.selectlanguageComboBox->addItem(QString::fromUtf8("简体中文"));
    // The position in this list is the language number that is stored in the settings and compared
    // in SwitchLanguage, so entries must keep their order.
    f.selectlanguageComboBox->addItem(QStringLiteral("English"));
    f.gridLayout->addWidget(f.selectlanguageComboBox, 0, 1);
    f.verticalLayout_quick_login->addWidget(f.widget_bottom);

    f.stackedWidget->addWidget(f.page_quick_login);
}

// Puts the code row and the password row into the same column, and both switch buttons side by
// side. Nothing is hidden here; switchLoginWay later leaves one row visible together with the
// button that leads to the other.
void SubLoginWidget::setupAccountLoginPage()
{
    Form &f = m_form;
    f.page_normal_login = make<QWidget>(f.stackedWidget, "page_normal_login");
    f.verticalLayout_10 = column(f.page_normal_login, "verticalLayout_10", 0, QMargins());

    f.widget_user_mobile = make<QWidget>(f.page_normal_login, "widget_user_mobile");
    f.widget_user_mobile->setFixedHeight(kRowHeight);
    f.verticalLayout_6 = column(f.widget_user_mobile, "verticalLayout_6", 0, QMargins(8, 0, 8, 0));
    f.labelPhoneNumber = make<QLabel>(f.widget_user_mobile, "labelPhoneNumber");
    f.labelPhoneNumber->setFixedHeight(kAccountLabelHeight);
    f.verticalLayout_6->addWidget(f.labelPhoneNumber);
    f.inputPhoneNumber = make<QLineEdit>(f.widget_user_mobile, "inputPhoneNumber");
    f.inputPhoneNumber->setFixedHeight(kAccountFieldHeight);
    f.verticalLayout_6->addWidget(f.inputPhoneNumber);
    f.verticalLayout_10->addWidget(f.widget_user_mobile);

    f.widget_through_code = make<QWidget>(f.page_normal_login, "widget_through_code");
    f.widget_through_code->setFixedHeight(kRowHeight);
    f.verticalLayout_7 = column(f.widget_through_code, "verticalLayout_7", 0, QMargins(8, 0, 0, 0));
    f.label = make<QLabel>(f.widget_through_code, "label");
    f.label->setFixedHeight(kAccountLabelHeight);
    f.verticalLayout_7->addWidget(f.label);
    f.horizontalWidget_3 = make<QWidget>(f.widget_through_code, "horizontalWidget_3");
    f.horizontalWidget_3->setFixedHeight(kAccountFieldHeight);
    f.horizontalLayout_6 = row(f.horizontalWidget_3, "horizontalLayout_6", 5, QMargins());
    f.inputVerificationCode = make<QLineEdit>(f.horizontalWidget_3, "inputVerificationCode");
    f.horizontalLayout_6->addWidget(f.inputVerificationCode);
    f.labelVerticalBars = make<QLabel>(f.horizontalWidget_3, "labelVerticalBars");
    f.labelVerticalBars->setFixedHeight(kBarHeight);
    f.horizontalLayout_6->addWidget(f.labelVerticalBars);
    f.btnGetCode = make<QPushButton>(f.horizontalWidget_3, "btnGetCode");
    f.btnGetCode->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_6->addWidget(f.btnGetCode);
    f.verticalLayout_7->addWidget(f.horizontalWidget_3);
    f.verticalLayout_10->addWidget(f.widget_through_code);

    f.widget_through_pwd = make<QWidget>(f.page_normal_login, "widget_through_pwd");
    f.widget_through_pwd->setFixedHeight(kRowHeight);
    f.verticalLayout_8 = column(f.widget_through_pwd, "verticalLayout_8", 0, QMargins(8, 0, 0, 0));
    f.labelPassword = make<QLabel>(f.widget_through_pwd, "labelPassword");
    f.labelPassword->setFixedHeight(kAccountLabelHeight);
    f.verticalLayout_8->addWidget(f.labelPassword);
    f.widget_pwd_func = make<QWidget>(f.widget_through_pwd, "widget_pwd_func");
    f.widget_pwd_func->setFixedHeight(kAccountFieldHeight);
    f.horizontalLayout_5 = row(f.widget_pwd_func, "horizontalLayout_5", 0, QMargins());
    f.inputPassword = make<QLineEdit>(f.widget_pwd_func, "inputPassword");
    f.horizontalLayout_5->addWidget(f.inputPassword);
    f.checkBoxShowPassword = make<QCheckBox>(f.widget_pwd_func, "checkBoxShowPassword");
    f.horizontalLayout_5->addWidget(f.checkBoxShowPassword);
    f.btnForgetPassword = make<QPushButton>(f.widget_pwd_func, "btnForgetPassword");
    f.horizontalLayout_5->addWidget(f.btnForgetPassword);
    f.verticalLayout_8->addWidget(f.widget_pwd_func);
    f.verticalLayout_10->addWidget(f.widget_through_pwd);

    f.widget_method = make<QWidget>(f.page_normal_login, "widget_method");
    f.horizontalLayout_2 = row(f.widget_method, "horizontalLayout_2", 0, QMargins(0, 20, 0, 45));
    // With a single switch button visible, this stretch keeps it at the right edge whichever one
    // it is.
    f.horizontalLayout_2->addStretch();
    f.btnLoginViaPassword = make<QPushButton>(f.widget_method, "btnLoginViaPassword");
    f.btnLoginViaPassword->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_2->addWidget(f.btnLoginViaPassword);
    f.btnLoginViaPhoneCode = make<QPushButton>(f.widget_method, "btnLoginViaPhoneCode");
    f.btnLoginViaPhoneCode->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_2->addWidget(f.btnLoginViaPhoneCode);
    f.verticalLayout_10->addWidget(f.widget_method);

    f.btnLogin = make<QPushButton>(f.page_normal_login, "btnLogin");
    f.btnLogin->setFixedHeight(kLoginHeight);
    f.btnLogin->setCursor(Qt::PointingHandCursor);
    f.verticalLayout_10->addWidget(f.btnLogin);

    f.widget_register_tip = make<QWidget>(f.page_normal_login, "widget_register_tip");
    f.horizontalLayout_4
        = row(f.widget_register_tip, "horizontalLayout_4", 6, QMargins(0, 90, 0, 0));
    f.horizontalLayout_4->addStretch();
    f.labelRegister = make<QLabel>(f.widget_register_tip, "labelRegister");
    f.horizontalLayout_4->addWidget(f.labelRegister);
    f.btnShowRegister = make<QPushButton>(f.widget_register_tip, "btnShowRegister");
    f.btnShowRegister->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_4->addWidget(f.btnShowRegister);
    f.horizontalLayout_4->addStretch();
    f.verticalLayout_10->addWidget(f.widget_register_tip);
    f.verticalLayout_10->addStretch();

    f.stackedWidget->addWidget(f.page_normal_login);
}

// Runs once while the form is built and again on a language switch, after the translator has
// changed. In the second case the connections exist, so clearing a filled account field also fires
// loginInputChange and disables Login.
void SubLoginWidget::retranslateForm()
{
    Form &f = m_form;
    setWindowTitle(tr("SubLoginWidget"));
    f.btn_qucik_login->setText(tr("QuickLogin"));
    f.btn_normal_login->setText(tr("NormalLogin"));
    f.labelRoomNum->setText(tr("Room Num"));
    f.labelDisplayName->setText(tr("User Name"));
    f.inputDisplayName->setPlaceholderText(tr("please input user name"));
    f.checkBoxMuteMic->setText(tr("turn off the MIC when joining meeting"));
    f.checkBoxMuteCamera->setText(tr("turn off the camera when joining meeting"));
    f.btnJoin->setText(tr("QuickJoin"));
    // Has to follow setText, which replaces a button's shortcut by the mnemonic in its text, or by
    // none. The word is translated, so a translation must still be a key name that QKeySequence
    // understands.
    f.btnJoin->setShortcut(QKeySequence(tr("Return")));

    f.labelPhoneNumber->setText(tr("mobile"));
    // As the form's own texts did: the account fields start over.
    f.inputPhoneNumber->setText(QString());
    f.inputPhoneNumber->setPlaceholderText(tr("input mobile"));
    f.label->setText(tr("code"));
    f.inputVerificationCode->setPlaceholderText(tr("verification code"));
    f.labelVerticalBars->setText(tr(" |"));
    f.btnGetCode->setText(tr("get code"));
    f.labelPassword->setText(tr("password"));
    f.inputPassword->setText(QString());
    f.inputPassword->setPlaceholderText(tr("input password"));
    f.checkBoxShowPassword->setText(QString());
    f.btnForgetPassword->setText(tr("forget"));
    f.btnLoginViaPassword->setText(tr("login via password"));
    f.btnLoginViaPhoneCode->setText(tr("login via phone code"));
    f.btnLogin->setText(tr("Login"));
    f.labelRegister->setText(tr("have no account,please"));
    f.btnShowRegister->setText(tr("register"));
}

// Fixes the sizes of the quick-join tab and the common frame for the screen's scale. Label, field
// and row are scaled one by one from 35, 50 and 85, so they keep fitting together.
void SubLoginWidget::doDpiSize()
{
    const EntranceEnvironment &env = EntranceEnvironment::instance();
    Form &f = m_form;
    f.widget_main->setFixedWidth(env.scaled(kMainWidth));
    f.widget_title->setFixedHeight(env.scaled(kTitleHeight));
    f.btnJoin->setFixedSize(env.scaled(kJoinWidth), env.scaled(kJoinHeight));
    f.selectlanguageComboBox->setFixedSize(env.scaled(kLanguageWidth), env.scaled(kLanguageHeight));
    f.widget_room_id->setFixedHeight(env.scaled(kRowHeight));
    f.widget_user_name->setFixedHeight(env.scaled(kRowHeight));
    f.labelRoomNum->setFixedHeight(env.scaled(kLabelHeight));
    f.labelDisplayName->setFixedHeight(env.scaled(kLabelHeight));
    f.ComboBox_LoginList->setFixedHeight(env.scaled(kFieldHeight));
    f.inputDisplayName->setFixedHeight(env.scaled(kFieldHeight));
    f.widget_bottom->setFixedHeight(env.scaled(kFieldHeight));
    f.verticalWidget->setFixedHeight(env.scaled(kCheckRowHeight));
    f.checkBoxMuteMic->setFixedHeight(env.scaled(kCheckBoxHeight));
    f.checkBoxMuteCamera->setFixedHeight(env.scaled(kCheckBoxHeight));
}

// --- start-up -----------------------------------------------------------------

void SubLoginWidget::autoJoinFromArguments()
{
    // Finishes the start-up state: the last used name, the buttons that depend on the fields, the
    // visible login way and the tabs this installation offers. After that a start link, if there
    // is one, overwrites the fields.
    QUserConfig *config = userConfig();
    m_displayName = config ? config->lastJoggerName() : QString();
    m_form.inputDisplayName->setText(m_displayName);
    joinInputChange();
    loginInputChange();
    // Called with the way that is already set, to hide the row and the button that do not belong
    // to it.
    switchLoginWay(m_loginWay);

    // 0 offers both tabs and opens quick join, 1 offers quick join alone and 2 the account alone.
    // Without settings it counts as 1. Another value hides both tab buttons and leaves the stack
    // on its first page.
    const int entryType = config ? config->entryType() : 1;
    m_form.btn_qucik_login->setVisible(entryType == 0 || entryType == 1);
    m_form.btn_normal_login->setVisible(entryType == 0 || entryType == 2);
    if (entryType == 0 || entryType == 1) {
        // A real click, so that the button becomes checked and idClicked turns the page in one go.
        // It works on a button that is not shown yet.
        m_form.btn_qucik_login->click();
    } else if (entryType == 2) {
        m_form.btn_normal_login->click();
    }

    AppContext *app = AppContext::instance();
    const QStringList arguments = app ? app->arguments() : QStringList();
    for (const QString &argument : arguments) {
        qDebug().noquote() << "1111111111111111" << EntranceRules::argumentForLog(argument);
        // The link itself is still logged, in the form argumentForLog gives it; the arguments
        // behind it are not.
        if (argument.startsWith(QLatin1String(EntranceRules::kStartLinkScheme))) {
            break;
        }
    }
    const EntranceRules::StartLink link = EntranceRules::findStartLink(arguments);
    EntranceEnvironment &env = EntranceEnvironment::instance();
    // The mark sits in the shared environment and not in this page, so a page created later in the
    // same run does not follow the link a second time.
    if (!link.found || env.startLinkUsed) {
        return;
    }
    env.startLinkUsed = true;
    const QString logged = EntranceRules::argumentForLog(link.link);
    qDebug().noquote() << "22222222222222" << logged;
    qDebug().noquote() << "33333333333333" << logged;
    // The link's password is a secret: the log only says whether there is one.
    qDebug().noquote() << "4444444444" << (link.password.isEmpty() ? "" : "***");
    m_linkPassword = link.password;
    // Cleaned in the same way as the number in join, because the two are compared there; the field
    // itself keeps the link's own spelling.
    m_linkRoom = EntranceRules::removeWhiteSpace(link.roomId);
    m_form.ComboBox_LoginList->setText(link.roomId);
    m_form.inputDisplayName->setText(link.displayName);
    // With just one of the two present, the fields are filled and the user has to start the join.
    if (!link.roomId.isEmpty() && !link.displayName.isEmpty()) {
        // A message to join, which takes the flag and clears it at once.
        m_pendingFromLink = true;
        join();
    }
}

// --- quick join ---------------------------------------------------------------

void SubLoginWidget::joinInputChange()
{
    // Takes the fields as typed; join replaces the room number by its cleaned form. As typing
    // changes this member at any time, an answer must not rely on it, which is what m_pendingRoom
    // is for.
    m_currentRoomNumber = m_form.ComboBox_LoginList->text();
    m_displayNameText = m_form.inputDisplayName->text();
    m_form.btnJoin->setEnabled(!m_currentRoomNumber.isEmpty() && !m_displayNameText.isEmpty());
}

// A change of connection does not block the buttons: their state is worked out from the fields
// again, which can also free a button that was waiting for an answer.
void SubLoginWidget::onNetConnected()
{
    joinInputChange();
    loginInputChange();
}

void SubLoginWidget::onNetDisconnected()
{
    joinInputChange();
    loginInputChange();
}

void SubLoginWidget::onNetWorkErr(uint32_t code, const QString &errors)
{
    Q_UNUSED(errors)
    if (code == 0) {
        return;
    }
    // Unlike the two buttons below, Join is freed without asking whether a join was on its way.
    m_form.btnJoin->setEnabled(true);
    // An account request that fails in transport gets no result of its own.
    if (m_loginPending) {
        m_loginPending = false;
        m_form.btnLogin->setEnabled(true);
    }
    // The flag keeps an unrelated failure from ending the countdown's lock: once the code has been
    // sent it is false, and the button stays disabled until the timer runs out.
    if (m_codePending) {
        m_codePending = false;
        m_form.btnGetCode->setEnabled(true);
    }
}

void SubLoginWidget::join()
{
    // Only the start-up join sets this; every later one is the user's.
    const bool fromLink = m_pendingFromLink;
    m_pendingFromLink = false;
    m_form.btnJoin->setEnabled(false);
    // Read from the fields again and cleaned, since joinInputChange stored the text as typed.
    m_currentRoomNumber = EntranceRules::removeWhiteSpace(m_form.ComboBox_LoginList->text());
    m_displayName = EntranceRules::removeWhiteSpace(m_form.inputDisplayName->text());
    qDebug().noquote() << "SubLoginWidget::join room" << m_currentRoomNumber << "as"
                       << m_displayName;
    // Turned away before a ticket is drawn, so no answer is awaited and the button has to be freed
    // here.
    if (EntranceRules::isForeignRoomNumber(m_currentRoomNumber)) {
        EntranceEnvironment::instance().toast(this, tr("can't join zoom"), kToastMs);
        m_form.btnJoin->setEnabled(true);
        return;
    }
    // The link's password opens the link's room only.
    const bool linkRoom = !m_linkPassword.isEmpty() && m_currentRoomNumber == m_linkRoom;
    // Another room typed by the user gets an empty digest, even while a link's password is still
    // kept. The password itself is not sent, just its digest.
    const QString digest = linkRoom ? EntranceRules::roomPasswordDigest(m_linkPassword) : QString();
    if (m_prompt) {
        // The prompt of an earlier join: this one replaces it.
        m_prompt->close();
    }
    // Drawn before the signal, so the ticket is known when the answer comes. An earlier join still
    // unanswered counts as replaced from then on, and its result comes back as Stale.
    const quint64 ticket = m_joins.sent(PendingJoins::Kind::Quick);
    // Kept apart from the fields, because the user can type on while the join is under way and the
    // password prompt must name the room that was really asked for.
    m_pendingRoom = m_currentRoomNumber;
    m_pendingName = m_displayName;
    // Set again only now: the early return above leaves it false, so a refused number cannot mark
    // a later join as coming from a link.
    m_pendingFromLink = fromLink;
    AppContext *app = AppContext::instance();
    emit sigJoin(m_currentRoomNumber, m_displayName, digest,
                 app ? app->runTimeEnv() : TmRunTimeEnv(), ticket);
}

void SubLoginWidget::onJoinRet(uint32_t code, quint64 ticket)
{
    // take decides whether the result belongs to this page and is the current one. Results of
    // other windows and of replaced joins must leave the buttons and the prompt as they are.
    switch (m_joins.take(code, ticket)) {
    case PendingJoins::Result::NotOurs:
        qDebug() << "SubLoginWidget: join result" << code << "of another window ignored";
        return;
    case PendingJoins::Result::Stale:
        qDebug() << "SubLoginWidget: join result" << code << "of a replaced join ignored";
        return;
    case PendingJoins::Result::Joined:
        onJoinSucceeded();
        return;
    case PendingJoins::Result::Refused:
        break;
    }
    m_form.btnJoin->setEnabled(true);
    if (m_joins.lastKind() == PendingJoins::Kind::Prompt) {
        // The prompt shows its own refusals; closed by the user, it needs none.
        return;
    }
    if (code == kRoomPasswordError) {
        // m_pendingFromLink stays set on this path: when the prompt's join succeeds, the meeting
        // still counts as started by a link and opens with camera and microphone closed.
        showPasswordProp(m_pendingRoom, m_pendingName);
        return;
    }
    // The link's attempt has ended here, so its mark must not reach a join that succeeds later.
    m_pendingFromLink = false;
    EntranceEnvironment::instance().error(code);
}

// Reached by this page's own join and by the prompt's alike. It stores what the next start should
// offer, settles the camera and microphone and then hands the meeting to whoever listens to
// sigJoinSuccess.
void SubLoginWidget::onJoinSucceeded()
{
    const bool fromLink = m_pendingFromLink;
    m_pendingFromLink = false;
    if (m_prompt) {
        // Open for a join that did not bring the user in.
        m_prompt->close();
    }
    IRoomService *room = getKernel()->getInterface<IRoomService>();
    // Without the service there is neither peer nor room to report, so nothing is saved or
    // announced.
    if (!room) {
        return;
    }
    const PeerInfo peer = room->getCurrentPeer();
    // A copy: changes to it do not reach the service, which is therefore told separately further
    // down.
    Room record = room->getRoom();
    const bool muteCamera = m_form.checkBoxMuteCamera->isChecked();
    const bool muteMic = m_form.checkBoxMuteMic->isChecked();
    if (QUserConfig *config = userConfig()) {
        // Saves the fields as they stand now, not the cleaned values that were sent.
        config->setLastRoomId(m_form.ComboBox_LoginList->text());
        config->setLastJoggerName(m_form.inputDisplayName->text());
        config->setUserId(QString::number(peer.id));
        // Nobody is signed in here: the name is nobody's (QUserConfig).
        config->setJoinName(peer.displayname, QString());
        // Stores what the boxes say, not what the link forces. A link join with both boxes clear
        // saves false twice, yet enters with both devices closed, so the user's own choice
        // survives.
        config->setCloseCameraDefault(muteCamera);
        config->setCloseMicrophoneDefault(muteMic);
        // Numbers and names are two parallel lists, so they are read, changed and written back
        // together. A room without a number is left out of the history.
        if (!record.roomnum.isEmpty()) {
            QStringList ids = config->historyRoomIds();
            QStringList names = config->historyRoomNames();
            EntranceRules::addToHistory(ids, names, record.roomnum, record.roomname);
            config->setHistoryRoomIds(ids);
            config->setHistoryRoomNames(names);
        }
        // One save after all the setters, so the file gets the complete set.
        config->SaveConfig();
    }
    // A join that a link started never opens the camera or the microphone:
    // nobody at the machine chose it.
    record.closeMicrophone = fromLink || muteMic;
    record.closeCamera = fromLink || muteCamera;
    // Told before sigJoinSuccess, so that listeners find the same choice in the service as in the
    // record they receive.
    room->setCloseMicrophone(record.closeMicrophone);
    room->setCloseCamera(record.closeCamera);
    emit sigJoinSuccess(peer, record);
}

void SubLoginWidget::showPasswordProp(const QString &roomNumber, const QString &displayName)
{
    m_prompt = RoomPasswordProp::showPrompt(roomNumber, displayName);
    // showPrompt may return the prompt that is already open for this room and name. Without
    // UniqueConnection a second call would connect it twice and one ticket would be added twice.
    connect(m_prompt.data(), &RoomPasswordProp::sigJoinSent, this,
            &SubLoginWidget::onPromptJoinSent, Qt::UniqueConnection);
}

void SubLoginWidget::onPromptJoinSent(quint64 ticket)
{
    // Its result counts even when the prompt is closed before it comes.
    m_joins.add(ticket, PendingJoins::Kind::Prompt);
}

// --- account login ------------------------------------------------------------

void SubLoginWidget::switchLoginWay(LOGINWAY way)
{
    // Set first, since loginInputChange and onLogin decide by it. Everything is hidden before the
    // matching parts are shown, so the result does not depend on what was visible before.
    m_loginWay = way;
    m_form.widget_through_pwd->hide();
    m_form.widget_through_code->hide();
    m_form.btnLoginViaPassword->hide();
    m_form.btnLoginViaPhoneCode->hide();
    switch (way) {
    case LOGINWAY::Password:
        m_form.widget_through_pwd->show();
        // The button on offer names the other way, the one the user can change to.
        m_form.btnLoginViaPhoneCode->show();
        break;
    case LOGINWAY::PhoneCode:
        m_form.widget_through_code->show();
        m_form.btnLoginViaPassword->show();
        break;
    }
}

void SubLoginWidget::loginInputChange()
{
    const bool mobile = !m_form.inputPhoneNumber->text().isEmpty();
    // Just the secret of the visible way counts: a password left in its hidden field does not
    // enable Login while the code is asked for.
    const bool secret = m_loginWay == LOGINWAY::Password
                            ? !m_form.inputPassword->text().isEmpty()
                            : !m_form.inputVerificationCode->text().isEmpty();
    m_form.btnLogin->setEnabled(mobile && secret);
}

void SubLoginWidget::showPassword(bool show)
{
    m_form.inputPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
}

// Gives the text to show for an unusable number, and an empty string for one that may be sent. The
// empty field is tested first so that it gets its own wording. getCode and onLogin share it, so
// they accept the same numbers.
QString SubLoginWidget::mobileMessage(const QString &mobile) const
{
    if (mobile.isEmpty()) {
        return tr("phone number empty");
    }
    if (!EntranceRules::isValidMobile(mobile)) {
        return tr("phone number is invalide");
    }
    return QString();
}

// The box runs an event loop in which this page may be deleted, so callers put their state in
// order first and touch no member afterwards.
void SubLoginWidget::warn(const QString &text)
{
    EntranceEnvironment::instance().message(tr("warn"), text);
}

void SubLoginWidget::getCode()
{
    // Disabled until the request has failed or the countdown after a success has ended, which
    // limits how often a code can be asked for.
    m_form.btnGetCode->setEnabled(false);
    const QString mobile = m_form.inputPhoneNumber->text();
    const QString message = mobileMessage(mobile);
    if (message.isEmpty()) {
        // Lets onNetWorkErr free the button when the request fails on the way and onGetCodeRet is
        // never called.
        m_codePending = true;
        emit sigGetLoginCode(mobile);
        return;
    }
    // Before the box: the page may go while the box's loop runs.
    m_form.btnGetCode->setEnabled(true);
    warn(message);
}

void SubLoginWidget::onGetCodeRet(uint32_t code)
{
    m_codePending = false;
    if (code != 0) {
        // Before the box: the page may go while the box's loop runs.
        m_form.btnGetCode->setEnabled(true);
        EntranceEnvironment::instance().error(code);
        return;
    }
    // Success leaves the button disabled and lets the countdown free it. One that is already
    // running goes on from where it is, not from the start.
    if (!m_timer.isActive()) {
        m_timer.start(EntranceEnvironment::instance().countdownTickMs);
    }
}

// Counts ticks, whose length comes from the environment. With m_counter at 2 the next tick shows
// 1; the tick after that reaches 0, stops the timer, puts the full count back for the next request
// and frees the button.
void SubLoginWidget::onTimer()
{
    --m_counter;
    if (m_counter != 0) {
        m_form.btnGetCode->setText(tr("Get code(%1s)").arg(m_counter));
    } else if (m_timer.isActive()) {
        m_timer.stop();
        m_counter = kCountdownSeconds;
        m_form.btnGetCode->setText(tr("Get code"));
        m_form.btnGetCode->setEnabled(true);
    }
    // The caption gets shorter or longer as it counts, so the width follows it: a text 70 pixels
    // wide gives a button of 80.
    const int width
        = m_form.btnGetCode->fontMetrics().boundingRect(m_form.btnGetCode->text()).width();
    m_form.btnGetCode->setFixedWidth(width + kCaptionPadding);
}

// Checks the number and then the secret of the visible way, and sends the matching request. The
// checks return before the button is disabled, so after a warning the user can correct the input
// and try again.
void SubLoginWidget::onLogin()
{
    const QString mobile = m_form.inputPhoneNumber->text();
    const QString message = mobileMessage(mobile);
    if (!message.isEmpty()) {
        warn(message);
        return;
    }
    switch (m_loginWay) {
    case LOGINWAY::Password:
        if (m_form.inputPassword->text().isEmpty()) {
            warn(tr("password empty"));
            return;
        }
        m_form.btnLogin->setEnabled(false);
        // Tells onNetWorkErr that this button waits for an answer; onLoginRet clears it when one
        // comes.
        m_loginPending = true;
        emit sigLoginViaPassword(mobile, m_form.inputPassword->text());
        break;
    case LOGINWAY::PhoneCode:
        if (m_form.inputVerificationCode->text().isEmpty()) {
            warn(tr("code empty"));
            return;
        }
        m_form.btnLogin->setEnabled(false);
        m_loginPending = true;
        emit sigLoginViaCode(mobile, m_form.inputVerificationCode->text());
        break;
    }
}

void SubLoginWidget::onLoginRet(uint32_t code)
{
    // Cleared for success and refusal alike, so a later transport error does not touch the button
    // on account of this login.
    m_loginPending = false;
    m_form.btnLogin->setEnabled(true);
    if (code == 0) {
        // The last step on success, as a listener may close this page in answer to it.
        emit sigLoginSuccess();
        return;
    }
    // Before the box: the page may go while the box's loop runs.
    joinInputChange();
    EntranceEnvironment::instance().error(code);
}

// --- tabs and language --------------------------------------------------------

void SubLoginWidget::btnLoginTypeClicked(int index)
{
    // The group has already checked the button; what is left is to turn the stack. Pages are
    // chosen by pointer, so the ids need not equal the stack's indexes.
    if (index == kQuickJoinTab) {
        m_form.stackedWidget->setCurrentWidget(m_form.page_quick_login);
    } else if (index == kAccountLoginTab) {
        m_form.stackedWidget->setCurrentWidget(m_form.page_normal_login);
    }
}

void SubLoginWidget::SwitchLanguage(int index)
{
    qDebug() << "SubLoginWidget::SwitchLanguage" << index;
    AppContext *app = AppContext::instance();
    // The translator has to be exchanged before retranslateForm, because tr looks up the text at
    // the moment it is called. Without an application context the texts are just set again in the
    // current language.
    if (index == QUserConfig::kLanguageChinese) {
        if (app) {
            app->ReInstallZhTranslateFile();
        }
        retranslateForm();
    } else if (index == QUserConfig::kLanguageEnglish) {
        if (app) {
            app->ReInstallEnTranslateFile();
        }
        retranslateForm();
    }
    if (QUserConfig *config = userConfig()) {
        // Written at once, so the constructor finds the choice at the next start. When the
        // constructor itself causes the switch, the same value is stored again.
        config->setAppLanguage(index);
        config->SaveConfig();
    }
    // Comes last, when the translator is in place, so that listeners can renew their own texts in
    // answer to it.
    emit switchLanguages();
}
