/*
 * Builds a frameless dialog with one e-mail field and turns a confirmed press of the Sure button
 * into a signal carrying the typed text. The widgets are created once in the constructor, while
 * their texts are set separately so that a language change can set them again. One shared pointer
 * in this file holds the dialog between openings and is emptied at a log-out. The confirmation
 * question can outlast the dialog, so the code after it first checks that the dialog still exists.
 */
#include "bindemailwidget.h"

#include "entrance/entranceenvironment.h"
#include "widgets/windowretirer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// The window is 458 by 334, which leaves 16 pixels in each direction around this 442 by 318 form.
constexpr int kFormWidth = 442;
constexpr int kFormHeight = 318;
constexpr int kHeaderHeight = 59;
constexpr int kBackSize = 20;
constexpr int kTitleMinimumWidth = 271;
constexpr int kTitleMinimumHeight = 41;
constexpr int kLabelMinimumWidth = 65;
constexpr int kLabelHeight = 15;
constexpr int kEmailWidth = 301;
constexpr int kEmailHeight = 41;
constexpr int kSureWidth = 99;
constexpr int kSureHeight = 33;

// A QPointer turns null when the widget is destroyed, for instance along with its parent, so
// instance() then builds a new dialog instead of returning a dangling pointer.
QPointer<BindEmailWidget> s_instance;
} // namespace

BindEmailWidget::BindEmailWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setObjectName(QStringLiteral("BindEmailWidget"));
    // Has to come first: the lines below use the widgets it creates.
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();
    // Set after adjustSize, so the fixed size has the last word over the one computed from the
    // content.
    setFixedSize(kWindowWidth, kWindowHeight);
    // A window also when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Qt applies a modality only when the window is next shown, so it is set here, before the
    // first showing.
    setWindowModality(Qt::ApplicationModal);

    connect(m_form.btnBack, &QPushButton::clicked, this, &QWidget::close);
    // The title is a push button as well, so a click on it closes the dialog just like the arrow
    // beside it.
    connect(m_form.labelBack, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.btn_sure, &QPushButton::clicked, this, &BindEmailWidget::Slot_changePassWord);
}

BindEmailWidget *BindEmailWidget::instance(QWidget *parent)
{
    // The parent counts only when a dialog is made; while one exists, a different parent passed in
    // is ignored.
    if (!s_instance) {
        s_instance = new BindEmailWidget(parent);
    }
    return s_instance;
}

void BindEmailWidget::retireShared()
{
    QPointer<BindEmailWidget> dialog = s_instance;
    // Emptied before the old dialog is retired, so a call of instance() from then on cannot hand
    // out the dialog that is going away. The local pointer keeps hold of it for the next line.
    s_instance = nullptr;
    WindowRetirer::retire(dialog);
}

// Stacks three rows in gridLayout_2: header, input and button. With 59 pixels for the header and
// at most 59 for the button row, at least 200 of the form's 318 remain for the input row.
void BindEmailWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("BindEmailWidgetInner"));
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
    // Takes up the spare width, which keeps the back button and the title at the left.
    f.gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                          0, 2);
    f.gridLayout_2->addWidget(f.widget, 0, 0);

    f.widget_2 = new QWidget(f.inner);
    f.widget_2->setObjectName(QStringLiteral("widget_2"));
    f.widget_2->setFixedWidth(kFormWidth);
    f.gridLayout_5 = new QGridLayout(f.widget_2);
    f.gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    // Together with the equal spacer in row 2, this centres the input line vertically.
    f.gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                            0, 0);
    // Made without a parent; addLayout below puts it under gridLayout_5, which then owns it.
    f.horizontalLayout = new QHBoxLayout;
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->addStretch();
    f.label_inputEmail = new QLabel(f.widget_2);
    f.label_inputEmail->setObjectName(QStringLiteral("label_inputEmail"));
    // Wider than the form's 65 pixels where a language needs it.
    f.label_inputEmail->setMinimumSize(kLabelMinimumWidth, kLabelHeight);
    f.horizontalLayout->addWidget(f.label_inputEmail);
    f.lineEdit_inputEmail = new QLineEdit(f.widget_2);
    f.lineEdit_inputEmail->setObjectName(QStringLiteral("lineEdit_inputEmail"));
    f.lineEdit_inputEmail->setFixedSize(kEmailWidth, kEmailHeight);
    f.horizontalLayout->addWidget(f.lineEdit_inputEmail);
    f.horizontalLayout->addStretch();
    f.gridLayout_5->addLayout(f.horizontalLayout, 1, 0);
    f.gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                            2, 0);
    f.gridLayout_2->addWidget(f.widget_2, 1, 0);

    f.widget_3 = new QWidget(f.inner);
    f.widget_3->setObjectName(QStringLiteral("widget_3"));
    f.widget_3->setMaximumHeight(kHeaderHeight);
    f.gridLayout_3 = new QGridLayout(f.widget_3);
    f.gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    // Pushes the button to the right edge.
    f.gridLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                            0, 0);
    f.btn_sure = new QPushButton(f.widget_3);
    f.btn_sure->setObjectName(QStringLiteral("btn_sure"));
    f.btn_sure->setFixedSize(kSureWidth, kSureHeight);
    f.btn_sure->setCursor(Qt::PointingHandCursor);
    f.gridLayout_3->addWidget(f.btn_sure, 0, 1);
    f.gridLayout_2->addWidget(f.widget_3, 2, 0);

    // Comes last because it writes to widgets made above.
    retranslate();
}

// Sets every visible text that is translated, and leaves the typed address alone, so it can run
// again at any time after setupForm.
void BindEmailWidget::retranslate()
{
    setWindowTitle(tr("BindEmailWidget"));
    m_form.labelBack->setText(tr("Bind your Email"));
    m_form.label_inputEmail->setText(tr("input your Email"));
    m_form.btn_sure->setText(tr("Sure"));
}

void BindEmailWidget::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed. The base class gets the event
    // in either case.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    BaseShadowWidget::changeEvent(event);
}

// Despite its name, this handles the e-mail address and no password. A yes emits the address and
// leaves the dialog open; a no closes it.
void BindEmailWidget::Slot_changePassWord()
{
    // The question runs a loop of its own, in which this dialog may go (a log-out).
    QPointer<BindEmailWidget> self(this);
    const bool yes = EntranceEnvironment::instance().ask(this, tr("warn"),
                                                         tr("are you sure to Bind your Email ?"));
    // Without this check, both branches below would use a deleted object.
    if (!self) {
        return;
    }
    if (yes) {
        // Read after the question, so the signal carries what the field holds at the time of the
        // answer.
        emit signal_BindEmail(m_form.lineEdit_inputEmail->text());
    } else {
        close();
    }
}
