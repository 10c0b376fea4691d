#include "app.h"

#include "appupdatewidget.h"
#include "widgets/cproxystyle.h"
#include "base/jsonutil.h"
#include "base/paths.h"
#include "base/programend.h"
#include "base/textutils.h"
#include "config/tmsettingsmodel.h"

#include "entrance/entrancecontainer.h"
#include "home/homepagewidget.h"
#include "kernel/client.h"
#include "kernel/ikernel.h"
#include "kernel/storageservice.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/schedulewidget.h"
#include "platform/system/desktopwindow.h"
#include "platform/system/machineinfo.h"
#include "platform/system/terminationsignals.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturesettings.h"
#include "services/adminservice.h"
#include "services/authservice.h"
#include "services/crashservice.h"
#include "services/mediaservice.h"
#include "services/messageservice.h"
#include "services/peerinfo.h"
#include "services/roombizservice.h"
#include "services/roomservice.h"
#include "services/shareservice.h"
#include "services/siglingservice.h"
#include "services/versionservice.h"
#include "sharehelper/ostrevanmain.h"
#include "tasks/cthreadpool.h"
#include "widgets/stoast.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QMenu>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <mutex>
#include <utility>

#include <unistd.h>

// Qt's global share context (exported by Qt GUI; Qt Quick uses it too).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

constexpr char kTypeProperty[] = "type";
constexpr char kTypeMarker[] = "type:";

QString windowText(quint64 hwnd)
{
    return QString::number(hwnd ? hwnd : desktopWindowId());
}

} // namespace

// --- RtcHolder ---

App::RtcHolder::~RtcHolder()
{
    reset();
}

bool App::RtcHolder::start(QSharedPointer<TmSettingsModel> settings, VideoObserverRegistry *observers)
{
    if (!m_signal) {
        m_signal = new QAgoraSDKSignal(settings, observers);
    }
    m_started = true;
    return true;
}

void App::RtcHolder::reset()
{
    delete m_signal;
    m_signal = nullptr;
    m_started = false;
}

// --- App ---

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    // The resources carry no window icon; the empty icon is what we set.
    setWindowIcon(QIcon(QStringLiteral(":/image/resource/icon.png")));
    qRegisterMetaType<json>("json");
    qRegisterMetaType<PeerInfo>("PeerInfo");
    qRegisterMetaType<ShareStyle>("ShareStyle");
    for (int i = 0; i < argc; ++i) {
        m_arguments.append(QString::fromUtf8(argv[i]));
    }
    m_exitAfterFirstWindow = qEnvironmentVariableIsSet(kExitAfterFirstWindowEnv);
    AppContext::setInstance(this);
}

App::~App()
{
    RenderContext::setObserverRegistry(nullptr);
    // A copy stopped by the single-instance check must not overwrite the
    // running copy's configuration.
    if (m_ownsConfig) {
        m_userConfig.SaveConfig();
    }
    cThreadPool::release();
    ProgramEnd::remove(std::exchange(m_localServerEnd, 0));
    if (m_localServer) {
        // Peers are children of the server; disconnect them quietly.
        for (QLocalSocket *socket : qAsConst(m_localSockets)) {
            socket->disconnect(this);
        }
        m_localSockets.clear();
        m_localServer->close();
        delete m_localServer;
        m_localServer = nullptr;
        if (m_localServerAddress.isValid()
            && !QLocalServer::removeServer(m_localServerAddress.name())) {
            qWarning("remove server is failed.");
        }
        m_localServerAddress = LocalSocketAddress();
    }
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    delete m_trayMenu;
    m_trayMenu = nullptr;
    releaseKernel();
    // The engine's threads call into the capture controller (the share uid):
    // the engine goes before the members it reaches are destroyed.
    m_rtc.reset();
    if (m_sharedGLContext) {
        qt_gl_set_global_share_context(nullptr);
        delete m_sharedGLContext;
        m_sharedGLContext = nullptr;
    }
    if (AppContext::instance() == this) {
        AppContext::setInstance(nullptr);
    }
}

App *App::instance()
{
    return static_cast<App *>(QCoreApplication::instance());
}

HomePageWidget *App::homePage() const
{
    return m_homePage.data();
}

