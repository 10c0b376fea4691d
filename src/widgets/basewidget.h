#pragma once

#include "widget.h"

#include "windowdrag.h"

// A widget that follows the mouse while it is dragged with the left button.
class BaseWidget : public Widget
{
    Q_OBJECT

public:
    explicit BaseWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    WindowDrag m_drag;
};
