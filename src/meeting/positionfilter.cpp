/*
 * Places the meeting's video views and keeps their order in step with focus, locks and screen
 * shares. ViewItem presents a widget to the order rules in m_order, and OrderContext gives those
 * rules the room and registry state and sends their results out as signals. A layout pass copies
 * everything into a LayoutInput, lets PositionLayout compute the result and applies it by list
 * index, so the order must not change in between. Style and share changes rebuild the paging
 * buttons and labels before the pass, because their sizes and the page position are part of the
 * input.
 */
#include "positionfilter.h"

#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "kernel/ikernel.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "widgets/appcontext.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

const QLatin1String kShareMarker("screenshare");
const char kCurrentPos[] = "current_pos";
const char kCapacity[] = "capacity";
const char kLockFocusCmd[] = "lock_focus";

// Looked up at each call instead of kept, so callers must expect null whenever the kernel or the
// service isn't there.
IRoomService *roomService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<IRoomService>() : nullptr;
}

ISiglingService *siglingService()
{
    IKernel *kernel = getKernel();
    return kernel ? kernel->getInterface<ISiglingService>() : nullptr;
}

// The application's user configuration comes first; without an application context the render
// context supplies the model. The constructor and the layout code both allow for a null result.
QSharedPointer<TmSettingsModel> settingsModel()
{
    if (AppContext *context = AppContext::instance()) {
        return context->userConfig().settingsModel();
    }
    return RenderContext::settingsModel();
}

// A dynamic property that was never set is an invalid QVariant, which fails to convert and gives
// the fallback, just as a null object does.
int intProperty(const QObject *object, const char *name, int fallback)
{
    if (!object) {
        return fallback;
    }
    bool ok = false;
    const int value = object->property(name).toInt(&ok);
    return ok ? value : fallback;
}

// Position and visibility are independent: a part that the layout left open keeps its present
// state.
void applyControl(QWidget *control, const ControlPlacement &placement)
{
    if (!control) {
        return;
    }
    if (placement.position) {
        control->move(*placement.position);
    }
    if (placement.visibility == LayoutVisibility::Show) {
        control->show();
        // Sibling widgets overlap in stacking order, so a shown control is lifted above the video
        // views.
        control->raise();
    } else if (placement.visibility == LayoutVisibility::Hide) {
        control->hide();
    }
}

} // namespace

// A render view as the order rules see it.
class PositionFilter::ViewItem : public PositionItem
{
public:
    explicit ViewItem(VideoRenderWidget *view)
        : m_view(view)
    {
    }

    VideoRenderWidget *view() const { return m_view; }

    QString streamId() const override { return m_view->streamId(); }
    uint32_t ownerId() const override { return m_view->peerId(); }
    bool isScreenShare() const override { return m_view->isScreenShare(); }
    bool isVideoPaused() const override { return m_view->isVideoPaused(); }

    // Together with setPlace this lets the order rules read one view's complete place and give it
    // to another.
    PositionPlace place() const override
    {
        PositionPlace place;
        // Whether the layout shows it, not whether the window is on screen.
        place.visible = !m_view->isHidden();
        place.placed = m_view->isPlaced();
        place.layer = m_view->videoStreamLayer();
        place.geometry = m_view->geometry();
        place.minimumSize = m_view->minimumSize();
        place.maximumSize = m_view->maximumSize();
        return place;
    }

    void setPlace(const PositionPlace &place) override
    {
        // The size limits must come before the geometry, because Qt clamps setGeometry to them.
        // applyLayout gives views a fixed size, so one fixed at 160x90 would stay that small when
        // handed a place of 1280x720.
        m_view->setMinimumSize(place.minimumSize);
        m_view->setMaximumSize(place.maximumSize);
        m_view->setGeometry(place.geometry);
        m_view->setPlaced(place.placed);
        m_view->setVideoStreamLayer(place.layer);
        m_view->setVisible(place.visible);
    }

    void hideRoomLockMark() override
    {
        // A view may have no such label, so it is tested first.
        if (QLabel *mark = m_view->roomLockMark()) {
            mark->setVisible(false);
        }
    }

    void hideUserLockMark() override
    {
        if (QLabel *mark = m_view->userLockMark()) {
            mark->setVisible(false);
        }
    }

private:
    // Not owned. When the widget is deleted, forgetView has to drop this item before anything
    // calls through the pointer again.
    VideoRenderWidget *m_view;
};

