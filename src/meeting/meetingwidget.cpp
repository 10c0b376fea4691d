/*
 * Runs one meeting in one window, from joining to the last answer of the leave. Construction
 * begins a MeetingScope, builds the form, connects the services and ends in init(), which creates
 * the peers' views, joins the engine's channel and publishes the own streams. While the own screen
 * is shared, m_floatMode replaces the window by a share bar and a mini window. Leaving sets
 * m_leaving and runs endMeeting() once; closeEvent() lets the window go when both m_roomLeft and
 * m_mediaLeft are set, by the two answers, a time-out or a lost connection.
 */
#include "meetingwidget.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/qagorasdksignal.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "meeting/panels/chatmessagepromptwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatminiwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/opencameraconfirm.h"
#include "meeting/panels/openmicrophoneconfirm.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/positionfilter.h"
#include "meeting/siglingcommands.h"
#include "meeting/videocontainer.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/iadminservice.h"
#include "services/icrashservice.h"
#include "services/imediaservice.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "services/records.h"
#include "settings/mediasettingwidget.h"
#include "widgets/appcontext.h"
#include "widgets/messagehandlewidget.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/stoast.h"
#include "widgets/widget.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

constexpr int kTitleHeight = 39;
// Three buttons of 25 with two gaps of 6 between them make 87. The blank widget on the left has
// the same width, which keeps the title in the middle of the row.
constexpr int kTitleSideWidth = 87;
constexpr int kTitleLabelMinHeight = 33;
constexpr int kSystemButtonSize = 25;
constexpr int kTitleSpacing = 6;
constexpr int kInitialWidth = 746;
constexpr int kInitialHeight = 707;
// Serves as the maximum in a direction that is to stay free: the title row is held at a height of
// 39 while its width follows the window.
constexpr int kMaxExtent = 16777215;

constexpr char kLeaveQuestionStyle[]
    = "#MessageHandleWidgetInner{background: #292931;}#content_label,#title_label{color:#8A8A8A;}"
      "#exitWidget_confirm_btn{background:rgb(222,79,61);color:white;border:none;}"
      "#exitWidget_confirm_btn:hover{color:white;background:red;}"
      "#exitWidget_cancel_btn{background: #3385E8;color:white;border:none;}";

// Null without a kernel, and possibly for a service the kernel does not offer. The callers test
// the result and do without that service.
template<typename T>
T *service()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<T>() : nullptr;
}

// Null when the application context or its capture controller does not exist.
// OnShareStateChanged() reads that as "no share is running".
ScreenCaptureSettings *captureSettings()
{
    AppContext *context = AppContext::instance();
    ScreenCaptureController *controller = context ? context->screenCaptureController() : nullptr;
    return controller ? controller->settings() : nullptr;
}

// Equal minimum and maximum sizes keep the layout from stretching the button.
QPushButton *systemButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(kSystemButtonSize, kSystemButtonSize);
    button->setMaximumSize(kSystemButtonSize, kSystemButtonSize);
    return button;
}

} // namespace

// --- form ---

void Ui_MeetingWidget::setupUi(QWidget *MeetingWidget)
{
    if (MeetingWidget->objectName().isEmpty()) {
        MeetingWidget->setObjectName(QStringLiteral("MeetingWidget"));
    }
    // A provisional size: the constructor calls placeOnScreen() right after the form is built, and
    // that sets the size for the actual screen.
    MeetingWidget->resize(kInitialWidth, kInitialHeight);

    main_layout = new QHBoxLayout(MeetingWidget);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);

    widgetWork = new QWidget(MeetingWidget);
    widgetWork->setObjectName(QStringLiteral("widgetWork"));
    verticalLayout_work = new QVBoxLayout(widgetWork);
    verticalLayout_work->setObjectName(QStringLiteral("verticalLayout_work"));
    verticalLayout_work->setSpacing(0);
    verticalLayout_work->setContentsMargins(0, 0, 0, 0);

    widgetWorkTitle = new QWidget(widgetWork);
    widgetWorkTitle->setObjectName(QStringLiteral("widgetWorkTitle"));
    widgetWorkTitle->setMinimumSize(0, kTitleHeight);
    widgetWorkTitle->setMaximumSize(kMaxExtent, kTitleHeight);
    horizontalLayout_title = new QHBoxLayout(widgetWorkTitle);
    horizontalLayout_title->setObjectName(QStringLiteral("horizontalLayout_title"));
    horizontalLayout_title->setSpacing(kTitleSpacing);
    {
        // Keeps the style's margins at the sides but drops those above and below, so that the 33
        // high label fits into the 39 high row.
        const QMargins defaults = horizontalLayout_title->contentsMargins();
        horizontalLayout_title->setContentsMargins(defaults.left(), 0, defaults.right(), 0);
    }

    widget_blank_title = new QWidget(widgetWorkTitle);
    widget_blank_title->setObjectName(QStringLiteral("widget_blank_title"));
    widget_blank_title->setMinimumSize(kTitleSideWidth, 0);
    widget_blank_title->setMaximumSize(kTitleSideWidth, kMaxExtent);
    horizontalLayout_title->addWidget(widget_blank_title);

    label_title = new QLabel(widgetWorkTitle);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_title->setMinimumHeight(kTitleLabelMinHeight);
    label_title->setAlignment(Qt::AlignCenter);
    // Room names come from other people: never rich text.
    label_title->setTextFormat(Qt::PlainText);
    horizontalLayout_title->addWidget(label_title);

    widget_system_btns = new QWidget(widgetWorkTitle);
    widget_system_btns->setObjectName(QStringLiteral("widget_system_btns"));
    widget_system_btns->setMinimumSize(kTitleSideWidth, 0);
    widget_system_btns->setMaximumSize(kTitleSideWidth, kMaxExtent);
    horizontalLayout__system_btns = new QHBoxLayout(widget_system_btns);
    horizontalLayout__system_btns->setObjectName(QStringLiteral("horizontalLayout__system_btns"));
    horizontalLayout__system_btns->setSpacing(kTitleSpacing);
    horizontalLayout__system_btns->setContentsMargins(0, 0, 0, 0);
    btnMin = systemButton(widget_system_btns, "btnMin");
    horizontalLayout__system_btns->addWidget(btnMin);
    btnMax = systemButton(widget_system_btns, "btnMax");
    btnMax->setCheckable(true);
    horizontalLayout__system_btns->addWidget(btnMax);
    btnClose = systemButton(widget_system_btns, "btnClose");
    horizontalLayout__system_btns->addWidget(btnClose);
    horizontalLayout_title->addWidget(widget_system_btns, 0, Qt::AlignRight);

    verticalLayout_work->addWidget(widgetWorkTitle);

    widgetWorkBody = new QWidget(widgetWork);
    widgetWorkBody->setObjectName(QStringLiteral("widgetWorkBody"));
    widgetWorkBody->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    horizontalLayout_work_body = new QHBoxLayout(widgetWorkBody);
    horizontalLayout_work_body->setObjectName(QStringLiteral("horizontalLayout_work_body"));
    horizontalLayout_work_body->setSpacing(0);
    horizontalLayout_work_body->setContentsMargins(0, 0, 0, 0);

    widget_video_main = new VideoContainer(widgetWorkBody);
    widget_video_main->setObjectName(QStringLiteral("widget_video_main"));
    horizontalLayout_work_body->addWidget(widget_video_main);

    widget_right_panel = new QWidget(widgetWorkBody);
    widget_right_panel->setObjectName(QStringLiteral("widget_right_panel"));
    // The unscaled width. placeOnScreen() fixes it again, multiplied by the display scale.
    widget_right_panel->setMinimumSize(MeetingWidget::kRightPanelWidth, 0);
    widget_right_panel->setMaximumSize(MeetingWidget::kRightPanelWidth, kMaxExtent);
    layout_right_panel_layout = new QVBoxLayout(widget_right_panel);
    layout_right_panel_layout->setObjectName(QStringLiteral("layout_right_panel_layout"));
    layout_right_panel_layout->setSpacing(0);
    layout_right_panel_layout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_work_body->addWidget(widget_right_panel);

    verticalLayout_work->addWidget(widgetWorkBody);
    main_layout->addWidget(widgetWork);

    retranslateUi(MeetingWidget);
}

void Ui_MeetingWidget::retranslateUi(QWidget *MeetingWidget)
{
    MeetingWidget->setWindowTitle(QCoreApplication::translate("MeetingWidget", "MeetingWidget"));
    // Stands until updateTitle() puts in the name and number of the room.
    label_title->setText(QCoreApplication::translate("MeetingWidget", "Product"));
    btnMin->setText(QString());
    btnMax->setText(QString());
    btnClose->setText(QString());
}

// --- environment ---

MeetingWidget::Environment &MeetingWidget::environment()
{
    // One set for the whole program. Scale, idle interval and leave time-out are read while a
    // window is being constructed, so they have to be set before that.
    static Environment environment;
    return environment;
}

void MeetingWidget::resetEnvironment()
{
    environment() = Environment();
}

// --- construction ---