AppUpdateWidget *App::updateWidget() const
{
    return m_updateWidget.data();
}

TmRunTimeEnv App::runTimeEnv() const
{
    TmRunTimeEnv env;
    env.Name = m_machineName;
    env.Manufacturer = m_machineManufacturer;
    env.Model = m_machineModel;
    return env;
}

void App::catchTerminationSignals()
{
    if (m_terminationSignals) {
        return;
    }
    // Ended by the system, by Ctrl+C or by its closed terminal: the share
    // ends, then the program ends as from the tray. A second signal asking
    // again, or a GUI thread that never gets round to it, ends the program at
    // once. A signal that comes while the program starts waits for its event
    // loop, and so does the back-stop (see exec).
    static_assert(kSignalExitLimitSeconds * 1000 > 2 * ScreenCaptureController::kExitWaitMs,
                  "the back-stop leaves the share's bounded end time to finish");
    static_assert(ScreenCaptureController::kHelperKillWaitMs > kOstrevanSignalEndSeconds * 1000,
                  "a terminated share helper gets its own bound to leave before it is killed");
    m_terminationSignals = TerminationSignals::install(this, kSignalExitLimitSeconds);
    if (m_terminationSignals) {
        connect(m_terminationSignals, &TerminationSignals::received, this,
                &App::onTerminationSignal);
    }
}

bool App::initialize()
{
    qDebug() << "App::initialize" << QThread::currentThreadId();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // Plugin folders next to the program have no meaning here: Qt's own are used.

    m_windowsOnMac = _isWindowsOnMac();
    m_userConfig.LoadConfig();

    if (isAnotherInstanceRunning()) {
        return false;
    }
    m_ownsConfig = true;
    catchTerminationSignals();

    listenLocalServer();
    cThreadPool::instance();
    applyStyleSheet();
    setStyle(new cProxyStyle);

    if (m_userConfig.appLanguage() != QUserConfig::kLanguageChinese) {
        ReInstallEnTranslateFile();
    } else {
        ReInstallZhTranslateFile();
    }
    installQtTranslators();
    setQuitOnLastWindowClosed(false);
    createTrayMenu();

    registerServices();
    // Mended order: the connections come before the kernel thread starts, so
    // an early sigLoginAuto (a start-up without stored sign-in) is not lost.
    connectServices();
    getKernel()->start(QThread::InheritPriority);

    startRtcEngineIfConfigured();
    installRenderContext();
    startTestQuickJoin();
    return true;
}

int App::exec()
{
    if (m_terminationSignals) {
        m_terminationSignals->releaseBackstop();
    }
    // Up: an exit() on another thread ends the program before what it made
    // so far is destroyed.
    ProgramEnd::armAtExit();
    return QApplication::exec();
}

void App::startRtcEngineIfConfigured()
{
    if (!m_userConfig.settingsModel()) {
        return;
    }
    m_rtc.start(m_userConfig.settingsModel(), &m_observers);
    ScreenCaptureController *controller = &m_captureController;
    m_rtc.agoraSDKSignal()->setShareUidProvider([controller] { return controller->shareUid(); });
}

void App::installRenderContext()
{
    // Every video view in the program takes its frames, engine and settings
    // from here.
    RenderContext::setObserverRegistry(&m_observers);
    RenderContext::setAgoraSDKSignal(m_rtc.agoraSDKSignal());
    RenderContext::setSettingsModel(m_userConfig.settingsModel());
}

bool App::_isWindowsOnMac()
{
    const MachineInfo info = MachineInfo::query();
    m_machineName = info.name;
    m_machineManufacturer = info.manufacturer;
    m_machineModel = info.model;
    qDebug() << " OS Name : " << info.name;
    qDebug() << " Manufacturer : " << info.manufacturer;
    qDebug() << " Model : " << info.model;
    return isAppleManufacturer(info.manufacturer);
}

bool App::isAppleManufacturer(const QString &manufacturer)
{
    return manufacturer.contains(QLatin1String("apple"), Qt::CaseInsensitive);
}