// The room, the own share and the view registry, read afresh at each step.
class PositionFilter::OrderContext : public PositionOrderContext
{
public:
    explicit OrderContext(PositionFilter *filter)
        : m_filter(filter)
    {
    }

    bool isHost() override
    {
        IRoomService *room = roomService();
        return room && room->getCurrentPeer().role == PeerInfo::kRoleHost;
    }

    bool followsHost() override
    {
        IRoomService *room = roomService();
        return room && room->getRoom().roomlayoutfollow;
    }

    // Every state other than idle counts as sharing. If any link of the chain from context to
    // settings is missing, the answer is no.
    bool isSharingOwnScreen() override
    {
        AppContext *context = AppContext::instance();
        ScreenCaptureController *controller
            = context ? context->screenCaptureController() : nullptr;
        ScreenCaptureSettings *settings = controller ? controller->settings() : nullptr;
        return settings && settings->shareState() != ScreenCaptureSettings::kShareIdle;
    }

    uint32_t currentId() override
    {
        IRoomService *room = roomService();
        return room ? room->getCurrentId() : 0;
    }

    // Focus and both locks are kept in the registry, not in this class; these methods only pass
    // them through.
    QString focusStreamId() override { return VideoRenderManager::instance()->focusStreamId(); }
    void setFocusStreamId(const QString &streamId) override
    {
        VideoRenderManager::instance()->setFocusStreamId(streamId);
    }
    QString roomLockStreamId() override
    {
        return VideoRenderManager::instance()->roomLockStreamId();
    }
    void setRoomLockStreamId(const QString &streamId) override
    {
        VideoRenderManager::instance()->setRoomLockStreamId(streamId);
    }
    QString userLockStreamId() override
    {
        return VideoRenderManager::instance()->userLockStreamId();
    }
    void setUserLockStreamId(const QString &streamId) override
    {
        VideoRenderManager::instance()->setUserLockStreamId(streamId);
    }

    // The order rules know no signals; what they report leaves through the filter that owns this
    // context.
    void orderChanged(const QStringList &order) override { emit m_filter->sigOrderChanged(order); }
    void sendLockFocus(const json &body) override
    {
        emit m_filter->sigSetLockFocus(QString::fromLatin1(kLockFocusCmd), body, Room::ScopeRoom);
    }
    void focusFollowed(bool focus) override { emit m_filter->sigFocusChanged(focus); }

private:
    PositionFilter *m_filter;
};

// m_order receives the raw pointer to the context, so m_context has to be constructed before it.
// Members are initialised in the order of their declaration, not of this list, so the two
// declarations must not change places.
PositionFilter::PositionFilter(QWidget *parent)
    : QObject(parent)
    , m_container(parent)
    , m_settings(settingsModel())
    , m_context(std::make_unique<OrderContext>(this))
    , m_order(m_context.get())
{
    // json and Room::Scope are arguments of sigSetLockFocus; Qt can only copy them into a queued
    // connection when their types are registered.
    registerJsonMetaType();
    qRegisterMetaType<Room::Scope>("Room::Scope");

    if (m_settings) {
        // The setting is part of the layout input, so a change of it shows at once.
        connect(m_settings.data(), &TmSettingsModel::sigShareWithOthersShow, this,
                &PositionFilter::relayout);
    }
    if (IRoomService *room = roomService()) {
        // In a debate room the roles come from the peers' application data, so a changed peer can
        // move views.
        connect(room, &IRoomService::sigPeerUpdate, this, &PositionFilter::relayout);
    }
    if (VideoRenderManager::instance()->canOpenProjector()) {
        VideoRenderManager::instance()->openProjector();
    }
    // Signalling runs on the kernel thread.
    connect(this, &PositionFilter::sigSetLockFocus, this,
            [](const QString &cmd, const json &body, Room::Scope scope) {
                // The service is looked up for each message. The QPointer is copied into the
                // queued call and tested again there, as the service may go before the call runs.
                QPointer<ISiglingService> service(siglingService());
                if (!service) {
                    qWarning() << "PositionFilter: no signalling service for" << cmd;
                    return;
                }
                QMetaObject::invokeMethod(
                    service.data(),
                    [service, cmd, body, scope] {
                        if (service) {
                            service->sendSigling(cmd, body, scope);
                        }
                    },
                    Qt::QueuedConnection);
            });
    connectRegistry();
}

