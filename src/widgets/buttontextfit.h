#pragma once

class QToolButton;

// A tool button with a fixed width and a text that changes with language and
// state: the font shrinks, down to a floor, until the text fits beside the
// icon (or under it). Measured with the font the style sheet gives.
void fitButtonText(QToolButton *button, int width);