MeetingWidget::MeetingWidget(QWidget *parent)
    : QWidget(parent)
    , m_environment(environment())
{
    qDebug("MeetingWidget::MeetingWidget");
    // Begins before anything else, so that windows adopted from here on belong to this meeting.
    // The token is kept because endMeeting() has to end this very meeting, even when another
    // window has begun the next one.
    m_meeting = MeetingScope::begin();
    // Has to come before the connections: a queued signal can carry a record such as PeerInfo only
    // when Qt knows how to copy its type.
    registerRecordMetaTypes();
    m_scale = m_environment.dpiScale ? m_environment.dpiScale() : dpiScale();

    m_ui.setupUi(this);
    // Needs both the scale and the finished form, since it also fixes the width of the right
    // panel.
    placeOnScreen();

    // An accepted close deletes the window. closeEvent() therefore refuses until the leave is
    // complete.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMouseTracking(true);
    // The pointer's moves over the video views as well (see eventFilter).
    qApp->installEventFilter(this);
    m_ui.widgetWorkTitle->hide();

    IRoomService *room = service<IRoomService>();
    IAdminService *admin = service<IAdminService>();
    ICrashService *crash = service<ICrashService>();
    ISiglingService *sigling = service<ISiglingService>();
    AppContext *context = AppContext::instance();

    // 1 to 4: signalling and the knock.
    if (sigling) {
        connect(this, &MeetingWidget::sigShareStatusCompulsoryUpdate, sigling,
                &ISiglingService::sendSigling);
        connect(this, &MeetingWidget::sigKnockSignaling, sigling, &ISiglingService::knock);
        connect(sigling, &ISiglingService::sigSigling, this, &MeetingWidget::dispatchSigling);
        connect(sigling, &ISiglingService::sigKnockRet, this, [this](uint32_t errcode) {
            if (errcode == 0) {
                return;
            }
            // Mended: a refused knock is retried a bounded number of times.
            if (m_knockRetries >= kKnockRetryLimit) {
                qWarning() << "MeetingWidget: the knock was refused" << errcode
                           << "and is not retried again";
                return;
            }
            // Counted before knocking again, so that an answer arriving within the call is already
            // judged by the new count. knock() sets the count back to 0.
            ++m_knockRetries;
            emit sigKnockSignaling();
        });
    }

    // 5: the full-screen bar.
    m_floatFullScreenWidget = new FloatFullScreenWidget(this);
    m_floatFullScreenWidget->show();
    m_floatFullScreenWidget->raise();
    connect(m_floatFullScreenWidget, &FloatFullScreenWidget::sigShowFullScreen, this,
            &MeetingWidget::doShowFullScreen);

    // 6 to 16: the toolbar. A recording permission given to this user alone
    // was for the meeting it came in.
    if (context) {
        context->setRecordPermitted(false);
    }
    m_floatOperationWidget = new FloatOperationWidget(this);
    m_floatOperationWidget->show();
    m_floatOperationWidget->raise();
    connect(m_floatOperationWidget, &FloatOperationWidget::sigshowChatMessageWidget, this,
            &MeetingWidget::toggleChatPanel);
    connect(m_floatOperationWidget, &FloatOperationWidget::sigshowParticipantWidget, this,
            &MeetingWidget::toggleParticipantPanel);
    connect(m_floatOperationWidget, &FloatOperationWidget::sigshowMediaSettingWidget, this,
            &MeetingWidget::showMediaSettingWidget);
    connect(m_floatOperationWidget, &FloatOperationWidget::sigLayoutButtonGroupClicked, this,
            &MeetingWidget::layoutButtonGroupClicked);
    // The toolbar's quit takes the same way as the window's close button, through closeEvent() and
    // its question.
    connect(m_floatOperationWidget, &FloatOperationWidget::sigQuit, this, &QWidget::close);
    if (room) {
        connect(room, &IRoomService::sigCloseMeeting, this, &MeetingWidget::closeMeeting);
    }
    connect(m_floatOperationWidget, &FloatOperationWidget::sigDisableChangeLayoutPrompt, this,
            [this] { showPromptNotice(5, false); });
    connect(m_floatOperationWidget, &FloatOperationWidget::sigEnableSharePrompt, this,
            [this] { showPromptNotice(4, false); });
    connect(m_floatOperationWidget, &FloatOperationWidget::sigMySelfAudioStatusChange, this,
            &MeetingWidget::OnMySelfAudioStatusChange);
    connect(m_floatOperationWidget, &FloatOperationWidget::sigMySelfVideoStatusChange, this,
            &MeetingWidget::OnMySelfVideoStatusChange);
    connect(m_floatOperationWidget, &FloatOperationWidget::sigMouseHoverIn, this,
            &MeetingWidget::checkMouseHoverIn);

    // 17: the chat popup.
    m_chatPrompt = new ChatMessagePromptWidget(this);
    connect(m_chatPrompt, &ChatMessagePromptWidget::SigchatMsgPrompt, this,
            &MeetingWidget::SlotChatMsgPromptShowing);
    m_chatPrompt->raise();
    m_chatPrompt->hide();

    // 18 to 26: the side panels.
    m_chatWidget = new ChatMessageWidget;
    m_participantWidget = new ParticipantWidget;
    connect(m_participantWidget, &ParticipantWidget::sigLiftScreenShare, this,
            &MeetingWidget::OnShareStatusCompulsoryUpdate);
    connect(m_participantWidget, &ParticipantWidget::sigWidgetClose, this,
            [this](ParticipantWidget *panel) { showRightPanelItem(panel); });
    connect(m_chatWidget, &ChatMessageWidget::sigWidgetClose, this,
            [this](ChatMessageWidget *panel) { showRightPanelItem(panel); });
    connect(this, &MeetingWidget::sigEnableWords, m_chatWidget,
            &ChatMessageWidget::enableSendMessage);
    connect(m_chatWidget, &ChatMessageWidget::sigReceiveMsgs, this, [this] {
        // Messages count as unread while the panel cannot be seen, which includes a panel that is
        // open in a hidden or minimized window.
        if (!m_chatWidget->isVisible()) {
            m_floatOperationWidget->addUnreadMessage();
        }
    });
    connect(m_ui.widget_video_main, &VideoContainer::sigSetShareScreenEnabled,
            m_floatOperationWidget, &FloatOperationWidget::setShareScreenEnabled);
    connect(m_ui.widget_video_main, &VideoContainer::sigSetShareScreenEnabled, m_participantWidget,
            &ParticipantWidget::OnShareStatusUpdate);
    connect(this, &MeetingWidget::sigAudioStreamStatusChange, m_participantWidget,
            &ParticipantWidget::OnAudioStreamStatusChange);
    connect(this, &MeetingWidget::sigVideoStreamStatusChange, m_participantWidget,
            &ParticipantWidget::OnVideoStreamStatusChange);

    m_ui.layout_right_panel_layout->addWidget(m_participantWidget);
    m_ui.layout_right_panel_layout->addWidget(m_chatWidget);
    m_ui.widget_right_panel->hide();
    m_chatWidget->hide();
    m_participantWidget->hide();
    // The panel closes in several ways (its menu, its torn-off close button,
    // the share bar, the toolbar): the popup follows what is shown.
    m_chatWidget->installEventFilter(this);
    // A member who joins while chat is closed starts with the input closed.
    if (room && !isOwnPeerHost() && !room->getCurrentPeer().canwords) {
        m_chatWidget->enableSendMessage(false);
    }

    // Runs after the form and the panels have been built, because it walks the children that exist
    // at this moment.
    enableMouseTrackingTree(this);

    // 27 to 29: the title row's buttons (the row itself stays hidden).
    connect(m_ui.btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui.btnMin, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_ui.btnMax, &QPushButton::clicked, this, &MeetingWidget::toggleMaximized);

    // 30: idle tracking.
    m_idleTimer = new QTimer(this);
    // Repeats: as long as the pointer rests, the bars are hidden again at each interval. Pointer
    // moves start it afresh through restartIdleTimer().
    m_idleTimer->setInterval(m_environment.idleIntervalMs);
    m_idleTimer->start();
    connect(m_idleTimer, &QTimer::timeout, this, &MeetingWidget::checkMouseMoveTimerout);

    m_leaveWatchdog = new QTimer(this);
    m_leaveWatchdog->setSingleShot(true);
    m_leaveWatchdog->setInterval(m_environment.leaveAnswerTimeoutMs);
    connect(m_leaveWatchdog, &QTimer::timeout, this, [this] {
        // Mended: a leave whose answers never come still ends the window.
        qWarning() << "MeetingWidget: the leave was not answered in time; room left" << m_roomLeft
                   << "media left" << m_mediaLeft;
        // Both answers are taken as given, so the close() below passes the test in closeEvent()
        // and the window goes.
        m_roomLeft = true;
        m_mediaLeft = true;
        close();
    });

    // 31 to 52.
    connect(m_ui.widget_video_main, &VideoContainer::sigSizeChanged, this,
            &MeetingWidget::videoContainerSizeChanged, Qt::QueuedConnection);
    if (crash) {
        connect(this, &MeetingWidget::sigReportLogs, crash, &ICrashService::uploadLogs);
    }
    if (room) {
        connect(this, &MeetingWidget::sigLeave, room, &IRoomService::leave);
        connect(room, &IRoomService::sigJoinRet, this, &MeetingWidget::OnReJoined);
        connect(room, &IRoomService::sigLeaveRet, this, &MeetingWidget::onLeaveResult);
        connect(room, &IRoomService::sigPeerJoin, this, &MeetingWidget::OnPeerJoin);
        connect(room, &IRoomService::sigPeerLeave, this, &MeetingWidget::OnPeerLeave);
        connect(room, &IRoomService::sigFirstRetryConnect, this,
                &MeetingWidget::OnFirstRetryConnect);
        connect(room, &IRoomService::sigFirstRetryConnectDone, this,
                &MeetingWidget::OnFirstRetryConnectDone);
        connect(room, &IRoomService::sigReconnectTimeout, this, &MeetingWidget::OnReconnectTimeout);
        connect(room, &IRoomService::sigPeerUpdate, this, [this, room](PeerInfo peer) {
            // The signal comes for other participants too; the title shows this user's name only.
            if (peer.id != room->getCurrentId()) {
                return;
            }
            m_displayName = peer.displayname;
            updateTitle(room->getRoom());
        });
        // Queued, so the room service has finished sending the signal before close() starts a
        // leave, which calls back into the same service.
        connect(
            room, &IRoomService::sigCmdPeerOut, this,
            [this](PeerInfo peer) {
                if (peer.id != m_uid) {
                    return;
                }
                qInfo() << "MeetingWidget: the host removed this user from the room";
                // Tells closeEvent() to leave without asking the user.
                m_kickedOut = true;
                close();
            },
            Qt::QueuedConnection);
        connect(room, &IRoomService::sigLayoutFollowStatus, this, [this](bool on) {
            showPromptNotice(12, on);
            m_ui.widget_video_main->checkOrder();
        });
    }
    if (admin) {
        connect(admin, &IAdminService::sigSetRoomLayoutFollowRet, this, [this](uint32_t errcode) {
            if (errcode != 0) {
                showPromptNotice(11, false);
            }
        });
    }
    if (context) {
        if (ScreenCaptureController *controller = context->screenCaptureController()) {
            connect(controller, &ScreenCaptureController::sigEnableShareAudio, this,
                    &MeetingWidget::onEnableLoopbackRecording);
            connect(controller->settings(), &ScreenCaptureSettings::shareStateChanged, this,
                    &MeetingWidget::OnShareStateChanged);
        }
    }
    connect(this, &MeetingWidget::sigMouseOperationEvent, this,
            &MeetingWidget::checkMouseOperationEvent);
    if (context) {
        connect(context->notifier(), &AppNotifier::sigKeyOperationEvent, this,
                &MeetingWidget::catchKeyEvent, Qt::QueuedConnection);
    }
    if (QAgoraSDKSignal *bridge = engine()) {
        connect(bridge, &QAgoraSDKSignal::sigLoginRoom, this, &MeetingWidget::OnLoginRoom);
        // The engine's logout reaches each open meeting window; OnLogoutRoom() sorts out whether
        // it was meant for this one.
        connect(bridge, &QAgoraSDKSignal::sigLogoutRoom, this, &MeetingWidget::OnLogoutRoom);
        connect(bridge, &QAgoraSDKSignal::sigUserJoined, this, &MeetingWidget::OnUserJoined);
        connect(bridge, &QAgoraSDKSignal::sigUserOffline, this, &MeetingWidget::OnUserOffline);
        connect(bridge, &QAgoraSDKSignal::sigChannelUnavailable, this,
                &MeetingWidget::onChannelUnavailable);
    }

    // 53 to 57: the host's commands. A host may always turn the own microphone
    // or camera off; allowing them again leaves the device off until the user
    // turns it on.
    if (room) {
        connect(room, &IRoomService::sigCmdAllAudio, this, [this](bool enable) {
            // The command goes to the whole room, but a host's own microphone is left alone. The
            // engine is muted first and the button refreshed afterwards, since the button is to
            // show the new state. The notice below appears for the host as well.
            if (!isOwnPeerHost() && !enable) {
                if (QAgoraSDKSignal *bridge = engine()) {
                    bridge->muteLocalAudio(true);
                }
                refreshAudioButton();
            }
            showPromptNotice(0, enable);
        });
        connect(room, &IRoomService::sigCmdAllWords, this, [this](bool enable) {
            if (!isOwnPeerHost()) {
                emit sigEnableWords(enable);
            }
            showPromptNotice(2, enable);
        });
        connect(room, &IRoomService::sigCmdPeerAudio, this, [this, room](PeerInfo peer) {
            // Sent for one participant and seen by others: it is ignored unless it names this
            // user, and also when this user is the host.
            if (peer.id != room->getCurrentId() || isOwnPeerHost()) {
                return;
            }
            if (!peer.canspeak) {
                if (QAgoraSDKSignal *bridge = engine()) {
                    bridge->muteLocalAudio(true);
                }
                refreshAudioButton();
            }
            showPromptNotice(0, peer.canspeak);
        });
        connect(room, &IRoomService::sigCmdPeerWords, this, [this, room](PeerInfo peer) {
            if (peer.id != room->getCurrentId() || isOwnPeerHost()) {
                return;
            }
            showPromptNotice(2, peer.canwords);
            emit sigEnableWords(peer.canwords);
        });
        connect(room, &IRoomService::sigCmdPeerCamera, this, [this, room](PeerInfo peer) {
            if (peer.id != room->getCurrentId() || isOwnPeerHost()) {
                return;
            }
            if (!room->getCurrentPeer().cancamera) {
                if (QAgoraSDKSignal *bridge = engine()) {
                    bridge->muteLocalVideo(true);
                }
                refreshVideoButton();
            }
        });
    }

    // 58 to 62: streams.
    if (IMediaService *media = service<IMediaService>()) {
        connect(media, &IMediaService::sigStreamInfoUpdate, this,
                &MeetingWidget::OnStreamInfoUpdate);
        connect(media, &IMediaService::sigUpdateStreamRet, this, &MeetingWidget::OnUpdateStreamRet);
        // Streams are created, changed and closed through these three signals, so the window needs
        // no pointer to the media service after this block.
        connect(this, &MeetingWidget::sigCreateStream, media, &IMediaService::createStream);
        connect(this, &MeetingWidget::sigUpdateStream, media, &IMediaService::updateStream);
        connect(this, &MeetingWidget::sigCloseStream, media, &IMediaService::closeStream);
    }

    if (context) {
        m_settings = context->userConfig().settingsModel();
    }
    if (m_settings) {
        // Announces the default share style to whoever listens to the settings, so that a meeting
        // does not start with the style of the last one.
        emit m_settings->ScreenShareStyleChanged(SystemDefault);
    }

    // Has to be done before init(): the own id decides which peer is skipped, what the engine
    // joins with and how the own streams are named.
    if (room) {
        const PeerInfo self = room->getCurrentPeer();
        m_uid = self.id;
        m_displayName = self.displayname;
        updateTitle(room->getRoom());
    }

    init();
}

