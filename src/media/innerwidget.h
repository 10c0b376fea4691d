#pragma once

#include <QWidget>

class QPainter;
class RenderInnerWidget;

// The transparent overlay of a self-drawn view: the name when video is off,
// the name badge with the mute mark, and the info box of a shared screen.
class InnerWidget : public QWidget
{
    Q_OBJECT

public:
    InnerWidget(RenderInnerWidget *view, QWidget *parent);

    // Shared with the image fallback, which draws the same overlay itself.
    static void paintOverlay(QPainter &painter, const QRect &rect, const RenderInnerWidget &view);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RenderInnerWidget *m_view = nullptr;
};