// Defined here because the unique_ptr members need the complete ViewItem and OrderContext types,
// which exist only in this file.
PositionFilter::~PositionFilter() = default;

// Moves the sigRemoveFocus connection to the registry that is current now. It runs in the
// constructor and before each view is added, and does nothing when the registry is unchanged, so
// the connection isn't doubled.
void PositionFilter::connectRegistry()
{
    // The registry is recreated when its last view goes; follow the current one.
    VideoRenderManager *registry = VideoRenderManager::instance().data();
    if (m_registry == registry) {
        return;
    }
    if (m_registry) {
        // The null signal and slot drop whatever the old registry still had connected to this
        // object.
        disconnect(m_registry, nullptr, this, nullptr);
    }
    m_registry = registry;
    connect(registry, &VideoRenderManager::sigRemoveFocus, this, &PositionFilter::removeFocus);
}

// Null means that the view isn't laid out here; callers use this both as a lookup and as a
// membership test.
PositionFilter::ViewItem *PositionFilter::itemOf(VideoRenderWidget *view) const
{
    const auto it = m_viewItems.find(view);
    return it == m_viewItems.end() ? nullptr : it->second.get();
}

VideoRenderWidget *PositionFilter::viewOf(PositionItem *item)
{
    // The static cast holds because addRenderView puts only ViewItem objects into m_order. Another
    // kind of PositionItem in that list would break it.
    return item ? static_cast<ViewItem *>(item)->view() : nullptr;
}

// Runs from the destroyed signal, when the derived parts of the widget are already gone. Only
// addresses are compared, and the map key is the one thing used.
void PositionFilter::forgetView(QObject *view)
{
    // A view deleted while laid out: drop it without touching it.
    for (auto it = m_viewItems.begin(); it != m_viewItems.end(); ++it) {
        if (static_cast<QObject *>(it->first) == view) {
            // The order list holds a raw pointer to the item, so it has to let go before the erase
            // frees it.
            m_order.remove(it->second.get());
            m_viewItems.erase(it);
            publishViewCount();
            return;
        }
    }
}

void PositionFilter::publishViewCount()
{
    emit sigViewCountChanged(videoViewCount());
}

double PositionFilter::scale() const
{
    // An override of 0 or less means none, and the screen's own scale applies.
    return m_scaleOverride > 0.0 ? m_scaleOverride : dpiScale();
}

void PositionFilter::setScaleFactor(double scale)
{
    // Takes effect at the next layout pass. Paging buttons keep the size they were created with
    // until they are rebuilt.
    m_scaleOverride = scale;
}

void PositionFilter::setAreaSize(int width, int height)
{
    // A width or height below 1 is stored as well, but relayout then leaves the views where they
    // are.
    m_size = QSize(width, height);
    relayout();
}

// Takes a view into the layout. The map owns the item, the order list only refers to it, and the
// widget stays with its owner.
void PositionFilter::addRenderView(VideoRenderWidget *view)
{
    // Adding the same view twice would put two items for one widget into the order, so the second
    // call is ignored.
    if (!view || itemOf(view)) {
        return;
    }
    connectRegistry();
    auto owned = std::make_unique<ViewItem>(view);
    ViewItem *item = owned.get();
    m_viewItems.emplace(view, std::move(owned));
    // Connected before the view enters the order, so that a deletion at any later time clears both
    // the map and the list.
    connect(view, &QObject::destroyed, this, &PositionFilter::forgetView);

    // ViewItem reports a view as visible unless it is hidden, so it is shown before the order
    // rules can look at it.
    view->show();
    m_order.add(item);
    publishViewCount();
    relayout();
    // Comes after the layout pass, so with a usable area the new view has its place before the
    // order is checked.
    checkOrder();
    connect(view, &VideoRenderWidget::sigStreamInfoUpdated, this,
            &PositionFilter::streamInfoUpdated, Qt::UniqueConnection);
}

