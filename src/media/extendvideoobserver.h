#pragma once

#include "platform/rtc/rtcengine.h"

#include <cstdint>

// A consumer of one participant's video frames (the render views). It is called
// on the engine's threads with the frame dispatch's lock held: every operation
// must be quick, must not wait for the GUI thread and must not call back into
// the dispatch.
class ExtendVideoObserver
{
public:
    virtual ~ExtendVideoObserver() = default;

    // Take the frame now and copy what is kept: it dies when the call returns.
    // 0 taken, -1 refused (a zero-size frame).
    virtual int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) = 0;
    // Whether frames are wanted at this moment.
    virtual bool enabled() const = 0;
    // The uid whose frames are wanted.
    virtual uint32_t uid() const = 0;
    // Draw what was last taken.
    virtual void renderFrame() = 0;
};
