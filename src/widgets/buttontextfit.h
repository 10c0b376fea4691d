#pragma once

class QAbstractButton;
class QComboBox;
class QMenu;

// A button with a fixed width and a text that changes with language and
// state: the font shrinks, down to a floor, until the text fits beside the
// icon (or under it) and beside `reserved` pixels of padding. Measured with the
// font the style sheet gives.
void fitButtonText(QAbstractButton *button, int width, int reserved = 0);

// The same for a menu of a fixed width: its font shrinks until its widest
// entry fits; below the floor the entries that still do not fit are elided
// (their tooltip gives them whole). Call it once the entries are added.
void fitMenuText(QMenu *menu);

// The same for a combo box of a fixed width: its font shrinks until the
// longest entry fits its text field; below the floor the shown text is elided.
void fitComboText(QComboBox *combo);
