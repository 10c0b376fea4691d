#include "baseshadowdialog.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kShadowMargin = 8;
} // namespace

BaseShadowDialog::BaseShadowDialog(QWidget *parent)
    : QDialog(parent)
{
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);
    layout()->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    setObjectName(QStringLiteral("BaseShadowDialog"));
    setMouseTracking(true);
}

void BaseShadowDialog::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
}

void BaseShadowDialog::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_drag.release();
}

void BaseShadowDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void BaseShadowDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
}
