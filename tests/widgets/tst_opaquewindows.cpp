// On a display without a compositing manager (Xvfb here) the windows that
// would be translucent must still look right: windows with a shadow margin
// are opaque and lose the margin; windows whose visible part is smaller than
// the window (the share bar, the toast, the prompt, a rounded popup) show what
// lies behind them around that part instead of black; menus and pop-up lists
// paint their own background. Checked on the screen's own pixels, over a
// coloured backdrop; screenshots of the share bar and the toast in both
// languages go to the build folder.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "home/calendarwidget.h"
#include "media/qagorasdksignal.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/participantwidget.h"
#include "platform/rtc/virtualdevices.h"
#include "platform/system/compositing.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "screenshare/thumbnailview.h"
#include "widgets/baseshadowdialog.h"
#include "widgets/baseshadowwidget.h"
#include "widgets/framelessmainwindow.h"
#include "widgets/messagepromptwidget.h"
#include "widgets/stoast.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <QVBoxLayout>
#include <QX11Info>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The checks tell pixels apart by colour alone, so these two have to stay well apart from each
// other and from black, which judge() takes as no channel reaching 8.
const QColor kContent(40, 160, 90);
const QColor kBackdrop(210, 120, 40);
// Rounded corners and antialiased edges are left out of the checks.
constexpr int kEdge = 9;

// An unset and an empty variable are treated alike: both give the folder compiled in.
QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    return dir.isEmpty() ? QStringLiteral(TALMIRE_DEFAULT_SCREENSHOT_DIR) : dir;
}

// A plain child does not fill its own background unless autoFillBackground is on; without it
// kContent would not reach the screen.
QWidget *content(QWidget *parent)
{
    auto *inner = new QWidget(parent);
    inner->setAutoFillBackground(true);
    QPalette palette = inner->palette();
    palette.setColor(QPalette::Window, kContent);
    inner->setPalette(palette);
    return inner;
}

// Names other than the two shadow kinds give the main window. The caller owns the result.
QWidget *makeWindow(const QString &kind)
{
    if (kind == QLatin1String("shadow widget")) {
        auto *w = new BaseShadowWidget;
        w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint | Qt::Window);
        w->layout()->addWidget(content(w));
        return w;
    }
    if (kind == QLatin1String("shadow dialog")) {
        auto *d = new BaseShadowDialog;
        d->setWindowFlags(d->windowFlags() | Qt::FramelessWindowHint);
        d->layout()->addWidget(content(d));
        return d;
    }
    auto *m = new FramelessMainWindow(true);
    auto *box = new QVBoxLayout(m->centralWidget());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content(m->centralWidget()));
    return m;
}

// The limit is inclusive for each channel: for kBackdrop, red may be 207 to 213. Alpha is ignored.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= 3 && qAbs(qGreen(pixel) - colour.green()) <= 3
           && qAbs(qBlue(pixel) - colour.blue()) <= 3;
}

// Window 0 stands for the whole screen, so the picture holds what is really visible there, other
// windows included. Its pixel (0, 0) is the area's top-left corner, so global rectangles have to
// be shifted before pixels are looked up.
QImage grabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// A window under test: what shows it, the part of the screen that it takes
// and the parts that must show its own paint (global coordinates).
struct Shown
{
    QWidget *window = nullptr;
    // A function rather than fixed rectangles: judge() runs repeatedly and asks each time where
    // the parts are by then.
    std::function<QVector<QRect>()> body;
    // The toast's box is black by design.
    bool blackBody = false;
    // Where nothing of the window's own drawing is black.
    std::function<QVector<QRect>()> noBlack;
    // Takes down what show() put up and undoes shared state. The other functions hold pointers
    // into the window, so this one has to come last.
    std::function<void()> close;
};

