// Order, focus, locks and swaps of the layout engine over plain items.

#include "meeting/positionorder.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A view without a widget. The engine reads and writes its place through the interface, while the
// tests read and set the same fields directly, so a check needs no painting or window.
struct FakeItem : PositionItem
{
    FakeItem(const QString &id, uint32_t owner, bool paused = false)
        : id(id)
        , owner(owner)
        , paused(paused)
    {
    }

    QString streamId() const override { return id; }
    uint32_t ownerId() const override { return owner; }
    // Decided from the id text alone. The one-letter ids used for the views here never match, so
    // the tests bring in a share through setShare instead.
    bool isScreenShare() const override { return id.contains(QLatin1String("screenshare")); }
    // Read from the field on each call, so a test can flip paused after add() and the next
    // refreshOrder() sees the change.
    bool isVideoPaused() const override { return paused; }
    PositionPlace place() const override { return state; }
    void setPlace(const PositionPlace &place) override { state = place; }
    void hideRoomLockMark() override { roomMarkHidden = true; }
    void hideUserLockMark() override { userMarkHidden = true; }

    QString id;
    uint32_t owner;
    bool paused;
    // Shared between both sides: Fixture fills it in directly and the engine replaces it through
    // setPlace().
    PositionPlace state;
    // Goes from false to true and is not reset, so a true value proves the hide call came at some
    // point since construction.
    bool roomMarkHidden = false;
    bool userMarkHidden = false;
};

// Meeting state as plain fields. Tests set the inputs before calling the engine, the engine's
// setters write back into the same fields, and outgoing notifications pile up in lists. The
// defaults describe a member who does not follow the host and has no focus or locks.
struct FakeContext : PositionOrderContext
{
    bool isHost() override { return host; }
    bool followsHost() override { return follow; }
    bool isSharingOwnScreen() override { return sharingOwn; }
    uint32_t currentId() override { return self; }
    QString focusStreamId() override { return focus; }
    void setFocusStreamId(const QString &id) override { focus = id; }
    QString roomLockStreamId() override { return roomLock; }
    void setRoomLockStreamId(const QString &id) override { roomLock = id; }
    QString userLockStreamId() override { return userLock; }
    void setUserLockStreamId(const QString &id) override { userLock = id; }
    // Appended rather than overwritten, so a test can check how many announcements were made as
    // well as the latest one.
    void orderChanged(const QStringList &order) override { orders.append(order); }
    void sendLockFocus(const json &body) override { lockBodies.push_back(body); }
    // Records false as well as true, which lets applyOrder() tell "reported as not focused" from
    // "not reported at all".
    void focusFollowed(bool f) override { followedFocus.append(f); }

    bool host = false;
    bool follow = false;
    bool sharingOwn = false;
    // Fixture numbers its owners from 1, so the default 0 matches none of the views.
    uint32_t self = 0;
    QString focus;
    QString roomLock;
    QString userLock;
    QList<QStringList> orders;
    std::vector<json> lockBodies;
    QList<bool> followedFocus;
};

// A few live views A, B, C, D (owners 1 to 4) laid out with distinct places.
class Fixture
{
public:
    // The context is declared before the order, so it is constructed before its address is passed
    // on and outlives the order.
    explicit Fixture(int count = 4)
        : order(&context)
    {
        for (int i = 0; i < count; ++i) {
            // Index and name go together: i = 2 gives view "C" with owner 3.
            const QString name(QChar('A' + i));
            auto item = std::make_unique<FakeItem>(name, uint32_t(i + 1));
            item->state.visible = true;
            // The first view alone gets the main place, with placed set and layer 1. That makes it
            // visible in a test when the main place passes to another view.
            item->state.placed = i == 0;
            item->state.layer = i == 0 ? 1 : 0;
            // The left edges are 100 apart, so a rectangle tells whose place it was: x = 100
            // belonged to B at the start.
            item->state.geometry = QRect(i * 100, 0, 90, 50);
            // The order gets a raw pointer while items keeps the ownership. Moving the unique_ptr
            // into the vector, or growing the vector later, does not move the item itself, so the
            // pointer stays valid.
            order.add(item.get());
            items.push_back(std::move(item));
        }
    }