// Takes a view out without deleting it. A null or unknown view changes neither list nor map, but
// the count is still announced, the pager reset and the layout renewed.
void PositionFilter::removeRenderView(VideoRenderWidget *view)
{
    qDebug() << "VideoContainer::removeRenderView" << (view ? view->streamId() : QString());
    const auto it = m_viewItems.find(view);
    if (it != m_viewItems.end()) {
        // Out of the order first, then out of the map, since the erase destroys the item.
        m_order.remove(it->second.get());
        m_viewItems.erase(it);
        // The view lives on outside the layout; its later deletion no longer concerns this object.
        disconnect(view, &QObject::destroyed, this, &PositionFilter::forgetView);
        // A view out of the layout no longer holds the stream big.
        view->setVideoStreamLayer(0);
        view->setPlaced(false);
    }
    publishViewCount();
    if (m_btnMoveLeft) {
        // With one view fewer the old page position may lie beyond the end, so the horizontal
        // pager starts again at the first one.
        m_btnMoveLeft->setProperty(kCurrentPos, 1);
    }
    relayout();
    checkOrder();
    if (view) {
        disconnect(view, &VideoRenderWidget::sigStreamInfoUpdated, this,
                   &PositionFilter::streamInfoUpdated);
    }
}

void PositionFilter::streamInfoUpdated()
{
    // Only the count is announced again; views and order stay as they are.
    publishViewCount();
}

void PositionFilter::refreshOrder()
{
    m_order.refreshOrder();
}

// Exchanges two views that are both laid out. Two views of the same stream are left alone, and if
// either one isn't laid out the order is only checked.
void PositionFilter::swapPosition(VideoRenderWidget *a, VideoRenderWidget *b)
{
    if (!a || !b) {
        qWarning() << "PositionFilter::swapPosition find empty pointer";
        return;
    }
    if (a->streamId() == b->streamId()) {
        return;
    }
    ViewItem *itemA = itemOf(a);
    ViewItem *itemB = itemOf(b);
    if (itemA && itemB) {
        m_order.swapPosition(itemA, itemB);
    } else {
        m_order.checkOrder();
    }
}

int PositionFilter::focusView(VideoRenderWidget *view, bool force)
{
    // A view that isn't laid out reaches the order rules as a null item.
    return m_order.focusView(itemOf(view), force);
}

void PositionFilter::lockFocus(VideoRenderWidget *view)
{
    if (!view) {
        return;
    }
    if (ViewItem *item = itemOf(view)) {
        m_order.lockFocus(item);
        return;
    }
    // Not laid out: refused, but the host's lock state still goes out.
    ViewItem outside(view);
    // This item lives on the stack for the one call, so the order rules must not keep a pointer to
    // it.
    m_order.lockFocus(&outside);
}

void PositionFilter::releaseRoomLock()
{
    m_order.releaseRoomLock();
}

void PositionFilter::requestFocus(VideoRenderWidget *view)
{
    if (!view) {
        return;
    }
    if (ViewItem *item = itemOf(view)) {
        m_order.requestFocus(item);
        return;
    }
    // Built for this call only, as in lockFocus, so that a request for a view outside the layout
    // still reaches the order rules with its stream and owner.
    ViewItem outside(view);
    m_order.requestFocus(&outside);
}

void PositionFilter::removeFocus(QString streamid)
{
    m_order.removeFocus(streamid);
}

void PositionFilter::checkOrder()
{
    m_order.checkOrder();
}

void PositionFilter::applyOrder(const QString &orders)
{
    m_order.applyOrder(orders);
}

// Sets the projector's focus user in any case, and then makes the stream at the main position, the
// first in the order, the focus stream.
void PositionFilter::publishSelfStreams(uint32_t uid)
{
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    registry->setProjectorFocusUid(uid);
    if (m_order.count() == 0) {
        qWarning() << "PositionFilter::publishSelfStreams m_items is empty!";
        return;
    }
    registry->setFocusStreamId(m_order.items().first()->streamId());
}

int PositionFilter::viewCount() const
{
    return m_order.count();
}

int PositionFilter::videoViewCount() const
{
    return m_order.videoCount();
}

// The list follows the layout order, with the view at the main position first.
QList<VideoRenderWidget *> PositionFilter::views() const
{
    QList<VideoRenderWidget *> result;
    result.reserve(m_order.count());
    for (PositionItem *item : m_order.items()) {
        result.append(viewOf(item));
    }
    return result;
}

