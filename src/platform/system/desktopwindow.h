#pragma once

#include <QtGlobal>

// Stands in for the desktop window handle: the X11 root window when the
// platform is xcb, 0 elsewhere.
quint64 desktopWindowId();
