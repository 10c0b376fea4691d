/*
 * Hosts the login and registration pages in one frameless window and decides what follows when it
 * closes. The pages report through signals: they ask to be swapped, announce a language change, or
 * announce a sign-in or a joined room. On success the next window is opened first, then the quit
 * flag is cleared and this window closes. closeEvent() reads that flag together with the room
 * state to tell a hand-over from a user who is leaving.
 */
#include "entrancecontainer.h"

#include "base/appversion.h"
#include "config/quserconfig.h"
#include "entrance/entranceenvironment.h"
#include "entrance/subloginwidget.h"
#include "entrance/subregisterwidget.h"
#include "kernel/ikernel.h"
#include "services/icrashservice.h"
#include "services/iroomservice.h"
#include "widgets/appcontext.h"
#include "widgets/baselabel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 485;
constexpr int kHeight = 601;
constexpr int kBarHeight = 40;
constexpr int kButtonSize = 20;
constexpr int kLogoWidth = 125;
constexpr int kLogoHeight = 32;
} // namespace

EntranceContainer::EntranceContainer(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setObjectName(QStringLiteral("EntranceContainer"));
    // The form has to exist before anything below: the base class's layout takes its inner widget,
    // and both pages are created as children of its body.
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();

    ICrashService *crash = getKernel()->getInterface<ICrashService>();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);
    // Closing destroys the window, and with it both pages; the destructor then emits sigClosed.
    setAttribute(Qt::WA_DeleteOnClose);

    // Both pages live in the body from the start; only one is shown.
    m_loginPage = new SubLoginWidget(m_form.ContainerBody);
    m_registerPage = new SubRegisterWidget(m_form.ContainerBody);
    m_loginPage->hide();
    m_registerPage->hide();
    m_form.ContainerBodyLayout->addWidget(m_loginPage);
    m_form.ContainerBodyLayout->addWidget(m_registerPage);

    connect(m_form.btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.btnMinx, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_loginPage, &SubLoginWidget::sigShowRegist, this, [this] { switchUI(UI::Register); });
    connect(m_registerPage, &SubRegisterWidget::sigShowLogin, this,
            [this] { switchUI(UI::Login); });
    connect(m_loginPage, &SubLoginWidget::sigJoinSuccess, this, &EntranceContainer::onJoinSuccess);
    connect(m_loginPage, &SubLoginWidget::sigLoginSuccess, this,
            &EntranceContainer::onLoginSuccess);
    connect(m_loginPage, &SubLoginWidget::switchLanguages, this, &EntranceContainer::retranslate);
    connect(m_registerPage, &SubRegisterWidget::sigLoginSuccess, this,
            &EntranceContainer::onLoginSuccess);
    // The crash service may be absent; the version label then simply does nothing on a double
    // click.
    if (crash) {
        // Queued, so the upload starts from the event loop after the mouse handler has returned,
        // not inside it.
        connect(m_form.labelVersion, &BaseLabel::sigMouseDoubleClicked, crash,
                &ICrashService::uploadLogs, Qt::QueuedConnection);
    }
    m_form.labelVersion->setText(tr("version : %1").arg(QLatin1String(kAppVersion)));

    switchUI(UI::Login);
    // Must follow setupForm(), since it works on the logo label.
    applyLanguageMode();
    doDpiSize();
}

EntranceContainer::~EntranceContainer()
{
    // Runs in the destructor's body, so the form and the pages still exist while receivers are
    // called. They must not keep a pointer to the window beyond that. It is also emitted when the
    // window is deleted without having been closed.
    emit sigClosed();
}

void EntranceContainer::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("EntranceContainerInner"));
    f.verticalLayout = new QVBoxLayout(f.inner);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);

    f.ContainerTitle = new QWidget(f.inner);
    f.ContainerTitle->setObjectName(QStringLiteral("ContainerTitle"));
    f.horizontalLayout_entrance_title = new QHBoxLayout(f.ContainerTitle);
    f.horizontalLayout_entrance_title->setObjectName(
        QStringLiteral("horizontalLayout_entrance_title"));
    f.horizontalLayout_entrance_title->setSpacing(10);
    f.horizontalLayout_entrance_title->setContentsMargins(11, 0, 11, 0);
    f.labelIcon = new QLabel(f.ContainerTitle);
    f.labelIcon->setObjectName(QStringLiteral("labelIcon"));
    f.labelIcon->setAutoFillBackground(true);
    f.horizontalLayout_entrance_title->addWidget(f.labelIcon);
    f.horizontalLayout_entrance_title->addStretch();
    f.btnMinx = new QPushButton(f.ContainerTitle);
    f.btnMinx->setObjectName(QStringLiteral("btnMinx"));
    f.horizontalLayout_entrance_title->addWidget(f.btnMinx);
    f.btnClose = new QPushButton(f.ContainerTitle);
    f.btnClose->setObjectName(QStringLiteral("btnClose"));
    f.horizontalLayout_entrance_title->addWidget(f.btnClose);
    f.verticalLayout->addWidget(f.ContainerTitle);

    f.ContainerBody = new QWidget(f.inner);
    f.ContainerBody->setObjectName(QStringLiteral("ContainerBody"));
    f.ContainerBodyLayout = new QVBoxLayout(f.ContainerBody);
    f.ContainerBodyLayout->setObjectName(QStringLiteral("ContainerBodyLayout"));
    f.ContainerBodyLayout->setSpacing(6);
    // Takes the style's own bottom margin before the call below overwrites all four; the other
    // three are set to 11.
    const QMargins defaults = f.ContainerBodyLayout->contentsMargins();
    f.ContainerBodyLayout->setContentsMargins(11, 11, 11, defaults.bottom());
    // Stretch 1 hands the body all height that the title and footer, fixed in doDpiSize(), leave
    // over.
    f.verticalLayout->addWidget(f.ContainerBody, 1);

    f.ContainerFooter = new QWidget(f.inner);
    f.ContainerFooter->setObjectName(QStringLiteral("ContainerFooter"));
    f.horizontalLayout = new QHBoxLayout(f.ContainerFooter);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(11, 11, 11, 11);
    f.labelVersion = new BaseLabel(f.ContainerFooter);
    f.labelVersion->setObjectName(QStringLiteral("labelVersion"));
    f.horizontalLayout->addWidget(f.labelVersion);
    f.verticalLayout->addWidget(f.ContainerFooter);

    setWindowTitle(tr("EntranceContainer"));
}

