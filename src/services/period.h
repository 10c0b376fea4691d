#pragma once

#include "base/jsonutil.h"
#include "services/speaker.h"

#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One period of the agenda.
struct Period
{
    uint32_t id = 0;
    uint32_t bizid = 0; // the id that makes this period current; read from "id" too
    QString title = QStringLiteral("");
    QString date = QStringLiteral("");
    QString datetime = QStringLiteral("");
    QString chairsname = QStringLiteral("");
    QString hostsname = QStringLiteral("");
    QString remarksname = QStringLiteral("");
    QString chairs = QStringLiteral("");
    QString hosts = QStringLiteral("");
    QString remarks = QStringLiteral("");
    QMap<uint32_t, Speaker> speakers; // by position in the array, not by speaker id
    bool inprogress = false;

    void fromJson(const json &object);
    static Period parse(const json &object);

    bool operator==(const Period &other) const;
    bool operator!=(const Period &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Period)
