#include "floatoperationwidget.h"

#include "chatbutton.h"
#include "participantbutton.h"

#include "meeting/panels/agendaviewwidget.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/iadminservice.h"
#include "services/iroombizservice.h"
#include "services/iroomservice.h"
#include "widgets/appcontext.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int kButtonWidth = 66;
constexpr int kButtonHeight = 45;
constexpr int kParticipantWidth = 75;
constexpr int kQuitWidth = 65;
constexpr int kQuitHeight = 30;
constexpr int kMediaIcon = 24;
constexpr int kOperationIcon = 28;
constexpr int kLayoutIcon = 24;
constexpr int kMediaSettingWidth = 2 * kButtonWidth + 7;
constexpr int kLayoutSettingWidth = 78;
constexpr int kQuitSettingWidth = 75;
constexpr int kLineMaxHeight = 55;
constexpr int kButtonFontPoints = 10;
constexpr int kMenuItemMarginX = 15;
constexpr int kMenuItemMarginY = 8;
constexpr int kMenuItemSpacing = 10;
constexpr int kMenuItemIcon = 15;
constexpr int kMenuItemFontPixels = 16;

constexpr char kTypeProperty[] = "type";
constexpr char kLayoutTypeProperty[] = "layout_type";
constexpr char kMenuActionProperty[] = "menuAction";
constexpr int kLayoutChosen = 7;

enum QuitChoice { CloseMeeting = 0, LeaveRoom = 1, CancelQuit = 2 };

struct LayoutItem
{
    PositionStyle style;
    const char *name;
};
// The layout menu's order.
constexpr LayoutItem kLayoutItems[] = {
    {FloatLeft, "float_left"},   {FloatTiling, "float_tiling"}, {FloatTop, "float_top"},
    {FloatRight, "float_right"}, {FloatRound, "float_round"},
};

const char *layoutName(int style)
{
    for (const LayoutItem &item : kLayoutItems) {
        if (item.style == style) {
            return item.name;
        }
    }
    return nullptr;
}

// Unknown layouts from the server fall back to the normal one.
PositionStyle knownStyle(int style)
{
    switch (style) {
    case FloatTop:
    case FloatLeft:
    case FloatRight:
    case FloatRound:
    case FloatTiling:
    case FloatDualMain:
    case FloatLeftBig:
        return PositionStyle(style);
    default:
        return FloatTop;
    }
}

IRoomService *roomService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<IRoomService>() : nullptr;
}

QAgoraSDKSignal *engine()
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

bool isDirector()
{
    AppContext *context = AppContext::instance();
    return context && context->userConfig().isDirector();
}

QSize scaledSize(int width, int height)
{
    return QSize(qRound(width * dpiScale()), qRound(height * dpiScale()));
}

template<typename Button>
Button *toolButton(QWidget *parent, const char *name, const QString &icon, int iconSize)
{
    auto *button = new Button(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    QFont font = button->font();
    font.setPointSize(kButtonFontPoints);
    button->setFont(font);
    return button;
}

QFrame *separator(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setMaximumHeight(kLineMaxHeight);
    return line;
}

} // namespace

