/*
 * Builds a frameless dialog for a phone number, a verification code and a new password, and
 * reports the user's wishes by two signals: one asks for a code, the other carries the confirmed
 * change. The number is checked before a code is requested, and the change is sent only after a
 * confirmation question. Code and password are wiped both after sending and whenever the program
 * hides the dialog, while the phone number stays. One shared pointer in this file holds the dialog
 * between openings, and a log-out empties it.
 */
#include "changepasswordwidget.h"

#include "entrance/entranceenvironment.h"
#include "entrance/entrancerules.h"
#include "widgets/windowretirer.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// The form is 16 pixels smaller than the 458 by 334 window in both directions, which leaves room
// around it.
constexpr int kFormWidth = 442;
constexpr int kFormHeight = 318;
constexpr int kHeaderHeight = 59;
constexpr int kBackSize = 20;
constexpr int kTitleMinimumWidth = 271;
constexpr int kTitleMinimumHeight = 41;
constexpr int kRowHeight = 40;
constexpr int kPhoneMinimumWidth = 311;
constexpr int kShowPasswordSize = 25;
constexpr int kSureWidth = 99;
constexpr int kSureHeight = 33;

// Turns null by itself when the dialog is destroyed, also when its parent deletes it, so
// instance() can tell that a new one is needed.
QPointer<ChangePassWordWidget> s_instance;

// Makes a line edit owned by parent. The name has to be Latin-1, since QLatin1String reads it one
// byte per character.
QLineEdit *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}
} // namespace

ChangePassWordWidget::ChangePassWordWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setObjectName(QStringLiteral("ChangePassWordWidget"));
    // Creates the widgets that the layout call and the connections below rely on, so it has to run
    // before them.
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();
    // Overrides the size that adjustSize worked out from the content.
    setFixedSize(kWindowWidth, kWindowHeight);
    // A window also when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Set before the first showing, because Qt does not apply a changed modality to a window that
    // is already visible.
    setWindowModality(Qt::ApplicationModal);

    connect(m_form.btnBack, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.labelBack, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.btnGetCode, &QPushButton::clicked, this, &ChangePassWordWidget::slot_GetCode);
    connect(m_form.btn_sure, &QPushButton::clicked, this,
            &ChangePassWordWidget::Slot_changePassWord);
    // The clicked signal comes only from the user, not from setChecked. Code that changes the box
    // itself must therefore set the echo mode too, as clearSecrets does.
    connect(m_form.checkBoxShowPassword, &QCheckBox::clicked, this,
            &ChangePassWordWidget::SlotIsShowPassWord);
}

ChangePassWordWidget *ChangePassWordWidget::instance(QWidget *parent)
{
    // A parent given while the dialog exists has no effect; it stays with the parent of the first
    // call.
    if (!s_instance) {
        s_instance = new ChangePassWordWidget(parent);
    }
    return s_instance;
}

void ChangePassWordWidget::retireShared()
{
    QPointer<ChangePassWordWidget> dialog = s_instance;
    // The shared pointer is emptied before the retiring starts, so instance() can no longer return
    // the old dialog with the former account's number in it.
    s_instance = nullptr;
    WindowRetirer::retire(dialog);
}

