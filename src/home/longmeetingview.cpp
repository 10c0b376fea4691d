/*
 * Shows the meetings without a time limit as a fixed title above a column of rows. The constructor
 * builds the empty frame: a title row, then a list widget with its own grid. setMeetings() later
 * fills that grid with one LongMeetingItem per meeting, in list order, and sets the final height.
 * The rows are children of the list widget, so m_items only refers to them and does not own them.
 */
#include "longmeetingview.h"

#include "home/longmeetingitem.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

namespace {
constexpr int kWidth = 958;
constexpr int kHeight = 214;
constexpr int kTitleHeight = 25;
// Below the last row, so that the rows are not cut by the view's edge.
constexpr int kBottomRoom = 10;
} // namespace

LongMeetingView::LongMeetingView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LongMeetingView"));
    setWindowTitle(tr("LongMeetingView"));
    resize(kWidth, kHeight);
    setMinimumWidth(kWidth);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("widget"));
    titleRow->setFixedHeight(kTitleHeight);
    auto *titleGrid = new QGridLayout(titleRow);
    titleGrid->setObjectName(QStringLiteral("gridLayout_2"));
    titleGrid->setSpacing(0);
    titleGrid->setContentsMargins(73, 0, 0, 0);
    m_title = new QLabel(tr("LongMeeting"), titleRow);
    m_title->setObjectName(QStringLiteral("label_longmeetingTitle"));
    titleGrid->addWidget(m_title, 0, 0);
    grid->addWidget(titleRow, 0, 0);

    m_itemList = new QWidget(this);
    m_itemList->setObjectName(QStringLiteral("LongMeetingItemList"));
    grid->addWidget(m_itemList, 1, 0);
    m_itemGrid = new QGridLayout(m_itemList);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

// With three meetings and rows of 62 the height is 3 * 62 + 0 + 25 + 10 = 221; an empty list
// leaves 35, the title and the bottom room.
void LongMeetingView::setMeetings(const QList<MeetingInfo> &meetings)
{
    int rowHeight = LongMeetingItem::kRowHeight;
    for (int i = 0; i < meetings.size(); ++i) {
        auto *item = new LongMeetingItem(m_itemList);
        item->setTheme(meetings.at(i).theme);
        m_itemGrid->addWidget(item, i, 0);
        rowHeight = item->height();
        item->show();
        m_items.append(item);
    }
    // Expanding lets the spacer shrink below its 428 hint, so it takes spare height under the rows
    // without forcing the view taller.
    m_itemGrid->addItem(new QSpacerItem(20, 428, QSizePolicy::Minimum, QSizePolicy::Expanding),
                        meetings.size(), 0);
    const int height = meetings.size() * rowHeight + layout()->contentsMargins().top()
                       + kTitleHeight + kBottomRoom;
    setFixedHeight(height);
}
