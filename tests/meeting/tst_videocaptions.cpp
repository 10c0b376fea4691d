// The name captions of the video tiles as the screen shows them: a meeting of
// four on a real X display without a compositor, three of them other engines
// of this process sending their test patterns. After each change that moves,
// resizes or retexts the captions (layout, mute and unmute, pinning, full
// screen and back, the participant list) every caption on the screen must be
// its own fresh rendering, readable, and no other caption text may be left
// anywhere on a tile. Screenshots of each step go to the build folder.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "testslowdown.h"

#include "base/textutils.h"
#include "config/clientsettings.h"
#include "config/tmsettingsmodel.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "media/videorenderwidget.h"
#include "media/videosoftwarerenderwidget.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/videocontainer.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "widgets/stoast.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <vector>

using namespace agora::rtc;

namespace {

// Uids whose test patterns never come near white, so that white caption text
// left on a tile cannot be mistaken for the picture.
constexpr uint32_t kSelf = 9;
constexpr uint32_t kPeers[] = {13, 22, 26};
// A bound only: the captions settle within a second on a loaded machine.
constexpr int kSettleMs = TestSlowdown::scaled(8000);
// A step's picture is wrong for good when it is still wrong after this many
// rounds of painting (and kSettleMs); kSettleBackstopMs bounds the wait all
// the same.
constexpr int kSettleRounds = 100;
constexpr int kSettleBackstopMs = TestSlowdown::scaled(60000);
// Two tiles on a plain area, far from the area's corner and each other, and
// how far a layout pass moves one of them.
constexpr QSize kPlainAreaSize(640, 400);
constexpr QRect kTile(320, 200, 240, 135);
constexpr QRect kOtherTile(40, 240, 160, 90);
constexpr QPoint kLayoutStep(0, 8);
constexpr QRgb kPlainAreaColor = 0x30305a;

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    return dir.isEmpty() ? QStringLiteral(TALMIRE_DEFAULT_SCREENSHOT_DIR) : dir;
}

PeerInfo peerWithMedia(uint32_t id, const QString &name, int role)
{
    PeerInfo peer = FakeRoomService::makePeer(id, name, role);
    for (const TmStreamInfo &stream :
         {FakeMediaService::makeStream(id, IMediaService::videoStreamId(id),
                                       TmStreamInfo::kVideoStream),
          FakeMediaService::makeStream(id, IMediaService::audioStreamId(id),
                                       TmStreamInfo::kAudioStream)}) {
        peer.streams.insert(stream.streamId, stream);
    }
    return peer;
}

// Another participant on this machine: a bare engine with its camera on.
struct Participant
{
    IRtcEngine *engine = nullptr;

    Participant(const QString &channel, uint32_t uid)
    {
        engine = createAgoraRtcEngine();
        RtcEngineContext context;
        static IRtcEngineEventHandler quiet;
        context.eventHandler = &quiet;
        const QByteArray appId = ClientSettings::load().rtcAppId.toUtf8();
        context.appId = appId.constData();
        engine->initialize(context);
        engine->enableVideo();
        VideoEncoderConfiguration config;
        config.dimensions = {320, 180};
        config.frameRate = 10;
        engine->setVideoEncoderConfiguration(config);
        engine->startPreview();
        engine->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, uid);
    }
    ~Participant() { engine->release(true); }
};

bool brightNeutral(QRgb pixel)
{
    const int lo = qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel)));
    const int hi = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel)));
    return lo > 170 && hi - lo < 30;
}

