/*
 * Creates, scales and mirrors pictures whose planes lie in one QByteArray, and reuses their
 * buffers. A bad size or a null source gives a null image, not an error. Copies share the buffer,
 * and the pool relies on this: keep() stores a sharing copy, and take() hands it out again once
 * the other holders have let go.
 */
#include "i420image.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

I420Image I420Image::allocate(int width, int height)
{
    I420Image image;
    if (!validSize(width, height)) {
        return image;
    }
    // The pixels are left undefined, so the caller has to write every plane.
    image.data = QByteArray(byteSize(width, height), Qt::Uninitialized);
    image.width = width;
    image.height = height;
    return image;
}

I420Image I420Image::fromPacked(const QByteArray &bytes, int width, int height)
{
    I420Image image;
    if (!validSize(width, height) || bytes.size() != byteSize(width, height)) {
        return image;
    }
    image.data = bytes;
    image.width = width;
    image.height = height;
    return image;
}

I420Image I420Image::scaled(int toWidth, int toHeight) const
{
    if (isNull()) {
        return {};
    }
    if (toWidth == width && toHeight == height) {
        return *this;
    }
    I420Image out = allocate(toWidth, toHeight);
    // For a bad target size out is null, and scaleInto() leaves it so.
    scaleInto(out);
    return out;
}

void I420Image::scaleInto(I420Image &out) const
{
    if (isNull() || out.isNull()) {
        return;
    }
    libyuv::I420Scale(y(), yStride(), u(), uvStride(), v(), uvStride(), width, height,
                      out.mutableY(), out.yStride(), out.mutableU(), out.uvStride(), out.mutableV(),
                      out.uvStride(), out.width, out.height, libyuv::kFilterBox);
}

I420Image I420Image::mirrored() const
{
    if (isNull()) {
        return {};
    }
    I420Image out = allocate(width, height);
    libyuv::I420Mirror(y(), yStride(), u(), uvStride(), v(), uvStride(), out.mutableY(),
                       out.yStride(), out.mutableU(), out.uvStride(), out.mutableV(),
                       out.uvStride(), width, height);
    return out;
}

// No pixels are copied: the frame points into this image, which has to stay alive and unchanged
// while the frame is in use.
agora::media::IVideoFrameObserver::VideoFrame I420Image::videoFrame(int64_t renderTimeMs) const
{
    agora::media::IVideoFrameObserver::VideoFrame frame;
    frame.type = agora::media::IVideoFrameObserver::FRAME_TYPE_YUV420;
    frame.width = width;
    frame.height = height;
    frame.yStride = yStride();
    frame.uStride = uvStride();
    frame.vStride = uvStride();
    // Observers get read access only; the planes may be shared with the hub.
    frame.yBuffer = const_cast<uint8_t *>(y());
    frame.uBuffer = const_cast<uint8_t *>(u());
    frame.vBuffer = const_cast<uint8_t *>(v());
    frame.renderTimeMs = renderTimeMs;
    return frame;
}

// A reused picture still holds its old pixels. When 320x240 is asked for and only a 640x480
// picture is free, that one is dropped and a new one allocated.
I420Image I420ImagePool::take(int width, int height)
{
    if (!I420Image::validSize(width, height)) {
        return {};
    }
    int spare = -1;
    for (int i = 0; i < int(m_pictures.size()); ++i) {
        I420Image &picture = m_pictures[size_t(i)];
        // Detached means that the pool holds the last reference, so nobody else sees the buffer
        // being overwritten.
        if (!picture.data.isDetached()) {
            continue; // still painted or observed
        }
        if (picture.width == width && picture.height == height) {
            I420Image out = std::move(picture);
            m_pictures.erase(m_pictures.begin() + i);
            return out;
        }
        spare = i;
    }
    if (spare >= 0) {
        // A size gone out of use makes room.
        m_pictures.erase(m_pictures.begin() + spare);
    }
    return I420Image::allocate(width, height);
}

void I420ImagePool::keep(const I420Image &picture)
{
    // Pictures still in use count towards kKept; when the pool is full, the new one is simply not
    // kept.
    if (!picture.isNull() && int(m_pictures.size()) < kKept) {
        m_pictures.push_back(picture);
    }
}
