#pragma once

#include <QMetaType>

// Both enums travel as plain ints (ini file, server JSON, admin requests), so
// they stay unscoped and convert to int implicitly.

// The layout of the video area.
enum PositionStyle : int {
    FloatTop = 0,      // main view below a paged strip of small views
    FloatLeft = 1,     // main view left, columns of small views on its right
    FloatRight = 2,    // grid of small views left, main view on its right
    FloatRound = 3,    // main view with a column on its right and a row below
    FloatTiling = 4,   // even grid, no main view
    FloatDualMain = 5, // two main views side by side, small views below
    FloatLeftBig = 90, // screen share big on the left, paged column on the right
};

// The layout of the video area while a screen is shared.
enum ShareStyle : int {
    SystemDefault = -1,   // no local choice: the meeting's style applies
    FullScreen = 0,       // only the shared screen, filling the area
    FramedFullScreen = 1, // the same, 30 px in from every side
    ThreePoint = 2,       // three-part share layout
    Traditional = 3,      // the shared screen as one video of the normal layout
};

Q_DECLARE_METATYPE(PositionStyle)
Q_DECLARE_METATYPE(ShareStyle)
