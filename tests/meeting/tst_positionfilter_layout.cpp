// The layout geometry as a pure function: tables of rectangles for every
// style, share mode and the debate camps, at DPI scale 1 and 1.25. Runs
// without an application object.

#include "meeting/positionlayout.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QSize kFullHd(1920, 1080);
const QSize kButton(25, 25);

// The id ends in the owner's number, here and in share(), so the tests can tell matching by owner
// from matching by digits in the id.
LayoutItem camera(uint32_t owner, bool paused = false)
{
    LayoutItem item;
    item.streamId = QStringLiteral("s-windows-video-%1").arg(owner);
    item.ownerId = owner;
    item.paused = paused;
    return item;
}

// The number in the id is owner + 1000, so it differs from the owner: share(12) is
// "s-windows-screenshare-1012" with ownerId 12. A layout that finds the sharer has to go by
// ownerId.
LayoutItem share(uint32_t owner)
{
    LayoutItem item;
    item.streamId = QStringLiteral("s-windows-screenshare-%1").arg(owner + 1000);
    item.ownerId = owner;
    item.screenShare = true;
    return item;
}

// Owners run from 101 in list order, so view i belongs to 101 + i and an index in an expected list
// names one participant.
QVector<LayoutItem> cameras(int n)
{
    QVector<LayoutItem> items;
    for (int i = 0; i < n; ++i) {
        items.append(camera(101 + i));
    }
    return items;
}

// Builds an input with cameras only and the share fields at their defaults. Button sizes are
// filled in just for the two paging styles, 0 (left and right) and 90 (up and down), and for the
// same scale as the input. A test that changes the scale afterwards would keep buttons of the old
// size.
LayoutInput styleInput(int style, int n, double scale = 1.0, QSize area = kFullHd)
{
    LayoutInput in;
    in.items = cameras(n);
    in.area = area;
    in.scale = scale;
    in.style = style;
    const QSize button = PositionLayout::pagingButtonSize(scale);
    if (style == 0) {
        in.moveLeftSize = button;
        in.moveRightSize = button;
    } else if (style == 90) {
        in.moveUpSize = button;
        in.moveDownSize = button;
    }
    return in;
}

bool shown(const ItemPlacement &p)
{
    return p.visibility == LayoutVisibility::Show;
}

// Text for failure messages. It has to work on any placement, so a missing rectangle prints as 0,0
// 0x0 and an unset layer or placed flag as "-" instead of being dereferenced.
QString describe(const ItemPlacement &p)
{
    const QRect r = p.geometry.value_or(QRect());
    return QStringLiteral("%1 (%2,%3 %4x%5) layer %6 placed %7")
        .arg(p.visibility == LayoutVisibility::Show   ? "show"
             : p.visibility == LayoutVisibility::Hide ? "hide"
                                                      : "keep")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(p.layer ? QString::number(*p.layer) : QStringLiteral("-"))
        .arg(p.placed ? QString::number(int(*p.placed)) : QStringLiteral("-"));
}

using RectList = QVector<QRect>;

} // namespace

// Lets a LayoutInput travel through a test data column. It has to stand at global scope, ahead of
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(LayoutInput)

class tst_PositionLayout : public QObject
{
    Q_OBJECT

private slots:
    void contentRect_data();
    void contentRect();
    void styleGeometry_data();
    void styleGeometry();
    void bigViewsPerStyle_data();
    void bigViewsPerStyle();
    void floatTopPaging_data();
    void floatTopPaging();
    void floatTopScaled();
    void floatTopTooNarrowShowsNoStrip();
    void floatLeftBigPagesAColumn_data();
    void floatLeftBigPagesAColumn();
    void floatLeftBigSingleViewKeepsButtons();
    void floatLeftShareCaption();
    void floatRightGridArea();
    void shareModes_data();
    void shareModes();
    void threePointStrip_data();
    void threePointStrip();
    void threePointPausedCameraFallsBack();
    void threePointWithoutOthersShow();
    void debateCamps();
    void debateRole_data();
    void debateRole();
    void unknownValuesFallBack();
    void nothingWithoutArea_data();
    void nothingWithoutArea();
    void shownViewsNeverOverlap_data();
    void shownViewsNeverOverlap();
};

void tst_PositionLayout::contentRect_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("expected");
    // The content starts 10 from the left and ends at 10 + 1900 = 1910, so both sides keep 10. It
    // ends at 130 + 895 = 1025, which leaves 55 at the bottom.
    QTest::newRow("1920x1080 s1") << kFullHd << 1.0 << QRect(10, 130, 1900, 895);
    // Only the bottom strip follows the DPI scale: 55 x 1.25 = 68.75, and 1080 - 130 - 881 leaves
    // 69. The sides and the top stay as they were.
    QTest::newRow("1920x1080 s1.25") << kFullHd << 1.25 << QRect(10, 130, 1900, 881);
    // Sides and top follow the area: 10 x 1280 / 1920 gives 6 and 130 x 720 / 1080 gives 86, both
    // rounded down. The bottom strip is still 55, as 720 - 86 - 579 shows.
    QTest::newRow("1280x720 s1") << QSize(1280, 720) << 1.0 << QRect(6, 86, 1268, 579);
}

void tst_PositionLayout::contentRect()
{
    QFETCH(QSize, area);
    QFETCH(double, scale);
    QFETCH(QRect, expected);
    QCOMPARE(PositionLayout::contentRect(area, scale), expected);
}

