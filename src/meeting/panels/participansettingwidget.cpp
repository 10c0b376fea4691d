/*
 * Builds a dialog with one line of input and wires its confirm button to one of three tasks,
 * chosen by the mode: a rename, a host code or a co-host code. The constructor connects the
 * dialog's signals to the room or admin service, so a click runs a slot, the slot emits, and the
 * service does the work. A rename closes the dialog at once, while a role request keeps it open
 * until onAuthRet brings the answer. The sending slots first test the meeting token taken at
 * construction, and close without sending once that meeting is over.
 */
#include "participansettingwidget.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iadminservice.h"
#include "services/iroomservice.h"
#include "services/peerinfo.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Asks the kernel at each call instead of keeping a pointer, and gives null without a kernel, so
// callers test the result first.
IRoomService *roomService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<IRoomService>() : nullptr;
}

IAdminService *adminService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<IAdminService>() : nullptr;
}

} // namespace

ParticipanSettingWidget::ParticipanSettingWidget(int mode, QWidget *parent)
    : BaseShadowWidget(parent)
    , m_mode(mode)
{
    IRoomService *room = roomService();
    // The own user is the default target: a rename dialog that gets no setPeerId call renames the
    // own user. Without a room service the id is 0, which is also what usernameChanged then takes
    // as the own id.
    m_peerId = room ? room->getCurrentId() : 0;

    auto *outerInner = new QWidget(this);
    outerInner->setObjectName(QStringLiteral("ParticipantSettingWidgetInner"));
    outerInner->setWindowTitle(tr("RenameWidget"));
    outerInner->resize(341, 198);
    outerInner->setMinimumSize(300, 0);
    auto *outerLayout = new QVBoxLayout(outerInner);
    outerLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    outerLayout->setSpacing(0);
    outerLayout->setContentsMargins(0, 0, 0, 0);

    auto *inner = new QWidget(outerInner);
    inner->setObjectName(QStringLiteral("ParticipantSettingWidgetInner"));
    inner->setAttribute(Qt::WA_StyledBackground);
    outerLayout->addWidget(inner);
    auto *layout = new QVBoxLayout(inner);
    layout->setObjectName(QStringLiteral("verticalLayout_3"));
    layout->setSpacing(7);
    layout->setContentsMargins(0, 10, 0, 10);

    m_titleBar = new QWidget(inner);
    m_titleBar->setObjectName(QStringLiteral("widget_title"));
    m_titleBar->setMaximumHeight(kTitleHeight);
    auto *titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Clears the top and bottom margins and keeps the style's own left and right ones.
    titleLayout->setContentsMargins(titleLayout->contentsMargins().left(), 0,
                                    titleLayout->contentsMargins().right(), 0);
    m_title = new QLabel(tr("Rename"), m_titleBar);
    m_title->setObjectName(QStringLiteral("label_title"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_close = new QPushButton(m_titleBar);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    titleLayout->addWidget(m_close);
    layout->addWidget(m_titleBar);

    auto *fields = new QWidget(inner);
    fields->setObjectName(QStringLiteral("widget_3"));
    auto *fieldLayout = new QVBoxLayout(fields);
    fieldLayout->setObjectName(QStringLiteral("verticalLayout"));
    fieldLayout->setContentsMargins(fieldLayout->contentsMargins().left(),
                                    fieldLayout->contentsMargins().top(),
                                    fieldLayout->contentsMargins().right(), 0);
    m_context = new QLabel(tr("Enter a new screen display name"), fields);
    m_context->setObjectName(QStringLiteral("label_context"));
    fieldLayout->addWidget(m_context);
    m_input = new QLineEdit(fields);
    m_input->setObjectName(QStringLiteral("lineEdit_context"));
    fieldLayout->addWidget(m_input);
    m_status = new QLabel(fields);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    fieldLayout->addWidget(m_status);
    layout->addWidget(fields);

    auto *buttons = new QWidget(inner);
    buttons->setObjectName(QStringLiteral("widget_4"));
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttonLayout->setContentsMargins(buttonLayout->contentsMargins().left(), 0,
                                     buttonLayout->contentsMargins().right(), 0);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_confirm = new QPushButton(tr("confirm"), buttons);
    m_confirm->setObjectName(QStringLiteral("btn_confirm"));
    m_confirm->setEnabled(false);
    // The key name passes through tr, so a translation must still be a name that QKeySequence can
    // parse.
    m_confirm->setShortcut(QKeySequence(tr("Return")));
    buttonLayout->addWidget(m_confirm);
    m_cancel = new QPushButton(tr("cancel"), buttons);
    m_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttonLayout->addWidget(m_cancel);
    layout->addWidget(buttons);

    // The form goes into the layout that the base class has set on this widget, so that layout
    // must exist by now.
    this->layout()->addWidget(outerInner);
    // The scaled fixed sizes come before adjustSize, which measures the controls; the resize below
    // then sets the outer size.
    doDpiSize();
    adjustSize();
    // Closing also deletes the dialog, so whoever creates it with new neither deletes it nor keeps
    // a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    resize(scaled(kWidth), scaled(kHeight));
    m_meeting = MeetingScope::adopt(this);
    m_input->setFocus();

    // textEdited fires for the user's typing and not for setText. A name filled in by setUserName
    // therefore leaves the button disabled until the user changes it, and clearing the field
    // disables it again.
    connect(m_input, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_confirm->setEnabled(!text.isEmpty()); });

    IAdminService *admin = adminService();
    // The mode decides which slot the button runs and which signals reach a service. Where a
    // service is null its connection is left out, and the matching signal then goes nowhere.
    switch (m_mode) {
    case Rename:
        connect(m_confirm, &QPushButton::clicked, this, &ParticipanSettingWidget::usernameChanged);
        if (room) {
            connect(this, &ParticipanSettingWidget::sigChangeOwnDisplayName, room,
                    &IRoomService::changeDisplayName);
        }
        if (admin) {
            connect(this, &ParticipanSettingWidget::sigChangePeerDisplayName, admin,
                    &IAdminService::setPeerName);
        }
        break;
    case BecomeHost:
    case BecomeCoHost:
        if (m_mode == BecomeHost) {
            if (admin) {
                connect(this, &ParticipanSettingWidget::sigAdminAuth, admin, &IAdminService::auth);
            }
            connect(m_confirm, &QPushButton::clicked, this, &ParticipanSettingWidget::becomeHost);
        } else {
            if (admin) {
                connect(this, &ParticipanSettingWidget::sigAdminUnionAuth, admin,
                        &IAdminService::authUnion);
            }
            connect(m_confirm, &QPushButton::clicked, this,
                    &ParticipanSettingWidget::becomeUnionHost);
        }
        if (admin) {
            // Both role modes wait for the same answer signal, which carries an error code and no
            // role.
            connect(admin, &IAdminService::sigAuthRet, this, &ParticipanSettingWidget::onAuthRet);
        }
        break;
    default:
        break;
    }
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

void ParticipanSettingWidget::setTexts(const QString &title, const QString &prompt)
{
    m_title->setText(title);
    m_context->setText(prompt);
}

void ParticipanSettingWidget::setPeerId(uint32_t id)
{
    m_peerId = id;
}

void ParticipanSettingWidget::setUserName(const QString &name)
{
    m_input->setText(name);
}

// Works from the design constants and not from the current sizes, so running it again does not
// scale a size twice.
void ParticipanSettingWidget::doDpiSize()
{
    m_titleBar->setFixedHeight(scaled(kTitleHeight));
    const QSize closeSize(scaled(kCloseSize), scaled(kCloseSize));
    m_close->setFixedSize(closeSize);
    m_close->setIconSize(closeSize);
    m_context->setFixedHeight(scaled(kLineHeight));
    m_input->setFixedHeight(scaled(kLineHeight));
    m_status->setFixedHeight(scaled(kStatusHeight));
    m_confirm->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
    m_cancel->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
}

void ParticipanSettingWidget::usernameChanged()
{
    // The stored peer id belongs to the meeting the dialog was opened in, so it must not be sent
    // after that meeting.
    if (MeetingScope::isOver(m_meeting)) {
        close();
        return;
    }
    IRoomService *room = roomService();
    const uint32_t ownId = room ? room->getCurrentId() : 0;
    // Picks the route by target. With own id 7, a target of 7 goes to the room service as the own
    // name, and a target of 9 goes to the admin service together with the id 9.
    if (ownId == m_peerId) {
        emit sigChangeOwnDisplayName(m_input->text());
    } else {
        emit sigChangePeerDisplayName(m_peerId, m_input->text());
    }
    close();
}

void ParticipanSettingWidget::becomeHost()
{
    askForRole(PeerInfo::kRoleHost, &ParticipanSettingWidget::sigAdminAuth);
}

void ParticipanSettingWidget::becomeUnionHost()
{
    askForRole(PeerInfo::kRoleCoHost, &ParticipanSettingWidget::sigAdminUnionAuth);
}

// Shared by both role slots, which differ in the role to compare and in the signal to emit; the
// signal comes in as a member pointer. A user who already holds the role gets a message, and
// nothing is sent.
void ParticipanSettingWidget::askForRole(int role, void (ParticipanSettingWidget::*send)(QString))
{
    if (MeetingScope::isOver(m_meeting)) {
        close();
        return;
    }
    IRoomService *room = roomService();
    // Without a room service the user counts as a plain member, so the role test does not stop the
    // request.
    const int ownRole = room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
    if (ownRole == role) {
        showStatus(tr("You are already an administrator"), false);
        return;
    }
    // A Qt signal is an ordinary member function, so calling it through the pointer emits it.
    emit(this->*send)(m_input->text());
    showStatus(tr("Please wait while authorizing..."), false);
    // Stops the same code from being sent twice. The textEdited handler enables the button again
    // once the user alters the text, and that is also the way to retry after a refusal.
    m_confirm->setEnabled(false);
}

// Zero means the code was accepted and closes the dialog; another value leaves it open with the
// typed code still in place.
void ParticipanSettingWidget::onAuthRet(uint32_t errcode)
{
    if (errcode != 0) {
        showStatus(tr("Authorization failed,please try again"), true);
        return;
    }
    showStatus(tr("Authorization succeeded,please close the window"), false);
    close();
}

// Red marks a refusal; progress, success and the notice about a role already held are green.
void ParticipanSettingWidget::showStatus(const QString &text, bool failure)
{
    m_status->setStyleSheet(failure ? QStringLiteral("color:red;") : QStringLiteral("color:green;"));
    m_status->setText(text);
}
