// The chat list's view: the running sums of its row heights, that a row added
// to a long list is the only one laid out, and the geometry that painting,
// clicks and scrolling read, also after the list was filled while hidden or
// the width changed.

#include "meeting/panels/chatlistview.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Rows as tall as their text is long at the width asked: a text of n
// characters takes ceil(n × 7 / width) lines of 10 pixels. Counts its calls.
class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int heightAt(const QString &text, int width)
    {
        const int lines = (text.size() * 7 + width - 1) / width;
        return 10 * std::max(1, lines);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++calls;
        const int width = option.rect.width();
        return QSize(width, heightAt(index.data().toString(), width));
    }

    mutable int calls = 0;
};

struct Fixture
{
    Fixture()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(300, 200);
    }

    void add(int rows, int length = 40)
    {
        QList<QStandardItem *> items;
        for (int i = 0; i < rows; ++i) {
            items << new QStandardItem(QString(length + (model.rowCount() + i) % 50, 'x'));
        }
        model.invisibleRootItem()->appendRows(items);
    }

    // Every row's top and height as the delegate gives them at the view's
    // layout width, stacked from 0.
    bool geometryIsExact() const
    {
        int top = -view.verticalScrollBar()->value();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect rect = view.visualRect(model.index(row, 0));
            const int height
                = CountingDelegate::heightAt(model.item(row)->text(), view.layoutWidth());
            if (rect.top() != top || rect.height() != height) {
                qWarning("row %d: %d+%d, expected %d+%d", row, rect.top(), rect.height(), top,
                         height);
                return false;
            }
            top += height;
        }
        return view.contentHeight() == top + view.verticalScrollBar()->value();
    }

    bool atBottom() const
    {
        const QScrollBar *bar = view.verticalScrollBar();
        return bar->value() == bar->maximum();
    }

    QStandardItemModel model;
    CountingDelegate *delegate = new CountingDelegate(&model);
    ChatListView view;
};

} // namespace

class tst_ChatListView : public QObject
{
    Q_OBJECT

private slots:
    void rowOffsets();
    void oneMoreRowIsTheOnlyOneLaidOut_data();
    void oneMoreRowIsTheOnlyOneLaidOut();
    void filledWhileHidden();
    void rowsAddedAbove_data();
    void rowsAddedAbove();
    void newWidthLaysEveryRowOutAgain();
    void geometry();
};

// Against a plain vector, through a random mix of every change.
void tst_ChatListView::rowOffsets()
{
    QRandomGenerator random(20261214);
    RowOffsets offsets;
    std::vector<int> heights;
    const auto check = [&] {
        QCOMPARE(offsets.count(), int(heights.size()));
        int top = 0;
        for (int row = 0; row < int(heights.size()); ++row) {
            QCOMPARE(offsets.top(row), top);
            QCOMPARE(offsets.height(row), heights[size_t(row)]);
            if (heights[size_t(row)] > 0) {
                QCOMPARE(offsets.rowAt(top), row);
                QCOMPARE(offsets.rowAt(top + heights[size_t(row)] - 1), row);
            }
            top += heights[size_t(row)];
        }
        QCOMPARE(offsets.total(), top);
        QCOMPARE(offsets.rowAt(top), offsets.count());
        QCOMPARE(offsets.rowAt(-5), 0);
    };
    for (int step = 0; step < 400; ++step) {
        const int height = random.bounded(1, 90);
        const int count = int(heights.size());
        switch (count == 0 ? 0 : random.bounded(4)) {
        case 0:
            offsets.append(height);
            heights.push_back(height);
            break;
        case 1: {
            const int row = random.bounded(count);
            offsets.setHeight(row, height);
            heights[size_t(row)] = height;
            break;
        }
        case 2: {
            const int row = random.bounded(count + 1);
            const int rows = random.bounded(1, 4);
            offsets.insert(row, rows, height);
            heights.insert(heights.begin() + row, size_t(rows), height);
            break;
        }
        default: {
            const int row = random.bounded(count);
            const int rows = std::min(count - row, random.bounded(1, 4));
            offsets.remove(row, rows);
            heights.erase(heights.begin() + row, heights.begin() + row + rows);
            break;
        }
        }
        check();
        if (QTest::currentTestFailed()) {
            qWarning("after step %d", step);
            return;
        }
    }
    offsets.clear();
    QCOMPARE(offsets.total(), 0);
    QCOMPARE(offsets.rowAt(10), 0);
}

void tst_ChatListView::oneMoreRowIsTheOnlyOneLaidOut_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("10") << 10;
    QTest::newRow("1000") << 1000;
    QTest::newRow("10000") << 10000;
}

