#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// The size the window will show with: show() lays out a window that nobody
// sized yet, so do the same first.
QSize showSize(QWidget *window)
{
    if (window->isVisible()) {
        return window->frameGeometry().size();
    }
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }
    // The frame of a window that never showed is not known (and Qt reports it
    // a pixel short).
    return window->size();
}

void centreIn(QWidget *window, const QRect &target, const QRect &area)
{
    const QSize size = showSize(window);
    QPoint topLeft(target.x() + (target.width() - size.width()) / 2,
                   target.y() + (target.height() - size.height()) / 2);
    if (area.isValid()) {
        // Keep the title and the near edge on the screen when the window is larger.
        topLeft.setX(qMax(area.left(), qMin(topLeft.x(), area.right() + 1 - size.width())));
        topLeft.setY(qMax(area.top(), qMin(topLeft.y(), area.bottom() + 1 - size.height())));
    }
    window->move(topLeft);
}

} // namespace

void centreOverWindow(QWidget *window, const QWidget *over)
{
    const QWidget *anchor = over ? over->window() : nullptr;
    if (anchor == window) {
        anchor = nullptr;
    }
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (anchor && anchor->isVisible()) {
        centreIn(window, anchor->frameGeometry(), area);
    } else {
        centreIn(window, area, area);
    }
}

void centreOnScreen(QWidget *window, QScreen *screen)
{
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen ? screen->availableGeometry() : QRect();
    centreIn(window, area, area);
}
