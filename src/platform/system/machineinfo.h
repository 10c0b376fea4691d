#pragma once

#include <QString>

// Stands in for the management query of the computer system: the name is the
// host name, the manufacturer and model come from the firmware's DMI files.
// Unreadable files leave the fields empty; nothing here blocks.
struct MachineInfo
{
    QString name;
    QString manufacturer;
    QString model;

    // dmiFolder is where "sys_vendor" and "product_name" live.
    static MachineInfo query(const QString &dmiFolder = QStringLiteral("/sys/class/dmi/id"));
};