// A list view that lays every row out again for each new one makes the n-th
// message cost n layouts.
void tst_ChatListView::oneMoreRowIsTheOnlyOneLaidOut()
{
    QFETCH(int, rows);
    Fixture f;
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.add(rows);
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    f.view.scrollToBottom();
    QCoreApplication::processEvents();

    for (int more = 1; more <= 3; ++more) {
        f.delegate->calls = 0;
        f.add(1);
        f.view.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(f.delegate->calls, 1);
        QVERIFY(f.atBottom());
    }
    QVERIFY(f.geometryIsExact());
}

// Nothing is laid out while hidden, since the width is not known yet; once
// shown, the rows on screen are measured at once and the rest between events,
// the list staying at its bottom.
void tst_ChatListView::filledWhileHidden()
{
    Fixture f;
    f.add(3000);
    f.view.scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(f.delegate->calls, 0);

    f.view.show();
    // The bottom page is laid out before the first paint.
    const int last = f.model.rowCount() - 1;
    QCOMPARE(f.view.visualRect(f.model.index(last, 0)).height(),
             CountingDelegate::heightAt(f.model.item(last)->text(), f.view.layoutWidth()));
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    QVERIFY(f.atBottom());
    QVERIFY(f.geometryIsExact());
    QCOMPARE(f.delegate->calls, 3000);
}

void tst_ChatListView::rowsAddedAbove_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden, shown after") << false;
}

// Older messages that come after newer ones go above them: the rows there keep
// their heights, only the new ones are laid out, and the list stays at its
// bottom.
void tst_ChatListView::rowsAddedAbove()
{
    QFETCH(bool, shown);
    Fixture f;
    f.view.setVisible(shown);
    f.add(300);
    QTRY_COMPARE(f.view.unmeasuredRows(), shown ? 0 : 300);
    f.delegate->calls = 0;

    QList<QStandardItem *> older;
    for (int i = 0; i < 2000; ++i) {
        older << new QStandardItem(QString(20 + i % 70, 'o'));
    }
    f.model.invisibleRootItem()->insertRows(0, older);
    QCOMPARE(f.model.rowCount(), 2300);
    f.view.show();
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    QCOMPARE(f.delegate->calls, shown ? 2000 : 2300);
    QVERIFY(f.atBottom());
    QVERIFY(f.geometryIsExact());

    f.delegate->calls = 0;
    f.add(1);
    QCoreApplication::processEvents();
    QCOMPARE(f.delegate->calls, 1);
    QVERIFY(f.atBottom());
    QVERIFY(f.geometryIsExact());
}

void tst_ChatListView::newWidthLaysEveryRowOutAgain()
{
    Fixture f;
    f.view.show();
    f.add(500, 200);
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    const int wide = f.view.contentHeight();

    // Scrolled to some row in the middle: it stays at the top while the rows
    // above it change height.
    const QModelIndex middle = f.model.index(250, 0);
    f.view.scrollTo(middle, QAbstractItemView::PositionAtTop);
    QCOMPARE(f.view.visualRect(middle).top(), 0);
    f.view.resize(150, 200);
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    QVERIFY(f.view.contentHeight() > wide);
    QCOMPARE(f.view.visualRect(middle).top(), 0);
    QVERIFY(f.geometryIsExact());

    // A taller view keeps its width: nothing is laid out again.
    f.delegate->calls = 0;
    f.view.resize(150, 400);
    QCoreApplication::processEvents();
    QCOMPARE(f.delegate->calls, 0);
}

// What clicks, painting and scrolling read agree with the heights.
void tst_ChatListView::geometry()
{
    Fixture f;
    f.view.show();
    f.add(60, 90);
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    QVERIFY(f.geometryIsExact());
    const QModelIndex row = f.model.index(31, 0);
    for (const auto hint :
         {QAbstractItemView::PositionAtTop, QAbstractItemView::PositionAtCenter,
          QAbstractItemView::PositionAtBottom, QAbstractItemView::EnsureVisible}) {
        f.view.scrollToTop();
        f.view.scrollTo(row, hint);
        const QRect rect = f.view.visualRect(row);
        QVERIFY2(f.view.viewport()->rect().contains(rect), qPrintable(QString::number(hint)));
        QCOMPARE(f.view.indexAt(rect.topLeft()), row);
        QCOMPARE(f.view.indexAt(rect.bottomRight()), row);
        QCOMPARE(f.view.indexAt(rect.bottomLeft() + QPoint(0, 1)), f.model.index(32, 0));
    }
    QVERIFY(!f.view.indexAt(QPoint(f.view.layoutWidth() + 1, 5)).isValid());

    // A row whose text changes is measured again; a removed row takes its
    // height with it.
    f.model.item(10)->setText(QString(400, 'y'));
    QTRY_COMPARE(f.view.unmeasuredRows(), 0);
    QVERIFY(f.geometryIsExact());
    f.model.removeRows(5, 3);
    QCoreApplication::processEvents();
    QVERIFY(f.geometryIsExact());
}

QTEST_MAIN(tst_ChatListView)

#include "tst_chatlistview.moc"
