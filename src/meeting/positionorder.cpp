/*
 * Keeps the views in one ordered list whose first entry is the focused one, and moves views by
 * swapping two entries together with their places. Adding, pausing, focusing and an order received
 * as text all work on that list. Focus and lock ids live in the context, so each change here reads
 * them back from there before acting. Two locks compete for the first slot, a room lock set by the
 * host and a user lock, and requestFocus gives way while a room lock is held. A shown share or
 * following the host blocks most moves.
 */
#include "positionorder.h"

#include "media/videorendermanager.h"

#include <QDebug>

namespace {

const QLatin1String kShareMarker("screenshare");

} // namespace

PositionOrder::PositionOrder(PositionOrderContext *context)
    : m_context(context)
{
}

int PositionOrder::videoCount() const
{
    int count = 0;
    for (PositionItem *item : m_items) {
        if (!item->isVideoPaused()) {
            ++count;
        }
    }
    return count;
}

PositionItem *PositionOrder::findByStreamId(const QString &streamId) const
{
    if (streamId.isEmpty()) {
        return nullptr;
    }
    for (PositionItem *item : m_items) {
        if (item->streamId() == streamId) {
            return item;
        }
    }
    return nullptr;
}

// Playing views stay ahead of paused ones: with two playing and one paused, a new playing view
// goes in at index 2 and a new paused one at index 3. Null and duplicates are refused.
bool PositionOrder::add(PositionItem *item)
{
    if (!item || m_items.contains(item)) {
        return false;
    }
    if (item->isVideoPaused()) {
        m_items.append(item);
        return true;
    }
    int at = 0;
    while (at < m_items.size() && !m_items.at(at)->isVideoPaused()) {
        ++at;
    }
    m_items.insert(at, item);
    return true;
}

bool PositionOrder::remove(PositionItem *item)
{
    return m_items.removeAll(item) > 0;
}

void PositionOrder::setShare(uint32_t uid, const QString &streamId)
{
    m_shareUid = uid;
    m_shareStreamId = streamId;
}

bool PositionOrder::blockedByFollow()
{
    return m_context->followsHost() && !m_context->isHost();
}

// Moves playing views ahead of paused ones and keeps the relative order within both groups. The
// target is built first because the swaps change m_items. With A paused, A B C has the target B C
// A: slot 0 swaps to B A C, slot 1 to B C A.
void PositionOrder::refreshOrder()
{
    if (m_shareUid != 0 && m_shareMode == 2) {
        return;
    }
    if (blockedByFollow()) {
        return;
    }
    QList<PositionItem *> wanted;
    QList<PositionItem *> paused;
    for (PositionItem *item : m_items) {
        (item->isVideoPaused() ? paused : wanted).append(item);
    }
    wanted += paused;
    for (int i = 0; i < wanted.size() && i < m_items.size(); ++i) {
        if (wanted.at(i) != m_items.at(i)) {
            swapPosition(wanted.at(i), m_items.at(i));
        }
    }
    checkOrder();
}

// List entry and place must change together, or the order would no longer match the places. Both
// indexes must be valid, as nothing is checked here.
void PositionOrder::exchange(int indexA, int indexB)
{
    PositionItem *a = m_items.at(indexA);
    PositionItem *b = m_items.at(indexB);
    m_items.swapItemsAt(indexA, indexB);
    const PositionPlace placeA = a->place();
    a->setPlace(b->place());
    b->setPlace(placeA);
}

void PositionOrder::swapPosition(PositionItem *a, PositionItem *b)
{
    if (!a || !b) {
        qWarning() << "PositionFilter::swapPosition find empty pointer";
        return;
    }
    if (a->streamId() == b->streamId()) {
        return;
    }
    const int indexA = m_items.indexOf(a);
    const int indexB = m_items.indexOf(b);
    if (indexA >= 0 && indexB >= 0) {
        exchange(indexA, indexB);
        // Focus belongs to the slot, not the stream: if A is focused and swaps with B, the focus
        // id becomes B.
        const QString focus = m_context->focusStreamId();
        if (focus == b->streamId()) {
            m_context->setFocusStreamId(a->streamId());
        } else if (focus == a->streamId()) {
            m_context->setFocusStreamId(b->streamId());
        }
    }
    checkOrder();
}

// Swaps the view with the first one, so focusing C in A B C gives C B A. An empty list is refused
// with the same code as a share. The force flag matters only for a view already in front, which
// then counts as done, so a first lock can be taken on it.
int PositionOrder::focusView(PositionItem *item, bool force)
{
    if (m_items.isEmpty() || m_shareUid != 0) {
        return kFocusRefusedShare;
    }
    if (blockedByFollow()) {
        return kFocusRefusedFollow;
    }
    const int index = m_items.indexOf(item);
    if (index < 0) {
        return kFocusMissing;
    }
    if (index == 0) {
        return force ? kFocusDone : kFocusAlready;
    }
    exchange(index, 0);
    m_context->setFocusStreamId(item->streamId());
    return kFocusDone;
}

