/*
 * Shows a frameless bar at the top edge of the primary screen: a panel of meeting buttons, and
 * under it a strip with a tip text and the stop and record buttons. The constructor builds and
 * sizes the widgets, cuts the window to their outline, reads the state of the meeting and then
 * ties the buttons to their actions. The panel slides out of sight after a while and comes back
 * when the pointer enters; the hide timer, the hidden flag and the current slide animation
 * together hold that state. Clicks on the microphone and camera buttons go to the engine, whose
 * mute state is then read back for the icons. The strip shows the room number, or a speaker's
 * countdown that blinks once it has run out.
 */
#include "floatedgeshareopwidget.h"

#include "dpisize.h"
#include "screencapturecontroller.h"
#include "screencapturesettings.h"

#include "base/textutils.h"
#include "kernel/ikernel.h"
#include "media/cameradevicelist.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/speakerdevicelist.h"
#include "services/iroomservice.h"
#include "services/ishareservice.h"
#include "widgets/appcontext.h"
#include "widgets/translucentwindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Set on the microphone and camera buttons as "open" or "close", for style sheet rules to select
// on.
const char kModeProperty[] = "mode";
// This and the device id travel on each menu action, so that one handler, OnMenuOpeartion, can
// serve all the menus.
const char kTypeProperty[] = "type";
const char kDeviceIdProperty[] = "deviceId";
const char kMicrophoneIcon[] = ":/Resources/main/microphone.png";
const char kMicrophoneCloseIcon[] = ":/Resources/main/microphone_close.png";
// %1 is the sound level rounded to a step of ten, see soundLevelUpdate.
const char kMicrophoneLevelIcon[] = ":/Resources/share/microphone_%1.png";
const char kCameraIcon[] = ":/Resources/main/camera.png";
const char kCameraCloseIcon[] = ":/Resources/main/camera_close.png";
const char kArrowIcon[] = ":/Resources/share/up_mian.png";
const char kParticipantIcon[] = ":/Resources/main/Participant.png";
const char kShareIcon[] = ":/Resources/main/share_start.png";
const char kHeaderStyle[] = "color: #B3B3B3;";
const char kVideoSettingPanel[] = "videoSettingPanel";
const char kAudioSettingPanel[] = "audioSettingPanel";
// The lower corners of the panel and the strip, as the style sheet rounds them.
constexpr int kCornerRadius = 8;

// Pads to at least two digits and never cuts: 5 gives "05", 75 gives "75", 125 gives "125".
QString twoDigits(uint32_t value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QStringLiteral("%1").arg(value);
}

QToolButton *toolButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton *arrowButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(kArrowIcon)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Null while the context, its controller or the settings are missing. Callers ask anew each time
// and check, the destructor included, instead of keeping the pointer.
ScreenCaptureSettings *captureSettings()
{
    AppContext *context = AppContext::instance();
    ScreenCaptureController *controller = context ? context->screenCaptureController() : nullptr;
    return controller ? controller->settings() : nullptr;
}

} // namespace

