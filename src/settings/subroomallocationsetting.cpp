/*
 * Builds the page in code, fills its controls from two stores and writes a click straight back to
 * the store it belongs to. The prompt and director choices live in the per-user configuration and
 * are followed by SaveConfig; the display, catheter and join-sound choices go to the settings
 * model. The form must exist before anything else runs, since scaling, connecting and loading all
 * reach through m_form. A language change replaces the texts and leaves the states alone.
 */
#include "subroomallocationsetting.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "services/room.h"
#include "widgets/appcontext.h"
#include "widgets/stoast.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The per-user prompt texts: "0" shows new messages, "1" does not.
const QString kPromptOn = QStringLiteral("0");
const QString kPromptOff = QStringLiteral("1");

// Null means there is no application context; callers then skip reading and saving.
QUserConfig *userConfig()
{
    AppContext *context = AppContext::instance();
    return context ? &context->userConfig() : nullptr;
}

} // namespace

SubRoomAllocationSetting::SubRoomAllocationSetting(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    setupForm();
    doDpiSize();

    // The video style crosses to the admin service under this name.
    qRegisterMetaType<Room::VedioStyle>("Room::VedioStyle");
    setHostRowVisible(false);

    connect(m_form.isDirector, &QCheckBox::clicked, this,
            &SubRoomAllocationSetting::isDirectorHandel);
    connect(m_form.isCathLab, &QCheckBox::clicked, this,
            &SubRoomAllocationSetting::isCathLabHandel);
    connect(m_form.enterOrExitPrompt, &QCheckBox::clicked, this,
            &SubRoomAllocationSetting::OnEnterOrExitPrompt);
    connect(m_form.isPrompt, &QCheckBox::clicked, this,
            &SubRoomAllocationSetting::SlotOperateNewMsgPrompt);

    // Setting the states below sends nothing: only clicks do.
    TmSettingsModel *model = settingsModel().data();
    m_form.dualScreenMode->setChecked(model->doubleScreenMode());

    // The ids given here are the numbers the model stores, so button(id) restores a choice and
    // idClicked hands back the value to store. For example, a stored 2 checks showCustom, and
    // clicking showPublisher stores 1.
    m_displayGroup = new QButtonGroup(this);
    m_displayGroup->setExclusive(true);
    m_displayGroup->addButton(m_form.showScreen, 0);
    m_displayGroup->addButton(m_form.showPublisher, 1);
    m_displayGroup->addButton(m_form.showCustom, 2);
    // A stored value of none of the three leaves the form's "shared screen".
    if (QAbstractButton *button = m_displayGroup->button(model->dualScreenShower())) {
        button->setChecked(true);
    }

    connect(m_form.dualScreenMode, &QCheckBox::clicked, this,
            &SubRoomAllocationSetting::onDualScreenModeClicked);
    connect(m_displayGroup, &QButtonGroup::idClicked, this,
            &SubRoomAllocationSetting::onDisplayClicked);

    if (QUserConfig *config = userConfig()) {
        const QString prompt = config->promptNewMsg();
        // A user with nothing stored counts as wanting prompts. A text other than empty, "0" or
        // "1" matches neither branch and leaves the box unchecked, as built.
        if (prompt.isEmpty() || prompt == kPromptOn) {
            m_form.isPrompt->setChecked(true);
        } else if (prompt == kPromptOff) {
            m_form.isPrompt->setChecked(false);
        }
        m_form.isDirector->setChecked(config->isDirector());
    }
    m_form.isCathLab->setChecked(model->isCatheterRoom());
    m_form.enterOrExitPrompt->setChecked(model->openPromptSound());
}

QString SubRoomAllocationSetting::panelName() const
{
    return QStringLiteral("RoomAllocationSettingPanel");
}

QString SubRoomAllocationSetting::panelTitle() const
{
    return tr("RoomAllocationSetting");
}