// Each expected list is in item order, the big view first where the style has one. The numbers are
// exact pixels and include the rounding, so even a harmless looking change in the order of the
// arithmetic can move an edge by one and fail a row.
void tst_PositionLayout::styleGeometry_data()
{
    QTest::addColumn<LayoutInput>("input");
    QTest::addColumn<RectList>("expected"); // of every view, in order

    QTest::newRow("float_top 1 view") << styleInput(0, 1) << RectList{{164, 130, 1591, 894}};
    // Three cells of 213 with gaps of 5 are 649 wide; centred in 1900 they start at 10 + 625 =
    // 635. The big view gets what is left below them: y = 130 + 120 + 5 = 255, height 895 - 125 =
    // 770, width 770 x 16 / 9 = 1368.
    QTest::newRow("float_top 4 views") << styleInput(0, 4)
                                       << RectList{{276, 255, 1368, 770},
                                                   {635, 130, 213, 120},
                                                   {853, 130, 213, 120},
                                                   {1071, 130, 213, 120}};
    // The cells grow with the scale (213 x 1.25 gives 266) while the gap stays 5. The big view
    // pays for it twice, through the taller strip and the lower content rectangle: 881 - 150 - 5 =
    // 726.
    QTest::newRow("float_top 4 views s1.25") << styleInput(0, 4, 1.25)
                                             << RectList{{315, 285, 1290, 726},
                                                         {556, 130, 266, 150},
                                                         {827, 130, 266, 150},
                                                         {1098, 130, 266, 150}};

    // One pixel taller than the single view of float_top for the same width. The two styles round
    // differently, so the rows are not interchangeable.
    QTest::newRow("float_left 1 view") << styleInput(1, 1) << RectList{{164, 130, 1591, 895}};
    QTest::newRow("float_left 1 view s1.25")
        << styleInput(1, 1, 1.25) << RectList{{177, 130, 1566, 881}};
    // One column at ratio 0.25.
    QTest::newRow("float_left 5 views") << styleInput(1, 5)
                                        << RectList{{10, 157, 1494, 840},
                                                    {1506, 130, 394, 222},
                                                    {1506, 354, 394, 222},
                                                    {1506, 578, 394, 222},
                                                    {1506, 802, 394, 222}};
    QTest::newRow("float_left 5 views s1.25") << styleInput(1, 5, 1.25)
                                              << RectList{{10, 148, 1501, 844},
                                                          {1513, 131, 387, 218},
                                                          {1513, 351, 387, 218},
                                                          {1513, 571, 387, 218},
                                                          {1513, 791, 387, 218}};
    // Two columns at ratio 0.30, four rows; the second column fills after the first.
    QTest::newRow("float_left 8 views")
        << styleInput(1, 8)
        << RectList{{10, 207, 1316, 740},  {1328, 254, 285, 160}, {1328, 416, 285, 160},
                    {1328, 578, 285, 160}, {1328, 740, 285, 160}, {1615, 254, 285, 160},
                    {1615, 416, 285, 160}, {1615, 578, 285, 160}};

    QTest::newRow("float_right 1 view") << styleInput(2, 1) << RectList{{164, 130, 1591, 895}};
    // The width is halved around a gap of 10: (1900 - 10) / 2 = 945, the big view on the right
    // from 965. The small views share the left half as cells of 471 with a gap of 2.
    QTest::newRow("float_right 5 views: 2x2 grid") << styleInput(2, 5)
                                                   << RectList{{965, 312, 945, 531},
                                                               {10, 313, 471, 264},
                                                               {483, 313, 471, 264},
                                                               {10, 579, 471, 264},
                                                               {483, 579, 471, 264}};
    QTest::newRow("float_right 5 views s1.25") << styleInput(2, 5, 1.25)
                                               << RectList{{965, 305, 945, 531},
                                                           {10, 306, 471, 264},
                                                           {483, 306, 471, 264},
                                                           {10, 572, 471, 264},
                                                           {483, 572, 471, 264}};
    // Three small views leave one in the last row, and it is centred in the left half: 10 + (945 -
    // 471) / 2 = 247.
    QTest::newRow("float_right 4 views: last row centred") << styleInput(2, 4)
                                                           << RectList{{965, 312, 945, 531},
                                                                       {10, 313, 471, 264},
                                                                       {483, 313, 471, 264},
                                                                       {247, 579, 471, 264}};

    // The big view covers two by two cells including the gap between them: 2 x 528 + 2 = 1058. The
    // remaining cells of the three by three grid fill the right side first, then the bottom row
    // from the left.
    QTest::newRow("float_round 6 views: 2 right, 3 below")
        << styleInput(3, 6)
        << RectList{{166, 130, 1058, 596}, {1226, 130, 528, 297}, {1226, 429, 528, 297},
                    {166, 728, 528, 297},  {696, 728, 528, 297},  {1226, 728, 528, 297}};

    QTest::newRow("float_round 6 views s1.25")
        << styleInput(3, 6, 1.25)
        << RectList{{179, 130, 1040, 586}, {1221, 130, 519, 292}, {1221, 424, 519, 292},
                    {179, 718, 519, 292},  {700, 718, 519, 292},  {1221, 718, 519, 292}};
    // No big view here: four equal cells with a gap of 10 both ways, 170 + 785 + 10 = 965 and 130
    // + 442 + 10 = 582.
    QTest::newRow("float_tiling 4 views: 2 columns") << styleInput(4, 4)
                                                     << RectList{{170, 130, 785, 442},
                                                                 {965, 130, 785, 442},
                                                                 {170, 582, 785, 442},
                                                                 {965, 582, 785, 442}};

    QTest::newRow("float_tiling 4 views s1.25") << styleInput(4, 4, 1.25)
                                                << RectList{{182, 130, 773, 435},
                                                            {965, 130, 773, 435},
                                                            {182, 575, 773, 435},
                                                            {965, 575, 773, 435}};
    QTest::newRow("style 5 2 views side by side")
        << styleInput(5, 2) << RectList{{10, 312, 945, 531}, {965, 312, 945, 531}};
    // The two big views move up to the top of the content to make room. The third starts 10 below
    // them, at 130 + 531 + 10 = 671, centred at 10 + (1900 - 476) / 2 = 722.
    QTest::newRow("style 5 3 views: one small centred below")
        << styleInput(5, 3)
        << RectList{{10, 130, 945, 531}, {965, 130, 945, 531}, {722, 671, 476, 268}};
    QTest::newRow("style 5 3 views s1.25")
        << styleInput(5, 3, 1.25)
        << RectList{{10, 130, 945, 531}, {965, 130, 945, 531}, {725, 671, 469, 264}};
}

