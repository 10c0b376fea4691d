/*
 * Draws a planar YUV frame into an RGB32 image, turned, mirrored, and fitted with black bars. draw
 * checks the planes, rotates and mirrors where asked, fits the resulting size into the target,
 * fills the bars, scales if needed and converts to RGB last. Working in YUV until then means that
 * fewer bytes are moved than with four-byte pixels. The intermediate planes are members kept
 * between calls, so one converter must not draw on two threads at once.
 */
#include "frameimageconverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <algorithm>

using agora::media::IVideoFrame;

// One block holds Y, then room for both chroma planes, whose sizes round up: 5x3 needs 15 bytes
// for Y and 3 * 2 for each of the others, 27 in all.
void FrameImageConverter::Planes::allocate(int w, int h)
{
    width = w;
    height = h;
    yStride = w;
    uvStride = (w + 1) / 2;
    data.resize(size_t(w) * h + 2 * size_t(uvStride) * ((h + 1) / 2));
    // Set after the resize, which may have moved the storage.
    y = mutableY();
    u = mutableU();
    v = mutableV();
}

// Gives the largest centred rectangle with the frame's proportions, the shorter side rounded down.
// An empty size gives an empty rectangle.
QRect FrameImageConverter::fitRect(QSize frameSize, QSize viewSize)
{
    const int fw = frameSize.width();
    const int fh = frameSize.height();
    const int vw = viewSize.width();
    const int vh = viewSize.height();
    if (fw <= 0 || fh <= 0 || vw <= 0 || vh <= 0) {
        return {};
    }
    // Integer cross-multiplication avoids a float tie deciding the bars.
    const int64_t frameTall = int64_t(fh) * vw;
    const int64_t viewTall = int64_t(vh) * fw;
    // Relatively taller than the view, so bars go left and right: 640x480 in 1280x720 compares
    // 614400 with 460800, is shown 960 wide and starts at x = 160.
    if (frameTall > viewTall) {
        const int shown = int(int64_t(vh) * fw / fh);
        return QRect((vw - shown) / 2, 0, shown, vh);
    }
    // Relatively wider, so bars go above and below: 1280x720 in 640x480 is shown 360 high and
    // starts at y = 60.
    if (frameTall < viewTall) {
        const int shown = int(int64_t(vw) * fh / fw);
        return QRect(0, (vh - shown) / 2, vw, shown);
    }
    return QRect(0, 0, vw, vh);
}

