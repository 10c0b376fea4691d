// The application object in-process: start-up, first windows, network-error
// toasts, the local server with the stand-in recording program, and the
// update decision. One App per process (the kernel is process-wide), so the
// cases share it; the stand-in "fennrow" sits next to this program.
#include "app/app.h"
#include "app/appupdatewidget.h"
#include "base/localsocketaddress.h"
#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "devserverfixture.h"
#include "entrance/entrancecontainer.h"
#include "home/homepagewidget.h"
#include "kernel/ckernel.h"
#include "kernel/ikernel.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/schedulewidget.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/iauthservice.h"
#include "widgets/stoast.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

template<typename T>
int visibleCount()
{
    int n = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<T *>(widget) && widget->isVisible()) {
            ++n;
        }
    }
    return n;
}

// A main window opens in the middle of its screen's free area (pushed inside
// it when larger).
bool centredOnScreen(const QWidget *window)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    QPoint expected = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    expected.setX(qMax(area.left(), expected.x()));
    expected.setY(qMax(area.top(), expected.y()));
    return (frame.topLeft() - expected).manhattanLength() <= 2;
}

int visibleWindows()
{
    int n = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<SToast *>(widget)) {
            ++n;
        }
    }
    return n;
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_App : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servicesOnKernelThread();
    void loginAutoFalseOpensOneEntrance();
    void loginAutoTrueOpensHomePage();
    void refusedLogoutLeavesOneMainWindow();
    void oneMeetingWindowPerRoom();
    void signOutEndsTheMeeting_data();
    void signOutEndsTheMeeting();
    void networkErrorToast_data();
    void networkErrorToast();
    void keyPressIsReported();
    void trayAction_data();
    void trayAction();
    void appleManufacturer_data();
    void appleManufacturer();
    void probeIsAnsweredAndForgotten();
    void probeBringsWindowForward();
    void probeBringsTheMeetingForward_data();
    void probeBringsTheMeetingForward();
    void serverNameIsTheUsersOwn();
    void announcementSetsType_data();
    void announcementSetsType();
    void recordRoundTrip();
    void recorderBreaksWhileRecording();
    void speakerPickerShowsOneSchedule();
    void recordsToDefaultFolder();
    void updateDecision_data();
    void updateDecision();

private:
    App *app() { return App::instance(); }
    // Runs appUpdate inside an event loop; rejects the dialog when it shows
    // ("Give up"). Returns the code the loop ended with: 0 when the update
    // asked the application to exit, 42 otherwise.
    int runUpdate(const TmVerison &version, bool *shown);
    // Runs fn inside the application's own loop (which alone clears a quit
    // when it ends): the exit code it asked for, or 42 when it asked none.
    int runInMainLoop(const std::function<void()> &fn);

    DevServerFixture m_fixture;
    QTemporaryDir m_dir;
};

void tst_App::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    SToast::instance()->setFadeDurations(0, 0);

    QVERIFY(app()->initialize());
    // No window before the start-up sign-in answers (its answer is queued).
    QCOMPARE(visibleWindows(), 0);
    // A network failure before the first window waits for it.
    app()->onNetWorkErr(400, QStringLiteral("start-up failure"));
    QVERIFY(SToast::instance()->isHidden());
    QVERIFY(SToast::instance()->message().isEmpty());
    QVERIFY(app()->isListening());
    // The tray icon comes after the first window; its exit entry is there.
    QVERIFY(!app()->trayIcon());
    QVERIFY(app()->exitAction());
    QVERIFY(app()->agoraSDKSignal());
}

void tst_App::servicesOnKernelThread()
{
    const char *names[] = {"StorageService", "Client", "AuthService", "RoomService",
                           "RoomBizService", "MessageService", "AdminService", "ShareService",
                           "VersionService", "SiglingService", "MediaService", "CrashService"};
    IKernel *kernel = getKernel();
    QVERIFY(kernel->isRunning());
    QStringList expectedOrder;
    for (const char *name : names) {
        expectedOrder << QString::fromLatin1(name);
    }
    QCOMPARE(static_cast<CKernel *>(kernel)->registeredNames(), expectedOrder);
    for (const char *name : names) {
        IInterface *service = kernel->getInterface(name);
        QVERIFY2(service, name);
        QCOMPARE(service->thread(), static_cast<QThread *>(kernel));
    }
}