void tst_PositionLayout::styleGeometry()
{
    QFETCH(LayoutInput, input);
    QFETCH(RectList, expected);
    const LayoutResult result = PositionLayout::compute(input);
    QVERIFY(result.laidOut);
    // Has to hold before the loop, which indexes both lists with the same i.
    QCOMPARE(int(result.items.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const ItemPlacement &p = result.items.at(i);
        QVERIFY2(shown(p), qPrintable(QStringLiteral("view %1: %2").arg(i).arg(describe(p))));
        QCOMPARE(p.geometry.value_or(QRect()), expected.at(i));
    }
}

// Which views are big decides the layer. The counts go up to 100, far more than a page or a column
// holds, to show that the choice depends on the style and not on how many views fit.
void tst_PositionLayout::bigViewsPerStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("big"); // views with layer 1 and the main-position flag
    for (int n : {1, 4, 25, 100}) {
        const QByteArray suffix = " " + QByteArray::number(n);
        for (int style : {0, 1, 2, 3}) {
            QTest::newRow(QByteArray("style " + QByteArray::number(style) + suffix).constData())
                << style << n << QVector<int>{0};
        }
        QTest::newRow(QByteArray("tiling" + suffix).constData()) << 4 << n << QVector<int>{};
        // The one style here with two big views; a lone view must not produce an index 1 that does
        // not exist.
        QTest::newRow(QByteArray("style 5" + suffix).constData())
            << 5 << n << (n == 1 ? QVector<int>{0} : QVector<int>{0, 1});
    }
}

void tst_PositionLayout::bigViewsPerStyle()
{
    QFETCH(int, style);
    QFETCH(int, count);
    QFETCH(QVector<int>, big);
    for (double scale : {1.0, 1.25}) {
        const LayoutResult result = PositionLayout::compute(styleInput(style, count, scale));
        for (int i = 0; i < count; ++i) {
            const ItemPlacement &p = result.items.at(i);
            const bool isBig = big.contains(i);
            // The check comes first because the lines below dereference both optionals. It also
            // demands that a view hidden by paging still gets a layer, so that nothing keeps an
            // old one.
            QVERIFY2(p.layer.has_value() && p.placed.has_value(), qPrintable(describe(p)));
            QCOMPARE(*p.layer, isBig ? 1 : 0);
            QCOMPARE(*p.placed, isBig);
            QVERIFY(p.visibility != LayoutVisibility::Keep);
            // Small views may be paged out, a big view may not, whatever the count.
            if (isBig) {
                QVERIFY(shown(p));
            }
        }
    }
}

// Position p is the index of the first small view on the page. View 0 is the big one, so small
// views count from 1 and a page covers p to p + capacity - 1. The left button shows when p is
// above 1, the right one when the page ends before the last view.
void tst_PositionLayout::floatTopPaging_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("currentPos");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("correctedPos"); // -1: not corrected
    QTest::addColumn<bool>("leftShown");
    QTest::addColumn<bool>("rightShown");
    QTest::addColumn<QVector<int>>("stripViews");

    // In 1920x1080 a page holds 7 small views (the capacity is the first
    // count that fails the width test).
    QTest::newRow("one view: no strip") << 1 << 1 << -1 << -1 << false << false << QVector<int>{};
    // The capacity is limited by the number of small views: one small view gives 1, although 7
    // would fit.
    QTest::newRow("two views: second in the strip")
        << 2 << 1 << 1 << -1 << false << false << QVector<int>{1};
    QTest::newRow("exactly a full page")
        << 8 << 1 << 7 << -1 << false << false << QVector<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("one past a page")
        << 9 << 1 << 7 << -1 << false << true << QVector<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("second page of nine")
        << 9 << 2 << 7 << -1 << true << false << QVector<int>{2, 3, 4, 5, 6, 7, 8};
    // Nine views have 8 small ones. The last full page starts at 8 - 7 + 1 = 2, so position 5 is
    // corrected to 2 and the strip shows 2 to 8, not a page with holes.
    QTest::newRow("position past the end is pulled back to a full last page")
        << 9 << 5 << 7 << 2 << true << false << QVector<int>{2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("middle page of twenty-five")
        << 25 << 10 << 7 << -1 << true << true << QVector<int>{10, 11, 12, 13, 14, 15, 16};
}

