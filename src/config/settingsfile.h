#pragma once

#include <QString>

#include <functional>

class QSettings;

// Changes an ini settings file (QSettings::IniFormat) so that it holds either
// all of its earlier content or all of the new one, never a file cut short:
// on a full disk the earlier content stays.
//
// Qt 5.15's own writer can leave a file cut short: it writes into a temporary
// file and renames it over the old one, but a write that fits only in part
// (the disk fills during it) is not taken for a failure when the file is
// closed, and the rename goes ahead. Here the change is made on a copy beside
// the file, which is read back and compared with what was meant before it
// takes the file's place.
//
// `edit` changes a QSettings that holds the file's present content. The file
// is its owner's alone (0600) afterwards; a link is followed to the file it
// names. Writers of the file that go through QSettings are kept out meanwhile
// by QSettings' own lock file. False, with `error` set, when the change could
// not be written: the file is then as it was.
bool editSettingsFile(const QString &path, const std::function<void(QSettings &)> &edit,
                      QString *error = nullptr);