// The order matters: the widgets must exist before they are given texts and sizes, and the sizes
// must be set before the window is cut to them and placed.
FloatEdgeShareOpWidget::FloatEdgeShareOpWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("FloatEdgeShareOpWidget"));
    buildForm();
    retranslateUi();
    setMouseTracking(true);
    doDpiSize();

    setAutoFillBackground(true);
    setTranslucentWhereComposited(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    // The layered style asked for on one Windows version has no meaning on X11.
    // Only the panel and the strip show; they move while the panel slides.
    for (QWidget *part : {m_panel, m_tipStrip, m_tipLeft, static_cast<QWidget *>(m_stopShareButton),
                          static_cast<QWidget *>(m_recordButton)}) {
        // Installed after the first sizing, so the explicit cut below makes the first shape; later
        // changes of these parts come in through eventFilter.
        part->installEventFilter(this);
    }
    cutToPanels();

    initState();

    // With a default action a button takes its text and state from the action, and a click
    // triggers the action. That is why these two have no clicked connection here.
    if (ScreenCaptureSettings *settings = captureSettings()) {
        m_stopShareButton->setDefaultAction(settings->shareActionPointer());
        m_recordButton->setDefaultAction(settings->recordActionPointer());
    }
    // The capture leaves this window out (the controller only logs it today).
    m_windowId = quint64(winId());
    // winId() creates the native window if there is none yet, so it is asked for only after the
    // window flags are set: changing those later can replace the window and its id. The id is
    // passed on as the action's data.
    if (ScreenCaptureSettings *settings = captureSettings()) {
        if (QAction *exclude = settings->privateMemberPointerA()) {
            exclude->setData(qlonglong(m_windowId));
        }
    }

    connect(m_audioButton, &QToolButton::clicked, this,
            &FloatEdgeShareOpWidget::BtnAudioSettingModeChanged);
    connect(m_audioMenuButton, &QPushButton::clicked, this,
            &FloatEdgeShareOpWidget::OnBtnAudioSettingBtnClicked);
    connect(m_videoButton, &QToolButton::clicked, this,
            &FloatEdgeShareOpWidget::BtnVideoSettingModeChanged);
    connect(m_videoMenuButton, &QPushButton::clicked, this,
            &FloatEdgeShareOpWidget::OnBtnVideoSettingBtnClicked);
    connect(m_participantButton, &QToolButton::clicked, this,
            &FloatEdgeShareOpWidget::sigshowParticipantWidget);
    // The picker runs from the controller, outside this bar's click: the share
    // may end while it is open, and the meeting window then deletes the bar.
    connect(m_shareButton, &QToolButton::clicked, this, [this] {
        AppContext *context = AppContext::instance();
        if (ScreenCaptureController *controller
            = context ? context->screenCaptureController() : nullptr) {
            controller->requestRetargetPicker(windowFlags());
        }
    });

    // Comes after doDpiSize, since the centring needs the final width.
    placeOnScreen();
}

FloatEdgeShareOpWidget::~FloatEdgeShareOpWidget()
{
    // The counterpart of the constructor: the same window id goes to the other action. The stored
    // id is used, so the native window need not be asked for again.
    if (ScreenCaptureSettings *settings = captureSettings()) {
        if (QAction *include = settings->privateMemberPointerB()) {
            include->setData(qlonglong(m_windowId));
        }
    }
    // Either may be null, if no countdown ran or none ran out; deleting null does nothing.
    // Deleting the timers here also takes them off this object's list of children, so they are not
    // deleted twice.
    delete m_countdownTimer;
    delete m_blinkTimer;
}

// Only creates the widgets and their nesting; sizes come from doDpiSize and texts from
// retranslateUi. The panel and the strip are children without a layout around them, because the
// slide moves them by hand. The object names are what style sheet rules can refer to.
void FloatEdgeShareOpWidget::buildForm()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("widget_func"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setMouseTracking(true);
    auto *panelLayout = new QHBoxLayout(m_panel);
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    auto *media = new QWidget(m_panel);
    media->setObjectName(QStringLiteral("widget_media_setting"));
    auto *mediaLayout = new QHBoxLayout(media);
    mediaLayout->setSpacing(0);
    mediaLayout->setContentsMargins(10, 0, 0, 0);
    m_audioButton = toolButton(media, "btn_audio_setting");
    m_audioButton->setIcon(QIcon(QString::fromLatin1(kMicrophoneIcon)));
    mediaLayout->addWidget(m_audioButton);
    m_audioMenuButton = arrowButton(media, "btn_audio_setting_ext");
    mediaLayout->addWidget(m_audioMenuButton);
    mediaLayout->addItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_videoButton = toolButton(media, "btn_video_setting");
    m_videoButton->setIcon(QIcon(QString::fromLatin1(kCameraIcon)));
    mediaLayout->addWidget(m_videoButton);
    m_videoMenuButton = arrowButton(media, "btn_video_setting_ext");
    mediaLayout->addWidget(m_videoMenuButton);
    panelLayout->addWidget(media);

    auto *operation = new QWidget(m_panel);
    operation->setObjectName(QStringLiteral("widget_operation"));
    auto *operationLayout = new QHBoxLayout(operation);
    operationLayout->setSpacing(0);
    operationLayout->setContentsMargins(15, 0, 15, 0);
    m_participantButton = toolButton(operation, "btn_participant");
    m_participantButton->setIcon(QIcon(QString::fromLatin1(kParticipantIcon)));
    operationLayout->addWidget(m_participantButton);
    operationLayout->addItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_shareButton = toolButton(operation, "btn_share_screen");
    m_shareButton->setIcon(QIcon(QString::fromLatin1(kShareIcon)));
    operationLayout->addWidget(m_shareButton);
    panelLayout->addWidget(operation);

    m_tipStrip = new QWidget(this);
    m_tipStrip->setObjectName(QStringLiteral("widget_tip"));
    m_tipStrip->setMouseTracking(true);
    auto *tipLayout = new QHBoxLayout(m_tipStrip);
    tipLayout->setSpacing(0);
    tipLayout->setContentsMargins(0, 0, 0, 0);
    m_tipLeft = new QWidget(m_tipStrip);
    m_tipLeft->setObjectName(QStringLiteral("widget_tip_left"));
    m_tipLeft->setAttribute(Qt::WA_StyledBackground);
    auto *tipLeftLayout = new QVBoxLayout(m_tipLeft);
    tipLeftLayout->setContentsMargins(0, 0, 0, 0);
    m_tipLabel = new QLabel(m_tipLeft);
    m_tipLabel->setObjectName(QStringLiteral("label_tip"));
    m_tipLabel->setAlignment(Qt::AlignCenter);
    // The room number is put into this text, and plain text keeps any markup in it from being
    // interpreted.
    m_tipLabel->setTextFormat(Qt::PlainText);
    tipLeftLayout->addWidget(m_tipLabel);
    // The stretch gives the tip all the width the two buttons leave, so it grows when the record
    // button is hidden.
    tipLayout->addWidget(m_tipLeft, 1);
    m_stopShareButton = new QToolButton(m_tipStrip);
    m_stopShareButton->setObjectName(QStringLiteral("btn_stop_share"));
    m_stopShareButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_stopShareButton->setFocusPolicy(Qt::NoFocus);
    tipLayout->addWidget(m_stopShareButton);
    m_recordButton = new QToolButton(m_tipStrip);
    m_recordButton->setObjectName(QStringLiteral("btn_record"));
    m_recordButton->setFocusPolicy(Qt::NoFocus);
    tipLayout->addWidget(m_recordButton);
}

