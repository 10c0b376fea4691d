#include "baseshadowwidget.h"

#include "platform/system/compositing.h"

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
    setAutoFillBackground(true);
    if (translucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
        layout()->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    } else {
        // Nothing would show through the margin: it would paint black.
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    setObjectName(QStringLiteral("BaseShadowWidget"));
}

void BaseShadowWidget::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
}

void BaseShadowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_drag.release();
}

void BaseShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void BaseShadowWidget::showEvent(QShowEvent *event)
{
    // A window shown again after a hide must count as mapped before the base
    // handling, or its first repaint is lost on some window systems.
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}
