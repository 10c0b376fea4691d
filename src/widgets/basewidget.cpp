/*
 * Passes press, move and release on to one drag object, so the widget itself holds no drag logic.
 */
#include "basewidget.h"

#include <QMouseEvent>

BaseWidget::BaseWidget(QWidget *parent)
    : Widget(parent)
{
}

void BaseWidget::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event);
}

void BaseWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_drag.release();
}

void BaseWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}
