#pragma once

#include "rtcengine.h"

#include <QByteArray>

#include <vector>

// A tightly packed I420 picture (Y, then U, then V; chroma at half size rounded
// up). The bytes are implicitly shared, so a frame can be handed to the
// painter and the hub without copying.
struct I420Image
{
    static constexpr int kMaxDimension = 4096;

    QByteArray data;
    int width = 0;
    int height = 0;

    static int chromaWidth(int width) { return (width + 1) / 2; }
    static int chromaHeight(int height) { return (height + 1) / 2; }
    static int byteSize(int width, int height)
    {
        return width * height + 2 * chromaWidth(width) * chromaHeight(height);
    }
    static bool validSize(int width, int height)
    {
        return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension;
    }

    // An uninitialised picture of the size; null when the size is not valid.
    static I420Image allocate(int width, int height);
    // Wraps packed bytes; null when their count does not match the size.
    static I420Image fromPacked(const QByteArray &bytes, int width, int height);

    bool isNull() const { return width <= 0 || height <= 0; }
    int yStride() const { return width; }
    int uvStride() const { return chromaWidth(width); }
    const uint8_t *y() const { return reinterpret_cast<const uint8_t *>(data.constData()); }
    const uint8_t *u() const { return y() + width * height; }
    const uint8_t *v() const { return u() + uvStride() * chromaHeight(height); }
    // Detaches first.
    uint8_t *mutableY() { return reinterpret_cast<uint8_t *>(data.data()); }
    uint8_t *mutableU() { return mutableY() + width * height; }
    uint8_t *mutableV() { return mutableU() + uvStride() * chromaHeight(height); }

    // The picture scaled to the size with libyuv; a copy of itself when the size
    // is its own.
    I420Image scaled(int toWidth, int toHeight) const;
    // The same into a picture of the wanted size that the caller holds alone.
    void scaleInto(I420Image &out) const;
    I420Image mirrored() const;

    // A frame record lending this picture's planes to an observer.
    agora::media::IVideoFrameObserver::VideoFrame videoFrame(int64_t renderTimeMs) const;
};

// Pictures for a steady stream, so that it allocates only until its pictures
// circulate: take() hands out a picture of the size whose bytes nobody holds
// any more (the painter and the observers let go of theirs), as the only
// holder, so that it can be written without a copy; keep() puts it back in
// the pool once written, before it is handed on. Keeps at most kKept
// pictures; one thread only.
class I420ImagePool
{
public:
    static constexpr int kKept = 8;

    // Uninitialised; null when the size is not valid.
    I420Image take(int width, int height);
    void keep(const I420Image &picture);
    void clear() { m_pictures.clear(); }

private:
    std::vector<I420Image> m_pictures;
};
