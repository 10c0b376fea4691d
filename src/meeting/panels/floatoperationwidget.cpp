#include "floatoperationwidget.h"

#include "widgets/buttontextfit.h"

#include "agendaviewwidget.h"
#include "chatbutton.h"
#include "invitewidget.h"
#include "participantbutton.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "kernel/ikernel.h"
#include "media/cameradevicelist.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/speakerdevicelist.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/iadminservice.h"
#include "services/iroombizservice.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "widgets/appcontext.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/translucentwindow.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPair>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int kButtonWidth = 66;
constexpr int kButtonHeight = 45;
constexpr int kArrowWidth = 19;
constexpr int kArrowIcon = 12;
constexpr int kParticipantWidth = 75;
constexpr int kQuitWidth = 65;
constexpr int kQuitHeight = 30;
constexpr int kMediaIcon = 24;
constexpr int kOperationIcon = 28;
constexpr int kLayoutIcon = 24;
constexpr int kMediaSettingWidth = 177;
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
constexpr char kDeviceIdProperty[] = "deviceId";
constexpr char kMenuActionProperty[] = "menuAction";

const QString kMicrophoneIcon = QStringLiteral(":/Resources/main/microphone.png");
const QString kMicrophoneCloseIcon = QStringLiteral(":/Resources/main/microphone_close.png");
const QString kCameraIcon = QStringLiteral(":/Resources/main/camera.png");
const QString kCameraCloseIcon = QStringLiteral(":/Resources/main/camera_close.png");
const QString kArrowIconPath = QStringLiteral(":/Resources/main/up_mian.png");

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

template<typename Service>
Service *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<Service>() : nullptr;
}

IRoomService *roomService()
{
    return service<IRoomService>();
}

bool isHostOrCoHost(int role)
{
    return role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost;
}

bool readId(const json &object, const char *key, uint32_t &id)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return false;
    }
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        if (value > UINT32_MAX) {
            return false;
        }
        id = uint32_t(value);
        return true;
    }
    const int64_t value = it->get<int64_t>();
    if (value < 0 || value > int64_t(UINT32_MAX)) {
        return false;
    }
    id = uint32_t(value);
    return true;
}

// Permission commands are obeyed only from the room's host or a co-host, and
// only when addressed to the whole room or to this participant.
bool fromHostToUs(IRoomService *room, const json &message)
{
    uint32_t from = 0;
    if (!readId(message, "FROM", from)) {
        return false;
    }
    try {
        if (!isHostOrCoHost(room->getPeer(from).role)) {
            return false;
        }
    } catch (const QString &) {
        return false;
    }
    const auto to = message.find("TO");
    if (to == message.end()) {
        return false;
    }
    if (to->is_string()) {
        return to->get_ref<const std::string &>() == "all";
    }
    uint32_t addressee = 0;
    return readId(message, "TO", addressee) && addressee == room->getCurrentId();
}

// A key that is present must hold the kind of value the command expects.
bool absentOrNumber(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_number() || it->is_boolean();
}

