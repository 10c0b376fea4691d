#pragma once

#include "base/jsonutil.h"
#include "services/room.h"

#include <QString>

#include <cstdint>

// Signalling sends from the panels. The service lives on the kernel thread, so
// the send is queued there; without a service the message is dropped with a
// warning.
void postSiglingTo(const QString &cmd, const json &body, uint32_t to,
                   Room::Scope scope = Room::ScopePeer);
void postSigling(const QString &cmd, const json &body, Room::Scope scope = Room::ScopeRoom);
