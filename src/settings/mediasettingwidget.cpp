/*
 * Builds the settings dialog and keeps three things in step: the page stack, the index buttons,
 * whose group ids are stack indices, and the map from page name to index. The constructor lays out
 * the form, creates the pages from the registry and then clicks the button of the requested page.
 * A click runs through the button group to btnIndexClicked, which switches the stack. When a peer
 * update shows that the own role is no longer host or co-host, the host pages are deleted and the
 * rest renumbered; a later promotion does not bring them back.
 */
#include "mediasettingwidget.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/records.h"
#include "settings/subroomallocationsetting.h"
#include "settings/subscreensharesetting.h"
#include "settings/subsettingpanelbase.h"
#include "widgets/buttontextfit.h"
#include "widgets/appcontext.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

const char MediaSettingWidget::kDefaultPanel[] = "videoSettingPanel";

namespace {

// Looked up on each call rather than cached. The result can be null, and the callers then act as
// if there were no room.
IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

// A co-host counts as a host here, so a change between these two roles neither closes pages nor
// hides the host row.
bool isHostRole(int role)
{
    return role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost;
}

} // namespace

MediaSettingWidget::MediaSettingWidget(const QString &panelId, const SettingsPageRegistry &pages)
    : BaseShadowWidget(nullptr)
    , m_buttons(new QButtonGroup(this))
{
    registerRecordMetaTypes();

    // Has to come first: addPanel needs the stack and the button column, and applySizes needs the
    // title bar. The button group already exists from the initialiser list, because
    // retranslateForm walks it at the end of setupForm.
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();

    // The dialog must be created with new, and a pointer kept by a caller dangles once the window
    // is closed unless it is a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);

    // Exclusive checking lets one click() both check the new button and uncheck the old one, so no
    // other code here touches the checked state.
    m_buttons->setExclusive(true);
    connect(m_buttons, &QButtonGroup::idClicked, this, &MediaSettingWidget::btnIndexClicked);
    connect(m_form.closeButton, &QPushButton::clicked, this, &QWidget::close);

    // The pages must exist before showPanel, which finds them through the map addPanel fills. If
    // the id is unknown, showPanel does nothing and the page chosen at the end of buildPanels
    // stays.
    buildPanels(pages);
    showPanel(panelId);
    applySizes();
}

// The pages are still alive during this body, since Qt deletes child widgets in the base
// destructor. A value that a page wrote to the model only in its own destructor would therefore
// miss this save. Without an application context nothing is saved.
MediaSettingWidget::~MediaSettingWidget()
{
    // Whatever the pages changed in the settings model reaches the ini file
    // at the latest now.
    if (AppContext *context = AppContext::instance()) {
        context->userConfig().SaveConfig();
    }
}