// Applies a chosen style, remembers the previous one and rebuilds the controls that belong to it.
void PositionFilter::setPositionStyle(PositionStyle style)
{
    int value = PositionLayout::normalizedStyle(int(style));
    // A negative result means that the style isn't known; FloatTop takes its place.
    if (value < 0) {
        value = FloatTop;
    }
    // Sent while m_style still holds the old value, so receivers should use the argument.
    emit sigStyleChanged(value);
    // -1 means that no style was set yet. A first pick of FloatTop stores FloatTop in both fields;
    // a later pick of FloatLeftBig leaves FloatTop as the last style.
    m_lastStyle = m_style == -1 ? value : m_style;
    m_style = value;
    // The user's pick is the style a share's float_left returns to.
    m_styleSetByShare = false;
    deleteExtraControls();
    createExtraControls();
    relayout();
}

// Starts, retargets or ends a share; an empty stream id means the end. The share is recorded
// before the controls are rebuilt, because createExtraControls asks whether one is running.
void PositionFilter::setScreenShareMode(uint32_t uid, const QString &streamId)
{
    qInfo() << "PositionFilter::setScreenShareMode" << uid << streamId;
    // Ending a share when there is none must not touch the style, or a FloatLeft view would be
    // switched back for no reason.
    if (streamId.isEmpty() && m_order.shareStreamId().isEmpty()) {
        return;
    }
    m_order.setShare(uid, streamId);
    if (streamId.isEmpty()) {
        m_order.setShareMode(Traditional);
        // Only a style that is still FloatLeft goes back. If the user picked FloatTop during the
        // share, FloatTop stays.
        if (m_style == FloatLeft) {
            m_style = m_lastStyle;
        }
        m_styleSetByShare = false;
    }
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    registry->setProjectorShareUid(uid);
    // With no sharer the projector turns to the owner of the view at the main position.
    if (uid == 0 && m_order.count() > 0) {
        registry->setProjectorFocusUid(m_order.items().first()->ownerId());
    }
    deleteExtraControls();
    createExtraControls();
    relayout();
}

// Chooses how a running share is shown. The viewer's own setting wins unless it is SystemDefault,
// in which case the given style counts; the projector and a paused camera can then still force
// Traditional.
void PositionFilter::applyShareStyle(int style)
{
    int mode = m_settings ? m_settings->currentShareStyle() : SystemDefault;
    if (mode == SystemDefault) {
        mode = style;
    }
    mode = PositionLayout::normalizedShareMode(mode);
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    const bool projector = registry->canOpenProjector();
    if (projector) {
        // When a projector can be opened, the share is always shown the traditional way here,
        // whatever the setting says.
        mode = Traditional;
    }
    // ThreePoint needs the sharer's camera picture. The camera is the first item with the sharer's
    // id whose stream id lacks the share marker; if it is paused the mode falls back, and if there
    // is no such item the mode stays.
    if (mode == ThreePoint) {
        for (PositionItem *item : m_order.items()) {
            if (item->ownerId() == m_order.shareUid() && !item->streamId().contains(kShareMarker)) {
                if (item->isVideoPaused()) {
                    mode = Traditional;
                }
                break;
            }
        }
    }
    // Set before the controls are rebuilt below, since outside Traditional a share gets none.
    m_order.setShareMode(mode);
    qInfo().noquote() << "PositionFilter::applyShareStyle" << style << "mode" << mode;

    if (mode == Traditional && m_order.count() > 0) {
        PositionItem *share = nullptr;
        for (PositionItem *item : m_order.items()) {
            if (item->streamId().contains(kShareMarker)) {
                share = item;
                break;
            }
        }
        // Two swaps in this order: with A, C, the sharer's camera and the share in the list, the
        // first gives share, C, camera, A and the second gives share, camera, C, A. The camera is
        // searched after the first swap, because that one may have moved it.
        if (share) {
            // The share to the main position, the sharer's camera next to it.
            m_order.swapPosition(share, m_order.items().first());
            PositionItem *camera = nullptr;
            for (PositionItem *item : m_order.items()) {
                if (item->ownerId() == share->ownerId()
                    && !item->streamId().contains(kShareMarker)) {
                    camera = item;
                    break;
                }
            }
            // The camera pointer is null when the sharer has no camera view, and value(1) is null
            // when the list has a single item.
            m_order.swapPosition(camera, m_order.items().value(1));
        }
        if (!projector) {
            // Every retarget announces the share again: only the first of
            // them finds the viewer's own style to return to.
            if (!m_styleSetByShare) {
                // Coming from FloatTop, the first announcement stores FloatTop and switches to
                // FloatLeft. Without the flag the second one would store FloatLeft, and the end of
                // the share would have nothing else to return to.
                m_lastStyle = m_style;
                m_styleSetByShare = true;
            }
            m_style = FloatLeft;
        }
    }
    if (mode == Traditional) {
        m_order.checkOrder();
    }
    // The registry and the signal get the mode that was finally chosen, not the one requested.
    registry->setShareLayoutValue(mode);
    emit sigShareModeChanged(mode);
    deleteExtraControls();
    createExtraControls();
    relayout();
}

