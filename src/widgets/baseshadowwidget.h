#pragma once

#include "widget.h"

#include "windowdrag.h"

// A translucent window whose content sits inside an 8-pixel margin (room for
// a shadow drawn by the style sheet) and that can be dragged anywhere with the
// left button. Where nothing composes translucent windows (X11 without a
// compositing manager) it is opaque and has no margin. Derived windows set
// their own window flags.
class BaseShadowWidget : public Widget
{
    Q_OBJECT

public:
    explicit BaseShadowWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    WindowDrag m_drag;
};
