// A screen share between two clients on one X display, with the real helper
// program: the sharer is this process (the whole program, first in the room),
// the viewer a real client program. The sharer's state goes 0 → 1 → 2 → 0, the
// viewer shows the share stream in the chosen style and paints its frames,
// Stop ends the helper by itself, and what a killed client left in the share
// mailbox does not stop the next share and is removed. A share started the
// user's way (the toolbar's Share button, the picker's tile and its Start
// Share) leaves nothing of the picker running and is announced to the viewer
// once. The share bar's picker moves the share to another window, and no
// picture that reaches a viewer shows the picker while it is open.

#include "app/app.h"
#include "base/paths.h"
#include "clientprogram.h"
#include "devserverfixture.h"
#include "testslowdown.h"

#include "config/layoutstyles.h"
#include "devserver/roomapi.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "platform/capture/screencaptureengine.h"
#include "platform/capture/windowthumbnailengine.h"
#include "platform/capture/x11windows.h"
#include "platform/rtc/rtcengine.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/sharemailbox.h"
#include "screenshare/thumbnailitem.h"
#include "screenshare/thumbnailview.h"
#include "services/imediaservice.h"
#include "services/iroomservice.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = TestSlowdown::scaled(20000);
constexpr int kStartMs = TestSlowdown::scaled(30000);
constexpr int kShareFrames = 5;
// A few stray samples are no picker (its form alone covers thousands).
constexpr int kMagentaSamples = 50;
// A painted picture of a desktop has many colours; an empty view has one.
constexpr int kPictureColours = 16;

