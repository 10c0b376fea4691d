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

bool isOrdinaryWindow(const QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible()) {
        return false;
    }
    // Tool windows, menus, tips and splash screens are helpers.
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) {
        return false;
    }
    // The tray icon's window bypasses the window manager.
    if (window->windowFlags() & (Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus)) {
        return false;
    }
    // Helpers also by the kind of window they announce to the window manager.
    static constexpr Qt::WidgetAttribute kHelperTypes[]
        = {Qt::WA_X11NetWmWindowTypeDock,         Qt::WA_X11NetWmWindowTypeToolBar,
           Qt::WA_X11NetWmWindowTypeMenu,         Qt::WA_X11NetWmWindowTypeUtility,
           Qt::WA_X11NetWmWindowTypeSplash,       Qt::WA_X11NetWmWindowTypeDropDownMenu,
           Qt::WA_X11NetWmWindowTypePopupMenu,    Qt::WA_X11NetWmWindowTypeToolTip,
           Qt::WA_X11NetWmWindowTypeNotification, Qt::WA_X11NetWmWindowTypeCombo,
           Qt::WA_X11NetWmWindowTypeDND};
    for (Qt::WidgetAttribute helper : kHelperTypes) {
        if (window->testAttribute(helper)) {
            return false;
        }
    }
    return true;
}
