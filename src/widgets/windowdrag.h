#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a window while it is dragged with the left button; the widget bases
// forward their mouse events to it.
class WindowDrag
{
public:
    void press(const QMouseEvent *event);
    void release();
    void move(QWidget *window, const QMouseEvent *event) const;

private:
    bool m_pressed = false;
    QPoint m_pressPos;
};