// Works as a toggle: with a lock held, choosing the view already in front releases it.
void PositionOrder::lockFocus(PositionItem *item)
{
    if (!item || !m_context->isHost()) {
        return;
    }
    const QString previous = m_context->roomLockStreamId();
    const int result = focusView(item, previous.isEmpty());
    if (result == kFocusDone) {
        if (PositionItem *holder = findByStreamId(previous)) {
            holder->hideRoomLockMark();
        }
        m_context->setRoomLockStreamId(item->streamId());
    } else if (result == kFocusAlready) {
        releaseRoomLock();
    }
    // Read again after the change, so a refused request sends the lock that still stands.
    const QString lock = m_context->roomLockStreamId();
    json body;
    body["FocusStatus"] = lock.isEmpty() ? 0 : 1;
    body["FocusStreamId"] = lock.toStdString();
    m_context->sendLockFocus(body);
}

void PositionOrder::releaseRoomLock()
{
    // The room lock is cleared first, then a different user lock brings its view back to the
    // front. If that view is gone, the null lookup ends as kFocusMissing.
    const QString previous = m_context->roomLockStreamId();
    m_context->setRoomLockStreamId(QString());
    const QString user = m_context->userLockStreamId();
    if (!user.isEmpty() && user != previous) {
        focusView(findByStreamId(user), false);
    }
}

void PositionOrder::requestFocus(PositionItem *item)
{
    if (m_items.isEmpty() || m_shareUid != 0 || blockedByFollow()
        || !m_context->roomLockStreamId().isEmpty()) {
        return;
    }
    const QString previous = m_context->userLockStreamId();
    const int result = focusView(item, previous.isEmpty());
    if (result == kFocusDone) {
        if (PositionItem *holder = findByStreamId(previous)) {
            holder->hideUserLockMark();
        }
        m_context->setUserLockStreamId(item->streamId());
        // focusView does not report the new order itself.
        checkOrder();
    } else if (result == kFocusAlready) {
        m_context->setUserLockStreamId(QString());
    }
}

void PositionOrder::removeFocus(const QString &streamId)
{
    if (m_context->userLockStreamId() == streamId) {
        m_context->setUserLockStreamId(QString());
    }
    if (m_context->roomLockStreamId() == streamId) {
        m_context->setRoomLockStreamId(QString());
    }
    const QString user = m_context->userLockStreamId();
    if (!user.isEmpty()) {
        m_context->setFocusStreamId(user);
    } else if (m_items.isEmpty()) {
        return;
    } else {
        m_context->setFocusStreamId(m_items.first()->streamId());
    }
    focusView(findByStreamId(m_context->focusStreamId()), false);
    // A remaining room lock is written last, so its id replaces the one chosen above.
    const QString room = m_context->roomLockStreamId();
    if (!room.isEmpty()) {
        m_context->setFocusStreamId(room);
    }
}

// Reports the order only for a host in follow mode, with no share shown.
void PositionOrder::checkOrder()
{
    if (m_context->isSharingOwnScreen()) {
        return;
    }
    if (!m_context->isHost() || !m_context->followsHost() || m_shareUid != 0) {
        return;
    }
    QStringList order;
    order.reserve(m_items.size());
    for (PositionItem *item : m_items) {
        order.append(item->streamId());
    }
    qDebug() << "PositionFilter::checkOrder" << order;
    m_context->orderChanged(order);
}

void PositionOrder::applyOrder(const QString &orders)
{
    if (!m_shareStreamId.isEmpty()) {
        return;
    }
    const QStringList ids = orders.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    int i = 0;
    for (const QString &id : ids) {
        PositionItem *item = findByStreamId(id);
        if (!item || i >= m_items.size()) {
            // An unknown id uses up no slot: for X,B,A on the list A B, X is skipped and B still
            // goes to slot 0.
            continue;
        }
        const int at = m_items.indexOf(item);
        if (at != i) {
            swapPosition(m_items.at(at), m_items.at(i));
        }
        ++i;
    }
    // By the stream's owner: a substring test would also match peer 12 in a
    // stream of peer 123.
    const QString first = ids.isEmpty() ? QString() : ids.first();
    // A share id gives owner 0, which never counts as the current user's own stream.
    const uint32_t owner
        = first.contains(kShareMarker) ? 0 : VideoRenderManager::ownerOfStreamId(first);
    const bool focus = owner != 0 && owner == m_context->currentId();
    m_context->focusFollowed(focus);
}