void tst_App::loginAutoFalseOpensOneEntrance()
{
    // No stored sign-in: the auth service answers false once the token is in.
    QTRY_VERIFY_WITH_TIMEOUT(app()->entrance(), 15000);
    QCOMPARE(visibleCount<EntranceContainer>(), 1);
    QVERIFY(!app()->homePage());
    // The failure reported before it is told over it, and the tray icon
    // comes with its exit entry.
    QTRY_COMPARE(SToast::instance()->message(), QStringLiteral("start-up failure"));
    QTRY_VERIFY(app()->trayIcon());
    QCOMPARE(app()->trayIcon()->contextMenu()->actions(), QList<QAction *>{app()->exitAction()});

    app()->showEntrance();
    QCOMPARE(visibleCount<EntranceContainer>(), 1);

    // A destroyed start window is forgotten; the next call builds a new one,
    // in the middle of the screen again.
    app()->entrance()->move(0, 0);
    delete app()->entrance();
    QVERIFY(!app()->entrance());
    app()->showEntrance();
    QVERIFY(app()->entrance());
    QCOMPARE(visibleCount<EntranceContainer>(), 1);
    QVERIFY(centredOnScreen(app()->entrance()));
    app()->entrance()->close();
    QTRY_VERIFY(!app()->entrance());
}

void tst_App::loginAutoTrueOpensHomePage()
{
    IAuthService *auth = getKernel()->getInterface<IAuthService>();
    emit auth->sigLoginAuto(true);
    QVERIFY(app()->homePage());
    QCOMPARE(visibleCount<HomePageWidget>(), 1);
    QVERIFY(centredOnScreen(app()->homePage()));
    QCOMPARE(visibleCount<EntranceContainer>(), 0);
    app()->onLoginAuto(true);
    QCOMPARE(visibleCount<HomePageWidget>(), 1);
    // Its own close button ends the program.
    QCOMPARE(runInMainLoop([this] {
                 app()->homePage()->findChild<QPushButton *>(QStringLiteral("Close_btn"))->click();
             }),
             0);
    QTRY_VERIFY(!app()->homePage());
}

void tst_App::refusedLogoutLeavesOneMainWindow()
{
    // What the account service announces for a log-out the server refused
    // (after a restart it no longer knows the sign-in): signed out here.
    app()->showHomePage();
    QPointer<HomePageWidget> page = app()->homePage();
    QVERIFY(page);
    IAuthService *auth = getKernel()->getInterface<IAuthService>();
    const int exits = app()->exitRequests();
    emit auth->sigLogout();
    emit auth->sigLogOutRet(4001);
    QTRY_VERIFY(!page);
    QCOMPARE(visibleCount<EntranceContainer>(), 1);
    QCOMPARE(visibleWindows(), 1);
    QCOMPARE(app()->exitRequests(), exits);
    app()->entrance()->hide();
    delete app()->entrance();
}

void tst_App::oneMeetingWindowPerRoom()
{
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
    QPointer<MeetingWidget> first = qobject_cast<MeetingWidget *>(
        app()->showMeeting(MeetingOrigin::StartWindow));
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->keepRunningOnClose());
    // Another successful join answer while it is open brings the same window.
    QCOMPARE(app()->showMeeting(MeetingOrigin::HomePage), first.data());
    QCOMPARE(visibleCount<MeetingWidget>(), 1);

    // A window on its way out is not the next room's window.
    first->setKeepRunningOnClose(true);
    first->close();
    QVERIFY(first->isLeaving());
    QPointer<MeetingWidget> second = qobject_cast<MeetingWidget *>(
        app()->showMeeting(MeetingOrigin::HomePage));
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(second->keepRunningOnClose());
    QVERIFY(second->isMaximized());

    delete second;
    delete first;
    MeetingWidget::resetEnvironment();
}

void tst_App::signOutEndsTheMeeting_data()
{
    QTest::addColumn<bool>("fromHomePage");
    QTest::addColumn<bool>("guestJoins"); // before the window has gone
    QTest::newRow("opened from the home page") << true << false;
    QTest::newRow("opened from the home page, a guest joins at once") << true << true;
    QTest::newRow("opened from the start window, a guest joins at once") << false << true;
}

