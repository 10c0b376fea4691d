#pragma once

#include "devserver/errorcodes.h"

class DevServer;

// errcode for a signalling message from outside a room, or to a peer that is
// not in the sender's room.
constexpr int kDevErrSiglingNoTarget = kDevErrPeerNotExist;
// errcode for a message that is not a signalling message (no text "CMD", no
// integer "SCOPE", a "TO" that is neither "all" nor a peer id).
constexpr int kDevErrSiglingFormat = kDevErrSigProtocol;

// Installs the "signalling" channel: a message from a joined peer is relayed,
// with "FROM" set to the sender's own peer id, to every linked peer of the room,
// the sender included ("TO" "all": the sender's own controls follow room-wide
// commands too), or to the one peer that "TO" names, when that peer is in the
// sender's room.
void installSiglingApi(DevServer &server);