// Runs in the constructor, before the room number is known, and again on every language change.
// initState writes the tip once more when it has the number.
void FloatEdgeShareOpWidget::retranslateUi()
{
    m_audioButton->setText(tr("Audio"));
    m_videoButton->setText(tr("Video"));
    m_participantButton->setText(tr("Participant"));
    m_shareButton->setText(tr("Share"));
    // The actions' texts replace these once the buttons take them.
    if (!m_stopShareButton->defaultAction()) {
        m_stopShareButton->setText(tr("Stop Share"));
    }
    if (!m_recordButton->defaultAction()) {
        m_recordButton->setText(tr("REC"));
    }
    // Both conditions are needed. The timer object stays after the countdown has run out, so a
    // language change does not replace the blinking time with the room number.
    if (m_shareSecondsLeft == 0 && !m_countdownTimer) {
        m_tipLabel->setText(QStringLiteral("%1:%2").arg(tr("room ID"), m_roomNumber));
    }
}

void FloatEdgeShareOpWidget::doDpiSize()
{
    setFixedSize(dpiSize(kWidth, kHeight));
    // Placed by hand at the top, in the panel's shown position. The strip's place below it is the
    // resting one that the slide starts from.
    m_panel->setGeometry(QRect(QPoint(0, 0), dpiSize(kWidth, kPanelHeight)));
    m_tipStrip->setGeometry(QRect(dpiPoint(kTipX, kTipY), dpiSize(kTipWidth, kTipHeight)));
    m_tipStrip->setFixedSize(dpiSize(kTipWidth, kTipHeight));
    // The casts give the list one element type, which the braces could not deduce from mixed
    // pointers.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_audioButton),
                                    static_cast<QAbstractButton *>(m_videoButton),
                                    static_cast<QAbstractButton *>(m_participantButton),
                                    static_cast<QAbstractButton *>(m_shareButton)}) {
        button->setFixedSize(dpiSize(kButtonWidth, kButtonHeight));
    }
    m_audioMenuButton->setFixedSize(dpiSize(kArrowWidth, kButtonHeight));
    m_videoMenuButton->setFixedSize(dpiSize(kArrowWidth, kButtonHeight));
    m_audioButton->setIconSize(dpiSize(kMediaIconSize, kMediaIconSize));
    m_videoButton->setIconSize(dpiSize(kMediaIconSize, kMediaIconSize));
    m_audioMenuButton->setIconSize(dpiSize(kArrowIconSize, kArrowIconSize));
    m_videoMenuButton->setIconSize(dpiSize(kArrowIconSize, kArrowIconSize));
    m_participantButton->setIconSize(dpiSize(kOperationIconSize, kOperationIconSize));
    m_shareButton->setIconSize(dpiSize(kOperationIconSize, kOperationIconSize));
}

