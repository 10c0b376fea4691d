#pragma once

class QImage;
class QRect;
class QRegion;
class QWidget;

// Windows with a translucent background, made to look right on any desktop:
// without a compositor the transparent parts of a top-level window paint
// black, so there these windows either stay opaque or are cut to the part
// that shows.

// Sets a translucent background where a compositor shows it; elsewhere the
// window stays opaque. Returns whether it is translucent.
bool setTranslucentWhereComposited(QWidget *window);

// For a window whose visible body is only part of it (a bar, a pill): where
// nothing composes, cuts the window to that body with a mask, so what lies
// behind shows around it. Nothing happens where a compositor runs. Call again
// whenever the body moves or changes its size.
void cutToBody(QWidget *window, const QRegion &body);

// A rectangle with rounded corners as a region, for cutToBody.
QRegion roundedRegion(const QRect &rect, int radius);

// Where a picture is drawn (at least half opaque), as a region, for cutToBody.
QRegion shapeOf(const QImage &picture);
