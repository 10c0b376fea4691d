#pragma once

#include "base/jsonutil.h"

#include <QMetaType>
#include <QString>

// An available update, as the update reply's "version" object carries it.
struct TmVerison
{
    static constexpr int kDefaultUpdateType = 3;

    QString appintro;
    QString platform;
    QString version;
    QString file; // package address
    int updatetype = 0;

    // The texts when given; "updatetype" falls back to kDefaultUpdateType when
    // absent or null.
    void fromJson(const json &object);
    static TmVerison parse(const json &object);

    bool operator==(const TmVerison &other) const;
    bool operator!=(const TmVerison &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(TmVerison)
