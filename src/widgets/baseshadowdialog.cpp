/*
 * Builds a draggable dialog whose margin is settled once, in the constructor, by whether
 * translucent windows are supported. The mouse handlers keep no state of their own and pass
 * everything on to m_drag.
 */
#include "baseshadowdialog.h"

#include "platform/system/compositing.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kShadowMargin = 8;
} // namespace

BaseShadowDialog::BaseShadowDialog(QWidget *parent)
    : QDialog(parent)
{
    // The margin is set through layout() further down, so a layout must exist from here on.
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
    setObjectName(QStringLiteral("BaseShadowDialog"));
    setMouseTracking(true);
}

void BaseShadowDialog::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
}

void BaseShadowDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button is passed on, and m_drag is not told which one it was.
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