void tst_PositionLayout::floatTopPaging()
{
    QFETCH(int, count);
    QFETCH(int, currentPos);
    QFETCH(int, capacity);
    QFETCH(int, correctedPos);
    QFETCH(bool, leftShown);
    QFETCH(bool, rightShown);
    QFETCH(QVector<int>, stripViews);

    LayoutInput in = styleInput(0, count);
    in.currentPos = currentPos;
    const LayoutResult result = PositionLayout::compute(in);
    QCOMPARE(result.paging, LayoutResult::Paging::Horizontal);
    // -1 stands for "not set" in this comparison, which keeps an absent value apart from a real 0.
    QCOMPARE(result.capacity.value_or(-1), capacity);
    QCOMPARE(result.currentPos.value_or(-1), correctedPos);
    QCOMPARE(result.moveLeft.visibility,
             leftShown ? LayoutVisibility::Show : LayoutVisibility::Hide);
    QCOMPARE(result.moveRight.visibility,
             rightShown ? LayoutVisibility::Show : LayoutVisibility::Hide);

    QVector<int> strip;
    for (int i = 1; i < count; ++i) {
        const ItemPlacement &p = result.items.at(i);
        QCOMPARE(p.layer.value_or(-1), 0); // the strip is never subscribed big
        // The fallback is the wrong answer on purpose: a flag that was not set fails here instead
        // of passing as false.
        QCOMPARE(p.placed.value_or(true), false);
        if (shown(p)) {
            strip.append(i);
            QCOMPARE(p.geometry->size(), QSize(213, 120));
            QCOMPARE(p.geometry->y(), 130);
        } else {
            QCOMPARE(p.visibility, LayoutVisibility::Hide);
        }
    }
    QCOMPARE(strip, stripViews);
    // The strip's cells follow each other with a gap of 5.
    for (int j = 1; j < strip.size(); ++j) {
        QCOMPARE(result.items.at(strip.at(j)).geometry->x()
                     - result.items.at(strip.at(j - 1)).geometry->x(),
                 218);
    }
    if (count == 9 && currentPos == 1) {
        // The buttons flank the strip of 7 (1521 wide, at 199).
        QCOMPARE(result.moveLeft.position.value_or(QPoint()), QPoint(154, 177));
        QCOMPARE(result.moveRight.position.value_or(QPoint()), QPoint(1740, 177));
    }
}

// The button scales to 25 x 1.25 = 31 rounded down, but its distance of 20 does not: the strip
// starts at 556, and 556 - 20 - 31 = 505. On the right 1098 + 266 + 20 = 1384.
void tst_PositionLayout::floatTopScaled()
{
    const LayoutResult result = PositionLayout::compute(styleInput(0, 4, 1.25));
    QCOMPARE(PositionLayout::pagingButtonSize(1.25), QSize(31, 31));
    QCOMPARE(result.capacity.value_or(-1), 3);
    QCOMPARE(result.moveLeft.position.value_or(QPoint()), QPoint(505, 189));
    QCOMPARE(result.moveRight.position.value_or(QPoint()), QPoint(1384, 189));
}

void tst_PositionLayout::floatTopTooNarrowShowsNoStrip()
{
    // avail (65) is below 2 x 50 - 5: capacity 0, no small view shows.
    const LayoutResult result = PositionLayout::compute(styleInput(0, 3, 1.0, QSize(250, 200)));
    QCOMPARE(result.capacity.value_or(-1), 0);
    for (int i : {1, 2}) {
        QCOMPARE(result.items.at(i).visibility, LayoutVisibility::Hide);
        QCOMPARE(result.items.at(i).layer.value_or(-1), 0);
    }
    // The big view keeps its layer even when the strip has no room.
    QCOMPARE(result.items.at(0).layer.value_or(-1), 1);
}

// The up button sits 10 above the column and the down button 10 below it: 444 - 10 - 25 = 409 and
// 444 + 186 + 10 = 640. At 1.25 the button is 31 high, so 441 - 10 - 31 = 400. The distance does
// not scale.
void tst_PositionLayout::floatLeftBigPagesAColumn_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("column");
    QTest::addColumn<QRect>("share");
    QTest::addColumn<QPoint>("up");
    QTest::addColumn<QPoint>("down");
    QTest::newRow("s1") << 1.0 << QRect(1580, 444, 330, 186) << QRect(66, 130, 1448, 815)
                        << QPoint(1732, 409) << QPoint(1732, 640);
    QTest::newRow("s1.25") << 1.25 << QRect(1592, 441, 318, 179) << QRect(84, 130, 1424, 801)
                           << QPoint(1735, 400) << QPoint(1735, 630);
}

