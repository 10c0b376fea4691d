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
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->pos();
    }
}

void BaseShadowDialog::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_pressed = false;
}

void BaseShadowDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        move(pos() + (event->pos() - m_pressPos));
    }
}

void BaseShadowDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
}