// The account signs out (the account service's signals alone, no server in
// it) while its meeting window is open: the meeting is left without a
// question and its window goes at once, the program goes on from the start
// window (not a home page), and a guest's quick join gets a window of its own.
void tst_App::signOutEndsTheMeeting()
{
    QFETCH(bool, fromHomePage);
    QFETCH(bool, guestJoins);
    int questions = 0;
    MeetingWidget::environment().confirmLeave = [&questions](QWidget *) {
        ++questions;
        return false;
    };
    if (fromHomePage) {
        app()->showHomePage();
    }
    QPointer<HomePageWidget> page = app()->homePage();
    QPointer<MeetingWidget> meeting = qobject_cast<MeetingWidget *>(
        app()->showMeeting(fromHomePage ? MeetingOrigin::HomePage : MeetingOrigin::StartWindow));
    QVERIFY(meeting && meeting->isVisible());
    const int exits = app()->exitRequests();

    IAuthService *auth = getKernel()->getInterface<IAuthService>();
    emit auth->sigLogout();
    emit auth->sigLogOutRet(0);
    QVERIFY(meeting->isLeaving());
    QVERIFY(meeting->isHidden());
    QVERIFY(!app()->openMeeting());
    QVERIFY(app()->entrance() && app()->entrance()->isVisible());

    QPointer<MeetingWidget> next;
    if (guestJoins) {
        next = qobject_cast<MeetingWidget *>(app()->showMeeting(MeetingOrigin::StartWindow));
        QVERIFY(next);
        QVERIFY(next != meeting);
        QVERIFY(next->isVisible() && !next->isLeaving());
        QVERIFY(!next->keepRunningOnClose());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!meeting, 20000);
    QTRY_VERIFY(!page);
    QCOMPARE(questions, 0);
    QCOMPARE(app()->exitRequests(), exits);
    QCOMPARE(visibleCount<EntranceContainer>(), 1);
    QCOMPARE(visibleCount<HomePageWidget>(), 0);
    QCOMPARE(visibleCount<MeetingWidget>(), guestJoins ? 1 : 0);
    QCOMPARE(app()->openMeeting(), next.data());

    delete next.data();
    MeetingWidget::resetEnvironment();
    app()->entrance()->hide();
    delete app()->entrance();
}

void tst_App::networkErrorToast_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");
    const QString joined = QStringLiteral("Network Error\nPlease check your network");
    QTest::newRow("399") << 399u << QStringLiteral("timeout") << joined;
    QTest::newRow("0") << 0u << QStringLiteral("refused") << joined;
    QTest::newRow("400") << 400u << QStringLiteral("bad request") << QStringLiteral("bad request");
}

void tst_App::networkErrorToast()
{
    QFETCH(uint, code);
    QFETCH(QString, given);
    QFETCH(QString, shown);
    app()->ReInstallEnTranslateFile();
    QCOMPARE(app()->language(), 1);
    app()->onNetWorkErr(code, given);
    QCOMPARE(SToast::instance()->message(), shown);
    QCOMPARE(SToast::instance()->displayTime(), 2500);
}

void tst_App::keyPressIsReported()
{
    QWidget widget;
    QSignalSpy spy(app()->notifier(), &AppNotifier::sigKeyOperationEvent);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(Qt::Key_Space));
}

void tst_App::trayAction_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("code");
    QTest::newRow("exit") << QVariant(0) << 0;
    QTest::newRow("other") << QVariant(1) << 42;
    QTest::newRow("no data") << QVariant() << 42;
}

void tst_App::trayAction()
{
    QFETCH(QVariant, data);
    QFETCH(int, code);
    QAction action;
    action.setData(data);
    QCOMPARE(runInMainLoop([&] { app()->actionStateChange(&action); }), code);
    QCOMPARE(app()->exitAction()->data(), QVariant(0));
}

void tst_App::appleManufacturer_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("apple");
    QTest::newRow("Apple Inc.") << "Apple Inc." << true;
    QTest::newRow("capitals") << "APPLE COMPUTER" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other") << "QEMU" << false;
}

void tst_App::appleManufacturer()
{
    QFETCH(QString, manufacturer);
    QFETCH(bool, apple);
    QCOMPARE(App::isAppleManufacturer(manufacturer), apple);
}