bool absentOrText(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_string();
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
Button *toolButton(QWidget *parent, const char *name, const QString &icon, int iconSize,
                   bool smallFont = true)
{
    auto *button = new Button(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    if (smallFont) {
        QFont font = button->font();
        font.setPointSize(kButtonFontPoints);
        button->setFont(font);
    }
    return button;
}

// The small arrow beside the microphone and camera switches.
QPushButton *arrowButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(kArrowIconPath));
    button->setIconSize(QSize(kArrowIcon, kArrowIcon));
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

namespace {

FloatOperationWidget::Environment defaultEnvironment()
{
    FloatOperationWidget::Environment env;
    env.inviteWindow = [] { return new InviteWidget; };
    env.agendaWindow = [] { return new AgendaViewWidget; };
    return env;
}

} // namespace

FloatOperationWidget::Environment &FloatOperationWidget::environment()
{
    static Environment env = defaultEnvironment();
    return env;
}

void FloatOperationWidget::resetEnvironment()
{
    environment() = defaultEnvironment();
}

FloatOperationWidget::FloatOperationWidget(QWidget *parent)
    : Widget(parent)
{
    // sigFollowLayoutSet crosses to the kernel thread.
    qRegisterMetaType<PositionStyle>("PositionStyle");
    setupForm();
    // Native, so that it stays above the video area's native views.
    winId();
    setObjectName(QStringLiteral("FloatOperationWidget"));
    applyDpiScale();
    m_form.btn_share_screen->installEventFilter(this);

    IRoomService *room = roomService();
    IRoomBizService *roomBiz = service<IRoomBizService>();
    IAdminService *admin = service<IAdminService>();

    connect(m_form.btn_chat, &QToolButton::clicked, this,
            &FloatOperationWidget::sigshowChatMessageWidget);
    connect(m_form.btn_participant, &QToolButton::clicked, this,
            &FloatOperationWidget::sigshowParticipantWidget);
    connect(m_form.btn_audio_setting_ext, &QPushButton::clicked, this,
            &FloatOperationWidget::OnBtnAudioSettingBtnClicked);
    connect(m_form.btn_video_setting_ext, &QPushButton::clicked, this,
            &FloatOperationWidget::OnBtnVideoSettingBtnClicked);
    if (admin) {
        connect(this, &FloatOperationWidget::sigReadyCloseMeeting, admin,
                &IAdminService::closeMeeting);
    }
    connect(m_form.btn_quit_meeting, &QPushButton::clicked, this,
            &FloatOperationWidget::OnBtnQuitBtnClicked);
    connect(m_form.btn_invite, &QToolButton::clicked, this, &FloatOperationWidget::invateWidget);
    connect(m_form.btn_schedule, &QToolButton::clicked, this,
            &FloatOperationWidget::requestPeriods);
    // Without a dialog to open the button would do nothing.
    m_form.btn_invite->setVisible(bool(environment().inviteWindow));

    if (AppContext *context = AppContext::instance()) {
        ScreenCaptureController *controller = context->screenCaptureController();
        ScreenCaptureSettings *settings = controller ? controller->settings() : nullptr;
        if (settings) {
            const QPair<QToolButton *, QAction *> defaults[] = {
                {m_form.btn_share_screen, settings->shareActionPointer()},
                {m_form.btn_record, settings->recordActionPointer()},
                {m_form.btn_live, settings->pushActionPointer()},
            };
            for (const auto &entry : defaults) {
                if (!entry.second) {
                    continue;
                }
                QToolButton *button = entry.first;
                button->setDefaultAction(entry.second);
                // The texts change with the share, record and live states and the language.
                connect(entry.second, &QAction::changed, button,
                        [button] { fitButtonText(button, button->width()); });
                fitButtonText(button, button->width());
            }
        }
    }
    m_form.btn_live->hide();

    connect(m_form.btn_layout, &QToolButton::clicked, this,
            &FloatOperationWidget::OnBtnInterfaceLayoutBtnClicked);
    connect(m_form.btn_audio_setting, &QToolButton::clicked, this,
            &FloatOperationWidget::BtnAudioSettingModeChanged);
    connect(m_form.btn_video_setting, &QToolButton::clicked, this,
            &FloatOperationWidget::BtnVideoSettingModeChanged);
    if (roomBiz) {
        connect(this, &FloatOperationWidget::sigRequestAgenda, roomBiz,
                &IRoomBizService::hasPeriods);
        connect(roomBiz, &IRoomBizService::sigHasPeriodsRet, this,
                &FloatOperationWidget::OpenAgendaWidget);
        connect(roomBiz, &IRoomBizService::sigHasPeriodsRet, this,
                &FloatOperationWidget::isHideBtnAgenda);
        connect(roomBiz, &IRoomBizService::sigChangeAgendaShow, this,
                &FloatOperationWidget::changeAgendaShow);
    }
    if (admin) {
        connect(this, &FloatOperationWidget::sigFollowLayoutSet, admin,
                &IAdminService::setRoomLayout);
    }
    if (room) {
        connect(room, &IRoomService::sigRoomUpdate, this, &FloatOperationWidget::onRoomUpdate);
        connect(room, &IRoomService::sigPeerUpdate, this, &FloatOperationWidget::onPeerUpdate);
        connect(room, &IRoomService::sigLayoutFollowStatus, this,
                &FloatOperationWidget::setFollowLayout);
    }
    if (QAgoraSDKSignal *bridge = engine()) {
        connect(bridge, &QAgoraSDKSignal::sigSoundLevelUpdate, this,
                &FloatOperationWidget::soundLevelUpdate);
        connect(bridge, &QAgoraSDKSignal::sigAudioDeviceChanged, this, [this] {
            if (m_audioMenu) {
                fillAudioMenu(m_audioMenu);
            }
        });
        connect(bridge, &QAgoraSDKSignal::sigCameraDeviceChanged, this, [this] {
            if (m_videoMenu) {
                fillVideoMenu(m_videoMenu);
            }
        });
    }

    // Shown once the room is known to have an agenda.
    m_form.btn_schedule->hide();
    checkAgendaButton();

    applyRecordRule();
    applyLiveRoleRule();
    if (ISiglingService *sigling = service<ISiglingService>()) {
        connect(sigling, &ISiglingService::sigSigling, this, &FloatOperationWidget::onSigling);
    }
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
    m_form.widget = new QWidget(m_form.widget_media_setting);
    m_form.widget->setObjectName(QStringLiteral("widget"));
    m_form.horizontalLayout = new QHBoxLayout(m_form.widget);
    m_form.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_form.horizontalLayout->setSpacing(0);
    m_form.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_form.btn_audio_setting = toolButton<QToolButton>(m_form.widget, "btn_audio_setting",
                                                       kMicrophoneIcon, kMediaIcon);
    m_form.btn_audio_setting->setText(tr("Audio"));
    m_form.horizontalLayout->addWidget(m_form.btn_audio_setting);
    m_form.btn_audio_setting_ext = arrowButton(m_form.widget, "btn_audio_setting_ext");
    m_form.horizontalLayout->addWidget(m_form.btn_audio_setting_ext);
    m_form.horizontalLayout_4->addWidget(m_form.widget);

    m_form.widget_2 = new QWidget(m_form.widget_media_setting);
    m_form.widget_2->setObjectName(QStringLiteral("widget_2"));
    m_form.horizontalLayout_3 = new QHBoxLayout(m_form.widget_2);
    m_form.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_form.horizontalLayout_3->setSpacing(0);
    m_form.horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    m_form.btn_video_setting
        = toolButton<QToolButton>(m_form.widget_2, "btn_video_setting",
                                  QStringLiteral(":/Resources/main/camera.png"), kMediaIcon);
    m_form.btn_video_setting->setText(tr("Video"));
    m_form.horizontalLayout_3->addWidget(m_form.btn_video_setting);
    m_form.btn_video_setting_ext = arrowButton(m_form.widget_2, "btn_video_setting_ext");
    m_form.horizontalLayout_3->addWidget(m_form.btn_video_setting_ext);
    m_form.horizontalLayout_4->addWidget(m_form.widget_2);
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
    m_form.btn_record
        = toolButton<QToolButton>(m_form.widget_operation, "btn_record",
                                  QStringLiteral(":/Resources/main/record.png"), kOperationIcon);
    m_form.btn_record->setText(tr("Record"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_record);
    m_form.btn_invite
        = toolButton<QToolButton>(m_form.widget_operation, "btn_invite",
                                  QStringLiteral(":/Resources/main/invite.png"), kOperationIcon);
    m_form.btn_invite->setText(tr("Invite"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_invite);
    m_form.btn_schedule
        = toolButton<QToolButton>(m_form.widget_operation, "btn_schedule",
                                  QStringLiteral(":/Resources/main/schedule.png"), kOperationIcon);
    m_form.btn_schedule->setText(tr("Schedule"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_schedule);
    m_form.btn_live = toolButton<QToolButton>(
        m_form.widget_operation, "btn_live", QStringLiteral(":/Resources/main/btn_push_start.png"),
        kOperationIcon, /*smallFont=*/false);
    m_form.btn_live->setText(tr("Start live"));
    m_form.horizontalLayout_operation->addWidget(m_form.btn_live);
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
                              m_form.btn_record, m_form.btn_invite, m_form.btn_schedule,
                              m_form.btn_live, m_form.btn_layout}) {
        tool->setFixedSize(button);
    }
    m_form.btn_participant->setFixedSize(scaledSize(kParticipantWidth, kButtonHeight));
    m_form.btn_quit_meeting->setFixedSize(scaledSize(kQuitWidth, kQuitHeight));
    for (QPushButton *arrow : {m_form.btn_audio_setting_ext, m_form.btn_video_setting_ext}) {
        arrow->setFixedSize(scaledSize(kArrowWidth, kButtonHeight));
        arrow->setIconSize(scaledSize(kArrowIcon, kArrowIcon));
    }
    m_form.btn_audio_setting->setIconSize(scaledSize(kMediaIcon, kMediaIcon));
    m_form.btn_video_setting->setIconSize(scaledSize(kMediaIcon, kMediaIcon));
    m_form.btn_layout->setIconSize(scaledSize(kLayoutIcon, kLayoutIcon));
    for (QToolButton *tool :
         {static_cast<QToolButton *>(m_form.btn_participant),
          static_cast<QToolButton *>(m_form.btn_chat), m_form.btn_share_screen, m_form.btn_record,
          m_form.btn_invite, m_form.btn_schedule, m_form.btn_live}) {
        tool->setIconSize(scaledSize(kOperationIcon, kOperationIcon));
    }
}

// --- own microphone and camera ---

// The style sheet draws the icon of each mode too; setting it here keeps the
// button right where no sheet is applied.
void FloatOperationWidget::restyle(QToolButton *button, bool open, const QString &openIcon,
                                   const QString &closeIcon)
{
    button->setProperty("mode", open ? QStringLiteral("open") : QStringLiteral("close"));
    button->setIcon(QIcon(open ? openIcon : closeIcon));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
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
    restyle(m_form.btn_audio_setting, enabled, kMicrophoneIcon, kMicrophoneCloseIcon);
}

void FloatOperationWidget::updateVideoButtonState()
{
    QAgoraSDKSignal *bridge = engine();
    const bool enabled = !(bridge && bridge->isLocalVideoMuted());
    emit sigMySelfVideoStatusChange(enabled);
    restyle(m_form.btn_video_setting, enabled, kCameraIcon, kCameraCloseIcon);
}

void FloatOperationWidget::refreshMediaButtons()
{
    QAgoraSDKSignal *bridge = engine();
    restyle(m_form.btn_audio_setting, !(bridge && bridge->isLocalAudioMuted()), kMicrophoneIcon,
            kMicrophoneCloseIcon);
    restyle(m_form.btn_video_setting, !(bridge && bridge->isLocalVideoMuted()), kCameraIcon,
            kCameraCloseIcon);
}

QString FloatOperationWidget::soundLevelIcon(float level)
{
    if (level <= 1) {
        return kMicrophoneIcon;
    }
    const int step = int(level + 9) / 10 * 10;
    return QStringLiteral(":/Resources/main/microphone_%1.png").arg(step);
}

void FloatOperationWidget::soundLevelUpdate(uint32_t uid, float level)
{
    // The engine reports the own microphone as uid 0.
    if (uid != 0) {
        return;
    }
    QAgoraSDKSignal *bridge = engine();
    if (bridge && bridge->isLocalAudioMuted()) {
        restyle(m_form.btn_audio_setting, false, kMicrophoneIcon, kMicrophoneCloseIcon);
        return;
    }
    m_form.btn_audio_setting->setIcon(QIcon(soundLevelIcon(level)));
}

// --- device menus ---

void FloatOperationWidget::showMenu(QMenu *menu, QWidget *anchor, const QPoint &at)
{
    const QPoint global = anchor->mapToGlobal(at);
    if (environment().showMenu) {
        environment().showMenu(menu, global);
    } else {
        // No loop of its own: the meeting may end while the menu is open, and
        // the menu goes with the toolbar.
        menu->popup(global);
    }
}

namespace {

QWidgetAction *headerAction(QMenu *menu, const QString &text)
{
    auto *action = new QWidgetAction(menu);
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    auto *label = new QLabel(text, holder);
    label->setStyleSheet(QStringLiteral("color: #B3B3B3;"));
    layout->addWidget(label);
    action->setDefaultWidget(holder);
    action->setProperty(kTypeProperty, int(FloatOperationWidget::MenuHeader));
    return action;
}

// One section of a device menu: a header, a checkable entry per device and a
// separator; nothing when the list is empty.
template<typename List>
void addDeviceSection(QMenu *menu, const List *list, const QString &header, int type)
{
    if (!list || list->count() == 0) {
        return;
    }
    menu->addAction(headerAction(menu, header));
    const QString current = list->currentDeviceId();
    for (int i = 0; i < list->count(); ++i) {
        QString name;
        QString id;
        if (!list->deviceAt(i, name, id)) {
            continue;
        }
        QAction *action = menu->addAction(name);
        action->setProperty(kTypeProperty, type);
        action->setProperty(kDeviceIdProperty, id);
        action->setCheckable(true);
        action->setChecked(id == current);
    }
    menu->addSeparator();
}

} // namespace

void FloatOperationWidget::fillAudioMenu(QMenu *menu)
{
    menu->clear();
    QAgoraSDKSignal *bridge = engine();
    addDeviceSection(menu, bridge ? bridge->microphoneDevices() : nullptr,
                     tr("Choice Microphone"), MenuMicrophone);
    addDeviceSection(menu, bridge ? bridge->speakerDevices() : nullptr, tr("Choice Speaker"),
                     MenuSpeaker);
    menu->addAction(tr("Audio setting..."))->setProperty(kTypeProperty, int(MenuAudioSetting));
}

void FloatOperationWidget::fillVideoMenu(QMenu *menu)
{
    menu->clear();
    QAgoraSDKSignal *bridge = engine();
    addDeviceSection(menu, bridge ? bridge->cameraDevices() : nullptr, tr("Choice Camera"),
                     MenuCamera);
    menu->addAction(tr("Video setting..."))->setProperty(kTypeProperty, int(MenuVideoSetting));
    menu->addAction(tr("Meeting Setting..."))
        ->setProperty(kTypeProperty, int(MenuMeetingSetting));
}

QMenu *FloatOperationWidget::buildAudioMenu()
{
    QMenu *menu = newMenu(QStringLiteral("audioMenu"));
    fillAudioMenu(menu);
    connect(menu, &QMenu::triggered, this, &FloatOperationWidget::OnMenuOpeartion);
    m_audioMenu = menu;
    return menu;
}

QMenu *FloatOperationWidget::buildVideoMenu()
{
    QMenu *menu = newMenu(QStringLiteral("videoMenu"));
    fillVideoMenu(menu);
    connect(menu, &QMenu::triggered, this, &FloatOperationWidget::OnMenuOpeartion);
    m_videoMenu = menu;
    return menu;
}

void FloatOperationWidget::OnBtnAudioSettingBtnClicked()
{
    QMenu *menu = buildAudioMenu();
    showMenu(menu, m_form.btn_audio_setting_ext, QPoint(0, -menu->sizeHint().height() - kMenuGap));
}

void FloatOperationWidget::OnBtnVideoSettingBtnClicked()
{
    QMenu *menu = buildVideoMenu();
    showMenu(menu, m_form.btn_video_setting_ext, QPoint(0, -menu->sizeHint().height() - kMenuGap));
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
    setTranslucentWhereComposited(menu);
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
        action->setProperty(kTypeProperty, int(MenuLayout));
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
    if (current.roomlayoutfollow && !isHostOrCoHost(role) && !isDirector()) {
        emit sigDisableChangeLayoutPrompt();
        return;
    }
    QMenu *menu = buildLayoutMenu();
    const QSize size = menu->sizeHint();
    QWidget *anchor = m_form.widget_layout_setting;
    showMenu(menu, anchor,
             QPoint(anchor->width() / 2 - size.width() / 2,
                    int(-size.height() - kMenuGap * dpiScale())));
}

void FloatOperationWidget::OnMenuOpeartion(QAction *action)
{
    if (!action) {
        return;
    }
    const QString deviceId = action->property(kDeviceIdProperty).toString();
    QAgoraSDKSignal *bridge = engine();
    switch (action->property(kTypeProperty).toInt()) {
    case MenuCamera:
        if (bridge && bridge->cameraDevices()) {
            bridge->cameraDevices()->setCurrentDevice(deviceId);
        }
        break;
    case MenuMicrophone:
        if (bridge && bridge->microphoneDevices()) {
            bridge->microphoneDevices()->setCurrentDevice(deviceId);
        }
        break;
    case MenuSpeaker:
        if (bridge && bridge->speakerDevices()) {
            bridge->speakerDevices()->setCurrentDevice(deviceId);
        }
        break;
    case MenuVideoSetting:
        emit sigshowMediaSettingWidget(QStringLiteral("videoSettingPanel"));
        break;
    case MenuAudioSetting:
        emit sigshowMediaSettingWidget(QStringLiteral("audioSettingPanel"));
        break;
    case MenuLayout: {
        m_layoutStyle = knownStyle(action->property(kLayoutTypeProperty).toInt());
        emit sigLayoutButtonGroupClicked(m_layoutStyle);
        BtnLayoutShowIcon(m_layoutStyle);
        IRoomService *room = roomService();
        if (room && room->getCurrentPeer().role == PeerInfo::kRoleHost
            && room->getRoom().roomlayoutfollow) {
            emit sigFollowLayoutSet(m_layoutStyle);
        }
        break;
    }
    case MenuMeetingSetting:
        emit sigshowMediaSettingWidget(QStringLiteral("RoomAllocationSettingPanel"));
        break;
    default:
        break;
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
    showMenu(menu, anchor,
             QPoint(anchor->width() / 2 - size.width() / 2,
                    int(-size.height() - kMenuGap * dpiScale())));
}

// --- schedule, agenda and invite ---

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
    // The answer to a pending check belongs to the check, not to the click.
    if (m_scheduleCheckPending || !m_agendaRequested) {
        return;
    }
    m_agendaRequested = false;
    if (!hasPeriods) {
        m_form.btn_schedule->hide();
        return;
    }
    if (QWidget *agenda = environment().agendaWindow ? environment().agendaWindow() : nullptr) {
        centreOverWindow(agenda, this);
        agenda->show();
        agenda->activateWindow();
    }
}

void FloatOperationWidget::isHideBtnAgenda(bool hasPeriods)
{
    if (!m_scheduleCheckPending) {
        return;
    }
    m_scheduleCheckPending = false;
    // Without an agenda window to open the button stays hidden.
    m_form.btn_schedule->setVisible(hasPeriods && bool(environment().agendaWindow));
}

void FloatOperationWidget::invateWidget()
{
    QWidget *invite = environment().inviteWindow ? environment().inviteWindow() : nullptr;
    if (!invite) {
        return;
    }
    invite->show();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    invite->move(origin.x() + width() / 2 - invite->width() / 2,
                 origin.y() - height() - invite->height());
    invite->activateWindow();
}

// --- record and live buttons ---

void FloatOperationWidget::applyRecordRule()
{
    IRoomService *room = roomService();
    const int role = room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
    const bool roomWide = room && room->getRoom().isrecord;
    AppContext *context = AppContext::instance();
    const bool permitted = context && context->isRecordPermitted();
    m_form.btn_record->setVisible(permitted || roomWide || isHostOrCoHost(role));
}

bool FloatOperationWidget::isStreamingLive()
{
    AppContext *context = AppContext::instance();
    ScreenCaptureController *controller = context ? context->screenCaptureController() : nullptr;
    ScreenCaptureSettings *settings = controller ? controller->settings() : nullptr;
    return settings && settings->pushState() == 1;
}

void FloatOperationWidget::applyLiveRoleRule()
{
    IRoomService *room = roomService();
    // Whoever streams keeps the button that stops the stream.
    m_form.btn_live->setVisible((room && isHostOrCoHost(room->getCurrentPeer().role))
                                || isStreamingLive());
}

void FloatOperationWidget::onPeerUpdate()
{
    applyRecordRule();
    applyLiveRoleRule();
}

void FloatOperationWidget::onSigling(const json &message)
{
    IRoomService *room = roomService();
    if (!room || !room->isJoin() || !message.is_object()) {
        return;
    }
    const QString cmd = JsonRead::text(message, "CMD");
    const auto bodyIt = message.find("BODY");
    if (bodyIt == message.end()) {
        return;
    }
    const bool recPermission = cmd == QLatin1String("rec_permission");
    const bool liveUpdate = cmd == QLatin1String("LiveUpdate");
    if (!recPermission && !liveUpdate) {
        return;
    }
    const json &body = *bodyIt;
    if (!body.is_object()) {
        qWarning().noquote() << "FloatOperationWidget: dropped" << cmd << "without a body object";
        return;
    }
    if (!fromHostToUs(room, message)) {
        qWarning().noquote() << "FloatOperationWidget: dropped" << cmd
                             << "not from the host to this participant";
        return;
    }

    if (recPermission) {
        qDebug().noquote() << "rec_permission" << jsonForLog(message);
        if (!absentOrNumber(body, "ispublic")) {
            qWarning() << "FloatOperationWidget: dropped rec_permission with a bad ispublic";
            return;
        }
        const bool allowed = JsonRead::value<int>(body, "ispublic", 0) != 0;
        if (message.find("TO")->is_string()) {
            room->setRecord(allowed);
        } else if (AppContext *context = AppContext::instance()) {
            context->setRecordPermitted(allowed);
        }
        applyRecordRule();
        return;
    }

    if (!absentOrNumber(body, "peerId") || !absentOrText(body, "peerName")) {
        qWarning() << "FloatOperationWidget: dropped LiveUpdate with a bad peerId or peerName";
        return;
    }
    const uint32_t peerId = JsonRead::value<uint32_t>(body, "peerId", 0);
    const QString peerName = JsonRead::text(body, "peerName");
    const PeerInfo self = room->getCurrentPeer();
    const bool named = (peerId != 0 && peerId == self.id)
                       || (!peerName.isEmpty() && peerName == self.displayname);
    const bool canPush = !room->getRoom().pushstreamurl.isEmpty();
    m_form.btn_live->setVisible((named && canPush) || isHostOrCoHost(self.role)
                                || isStreamingLive());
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
            // Closed first: what the entry opens (the exit question) must not
            // have the menu behind it, and it may end the meeting, taking the
            // toolbar and the menu along. Nothing is touched after the trigger.
            if (auto *menu = qobject_cast<QMenu *>(action->parent())) {
                menu->close();
            }
            action->trigger();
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