MeetingWidget::~MeetingWidget()
{
    qDebug("MeetingWidget::~MeetingWidget");
    // Nothing of the application's events reaches a window being taken down.
    qApp->removeEventFilter(this);
    // A window deleted in the meeting ends it all the same; once ended, a
    // picker open now is the next meeting's and stays.
    m_leaving = true;
    // Does nothing when the window has left in the regular way, since endMeeting() works once per
    // window.
    endMeeting();
    // The mini window has no parent; the share bar would go with the window anyway.
    if (m_floatMiniWidget) {
        m_floatMiniWidget->deleteLater();
        m_floatMiniWidget = nullptr;
    }
    if (m_floatEdgeShareOpWidget) {
        m_floatEdgeShareOpWidget->deleteLater();
        m_floatEdgeShareOpWidget = nullptr;
    }
    // Torn-off panels have no parent; docked ones go with the right panel.
    if (m_chatWidget && !m_chatWidget->parent()) {
        delete m_chatWidget;
    }
    if (m_participantWidget && !m_participantWidget->parent()) {
        delete m_participantWidget;
    }
}

void MeetingWidget::setKeepRunningOnClose(bool keep)
{
    // Read at the very end of closeEvent(), where it decides between quitting the program and
    // going on with another window.
    m_keepRunningOnClose = keep;
}

void MeetingWidget::placeOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available
        = screen ? screen->availableGeometry() : QRect(0, 0, kDesignWidth, kDesignHeight);
    // The height is held to a share of the screen, while the width stays the design width times
    // the scale. With 1920 by 1040 available and a window of 1200 by 800, the corner lands at
    // (360, 120).
    QSize size(qRound(kDesignWidth * m_scale), qRound(kDesignHeight * m_scale));
    const QSize limit(qRound(available.width() * kScreenShare),
                      qRound(available.height() * kScreenShare));
    if (limit.height() < size.height()) {
        size.setHeight(limit.height());
    }
    resize(size);
    // As designed: centred in the available size, not offset by its origin.
    move(qRound((available.width() - size.width()) * 0.5),
         qRound((available.height() - size.height()) * 0.5));
    m_ui.widget_right_panel->setFixedWidth(int(kRightPanelWidth * m_scale));
}

// Without tracking Qt reports moves only while a button is pressed, and the bars would not
// reappear. The walk goes down through widgets whose class is exactly QWidget; it stops at a
// subclass and leaves out what lies below it. Moves over the video views come in through
// eventFilter() instead.
void MeetingWidget::enableMouseTrackingTree(QWidget *widget)
{
    widget->setMouseTracking(true);
    for (QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (childWidget && qstrcmp(childWidget->metaObject()->className(), "QWidget") == 0) {
            enableMouseTrackingTree(childWidget);
        }
    }
}

void MeetingWidget::init()
{
    qDebug("MeetingWidget::init");
    // Connected before OnJoined(), which already emits the status signals for the peers' streams.
    // Connected later, the manager would miss the first state of each.
    QSharedPointer<VideoRenderManager> manager = VideoRenderManager::instance();
    connect(this, &MeetingWidget::sigVideoStreamStatusChange, manager.data(),
            &VideoRenderManager::updateVideoStreamStatus);
    connect(this, &MeetingWidget::sigAudioStreamStatusChange, manager.data(),
            &VideoRenderManager::updateAudioStreamStatus);
    connect(manager.data(), &VideoRenderManager::sigScreenPreviewClosing, this, &QWidget::close);

    // The peers' views are created before the channel is joined, because OnUserJoined() looks for
    // an existing view and can only log a warning when there is none.
    OnJoined();

    QAgoraSDKSignal *bridge = engine();
    if (bridge) {
        // The saved devices are set before joining, so the channel starts with them.
        bridge->applySavedDevices();
    }

    IRoomService *room = service<IRoomService>();
    const Room current = room ? room->getRoom() : Room();
    AppContext *context = AppContext::instance();
    if (ScreenCaptureController *controller
        = context ? context->screenCaptureController() : nullptr) {
        controller->setRoom(current.channelid, m_uid);
        // winId() creates a native window for the video area if it has none yet, so this call
        // changes the widget besides reading its number.
        controller->setWindows(quint64(m_ui.widget_video_main->winId()), quint64(winId()));
    }
    qInfo() << "MeetingWidget: window" << quint64(winId()) << "video area"
            << quint64(m_ui.widget_video_main->winId());

    if (bridge && room) {
        const PeerInfo self = room->getCurrentPeer();
        // The room's wishes for a closed microphone or camera go along with the join.
        // OnPublishMyStreams() afterwards asks the engine whether they are muted, which is why it
        // comes last.
        bridge->join(current.channelid, self.id, current.closeMicrophone, current.closeCamera);
    }

    m_floatOperationWidget->syncLayoutStyle();
    m_floatOperationWidget->updateAudioButtonState();
    qDebug("start join media room");

    OnPublishMyStreams();
}

// --- joining and own streams ---

QString MeetingWidget::streamEventName(int type)
{
    // The text is used for the log only; an event unknown here gives "unknown" and has no other
    // effect.
    switch (type) {
    case TmStreamInfo::StreamCreated:
        return QStringLiteral("Created");
    case TmStreamInfo::StreamUpdated:
        return QStringLiteral("Updated");
    case TmStreamInfo::StreamClosed:
        return QStringLiteral("Closed");
    default:
        return QStringLiteral("unknown");
    }
}

QAgoraSDKSignal *MeetingWidget::engine() const
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

// Asked anew at each use, because the role can change during a meeting. Without a room service the
// user does not count as host.
bool MeetingWidget::isOwnPeerHost() const
{
    IRoomService *room = service<IRoomService>();
    return room && room->getCurrentPeer().role == PeerInfo::kRoleHost;
}

