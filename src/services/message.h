#pragma once

#include "base/jsonutil.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One chat message.
struct Message
{
    int id = 0;
    QString title; // the text
    QString nickname;
    QString inputtime;
    uint32_t topeer = 0;
    // The sender's participant id where the server names it ("peerid"), else 0.
    uint32_t peerid = 0;

    // "id", "topeer" and "peerid" only from JSON integers, the texts only from strings.
    void fromJson(const json &object);
    static Message parse(const json &object);

    bool operator==(const Message &other) const;
    bool operator!=(const Message &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Message)