    // Indexes by creation, not by layout: at(0) is still A after A has moved to the back.
    FakeItem *at(int i) { return items.at(size_t(i)).get(); }
    // Returns null for a name that was not created, including the empty one; focusCodes() uses
    // this to pass a null view.
    FakeItem *byName(const QString &name)
    {
        for (auto &item : items) {
            if (item->id == name) {
                return item.get();
            }
        }
        return nullptr;
    }
    // Joins the ids in layout order. With one-letter ids the text reads as the positions from
    // front to back, so "CBAD" means C is first.
    QString names() const
    {
        QString text;
        for (PositionItem *item : order.items()) {
            text += item->streamId();
        }
        return text;
    }

    FakeContext context;
    PositionOrder order;
    std::vector<std::unique_ptr<FakeItem>> items;
};

// dump() without arguments gives compact JSON, so the expected texts must match to the character,
// with no spaces and the same key order.
QString bodyText(const json &body)
{
    return QString::fromStdString(body.dump());
}

} // namespace

// Qt Test runs each slot whose name has a matching _data slot once per table row, and the others
// once. Each run builds its own context and items, so no state carries over between rows or tests.
class tst_PositionOrder : public QObject
{
    Q_OBJECT

private slots:
    void addOrder_data();
    void addOrder();
    void refreshMovesPausedBehindAndHandsOverThePlace();
    void focusCodes_data();
    void focusCodes();
    void swapCarriesFocusAndRefusesNull();
    void hostLockAndUnlock();
    void lockMovesToAnotherView();
    void lockRefusedForMembers();
    void releaseRoomLockReturnsToUserLock();
    void userLockToggles();
    void userLockRefusedWhileRoomLocked();
    void removeFocus_data();
    void removeFocus();
    void broadcastGates_data();
    void broadcastGates();
    void applyOrder_data();
    void applyOrder();
};

// The rows pin one rule: live views come before paused ones, and each group keeps its order of
// arrival.
void tst_PositionOrder::addOrder_data()
{
    QTest::addColumn<QString>("arrivals"); // lower case: paused video
    QTest::addColumn<QString>("expected");
    QTest::newRow("live, paused, live") << "AbC"
                                        << "ACb";
    QTest::newRow("paused first") << "aB"
                                  << "Ba";
    QTest::newRow("all paused keep arrival order") << "abc"
                                                   << "abc";
    // B and D are live and keep their order, then the paused a, c and e follow in theirs, giving
    // BDace.
    QTest::newRow("mixed") << "aBcDe"
                           << "BDace";
    // The second A is refused by add(), so the list stays at two views.
    QTest::newRow("same view twice") << "AAB"
                                     << "AB";
}

void tst_PositionOrder::addOrder()
{
    QFETCH(QString, arrivals);
    QFETCH(QString, expected);
    FakeContext context;
    PositionOrder order(&context);
    std::vector<std::unique_ptr<FakeItem>> made;
    for (const QChar ch : arrivals) {
        // A repeated letter has to hand in the same object again. A new item with an equal id
        // would be a different test.
        FakeItem *existing = nullptr;
        for (auto &item : made) {
            if (item->id == QString(ch)) {
                existing = item.get();
            }
        }
        if (existing) {
            // add() reports a view that is already in the list by returning false.
            QVERIFY(!order.add(existing));
            continue;
        }
        // Case decides the paused flag: 'b' arrives paused and 'B' live. The vector owns the item,
        // while the order sees just the pointer.
        made.push_back(std::make_unique<FakeItem>(QString(ch), 1, ch.isLower()));
        QVERIFY(order.add(made.back().get()));
    }
    QString names;
    for (PositionItem *item : order.items()) {
        names += item->streamId();
    }
    QCOMPARE(names, expected);
    // videoCount() is expected to cover live views and not the whole list: for "BDace" it is 2,
    // the number of upper case letters.
    QCOMPARE(order.videoCount(), int(std::count_if(expected.begin(), expected.end(),
                                                   [](QChar c) { return c.isUpper(); })));
}

