/*
 * Orders participant rows for sorting. The comparison turns the item data of both rows into a
 * class number and lets the join time decide only between rows of equal class; the own id is asked
 * from the room service again for each rank.
 */
#include "treewidgetitemex.h"

#include "kernel/ikernel.h"
#include "services/iroomservice.h"
#include "services/peerinfo.h"

#include <QDateTime>

namespace {

uint32_t ownId()
{
    IKernel *kernel = getKernel();
    IRoomService *room = kernel ? kernel->getInterface<IRoomService>() : nullptr;
    // Without a room service the own id is 0, so a row with id 0 would rank as the own user.
    return room ? room->getCurrentId() : 0;
}

} // namespace

TreeWidgetItemEx::TreeWidgetItemEx(QTreeWidget *view, int type)
    : QTreeWidgetItem(view, type)
{}

int TreeWidgetItemEx::rankOf(uint32_t id, uint32_t ownId, unsigned role, bool sharing, bool camera)
{
    if (id == ownId) {
        return 0;
    }
    // Sharing is tested before the role: a host who shares gets 1, not 2.
    if (sharing) {
        return 1;
    }
    if (role == unsigned(PeerInfo::kRoleHost)) {
        return 2;
    }
    if (role == unsigned(PeerInfo::kRoleCoHost)) {
        return 3;
    }
    return camera ? 4 : 5;
}

int TreeWidgetItemEx::rank(const QTreeWidgetItem *item)
{
    // Only the low 32 bits of the stored id count.
    const auto id = uint32_t(item->data(0, kRoleId).toLongLong());
    return rankOf(id, ownId(), item->data(0, kRoleRole).toUInt(),
                  item->data(0, kRoleSharing).toBool(), item->data(0, kRoleCamera).toBool());
}

bool TreeWidgetItemEx::operator<(const QTreeWidgetItem &other) const
{
    const int mine = rank(this);
    const int theirs = rank(&other);
    if (mine != theirs) {
        return mine < theirs;
    }
    return data(0, kRoleJoined).toDateTime() < other.data(0, kRoleJoined).toDateTime();
}