// Null without an application context or a bridge. Callers treat that as microphone and camera
// being closed.
QAgoraSDKSignal *FloatEdgeShareOpWidget::engine()
{
    AppContext *context = AppContext::instance();
    return context ? context->agoraSDKSignal() : nullptr;
}

// Fills the bar from the engine and the room services, any of which may be missing. The countdown
// is tried before the tip text is chosen, because the room number is shown only if no countdown
// began.
void FloatEdgeShareOpWidget::initState()
{
    QAgoraSDKSignal *bridge = engine();
    setMode(m_audioButton, bridge && !bridge->isLocalAudioMuted());
    setMode(m_videoButton, bridge && !bridge->isLocalVideoMuted());

    IKernel *kernel = getKernel();
    IShareService *share = kernel ? kernel->getInterface<IShareService>() : nullptr;
    IRoomService *room = kernel ? kernel->getInterface<IRoomService>() : nullptr;
    const Room current = room ? room->getRoom() : Room();
    m_roomNumber = current.roomnum;
    if (share) {
        // Has no effect when there is no speaker (id 0), so the room number is shown then.
        shareCountdown(share->getSpeaker());
    }
    if (m_shareSecondsLeft == 0 && !m_countdownTimer) {
        m_tipLabel->setText(QStringLiteral("%1:%2").arg(tr("room ID"), m_roomNumber));
    }

    if (bridge) {
        connect(bridge, &QAgoraSDKSignal::sigSoundLevelUpdate, this,
                &FloatEdgeShareOpWidget::soundLevelUpdate);
    }

    m_hideTimer.setInterval(kHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &FloatEdgeShareOpWidget::OnHiddenTimerTimeOut);
    // The first slide-up comes kFirstHideMs plus kHideMs after this, unless the pointer enters or
    // leaves meanwhile. With `this` as context the call is dropped if the bar is gone by then.
    QTimer::singleShot(kFirstHideMs, this, [this] { m_hideTimer.start(); });

    AppContext *context = AppContext::instance();
    const int role = room ? room->getCurrentPeer().role : PeerInfo::kRoleMember;
    // Any one of these is enough: the permission held by the context, the room's record flag, or
    // being host or co-host. Without a room service the role counts as a plain member's.
    const bool mayRecord = (context && context->recordPermission()) || current.isrecord
                           || role == PeerInfo::kRoleHost || role == PeerInfo::kRoleCoHost;
    m_recordButton->setVisible(mayRecord);
}

// Builds the window's outline as the union of the panel and the visible parts of the strip, and
// cuts the window to it. It must run again whenever one of them moves, resizes, appears or goes,
// which eventFilter sees to.
void FloatEdgeShareOpWidget::cutToPanels()
{
    // Both keep square upper corners and round their lower ones.
    const auto body = [](const QRect &r) {
        // The added rectangle covers the upper half and so fills the two upper corners again: for
        // a part 40 high, its top 20 rows become square and the lower corners stay round.
        return roundedRegion(r, scaled(kCornerRadius))
               + QRect(r.topLeft(), QSize(r.width(), r.height() / 2));
    };
    // The strip itself is transparent: only its parts show.
    QRegion shown = body(m_panel->geometry());
    for (QWidget *part : {m_tipLeft, static_cast<QWidget *>(m_stopShareButton),
                          static_cast<QWidget *>(m_recordButton)}) {
        // isVisible() would be false for every part until the bar itself is shown, and the
        // constructor already cuts the shape before that. isVisibleTo asks only whether the part
        // would show along with the bar.
        if (part->isVisibleTo(this)) {
            // The parts' own positions are relative to the strip, while the outline is in the
            // bar's coordinates.
            shown += body(QRect(part->mapTo(this, QPoint(0, 0)), part->size()));
        }
    }
    // A panel that has slid up lies above the window, at negative y; that part is clipped off.
    cutToBody(this, shown & rect());
}

