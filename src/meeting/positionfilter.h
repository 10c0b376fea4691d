#pragma once

#include "config/layoutstyles.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <cstdint>

class QWidget;
class VideoRenderWidget;

// Interim arrangement of the video area until the layout engine is merged:
// the views in arrival order, tiled in an even grid, the first one big.
class PositionFilter : public QObject
{
    Q_OBJECT

public:
    explicit PositionFilter(QWidget *parent);

    void setAreaSize(int width, int height);
    void addRenderView(VideoRenderWidget *view);
    void removeRenderView(VideoRenderWidget *view);
    void refreshOrder();
    void checkOrder();
    void publishSelfStreams(uint32_t uid);
    void setPositionStyle(PositionStyle style);
    void setThreePointWide(bool wide);
    int viewCount() const { return m_items.size(); }
    int positionStyle() const { return m_style; }
    int shareMode() const { return m_shareMode; }

signals:
    void sigOrderChanged(QStringList oerders);

public slots:
    void requestFocus(VideoRenderWidget *view);
    void lockFocus(VideoRenderWidget *view);

private:
    void relayout();

    QSize m_size{-1, -1};
    QList<VideoRenderWidget *> m_items;
    int m_style = -1;
    int m_shareMode = 3;
};