void PositionFilter::setThreePointWide(bool wide)
{
    // Only stored; the next layout pass uses it.
    m_threePointWide = wide;
}

void PositionFilter::setCurrentSpeaker(const QString &speakers, const QString &description)
{
    // Only stored, like the width above; the caption follows at the next layout pass.
    m_speakers = speakers;
    m_description = description;
}

// Collects order, room, style, share and control state into one value, so that the computation
// needs no widgets. There is one entry for each ordered item, in the same sequence, because
// applyLayout matches the results by index.
LayoutInput PositionFilter::layoutInput() const
{
    LayoutInput input;
    IRoomService *room = roomService();
    const Room roomRecord = room ? room->getRoom() : Room();
    input.roomType = roomRecord.roomtype;
    input.captionColor = roomRecord.fontcolor;
    input.captionSpeakers = m_speakers;
    input.captionDescription = m_description;

    // Debate roles are looked up for this room type only; other rooms skip the peer records.
    const bool debate = input.roomType == 1;
    input.items.reserve(m_order.count());
    for (PositionItem *item : m_order.items()) {
        LayoutItem layoutItem;
        layoutItem.streamId = item->streamId();
        layoutItem.ownerId = item->ownerId();
        layoutItem.screenShare = item->isScreenShare();
        layoutItem.paused = item->isVideoPaused();
        // An owner who has already left is passed over. getPeer can still fail by throwing a
        // QString, and the item then keeps its default role while the rest of the layout goes on.
        if (debate && room && room->hasPeer(layoutItem.ownerId)) {
            try {
                layoutItem.debateRole
                    = PositionLayout::debateRoleOf(room->getPeer(layoutItem.ownerId).appdata);
            } catch (const QString &error) {
                qWarning() << "PositionFilter::relayout" << error;
            }
        }
        input.items.append(layoutItem);
    }

    input.area = m_size;
    input.scale = scale();
    input.style = m_style;
    input.shareMode = m_order.shareMode();
    input.shareStreamId = m_order.shareStreamId();
    input.shareUid = m_order.shareUid();
    input.threePointWide = m_threePointWide;
    // Without a settings model this counts as switched on.
    input.shareWithOthersShow = m_settings ? m_settings->shareWithOthersShow() : true;
    // The page position lives on one button of a pair: the up button for FloatLeftBig, the left
    // one otherwise. A missing button reads as position 1.
    const QPushButton *pager = m_style == FloatLeftBig ? m_btnMoveUp.data() : m_btnMoveLeft.data();
    input.currentPos = intProperty(pager, kCurrentPos, 1);
    // A button that doesn't exist contributes an invalid size.
    input.moveLeftSize = m_btnMoveLeft ? m_btnMoveLeft->size() : QSize();
    input.moveRightSize = m_btnMoveRight ? m_btnMoveRight->size() : QSize();
    input.moveUpSize = m_btnMoveUp ? m_btnMoveUp->size() : QSize();
    input.moveDownSize = m_btnMoveDown ? m_btnMoveDown->size() : QSize();
    return input;
}

void PositionFilter::relayout()
{
    // Happens before the first setAreaSize or with a collapsed area. Nothing is computed, so the
    // views keep their last geometry.
    if (m_size.width() < 1 || m_size.height() < 1) {
        return;
    }
    applyLayout(PositionLayout::compute(layoutInput()));
    if (m_container) {
        m_container->update();
    }
}