// Checks that a view which pauses drops behind the live ones, and that its old place goes to the
// view that moves up.
void tst_PositionOrder::refreshMovesPausedBehindAndHandsOverThePlace()
{
    Fixture f(3);
    // Host and follow are both set because the order is announced under those conditions;
    // broadcastGates() covers the gates one by one.
    f.context.host = true;
    f.context.follow = true;
    // Copied before the refresh, because the refresh rewrites A's own state and the old values
    // would be lost for the comparison.
    const PositionPlace mainPlace = f.at(0)->state;
    f.at(0)->paused = true; // A pauses
    f.order.refreshOrder();
    // A goes behind B and C, which keep their relative order.
    QCOMPARE(f.names(), QStringLiteral("BCA"));
    // B took A's main place at once: geometry, layer and flag.
    QCOMPARE(f.byName("B")->state.geometry, mainPlace.geometry);
    QCOMPARE(f.byName("B")->state.layer, 1);
    QVERIFY(f.byName("B")->state.placed);
    // The other half of the hand-over: A no longer holds layer 1, so two views do not both claim
    // the main place.
    QCOMPARE(f.byName("A")->state.layer, 0);
    // The host's new order went out.
    QVERIFY(!f.context.orders.isEmpty());
    // Compares the latest announcement, so the test does not depend on how many a refresh makes.
    // The emptiness check comes first because last() needs a non-empty list.
    QCOMPARE(f.context.orders.last(), (QStringList{"B", "C", "A"}));

    // Neither a three-point share nor following the host reorders.
    Fixture share(3);
    // Same starting point as above, with A paused in front, so an unchanged ABC shows that the
    // share mode held the reordering back.
    share.at(0)->paused = true;
    share.order.setShare(7, QStringLiteral("s-windows-screenshare-1007"));
    share.order.setShareMode(2);
    share.order.refreshOrder();
    QCOMPARE(share.names(), QStringLiteral("ABC"));
    Fixture member(3);
    // Follow is set and host stays false. The first fixture had both set and did reorder, so being
    // a mere follower is what stops it here.
    member.context.follow = true;
    member.at(0)->paused = true;
    member.order.refreshOrder();
    QCOMPARE(member.names(), QStringLiteral("ABC"));
}

// The expected return codes: 0 the view is in front, 1 a share is shown or there are no views, 2 a
// non-host is following the host, 3 the view is null or not laid out, 4 the view was first already
// and force was off.
void tst_PositionOrder::focusCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("order");

    // The target and the front view trade places: ABCD becomes CBAD. Inserting C at the front
    // would give CABD, so this row tells the two apart.
    QTest::newRow("other view to the front") << ""
                                             << "C" << false << 0 << "CBAD";
    QTest::newRow("already first, no force") << ""
                                             << "A" << false << 4 << "ABCD";
    // Force turns code 4 into success for a view that is already first, without changing the
    // order. lockFocus() relies on such a case in hostLockAndUnlock().
    QTest::newRow("already first, force") << ""
                                          << "A" << true << 0 << "ABCD";
    // Force is on and the call is still refused, so force does not override a shown share. The
    // following row below shows the same for a member.
    QTest::newRow("share shown") << "share"
                                 << "C" << true << 1 << "ABCD";
    // The view is null here too, yet the code is 1 and not 3: the check for an empty list comes
    // before the check of the view.
    QTest::newRow("no views") << "empty"
                              << "" << true << 1 << "";
    QTest::newRow("member while following") << "follow"
                                            << "C" << true << 2 << "ABCD";
    // Being host lifts the refusal that the row above gets. This row also gives the check on
    // announcements its weight, since host and follow are both on.
    QTest::newRow("host while following") << "host follow"
                                          << "C" << false << 0 << "CBAD";
    QTest::newRow("view not laid out") << ""
                                       << "X" << true << 3 << "ABCD";
    QTest::newRow("null view") << ""
                               << "" << true << 3 << "ABCD";
}