// Empty when right, else what is wrong.
QString judge(const Shown &shown)
{
    // Makes its checks on one picture and reports the first that fails: the own part is drawn, it
    // is not black, the backdrop shows around it.
    const QRect frame = shown.window->frameGeometry();
    const QImage picture = grabScreen(frame);
    QRegion inner;
    QRegion outer;
    for (const QRect &part : shown.body()) {
        // Shrunk by 9 on each side for what must be painted, grown by 2 for what may be: a part of
        // 100 by 40 is checked on 82 by 22 and allowed 104 by 44. The ring in between is not
        // checked here. In a region, overlapping parts count once.
        inner += part.adjusted(kEdge, kEdge, -kEdge, -kEdge);
        outer += part.adjusted(-2, -2, 2, 2);
    }
    int backdropInside = 0;
    int blackInside = 0;
    int inside = 0;
    // Shifted from global to picture coordinates. The parts have to lie within the window's frame,
    // since pixel() needs a valid position.
    for (const QRect &part : inner.translated(-frame.topLeft())) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                ++inside;
                backdropInside += near(pixel, kBackdrop) ? 1 : 0;
                blackInside += qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) < 8 ? 1 : 0;
            }
        }
    }
    // Up to 5 percent of backdrop colour is tolerated: of 2000 pixels, 100 pass and 101 fail. If
    // shrinking leaves no pixel at all, that fails too.
    if (inside == 0 || backdropInside * 20 > inside) {
        return QStringLiteral("its own part is not drawn (%1 of %2 pixels show the backdrop)")
            .arg(backdropInside)
            .arg(inside);
    }
    // One pixel in ten may be black, which leaves room for dark text: of 2000, 200 pass and 201
    // fail.
    if (!shown.blackBody && blackInside * 10 > inside) {
        return QStringLiteral("%1 of %2 pixels of its own part are black")
            .arg(blackInside)
            .arg(inside);
    }
    // Not even a corner black where the window's own drawing has none.
    int black = 0;
    // An unset noBlack means no such areas. The rectangles are taken whole, without shrinking, and
    // a single black pixel fails. Cutting them to the picture keeps pixel() in range.
    for (const QRect &part : shown.noBlack ? shown.noBlack() : QVector<QRect>()) {
        const QRect local = part.translated(-frame.topLeft()) & picture.rect();
        for (int y = local.top(); y <= local.bottom(); ++y) {
            for (int x = local.left(); x <= local.right(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                black += qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) < 8 ? 1 : 0;
            }
        }
    }
    if (black > 0) {
        return QStringLiteral("%1 pixels are black").arg(black);
    }
    int notBackdrop = 0;
    // When the body fills the whole window this region is empty and nothing is checked. Otherwise
    // each pixel outside the grown parts has to be near the backdrop.
    for (const QRect &part : (QRegion(frame) - outer).translated(-frame.topLeft())) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                notBackdrop += near(picture.pixel(x, y), kBackdrop) ? 0 : 1;
            }
        }
    }
    if (notBackdrop > 0) {
        return QStringLiteral("%1 pixels around its own part hide what lies behind")
            .arg(notBackdrop);
    }
    return QString();
}

} // namespace

class tst_OpaqueWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noBlackWithoutCompositor_data();
    void noBlackWithoutCompositor();
    void onlyTheDrawnPartShows_data();
    void onlyTheDrawnPartShows();

private:
    Shown show(const QString &kind, const QString &language);

    // Declared before the bridge and so destroyed after it: the bridge is built on a settings
    // model that comes from here.
    std::unique_ptr<FakeServices> m_fakes;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
};

void tst_OpaqueWindows::initTestCase()
{
    // A skip here leaves out all test slots. It comes before QX11Info, which needs an X11
    // connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X11 display");
    }
    QVERIFY2(!QX11Info::isCompositingManagerRunning(), "this display composes");
    QVERIFY(!translucentWindowsSupported());
    m_fakes = std::make_unique<FakeServices>();
    Room room;
    room.roomnum = QStringLiteral("815042");
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setCurrentId(7);
    m_fakes->room()->setPeer(7, QStringLiteral("Ann"), PeerInfo::kRoleHost);
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_fakes->context()->userConfig().settingsModel());
    // Hands over a plain pointer while m_bridge keeps ownership, so cleanupTestCase() takes it
    // back before the bridge goes.
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    // The toast is one shared object, so this holds for all rows: no picture can catch it halfway
    // through a fade.
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_OpaqueWindows::cleanupTestCase()
{
    // Also runs after a skip or an early failure in initTestCase(), when the fakes may not exist.
    if (m_fakes) {
        m_fakes->context()->setAgoraSDKSignal(nullptr);
    }
    m_bridge.reset();
    m_fakes.reset();
    VirtualDevices::reset();
}

void tst_OpaqueWindows::noBlackWithoutCompositor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("shadow widget") << "shadow widget";
    QTest::newRow("shadow dialog") << "shadow dialog";
    QTest::newRow("translucent main window") << "main window";
}