// Sets unscaled design sizes only; applySizes replaces the ones that depend on the DPI scale once
// the pages are in.
void MediaSettingWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("MediaSettingInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.inner->resize(1027, 600);

    f.verticalLayout_3 = new QVBoxLayout(f.inner);
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setSpacing(0);
    f.verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    f.titleWidget = new QWidget(f.inner);
    f.titleWidget->setObjectName(QStringLiteral("MediaSettingTitleWidget"));
    f.titleWidget->setAttribute(Qt::WA_StyledBackground);
    f.titleWidget->setMinimumHeight(kTitleHeight);
    f.titleWidget->setMaximumHeight(kTitleHeight);
    f.horizontalLayout = new QHBoxLayout(f.titleWidget);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    f.horizontalLayout->setContentsMargins(18, 0, 18, 0);
    f.labelTitle = new QLabel(f.titleWidget);
    f.labelTitle->setObjectName(QStringLiteral("MediaSetting_label_title"));
    f.horizontalLayout->addWidget(f.labelTitle);
    f.horizontalLayout->addStretch(1);
    f.closeButton = new QPushButton(f.titleWidget);
    f.closeButton->setObjectName(QStringLiteral("settings_close_btn"));
    f.closeButton->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    f.closeButton->setCursor(Qt::PointingHandCursor);
    f.closeButton->setFocusPolicy(Qt::NoFocus);
    f.horizontalLayout->addWidget(f.closeButton);
    f.verticalLayout_3->addWidget(f.titleWidget);

    f.body = new QWidget(f.inner);
    f.body->setObjectName(QStringLiteral("widget"));
    f.horizontalLayout_2 = new QHBoxLayout(f.body);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(0);
    f.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.indexPanel = new QWidget(f.body);
    f.indexPanel->setObjectName(QStringLiteral("widget_index_panel"));
    f.indexPanel->setAttribute(Qt::WA_StyledBackground);
    f.indexPanel->setFixedWidth(kIndexPanelWidth);
    f.verticalLayout_index = new QVBoxLayout(f.indexPanel);
    f.verticalLayout_index->setObjectName(QStringLiteral("verticalLayout_index"));
    f.verticalLayout_index->setSpacing(8);
    f.verticalLayout_index->setContentsMargins(6, 10, 6, 0);
    // This spacer takes the spare height and pushes the buttons to the top. It must stay the last
    // item of the column, because addPanel inserts just before the last item.
    f.verticalLayout_index->addItem(
        new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    f.horizontalLayout_2->addWidget(f.indexPanel);

    f.stack = new QStackedWidget(f.body);
    f.stack->setObjectName(QStringLiteral("settingStackedWidget"));
    f.horizontalLayout_2->addWidget(f.stack, 1);
    f.verticalLayout_3->addWidget(f.body, 1);

    retranslateForm();
}

// Each button's id is the stack index of its page, so the page can be found from the button and
// asked for its title again. During setupForm there are no buttons yet and only the dialog title
// is set.
void MediaSettingWidget::retranslateForm()
{
    m_form.labelTitle->setText(tr("System Seeting Title"));
    for (QAbstractButton *button : m_buttons->buttons()) {
        if (auto *page
            = qobject_cast<SubSettingPanelBase *>(m_form.stack->widget(m_buttons->id(button)))) {
            setIndexText(button, page->panelTitle());
        }
    }
}

// Indices count the pages actually built, not the registry positions. With the built-in pages a
// host gets MeetingManage at 0, RoomAllocation at 1 and Video at 2; for others the two host pages
// are skipped, so RoomAllocation is at 0 and Video at 1.
void MediaSettingWidget::buildPanels(const SettingsPageRegistry &pages)
{
    IRoomService *room = roomService();
    if (room) {
        // Connected before the first role is read, so an update sent after that read still reaches
        // onPeerUpdate.
        connect(room, &IRoomService::sigPeerUpdate, this, &MediaSettingWidget::onPeerUpdate);
    }

    for (const SettingsPageRegistry::Entry &entry : pages.entries()) {
        // The role is read afresh for every host page.
        const bool hostPage = entry.audience == SettingsPageAudience::Hosts;
        if (hostPage && !isOwnPeerHost()) {
            continue;
        }
        // The dialog is only the first parent; adding the page to the stack reparents it. A
        // factory that returns null leaves no gap in the indices.
        SubSettingPanelBase *panel = entry.create(this);
        if (!panel) {
            continue;
        }
        addPanel(panel);
        if (hostPage) {
            m_hostPanels.append(panel);
        }
        if (auto *allocation = qobject_cast<SubRoomAllocationSetting *>(panel)) {
            allocation->setHostRowVisible(isOwnPeerHost());
        }
    }

    // Index 0 stands in when the default page was not built, and the range check covers an empty
    // stack. Setting the stack directly leaves every button unchecked until showPanel clicks one.
    const int defaultIndex = m_panelIndex.value(QString::fromLatin1(kDefaultPanel), 0);
    if (defaultIndex < m_form.stack->count()) {
        m_form.stack->setCurrentIndex(defaultIndex);
    }
}

// The casts pick out the two page types that have signals beyond those of the base class. Qt drops
// these connections when a page is deleted, so closeHostPanels need not undo them.
void MediaSettingWidget::connectRelays(SubSettingPanelBase *panel)
{
    connect(panel, &SubSettingPanelBase::sigHideNoVideoUsers, this,
            &MediaSettingWidget::sigHideNoVideoUsers);
    if (auto *share = qobject_cast<SubScreenShareSetting *>(panel)) {
        connect(share, &SubScreenShareSetting::sigSetScreenShareStyleByLocal, this,
                &MediaSettingWidget::sigSetShareStyleByLocal);
    }
    if (auto *allocation = qobject_cast<SubRoomAllocationSetting *>(panel)) {
        connect(allocation, &SubRoomAllocationSetting::sigIsDirector, this,
                &MediaSettingWidget::sigHideBackground);
    }
}

// A long title ("Course backgroud setting") is set in a smaller font rather
// than cut at the button's edge.
void MediaSettingWidget::setIndexText(QAbstractButton *button, const QString &text)
{
    // The text goes in before the fitting, because fitButtonText is handed only the button, the
    // width and the padding.
    button->setText(text);
    fitButtonText(button, scaled(kIndexButtonWidth), kIndexTextPadding);
}

// The page must not be null. A second page with the same name takes over the map entry, leaving
// the first reachable by its button only. A page added by a direct call is not in m_hostPanels, so
// it stays when the role drops.
int MediaSettingWidget::addPanel(SubSettingPanelBase *panel)
{
    const int index = m_form.stack->addWidget(panel);

    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("settingIndexBtn"));
    button->setFixedSize(scaled(kIndexButtonWidth), scaled(kIndexButtonHeight));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    setIndexText(button, panel->panelTitle());
    QVBoxLayout *column = m_form.verticalLayout_index;
    // The spacer is the last item, so count() - 1 is the slot just above it: with two buttons
    // present the count is 3 and the new button goes in at 2.
    column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);

    // The id is given explicitly because the group would otherwise assign a negative one, which
    // btnIndexClicked ignores.
    m_buttons->addButton(button, index);
    m_indexButtons.insert(panel, button);
    m_panelIndex.insert(panel->panelName(), index);
    connectRelays(panel);
    return index;
}

