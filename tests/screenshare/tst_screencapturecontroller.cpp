#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

class TestScreenCaptureController : public QObject
{
    Q_OBJECT

private slots:
    void shareStates_data();
    void shareStates();
    void shareAction();
    void recordAndLiveFollowTheShare();
    void retranslate();
};

void TestScreenCaptureController::shareStates_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("final");

    QTest::newRow("idle straight to sharing is ignored") << QList<int>{2} << 0 << 0;
    QTest::newRow("idle, starting, sharing, idle") << QList<int>{1, 2, 0} << 3 << 0;
    QTest::newRow("an unchanged state is no change") << QList<int>{1, 1, 2, 2} << 2 << 2;
    QTest::newRow("starting back to idle") << QList<int>{1, 0, 2} << 2 << 0;
}

void TestScreenCaptureController::shareStates()
{
    QFETCH(QList<int>, states);
    QFETCH(int, changes);
    QFETCH(int, final);

    ScreenCaptureSettings settings;
    QSignalSpy changed(&settings, &ScreenCaptureSettings::shareStateChanged);
    for (int state : states) {
        settings.setShareState(state);
    }
    QCOMPARE(changed.count(), changes);
    QCOMPARE(settings.shareState(), final);
    // The share action cannot be pressed while a share is starting.
    QCOMPARE(settings.shareActionPointer()->isEnabled(), final != ScreenCaptureSettings::kShareStarting);
}

// Idle, the share action asks for a share; sharing, it stops it and the
// recording follows the video area again.
void TestScreenCaptureController::shareAction()
{
    ScreenCaptureController controller;
    QList<quint64> windows;
    ScreenCaptureController::AppHooks hooks;
    hooks.switchCaptureWindow = [&windows](quint64 window) { windows << window; };
    controller.setAppHooks(hooks);
    controller.setRoom(QStringLiteral("c8"), 42);
    controller.setWindows(0x500, 0x600);
    QCOMPARE(controller.shareStreamInfo().streamId, QStringLiteral("s-windows-screenshare-1042"));
    QCOMPARE(controller.shareStreamInfo().peerid, 42u);
    QCOMPARE(controller.shareStreamInfo().streamType, 2);
    QCOMPARE(controller.shareUid(), 1042u);

    QSignalSpy preShare(&controller, &ScreenCaptureController::preShare);
    QAction *share = controller.captureSettings()->shareActionPointer();
    share->trigger();
    QCOMPARE(preShare.count(), 1);

    controller.setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"), ThreePoint);
    QCOMPARE(controller.shareStyle(), ThreePoint);
    QCOMPARE(windows, QList<quint64>{4711});
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareStarting);
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareSharing);

    share->trigger();
    QCOMPARE(preShare.count(), 1);
    QCOMPARE(controller.captureSettings()->shareState(), ScreenCaptureSettings::kShareIdle);
    QCOMPARE(windows, (QList<quint64>{4711, 0x500}));
    controller.toggleShare(); // idle again: a new share is asked for
    QCOMPARE(preShare.count(), 2);
}

void TestScreenCaptureController::recordAndLiveFollowTheShare()
{
    ScreenCaptureController controller;
    QStringList calls;
    ScreenCaptureController::AppHooks hooks;
    hooks.startRecord = [&calls](quint64 w) { calls << QStringLiteral("record:%1").arg(w); };
    hooks.stopRecord = [&calls] { calls << QStringLiteral("stopRecord"); };
    hooks.startLive = [&calls](quint64 w) { calls << QStringLiteral("live:%1").arg(w); };
    hooks.stopLive = [&calls] { calls << QStringLiteral("stopLive"); };
    controller.setAppHooks(hooks);
    controller.setWindows(500, 600);
    ScreenCaptureSettings *settings = controller.captureSettings();

    settings->recordActionPointer()->trigger();
    QCOMPARE(settings->recordState(), 1);
    settings->recordActionPointer()->trigger();
    QCOMPARE(settings->recordState(), 0);

    // While a window is shared the recording and the live stream follow it.
    controller.setShareTarget(ScreenCaptureController::kTargetWindow, QStringLiteral("4711"), FullScreen);
    settings->pushActionPointer()->trigger();
    QCOMPARE(settings->pushState(), 1);
    settings->pushActionPointer()->trigger();
    settings->recordActionPointer()->trigger();
    QCOMPARE(calls, (QStringList{"record:500", "stopRecord", "live:4711", "stopLive", "record:4711"}));
}

void TestScreenCaptureController::retranslate()
{
    ScreenCaptureSettings settings;
    settings.retranslate(ScreenCaptureSettings::kLanguageEnglish);
    settings.setShareState(ScreenCaptureSettings::kShareStarting);
    settings.setShareState(ScreenCaptureSettings::kShareSharing);
    settings.setRecordState(1);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("Stop Share"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("STOP"));

    settings.retranslate(ScreenCaptureSettings::kLanguageChinese);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("停止共享"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("停止录制"));
    settings.retranslate(7); // not a language: nothing changes
    QCOMPARE(settings.language(), int(ScreenCaptureSettings::kLanguageChinese));

    settings.setShareState(ScreenCaptureSettings::kShareIdle);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("共享屏幕"));
}

QTEST_MAIN(TestScreenCaptureController)
#include "tst_screencapturecontroller.moc"