void tst_App::probeIsAnsweredAndForgotten()
{
    QVERIFY(App::isAnotherInstanceRunning());
    // The probe's socket leaves the list once its close is noticed.
    QTRY_COMPARE(app()->localPeerTypes(), QStringList());
}

void tst_App::probeBringsWindowForward()
{
    // A refused second start means the user is looking for this one.
    app()->showEntrance();
    EntranceContainer *entrance = app()->entrance();
    QVERIFY(entrance);
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    entrance->showMinimized();
    QTRY_VERIFY(entrance->isMinimized());

    QVERIFY(App::isAnotherInstanceRunning());
    QTRY_VERIFY(!entrance->isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), entrance);
    entrance->close();
    QTRY_VERIFY(!app()->entrance());

    // With no window of its own to show, it brings nothing forward: never the
    // tray icon's window, a top-level window too.
    QWidget tray(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    tray.setGeometry(0, 0, 24, 24);
    tray.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tray));
    other.setAttribute(Qt::WA_QuitOnClose, false);
    QCOMPARE(app()->frontWindow(), nullptr);
}

void tst_App::probeBringsTheMeetingForward_data()
{
    QTest::addColumn<bool>("fromHomePage");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("sharing");
    // The page the meeting was joined from stays open behind it.
    QTest::newRow("home page and meeting") << true << false << false;
    QTest::newRow("start window and minimized meeting") << false << true << false;
    // The meeting window is hidden; nothing of ours may cover the shared
    // screen, so its share bar comes forward, not the home page.
    QTest::newRow("home page and meeting in a share") << true << false << true;
}

// During a meeting the window the user works in is the meeting's; the page
// it was joined from stays open behind it and must not cover it.
void tst_App::probeBringsTheMeetingForward()
{
    QFETCH(bool, fromHomePage);
    QFETCH(bool, minimized);
    QFETCH(bool, sharing);
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
    QPointer<QWidget> page;
    if (fromHomePage) {
        app()->showHomePage();
        page = app()->homePage();
    } else {
        app()->showEntrance();
        page = app()->entrance();
    }
    QVERIFY(page);
    QPointer<MeetingWidget> meeting = qobject_cast<MeetingWidget *>(
        app()->showMeeting(fromHomePage ? MeetingOrigin::HomePage : MeetingOrigin::StartWindow));
    QVERIFY(meeting);
    ScreenCaptureSettings *share = app()->screenCaptureController()->captureSettings();
    QWidget *expected = meeting;
    if (sharing) {
        share->setShareState(ScreenCaptureSettings::kShareStarting);
        share->setShareState(ScreenCaptureSettings::kShareSharing);
        QTRY_VERIFY(meeting->shareBar() && meeting->shareBar()->isVisible());
        QVERIFY(meeting->isHidden());
        expected = meeting->shareBar();
    }
    if (minimized) {
        meeting->showMinimized();
        QTRY_VERIFY(meeting->isMinimized());
    }
    // The user last clicked the page. Asked again while a window just shown
    // (the share's mini window) still takes the activation.
    QTRY_VERIFY((page->activateWindow(), QApplication::activeWindow() == page));

    QVERIFY(App::isAnotherInstanceRunning());
    QTRY_COMPARE(QApplication::activeWindow(), expected);
    QTRY_VERIFY(!meeting->isMinimized());
    QCOMPARE(app()->frontWindow(), expected);
    QCOMPARE(meeting->isVisible(), !sharing);

    if (sharing) {
        share->setShareState(ScreenCaptureSettings::kShareIdle);
        QTRY_VERIFY(!meeting->shareBar());
    }
    delete meeting.data();
    MeetingWidget::resetEnvironment();
    page->hide();
    delete page.data();
}

