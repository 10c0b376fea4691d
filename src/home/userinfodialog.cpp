/*
 * Builds the popup menu under the user's name and turns its entries into signals. Log out is only
 * announced, while both profile entries emit one common signal that the popup also handles itself,
 * by bringing up the shared settings window. The popup hides rather than closes when it is
 * deactivated or Escape is pressed, so the same object and its name label serve the next showing.
 * The owner window, when set, only decides where the settings window appears.
 */
#include "userinfodialog.h"

#include "entrance/personsettingwidget.h"
#include "widgets/buttontextfit.h"
#include "widgets/windowplacement.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 200;
constexpr int kFormHeight = 210;
constexpr int kHeaderHeight = 50;
constexpr int kIconSize = 32;
constexpr int kEntryMargin = 20;
constexpr int kHoverReserve = 8;

// The parent owns the line. The name is read as Latin-1 and serves as the object name.
QFrame *sunkenLine(const char *name, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

UserInfoDialog::UserInfoDialog(QWidget *parent)
    : BaseShadowWidget(parent)
{
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("LoadDesignUi_UserInfoDialog"));
    inner->setFixedSize(kFormWidth, kFormHeight);
    auto *outer = new QVBoxLayout(inner);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 8, 0, 8);

    auto *body = new QWidget(inner);
    body->setObjectName(QStringLiteral("widget"));
    auto *column = new QVBoxLayout(body);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(body);
    header->setObjectName(QStringLiteral("widget1"));
    header->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(6);
    headerLayout->setContentsMargins(20, 0, 20, 0);
    auto *icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("label_UserIcon"));
    icon->setFixedSize(kIconSize, kIconSize);
    m_userName = new QLabel(tr("Li Ming"), header);
    m_userName->setObjectName(QStringLiteral("label_UserName"));
    // A name comes from the account and is never markup.
    m_userName->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(icon);
    headerLayout->addWidget(m_userName, 1);
    column->addWidget(header);

    auto *entries = new QWidget(body);
    entries->setObjectName(QStringLiteral("widget_2"));
    auto *entryLayout = new QVBoxLayout(entries);
    entryLayout->setSpacing(0);
    entryLayout->setContentsMargins(kEntryMargin, 0, kEntryMargin, 0);
    m_userInfoBtn = new QPushButton(tr("Personal information"), entries);
    m_userInfoBtn->setObjectName(QStringLiteral("UserInfo_Btn"));
    m_accountBtn = new QPushButton(tr("Account security"), entries);
    m_accountBtn->setObjectName(QStringLiteral("AccountSec_Btn"));
    m_logoutBtn = new QPushButton(tr("Logged out"), entries);
    m_logoutBtn->setObjectName(QStringLiteral("LoggedOut_Btn"));
    // Each text has 200 - 2 * 20 = 160 pixels. The margins of the entry layout use the same
    // constant, so this width follows when they change.
    for (QPushButton *button : {m_userInfoBtn, m_accountBtn, m_logoutBtn}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The entries have the popup's width; a long text takes a smaller
        // font, with room for the heavier one of the hovered entry.
        fitButtonText(button, kFormWidth - 2 * kEntryMargin, kHoverReserve);
    }
    entryLayout->addWidget(sunkenLine("line", entries));
    entryLayout->addWidget(m_userInfoBtn);
    entryLayout->addWidget(m_accountBtn);
    entryLayout->addWidget(sunkenLine("line_2", entries));
    entryLayout->addWidget(m_logoutBtn);
    // The stretch gives the entries all the height below the header: 210 - 16 for the outer
    // margins - 50 = 144. The expanding buttons share it with the two lines.
    column->addWidget(entries, 1);
    outer->addWidget(body);

    // No layout is set on the popup itself here: this one comes from the base class and must exist
    // by now. adjustSize() comes after it, so that the popup's size takes in the form.
    layout()->addWidget(inner);
    adjustSize();
    setWindowTitle(QStringLiteral("UserInfoDialog"));

    // Above the windows that stay on top too (the mini video window of a
    // share): a menu hidden under one could not be used.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    // close() therefore destroys the popup and hide() does not; code that wants to show it again
    // must hide it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The popup filters its own events, so eventFilter() sees a deactivation before the widget's
    // normal handling.
    installEventFilter(this);

    connect(m_logoutBtn, &QPushButton::clicked, this, &UserInfoDialog::sigLogout);
    connect(m_userInfoBtn, &QPushButton::clicked, this, &UserInfoDialog::sigOpenPersonSettingWidget);
    connect(m_accountBtn, &QPushButton::clicked, this, &UserInfoDialog::sigOpenPersonSettingWidget);
    // The slot hangs on the signal and not on the buttons, so PersonalSettingWidget(), which only
    // emits, opens the settings too. Being connected in the constructor, it runs before direct
    // connections made later by others.
    connect(this, &UserInfoDialog::sigOpenPersonSettingWidget, this,
            &UserInfoDialog::showPersonSettings);
}

// Not owned. The guarded pointer turns null when the window is destroyed, and showPersonSettings()
// then falls back to the popup.
void UserInfoDialog::setOwnerWindow(QWidget *window)
{
    m_ownerWindow = window;
}

void UserInfoDialog::setUserName(const QString &name)
{
    m_userName->setText(name);
}

QString UserInfoDialog::userName() const
{
    return m_userName->text();
}

void UserInfoDialog::PersonalSettingWidget()
{
    emit sigOpenPersonSettingWidget();
}

void UserInfoDialog::showPersonSettings()
{
    // A top-level window of its own: it outlives the popup and the home page.
    PersonSettingWidget *dialog = PersonSettingWidget::instance(nullptr);
    dialog->requestUserInfo();
    // Only a hidden window is placed; one already open stays where the user moved it. A minimised
    // window counts as visible, so it keeps its place and showNormal() restores it.
    if (!dialog->isVisible()) {
        centreOverWindow(dialog, m_ownerWindow ? m_ownerWindow.data() : this);
    }
    dialog->showNormal();
    dialog->raise();
    // Activating the settings window takes activation from the popup, which eventFilter() answers
    // by hiding it.
    dialog->activateWindow();
}

// Returning true ends the handling of the deactivation here; every other event goes on to the base
// class.
bool UserInfoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        return true;
    }
    return BaseShadowWidget::eventFilter(watched, event);
}

// Other keys do nothing and are not passed to the base class.
void UserInfoDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
    }
}
