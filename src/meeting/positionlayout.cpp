/*
 * Turns the plain values of a LayoutInput into a LayoutResult: a placement for each view, the
 * paging buttons' places, the share caption and the debate labels. PositionLayout::compute
 * prepares the result and its content rectangle, then hands both to a short-lived Layout object
 * whose run() picks one arrangement. A debate room comes first, then the ordinary styles when no
 * share is shown, then the share modes. Input and output items share their indices, and most
 * arrangements treat index 0 as the main view. No widget is touched; the caller applies the
 * result.
 */
#include "positionlayout.h"

#include "base/jsonutil.h"

#include <QLatin1String>

#include <algorithm>
#include <cmath>

namespace {

// Height divided by width, so a height is width * kAspect and a width is height / kAspect.
constexpr double kAspect = PositionLayout::kAspect;
// Looked for anywhere inside a stream id, not compared with the whole id.
const QLatin1String kShareMarker("screenshare");

// Design sizes, multiplied by the DPI scale where the layouts say so.
constexpr int kPagingButtonSide = 25;
// The cell size and the arrow allowance are scaled in floatTop, while the strip reserve and the
// gaps stay plain pixels at any DPI.
constexpr int kTopCellWidth = 213;
constexpr int kTopCellHeight = 120;
constexpr int kTopArrowAllowance = 50;
constexpr int kTopStripReserve = 100;
constexpr int kTopGap = 5;
constexpr int kButtonGap = 20;
constexpr int kLeftBigFooter = 80;
constexpr int kLeftBigGap = 10;
constexpr int kCaptionGap = 10;
constexpr int kCaptionHeight = 35;
constexpr int kCaptionFontPx = 30;
constexpr int kGridGap = 2;
constexpr int kMainMargin = 10;
constexpr int kTilingGap = 10;
constexpr int kShareMargin = 30;
constexpr int kThreePointStripGap = 5;
constexpr int kThreePointCellLimit = 160;
constexpr int kDebateGap = 20;
constexpr int kDebateLabelHeight = 70;
// The debate area keeps room for at least this many centre cells, so the shared screen beneath
// them doesn't shrink when fewer people sit there.
constexpr int kDebateMinCentre = 3;

// Toward zero, as the layouts' "trunc".
inline int truncInt(double value)
{
    return int(value);
}

// Half of an int difference, toward zero.
inline int half(int value)
{
    return value / 2;
}

// A 16:9 box inside w x h.
inline void fit(int &w, int &h)
{
    // Only one side shrinks and neither grows: 1600 x 1000 becomes 1600 x 900, and 1900 x 895
    // becomes 1591 x 895.
    if (h > w * kAspect) {
        h = truncInt(w * kAspect);
    } else {
        w = truncInt(h / kAspect);
    }
}

// Rounds up for a non-negative a and a positive b: 7 views in 2 columns need (7 + 1) / 2 = 4 rows.
inline int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// An invalid QSize has sides of -1, which would add pixels when subtracted from the room
// available, so it counts as 0 x 0.
inline QSize sizeOrEmpty(const QSize &size)
{
    return size.isValid() ? size : QSize(0, 0);
}

// The colour goes into a quoted style attribute; it may come from the server.
QString safeColor(const QString &color)
{
    QString result;
    result.reserve(color.size());
    for (const QChar ch : color) {
        // Quotes, semicolons, colons and angle brackets are dropped, so the value can neither end
        // the style attribute nor start another declaration in it. The forms #rrggbb and rgb(1, 2,
        // 3) pass unchanged.
        if (ch.isLetterOrNumber() || ch == QLatin1Char('#') || ch == QLatin1Char('(')
            || ch == QLatin1Char(')') || ch == QLatin1Char(',') || ch == QLatin1Char('.')
            || ch == QLatin1Char('%') || ch == QLatin1Char(' ')) {
            result.append(ch);
        }
    }
    return result;
}

// One run over one input. It keeps references to the input and the result, so both must outlive
// it, and it writes placements straight into the result's item array.
class Layout
{
public:
    // The content rectangle is copied and the item pointer taken here, so both must be final in
    // the result before construction. Resizing out.items afterwards would leave m_items dangling.
    Layout(const LayoutInput &in, LayoutResult &out)
        : m_in(in)
        , m_out(out)
        , m_n(in.items.size())
        , m_width(in.area.width())
        , m_height(in.area.height())
        , m_scale(in.scale)
        , m_content(out.contentRect)
        , m_items(out.items.data())
    {
    }

