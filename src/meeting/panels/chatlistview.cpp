#include "chatlistview.h"

#include <QAbstractItemDelegate>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// --- RowOffsets ----------------------------------------------------------------

int RowOffsets::top(int row) const
{
    int sum = 0;
    for (int i = row; i > 0; i -= i & -i) {
        sum += m_tree[size_t(i)];
    }
    return sum;
}

int RowOffsets::rowAt(int y) const
{
    if (y < 0) {
        return 0;
    }
    const int n = count();
    int step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    // The number of rows whose bottom edge is at or above y.
    int rows = 0;
    int rest = y;
    for (; step > 0; step /= 2) {
        if (rows + step <= n && m_tree[size_t(rows + step)] <= rest) {
            rows += step;
            rest -= m_tree[size_t(rows)];
        }
    }
    return rows;
}

void RowOffsets::append(int height)
{
    if (m_tree.empty()) {
        m_tree.push_back(0);
    }
    m_heights.push_back(height);
    const int i = count();
    // The new node covers the rows (i - lowbit(i), i].
    m_tree.push_back(height + top(i - 1) - top(i - (i & -i)));
}

void RowOffsets::setHeight(int row, int height)
{
    const int delta = height - m_heights[size_t(row)];
    m_heights[size_t(row)] = height;
    for (int i = row + 1; i <= count(); i += i & -i) {
        m_tree[size_t(i)] += delta;
    }
}

void RowOffsets::insert(int row, int rows, int height)
{
    m_heights.insert(m_heights.begin() + row, size_t(rows), height);
    rebuild();
}

void RowOffsets::remove(int row, int rows)
{
    m_heights.erase(m_heights.begin() + row, m_heights.begin() + row + rows);
    rebuild();
}

void RowOffsets::clear()
{
    m_heights.clear();
    m_tree.clear();
}

void RowOffsets::rebuild()
{
    m_tree.assign(m_heights.size() + 1, 0);
    for (int i = 1; i <= count(); ++i) {
        m_tree[size_t(i)] += m_heights[size_t(i - 1)];
        const int parent = i + (i & -i);
        if (parent <= count()) {
            m_tree[size_t(parent)] += m_tree[size_t(i)];
        }
    }
}

// --- ChatListView --------------------------------------------------------------

ChatListView::ChatListView(QWidget *parent)
    : QListView(parent)
{
}

ChatListView::~ChatListView() = default;

void ChatListView::setModel(QAbstractItemModel *newModel)
{
    if (newModel == model()) {
        return;
    }
    disconnect(m_layoutChanged);
    disconnect(m_rowsMoved);
    QListView::setModel(newModel);
    if (newModel) {
        // Rows that change places keep no height of theirs.
        const auto moved = [this] {
            resync();
            scheduleDelayedItemsLayout();
        };
        m_layoutChanged = connect(newModel, &QAbstractItemModel::layoutChanged, this, moved);
        m_rowsMoved = connect(newModel, &QAbstractItemModel::rowsMoved, this, moved);
    }
    resync();
}

void ChatListView::reset()
{
    QListView::reset();
    resync();
}

int ChatListView::modelRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ChatListView::widthForLayout() const
{
    // As QListView does: the width with the vertical scroll bar, whether it
    // shows or not, so that its coming and going lays nothing out again.
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        int frame = 0;
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents)) {
            QStyleOption option;
            option.initFrom(this);
            frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option) * 2;
        }
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar())
                 + frame;
    }
    return std::max(1, width);
}

bool ChatListView::takeLayoutInputs()
{
    const int width = widthForLayout();
    if (width == m_layoutWidth && font() == m_layoutFont) {
        return false;
    }
    m_layoutWidth = width;
    m_layoutFont = font();
    return true;
}

void ChatListView::invalidateAll()
{
    if (++m_generation == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_generation = 1;
    }
    m_unmeasured = m_rows.count();
    m_sweep = m_rows.count() - 1;
    scheduleMeasuring();
}

void ChatListView::resync()
{
    const int rows = modelRows();
    m_rows.clear();
    m_stamps.assign(size_t(rows), 0);
    const int estimate = estimatedHeight();
    for (int row = 0; row < rows; ++row) {
        m_rows.append(estimate);
    }
    m_unmeasured = rows;
    m_sweep = rows - 1;
    scheduleMeasuring();
}

bool ChatListView::canMeasure() const
{
    // A view never shown has no width of its own yet.
    return isVisible() && m_layoutWidth > 0 && model();
}

int ChatListView::estimatedHeight() const
{
    if (m_measuredCount > 0) {
        return std::max(1, int(m_measuredSum / m_measuredCount));
    }
    return std::max(1, 3 * fontMetrics().lineSpacing());
}

QStyleOptionViewItem ChatListView::measureOption() const
{
    QStyleOptionViewItem option = viewOptions();
    option.rect = QRect(0, 0, m_layoutWidth, viewport()->height());
    return option;
}

