/*
 * Lays out one row as two plain-text labels in a horizontal box. The labels are the only store for
 * the texts, so the getters return what setTexts last put there, and empty strings before its
 * first call.
 */
#include "comboboxitem.h"

#include "entrance/entranceenvironment.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kMiddleSpacing = 15;
constexpr int kRightSpacing = 10;
} // namespace

ComboboxItem::ComboboxItem(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("ComboboxItem"));
    const EntranceEnvironment &env = EntranceEnvironment::instance();
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_left = new QLabel(this);
    m_left->setObjectName(QStringLiteral("label_left"));
    m_left->setTextFormat(Qt::PlainText);
    m_left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_right = new QLabel(this);
    m_right->setObjectName(QStringLiteral("label_right"));
    m_right->setTextFormat(Qt::PlainText);
    m_right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Stretch 1 gives the left label the spare width, so the right one keeps its natural width
    // beside the trailing gap. At a scale of 1.5 the two gaps are 22 (22.5 cut) and 15.
    box->addWidget(m_left, 1);
    box->addSpacing(env.scaled(kMiddleSpacing));
    box->addWidget(m_right);
    box->addSpacing(env.scaled(kRightSpacing));
}

void ComboboxItem::setTexts(const QString &left, const QString &right)
{
    m_left->setText(left);
    m_right->setText(right);
}

QString ComboboxItem::leftText() const
{
    return m_left->text();
}

QString ComboboxItem::rightText() const
{
    return m_right->text();
}