// The distinct colours in the middle of the video area, where a full-screen
// share is all there is.
int coloursInTheMiddle(const QImage &image)
{
    const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2,
                       image.height() / 3);
    QSet<QRgb> colours;
    for (int y = middle.top(); y <= middle.bottom(); y += 2) {
        for (int x = middle.left(); x <= middle.right(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

// What a client killed while sharing leaves: the segment with an old record
// and a full slot, under the names of its share's instance.
bool leaveStaleMailbox(const QString &key, const QString &instance)
{
    const QByteArray segment = ShareMailbox::segmentName(key, instance);
    const int fd = shm_open(segment.constData(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray junk(4096, char(0xAB));
    const bool written = ftruncate(fd, off_t(junk.size())) == 0
                         && ::write(fd, junk.constData(), size_t(junk.size()))
                                == ssize_t(junk.size());
    ::close(fd);
    sem_t *full = sem_open(
        ShareMailbox::semaphoreName(key, ShareMailbox::kFullSuffix, instance).constData(), O_CREAT,
        0600, 1);
    sem_t *free = sem_open(
        ShareMailbox::semaphoreName(key, ShareMailbox::kFreeSuffix, instance).constData(), O_CREAT,
        0600, 0);
    if (full == SEM_FAILED || free == SEM_FAILED) {
        return false;
    }
    sem_close(full);
    sem_close(free);
    return written;
}

// The instance of a share of a client that has ended.
QString instanceOfAnEndedClient()
{
    const pid_t client = fork();
    if (client == 0) {
        _exit(0);
    }
    waitpid(client, nullptr, 0);
    return QStringLiteral("%1-00112233aabbccdd").arg(client);
}

bool segmentThere(const QString &key, const QString &instance)
{
    return QFile::exists(QStringLiteral("/dev/shm")
                         + QString::fromLatin1(ShareMailbox::segmentName(key, instance)));
}

// A participant of the channel that looks at every frame of the share: its
// size, how much of it is magenta (the colour the test gives the picker), and,
// while the picker is open, whether the picker's place is painted over.
class ShareWatcher : public agora::rtc::IRtcEngineEventHandler,
                     public agora::media::IVideoFrameObserver
{
public:
    static constexpr unsigned kUid = 4000000007u;

    ShareWatcher(unsigned shareUid, const QSize &screen)
        : m_shareUid(shareUid)
        , m_screen(screen)
    {
        m_appId = ClientSettings::load().rtcAppId.toUtf8();
        m_engine = createAgoraRtcEngine();
        agora::rtc::RtcEngineContext context;
        context.eventHandler = this;
        context.appId = m_appId.constData();
        m_engine->initialize(context);
        void *media = nullptr;
        m_engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &media);
        m_media = static_cast<agora::media::IMediaEngine *>(media);
        m_media->registerVideoFrameObserver(this);
        m_engine->enableVideo();
        m_engine->stopPreview();
    }
    ~ShareWatcher() override
    {
        m_media->registerVideoFrameObserver(nullptr);
        m_media->release();
        m_engine->release(true);
    }
    void join(const QString &channel)
    {
        m_engine->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, kUid);
    }

    // Where the picker is on the screen; empty while it is closed.
    void setPicker(const QRect &rect)
    {
        QMutexLocker lock(&m_mutex);
        m_picker = rect;
    }

    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &frame) override
    {
        if (uid != m_shareUid || frame.width <= 0 || frame.height <= 0) {
            return true;
        }
        const auto *u = static_cast<const uchar *>(frame.uBuffer);
        const auto *v = static_cast<const uchar *>(frame.vBuffer);
        int magenta = 0;
        for (int y = 0; y < (frame.height + 1) / 2; y += 2) {
            for (int x = 0; x < (frame.width + 1) / 2; x += 2) {
                const int cu = u[y * frame.uStride + x];
                const int cv = v[y * frame.vStride + x];
                // Magenta is U 202, V 222; the test patterns stay below V 208.
                magenta += cu >= 190 && cu <= 214 && cv >= 212 ? 1 : 0;
            }
        }
        QMutexLocker lock(&m_mutex);
        ++m_frames[sizeKey(QSize(frame.width, frame.height))];
        m_maxMagenta = qMax(m_maxMagenta, magenta);
        if (!m_picker.isEmpty() && frame.width == m_screen.width()
            && frame.height == m_screen.height()) {
            ++m_framesWhileOpen;
            // Painted over: the dark grey of a left-out window (0x202020, luma
            // 43), neither the black of an empty screen nor a colour.
            const QPoint c = m_picker.center();
            const int luma
                = static_cast<const uchar *>(frame.yBuffer)[c.y() * frame.yStride + c.x()];
            const int cu = u[(c.y() / 2) * frame.uStride + c.x() / 2];
            const int cv = v[(c.y() / 2) * frame.vStride + c.x() / 2];
            if (qAbs(luma - 43) <= 6 && qAbs(cu - 128) < 6 && qAbs(cv - 128) < 6) {
                ++m_maskedWhileOpen;
            }
        }
        return true;
    }

    int frames(const QSize &size) const
    {
        QMutexLocker lock(&m_mutex);
        return m_frames.value(sizeKey(size));
    }
    int framesWhileOpen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_framesWhileOpen;
    }
    int maskedWhileOpen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_maskedWhileOpen;
    }
    int maxMagenta() const
    {
        QMutexLocker lock(&m_mutex);
        return m_maxMagenta;
    }

private:
    static quint64 sizeKey(const QSize &size)
    {
        return quint64(quint32(size.width())) << 32 | quint32(size.height());
    }

    unsigned m_shareUid;
    QSize m_screen;
    QByteArray m_appId;
    agora::rtc::IRtcEngine *m_engine = nullptr;
    agora::media::IMediaEngine *m_media = nullptr;
    mutable QMutex m_mutex;
    QRect m_picker;
    QHash<quint64, int> m_frames;
    int m_framesWhileOpen = 0;
    int m_maskedWhileOpen = 0;
    int m_maxMagenta = 0;
};

} // namespace

class tst_ShareClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shareReachesTheOtherClient();
    void shareTheUsersWay();
    void shareBarPickerMovesTheShareAndIsNeverShared();

private:
    App *app() { return App::instance(); }
    // Joins the room, opens the meeting window and brings the viewer in.
    void enterWithViewer();
    // Starts a full-screen share of the primary screen and waits for state 2.
    void startShare(ScreenCaptureController *controller);
    // Stops it and waits until the helper has ended by itself.
    void stopShare(ScreenCaptureController *controller);

    DevServerFixture m_fixture;
    QList<int> m_states;
    QPointer<MeetingWidget> m_meeting;
    std::unique_ptr<ClientProgram> m_viewer;
    uint32_t m_self = 0;
};

void tst_ShareClients::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QVERIFY(app()->initialize());
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
}

void tst_ShareClients::startShare(ScreenCaptureController *controller)
{
    m_states.clear();
    controller->setShareTarget(ScreenCaptureController::kTargetScreen,
                               QGuiApplication::primaryScreen()->name(), FullScreen);
    QTRY_COMPARE_WITH_TIMEOUT(controller->shareState(), int(ScreenCaptureSettings::kShareSharing),
                              kWaitMs);
    QCOMPARE(m_states, (QList<int>{ScreenCaptureSettings::kShareStarting,
                                   ScreenCaptureSettings::kShareSharing}));
    QVERIFY(controller->helperProcess());
}

