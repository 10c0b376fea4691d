/*
 * Lays out one meeting row of fixed height: the time range, the theme and a join button, with a
 * separator line beneath. The constructor builds everything with placeholder texts, and the
 * setters then replace them. The labels are the only storage, so theme() and timeRangeText() read
 * back what is displayed. timeRange() is static and touches no widget, so the text can be worked
 * out without a row.
 */
#include "shortmeetingitem.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {
constexpr int kWidth = 958;
// The row and the line below it add up to kRowHeight: 57 + 5 = 62. Change one and the others have
// to follow.
constexpr int kRowWidgetHeight = 57;
constexpr int kLineWidgetHeight = 5;
constexpr int kTimeMinWidth = 150;
constexpr int kThemeMinWidth = 520;
constexpr int kLabelHeight = 31;
constexpr int kJoinWidth = 97;
constexpr int kJoinHeight = 31;

// The time of a "yyyy/MM/dd hh:mm" text: what follows its first space.
QString timeOf(const QString &dateTime)
{
    const int space = dateTime.indexOf(QLatin1Char(' '));
    return space < 0 ? QString() : dateTime.mid(space + 1);
}
} // namespace

ShortMeetingItem::ShortMeetingItem(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShortMeetingItem"));
    setWindowTitle(tr("ShortMeetingItem"));
    // ShortMeetingView reads height() right after adding the row, before any layout has run, so
    // the size must be right from here on. Equal minimum and maximum heights then keep it at 62,
    // while the width may grow.
    resize(kWidth, kRowHeight);
    setMinimumSize(kWidth, kRowHeight);
    setMaximumHeight(kRowHeight);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("widget"));
    row->setFixedHeight(kRowWidgetHeight);
    auto *rowGrid = new QGridLayout(row);
    rowGrid->setObjectName(QStringLiteral("gridLayout_2"));
    rowGrid->setSpacing(6);
    rowGrid->setContentsMargins(72, 0, 51, 0);
    // Placeholder until setTimeRange() runs; timeRangeText() returns it as well before then.
    m_dateTime = new QLabel(QStringLiteral("TextLabel"), row);
    m_dateTime->setObjectName(QStringLiteral("label_dateTime"));
    m_dateTime->setMinimumWidth(kTimeMinWidth);
    m_dateTime->setFixedHeight(kLabelHeight);
    m_dateTime->setTextFormat(Qt::PlainText);
    rowGrid->addWidget(m_dateTime, 0, 0);
    m_theme = new QLabel(QStringLiteral("TextLabel"), row);
    m_theme->setObjectName(QStringLiteral("label_Meetingtheme"));
    m_theme->setMinimumWidth(kThemeMinWidth);
    m_theme->setFixedHeight(kLabelHeight);
    // Themes come from the scheduling dialog or the server: never rich text.
    m_theme->setTextFormat(Qt::PlainText);
    rowGrid->addWidget(m_theme, 0, 1);
    // Takes the width left over and so keeps the join button at the right edge. Labels, button and
    // margins need 72 + 150 + 520 + 97 + 51 = 890 of the 958, before spacing.
    rowGrid->addItem(new QSpacerItem(530, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    m_join = new QPushButton(tr("joinmeeting"), row);
    m_join->setObjectName(QStringLiteral("btn_join"));
    m_join->setFixedSize(kJoinWidth, kJoinHeight);
    rowGrid->addWidget(m_join, 0, 3);
    grid->addWidget(row, 0, 0);

    auto *lineRow = new QWidget(this);
    lineRow->setObjectName(QStringLiteral("widget_2"));
    lineRow->setFixedHeight(kLineWidgetHeight);
    auto *lineGrid = new QGridLayout(lineRow);
    lineGrid->setObjectName(QStringLiteral("gridLayout_3"));
    lineGrid->setSpacing(0);
    // The line starts under the time label, and at the minimum width ends at 958 - 192 = 766,
    // before the join button's left edge at 810.
    lineGrid->setContentsMargins(72, 0, 192, 0);
    auto *line = new QFrame(lineRow);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    lineGrid->addWidget(line, 0, 0);
    grid->addWidget(lineRow, 1, 0);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void ShortMeetingItem::setTheme(const QString &theme)
{
    m_theme->setText(theme);
}

// "2024/05/06 23:30" and "2024/05/07 00:30" give "23:30-00:30": the dates are dropped, so a change
// of day does not show.
QString ShortMeetingItem::timeRange(const QString &start, const QString &end)
{
    const QString endTime = timeOf(end);
    if (endTime.isEmpty()) {
        // Scheduled without an end: a dash with nothing after it reads as a fault.
        return timeOf(start);
    }
    return timeOf(start) + QLatin1Char('-') + endTime;
}

void ShortMeetingItem::setTimeRange(const QString &start, const QString &end)
{
    m_dateTime->setText(timeRange(start, end));
}

QString ShortMeetingItem::theme() const
{
    return m_theme->text();
}

QString ShortMeetingItem::timeRangeText() const
{
    return m_dateTime->text();
}