// Watches only; the events go on to their widgets. During a slide the panel and the strip move at
// each step, and the outline follows them.
bool FloatEdgeShareOpWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The strip is watched although it adds nothing to the outline itself: when it moves, its
    // parts get no Move event, as their position inside it stays the same.
    if ((watched == m_panel || watched == m_tipStrip || watched == m_tipLeft
         || watched == m_stopShareButton || watched == m_recordButton)
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show
            || type == QEvent::Hide)) {
        cutToPanels();
    }
    return Widget::eventFilter(watched, event);
}

void FloatEdgeShareOpWidget::placeOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    // Centred horizontally: on a screen 1920 wide starting at x = 0, a bar 600 wide lands at x =
    // 660.
    setGeometry(int(area.left() + (area.width() - width()) * 0.5), 0, width(), height());
}

void FloatEdgeShareOpWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    Widget::changeEvent(event);
}

// --- microphone and camera ---

void FloatEdgeShareOpWidget::setMode(QWidget *button, bool open)
{
    // The property is written for either button; the icon is chosen by comparing with the two
    // known ones.
    button->setProperty(kModeProperty, open ? QStringLiteral("open") : QStringLiteral("close"));
    if (button == m_audioButton) {
        m_audioButton->setIcon(
            QIcon(QString::fromLatin1(open ? kMicrophoneIcon : kMicrophoneCloseIcon)));
    } else if (button == m_videoButton) {
        m_videoButton->setIcon(QIcon(QString::fromLatin1(open ? kCameraIcon : kCameraCloseIcon)));
    }
    // Qt does not apply style sheet rules again when a property changes. Taking the style off and
    // putting it back makes rules that depend on "mode" take effect.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// Reads the state back from the engine instead of assuming that the request was carried out. The
// signal goes out on every call, even if nothing changed.
void FloatEdgeShareOpWidget::updateAudioButton()
{
    QAgoraSDKSignal *bridge = engine();
    const bool open = bridge && !bridge->isLocalAudioMuted();
    emit sigMySelfAudioStatusChange(open);
    setMode(m_audioButton, open);
}

void FloatEdgeShareOpWidget::updateVideoButton()
{
    QAgoraSDKSignal *bridge = engine();
    const bool open = bridge && !bridge->isLocalVideoMuted();
    emit sigMySelfVideoStatusChange(open);
    setMode(m_videoButton, open);
}

// Toggles by asking for the opposite of the present state. Without an engine nothing is toggled
// and the button shows closed.
void FloatEdgeShareOpWidget::BtnAudioSettingModeChanged()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalAudio(!bridge->isLocalAudioMuted());
    }
    updateAudioButton();
}

void FloatEdgeShareOpWidget::BtnVideoSettingModeChanged()
{
    if (QAgoraSDKSignal *bridge = engine()) {
        bridge->muteLocalVideo(!bridge->isLocalVideoMuted());
    }
    updateVideoButton();
}

void FloatEdgeShareOpWidget::soundLevelUpdate(uint32_t uid, float level)
{
    // 0 is the local user in the engine's volume reports; the levels of the others do not belong
    // on this button.
    if (uid != 0) {
        return;
    }
    QAgoraSDKSignal *bridge = engine();
    // A report can still come in after muting. Without this check it would put a level icon over
    // the closed one.
    if (!bridge || bridge->isLocalAudioMuted()) {
        setMode(m_audioButton, false);
        return;
    }
    // Near silence has no level picture of its own, so the plain microphone is shown and the step
    // below never comes out as 0.
    if (level <= 1.0f) {
        m_audioButton->setIcon(QIcon(QString::fromLatin1(kMicrophoneIcon)));
        return;
    }
    // Rounds whole levels up to the next ten: 10 gives 19 / 10 * 10 = 10, and 11 gives 20 / 10 *
    // 10 = 20. The cast cuts the fraction first, so 10.5 still gives 10.
    const int step = int(level + 9) / 10 * 10;
    m_audioButton->setIcon(QIcon(QString::fromLatin1(kMicrophoneLevelIcon).arg(step)));
}

// --- device menus ---

