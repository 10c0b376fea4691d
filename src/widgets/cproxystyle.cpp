/*
 * Swallows the focus-rectangle primitive and hands every other one to the base class unchanged.
 */
#include "cproxystyle.h"

void cProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                QPainter *painter, const QWidget *widget) const
{
    if (element == QStyle::PE_FrameFocusRect) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
