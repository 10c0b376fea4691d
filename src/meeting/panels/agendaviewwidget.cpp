/*
 * A modal, frameless popup that lists the periods of an agenda in a combo box and shows the chosen
 * one in a scroll area. The constructor builds the form, connects to the room service and only
 * then requests the periods. The answer arrives in onRequestPeriodsRet, which hands the periods to
 * the combo box together with m_periods and shows the selected one. Later choices in the combo box
 * reach switchPeriod directly and are served from m_periods without a new request. At most one
 * AgendaViewItem exists at a time; m_shownItem points to it, and clearPeriod deletes it before
 * another is made.
 */
#include "agendaviewwidget.h"

#include "meeting/panels/agendaviewitem.h"
#include "meeting/panels/qschedulecombobox.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "meeting/meetingscope.h"
#include "services/iroombizservice.h"
#include "services/speaker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 1067;
constexpr int kHeight = 660;
constexpr int kTitleHeight = 45;
constexpr int kComboHeight = 45;
constexpr int kCloseSize = 25;
} // namespace

AgendaViewWidget::AgendaViewWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setupForm();
    // Relies on the base class having installed a layout by the time its constructor returns.
    layout()->addWidget(m_form.inner);
    adjustSize();
    // Comes after adjustSize so that the fixed design size has the last word.
    doDpiSize();

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowModal);
    // Closing deletes the popup, so a pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // It goes with the meeting it was opened in.
    MeetingScope::adopt(this);
    // The period stands at the top. A closing stretch rather than a top-aligned
    // layout: an aligned layout is only as high as its size hint, which would
    // squeeze rows whose text wraps.
    m_form.verticalLayout_2->addStretch(1);

    connect(m_form.btnClose, &QPushButton::clicked, this, &QWidget::close);
    // Without a kernel the service pointer is null as well, and both cases end in the warning
    // below.
    IKernel *kernel = getKernel();
    if (IRoomBizService *agenda = kernel ? kernel->getInterface<IRoomBizService>() : nullptr) {
        connect(this, &AgendaViewWidget::sigRequestPeriods, agenda, &IRoomBizService::getPeriods);
        connect(agenda, &IRoomBizService::sigGetPeriodsRet, this,
                &AgendaViewWidget::onRequestPeriodsRet);
    } else {
        qWarning("AgendaViewWidget::AgendaViewWidget: no RoomBizService, the agenda stays empty");
    }
    // The row index of the combo box serves as the key into m_periods. With no row selected Qt
    // reports -1, which the cast turns into 4294967295; unless the map has that key, switchPeriod
    // just leaves the area empty.
    connect(m_form.cbBoxPeriods, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { switchPeriod(static_cast<uint32_t>(index)); });

    qRegisterMetaType<Speaker>("Speaker");
    // Emitted last: the request needs the connection to the service, and an answer that comes at
    // once needs the slot connected.
    emit sigRequestPeriods();
}

