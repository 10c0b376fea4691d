#include "screenshot.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TALMIRE_SCREENSHOT_DIR");
    if (folder.isEmpty() || !widget) {
        return QString();
    }
    if (!QDir().mkpath(folder)) {
        qWarning("saveScreenshot: cannot create %s", qPrintable(folder));
        return QString();
    }
    QString safeName = name;
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(safeName + QStringLiteral(".png"));
    // Rendered through the widget's own paint code, so it works with the
    // offscreen platform too, where there is no screen to read back. What a
    // translucent window leaves unpainted shows a neutral backdrop, as on a
    // desktop.
    QPixmap shot(widget->size());
    shot.fill(QColor(0xE6, 0xE8, 0xEB));
    widget->render(&shot, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (!shot.save(path)) {
        qWarning("saveScreenshot: cannot write %s", qPrintable(path));
        return QString();
    }
    return path;
}