void tst_ShareClients::stopShare(ScreenCaptureController *controller)
{
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    connect(helper, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [&](int exitCode, QProcess::ExitStatus exitStatus) {
                ended = true;
                code = exitCode;
                status = exitStatus;
            });
    LogCapture log;
    m_states.clear();
    controller->toggleShare();
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QTRY_VERIFY_WITH_TIMEOUT(ended, kWaitMs);
    // It took the Stop: no termination, a normal exit.
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(code, 0);
    QVERIFY(!log.contains(QStringLiteral("it is terminated")));
    QCOMPARE(m_states, QList<int>{ScreenCaptureSettings::kShareIdle});
}

void tst_ShareClients::cleanupTestCase()
{
    if (m_viewer && m_viewer->process().state() != QProcess::NotRunning) {
        m_viewer->leave();
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->process().state() == QProcess::NotRunning, kWaitMs);
    }
}

void tst_ShareClients::enterWithViewer()
{
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    IRoomService *room = getKernel()->getInterface<IRoomService>();
    QMetaObject::invokeMethod(
        room, [room, roomnum] { room->join(roomnum, QStringLiteral("Sasha"), QString()); },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(room->isJoin(), kWaitMs);
    m_meeting = qobject_cast<MeetingWidget *>(app()->showMeeting(MeetingOrigin::StartWindow));
    QVERIFY(m_meeting);
    QVERIFY(QTest::qWaitForWindowExposed(m_meeting));
    m_self = room->getCurrentId();

    ScreenCaptureController *controller = app()->screenCaptureController();
    QVERIFY(controller);
    controller->setHelperProgram(QStringLiteral(TALMIRE_OSTREVAN));
    connect(controller->settings(), &ScreenCaptureSettings::shareStateChanged, this,
            [this, controller] {
                // A retarget announces the same state again; only changes count.
                if (m_states.isEmpty() || m_states.last() != controller->shareState()) {
                    m_states.append(controller->shareState());
                }
            });
    QTRY_COMPARE_WITH_TIMEOUT(controller->uid(), m_self, kWaitMs);

    // The viewer reaches the channel hub of this machine.
    QTRY_VERIFY_WITH_TIMEOUT(!engineHubs(QDir::tempPath()).isEmpty(), kStartMs);
    m_viewer = std::make_unique<ClientProgram>(QStringLiteral("Vera"), 1);
    ClientProgram &viewer = *m_viewer;
    QVERIFY(linkEngineHubs(QDir::tempPath(), viewer.path("tmp")));
    viewer.writeSettings(m_fixture.clientSettings());
    viewer.start(QStringLiteral(TALMIRE_BIN), roomnum);
    QVERIFY(viewer.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.inMeeting(), qPrintable(viewer.output().right(6000)),
                              kStartMs);
}

void tst_ShareClients::shareReachesTheOtherClient()
{
    enterWithViewer();
    if (QTest::currentTestFailed()) {
        return;
    }
    ClientProgram &viewer = *m_viewer;
    ScreenCaptureController *controller = app()->screenCaptureController();
    const uint32_t self = m_self;

    const QString shareStream = IMediaService::screenShareStreamId(self);
    const uint32_t shareUid = self + ScreenCaptureController::kShareUidOffset;
    startShare(controller);
    QCOMPARE(controller->shareStreamId(), shareStream);

    // The viewer puts the share in its video area, full screen, and paints it.
    const QString shown = QStringLiteral("PositionFilter::setScreenShareMode %1 \"%2\"")
                              .arg(self)
                              .arg(shareStream);
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().contains(shown),
                              qPrintable(viewer.output().right(6000)), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        viewer.output().contains(QStringLiteral("PositionFilter::applyShareStyle 0 mode 0")),
        kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(
        viewer.output().contains(QStringLiteral("onFirstRemoteVideoDecoded %1").arg(shareUid)),
        qPrintable(viewer.output().right(6000)), kWaitMs);
    // Looked at until one look shows it: a second look, as a retried check
    // takes, may come while the view is being laid out again.
    QImage shot;
    const bool painted = QTest::qWaitFor(
        [&] { return coloursInTheMiddle(shot = viewer.look()) >= kPictureColours; }, kWaitMs);
    QVERIFY2(painted, "the viewer did not paint the share");
    if (!qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        shot.save(QDir(qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR"))
                      .filePath(QStringLiteral("share_seen_by_viewer.png")));
    }

    // Stop: the helper ends by itself, the viewer returns to its layout.
    const QString left = QStringLiteral("PositionFilter::setScreenShareMode 0 \"\"");
    stopShare(controller);
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().contains(left),
                              qPrintable(viewer.output().right(6000)), kWaitMs);

    // What a killed client left for the same room does not stop the next
    // share, which removes it.
    const QString key = ShareMailbox::makeKey(controller->roomId(), self);
    const QString killed = instanceOfAnEndedClient();
    QVERIFY(leaveStaleMailbox(key, killed));
    QVERIFY(segmentThere(key, killed));
    const int shownBefore = viewer.output().count(shown);
    const QString decoded = QStringLiteral("onFirstRemoteVideoDecoded %1").arg(shareUid);
    const int decodedBefore = viewer.output().count(decoded);
    startShare(controller);
    QVERIFY(!segmentThere(key, killed));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.output().count(shown) > shownBefore, kWaitMs);
    // Its pictures come: it is up and reads its mailbox, so it takes the Stop
    // below. (A helper still starting, as it may be for seconds under the
    // sanitizer on a busy machine, does not take it in time and is terminated.)
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().count(decoded) > decodedBefore,
                              qPrintable(viewer.output().right(6000)), kWaitMs);
    const int leftBefore = viewer.output().count(left);
    stopShare(controller);
    // The viewer has heard of the end, which the next case must not count as its own.
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().count(left) > leftBefore,
                              qPrintable(viewer.output().right(6000)), kWaitMs);
}