FloatOperationWidget::FloatOperationWidget(QWidget *parent)
    : Widget(parent)
{
    setupForm();
    // Native, so that it stays above the video area's native views.
    winId();
    setObjectName(QStringLiteral("FloatOperationWidget"));
    applyDpiScale();
    m_form.btn_share_screen->installEventFilter(this);

    IKernel *kernel = getKernel();
    IRoomService *room = roomService();
    IAdminService *admin = kernel ? kernel->getInterface<IAdminService>() : nullptr;
    IRoomBizService *agenda = kernel ? kernel->getInterface<IRoomBizService>() : nullptr;

    connect(m_form.btn_chat, &QToolButton::clicked, this,
            &FloatOperationWidget::sigshowChatMessageWidget);
    connect(m_form.btn_participant, &QToolButton::clicked, this,
            &FloatOperationWidget::sigshowParticipantWidget);
    if (admin) {
        connect(this, &FloatOperationWidget::sigReadyCloseMeeting, admin,
                &IAdminService::closeMeeting);
    }
    connect(m_form.btn_quit_meeting, &QPushButton::clicked, this,
            &FloatOperationWidget::OnBtnQuitBtnClicked);
    connect(m_form.btn_schedule, &QToolButton::clicked, this,
            &FloatOperationWidget::requestPeriods);

    if (AppContext *context = AppContext::instance()) {
        ScreenCaptureController *controller = context->screenCaptureController();
        ScreenCaptureSettings *settings = controller ? controller->settings() : nullptr;
        if (settings && settings->shareActionPointer()) {
            m_form.btn_share_screen->setDefaultAction(settings->shareActionPointer());
        }
    }

    connect(m_form.btn_layout, &QToolButton::clicked, this,
            &FloatOperationWidget::OnBtnInterfaceLayoutBtnClicked);
    connect(m_form.btn_audio_setting, &QToolButton::clicked, this,
            &FloatOperationWidget::BtnAudioSettingModeChanged);
    connect(m_form.btn_video_setting, &QToolButton::clicked, this,
            &FloatOperationWidget::BtnVideoSettingModeChanged);
    if (admin) {
        connect(this, &FloatOperationWidget::sigFollowLayoutSet, admin,
                &IAdminService::setRoomLayout);
    }
    if (agenda) {
        connect(this, &FloatOperationWidget::sigRequestAgenda, agenda,
                &IRoomBizService::hasPeriods);
        connect(agenda, &IRoomBizService::sigHasPeriodsRet, this,
                &FloatOperationWidget::OpenAgendaWidget);
        connect(agenda, &IRoomBizService::sigHasPeriodsRet, this,
                &FloatOperationWidget::isHideBtnAgenda);
        connect(agenda, &IRoomBizService::sigChangeAgendaShow, this,
                &FloatOperationWidget::changeAgendaShow);
    }
    if (room) {
        connect(room, &IRoomService::sigRoomUpdate, this, &FloatOperationWidget::onRoomUpdate);
        connect(room, &IRoomService::sigLayoutFollowStatus, this,
                &FloatOperationWidget::setFollowLayout);
    }
    checkAgendaButton();
}

FloatOperationWidget::~FloatOperationWidget() = default;

