/*
 * Builds a dialog by hand inside the base class's layout and trims it to its type. The constructor
 * fixes the order: setupForm creates the widgets and default texts, scaled sizes replace the plain
 * ones, the type hides parts, and the buttons are wired to accept or reject. It also notes a
 * position from the parent, which showEvent uses for a notice, while questions are centred over a
 * window. Callers then supply the texts through setText.
 */
#include "messagehandlewidget.h"

#include "base/paths.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MessageHandleWidget::MessageHandleWidget(int type, QWidget *parent)
    : BaseShadowDialog(parent)
    , m_type(type)
{
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();

    resize(scaled(300), scaled(250));
    // The scaled sizes replace the plain ones from setupForm. setFixedHeight sets minimum and
    // maximum together, so the limits of 40 and 50 given there no longer hold.
    m_form.titleWidget->setFixedHeight(scaled(40));
    m_form.closeButton->setFixedSize(scaled(18), scaled(18));
    m_form.btnWidget->setFixedHeight(scaled(50));
    m_form.confirmButton->setFixedSize(scaled(80), scaled(35));
    m_form.cancelButton->setFixedSize(scaled(80), scaled(35));

    switch (m_type) {
    case Notice:
        setFixedSize(scaled(250), scaled(30));
        m_form.titleWidget->hide();
        m_form.btnWidget->hide();
        // The notice is too low for the shadow margin above and below and the
        // content's own margins: with them its one line of text is cut off.
        layout()->setContentsMargins(8, 0, 8, 0);
        // At scale 1, the 11 pixels above and below from setupForm would leave the text only 8 of
        // the notice's 30.
        m_form.verticalLayout->setContentsMargins(0, 0, 0, 0);
        m_closeTimer = new QTimer(this);
        m_closeTimer->setInterval(kNoticeAutoCloseMs);
        connect(m_closeTimer, &QTimer::timeout, this, &QDialog::accept);
        // The time runs from construction, not from the first show: a notice shown one second late
        // stays up for about two.
        m_closeTimer->start();
        // Both ids must match the object names given in setupForm, or the notice loses its blue
        // box and white text.
        setStyleSheet(QStringLiteral("#MessageHandleWidgetInner{background: #007ACC;border-radius:"
                                     "16px;}#content_label{color:white;}"));
        break;
    case SingleButton:
        m_form.closeButton->hide();
        m_form.cancelButton->hide();
        break;
    // Any type other than 0 and 1 keeps the whole form.
    default:
        break;
    }

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    // Create the dialog with new, and do not use a pointer to it after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);

    // Close and cancel both end in Rejected, so the result does not tell them apart.
    connect(m_form.closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form.confirmButton, &QPushButton::clicked, this, &QDialog::accept);

    if (parent) {
        // Just above the parent's top edge, centred on it.
        const QRect pg = parent->geometry();
        // At scale 1, for a 250 by 30 notice and a parent at (100, 200) that is 1000 wide, right()
        // is 1099, so x = 100 + 499 - 125 = 474 and y = 200 - 30 = 170.
        m_placement = QRect(pg.left() + (pg.right() - pg.left()) / 2 - width() / 2,
                            pg.top() - height(), width(), height());
    }
}

void MessageHandleWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("MessageHandleWidgetInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.inner->resize(390, 251);

    f.verticalLayout_2 = new QVBoxLayout(f.inner);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    f.verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.titleWidget = new QWidget(f.inner);
    f.titleWidget->setObjectName(QStringLiteral("titleWidget"));
    f.titleWidget->setMinimumHeight(40);
    f.titleWidget->setMaximumHeight(40);
    f.titleWidget->setLayoutDirection(Qt::RightToLeft);
    f.horizontalLayout = new QHBoxLayout(f.titleWidget);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(7);
    f.horizontalLayout->setContentsMargins(13, 0, 10, 0);
    f.closeButton = new QPushButton(f.titleWidget);
    f.closeButton->setObjectName(QStringLiteral("exitWidget_colse_btn"));
    f.closeButton->setFixedSize(16, 16);
    f.closeButton->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout->addWidget(f.closeButton);
    f.titleLabel = new QLabel(f.titleWidget);
    f.titleLabel->setObjectName(QStringLiteral("title_label"));
    // The bar runs right to left to put the close button on the right; the
    // title itself still reads from the left.
    f.titleLabel->setLayoutDirection(Qt::LeftToRight);
    f.horizontalLayout->addWidget(f.titleLabel);
    f.verticalLayout_2->addWidget(f.titleWidget);

    f.widget_2 = new QWidget(f.inner);
    f.widget_2->setObjectName(QStringLiteral("widget_2"));
    f.verticalLayout = new QVBoxLayout(f.widget_2);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(6);
    f.verticalLayout->setContentsMargins(11, 11, 11, 11);
    f.contentLabel = new QLabel(f.widget_2);
    f.contentLabel->setObjectName(QStringLiteral("content_label"));
    f.contentLabel->setAlignment(Qt::AlignCenter);
    f.contentLabel->setWordWrap(true);
    // Stretch 3 against 1 for the button row, whose fixed height caps its share: the label takes
    // the rest, or everything when the row is hidden.
    f.verticalLayout->addWidget(f.contentLabel, 3);

    f.btnWidget = new QWidget(f.widget_2);
    f.btnWidget->setObjectName(QStringLiteral("btnWidget"));
    f.btnWidget->setMinimumHeight(50);
    f.btnWidget->setMaximumHeight(50);
    f.horizontalLayout_2 = new QHBoxLayout(f.btnWidget);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(6);
    f.horizontalLayout_2->setContentsMargins(11, 11, 11, 11);
    f.confirmButton = new QPushButton(f.btnWidget);
    f.confirmButton->setObjectName(QStringLiteral("exitWidget_confirm_btn"));
    f.confirmButton->setFixedSize(80, 35);
    f.confirmButton->setCursor(Qt::PointingHandCursor);
    f.cancelButton = new QPushButton(f.btnWidget);
    f.cancelButton->setObjectName(QStringLiteral("exitWidget_cancel_btn"));
    f.cancelButton->setFixedSize(80, 35);
    f.cancelButton->setCursor(Qt::PointingHandCursor);
    // A stretch at each end keeps the buttons centred, also when cancel is hidden.
    f.horizontalLayout_2->addStretch();
    f.horizontalLayout_2->addWidget(f.confirmButton);
    f.horizontalLayout_2->addWidget(f.cancelButton);
    f.horizontalLayout_2->addStretch();
    f.verticalLayout->addWidget(f.btnWidget, 1);
    f.verticalLayout_2->addWidget(f.widget_2);

    retranslateForm();
    QMetaObject::connectSlotsByName(f.inner);
}

// Called once, from setupForm. The title and content are placeholders until setText; calling this
// again on a language switch would overwrite the caller's texts.
void MessageHandleWidget::retranslateForm()
{
    setWindowTitle(tr("ExitHandleWidget"));
    m_form.titleLabel->setText(tr("exit_title"));
    m_form.contentLabel->setText(tr("exitLabel"));
    m_form.confirmButton->setText(tr("confirm"));
    m_form.cancelButton->setText(tr("cancel"));
}

// Does not resize the dialog, so a notice's content must fit its one line. A notice keeps the
// title but does not show it, as its title bar is hidden.
void MessageHandleWidget::setText(const QString &title, const QString &content)
{
    m_form.titleLabel->setText(title);
    m_form.contentLabel->setText(content);
}

// Leaves the title bar's close button in place, so the dialog can still be rejected, unlike type
// 1, which hides both.
void MessageHandleWidget::hideCancelButton()
{
    m_form.cancelButton->hide();
}

QString MessageHandleWidget::title() const
{
    return m_form.titleLabel->text();
}

QString MessageHandleWidget::content() const
{
    return m_form.contentLabel->text();
}

void MessageHandleWidget::showEvent(QShowEvent *event)
{
    // Read before QDialog::showEvent, which may position the dialog itself, so that the flag
    // reflects only an earlier move.
    const bool placedByCaller = testAttribute(Qt::WA_Moved);
    QDialog::showEvent(event);
    if (m_type == Notice) {
        // Null without a parent. In the constructor's example the shift down by the width, 250,
        // gives y = 420, which is 220 below the parent's top edge.
        if (!m_placement.isNull()) {
            // The notice drops from just above the parent into its upper part.
            setGeometry(m_placement.translated(0, width()));
        }
    } else if (!placedByCaller) {
        // A question belongs to the window it is about: its parent, or else
        // the window the user was working in.
        QWidget *over = parentWidget() ? parentWidget() : QApplication::activeWindow();
        // Null when there is no parent and no window of the program is active.
        centreOverWindow(this, over);
    }
}

void MessageHandleWidget::changeEvent(QEvent *event)
{
    // Titles and contents are the caller's; only the buttons follow a
    // language switch.
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("ExitHandleWidget"));
        m_form.confirmButton->setText(tr("confirm"));
        m_form.cancelButton->setText(tr("cancel"));
    }
    BaseShadowDialog::changeEvent(event);
}
