#pragma once

class DevServer;

// errcode for a signalling message that names no peer of the sender's room.
constexpr int kDevErrSiglingNoTarget = 2003;

// Installs the "signalling" channel: a message from a joined peer is relayed,
// with "FROM" set to the sender's own peer id, to the whole room except the
// sender ("TO" "all") or to the one peer that "TO" names, when that peer is in
// the sender's room.
void installSiglingApi(DevServer &server);