double blackShare(const QImage &image)
{
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            black += qGray(image.pixel(x, y)) < 8 ? 1 : 0;
        }
    }
    return image.isNull() ? 1.0 : double(black) / (image.width() * image.height());
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 8 || qAbs(qGreen(p) - qGreen(q)) > 8
                || qAbs(qBlue(p) - qBlue(q)) > 8) {
                ++count;
            }
        }
    }
    return count;
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QImage grabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Empty when the caption of a shown view is on the screen as a fresh
// rendering of it, readable, and no caption is left elsewhere on the tile.
QString viewFault(VideoRenderWidget *view)
{
    const QString streamId = view->streamId();
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view->renderInner());
    if (!soft) {
        return QStringLiteral("%1 has no software view").arg(streamId);
    }
    if (!soft->videoEnabled()) {
        // Camera off: the name stands big in the middle of a plain tile.
        if (!soft->bigNameLabel()->isVisible() || soft->bottomBar()->isVisible()) {
            return QStringLiteral("%1 shows no big name").arg(streamId);
        }
        const QImage fresh = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int differing = differingPixels(fresh, grabScreen(globalRect(view)));
        if (differing > fresh.width() * fresh.height() / 100) {
            return QStringLiteral("%1: %2 pixels of the tile differ from a fresh rendering")
                .arg(streamId)
                .arg(differing);
        }
        return QString();
    }
    QWidget *bar = soft->bottomBar();
    if (!bar->isVisible()) {
        return QStringLiteral("%1 shows no caption").arg(streamId);
    }
    const QRect barArea = globalRect(bar);
    const QImage fresh = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = grabScreen(barArea);
    const int differing = differingPixels(fresh, shown);
    if (differing > fresh.width() * fresh.height() / 50) {
        return QStringLiteral("%1: %2 of %3 caption pixels differ from a fresh rendering")
            .arg(streamId)
            .arg(differing)
            .arg(fresh.width() * fresh.height());
    }
    // Readable on any picture: light text on a dark ground of its own.
    int light = 0;
    int dark = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            const int grey = qGray(fresh.pixel(x, y));
            light += grey > 200 ? 1 : 0;
            dark += grey < 90 ? 1 : 0;
        }
    }
    if (light == 0 || dark < fresh.width() * fresh.height() / 2) {
        return QStringLiteral("%1: caption not readable (%2 light, %3 dark pixels)")
            .arg(streamId)
            .arg(light)
            .arg(dark);
    }

    // Nothing caption-like elsewhere on the tile (the lock marks aside).
    const QRect tile = globalRect(view);
    const QImage picture = grabScreen(tile);
    QRegion elsewhere(QRect(QPoint(0, 0), tile.size()));
    elsewhere -= barArea.translated(-tile.topLeft());
    for (QLabel *mark : {view->roomLockMark(), view->userLockMark()}) {
        if (mark->isVisible()) {
            elsewhere -= QRect(mark->mapTo(view, QPoint(0, 0)), mark->size());
        }
    }
    int stale = 0;
    for (const QRect &part : elsewhere) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                stale += brightNeutral(picture.pixel(x, y)) ? 1 : 0;
            }
        }
    }
    if (stale > 4) {
        return QStringLiteral("%1: %2 caption-like pixels outside the caption")
            .arg(streamId)
            .arg(stale);
    }
    return QString();
}

// Empty when, between the shown views, the screen holds only the area's own
// background: nothing left of a tile or caption where it was before.
QString betweenFault(QWidget *area)
{
    const QRect areaRect = globalRect(area);
    QRegion between(QRect(QPoint(0, 0), areaRect.size()));
    for (VideoRenderWidget *view : area->findChildren<VideoRenderWidget *>()) {
        if (view->isVisible()) {
            between -= globalRect(view).translated(-areaRect.topLeft());
        }
    }
    const QImage expected = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = grabScreen(areaRect);
    int differing = 0;
    for (const QRect &part : between) {
        differing += differingPixels(expected.copy(part), shown.copy(part));
    }
    if (differing > 0) {
        return QStringLiteral("%1 pixels between the tiles differ from the area's own")
            .arg(differing);
    }
    return QString();
}

} // namespace

class tst_VideoCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void captionsAfterEachChange_data();
    void captionsAfterEachChange();
    void placeReportedLateByTheWindowSystem_data();
    void placeReportedLateByTheWindowSystem();

private:
    // Empty when every shown caption is right; else what is wrong.
    QString captionFault(MeetingWidget *window) const;
    void settle(MeetingWidget *window, const QString &step);

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    QString m_tag;
};

void tst_VideoCaptions::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_VideoCaptions::cleanupTestCase()
{
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_fakes.reset();
    VirtualDevices::reset();
}

QString tst_VideoCaptions::captionFault(MeetingWidget *window) const
{
    VideoContainer *area = window->videoContainer();
    int captions = 0;
    for (const QString &streamId : area->streamIds()) {
        VideoRenderWidget *view = area->renderView(streamId);
        if (!view || !view->isVisible()) {
            continue;
        }
        const QString fault = viewFault(view);
        if (!fault.isEmpty()) {
            return fault;
        }
        ++captions;
    }
    if (captions != 4) {
        return QStringLiteral("%1 captions shown").arg(captions);
    }
    return betweenFault(area);
}

void tst_VideoCaptions::settle(MeetingWidget *window, const QString &step)
{
    // The floating bars would cover the bottom row's captions.
    window->hideFloatOperationWidget();
    // Given up only once the window has had both its time and its paints: a
    // round ends with everything it painted handled by the display server,
    // which on a busy machine takes longer than the time alone would allow.
    QString fault;
    QElapsedTimer waited;
    waited.start();
    int rounds = 0;
    const auto settled = [&] {
        QGuiApplication::sync();
        ++rounds;
        return (fault = captionFault(window)).isEmpty()
               || (waited.elapsed() >= kSettleMs && rounds >= kSettleRounds);
    };
    if (!QTest::qWaitFor(settled, kSettleBackstopMs)) {
        fault = QStringLiteral("%1 (after %2 rounds)").arg(fault).arg(rounds);
    }
    // The screen as it is, kept whether the step passed or not.
    const QPixmap shot
        = window->screen()->grabWindow(0, window->x(), window->y(), window->frameGeometry().width(),
                                       window->frameGeometry().height());
    QVERIFY(QDir().mkpath(screenshotDir()));
    shot.save(
        QDir(screenshotDir()).filePath(QStringLiteral("captions_%1_%2.png").arg(step, m_tag)));
    QVERIFY2(fault.isEmpty(), qPrintable(step + QStringLiteral(": ") + fault));
}

