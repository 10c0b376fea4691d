#pragma once

// The development server's seeded room with another participant in it, who
// tells the row who is there and who left. The server keeps a participant
// whose link dropped for longer than a row waits: only a program's own
// leave takes it out in time.

#include "devserverfixture.h"
#include "meetingclient.h"

#include "devserver/roomapi.h"

#include <QList>
#include <QObject>
#include <QtTest>

#include <memory>

class WatchedRoom
{
public:
    // How long a participant whose link dropped stays: never, as far as a
    // row can tell.
    static constexpr int kNoGraceMs = 3600 * 1000;

    // Starts the server, writes the client settings file that points at it
    // and joins the other participant; false, with a warning, when one of
    // them fails.
    bool open()
    {
        if (!m_fixture.start()) {
            qWarning("%s", qPrintable(m_fixture.errorString()));
            return false;
        }
        m_fixture.writeClientSettings();
        DevRoomApi(m_fixture.server()).setPeerGrace(kNoGraceMs);
        m_other = std::make_unique<MeetingClient>();
        if (!m_other->join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Olga"))) {
            qWarning("the other participant did not get into the room");
            return false;
        }
        QObject::connect(m_other->room, &IRoomService::sigPeerLeave, &m_watching,
                         [this](PeerInfo peer) { m_left.append(peer.id); });
        return true;
    }

    DevServerFixture &fixture() { return m_fixture; }

    // The peer id of the participant of that name, as the other has it; 0
    // while there is none.
    uint32_t idOf(const QString &name) const
    {
        for (const PeerInfo &peer : m_other->room->getPeers()) {
            if (peer.displayname == name) {
                return peer.id;
            }
        }
        return 0;
    }
    // Whether the other saw that participant leave.
    bool sawLeave(uint32_t id) const { return m_left.contains(id); }

private:
    DevServerFixture m_fixture;
    std::unique_ptr<MeetingClient> m_other;
    QList<uint32_t> m_left;
    QObject m_watching;
};
