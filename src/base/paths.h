#pragma once

#include <QString>

// The organisation and application names that decide where both programs keep
// their files (~/.local/share/talmire/talmire/ and its neighbours). The client
// and the share helper call this before anything resolves a path.
void setApplicationIdentity();

// Settles the variables that name the user's folders, for the program and for
// the programs it starts. Called first in main, before anything reads them.
// - An unset or empty HOME becomes the home folder that the user database
//   gives the real user, as a login shell would set it: started without one
//   (a service, cron, env -i), Qt would take / for the home, and the log and
//   settings would go nowhere, or into / for root. When the database has no
//   usable home either, the program says so once on standard error and goes on.
// - A relative TMPDIR, HOME, XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME or
//   XDG_CACHE_HOME names a folder under the one the program was started from,
//   but Qt resolves it against the current folder at each use, and the client
//   makes its own folder the current one at start-up: each becomes absolute.
void settleFolderVariables();

// Tells once on standard error, with the folder and the reason, when the data
// folder (writableDataPath) can be neither written nor made: the program then
// runs without keeping anything there, and `lost` says what that is ("no log
// is kept"). Called at start, once the application identity is set; false
// when the folder cannot be written.
bool checkDataFolderWritable(const char *lost);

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
// Tests that check scaled geometry set the factor themselves.
void setDpiScaleForTesting(double scale);