// Lays the form out in one grid column, rows 0 to 6. The heights set here are unscaled until
// doDpiSize replaces them. The widgets have the page or one of its blocks as parent, so Qt deletes
// them with it.
void SubRoomAllocationSetting::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubRoomAllocationSetting"));

    f.gridLayout = new QGridLayout(this);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    f.gridLayout->setContentsMargins(20, 15, 11, 11);

    f.caption = new QLabel(this);
    f.caption->setObjectName(QStringLiteral("label_RoomAllocation"));
    f.caption->setMinimumHeight(kCaptionMinHeight);
    f.gridLayout->addWidget(f.caption, 0, 0);

    f.dualBlock = new QWidget(this);
    f.dualBlock->setObjectName(QStringLiteral("widget_dualScreen"));
    f.dualBlock->setMinimumHeight(kDualBlockMinHeight);
    f.dualLayout = new QVBoxLayout(f.dualBlock);
    f.dualLayout->setObjectName(QStringLiteral("verticalLayout_dualScreen"));
    f.dualLayout->setContentsMargins(0, 0, 0, 0);
    f.dualScreenMode = new QCheckBox(f.dualBlock);
    f.dualScreenMode->setObjectName(QStringLiteral("checkBox_dualScreenMode"));
    f.dualLayout->addWidget(f.dualScreenMode);

    f.radioRow = new QWidget(f.dualBlock);
    f.radioRow->setObjectName(QStringLiteral("widget_dualScreenShower"));
    f.radioRow->setMinimumHeight(kRadioRowMinHeight);
    f.radioLayout = new QHBoxLayout(f.radioRow);
    f.radioLayout->setObjectName(QStringLiteral("horizontalLayout_dualScreenShower"));
    f.radioLayout->setSpacing(25);
    // Indented under the dual-screen box they belong to.
    f.radioLayout->setContentsMargins(20, 0, 0, 0);
    auto radio = [&f](const char *name) {
        auto *button = new QRadioButton(f.radioRow);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedHeight(kRadioHeight);
        f.radioLayout->addWidget(button);
        return button;
    };
    f.showScreen = radio("radioButton_showScreen");
    f.showPublisher = radio("radioButton_showPublisher");
    f.showCustom = radio("radioButton_showCustom");
    f.showScreen->setChecked(true);
    // Takes the spare width, so the radios stay together at the left.
    f.radioLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.dualLayout->addWidget(f.radioRow);
    f.gridLayout->addWidget(f.dualBlock, 1, 0);

    // The row must be free: QGridLayout would draw two widgets in one cell on top of each other.
    auto check = [this, &f](const char *name, int row) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        f.gridLayout->addWidget(box, row, 0);
        return box;
    };
    f.isPrompt = check("checkBox_isPrompt", 2);
    f.isCathLab = check("checkBox_isCathLab", 3);
    f.isDirector = check("checkBox_isDirector", 4);
    f.enterOrExitPrompt = check("checkBox_enterOrExitPrompt", 5);

    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6,
                          0);
    retranslateForm();
}

// Shared by setupForm and changeEvent; a control added to the form without a line here would come
// up blank.
void SubRoomAllocationSetting::retranslateForm()
{
    m_form.caption->setText(tr("Roomallocation"));
    m_form.dualScreenMode->setText(tr("Start dual display mode"));
    m_form.showScreen->setText(tr("Default Show Screen"));
    m_form.showPublisher->setText(tr("Default Show Publisher"));
    m_form.showCustom->setText(tr("Default Show Custom"));
    m_form.isPrompt->setText(tr("Is New Message need to be prompted"));
    m_form.isCathLab->setText(tr("Is Cath Lab"));
    m_form.isDirector->setText(tr("is director"));
    m_form.enterOrExitPrompt->setText(tr("enterOrExitPrompt"));
}

// Starts from the unscaled constants and not from the current sizes, so running it again does not
// scale twice. On the grid just the vertical gap changes; the horizontal one keeps the 6 from
// setupForm.
void SubRoomAllocationSetting::doDpiSize()
{
    m_form.gridLayout->setVerticalSpacing(scaled(kRowSpacing));
    m_form.caption->setMinimumHeight(scaled(kCaptionMinHeight));
    m_form.dualBlock->setMinimumHeight(scaled(kDualBlockMinHeight));
    m_form.radioRow->setMinimumHeight(scaled(kRadioRowMinHeight));
    for (QRadioButton *button : {m_form.showScreen, m_form.showPublisher, m_form.showCustom}) {
        button->setFixedHeight(scaled(kRadioHeight));
    }
}

void SubRoomAllocationSetting::setHostRowVisible(bool visible)
{
    m_form.enterOrExitPrompt->setVisible(visible);
}

bool SubRoomAllocationSetting::isHostRowVisible() const
{
    // isHidden reports the row's own flag, whereas isVisible would also be false while the page
    // itself is not on screen.
    return !m_form.enterOrExitPrompt->isHidden();
}

// Stores the choice before the signal goes out, so a receiver that reads the configuration finds
// the new value. Without a configuration the signal is still sent.
void SubRoomAllocationSetting::isDirectorHandel(bool status)
{
    if (QUserConfig *config = userConfig()) {
        config->setDirector(status);
        config->SaveConfig();
    }
    emit sigIsDirector(status);
}

void SubRoomAllocationSetting::isCathLabHandel(bool status)
{
    settingsModel()->setCatheterRoom(status);
}

void SubRoomAllocationSetting::OnEnterOrExitPrompt(bool status)
{
    settingsModel()->setOpenPromptSound(status);
}

void SubRoomAllocationSetting::SlotOperateNewMsgPrompt()
{
    // The box has already toggled when clicked arrives, so this is the new state. Ticked is stored
    // as "0" and unticked as "1", the reverse of what a boolean would suggest.
    const bool prompt = m_form.isPrompt->isChecked();
    if (QUserConfig *config = userConfig()) {
        config->setPromptNewMsg(prompt ? kPromptOn : kPromptOff);
        config->SaveConfig();
    }
    SToast::instance()->setMessageVDuration(
        this, prompt ? tr("New messages are notified") : tr("New messages are not notified"),
        kToastMs);
}

void SubRoomAllocationSetting::onDualScreenModeClicked(bool checked)
{
    settingsModel()->setDoubleScreenMode(checked);
}

// The model is updated before the signal, so a receiver that reads it gets the new choice.
// Clicking the radio that is already chosen comes through here too and repeats both steps.
void SubRoomAllocationSetting::onDisplayClicked(int id)
{
    settingsModel()->setDualScreenShower(id);
    emit sigHideNoVideoUsers();
}

void SubRoomAllocationSetting::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    // The base class gets the event in either case, including the language change handled above.
    SubSettingPanelBase::changeEvent(event);
}