// Carries a computed result over to the widgets. Optional values that aren't set leave the
// matching property as it is.
void PositionFilter::applyLayout(const LayoutResult &result)
{
    if (!result.laidOut) {
        return;
    }
    m_contentRect = result.contentRect;
    const QList<PositionItem *> &items = m_order.items();
    // Result i belongs to item i; the shorter of the two lists ends the loop.
    for (int i = 0; i < items.size() && i < int(result.items.size()); ++i) {
        VideoRenderWidget *view = viewOf(items.at(i));
        const ItemPlacement &placement = result.items.at(i);
        if (placement.normalInfo) {
            view->updateShowNormalInfo(*placement.normalInfo);
        }
        if (placement.geometry) {
            // The fixed size is renewed first, since the limits from the previous pass would
            // otherwise clamp the new geometry.
            view->setFixedSize(placement.geometry->size());
            view->setGeometry(*placement.geometry);
        }
        if (placement.placed) {
            view->setPlaced(*placement.placed);
        }
        if (placement.layer) {
            view->setVideoStreamLayer(*placement.layer);
        }
        if (placement.visibility == LayoutVisibility::Show) {
            view->show();
        } else if (placement.visibility == LayoutVisibility::Hide) {
            view->hide();
        }
        if (placement.showInfo) {
            view->setShowInfo(*placement.showInfo);
        }
    }

    // Controls follow after the views, so that their raise puts them on top of everything just
    // shown.
    applyControl(m_btnMoveLeft, result.moveLeft);
    applyControl(m_btnMoveRight, result.moveRight);
    applyControl(m_btnMoveUp, result.moveUp);
    applyControl(m_btnMoveDown, result.moveDown);
    QPushButton *pager = nullptr;
    if (result.paging == LayoutResult::Paging::Horizontal) {
        pager = m_btnMoveLeft;
    } else if (result.paging == LayoutResult::Paging::Vertical) {
        pager = m_btnMoveUp;
    }
    // Capacity and position are written to the button that layoutInput and pageBy read them from.
    // The computation may return a different position from the one it was given, and that one then
    // counts.
    if (pager && result.capacity) {
        pager->setProperty(kCapacity, *result.capacity);
    }
    if (pager && result.currentPos) {
        pager->setProperty(kCurrentPos, *result.currentPos);
    }

    if (result.caption && m_labelShareUser) {
        m_labelShareUser->setText(result.captionHtml);
        m_labelShareUser->setGeometry(*result.caption);
    }

    // The two debate labels are made on the first result that needs them and then only moved,
    // until deleteExtraControls removes them.
    if (result.positiveLabel && result.negativeLabel && m_container) {
        auto makeLabel = [this](const char *name, const QString &text) {
            auto *label = new QLabel(text, m_container);
            label->setObjectName(QLatin1String(name));
            label->setAlignment(Qt::AlignCenter);
            label->show();
            label->raise();
            return label;
        };
        if (!m_labelPositive) {
            m_labelPositive = makeLabel("label_positive", tr("Positive"));
        }
        if (!m_labelNegative) {
            m_labelNegative = makeLabel("label_negative", tr("Negative"));
        }
        m_labelPositive->setFixedSize(result.positiveLabel->size());
        m_labelPositive->move(result.positiveLabel->topLeft());
        m_labelNegative->setFixedSize(result.negativeLabel->size());
        m_labelNegative->move(result.negativeLabel->topLeft());
    }

    if (result.subRect) {
        // The container frames the grid area through its setSubRect slot.
        if (m_container && m_container->metaObject()->indexOfSlot("setSubRect(QRect)") >= 0) {
            QMetaObject::invokeMethod(m_container, "setSubRect", Qt::DirectConnection,
                                      Q_ARG(QRect, *result.subRect));
        }
        emit sigSubRectChanged(*result.subRect);
    }
}

// Must run before createExtraControls, which overwrites the pointers. Hiding acts at once, while
// deleteLater leaves the objects alive until control returns to the event loop.
void PositionFilter::deleteExtraControls()
{
    // The clicks are disconnected and the pointers cleared straight away, so the rest of the code
    // treats the buttons as gone even though they are deleted later.
    for (QPointer<QPushButton> *button :
         {&m_btnMoveLeft, &m_btnMoveRight, &m_btnMoveUp, &m_btnMoveDown}) {
        if (*button) {
            (*button)->hide();
            (*button)->disconnect(this);
            (*button)->deleteLater();
        }
        *button = nullptr;
    }
    for (QPointer<QLabel> *label : {&m_labelPositive, &m_labelNegative, &m_labelShareUser}) {
        if (*label) {
            (*label)->hide();
            (*label)->deleteLater();
        }
        *label = nullptr;
    }
}

