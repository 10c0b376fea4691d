#pragma once

#include <QDialog>
#include "windowdrag.h"

// The dialog counterpart of BaseShadowWidget: translucent, content inside an
// 8-pixel margin (opaque without it where nothing composes translucent
// windows), draggable with the left button. The dialog paints nothing
// itself; only its children are drawn.
class BaseShadowDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BaseShadowDialog(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WindowDrag m_drag;
};
