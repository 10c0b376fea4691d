#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

// The moving picture that stands in for a screen or window where nothing can
// be grabbed (the offscreen platform): a background whose colour follows the
// target, a checker of tiles, and a bright bar that moves with every frame, so
// that a viewer can tell both the target and that frames keep coming.
class SyntheticPicture
{
public:
    static constexpr int kBarWidth = 32;
    static constexpr int kBarStep = 8;
    static constexpr int kTile = 40;

    // The background colour of a target (the same seed always gives the same colour).
    static QRgb background(uint64_t seed);
    // Frame number frameIndex, in Format_RGB32.
    static QImage render(const QSize &size, uint64_t seed, qint64 frameIndex);
};
