/*
 * Hosts the native window the engine draws into and decides when Qt may paint there. Frames go
 * from deliverFrame() through the repaint request to renderFrame(), which switches Qt's updates
 * off and restarts a timer; when the timer runs out, the view counts as timed out and the next
 * move or resize lets Qt paint again. Name, mute marks and info text live in small native windows
 * beside the view, not inside it. The setters and the geometry events therefore lead to
 * adjustItems(), which works out afresh which of those windows show and where.
 */
#include "videosoftwarerenderwidget.h"

#include "base/paths.h"
#include "media/nativeplacerepaint.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEllipsis = QStringLiteral("...");
const char *kMuteImage = ":/Resources/main/render/mute.png";
// Where Qt paints the view itself: the bars of the engine's picture while
// video is on, the background of the big name while it is off.
const QColor kPictureBackground(0, 0, 0);
const QColor kNoVideoBackground(0x44, 0x44, 0x44);
// The name caption. It is a native window above the engine's picture, which
// cannot show through it: it paints its own dark ground under light text, so
// it reads on any picture and never keeps what was drawn there before.
const char kCaptionStyle[] = "#bottom_widget{background:black;}"
                             "#label_name{color:white;background:transparent;}";

// Up to 15 significant digits without trailing zeros, and with a point as the decimal mark in
// every locale, as a style sheet needs: 14 * 1.25 gives "17.5", 14 * 1 gives "14".
QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// The side is cut to whole pixels, so a scale of 1.25 gives 17, not 17.5. The picture is stretched
// to that square whatever its own size.
QLabel *makeIcon(QWidget *parent, double scale)
{
    auto *icon = new QLabel(parent);
    const int side = int(14 * scale);
    icon->setFixedSize(side, side);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QString::fromLatin1(kMuteImage)));
    return icon;
}

// A plain child has no window of its own and would end up below the engine's picture; a native one
// can be stacked above it, which the raise then does.
void makeNative(QWidget *widget)
{
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->raise();
}

// isVisibleTo() tells whether the widget would show if its parent did. While the parent is hidden,
// isVisible() would be false for both states and hide the difference.
void setShown(QWidget *widget, bool shown)
{
    // Only real changes: hiding and showing again a native window flickers
    // and lets the window system expose what lay under it.
    if (widget->isVisibleTo(widget->parentWidget()) != shown) {
        widget->setVisible(shown);
    }
}

} // namespace