void tst_PositionLayout::floatLeftBigPagesAColumn()
{
    QFETCH(double, scale);
    QFETCH(QRect, column);
    QFETCH(QRect, share);
    QFETCH(QPoint, up);
    QFETCH(QPoint, down);
    // Two views, the second a shared screen: it is placed in the column
    // first, then laid out big on the left; the big placement wins.
    LayoutInput in = styleInput(90, 1, scale);
    // The leading :: is needed because the fetched QRect named share hides the helper function in
    // this scope.
    in.items.append(::share(101));
    in.captionColor = QStringLiteral("#112233");
    in.captionSpeakers = QStringLiteral("Ann <b>");
    in.captionDescription = QStringLiteral("Budget");
    const LayoutResult result = PositionLayout::compute(in);

    QCOMPARE(result.paging, LayoutResult::Paging::Vertical);
    QCOMPARE(result.capacity.value_or(-1), 1);
    QCOMPARE(result.moveUp.visibility, LayoutVisibility::Hide);
    QCOMPARE(result.moveDown.visibility, LayoutVisibility::Hide);
    QCOMPARE(result.moveUp.position.value_or(QPoint()), up);
    QCOMPARE(result.moveDown.position.value_or(QPoint()), down);

    // Where the column would have shown it, had it not been a share.
    LayoutInput plain = in;
    // The same input with a camera in place of the share gives the column cell that the big
    // placement overrides above.
    plain.items[1] = camera(102);
    QCOMPARE(PositionLayout::compute(plain).items.at(1).geometry.value_or(QRect()), column);

    const ItemPlacement &big = result.items.at(1);
    QVERIFY(shown(big));
    QCOMPARE(*big.geometry, share);
    QCOMPARE(big.layer.value_or(-1), 1);
    QCOMPARE(big.placed.value_or(false), true);
    // The style pass turns the share's info off in every style but float_left.
    QCOMPARE(big.showInfo.value_or(true), false);
    // View 0 shows no share and is not in the column: untouched.
    const ItemPlacement &first = result.items.at(0);
    QCOMPARE(first.visibility, LayoutVisibility::Keep);
    QVERIFY(!first.geometry && !first.layer && !first.placed);

    // The caption is 35 high at every scale; its font follows the scale.
    QCOMPARE(result.caption.value_or(QRect()),
             QRect(share.x(), share.bottom() + 11, share.width(), 35));
    // The size is rounded down: 30 at scale 1, and 30 x 1.25 = 37.5 gives 37.
    QVERIFY(result.captionHtml.contains(
        QStringLiteral("font-size:%1px").arg(int(std::floor(30 * scale)))));
    QVERIFY(result.captionHtml.contains(QLatin1String("color:#112233")));
    // Speaker names are free text and the caption is HTML, so they must arrive escaped. Speakers
    // and description are joined by one space.
    QVERIFY(result.captionHtml.contains(QLatin1String("Ann &lt;b&gt; Budget")));
    if (scale != 1.0) {
        return;
    }

    // A longer column pages: 6 small views, 4 per page, page 2 of 2.
    LayoutInput paged = styleInput(90, 7);
    // Six small views at 4 per page: the last page starts at 6 - 4 + 1 = 3, so position 3 is valid
    // as it stands and leaves nothing further down.
    paged.currentPos = 3;
    const LayoutResult pagedResult = PositionLayout::compute(paged);
    QCOMPARE(pagedResult.capacity.value_or(-1), 4);
    QCOMPARE(pagedResult.moveUp.visibility, LayoutVisibility::Show);
    QCOMPARE(pagedResult.moveDown.visibility, LayoutVisibility::Hide);
    for (int i = 1; i < 7; ++i) {
        const bool onPage = i >= 3;
        QCOMPARE(shown(pagedResult.items.at(i)), onPage);
        if (onPage) {
            // Rows are 186 + 10 = 196 apart. Four of them run from 150 to 924, centred on 537, the
            // same line as the single cell at 444 with half its height of 186.
            QCOMPARE(*pagedResult.items.at(i).geometry, QRect(1580, 150 + (i - 3) * 196, 330, 186));
        }
    }
}

// With a single view no column is computed. Both buttons are reported as shown, but without
// position or capacity, so a caller has to test those optionals before using them.
void tst_PositionLayout::floatLeftBigSingleViewKeepsButtons()
{
    const LayoutResult result = PositionLayout::compute(styleInput(90, 1));
    QCOMPARE(result.moveUp.visibility, LayoutVisibility::Show);
    QCOMPARE(result.moveDown.visibility, LayoutVisibility::Show);
    QVERIFY(!result.moveUp.position && !result.moveDown.position && !result.capacity);
}

// In float_left the caption scales in height as well: 35 x 1.25 = 43.75 gives 43, where style 90
// keeps 35. QRect::bottom() is the last row inside the rectangle, so bottom() + 11 leaves 10 free
// rows.
void tst_PositionLayout::floatLeftShareCaption()
{
    LayoutInput in = styleInput(1, 0);
    // The same participant owns the share and a camera. Only the share view may get the info flag;
    // the camera's must stay unset.
    in.items = {share(101), camera(101), camera(102)};
    in.shareStreamId = in.items.first().streamId;
    in.shareUid = 101;
    in.scale = 1.25;
    in.captionSpeakers = QStringLiteral("Bo");
    const LayoutResult result = PositionLayout::compute(in);
    QCOMPARE(result.kind, LayoutResult::Kind::Style);
    const QRect main = *result.items.at(0).geometry;
    QCOMPARE(result.caption.value_or(QRect()),
             QRect(main.x(), main.bottom() + 11, main.width(), 43));
    QVERIFY(result.captionHtml.contains(QLatin1String("font-size:37px")));
    QCOMPARE(result.items.at(0).showInfo.value_or(false), true);
    QVERIFY(!result.items.at(1).showInfo);
}

// The grid area has three states: a rectangle when there are small views, a null rectangle when
// the style has a grid but nothing to put in it, and no value in a style without one. The fallback
// of 1,1,1,1 keeps the last two apart in a comparison.
void tst_PositionLayout::floatRightGridArea()
{
    QCOMPARE(PositionLayout::compute(styleInput(2, 5)).subRect.value_or(QRect(1, 1, 1, 1)),
             QRect(10, 312, 945, 531));
    const LayoutResult single = PositionLayout::compute(styleInput(2, 1));
    QVERIFY(single.subRect.has_value());
    QVERIFY(single.subRect->isNull());
    QVERIFY(!PositionLayout::compute(styleInput(1, 5)).subRect);
}

void tst_PositionLayout::shareModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("shareRect");
    QTest::newRow("0 whole area") << 0 << QRect(0, 0, 1920, 1080);
    QTest::newRow("1 with margin") << 1 << QRect(30, 30, 1860, 1020);
}

