#pragma once

#include "platform/rtc/rtcengine.h"

#include <cstdint>
#include <memory>

// An owned deep copy of one raw engine frame: the three planes byte for byte
// with their strides, so that it can outlive the engine's callback.
class cVideoFrame : public agora::media::IVideoFrame
{
public:
    cVideoFrame() = default;
    ~cVideoFrame() override;

    cVideoFrame(const cVideoFrame &) = delete;
    cVideoFrame &operator=(const cVideoFrame &) = delete;

    // Replaces the content with a copy of the raw frame. The chroma planes are
    // taken at half height, rounded up, whatever the frame type.
    void fromVideoFrame(const agora::media::IVideoFrameObserver::VideoFrame &frame);

    void release() override;
    const unsigned char *buffer(PLANE_TYPE type) const override;
    int copyFrame(IVideoFrame **dest_frame) const override;
    int convertFrame(VIDEO_TYPE dst_video_type, int dst_sample_size,
                     unsigned char *dst_frame) const override;
    int allocated_size(PLANE_TYPE type) const override;
    int stride(PLANE_TYPE type) const override;
    int width() const override;
    int height() const override;
    unsigned int timestamp() const override;
    int64_t render_time_ms() const override;
    bool IsZeroSize() const override;
    VIDEO_TYPE GetVideoType() const override;

private:
    std::unique_ptr<uint8_t[]> m_yBuffer;
    std::unique_ptr<uint8_t[]> m_uBuffer;
    std::unique_ptr<uint8_t[]> m_vBuffer;
    int m_ySize = 0;
    int m_uSize = 0;
    int m_vSize = 0;
    int m_yStride = 0;
    int m_uStride = 0;
    int m_vStride = 0;
    int m_width = 0;
    int m_height = 0;
    unsigned int m_timestamp = 0;
    int64_t m_renderTimeMs = 0;
    bool m_zeroSize = false;
    int m_videoType = 0;
};