void AgendaViewWidget::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("AgendaViewWidgetInner"));
    f.inner->setAttribute(Qt::WA_StyledBackground);
    f.verticalLayout_3 = new QVBoxLayout(f.inner);
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setSpacing(0);
    f.verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    f.widget_title = new QWidget(f.inner);
    f.widget_title->setObjectName(QStringLiteral("widget_title"));
    f.widget_title->setAttribute(Qt::WA_StyledBackground);
    f.horizontalLayout = new QHBoxLayout(f.widget_title);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(6);
    // Only the sides are set here; top and bottom keep the margins of the style. The left margin
    // of 36 matches that of the content below, so the title and the combo box start at the same
    // edge.
    const QMargins styleMargins = f.horizontalLayout->contentsMargins();
    f.horizontalLayout->setContentsMargins(36, styleMargins.top(), 11, styleMargins.bottom());
    f.labelTitle = new QLabel(f.widget_title);
    f.labelTitle->setObjectName(QStringLiteral("labelTitle"));
    f.horizontalLayout->addWidget(f.labelTitle);
    // The expanding spacer takes the free width and pushes the close button to the right edge; 895
    // is only its preferred width.
    f.horizontalLayout->addItem(
        new QSpacerItem(895, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.btnClose = new QPushButton(f.widget_title);
    f.btnClose->setObjectName(QStringLiteral("btnClose"));
    f.btnClose->setCursor(Qt::PointingHandCursor);
    f.horizontalLayout->addWidget(f.btnClose);
    f.verticalLayout_3->addWidget(f.widget_title);

    f.contentWidget = new QWidget(f.inner);
    f.contentWidget->setObjectName(QStringLiteral("contentWidget"));
    f.verticalLayout = new QVBoxLayout(f.contentWidget);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(10);
    f.verticalLayout->setContentsMargins(36, 20, 36, 0);
    f.cbBoxPeriods = new QScheduleComboBox(f.contentWidget);
    // Named for the style sheet; the class names its objects otherwise.
    f.cbBoxPeriods->setObjectName(QStringLiteral("cbBoxPeriods"));
    f.verticalLayout->addWidget(f.cbBoxPeriods);

    f.scrollArea = new QScrollArea(f.contentWidget);
    f.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // Content wider than the view would be cut off with no way to scroll to it, so the rows rely
    // on wrapping. The resizable setting below makes the content follow the width of the view.
    f.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f.scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below takes ownership. Its layout is installed
    // before that call, as QScrollArea requires for the content to be visible.
    f.gridAgendas = new QWidget();
    f.gridAgendas->setObjectName(QStringLiteral("gridAgendas"));
    f.gridAgendas->setGeometry(QRect(0, 0, 699, 380));
    f.gridLayoutAgenda = new QGridLayout(f.gridAgendas);
    f.gridLayoutAgenda->setObjectName(QStringLiteral("gridLayoutAgenda"));
    f.gridLayoutAgenda->setSpacing(0);
    f.gridLayoutAgenda->setContentsMargins(0, 0, 0, 0);
    f.verticalWidget = new QWidget(f.gridAgendas);
    f.verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    f.verticalLayout_2 = new QVBoxLayout(f.verticalWidget);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    f.verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    f.gridLayoutAgenda->addWidget(f.verticalWidget, 0, 0);
    f.scrollArea->setWidget(f.gridAgendas);
    f.verticalLayout->addWidget(f.scrollArea);
    f.verticalLayout_3->addWidget(f.contentWidget);
}

void AgendaViewWidget::doDpiSize()
{
    setFixedSize(scaled(kWidth), scaled(kHeight));
    m_form.widget_title->setFixedHeight(scaled(kTitleHeight));
    m_form.cbBoxPeriods->setFixedHeight(scaled(kComboHeight));
    m_form.btnClose->setFixedSize(scaled(kCloseSize), scaled(kCloseSize));
}

// On an error the current list and the shown period stay as they are.
void AgendaViewWidget::onRequestPeriodsRet(uint32_t errcode, QMap<uint32_t, Period> periods)
{
    if (errcode != 0) {
        return;
    }
    // The service answers everybody who listens whenever anyone asks: a later
    // answer is the whole agenda again, so it replaces the list.
    clearPeriod();
    const uint32_t selected = m_form.cbBoxPeriods->setPeriods(periods, m_periods);
    // The combo box signals only a change of index, so the period is shown here without relying on
    // that signal. Should both happen, the second switch simply replaces the item.
    if (!m_periods.isEmpty()) {
        switchPeriod(selected);
    }
}

// Clears first, so an index without a period leaves the area empty instead of showing the previous
// one.
void AgendaViewWidget::switchPeriod(uint32_t index)
{
    clearPeriod();
    const auto it = m_periods.constFind(index);
    if (it == m_periods.constEnd()) {
        return;
    }
    m_shownItem = new AgendaViewItem(m_form.verticalWidget);
    m_shownItem->setPeriod(*it);
    // Position 0 keeps the item above the closing stretch; appended after it, a short period would
    // sit at the bottom.
    m_form.verticalLayout_2->insertWidget(0, m_shownItem);
    // A child created under a parent that is already visible stays hidden until it is shown.
    m_shownItem->show();
}

// Removes only the shown item; m_periods, the combo box and the closing stretch stay. Calling it
// with nothing shown does nothing.
void AgendaViewWidget::clearPeriod()
{
    if (!m_shownItem) {
        return;
    }
    m_form.verticalLayout_2->removeWidget(m_shownItem);
    m_form.verticalLayout_2->update();
    delete m_shownItem;
    // Without this reset the next call would delete the same item again.
    m_shownItem = nullptr;
}
