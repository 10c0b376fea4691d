/*
 * Shrinks the text of buttons, menus and combo boxes to the width they have. Each function first
 * clears the style sheet set on the widget itself, so that a repeated call starts from the full
 * font size and not from the last reduced one. It then polishes the widget and lowers the pixel
 * size step by step until the text fits or the floor is reached. Other rules in the widget's own
 * sheet are lost on the way, so they belong in a parent's or the application's sheet.
 */
#include "buttontextfit.h"

#include "base/paths.h"

#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace {
// Below this the text is no longer readable; it is elided instead.
constexpr int kMinButtonTextPixels = 9;
// Room kept between the text and the button's edges.
constexpr int kButtonTextMargin = 3;

QString fontSizeSheet(int pixels)
{
    return QStringLiteral("font-size: %1px;").arg(pixels);
}

int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

void fitButtonText(QAbstractButton *button, int width, int reserved)
{
    if (!button->styleSheet().isEmpty()) {
        button->setStyleSheet(QString());
    }
    button->ensurePolished();
    // At a scale of 1, a width of 100 with 10 reserved leaves 100 - 10 - 6 = 84; a 16-pixel icon
    // beside the text takes 19 more and leaves 65.
    int room = width - reserved - 2 * scaled(kButtonTextMargin);
    auto *tool = qobject_cast<QToolButton *>(button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
        room -= button->iconSize().width() + scaled(kButtonTextMargin);
    }
    QFont font = button->font();
    int pixels = QFontInfo(font).pixelSize();
    // A font already below the minimum becomes its own floor, so it is never enlarged.
    const int floor = qMin(pixels, scaled(kMinButtonTextPixels));
    font.setPixelSize(pixels);
    // The sizes are tried on a copy of the font, so the button is restyled at most once.
    while (pixels > floor && QFontMetrics(font).horizontalAdvance(button->text()) > room) {
        font.setPixelSize(--pixels);
    }
    if (pixels != QFontInfo(button->font()).pixelSize()) {
        button->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixels));
    }
}

void fitMenuText(QMenu *menu)
{
    if (!menu->styleSheet().isEmpty()) {
        menu->setStyleSheet(QString());
    }
    menu->ensurePolished();
    int pixels = QFontInfo(menu->font()).pixelSize();
    const int floor = qMin(pixels, scaled(kMinButtonTextPixels));
    // A fixed width does not bound the size hint: it is what the entries need.
    while (pixels > floor && menu->sizeHint().width() > menu->width()) {
        menu->setStyleSheet(fontSizeSheet(--pixels));
        menu->ensurePolished();
    }
    const int overflow = menu->sizeHint().width() - menu->width();
    if (overflow <= 0) {
        return;
    }
    int widest = 0;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions) {
        widest = qMax(widest, textWidth(menu->font(), action->text()));
    }
    // The part of the menu's width that is not text does not shrink, so the whole overflow comes
    // off the text: a widest entry of 120 and an overflow of 30 leave 90.
    const int room = widest - overflow;
    const QFontMetrics metrics(menu->font());
    for (QAction *action : actions) {
        if (metrics.horizontalAdvance(action->text()) > room) {
            action->setToolTip(action->text());
            action->setText(metrics.elidedText(action->text(), Qt::ElideRight, room));
        }
    }
    menu->setToolTipsVisible(true);
}

void fitComboText(QComboBox *combo)
{
    if (!combo->styleSheet().isEmpty()) {
        combo->setStyleSheet(QString());
    }
    combo->ensurePolished();
    // Asked again after each font step, because the style may size the edit field differently once
    // the combo box is restyled.
    const auto field = [combo] {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        return combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .width();
    };
    const auto widest = [combo] {
        int width = 0;
        for (int i = 0; i < combo->count(); ++i) {
            width = qMax(width, textWidth(combo->font(), combo->itemText(i)));
        }
        return width;
    };
    int pixels = QFontInfo(combo->font()).pixelSize();
    const int floor = qMin(pixels, scaled(kMinButtonTextPixels));
    while (pixels > floor && widest() > field()) {
        combo->setStyleSheet(fontSizeSheet(--pixels));
        combo->ensurePolished();
    }
    const QFontMetrics metrics(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        if (metrics.horizontalAdvance(text) > field()) {
            // The full text goes into the tooltip before the item's own text is cut.
            combo->setItemData(i, text, Qt::ToolTipRole);
            combo->setItemText(i, metrics.elidedText(text, Qt::ElideRight, field()));
        }
    }
}
