/*
 * Has the current style paint PE_Widget from the widget's own state, then passes the event to
 * QWidget.
 */
#include "widget.h"

#include <QPainter>
#include <QStyleOption>

Widget::Widget(QWidget *parent)
    : QWidget(parent)
{
}

void Widget::setFloatMode(bool floating)
{
    // The base looks the same in both modes, so only an override reacts.
    Q_UNUSED(floating)
}

void Widget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
