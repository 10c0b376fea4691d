#include "homepagewidget.h"

#include "config/quserconfig.h"
#include "entrance/customcombobox.h"
#include "entrance/entranceenvironment.h"
#include "entrance/entrancerules.h"
#include "entrance/personsettingwidget.h"
#include "entrance/roompasswordprop.h"
#include "home/conferencearrangementwidget.h"
#include "home/longmeetingview.h"
#include "home/shortmeetingview.h"
#include "home/userinfodialog.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iauthservice.h"
#include "services/iroomservice.h"
#include "widgets/appcontext.h"
#include "widgets/errorcode.h"
#include "widgets/windowplacement.h"
#include "widgets/windowretirer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kRoomPasswordError = 1004;

constexpr int kFormWidth = 1000;
constexpr int kFormHeight = 780;
constexpr int kFormMinWidth = 960;
constexpr int kWindowWidth = 1042;
constexpr int kWindowHeight = 911;
constexpr int kTitleHeight = 60;
constexpr int kCardHeight = 180;
constexpr int kArrangeCardWidth = 320;
constexpr int kListWidth = 958;
constexpr int kListMinHeight = 500;
constexpr int kListTopMargin = 20;
constexpr int kListTitleHeight = 50;
constexpr int kListBottomSpacerHeight = 428;

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

QString weekDayName(int day)
{
    switch (day) {
    case 1:
        return HomePageWidget::tr("Monday");
    case 2:
        return HomePageWidget::tr("Tuesday");
    case 3:
        return HomePageWidget::tr("Wednesday");
    case 4:
        return HomePageWidget::tr("Thursday");
    case 5:
        return HomePageWidget::tr("Friday");
    case 6:
        return HomePageWidget::tr("Saturday");
    default:
        return HomePageWidget::tr("Sunday");
    }
}

} // namespace

HomePageWidget::Environment &HomePageWidget::environment()
{
    static Environment env;
    return env;
}

HomePageWidget::HomePageWidget(QWidget *parent)
    : FramelessMainWindow(true, parent)
{
    qRegisterMetaType<TmUser>("TmUser");
    qRegisterMetaType<MeetingInfo>("MeetingInfo");
    qRegisterMetaType<QList<MeetingInfo>>("QList<MeetingInfo>");
    setObjectName(QStringLiteral("HomePageWidget"));
    buildForm(centralWidget());

    resize(kWindowWidth, kWindowHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    showMaximized();
    setAttribute(Qt::WA_DeleteOnClose);
    setResizable(true);
    setTitleBarWidgets({m_titleWidget, m_softIcon, m_systemFunc, m_selfInfo});

    connect(m_miniBtn, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_maxBtn, &QPushButton::clicked, this, &HomePageWidget::toggleMaximized);
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_arrangeBtn, &QPushButton::clicked, this, &HomePageWidget::ArrangeMeeting);
    for (QPushButton *user : {m_dropDownBtn, m_infoIconBtn, m_nameBtn}) {
        connect(user, &QPushButton::clicked, this, &HomePageWidget::QpenFloatUserInfoWidget);
    }
    connect(m_joinBtn, &QPushButton::clicked, this, &HomePageWidget::SlotJoinMeeting);

    rebuildMeetingLists(m_meetingInfos);

    if (AppContext *app = AppContext::instance()) {
        QUserConfig &config = app->userConfig();
        m_conferenceList->setHistory(config.historyRoomNames(), config.historyRoomIds());
    }

    IKernel *kernel = getKernel();
    if (IRoomService *room = kernel->getInterface<IRoomService>()) {
        connect(room, &IRoomService::sigJoinRet, this, &HomePageWidget::onJoinRet);
        connect(this, &HomePageWidget::sigJoin, room, &IRoomService::join, Qt::QueuedConnection);
    }
    if (IAuthService *auth = kernel->getInterface<IAuthService>()) {
        connect(this, &HomePageWidget::sigLogout, auth, &IAuthService::logout,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigLogOutRet, this, &HomePageWidget::onLogOutRet,
                Qt::QueuedConnection);
        connect(this, &HomePageWidget::sigGetUserInfo, auth, &IAuthService::user,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigUserRet, this, &HomePageWidget::slotUserRet);
        connect(this, &HomePageWidget::sigGetMeetings, auth, &IAuthService::meetings,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigMeetingsRet, this, &HomePageWidget::onMeetingsRet);
        connect(this, &HomePageWidget::sigArrangeMeeting, auth, &IAuthService::arrangeMeeting,
                Qt::QueuedConnection);
        connect(auth, &IAuthService::sigArrangeMeetingRet, this,
                &HomePageWidget::onArrangeMeetingRet);
    }
    if (IClient *client = kernel->getInterface<IClient>()) {
        connect(client, &IClient::sigNetWorkErr, this, &HomePageWidget::onNetWorkErr);
    }
    askForUser();
    emit sigGetMeetings();
    takeStartLink();
}

