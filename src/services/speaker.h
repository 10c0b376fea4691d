#pragma once

#include "base/jsonutil.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// One speaker of an agenda period. Also travels inside a share stream's
// application data under "speaker" (written by toJson).
struct Speaker
{
    uint32_t id = 0;
    QString title = QStringLiteral("");
    QString titleen = QStringLiteral("");
    QString speakers = QStringLiteral("");
    QString speaktime = QStringLiteral("");
    QString description = QStringLiteral("");
    QString speakersen = QStringLiteral("");
    int displaystyle = 0;
    QString unit = QStringLiteral("");
    QStringList speakerintro; // caption items: "title", "unit"
    int disabled = 0;
    int starttime = 0;

    void fromJson(const json &object);
    // Every field but disabled.
    json toJson() const;
    static Speaker parse(const json &object);

    bool operator==(const Speaker &other) const;
    bool operator!=(const Speaker &other) const { return !(*this == other); }
};

// json::get<Speaker>() and json(speaker).
void from_json(const json &object, Speaker &speaker);
void to_json(json &object, const Speaker &speaker);

Q_DECLARE_METATYPE(Speaker)
