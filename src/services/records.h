#pragma once

#include "services/message.h"
#include "services/peerinfo.h"
#include "services/period.h"
#include "services/room.h"
#include "services/speaker.h"
#include "services/tmruntimeenv.h"
#include "services/tmstreaminfo.h"
#include "services/tmuser.h"
#include "services/tmverison.h"

#include <QList>
#include <QMap>

#include <cstdint>

using PeriodMap = QMap<uint32_t, Period>;
using MessageList = QList<Message>;

// Registers every shared record under the name it crosses queued connections with
// ("Room", "Room::Scope", …, "QMap<uint32_t, Period>", "TmUser*"). Safe to call
// more than once and from any constructor that needs them.
void registerRecordMetaTypes();
