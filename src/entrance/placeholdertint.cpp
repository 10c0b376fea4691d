/*
 * Puts one filter object on the line edits found under a widget and recolours a placeholder when
 * it has exactly the text's colour, first at once and then after a Polish or PaletteChange event.
 * Line edits added later are not watched.
 */
#include "placeholdertint.h"

#include <QEvent>
#include <QLineEdit>

PlaceholderTint::PlaceholderTint(QObject *parent)
    : QObject(parent)
{
}

void PlaceholderTint::apply(QWidget *root)
{
    auto *filter = new PlaceholderTint(root);
    for (QLineEdit *line : root->findChildren<QLineEdit *>()) {
        line->installEventFilter(filter);
        tint(line);
    }
}

bool PlaceholderTint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) {
        if (auto *line = qobject_cast<QLineEdit *>(watched)) {
            tint(line);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PlaceholderTint::tint(QLineEdit *line)
{
    QPalette palette = line->palette();
    bool changed = false;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = palette.color(group, QPalette::Text);
        if (palette.color(group, QPalette::PlaceholderText) != text) {
            continue;
        }
        QColor shade = text;
        // Half of the text's own alpha: an opaque 255 gives 127, and a text that is already
        // translucent gets a still fainter placeholder.
        shade.setAlpha(text.alpha() / 2);
        palette.setColor(group, QPalette::PlaceholderText, shade);
        changed = true;
    }
    // Setting the palette sends another PaletteChange; by then the colours
    // differ and nothing is set again.
    if (changed) {
        line->setPalette(palette);
    }
}