HomePageWidget::~HomePageWidget()
{
    DeleteUserInfoDialog();
    // Nobody would open the meeting its password joins.
    if (m_prompt) {
        m_prompt->close();
    }
    // Nor the meeting of any join still unanswered.
    m_joins.giveUpAll();
}

void HomePageWidget::buildForm(QWidget *central)
{
    auto *form = new QWidget(central);
    form->setObjectName(QStringLiteral("HomePageWidgetForm"));
    form->setWindowTitle(tr("HomePageWidget"));
    form->resize(kFormWidth, kFormHeight);
    form->setMinimumSize(kFormMinWidth, kFormHeight);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(form);

    auto *main = new QVBoxLayout(form);
    main->setObjectName(QStringLiteral("verticalLayout_home_main"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);

    // Title bar: logo, the user's name and menu, the window buttons.
    m_titleWidget = new QWidget(form);
    m_titleWidget->setObjectName(QStringLiteral("TitleWidget"));
    m_titleWidget->setFixedHeight(kTitleHeight);
    auto *title = new QHBoxLayout(m_titleWidget);
    title->setObjectName(QStringLiteral("horizontalLayout_5"));
    title->setSpacing(7);
    title->setContentsMargins(0, 0, 6, 0);
    m_softIcon = label(QStringLiteral("HomePage_softIcon"), QString(), m_titleWidget);
    m_softIcon->setFixedSize(165, 45);
    const AppContext *app = AppContext::instance();
    const bool english = app && app->language() == QUserConfig::kLanguageEnglish;
    m_softIcon->setProperty("mode", english ? "en" : "zh");
    title->addWidget(m_softIcon);
    title->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_selfInfo = new QWidget(m_titleWidget);
    m_selfInfo->setObjectName(QStringLiteral("widget_self_info"));
    auto *self = new QHBoxLayout(m_selfInfo);
    self->setObjectName(QStringLiteral("horizontalLayout_6"));
    self->setSpacing(10);
    self->setContentsMargins(0, 0, 0, 0);
    m_infoIconBtn = button(QStringLiteral("Btn_InfoIcon"), QString(), m_selfInfo);
    m_infoIconBtn->setFixedSize(30, 30);
    m_nameBtn = button(QStringLiteral("Btn_Name"), tr("UserName"), m_selfInfo);
    m_nameBtn->setMinimumSize(32, 30);
    m_dropDownBtn = button(QStringLiteral("Btn_drowDown"), QString(), m_selfInfo);
    m_dropDownBtn->setFixedSize(18, 18);
    self->addWidget(m_infoIconBtn);
    self->addWidget(m_nameBtn);
    self->addWidget(m_dropDownBtn);
    title->addWidget(m_selfInfo);

    auto *line = new QFrame(m_titleWidget);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(20);
    title->addWidget(line);

    m_systemFunc = new QWidget(m_titleWidget);
    m_systemFunc->setObjectName(QStringLiteral("widget_system_func"));
    auto *system = new QHBoxLayout(m_systemFunc);
    system->setObjectName(QStringLiteral("horizontalLayout_4"));
    system->setSpacing(6);
    system->setContentsMargins(0, 0, 0, 0);
    system->setAlignment(Qt::AlignRight);
    m_miniBtn = button(QStringLiteral("Mini_btn"), QString(), m_systemFunc);
    m_maxBtn = button(QStringLiteral("Max_btn"), QString(), m_systemFunc);
    m_closeBtn = button(QStringLiteral("Close_btn"), QString(), m_systemFunc);
    for (QPushButton *windowButton : {m_miniBtn, m_maxBtn, m_closeBtn}) {
        windowButton->setFixedSize(20, 20);
        system->addWidget(windowButton);
    }
    title->addWidget(m_systemFunc);
    main->addWidget(m_titleWidget);

    // Content: the join and scheduling cards, then the meeting lists.
    m_scrollArea = new QScrollArea(form);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea_homepage"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("HomePageContentWidget"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    contentLayout->setSpacing(17);
    contentLayout->setContentsMargins(20, 20, 20, 20);

    auto *cards = new QWidget(content);
    cards->setObjectName(QStringLiteral("MeetingJoinWidget"));
    cards->setFixedHeight(kCardHeight);
    auto *cardsLayout = new QHBoxLayout(cards);
    cardsLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    cardsLayout->setSpacing(17);
    cardsLayout->setContentsMargins(0, 0, 0, 0);

    auto *join = new QWidget(cards);
    join->setObjectName(QStringLiteral("JoinMeetingWidget"));
    join->setFixedHeight(kCardHeight);
    join->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *joinLayout = new QVBoxLayout(join);
    joinLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    joinLayout->setSpacing(30);
    joinLayout->setContentsMargins(0, 40, 0, 0);
    auto *header = new QWidget(join);
    header->setObjectName(QStringLiteral("widget_join_header"));
    header->setFixedHeight(20);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    headerLayout->setSpacing(8);
    headerLayout->setContentsMargins(43, 0, 50, 0);
    QLabel *joinPic = label(QStringLiteral("label_JoinMeetingPic"), QString(), header);
    joinPic->setFixedSize(24, 17);
    headerLayout->addWidget(joinPic);
    headerLayout->addWidget(label(QStringLiteral("label_JoinMeeting"), tr("Join Conference "),
                                  header));
    headerLayout->addStretch();
    joinLayout->addWidget(header);
    auto *joinRow = new QWidget(join);
    joinRow->setObjectName(QStringLiteral("widget_join_btns"));
    auto *joinRowLayout = new QHBoxLayout(joinRow);
    joinRowLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    joinRowLayout->setSpacing(20);
    joinRowLayout->setContentsMargins(75, 0, 50, 0);
    m_conferenceList = new CustomComboBox(joinRow);
    m_conferenceList->setObjectName(QStringLiteral("ComboBox_ConferenceList"));
    m_joinBtn = button(QStringLiteral("JoinMeetingBtn"), tr("Join Conference"), joinRow);
    m_joinBtn->setFixedSize(118, 35);
    joinRowLayout->addWidget(m_conferenceList);
    joinRowLayout->addWidget(m_joinBtn);
    joinLayout->addWidget(joinRow);
    joinLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    cardsLayout->addWidget(join);

    auto *arrange = new QWidget(cards);
    arrange->setObjectName(QStringLiteral("ArrangeMeetingWidget"));
    arrange->setFixedSize(kArrangeCardWidth, kCardHeight);
    auto *arrangeLayout = new QVBoxLayout(arrange);
    arrangeLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    arrangeLayout->setSpacing(6);
    m_arrangeBtn = button(QStringLiteral("ArrangeMeetingBtn"), tr("ArrangeMeeting"), arrange);
    m_arrangeBtn->setFixedSize(151, 43);
    m_arrangeBtn->setDefault(false);
    m_arrangeBtn->setAutoDefault(false);
    m_arrangeBtn->setIcon(
        QIcon(QStringLiteral(":/Resources/homePage/Resources/HomePage/meeting_add.png")));
    m_arrangeBtn->setIconSize(QSize(26, 26));
    arrangeLayout->addWidget(m_arrangeBtn, 0, Qt::AlignCenter);
    cardsLayout->addWidget(arrange);
    contentLayout->addWidget(cards);

    m_meetingInfoWidget = new QWidget(content);
    m_meetingInfoWidget->setObjectName(QStringLiteral("MeetingInfoWidget"));
    auto *infoGrid = new QGridLayout(m_meetingInfoWidget);
    infoGrid->setObjectName(QStringLiteral("gridLayout"));
    infoGrid->setSpacing(0);
    infoGrid->setContentsMargins(0, 0, 0, 0);
    auto *listTitle = new QWidget(m_meetingInfoWidget);
    listTitle->setObjectName(QStringLiteral("widget"));
    listTitle->setMinimumSize(kListWidth, kListTitleHeight);
    auto *listTitleGrid = new QGridLayout(listTitle);
    listTitleGrid->setObjectName(QStringLiteral("gridLayout_2"));
    listTitleGrid->setSpacing(6);
    const QMargins defaults = listTitleGrid->contentsMargins();
    listTitleGrid->setContentsMargins(43, defaults.top(), defaults.right(), defaults.bottom());
    QLabel *listPic = label(QStringLiteral("label_meetingList"), QString(), listTitle);
    listPic->setMinimumSize(32, 32);
    listTitleGrid->addWidget(listPic, 0, 0);
    QLabel *listText = label(QStringLiteral("label_MeetingTitle"), tr("Meeting"), listTitle);
    listText->setMinimumSize(43, 20);
    listTitleGrid->addWidget(listText, 0, 1);
    listTitleGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                           0, 2);
    infoGrid->addWidget(listTitle, 0, 0);
    infoGrid->addItem(new QSpacerItem(20, kListBottomSpacerHeight, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      1, 0);
    contentLayout->addWidget(m_meetingInfoWidget);

    m_scrollArea->setWidget(content);
    main->addWidget(m_scrollArea);
}

ConferenceArrangementWidget *HomePageWidget::arrangeWidget() const
{
    return m_arrangeWidget.data();
}

UserInfoDialog *HomePageWidget::userInfoDialog() const
{
    return m_userInfoDialog.data();
}

void HomePageWidget::toggleMaximized()
{
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

// --- joining -----------------------------------------------------------------

void HomePageWidget::SlotJoinMeeting()
{
    if (m_loggingOut) {
        qInfo("HomePageWidget: no join while the account logs out");
        return;
    }
    if (raiseOpenMeeting()) {
        return;
    }
    // As typed: the server judges the number.
    const QString roomNum = m_conferenceList->text();
    if (roomNum.isEmpty()) {
        warn(tr("warn"), tr("RoomID is NULL"));
        return;
    }
    // The user's own join: a link join still waiting for the name is off.
    m_linkJoinWaiting = false;
    m_joinFromLink = false;
    const QString name = accountDisplayName();
    if (name.isEmpty()) {
        // The server refuses a join without a name: this one waits for the
        // account's record, which was asked for when the page opened.
        qInfo("HomePageWidget: the join waits for the account's name");
        m_typedJoinWaiting = roomNum;
        if (!m_userAsked) {
            // The record asked for earlier was lost, or brought no name.
            askForUser();
        }
        return;
    }
    m_typedJoinWaiting.clear();
    startJoin(roomNum, name);
}

bool HomePageWidget::raiseOpenMeeting()
{
    AppContext *app = AppContext::instance();
    QWidget *meeting = app ? app->openMeeting() : nullptr;
    if (!meeting) {
        return false;
    }
    // A second join would enter as a new participant, dropping the host's
    // role and leaving this one behind as a ghost.
    meeting->setWindowState(meeting->windowState() & ~Qt::WindowMinimized);
    meeting->raise();
    meeting->activateWindow();
    return true;
}

QString HomePageWidget::accountDisplayName() const
{
    if (!m_userKnown) {
        // Which account this is comes with its record: the name another
        // account's join stored must not go with this one's.
        return QString();
    }
    AppContext *app = AppContext::instance();
    const QString stored = app && !m_user.mobile.isEmpty()
                               ? app->userConfig().joinNameFor(m_user.mobile)
                               : QString();
    if (!stored.isEmpty()) {
        return stored;
    }
    // Nothing stored for this account: the server refuses an empty name, and
    // the account's own name is the one to use.
    return m_user.realname.isEmpty() ? m_user.mobile : m_user.realname;
}

void HomePageWidget::askForUser()
{
    m_userAsked = true;
    emit sigGetUserInfo();
}

void HomePageWidget::startJoin(const QString &roomNum, const QString &displayName)
{
    if (m_loggingOut) {
        return;
    }
    m_roomNum = roomNum;
    m_displayName = displayName;
    // The link's password opens the link's room only.
    const bool linkRoom
        = !m_linkPassword.isEmpty() && EntranceRules::removeWhiteSpace(roomNum) == m_linkRoom;
    const QString digest = linkRoom ? EntranceRules::roomPasswordDigest(m_linkPassword) : QString();
    if (m_prompt) {
        // The prompt of an earlier join: this one replaces it.
        m_prompt->close();
    }
    const quint64 ticket = m_joins.sent(PendingJoins::Kind::Quick);
    AppContext *app = AppContext::instance();
    emit sigJoin(m_roomNum, m_displayName, digest, app ? app->runTimeEnv() : TmRunTimeEnv(),
                 ticket);
}

void HomePageWidget::takeStartLink()
{
    AppContext *app = AppContext::instance();
    const EntranceRules::StartLink link
        = EntranceRules::findStartLink(app ? app->arguments() : QStringList());
    EntranceEnvironment &env = EntranceEnvironment::instance();
    if (!link.found || env.startLinkUsed) {
        return;
    }
    env.startLinkUsed = true;
    qDebug().noquote() << "HomePageWidget: start link" << EntranceRules::argumentForLog(link.link);
    m_linkRoom = EntranceRules::removeWhiteSpace(link.roomId);
    m_linkPassword = link.password;
    m_linkName = EntranceRules::removeWhiteSpace(link.displayName);
    m_conferenceList->setText(link.roomId);
    if (m_linkRoom.isEmpty()) {
        return;
    }
    m_linkJoinWaiting = true;
    if (!m_linkName.isEmpty() || !accountDisplayName().isEmpty()) {
        joinFromLink();
    }
    // Otherwise the account's name comes with its record.
}

void HomePageWidget::joinFromLink()
{
    m_linkJoinWaiting = false;
    m_typedJoinWaiting.clear();
    if (raiseOpenMeeting()) {
        return;
    }
    m_joinFromLink = true;
    startJoin(m_linkRoom, m_linkName.isEmpty() ? accountDisplayName() : m_linkName);
}

void HomePageWidget::onJoinRet(uint32_t code, quint64 ticket)
{
    switch (m_joins.take(code, ticket)) {
    case PendingJoins::Result::NotOurs:
        // A rejoin of the open meeting, or a join another window started.
        qDebug() << "HomePageWidget: join result" << code << "not ours, ignored";
        return;
    case PendingJoins::Result::Stale:
        qDebug() << "HomePageWidget: join result" << code << "of a replaced join ignored";
        return;
    case PendingJoins::Result::Joined:
        onJoinSucceeded();
        return;
    case PendingJoins::Result::Refused:
        break;
    }
    if (m_joins.lastKind() == PendingJoins::Kind::Prompt) {
        // The prompt shows its own refusals; closed by the user, it needs none.
        return;
    }
    if (code == kRoomPasswordError) {
        showPasswordProp(m_roomNum, m_displayName);
        return;
    }
    showError(code);
}

void HomePageWidget::onJoinSucceeded()
{
    const bool fromLink = m_joinFromLink;
    m_joinFromLink = false;
    if (m_prompt) {
        // Open for a join that did not bring the user in.
        m_prompt->close();
    }
    IRoomService *rooms = getKernel()->getInterface<IRoomService>();
    AppContext *app = AppContext::instance();
    if (!rooms || !app) {
        return;
    }
    const PeerInfo peer = rooms->getCurrentPeer();
    const Room room = rooms->getRoom();
    if (fromLink) {
        // Nobody at the machine chose this join: camera and microphone stay
        // off, as after a link join from the start window.
        rooms->setCloseMicrophone(true);
        rooms->setCloseCamera(true);
    }
    QUserConfig &config = app->userConfig();
    config.setUserId(QString::number(peer.id));
    config.setJoinName(peer.displayname, m_user.mobile.isEmpty()
                                             ? std::nullopt
                                             : std::optional<QString>(m_user.mobile));
    config.SaveConfig();

    app->showMeeting(MeetingOrigin::HomePage);
    m_quitOnClose = true;

    QStringList ids = config.historyRoomIds();
    if (!ids.contains(room.roomnum)) {
        QStringList names = config.historyRoomNames();
        ids.append(room.roomnum);
        names.append(room.roomname);
        config.setHistoryRoomIds(ids);
        config.setHistoryRoomNames(names);
        config.SaveConfig();
    }
}

void HomePageWidget::showPasswordProp(QString roomNum, QString displayName)
{
    m_prompt = RoomPasswordProp::showPrompt(roomNum, displayName);
    connect(m_prompt.data(), &RoomPasswordProp::sigJoinSent, this,
            &HomePageWidget::onPromptJoinSent, Qt::UniqueConnection);
}

void HomePageWidget::onPromptJoinSent(quint64 ticket)
{
    // Its result counts even when the prompt is closed before it comes.
    m_joins.add(ticket, PendingJoins::Kind::Prompt);
}

// --- account -----------------------------------------------------------------

void HomePageWidget::slotUserRet(uint32_t code, TmUser user)
{
    m_userAsked = false;
    // A failure brings the service's kept record as it was, which after a
    // log-out in this run still holds the previous account's name.
    if (code == 0) {
        m_user = user;
        m_userKnown = true;
        // Names come from the server: the button shows them as plain text anyway.
        m_nameBtn->setText(user.realname);
    }
    if (!m_linkJoinWaiting && m_typedJoinWaiting.isEmpty()) {
        return;
    }
    if (accountDisplayName().isEmpty()) {
        // Still no name: a join now would only be refused for it.
        m_linkJoinWaiting = false;
        m_typedJoinWaiting.clear();
        qWarning() << "HomePageWidget: no account name for the waiting join, code" << code;
        // What the server would have answered a join without a name.
        constexpr uint32_t kPeerEmptyName = 2001;
        showError(code != 0 ? code : kPeerEmptyName);
        return;
    }
    if (m_linkJoinWaiting) {
        joinFromLink();
        return;
    }
    const QString roomNum = std::exchange(m_typedJoinWaiting, QString());
    if (!raiseOpenMeeting()) {
        startJoin(roomNum, accountDisplayName());
    }
}

void HomePageWidget::QpenFloatUserInfoWidget()
{
    if (!m_userInfoDialog) {
        m_userInfoDialog = new UserInfoDialog();
        m_userInfoDialog->setUserName(m_user.realname);
        connect(m_userInfoDialog.data(), &UserInfoDialog::sigLogout, this, &HomePageWidget::logOut);
        m_userInfoDialog->setOwnerWindow(this);
    }
    const QPoint anchor = m_nameBtn->mapToGlobal(QPoint(0, 0));
    const int x = anchor.x()
                  + int(-(m_userInfoDialog->width() - m_nameBtn->width()) * 0.5);
    m_userInfoDialog->move(x, anchor.y() + m_nameBtn->height());
    m_userInfoDialog->show();
    m_userInfoDialog->raise();
    m_userInfoDialog->activateWindow();
}

void HomePageWidget::DeleteUserInfoDialog()
{
    delete m_userInfoDialog.data();
    m_userInfoDialog = nullptr;
}

void HomePageWidget::logOut()
{
    if (m_loggingOut) {
        return;
    }
    m_loggingOut = true;
    qInfo("HomePageWidget: log-out asked");
    // The joins of this page are the account's: abandoned by the log-out,
    // none of them opens a meeting or shows an error. Given up before the
    // log-out goes (both are queued to the kernel thread in this order), so
    // one admitted meanwhile is left at once.
    m_linkJoinWaiting = false;
    m_typedJoinWaiting.clear();
    m_joinFromLink = false;
    if (m_prompt) {
        m_prompt->close();
    }
    m_joins.giveUpAll();
    emit sigLogout();
}

void HomePageWidget::onLogOutRet(uint32_t code)
{
    // The account service has ended the sign-in whatever the server answered
    // (a refusal after a server restart included), and the application opens
    // the start window on its log-out signal: this window goes all the same,
    // so that one main window is left, and the next account finds nothing of
    // this one in the account windows.
    if (code != 0) {
        qWarning("HomePageWidget: the server refused the log-out (%u); signed out here", code);
    }
    m_loggingOut = true;
    m_joins.giveUpAll();
    DeleteUserInfoDialog();
    PersonSettingWidget::retireShared();
    if (m_arrangeWidget) {
        // A meeting being scheduled is this account's too.
        WindowRetirer::retire(m_arrangeWidget);
    }
    // Closing this window must not end the program. Its boxes (an error
    // box answered by nobody now) go with it.
    m_quitOnClose = false;
    WindowRetirer::retire(this);
}

void HomePageWidget::showError(uint32_t code)
{
    if (environment().showError) {
        environment().showError(code);
        return;
    }
    // Over this window, and gone with it.
    ErrorCode::show(code, this);
}

void HomePageWidget::warn(const QString &title, const QString &text)
{
    if (environment().warn) {
        environment().warn(title, text);
        return;
    }
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

// --- scheduling --------------------------------------------------------------

void HomePageWidget::ArrangeMeeting()
{
    if (m_arrangeWidget) {
        // One scheduling dialog at a time: a second press brings it back.
        m_arrangeWidget->show();
        m_arrangeWidget->raise();
        m_arrangeWidget->activateWindow();
        return;
    }
    m_arrangeWidget = new ConferenceArrangementWidget();
    connect(m_arrangeWidget, &ConferenceArrangementWidget::Signal_ArrangeClose, this,
            &HomePageWidget::deleteArrangeWidget);
    connect(m_arrangeWidget, &ConferenceArrangementWidget::Signal_ArrangeCompleted, this,
            &HomePageWidget::Slot_ArrangeCompleted);
    centreOverWindow(m_arrangeWidget, this);
    m_arrangeWidget->show();
}

void HomePageWidget::Slot_ArrangeCompleted(MeetingInfo info)
{
    if (m_arrangeSent) {
        // One at a time: its answer says whether it is listed.
        return;
    }
    // The host and lecture codes are secrets: not logged.
    qDebug().noquote() << "HomePageWidget: scheduling a meeting, theme" << info.theme << "from"
                       << info.startTime << "to" << info.endTime << "members" << info.members;
    m_arrangeSent = true;
    m_arrangeInfo = info;
    if (m_arrangeWidget) {
        m_arrangeWidget->setWaiting(true);
    }
    emit sigArrangeMeeting(info);
}

void HomePageWidget::deleteArrangeWidget()
{
    if (m_arrangeWidget) {
        // Called from inside the dialog's own button signals: it goes at once
        // from the screen and is deleted when control is back in the loop.
        ConferenceArrangementWidget *dialog = m_arrangeWidget;
        m_arrangeWidget = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

void HomePageWidget::onMeetingsRet(uint32_t code, QList<MeetingInfo> meetings)
{
    if (code != 0) {
        qWarning("HomePageWidget: the meeting list could not be read (%u)", code);
        return;
    }
    if (m_meetingsLoaded) {
        return;
    }
    m_meetingsLoaded = true;
    // Meetings scheduled before the list arrived stay after the stored ones.
    m_meetingInfos = meetings + m_meetingInfos;
    rebuildMeetingLists(m_meetingInfos);
}

void HomePageWidget::onArrangeMeetingRet(uint32_t code)
{
    if (!m_arrangeSent) {
        return;
    }
    m_arrangeSent = false;
    if (code != 0) {
        // Not kept by the server, so not listed; the dialog stays with its
        // values for another try.
        if (m_arrangeWidget) {
            m_arrangeWidget->setWaiting(false);
        }
        showError(code);
        return;
    }
    m_meetingInfos.append(m_arrangeInfo);
    deleteArrangeWidget();
    rebuildMeetingLists(m_meetingInfos);
}

void HomePageWidget::onNetWorkErr(uint32_t code, const QString &errors)
{
    Q_UNUSED(errors)
    if (code != 0 && m_loggingOut) {
        // The log-out may have been lost in transport: the user can try again.
        m_loggingOut = false;
    }
    // A request lost in transport gets no answer of its own; the application
    // tells the user, the dialog is usable again.
    if (code != 0 && m_arrangeSent) {
        m_arrangeSent = false;
        if (m_arrangeWidget) {
            m_arrangeWidget->setWaiting(false);
        }
    }
}

// --- meeting lists -----------------------------------------------------------

bool HomePageWidget::compareStartTime(const MeetingInfo &a, const MeetingInfo &b)
{
    const QString timeA = a.startTime.section(QLatin1Char(' '), 1);
    const QString timeB = b.startTime.section(QLatin1Char(' '), 1);
    const int hourA = timeA.section(QLatin1Char(':'), 0, 0).toInt();
    const int hourB = timeB.section(QLatin1Char(':'), 0, 0).toInt();
    if (hourA != hourB) {
        return hourA < hourB;
    }
    return timeA.section(QLatin1Char(':'), 1, 1).toInt()
           < timeB.section(QLatin1Char(':'), 1, 1).toInt();
}

QDateTime HomePageWidget::startOf(const MeetingInfo &info)
{
    // Read as a plain date and time, not as a moment of the local clock: a
    // start in the hour a clock change skips still has its day.
    const QStringList parts = info.startTime.split(QLatin1Char(' '));
    if (parts.size() != 2) {
        return QDateTime();
    }
    const QDate date = QDate::fromString(parts.at(0), QStringLiteral("yyyy/MM/dd"));
    const QTime time = QTime::fromString(parts.at(1), QStringLiteral("hh:mm"));
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, time, Qt::UTC);
}

int HomePageWidget::weekDay(int year, int month, int day)
{
    if (month == 1 || month == 2) {
        month += 12;
        year -= 1;
    }
    const int c = year / 100;
    const int y = year % 100;
    const int w = y + y / 4 + c / 4 - 2 * c + (26 * (month + 1)) / 10 + day - 1;
    const int r = w >= 0 ? w % 7 : (w % 7) + 7;
    return r == 0 || r == 7 ? 7 : r;
}

void HomePageWidget::rebuildMeetingLists(QList<MeetingInfo> infos)
{
    if (infos.isEmpty()) {
        return;
    }
    delete m_listContainer;
    m_listContainer = nullptr;
    m_longMeetingView = nullptr;
    m_shortMeetingView = nullptr;

    QList<MeetingInfo> longMeetings;
    QList<MeetingInfo> datedMeetings;
    for (const MeetingInfo &info : qAsConst(infos)) {
        // A start that does not read as a date and time (from the server)
        // is shown as no start at all, never as a made-up day.
        (startOf(info).isValid() ? datedMeetings : longMeetings).append(info);
    }

    m_listContainer = new QWidget(m_meetingInfoWidget);
    m_listContainer->setObjectName(QStringLiteral("MeetingListContainer"));
    m_listContainer->setMinimumSize(kListWidth, kListMinHeight);
    auto *infoGrid = static_cast<QGridLayout *>(m_meetingInfoWidget->layout());
    infoGrid->addWidget(m_listContainer, 1, 0, 1, 1);
    auto *grid = new QGridLayout(m_listContainer);
    grid->setContentsMargins(0, kListTopMargin, 0, 0);
    int row = 0;

    if (!longMeetings.isEmpty()) {
        m_longMeetingView = new LongMeetingView(m_listContainer);
        grid->addWidget(m_longMeetingView, 0, 0);
        m_longMeetingView->show();
        m_longMeetingView->setMeetings(longMeetings);
        row = 1;
    }
    auto *spacer = new QSpacerItem(20, kListBottomSpacerHeight, QSizePolicy::Minimum,
                                   QSizePolicy::Expanding);
    const int longHeight = m_longMeetingView ? m_longMeetingView->height() : 0;

    if (datedMeetings.isEmpty()) {
        grid->addItem(spacer, 1, 0);
        m_listContainer->setMinimumHeight(longHeight + kListTopMargin);
        return;
    }

    QMap<QString, QList<MeetingInfo>> days;
    for (const MeetingInfo &info : qAsConst(datedMeetings)) {
        QList<MeetingInfo> &list = days[startOf(info).date().toString(QStringLiteral("yyyyMMdd"))];
        list.append(info);
        std::sort(list.begin(), list.end(), &HomePageWidget::compareStartTime);
    }
    int sum = 0;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const QString &key = it.key();
        m_shortMeetingView = new ShortMeetingView(m_listContainer);
        m_shortMeetingView->setMeetings(it.value());
        m_shortMeetingView->setDate(key);
        m_shortMeetingView->setWeekday(weekDayName(
            weekDay(key.mid(0, 4).toInt(), key.mid(4, 2).toInt(), key.mid(6, 2).toInt())));
        grid->addWidget(m_shortMeetingView, row, 0);
        m_shortMeetingView->show();
        sum += m_shortMeetingView->height();
        ++row;
    }
    m_listContainer->setMinimumHeight(longHeight + sum + kListTopMargin
                                      + (row + 1) * grid->verticalSpacing());
    m_meetingInfoWidget->setMinimumHeight(
        qMax(m_listContainer->minimumHeight(), kListMinHeight) + kListTitleHeight);
    grid->addItem(spacer, row + 1, 0);
}

void HomePageWidget::closeEvent(QCloseEvent *event)
{
    // The signed-in user's main window: closing it ends the program, a meeting
    // window included. The window manager's close of the last window is
    // finished by the application, which ends the program once none is left.
    if (m_quitOnClose && !(event->spontaneous() && isLastWindow())) {
        if (AppContext *app = AppContext::instance()) {
            app->exitApplication(0);
        }
    }
    event->accept();
}

bool HomePageWidget::isLastWindow() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window != this && window->isVisible() && !window->parentWidget()
            && window->testAttribute(Qt::WA_QuitOnClose)) {
            return false;
        }
    }
    return true;
}
