#pragma once

#include "platform/rtc/rtcengine.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ExtendVideoObserver;

// The frame dispatch to the video views: the observers in registration order
// (not owned; one registered twice is called twice) under one plain mutex. The
// engine threads ask and deliver, the GUI thread registers; once
// removeVideoObserver has returned, no thread is inside that observer. The
// mutex is not recursive: observers must not call back into the registry.
class VideoObserverRegistry
{
public:
    void addVideoObserver(ExtendVideoObserver *observer);
    // Removes the first registration; an absent observer changes nothing.
    void removeVideoObserver(ExtendVideoObserver *observer);
    // Whether some observer wants uid's frames, enabled or not.
    bool hasVideoObserver(uint32_t uid) const;
    // Calls every enabled observer of uid in order; 0, or -1 when any refused.
    int deliverFrame(uint32_t uid, agora::media::IVideoFrame &frame, int rotation, bool mirrored);

    // The same lock guards other state its owner keeps beside the observers.
    std::mutex &mutex() { return m_mutex; }

private:
    mutable std::mutex m_mutex;
    std::vector<ExtendVideoObserver *> m_observers;
};
