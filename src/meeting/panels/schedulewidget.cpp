/*
 * Builds the speech chooser window and drives it from the agenda's answers. The constructor builds
 * the form, connects the room and share services and then sends the request for periods. The
 * answer fills the combo box and m_periods together, so a combo position is also the key into the
 * map. switchPeriod looks that key up and turns the period's speeches into cards, whether it was
 * called for a new answer, a report of the current period or the user's own choice in the box. A
 * click on a card or on skip ends in a signal to the share service and closes the window, guarded
 * by m_decided and the meeting token.
 */
#include "schedulewidget.h"

#include "meeting/panels/courseplanwidget.h"
#include "meeting/panels/qschedulecombobox.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iroombizservice.h"
#include "services/ishareservice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 1083;
constexpr int kHeight = 676;
constexpr int kTitleHeight = 45;
constexpr int kComboHeight = 45;
constexpr int kBarHeight = 60;
constexpr int kColumnGap = 50;
constexpr int kCloseSize = 25;
constexpr int kSkipWidth = 90;
constexpr int kSkipHeight = 45;
constexpr int kCardSpacing = 20;
} // namespace

ScheduleWidget *ScheduleWidget::s_instance = nullptr;

// The parent counts only when a window is created; while one exists it is returned as it is, under
// its old parent. The pointer is good only until the window closes, because closing deletes it.
ScheduleWidget *ScheduleWidget::instance(QWidget *parent)
{
    if (!s_instance) {
        s_instance = new ScheduleWidget(parent);
    }
    return s_instance;
}

// The order matters: the form must exist before its widgets are connected, and the services must
// be connected before init() emits the request, or the request would reach nobody and the list
// would stay empty.
ScheduleWidget::ScheduleWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();

    // A window even when given a parent.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The token remembers which meeting the window was opened in; the pick and skip handlers test
    // it before they pass anything on.
    m_meeting = MeetingScope::adopt(this);

    // Cards stand at the top of their column. A closing stretch rather than a
    // top-aligned layout: an aligned layout is only as high as its size hint,
    // which would squeeze cards whose text wraps.
    for (QVBoxLayout *column : {m_form.verticalLayout_3, m_form.verticalLayout_4}) {
        column->setSpacing(kCardSpacing);
        column->addStretch(1);
    }

    connect(m_form.btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_form.btnSkip, &QPushButton::clicked, this, &ScheduleWidget::onSkipSelectSpeaker);
    // Without a kernel both service pointers are null. The window still opens and can be closed,
    // and only the warnings tell that requests or choices lead nowhere.
    IKernel *kernel = getKernel();
    if (IRoomBizService *agenda = kernel ? kernel->getInterface<IRoomBizService>() : nullptr) {
        connect(this, &ScheduleWidget::sigRequestPeriods, agenda, &IRoomBizService::getPeriods);
        connect(agenda, &IRoomBizService::sigGetPeriodsRet, this,
                &ScheduleWidget::onRequestPeriodsRet);
        connect(this, &ScheduleWidget::sigRequestCurrentPeriod, agenda,
                &IRoomBizService::getCurrentPeriod);
        connect(agenda, &IRoomBizService::sigGetCurrentPeriodRet, this,
                &ScheduleWidget::onRequestCurrentPeriodRet);
    } else {
        qWarning("ScheduleWidget::ScheduleWidget: no RoomBizService, no speaker to choose");
    }
    // Handles changes made by the user. The code that fills or moves the box blocks this signal
    // and calls switchPeriod itself. An index of -1, meaning no selection, becomes 4294967295 in
    // the cast, a key m_periods does not hold, so the cards are just cleared.
    connect(m_form.cbBoxPeriods, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { switchPeriod(static_cast<uint32_t>(index)); });
    if (IShareService *share = kernel ? kernel->getInterface<IShareService>() : nullptr) {
        connect(this, &ScheduleWidget::sigSeleteSpeaker, share, &IShareService::onSelectSpeaker);
        connect(this, &ScheduleWidget::sigSkipSeleteSpeaker, share,
                &IShareService::onSkipSelectSpeaker);
    } else {
        qWarning("ScheduleWidget::ScheduleWidget: no ShareService, a choice goes nowhere");
    }

    init();
    doDpiSize();
}

