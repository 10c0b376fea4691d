/*
 * A left press stores the grab point that moves measure from until a release.
 */
#include "windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::press(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->pos();
    }
}

void WindowDrag::release()
{
    m_pressed = false;
}

void WindowDrag::move(QWidget *window, const QMouseEvent *event) const
{
    if (m_pressed) {
        // Positions are widget-relative: grabbed at x 10, now at 13, the window shifts by 3 and
        // m_pressPos stays valid.
        window->move(window->pos() + (event->pos() - m_pressPos));
    }
}