QString App::localServerName()
{
    // One name per user and per data folder: a second profile (its own HOME)
    // is a second instance, the same profile twice is one. The socket lives in
    // the user's own runtime folder, where nobody else can create or block it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = allUserDataPath();
    }
    const QString profile = QDir(allUserDataPath()).absolutePath();
    const QByteArray key = QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256)
                               .toHex()
                               .left(kLocalServerKeyChars);
    return QDir(folder).filePath(QLatin1String(kLocalServerName) + QLatin1Char('-')
                                 + QString::fromLatin1(key));
}

void App::listenLocalServer()
{
    m_localServerAddress = LocalSocketAddress(localServerName());
    m_localServer = new QLocalServer;
    // Only this user's processes may probe us or speak for the recorder.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_localServerAddress.isValid()) {
        qWarning("listen  ExplorerServer error! %s",
                 qUtf8Printable(m_localServerAddress.errorString()));
        return;
    }
    const QString name = m_localServerAddress.name();
    if (!m_localServer->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_localServer->listen(name)) {
            qWarning("listen  ExplorerServer error! %s",
                     qUtf8Printable(m_localServerAddress.explain(
                         m_localServerAddress.path() + QStringLiteral(": ")
                         + m_localServer->errorString())));
        }
    }
    if (m_localServer->isListening()) {
        // An end by exit() (the display went away) never gets to the
        // destructor: a socket file left behind would answer nobody.
        m_localServerEnd = ProgramEnd::addFileRemoval(m_localServerAddress.path());
    }
}

bool App::isListening() const
{
    return m_localServer && m_localServer->isListening();
}

void App::applyStyleSheet()
{
    QFile file(QStringLiteral(":/Resources/main.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    setStyleSheet(scaleStyleSheet(text, dpiScale()));
}

void App::installQtTranslators()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (m_qtTranslator.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        installTranslator(&m_qtTranslator);
    }
    if (m_qtBaseTranslator.load(QStringLiteral("qtbase_") + QLocale::system().name(), folder)) {
        installTranslator(&m_qtBaseTranslator);
    }
}

void App::createTrayMenu()
{
    // The tray does not own its menu; App deletes it after the tray.
    m_trayMenu = new QMenu;
    m_exitAction = m_trayMenu->addAction(tr("Exit"));
    m_exitAction->setData(0);
    connect(m_trayMenu, &QMenu::triggered, this, &App::actionStateChange);
}

// The icon comes once the first window is up: making it asks the session bus
// for a tray host (without one, the bus is started first), which the window
// need not wait for.
void App::createTray()
{
    if (m_tray) {
        return;
    }
    m_tray = new QSystemTrayIcon(this);
    m_tray->setToolTip(tr("Talmire"));
    m_tray->setIcon(QIcon(QStringLiteral(":/talmire.ico")));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &App::trayActivated);
    m_tray->show();
}

void App::registerServices()
{
    IKernel *kernel = getKernel();
    kernel->registerInterface<IStorageService>(new StorageService);
    kernel->registerInterface<IClient>(new Client);
    kernel->registerInterface<IAuthService>(new AuthService);
    kernel->registerInterface<IRoomService>(new RoomService);
    auto *roomBiz = new RoomBizService;
    kernel->registerInterface<IRoomBizService>(roomBiz);
    kernel->registerInterface<IMessageService>(new MessageService);
    kernel->registerInterface<IAdminService>(new AdminService);
    auto *share = new ShareService;
    kernel->registerInterface<IShareService>(share);
    kernel->registerInterface<IVersionService>(new VersionService);
    auto *sigling = new SiglingService;
    kernel->registerInterface<ISiglingService>(sigling);
    kernel->registerInterface<IMediaService>(new MediaService);
    auto *crash = new CrashService;
    kernel->registerInterface<ICrashService>(crash);

    const auto language = [this] { return m_language.load(); };
    roomBiz->setLanguageSource(language);
    share->setLanguageSource(language);
    share->setCaptureController(&m_captureController);
    crash->setUserConfig(&m_userConfig);
    // A host's "killprocess" ends the program through the normal stop, so the
    // configuration is saved and the engine leaves the channel.
    sigling->setKillAction([this] {
        QMetaObject::invokeMethod(
            this, [this] { exitApplication(kKillProcessExitCode); }, Qt::QueuedConnection);
    });
    wireHooks();
}

