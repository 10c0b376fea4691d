#include "homepagewidget.h"

#include "config/quserconfig.h"
#include "widgets/appcontext.h"
#include "widgets/errorcode.h"
#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iauthservice.h"
#include "services/iroomservice.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kCloseSize = 16;
} // namespace

HomePageWidget::HomePageWidget(QWidget *parent)
    : FramelessMainWindow(false, parent)
{
    qRegisterMetaType<TmUser>("TmUser");
    setObjectName(QStringLiteral("HomePageWidget"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(scaled(kWidth), scaled(kHeight));

    auto *box = new QVBoxLayout(centralWidget());
    auto *titleBar = new QWidget(centralWidget());
    titleBar->setObjectName(QStringLiteral("widget_title"));
    auto *titleRow = new QHBoxLayout(titleBar);
    m_title = new QLabel(QCoreApplication::translate("App", "Talmire"), titleBar);
    m_title->setTextFormat(Qt::PlainText);
    m_user = new QLabel(titleBar);
    m_user->setObjectName(QStringLiteral("label_user"));
    // The name comes from the server: plain text only.
    m_user->setTextFormat(Qt::PlainText);
    m_logout = new QPushButton(tr("Sign out"), titleBar);
    m_logout->setObjectName(QStringLiteral("btn_logout"));
    m_close = new QPushButton(titleBar);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setFixedSize(scaled(kCloseSize), scaled(kCloseSize));
    m_close->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_user);
    titleRow->addWidget(m_logout);
    titleRow->addWidget(m_close);
    box->addWidget(titleBar);
    box->addStretch();
    setTitleBarWidgets({titleBar, m_title});

    connect(m_close, &QPushButton::clicked, this, [this] {
        // Closing the home page ends the program; the tray would be the only
        // way back otherwise.
        close();
        QCoreApplication::quit();
    });
    connect(m_logout, &QPushButton::clicked, this, [this] {
        emit sigLogout();
        close();
    });

    if (IAuthService *auth = getKernel()->getInterface<IAuthService>()) {
        connect(this, &HomePageWidget::sigUser, auth, &IAuthService::user);
        connect(this, &HomePageWidget::sigLogout, auth, &IAuthService::logout);
        connect(auth, &IAuthService::sigUserRet, this, &HomePageWidget::onUserRet);
        connect(auth, &IAuthService::sigLogOutRet, this, &HomePageWidget::onLogOutRet);
    }
}

HomePageWidget::~HomePageWidget()
{
    emit sigClosed();
}

void HomePageWidget::showEvent(QShowEvent *event)
{
    FramelessMainWindow::showEvent(event);
    if (!m_userAsked) {
        m_userAsked = true;
        emit sigUser();
    }
}

void HomePageWidget::onUserRet(uint32_t errcode, TmUser user)
{
    if (errcode != 0) {
        return;
    }
    m_account = user;
    m_user->setText(user.realname.isEmpty() ? user.mobile : user.realname);
}

void HomePageWidget::onLogOutRet(uint32_t errcode)
{
    if (errcode != 0) {
        ErrorCode::show(errcode);
    }
}

void HomePageWidget::onJoinRet(uint32_t errcode)
{
    if (errcode != 0) {
        ErrorCode::show(errcode);
        return;
    }
    AppContext *app = AppContext::instance();
    IRoomService *rooms = getKernel()->getInterface<IRoomService>();
    if (!app || !rooms) {
        return;
    }
    QUserConfig &config = app->userConfig();
    config.setUserId(m_account.mobile);
    config.setUserName(m_account.realname);
    const Room room = rooms->getRoom();
    QStringList ids = config.historyRoomIds();
    QStringList names = config.historyRoomNames();
    ids.append(room.roomnum);
    names.append(room.roomname);
    config.setHistoryRoomIds(ids);
    config.setHistoryRoomNames(names);
    config.SaveConfig();
}