// Goes through click() rather than the stack, so that the button's checked state and the visible
// page change together, just as for a user's click.
void MediaSettingWidget::showPanel(const QString &panelId)
{
    const auto it = m_panelIndex.constFind(panelId);
    if (it == m_panelIndex.constEnd()) {
        return;
    }
    if (QAbstractButton *button = m_buttons->button(it.value())) {
        button->click();
    }
}

void MediaSettingWidget::btnIndexClicked(int index)
{
    if (index >= 0 && index < m_form.stack->count()) {
        m_form.stack->setCurrentIndex(index);
    }
}

QStringList MediaSettingWidget::panelNames() const
{
    QStringList names;
    for (int i = 0; i < m_form.stack->count(); ++i) {
        if (auto *page = qobject_cast<SubSettingPanelBase *>(m_form.stack->widget(i))) {
            names.append(page->panelName());
        }
    }
    return names;
}

// An empty stack has no current widget; the cast then gives null and the name is empty.
QString MediaSettingWidget::currentPanelName() const
{
    auto *page = qobject_cast<SubSettingPanelBase *>(m_form.stack->currentWidget());
    return page ? page->panelName() : QString();
}

SubSettingPanelBase *MediaSettingWidget::panel(const QString &panelId) const
{
    const auto it = m_panelIndex.constFind(panelId);
    if (it == m_panelIndex.constEnd()) {
        return nullptr;
    }
    return qobject_cast<SubSettingPanelBase *>(m_form.stack->widget(it.value()));
}

// Replaces the raw sizes from setupForm and fixes the dialog's size. At a scale of 1.5 the 750 by
// 600 design becomes 1125 by 900 and the title bar grows from 50 to 75.
void MediaSettingWidget::applySizes()
{
    setFixedSize(scaled(kWidth), scaled(kHeight));
    m_form.titleWidget->setFixedHeight(scaled(kTitleHeight));
    m_form.closeButton->setFixedSize(scaled(kCloseButtonSize), scaled(kCloseButtonSize));
    m_form.indexPanel->setFixedWidth(scaled(kIndexPanelWidth));
}

// Without a room service the answer is no, so host pages are left out.
bool MediaSettingWidget::isOwnPeerHost() const
{
    IRoomService *room = roomService();
    return room && isHostRole(room->getCurrentPeer().role);
}

void MediaSettingWidget::onPeerUpdate(const PeerInfo &peer)
{
    // Id 0 is dropped first, so such an update cannot match a current id that is also 0. Updates
    // with a host role need no action, since this slot only takes pages away.
    if (peer.id == 0 || isHostRole(peer.role)) {
        return;
    }
    // The own id is read now: a rejoin may have brought a new one.
    IRoomService *room = roomService();
    if (!room || peer.id != room->getCurrentId()) {
        return;
    }
    closeHostPanels();
}

void MediaSettingWidget::closeHostPanels()
{
    // The join-sound row of the room allocation page is a host control too.
    for (int i = 0; i < m_form.stack->count(); ++i) {
        if (auto *allocation = qobject_cast<SubRoomAllocationSetting *>(m_form.stack->widget(i))) {
            allocation->setHostRowVisible(false);
        }
    }
    if (m_hostPanels.isEmpty()) {
        return;
    }
    // Noted before the loop, because taking the current page out of the stack makes another one
    // current.
    const QString shown = currentPanelName();
    bool shownClosed = false;
    for (SubSettingPanelBase *panel : qAsConst(m_hostPanels)) {
        shownClosed = shownClosed || panel->panelName() == shown;
        m_panelIndex.remove(panel->panelName());
        if (QPushButton *button = m_indexButtons.take(panel)) {
            m_buttons->removeButton(button);
            delete button;
        }
        // removeWidget only takes the page out of the stack and does not free it, hence the delete
        // after it.
        m_form.stack->removeWidget(panel);
        delete panel;
    }
    m_hostPanels.clear();
    // Must run before showPanel, which would otherwise look up old indices. For a host with all
    // nine built-in pages, removing indices 0 and 6 moves Video from 2 to 1 and About from 8 to 6.
    renumber();
    if (shownClosed) {
        // Without the default page the first remaining one is shown. If no page is left, value(0)
        // gives an empty name, and showPanel finds nothing in the empty map.
        const QString fallback = m_panelIndex.contains(QString::fromLatin1(kDefaultPanel))
                                     ? QString::fromLatin1(kDefaultPanel)
                                     : panelNames().value(0);
        showPanel(fallback);
    }
}

void MediaSettingWidget::renumber()
{
    m_panelIndex.clear();
    for (int i = 0; i < m_form.stack->count(); ++i) {
        auto *page = qobject_cast<SubSettingPanelBase *>(m_form.stack->widget(i));
        if (!page) {
            continue;
        }
        m_panelIndex.insert(page->panelName(), i);
        if (QPushButton *button = m_indexButtons.value(page)) {
            // btnIndexClicked uses the id as a stack index. If About kept id 8 with seven pages
            // left, its click would be out of range and ignored.
            m_buttons->setId(button, i);
        }
    }
}

void MediaSettingWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    BaseShadowWidget::changeEvent(event);
}
