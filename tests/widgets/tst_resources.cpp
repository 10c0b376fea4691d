/*
 * Embedded resources are opened through ":/" paths and checked by use: the style sheet is scaled
 * and applied to a real dialog, the icon is decoded, phrases are looked up in the translation
 * files and the pictures are loaded. QTEST_MAIN creates the QApplication these checks need and
 * runs the private slots one after another. The style sheet check also works on state outside
 * itself, namely the Qt message handler, the warning list and the application's style sheet.
 */
#include "base/textutils.h"
#include "widgets/messagehandlewidget.h"

#include "screenshot.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

namespace {

// Global because a Qt message handler is a plain function with no argument for passing in an
// object.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt reports a bad sheet as "Could not parse ...", so other warnings, such as those of the
    // platform plugin, do not count.
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("parse"))) {
        g_warnings.append(message);
    }
}

} // namespace

// The resources reach every program that links the client library, with no
// initialisation call.
class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void styleSheet();
    void trayIcon();
    void translations_data();
    void translations();
    void images();
};

void tst_Resources::styleSheet()
{
    QFile file(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString raw = QString::fromUtf8(file.readAll());
    // Without this the loop below would also pass on a sheet that never held a placeholder.
    QVERIFY(raw.contains(QLatin1String("BASE_SCALED_SIZE")));
    const QString sheet = scaleStyleSheet(raw, 1.5);
    for (const char *token :
         {"BASE_SCALED_SIZE", "MEDIUM_SCALED_SIZE", "LARGE_SCALED_SIZE", "SUPPER_SCALED_SIZE",
          "TOP_SCALED_SIZE", "MOST_SCALED_SIZE", "TITLE_SCALED_SIZE", "SECTION_SCALED_SIZE"}) {
        QVERIFY2(!sheet.contains(QLatin1String(token)), token);
    }
    // At factor 1.5 this is a 14px size: 14 * 1.5 = 21.
    QVERIFY(sheet.contains(QLatin1String("font-size: 21px")));

    // Every picture it names is in the resources.
    const QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]+)\"?\\s*\\)"));
    // Group 1 stops at a quote or bracket, so url(":/a.png") and url( :/a.png ) both give :/a.png
    // once trimmed.
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1).trimmed();
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    // Applying it and styling a box parses every rule Qt reaches.
    g_warnings.clear();
    // Installed before the sheet is set, so that warnings from parsing it are caught; the old
    // handler goes back only after the grab, which may still style widgets.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    qApp->setStyleSheet(sheet);
    auto *box = new MessageHandleWidget(MessageHandleWidget::TwoButtons);
    box->setText(QStringLiteral("Error"),
                 QStringLiteral("Error code[1004]\r\n\r\nRoom password error"));
    box->hideCancelButton();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QImage image = box->grab().toImage();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));

    // The confirm button wears the accent colour.
    auto *confirm = box->findChild<QPushButton *>(QStringLiteral("exitWidget_confirm_btn"));
    // The image covers the whole box, so the button's point is mapped into box coordinates. Four
    // pixels from the left edge at half height meets the background, not the centred caption.
    const QPoint inButton = confirm->mapTo(box, QPoint(4, confirm->height() / 2));
    QCOMPARE(QColor(image.pixel(inButton)), QColor(0x33, 0x85, 0xE8));
    saveScreenshot(box, QStringLiteral("errorbox_styled"));
    delete box;
    // The sheet belongs to the application, so deleting the box does not remove it.
    qApp->setStyleSheet(QString());
}

void tst_Resources::trayIcon()
{
    QImageReader reader(QStringLiteral(":/talmire.ico"));
    QCOMPARE(reader.format(), QByteArray("ico"));
    // An ico file can hold several pictures; this counts them.
    QVERIFY(reader.imageCount() >= 4);
    const QIcon icon(QStringLiteral(":/talmire.ico"));
    QVERIFY(!icon.isNull());
    // QIcon scales down but not up, so an exact 16x16 result shows that a picture of at least that
    // size is stored.
    const QImage small = icon.pixmap(16, 16).toImage();
    QCOMPARE(small.size(), QSize(16, 16));
    // Transparent corners around an opaque middle.
    QCOMPARE(qAlpha(small.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(small.pixel(8, 3)), 255);
}

void tst_Resources::translations_data()
{
    // Names and types must match the QFETCH lines in translations(), and each row streams its
    // values in this order.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");

    QTest::newRow("en App") << ":/talmire_en.qm"
                            << "App"
                            << "network error"
                            << "Network Error";
    QTest::newRow("zh App") << ":/talmire_zh.qm"
                            << "App"
                            << "Exit"
                            << "退出";
    QTest::newRow("en dialog") << ":/talmire_en.qm"
                               << "MessageHandleWidget"
                               << "confirm"
                               << "Confirm";
    QTest::newRow("zh dialog") << ":/talmire_zh.qm"
                               << "MessageHandleWidget"
                               << "cancel"
                               << "取消";
    QTest::newRow("zh prompt") << ":/talmire_zh.qm"
                               << "MessagePromptWidget"
                               << "copy success"
                               << "复制成功";
}

void tst_Resources::translations()
{
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, text);

    QTranslator translator;
    QVERIFY(translator.load(file));
    // The translator is asked directly, without being installed. A missing entry then gives an
    // empty string instead of falling back to the source text, and the comparison fails.
    QCOMPARE(translator.translate(context.toLatin1().constData(), source.toUtf8().constData()),
             text);
}

void tst_Resources::images()
{
    int count = 0;
    QDirIterator it(QStringLiteral(":/Resources"),
                    {QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        ++count;
    }
    // An iterator that matches nothing would otherwise let the loop pass without a single check.
    QVERIFY(count > 0);
    QCOMPARE(QImage(QStringLiteral(":/Resources/public/close.png")).size(), QSize(16, 16));
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