void App::wireHooks()
{
    ScreenCaptureController::AppHooks hooks;
    hooks.startRecord = [this](quint64 window) { return startRecord(window); };
    hooks.stopRecord = [this] { stopRecord(); };
    hooks.startLive = [this](quint64 window) { return startLive(window); };
    hooks.stopLive = [this] { stopLive(); };
    hooks.switchCaptureWindow = [this](quint64 window) { switchCaptureWindow(window); };
    hooks.showSpeakerPicker = [this] {
        // The open schedule when there is one, else a new one that asks for the periods.
        ScheduleWidget *schedule = ScheduleWidget::instance();
        if (!schedule->isVisible()) {
            centreOverWindow(schedule, m_meeting);
        }
        schedule->show();
        schedule->raise();
        schedule->activateWindow();
    };
    m_captureController.setAppHooks(hooks);
}

void App::connectServices()
{
    IKernel *kernel = getKernel();
    IVersionService *version = kernel->getInterface<IVersionService>();
    IAuthService *auth = kernel->getInterface<IAuthService>();
    IClient *client = kernel->getInterface<IClient>();
    if (client) {
        connect(client, &IClient::sigNetWorkErr, this, &App::onNetWorkErr);
    }
    if (auth) {
        connect(auth, &IAuthService::sigLogout, this, &App::onSignedOut);
        connect(auth, &IAuthService::sigLoginAuto, this, &App::onLoginAuto);
    }
    if (version) {
        connect(version, &IVersionService::sigNewVersion, this, &App::appUpdate);
    }
    if (m_localServer) {
        connect(m_localServer, &QLocalServer::newConnection, this, &App::onNewConnection);
    }
}

// --- translations ---

void App::reinstallAppTranslator(const QString &file, int language)
{
    // The start window sets its language while it is built, the one just
    // installed: loading it again would only send every widget two language
    // changes.
    if (file != m_appTranslatorFile || m_appTranslator.isEmpty()) {
        removeTranslator(&m_appTranslator);
        m_appTranslatorFile = file;
        if (m_appTranslator.load(file)) {
            installTranslator(&m_appTranslator);
        }
    }
    m_language.store(language);
    m_captureController.retranslate(language);
}

void App::ReInstallEnTranslateFile()
{
    qDebug("App::ReInstallEnTranslateFile()");
    reinstallAppTranslator(QStringLiteral(":/talmire_en.qm"), QUserConfig::kLanguageEnglish);
}

void App::ReInstallZhTranslateFile()
{
    qDebug("App::ReInstallZhTranslateFile()");
    reinstallAppTranslator(QStringLiteral(":/talmire_zh.qm"), QUserConfig::kLanguageChinese);
}

// --- events and windows ---

bool App::notify(QObject *receiver, QEvent *event)
{
    // Closed by the window manager (its close button, Alt+F4). Taken before
    // the delivery, which may leave the event's flags changed.
    const bool closedByWindowManager = event->type() == QEvent::Close && event->spontaneous()
                                       && receiver->isWidgetType()
                                       && static_cast<QWidget *>(receiver)->isWindow();
    const bool delivered = QApplication::notify(receiver, event);
    if (event->type() == QEvent::KeyPress) {
        emit m_notifier.sigKeyOperationEvent(static_cast<QKeyEvent *>(event)->key());
    } else if (closedByWindowManager) {
        // Once the close has gone through, the last window leaves as its own
        // close button does. Windows closed by the program (a page handing
        // over to the next) are not spontaneous and never end it.
        QTimer::singleShot(0, this, &App::quitIfNoWindowLeft);
    }
    return delivered;
}

void App::onTerminationSignal(int signal)
{
    qInfo("App: signal %d received, the program ends", signal);
    // A closed terminal sends more than one, all the same request: the end
    // under way goes on. A second signal asking again never gets here: it
    // ends the program in the handler.
    if (m_endingBySignal) {
        return;
    }
    m_endingBySignal = true;
    m_captureController.endShareForExit([this] { exitApplication(0); });
}

void App::exitApplication(int code)
{
    ++m_exitRequests;
    QCoreApplication::exit(code);
}

