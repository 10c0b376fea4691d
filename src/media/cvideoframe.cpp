/*
 * Keeps a raw engine frame alive beyond its callback by copying its planes, strides and sizes into
 * owned memory. fromVideoFrame fills the object from the engine's structure, and copyFrame hands
 * the content on to another frame, reusing that frame's planes when their byte sizes match. The
 * accessors then describe the planes to whoever draws them. A plane with no source or no size is
 * held as a null buffer with size 0.
 */
#include "cvideoframe.h"

#include <cstring>

using agora::media::IVideoFrame;
using agora::media::IVideoFrameObserver;

namespace {

std::unique_ptr<uint8_t[]> copyPlane(const void *source, int size)
{
    if (!source || size <= 0) {
        return nullptr;
    }
    // Not value-initialised: every byte is written right away.
    std::unique_ptr<uint8_t[]> plane(new uint8_t[size_t(size)]);
    std::memcpy(plane.get(), source, size_t(size));
    return plane;
}

// Compares byte sizes, not dimensions: with strides equal to the widths, a 640x360 and a 360x640
// luma plane both take 230400 bytes and share one allocation. That works because copyFrame copies
// strides and dimensions separately.
void reusePlane(std::unique_ptr<uint8_t[]> &plane, int &planeSize, const uint8_t *source,
                int size)
{
    if (!source || size <= 0) {
        plane.reset();
        planeSize = 0;
        return;
    }
    if (!plane || planeSize != size) {
        plane.reset(new uint8_t[size_t(size)]);
        planeSize = size;
    }
    std::memcpy(plane.get(), source, size_t(size));
}

// Counts whole strides, padding included: 480 rows with a stride of 704 give 337920 bytes, even if
// the picture is only 640 wide.
int planeSize(const void *source, int rows, int stride)
{
    if (!source || rows <= 0 || stride <= 0) {
        return 0;
    }
    return rows * stride;
}

int videoTypeOf(IVideoFrameObserver::VIDEO_FRAME_TYPE type)
{
    switch (type) {
    case IVideoFrameObserver::FRAME_TYPE_YUV420:
        return IVideoFrame::VIDEO_TYPE_I420;
    case IVideoFrameObserver::FRAME_TYPE_YUV422:
        return IVideoFrame::VIDEO_TYPE_I422;
    case IVideoFrameObserver::FRAME_TYPE_RGBA:
        return IVideoFrame::VIDEO_TYPE_RGBA;
    }
    // Reached for a value outside the three handled types.
    return IVideoFrame::VIDEO_TYPE_UNKNOWN;
}

} // namespace

cVideoFrame::~cVideoFrame() = default;

void cVideoFrame::fromVideoFrame(const IVideoFrameObserver::VideoFrame &frame)
{
    // Clears fields that are not assigned below, such as the timestamp, so nothing of an earlier
    // frame remains.
    release();
    m_width = frame.width;
    m_height = frame.height;
    m_yStride = frame.yStride;
    m_uStride = frame.uStride;
    m_vStride = frame.vStride;
    m_renderTimeMs = frame.renderTimeMs;
    // Rounding up keeps the chroma row of an odd last line: height 5 gives 3 rows, height 4 gives
    // 2.
    const int chromaRows = (frame.height + 1) / 2;
    // A plane without pixels (or a null plane) is kept empty rather than read.
    m_ySize = planeSize(frame.yBuffer, frame.height, frame.yStride);
    m_uSize = planeSize(frame.uBuffer, chromaRows, frame.uStride);
    m_vSize = planeSize(frame.vBuffer, chromaRows, frame.vStride);
    m_yBuffer = copyPlane(frame.yBuffer, m_ySize);
    m_uBuffer = copyPlane(frame.uBuffer, m_uSize);
    m_vBuffer = copyPlane(frame.vBuffer, m_vSize);
    m_zeroSize = frame.width * frame.height == 0;
    m_videoType = videoTypeOf(frame.type);
}

