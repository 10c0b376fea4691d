/*
 * Breaks items into rows at the right edge and centres the rows. The geometry is worked out in
 * doLayout, which has two modes: a dry run that only gives heightForWidth its result, and the real
 * pass from setGeometry, which collects the rows and then moves the items. Both modes use the same
 * wrapping code, so the height promised for a width is the height used. The layout owns its items
 * and deletes those it still holds when it is destroyed.
 */
#include "flowlayout.h"

#include <QPair>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    // Zero is a real spacing; only a negative value asks the style.
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must not
    // assert.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size(0, 0);
    // Enough for the largest item alone in a row: items of 80x20 and 50x30 give 80x30, plus the
    // margins.
    for (const QLayoutItem *item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(+left, +top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;
    // Rows are placed first and centred afterwards; an item's rectangle is
    // kept here because a hidden widget's item ignores setGeometry.
    using Placed = QPair<QLayoutItem *, QRect>;
    QList<QList<Placed>> rows{QList<Placed>()};

    for (QLayoutItem *item : m_items) {
        const QWidget *widget = item->widget();
        int spaceX = horizontalSpacing();
        // Still -1 when the layout has no parent or the style gives no single value; the item's
        // own widget is asked then.
        if (spaceX == -1 && widget) {
            spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton,
                                                    QSizePolicy::PushButton, Qt::Horizontal);
        }
        int spaceY = verticalSpacing();
        if (spaceY == -1 && widget) {
            spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton,
                                                    QSizePolicy::PushButton, Qt::Vertical);
        }
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // nextX - spaceX is the item's right edge without the gap after it. With items 80 wide, a
        // gap of 10 and a right edge at 199, two items end at 80 and 170, and the third would end
        // at 260 and wraps. lineHeight is 0 at the start of a row, so an item wider than the
        // layout stays there and leaves no empty row above it.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
            rows.append(QList<Placed>());
        }
        if (!testOnly) {
            rows.last().append(Placed(item, QRect(QPoint(x, y), hint)));
        }
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }

    if (!testOnly) {
        for (const QList<Placed> &row : qAsConst(rows)) {
            // A layout without items still has its one initial row, and first() needs an element.
            if (row.isEmpty()) {
                continue;
            }
            const int leftGap = row.first().second.left() - effective.left();
            const int rightGap = effective.right() - row.last().second.right();
            // Half the free space on both sides: a row covering 0 to 169 in an area of 0 to 199
            // moves right by 15.
            const int shift = (rightGap - leftGap) / 2;
            for (const Placed &placed : row) {
                placed.first->setGeometry(placed.second.translated(shift, 0));
            }
        }
    }
    // The top margin is already part of y, so only the bottom one is added. With margins of 9, two
    // rows of 30 and a gap of 6, y ends at 45 and the height is 45 + 30 + 9 = 84.
    return y + lineHeight - rect.y() + bottom;
}

int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *owner = parent();
    if (!owner) {
        return -1;
    }
    // A layout's parent is either a widget or another layout, which is what makes the cast at the
    // end valid.
    if (owner->isWidgetType()) {
        auto *pw = static_cast<QWidget *>(owner);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    return static_cast<QLayout *>(owner)->spacing();
}