void tst_PositionOrder::focusCodes()
{
    QFETCH(QString, situation);
    QFETCH(QString, view);
    QFETCH(bool, force);
    QFETCH(int, code);
    QFETCH(QString, order);

    Fixture f(situation == QLatin1String("empty") ? 0 : 4);
    // A known starting focus, so a refused call can be shown to have left it alone.
    f.context.focus = QStringLiteral("A");
    // Searched as words within the text, so "host follow" switches both flags on and "follow" just
    // the one.
    f.context.follow = situation.contains(QLatin1String("follow"));
    f.context.host = situation.contains(QLatin1String("host"));
    if (situation == QLatin1String("share")) {
        f.order.setShare(9, QStringLiteral("s-windows-screenshare-1009"));
    }
    // Exists but is not added to the order. byName("X") would return null, which is the separate
    // "null view" case.
    FakeItem outside(QStringLiteral("X"), 24);
    PositionItem *target = view == QLatin1String("X") ? &outside : f.byName(view);

    QCOMPARE(f.order.focusView(target, force), code);
    QCOMPARE(f.names(), order);
    // The forced row on A also returns 0 but moves nothing, so A keeps layer 1. It is left out
    // here and falls to the branch below, where the focus must still be A.
    if (code == 0 && view != QLatin1String("A")) {
        QCOMPARE(f.context.focus, view);
        // The layers trade along with the positions: the target takes layer 1 from A, and A gets
        // the target's 0.
        QCOMPARE(f.byName(view)->state.layer, 1);
        QCOMPARE(f.byName("A")->state.layer, 0);
    } else if (f.order.count() > 0) {
        // Refusals keep the old focus. With no views laid out the focus is not checked.
        QCOMPARE(f.context.focus, QStringLiteral("A"));
    }
    // Focusing alone never announces the order.
    QVERIFY(f.context.orders.isEmpty());
}

// A swap moves views and their places, passes the focus on and announces the result.
void tst_PositionOrder::swapCarriesFocusAndRefusesNull()
{
    Fixture f;
    f.context.host = true;
    f.context.follow = true;
    f.context.focus = QStringLiteral("B");
    // B at index 1 and D at index 3 change positions, so ABCD becomes ADCB.
    f.order.swapPosition(f.byName("B"), f.byName("D"));
    QCOMPARE(f.names(), QStringLiteral("ADCB"));
    // The focus sat on B, and after the swap it names D, the view that now stands in B's position.
    QCOMPARE(f.context.focus, QStringLiteral("D"));
    // D has taken over the rectangle that belonged to position 1, with x = 100.
    QCOMPARE(f.byName("D")->state.geometry, QRect(100, 0, 90, 50));
    QCOMPARE(f.context.orders.size(), 1);

    // Must be registered before the call that logs. Qt Test matches the text exactly and fails the
    // test if the message does not arrive.
    QTest::ignoreMessage(QtWarningMsg, "PositionFilter::swapPosition find empty pointer");
    f.order.swapPosition(nullptr, f.byName("A"));
    // Still 1: a null view ends the call before anything is announced.
    QCOMPARE(f.context.orders.size(), 1);

    // One of them outside the list: nothing moves, the order is still checked.
    FakeItem outside(QStringLiteral("X"), 24);
    f.order.swapPosition(&outside, f.byName("A"));
    QCOMPARE(f.names(), QStringLiteral("ADCB"));
    // Unlike the null case, this call reaches the order check, so the count rises from 1 to 2
    // although no view moved.
    QCOMPARE(f.context.orders.size(), 2);
}

