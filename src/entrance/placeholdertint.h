#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

// A style sheet that sets a line edit's text colour gives its placeholder the
// same colour, so that an empty field looks filled in. This filter keeps each
// watched placeholder a half-transparent shade of the text colour, also after
// the style sheet applies its palette again.
//
// GUI thread only.
class PlaceholderTint : public QObject
{
    Q_OBJECT

public:
    // Watches every line edit inside root; the filter lives as long as root.
    static void apply(QWidget *root);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PlaceholderTint(QObject *parent);
    static void tint(QLineEdit *line);
};
