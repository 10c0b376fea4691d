/*
 * Applies the style sheet from the program's resources and saves widget pictures, which it skips
 * while the TALMIRE_SCREENSHOT_DIR variable is unset or empty.
 */
#include "entrancetestutil.h"

#include "base/textutils.h"
#include "screenshot.h"

void applyAppStyleSheet()
{
    QFile file(QStringLiteral(":/Resources/main.qss"));
    if (file.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(file.readAll()), 1.0));
    }
}

void shoot(QWidget *widget, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        return;
    }
    widget->show();
    QCoreApplication::processEvents();
    saveScreenshot(widget, name);
}
