/*
 * Builds a row of fixed height around one label. The label is the only place the text is stored,
 * so the setter and getter go straight to it.
 */
#include "deviceitemwidget.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
// Not scaled: the row height matches the list's fixed item size.
constexpr int kRowHeight = 65;
} // namespace

DeviceItemWidget::DeviceItemWidget(int index, QWidget *parent)
    : Widget(parent)
    , m_index(index)
{
    setFixedHeight(kRowHeight);
    // A QWidget type selector matches subclasses too, so the label gets this background as well.
    setStyleSheet(QStringLiteral("QWidget { background: rgb(233,237,242); }"));
    m_label = new QLabel(this);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(30, 0, 15, 0);
    row->addWidget(m_label);
    setLayout(row);
}

void DeviceItemWidget::setText(const QString &text)
{
    m_label->setText(text);
}

QString DeviceItemWidget::text() const
{
    return m_label->text();
}
