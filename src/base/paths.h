#pragma once

#include <QString>

// The organisation and application names that decide where both programs keep
// their files (~/.local/share/talmire/talmire/ and its neighbours). The client
// and the share helper call this before anything resolves a path.
void setApplicationIdentity();

QString writableDataPath();
QString allUserDataPath();
QString logPath();
QString virtualBackgroundPath();
QString documentsAppPath();
QString allUserDocumentsPath();
// Where recordings go until the user chooses a folder: "VideoRecord" in the
// all-users documents folder (not created here).
QString defaultVideoRecordPath();
QString makeProductDataPath(const QString &sub);
QString resourcesPath();

// The DPI scale factor: 1.0 until initScreenDpi ran, then the primary screen's
// logical DPI / 96.
void initScreenDpi();
double dpiScale();
double dpiScaleForLogicalDpi(double logicalDpi);
// A fixed design size multiplied by the factor and truncated.
int scaled(int designSize);