// The check matters for a window constructed directly rather than through instance(): its end must
// not clear the pointer to another window that is still open.
ScheduleWidget::~ScheduleWidget()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void ScheduleWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("ScheduleWidgetInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.verticalLayout_5 = new QVBoxLayout(f.inner);
    f.verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    f.verticalLayout_5->setSpacing(0);
    f.verticalLayout_5->setContentsMargins(0, 0, 0, 0);

    f.verticalWidget = new QWidget(f.inner);
    f.verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    f.verticalLayout = new QVBoxLayout(f.verticalWidget);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(6);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);
    f.verticalLayout_5->addWidget(f.verticalWidget);

    f.ScheduleTitleWidget = new QWidget(f.verticalWidget);
    f.ScheduleTitleWidget->setObjectName(QStringLiteral("ScheduleTitleWidget"));
    f.ScheduleTitleWidget->setAttribute(Qt::WA_StyledBackground);
    f.horizontalLayout = new QHBoxLayout(f.ScheduleTitleWidget);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(0);
    f.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Equal expanding spacers on both sides centre the title in the room left of the close button,
    // not in the whole bar.
    f.horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.labelTitle = new QLabel(tr("please select your speech"), f.ScheduleTitleWidget);
    f.labelTitle->setObjectName(QStringLiteral("labelTitle"));
    f.horizontalLayout->addWidget(f.labelTitle);
    f.horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.btnClose = new QPushButton(f.ScheduleTitleWidget);
    f.btnClose->setObjectName(QStringLiteral("btnClose"));
    f.btnClose->setCursor(Qt::PointingHandCursor);
    f.btnClose->setStyleSheet(QStringLiteral("border-image:url(:/Resources/public/close.png);"));
    f.horizontalLayout->addWidget(f.btnClose);
    f.horizontalLayout->addItem(
        new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    f.verticalLayout->addWidget(f.ScheduleTitleWidget);

    f.widgetTitle = new QWidget(f.verticalWidget);
    f.widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    f.horizontalLayout_2 = new QHBoxLayout(f.widgetTitle);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(10);
    f.horizontalLayout_2->setContentsMargins(40, 9, 40, 9);
    f.cbBoxPeriods = new QScheduleComboBox(f.widgetTitle);
    // Named for the style sheet; the class names its objects otherwise.
    f.cbBoxPeriods->setObjectName(QStringLiteral("cbBoxPeriods"));
    f.horizontalLayout_2->addWidget(f.cbBoxPeriods);
    f.btnSkip = new QPushButton(tr("skip"), f.widgetTitle);
    f.btnSkip->setObjectName(QStringLiteral("btnSkip"));
    f.btnSkip->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout_2->addWidget(f.btnSkip);
    f.verticalLayout->addWidget(f.widgetTitle);

    f.widgetBody = new QWidget(f.verticalWidget);
    f.widgetBody->setObjectName(QStringLiteral("widgetBody"));
    f.verticalLayout_2 = new QVBoxLayout(f.widgetBody);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    // Only the top margin keeps the style's default; the other three are set here.
    const QMargins styleMargins = f.verticalLayout_2->contentsMargins();
    f.verticalLayout_2->setContentsMargins(40, styleMargins.top(), 40, 18);
    f.scrollArea = new QScrollArea(f.widgetBody);
    f.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    f.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, which is needed because the horizontal scroll bar
    // is off and wider content could not be reached. It also overrides the geometry given to
    // gridSpeakers below.
    f.scrollArea->setWidgetResizable(true);
    // Created without a parent; the scroll area takes ownership in setWidget() further down.
    f.gridSpeakers = new QWidget();
    f.gridSpeakers->setObjectName(QStringLiteral("gridSpeakers"));
    f.gridSpeakers->setGeometry(QRect(0, 0, 1445, 593));
    f.gridLayout = new QGridLayout(f.gridSpeakers);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(0);
    f.gridLayout->setContentsMargins(0, 0, 0, 0);

    f.speakerRow1 = new QWidget(f.gridSpeakers);
    f.speakerRow1->setObjectName(QStringLiteral("speakerRow1"));
    f.verticalLayout_3 = new QVBoxLayout(f.speakerRow1);
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    f.gridLayout->addWidget(f.speakerRow1, 0, 0);

    // An empty middle column that serves as the gap between the card columns. It has no stretch
    // and doDpiSize() fixes its width, so at scale 1 a grid 1000 wide gives each card column (1000
    // - 50) / 2 = 475.
    f.widget = new QWidget(f.gridSpeakers);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.gridLayout->addWidget(f.widget, 0, 1);

    f.speakerRow2 = new QWidget(f.gridSpeakers);
    f.speakerRow2->setObjectName(QStringLiteral("speakerRow2"));
    f.speakerRow2->setLayoutDirection(Qt::LeftToRight);
    f.verticalLayout_4 = new QVBoxLayout(f.speakerRow2);
    f.verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    f.verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    f.gridLayout->addWidget(f.speakerRow2, 0, 2);
    // Both columns equally wide, whatever the length of their texts.
    f.gridLayout->setColumnStretch(0, 1);
    f.gridLayout->setColumnStretch(2, 1);

    f.scrollArea->setWidget(f.gridSpeakers);
    f.verticalLayout_2->addWidget(f.scrollArea);
    f.verticalLayout->addWidget(f.widgetBody);
}

void ScheduleWidget::doDpiSize()
{
    setFixedSize(scaled(kWidth), scaled(kHeight));
    m_form.ScheduleTitleWidget->setFixedHeight(scaled(kTitleHeight));
    m_form.cbBoxPeriods->setFixedHeight(scaled(kComboHeight));
    m_form.widgetTitle->setFixedHeight(scaled(kBarHeight));
    m_form.widget->setFixedWidth(scaled(kColumnGap));
    m_form.btnClose->setFixedSize(scaled(kCloseSize), scaled(kCloseSize));
    m_form.btnSkip->setFixedSize(scaled(kSkipWidth), scaled(kSkipHeight));
}

