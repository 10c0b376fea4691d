/*
 * Turns the enter and leave events into signals, without calling the base class handlers.
 */
#include "mybutton.h"

MyButton::MyButton(QWidget *parent)
    : QPushButton(parent)
{
}

void MyButton::enterEvent(QEvent *event)
{
    Q_UNUSED(event)
    emit signal_enterEvent();
}

void MyButton::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    emit signal_leaveEvent();
}