void tst_VideoCaptions::captionsAfterEachChange_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish);
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese);
}

void tst_VideoCaptions::captionsAfterEachChange()
{
    QFETCH(int, language);
    m_tag = QLatin1String(QTest::currentDataTag());
    m_fakes->resetFakes();
    QTranslator translator;
    QVERIFY(translator.load(language == QUserConfig::kLanguageEnglish
                                ? QStringLiteral(":/talmire_en.qm")
                                : QStringLiteral(":/talmire_zh.qm")));
    QCoreApplication::installTranslator(&translator);
    m_fakes->context()->setLanguage(language);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
    m_settings->setHideNoVideoPeers(false);

    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
    MeetingWidget::resetEnvironment();
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
    MeetingWidget::environment().dpiScale = [] { return 1.0; };
    MeetingWidget::environment().idleIntervalMs = 600000;
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);

    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    room.channelid = QStringLiteral("captions-%1-%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(QRandomGenerator::global()->generate(), 0, 16);
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(peerWithMedia(kSelf, QStringLiteral("Me"), PeerInfo::kRoleHost));
    for (int i = 0; i < 3; ++i) {
        m_fakes->room()->setPeer(
            peerWithMedia(kPeers[i], QStringLiteral("Peer %1").arg(i + 1), PeerInfo::kRoleMember));
    }

    QPointer<MeetingWidget> window = new MeetingWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_fakes->flush();
    std::vector<std::unique_ptr<Participant>> others;
    for (uint32_t uid : kPeers) {
        others.push_back(std::make_unique<Participant>(room.channelid, uid));
    }
    VideoContainer *area = window->videoContainer();
    LocalRtcEngine *engine = LocalRtcEngine::fromEngine(m_bridge->rtcEngine());
    for (uint32_t uid : kPeers) {
        VideoRenderWidget *view = area->renderViewByUid(uid);
        QVERIFY(view);
        const auto canvas = reinterpret_cast<view_t>(view->renderInner()->widget()->winId());
        QTRY_VERIFY_WITH_TIMEOUT(engine->paintedFrames(canvas) > 2, kSettleMs);
    }
    settle(window, QStringLiteral("1_joined"));

    window->layoutButtonGroupClicked(4);
    settle(window, QStringLiteral("2_tiling"));
    window->layoutButtonGroupClicked(1);
    settle(window, QStringLiteral("3_float_left"));

    // Peer 2 mutes and unmutes: the mark comes and goes with the caption.
    TmStreamInfo audio = FakeMediaService::makeStream(
        kPeers[1], IMediaService::audioStreamId(kPeers[1]), TmStreamInfo::kAudioStream, true);
    m_fakes->media()->emitOnKernel([audio](FakeMediaService *s) {
        emit s->sigStreamInfoUpdate(TmStreamInfo::StreamUpdated, audio);
    });
    auto *peer2 = dynamic_cast<VideoSoftWareRenderWidget *>(
        area->renderViewByUid(kPeers[1])->renderInner());
    QTRY_VERIFY(peer2->muteIcon()->isVisible());
    settle(window, QStringLiteral("4_muted"));
    audio.paused = false;
    m_fakes->media()->emitOnKernel([audio](FakeMediaService *s) {
        emit s->sigStreamInfoUpdate(TmStreamInfo::StreamUpdated, audio);
    });
    QTRY_VERIFY(!peer2->muteIcon()->isVisible());
    settle(window, QStringLiteral("5_unmuted"));

    // Peer 1 turns the camera off and on again.
    auto *peer1 = dynamic_cast<VideoSoftWareRenderWidget *>(
        area->renderViewByUid(kPeers[0])->renderInner());
    for (bool off : {true, false}) {
        others[0]->engine->muteLocalVideoStream(off);
        const TmStreamInfo video = FakeMediaService::makeStream(
            kPeers[0], IMediaService::videoStreamId(kPeers[0]), TmStreamInfo::kVideoStream, off);
        m_fakes->media()->emitOnKernel([video](FakeMediaService *s) {
            emit s->sigStreamInfoUpdate(TmStreamInfo::StreamUpdated, video);
        });
        QTRY_COMPARE(peer1->videoEnabled(), !off);
        settle(window, off ? QStringLiteral("5a_camera_off") : QStringLiteral("5b_camera_on"));
    }

    // Peer 3 pinned: it becomes the big tile.
    VideoRenderWidget *peer3 = area->renderViewByUid(kPeers[2]);
    emit peer3->sigWantToFocus(peer3);
    QTRY_VERIFY(peer3->userLockMark()->isVisible());
    settle(window, QStringLiteral("6_pinned"));

    // No window manager runs here: the test gives the full-screen window the
    // screen and the restored one its place back, as one would.
    const QRect normal = window->geometry();
    const QRect screen = window->screen()->geometry();
    QToolButton *fullScreen = window->floatFullScreenWidget()->fullScreenButton();
    fullScreen->click();
    QTRY_VERIFY(window->isFullScreen());
    window->setGeometry(screen);
    QTRY_COMPARE(window->videoContainer()->width(), screen.width());
    settle(window, QStringLiteral("7_fullscreen"));
    fullScreen->click();
    QTRY_VERIFY(!window->isFullScreen());
    window->setGeometry(normal);
    QTRY_COMPARE(window->geometry(), normal);
    settle(window, QStringLiteral("8_restored"));

    // The panel widens the window; it is kept on the screen, and shown whole
    // in the picture.
    emit window->floatOperationWidget()->sigshowParticipantWidget();
    ParticipantWidget *list = window->participantWidget();
    QTRY_VERIFY(list->isVisible());
    QTRY_COMPARE(window->width(), normal.width() + list->width());
    window->move(qMin(window->x(), screen.right() + 1 - window->frameGeometry().width()),
                 window->y());
    QTRY_VERIFY(screen.contains(window->frameGeometry()));
    QTRY_VERIFY(blackShare(grabScreen(globalRect(list))) < 0.05);
    settle(window, QStringLiteral("9_participants"));

    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    others.clear();
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
    MeetingWidget::resetEnvironment();
}