void EntranceContainer::doDpiSize()
{
    const EntranceEnvironment &env = EntranceEnvironment::instance();
    // The window cannot be resized by the user. scaled() cuts fractions, so a scale of 1.5 turns
    // 485 by 601 into 727 by 901.
    setFixedSize(env.scaled(kWidth), env.scaled(kHeight));
    m_form.ContainerTitle->setFixedHeight(env.scaled(kBarHeight));
    m_form.ContainerFooter->setFixedHeight(env.scaled(kBarHeight));
    m_form.btnMinx->setFixedSize(env.scaled(kButtonSize), env.scaled(kButtonSize));
    m_form.btnClose->setFixedSize(env.scaled(kButtonSize), env.scaled(kButtonSize));
    m_form.labelIcon->setFixedSize(env.scaled(kLogoWidth), env.scaled(kLogoHeight));
}

void EntranceContainer::applyLanguageMode()
{
    AppContext *app = AppContext::instance();
    // Without an application context the logo falls back to Chinese. Every language other than
    // Chinese gets the "en" logo.
    const int language = app ? app->userConfig().appLanguage() : QUserConfig::kLanguageChinese;
    m_form.labelIcon->setProperty("mode", language != QUserConfig::kLanguageChinese
                                              ? QStringLiteral("en")
                                              : QStringLiteral("zh"));
    // Style sheet rules that select on a property are matched when a widget is polished, so
    // changing "mode" alone would leave the old logo in place. Removing and reapplying the style
    // makes the new value count.
    m_form.labelIcon->style()->unpolish(m_form.labelIcon);
    m_form.labelIcon->style()->polish(m_form.labelIcon);
    m_form.labelIcon->update();
}

void EntranceContainer::retranslate()
{
    // Runs when the login page signals a language change. The logo and version text belong to this
    // window, while the registration page redoes its own texts.
    applyLanguageMode();
    m_form.labelVersion->setText(tr("version : %1").arg(QLatin1String(kAppVersion)));
    m_registerPage->retranslate();
}

void EntranceContainer::switchUI(UI ui)
{
    // Both pages are hidden first, so at most one is ever visible and selecting the current page
    // again is harmless. A value outside the enum would leave the body empty.
    m_loginPage->hide();
    m_registerPage->hide();
    QWidget *page = nullptr;
    switch (ui) {
    case UI::Login:
        page = m_loginPage;
        break;
    case UI::Register:
        page = m_registerPage;
        break;
    }
    if (page) {
        page->show();
    }
}

void EntranceContainer::init()
{
    switchUI(UI::Login);
}

void EntranceContainer::onLoginSuccess()
{
    if (AppContext *app = AppContext::instance()) {
        // The home page is shown before this window closes, so the application is not left without
        // a window in between.
        app->showHomePage();
    }
    // Has to be cleared before close(), because closeEvent() runs inside that call and would
    // otherwise end the program right after a successful sign-in.
    m_quitOnClose = false;
    close();
}

void EntranceContainer::onJoinSuccess(PeerInfo peer, Room room)
{
    Q_UNUSED(peer)
    Q_UNUSED(room)
    // No home page stands behind this meeting: when it ends, the program ends.
    if (AppContext *app = AppContext::instance()) {
        app->showMeeting(MeetingOrigin::StartWindow);
    }
    // Same order as after a sign-in: the meeting window is up and the flag cleared before
    // closeEvent() runs.
    m_quitOnClose = false;
    close();
}

void EntranceContainer::closeEvent(QCloseEvent *event)
{
    IRoomService *room = getKernel()->getInterface<IRoomService>();
    // A missing room service counts as not joined.
    const bool joined = room && room->isJoin();
    // A close from the window manager is finished by the application, which
    // ends the program once no window is left.
    if (!joined && m_quitOnClose && !event->spontaneous()) {
        if (AppContext *app = AppContext::instance()) {
            app->exitApplication(0);
        }
    }
    // The close is accepted in every case; the checks above decide only whether the whole program
    // ends too.
    event->accept();
}
