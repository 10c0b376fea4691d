// The video path as the program runs it: App hands its frame dispatch, engine
// bridge and settings to the views, and a second engine in the same channel
// sends its camera; the frame reaches a software view and the engine paints
// it into the view's native window. One App per process (its own program).
#include "app/app.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "config/tmsettingsmodel.h"
#include "devserverfixture.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "media/videosoftwarerenderwidget.h"
#include "platform/rtc/localrtcengine.h"
#include "services/tmstreaminfo.h"

#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

constexpr int kEventWaitMs = 15000;
constexpr unsigned int kOwnUid = 5;
constexpr unsigned int kRemoteUid = 9;

struct EngineDeleter
{
    void operator()(agora::rtc::IRtcEngine *engine) const { engine->release(true); }
};

QImage grabNative(QWidget *widget)
{
    return widget->windowHandle()->screen()->grabWindow(widget->winId()).toImage();
}

TmStreamInfo cameraOf(uint32_t peer)
{
    TmStreamInfo info;
    info.peerid = peer;
    info.streamType = TmStreamInfo::kVideoStream;
    info.streamId = QStringLiteral("s-windows-video-%1").arg(peer);
    return info;
}

} // namespace

class tst_AppVideo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewsUseTheProgramsContext();
    void remoteFrameReachesAView();
    void hideToggleReachesTheSettings();

private:
    App *app() { return App::instance(); }

    DevServerFixture m_fixture;
};

void tst_AppVideo::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QVERIFY(app()->initialize());
    QVERIFY(app()->agoraSDKSignal());
}

void tst_AppVideo::cleanupTestCase()
{
    if (app()->agoraSDKSignal()) {
        app()->agoraSDKSignal()->leave();
    }
}

void tst_AppVideo::viewsUseTheProgramsContext()
{
    QCOMPARE(RenderContext::observerRegistry(), app()->videoObservers());
    QCOMPARE(RenderContext::agoraSDKSignal(), app()->agoraSDKSignal());
    QVERIFY(RenderContext::settingsModel());
    QCOMPARE(RenderContext::settingsModel(), app()->userConfig().settingsModel());

    // A view registers with the program's dispatch for its whole life.
    {
        VideoRenderWidget view(nullptr, false);
        view.setStreamInfo(cameraOf(kRemoteUid));
        QVERIFY(app()->hasVideoObserver(kRemoteUid));
    }
    QVERIFY(!app()->hasVideoObserver(kRemoteUid));
}

void tst_AppVideo::remoteFrameReachesAView()
{
    const QString channel = QStringLiteral("appvideo-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 0, 16);
    QAgoraSDKSignal *bridge = app()->agoraSDKSignal();
    bridge->join(channel, kOwnUid, true, true);

    QWidget area;
    area.resize(320, 180);
    VideoRenderWidget view(&area, false);
    view.setGeometry(area.rect());
    view.setStreamInfo(cameraOf(kRemoteUid));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(!view.isSelf());
    QVERIFY(view.attachNativeView(true));
    auto *soft = dynamic_cast<VideoSoftWareRenderWidget *>(view.renderInner());
    QVERIFY(soft);
    int delivered = 0;
    QObject counter;
    connect(soft, &VideoSoftWareRenderWidget::frameDelivered, &counter,
            [&delivered] { ++delivered; }, Qt::QueuedConnection);
    const QImage before = grabNative(soft);

    // The other participant, in the same process but with an engine of its own.
    std::unique_ptr<agora::rtc::IRtcEngine, EngineDeleter> other(createAgoraRtcEngine());
    const QByteArray appId = ClientSettings::load().rtcAppId.toUtf8();
    agora::rtc::RtcEngineContext context;
    context.appId = appId.constData();
    other->initialize(context);
    other->enableVideo();
    agora::rtc::VideoEncoderConfiguration config;
    config.dimensions = {320, 180};
    config.frameRate = 15;
    other->setVideoEncoderConfiguration(config);
    other->startPreview();
    QCOMPARE(other->joinChannel(nullptr, channel.toUtf8().constData(), nullptr, kRemoteUid), 0);

    // Through the program's dispatch to the view...
    QTRY_VERIFY_WITH_TIMEOUT(delivered >= 2, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!soft->updatesEnabled(), kEventWaitMs);
    // ...and painted by the engine into the view's window, moving.
    auto *engine = LocalRtcEngine::fromEngine(bridge->rtcEngine());
    const auto canvas = reinterpret_cast<agora::rtc::view_t>(soft->winId());
    QTRY_VERIFY_WITH_TIMEOUT(engine->paintedFrames(canvas) > 1, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(grabNative(soft) != before, kEventWaitMs);
    const QImage first = grabNative(soft);
    QTRY_VERIFY_WITH_TIMEOUT(grabNative(soft) != first, kEventWaitMs);
    const QString shots = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        grabNative(soft).save(shots + QStringLiteral("/app_remote_video.png"));
    }

    other->leaveChannel();
    view.attachNativeView(false);
    bridge->leave();
}

void tst_AppVideo::hideToggleReachesTheSettings()
{
    // The own view's "hidden my stream" lands in the program's settings model.
    QSharedPointer<TmSettingsModel> settings = app()->userConfig().settingsModel();
    const bool before = settings->hideMyStream();
    VideoRenderWidget view(nullptr, false);
    view.setStreamInfo(cameraOf(0));
    QVERIFY(view.isSelf());
    VideoRenderManager::instance()->SetHiddenMyStream();
    QCOMPARE(settings->hideMyStream(), !before);
    QCOMPARE(view.isHiddenStream(), !before);
    VideoRenderManager::instance()->SetHiddenMyStream();
    QCOMPARE(settings->hideMyStream(), before);
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_AppVideo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appvideo.moc"