void tst_App::serverNameIsTheUsersOwn()
{
    // Not a shared name in the temporary folder: a path in this user's own
    // runtime folder, with a key of the profile's data folder.
    const QString name = App::localServerName();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QVERIFY(!runtime.isEmpty());
    QCOMPARE(QFileInfo(name).absolutePath(), QDir(runtime).absolutePath());
    QVERIFY(QFileInfo(name).fileName().startsWith(QStringLiteral("TalmireSingleServer-")));
    QVERIFY(!name.startsWith(QDir::tempPath()));
    QCOMPARE(App::localServerName(), name);
    QVERIFY(QFileInfo::exists(name));
    // Only the owner may connect.
    QCOMPARE(QFileInfo(name).permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
}

void tst_App::announcementSetsType_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("type");
    QTest::newRow("record") << QByteArray("type:record") << QStringLiteral("record");
    QTest::newRow("live") << QByteArray("type:live") << QStringLiteral("live");
    QTest::newRow("around") << QByteArray("xtype:recordx") << QStringLiteral("xrecordx");
    QTest::newRow("no marker") << QByteArray("hello") << QString();
    // A flood is cut at the read bound, not buffered whole.
    QTest::newRow("flood") << QByteArray("type:") + QByteArray(64 * 1024, 'a')
                           << QString(App::kMaxLocalReadBytes - 5, QLatin1Char('a'));
}

void tst_App::announcementSetsType()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, type);
    const LocalSocketAddress address(App::localServerName());
    QLocalSocket peer;
    peer.connectToServer(address.name());
    QVERIFY(peer.waitForConnected(5000));
    peer.write(sent);
    peer.flush();
    QByteArray answer;
    QTRY_VERIFY((answer += peer.readAll()).contains("ok"));
    QTRY_COMPARE(app()->localPeerTypes(), QStringList{type});
    peer.disconnectFromServer();
    QTRY_COMPARE(app()->localPeerTypes(), QStringList());
}

void tst_App::recordRoundTrip()
{
    const QString folder = m_dir.filePath(QStringLiteral("rec"));
    QVERIFY(QDir().mkpath(folder));
    const QString log = m_dir.filePath(QStringLiteral("fennrow-ok.log"));
    qputenv("FENNROW_STANDIN_LOG", log.toUtf8());
    qunsetenv("FENNROW_STANDIN_FAIL");
    app()->userConfig().settingsModel()->setVideoRecordPath(folder);

    app()->startRecord(4660);
    QVERIFY(app()->isRecording());
    const QString path = app()->recordFilePath();
    QVERIFY2(QRegularExpression(QStringLiteral("^%1/\\d{14}\\.mp4$")
                                    .arg(QRegularExpression::escape(folder)))
                 .match(path)
                 .hasMatch(),
             qPrintable(path));
    QTRY_COMPARE_WITH_TIMEOUT(app()->localPeerTypes(), QStringList{QStringLiteral("record")}, 10000);
    QVERIFY(readFile(log).contains(
        QStringLiteral("ARGS -path %1 -hwnd 4660 -type record").arg(path)));

    app()->switchCaptureWindow(77);
    QTRY_VERIFY(readFile(log).contains(QStringLiteral("-h 77")));
    app()->stopRecord();
    QVERIFY(!app()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(QStringLiteral("CLOSED")), 10000);
    QVERIFY(readFile(log).contains(QStringLiteral("stop_record")));
    QTRY_COMPARE(SToast::instance()->message(), QStringLiteral("Record Addr:\n") + path);
    QVERIFY(QFile::exists(path));
    QTRY_COMPARE(app()->localPeerTypes(), QStringList());

    // Nobody listening: moving the capture sends nothing and breaks nothing.
    app()->switchCaptureWindow(5);
}

void tst_App::recorderBreaksWhileRecording()
{
    const QString log = m_dir.filePath(QStringLiteral("fennrow-fail.log"));
    qputenv("FENNROW_STANDIN_LOG", log.toUtf8());
    qputenv("FENNROW_STANDIN_FAIL", "1");
    ScreenCaptureSettings *settings = app()->screenCaptureController()->captureSettings();
    settings->setRecordState(1);
    QSignalSpy requested(settings, &ScreenCaptureSettings::recordRequested);

    app()->startRecord(0);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(QStringLiteral("CLOSED")), 10000);
    QTRY_COMPARE(SToast::instance()->message(), QStringLiteral("Record Exception"));
    // The controls are told to stop, as if the user had pressed stop.
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), 1);
    QCOMPARE(settings->recordState(), 0);
    QVERIFY(!app()->isRecording());
    qunsetenv("FENNROW_STANDIN_FAIL");
}

