#pragma once

#include "base/jsonutil.h"
#include "config/layoutstyles.h"
#include "meeting/positionlayout.h"
#include "meeting/positionorder.h"
#include "services/room.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;
class TmSettingsModel;
class VideoRenderManager;
class VideoRenderWidget;

// The layout engine of the video area. The container hands it the render
// views that take part in the layout, the area's size, the layout style, the
// shown screen share and the focus requests; the filter keeps the views in
// one order (index 0 is the main position), follows and announces the host's
// order, keeps the room and user focus locks, lays the views out by style,
// share mode or debate camps, pages through them, and sets each view's
// stream layer (1: received big). It does not own the views.
//
// Room data is read from the room service's copies at each step; the
// "lock_focus" message goes to the signalling service by a queued call.
// GUI thread only.
class PositionFilter : public QObject
{
    Q_OBJECT

public:
    explicit PositionFilter(QWidget *parent = nullptr);
    ~PositionFilter() override;

    // Stores the area's size and lays out; a side below 1 lays out nothing.
    void setAreaSize(int width, int height);

    void addRenderView(VideoRenderWidget *view);
    void removeRenderView(VideoRenderWidget *view);
    // Live video first, paused after it (after views paused or resumed).
    void refreshOrder();
    void swapPosition(VideoRenderWidget *a, VideoRenderWidget *b);
    // Puts the view into the main position. 0: done (or already there with
    // force); 1: no views or a share is shown; 2: this user follows the host;
    // 3: the view is not laid out; 4: already in front without force.
    int focusView(VideoRenderWidget *view, bool force);
    void releaseRoomLock();
    // Announces the host's order while the room follows the host.
    void checkOrder();
    // The host's order as stream ids joined with ",".
    void applyOrder(const QString &orders);
    void publishSelfStreams(uint32_t uid);

    int viewCount() const;
    int videoViewCount() const;
    // The views in layout order.
    QList<VideoRenderWidget *> views() const;

    int positionStyle() const { return m_style; }
    int shareMode() const { return m_order.shareMode(); }
    uint32_t shareUid() const { return m_order.shareUid(); }
    QString shareStreamId() const { return m_order.shareStreamId(); }
    QRect contentRect() const { return m_contentRect; }

    virtual void relayout();
    // An unknown style acts as float_top.
    void setPositionStyle(PositionStyle style);
    // Enters, changes or (with an empty id) leaves the share state.
    void setScreenShareMode(uint32_t uid, const QString &streamId);
    // Chooses the share mode for the share's own style value.
    void applyShareStyle(int style);
    void setThreePointWide(bool wide);

    // The speaker caption under a shared screen (names and content).
    void setCurrentSpeaker(const QString &speakers, const QString &description);

    // The plain values the next relayout computes from.
    LayoutInput layoutInput() const;
    // Tests: a fixed DPI scale instead of the screen's (<= 0 reads it again).
    void setScaleFactor(double scale);

    QPushButton *moveLeftButton() const { return m_btnMoveLeft; }
    QPushButton *moveRightButton() const { return m_btnMoveRight; }
    QPushButton *moveUpButton() const { return m_btnMoveUp; }
    QPushButton *moveDownButton() const { return m_btnMoveDown; }
    QLabel *positiveLabel() const { return m_labelPositive; }
    QLabel *negativeLabel() const { return m_labelNegative; }
    QLabel *shareUserLabel() const { return m_labelShareUser; }

signals:
    void sigOrderChanged(QStringList oerders);
    // The host's lock or unlock for the whole room ("lock_focus").
    void sigSetLockFocus(QString cmd, json body, Room::Scope scope);
    // The float_right grid area (a null rectangle with a single view). The
    // filter also hands it to its container's slot setSubRect(QRect) when the
    // container has one, so the container need not connect this.
    void sigSubRectChanged(QRect rect);
    // What the own encoder choice depends on.
    void sigViewCountChanged(int liveViews);
    void sigStyleChanged(int style);
    void sigShareModeChanged(int mode);
    void sigFocusChanged(bool focus);

public slots:
    void extraMoveLeftBtnClicked();
    void extraMoveRightBtnClicked();
    void extraMoveUpBtnClicked();
    void extraMoveDownBtnClicked();
    void streamInfoUpdated();
    void removeFocus(QString streamid);
    void lockFocus(VideoRenderWidget *view);
    void requestFocus(VideoRenderWidget *view);

private:
    class ViewItem;
    class OrderContext;

    ViewItem *itemOf(VideoRenderWidget *view) const;
    static VideoRenderWidget *viewOf(PositionItem *item);
    void forgetView(QObject *view);
    void connectRegistry();
    void publishViewCount();
    void deleteExtraControls();
    void createExtraControls();
    QPushButton *createPagingButton(const char *name);
    void applyLayout(const LayoutResult &result);
    double scale() const;
    bool pageBy(QPushButton *button, int step);

    QSize m_size{-1, -1};
    QRect m_contentRect;
    int m_style = -1;
    int m_lastStyle = -1;
    // m_style is the float_left of a share, and m_lastStyle the style before it.
    bool m_styleSetByShare = false;
    QWidget *m_container = nullptr;
    QPointer<QPushButton> m_btnMoveLeft;
    QPointer<QPushButton> m_btnMoveRight;
    QPointer<QPushButton> m_btnMoveUp;
    QPointer<QPushButton> m_btnMoveDown;
    QPointer<QLabel> m_labelPositive;
    QPointer<QLabel> m_labelNegative;
    QPointer<QLabel> m_labelShareUser;
    QSharedPointer<TmSettingsModel> m_settings;
    bool m_threePointWide = false;
    QString m_speakers;
    QString m_description;
    double m_scaleOverride = 0.0;

    std::unique_ptr<OrderContext> m_context;
    PositionOrder m_order;
    std::map<VideoRenderWidget *, std::unique_ptr<ViewItem>> m_viewItems;
    QPointer<VideoRenderManager> m_registry;
};
