// The video page's camera preview as the screen shows it, on a real X display
// with OpenGL: the settings dialog of a participant whose camera is on, opened
// on another page first and then on the video page, must show the camera's
// test pattern in the preview, not black and not what the page before left
// there. Screenshots in both languages go to the build folder.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "media/previewwidget.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/testpattern.h"
#include "platform/rtc/virtualdevices.h"
#include "settings/mediasettingwidget.h"
#include "settings/subvideosettingpanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

// A uid whose test pattern is strongly coloured.
constexpr uint32_t kSelf = 13;
// Allowed distance for each chroma value, in both directions: a pattern value of 100 accepts 76 to
// 124. Screen colours come back through a conversion and rounding, so an exact match cannot be
// expected.
constexpr int kChromaTolerance = 24;
// Upper limit for the preview to show the pattern; the wait ends as soon as the picture is good.
constexpr int kPaintWaitMs = 8000;

// The environment variable wins when it is not empty; otherwise the folder compiled in through
// TALMIRE_DEFAULT_SCREENSHOT_DIR is used.
QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    return dir.isEmpty() ? QStringLiteral(TALMIRE_DEFAULT_SCREENSHOT_DIR) : dir;
}

// Reads the pixels from the screen instead of asking the widget to draw itself, so the result is
// what a user would see, including OpenGL output and anything lying over the widget. The widget's
// corner is turned into global coordinates because window 0 stands for the whole screen.
QImage grabScreen(const QWidget *widget)
{
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Both values are fractions from 0 to 1 of all pixels. A pixel counts for one of them at most, so
// together they never exceed 1.
struct Shares
{
    double black = 0;
    double pattern = 0;
};

// How much of the picture is black, and how much carries the uid's colour
// (its chroma, estimated back from RGB).
Shares measure(const QImage &image, uint32_t uid)
{
    const int u = TestPattern::chromaU(uid);
    const int v = TestPattern::chromaV(uid);
    int black = 0;
    int pattern = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const double r = qRed(pixel);
            const double g = qGreen(pixel);
            const double b = qBlue(pixel);
            // A pixel is black when even its brightest channel is below 12. It is then left out of
            // the colour check, so no pixel is counted twice.
            if (qMax(r, qMax(g, b)) < 12) {
                ++black;
                continue;
            }
            // The usual video conversion from RGB to chroma, centred on 128. Any grey gives 128
            // for both values, as the factors add up to zero; pure red (255, 0, 0) gives 90 and
            // 240. Brightness plays no part, so light and dark areas of the same colour both
            // match.
            const int cu = qRound(-0.148 * r - 0.291 * g + 0.439 * b + 128.0);
            const int cv = qRound(0.439 * r - 0.368 * g - 0.071 * b + 128.0);
            if (qAbs(cu - u) <= kChromaTolerance && qAbs(cv - v) <= kChromaTolerance) {
                ++pattern;
            }
        }
    }
    // An empty picture would divide by zero; with at least 1 here both shares come out as 0, which
    // fails the pattern check.
    const double all = qMax(1, image.width() * image.height());
    return {black / all, pattern / all};
}

} // namespace

class tst_SettingsPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void previewShowsTheCamera_data();
    void previewShowsTheCamera();

private:
    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // RenderContext gets a plain pointer to this member, so cleanupTestCase takes it back before
    // the test object goes away.
    VideoObserverRegistry m_registry;
};

void tst_SettingsPreview::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
}

// RenderContext is emptied before the fakes are destroyed, so it no longer points to the registry
// or holds the settings model when they go.
void tst_SettingsPreview::cleanupTestCase()
{
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
    VirtualDevices::reset();
}

void tst_SettingsPreview::previewShowsTheCamera_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(QUserConfig::kLanguageEnglish);
    QTest::newRow("zh") << int(QUserConfig::kLanguageChinese);
}

void tst_SettingsPreview::previewShowsTheCamera()
{
    QFETCH(int, language);
    m_fakes->resetFakes();
    if (language == QUserConfig::kLanguageChinese) {
        m_fakes->context()->ReInstallZhTranslateFile();
    } else {
        m_fakes->context()->ReInstallEnTranslateFile();
    }
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleHost);
    m_fakes->room()->setCurrentId(kSelf);

    // In a meeting with the camera on.
    auto bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(bridge.get());
    RenderContext::setAgoraSDKSignal(bridge.get());
    // The process id and a random hexadecimal number keep two runs at the same time, or the two
    // language rows, from meeting in one channel. A name looks like preview-4242-9f3a1c07.
    const QString channel = QStringLiteral("preview-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 0, 16);
    QCOMPARE(bridge->join(channel, kSelf, false, false), 0);

    // Opened on another page first: the preview's first showing comes after
    // that page was on the screen.
    QPointer<MediaSettingWidget> dialog
        = new MediaSettingWidget(QStringLiteral("audioSettingPanel"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *page = dialog->findChild<SubVideoSettingPanel *>();
    QVERIFY(page);
    // An exposed window may still be unpainted. Waiting until less than half of it is black makes
    // sure the first page really was on the screen before the switch.
    QTRY_VERIFY(measure(grabScreen(dialog), kSelf).black < 0.5);
    QAbstractButton *videoIndex = nullptr;
    // All index buttons share one object name, so the right one is found by its text, which equals
    // the page's title in the current language.
    for (QAbstractButton *button :
         dialog->findChildren<QAbstractButton *>(QStringLiteral("settingIndexBtn"))) {
        if (button->text() == page->panelTitle()) {
            videoIndex = button;
        }
    }
    QVERIFY(videoIndex);
    videoIndex->click();
    PreviewWidget *preview = page->preview();
    // Visible only means that the widget is shown; its first camera frame can come later, hence
    // the repeated measuring below.
    QTRY_VERIFY(preview->isVisible());

    Shares shares;
    // The result of the wait is not used: shares keeps the last measurement, and the verdict is
    // given on it further down, after the picture has been saved.
    QTest::qWaitFor(
        [&] {
            shares = measure(grabScreen(preview), kSelf);
            return shares.black < 0.2 && shares.pattern > 0.5;
        },
        kPaintWaitMs);
    // The picture is saved before the verdict, so a failing run leaves one to look at as well.
    QVERIFY(QDir().mkpath(screenshotDir()));
    const QRect frame = dialog->frameGeometry();
    dialog->screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QDir(screenshotDir())
                  .filePath(QStringLiteral("settings_video_preview_%1.png")
                                .arg(QLatin1String(QTest::currentDataTag()))));
    QVERIFY2(shares.black < 0.2 && shares.pattern > 0.5,
             qPrintable(QStringLiteral("%1 of the preview black, %2 in the camera's colour")
                            .arg(shares.black)
                            .arg(shares.pattern)));

    // The order matters: the dialog and everything it left for deferred deletion go while the
    // bridge still exists, then the channel is left, then both contexts drop their pointers, and
    // only then is the bridge destroyed.
    delete dialog.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bridge->leave();
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    bridge.reset();
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_SettingsPreview)

#include "tst_settingspreview.moc"
