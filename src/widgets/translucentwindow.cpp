/*
 * Chooses between real translucency and a cut-out mask by asking translucentWindowsSupported at
 * each call, and builds the regions for such masks.
 */
#include "translucentwindow.h"

#include "platform/system/compositing.h"

#include <QBitmap>
#include <QImage>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

bool setTranslucentWhereComposited(QWidget *window)
{
    const bool translucent = translucentWindowsSupported();
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    return translucent;
}

void cutToBody(QWidget *window, const QRegion &body)
{
    if (translucentWindowsSupported()) {
        return;
    }
    // Comparing first avoids applying the same mask again when callers repeat the call.
    if (window->mask() != body) {
        window->setMask(body);
    }
}

QRegion roundedRegion(const QRect &rect, int radius)
{
    if (radius <= 0 || rect.isEmpty()) {
        return QRegion(rect);
    }
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion shapeOf(const QImage &picture)
{
    // Without an alpha channel no pixel can be transparent, so the whole rectangle counts.
    if (!picture.hasAlphaChannel()) {
        return QRegion(picture.rect());
    }
    return QRegion(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
}
