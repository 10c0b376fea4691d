/*
 * Asks for a room's password and sends the join again with it, under a ticket of its own.
 * showPrompt keeps one live prompt in s_prompt; the window deletes itself on close, so closeEvent
 * and the destructor both have to let go of that pointer. A click or the Return key runs join,
 * which announces the ticket to the page and then sends the request to the room service. The
 * service's answer comes back to onJoinRet, which drops foreign tickets and then closes the
 * window, marks the password as wrong or reports another error.
 */
#include "roompasswordprop.h"

#include "entrance/entranceenvironment.h"
#include "entrance/pendingjoins.h"
#include "entrance/placeholdertint.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr uint32_t kPasswordError = 1004;
constexpr int kWidth = 376;
constexpr int kHeight = 196;
constexpr int kCloseWidth = 20;
constexpr int kCloseHeight = 21;
constexpr int kInputWidth = 180;
constexpr int kInputHeight = 41;
constexpr int kLabelWidth = 100;
constexpr int kLabelHeight = 30;
constexpr int kHeaderHeight = 41;
constexpr int kJoinHeight = 42;
} // namespace

QPointer<RoomPasswordProp> RoomPasswordProp::s_prompt;

RoomPasswordProp::RoomPasswordProp(const QString &roomNumber, const QString &displayName,
                                   QWidget *parent)
    : BaseShadowWidget(parent)
    , m_displayName(displayName)
    , m_roomNumber(roomNumber)
{
    setObjectName(QStringLiteral("RoomPasswordProp"));
    setupForm();
    // The base class has to have set a layout already, and setupForm has to have made the inner
    // widget, before this line can run.
    layout()->addWidget(m_form.inner);
    adjustSize();
    // Comes after adjustSize so that the fixed, scaled size is the one that stays.
    doDpiSize();
    // Changing window flags hides a widget, so this belongs before the first show. Qt::Window
    // keeps the prompt a window of its own even when it is given a parent.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_form.btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.btnJoin, &QPushButton::clicked, this, &RoomPasswordProp::join);
    // Return goes through the button's click, which does nothing while the button is disabled;
    // pressing it during a running join therefore sends no second one.
    connect(m_form.inputPassword, &QLineEdit::returnPressed, m_form.btnJoin, &QPushButton::click);
    if (IRoomService *room = getKernel()->getInterface<IRoomService>()) {
        // Queued, so the service's work does not run inside join. Its answers reach all listeners,
        // which is why onJoinRet compares tickets.
        connect(this, &RoomPasswordProp::sigJoin, room, &IRoomService::joinViaPassword,
                Qt::QueuedConnection);
        connect(room, &IRoomService::sigJoinRet, this, &RoomPasswordProp::onJoinRet);
    }
    m_form.inputPassword->setEchoMode(QLineEdit::Password);
    // Has to follow setupForm, because the filter finds just the line edits that exist by now.
    PlaceholderTint::apply(this);
}

RoomPasswordProp::~RoomPasswordProp()
{
    // After a close the deletion comes late, when s_prompt may already hold a newer prompt; that
    // one must not be cleared here. The test matters for a prompt destroyed without being closed.
    if (s_prompt == this) {
        s_prompt = nullptr;
    }
}

RoomPasswordProp *RoomPasswordProp::showPrompt(const QString &roomNumber,
                                               const QString &displayName)
{
    if (s_prompt
        && (s_prompt->m_roomNumber != roomNumber || s_prompt->m_displayName != displayName)) {
        // Its join is no longer the one anybody waits for: a password typed
        // there would join a room without a window.
        s_prompt->close();
    }
    // An accepted close above has emptied s_prompt through closeEvent, so a stale prompt is
    // followed by a new one here. It has no parent; WA_DeleteOnClose is what frees it.
    if (!s_prompt) {
        s_prompt = new RoomPasswordProp(roomNumber, displayName);
    }
    s_prompt->show();
    s_prompt->raise();
    s_prompt->activateWindow();
    return s_prompt;
}

RoomPasswordProp *RoomPasswordProp::current()
{
    return s_prompt.data();
}

