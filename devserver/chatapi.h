#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

class DevServer;

constexpr int kDevErrChatNotInRoom = kDevErrPeerNotExist; // caller or addressee
constexpr int kDevErrChatForbidden = kDevErrMsgNotAllowed;
constexpr int kDevErrChatEmpty = kDevErrMsgEmpty;

struct DevChatMessage
{
    int id = 0;
    uint32_t from = 0;   // sender's peer id
    uint32_t topeer = 0; // 0: everybody
    QString title;       // the text
    QString nickname;    // sender's name when sent
    QString inputtime;   // "yyyy-MM-dd hh:mm:ss", server time

    // The message object of the wire: "id", "title", "nickname", "inputtime",
    // "topeer", "peerid" (the sender).
    json toJson() const;
    bool visibleTo(uint32_t peerId) const
    {
        return topeer == 0 || topeer == peerId || from == peerId;
    }
};

struct DevChatState
{
    QMap<QString, QList<DevChatMessage>> rooms; // by room number, in sending order
    int nextId = 1;
};

// Installs "api/rtc/msgHistory" (GET: the caller's room's messages that the
// caller may see) and "api/rtc/message" (POST {"content", "topeer"}: stored,
// then pushed as "MSG_TEXT_CREATED" to everybody in the room, or to the sender
// and the addressee of a private message).
void installChatApi(DevServer &server);

// For tests: removes a message and pushes "MSG_TEXT_DELETED" to the peers that
// could see it. False when the room holds no such message.
bool devChatDelete(DevServer &server, const QString &roomnum, int id);
