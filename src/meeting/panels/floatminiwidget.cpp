/*
 * Shows video streams in a small frameless window that stays on top, arranged in one of four
 * styles. Streams come in through setStreams and onVideoRenderAppended and go through
 * onVideoRenderRemoved; each has a view in m_views. The style buttons set m_style, the page
 * buttons shift the list position, and after each such change layoutViews places or hides the
 * views and resizes the window. The window's id is announced to the screen capture settings on
 * creation and taken back on destruction.
 */
#include "meeting/panels/floatminiwidget.h"

#include "base/paths.h"
#include "media/videorenderwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/records.h"
#include "widgets/appcontext.h"

#include <QAction>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

namespace {

const char kListPositionProperty[] = "current_pos";

// Null if the context, its controller or the settings do not exist.
ScreenCaptureSettings *captureSettings()
{
    AppContext *context = AppContext::instance();
    ScreenCaptureController *controller = context ? context->screenCaptureController() : nullptr;
    return controller ? controller->settings() : nullptr;
}

// Setting the data of the settings' add or remove action to a window id asks
// the capture to leave that window out or take it back in.
void announceExcludedWindow(bool add, quint64 id)
{
    ScreenCaptureSettings *settings = captureSettings();
    if (!settings) {
        qWarning() << "FloatMiniWidget: no capture settings, window" << id << "not"
                   << (add ? "excluded" : "taken back");
        return;
    }
    // A QPointer turns null when its action is destroyed, so a late call, such as one from the
    // destructor, does not touch a dead object.
    QPointer<QAction> action
        = add ? settings->privateMemberPointerA() : settings->privateMemberPointerB();
    if (action) {
        action->setData(QVariant::fromValue(qlonglong(id)));
    }
}

QPushButton *makeButton(QWidget *parent, const char *name, bool checkable)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    // A click leaves the keyboard focus where it is.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

FloatMiniWidget::FloatMiniWidget(QWidget *parent)
    : BaseWidget(parent)
{
    registerRecordMetaTypes();
    buildForm();
    setObjectName(QStringLiteral("FloatMiniWidgetInner"));

    const double s = dpiScale();
    // Needs the widgets that buildForm has made. The casts drop the fraction.
    m_widgetTitle->setFixedHeight(int(kTitleHeight * s));
    for (QPushButton *button : {m_btnShowNone, m_btnShowSelf, m_btnShowList, m_btnShowGrid}) {
        button->setFixedSize(int(kModeButtonSide * s), int(kModeButtonSide * s));
    }
    m_btnUp->setFixedSize(int(kPageButtonSide * s), int(kPageButtonSide * s));
    m_btnDown->setFixedSize(int(kPageButtonSide * s), int(kPageButtonSide * s));

    // Has to come before winId() below: changing the flags can recreate the native window under
    // another id, and the announced one would then be out of date.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    // close() deletes the object, so it must live on the heap, and a pointer to it is not valid
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    // The button ids are the style values themselves, so showStyleSelect can store the id it
    // receives as m_style.
    m_styleGroup.addButton(m_btnShowNone, StyleNone);
    m_styleGroup.addButton(m_btnShowSelf, StyleSelf);
    m_styleGroup.addButton(m_btnShowList, StyleList);
    m_styleGroup.addButton(m_btnShowGrid, StyleGrid);
    m_styleGroup.setExclusive(true);
    // buttonClicked comes for a user's click and for click(), but not for setChecked; setStreams
    // relies on that.
    connect(&m_styleGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &FloatMiniWidget::showStyleSelect);
    connect(m_btnUp, &QPushButton::clicked, this, &FloatMiniWidget::extraMoveUpBtnClicked);
    connect(m_btnDown, &QPushButton::clicked, this, &FloatMiniWidget::extraMoveDownBtnClicked);

    // The id is kept: the destructor takes back exactly the window it excluded.
    m_excludedId = quint64(winId());
    announceExcludedWindow(true, m_excludedId);
    // Compiled out: the Windows 7 layered window style has no X11 counterpart.
}

FloatMiniWidget::~FloatMiniWidget()
{
    announceExcludedWindow(false, m_excludedId);
}

void FloatMiniWidget::buildForm()
{
    resize(283, 274);
    setWindowTitle(tr("FloatMiniWidget"));

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_widgetTitle = new QWidget(this);
    m_widgetTitle->setObjectName(QStringLiteral("widget_title"));
    // Right to left, the first item added stands rightmost: the spacer takes the right end, and
    // from the left the buttons read none, self, list, grid.
    m_widgetTitle->setLayoutDirection(Qt::RightToLeft);
    auto *horizontalLayout = new QHBoxLayout(m_widgetTitle);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(8, 0, 8, 0);
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnShowGrid = makeButton(m_widgetTitle, "btn_show_grid", true);
    m_btnShowList = makeButton(m_widgetTitle, "btn_show_list", true);
    m_btnShowSelf = makeButton(m_widgetTitle, "btn_show_self", true);
    m_btnShowNone = makeButton(m_widgetTitle, "btn_show_none", true);
    horizontalLayout->addWidget(m_btnShowGrid);
    horizontalLayout->addWidget(m_btnShowList);
    horizontalLayout->addWidget(m_btnShowSelf);
    horizontalLayout->addWidget(m_btnShowNone);
    m_verticalLayout->addWidget(m_widgetTitle);

    m_btnUp = makeButton(this, "btn_up", false);
    m_verticalLayout->addWidget(m_btnUp, 0, Qt::AlignHCenter);

    m_widgetBody = new QWidget(this);
    m_widgetBody->setObjectName(QStringLiteral("widget_body"));
    m_verticalLayout->addWidget(m_widgetBody);

    m_btnDown = makeButton(this, "btn_down", false);
    m_verticalLayout->addWidget(m_btnDown, 0, Qt::AlignHCenter);
}

// Null for an id that is not in the group.
QPushButton *FloatMiniWidget::styleButton(int style) const
{
    return qobject_cast<QPushButton *>(m_styleGroup.button(style));
}

// The index in m_views of the first view the list shows. Before it is first set, the property is
// invalid and toInt gives 0, the start of the list.
int FloatMiniWidget::listPosition() const
{
    return m_btnUp->property(kListPositionProperty).toInt();
}

void FloatMiniWidget::setListPosition(int position)
{
    m_btnUp->setProperty(kListPositionProperty, position);
}

void FloatMiniWidget::showEvent(QShowEvent *event)
{
    BaseWidget::showEvent(event);
    // Placed at the first show only; later shows leave the window where it was moved to.
    if (!m_firstShow) {
        return;
    }
    m_firstShow = false;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // Leaves half a window's width free at the right: with a right edge of 1919 and a width of
    // 283, left is 1494.
    const int left = int(available.right() - width() * 1.5);
    const int top = int(height() * 0.5);
    setGeometry(left, top, width(), height());
}

// The view is a child of m_widgetBody, which owns it; m_views only refers to it. The stream info
// is set here, before setStreams asks the view whether it is the own one.
VideoRenderWidget *FloatMiniWidget::makeView(const TmStreamInfo &info)
{
    auto *view = new VideoRenderWidget(m_widgetBody, false);
    view->setStreamInfo(info);
    view->attachNativeView(true);
    view->setShowInfo(true);
    return view;
}

void FloatMiniWidget::setStreams(const QList<TmStreamInfo> &streams)
{
    for (const TmStreamInfo &info : streams) {
        VideoRenderWidget *view = makeView(info);
        // The own view goes to the front and the others keep their order: A, self, B becomes self,
        // A, B. List and grid follow this order.
        if (view->isSelf()) {
            m_views.prepend(view);
        } else {
            m_views.append(view);
        }
    }
    // Goes through the button so that its checked state, m_style and the layout change together;
    // the click ends in layoutViews.
    m_btnShowSelf->click();
}

void FloatMiniWidget::onVideoRenderAppended(TmStreamInfo info)
{
    // The list position stays, so in list style a new view beyond the visible range is not shown
    // until the user moves there.
    m_views.append(makeView(info));
    layoutViews();
}

void FloatMiniWidget::onVideoRenderRemoved(TmStreamInfo info)
{
    // Runs through the whole list, so every view with this stream id goes. The view leaves m_views
    // before it is closed, so that no layout can reach it afterwards.
    for (auto it = m_views.begin(); it != m_views.end();) {
        VideoRenderWidget *view = *it;
        if (view->streamId() == info.streamId) {
            it = m_views.erase(it);
            view->close();
        } else {
            ++it;
        }
    }
    // Back only as far as the last full page: the views shown stay in view and
    // a removal elsewhere does not move the list.
    int position = listPosition();
    // For a capacity of 3 and position 2, a drop from 5 views to 4 gives 2 + 3 > 4, so the
    // position becomes 1, where 1 + 3 = 4 ends the loop.
    while (position > 0 && position + kListCapacity > m_views.size()) {
        --position;
    }
    setListPosition(position);
    layoutViews();
}

void FloatMiniWidget::showStyleSelect(int id)
{
    m_style = id;
    layoutViews();
}

// Moves on to later views, one per click, until the last one is in sight: with 5 views and a
// capacity of 3 the position stops at 2.
void FloatMiniWidget::extraMoveUpBtnClicked()
{
    const int position = listPosition();
    if (position + kListCapacity < m_views.size()) {
        setListPosition(position + 1);
        layoutViews();
    }
}

// Moves back towards the first view and stops at position 0.
void FloatMiniWidget::extraMoveDownBtnClicked()
{
    const int position = listPosition();
    if (position > 0) {
        setListPosition(position - 1);
        layoutViews();
    }
}

// The one place that sets the geometry and visibility of the views. Each style works out the
// body's size, and the window's size follows from it, so a change to m_views, m_style or the
// position takes effect only once this has run.
void FloatMiniWidget::layoutViews()
{
    const double s = dpiScale();
    const int w = int(kViewWidth * s);
    const int h = int(kViewHeight * s);

    // Hidden for every style; only the list shows them again, so they vanish when another style is
    // chosen.
    m_btnUp->hide();
    m_btnDown->hide();

    // The size for StyleNone: no height, but one view's width, so that the title with its buttons
    // stays.
    QSize body(w, 0);
    switch (m_style) {
    case StyleSelf:
        // The body keeps this size even when no view is the own one.
        body = QSize(w, h);
        for (VideoRenderWidget *view : qAsConst(m_views)) {
            const bool self = view->isSelf();
            if (self) {
                view->setGeometry(0, 0, w, h);
            }
            view->setVisible(self);
        }
        break;
    case StyleList: {
        const int position = listPosition();
        int n = m_views.size();
        // When all views fit, both page buttons stay hidden. From here on n counts the visible
        // rows, while the loop below still goes over all views to hide the rest.
        if (n > kListCapacity) {
            m_btnUp->setVisible(position + kListCapacity < n);
            m_btnDown->setVisible(position != 0);
            n = kListCapacity;
        }
        // Multiplied first and cut to int once, so that the lost fractions do not add up over the
        // rows.
        body = QSize(w, int(kViewHeight * s * n));
        for (int i = 0; i < m_views.size(); ++i) {
            VideoRenderWidget *view = m_views.at(i);
            // At position 1 with a capacity of 3, views 1, 2 and 3 are shown in rows 0, 1 and 2.
            const bool shown = i >= position && i < position + kListCapacity;
            if (shown) {
                view->setGeometry(0, int(kViewHeight * s * (i - position)), w, h);
            }
            view->setVisible(shown);
        }
        break;
    }
    case StyleGrid: {
        const int n = m_views.size();
        // Two columns, rounded up to whole rows: 5 views take 3 rows, the last at row 2, column 0.
        // A single view gets one column, and no views give a body without height.
        const int rows = (n + 1) / 2;
        const int columns = n > 1 ? 2 : 1;
        body = QSize(int(kViewWidth * s * columns), int(kViewHeight * s * rows));
        for (int i = 0; i < n; ++i) {
            VideoRenderWidget *view = m_views.at(i);
            view->setGeometry(int(kViewWidth * s * (i % 2)), int(kViewHeight * s * (i / 2)), w, h);
            view->setVisible(true);
        }
        break;
    }
    case StyleNone:
    default:
        for (VideoRenderWidget *view : qAsConst(m_views)) {
            view->setVisible(false);
        }
        break;
    }
    m_widgetBody->setFixedSize(body);
    // The layout of a shown window still holds the old minimum size until it
    // runs again; without this the window could not shrink.
    m_verticalLayout->activate();

    const QMargins margins = m_verticalLayout->contentsMargins();
    int height = m_widgetTitle->height() + body.height() + margins.top() + margins.bottom();
    // isVisibleTo and not isVisible, which is false for every child while the window itself is
    // hidden; the height would then miss the buttons. The layout's spacing is 0, so the parts
    // simply add up.
    if (m_btnUp->isVisibleTo(this)) {
        height += m_btnUp->height();
    }
    if (m_btnDown->isVisibleTo(this)) {
        height += m_btnDown->height();
    }
    resize(body.width() + margins.left() + margins.right(), height);
}