    void run();

private:
    // Layer 1 asks for the big stream. A view placed here is also made visible, so callers that
    // must keep a view's visibility set the fields themselves.
    void place(int i, const QRect &rect, bool placed, int layer)
    {
        ItemPlacement &p = m_items[i];
        p.visibility = LayoutVisibility::Show;
        p.geometry = rect;
        p.placed = placed;
        p.layer = layer;
    }
    // Leaves geometry and the placed flag as they are; only the visibility and the stream layer
    // change.
    void hide(int i)
    {
        ItemPlacement &p = m_items[i];
        p.layer = 0;
        p.visibility = LayoutVisibility::Hide;
    }
    // Hangs the caption kCaptionGap pixels under the given view and as wide as it. The caller
    // decides the height; the text size follows the DPI scale.
    void caption(const QRect &view, int height)
    {
        m_out.caption
            = QRect(view.x(), view.y() + view.height() + kCaptionGap, view.width(), height);
        m_out.captionHtml = PositionLayout::captionHtml(m_in.captionColor, m_in.captionSpeakers,
                                                        m_in.captionDescription, m_scale);
    }

    void styleLayout();
    void floatTop();
    void floatLeftBig();
    void floatLeft();
    void floatRight();
    void floatRound();
    void floatTiling();
    void dualMain();
    void shareFill(const QRect &rect);
    void threePoint();
    void debate();