// Starts a fresh series of retries. The retry in the constructor emits the signal itself instead
// of calling this, since the limit would otherwise never be reached.
void MeetingWidget::knock()
{
    m_knockRetries = 0;
    emit sigKnockSignaling();
}

void MeetingWidget::OnJoined()
{
    qDebug("MeetingWidget::OnJoined");
    if (IRoomService *room = service<IRoomService>()) {
        const QMap<uint32_t, PeerInfo> peers = room->getPeers();
        const uint32_t self = room->getCurrentId();
        for (const PeerInfo &peer : peers) {
            // The own streams are left to OnPublishMyStreams(), which also creates the own view.
            if (peer.id == self) {
                continue;
            }
            // Two passes over the same streams: first the views, then the states. In one pass an
            // audio stream listed before the camera would announce its state while the peer has no
            // view yet to show it.
            for (const TmStreamInfo &stream : peer.streams) {
                if (stream.streamType == TmStreamInfo::kVideoStream
                    || stream.streamType == TmStreamInfo::kScreenShareStream) {
                    addRenderView(stream);
                }
            }
            for (const TmStreamInfo &stream : peer.streams) {
                if (stream.streamType == TmStreamInfo::kAudioStream) {
                    emit sigAudioStreamStatusChange(stream.streamId, !stream.paused);
                } else if (stream.streamType == TmStreamInfo::kVideoStream) {
                    emit sigVideoStreamStatusChange(stream.streamId, !stream.paused);
                }
            }
        }
    }
    knock();
    // Runs after the views exist and their states are known, since it sorts out peers without
    // video.
    m_ui.widget_video_main->hideNoVideoPeersByStatus();
}

VideoRenderWidget *MeetingWidget::addRenderView(const TmStreamInfo &info)
{
    qDebug() << "addRenderView" << info.peerid << info.streamId;
    // The second argument asks for the software inner view.
    auto *view = new VideoRenderWidget(this, false);
    // The stream is set before the view is handed to the video area, which finds its views by
    // stream id and uid.
    view->setStreamInfo(info);
    // While the own screen is shared the views stay detached.
    if (!m_floatMode) {
        view->attachNativeView(true);
    }
    m_ui.widget_video_main->appendRenderView(view);
    connect(view, &VideoRenderWidget::sigHideVideo, m_ui.widget_video_main,
            &VideoContainer::videoRnderStatusChanged);
    return view;
}

void MeetingWidget::removeRenderView(const QString &streamId)
{
    qDebug() << "removeRenderView" << streamId;
    m_ui.widget_video_main->removeRenderView(streamId);
}

VideoRenderWidget *MeetingWidget::findViewByUid(uint32_t uid) const
{
    return m_ui.widget_video_main->renderViewByUid(uid);
}

VideoRenderWidget *MeetingWidget::findViewByStreamId(const QString &streamId) const
{
    return m_ui.widget_video_main->renderView(streamId);
}

// Runs at the start and again after each successful rejoin. The streams are announced anew, but
// the own view is created just once, which the search by uid ensures.
void MeetingWidget::OnPublishMyStreams()
{
    qDebug("MeetingWidget::OnPublishMyStreams");
    QAgoraSDKSignal *bridge = engine();

    m_videoStream.peerid = m_uid;
    m_videoStream.streamId = IMediaService::videoStreamId(m_uid);
    m_videoStream.streamType = TmStreamInfo::kVideoStream;
    // Without an engine nothing counts as muted, so the stream is announced as not paused.
    m_videoStream.paused = bridge && bridge->isLocalVideoMuted();
    if (!findViewByUid(m_uid)) {
        addRenderView(m_videoStream);
    }
    emit sigCreateStream(m_videoStream);
    // Sent after the view has been added, so that the own view receives its first state as well.
    emit sigVideoStreamStatusChange(m_videoStream.streamId, !m_videoStream.paused);

    m_audioStream.peerid = m_uid;
    m_audioStream.streamId = IMediaService::audioStreamId(m_uid);
    m_audioStream.streamType = TmStreamInfo::kAudioStream;
    m_audioStream.paused = bridge && bridge->isLocalAudioMuted();
    emit sigCreateStream(m_audioStream);
    emit sigAudioStreamStatusChange(m_audioStream.streamId, !m_audioStream.paused);

    m_ui.widget_video_main->publishSelfStreams(m_uid);
}

void MeetingWidget::OnUnPublishMyStreams()
{
    emit sigCloseStream(m_videoStream);
    emit sigCloseStream(m_audioStream);
}

void MeetingWidget::OnMySelfAudioStatusChange(bool enabled)
{
    m_audioStream.paused = !enabled;
    // Before the streams are published the record has no owner and nothing is sent. The flag noted
    // above is then replaced by the engine's own state in OnPublishMyStreams().
    if (m_audioStream.peerid == 0) {
        return;
    }
    emit sigUpdateStream(m_audioStream);
    emit sigAudioStreamStatusChange(m_audioStream.streamId, enabled);
}

void MeetingWidget::OnMySelfVideoStatusChange(bool enabled)
{
    m_videoStream.paused = !enabled;
    // As with the microphone: until the stream has an owner there is nothing to update for others.
    if (m_videoStream.peerid == 0) {
        return;
    }
    emit sigUpdateStream(m_videoStream);
    emit sigVideoStreamStatusChange(m_videoStream.streamId, enabled);
}

void MeetingWidget::onEnableLoopbackRecording()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalAudio(false);
        bridge->enableLoopbackRecording(true);
    }
    // The share bar exists during an own share only, so its pointer tells which of the two bars
    // the user sees.
    if (m_floatEdgeShareOpWidget) {
        m_floatEdgeShareOpWidget->updateAudioButton();
    } else {
        m_floatOperationWidget->updateAudioButtonState();
    }
}

FloatEdgeShareOpWidget *MeetingWidget::shareBar() const
{
    return m_floatEdgeShareOpWidget;
}

FloatMiniWidget *MeetingWidget::floatMiniWidget() const
{
    return m_floatMiniWidget;
}

void MeetingWidget::OnShareStateChanged()
{
    ScreenCaptureSettings *settings = captureSettings();
    // Without settings the state is taken as idle, which ends a running float mode. States other
    // than sharing and idle change nothing here.
    const int state = settings ? settings->shareState() : ScreenCaptureSettings::kShareIdle;
    if (state == ScreenCaptureSettings::kShareSharing) {
        startShowFloatAndTrack();
    } else if (state == ScreenCaptureSettings::kShareIdle) {
        stopShowFloatAndTrack();
    }
}

void MeetingWidget::startShowFloatAndTrack()
{
    qDebug("MeetingWidget::startShowFloatAndTrack");
    if (m_floatMode) {
        // A retarget announces state 2 again: the new target must leave the
        // same windows out.
        sendExcludedWindows();
        return;
    }
    // A share that starts while the window is already leaving must not open a bar and a mini
    // window that nobody would take down in time.
    if (isLeaving()) {
        return;
    }
    // Set before the window is hidden and the bar built, because panels, notices and stream
    // handling choose their way by this flag.
    m_floatMode = true;
    hide();

    m_floatEdgeShareOpWidget = new FloatEdgeShareOpWidget(this);
    FloatEdgeShareOpWidget *bar = m_floatEdgeShareOpWidget;
    connect(bar, &FloatEdgeShareOpWidget::sigshowChatMessageWidget, this,
            [this] { showRightPanelItem(m_chatWidget); });
    connect(bar, &FloatEdgeShareOpWidget::sigshowParticipantWidget, this,
            [this] { showRightPanelItem(m_participantWidget); });
    connect(bar, &FloatEdgeShareOpWidget::sigshowMediaSettingWidget, this,
            &MeetingWidget::showMediaSettingWidget);
    connect(bar, &FloatEdgeShareOpWidget::sigMySelfAudioStatusChange, this,
            &MeetingWidget::OnMySelfAudioStatusChange);
    connect(bar, &FloatEdgeShareOpWidget::sigMySelfVideoStatusChange, this,
            &MeetingWidget::OnMySelfVideoStatusChange);
    connect(bar, &FloatEdgeShareOpWidget::sigShareTimeOut, this,
            [this] { showPromptNotice(7, false); });
    bar->show();

    VideoContainer *area = m_ui.widget_video_main;
    // The views are hidden along with the window, so their streams are given up here. relayout()
    // in stopShowFloatAndTrack() takes them back.
    area->unsubscribeAll();

    // Has no parent, since it must show while the meeting window is hidden. For that reason
    // stopShowFloatAndTrack() and the destructor have to delete it themselves.
    m_floatMiniWidget = new FloatMiniWidget(nullptr);
    // Starts with the streams that are there now; the two connections below keep it in step with
    // those that come and go during the share.
    m_floatMiniWidget->setStreams(area->streamInfos());
    connect(area, &VideoContainer::sigVideoRenderAppended, m_floatMiniWidget.data(),
            &FloatMiniWidget::onVideoRenderAppended);
    connect(area, &VideoContainer::sigVideoRenderRemoved, m_floatMiniWidget.data(),
            &FloatMiniWidget::onVideoRenderRemoved);

    if (QAgoraSDKSignal *bridge = engine()) {
        emit sigAudioStreamStatusChange(m_audioStream.streamId, !bridge->isLocalAudioMuted());
        emit sigVideoStreamStatusChange(m_videoStream.streamId, !bridge->isLocalVideoMuted());
    }

    m_floatMiniWidget->show();
    // Comes last, when the bar and the mini window both exist and have window numbers to send.
    sendExcludedWindows();
}

// Collects the numbers of the windows that belong to the share's own controls, as decimal text, so
// that they do not appear in the shared picture. It has to run again whenever such a window is
// added or the share's target changes.
void MeetingWidget::sendExcludedWindows()
{
    QStringList windows;
    if (m_floatEdgeShareOpWidget) {
        windows << QString::number(quint64(m_floatEdgeShareOpWidget->winId()));
    }
    if (m_floatMiniWidget) {
        windows << QString::number(quint64(m_floatMiniWidget->winId()));
    }
    // Only a window of its own has an id to leave out (asking a docked panel
    // for one would make it native).
    if (m_participantWidget && m_participantWidget->isWindow()) {
        windows << QString::number(quint64(m_participantWidget->winId()));
    }
    // A hook set in the environment takes the place of the capture controller and receives the
    // same list.
    if (m_environment.sendExcludedWindows) {
        m_environment.sendExcludedWindows(windows);
        return;
    }
    AppContext *context = AppContext::instance();
    if (ScreenCaptureController *controller
        = context ? context->screenCaptureController() : nullptr) {
        controller->sendExcludedWindows(windows);
    }
}