// Each failure returns before the first write, so the target keeps its picture when the result is
// false.
bool FrameImageConverter::draw(const IVideoFrame &frame, int rotation, bool mirrored,
                               QImage &target)
{
    if (frame.IsZeroSize() || target.isNull() || target.format() != QImage::Format_RGB32) {
        return false;
    }
    const int fw = frame.width();
    const int fh = frame.height();
    const int yStride = frame.stride(IVideoFrame::Y_PLANE);
    const int uStride = frame.stride(IVideoFrame::U_PLANE);
    const int vStride = frame.stride(IVideoFrame::V_PLANE);
    const int chromaW = (fw + 1) / 2;
    const int chromaH = (fh + 1) / 2;
    const uint8_t *y = frame.buffer(IVideoFrame::Y_PLANE);
    const uint8_t *u = frame.buffer(IVideoFrame::U_PLANE);
    const uint8_t *v = frame.buffer(IVideoFrame::V_PLANE);
    // libyuv reads through bare pointers without bounds, so each plane must be present, have a
    // stride covering its width and hold all its rows. The 64-bit products cannot overflow: a
    // stride of 640 and 480 rows require 307200 bytes.
    if (fw <= 0 || fh <= 0 || !y || !u || !v || yStride < fw || uStride < chromaW
        || vStride < chromaW
        || frame.allocated_size(IVideoFrame::Y_PLANE) < int64_t(yStride) * fh
        || frame.allocated_size(IVideoFrame::U_PLANE) < int64_t(uStride) * chromaH
        || frame.allocated_size(IVideoFrame::V_PLANE) < int64_t(vStride) * chromaH) {
        return false;
    }

    // Borrows the frame's planes without copying, so an upright, unmirrored frame goes straight to
    // fitting.
    Planes source;
    source.y = y;
    source.u = u;
    source.v = v;
    source.yStride = yStride;
    source.uvStride = uStride;
    source.width = fw;
    source.height = fh;
    // Planes has one stride for both chroma planes, but the frame's V stride may differ from its U
    // stride and is carried separately.
    int sourceVStride = vStride;

    // Brings the angle into 0..359: -90 becomes 270 and 450 becomes 90. Angles that are not a
    // multiple of 90 are drawn unrotated.
    int degrees = rotation % 360;
    if (degrees < 0) {
        degrees += 360;
    }
    if (degrees == 90 || degrees == 180 || degrees == 270 || mirrored) {
        const bool swap = degrees == 90 || degrees == 270;
        // A quarter turn swaps the sides: 640x480 becomes 480x640.
        m_turned.allocate(swap ? fh : fw, swap ? fw : fh);
        if (degrees == 90 || degrees == 180 || degrees == 270) {
            libyuv::I420Rotate(y, yStride, u, uStride, v, vStride, m_turned.mutableY(),
                               m_turned.yStride, m_turned.mutableU(), m_turned.uvStride,
                               m_turned.mutableV(), m_turned.uvStride, fw, fh,
                               libyuv::RotationMode(degrees));
            // Mirroring follows the rotation, so left and right are swapped as the viewer sees
            // them. For a quarter turn the reverse order would give a different picture.
            if (mirrored) {
                m_flipped.allocate(m_turned.width, m_turned.height);
                libyuv::I420Mirror(m_turned.y, m_turned.yStride, m_turned.u, m_turned.uvStride,
                                   m_turned.v, m_turned.uvStride, m_flipped.mutableY(),
                                   m_flipped.yStride, m_flipped.mutableU(), m_flipped.uvStride,
                                   m_flipped.mutableV(), m_flipped.uvStride, m_turned.width,
                                   m_turned.height);
                std::swap(m_turned.data, m_flipped.data);
                // After the swap y, u and v still point into the storage now held by m_flipped.
                // Allocating the same size again keeps the pixels and sets the pointers to the
                // mirrored data.
                m_turned.allocate(m_turned.width, m_turned.height);
            }
        } else {
            libyuv::I420Mirror(y, yStride, u, uStride, v, vStride, m_turned.mutableY(),
                               m_turned.yStride, m_turned.mutableU(), m_turned.uvStride,
                               m_turned.mutableV(), m_turned.uvStride, fw, fh);
        }
        source.width = m_turned.width;
        source.height = m_turned.height;
        source.yStride = m_turned.yStride;
        source.uvStride = m_turned.uvStride;
        source.y = m_turned.y;
        source.u = m_turned.u;
        source.v = m_turned.v;
        sourceVStride = m_turned.uvStride;
    }

    const QRect shown = fitRect(QSize(source.width, source.height), target.size());
    // An extremely narrow frame can round down to nothing: 1x1000 in a 100x100 target would be 0
    // pixels wide.
    if (shown.isEmpty()) {
        return false;
    }
    if (shown != target.rect()) {
        // Only the bars: the picture covers the rest.
        const int bpl = target.bytesPerLine();
        for (int row = 0; row < target.height(); ++row) {
            auto *line = reinterpret_cast<uint32_t *>(target.bits() + size_t(bpl) * row);
            if (row < shown.top() || row > shown.bottom()) {
                std::fill(line, line + target.width(), 0xff000000u);
            } else {
                std::fill(line, line + shown.left(), 0xff000000u);
                // QRect::right() is the last column inside, hence the + 1: a picture 960 wide at x
                // = 160 ends at column 1119, and the right bar starts at 1120.
                std::fill(line + shown.right() + 1, line + target.width(), 0xff000000u);
            }
        }
    }

    const uint8_t *cy = source.y;
    const uint8_t *cu = source.u;
    const uint8_t *cv = source.v;
    int cyStride = source.yStride;
    int cuStride = source.uvStride;
    int cvStride = sourceVStride;
    // At equal size the source planes are converted directly, without a scaling pass.
    if (shown.width() != source.width || shown.height() != source.height) {
        m_scaled.allocate(shown.width(), shown.height());
        libyuv::I420Scale(source.y, source.yStride, source.u, source.uvStride, source.v,
                          sourceVStride, source.width, source.height, m_scaled.mutableY(),
                          m_scaled.yStride, m_scaled.mutableU(), m_scaled.uvStride,
                          m_scaled.mutableV(), m_scaled.uvStride, shown.width(), shown.height(),
                          libyuv::kFilterBilinear);
        cy = m_scaled.y;
        cu = m_scaled.u;
        cv = m_scaled.v;
        cyStride = m_scaled.yStride;
        cuStride = m_scaled.uvStride;
        cvStride = m_scaled.uvStride;
    }
    // Points at the picture's top left pixel, four bytes per pixel: left = 160 skips 640 bytes.
    // The conversion then steps by the target's full line length and so leaves the side bars
    // alone.
    uchar *dest = target.bits() + size_t(target.bytesPerLine()) * shown.top() + size_t(shown.left()) * 4;
    // Full range, as the GL shader converts.
    libyuv::J420ToARGB(cy, cyStride, cu, cuStride, cv, cvStride, dest, target.bytesPerLine(),
                       shown.width(), shown.height());
    return true;
}