    const LayoutInput &m_in;
    LayoutResult &m_out;
    const int m_n;
    const int m_width;  // W
    const int m_height; // H
    const double m_scale;
    const QRect m_content;
    ItemPlacement *const m_items; // out.items, sized and detached before the run
};

void Layout::run()
{
    // Tested before the share because debate() finds a place for the shared screen itself,
    // whatever the share mode is.
    if (m_in.roomType == 1) {
        m_out.kind = LayoutResult::Kind::Debate;
        debate();
        return;
    }
    if (m_in.shareStreamId.isEmpty()) {
        m_out.kind = LayoutResult::Kind::Style;
        styleLayout();
        return;
    }
    // Modes 0 to 2 have arrangements of their own. Mode 3, which also stands in for out-of-range
    // values, keeps the ordinary style while a share is shown.
    switch (PositionLayout::normalizedShareMode(m_in.shareMode)) {
    case 0:
        m_out.kind = LayoutResult::Kind::Share;
        shareFill(QRect(0, 0, m_width, m_height));
        break;
    case 1:
        m_out.kind = LayoutResult::Kind::Share;
        shareFill(QRect(kShareMargin, kShareMargin, m_width - 2 * kShareMargin,
                        m_height - 2 * kShareMargin));
        break;
    case 2:
        m_out.kind = LayoutResult::Kind::Share;
        threePoint();
        break;
    default:
        m_out.kind = LayoutResult::Kind::Style;
        styleLayout();
        break;
    }
}

void Layout::styleLayout()
{
    // Style -1 passes normalization but has no case below, so it places no view; the loop after
    // the switch still runs.
    const int style = PositionLayout::normalizedStyle(m_in.style);
    switch (style) {
    case 0:
        floatTop();
        break;
    case 1:
        floatLeft();
        break;
    case 2:
        floatRight();
        break;
    case 3:
        floatRound();
        break;
    case 4:
        floatTiling();
        break;
    case 5:
        dualMain();
        break;
    case 90:
        floatLeftBig();
        break;
    default:
        break;
    }
    for (int i = 0; i < m_n; ++i) {
        if (m_in.items.at(i).streamId.contains(kShareMarker)) {
            m_items[i].showInfo = style == 1;
        }
    }
}

// The main view sits under a paged strip of small cells. currentPos is the index of the first cell
// shown and starts at 1, because index 0 is the main view.
void Layout::floatTop()
{
    if (m_n == 0) {
        return;
    }
    m_out.paging = LayoutResult::Paging::Horizontal;
    m_out.moveLeft.visibility = LayoutVisibility::Hide;
    m_out.moveRight.visibility = LayoutVisibility::Hide;
    int cur = m_in.currentPos;
    const int cw = truncInt(kTopCellWidth * m_scale);
    const int ch = truncInt(kTopCellHeight * m_scale);
    const int arrows = truncInt(kTopArrowAllowance * m_scale);

    int y = m_content.y();
    int h = m_content.height();
    int mw = m_content.width();
    int mh = h;
    // The strip is measured against the 16:9 box of the full content height. The main view is
    // fitted again later, once the strip has taken its share of the height.
    fit(mw, mh);
    int left = half(m_width - mw);

    if (m_n > 1) {
        const QSize leftSize = sizeOrEmpty(m_in.moveLeftSize);
        const QSize rightSize = sizeOrEmpty(m_in.moveRightSize);
        const int avail = mw - leftSize.width() - rightSize.width() - kTopStripReserve;
        // One more than the largest count that fits: the first count that fails.
        int capacity = 0;
        // With a box 1591 wide, buttons of 25 and scale 1, avail is 1441. Six cells need 1278 + 25
        // + 100 = 1403 and pass, seven need 1621 and stop the loop, so capacity is 7 and the strip
        // is 1521 wide. It never exceeds the number of views beside the main one.
        while (capacity < m_n - 1) {
            if (capacity * cw + (capacity - 1) * kTopGap + 2 * arrows > avail) {
                break;
            }
            ++capacity;
        }
        m_out.capacity = capacity;
        // Pulls the window back when views have left, so the last page stays full: 10 views,
        // capacity 7 and position 5 give position 3, showing 3 to 9. The new position goes into
        // the result so that paging goes on from there.
        if (cur + capacity > m_n) {
            cur = std::max(1, m_n - capacity);
            m_out.currentPos = cur;
        }
        const int sw = capacity * cw + (capacity - 1) * kTopGap;
        const int sx = truncInt(left + (mw - sw) * 0.5);
        m_out.moveLeft.position = QPoint(sx - leftSize.width() - kButtonGap,
                                         truncInt(y + (ch - leftSize.height()) * 0.5));
        m_out.moveRight.position
            = QPoint(sx + sw + kButtonGap, truncInt(y + (ch - rightSize.height()) * 0.5));
        for (int i = 1; i < m_n; ++i) {
            ItemPlacement &p = m_items[i];
            p.placed = false;
            p.layer = 0;
            if (cur <= i && i < cur + capacity) {
                p.visibility = LayoutVisibility::Show;
                p.geometry = QRect(sx + (i - cur) * (cw + kTopGap), y, cw, ch);
            } else {
                hide(i);
            }
        }
        // The main view gets what lies below the strip. At 895 high and scale 1 that is 770, and
        // the second fit then narrows it from 1591 to 1368.
        h -= ch + kTopGap;
        y += ch + kTopGap;
        m_out.moveLeft.visibility = cur > 1 ? LayoutVisibility::Show : LayoutVisibility::Hide;
        m_out.moveRight.visibility
            = cur + capacity < m_n ? LayoutVisibility::Show : LayoutVisibility::Hide;
    }

    mh = h;
    fit(mw, mh);
    left = half(m_width - mw);
    place(0, QRect(left, y, mw, mh), true, 1);
}

// Views flagged as screen shares take the big area at the left, and the others are paged in a
// column at the right. The footer height is kept free below for the caption.
void Layout::floatLeftBig()
{
    if (m_n == 0) {
        return;
    }
    m_out.paging = LayoutResult::Paging::Vertical;
    m_out.moveUp.visibility = LayoutVisibility::Show;
    m_out.moveDown.visibility = LayoutVisibility::Show;
    const int cur = m_in.currentPos;
    int x = m_content.x();
    int y = m_content.y();
    int w = m_content.width();
    const int areaH = m_content.height() - kLeftBigFooter;
    int colW = 0;

    if (m_n > 1) {
        const QSize upSize = sizeOrEmpty(m_in.moveUpSize);
        const QSize downSize = sizeOrEmpty(m_in.moveDownSize);
        colW = truncInt(w * 0.15);
        int colH = truncInt(colW * kAspect);
        // The main area is estimated with the first column width, 15% of the content. The stretch
        // below changes colW, and the share view is later sized with the changed value.
        const int mainW = w - colW - kLeftBigGap;
        const int mainH = std::min(truncInt(mainW * kAspect), areaH);
        const int room = mainH - upSize.height() - downSize.height() - 2 * kLeftBigGap;
        // With room 745 and cells 160 high, 745 / 170 gives 4 cells; each is then stretched to 745
        // / 4 = 186 high and 330 wide.
        int capacity = room / (colH + kLeftBigGap);
        if (capacity == 0) {
            capacity = 1;
        }
        // Stretch the cells to fill the column.
        colH = room / capacity;
        colW = truncInt(colH / kAspect);
        // Capped after the stretch, so a few views keep the cell size of a full column instead of
        // growing to fill it.
        capacity = std::min(capacity, m_n - 1);
        const int columnH = colH * capacity + (capacity - 1) * kLeftBigGap;
        const int cx = x + w - colW;
        const int cy = truncInt(y + (areaH - columnH) * 0.5);
        for (int i = 1; i < m_n; ++i) {
            ItemPlacement &p = m_items[i];
            p.layer = 0;
            p.placed = false;
            if (cur <= i && i < cur + capacity) {
                p.visibility = LayoutVisibility::Show;
                p.geometry = QRect(cx, (colH + kLeftBigGap) * (i - cur) + cy, colW, colH);
            } else {
                p.visibility = LayoutVisibility::Hide;
            }
        }
        m_out.moveUp.visibility = cur > 1 ? LayoutVisibility::Show : LayoutVisibility::Hide;
        m_out.moveDown.visibility
            = cur + capacity < m_n ? LayoutVisibility::Show : LayoutVisibility::Hide;
        m_out.capacity = capacity;
        const int bx = truncInt(cx + (colW - upSize.width()) * 0.5);
        m_out.moveUp.position = QPoint(bx, cy - upSize.height() - kLeftBigGap);
        m_out.moveDown.position = QPoint(bx, cy + columnH + kLeftBigGap);
    }

    // Runs after the column loop because a share view at index 1 or later was given a column cell
    // there, which this placement replaces.
    for (int i = 0; i < m_n; ++i) {
        ItemPlacement &p = m_items[i];
        p.normalInfo = true;
        if (!m_in.items.at(i).screenShare) {
            continue;
        }
        // Working values carry over from one share view to the next.
        if (m_n > 1) {
            w = w - colW - kLeftBigGap;
        }
        // The largest 16:9 size inside the remaining width and areaH, which is then centred there.
        const QSize size = QSize(16, 9).scaled(w, areaH, Qt::KeepAspectRatio);
        x = truncInt(x + (w - size.width()) * 0.5);
        y = truncInt(y + (areaH - size.height()) * 0.5);
        const QRect rect(QPoint(x, y), size);
        place(i, rect, true, 1);
        p.showInfo = true;
        caption(rect, kCaptionHeight);
    }
}

void Layout::floatLeft()
{
    if (m_n == 0) {
        return;
    }
    // Up to 7 views give one column of at most 6 cells, and 8 or more give two. A single view
    // yields 0 columns, so cols may serve as a divisor only in the branch for several views.
    const int cols = std::min((m_n + 4) / 6, 2);
    const float ratio = cols == 1 ? 0.25f : 0.30f;
    int w = m_content.width();
    int h = m_content.height();
    int mainW = 0;
    int left = 0;

    if (m_n > 1) {
        const int rows = ceilDiv(m_n - 1, cols);
        int cellH = (h - (rows - 1) * kGridGap) / rows;
        // The ratio is the part of the width all columns share: 25% for one column, or 30% split
        // between two.
        int cellW = int(float(w) * ratio / float(cols));
        fit(cellW, cellH);
        mainW = w - kMainMargin - (kGridGap + cellW) * cols;
        // Also lowers h when the width is the limit, which is why the vertical centring further
        // down uses h and not the content height.
        fit(mainW, h);
        const int total = (kGridGap + cellW) * cols + mainW + kMainMargin;
        left = half(m_width - total);
        const int cx0 = left + mainW + kGridGap;
        const int cy0
            = half(m_content.height() - (rows * cellH + (rows - 1) * kGridGap)) + m_content.y();
        for (int i = 1; i < m_n; ++i) {
            // Fills column by column: with 10 views there are 5 rows, so view 5 ends the first
            // column and view 6 starts the second.
            const int c = (i - 1) / rows;
            const int r = (i - 1) % rows;
            place(i,
                  QRect((cellW + kGridGap) * c + cx0, (cellH + kGridGap) * r + cy0, cellW, cellH),
                  false, 0);
        }
    } else {
        fit(w, h);
        mainW = w;
        left = half(m_width - w);
    }

    const int top = half(m_content.height() - h) + m_content.y();
    const QRect mainRect(left, top, mainW, h);
    place(0, mainRect, true, 1);

    // A share gets here through share mode 3 or a value normalized to it, and the speaker caption
    // then hangs under the main view.
    if (!m_in.shareStreamId.isEmpty()) {
        m_items[0].normalInfo = true;
        caption(mainRect, truncInt(kCaptionHeight * m_scale));
    }
}

// Splits the content into two equal 16:9 boxes, with the grid of small views in the left one and
// the main view in the right one.
void Layout::floatRight()
{
    if (m_n == 0) {
        return;
    }
    const int w = m_content.width();
    const int h = m_content.height();
    int mainW = 0;
    int mainH = 0;
    int left = 0;
    int top = 0;
    QRect gridArea;

    if (m_n > 1) {
        mainW = truncInt((w - kMainMargin) * 0.5);
        mainH = h;
        fit(mainW, mainH);
        // The smallest square-like grid: 5 small views give k = 3 columns and 2 rows.
        const int k = int(std::ceil(std::sqrt(double(m_n - 1))));
        const int rows = (m_n - 1 + k - 1) / k;
        const int cellW = (mainW - (k - 1) * kGridGap) / k;
        const int cellH = truncInt(cellW * kAspect);
        left = half(m_content.width() - 2 * mainW - kMainMargin) + m_content.x();
        top = half(m_content.height() - mainH) + m_content.y();
        // The row gaps are not counted in the grid's centring.
        const int gy = truncInt(top + (mainH - rows * cellH) * 0.5);
        // An incomplete last row is centred by its own: 5 views in 3 columns leave rem = 2, and
        // those two start half the free width further right.
        const int rem = (m_n - 1) % k;
        const int lastLeft = rem == 0 ? left : truncInt(left + (mainW - rem * cellW) * 0.5);
        for (int i = 1; i < m_n; ++i) {
            const int col = (i - 1) % k;
            const int row = (i - 1) / k;
            const int x = (cellW + kGridGap) * col + (row == rows - 1 ? lastLeft : left);
            const int y = (cellH + kGridGap) * row + gy;
            place(i, QRect(x, y, cellW, cellH), false, 0);
        }
        // Taken before left moves on to the main view's box. With a single view the rectangle
        // stays null and is reported that way.
        gridArea = QRect(left, top, mainW, mainH);
        left = left + mainW + kMainMargin;
    } else {
        mainW = w;
        mainH = h;
        fit(mainW, mainH);
        left = half(m_content.width() - mainW) + m_content.x();
        top = half(m_content.height() - mainH) + m_content.y();
    }

    place(0, QRect(left, top, mainW, mainH), true, 1);
    m_out.subRect = gridArea;
}

// The main view covers k x k cells at the top left, with k small views down its right side and up
// to k + 1 along the bottom.
void Layout::floatRound()
{
    if (m_n == 0) {
        return;
    }
    const int w = m_content.width();
    const int h = m_content.height();
    int k = 2;
    // The main view, k cells at the side and k + 1 below make 2k + 2 places. So k stays 2 up to 6
    // views and becomes 3 for 7 or 8.
    while (2 * k + 2 < m_n) {
        ++k;
    }
    int sh = (h - kGridGap * k) / (k + 1);
    int sw = (w - kGridGap * k) / (k + 1);
    fit(sw, sh);
    const QSize small = QSizeF(1, kAspect).scaled(sw, sh, Qt::KeepAspectRatio).toSize();
    QSize main((sw * k + (k - 1) * kGridGap), (sh * k + (k - 1) * kGridGap));

    // The extra gaps only absorb the rounding of the small size.
    int dx = kGridGap;
    const int overW
        = (k * kGridGap + (k + 1) * small.width()) - (main.width() + kGridGap + small.width());
    if (overW > 0) {
        dx += overW;
    }
    int dy = kGridGap;
    const int overH
        = (k * kGridGap + (k + 1) * small.height()) - (main.height() + kGridGap + small.height());
    if (overH > 0) {
        dy += overH;
    }

    int left = 0;
    int top = 0;
    if (m_n > 1) {
        const int total = (k + 1) * sw + kGridGap * k;
        left = half(m_width - total);
        // The bottom row counts towards the height only when a view is in it, so a few views are
        // centred without an empty row beneath them.
        const int rowsRight = m_n > k + 1 ? k + 1 : k;
        const int colH = small.height() * rowsRight + (rowsRight - 1) * kGridGap;
        top = half(m_content.height() - colH) + m_content.y();
    } else {
        // A lone view drops the cell grid and takes the whole 16:9 box.
        int mw = w;
        int mh = h;
        fit(mw, mh);
        main = QSize(mw, mh);
        left = half(m_width - mw);
        top = half(m_content.height() - mh) + m_content.y();
    }

    place(0, QRect(QPoint(left, top), main), true, 1);
    for (int i = 1; i < m_n; ++i) {
        QPoint at;
        // Views 1 to k go down the right side. View k + 1 starts the bottom row at the left edge,
        // and view 2k + 1 ends it in the corner.
        if (i <= k) {
            at = QPoint(left + main.width() + dx, top + (i - 1) * (small.height() + kGridGap));
        } else {
            at = QPoint(left + (i - k - 1) * (small.width() + kGridGap), top + main.height() + dy);
        }
        place(i, QRect(at, small), false, 0);
    }
}

// Equal tiles without a main view, so index 0 also gets the small stream.
void Layout::floatTiling()
{
    if (m_n == 0) {
        return;
    }
    const int x = m_content.x();
    const int y = m_content.y();
    const int w = m_content.width();
    const int h = m_content.height();

    int bestCols = 1;
    int bestRows = m_n;
    int cellW = 0;
    int cellH = 0;
    qint64 bestArea = -1;
    // Tries each column count and keeps the largest tile; on a tie the fewer columns stay. Five
    // views in 1900 x 895 give 517 x 291 with 2 columns and 626 x 352 with 3, so 3 win.
    for (int c = 1; c <= m_n; ++c) {
        const int r = ceilDiv(m_n, c);
        const int aw = w - (c - 1) * kTilingGap;
        const int ah = h - (r - 1) * kTilingGap;
        int cw = 0;
        int chh = 0;
        // When the grid's height-to-width ratio is above that of the space left after the gaps,
        // the height limits the tile; otherwise the width does.
        if (float(r * kAspect / c) > float(ah) / float(aw)) {
            chh = ah / r;
            cw = truncInt(chh / kAspect);
        } else {
            cw = aw / c;
            chh = truncInt(cw * kAspect);
        }
        // Multiplied in 64 bits so that a large area can't overflow int.
        const qint64 area = qint64(cw) * chh;
        if (area > bestArea) {
            bestArea = area;
            bestCols = c;
            bestRows = r;
            cellW = cw;
            cellH = chh;
        }
    }

    const int c = bestCols;
    const int r = bestRows;
    const int left = truncInt(x + (w - c * cellW - (c - 1) * kTilingGap) * 0.5);
    const int top = truncInt(y + (h - r * cellH - (r - 1) * kTilingGap) * 0.5);
    // A full last row has remainder 0 and must count as c tiles, not none.
    const int last = m_n % c == 0 ? c : m_n % c;
    const int lastLeft = half(m_width - last * cellW - (last - 1) * kTilingGap);
    const int lastRow = (m_n - 1) / c;
    for (int i = 0; i < m_n; ++i) {
        const int col = i % c;
        const int row = i / c;
        const int px = (cellW + kTilingGap) * col + (row == lastRow ? lastLeft : left);
        const int py = (cellH + kTilingGap) * row + top;
        place(i, QRect(px, py, cellW, cellH), false, 0);
    }
}

// Views 0 and 1 stand side by side as equal main views, both with the big stream; the others fill
// rows beneath them.
void Layout::dualMain()
{
    if (m_n == 0) {
        return;
    }
    const int y = m_content.y();
    const int w = m_content.width();
    const int h = m_content.height();
    // Three to 7 views use one row, 8 to 12 two and 13 or more three. With 1 or 2 views the result
    // is 0 and isn't used. The rows together get 30%, 35% or 40% of the height.
    const int rows = std::min((m_n + 2) / 5, 3);
    const float ratio = rows == 1 ? 0.30f : (rows == 2 ? 0.35f : 0.40f);
    int bigW = 0;
    int bigH = 0;
    int top = y;

    if (m_n > 2) {
        const int cols = ceilDiv(m_n - 2, rows);
        int cellW = (m_content.width() - (cols - 1) * kGridGap) / cols;
        int cellH = int(float(m_content.height()) * ratio / float(rows));
        fit(cellW, cellH);
        bigW = half(w - kMainMargin);
        bigH = m_content.height() - kMainMargin - (kGridGap + cellH) * rows;
        fit(bigW, bigH);
        const int gridW = (kGridGap + cellW) * cols - kGridGap;
        const int gx = half(m_width - gridW);
        const int gy = y + bigH + kMainMargin;
        for (int i = 2; i < m_n; ++i) {
            const int col = (i - 2) % cols;
            const int row = (i - 2) / cols;
            place(i,
                  QRect((cellW + kGridGap) * col + gx, (cellH + kGridGap) * row + gy, cellW, cellH),
                  false, 0);
        }
    } else {
        // One view takes the full width, while two split it after the margin between them.
        bigW = (w - (m_n - 1) * kMainMargin) / m_n;
        bigH = h;
        fit(bigW, bigH);
        top = half(m_content.height() - bigH) + y;
    }

    const int m = std::min(m_n, 2);
    const int left = half(m_width - bigW * m - (m - 1) * kMainMargin);
    place(0, QRect(left, top, bigW, bigH), true, 1);
    if (m_n >= 2) {
        place(1, QRect(left + bigW + kMainMargin, top, bigW, bigH), true, 1);
    }
}

// Shows the shared screen alone. run() gets here only with a non-empty share id, which matters
// because each stream id is tested for containing it.
void Layout::shareFill(const QRect &rect)
{
    for (int i = 0; i < m_n; ++i) {
        const QString &id = m_in.items.at(i).streamId;
        if (id.contains(m_in.shareStreamId) && id.contains(kShareMarker)) {
            place(i, rect, true, 1);
            m_items[i].showInfo = false;
        } else {
            hide(i);
        }
    }
}

// The shared screen stands at the right, the sharer's camera at the upper left, and the other
// views may form a strip underneath. The frame sizes follow the window width and aren't scaled by
// DPI.
void Layout::threePoint()
{
    if (m_n == 0) {
        return;
    }
    const int w2 = m_width - 2 * kShareMargin;
    const bool wide = m_in.threePointWide;
    const int top = wide ? 50 : 20;
    // At a window width of 1920, w2 is 1860. The share starts at x = 540 and is 1365 wide, and 768
    // high when wide or 1024 high in the 4:3 form; the camera is 520 x 292.
    const QRect shareArea
        = wide ? QRect(truncInt(w2 * 0.28 + 10 + 10), top, truncInt(w2 * 0.68 * 1.08),
                       truncInt(w2 * 0.68 / 16 * 9 * 1.08))
               : QRect(truncInt(w2 * 0.28 + 20), top, truncInt(w2 * 0.68 * 1.08),
                       truncInt(w2 * 0.68 / 4 * 3 * 1.08));
    const QRect cameraArea(10, top, truncInt(w2 * 0.28), truncInt(w2 * 0.28 * kAspect));

    // 0 the share, 1 the sharer's camera, 2 another participant.
    QVector<char> roles(m_n, 2);
    bool cameraPaused = false;
    int others = 0;
    for (int i = 0; i < m_n; ++i) {
        const LayoutItem &item = m_in.items.at(i);
        // The share id is tested first, so the share view can't be taken for the sharer's camera
        // although both may have the same owner.
        if (item.streamId.contains(m_in.shareStreamId)) {
            roles[i] = 0;
            place(i, shareArea, true, 1);
            m_items[i].showInfo = true;
        } else if (item.ownerId == m_in.shareUid && !item.streamId.contains(kShareMarker)) {
            roles[i] = 1;
            cameraPaused = item.paused;
            ItemPlacement &p = m_items[i];
            if (!item.paused) {
                p.visibility = LayoutVisibility::Show;
            }
            p.geometry = cameraArea;
            p.placed = true;
            p.layer = 1;
        } else {
            // Hidden for now; the strip at the end shows these views again if it is laid out.
            hide(i);
            ++others;
        }
    }

    // Without a live camera the split has no purpose, so the share fills the window with the mode
    // 1 margins. shareFill sets every view's visibility again, which also hides the camera placed
    // above.
    if (cameraPaused) {
        shareFill(QRect(kShareMargin, kShareMargin, m_width - 2 * kShareMargin,
                        m_height - 2 * kShareMargin));
        return;
    }
    if (others == 0 || !m_in.shareWithOthersShow) {
        return;
    }

    // A rectangle with inclusive right and bottom edges.
    QRect strip;
    // The left edge must be set before the width, because setWidth works out the right edge from
    // it. For a wide share in 1920 x 1080 the strip is 1894 wide and runs from 822 to 1075, so it
    // is 254 high.
    strip.setLeft(cameraArea.left());
    strip.setTop(shareArea.bottom() + kThreePointStripGap);
    strip.setWidth(shareArea.right() - cameraArea.left());
    strip.setBottom(m_height - kThreePointStripGap);

    const int k = others;
    const int aw = strip.width() - (k - 1) * kThreePointStripGap;
    const int ah = strip.height();
    int cellW = 0;
    int cellH = 0;
    if (float(kAspect / k) > float(ah) / float(aw)) {
        cellH = ah;
        cellW = truncInt(cellH / kAspect);
    } else {
        cellW = aw / k;
        cellH = truncInt(cellW * kAspect);
    }
    if (qint64(cellW) * cellH > 0) {
        // Keeps a few participants from getting huge cells: 4 views in that strip would be 451 x
        // 254 and become 160 x 90 at scale 1.
        if (cellW >= kThreePointCellLimit) {
            cellW = truncInt(kThreePointCellLimit * m_scale);
            cellH = truncInt(cellW * kAspect);
        }
    } else {
        cellW = 0;
        cellH = 0;
    }
    // Each cell is counted with a gap and one gap is added back, since k cells have only k - 1
    // gaps between them.
    const int x0 = truncInt(
        strip.left()
        + (strip.width() - k * (cellW + kThreePointStripGap) + kThreePointStripGap) * 0.5);
    const int y0 = truncInt(strip.top() + (strip.height() - cellH) * 0.5);
    int j = 0;
    for (int i = 0; i < m_n; ++i) {
        if (roles.at(i) != 2) {
            continue;
        }
        place(i, QRect(x0 + j * (cellW + kThreePointStripGap), y0, cellW, cellH), false, 0);
        m_items[i].normalInfo = false;
        ++j;
    }
}

// The positive camp goes down the left side, the negative camp down the right, the centre seats
// along the top and the shared screen below them.
void Layout::debate()
{
    if (m_n == 0) {
        return;
    }
    // The style's paging buttons have no place among the camps.
    m_out.moveLeft.visibility = LayoutVisibility::Hide;
    m_out.moveRight.visibility = LayoutVisibility::Hide;
    m_out.moveUp.visibility = LayoutVisibility::Hide;
    m_out.moveDown.visibility = LayoutVisibility::Hide;
    int share = -1;
    QVector<int> positive;
    QVector<int> negative;
    QVector<int> centre;
    for (int i = 0; i < m_n; ++i) {
        m_items[i].normalInfo = false;
        const LayoutItem &item = m_in.items.at(i);
        // Tested before the role, so a debater's shared screen doesn't take a seat in a camp.
        // Views without a role from 1 to 3 join no list and get no place.
        if (item.screenShare) {
            share = i;
        } else if (item.debateRole == 1) {
            positive.append(i);
        } else if (item.debateRole == 2) {
            negative.append(i);
        } else if (item.debateRole == 3) {
            centre.append(i);
        }
    }

    const int x = m_content.x();
    const int y = m_content.y();
    const int w = m_content.width();
    const int m = centre.size();
    const int k = std::max(m, kDebateMinCentre);
    // The width holds k centre cells, one camp column on each side and the k + 1 gaps between
    // them. With w = 1900 and k = 3 a cell is 364 x 204 and the share 1132 x 636.
    const int cellW = (w - (k + 1) * kDebateGap) / (k + 2);
    const int cellH = truncInt(cellW * kAspect);
    const int bigW = k * cellW + (k - 1) * kDebateGap;
    const int bigH = truncInt(bigW * kAspect);

    m_out.positiveLabel = QRect(x, y, cellW, kDebateLabelHeight);
    m_out.negativeLabel = QRect(x + w - cellW, y, cellW, kDebateLabelHeight);

    for (int j = 0; j < positive.size(); ++j) {
        // The camps start one cell height lower than the centre row, which leaves the corners
        // above them to the camp labels.
        place(positive.at(j),
              QRect(x, y + cellH + kDebateGap + j * (cellH + kDebateGap), cellW, cellH), true, 0);
    }
    for (int j = 0; j < negative.size(); ++j) {
        place(negative.at(j),
              QRect(x + w - cellW, y + cellH + kDebateGap + j * (cellH + kDebateGap), cellW, cellH),
              true, 0);
    }
    int cx = x + cellW + kDebateGap;
    // Centres one or two seats over the share's width: with cells of 364 one seat moves right by
    // 384, two by 192.
    if (m < kDebateMinCentre) {
        cx += truncInt((bigW - m * cellW - (m - 1) * kDebateGap) * 0.5);
    }
    for (int j = 0; j < m; ++j) {
        place(centre.at(j), QRect(cx + j * (cellW + kDebateGap), y, cellW, cellH), true, 0);
    }
    if (share >= 0) {
        place(share, QRect(x + cellW + kDebateGap, y + cellH + kDebateGap, bigW, bigH), true, 1);
    }
}

} // namespace