// Follows one view through lock, unlock and lock again. Follow stays off, so locking as host does
// not depend on it.
void tst_PositionOrder::hostLockAndUnlock()
{
    Fixture f;
    f.context.host = true;
    f.order.lockFocus(f.byName("C"));
    // The lock brings the view to the front by the same trade as focusView(): C and A change
    // positions.
    QCOMPARE(f.names(), QStringLiteral("CBAD"));
    QCOMPARE(f.context.roomLock, QStringLiteral("C"));
    QCOMPARE(f.context.lockBodies.size(), size_t(1));
    QCOMPARE(bodyText(f.context.lockBodies.back()),
             QStringLiteral(R"({"FocusStatus":1,"FocusStreamId":"C"})"));

    // The locked view asks again: it is in front already, so the lock is lifted.
    f.order.lockFocus(f.byName("C"));
    // An empty id means no lock is held. QString compares null and empty as equal, so either form
    // passes.
    QCOMPARE(f.context.roomLock, QString());
    // Lifting the lock leaves C in front; the earlier ABCD is not restored.
    QCOMPARE(f.names(), QStringLiteral("CBAD"));
    QCOMPARE(f.context.lockBodies.size(), size_t(2));
    QCOMPARE(bodyText(f.context.lockBodies.back()),
             QStringLiteral(R"({"FocusStatus":0,"FocusStreamId":""})"));

    // A lock on the view that is already in front with no lock held: forced.
    f.order.lockFocus(f.byName("C"));
    QCOMPARE(f.context.roomLock, QStringLiteral("C"));
}

// A new lock replaces the old one directly, with no unlock in between.
void tst_PositionOrder::lockMovesToAnotherView()
{
    Fixture f;
    f.context.host = true;
    f.order.lockFocus(f.byName("B"));
    f.order.lockFocus(f.byName("D"));
    // Two trades in a row: locking B turns ABCD into BACD, then locking D trades B and D and gives
    // DACB.
    QCOMPARE(f.names(), QStringLiteral("DACB"));
    QCOMPARE(f.context.roomLock, QStringLiteral("D"));
    // The mark on the previously locked view has to go, or two views would appear locked.
    QVERIFY(f.byName("B")->roomMarkHidden);
    QCOMPARE(bodyText(f.context.lockBodies.back()),
             QStringLiteral(R"({"FocusStatus":1,"FocusStreamId":"D"})"));

    // A refused lock (a share is shown) still tells the room the lock state.
    f.order.setShare(3, QStringLiteral("s-windows-screenshare-1003"));
    f.order.lockFocus(f.byName("C"));
    QCOMPARE(f.context.roomLock, QStringLiteral("D"));
    // Two successful locks and the refused one make three messages. The last still names D,
    // because the refusal left the lock unchanged.
    QCOMPARE(f.context.lockBodies.size(), size_t(3));
    QCOMPARE(bodyText(f.context.lockBodies.back()),
             QStringLiteral(R"({"FocusStatus":1,"FocusStreamId":"D"})"));
}

// Without the host flag nothing happens at all: no move, no lock and no message. That differs from
// a host's refused lock, which still sends the current state.
void tst_PositionOrder::lockRefusedForMembers()
{
    Fixture f;
    f.order.lockFocus(f.byName("C"));
    f.order.lockFocus(nullptr);
    QCOMPARE(f.names(), QStringLiteral("ABCD"));
    QVERIFY(f.context.lockBodies.empty());
    QVERIFY(f.context.roomLock.isEmpty());
}

void tst_PositionOrder::releaseRoomLockReturnsToUserLock()
{
    Fixture f;
    f.context.host = true;
    // Both locks are written straight into the context, so the test starts from a room lock
    // covering a user lock without depending on how they were taken.
    f.context.userLock = QStringLiteral("D");
    f.context.roomLock = QStringLiteral("A");
    f.order.releaseRoomLock();
    QVERIFY(f.context.roomLock.isEmpty());
    // The user lock takes effect once the room lock is gone: D trades with A in front, giving
    // DBCA.
    QCOMPARE(f.names(), QStringLiteral("DBCA"));

    // A user lock on a view that is not laid out here moves nothing.
    Fixture g;
    // This id matches none of the four views, so there is nothing to bring forward. The room
    // lock's release must cope with that.
    g.context.userLock = QStringLiteral("mini-window-view");
    g.context.roomLock = QStringLiteral("A");
    g.order.releaseRoomLock();
    QCOMPARE(g.names(), QStringLiteral("ABCD"));
}