void FloatOperationWidget::setupForm()
{
    resize(kDesignWidth, kDesignHeight);
    setWindowTitle(QStringLiteral("FloatOperationWidget"));

    m_form.verticalLayout = new QVBoxLayout(this);
    m_form.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_form.verticalLayout->setSpacing(0);
    m_form.verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_form.widget_func = new QWidget(this);
    m_form.widget_func->setObjectName(QStringLiteral("widget_func"));
    m_form.widget_func->setStyleSheet(QString());
    m_form.verticalLayout->addWidget(m_form.widget_func);

    m_form.horizontalLayout_5 = new QHBoxLayout(m_form.widget_func);
    m_form.horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    m_form.horizontalLayout_5->setSpacing(6);
    {
        const QMargins margins = m_form.horizontalLayout_5->contentsMargins();
        m_form.horizontalLayout_5->setContentsMargins(margins.left(), 0, margins.right(), 0);
    }

    // 1: own microphone and camera.
    m_form.widget_media_setting = new QWidget(m_form.widget_func);
    m_form.widget_media_setting->setObjectName(QStringLiteral("widget_media_setting"));
    m_form.widget_media_setting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_form.horizontalLayout_4 = new QHBoxLayout(m_form.widget_media_setting);
    m_form.horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_form.horizontalLayout_4->setSpacing(7);
    m_form.horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    m_form.btn_audio_setting
        = toolButton<QToolButton>(m_form.widget_media_setting, "btn_audio_setting",
                                  QStringLiteral(":/Resources/main/microphone.png"), kMediaIcon);
    m_form.btn_audio_setting->setText(tr("Audio"));
    m_form.horizontalLayout_4->addWidget(m_form.btn_audio_setting);
    m_form.btn_video_setting
        = toolButton<QToolButton>(m_form.widget_media_setting, "btn_video_setting",
                                  QStringLiteral(":/Resources/main/camera.png"), kMediaIcon);
    m_form.btn_video_setting->setText(tr("Video"));
    m_form.horizontalLayout_4->addWidget(m_form.btn_video_setting);
    m_form.horizontalLayout_5->addWidget(m_form.widget_media_setting, 0, Qt::AlignLeft);

    // 2 and 3: the room's buttons.
    m_form.line_1 = separator(m_form.widget_func, "line_1");
    m_form.horizontalLayout_5->addWidget(m_form.line_1);
    m_form.widget_operation = new QWidget(m_form.widget_func);
    m_form.widget_operation->setObjectName(QStringLiteral("widget_operation"));
    m_form.horizontalLayout_operation = new QHBoxLayout(m_form.widget_operation);
    m_form.horizontalLayout_operation->setObjectName(QStringLiteral("horizontalLayout_operation"));
    m_form.horizontalLayout_operation->setSpacing(6);
    m_form.horizontalLayout_operation->setContentsMargins(0, 0, 0, 0);
    m_form.horizontalLayout_operation->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_form.btn_participant = toolButton<ParticipantButton>(
        m_form.widget_operation, "btn_participant",
        QStringLiteral(":/Resources/main/Participant.png"), kOperationIcon);
    m_form.btn_participant->setText(tr("Participant"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_participant);
    m_form.btn_chat
        = toolButton<ChatButton>(m_form.widget_operation, "btn_chat",
                                 QStringLiteral(":/Resources/main/chat.png"), kOperationIcon);
    m_form.btn_chat->setText(tr("Chat"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_chat);
    m_form.btn_share_screen = toolButton<QToolButton>(
        m_form.widget_operation, "btn_share_screen",
        QStringLiteral(":/Resources/main/share_start.png"), kOperationIcon);
    m_form.btn_share_screen->setText(tr("Share"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_share_screen);
    m_form.btn_schedule
        = toolButton<QToolButton>(m_form.widget_operation, "btn_schedule",
                                  QStringLiteral(":/Resources/main/schedule.png"), kOperationIcon);
    m_form.btn_schedule->setText(tr("Schedule"));
    // Shown once the room turns out to have an agenda.
    m_form.btn_schedule->hide();
    m_form.horizontalLayout_operation->addWidget(m_form.btn_schedule);
    m_form.horizontalLayout_operation->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_form.horizontalLayout_5->addWidget(m_form.widget_operation);

    // 4 and 5: the layout.
    m_form.line_2 = separator(m_form.widget_func, "line_2");
    m_form.horizontalLayout_5->addWidget(m_form.line_2);
    m_form.widget_layout_setting = new QWidget(m_form.widget_func);
    m_form.widget_layout_setting->setObjectName(QStringLiteral("widget_layout_setting"));
    m_form.widget_layout_setting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_form.horizontalLayout_2 = new QHBoxLayout(m_form.widget_layout_setting);
    m_form.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_form.horizontalLayout_2->setSpacing(6);
    m_form.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_form.layoutSpacerLeft = new QSpacerItem(0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_form.horizontalLayout_2->addItem(m_form.layoutSpacerLeft);
    m_form.btn_layout = toolButton<QToolButton>(
        m_form.widget_layout_setting, "btn_layout",
        QStringLiteral(":/Resources/layout/float_top_select.png"), kLayoutIcon);
    m_form.btn_layout->setText(tr("interface_layout"));
    m_form.horizontalLayout_2->addWidget(m_form.btn_layout);
    m_form.layoutSpacerRight = new QSpacerItem(0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_form.horizontalLayout_2->addItem(m_form.layoutSpacerRight);
    m_form.horizontalLayout_5->addWidget(m_form.widget_layout_setting, 0, Qt::AlignRight);

    // 6 and 7: leaving.
    m_form.line_3 = separator(m_form.widget_func, "line_3");
    m_form.line_3->setLineWidth(1);
    m_form.horizontalLayout_5->addWidget(m_form.line_3);
    m_form.widget_quit_meeting = new QWidget(m_form.widget_func);
    m_form.widget_quit_meeting->setObjectName(QStringLiteral("widget_quit_meeting"));
    m_form.widget_quit_meeting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_form.horizontalLayout_quit_meeting = new QHBoxLayout(m_form.widget_quit_meeting);
    m_form.horizontalLayout_quit_meeting->setObjectName(
        QStringLiteral("horizontalLayout_quit_meeting"));
    m_form.horizontalLayout_quit_meeting->setSpacing(0);
    m_form.horizontalLayout_quit_meeting->setContentsMargins(5, 0, 5, 0);
    m_form.btn_quit_meeting = new QPushButton(m_form.widget_quit_meeting);
    m_form.btn_quit_meeting->setObjectName(QStringLiteral("btn_quit_meeting"));
    m_form.btn_quit_meeting->setText(tr("Quit"));
    {
        QFont font = m_form.btn_quit_meeting->font();
        font.setPointSize(kButtonFontPoints);
        m_form.btn_quit_meeting->setFont(font);
    }
    m_form.horizontalLayout_quit_meeting->addWidget(m_form.btn_quit_meeting);
    m_form.horizontalLayout_5->addWidget(m_form.widget_quit_meeting);
}

void FloatOperationWidget::applyDpiScale()
{
    const double s = dpiScale();
    setFixedHeight(int(kDesignHeight * s));
    m_form.widget_media_setting->setFixedWidth(int(kMediaSettingWidth * s));
    m_form.widget_layout_setting->setFixedWidth(int(kLayoutSettingWidth * s));
    m_form.widget_quit_meeting->setFixedWidth(int(kQuitSettingWidth * s));

    const QSize button = scaledSize(kButtonWidth, kButtonHeight);
    for (QToolButton *tool : {m_form.btn_audio_setting, m_form.btn_video_setting,
                              static_cast<QToolButton *>(m_form.btn_chat), m_form.btn_share_screen,
                              m_form.btn_schedule, m_form.btn_layout}) {
        tool->setFixedSize(button);
    }
    m_form.btn_participant->setFixedSize(scaledSize(kParticipantWidth, kButtonHeight));
    m_form.btn_quit_meeting->setFixedSize(scaledSize(kQuitWidth, kQuitHeight));
    m_form.btn_audio_setting->setIconSize(scaledSize(kMediaIcon, kMediaIcon));
    m_form.btn_video_setting->setIconSize(scaledSize(kMediaIcon, kMediaIcon));
    m_form.btn_layout->setIconSize(scaledSize(kLayoutIcon, kLayoutIcon));
    for (QToolButton *tool : {static_cast<QToolButton *>(m_form.btn_participant),
                              static_cast<QToolButton *>(m_form.btn_chat), m_form.btn_share_screen,
                              m_form.btn_schedule}) {
        tool->setIconSize(scaledSize(kOperationIcon, kOperationIcon));
    }
}

// --- own microphone and camera ---

void FloatOperationWidget::restyle(QWidget *widget, bool open)
{
    widget->setProperty("mode", open ? QStringLiteral("open") : QStringLiteral("close"));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void FloatOperationWidget::BtnAudioSettingModeChanged()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalAudio(!bridge->isLocalAudioMuted());
    }
    updateAudioButtonState();
}

void FloatOperationWidget::BtnVideoSettingModeChanged()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalVideo(!bridge->isLocalVideoMuted());
    }
    updateVideoButtonState();
}

void FloatOperationWidget::updateAudioButtonState()
{
    QAgoraSDKSignal *bridge = engine();
    const bool enabled = !(bridge && bridge->isLocalAudioMuted());
    emit sigMySelfAudioStatusChange(enabled);
    restyle(m_form.btn_audio_setting, enabled);
}

void FloatOperationWidget::updateVideoButtonState()
{
    QAgoraSDKSignal *bridge = engine();
    const bool enabled = !(bridge && bridge->isLocalVideoMuted());
    emit sigMySelfVideoStatusChange(enabled);
    restyle(m_form.btn_video_setting, enabled);
}

void FloatOperationWidget::refreshMediaButtons()
{
    QAgoraSDKSignal *bridge = engine();
    restyle(m_form.btn_audio_setting, !(bridge && bridge->isLocalAudioMuted()));
    restyle(m_form.btn_video_setting, !(bridge && bridge->isLocalVideoMuted()));
}

// --- layout ---

void FloatOperationWidget::BtnLayoutShowIcon(int type)
{
    const char *name = type >= FloatTop && type <= FloatTiling ? layoutName(type) : nullptr;
    m_form.btn_layout->setIcon(
        name ? QIcon(QStringLiteral(":/Resources/layout/%1_select.png").arg(QLatin1String(name)))
             : QIcon());
}

void FloatOperationWidget::syncLayoutStyle()
{
    IRoomService *room = roomService();
    const Room current = room ? room->getRoom() : Room();
    if (current.roomlayoutfollow) {
        emit sigDisableChangeLayoutPrompt();
    }
    m_layoutStyle = knownStyle(current.roomlayout);
    emit sigLayoutButtonGroupClicked(m_layoutStyle);
    BtnLayoutShowIcon(m_layoutStyle);
    refreshMediaButtons();
}

void FloatOperationWidget::onRoomUpdate(const Room &room)
{
    IRoomService *service = roomService();
    const int role = service ? service->getCurrentPeer().role : PeerInfo::kRoleMember;
    if (!room.roomlayoutfollow || role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost
        || isDirector()) {
        return;
    }
    const PositionStyle style = knownStyle(room.roomlayout);
    if (style == m_layoutStyle) {
        return;
    }
    m_layoutStyle = style;
    BtnLayoutShowIcon(style);
    emit sigLayoutButtonGroupClicked(style);
}

void FloatOperationWidget::setFollowLayout(bool on)
{
    if (on) {
        emit sigFollowLayoutSet(m_layoutStyle);
    }
}

QMenu *FloatOperationWidget::newMenu(const QString &name)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint
                         | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

QWidget *FloatOperationWidget::menuItemWidget(const QString &text, const QString &icon,
                                              bool selected)
{
    auto *item = new Widget;
    item->setObjectName(QStringLiteral("action_widget"));
    auto *layout = new QHBoxLayout(item);
    layout->setContentsMargins(scaled(kMenuItemMarginX), scaled(kMenuItemMarginY),
                               scaled(kMenuItemMarginX), scaled(kMenuItemMarginY));
    layout->setSpacing(kMenuItemSpacing);
    if (!icon.isEmpty()) {
        auto *image = new QLabel(item);
        image->setFixedSize(scaled(kMenuItemIcon), scaled(kMenuItemIcon));
        image->setScaledContents(true);
        image->setPixmap(QPixmap(icon));
        layout->addWidget(image);
    }
    auto *label = new QLabel(text, item);
    label->setStyleSheet(QStringLiteral("font-size:%1px").arg(scaled(kMenuItemFontPixels)));
    layout->addWidget(label);
    if (selected) {
        item->setProperty("selected", QStringLiteral("true"));
    }
    item->installEventFilter(this);
    return item;
}

QMenu *FloatOperationWidget::buildLayoutMenu()
{
    QMenu *menu = newMenu(QStringLiteral("layoutMenu"));
    for (const LayoutItem &entry : kLayoutItems) {
        const bool current = entry.style == m_layoutStyle;
        const QString name = QLatin1String(entry.name);
        const QString icon = current ? QStringLiteral(":/Resources/layout/%1_select.png").arg(name)
                                     : QStringLiteral(":/Resources/layout/%1.png").arg(name);
        auto *action = new QWidgetAction(menu);
        QWidget *item = menuItemWidget(tr(entry.name), icon, current);
        item->setProperty(kMenuActionProperty, QVariant::fromValue<QObject *>(action));
        action->setDefaultWidget(item);
        action->setProperty(kTypeProperty, kLayoutChosen);
        action->setProperty(kLayoutTypeProperty, int(entry.style));
        action->setCheckable(true);
        action->setChecked(current);
        menu->addAction(action);
    }
    connect(menu, &QMenu::triggered, this, &FloatOperationWidget::OnMenuOpeartion);
    return menu;
}

void FloatOperationWidget::OnBtnInterfaceLayoutBtnClicked()
{
    IRoomService *room = roomService();
    const Room current = room ? room->getRoom() : Room();
    const int role = room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
    if (current.roomlayoutfollow && role != PeerInfo::kRoleHost && role != PeerInfo::kRoleCoHost
        && !isDirector()) {
        emit sigDisableChangeLayoutPrompt();
        return;
    }
    QMenu *menu = buildLayoutMenu();
    const QSize size = menu->sizeHint();
    QWidget *anchor = m_form.widget_layout_setting;
    const QPoint at(anchor->width() / 2 - size.width() / 2,
                    -size.height() - int(kMenuGap * dpiScale()));
    menu->exec(anchor->mapToGlobal(at));
}

void FloatOperationWidget::OnMenuOpeartion(QAction *action)
{
    if (!action || action->property(kTypeProperty).toInt() != kLayoutChosen) {
        return;
    }
    m_layoutStyle = knownStyle(action->property(kLayoutTypeProperty).toInt());
    emit sigLayoutButtonGroupClicked(m_layoutStyle);
    BtnLayoutShowIcon(m_layoutStyle);
    IRoomService *room = roomService();
    if (room && room->getCurrentPeer().role == PeerInfo::kRoleHost
        && room->getRoom().roomlayoutfollow) {
        emit sigFollowLayoutSet(m_layoutStyle);
    }
}

// --- leaving ---

QMenu *FloatOperationWidget::buildQuitMenu()
{
    QMenu *menu = newMenu(QStringLiteral("Close"));
    const struct
    {
        QuitChoice type;
        QString text;
    } choices[] = {
        {CloseMeeting, tr("Close Meeting")},
        {LeaveRoom, tr("Leave Room")},
        {CancelQuit, tr("Cancel")},
    };
    for (const auto &choice : choices) {
        auto *action = new QWidgetAction(menu);
        QWidget *item = menuItemWidget(choice.text, QString(), false);
        item->setProperty(kMenuActionProperty, QVariant::fromValue<QObject *>(action));
        action->setDefaultWidget(item);
        action->setProperty(kTypeProperty, int(choice.type));
        action->setCheckable(true);
        menu->addAction(action);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        switch (action->property(kTypeProperty).toInt()) {
        case CloseMeeting:
            emit sigReadyCloseMeeting();
            break;
        case LeaveRoom:
            emit sigQuit();
            break;
        default:
            break;
        }
    });
    return menu;
}

void FloatOperationWidget::OnBtnQuitBtnClicked()
{
    IRoomService *room = roomService();
    if (!room || room->getCurrentPeer().role != PeerInfo::kRoleHost) {
        // Members and co-hosts leave without a menu.
        emit sigQuit();
        return;
    }
    QMenu *menu = buildQuitMenu();
    const QSize size = menu->sizeHint();
    QWidget *anchor = m_form.btn_quit_meeting;
    const QPoint at(anchor->width() / 2 - size.width() / 2,
                    -size.height() - int(kMenuGap * dpiScale()));
    menu->exec(anchor->mapToGlobal(at));
}

// --- agenda ---

void FloatOperationWidget::checkAgendaButton()
{
    m_scheduleCheckPending = true;
    emit sigRequestAgenda();
}

void FloatOperationWidget::changeAgendaShow()
{
    checkAgendaButton();
}

void FloatOperationWidget::requestPeriods()
{
    m_agendaRequested = true;
    emit sigRequestAgenda();
}

void FloatOperationWidget::OpenAgendaWidget(bool hasPeriods)
{
    if (m_scheduleCheckPending || !m_agendaRequested) {
        return;
    }
    m_agendaRequested = false;
    if (!hasPeriods) {
        m_form.btn_schedule->hide();
        return;
    }
    auto *popup = new AgendaViewWidget();
    popup->show();
    popup->activateWindow();
}

void FloatOperationWidget::isHideBtnAgenda(bool hasPeriods)
{
    if (!m_scheduleCheckPending) {
        return;
    }
    m_scheduleCheckPending = false;
    m_form.btn_schedule->setVisible(hasPeriods);
}

// --- share, chat and hover ---

void FloatOperationWidget::setShareScreenEnabled(bool enabled)
{
    m_shareEnabled = enabled;
}

void FloatOperationWidget::addUnreadMessage()
{
    m_form.btn_chat->addUnreadMessage();
}

void FloatOperationWidget::resetUnreadMessages()
{
    m_form.btn_chat->resetUnreadMessages();
}

void FloatOperationWidget::setButtonSpacing(int width)
{
    m_form.layoutSpacerLeft->changeSize(width, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_form.layoutSpacerRight->changeSize(width, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_form.widget_layout_setting->layout()->invalidate();
}

bool FloatOperationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.btn_share_screen && !m_shareEnabled
        && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_form.btn_share_screen->underMouse()) {
        emit sigEnableSharePrompt();
        return true;
    }
    // A menu item widget stands for its action: a click triggers it.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *action
            = qobject_cast<QAction *>(watched->property(kMenuActionProperty).value<QObject *>());
        if (action) {
            auto *menu = qobject_cast<QMenu *>(action->parent());
            action->trigger();
            if (menu) {
                menu->close();
            }
            return true;
        }
    }
    return Widget::eventFilter(watched, event);
}

void FloatOperationWidget::enterEvent(QEvent *event)
{
    event->accept();
    emit sigMouseHoverIn(true);
}

void FloatOperationWidget::leaveEvent(QEvent *event)
{
    event->accept();
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        emit sigMouseHoverIn(false);
    }
}

void FloatOperationWidget::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    const bool wide = width() > int(kWideWidth * dpiScale());
    m_form.widget_operation->setVisible(wide);
    m_form.line_1->setVisible(wide);
    m_form.line_2->setVisible(wide);
}
