#pragma once

#include "base/jsonutil.h"
#include "kernel/iinterface.h"
#include "services/room.h"

#include <QString>

#include <cstdint>

// Peer-to-peer signalling between the clients of one room. A message is the
// object {"BODY": body, "CMD": command, "FROM": own peer id, "SCOPE": scope,
// "TO": "all" or a peer id}; the server relays it to the addressed peers.
//
// Threads: the service lives on the kernel thread. Senders on other threads
// reach the slots through queued connections (a direct call from another thread
// is re-queued onto the kernel thread); sigSigling reaches widgets queued.
//
// Commands that act on this participant (camera and microphone requests,
// clarity, log upload, ending the process, recording and live permission,
// lifting a share, hiding video, focus lock) are passed on only when they come
// from the room's host or a co-host and are addressed to this participant or to
// the whole room; everything else reaches sigSigling unchanged.
class ISiglingService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "SiglingService"; }

public slots:
    // To the whole room: "TO" is "all".
    virtual void sendSigling(const QString &cmd, const json &body,
                             Room::Scope scope = Room::ScopeRoom)
        = 0;
    // To one peer: "TO" is that peer's id.
    virtual void sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                               Room::Scope scope = Room::ScopePeer)
        = 0;
    // GET "api/rtc/room/knock"; answered by sigKnockRet.
    virtual void knock() = 0;

signals:
    // The whole incoming message.
    void sigSigling(json sig);
    void sigSendSiglingRet(uint32_t errcode);
    void sigKnockRet(uint32_t errcode);
};