// Asking for a view locks it, asking for another moves the lock, and asking for the same one again
// lifts it.
void tst_PositionOrder::userLockToggles()
{
    Fixture f;
    f.context.host = true;
    f.context.follow = true;
    f.order.requestFocus(f.byName("C"));
    QCOMPARE(f.names(), QStringLiteral("CBAD"));
    QCOMPARE(f.context.userLock, QStringLiteral("C"));
    // focusView() does not announce by itself, so requestFocus() has to see to the announcement;
    // host and follow are set above to let it through.
    QCOMPARE(f.context.orders.last(), (QStringList{"C", "B", "A", "D"}));

    f.order.requestFocus(f.byName("B"));
    // B stood second in CBAD, so trading it with C in front gives BCAD.
    QCOMPARE(f.names(), QStringLiteral("BCAD"));
    QCOMPARE(f.context.userLock, QStringLiteral("B"));
    QVERIFY(f.byName("C")->userMarkHidden);

    f.order.requestFocus(f.byName("B")); // toggles off, stays in front
    QVERIFY(f.context.userLock.isEmpty());
    QCOMPARE(f.names(), QStringLiteral("BCAD"));
}

void tst_PositionOrder::userLockRefusedWhileRoomLocked()
{
    Fixture f;
    // The room lock alone causes the refusal: this fixture neither follows nor has views missing,
    // so the request would otherwise be granted.
    f.context.roomLock = QStringLiteral("A");
    f.order.requestFocus(f.byName("C"));
    QCOMPARE(f.names(), QStringLiteral("ABCD"));
    QVERIFY(f.context.userLock.isEmpty());

    Fixture member;
    // No room lock here; the request fails because a non-host that follows the host may not change
    // the focus.
    member.context.follow = true;
    member.order.requestFocus(member.byName("C"));
    QCOMPARE(member.names(), QStringLiteral("ABCD"));
}

// The removed id "Z" is not among the laid out views, as if the view had already left the list.
// Each row gives the locks before the call, then the focus, locks and order expected after it.
void tst_PositionOrder::removeFocus_data()
{
    QTest::addColumn<QString>("userLock");
    QTest::addColumn<QString>("roomLock");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<QString>("userAfter");
    QTest::addColumn<QString>("roomAfter");
    QTest::addColumn<QString>("order");

    QTest::newRow("plain focus goes to the first view") << ""
                                                        << ""
                                                        << "Z"
                                                        << "A"
                                                        << ""
                                                        << ""
                                                        << "ABCD";
    // The lock named the removed view, so it is cleared and the focus falls back to the first
    // view, A.
    QTest::newRow("removed user lock is cleared") << "Z"
                                                  << ""
                                                  << "Z"
                                                  << "A"
                                                  << ""
                                                  << ""
                                                  << "ABCD";
    // The lock on C is not affected by removing Z, so C trades with A and takes the focus.
    QTest::newRow("remaining user lock comes to the front") << "C"
                                                            << ""
                                                            << "Z"
                                                            << "C"
                                                            << "C"
                                                            << ""
                                                            << "CBAD";
    QTest::newRow("removed room lock is cleared") << ""
                                                  << "Z"
                                                  << "Z"
                                                  << "A"
                                                  << ""
                                                  << ""
                                                  << "ABCD";
    // With both locks present the two results part: the user lock still brings C to the front,
    // while the focus id names B, the room lock.
    QTest::newRow("room lock stays the focus") << "C"
                                               << "B"
                                               << "Z"
                                               << "B"
                                               << "C"
                                               << "B"
                                               << "CBAD";
}

void tst_PositionOrder::removeFocus()
{
    QFETCH(QString, userLock);
    QFETCH(QString, roomLock);
    QFETCH(QString, removed);
    QFETCH(QString, focusAfter);
    QFETCH(QString, userAfter);
    QFETCH(QString, roomAfter);
    QFETCH(QString, order);
    Fixture f;
    f.context.host = true;
    f.context.userLock = userLock;
    f.context.roomLock = roomLock;
    // The focus starts on the view being removed, so it has to find a new target in each row.
    f.context.focus = removed;
    f.order.removeFocus(removed);
    QCOMPARE(f.context.focus, focusAfter);
    QCOMPARE(f.context.userLock, userAfter);
    QCOMPARE(f.context.roomLock, roomAfter);
    QCOMPARE(f.names(), order);
}

