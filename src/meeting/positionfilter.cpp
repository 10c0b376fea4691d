#include "positionfilter.h"

#include "media/videorenderwidget.h"

#include <QtMath>

PositionFilter::PositionFilter(QWidget *parent)
    : QObject(parent)
{
}

void PositionFilter::setAreaSize(int width, int height)
{
    m_size = QSize(width, height);
    relayout();
}

void PositionFilter::addRenderView(VideoRenderWidget *view)
{
    if (!view || m_items.contains(view)) {
        return;
    }
    view->show();
    m_items.append(view);
    relayout();
}

void PositionFilter::removeRenderView(VideoRenderWidget *view)
{
    m_items.removeAll(view);
    relayout();
}

void PositionFilter::refreshOrder()
{
    relayout();
}

void PositionFilter::checkOrder()
{
}

void PositionFilter::publishSelfStreams(uint32_t uid)
{
    Q_UNUSED(uid)
}

void PositionFilter::setPositionStyle(PositionStyle style)
{
    m_style = style;
    relayout();
}

void PositionFilter::setThreePointWide(bool wide)
{
    Q_UNUSED(wide)
}

void PositionFilter::requestFocus(VideoRenderWidget *view)
{
    Q_UNUSED(view)
}

void PositionFilter::lockFocus(VideoRenderWidget *view)
{
    Q_UNUSED(view)
}

void PositionFilter::relayout()
{
    if (m_items.isEmpty() || m_size.width() < 1 || m_size.height() < 1) {
        return;
    }
    const int columns = qCeil(qSqrt(m_items.size()));
    const int rows = (m_items.size() + columns - 1) / columns;
    const int w = m_size.width() / columns;
    const int h = m_size.height() / rows;
    for (int i = 0; i < m_items.size(); ++i) {
        VideoRenderWidget *view = m_items.at(i);
        view->setGeometry((i % columns) * w, (i / columns) * h, w, h);
        view->setVideoStreamLayer(i == 0 ? 1 : 0);
        view->show();
    }
}