// Lays out three rows in gridLayout_2: the header, the inputs and the button. The inputs sit in
// the middle column of a grid of their own, one per row: phone number, code, password.
void ChangePassWordWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("ChangePassWordWidgetInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.inner->resize(kFormWidth, kFormHeight);
    f.gridLayout_2 = new QGridLayout(f.inner);
    f.gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    f.gridLayout_2->setSpacing(0);
    f.gridLayout_2->setContentsMargins(0, 0, 0, 0);

    f.widget = new QWidget(f.inner);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setFixedSize(kFormWidth, kHeaderHeight);
    f.gridLayout = new QGridLayout(f.widget);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    f.btnBack = new QPushButton(f.widget);
    f.btnBack->setObjectName(QStringLiteral("btnBack"));
    f.btnBack->setFixedSize(kBackSize, kBackSize);
    f.btnBack->setCursor(Qt::PointingHandCursor);
    f.gridLayout->addWidget(f.btnBack, 0, 0);
    f.labelBack = new QPushButton(f.widget);
    f.labelBack->setObjectName(QStringLiteral("labelBack"));
    f.labelBack->setMinimumSize(kTitleMinimumWidth, kTitleMinimumHeight);
    f.labelBack->setCursor(Qt::PointingHandCursor);
    f.gridLayout->addWidget(f.labelBack, 0, 1);
    // Takes the spare width at the right, so the back button and title stay left.
    f.gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                          0, 2);
    f.gridLayout_2->addWidget(f.widget, 0, 0);

    f.widget_2 = new QWidget(f.inner);
    f.widget_2->setObjectName(QStringLiteral("widget_2"));
    f.widget_2->setFixedWidth(kFormWidth);
    f.gridLayout_4 = new QGridLayout(f.widget_2);
    f.gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    f.gridLayout_4->setSpacing(6);
    // Spans all three input rows in column 0; its twin spans them in column 2. Equal spacers on
    // both sides keep the inputs centred. A fourth input row would need a larger span.
    f.gridLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                            0, 0, 3, 1);
    f.gridLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                            0, 2, 3, 1);

    f.inputPhoneNumber = makeLine(f.widget_2, "inputPhoneNumber");
    f.inputPhoneNumber->setFixedHeight(kRowHeight);
    // Sets the least width of the shared column, so the code and password boxes below become at
    // least 311 pixels wide too. Of the form's 442, that leaves 131 for margins, spacing and the
    // side spacers.
    f.inputPhoneNumber->setMinimumWidth(kPhoneMinimumWidth);
    f.gridLayout_4->addWidget(f.inputPhoneNumber, 0, 1);

    f.widget_get_code = new QWidget(f.widget_2);
    f.widget_get_code->setObjectName(QStringLiteral("widget_get_code"));
    f.widget_get_code->setAttribute(Qt::WA_StyledBackground);
    f.widget_get_code->setFixedHeight(kRowHeight);
    f.horizontalLayout_2 = new QHBoxLayout(f.widget_get_code);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // One pixel stays free on each side, so the content does not cover a thin border drawn on the
    // box. In the 40 pixel row this leaves 38 for the content.
    f.horizontalLayout_2->setContentsMargins(1, 1, 1, 1);
    f.inputVerificationCode_2 = makeLine(f.widget_get_code, "inputVerificationCode_2");
    // A line edit has a fixed height by default; Preferred lets this one grow to fill the box.
    f.inputVerificationCode_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.horizontalLayout_2->addWidget(f.inputVerificationCode_2);
    f.labelVerticalBar = new QLabel(f.widget_get_code);
    f.labelVerticalBar->setObjectName(QStringLiteral("labelVerticalBar"));
    f.horizontalLayout_2->addWidget(f.labelVerticalBar);
    f.btnGetCode = new QPushButton(f.widget_get_code);
    f.btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    f.btnGetCode->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_2->addWidget(f.btnGetCode);
    f.gridLayout_4->addWidget(f.widget_get_code, 1, 1);

    f.widget_password = new QWidget(f.widget_2);
    f.widget_password->setObjectName(QStringLiteral("widget_password"));
    f.widget_password->setAttribute(Qt::WA_StyledBackground);
    f.widget_password->setFixedHeight(kRowHeight);
    f.horizontalLayout_4 = new QHBoxLayout(f.widget_password);
    f.horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    f.horizontalLayout_4->setContentsMargins(1, 1, 1, 1);
    f.inputPassword = makeLine(f.widget_password, "inputPassword");
    // Matches the unchecked box below; the two have to start out in agreement, since only a click
    // brings SlotIsShowPassWord into play.
    f.inputPassword->setEchoMode(QLineEdit::Password);
    f.horizontalLayout_4->addWidget(f.inputPassword);
    f.checkBoxShowPassword = new QCheckBox(f.widget_password);
    f.checkBoxShowPassword->setObjectName(QStringLiteral("checkBoxShowPassword"));
    f.checkBoxShowPassword->setMinimumSize(kShowPasswordSize, kShowPasswordSize);
    f.checkBoxShowPassword->setChecked(false);
    f.horizontalLayout_4->addWidget(f.checkBoxShowPassword);
    f.gridLayout_4->addWidget(f.widget_password, 2, 1);
    f.gridLayout_2->addWidget(f.widget_2, 1, 0);

    f.widget_3 = new QWidget(f.inner);
    f.widget_3->setObjectName(QStringLiteral("widget_3"));
    f.widget_3->setMaximumHeight(kHeaderHeight);
    f.gridLayout_3 = new QGridLayout(f.widget_3);
    f.gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    // Keeps the button at the right edge.
    f.gridLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                            0, 0);
    f.btn_sure = new QPushButton(f.widget_3);
    f.btn_sure->setObjectName(QStringLiteral("btn_sure"));
    f.btn_sure->setFixedSize(kSureWidth, kSureHeight);
    f.btn_sure->setCursor(Qt::PointingHandCursor);
    f.gridLayout_3->addWidget(f.btn_sure, 0, 1);
    f.gridLayout_2->addWidget(f.widget_3, 2, 0);

    // Needs the widgets above, so it stays at the end.
    retranslate();
}