void tst_PositionLayout::shareModes()
{
    QFETCH(int, mode);
    QFETCH(QRect, shareRect);
    LayoutInput in;
    in.area = kFullHd;
    in.style = 0;
    in.shareMode = mode;
    // The share is not first and its owner also has a camera, so the test shows that the view is
    // found by stream id and that the sharer's own camera is hidden with the rest.
    in.items = {camera(101), share(102), camera(102), camera(103)};
    in.shareStreamId = in.items.at(1).streamId;
    in.shareUid = 102;
    const LayoutResult result = PositionLayout::compute(in);
    QCOMPARE(result.kind, LayoutResult::Kind::Share);
    for (int i = 0; i < in.items.size(); ++i) {
        const ItemPlacement &p = result.items.at(i);
        if (i == 1) {
            QVERIFY(shown(p));
            QCOMPARE(*p.geometry, shareRect);
            QCOMPARE(p.layer.value_or(-1), 1);
            QCOMPARE(p.showInfo.value_or(true), false);
        } else {
            QCOMPARE(p.visibility, LayoutVisibility::Hide);
            QCOMPARE(p.layer.value_or(-1), 0);
        }
    }
    // No paging in a share layout.
    QCOMPARE(result.paging, LayoutResult::Paging::None);

    // A share without a view here hides everything.
    in.shareStreamId = QStringLiteral("s-windows-screenshare-9999");
    const LayoutResult missing = PositionLayout::compute(in);
    for (const ItemPlacement &p : missing.items) {
        QCOMPARE(p.visibility, LayoutVisibility::Hide);
    }
}

// The strip is centred between the lower edge of the share and the bottom of the area. Wide: the
// share ends at 50 + 768 = 818, the middle up to 1080 is 949, and 904 + 90 / 2 = 949. With 4:3 it
// ends at 20 + 1024 = 1044, the middle is 1062, and 1048 + 28 / 2 = 1062.
void tst_PositionLayout::threePointStrip_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("others");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("shareRect");
    QTest::addColumn<QRect>("cameraRect");
    QTest::addColumn<QRect>("firstOther");

    const QRect wideShare(540, 50, 1365, 768);
    const QRect wideCamera(10, 50, 520, 292);
    // Cells of 160 or more become 160 x s wide.
    QTest::newRow("wide, 8 others")
        << true << 8 << 1.0 << wideShare << wideCamera << QRect(299, 904, 160, 90);
    // The strip keeps its centre line as the cells grow. Eight cells of 160 with gaps of 5 are
    // 1315 wide from 299, eight of 200 are 1635 wide from 139; both are centred on 956.5.
    QTest::newRow("wide, 8 others, s1.25")
        << true << 8 << 1.25 << wideShare << wideCamera << QRect(139, 893, 200, 112);
    QTest::newRow("wide, 2 others: height-limited, then 160")
        << true << 2 << 1.0 << wideShare << wideCamera << QRect(794, 904, 160, 90);
    // 4:3 share at the top 20: the strip is only 28 high and the cells stay small.
    QTest::newRow("4:3, 2 others") << false << 2 << 1.0 << QRect(540, 20, 1365, 1024)
                                   << QRect(10, 20, 520, 292) << QRect(905, 1048, 49, 28);
}

void tst_PositionLayout::threePointStrip()
{
    QFETCH(bool, wide);
    QFETCH(int, others);
    QFETCH(double, scale);
    QFETCH(QRect, shareRect);
    QFETCH(QRect, cameraRect);
    QFETCH(QRect, firstOther);

    LayoutInput in;
    in.area = kFullHd;
    in.scale = scale;
    in.style = 1;
    in.shareMode = 2;
    in.threePointWide = wide;
    for (int i = 0; i < others; ++i) {
        in.items.append(camera(201 + i));
    }
    // The share goes between the others and the sharer's camera to the end, so neither can be
    // found by its place in the list. The loop below skips these two indices.
    in.items.insert(1, share(12));
    in.items.append(camera(12)); // the sharer's camera, last
    in.shareStreamId = share(12).streamId;
    in.shareUid = 12;
    const LayoutResult result = PositionLayout::compute(in);

    const ItemPlacement &shareP = result.items.at(1);
    QCOMPARE(*shareP.geometry, shareRect);
    QCOMPARE(shareP.layer.value_or(-1), 1);
    QCOMPARE(shareP.showInfo.value_or(false), true);
    const ItemPlacement &cameraP = result.items.back();
    QVERIFY(shown(cameraP));
    QCOMPARE(*cameraP.geometry, cameraRect);
    QCOMPARE(cameraP.layer.value_or(-1), 1);
    QCOMPARE(cameraP.placed.value_or(false), true);

    // The others in one row, in order, 5 apart, never big.
    int j = 0;
    for (int i = 0; i < in.items.size(); ++i) {
        if (i == 1 || i == in.items.size() - 1) {
            continue;
        }
        const ItemPlacement &p = result.items.at(i);
        QVERIFY(shown(p));
        // For 8 others at scale 1 the cells start at 299, 464, 629 and so on, 160 + 5 apart. The
        // counter j skips the share and the sharer's camera, so they leave no gap in the row.
        QCOMPARE(*p.geometry, firstOther.translated(j * (firstOther.width() + 5), 0));
        QCOMPARE(p.layer.value_or(-1), 0);
        QCOMPARE(p.normalInfo.value_or(true), false);
        ++j;
    }
}

