/*
 * Builds one fixed-height row of a meeting list: a theme label and a join button above a thin
 * separator line. The constructor creates all child widgets, which Qt parents to the row and
 * deletes with it. The label is the sole store of the theme, so setter and getter both go through
 * it.
 */
#include "longmeetingitem.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {
constexpr int kWidth = 958;
// The two strips stack without spacing or margins, so the row's content needs 57 + 5 = 62 pixels.
constexpr int kRowWidgetHeight = 57;
constexpr int kLineWidgetHeight = 5;
constexpr int kThemeMinWidth = 520;
constexpr int kJoinWidth = 97;
constexpr int kJoinHeight = 31;
} // namespace

LongMeetingItem::LongMeetingItem(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LongMeetingItem"));
    setWindowTitle(tr("LongMeetingItem"));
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
    rowGrid->setContentsMargins(245, 0, 51, 0);
    m_theme = new QLabel(QStringLiteral("TextLabel"), row);
    m_theme->setObjectName(QStringLiteral("label_Meetingtheme"));
    // An explicit minimum replaces the label's text-based one, so a long theme is clipped instead
    // of pushing the button out.
    m_theme->setMinimumWidth(kThemeMinWidth);
    // Themes come from the scheduling dialog or the server: never rich text.
    m_theme->setTextFormat(Qt::PlainText);
    rowGrid->addWidget(m_theme, 0, 0);
    // At 958 wide, 958 - 245 - 51 - 520 - 97 - 2 * 6 leaves 33 pixels here; the Expanding policy
    // lets the spacer shrink below its 42 hint.
    rowGrid->addItem(new QSpacerItem(42, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    m_join = new QPushButton(tr("joinmeeting"), row);
    m_join->setObjectName(QStringLiteral("btn_join"));
    m_join->setFixedSize(kJoinWidth, kJoinHeight);
    rowGrid->addWidget(m_join, 0, 2);
    grid->addWidget(row, 0, 0);

    auto *lineRow = new QWidget(this);
    lineRow->setObjectName(QStringLiteral("widget_2"));
    lineRow->setFixedHeight(kLineWidgetHeight);
    auto *lineGrid = new QGridLayout(lineRow);
    lineGrid->setObjectName(QStringLiteral("gridLayout_3"));
    lineGrid->setContentsMargins(72, 0, 192, 3);
    auto *line = new QFrame(lineRow);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    lineGrid->addWidget(line, 0, 0);
    grid->addWidget(lineRow, 1, 0);

    // setWindowFlags hides a visible widget, so this belongs before the first show.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void LongMeetingItem::setTheme(const QString &theme)
{
    m_theme->setText(theme);
}

// Returns the placeholder "TextLabel" until setTheme has been called.
QString LongMeetingItem::theme() const
{
    return m_theme->text();
}
