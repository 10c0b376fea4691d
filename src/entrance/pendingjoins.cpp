/*
 * Drops a page's list of unanswered joins, then asks the room service, if there is one, to give up
 * each ticket through a call queued to its thread.
 */
#include "pendingjoins.h"

#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QMetaObject>

#include <utility>

void PendingJoins::giveUpAll()
{
    IKernel *kernel = getKernel();
    IRoomService *room = kernel ? kernel->getInterface<IRoomService>() : nullptr;
    const QList<quint64> tickets = std::exchange(m_tickets, {});
    if (!room) {
        return;
    }
    for (const quint64 ticket : tickets) {
        QMetaObject::invokeMethod(
            room, [room, ticket] { room->giveUpJoin(ticket); }, Qt::QueuedConnection);
    }
}
