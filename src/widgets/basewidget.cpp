#include "basewidget.h"

#include <QMouseEvent>

BaseWidget::BaseWidget(QWidget *parent)
    : Widget(parent)
{
}

void BaseWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->pos();
    }
}

void BaseWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_pressed = false;
}

void BaseWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        move(pos() + (event->pos() - m_pressPos));
    }
}