void tst_ShareClients::shareTheUsersWay()
{
    if (!m_viewer) {
        enterWithViewer();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QVERIFY(m_meeting && m_viewer);
    ClientProgram &viewer = *m_viewer;
    ScreenCaptureController *controller = app()->screenCaptureController();
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QTRY_VERIFY_WITH_TIMEOUT(m_meeting->isVisible(), kWaitMs);
    const QString shown = QStringLiteral("PositionFilter::setScreenShareMode %1 \"%2\"")
                              .arg(m_self)
                              .arg(controller->shareStreamId());
    const QString announced = QStringLiteral("\"ShareStatus\":1");
    const QString ended = QStringLiteral("\"ShareStatus\":0");
    const int shownBefore = viewer.output().count(shown);
    const int announcedBefore = viewer.output().count(announced);
    const int endedBefore = viewer.output().count(ended);
    WindowThumbnailEngine &thumbnails = WindowThumbnailEngine::instance();

    // The picker runs modally, so the user's part in it is played from inside
    // its loop: the viewer's meeting window is offered with a live preview,
    // the desktop is chosen and shared.
    bool chosen = false;
    bool viewerOffered = false;
    QTimer user;
    user.setInterval(50);
    connect(&user, &QTimer::timeout, this, [&] {
        ThumbnailView *picker = controller->picker();
        if (chosen || !picker || !picker->isVisible() || !picker->screenItem()) {
            return;
        }
        chosen = true;
        for (ThumbnailItem *item : picker->items()) {
            if (!item->info().isScreen
                && item->info().title.contains(QLatin1String(kDevSeedRoomNum))) {
                viewerOffered = thumbnails.previews().contains(item->info().thumbnailID);
            }
        }
        QTest::mouseClick(picker->screenItem(), Qt::LeftButton);
        QTest::mouseClick(picker->startButton(), Qt::LeftButton);
    });
    user.start();
    m_states.clear();
    m_meeting->floatOperationWidget()->form().btn_share_screen->click();
    QTRY_COMPARE_WITH_TIMEOUT(controller->shareState(), int(ScreenCaptureSettings::kShareSharing),
                              kStartMs);
    user.stop();
    QVERIFY(chosen);
    QVERIFY(viewerOffered);
    QCOMPARE(m_states, (QList<int>{ScreenCaptureSettings::kShareStarting,
                                   ScreenCaptureSettings::kShareSharing}));
    QCOMPARE(controller->targetType(), int(ScreenCaptureController::kTargetScreen));
    QCOMPARE(controller->targetId(), QGuiApplication::primaryScreen()->name());

    // Once the picker is gone nothing of it keeps running in the client: no
    // live previews, no window polling, no screen grabs.
    QTRY_VERIFY(!controller->picker());
    QVERIFY(thumbnails.previews().isEmpty());
    QVERIFY(!thumbnails.hasStatusCallback());
    QVERIFY(!ScreenCaptureEngine::instance().isCapturing());

    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().count(shown) > shownBefore,
                              qPrintable(viewer.output().right(6000)), kWaitMs);

    // Stop from the share bar: the helper ends by itself.
    QPointer<QProcess> helper = controller->helperProcess();
    QVERIFY(helper);
    QTRY_VERIFY(m_meeting->shareBar());
    m_meeting->shareBar()->stopShareButton()->click();
    QCOMPARE(controller->shareState(), int(ScreenCaptureSettings::kShareIdle));
    QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, kWaitMs);

    // The viewer was told of the share once, and of its end once; the room's
    // messages keep their order, so nothing more of this share is on its way.
    QTRY_VERIFY2_WITH_TIMEOUT(viewer.output().count(ended) > endedBefore,
                              qPrintable(viewer.output().right(6000)), kWaitMs);
    QCOMPARE(viewer.output().count(announced) - announcedBefore, 1);
    QCOMPARE(viewer.output().count(ended) - endedBefore, 1);
}