void App::onNetWorkErr(uint32_t code, const QString &errors)
{
    QString text = errors;
    if (code < uint32_t(kNetworkErrorBelow)) {
        text = tr("network error") + QLatin1Char('\n') + tr("please check your network setting");
    }
    if (!m_firstWindowShown) {
        // A failure at start-up (the server is out of reach) is told over the
        // first window once it is there, not in the middle of an empty screen
        // before it.
        m_startupNotice = text;
        return;
    }
    SToast::instance()->setMessageVDuration(text, kToastMs);
}

void App::onLoginAuto(bool success)
{
    if (success) {
        showHomePage();
    } else {
        showEntrance();
    }
}

void App::onSignedOut()
{
    qInfo("App: signed out");
    // Nothing of the account stays: not its meeting, and no meeting window
    // for the next account or guest to be handed. An older window still
    // closing is the account's too.
    for (MeetingWidget *meeting : meetingWindows()) {
        meeting->endForSignOut();
    }
    showEntrance();
}

QList<MeetingWidget *> App::meetingWindows()
{
    QList<MeetingWidget *> meetings;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *meeting = qobject_cast<MeetingWidget *>(window)) {
            meetings << meeting;
        }
    }
    return meetings;
}

QWidget *App::showMainWindow()
{
    IAuthService *auth = getKernel()->getInterface<IAuthService>();
    if (auth && auth->islogin()) {
        showHomePage();
        return m_homePage.data();
    }
    showEntrance();
    return m_entrance;
}

QScreen *App::screenInUse() const
{
    // A main window comes where the user works: on the screen of the window
    // in use (a meeting that just ended, say).
    if (QWidget *active = QApplication::activeWindow()) {
        return active->screen();
    }
    if (m_meeting) {
        return m_meeting->screen();
    }
    return QGuiApplication::primaryScreen();
}

void App::showEntrance()
{
    if (!m_entrance) {
        m_entrance = new EntranceContainer;
        connect(m_entrance, &EntranceContainer::sigClosed, this, [this] { m_entrance = nullptr; });
        centreOnScreen(m_entrance, screenInUse());
    }
    qInfo("App: showing the start window");
    m_entrance->show();
    m_entrance->activateWindow();
    firstWindowShown(m_entrance);
}

void App::showHomePage()
{
    if (!m_homePage) {
        m_homePage = new HomePageWidget;
        centreOnScreen(m_homePage, screenInUse());
    }
    qInfo("App: showing the home page");
    m_homePage->show();
    firstWindowShown(m_homePage);
}

QWidget *App::openMeeting() const
{
    // A window still closing after its leave is not this room's window.
    return m_meeting && !m_meeting->isLeaving() ? m_meeting.data() : nullptr;
}

QWidget *App::showMeeting(MeetingOrigin origin)
{
    if (openMeeting()) {
        m_meeting->raise();
        m_meeting->activateWindow();
        return m_meeting;
    }
    createSharedGLContext();
    auto *meeting = new MeetingWidget;
    meeting->setKeepRunningOnClose(origin == MeetingOrigin::HomePage);
    m_meeting = meeting;
    qInfo("App: showing the meeting window");
    if (origin == MeetingOrigin::HomePage) {
        meeting->showMaximized();
    } else {
        meeting->show();
    }
    return meeting;
}