void ScheduleWidget::init()
{
    // The chosen speaker crosses to the share service queued.
    qRegisterMetaType<Speaker>("Speaker");
    emit sigRequestPeriods();
}

// A failed answer leaves the periods and cards on display untouched. A successful but empty one
// removes them all, since the cards are cleared before the emptiness test.
void ScheduleWidget::onRequestPeriodsRet(uint32_t code, QMap<uint32_t, Period> periods)
{
    if (code != 0) {
        return;
    }
    // The service answers everybody who listens whenever anyone asks: a later
    // answer is the whole agenda again, so it replaces the list.
    clearSpeakerBox();
    // setPeriods renumbers the agenda: periods keyed 5 and 9, with 9 in progress, land in
    // m_periods under 0 and 1, and 1 is returned. It emits no index change, so the cards have to
    // be built by the explicit call below.
    const uint32_t selected = m_form.cbBoxPeriods->setPeriods(periods, m_periods);
    if (!m_periods.isEmpty()) {
        switchPeriod(selected);
    }
}

// Looks the period up by its id, since the box and the map are keyed by position. If the id is not
// in the list, or no periods have arrived yet, the display stays as it is.
void ScheduleWidget::onRequestCurrentPeriodRet(uint32_t code, Period period)
{
    if (code != 0) {
        return;
    }
    for (auto it = m_periods.cbegin(); it != m_periods.cend(); ++it) {
        if (it->id == period.id) {
            {
                // Blocked so that the cards are not built twice. The direct call after it also
                // covers the case where the index was already right and the box would have emitted
                // nothing.
                const QSignalBlocker blocker(m_form.cbBoxPeriods);
                m_form.cbBoxPeriods->setCurrentIndex(static_cast<int>(it.key()));
            }
            switchPeriod(it.key());
            return;
        }
    }
}

void ScheduleWidget::switchPeriod(uint32_t index)
{
    clearSpeakerBox();
    const auto it = m_periods.constFind(index);
    if (it == m_periods.constEnd()) {
        return;
    }
    // Sub-period and sub-host lines of the agenda are no speeches, and a
    // disabled speech cannot be picked.
    uint32_t n = 0;
    // n counts the cards shown, not the speakers read, so skipped lines leave no holes: with a
    // disabled second speaker of three, the first gets 0 and goes left, the third gets 1 and goes
    // right.
    for (const Speaker &speaker : it->speakers) {
        if (speaker.displaystyle == 0 && speaker.disabled == 0) {
            addSpeakerBox(speaker, n);
            ++n;
        }
    }
}

void ScheduleWidget::addSpeakerBox(Speaker speaker, uint32_t index)
{
    QWidget *column = index % 2 == 0 ? m_form.speakerRow1 : m_form.speakerRow2;
    auto *card = new CoursePlanWidget(column);
    card->setSpeaker(speaker);
    // The cast relies on setupForm() giving both card columns a QVBoxLayout. The constructor puts
    // a stretch at the end of each, and it must stay last: an empty column has count 1, so the
    // card goes in at 0; with two cards the count is 3 and the next goes in at 2.
    auto *columnLayout = static_cast<QVBoxLayout *>(column->layout());
    columnLayout->insertWidget(columnLayout->count() - 1, card); // above the stretch
    connect(card, &CoursePlanWidget::sigSelect, this, &ScheduleWidget::onSelectSpeaker);
    // A child created under a parent that is already visible starts hidden.
    card->show();
    m_cards.append(card);
}

// Takes out only the cards, so each column keeps its closing stretch, on which addSpeakerBox()
// depends. The cards are deleted at once, so this must not run from within a signal of one of
// them.
void ScheduleWidget::clearSpeakerBox()
{
    for (CoursePlanWidget *card : qAsConst(m_cards)) {
        if (QWidget *column = card->parentWidget()) {
            column->layout()->removeWidget(card);
        }
        disconnect(card, nullptr, this, nullptr);
        delete card;
    }
    m_cards.clear();
    m_form.gridLayout->update();
}

void ScheduleWidget::onSelectSpeaker(Speaker speaker)
{
    if (m_decided) {
        return;
    }
    // Set before emitting and closing, because the deletion on close is deferred and a second
    // click could still arrive. If the meeting is over the window closes all the same, but the
    // choice is dropped.
    m_decided = true;
    if (!MeetingScope::isOver(m_meeting)) {
        emit sigSeleteSpeaker(speaker);
    }
    close();
}

// Shares m_decided with onSelectSpeaker(), so whichever of pick and skip comes first wins and the
// other does nothing.
void ScheduleWidget::onSkipSelectSpeaker()
{
    if (m_decided) {
        return;
    }
    m_decided = true;
    if (!MeetingScope::isOver(m_meeting)) {
        emit sigSkipSeleteSpeaker();
    }
    close();
}