void ChatListView::measureRow(int row, const QStyleOptionViewItem &option)
{
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate *delegate = itemDelegate(index);
    const int height = delegate ? std::max(1, delegate->sizeHint(option, index).height()) : 1;
    if (!isMeasured(row)) {
        m_stamps[size_t(row)] = m_generation;
        --m_unmeasured;
    }
    if (m_rows.height(row) != height) {
        m_rows.setHeight(row, height);
    }
    m_measuredSum += height;
    ++m_measuredCount;
}

bool ChatListView::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void ChatListView::setScrollValue(int value)
{
    m_repositioning = true;
    verticalScrollBar()->setValue(value);
    m_repositioning = false;
}

void ChatListView::scheduleMeasuring()
{
    if (m_unmeasured > 0 && canMeasure()) {
        if (!m_measureTimer.isActive()) {
            m_measureTimer.start(0, this);
        }
    } else {
        m_measureTimer.stop();
    }
}

void ChatListView::measureOnScreen(const QStyleOptionViewItem &option)
{
    const int count = m_rows.count();
    const int page = viewport()->height();
    if (isAtBottom()) {
        int filled = 0;
        for (int row = count - 1; row >= 0 && filled < page; --row) {
            if (!isMeasured(row)) {
                measureRow(row, option);
            }
            filled += m_rows.height(row);
        }
        return;
    }
    const int top = verticalOffset();
    for (int row = m_rows.rowAt(top); row < count && m_rows.top(row) < top + page; ++row) {
        if (!isMeasured(row)) {
            measureRow(row, option);
        }
    }
}

void ChatListView::measure(int budgetMs)
{
    if (m_unmeasured == 0 || !canMeasure()) {
        scheduleMeasuring();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QStyleOptionViewItem option = measureOption();

    // What the reader looks at stays where it is: the bottom, or the row at
    // the top of the viewport.
    const bool atBottom = isAtBottom();
    const int anchor = atBottom ? -1 : m_rows.rowAt(verticalOffset());
    const int anchorShift
        = anchor >= 0 && anchor < m_rows.count() ? m_rows.top(anchor) - verticalOffset() : 0;

    measureOnScreen(option);
    while (m_unmeasured > 0 && m_sweep >= 0 && clock.elapsed() < budgetMs) {
        if (!isMeasured(m_sweep)) {
            measureRow(m_sweep, option);
        }
        --m_sweep;
    }

    updateGeometries();
    if (atBottom) {
        setScrollValue(verticalScrollBar()->maximum());
    } else if (anchor >= 0 && anchor < m_rows.count()) {
        setScrollValue(m_rows.top(anchor) - anchorShift);
    }
    viewport()->update();
    scheduleMeasuring();
}

void ChatListView::doItemsLayout()
{
    if (m_rows.count() != modelRows()) {
        resync();
    }
    if (takeLayoutInputs()) {
        invalidateAll();
    }
    measure(kMeasureSliceMs);
    // Not QListView's: it would lay every row out.
    QAbstractItemView::doItemsLayout();
}

void ChatListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent != rootIndex()) {
        QAbstractItemView::rowsInserted(parent, start, end);
        return;
    }
    const int rows = end - start + 1;
    const int estimate = estimatedHeight();
    if (start == m_rows.count()) {
        for (int i = 0; i < rows; ++i) {
            m_rows.append(estimate);
        }
        m_stamps.resize(m_stamps.size() + size_t(rows), 0);
        m_sweep = std::max(m_sweep, end);
    } else {
        m_rows.insert(start, rows, estimate);
        m_stamps.insert(m_stamps.begin() + start, size_t(rows), 0);
        m_sweep = m_rows.count() - 1;
    }
    m_unmeasured += rows;

    // The new rows from the bottom up, within one slice; the rest later.
    if (canMeasure()) {
        const bool atBottom = isAtBottom();
        QElapsedTimer clock;
        clock.start();
        const QStyleOptionViewItem option = measureOption();
        for (int row = end; row >= start && clock.elapsed() < kMeasureSliceMs; --row) {
            measureRow(row, option);
        }
        updateGeometries();
        if (atBottom) {
            setScrollValue(verticalScrollBar()->maximum());
        }
        viewport()->update();
    } else {
        updateGeometries();
    }
    scheduleMeasuring();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ChatListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent == rootIndex() && end < m_rows.count()) {
        for (int row = start; row <= end; ++row) {
            if (!isMeasured(row)) {
                --m_unmeasured;
            }
        }
        m_rows.remove(start, end - start + 1);
        m_stamps.erase(m_stamps.begin() + start, m_stamps.begin() + end + 1);
        m_sweep = std::min(m_sweep, m_rows.count() - 1);
        scheduleDelayedItemsLayout();
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void ChatListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QVector<int> &roles)
{
    static const QVector<int> sizing{Qt::DisplayRole, Qt::FontRole, Qt::SizeHintRole,
                                     Qt::DecorationRole};
    const bool resized = roles.isEmpty() || std::any_of(roles.begin(), roles.end(), [](int role) {
                             return sizing.contains(role);
                         });
    if (resized && topLeft.isValid() && topLeft.parent() == rootIndex()) {
        const int last = std::min(bottomRight.row(), m_rows.count() - 1);
        for (int row = topLeft.row(); row <= last; ++row) {
            if (isMeasured(row)) {
                m_stamps[size_t(row)] = 0;
                ++m_unmeasured;
            }
        }
        m_sweep = std::max(m_sweep, last);
        if (canMeasure()) {
            measure(kMeasureSliceMs);
        }
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ChatListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    if (takeLayoutInputs()) {
        invalidateAll();
    }
    if (m_unmeasured > 0) {
        measure(kMeasureSliceMs);
    }
}

void ChatListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (takeLayoutInputs()) {
        invalidateAll();
    }
    measure(kMeasureSliceMs);
}

