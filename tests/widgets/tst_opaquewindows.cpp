// On a display without a compositing manager (Xvfb here) the windows that
// would be translucent are opaque and have no shadow margin, so no part of
// them shows black. Checked on the screen's own pixels.
#include "platform/system/compositing.h"
#include "widgets/baseshadowdialog.h"
#include "widgets/baseshadowwidget.h"
#include "widgets/framelessmainwindow.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QX11Info>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QColor kContent(40, 160, 90);

QWidget *content(QWidget *parent)
{
    auto *inner = new QWidget(parent);
    inner->setAutoFillBackground(true);
    QPalette palette = inner->palette();
    palette.setColor(QPalette::Window, kContent);
    inner->setPalette(palette);
    return inner;
}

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

} // namespace

class tst_OpaqueWindows : public QObject
{
    Q_OBJECT

private slots:
    void noBlackWithoutCompositor_data();
    void noBlackWithoutCompositor();
};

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
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X11 display");
    }
    QVERIFY2(!QX11Info::isCompositingManagerRunning(), "this display composes");
    QVERIFY(!translucentWindowsSupported());

    std::unique_ptr<QWidget> window(makeWindow(kind));
    QVERIFY(!window->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window->layout()->contentsMargins(), QMargins());
    window->setGeometry(100, 100, 240, 160);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Corners and edges of the window as the screen shows it: the content's
    // colour, never black.
    const QRect area = window->geometry();
    const QPoint probes[] = {{2, 2},
                             {area.width() - 3, 2},
                             {2, area.height() - 3},
                             {area.width() - 3, area.height() - 3},
                             {area.width() / 2, 1}};
    QImage shot;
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

QTEST_MAIN(tst_OpaqueWindows)
#include "tst_opaquewindows.moc"
