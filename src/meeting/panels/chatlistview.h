#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QListView>

#include <vector>

// The heights of a column of rows and their running sums, so that a row's
// top, the row at a height and the total are found in O(log n) and a row
// added at the end or changed costs as much in a long list as in a short one.
class RowOffsets
{
public:
    int count() const { return int(m_heights.size()); }
    int height(int row) const { return m_heights[size_t(row)]; }
    // The sum of the heights of the rows above `row` (row == count(): the total).
    int top(int row) const;
    int total() const { return top(count()); }
    // The row that holds y; count() when y is at or below the total, 0 for y < 0.
    int rowAt(int y) const;

    void append(int height);
    void setHeight(int row, int height);
    // Rows inserted or removed elsewhere than at the end: the sums are built again.
    void insert(int row, int rows, int height);
    void remove(int row, int rows);
    void clear();

private:
    void rebuild();

    std::vector<int> m_heights;
    std::vector<int> m_tree; // Fenwick tree over m_heights, 1-based
};

// The chat list. QListView lays every row out again whenever one is added,
// which makes a long chat slower with each message; this view keeps each
// row's height as the delegate measured it and measures again only a row that
// changed, or every row when the width or the font changed. Rows not yet
// measured (a list filled while hidden, a new width) are measured in slices
// between events, those on screen first, so that the window keeps answering.
//
// Rows are laid out top to bottom at the width QListView would give them: the
// viewport's without the vertical scroll bar, whether it shows or not. Hidden
// rows, spacing, grids and the icon mode are not supported.
class ChatListView : public QListView
{
    Q_OBJECT

public:
    // Time spent measuring rows at a stretch before the event loop runs again.
    static constexpr int kMeasureSliceMs = 8;

    explicit ChatListView(QWidget *parent = nullptr);
    ~ChatListView() override;

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void reset() override;
    void doItemsLayout() override;

    // The width rows are laid out at; -1 before the view was first shown.
    int layoutWidth() const { return m_layoutWidth; }
    // Rows whose height is not yet measured at that width.
    int unmeasuredRows() const { return m_unmeasured; }
    // The height of the content (the scroll range plus a page).
    int contentHeight() const { return m_rows.total(); }

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    int modelRows() const;
    int widthForLayout() const;
    // Takes in a new width or font; true when every row must be measured again.
    bool takeLayoutInputs();
    void invalidateAll();
    void resync();
    bool canMeasure() const;
    QStyleOptionViewItem measureOption() const;
    void measureRow(int row, const QStyleOptionViewItem &option);
    bool isMeasured(int row) const { return m_stamps[size_t(row)] == m_generation; }
    // Measures the rows on screen, keeping the bottom row or the top row where
    // it is; then others, from the bottom up, until `budgetMs` is spent.
    void measure(int budgetMs);
    void measureOnScreen(const QStyleOptionViewItem &option);
    void scheduleMeasuring();
    int estimatedHeight() const;
    bool isAtBottom() const;
    void setScrollValue(int value);

    RowOffsets m_rows;
    // The generation a row was measured in; a row is measured when its stamp
    // is the current generation.
    std::vector<quint32> m_stamps;
    quint32 m_generation = 1;
    int m_unmeasured = 0;
    // Rows below this one are all measured (the bottom-up sweep's position).
    int m_sweep = -1;
    int m_layoutWidth = -1;
    QFont m_layoutFont;
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    // Set while the view moves its content to keep a row in place: the pixels
    // on screen are not moved with it.
    bool m_repositioning = false;
    QBasicTimer m_measureTimer;
    QMetaObject::Connection m_layoutChanged;
    QMetaObject::Connection m_rowsMoved;
};