void tst_App::recordsToDefaultFolder()
{
    // No folder chosen yet: the recording goes to the default folder of the
    // recording settings (made when missing), not to the filesystem root.
    const QString log = m_dir.filePath(QStringLiteral("fennrow-default.log"));
    qputenv("FENNROW_STANDIN_LOG", log.toUtf8());
    app()->userConfig().settingsModel()->setVideoRecordPath(QString());
    const QString folder = defaultVideoRecordPath();
    QDir(folder).removeRecursively();

    app()->startRecord(0);
    const QString path = app()->recordFilePath();
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
    QVERIFY(QFileInfo(folder).isDir());
    // The stand-in is told where the server is, and finds it.
    QTRY_COMPARE_WITH_TIMEOUT(app()->localPeerTypes(), QStringList{QStringLiteral("record")},
                              10000);
    QVERIFY(readFile(log).contains(QStringLiteral("SERVER ") + App::localServerName()));
    app()->stopRecord();
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(QStringLiteral("CLOSED")), 10000);
    QTRY_VERIFY(QFile::exists(path));
    QTRY_COMPARE(app()->localPeerTypes(), QStringList());
}

int tst_App::runInMainLoop(const std::function<void()> &fn)
{
    QTimer::singleShot(0, [this, fn] {
        const int before = app()->exitRequests();
        fn();
        if (app()->exitRequests() == before) {
            QCoreApplication::exit(42);
        }
    });
    return QApplication::exec();
}

int tst_App::runUpdate(const TmVerison &version, bool *shown)
{
    *shown = false;
    std::function<void()> giveUp;
    giveUp = [this, shown, &giveUp] {
        AppUpdateWidget *dialog = app()->updateWidget();
        if (dialog && dialog->isVisible()) {
            *shown = true;
            dialog->startPage()->giveUpButton()->click();
            return;
        }
        QTimer::singleShot(10, giveUp);
    };
    return runInMainLoop([&] {
        QTimer::singleShot(0, giveUp);
        app()->appUpdate(version);
    });
}

// The share controller's speaker choice opens the one schedule window; asking
// again while it is open shows the same window.
void tst_App::speakerPickerShowsOneSchedule()
{
    app()->screenCaptureController()->onSelectRoomSpeaker();
    app()->screenCaptureController()->onSelectRoomSpeaker();
    QTRY_COMPARE(visibleCount<ScheduleWidget>(), 1);
    QPointer<ScheduleWidget> schedule = ScheduleWidget::instance();
    QVERIFY(schedule->isVisible());
    schedule->close();
    QTRY_VERIFY(schedule.isNull());
    QCOMPARE(visibleCount<ScheduleWidget>(), 0);
}

void tst_App::updateDecision_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("exits");
    QTest::newRow("optional, remembered") << 1 << "3.0.0" << "3.0.0" << false << false;
    QTest::newRow("optional, new") << 1 << "3.0.0" << "3.0.1" << true << false;
    QTest::newRow("every time") << 2 << "3.0.1" << "3.0.1" << true << false;
    QTest::newRow("forced, given up") << 3 << "" << "3.0.2" << true << true;
    QTest::newRow("type 0") << 0 << "" << "3.0.3" << false << false;
    QTest::newRow("type 4") << 4 << "" << "3.0.4" << false << false;
    // What the check reports when the server has no update.
    QTest::newRow("no version") << 3 << "3.0.4" << "" << false << false;
}

void tst_App::updateDecision()
{
    QFETCH(int, type);
    QFETCH(QString, remembered);
    QFETCH(QString, version);
    QFETCH(bool, dialog);
    QFETCH(bool, exits);
    app()->userConfig().setLastTimeUpdateVersion(remembered);
    TmVerison v;
    v.version = version;
    v.appintro = QStringLiteral("<b>fixes</b>");
    v.updatetype = type;
    bool shown = false;
    const int code = runUpdate(v, &shown);
    QCOMPARE(shown, dialog);
    QCOMPARE(code == 0, exits);
    QCOMPARE(app()->userConfig().lastTimeUpdateVersion(), dialog ? version : remembered);
    QTRY_VERIFY(!app()->updateWidget());

    // An optional update given up is not offered again for the same version.
    if (type == 1 && dialog) {
        QCOMPARE(runUpdate(v, &shown), 42);
        QVERIFY(!shown);
    }
}

int main(int argc, char *argv[])
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_App test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app.moc"
