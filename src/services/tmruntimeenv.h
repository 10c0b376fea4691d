#pragma once

#include <QMetaType>
#include <QString>

// The computer's make, sent along when joining a room.
struct TmRunTimeEnv
{
    QString Name; // computer system name
    QString Manufacturer;
    QString Model;

    bool operator==(const TmRunTimeEnv &o) const
    {
        return Name == o.Name && Manufacturer == o.Manufacturer && Model == o.Model;
    }
    bool operator!=(const TmRunTimeEnv &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(TmRunTimeEnv)
