/*
 * Shows one agenda period as up to three header lines above a stack of speaker rows. The
 * constructor builds all the header lines with makeInfoRow, and setPeriod then fills each through
 * fillInfoRow, which deletes a line whose value is empty. After that setPeriod appends one
 * AgendaSpeakerItem per speaker to the body. Header lines are only ever removed and speaker rows
 * only added, so an item serves a single period and another period needs a new item.
 */
#include "agendaviewitem.h"

#include "meeting/panels/agendaspeakeritem.h"

#include "base/paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int kInfoRowHeight = 41;
} // namespace

AgendaViewItem::AgendaViewItem(QWidget *parent)
    : QWidget(parent)
{
    setupForm();
    // A line is at least the design height and grows when a long list of
    // names wraps; it never pushes the popup wider than its window. The header
    // is not top-aligned either: an aligned layout is only as high as its size
    // hint and would cut the wrapped lines.
    for (InfoRow *row : {&m_form.chairs, &m_form.hosts, &m_form.remarks}) {
        row->widget->setMinimumHeight(scaled(kInfoRowHeight));
        row->value->setWordWrap(true);
        row->value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
}

// Creates one header line and returns its pointers for the caller to store in m_form. The
// arguments are object names, not visible texts. widgetHeader and its verticalLayout must already
// exist, as the line is parented to the one and appended to the other.
AgendaViewItem::InfoRow AgendaViewItem::makeInfoRow(const char *widget, const char *layout,
                                                    const char *caption, const char *divider,
                                                    const char *value)
{
    InfoRow row;
    row.widget = new QWidget(m_form.widgetHeader);
    row.widget->setObjectName(QLatin1String(widget));
    row.layout = new QHBoxLayout(row.widget);
    row.layout->setObjectName(QLatin1String(layout));
    row.layout->setSpacing(0);
    row.layout->setContentsMargins(0, 0, 0, 0);
    // Each pair carries the address of a field of row, so the assignment in the loop fills row
    // itself. The order of the pairs is the order on screen from left to right.
    for (auto [label, name] : {std::pair{&row.caption, caption}, std::pair{&row.divider, divider},
                               std::pair{&row.value, value}}) {
        *label = new QLabel(row.widget);
        (*label)->setObjectName(QLatin1String(name));
        // Names from the agenda are shown as they are, never as markup.
        (*label)->setTextFormat(Qt::PlainText);
        row.layout->addWidget(*label);
    }
    m_form.verticalLayout->addWidget(row.widget);
    return row;
}

void AgendaViewItem::setupForm()
{
    Form &f = m_form;
    f.verticalLayout_2 = new QVBoxLayout(this);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    f.verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.widgetHeader = new QWidget(this);
    f.widgetHeader->setObjectName(QStringLiteral("widgetHeader"));
    f.verticalLayout = new QVBoxLayout(f.widgetHeader);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The order of these calls fixes the order of the lines from top to bottom.
    f.chairs = makeInfoRow("widgetChairs", "layoutChairs", "labelChairsD", "labelChairsDivider",
                           "labelChairs");
    f.hosts = makeInfoRow("widgetHosts", "layoutHosts", "labelHostsD", "labelHostsDivider",
                          "labelHosts");
    f.remarks = makeInfoRow("widgetRemarks", "layoutRemakers", "labelRemarksD",
                            "labelRemarksDivider", "labelRemarks");
    f.verticalLayout_2->addWidget(f.widgetHeader);

    f.widgetBody = new QWidget(this);
    f.widgetBody->setObjectName(QStringLiteral("widgetBody"));
    f.verticalLayout_3 = new QVBoxLayout(f.widgetBody);
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setSpacing(0);
    f.verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    f.verticalLayout_2->addWidget(f.widgetBody);

    // These captions stay in place when a period brings none of its own.
    f.chairs.caption->setText(tr("chairs"));
    f.hosts.caption->setText(tr("hosts"));
    f.remarks.caption->setText(tr("remakers"));
    for (InfoRow *row : {&f.chairs, &f.hosts, &f.remarks}) {
        row->divider->setText(tr(" : "));
    }
    f.chairs.value->setText(tr("chairsssssss"));
    f.hosts.value->setText(tr("hostssssss"));
    f.remarks.value->setText(tr("remakerssssss"));
}

// Fills one header line or removes it for good. With caption "Chair", value "A, B" and the
// untranslated divider the line reads "Chair : A, B".
void AgendaViewItem::fillInfoRow(InfoRow &row, const QString &caption, const QString &value)
{
    if (!row.widget) {
        return;
    }
    if (value.isEmpty()) {
        m_form.verticalLayout->removeWidget(row.widget);
        // The labels and the layout belong to the widget and go with it. Resetting the struct
        // clears all its pointers, so a later call for this line returns at the first check.
        delete row.widget;
        row = InfoRow();
        return;
    }
    // An empty caption keeps the translated default.
    if (!caption.isEmpty()) {
        row.caption->setText(caption);
    }
    row.value->setText(value);
    row.layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.layout->update();
}

// The order of the three header calls does not show, because setupForm has already placed the
// lines. A second call would add its speakers below the rows that are already there.
void AgendaViewItem::setPeriod(const Period &period)
{
    fillInfoRow(m_form.hosts, period.hostsname, period.hosts);
    fillInfoRow(m_form.chairs, period.chairsname, period.chairs);
    fillInfoRow(m_form.remarks, period.remarksname, period.remarks);

    for (const Speaker &speaker : period.speakers) {
        auto *row = new AgendaSpeakerItem(m_form.widgetBody);
        // Filled before it enters the layout, so the row is already reduced to its one section
        // when it is placed.
        row->setSpeaker(speaker);
        m_form.verticalLayout_3->addWidget(row);
    }
}
