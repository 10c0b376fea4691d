#pragma once

#include <QString>

// A folder of this user's alone inside a folder that other users can write,
// as the temporary folder (/tmp) is. Anyone may make a name there first, so
// the folder is used only when it is the user's own, a real folder (not a
// link) and closed to everyone else; whatever else is found is reported, never
// used or changed.
class PrivateFolder
{
public:
    // Makes <parent>/<name> (owner-only) when it is missing and returns its
    // path. Empty when it cannot be made or must not be used; why then says
    // which folder and the reason ("<folder>: <reason>").
    static QString make(const QString &parent, const QString &name, QString *why);
};