void tst_OpaqueWindows::noBlackWithoutCompositor()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> window(makeWindow(kind));
    QVERIFY(!window->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window->layout()->contentsMargins(), QMargins());
    window->setGeometry(100, 100, 240, 160);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Corners and edges of the window as the screen shows it: the content's
    // colour, never black.
    const QRect area = window->geometry();
    // For 240 by 160 these are (2, 2), (237, 2), (2, 157), (237, 157) and (120, 1), where a
    // leftover margin would show.
    const QPoint probes[] = {{2, 2},
                             {area.width() - 3, 2},
                             {2, area.height() - 3},
                             {area.width() - 3, area.height() - 3},
                             {area.width() / 2, 1}};
    QImage shot;
    // Exposed does not yet mean painted, so the screen is grabbed again until the centre has the
    // content's colour. The assignment inside the condition leaves the last picture in shot for
    // the probes.
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .toImage())
                .pixelColor(area.width() / 2, area.height() / 2)
            == kContent,
        5000);
    for (const QPoint &p : probes) {
        const QColor pixel = shot.pixelColor(p);
        QVERIFY2(pixel == kContent, qPrintable(QStringLiteral("%1 at %2,%3 is %4")
                                                   .arg(kind)
                                                   .arg(p.x())
                                                   .arg(p.y())
                                                   .arg(pixel.name())));
    }
}

// Builds and shows the window for one kind; the translator and the style sheet have to be in place
// by then. An unknown kind gives a null window, which the caller checks.
Shown tst_OpaqueWindows::show(const QString &kind, const QString &language)
{
    Shown shown;
    if (kind == QLatin1String("share bar")) {
        // As while the own screen is shared.
        ScreenCaptureSettings *capture = m_fakes->context()->screenCaptureController()->settings();
        capture->retranslate(language == QLatin1String("zh")
                                 ? ScreenCaptureSettings::kLanguageChinese
                                 : ScreenCaptureSettings::kLanguageEnglish);
        capture->setShareState(ScreenCaptureSettings::kShareStarting);
        capture->setShareState(ScreenCaptureSettings::kShareSharing);
        auto *bar = new FloatEdgeShareOpWidget(nullptr);
        QWidget *panel = bar->findChild<QWidget *>(QStringLiteral("widget_func"));
        QWidget *strip = bar->findChild<QWidget *>(QStringLiteral("widget_tip"));
        bar->show();
        shown.window = bar;
        shown.body = [panel, strip] {
            return QVector<QRect>{globalRect(panel), globalRect(strip)};
        };
        shown.noBlack = [panel] { return QVector<QRect>{globalRect(panel)}; };
        // The bar goes before the state changes, so it does not see the end of sharing. The state
        // is set back because the next row uses the same settings.
        shown.close = [bar, capture] {
            delete bar;
            capture->setShareState(ScreenCaptureSettings::kShareIdle);
        };
    } else if (kind == QLatin1String("toast")) {
        SToast *toast = SToast::instance();
        toast->setMessageVDuration(
            QCoreApplication::translate("MeetingWidget", "The meeting is over!"), 600000);
        QLabel *label = toast->findChild<QLabel *>(QStringLiteral("toastLabel"));
        shown.window = toast;
        shown.body = [label] { return QVector<QRect>{globalRect(label)}; };
        shown.blackBody = true;
        // The shared toast is ended, not deleted, as later rows use it again.
        shown.close = [toast] { toast->timeOver(); };
    } else if (kind == QLatin1String("prompt")) {
        auto *owner = new QWidget;
        owner->setGeometry(300, 300, 500, 300);
        QPointer<MessagePromptWidget> prompt = new MessagePromptWidget(owner);
        prompt->setFadeDurations(0, 0);
        prompt->setMessageVDuration(MessagePromptWidget::noticeText(9, true), 600000);
        QLabel *label = prompt->findChild<QLabel *>(QStringLiteral("MessagePromptWidget_MsgLabel"));
        shown.window = prompt;
        shown.body = [label] { return QVector<QRect>{globalRect(label)}; };
        // Covers the whole prompt window, so black around the label is found too.
        shown.noBlack = [prompt] { return QVector<QRect>{globalRect(prompt)}; };
        // If the prompt has already deleted itself, the QPointer is null and the first delete does
        // nothing.
        shown.close = [owner, prompt] {
            delete prompt.data();
            delete owner;
        };
    } else if (kind == QLatin1String("calendar")) {
        auto *calendar = new CalendarWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        calendar->move(200, 200);
        calendar->show();
        shown.window = calendar;
        shown.body = [calendar] { return QVector<QRect>{globalRect(calendar)}; };
        // Its corners (its day numbers are black).
        shown.noBlack = [calendar] {
            // right() and bottom() are the last pixels inside, so a 9 pixel square starts 8 before
            // them: with right() at 399 it spans 391 to 399.
            const QRect r = globalRect(calendar);
            const QSize corner(kEdge, kEdge);
            return QVector<QRect>{QRect(r.topLeft(), corner),
                                  QRect(r.topRight() - QPoint(kEdge - 1, 0), corner),
                                  QRect(r.bottomLeft() - QPoint(0, kEdge - 1), corner),
                                  QRect(r.bottomRight() - QPoint(kEdge - 1, kEdge - 1), corner)};
        };
        shown.close = [calendar] { delete calendar; };
    } else if (kind == QLatin1String("chat window menu")) {
        auto *chat = new ChatMessageWidget;
        QMenu *menu = chat->buildWindowMenu();
        // popup() returns at once, unlike exec(), so the test can go on and look at the menu.
        menu->popup(QPoint(200, 200));
        shown.window = menu;
        shown.body = [menu] { return QVector<QRect>{globalRect(menu)}; };
        // The whole menu counts, so even its text may not have a pixel below the black limit.
        shown.noBlack = shown.body;
        shown.close = [chat] { delete chat; };
    } else if (kind == QLatin1String("room-wide menu")) {
        auto *list = new ParticipantWidget;
        QMenu *menu = list->buildSettingsMenu();
        menu->popup(QPoint(200, 200));
        shown.window = menu;
        shown.body = [menu] { return QVector<QRect>{globalRect(menu)}; };
        shown.noBlack = shown.body;
        shown.close = [list] { delete list; };
    } else if (kind == QLatin1String("share style list")) {
        auto *picker = new ThumbnailView;
        picker->move(100, 100);
        picker->show();
        QComboBox *styles = picker->shareStyleBox();
        styles->showPopup();
        // The list sits in a popup window that the combo box makes for it; that window is judged,
        // not the picker.
        QWidget *popup = styles->view()->window();
        shown.window = popup;
        shown.body = [popup] { return QVector<QRect>{globalRect(popup)}; };
        shown.noBlack = shown.body;
        shown.close = [picker] { delete picker; };
    }
    return shown;
}

