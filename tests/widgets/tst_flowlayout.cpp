#include "widgets/flowlayout.h"

#include <QWidget>
#include <QtTest>

namespace {

// Widgets of fixed sizes in a shown container, laid out by a layout that is
// not installed on it, so only the test decides the layout's rectangle.
struct Fixture
{
    QWidget container;
    FlowLayout *layout;
    QList<QWidget *> widgets;

    Fixture(int margin, int spacing, const QList<int> &widths, int height = 30)
        : layout(new FlowLayout(margin, spacing, spacing))
    {
        container.resize(800, 600);
        for (int width : widths) {
            auto *widget = new QWidget(&container);
            widget->setFixedSize(width, height);
            layout->addWidget(widget);
            widgets.append(widget);
        }
        container.show();
    }
    ~Fixture() { delete layout; }

    QList<QPoint> positions() const
    {
        QList<QPoint> result;
        for (const QWidget *widget : widgets) {
            result.append(widget->pos());
        }
        return result;
    }
};

} // namespace

class tst_FlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void overwideFirstItem();
    void heightForWidthMovesNothing();
    void emptyLayout();
    void indexOutOfRange();
    void minimumSize();
};

void tst_FlowLayout::placement_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("areaWidth");
    QTest::addColumn<QList<QPoint>>("expected");
    QTest::addColumn<int>("height"); // heightForWidth of the area's width

    // Items are 30 high; rows are 30 + spacing apart.
    QTest::newRow("two rows, each centred") << 0 << 10 << QList<int>{100, 100, 100} << 250
                                            << QList<QPoint>{{20, 0}, {130, 0}, {75, 40}} << 70;
    // The right edge is 249: an item ending exactly there wraps...
    QTest::newRow("item ending on the right edge wraps")
        << 0 << 10 << QList<int>{100, 140} << 250 << QList<QPoint>{{75, 0}, {55, 40}} << 70;
    // ...one ending a pixel earlier stays.
    QTest::newRow("item ending before the right edge stays")
        << 0 << 10 << QList<int>{100, 139} << 250 << QList<QPoint>{{0, 0}, {110, 0}} << 30;
    QTest::newRow("margins shrink the area")
        << 5 << 10 << QList<int>{100, 100} << 250 << QList<QPoint>{{20, 5}, {130, 5}} << 40;
    // A first item wider than the area stays on the first row (a widget
    // item does not go left of its parent, see overwideFirstItem).
    QTest::newRow("first item wider than the area")
        << 0 << 10 << QList<int>{301, 50} << 250 << QList<QPoint>{{0, 0}, {100, 40}} << 70;
    // Four items of 50 would end exactly on the right edge (199): three fit.
    QTest::newRow("zero spacing") << 0 << 0 << QList<int>{50, 50, 50, 50, 50} << 200
                                  << QList<QPoint>{{25, 0}, {75, 0}, {125, 0}, {50, 30}, {100, 30}}
                                  << 60;
}

void tst_FlowLayout::placement()
{
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(QList<int>, widths);
    QFETCH(int, areaWidth);
    QFETCH(QList<QPoint>, expected);
    QFETCH(int, height);

    Fixture f(margin, spacing, widths);
    f.layout->setGeometry(QRect(0, 0, areaWidth, 400));
    QCOMPARE(f.positions(), expected);
    for (int i = 0; i < widths.size(); ++i) {
        QCOMPARE(f.widgets.at(i)->size(), QSize(widths.at(i), 30));
    }
    QCOMPARE(f.layout->heightForWidth(areaWidth), height);
}

void tst_FlowLayout::overwideFirstItem()
{
    // Spacers take the rectangle they are given, so they show what the
    // layout asked for: the overhang of 51 is split as -25 (truncated toward
    // zero, not floored to -26).
    FlowLayout layout(0, 10, 10);
    auto *wide = new QSpacerItem(301, 30, QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *next = new QSpacerItem(50, 30, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout.addItem(wide);
    layout.addItem(next);
    layout.setGeometry(QRect(0, 0, 250, 400));
    QCOMPARE(wide->geometry(), QRect(-25, 0, 301, 30));
    QCOMPARE(next->geometry(), QRect(100, 40, 50, 30));
}

void tst_FlowLayout::heightForWidthMovesNothing()
{
    Fixture f(0, 10, {100, 100, 100});
    f.layout->setGeometry(QRect(0, 0, 500, 400));
    const QList<QPoint> placed = f.positions();
    QCOMPARE(placed, (QList<QPoint>{{90, 0}, {200, 0}, {310, 0}}));
    QCOMPARE(f.layout->heightForWidth(120), 110);
    QCOMPARE(f.positions(), placed);
    QVERIFY(f.layout->hasHeightForWidth());
}

void tst_FlowLayout::emptyLayout()
{
    FlowLayout layout(7, 4, 4);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(layout.heightForWidth(300), 14);
    layout.setGeometry(QRect(0, 0, 300, 100));
    QCOMPARE(layout.minimumSize(), QSize(14, 14));
}

void tst_FlowLayout::indexOutOfRange()
{
    Fixture f(0, 10, {100, 100});
    QVERIFY(!f.layout->itemAt(-1));
    QVERIFY(!f.layout->itemAt(2));
    QVERIFY(!f.layout->takeAt(-1));
    QVERIFY(!f.layout->takeAt(2));
    QCOMPARE(f.layout->count(), 2);

    QLayoutItem *taken = f.layout->takeAt(0);
    QCOMPARE(taken->widget(), f.widgets.at(0));
    QCOMPARE(f.layout->count(), 1);
    QCOMPARE(f.layout->itemAt(0)->widget(), f.widgets.at(1));
    delete taken;
}

void tst_FlowLayout::minimumSize()
{
    Fixture f(3, 10, {100, 40});
    f.widgets.at(1)->setFixedSize(40, 70);
    QCOMPARE(f.layout->minimumSize(), QSize(106, 76));
    QCOMPARE(f.layout->sizeHint(), f.layout->minimumSize());
    QCOMPARE(f.layout->expandingDirections(), Qt::Orientations());
}

QTEST_MAIN(tst_FlowLayout)
#include "tst_flowlayout.moc"
