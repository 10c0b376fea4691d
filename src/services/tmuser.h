#pragma once

#include "base/jsonutil.h"

#include <QMetaType>
#include <QString>

// The signed-in account, as the profile reply's "me" object carries it.
struct TmUser
{
    QString realname;
    QString mobile;
    QString hospitalname; // work company
    QString officename;   // department
    QString email;

    void fromJson(const json &object);
    static TmUser parse(const json &object);

    bool operator==(const TmUser &other) const;
    bool operator!=(const TmUser &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(TmUser)
Q_DECLARE_METATYPE(TmUser *)