void App::startTestQuickJoin()
{
    const QString request = qEnvironmentVariable(kQuickJoinEnv);
    const int colon = request.indexOf(QLatin1Char(':'));
    IRoomService *room = getKernel()->getInterface<IRoomService>();
    if (colon <= 0 || !room) {
        return;
    }
    const QString roomnum = request.left(colon);
    const QString name = request.mid(colon + 1);
    qInfo("App: test quick join of room %s", qPrintable(roomnum));
    // The test drives the leave; no one is there to answer the question.
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
    m_testJoinPending = true;
    connect(room, &IRoomService::sigJoinRet, this, [this](uint32_t errcode) {
        if (!m_testJoinPending) {
            return;
        }
        m_testJoinPending = false;
        qInfo("App: test quick join answered %u", errcode);
        if (errcode != 0) {
            return;
        }
        // As a quick join from the start window: the meeting comes over the
        // first window, whose sign-in answer may come after the join's.
        if (m_firstWindowShown) {
            showMeeting(MeetingOrigin::StartWindow);
        } else {
            m_testMeetingWaits = true;
        }
    });
    const TmRunTimeEnv env = runTimeEnv();
    QMetaObject::invokeMethod(
        room, [room, roomnum, name, env] { room->join(roomnum, name, QString(), env); },
        Qt::QueuedConnection);

    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this, input] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const bool leave = size <= 0
                           || QByteArray(buffer, int(size)).contains(QByteArrayLiteral("leave"));
        if (size <= 0) {
            input->setEnabled(false);
        }
        if (!leave) {
            return;
        }
        qInfo("App: test leave requested");
        m_testJoinPending = false;
        m_testMeetingWaits = false;
        if (!m_meeting) {
            // On the start window (the meeting ended for everybody, this user
            // was removed, the reconnect gave up) or still joining: nothing
            // to leave.
            exitApplication(0);
            return;
        }
        // A window already on its way out would keep the program for the
        // start window; now its close ends it. It closes by itself once its
        // leave is answered (or its watchdog fires).
        m_meeting->setKeepRunningOnClose(false);
        if (!m_meeting->isLeaving()) {
            m_meeting->close();
        }
    });
}

// Asked for before the application object (Qt::AA_ShareOpenGLContexts), Qt
// makes this context while the application object is built, which loads the
// GL driver (with Mesa's software renderer, a third of the start-up) before
// any window. Only video views use GL: the context is made once the first
// window has been drawn, or when a meeting window comes first.
void App::createSharedGLContext()
{
    if (m_sharedGLContext || qt_gl_global_share_context()) {
        return;
    }
    // The offscreen platform has no GL of its own.
    if (platformName() == QLatin1String("offscreen") || platformName() == QLatin1String("minimal")) {
        return;
    }
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        // The views find out for themselves and draw without GL.
        qWarning("App: no GL context to share between the video views");
        delete context;
        return;
    }
    m_sharedGLContext = context;
    qt_gl_set_global_share_context(context);
    // With the context in place the attribute keeps a view's context when the
    // view moves to another window. Qt warns that it belongs before the
    // application object, where it would make the context itself: expected.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &where, const QString &text) {
            if (previous && !text.contains(QLatin1String("AA_ShareOpenGLContexts"))) {
                previous(type, where, text);
            }
        });
    setAttribute(Qt::AA_ShareOpenGLContexts, true);
    qInstallMessageHandler(previous);
}

void App::firstWindowShown(QWidget *window)
{
    if (!m_firstWindowShown) {
        m_firstWindowShown = true;
        QTimer::singleShot(0, this, &App::createTray);
        if (!m_startupNotice.isEmpty()) {
            QTimer::singleShot(0, this, [this, first = QPointer<QWidget>(window)] {
                SToast::instance()->setMessageVDuration(first, m_startupNotice, kToastMs);
                m_startupNotice.clear();
            });
        }
        QTimer::singleShot(kSharedGLContextDelayMs, this, &App::createSharedGLContext);
    }
    if (m_testMeetingWaits) {
        m_testMeetingWaits = false;
        showMeeting(MeetingOrigin::StartWindow);
    }
    if (m_exitAfterFirstWindow && m_exitAction) {
        m_exitAfterFirstWindow = false;
        QPointer<QAction> action = m_exitAction;
        QTimer::singleShot(0, this, [action] {
            if (action) {
                action->trigger();
            }
        });
    }
}

void App::actionStateChange(QAction *action)
{
    if (!action) {
        return;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (ok && id == 0) {
        qInfo("App: exit from the tray");
        exitApplication(0);
    }
}

void App::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    Q_UNUSED(reason)
}

// --- update ---

void App::appUpdate(TmVerison version)
{
    // The check reports "no update" as a record without a version; there is
    // nothing to offer (nor to force) then.
    if (version.version.isEmpty()) {
        return;
    }
    if (version.updatetype == 1) {
        if (version.version == m_userConfig.lastTimeUpdateVersion()) {
            return;
        }
    } else if (version.updatetype != 2 && version.updatetype != 3) {
        return;
    }
    if (m_updateWidget && m_updateWidget->isVisible()) {
        // One offer at a time: the open dialog already runs its own loop.
        return;
    }
    m_userConfig.setLastTimeUpdateVersion(version.version);
    if (!m_updateWidget) {
        m_updateWidget = new AppUpdateWidget(version.version, version.appintro);
        connect(m_updateWidget, &AppUpdateWidget::sigEndCurrentProcess, this,
                [this] { exitApplication(0); });
    }
    // The dialog runs a loop of its own and deletes itself; afterwards only
    // the copied record and the application are used.
    const int result = m_updateWidget->exec();
    if (version.updatetype == 3 && result == 0) {
        exitApplication(0);
    }
}