// An area with a side below 1 returns before laidOut is set, so the caller can tell that nothing
// was computed.
LayoutResult PositionLayout::compute(const LayoutInput &input)
{
    LayoutResult result;
    if (input.area.width() < 1 || input.area.height() < 1) {
        return result;
    }
    result.laidOut = true;
    // Must come before Layout is built, since its constructor takes a pointer into this array and
    // the content rectangle set below.
    result.items.resize(input.items.size());
    for (ItemPlacement &placement : result.items) {
        // The default for each arrangement; the debate and the three-point strip turn it off
        // again.
        placement.normalInfo = true;
    }
    result.contentRect = contentRect(input.area, input.scale);
    Layout(input, result).run();
    return result;
}

// Top and side margins follow the window size, but the bottom one follows the DPI scale. 1920 x
// 1080 at scale 1 gives 1900 x 895 at (10, 130). Both side margins are equal, so centring on the
// window or on this rectangle gives the same place.
QRect PositionLayout::contentRect(const QSize &area, double scale)
{
    const double xr = area.width() / 1920.0;
    const double yr = area.height() / 1080.0;
    const int top = truncInt(130 * yr);
    const int side = truncInt(10 * xr);
    return QRect(side, top, area.width() - 2 * side, truncInt((area.height() - top) - 55 * scale));
}

