#pragma once

// Whether a translucent top-level window shows what lies behind it. Under X11
// that takes a running compositing manager: without one (Xvfb, many light
// desktops) the transparent parts of such a window paint black. Other
// platforms, the offscreen one included, are taken to compose.
bool translucentWindowsSupported();

// Tests force an answer (0 or 1); -1 goes back to asking the display.
void setTranslucentWindowsSupportedForTest(int forced);