void ChatListView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_measureTimer.timerId()) {
        measure(kMeasureSliceMs);
        return;
    }
    QListView::timerEvent(event);
}

void ChatListView::updateGeometries()
{
    const int page = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // A list read at its bottom stays there when the viewport or the rows change.
    const bool atBottom = isAtBottom();
    bar->setSingleStep(std::max(1, fontMetrics().lineSpacing()));
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, m_rows.total() - page));
    if (atBottom) {
        setScrollValue(bar->maximum());
    }
    horizontalScrollBar()->setRange(0, 0);
    // Not QListView's: it reads a layout of its own, which this view never makes.
    QAbstractItemView::updateGeometries();
}

void ChatListView::scrollContentsBy(int dx, int dy)
{
    if (m_repositioning) {
        viewport()->update();
        return;
    }
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
    // Rows scrolled into view are measured before the next slice of others.
    scheduleMeasuring();
}

int ChatListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ChatListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QRect ChatListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() != 0 || index.parent() != rootIndex()
        || index.row() >= m_rows.count()) {
        return QRect();
    }
    const int width = m_layoutWidth > 0 ? m_layoutWidth : viewport()->width();
    return QRect(-horizontalOffset(), m_rows.top(index.row()) - verticalOffset(), width,
                 m_rows.height(index.row()));
}

QModelIndex ChatListView::indexAt(const QPoint &point) const
{
    const int width = m_layoutWidth > 0 ? m_layoutWidth : viewport()->width();
    const int x = point.x() + horizontalOffset();
    const int y = point.y() + verticalOffset();
    if (!model() || x < 0 || x >= width || y < 0) {
        return QModelIndex();
    }
    const int row = m_rows.rowAt(y);
    return row < m_rows.count() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void ChatListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!visualRect(index).isValid()) {
        return;
    }
    const int top = m_rows.top(index.row());
    const int height = m_rows.height(index.row());
    const int page = viewport()->height();
    int value = verticalOffset();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + height - page;
        break;
    case PositionAtCenter:
        value = top + (height - page) / 2;
        break;
    case EnsureVisible:
        if (top < value) {
            value = top;
        } else if (top + height > value + page) {
            value = std::min(top, top + height - page);
        }
        break;
    }
    verticalScrollBar()->setValue(value);
}

void ChatListView::paintEvent(QPaintEvent *event)
{
    const int count = m_rows.count();
    if (!model() || count == 0) {
        return;
    }
    QPainter painter(viewport());
    const QStyleOptionViewItem base = viewOptions();
    const bool enabled = base.state.testFlag(QStyle::State_Enabled);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    for (int row = m_rows.rowAt(area.top() + verticalOffset()); row < count; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem option = base;
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom()) {
            break;
        }
        if (selectionModel() && selectionModel()->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if (enabled) {
            const bool itemEnabled = model()->flags(index).testFlag(Qt::ItemIsEnabled);
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal
                                                            : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        itemDelegate(index)->paint(&painter, option, index);
    }
}

QModelIndex ChatListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = m_rows.count();
    if (!model() || count == 0) {
        return QModelIndex();
    }
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    const int top = row >= 0 ? m_rows.top(row) : verticalOffset();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = std::min(count - 1, row + 1);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MovePageUp:
        row = m_rows.rowAt(std::max(0, top - viewport()->height()));
        break;
    case MovePageDown:
        row = std::min(count - 1, m_rows.rowAt(top + viewport()->height()));
        break;
    default:
        return current;
    }
    return model()->index(row, 0, rootIndex());
}

void ChatListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int count = m_rows.count();
    if (!model() || !selectionModel() || count == 0) {
        return;
    }
    const QRect area = rect.normalized();
    const int first = std::min(count - 1, m_rows.rowAt(area.top() + verticalOffset()));
    const int last = std::min(count - 1, m_rows.rowAt(area.bottom() + verticalOffset()));
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
        command);
}

QRegion ChatListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex()) {
            continue;
        }
        const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
        region += top.united(bottom);
    }
    return region;
}