void FloatEdgeShareOpWidget::addHeader(QMenu *menu, const QString &text)
{
    // A label inside a widget action serves as a caption. Its action is not connected to the
    // handler, so choosing it does nothing. The menu owns both.
    auto *label = new QLabel(text, menu);
    label->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(scaled(kMenuHeaderMargin), scaled(kMenuHeaderMargin) / 2,
                              scaled(kMenuHeaderMargin), scaled(kMenuHeaderMargin) / 2);
    auto *header = new QWidgetAction(menu);
    header->setDefaultWidget(label);
    header->setProperty(kTypeProperty, int(MenuHeader));
    menu->addAction(header);
}

// The check mark only shows which device was current when the menu was built. Nothing unchecks the
// others after a choice; the next opening builds a new menu with the mark in its new place.
QAction *FloatEdgeShareOpWidget::addDevice(QMenu *menu, const QString &name, const QString &id,
                                           MenuEntry type, bool current)
{
    QAction *action = menu->addAction(name);
    action->setCheckable(true);
    action->setChecked(current);
    action->setProperty(kTypeProperty, int(type));
    action->setProperty(kDeviceIdProperty, id);
    // The connection ends with the action or with the bar, whichever goes first, so the captured
    // pointers are valid whenever the slot runs.
    connect(action, &QAction::triggered, this, [this, action] { OnMenuOpeartion(action); });
    return action;
}

// Like addDevice, but without a mark or a device id, which the settings branches of the handler do
// not read.
void FloatEdgeShareOpWidget::addSetting(QMenu *menu, const QString &text, MenuEntry type)
{
    QAction *action = menu->addAction(text);
    action->setProperty(kTypeProperty, int(type));
    connect(action, &QAction::triggered, this, [this, action] { OnMenuOpeartion(action); });
}

namespace {

// The owner is the parent, so a menu still open when the bar is deleted goes with it.
QMenu *newMenu(QWidget *owner)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("shareDeviceMenu"));
    setTranslucentWhereComposited(menu);
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint
                         | Qt::NoDropShadowWindowHint);
    return menu;
}

// Calls add(name, id, current) for every device of the list, in its order.
template<typename List, typename Add>
void forEachDevice(List *list, Add add)
{
    // Read once before the loop, so every entry is compared with the same current device.
    const QString current = list->currentDeviceId();
    for (int i = 0; i < list->count(); ++i) {
        QString name;
        QString id;
        // An entry the list cannot supply is left out instead of shown without a name.
        if (list->deviceAt(i, name, id)) {
            add(name, id, id == current);
        }
    }
}

} // namespace

// A section with no devices is dropped along with its caption and separator. The settings entry is
// added in any case, so the menu is never empty, not even without an engine.
QMenu *FloatEdgeShareOpWidget::buildAudioMenu()
{
    QMenu *menu = newMenu(this);
    QAgoraSDKSignal *bridge = engine();
    MicrophoneDeviceList *microphones = bridge ? bridge->microphoneDevices() : nullptr;
    SpeakerDeviceList *speakers = bridge ? bridge->speakerDevices() : nullptr;
    if (microphones && microphones->count() > 0) {
        addHeader(menu, tr("Choice Microphone"));
        forEachDevice(microphones, [this, menu](const QString &name, const QString &id,
                                                bool current) {
            addDevice(menu, name, id, MenuMicrophone, current);
        });
        menu->addSeparator();
    }
    if (speakers && speakers->count() > 0) {
        addHeader(menu, tr("Choice Speaker"));
        forEachDevice(speakers, [this, menu](const QString &name, const QString &id,
                                             bool current) {
            addDevice(menu, name, id, MenuSpeaker, current);
        });
        menu->addSeparator();
    }
    addSetting(menu, tr("Audio setting..."), MenuAudioSettings);
    return menu;
}

// Built like the audio menu, with cameras as its only device section.
QMenu *FloatEdgeShareOpWidget::buildVideoMenu()
{
    QMenu *menu = newMenu(this);
    QAgoraSDKSignal *bridge = engine();
    CameraDeviceList *cameras = bridge ? bridge->cameraDevices() : nullptr;
    if (cameras && cameras->count() > 0) {
        addHeader(menu, tr("Choice Camera"));
        forEachDevice(cameras, [this, menu](const QString &name, const QString &id,
                                            bool current) {
            addDevice(menu, name, id, MenuCamera, current);
        });
        menu->addSeparator();
    }
    addSetting(menu, tr("Video setting..."), MenuVideoSettings);
    return menu;
}