// Touches only captions and placeholders, so what the user has typed survives a change of
// language.
void ChangePassWordWidget::retranslate()
{
    setWindowTitle(tr("ChangePassWordWidget"));
    m_form.labelBack->setText(tr("Modify the PassWord"));
    m_form.inputPhoneNumber->setPlaceholderText(tr("phone number"));
    m_form.inputVerificationCode_2->setPlaceholderText(tr("verification code"));
    m_form.labelVerticalBar->setText(tr(" |"));
    m_form.btnGetCode->setText(tr("get code"));
    m_form.inputPassword->setPlaceholderText(tr("password"));
    m_form.btn_sure->setText(tr("Sure"));
}

void ChangePassWordWidget::changeEvent(QEvent *event)
{
    // Arrives when a translator is installed or removed, and may come while the dialog is hidden
    // between openings.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    BaseShadowWidget::changeEvent(event);
}

void ChangePassWordWidget::hideEvent(QHideEvent *event)
{
    // Closing by the back button or after a change; a minimised program keeps
    // what the user is typing.
    if (!event->spontaneous()) {
        clearSecrets();
    }
    BaseShadowWidget::hideEvent(event);
}

void ChangePassWordWidget::clearSecrets()
{
    m_form.inputVerificationCode_2->clear();
    m_form.inputPassword->clear();
    // Unchecking the box in code emits no clicked signal, so the next line masks the field itself.
    // Otherwise a password typed at the next opening would be readable although the box is
    // unchecked.
    m_form.checkBoxShowPassword->setChecked(false);
    m_form.inputPassword->setEchoMode(QLineEdit::Password);
}

void ChangePassWordWidget::slot_GetCode()
{
    // Read once, so the number that passes the checks is the very one sent.
    const QString mobile = m_form.inputPhoneNumber->text();
    // An empty field gets a message of its own, ahead of the format check. Either message ends the
    // request without a signal.
    if (mobile.isEmpty()) {
        EntranceEnvironment::instance().notice(this, tr("warn"),
                                               tr("please input your phone number "));
        return;
    }
    // The account service sends nothing for such a number, and no answer
    // would come: say so here, as the login page does.
    if (!EntranceRules::isValidMobile(mobile)) {
        EntranceEnvironment::instance().notice(this, tr("warn"), tr("phone number is invalide"));
        return;
    }
    // The dialog stays open, as the code still has to be typed into it.
    emit sigGetCode(mobile);
}

// Asks first, then sends, wipes and closes. After a no, the dialog stays open with its fields
// untouched, so the user can correct them and press Sure again.
void ChangePassWordWidget::Slot_changePassWord()
{
    // The question runs a loop of its own, in which this dialog may go (a log-out).
    QPointer<ChangePassWordWidget> self(this);
    const bool yes = EntranceEnvironment::instance().ask(
        this, tr("warn"), tr("are you sure to change your PassWord"));
    // The pointer is tested first: if the dialog went away during the question, no member may be
    // touched, whatever the answer was.
    if (!self || !yes) {
        return;
    }
    const QString password = m_form.inputPassword->text();
    // The form has a single password field, so the same text also serves as the confirmation. The
    // signal takes its strings by value, so wiping the fields afterwards does not change what was
    // sent.
    emit signal_channgePassWord(m_form.inputPhoneNumber->text(),
                                m_form.inputVerificationCode_2->text(), password, password);
    // Closing wipes the fields as well, through hideEvent, but only if it really hides the dialog;
    // this call does not depend on that.
    clearSecrets();
    close();
}

// Sets the mode from the state of the box instead of flipping it, so running it twice gives the
// same result.
void ChangePassWordWidget::SlotIsShowPassWord()
{
    m_form.inputPassword->setEchoMode(m_form.checkBoxShowPassword->isChecked()
                                          ? QLineEdit::Normal
                                          : QLineEdit::Password);
}