void tst_OpaqueWindows::onlyTheDrawnPartShows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    for (const char *language : {"en", "zh"}) {
        for (const char *kind : {"share bar", "toast"}) {
            QTest::addRow("%s %s", kind, language) << kind << language;
        }
    }
    for (const char *kind :
         {"prompt", "calendar", "chat window menu", "room-wide menu", "share style list"}) {
        QTest::addRow("%s", kind) << kind << "en";
    }
}

void tst_OpaqueWindows::onlyTheDrawnPartShows()
{
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
    // Installed before show() builds the window, so that its texts are translated as they are set.
    QCoreApplication::installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));

    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, kBackdrop);
    backdrop.setPalette(palette);
    // Covers the whole primary screen and is shown before the window under test, so what that
    // window leaves open has this colour behind it.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    const Shown shown = show(kind, language);
    QVERIFY(shown.window);
    QVERIFY(QTest::qWaitForWindowExposed(shown.window));
    QString fault;
    // Retried for up to 5 seconds until judge() finds nothing wrong. The return value is not
    // needed, because fault keeps the last answer for the end.
    QTest::qWaitFor([&] { return (fault = judge(shown)).isEmpty(); }, 5000);
    const QString name = QStringLiteral("window_%1_%2").arg(kind, language).replace(' ', '_');
    QVERIFY(QDir().mkpath(screenshotDir()));
    // Saved before the verdict, so a failing row leaves a picture too.
    grabScreen(shown.window->frameGeometry().adjusted(-20, -20, 20, 20))
        .save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    // Clearing up comes before the last check, because a failed QVERIFY2 returns at once and would
    // leave the window and the style sheet to the next row.
    shown.close();
    QCoreApplication::removeTranslator(&translator);
    qApp->setStyleSheet(QString());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(tst_OpaqueWindows)
#include "tst_opaquewindows.moc"