void FloatEdgeShareOpWidget::openMenu(QMenu *menu, QWidget *anchor)
{
    // Released when it closes rather than kept until the bar goes. No loop of
    // its own: the share may end while the menu is open, and the meeting
    // window then deletes the bar with the menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens above the button. The menu has not been laid out yet, so its height comes from
    // sizeHint(); the offset is negative because y grows downwards from the button's top edge.
    menu->popup(anchor->mapToGlobal(QPoint(0, -menu->sizeHint().height() - kMenuGap)));
}

void FloatEdgeShareOpWidget::OnBtnAudioSettingBtnClicked()
{
    // Built anew for each click, so that devices plugged in or chosen since the last time are
    // shown as they are now.
    openMenu(buildAudioMenu(), m_audioMenuButton);
}

void FloatEdgeShareOpWidget::OnBtnVideoSettingBtnClicked()
{
    openMenu(buildVideoMenu(), m_videoMenuButton);
}

// Handles the entries of both menus, told apart by the type stored on the action. The engine and
// its list are looked up again here, because either may have gone while the menu was open.
void FloatEdgeShareOpWidget::OnMenuOpeartion(QAction *action)
{
    if (!action) {
        return;
    }
    const int type = action->property(kTypeProperty).toInt();
    const QString id = action->property(kDeviceIdProperty).toString();
    QAgoraSDKSignal *bridge = engine();
    switch (type) {
    case MenuCamera:
        if (bridge && bridge->cameraDevices()) {
            bridge->cameraDevices()->setCurrentDevice(id);
        }
        break;
    case MenuMicrophone:
        if (bridge && bridge->microphoneDevices()) {
            bridge->microphoneDevices()->setCurrentDevice(id);
        }
        break;
    case MenuSpeaker:
        if (bridge && bridge->speakerDevices()) {
            bridge->speakerDevices()->setCurrentDevice(id);
        }
        break;
    // The settings entries change nothing themselves; they send out the name of the panel that is
    // wanted.
    case MenuVideoSettings:
        emit sigshowMediaSettingWidget(QString::fromLatin1(kVideoSettingPanel));
        break;
    case MenuAudioSettings:
        emit sigshowMediaSettingWidget(QString::fromLatin1(kAudioSettingPanel));
        break;
    default:
        break;
    }
}

// --- the speaker's countdown ---

void FloatEdgeShareOpWidget::shareCountdown(Speaker speaker)
{
    // Id 0 means no speaker. A countdown already running is left as it is.
    if (speaker.id == 0) {
        return;
    }
    // A second speaker replaces the first one's countdown instead of running beside it.
    delete m_countdownTimer;
    m_countdownTimer = nullptr;
    delete m_blinkTimer;
    m_blinkTimer = nullptr;
    // The blinking may have stopped at a moment when the label was hidden.
    m_tipLabel->setVisible(true);

    // A negative duration is raised to 0 before the cast, which would otherwise turn it into a
    // huge number of seconds. With 0 the call below reports the end of the time at once.
    m_shareSecondsLeft = uint32_t(qMax(0, periodDurationSeconds(speaker.speaktime)));
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(kCountdownMs);
    connect(m_countdownTimer, &QTimer::timeout, this,
            &FloatEdgeShareOpWidget::countdownLabelChanged);
    m_countdownTimer->start();
    // Shows the full time immediately instead of one interval later: 90 seconds appear as "01 :
    // 30", and 89 are left for the first tick.
    countdownLabelChanged();
}

void FloatEdgeShareOpWidget::countdownLabelChanged()
{
    if (m_shareSecondsLeft == 0) {
        // The method goes on using its members after this signal, so a directly connected slot
        // must not delete the bar; deleteLater() is fine.
        emit sigShareTimeOut();
        if (m_countdownTimer) {
            // Must stop here: the decrement at the end turns 0 into 4294967295, and another tick
            // would show that as the time. The object is kept, as a sign that the tip belongs to a
            // countdown.
            m_countdownTimer->stop();
        }
        delete m_blinkTimer;
        m_blinkTimer = new QTimer(this);
        m_blinkTimer->setInterval(kBlinkMs);
        // Only the label blinks. The widget around it stays visible, so the window's outline does
        // not change with each blink.
        connect(m_blinkTimer, &QTimer::timeout, this,
                [this] { m_tipLabel->setVisible(!m_tipLabel->isVisible()); });
        m_blinkTimer->start();
    }
    // For example, 125 seconds become "02 : 05". At the end "00 : 00" is written once and then
    // blinks.
    m_tipLabel->setText(QStringLiteral("%1 : %2")
                            .arg(twoDigits(m_shareSecondsLeft / 60),
                                 twoDigits(m_shareSecondsLeft % 60)));
    // Unsigned: from 0 it wraps and no longer counts as run out.
    --m_shareSecondsLeft;
}

