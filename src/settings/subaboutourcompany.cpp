/*
 * Shows the contact details, the client version and a log upload button in a two-column grid. The
 * constructor builds the form, applies the scaled sizes and fills in the version, then connects
 * the button and a double click on the version to the crash service. A language change sets the
 * texts again without rebuilding the form.
 */
#include "subaboutourcompany.h"

#include "base/appversion.h"
#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/icrashservice.h"
#include "widgets/baselabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// The maker's contact details.
const char kCompanyName[] = "Talmire Meeting Systems";
const char kContactEmail[] = "support@talmire.example";
const char kContactPhone[] = "+1 555 0100";

} // namespace

SubAboutOurCompany::SubAboutOurCompany(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    // Creates the widgets that the next two lines use, so it has to run first.
    setupForm();
    doDpiSize();
    // Set once here and left alone by retranslateForm, since the version does not depend on the
    // language.
    m_form.labelVersionValue->setText(QString::fromLatin1(kAppVersion));

    // The service lives on the kernel thread: each click queues one upload.
    if (ICrashService *crash = getKernel()->getInterface<ICrashService>()) {
        // Without a crash service neither connection is made: the button is still shown, but a
        // click does nothing.
        connect(m_form.btnLogReports, &QPushButton::clicked, crash, &ICrashService::uploadLogs);
        connect(m_form.labelVersionValue, &BaseLabel::sigMouseDoubleClicked, crash,
                &ICrashService::uploadLogs);
    }
}

// The dialog finds pages by this string, so it stays untranslated, unlike the title.
QString SubAboutOurCompany::panelName() const
{
    return QStringLiteral("OurCompany");
}

QString SubAboutOurCompany::panelTitle() const
{
    return tr("About US");
}

void SubAboutOurCompany::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubAboutOurCompany"));
    resize(850, 526);

    f.gridLayout = new QGridLayout(this);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setHorizontalSpacing(6);
    f.gridLayout->setVerticalSpacing(kRowSpacing);
    // The form's right margin of 320 would cut the texts off in the dialog's
    // page area; the page keeps the same margin on both sides instead.
    f.gridLayout->setContentsMargins(70, 70, 70, 11);

    f.labelCompanyName = new QLabel(this);
    f.labelCompanyName->setObjectName(QStringLiteral("label_companyName"));
    QFont font(QStringLiteral("Agency FB"), 10);
    font.setBold(true);
    font.setWeight(75);
    f.labelCompanyName->setFont(font);
    // The company name spans both columns; the rows below it put the caption in column 0 and the
    // value in column 1.
    f.gridLayout->addWidget(f.labelCompanyName, 0, 0, 1, 2);

    f.labelEmail = new QLabel(this);
    f.labelEmail->setObjectName(QStringLiteral("label_email"));
    f.labelEmail->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    f.labelEmail->setOpenExternalLinks(false);
    f.gridLayout->addWidget(f.labelEmail, 1, 0);
    f.labelEmailAddress = new QLabel(this);
    f.labelEmailAddress->setObjectName(QStringLiteral("label_emailAddress"));
    // Lets the user select the address with the mouse and copy it; the phone number gets the same
    // flag.
    f.labelEmailAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    f.gridLayout->addWidget(f.labelEmailAddress, 1, 1);

    f.labelPhone = new QLabel(this);
    f.labelPhone->setObjectName(QStringLiteral("label_Phone"));
    f.gridLayout->addWidget(f.labelPhone, 2, 0);
    f.labelPhoneNum = new QLabel(this);
    f.labelPhoneNum->setObjectName(QStringLiteral("label_phoneNum"));
    f.labelPhoneNum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    f.gridLayout->addWidget(f.labelPhoneNum, 2, 1);

    f.labelVersion = new QLabel(this);
    f.labelVersion->setObjectName(QStringLiteral("label_version"));
    f.gridLayout->addWidget(f.labelVersion, 3, 0);
    // A BaseLabel and not a plain QLabel, because the constructor needs its double-click signal.
    f.labelVersionValue = new BaseLabel(this);
    f.labelVersionValue->setObjectName(QStringLiteral("label_versionValue"));
    f.gridLayout->addWidget(f.labelVersionValue, 3, 1);

    f.widget = new QWidget(this);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.horizontalLayout = new QHBoxLayout(f.widget);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    f.btnLogReports = new QPushButton(f.widget);
    f.btnLogReports->setObjectName(QStringLiteral("btn_logreports"));
    f.btnLogReports->setMinimumSize(95, 30);
    f.btnLogReports->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout->addWidget(f.btnLogReports, 0, Qt::AlignLeft);
    f.gridLayout->addWidget(f.widget, 4, 0);

    // The expanding spacer in the last row takes the spare height, which keeps the rows above
    // together at the top.
    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5,
                          1);
    retranslateForm();
}

void SubAboutOurCompany::retranslateForm()
{
    // fromLatin1 turns each byte into one character, so the contact constants must stay within
    // Latin-1; a UTF-8 sequence in them would show as several wrong characters.
    m_form.labelCompanyName->setText(QString::fromLatin1(kCompanyName));
    m_form.labelEmail->setText(tr("email_address:"));
    m_form.labelEmailAddress->setText(QString::fromLatin1(kContactEmail));
    m_form.labelPhone->setText(tr("telephone:"));
    m_form.labelPhoneNum->setText(QString::fromLatin1(kContactPhone));
    m_form.labelVersion->setText(tr("current_version:"));
    m_form.btnLogReports->setText(tr("log reports"));
}

// Needs the layout and the button from setupForm, whose unscaled spacing it replaces.
void SubAboutOurCompany::doDpiSize()
{
    m_form.gridLayout->setVerticalSpacing(scaled(kRowSpacing));
    // The minimum width of 95 from setupForm is larger than the design width of 90, so it is
    // cleared first. At scale 1 the button ends up 90 by 30.
    m_form.btnLogReports->setMinimumSize(0, 0);
    m_form.btnLogReports->setFixedSize(scaled(kLogButtonWidth), scaled(kLogButtonHeight));
}

// The base class gets every event, language changes included, so its own handling still takes
// place.
void SubAboutOurCompany::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
