#pragma once

#include <QString>

class QWidget;

// Renders a widget or window into "<name>.png" in the folder that the
// environment variable TALMIRE_SCREENSHOT_DIR names, for reviews of what a
// test showed. Does nothing when the variable is unset. Returns the file
// written, or an empty string.
QString saveScreenshot(QWidget *widget, const QString &name);