// The three-point layout needs the sharer's camera. When that is paused the share takes the
// rectangle of mode 1, 30 in from each edge, and every other view is hidden, including the running
// camera of 13.
void tst_PositionLayout::threePointPausedCameraFallsBack()
{
    LayoutInput in;
    in.area = kFullHd;
    in.shareMode = 2;
    in.threePointWide = true;
    in.items = {share(12), camera(12, true), camera(13)};
    in.shareStreamId = in.items.first().streamId;
    in.shareUid = 12;
    const LayoutResult result = PositionLayout::compute(in);
    QCOMPARE(*result.items.at(0).geometry, QRect(30, 30, 1860, 1020));
    QCOMPARE(result.items.at(1).visibility, LayoutVisibility::Hide);
    QCOMPARE(result.items.at(1).layer.value_or(-1), 0);
    QCOMPARE(result.items.at(2).visibility, LayoutVisibility::Hide);
}

// With others switched off only the share and the sharer's camera remain, and a hidden view still
// drops to layer 0.
void tst_PositionLayout::threePointWithoutOthersShow()
{
    LayoutInput in;
    in.area = kFullHd;
    in.shareMode = 2;
    in.shareWithOthersShow = false;
    in.items = {camera(13), share(12), camera(12)};
    in.shareStreamId = in.items.at(1).streamId;
    in.shareUid = 12;
    const LayoutResult result = PositionLayout::compute(in);
    QVERIFY(shown(result.items.at(1)));
    QVERIFY(shown(result.items.at(2)));
    QCOMPARE(result.items.at(0).visibility, LayoutVisibility::Hide);
    QCOMPARE(result.items.at(0).layer.value_or(-1), 0);

    // A camera whose id merely contains the sharer's digits is another participant.
    in.shareWithOthersShow = true;
    // Owner 123 contains the digits 12 of the sharer. Only a comparison of owner numbers keeps
    // this view in the small strip; a text search in the stream id would take it for the sharer's
    // camera.
    in.items[0] = camera(123);
    const LayoutResult byOwner = PositionLayout::compute(in);
    QCOMPARE(byOwner.items.at(0).placed.value_or(true), false);
    QCOMPARE(byOwner.items.at(0).layer.value_or(-1), 0);
}

// The width is split into five columns: 5 x 364 + 4 x 20 = 1900. The camps take the outer two, at
// 10 and 1546; the centre has the other three, 3 x 364 + 2 x 20 = 1132, which is also the width of
// the share.
void tst_PositionLayout::debateCamps()
{
    LayoutInput in;
    in.area = kFullHd;
    in.roomType = 1;
    in.style = 4;
    // The id matches no view, yet the result is a debate: the room type wins over both the share
    // and style 4, and the share is taken from its view in the list.
    in.shareStreamId = QStringLiteral("ignored while debating");
    auto role = [](LayoutItem item, int r) {
        item.debateRole = r;
        return item;
    };
    // Roles are mixed in the list: 1 is the positive camp on the left, 2 the negative one on the
    // right, 3 the centre. Inside a camp the list order decides, so index 1 is above index 4.
    in.items = {role(camera(1), 3), role(camera(2), 1), share(9), role(camera(3), 2),
                role(camera(4), 1), role(camera(5), 3), camera(6)};
    const LayoutResult result = PositionLayout::compute(in);
    QCOMPARE(result.kind, LayoutResult::Kind::Debate);

    QCOMPARE(result.positiveLabel.value_or(QRect()), QRect(10, 130, 364, 70));
    QCOMPARE(result.negativeLabel.value_or(QRect()), QRect(1546, 130, 364, 70));
    struct Expect
    {
        int index;
        QRect rect;
        int layer;
    };
    // Two centre views are sized for three and centred above the share.
    const QVector<Expect> expects = {
        {0, {586, 130, 364, 204}, 0}, {5, {970, 130, 364, 204}, 0},  {1, {10, 354, 364, 204}, 0},
        {4, {10, 578, 364, 204}, 0},  {3, {1546, 354, 364, 204}, 0}, {2, {394, 354, 1132, 636}, 1},
    };
    for (const Expect &e : expects) {
        const ItemPlacement &p = result.items.at(e.index);
        QVERIFY2(shown(p), qPrintable(QString::number(e.index)));
        QCOMPARE(*p.geometry, e.rect);
        QCOMPARE(p.layer.value_or(-1), e.layer);
        // In a debate the placed flag is set for small views too, so it cannot be read as "is big"
        // the way it can in styles 0 to 5.
        QCOMPARE(p.placed.value_or(false), true);
        QCOMPARE(p.normalInfo.value_or(true), false);
    }
    // The style's paging buttons are hidden while the camps are shown.
    QCOMPARE(result.moveLeft.visibility, LayoutVisibility::Hide);
    QCOMPARE(result.moveRight.visibility, LayoutVisibility::Hide);
    QCOMPARE(result.moveUp.visibility, LayoutVisibility::Hide);
    QCOMPARE(result.moveDown.visibility, LayoutVisibility::Hide);
    // Without a role: neither placed nor hidden.
    const ItemPlacement &none = result.items.at(6);
    QCOMPARE(none.visibility, LayoutVisibility::Keep);
    QVERIFY(!none.geometry && !none.layer);
}