VideoSoftWareRenderWidget::VideoSoftWareRenderWidget(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("VideoSoftWareRenderWidget"));
    setAttribute(Qt::WA_NativeWindow);
    // The engine owns the pixels; Qt must not clear them first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Direct, so the updates are off by the time the signal returns and Qt gets no chance to paint
    // between the frame and renderFrame().
    connect(this, &VideoSoftWareRenderWidget::frameDelivered, this,
            &VideoSoftWareRenderWidget::renderFrame, Qt::DirectConnection);
    // Queued, so the siblings are placed after the move, resize or show event has been handled
    // completely, from the geometry that holds then.
    connect(this, &VideoSoftWareRenderWidget::sigNeedCalcPos, this,
            &VideoSoftWareRenderWidget::adjustItems, Qt::QueuedConnection);
    // The timer repeats until it is stopped. That does no harm, since checkFrameTimeout() sets the
    // same state again each time.
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(kFrameTimeoutMs);
    connect(m_frameTimer, &QTimer::timeout, this, &VideoSoftWareRenderWidget::checkFrameTimeout);

    const double s = dpiScale();
    const int m = int(5 * s);
    // Siblings above the native window, so the engine does not draw over them.
    QWidget *host = parent ? parent : this;

    m_timeLabel = new QLabel(host);
    m_timeLabel->setObjectName(QStringLiteral("label_time"));
    m_timeLabel->setFixedHeight(int(20 * s));
    // Both values are put in by a single arg() call, the padding twice. At scale 1 this gives a
    // 14px font with 5px to the left and right.
    m_timeLabel->setStyleSheet(
        QStringLiteral("#label_time{background:black;font-size:%1px;font-weight:bold;color:white;"
                       "padding:0px %2px 0px %2px;}")
            .arg(number(14 * s), number(5 * s)));

    m_bottomBar = new QWidget(host);
    m_bottomBar->setObjectName(QStringLiteral("bottom_widget"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    m_bottomBar->setAutoFillBackground(true);
    m_bottomBar->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    // Height is fixed here; the width follows the name and is set in adjustItems().
    m_bottomBar->setFixedHeight(int(20 * s));
    auto *barLayout = new QHBoxLayout(m_bottomBar);
    barLayout->setSpacing(m);
    barLayout->setContentsMargins(m, 0, m, 0);
    m_muteIcon = makeIcon(m_bottomBar, s);
    m_nameLabel = new QLabel(m_bottomBar);
    m_nameLabel->setObjectName(QStringLiteral("label_name"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    barLayout->addWidget(m_muteIcon);
    barLayout->addWidget(m_nameLabel);

    // Over the view's own background, which Qt paints while video is off.
    m_centerContainer = new QWidget(host);
    auto *centerLayout = new QVBoxLayout(m_centerContainer);
    centerLayout->setContentsMargins(m, m, m, m);
    m_bigMuteIcon = makeIcon(m_centerContainer, s);
    centerLayout->addWidget(m_bigMuteIcon, 0, Qt::AlignBottom);

    m_bigNameContainer = new QWidget(host);
    auto *bigNameLayout = new QHBoxLayout(m_bigNameContainer);
    bigNameLayout->setSpacing(m);
    bigNameLayout->setContentsMargins(m, 0, m, 0);
    m_bigNameLabel = new QLabel(m_bigNameContainer);
    m_bigNameLabel->setObjectName(QStringLiteral("label_big_name"));
    m_bigNameLabel->setStyleSheet(QStringLiteral("#label_big_name{color:white;}"));
    m_bigNameLabel->setAlignment(Qt::AlignCenter);
    bigNameLayout->addWidget(m_bigNameLabel);

    // They stay hidden until adjustItems() finds something to show. The same four widgets are
    // listed again in hideEvent() and adjustItems(), and a further sibling has to be added in all
    // three places.
    for (QWidget *widget : {static_cast<QWidget *>(m_timeLabel), m_bottomBar, m_centerContainer,
                            m_bigNameContainer}) {
        makeNative(widget);
        widget->hide();
        NativePlaceRepaint::watch(widget);
    }
}

VideoSoftWareRenderWidget::~VideoSoftWareRenderWidget()
{
    // The siblings belong to the parent; they go with this view.
    if (parentWidget()) {
        // With a parent the siblings are its children and would outlive this view. Without one
        // they are this view's own children, and Qt deletes them.
        delete m_timeLabel;
        delete m_bottomBar;
        delete m_centerContainer;
        delete m_bigNameContainer;
    }
}

void VideoSoftWareRenderWidget::setFrameTimeoutInterval(int ms)
{
    m_frameTimer->setInterval(ms);
}

// The frame serves as a sign that video is flowing; its pixels, rotation and mirroring are not
// used here. An empty frame is refused with -1 and does not count as a sign.
int VideoSoftWareRenderWidget::deliverFrame(agora::media::IVideoFrame &frame, int, bool)
{
    if (frame.IsZeroSize()) {
        return -1;
    }
    requestRepaint();
    return 0;
}

void VideoSoftWareRenderWidget::renderFrame()
{
    // A frame may still be on its way when video is switched off. Acting on it would block Qt's
    // updates and with them the background behind the big name.
    if (!m_videoEnabled) {
        return;
    }
    m_timedOut = false;
    setUpdatesEnabled(false);
    // Restarting moves the deadline: with the default of 400 ms and a frame every 40 ms the timer
    // does not run out.
    m_frameTimer->start();
}

void VideoSoftWareRenderWidget::checkFrameTimeout()
{
    // With video on, only the mark is set and Qt's updates stay off. moveEvent() and resizeEvent()
    // look at the mark and turn them on.
    m_timedOut = true;
    if (!m_videoEnabled) {
        setUpdatesEnabled(true);
    }
}

void VideoSoftWareRenderWidget::paintEvent(QPaintEvent *event)
{
    // Opaque: whatever Qt had in its buffer here must not reach the window.
    QPainter painter(this);
    painter.fillRect(event->rect(), m_videoEnabled ? kPictureBackground : kNoVideoBackground);
}

void VideoSoftWareRenderWidget::moveEvent(QMoveEvent *event)
{
    Widget::moveEvent(event);
    // The siblings belong to the parent and do not move along with this view, so they are placed
    // again.
    emit sigNeedCalcPos();
    if (m_videoEnabled && m_timedOut) {
        setUpdatesEnabled(true);
    }
}

void VideoSoftWareRenderWidget::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    emit sigNeedCalcPos();
    // While frames arrive the engine fills the new size itself. After a time-out nobody else
    // would, so Qt is allowed to paint.
    if (m_videoEnabled && m_timedOut) {
        setUpdatesEnabled(true);
    }
}

void VideoSoftWareRenderWidget::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    // adjustItems() shows nothing while the view is invisible, so the layout has to be worked out
    // again once it is shown.
    emit sigNeedCalcPos();
}

void VideoSoftWareRenderWidget::hideEvent(QHideEvent *event)
{
    Widget::hideEvent(event);
    // Hiding this view does not hide its siblings; without this they would stay on the screen over
    // whatever comes next.
    for (QWidget *widget : {static_cast<QWidget *>(m_timeLabel), m_bottomBar, m_centerContainer,
                            m_bigNameContainer}) {
        widget->hide();
    }
}

void VideoSoftWareRenderWidget::setVideoEnabled(bool enabled)
{
    m_videoEnabled = enabled;
    if (!enabled) {
        setUpdatesEnabled(true);
    }
    m_frameTimer->stop();
    if (enabled) {
        // Counts as timed out until the first frame, so that a move or resize before it still gets
        // painted by Qt.
        m_timedOut = true;
        m_frameTimer->start();
    } else {
        m_timedOut = false;
    }
    adjustItems();
}

void VideoSoftWareRenderWidget::setInfoText(const QString &text)
{
    m_infoText = text;
    adjustItems();
}

void VideoSoftWareRenderWidget::setShowInfo(bool show)
{
    m_showInfo = show;
    adjustItems();
}

void VideoSoftWareRenderWidget::setDisplayName(const QString &name)
{
    m_displayName = name;
    adjustItems();
}

void VideoSoftWareRenderWidget::setAudioEnabled(bool enabled)
{
    m_audioEnabled = enabled;
    adjustItems();
}

void VideoSoftWareRenderWidget::adjustItems()
{
    // In the parent's coordinates, which are also those of the siblings.
    const QRect r = geometry();
    const int m = int(5 * dpiScale());
    const bool info = m_showInfo && isVisible();
    const bool share = m_streamId.contains(QLatin1String("screenshare"));
    const bool time = info && share && !m_infoText.isEmpty();
    const bool caption = info && !share && m_videoEnabled;
    const bool bigName = info && !share && !m_videoEnabled;

    if (time) {
        m_timeLabel->setText(m_infoText);
        m_timeLabel->adjustSize();
        // QRect::right() is the last column inside: for a view at 0 that is 640 wide it is 639, so
        // a 60 wide label starts at 580 and ends flush.
        m_timeLabel->move(r.right() - m_timeLabel->width() + 1, r.top());
    }

    if (caption) {
        m_nameLabel->setText(m_displayName);
        m_nameLabel->adjustSize();
        m_muteIcon->setVisible(!m_audioEnabled);
        const int iconWidth = m_audioEnabled ? 0 : m_muteIcon->width() + m;
        // With a width of 200, a margin of 5 and a 14 wide icon, the name gets 200 - 19 - 10 =
        // 171; without the icon 190.
        const int available = r.width() - iconWidth - 2 * m;
        QString source = m_displayName;
        QString line = m_displayName;
        int length = 0;
        if (checkStrWeight(m_nameLabel->font(), available, source, line, length)) {
            m_nameLabel->setText(line + kEllipsis);
            m_bottomBar->setFixedWidth(r.width());
        } else {
            // The bar is just as wide as its content: an 80 wide name with icon gives 80 + 19 + 10
            // = 109.
            m_bottomBar->setFixedWidth(length + iconWidth + 2 * m);
        }
        m_bottomBar->move(r.left(), r.bottom() - m_bottomBar->height() + 1);
    }

    if (bigName) {
        m_centerContainer->setGeometry(r);
        m_bigNameContainer->setGeometry(r);
        m_bigMuteIcon->setVisible(!m_audioEnabled);
        QString source = m_displayName;
        QString line = m_displayName;
        int length = 0;
        const int available = r.width() - 2 * m;
        if (checkStrWeight(m_bigNameLabel->font(), available, source, line, length)) {
            // A cut name starts at the left edge; the other branch has to set the centring again,
            // since the label keeps its last alignment.
            m_bigNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_bigNameLabel->setText(line + kEllipsis);
        } else {
            m_bigNameLabel->setAlignment(Qt::AlignCenter);
            m_bigNameLabel->setText(m_displayName);
        }
    }

    // Shown after text and geometry are set, so that nothing appears at its former place first.
    setShown(m_timeLabel, time);
    setShown(m_bottomBar, caption);
    setShown(m_centerContainer, bigName);
    setShown(m_bigNameContainer, bigName);
    // A caption is drawn whole after every change of text, mark, size or
    // place: no part of an earlier one may stay on the screen.
    for (QWidget *widget : {static_cast<QWidget *>(m_timeLabel), m_bottomBar, m_centerContainer,
                            m_bigNameContainer}) {
        if (widget->isVisibleTo(widget->parentWidget())) {
            widget->raise();
            widget->update();
        }
    }
}

// Tries ever longer prefixes until one reaches width. With 10 px a letter, a 9 px ellipsis and
// width 50, five letters reach it; four plus the ellipsis take 49, so four are kept and sLength is
// 49. With an 18 px ellipsis four would take 58, so three are kept and sLength is 48. An empty
// source leaves lineStr and sLength untouched, which is why the callers set both beforehand.
bool VideoSoftWareRenderWidget::checkStrWeight(QFont f, int width, QString &sourceStr,
                                               QString &lineStr, int &sLength, bool isCut)
{
    if (sourceStr.isEmpty()) {
        return false;
    }
    const QFontMetrics metrics(f);
    for (int i = 0; i < sourceStr.length(); ++i) {
        if (metrics.horizontalAdvance(sourceStr.left(i)) >= width) {
            // Drop one character for the ellipsis, or two when one is not enough.
            int keep = qMax(0, i - 1);
            if (keep > 0 && metrics.horizontalAdvance(sourceStr.left(keep) + kEllipsis) > width) {
                keep = qMax(0, i - 2);
            }
            lineStr = sourceStr.left(keep);
            sLength = metrics.horizontalAdvance(lineStr + kEllipsis);
            if (isCut) {
                sourceStr = sourceStr.right(sourceStr.length() - i);
            }
            return true;
        }
    }
    // Measures lineStr as it was passed in; the caller must have put the whole text there.
    sLength = metrics.horizontalAdvance(lineStr);
    return false;
}
