#pragma once

#include "platform/rtc/rtcengine.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

// The CPU path from an I420 frame to pixels: rotates and mirrors when asked,
// scales the planes to the shown size and converts straight into the target
// image, fit with black bars (the same fit and full-range colours as the GL
// renderer). Keeps its scratch planes between frames; not thread-safe.
class FrameImageConverter
{
public:
    // The part of a view of viewSize that a frame of frameSize fills when fit
    // with bars; an empty rectangle for empty sizes.
    static QRect fitRect(QSize frameSize, QSize viewSize);

    // Draws into target (Format_RGB32, its own size is the view size); false
    // for a zero-size or malformed frame, which leaves target alone.
    bool draw(const agora::media::IVideoFrame &frame, int rotation, bool mirrored,
              QImage &target);

private:
    struct Planes
    {
        std::vector<uint8_t> data;
        const uint8_t *y = nullptr;
        const uint8_t *u = nullptr;
        const uint8_t *v = nullptr;
        int yStride = 0;
        int uvStride = 0;
        int width = 0;
        int height = 0;
        void allocate(int w, int h);
        uint8_t *mutableY() { return data.data(); }
        uint8_t *mutableU() { return data.data() + size_t(yStride) * height; }
        uint8_t *mutableV() { return mutableU() + size_t(uvStride) * ((height + 1) / 2); }
    };

    Planes m_turned;
    Planes m_flipped;
    Planes m_scaled;
};
