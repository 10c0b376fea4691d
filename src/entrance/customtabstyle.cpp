/*
 * Draws tab labels itself, suppresses the tab shape and gives every tab one fixed size. For a
 * whole tab the base class calls back into this style for shape and label, so drawControl() runs
 * again for each part. Other elements and sizes go to the wrapped style.
 */
#include "customtabstyle.h"

#include <QPainter>
#include <QStyleOptionTab>

namespace {
const QColor kSelectedBlock(0x89, 0xCF, 0xFF);
const QColor kSelectedText(0xF8, 0xFC, 0xFF);
const QColor kOtherText(0x5D, 0x5D, 0x5D);
} // namespace

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    if (element == CE_TabBarTabLabel) {
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
            const QRect all = tab->rect;
            // With the 90 by 44 tab and an inset of 6, the block's rectangle is 78 by 32. It is
            // drawn before the text, which would otherwise be covered.
            const bool selected = tab->state & State_Selected;
            if (selected) {
                painter->save();
                painter->setPen(kSelectedBlock);
                painter->setBrush(QBrush(kSelectedBlock));
                painter->drawRect(all.adjusted(kSelectedInset, kSelectedInset, -kSelectedInset,
                                               -kSelectedInset));
                painter->restore();
            }
            painter->save();
            painter->setPen(selected ? kSelectedText : kOtherText);
            // A label longer than the tab's width breaks into lines.
            painter->drawText(all, Qt::AlignCenter | Qt::TextWordWrap, tab->text);
            painter->restore();
            return;
        }
    }
    if (element == CE_TabBarTab) {
        // The base draws the shape and then the label, both through this style.
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (element == CE_TabBarTabShape) {
        // Drawing nothing leaves the selected block as the only mark behind a label.
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize CustomTabStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const
{
    if (type == CT_TabBarTab) {
        // The size measured from the text is ignored, which is why long labels have to wrap.
        return QSize(kTabWidth, kTabHeight);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
