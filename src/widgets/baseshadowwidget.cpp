#include "baseshadowwidget.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Not scaled: the margin only leaves room for the shadow.
constexpr int kShadowMargin = 8;
} // namespace

BaseShadowWidget::BaseShadowWidget(QWidget *parent)
    : Widget(parent)
{
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);
    layout()->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    setObjectName(QStringLiteral("BaseShadowWidget"));
}

void BaseShadowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->pos();
    }
}

void BaseShadowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_pressed = false;
}

void BaseShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        move(pos() + (event->pos() - m_pressPos));
    }
}

void BaseShadowWidget::showEvent(QShowEvent *event)
{
    // A window shown again after a hide must count as mapped before the base
    // handling, or its first repaint is lost on some window systems.
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}
