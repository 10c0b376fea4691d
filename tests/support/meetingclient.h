#pragma once

// A meeting client for the tests against the development server: its own
// kernel with the transport, the room service and the signalling, media and
// chat services, running on its kernel thread as in the program.

#include "devserverfixture.h"

#include "devserver/roomapi.h"

#include "kernel/client.h"
#include "services/mediaservice.h"
#include "services/messageservice.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"

#include <QtTest>

class MeetingClient
{
public:
    MeetingClient()
    {
        m_kernel.add<IRoomService>(room);
        m_kernel.add<ISiglingService>(sigling);
        m_kernel.add<IMediaService>(media);
        m_kernel.add<IMessageService>(messages);
        m_kernel.start();
    }

    TestKernel &kernel() { return m_kernel; }

    // Joins and waits for the answer; true when the room was joined.
    bool join(const QString &roomnum, const QString &name)
    {
        m_kernel.call([&] { room->join(roomnum, name, QString(), TmRunTimeEnv()); });
        return QTest::qWaitFor([this] { return room->isJoin(); }, kWaitMs);
    }
    bool leave()
    {
        m_kernel.call([&] { room->leave(); });
        return QTest::qWaitFor([this] { return !room->isJoin(); }, kWaitMs);
    }
    uint32_t id() { return room->getCurrentId(); }
    // Runs fn on the kernel thread and waits for it.
    void call(const std::function<void()> &fn) { m_kernel.call(fn); }

    RoomService *room = new RoomService;
    SiglingService *sigling = new SiglingService;
    MediaService *media = new MediaService;
    MessageService *messages = new MessageService;

    static constexpr int kWaitMs = 5000;

private:
    TestKernel m_kernel;
};