void tst_VideoCaptions::placeReportedLateByTheWindowSystem_data()
{
    QTest::addColumn<bool>("tileMoved");
    QTest::newRow("tile") << true;
    QTest::newRow("caption") << false;
}

// A native window learns its place from the window system too: when the
// report of an earlier move arrives after Qt has placed the tile or caption
// again (a busy display server), Qt takes that place until the next report.
// The window system itself moves the window here, to the earlier place and
// back; meanwhile the layout moves something else around it (another tile,
// or the caption's own tile) and the area is painted. Afterwards the screen
// must show the area's own background where the tile or caption stood, and
// the caption as it is.
void tst_VideoCaptions::placeReportedLateByTheWindowSystem()
{
    QFETCH(bool, tileMoved);
    m_tag = QLatin1String(QTest::currentDataTag());

    QWidget area;
    area.setAutoFillBackground(true);
    QPalette palette = area.palette();
    palette.setColor(QPalette::Window, QColor(kPlainAreaColor));
    area.setPalette(palette);
    area.resize(kPlainAreaSize);
    auto *view = new VideoRenderWidget(&area);
    view->setGeometry(kTile);
    view->renderInner()->setDisplayName(QStringLiteral("Peer 3"));
    auto *other = new VideoRenderWidget(&area);
    other->setGeometry(kOtherTile);
    other->renderInner()->setDisplayName(QStringLiteral("Peer 2"));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QString fault;
    const auto right = [&] {
        for (VideoRenderWidget *tile : {view, other}) {
            fault = viewFault(tile);
            if (!fault.isEmpty()) {
                return false;
            }
        }
        fault = betweenFault(&area);
        return fault.isEmpty();
    };
    QVERIFY2(QTest::qWaitFor(right, kSettleMs), qPrintable(fault));

    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view->renderInner());
    QVERIFY(soft);
    QWidget *moved = tileMoved ? static_cast<QWidget *>(view) : soft->bottomBar();
    QWidget *relaid = tileMoved ? other : view;
    QWindow *window = moved->windowHandle();
    QVERIFY(window);
    const QRect placed = moved->geometry();
    const QRect earlier = tileMoved ? QRect(QPoint(10, 10), placed.size())
                                    : placed.translated(0, -3 * placed.height());
    window->setGeometry(earlier);
    QTRY_COMPARE(moved->geometry(), earlier);
    relaid->move(relaid->pos() + kLayoutStep);
    area.repaint();
    window->setGeometry(placed);
    QTRY_COMPARE(moved->geometry(), placed);

    const bool settled = QTest::qWaitFor(right, kSettleMs);
    QVERIFY(QDir().mkpath(screenshotDir()));
    grabScreen(globalRect(&area))
        .save(QDir(screenshotDir()).filePath(QStringLiteral("captions_late_%1.png").arg(m_tag)));
    QVERIFY2(settled, qPrintable(fault));
}

QTEST_MAIN(tst_VideoCaptions)

#include "tst_videocaptions.moc"