void MeetingWidget::stopShowFloatAndTrack()
{
    qDebug("MeetingWidget::stopShowFloatAndTrack");
    // The idle state can be announced without a share having run; then there is nothing to take
    // down.
    if (!m_floatMode) {
        return;
    }
    // Cleared first, so that the calls below work on the window again: with the flag set,
    // showRightPanelItem() would tear panels off instead of docking them.
    m_floatMode = false;
    if (m_floatMiniWidget) {
        m_floatMiniWidget->deleteLater();
        m_floatMiniWidget = nullptr;
    }
    if (m_floatEdgeShareOpWidget) {
        // Hidden at once but deleted later, because the bar itself may have sent the signal that
        // led here.
        m_floatEdgeShareOpWidget->hide();
        m_floatEdgeShareOpWidget->deleteLater();
        m_floatEdgeShareOpWidget = nullptr;
    }
    // A window on its way out stays hidden.
    if (isLeaving()) {
        return;
    }

    // Views added during the share were left detached by addRenderView(), and users who joined the
    // channel meanwhile were skipped; this attaches them together.
    m_ui.widget_video_main->attachNativeViews(true);
    showNormal();
    adjustPanelStateAfterRestore();
    activateWindow();
    m_floatOperationWidget->refreshMediaButtons();
    // The views went to layer 0 for the share; the layout takes them back.
    m_ui.widget_video_main->positionFilter()->relayout();

    if (m_participantWidget->isVisible()) {
        // Free-standing since the share bar opened it: dock it again.
        m_participantWidget->hide();
        // Both are hidden first because showRightPanelItem() toggles: called on a panel that is
        // still shown, it would close it instead of docking it.
        m_chatWidget->hide();
        showRightPanelItem(m_participantWidget);
    } else if (m_ui.widget_right_panel->isVisible() && !m_chatWidget->isVisible()) {
        showRightPanelItem(m_participantWidget);
    }
}

void MeetingWidget::OnStreamInfoUpdate(TmStreamInfo::StreamEvent type, TmStreamInfo info)
{
    qDebug() << "OnStreamInfoUpdate" << streamEventName(type) << info.streamId << info.streamType
             << info.paused;
    // The own streams are kept in this window's two records and announced from there, so their
    // echo from the service is dropped.
    if (info.peerid == m_uid) {
        return;
    }
    const bool visual = info.streamType == TmStreamInfo::kVideoStream
                        || info.streamType == TmStreamInfo::kScreenShareStream;
    if (type == TmStreamInfo::StreamCreated && visual) {
        // A stream can be reported twice, for example in the peer list at joining and again by its
        // event. One view per stream id is kept.
        if (findViewByStreamId(info.streamId)) {
            qWarning() << "Create a duplicate stream" << info.streamId << info.streamType;
        } else {
            addRenderView(info);
        }
    } else if (type == TmStreamInfo::StreamUpdated && !m_floatMode) {
        if (VideoRenderWidget *view = findViewByStreamId(info.streamId)) {
            if (view->streamInfo() != info) {
                // The layer is read before and set again after the change, so that new stream data
                // does not alter the quality the layout has chosen for this view.
                const int layer = view->videoStreamLayer();
                view->setStreamInfo(info);
                view->setVideoStreamLayer(layer);
            }
            view->attachNativeView(true);
        }
    } else if (type == TmStreamInfo::StreamClosed) {
        removeRenderView(info.streamId);
    }

    // Mended: a closed stream is reported as off, whatever its last paused flag.
    const bool enabled = type != TmStreamInfo::StreamClosed && !info.paused;
    if (info.streamType == TmStreamInfo::kAudioStream) {
        emit sigAudioStreamStatusChange(info.streamId, enabled);
    } else if (info.streamType == TmStreamInfo::kVideoStream) {
        emit sigVideoStreamStatusChange(info.streamId, enabled);
    }
}

void MeetingWidget::OnUpdateStreamRet(uint32_t errcode, TmStreamInfo info)
{
    // The window keeps its own record either way; a refusal is worth a line.
    if (errcode != 0) {
        qWarning() << "MeetingWidget::OnUpdateStreamRet" << errcode << info.streamId;
    }
}

// --- peers and the engine ---

void MeetingWidget::OnPeerJoin(PeerInfo info)
{
    qDebug("MeetingWidget::OnPeerJoin");
    if (AppContext *context = AppContext::instance()) {
        // Fetched again, so that the prompt sound follows the settings model valid now rather than
        // the one found at construction.
        m_settings = context->userConfig().settingsModel();
    }
    const bool prompt = m_settings && m_settings->openPromptSound();
    qDebug() << "openPromptSound" << prompt;
    QAgoraSDKSignal *bridge = engine();
    // Also stops a window that is only waiting for its leave answers from changing the sound of
    // the next meeting.
    if (!bridge || isLeaving()) {
        return;
    }
    if (prompt) {
        bridge->playPromptSound();
    }
    // Opens the peer's sound, which OnPeerLeave() mutes. A peer who leaves and comes back would
    // stay silent without this.
    bridge->muteRemoteAudioStream(info.id, false);
}

void MeetingWidget::OnPeerLeave(PeerInfo info)
{
    qDebug("MeetingWidget::OnPeerLeave");
    // The peer's views go with the video area's own handling of the leave.
    QAgoraSDKSignal *bridge = engine();
    if (bridge && !isLeaving()) {
        bridge->muteRemoteAudioStream(info.id, true);
    }
}

void MeetingWidget::OnLoginRoom(QString roomId, uint32_t uid)
{
    qInfo().noquote() << QStringLiteral("login room sucess. roomID: %1").arg(roomId);
    // The engine reports the own login separately from other users; treating it as a join attaches
    // the own view too.
    OnUserJoined(uid);
}

void MeetingWidget::OnUserJoined(uint32_t uid)
{
    qDebug() << "MeetingWidget::OnUserJoined" << uid;
    // Views stay detached during an own share. stopShowFloatAndTrack() attaches them together when
    // it ends.
    if (m_floatMode) {
        return;
    }
    if (VideoRenderWidget *view = findViewByUid(uid)) {
        view->attachNativeView(true);
    } else {
        qWarning() << "MeetingWidget::OnUserJoined" << uid << "but could not find view";
    }
}

void MeetingWidget::OnUserOffline(uint32_t uid)
{
    qDebug() << "MeetingWidget::OnUserOffline" << uid;
    if (m_floatMode) {
        return;
    }
    if (VideoRenderWidget *view = findViewByUid(uid)) {
        // Only the picture is detached. The view itself stays until its stream is closed, so a
        // user who drops out of the channel briefly gets it back in OnUserJoined().
        view->attachNativeView(false);
    } else {
        qWarning() << "MeetingWidget::OnUserOffline" << uid << "but could not find view";
    }
}

// --- reconnecting ---

void MeetingWidget::OnFirstRetryConnect()
{
    qDebug("MeetingWidget::OnFirstRetryConnect");
    ScreenCaptureSettings *settings = captureSettings();
    // A running share is ended through its own action, the same way as by the user's click, so
    // that button and state stay in step.
    if (settings && settings->shareState() == ScreenCaptureSettings::kShareSharing) {
        if (QAction *share = settings->shareActionPointer()) {
            share->trigger();
        }
    }
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->netDroped();
    }
    showPromptNotice(8, false);
}

void MeetingWidget::OnFirstRetryConnectDone()
{
    qDebug("MeetingWidget::OnFirstRetryConnectDone");
    showPromptNotice(9, false);
}

void MeetingWidget::OnReJoined(uint32_t errcode)
{
    qDebug() << "MeetingWidget::OnReJoined" << errcode;
    // A window on its way out must not announce itself in the next meeting.
    if (errcode != 0 || isLeaving()) {
        return;
    }
    if (QAgoraSDKSignal *bridge = engine()) {
        // The engine is told first, so that the mute states read while publishing are those after
        // the reconnect. Streams and knock then go out once more, as at the first joining.
        bridge->netReConnected();
    }
    OnPublishMyStreams();
    knock();
}

void MeetingWidget::OnReconnectTimeout()
{
    qDebug("MeetingWidget::OnReconnectTimeout");
    // All flags of a finished leave are set at once, since no answer can be expected over a lost
    // connection. The close() further down is then accepted at the first attempt.
    m_leaving = true;
    m_roomLeft = true;
    m_mediaLeft = true;
    m_keepRunningOnClose = true;
    showPromptNotice(10, true);
    endMeeting();
    // The room is gone on the server's side: no leave request, only the channel.
    QTimer::singleShot(m_environment.reconnectCloseDelayMs, this, [this] {
        stopRecordingAndLeaveChannel();
        showWindowAfterMeeting();
        close();
    });
}

// --- leaving ---

void MeetingWidget::leave()
{
    qDebug("MeetingWidget::leave");
    // Set before the meeting is taken down: ending it stops an own share, and
    // stopShowFloatAndTrack() would bring the window back if it did not see that the window is
    // leaving.
    m_leaving = true;
    endMeeting();
    stopRecordingAndLeaveChannel();
    emit sigLeave();
    // Started once per leave. A second call while the answers are outstanding must not push the
    // deadline back.
    if (!m_leaveWatchdog->isActive()) {
        m_leaveWatchdog->start();
    }
}

void MeetingWidget::endForSignOut()
{
    qInfo("MeetingWidget: the account signed out; the meeting ends");
    // After signing out the program goes on, so the flag is set before a close can be accepted. A
    // leave already under way is not started a second time; the window is merely hidden.
    m_keepRunningOnClose = true;
    if (!m_leaving) {
        leaveAndHide();
    }
    hide();
}

void MeetingWidget::stopRecordingAndLeaveChannel()
{
    ScreenCaptureSettings *settings = captureSettings();
    if (settings && settings->recordState() == 1) {
        emit settings->recordRequested(1);
    }
    if (QAgoraSDKSignal *bridge = engine()) {
        // The engine's answer comes later through OnLogoutRoom(), which sets m_mediaLeft.
        bridge->leave();
    } else {
        // Without an engine there is no channel to wait for.
        m_mediaLeft = true;
    }
}