// During a share the share bar's Share button opens the picker: it lists
// every window with its title and live picture, so no viewer may see it.
// The helper leaves it out before it shows; picking the viewer's window
// moves the share there.
void tst_ShareClients::shareBarPickerMovesTheShareAndIsNeverShared()
{
    if (!m_viewer) {
        enterWithViewer();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QVERIFY(m_meeting && m_viewer);
    ScreenCaptureController *controller = app()->screenCaptureController();
    QScreen *screen = QGuiApplication::primaryScreen();
    const unsigned shareUid = m_self + ScreenCaptureController::kShareUidOffset;
    ShareWatcher watcher(shareUid, screen->size());
    watcher.join(controller->roomId());
    startShare(controller);
    QTRY_VERIFY(m_meeting->shareBar());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.frames(screen->size()) >= 3, kWaitMs);

    // The picker in a colour nothing else on the screen has (other windows
    // use some of its object names too).
    const QString sheet = app()->styleSheet();
    app()->setStyleSheet(
        sheet
        + QStringLiteral("\nThumbnailView #ZadeThumbnailViewInner, ThumbnailView "
                         "#EnumWindow_title_widget, ThumbnailView #scrollArea, ThumbnailView "
                         "#widget_list, ThumbnailView #widget_bottom "
                         "{ background: rgb(255, 0, 255); }"));
    const auto restoreSheet = qScopeGuard([&] { app()->setStyleSheet(sheet); });

    // The user waits with the picker open until the viewers have had some
    // pictures, then picks the viewer's window.
    quint64 chosenWindow = 0;
    QTimer user;
    user.setInterval(50);
    connect(&user, &QTimer::timeout, this, [&] {
        ThumbnailView *picker = controller->picker();
        if (chosenWindow || !picker || !picker->isVisible()) {
            return;
        }
        watcher.setPicker(QRect(picker->mapToGlobal(QPoint(0, 0)), picker->size()));
        if (watcher.framesWhileOpen() < kShareFrames) {
            return;
        }
        for (ThumbnailItem *item : picker->items()) {
            if (!item->info().isScreen
                && item->info().title.contains(QLatin1String(kDevSeedRoomNum))) {
                chosenWindow = item->info().winID;
                QTest::mouseClick(item, Qt::LeftButton);
                QTest::mouseClick(picker->startButton(), Qt::LeftButton);
                return;
            }
        }
    });
    user.start();
    m_meeting->shareBar()->shareButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(chosenWindow != 0, kStartMs);
    QTRY_VERIFY(!controller->picker());
    user.stop();
    watcher.setPicker(QRect());

    // The share moved to the window, whose pictures now come.
    QTRY_COMPARE_WITH_TIMEOUT(controller->targetType(), int(ScreenCaptureController::kTargetWindow),
                              kWaitMs);
    QCOMPARE(controller->targetId(), QString::number(chosenWindow));
    const QSize windowSize = X11Windows::geometry(chosenWindow).size();
    QVERIFY(!windowSize.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.frames(windowSize) >= 3, kWaitMs);

    // While it was open, the picker's place came painted over, and no
    // picture ever showed it.
    QVERIFY(watcher.framesWhileOpen() >= kShareFrames);
    QVERIFY2(watcher.maskedWhileOpen() > 0, "the picker's place was not left out");
    QVERIFY2(watcher.maxMagenta() < kMagentaSamples,
             qPrintable(QStringLiteral("%1 magenta samples").arg(watcher.maxMagenta())));

    stopShare(controller);
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_ShareClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shareclients.moc"
