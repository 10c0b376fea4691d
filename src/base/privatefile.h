#pragma once

#include <QString>

// Makes the file at path the owner's alone (read and write) before anything
// is written into it: when it is missing, it is made empty with those rights
// (and its folder with it), so that what comes is never readable by others,
// not even for a moment; a file that exists, hand-made or from an older run,
// is narrowed to them. Qt's settings writer keeps a file's rights when it
// replaces it. False when the file can be neither made nor narrowed.
bool makePrivateFile(const QString &path);