// --- frame dispatch ---

void App::addVideoObserver(ExtendVideoObserver *observer)
{
    m_observers.addVideoObserver(observer);
}

void App::removeVideoObserver(ExtendVideoObserver *observer)
{
    m_observers.removeVideoObserver(observer);
}

bool App::hasVideoObserver(uint32_t uid) const
{
    return m_observers.hasVideoObserver(uid);
}

int App::deliverFrame(uint32_t uid, agora::media::IVideoFrame &frame, int rotation, bool mirrored)
{
    return m_observers.deliverFrame(uid, frame, rotation, mirrored);
}

// --- local server ---

bool App::isAnotherInstanceRunning()
{
    const LocalSocketAddress address(localServerName());
    if (!address.isValid()) {
        return false; // nobody can listen there either; start-up says why
    }
    QLocalSocket socket;
    socket.connectToServer(address.name(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kProbeConnectTimeoutMs)) {
        return false;
    }
    socket.write(probeBytes());
    socket.flush();
    socket.waitForReadyRead(kProbeAnswerTimeoutMs);
    socket.disconnectFromServer();
    socket.close();
    return true;
}

void App::onNewConnection()
{
    qDebug("cUIRoot::onNewConnection()");
    if (!m_localServer) {
        return;
    }
    while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        socket->setReadBufferSize(kMaxLocalReadBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLocalSocket(socket); });
        // Queued: a close noticed while writing (under the lock) must not
        // re-enter the commands.
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::disconnected, this,
                [this, guarded] {
                    if (guarded) {
                        onDisConnection(guarded);
                    }
                },
                Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(m_observers.mutex());
        m_localSockets.append(socket);
    }
}

void App::readLocalSocket(QLocalSocket *socket)
{
    if (!socket) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    const QByteArray bytes = socket->read(kMaxLocalReadBytes);
    QString text = QString::fromUtf8(bytes);
    // Whatever did not fit is not a message we understand.
    if (socket->bytesAvailable() > 0) {
        socket->readAll();
    }
    if (text.contains(QLatin1String(kTypeMarker))) {
        text.remove(QLatin1String(kTypeMarker));
        socket->setProperty(kTypeProperty, text);
    } else if (bytes == probeBytes()) {
        // A second start was refused: the user meant this one.
        QTimer::singleShot(0, this, &App::bringWindowForward);
    }
    socket->write("ok");
    socket->flush();
}

QByteArray App::probeBytes()
{
    QByteArray probe(4, '\0');
    qToLittleEndian<quint32>(1, probe.data());
    probe.append(char(0x08));
    return probe;
}

QWidget *App::frontWindow() const
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // The meeting is where the user works while it is open; the page it was
    // joined from stays open behind it.
    if (MeetingWidget *meeting = qobject_cast<MeetingWidget *>(openMeeting())) {
        if (meeting->isVisible()) {
            return meeting;
        }
        // Hidden for a share of the screen: nothing of ours may come over what
        // the others see. The share bar is left out of the picture and holds
        // the meeting's controls meanwhile.
        QWidget *bar = meeting->shareBar();
        return bar && bar->isVisible() ? bar : nullptr;
    }
    if (m_entrance && m_entrance->isVisible()) {
        return m_entrance;
    }
    if (m_homePage && m_homePage->isVisible()) {
        return m_homePage;
    }
    // Never the tray icon's window, which is a top-level window too.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (isOrdinaryWindow(window) && window->testAttribute(Qt::WA_QuitOnClose)
            && !window->parentWidget()) {
            return window;
        }
    }
    return nullptr;
}

void App::bringWindowForward()
{
    QWidget *window = frontWindow();
    if (!window) {
        return;
    }
    qInfo("App: another start was refused, bringing the window forward");
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->raise();
    window->activateWindow();
}