// --- sliding the panel ---

void FloatEdgeShareOpWidget::startSlide(const QRect &from, const QRect &to, int durationMs)
{
    // The caller must have stopped and released any earlier slide; two at once would both set the
    // panel's geometry.
    auto *animation = new QPropertyAnimation(m_panel, "geometry", this);
    animation->setDuration(qMax(0, durationMs));
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Only the panel is animated and the strip is moved along with it. QRect::bottom() is top +
    // height - 1, so with a panel 60 high the strip goes from y = 59 to y = -1 as the panel slides
    // up.
    connect(animation, &QPropertyAnimation::valueChanged, this, [this](const QVariant &value) {
        // The strip stays right under the panel.
        m_tipStrip->move(m_tipStrip->x(), value.toRect().bottom());
    });
    connect(animation, &QPropertyAnimation::finished, this, [this, animation] {
        animation->deleteLater();
        // A slide that finishes late must not clear the pointer to one started after it.
        if (m_slideAnimation == animation) {
            m_slideAnimation = nullptr;
        }
    });
    // Set before start(), because an animation of 0 ms can finish inside that call, and its
    // handler has to find the pointer to clear it.
    m_slideAnimation = animation;
    animation->start();
}

void FloatEdgeShareOpWidget::OnHiddenTimerTimeOut()
{
    // The timer repeats by itself. Stopped here, it runs again only after the pointer next leaves
    // the bar.
    m_hideTimer.stop();
    // Set as the slide begins, not when it ends, so that a pointer entering halfway already brings
    // the panel back.
    m_panelHidden = true;
    const QRect start = m_panel->geometry();
    QRect end = start;
    // Just above the window's upper edge: a panel 60 high ends with its top at -60.
    end.moveTop(-start.height());
    if (m_slideAnimation) {
        // An animation stopped midway does not emit finished, so the handler in startSlide will
        // not release it. It has to be done here.
        m_slideAnimation->stop();
        m_slideAnimation->deleteLater();
        m_slideAnimation = nullptr;
    }
    startSlide(start, end, kSlideMs);
}

void FloatEdgeShareOpWidget::enterEvent(QEvent *event)
{
    if (m_hideTimer.isActive()) {
        m_hideTimer.stop();
    }
    // If the panel is shown or already on its way down, stopping the timer is all there is to do.
    if (m_panelHidden) {
        QRect start = m_panel->geometry();
        int duration = kSlideMs;
        if (m_slideAnimation) {
            if (m_slideAnimation->state() == QAbstractAnimation::Running) {
                // Back from where the slide-up got, in the time it had run.
                start = m_slideAnimation->currentValue().toRect();
                // If the slide-up had run for 120 ms, the way back takes 120 ms too, which keeps
                // the speed about the same. This may be 0 when the pointer returns at once; the
                // slide then ends immediately.
                duration = m_slideAnimation->currentTime();
            }
            m_slideAnimation->stop();
            m_slideAnimation->deleteLater();
            m_slideAnimation = nullptr;
        }
        // Only the top changes, so the panel keeps its place across and its size, wherever the
        // slide-up was interrupted.
        QRect end = start;
        end.moveTop(0);
        startSlide(start, end, duration);
        m_panelHidden = false;
    }
    Widget::enterEvent(event);
}

void FloatEdgeShareOpWidget::leaveEvent(QEvent *event)
{
    if (m_hideTimer.isActive()) {
        m_hideTimer.stop();
    }
    // Each time the pointer leaves, the full waiting time begins again.
    m_hideTimer.start();
    Widget::leaveEvent(event);
}

void FloatEdgeShareOpWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->globalPos();
    }
    Widget::mousePressEvent(event);
}

// Empty overrides: the base class's handling of moves and releases is not run, and dragging leaves
// the bar where placeOnScreen put it.
void FloatEdgeShareOpWidget::mouseMoveEvent(QMouseEvent *) {}

void FloatEdgeShareOpWidget::mouseReleaseEvent(QMouseEvent *) {}
