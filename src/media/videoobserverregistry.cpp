#include "videoobserverregistry.h"

#include "extendvideoobserver.h"

#include <algorithm>

void VideoObserverRegistry::addVideoObserver(ExtendVideoObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.push_back(observer);
}

void VideoObserverRegistry::removeVideoObserver(ExtendVideoObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it != m_observers.end()) {
        m_observers.erase(it);
    }
}

bool VideoObserverRegistry::hasVideoObserver(uint32_t uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [uid](const ExtendVideoObserver *o) { return o->uid() == uid; });
}

int VideoObserverRegistry::deliverFrame(uint32_t uid, agora::media::IVideoFrame &frame,
                                        int rotation, bool mirrored)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = 0;
    for (ExtendVideoObserver *observer : m_observers) {
        if (observer->uid() == uid && observer->enabled()) {
            result |= observer->deliverFrame(frame, rotation, mirrored);
        }
    }
    return result;
}
