/*
 * Shows one day's meetings: a title row with date and weekday, and below it a column of rows. The
 * constructor creates the title labels with placeholder texts and an empty list widget.
 * setMeetings() fills the list and fixes the height, while setDate() and setWeekday() change only
 * the title, so they may be called before or after it. Nothing is derived from the meetings for
 * the title: the caller supplies a date and weekday that match them.
 */
#include "shortmeetingview.h"

#include "home/shortmeetingitem.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

namespace {
constexpr int kWidth = 958;
constexpr int kHeight = 256;
constexpr int kTitleHeight = 25;
constexpr int kDateMinWidth = 120;
constexpr int kWeekMinWidth = 88;
// Below the last row, so that the rows are not cut by the view's edge.
constexpr int kBottomRoom = 10;
} // namespace

ShortMeetingView::ShortMeetingView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShortMeetingView"));
    setWindowTitle(tr("ShortMeetingView"));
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
    titleGrid->setSpacing(6);
    titleGrid->setContentsMargins(72, 0, 0, 0);
    m_date = new QLabel(QStringLiteral("TextLabel"), titleRow);
    m_date->setObjectName(QStringLiteral("label_date"));
    m_date->setMinimumWidth(kDateMinWidth);
    m_date->setFixedHeight(kTitleHeight);
    titleGrid->addWidget(m_date, 0, 0);
    m_week = new QLabel(QStringLiteral("TextLabel"), titleRow);
    m_week->setObjectName(QStringLiteral("label_week"));
    m_week->setMinimumWidth(kWeekMinWidth);
    m_week->setFixedHeight(kTitleHeight);
    titleGrid->addWidget(m_week, 0, 1);
    // Absorbs the spare width, so that date and weekday stay together at the left.
    titleGrid->addItem(new QSpacerItem(635, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                       2);
    grid->addWidget(titleRow, 0, 0);

    m_itemList = new QWidget(this);
    m_itemList->setObjectName(QStringLiteral("ShortMeetingItemList"));
    grid->addWidget(m_itemList, 1, 0);
    m_itemGrid = new QGridLayout(m_itemList);

    // The flags already set are kept, so a view with a parent stays a child widget; the frameless
    // hint matters only for a top-level window.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

// Rows follow the order of the list; nothing is sorted here. Two meetings give a height of 2 * 62
// + 0 + 25 + 10 = 159, and an empty list gives 35.
void ShortMeetingView::setMeetings(const QList<MeetingInfo> &meetings)
{
    int rowHeight = ShortMeetingItem::kRowHeight;
    for (int i = 0; i < meetings.size(); ++i) {
        auto *item = new ShortMeetingItem(m_itemList);
        item->setTheme(meetings.at(i).theme);
        item->setTimeRange(meetings.at(i).startTime, meetings.at(i).endTime);
        m_itemGrid->addWidget(item, i, 0);
        rowHeight = item->height();
        // A child created after its parent became visible starts hidden, so the row is shown
        // explicitly.
        item->show();
        m_items.append(item);
    }
    m_itemGrid->addItem(new QSpacerItem(20, 428, QSizePolicy::Minimum, QSizePolicy::Expanding),
                        meetings.size(), 0);
    const int height = meetings.size() * rowHeight + layout()->contentsMargins().top()
                       + kTitleHeight + kBottomRoom;
    setFixedHeight(height);
}

// "20240506" gives "05" and "06", each followed by its translated unit; leading zeros stay. The
// key is cut by position and not checked: a shorter one yields empty parts.
void ShortMeetingView::setDate(const QString &dayKey)
{
    m_date->setText(dayKey.mid(4, 2) + tr("DateMonth") + dayKey.mid(6, 2) + tr("DateDay"));
}

// Shown as given, without a check against the date.
void ShortMeetingView::setWeekday(const QString &weekday)
{
    m_week->setText(weekday);
}

QString ShortMeetingView::dateText() const
{
    return m_date->text();
}

QString ShortMeetingView::weekdayText() const
{
    return m_week->text();
}