void MeetingWidget::onLeaveResult(uint32_t result)
{
    qDebug() << "MeetingWidget::onLeaveResult" << result;
    // The answers reach every meeting window: one that asked for no leave
    // (the next meeting's, while the last one's window still waits for its
    // answers) stays in its meeting.
    if (!m_leaving) {
        return;
    }
    // A refused leave also counts as left, since the result is only logged. close() is tried after
    // each of the two answers: the first try is refused by closeEvent() while the other flag is
    // missing, the second one goes through, in whichever order they come.
    m_roomLeft = true;
    close();
}

void MeetingWidget::OnLogoutRoom()
{
    // As with the room's answer: a logout caused by another meeting window must not end this one.
    if (!m_leaving) {
        qDebug("MeetingWidget::OnLogoutRoom: not leaving, not this window's");
        return;
    }
    m_mediaLeft = true;
    close();
}

void MeetingWidget::onChannelUnavailable()
{
    // The engine has logged where and why; the user learns what it means.
    SToast::instance()->setMessageVDuration(
        this,
        tr("Video and sound cannot start: this computer cannot open the meeting's media "
           "channel."),
        kChannelUnavailableToastMs);
}

void MeetingWidget::closeMeeting()
{
    qInfo("MeetingWidget: the meeting was ended for everybody");
    // The host ended the meeting, not the user, so the program stays open once the window has
    // gone.
    m_keepRunningOnClose = true;
    // Left first: the own share ends with the leave, and a window on its way
    // out does not come back from the share's float mode.
    leave();
    // Told over the window the user goes on in; this one is on its way out.
    QWidget *next = showWindowAfterMeeting();
    SToast::instance()->setMessageVDuration(next, tr("The meeting is over!"), kToastMs);
}

void MeetingWidget::endMeeting()
{
    // Reached from leaving, from the reconnect time-out, from closing and from the destructor. The
    // first call does the work, the later ones return here.
    if (m_meetingEnded) {
        return;
    }
    // Set before the work starts, because stopping the share or closing a window can run code that
    // comes back here.
    m_meetingEnded = true;
    qInfo("MeetingWidget: the meeting is over; its share and its windows end");
    if (m_leaveQuestion) {
        // Closing the question is not an acceptance, so leaveAndHide() is not run by it.
        m_leaveQuestion->close();
    }
    if (AppContext *context = AppContext::instance()) {
        if (ScreenCaptureController *controller = context->screenCaptureController()) {
            controller->stopShare();
        }
    }
    // Panels torn off while sharing stand alone; they go with the window.
    for (QWidget *panel :
         {static_cast<QWidget *>(m_chatWidget), static_cast<QWidget *>(m_participantWidget)}) {
        if (panel && panel->isWindow()) {
            panel->hide();
        }
    }
    // Ends this window's own token. When the next meeting has begun meanwhile, its windows are
    // left alone.
    MeetingScope::end(m_meeting);
}

QWidget *MeetingWidget::showWindowAfterMeeting()
{
    AppContext *context = AppContext::instance();
    // The flag is exchanged in the test itself, so a second request from the same window returns
    // null: the reconnect time-out asks for the window first and closeEvent() may ask again.
    // Without a context the one chance is not used up.
    if (!context || std::exchange(m_windowAfterMeetingShown, true)) {
        return nullptr;
    }
    // Whoever is signed in by now, if anybody: not necessarily who joined.
    return context->showMainWindow();
}

void MeetingWidget::askToLeave()
{
    // One question at a time: a further attempt to close brings the open one to the front.
    if (m_leaveQuestion) {
        m_leaveQuestion->raise();
        m_leaveQuestion->activateWindow();
        return;
    }
    auto *question = new MessageHandleWidget(MessageHandleWidget::TwoButtons);
    question->setText(tr("Closing prompt"), tr("Are you sure you want to exit?"));
    question->setStyleSheet(QString::fromLatin1(kLeaveQuestionStyle));
    // Blocks the other windows of the program while the question stands, although show() returns
    // at once.
    question->setWindowModality(Qt::ApplicationModal);
    m_leaveQuestion = question;
    // Answered through a connection rather than a loop of its own: the meeting
    // may end and the window go while the question stands open.
    connect(question, &QDialog::accepted, this, &MeetingWidget::leaveAndHide);
    centreOverWindow(question, this);
    question->show();
    question->activateWindow();
}

MessageHandleWidget *MeetingWidget::leaveQuestion() const
{
    return m_leaveQuestion;
}

void MeetingWidget::leaveAndHide()
{
    // The reconnect time-out may have ended the meeting meanwhile.
    if (m_roomLeft || m_mediaLeft) {
        return;
    }
    leave();
    // Hidden, not closed: the window has to live on to receive the answers of the room and the
    // engine.
    hide();
}

void MeetingWidget::closeEvent(QCloseEvent *event)
{
    // In the meeting: leave first (the host's removal asks nothing). A window
    // already leaving only waits for the answers.
    if (!m_roomLeft && !m_mediaLeft && !m_leaving) {
        if (m_kickedOut) {
            leaveAndHide();
        } else if (m_environment.confirmLeave) {
            // The hook may run an event loop in which the window is deleted. After it, no member
            // may be touched before this pointer has been tested.
            QPointer<MeetingWidget> self(this);
            const bool yes = m_environment.confirmLeave(this);
            if (!self) {
                return;
            }
            if (yes) {
                leaveAndHide();
            }
        } else {
            askToLeave();
        }
    }
    if (!m_roomLeft || !m_mediaLeft) {
        // Not answered yet, or one answer of the leave is still missing.
        event->ignore();
        return;
    }
    // The window is about to be deleted, with nothing left to wait for; the watchdog must not call
    // close() again before that.
    m_leaveWatchdog->stop();
    endMeeting();
    event->accept();
    qInfo("MeetingWidget: the meeting window closes");
    AppContext *context = AppContext::instance();
    if (!context) {
        return;
    }
    // Set when the host, a sign-out, a lost connection or setKeepRunningOnClose() ended the
    // meeting with the program to go on. A plain leave by the user without it quits the program.
    if (!m_keepRunningOnClose) {
        context->exitApplication(0);
    } else if (!context->openMeeting()) {
        // The program goes on: from a window, never from none.
        showWindowAfterMeeting();
    }
}

// --- notices and title ---

void MeetingWidget::showPromptNotice(int code, bool flag)
{
    // The time-out of a lesson goes to the top right-hand corner of the desktop.
    constexpr int kLessonTimeout = 7;
    if (code == kLessonTimeout) {
        auto *prompt = new MessagePromptWidget(m_floatMode ? m_floatEdgeShareOpWidget.data() : nullptr);
        prompt->showNotice(code, flag);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // moveTo() takes the top edge before the left one. For a desktop 1920 wide and a notice
        // 300 wide the left edge is at 1620.
        prompt->moveTo(area.y(), area.x() + area.width() - prompt->sizeHint().width());
        return;
    }
    // While the own share runs the window is hidden: the notice goes under the share bar.
    if (m_floatMode && m_floatEdgeShareOpWidget) {
        auto *prompt = new MessagePromptWidget(m_floatEdgeShareOpWidget);
        prompt->showNotice(code, flag);
        const QRect bar = m_floatEdgeShareOpWidget->geometry();
        // Centred under the bar: with the bar at 600, 400 wide, and a notice 300 wide, the left
        // edge is 600 + 200 - 150 = 650.
        prompt->moveTo(bar.y() + bar.height(),
                       bar.x() + bar.width() / 2 - prompt->sizeHint().width() / 2);
        return;
    }
    auto *prompt = new MessagePromptWidget(this);
    prompt->showNotice(code, flag);
    // Centred over the toolbar, which is as wide as the video area, and not over the whole window:
    // with a side panel open the notice stays in the middle of the video. With the window at 100,
    // a toolbar 1000 wide and a notice 300 wide, the left edge is 100 + 500 - 150 = 450.
    const int left = x() + m_floatOperationWidget->width() / 2 - prompt->sizeHint().width() / 2;
    prompt->moveTo(y() + kNoticeTop, left);
}

void MeetingWidget::refreshAudioButton()
{
    // Only the bar in use is refreshed. The toolbar catches up when stopShowFloatAndTrack()
    // refreshes its media buttons.
    if (m_floatMode && m_floatEdgeShareOpWidget) {
        m_floatEdgeShareOpWidget->updateAudioButton();
    } else {
        m_floatOperationWidget->updateAudioButtonState();
    }
}

void MeetingWidget::refreshVideoButton()
{
    // The same choice between share bar and toolbar as for the audio button.
    if (m_floatMode && m_floatEdgeShareOpWidget) {
        m_floatEdgeShareOpWidget->updateVideoButton();
    } else {
        m_floatOperationWidget->updateVideoButtonState();
    }
}

void MeetingWidget::updateTitle(const Room &room)
{
    // Both texts go in with one arg() call, which does not look at inserted text again: a room
    // called "%2" stays as it is. With two chained calls the number would replace it. A room
    // "Algebra" with the number 123 gives "Algebra(123)".
    const QString text = QStringLiteral("%1(%2)").arg(room.roomname, room.roomnum);
    setWindowTitle(tr("Talmire") + QStringLiteral("\u2014\u2014") + text);
    // A desktop program here has no console: the title is only kept.
    m_consoleTitle = QStringLiteral("Talmire %1 [%2][%3]")
                         .arg(room.roomname, QString::number(m_uid), m_displayName);
    m_ui.label_title->setText(text);
}

void MeetingWidget::OnShareStatusCompulsoryUpdate()
{
    qDebug("MeetingWidget::OnShareStatusCompulsoryUpdate");
    QString shareStreamId;
    const QStringList ids = m_ui.widget_video_main->streamIds();
    for (const QString &id : ids) {
        VideoRenderWidget *view = m_ui.widget_video_main->renderView(id);
        // The search runs through to the end, so with several shared screens the last one is
        // named. With none, the command goes out with an empty stream id.
        if (view && view->isScreenShare()) {
            shareStreamId = id;
        }
    }
    emit sigShareStatusCompulsoryUpdate(QString::fromLatin1(SiglingCmd::kShareUpdate),
                                        SiglingBody::shareEnd(shareStreamId), Room::ScopeRoom);
}