void App::quitIfNoWindowLeft()
{
    // A meeting window, also one hidden while its leave is answered, ends the
    // program itself when it closes (or leaves it running for the home page).
    if (m_meeting) {
        return;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->testAttribute(Qt::WA_QuitOnClose)
            && !window->parentWidget()) {
            return;
        }
    }
    qInfo("App: the last window was closed");
    exitApplication(0);
}

void App::onDisConnection(QLocalSocket *socket)
{
    if (!socket) {
        return;
    }
    const QString type = socket->property(kTypeProperty).toString();
    if (type == QLatin1String("record")) {
        if (m_recording) {
            SToast::instance()->setMessageVDuration(tr("Record Exception"), kToastMs);
        } else {
            SToast::instance()->setMessageVDuration(tr("Record Addr:") + QLatin1Char('\n')
                                                        + m_recordFilePath,
                                                    false, kToastMs);
        }
    }
    // Every closed peer leaves the list (probes and live streams too), so
    // commands go only to live connections.
    {
        std::lock_guard<std::mutex> lock(m_observers.mutex());
        m_localSockets.removeAll(socket);
    }
    socket->deleteLater();
    if (type == QLatin1String("record")) {
        ScreenCaptureSettings *settings = m_captureController.captureSettings();
        if (settings && settings->recordState() == 1) {
            emit settings->recordRequested(1);
        }
    }
}

QStringList App::localPeerTypes() const
{
    std::lock_guard<std::mutex> lock(const_cast<VideoObserverRegistry &>(m_observers).mutex());
    QStringList types;
    for (QLocalSocket *socket : m_localSockets) {
        types.append(socket->property(kTypeProperty).toString());
    }
    return types;
}

bool App::startRecorder(const QString &path, quint64 hwnd, const QString &type)
{
    // Started by absolute path and argument list: neither the search path nor
    // a shell decides what runs.
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .absoluteFilePath(QString::fromLatin1(kRecorderProgram));
    const QStringList arguments{QStringLiteral("-path"), path, QStringLiteral("-hwnd"),
                                windowText(hwnd), QStringLiteral("-type"), type};
    qInfo("App: starting the recorder: %s", qPrintable(maskSecrets(arguments.join(QLatin1Char(' ')))));
    QProcess recorder;
    recorder.setProgram(program);
    recorder.setArguments(arguments);
    // Where to connect back: the server's name is per user and profile.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kLocalServerEnv), localServerName());
    recorder.setProcessEnvironment(environment);
    if (!recorder.startDetached()) {
        qWarning("App: the recorder %s did not start", qPrintable(program));
        return false;
    }
    return true;
}

bool App::startLive(quint64 hwnd)
{
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    QString path;
    if (IRoomService *room = getKernel()->getInterface<IRoomService>()) {
        path = room->getRoom().pushstreamurl;
    }
    return startRecorder(path, hwnd, QStringLiteral("live"));
}

bool App::startRecord(quint64 hwnd)
{
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    QString folder;
    if (QSharedPointer<TmSettingsModel> model = m_userConfig.settingsModel()) {
        folder = model->videoRecordPath();
    }
    if (folder.isEmpty()) {
        // Nothing chosen yet: the folder the recording settings offer first.
        folder = defaultVideoRecordPath();
        QDir().mkpath(folder);
    }
    const QString path = folder + QDir::separator()
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                         + QStringLiteral(".mp4");
    m_recordFilePath = path;
    m_recording = startRecorder(path, hwnd, QStringLiteral("record"));
    return m_recording;
}

void App::writeToPeers(const QByteArray &bytes)
{
    for (QLocalSocket *socket : qAsConst(m_localSockets)) {
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void App::stopLive()
{
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    writeToPeers("stop_live");
}

void App::stopRecord()
{
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    m_recording = false;
    writeToPeers("stop_record");
}

void App::switchCaptureWindow(quint64 hwnd)
{
    std::lock_guard<std::mutex> lock(m_observers.mutex());
    if (m_localSockets.isEmpty()) {
        return;
    }
    writeToPeers(QByteArray("-h ") + windowText(hwnd).toUtf8());
}
