#pragma once

#include "base/jsonutil.h"
#include "devserver/errorcodes.h"

#include <QString>

#include <cstdint>

class DevServer;

// errcodes of the media channel.
constexpr int kDevErrStreamNotInRoom = kDevErrPeerNotExist;
constexpr int kDevErrStreamFormat = kDevErrStreamInfoFormat;
constexpr int kDevErrStreamNotExist = kDevErrStreamInfoNotExist;
// A stream id that another peer holds: the stream info cannot be used.
constexpr int kDevErrStreamTaken = kDevErrParams;

// Installs the "media" channel: a joined peer creates, updates and closes its
// own streams ({"method": 0|1|2, "data": stream object}); "peerid" is set to
// the sender's own id. The streams are kept in the peer's record (so a later
// joiner finds them in the join reply) and every other peer of the room gets
// the push {"type": method, "data": stream object} of type "media"; an update
// carries only the keys it changed.
void installMediaApi(DevServer &server);

// The streams of a peer as the server keeps them (an array of stream objects).
json devPeerStreams(DevServer &server, uint32_t peerId);