// An order goes out if the user is host, follows, does not share the own screen and no share is
// shown. The first row meets all four, and each later row breaks exactly one.
void tst_PositionOrder::broadcastGates_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("sharingOwn");
    QTest::addColumn<bool>("shareShown");
    QTest::addColumn<bool>("sent");
    QTest::newRow("host, following") << true << true << false << false << true;
    QTest::newRow("host sharing the own screen") << true << true << true << false << false;
    QTest::newRow("share shown") << true << true << false << true << false;
    QTest::newRow("not following") << true << false << false << false << false;
    QTest::newRow("member") << false << true << false << false << false;
}

void tst_PositionOrder::broadcastGates()
{
    QFETCH(bool, host);
    QFETCH(bool, follow);
    QFETCH(bool, sharingOwn);
    QFETCH(bool, shareShown);
    QFETCH(bool, sent);
    Fixture f(3);
    f.context.host = host;
    f.context.follow = follow;
    f.context.sharingOwn = sharingOwn;
    if (shareShown) {
        f.order.setShare(2, QStringLiteral("s-windows-screenshare-1002"));
    }
    f.order.checkOrder();
    QCOMPARE(!f.context.orders.isEmpty(), sent);
    if (sent) {
        QCOMPARE(f.context.orders.first(), (QStringList{"A", "B", "C"}));
    }
}

// The focus column is the value that focusFollowed() must receive. The self values carry a u
// suffix because Qt Test checks a streamed value's type against the uint32_t column.
void tst_PositionOrder::applyOrder_data()
{
    QTest::addColumn<QString>("orders");
    QTest::addColumn<uint32_t>("self");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("focus");

    QTest::newRow("full order") << "D,C,B,A" << 0u << "DCBA" << false;
    // Unknown ids are skipped and do not take a position.
    QTest::newRow("unknown ids packed from the front") << "X,C,,Y,A" << 0u << "CABD" << false;
    // Nothing moves, yet the focus result is still reported once, as false.
    QTest::newRow("empty text") << "" << 0u << "ABCD" << false;
    // The first id ends in the own number 12, so the host has this user in focus. It names no view
    // here, so A takes the first position and the order stays as it was.
    QTest::newRow("own camera in front") << "s-windows-video-12,A" << 12u << "ABCD" << true;
    // The number is compared as a whole: 12 is just the beginning of 123.
    QTest::newRow("digits inside another id are not the own camera")
        << "s-windows-video-123,A" << 12u << "ABCD" << false;
    // The id ends in 12 and comes first, but a screen share does not count as the own camera.
    QTest::newRow("own share in front is not focus")
        << "s-windows-screenshare-1012" << 12u << "ABCD" << false;
}

void tst_PositionOrder::applyOrder()
{
    QFETCH(QString, orders);
    QFETCH(uint32_t, self);
    QFETCH(QString, expected);
    QFETCH(bool, focus);
    Fixture f;
    f.context.self = self;
    f.order.applyOrder(orders);
    QCOMPARE(f.names(), expected);
    // Compares the whole list, so exactly one report is required and a second one would fail.
    QCOMPARE(f.context.followedFocus, QList<bool>{focus});

    // While a share is shown the host's order is not applied at all.
    Fixture shared;
    // Set before applyOrder(), so the call is turned away early: the order stays and not even a
    // false focus is reported.
    shared.order.setShare(2, QStringLiteral("s-windows-screenshare-1002"));
    shared.order.applyOrder(QStringLiteral("D,C,B,A"));
    QCOMPARE(shared.names(), QStringLiteral("ABCD"));
    QVERIFY(shared.context.followedFocus.isEmpty());
}

// The views are plain objects, so no application object is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_PositionOrder)
#include "tst_positionfilter_order.moc"
