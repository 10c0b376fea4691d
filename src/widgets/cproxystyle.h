/*
 * A proxy style with a single override; the inherited constructors decide which base style does
 * the remaining drawing.
 */
#pragma once

#include <QProxyStyle>

// Draws no keyboard-focus rectangle anywhere.
class cProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