void cVideoFrame::release()
{
    m_yBuffer.reset();
    m_uBuffer.reset();
    m_vBuffer.reset();
    m_ySize = m_uSize = m_vSize = 0;
    m_yStride = m_uStride = m_vStride = 0;
    m_width = m_height = 0;
    m_timestamp = 0;
    m_renderTimeMs = 0;
    m_zeroSize = false;
    m_videoType = 0;
}

// The pointer belongs to the frame and is valid until release(), a refill or destruction. It is
// null for an empty plane.
const unsigned char *cVideoFrame::buffer(PLANE_TYPE type) const
{
    switch (type) {
    case Y_PLANE:
        return m_yBuffer.get();
    case U_PLANE:
        return m_uBuffer.get();
    case V_PLANE:
        return m_vBuffer.get();
    default:
        return nullptr;
    }
}

// *dest_frame must be null or point to a heap-allocated frame, since a frame of another class is
// deleted here. On success the caller owns what *dest_frame points to and has to release and
// delete it. Returns -1 only for a null dest_frame.
int cVideoFrame::copyFrame(IVideoFrame **dest_frame) const
{
    if (!dest_frame) {
        return -1;
    }
    // The cast gives null both for a null destination and for a foreign class; the checks below
    // tell the two apart.
    auto *copy = dynamic_cast<cVideoFrame *>(*dest_frame);
    // Copying onto itself would make memcpy work on overlapping memory, which is undefined.
    if (copy == this) {
        return 0;
    }
    if (*dest_frame && !copy) {
        (*dest_frame)->release();
        delete *dest_frame;
        *dest_frame = nullptr;
    }
    if (!copy) {
        copy = new cVideoFrame;
    }
    // A copy of the same geometry keeps its planes: a steady stream of frames
    // into the same destination allocates nothing.
    reusePlane(copy->m_yBuffer, copy->m_ySize, m_yBuffer.get(), m_ySize);
    reusePlane(copy->m_uBuffer, copy->m_uSize, m_uBuffer.get(), m_uSize);
    reusePlane(copy->m_vBuffer, copy->m_vSize, m_vBuffer.get(), m_vSize);
    copy->m_yStride = m_yStride;
    copy->m_uStride = m_uStride;
    copy->m_vStride = m_vStride;
    copy->m_width = m_width;
    copy->m_height = m_height;
    copy->m_timestamp = m_timestamp;
    copy->m_renderTimeMs = m_renderTimeMs;
    copy->m_zeroSize = m_zeroSize;
    copy->m_videoType = m_videoType;
    *dest_frame = copy;
    return 0;
}

int cVideoFrame::convertFrame(VIDEO_TYPE, int, unsigned char *) const
{
    return -1;
}

// Bytes actually held, 0 for an empty plane. FrameImageConverter::draw checks this against stride
// times rows before it reads.
int cVideoFrame::allocated_size(PLANE_TYPE type) const
{
    switch (type) {
    case Y_PLANE:
        return m_ySize;
    case U_PLANE:
        return m_uSize;
    case V_PLANE:
        return m_vSize;
    default:
        return 0;
    }
}

// The stride is kept even when the plane is empty, so a nonzero stride does not prove that there
// are pixels.
int cVideoFrame::stride(PLANE_TYPE type) const
{
    switch (type) {
    case Y_PLANE:
        return m_yStride;
    case U_PLANE:
        return m_uStride;
    case V_PLANE:
        return m_vStride;
    default:
        return 0;
    }
}

int cVideoFrame::width() const
{
    return m_width;
}

int cVideoFrame::height() const
{
    return m_height;
}

unsigned int cVideoFrame::timestamp() const
{
    return m_timestamp;
}

int64_t cVideoFrame::render_time_ms() const
{
    return m_renderTimeMs;
}

bool cVideoFrame::IsZeroSize() const
{
    return m_zeroSize;
}

IVideoFrame::VIDEO_TYPE cVideoFrame::GetVideoType() const
{
    return VIDEO_TYPE(m_videoType);
}
