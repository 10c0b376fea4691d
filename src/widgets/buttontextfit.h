#pragma once

class QAbstractButton;

// A button with a fixed width and a text that changes with language and
// state: the font shrinks, down to a floor, until the text fits beside the
// icon (or under it) and beside `reserved` pixels of padding. Measured with the
// font the style sheet gives.
void fitButtonText(QAbstractButton *button, int width, int reserved = 0);
