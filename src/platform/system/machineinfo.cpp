/*
 * Fills the fields from Qt's host name and two small DMI files.
 */
#include "machineinfo.h"

#include <QFile>
#include <QSysInfo>

namespace {
constexpr qint64 kMaxDmiBytes = 256;

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Reads 256 bytes at most and trims the newline that ends such files; an unreadable file gave
    // an empty string above.
    return QString::fromUtf8(file.read(kMaxDmiBytes)).trimmed();
}
} // namespace

MachineInfo MachineInfo::query(const QString &dmiFolder)
{
    MachineInfo info;
    info.name = QSysInfo::machineHostName();
    info.manufacturer = readSmallFile(dmiFolder + QStringLiteral("/sys_vendor"));
    info.model = readSmallFile(dmiFolder + QStringLiteral("/product_name"));
    return info;
}