QPushButton *PositionFilter::createPagingButton(const char *name)
{
    auto *button = new QPushButton(m_container);
    button->setObjectName(QLatin1String(name));
    // The scale is read at creation, and the layout later gets this size through layoutInput.
    button->setFixedSize(PositionLayout::pagingButtonSize(scale()));
    // Clicking a pager doesn't take the keyboard focus from the meeting.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
    button->raise();
    return button;
}

// Creates only what the current style needs: left and right buttons for FloatTop, up and down
// buttons plus the caption for FloatLeftBig, and the caption alone for FloatLeft during a share.
// m_style and the share state must be up to date beforehand.
void PositionFilter::createExtraControls()
{
    // Without a container the controls would become windows of their own.
    if (!m_container) {
        return;
    }
    const bool shareShown = !m_order.shareStreamId().isEmpty();
    // The other share modes get neither paging buttons nor a caption.
    if (shareShown && m_order.shareMode() != Traditional) {
        return;
    }
    auto makeShareUserLabel = [this] {
        m_labelShareUser = new QLabel(m_container);
        m_labelShareUser->setObjectName(QStringLiteral("label_share_user"));
        m_labelShareUser->setTextFormat(Qt::RichText);
        // The caption lies over video, so clicks pass through to the widget below it.
        m_labelShareUser->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_labelShareUser->show();
        m_labelShareUser->raise();
    };
    if (m_style == FloatTop) {
        m_btnMoveLeft = createPagingButton("btn_move_left");
        m_btnMoveRight = createPagingButton("btn_move_right");
        // Position 1 is the first page position. It is kept on this button for both directions.
        m_btnMoveLeft->setProperty(kCurrentPos, 1);
        connect(m_btnMoveLeft, &QPushButton::clicked, this,
                &PositionFilter::extraMoveLeftBtnClicked);
        connect(m_btnMoveRight, &QPushButton::clicked, this,
                &PositionFilter::extraMoveRightBtnClicked);
    } else if (m_style == FloatLeftBig) {
        m_btnMoveUp = createPagingButton("btn_move_up");
        m_btnMoveDown = createPagingButton("btn_move_down");
        m_btnMoveUp->setProperty(kCurrentPos, 1);
        connect(m_btnMoveUp, &QPushButton::clicked, this, &PositionFilter::extraMoveUpBtnClicked);
        connect(m_btnMoveDown, &QPushButton::clicked, this,
                &PositionFilter::extraMoveDownBtnClicked);
        makeShareUserLabel();
    } else if (m_style == FloatLeft && shareShown) {
        makeShareUserLabel();
    }
}

// Moves the page by one view, not by a whole page, and lays out again. The given button is the one
// that holds the state, and false means that the end was reached.
bool PositionFilter::pageBy(QPushButton *button, int step)
{
    if (!button) {
        return false;
    }
    const int current = intProperty(button, kCurrentPos, 1);
    if (step < 0) {
        if (current <= 1) {
            // Position 1 is the lowest, so there is nothing further back.
            return false;
        }
    } else if (current + intProperty(button, kCapacity, 0) >= m_order.count()) {
        return false;
    }
    button->setProperty(kCurrentPos, current + step);
    // The pass reads the new position from the button and may write a corrected one back.
    relayout();
    return true;
}

void PositionFilter::extraMoveLeftBtnClicked()
{
    pageBy(m_btnMoveLeft, -1);
}

void PositionFilter::extraMoveRightBtnClicked()
{
    // The left button is right here too, because it holds the position and capacity for the pair.
    pageBy(m_btnMoveLeft, 1);
}

void PositionFilter::extraMoveUpBtnClicked()
{
    pageBy(m_btnMoveUp, -1);
}

void PositionFilter::extraMoveDownBtnClicked()
{
    // As with the horizontal pair, the state for both directions is on the up button.
    pageBy(m_btnMoveUp, 1);
}