// The application data is text set by peers, so everything except a whole number from 1 to 3 must
// give 0, without an exception. Text is not converted and 1.5 is not cut down to 1.
void tst_PositionLayout::debateRole_data()
{
    QTest::addColumn<QString>("appdata");
    QTest::addColumn<int>("role");
    QTest::newRow("positive") << R"({"debateRole":1})" << 1;
    QTest::newRow("negative, other keys") << R"({"x":[1],"debateRole":2})" << 2;
    QTest::newRow("centre") << R"({"debateRole":3})" << 3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not json") << "{debateRole:1" << 0;
    QTest::newRow("array") << "[1,2]" << 0;
    QTest::newRow("no key") << R"({"role":1})" << 0;
    QTest::newRow("text role") << R"({"debateRole":"1"})" << 0;
    QTest::newRow("fraction") << R"({"debateRole":1.5})" << 0;
    QTest::newRow("null") << R"({"debateRole":null})" << 0;
    QTest::newRow("out of range") << R"({"debateRole":7})" << 0;
    // 2^64 - 1 does not fit an int, so the range has to be checked before the value is narrowed.
    QTest::newRow("huge") << R"({"debateRole":18446744073709551615})" << 0;
}

void tst_PositionLayout::debateRole()
{
    QFETCH(QString, appdata);
    QFETCH(int, role);
    QCOMPARE(PositionLayout::debateRoleOf(appdata), role);
}

void tst_PositionLayout::unknownValuesFallBack()
{
    // An unknown style lays out as float_top; an unknown share mode as the
    // normal layout of the style.
    LayoutInput unknownStyle = styleInput(42, 4);
    const LayoutResult asTop = PositionLayout::compute(unknownStyle);
    QCOMPARE(asTop.paging, LayoutResult::Paging::Horizontal);
    QCOMPARE(*asTop.items.at(0).geometry,
             *PositionLayout::compute(styleInput(0, 4)).items.at(0).geometry);

    LayoutInput unknownMode = styleInput(4, 3);
    unknownMode.shareMode = 17;
    unknownMode.items.append(share(101));
    unknownMode.shareStreamId = unknownMode.items.last().streamId;
    unknownMode.shareUid = 101;
    const LayoutResult asStyle = PositionLayout::compute(unknownMode);
    QCOMPARE(asStyle.kind, LayoutResult::Kind::Style);
    for (const ItemPlacement &p : asStyle.items) {
        QVERIFY(shown(p));
    }

    // -1 is "no style yet": nothing is placed.
    const LayoutResult none = PositionLayout::compute(styleInput(-1, 3));
    QVERIFY(none.laidOut);
    for (const ItemPlacement &p : none.items) {
        QCOMPARE(p.visibility, LayoutVisibility::Keep);
        QVERIFY(!p.geometry);
    }
    QCOMPARE(PositionLayout::normalizedStyle(-1), -1);
    // The known styles are 0 to 5 and 90, so 6 is the first value past the run, and 90 must not be
    // caught by a simple upper limit.
    QCOMPARE(PositionLayout::normalizedStyle(6), 0);
    QCOMPARE(PositionLayout::normalizedStyle(90), 90);
    QCOMPARE(PositionLayout::normalizedShareMode(-1), 3);
}

void tst_PositionLayout::nothingWithoutArea_data()
{
    QTest::addColumn<QSize>("area");
    QTest::newRow("invalid") << QSize(-1, -1);
    QTest::newRow("0 x 0") << QSize(0, 0);
    QTest::newRow("no height") << QSize(800, 0);
}

// Without a usable area the result has no items at all, so a caller must check laidOut before it
// indexes them by view. One missing dimension is enough: 800 x 0 is rejected as well.
void tst_PositionLayout::nothingWithoutArea()
{
    QFETCH(QSize, area);
    const LayoutResult result = PositionLayout::compute(styleInput(0, 3, 1.0, area));
    QVERIFY(!result.laidOut);
    QVERIFY(result.items.empty());

    // No views: laid out, nothing placed, no paging shown.
    const LayoutResult empty = PositionLayout::compute(styleInput(0, 0));
    QVERIFY(empty.laidOut);
    // With no views the buttons are left alone, whereas a single view in the same style hides
    // them.
    QCOMPARE(empty.moveLeft.visibility, LayoutVisibility::Keep);
}

// Checks a rule instead of exact numbers, so it also covers counts and areas that have no row in
// the geometry table. Each row lays out 1 to 25 views at two scales, 50 layouts.
void tst_PositionLayout::shownViewsNeverOverlap_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QSize>("area");
    for (int style : {0, 1, 2, 3, 4, 5}) {
        for (QSize area : {kFullHd, QSize(1280, 720), QSize(1024, 768)}) {
            QTest::newRow(qPrintable(
                QStringLiteral("style %1 %2x%3").arg(style).arg(area.width()).arg(area.height())))
                << style << area;
        }
    }
}

void tst_PositionLayout::shownViewsNeverOverlap()
{
    QFETCH(int, style);
    QFETCH(QSize, area);
    for (double scale : {1.0, 1.25}) {
        for (int n = 1; n <= 25; ++n) {
            const LayoutResult result = PositionLayout::compute(styleInput(style, n, scale, area));
            QVector<QRect> rects;
            for (const ItemPlacement &p : result.items) {
                if (shown(p)) {
                    // An empty rectangle intersects nothing, so without this check a view shrunk
                    // to zero would pass the overlap test.
                    QVERIFY(p.geometry->width() > 0 && p.geometry->height() > 0);
                    rects.append(*p.geometry);
                }
            }
            for (int a = 0; a < rects.size(); ++a) {
                for (int b = a + 1; b < rects.size(); ++b) {
                    // Rectangles that only touch are allowed: one at x 10 with width 5 covers 10
                    // to 14 and does not intersect one at 15. The reported numbers count the shown
                    // views, so they differ from item indices once a page has hidden some.
                    QVERIFY2(!rects.at(a).intersects(rects.at(b)),
                             qPrintable(QStringLiteral("n %1 s %2: views %3 and %4")
                                            .arg(n)
                                            .arg(scale)
                                            .arg(a)
                                            .arg(b)));
                }
            }
        }
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(tst_PositionLayout)
#include "tst_positionfilter_layout.moc"