void RoomPasswordProp::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("RoomPasswordPropInner"));
    f.verticalLayout_2 = new QVBoxLayout(f.inner);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    f.verticalLayout_2->setContentsMargins(10, 8, 10, 8);

    f.widgetHeader = new QWidget(f.inner);
    f.widgetHeader->setObjectName(QStringLiteral("widgetHeader"));
    f.horizontalLayout = new QHBoxLayout(f.widgetHeader);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(11, 11, 11, 11);
    f.label_2 = new QLabel(f.widgetHeader);
    f.label_2->setObjectName(QStringLiteral("label_2"));
    f.horizontalLayout->addWidget(f.label_2);
    f.horizontalLayout->addStretch();
    f.btnClose = new QPushButton(f.widgetHeader);
    f.btnClose->setObjectName(QStringLiteral("btnClose"));
    f.horizontalLayout->addWidget(f.btnClose);
    f.verticalLayout_2->addWidget(f.widgetHeader);

    f.widgetBody = new QWidget(f.inner);
    f.widgetBody->setObjectName(QStringLiteral("widgetBody"));
    f.verticalLayout = new QVBoxLayout(f.widgetBody);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(6);
    // Keeps the style's own margins on three sides and drops just the bottom one.
    const QMargins defaults = f.verticalLayout->contentsMargins();
    f.verticalLayout->setContentsMargins(defaults.left(), defaults.top(), defaults.right(), 0);

    f.widgetField = new QWidget(f.widgetBody);
    f.widgetField->setObjectName(QStringLiteral("widgetField"));
    f.horizontalLayout_3 = new QHBoxLayout(f.widgetField);
    f.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    f.horizontalLayout_3->setSpacing(0);
    f.horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    f.label = new QLabel(f.widgetField);
    f.label->setObjectName(QStringLiteral("label"));
    f.horizontalLayout_3->addWidget(f.label);
    f.horizontalLayout_3->addStretch();
    f.inputPassword = new QLineEdit(f.widgetField);
    f.inputPassword->setObjectName(QStringLiteral("inputPassword"));
    f.horizontalLayout_3->addWidget(f.inputPassword);
    f.verticalLayout->addWidget(f.widgetField);

    f.widgetOption = new QWidget(f.widgetBody);
    f.widgetOption->setObjectName(QStringLiteral("widgetOption"));
    f.horizontalLayout_2 = new QHBoxLayout(f.widgetOption);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(0);
    f.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    f.labelError = new QLabel(f.widgetOption);
    f.labelError->setObjectName(QStringLiteral("labelError"));
    f.horizontalLayout_2->addWidget(f.labelError);
    f.horizontalLayout_2->addStretch();
    f.btnJoin = new QPushButton(f.widgetOption);
    f.btnJoin->setObjectName(QStringLiteral("btnJoin"));
    f.horizontalLayout_2->addWidget(f.btnJoin);
    f.verticalLayout->addWidget(f.widgetOption);
    f.verticalLayout_2->addWidget(f.widgetBody);

    retranslateForm();
}

void RoomPasswordProp::retranslateForm()
{
    setWindowTitle(tr("RoomPasswordProp"));
    m_form.label_2->setText(tr("need password"));
    m_form.label->setText(tr("password"));
    m_form.btnJoin->setText(tr("join"));
    // The error text is rebuilt from m_showsError, so a language change while it is visible
    // translates it instead of wiping it.
    m_form.labelError->setText(m_showsError ? tr("password error") : QString());
}

void RoomPasswordProp::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    BaseShadowWidget::changeEvent(event);
}

void RoomPasswordProp::closeEvent(QCloseEvent *event)
{
    // The base class goes first because it may still ignore the event; s_prompt is released just
    // for a close that was accepted.
    BaseShadowWidget::closeEvent(event);
    // Deleted only later: a prompt asked for meanwhile must be a new one.
    if (event->isAccepted() && s_prompt == this) {
        s_prompt = nullptr;
    }
}

void RoomPasswordProp::doDpiSize()
{
    const EntranceEnvironment &env = EntranceEnvironment::instance();
    setFixedSize(env.rounded(kWidth), env.rounded(kHeight));
    m_form.btnClose->setFixedSize(env.rounded(kCloseWidth), env.rounded(kCloseHeight));
    m_form.inputPassword->setFixedSize(env.rounded(kInputWidth), env.rounded(kInputHeight));
    m_form.label->setFixedSize(env.rounded(kLabelWidth), env.rounded(kLabelHeight));
    m_form.widgetHeader->setFixedHeight(env.scaled(kHeaderHeight));
    m_form.btnJoin->setFixedHeight(env.scaled(kJoinHeight));
}

void RoomPasswordProp::join()
{
    // Stays disabled until onJoinRet gets the answer to this ticket, so one prompt has one join on
    // its way.
    m_form.btnJoin->setEnabled(false);
    m_password = m_form.inputPassword->text();
    m_ticket = PendingJoins::newTicket();
    // The page must know the ticket before the answer can come, so it is told before the request
    // goes out.
    emit sigJoinSent(m_ticket);
    emit sigJoin(m_roomNumber, m_displayName, m_password, m_ticket);
}

void RoomPasswordProp::onJoinRet(uint32_t code, quint64 ticket)
{
    // The zero test is needed on its own: an idle prompt has m_ticket 0, and a result carrying
    // ticket 0 would otherwise match it.
    if (m_ticket == 0 || ticket != m_ticket) {
        return;
    }
    // Cleared before anything else happens, so a repeated result for the same ticket is ignored.
    m_ticket = 0;
    m_form.btnJoin->setEnabled(true);
    if (code == 0) {
        close();
    } else if (code == kPasswordError) {
        m_showsError = true;
        m_form.labelError->setText(tr("password error"));
    } else {
        // Left to the end because the error box can run an event loop, during which this window
        // may be closed.
        EntranceEnvironment::instance().error(code);
    }
}
