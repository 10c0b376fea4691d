#pragma once

#include "base/jsonutil.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

// The state of a view that a swap hands from one position to the other.
struct PositionPlace
{
    bool visible = false;
    bool placed = false; // holds a main position
    int layer = 0;       // 1: the stream is wanted big
    QRect geometry;
    QSize minimumSize;
    QSize maximumSize;
};

// One view as the order rules see it. PositionFilter adapts its render
// views; tests use plain objects.
class PositionItem
{
public:
    virtual ~PositionItem() = default;

    virtual QString streamId() const = 0;
    virtual uint32_t ownerId() const = 0;
    virtual bool isScreenShare() const = 0;
    virtual bool isVideoPaused() const = 0;
    virtual PositionPlace place() const = 0;
    virtual void setPlace(const PositionPlace &place) = 0;
    virtual void hideRoomLockMark() = 0;
    virtual void hideUserLockMark() = 0;
};

// What the order rules read from and tell the rest of the meeting: the
// room's roles and follow flag, the own share, the registry's focus and lock
// ids, and the three things they announce.
class PositionOrderContext
{
public:
    virtual ~PositionOrderContext() = default;

    virtual bool isHost() = 0;
    virtual bool followsHost() = 0;
    virtual bool isSharingOwnScreen() = 0;
    virtual uint32_t currentId() = 0;

    virtual QString focusStreamId() = 0;
    virtual void setFocusStreamId(const QString &streamId) = 0;
    virtual QString roomLockStreamId() = 0;
    virtual void setRoomLockStreamId(const QString &streamId) = 0;
    virtual QString userLockStreamId() = 0;
    virtual void setUserLockStreamId(const QString &streamId) = 0;

    // The host's order, to be stored as the room's focus order.
    virtual void orderChanged(const QStringList &order) = 0;
    // The body of a "lock_focus" message for the whole room.
    virtual void sendLockFocus(const json &body) = 0;
    // Whether the host's order puts this user's camera in front.
    virtual void focusFollowed(bool focus) = 0;
};

// The ordered views of the video area: index 0 is the main position. Adds
// and removes views, swaps them, puts one in front, applies and announces
// the host's order and keeps the room and user locks. Geometry is not its
// business beyond handing a view's place to the view it swaps with.
class PositionOrder
{
public:
    // Answers of focusView.
    static constexpr int kFocusDone = 0;
    static constexpr int kFocusRefusedShare = 1;
    static constexpr int kFocusRefusedFollow = 2;
    static constexpr int kFocusMissing = 3;
    static constexpr int kFocusAlready = 4;

    explicit PositionOrder(PositionOrderContext *context);

    const QList<PositionItem *> &items() const { return m_items; }
    int count() const { return m_items.size(); }
    int videoCount() const;
    bool contains(PositionItem *item) const { return m_items.contains(item); }
    PositionItem *findByStreamId(const QString &streamId) const;

    // Live video first, in arrival order; paused video after it. False when
    // the item was in the list already.
    bool add(PositionItem *item);
    // False when the item was not in the list.
    bool remove(PositionItem *item);

    // The shown share: while its uid is not 0 focus requests and the order
    // broadcast stop; its id keeps the host's order from being applied.
    void setShare(uint32_t uid, const QString &streamId);
    uint32_t shareUid() const { return m_shareUid; }
    QString shareStreamId() const { return m_shareStreamId; }
    void setShareMode(int mode) { m_shareMode = mode; }
    int shareMode() const { return m_shareMode; }

    void refreshOrder();
    void swapPosition(PositionItem *a, PositionItem *b);
    int focusView(PositionItem *item, bool force);
    void lockFocus(PositionItem *item);
    void releaseRoomLock();
    void requestFocus(PositionItem *item);
    void removeFocus(const QString &streamId);
    void checkOrder();
    void applyOrder(const QString &orders);

private:
    void exchange(int indexA, int indexB);
    bool blockedByFollow();

    PositionOrderContext *m_context;
    QList<PositionItem *> m_items;
    uint32_t m_shareUid = 0;
    QString m_shareStreamId;
    int m_shareMode = 3;
};
