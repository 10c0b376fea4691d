#include "syntheticpicture.h"

#include <QColor>

// The product wraps at 64 bits before the remainder is taken: seed 1 gives hue 241, seed 2 hue
// 122.
QRgb SyntheticPicture::background(uint64_t seed)
{
    // Spread neighbouring seeds over the hue circle; keep it mid-bright so the
    // bar and the tiles stand out.
    const int hue = int((seed * 2654435761u) % 360u);
    return QColor::fromHsv(hue, 160, 150).rgb();
}

QImage SyntheticPicture::render(const QSize &size, uint64_t seed, qint64 frameIndex)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    const QRgb base = background(seed);
    const QRgb tile = QColor(base).darker(130).rgb();
    const QRgb bar = qRgb(255, 255, 255);
    const int width = image.width();
    const int barLeft = int((frameIndex * kBarStep) % qMax(1, width));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const bool oddRow = (y / kTile) % 2 != 0;
        for (int x = 0; x < width; ++x) {
            // Adding width keeps the distance from going negative, so the bar wraps round: at
            // width 100, frame 12 puts barLeft at 96, and column 0, at distance 4, is still bar.
            const int fromBar = (x - barLeft + width) % width;
            if (fromBar < kBarWidth) {
                line[x] = bar;
            } else {
                line[x] = (((x / kTile) % 2 != 0) != oddRow) ? tile : base;
            }
        }
    }
    return image;
}