// --- idle tracking and the floating bars ---

void MeetingWidget::restartIdleTimer()
{
    // Begins the full interval again, counted from the latest pointer move.
    if (m_idleTimer->isActive()) {
        m_idleTimer->stop();
    }
    m_idleTimer->start();
}

void MeetingWidget::checkMouseMoveTimerout()
{
    // No pointer move for a whole interval: the full-screen bar and the toolbar go, until
    // checkMouseOperationEvent() brings them back.
    hideFloatOperationWidget();
}

void MeetingWidget::mouseMoveEvent(QMouseEvent *event)
{
    emit sigMouseOperationEvent();
    QWidget::mouseMoveEvent(event);
}

void MeetingWidget::checkMouseOperationEvent()
{
    // During an own share the window is hidden, and the share bar stands in for these bars.
    if (m_floatMode) {
        return;
    }
    if (!m_floatOperationWidget->isVisible()) {
        showFloatOperationWidget();
    }
    restartIdleTimer();
}

void MeetingWidget::checkMouseHoverIn(bool hover)
{
    qDebug() << "MeetingWidget::checkMouseHoverIn" << hover;
    // While the pointer rests on the toolbar the countdown is halted, so the bar does not vanish
    // under it. When the pointer leaves, a full interval starts.
    if (m_idleTimer->isActive()) {
        m_idleTimer->stop();
    }
    if (!hover) {
        m_idleTimer->start();
    }
}

void MeetingWidget::SlotChatMsgPromptShowing()
{
    // Placed before shown: the window may have changed size since the bars
    // were last placed (full screen ended while they were hidden).
    showFloatOperationWidget();
    restartIdleTimer();
}

void MeetingWidget::catchKeyEvent(int index)
{
    // The value is a Qt key code; other keys leave the bars as they are.
    if (index == Qt::Key_Alt) {
        hideFloatOperationWidget();
    }
}

void MeetingWidget::hideFloatOperationWidget()
{
    m_floatFullScreenWidget->hide();
    m_floatOperationWidget->hide();
}

void MeetingWidget::showFloatOperationWidget()
{
    VideoContainer *area = m_ui.widget_video_main;
    // The bars are children of the window while the video area lies deeper in the form, so its
    // corner has to be converted to the window's coordinates.
    const QPoint origin = area->mapTo(this, QPoint(0, 0));
    const int w = area->width();
    const int h = area->height();

    m_floatFullScreenWidget->show();
    m_floatFullScreenWidget->setGeometry(
        origin.x() + w - m_floatFullScreenWidget->width() - kFullScreenBarInset,
        origin.y() + kFullScreenBarInset, m_floatFullScreenWidget->width(),
        m_floatFullScreenWidget->height());

    m_floatOperationWidget->show();
    // For a video area 700 high starting at 0 and a toolbar 60 high, the toolbar begins at 640 and
    // ends flush with the video.
    const int toolbarTop = origin.y() + h - m_floatOperationWidget->height();
    m_floatOperationWidget->setGeometry(origin.x(), toolbarTop, w,
                                        m_floatOperationWidget->height());

    // Placed even while hidden, so that the popup appears in the right spot. It is centred on the
    // video, moved left by the shift, and reaches into the toolbar by the overlap.
    m_chatPrompt->setGeometry(origin.x() + w / 2 - m_chatPrompt->width() / 2 - kChatPromptLeftShift,
                              toolbarTop - m_chatPrompt->height() + kChatPromptOverlap,
                              m_chatPrompt->width(), m_chatPrompt->height());
}

void MeetingWidget::videoContainerSizeChanged()
{
    // Hidden bars need no placing now; showFloatOperationWidget() does it when they return.
    if (m_floatOperationWidget->isVisible()) {
        showFloatOperationWidget();
    }
}

void MeetingWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showFloatOperationWidget();
}

// --- maximize, full screen and restore ---

void MeetingWidget::toggleMaximized()
{
    if (isMaximized()) {
        m_floatOperationWidget->setButtonSpacing(0);
        showNormal();
        // The panel state is corrected after the window is back to normal size, because states 2
        // to 5 have meaning only while it is maximized or full screen.
        adjustPanelStateAfterRestore();
    } else {
        m_floatOperationWidget->setButtonSpacing(kMaximizedButtonSpacing);
        showMaximized();
    }
}

void MeetingWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Follows the window's real state, also when it was changed by the window system and not
        // by the button. setChecked() does not count as a click, so toggleMaximized() is not
        // triggered.
        m_ui.btnMax->setChecked(windowState().testFlag(Qt::WindowMaximized));
    }
}

void MeetingWidget::doShowFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    if (fullScreen) {
        // Goes back to normal size first, so that full screen is entered from there and its end
        // does not lead to a maximized window.
        if (isMaximized()) {
            showNormal();
        }
        showFullScreen();
    } else {
        showNormal();
        adjustPanelStateAfterRestore();
    }
}

void MeetingWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape ends full screen; the flag stays, so a later Escape restores again.
    if (event->key() == Qt::Key_Escape && m_fullScreen) {
        showNormal();
        adjustPanelStateAfterRestore();
        // Escape bypasses the button of the full-screen bar, so its state has to be set back by
        // hand.
        m_floatFullScreenWidget->resetFullScreenButton(false);
    }
}

void MeetingWidget::adjustPanelStateAfterRestore()
{
    // As set in showRightPanelItem(): 0 is closed and 1 open; 2 and 4 mean opened while maximized
    // or full screen, 3 and 5 closed in those modes after having been open. Back at normal size
    // just open or closed remains: 4 becomes 1, 5 becomes 0.
    if (m_panelState == 2 || m_panelState == 4) {
        m_panelState = 1;
    } else if (m_panelState == 3 || m_panelState == 5) {
        m_panelState = 0;
    }
}

// --- side panels ---

void MeetingWidget::showRightPanelItem(Widget *widget)
{
    if (!widget) {
        return;
    }
    // In float mode the panel becomes a window of its own and nothing below this block applies: no
    // docking, no change of the window's width, no panel state.
    if (m_floatMode) {
        // Taken before the reparenting, which hides the widget.
        const bool wasShown = widget->isVisible();
        if (widget->parentWidget()) {
            widget->setParent(nullptr);
        }
        widget->setFloatMode(true);
        const QRect geometry = widget->geometry();
        // Position and width are kept; the height is set because no layout gives the free-standing
        // panel one.
        widget->setGeometry(geometry.x(), geometry.y(), geometry.width(),
                            int(kFloatPanelHeight * m_scale));
        widget->setVisible(!wasShown);
        if (!wasShown && widget == m_participantWidget) {
            // Standing free it has a window of its own, which the capture must leave out.
            sendExcludedWindows();
        }
        return;
    }

    QWidget *panel = m_ui.widget_right_panel;
    const int panelWidth = int(kRightPanelWidth * m_scale);
    const bool maximized = isMaximized();
    const bool fullScreen = isFullScreen();
    // Asks whether the panel itself was hidden, not whether it can be seen, so the toggle also
    // works while the window is not on the screen.
    const bool wasShown = !widget->isHidden();
    if (!maximized && !fullScreen && panel->isHidden()) {
        QRect frame = geometry();
        // The window grows by the panel's width, so the video keeps its size: with a 300 wide
        // panel 900 becomes 1200, and closing the panel brings it back to 900. A maximized or
        // full-screen window cannot grow, and there the video gives up the space.
        frame.setWidth(frame.width() + panelWidth);
        setGeometry(frame);
    }
    // Reparenting hides a widget; a docked panel keeps its place.
    if (widget->parentWidget() != panel) {
        widget->setParent(panel);
    }
    // The toggle functions take the other panel out of the layout when switching, so it may have
    // to be added again here.
    if (m_ui.layout_right_panel_layout->indexOf(widget) < 0) {
        m_ui.layout_right_panel_layout->addWidget(widget);
    }
    panel->show();
    widget->setFloatMode(false);

    if (wasShown) {
        widget->hide();
    } else {
        widget->show();
        if (widget == m_chatWidget) {
            m_floatOperationWidget->resetUnreadMessages();
        }
    }

    // The right panel stays open as long as one of its two contents is not hidden; from here on
    // the state records in which mode it was opened.
    if (!m_participantWidget->isHidden() || !m_chatWidget->isHidden()) {
        panel->show();
        if (maximized) {
            if (m_panelState == 0) {
                m_panelState = 2;
            }
        } else if (fullScreen) {
            if (m_panelState == 0) {
                m_panelState = 4;
            } else if (m_panelState == 3 || m_panelState == 5) {
                m_panelState = 1;
            }
        } else if (m_panelState == 0) {
            m_panelState = 1;
        }
        return;
    }

    panel->hide();
    if (!maximized && !fullScreen) {
        QRect frame = geometry();
        frame.setWidth(frame.width() - panelWidth);
        // Takes back the widening done on opening, under the same condition of a window at normal
        // size.
        setGeometry(frame);
        m_panelState = 0;
    } else if (fullScreen) {
        // A panel that was open before full screen began (1) is noted as 5, so that the return to
        // normal size makes it 0. One opened in this mode goes straight back to 0.
        if (m_panelState == 1) {
            m_panelState = 5;
        } else if (m_panelState == 2 || m_panelState == 4) {
            m_panelState = 0;
        }
    } else {
        // Opened while maximized (2), the panel simply returns to closed. Open from before, it
        // becomes 3, which adjustPanelStateAfterRestore() turns into 0.
        m_panelState = m_panelState == 2 ? 0 : 3;
    }
}

void MeetingWidget::toggleChatPanel()
{
    // The two panels share one place, so a docked participant list makes room first. One that
    // stands free is not in the layout and stays where it is.
    if (!m_participantWidget->isHidden() && !m_participantWidget->isFloatMode()) {
        m_ui.layout_right_panel_layout->removeWidget(m_participantWidget);
        m_participantWidget->hide();
    }
    showRightPanelItem(m_chatWidget);
    // showRightPanelItem() toggles, so the count is cleared only if chat is open after the call.
    if (!m_chatWidget->isHidden()) {
        m_floatOperationWidget->resetUnreadMessages();
    }
}

