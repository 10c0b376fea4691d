/*
 * Installs the label as its own event filter, which turns double clicks into a signal before the
 * label handles them.
 */
#include "baselabel.h"

#include <QEvent>

BaseLabel::BaseLabel(QWidget *parent)
    : QLabel(parent)
{
    installEventFilter(this);
}

bool BaseLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonDblClick) {
        emit sigMouseDoubleClicked();
    }
    return QObject::eventFilter(watched, event);
}
