#pragma once

class QScreen;
class QWidget;

// Centres a window that is about to show over the window that `over` belongs
// to, on that window's screen and inside its free area. Without such a window,
// or while it is hidden, the window goes to the middle of that window's screen
// (the primary screen without one).
void centreOverWindow(QWidget *window, const QWidget *over);

// Centres a main window on a screen's free area; the primary screen by default.
void centreOnScreen(QWidget *window, QScreen *screen = nullptr);

// A shown window of the program's own that the user works in: not a helper
// such as the tray icon's window, a tool bar, a menu, a tip or a splash.
bool isOrdinaryWindow(const QWidget *window);