bool MeetingWidget::isOwnNativeWindow(QObject *object) const
{
    // Climbs from the given window through its parents until it meets this window's own, so the
    // video views' native windows count while separate dialogs do not. Before this window has a
    // native handle the answer is no.
    const QWindow *own = windowHandle();
    for (auto *window = qobject_cast<QWindow *>(object); window && own; window = window->parent()) {
        if (window == own) {
            return true;
        }
    }
    return false;
}

bool MeetingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && isOwnNativeWindow(watched)) {
        // Seen where the window system delivers it: a video view's native
        // windows keep the pointer's moves from the widgets below them.
        emit sigMouseOperationEvent();
    }
    // The filter is installed on the whole application before the panels exist, so both pointers
    // have to stand this test from the first event on. The event is watched, not consumed.
    if (watched == m_chatWidget && m_chatPrompt) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        // The two ToParent events come when the panel is shown or hidden while its parent is not
        // visible; Show and Hide alone would miss that.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // Hidden with its window (minimized) it still counts as open.
            m_chatPrompt->setChatPanelOpen(!m_chatWidget->isHidden());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingWidget::toggleParticipantPanel()
{
    // The counterpart of toggleChatPanel(): a docked chat panel makes room for the participants, a
    // detached one is left alone.
    if (!m_chatWidget->isHidden() && !m_chatWidget->isDetached()) {
        m_ui.layout_right_panel_layout->removeWidget(m_chatWidget);
        m_chatWidget->hide();
    }
    showRightPanelItem(m_participantWidget);
}

void MeetingWidget::showMediaSettingWidget(QString panelId)
{
    if (isLeaving()) {
        return;
    }
    auto *dialog = new MediaSettingWidget(panelId);
    // It acts on this meeting's video area: it goes with the meeting.
    MeetingScope::adopt(dialog);
    VideoContainer *area = m_ui.widget_video_main;
    connect(dialog, &MediaSettingWidget::sigHideNoVideoUsers, area,
            &VideoContainer::hideNoVideoPeersByStatus);
    // The video area is the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    connect(dialog, &MediaSettingWidget::sigSetShareStyleByLocal, area,
            [area](ShareStyle style) { area->setShareStyle(style); });
    connect(dialog, &MediaSettingWidget::sigHideBackground, area, &VideoContainer::hideBackground);
    dialog->setWindowModality(Qt::ApplicationModal);
    centreOverWindow(dialog, this);
    dialog->show();
}

void MeetingWidget::layoutButtonGroupClicked(int id)
{
    // The id is taken as the layout value itself, so the button ids of the toolbar have to match
    // the values of PositionStyle.
    m_ui.widget_video_main->setLayoutStyle(PositionStyle(id));
}

// --- the host's requests for the own camera and microphone ---

void MeetingWidget::reloadSettings()
{
    // Fetches the model that is valid now, so that a host's command changes the current settings.
    // Without an application context the last one is kept.
    if (AppContext *context = AppContext::instance()) {
        m_settings = context->userConfig().settingsModel();
    }
}

void MeetingWidget::dispatchSigling(json sigling)
{
    if (isLeaving()) {
        // The meeting is over: nothing of it is answered or obeyed any more.
        return;
    }
    const SiglingEnvelope envelope = SiglingEnvelope::read(sigling);
    if (!envelope.hasCmd()) {
        return;
    }
    IRoomService *room = service<IRoomService>();
    const uint32_t self = room ? room->getCurrentId() : 0;
    // Commands that act on this participant come only from the host or a
    // co-host, addressed to this participant or the room.
    auto commanded = [&envelope, room, self] {
        // Checks the sender against the room's present peer list. A refusal is logged, so the
        // branches below call this only when the message would otherwise be acted on.
        if (room && envelope.mayCommand(room->getPeers(), self)) {
            return true;
        }
        qWarning() << "MeetingWidget::dispatchSigling dropped" << envelope.cmd << "from"
                   << envelope.from;
        return false;
    };
    using Kind = SiglingBody::DeviceMessage::Kind;
    if (envelope.is(SiglingCmd::kRequireCamera) || envelope.is(SiglingCmd::kRequireMicrophone)) {
        // Camera and microphone messages have the same form, so one branch serves both. A request
        // needs the right to command; an answer may come from an ordinary participant and just has
        // to be addressed to this user.
        const bool camera = envelope.is(SiglingCmd::kRequireCamera);
        const Kind kind = SiglingBody::readDevice(envelope.body).kind;
        if (kind == Kind::Request) {
            if (!commanded()) {
                return;
            }
            camera ? onRequireCamera(sigling) : onRequireMicrophone(sigling);
        } else if (kind != Kind::Invalid && envelope.isAddressedTo(self)) {
            camera ? onRequireCameraRet(sigling) : onRequireMicrophoneRet(sigling);
        }
    } else if (envelope.is(SiglingCmd::kLiftScreenShare)) {
        if (!commanded()) {
            return;
        }
        ScreenCaptureSettings *settings = captureSettings();
        QAction *share = settings ? settings->shareActionPointer() : nullptr;
        // In float mode the shared screen is this user's own, and it is ended through the share
        // action. Otherwise the video area handles the command.
        if (m_floatMode && share) {
            emit share->triggered(false);
        } else {
            m_ui.widget_video_main->stopShareByCreaterLeave();
        }
    } else if (envelope.is(SiglingCmd::kKickedOut)) {
        // The removal arrives through the room service.
    } else if (envelope.is(SiglingCmd::kVideoClarity)) {
        const SiglingBody::Clarity clarity = SiglingBody::readClarity(envelope.body);
        // A malformed message is dropped before the sender is checked, without a warning.
        if (!clarity.valid || !commanded()) {
            return;
        }
        reloadSettings();
        // An action other than the two known ones leaves the setting as it is.
        if (m_settings && clarity.action == SiglingCmd::kClarityStandard) {
            m_settings->setHighQuality(false);
        } else if (m_settings && clarity.action == SiglingCmd::kClarityHigh) {
            m_settings->setHighQuality(true);
        }
    } else if (envelope.is(SiglingCmd::kSendLogs)) {
        if (SiglingBody::isRequest(envelope.body) && commanded()) {
            emit sigReportLogs();
        }
    } else if (envelope.is(SiglingCmd::kLiftHideNoCamera)) {
        if (!commanded()) {
            return;
        }
        // The setting is stored as well, so the choice holds beyond this one pass over the views.
        reloadSettings();
        if (m_settings) {
            m_settings->setHideNoVideoPeers(true);
        }
        m_ui.widget_video_main->hideNoVideoPeersByStatus();
    } else {
        qDebug() << "MeetingWidget::dispatchSigling" << envelope.cmd;
    }
}

void MeetingWidget::onRequireCamera(json sigling)
{
    // Nothing is switched on here: the camera starts in onAcceptCamera(), after the user has
    // agreed.
    OpenCameraConfirm *prompt = OpenCameraConfirm::showConfirm(sigling);
    // One connection however many requests the one prompt has seen.
    disconnect(prompt, &OpenDeviceConfirm::sigAccept, this, &MeetingWidget::onAcceptCamera);
    connect(prompt, &OpenDeviceConfirm::sigAccept, this, &MeetingWidget::onAcceptCamera);
}

void MeetingWidget::onAcceptCamera()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalVideo(false);
    }
    // Comes after the engine call, so that the button shows the new state, on whichever bar is in
    // use.
    refreshVideoButton();
}

void MeetingWidget::onRequireMicrophone(json sigling)
{
    OpenMicrophoneConfirm *prompt = OpenMicrophoneConfirm::showConfirm(sigling);
    // As for the camera: the prompt may be one that is already open, and a second connection would
    // run the acceptance twice.
    disconnect(prompt, &OpenDeviceConfirm::sigAccept, this, &MeetingWidget::onAcceptMicrophone);
    connect(prompt, &OpenDeviceConfirm::sigAccept, this, &MeetingWidget::onAcceptMicrophone);
}

void MeetingWidget::onAcceptMicrophone()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalAudio(false);
    }
    refreshAudioButton();
}

namespace {

// The display name of the peer that answered a request; false when the peer
// is not (or no longer) in the room.
bool answererName(const json &sigling, QString &name)
{
    // The name is looked up in the room's list by the sender's id and not taken from the message.
    // A missing sender reads as 0. When the peer is not found, name is left untouched.
    IRoomService *room = service<IRoomService>();
    const uint32_t from = JsonRead::value<uint32_t>(sigling, "FROM", 0);
    const QMap<uint32_t, PeerInfo> peers = room ? room->getPeers() : QMap<uint32_t, PeerInfo>();
    const auto peer = peers.constFind(from);
    if (peer == peers.constEnd()) {
        return false;
    }
    name = peer->displayname;
    return true;
}

// True for a "reject" answer; body receives the answer's "BODY" for the log.
bool isRejection(const json &sigling, json &body)
{
    // The body is handed out for other answers too; the result tells whether the action was
    // exactly "reject".
    JsonRead::get(sigling, "BODY", body);
    return JsonRead::text(body, "action") == QLatin1String("reject");
}

} // namespace

void MeetingWidget::onRequireCameraRet(json sigling)
{
    json body;
    // An acceptance needs no message, since the peer's camera stream shows it. Only a refusal is
    // told to the user.
    if (!isRejection(sigling, body)) {
        return;
    }
    qDebug().noquote() << "MeetingWidget::onRequireCameraRet" << jsonForLog(body);
    QString name;
    // An answer can arrive after its sender has left the room; there is then no name to show and
    // the message is skipped.
    if (!answererName(sigling, name)) {
        qDebug() << "MeetingWidget::onRequireCameraRet: the answer is not from a peer of the room";
        return;
    }
    SToast::instance()->setMessageVDuration(this, tr("%1 reject to enable camera").arg(name),
                                            kToastMs);
}

void MeetingWidget::onRequireMicrophoneRet(json sigling)
{
    json body;
    // Works like the camera's answer: anything but a refusal ends here without a message.
    if (!isRejection(sigling, body)) {
        return;
    }
    qDebug().noquote() << "MeetingWidget::onRequireMicrophoneRet" << jsonForLog(body);
    QString name;
    if (!answererName(sigling, name)) {
        qDebug()
            << "MeetingWidget::onRequireMicrophoneRet: the answer is not from a peer of the room";
        return;
    }
    SToast::instance()->setMessageVDuration(this, tr("%1 reject to enable microphone").arg(name),
                                            kToastMs);
}