int PositionLayout::debateRoleOf(const QString &appdata)
{
    if (appdata.isEmpty()) {
        return 0;
    }
    // A peer's stream data: parsed with the limits of everything from the server.
    json data;
    parseServerJson(appdata.toStdString(), data);
    // Also catches text that left no JSON object behind, which then counts as no role.
    if (!data.is_object()) {
        return 0;
    }
    const auto it = data.find("debateRole");
    if (it == data.end() || !it->is_number_integer()) {
        return 0;
    }
    const int64_t role = it->get<int64_t>();
    // The range is checked on the 64-bit value before narrowing, so a huge number can't wrap round
    // to a valid role.
    return role >= 1 && role <= 3 ? int(role) : 0;
}

QString PositionLayout::captionHtml(const QString &color, const QString &speakers,
                                    const QString &description, double scale)
{
    // The four values go in with one arg() call, so a "%1" inside a speaker's name stays text and
    // isn't replaced by a later step. Names and description are HTML-escaped; the colour is
    // filtered because it stands inside the attribute.
    return QStringLiteral("<font style='font-size:%4px;font-weight:bold;color:%1;"
                          "font-family:Source Han Sans SC;'>%2 %3</font>")
        .arg(safeColor(color), speakers.toHtmlEscaped(), description.toHtmlEscaped(),
             QString::number(int(std::floor(kCaptionFontPx * scale))));
}

int PositionLayout::normalizedStyle(int style)
{
    switch (style) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 90:
        return style;
    default:
        return 0;
    }
}

int PositionLayout::normalizedShareMode(int mode)
{
    // Values outside 0 to 3 become 3, which keeps the ordinary style with the share in it.
    return mode >= 0 && mode <= 3 ? mode : 3;
}

QSize PositionLayout::pagingButtonSize(double scale)
{
    // Rounds to the nearest pixel instead of cutting: at scale 1.5 the side is 38, not 37.
    const int side = int(std::lround(kPagingButtonSide * scale));
    return QSize(side, side);
}
