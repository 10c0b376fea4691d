/*
 * Dispatches frames to observers through an immutable list that writers replace as a whole. Each
 * scan takes a Reader, which pins the current list and counts itself in the current phase. A
 * removal publishes the shorter list, flips the phase and yields until the old phase's count is
 * zero; adding skips that wait.
 */
#include "videoobserverregistry.h"

#include "extendvideoobserver.h"

#include <algorithm>
#include <thread>

VideoObserverRegistry::Reader::Reader(const VideoObserverRegistry &registry)
{
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    m_list = registry.m_list;
    // The pointer is kept so that the destructor lowers the same counter even if a removal flips
    // the phase in between.
    m_counter = &registry.m_readers[registry.m_phase];
    m_counter->fetch_add(1, std::memory_order_relaxed);
}

VideoObserverRegistry::Reader::~Reader()
{
    // Pairs with the acquire load in replace: what the scan did in its observers happens before
    // the removal returns.
    m_counter->fetch_sub(1, std::memory_order_release);
}

VideoObserverRegistry::VideoObserverRegistry()
    : m_list(std::make_shared<const List>())
{
    m_readers[0].store(0);
    m_readers[1].store(0);
}

void VideoObserverRegistry::addVideoObserver(ExtendVideoObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto list = std::make_shared<List>(*m_list);
    list->push_back(observer);
    // Scans of the old list never see the new observer; nothing to wait for.
    m_list = std::move(list);
}

void VideoObserverRegistry::removeVideoObserver(ExtendVideoObserver *observer)
{
    // With just two phases, an overlapping removal would flip back and send new scans into the
    // counter being drained.
    std::lock_guard<std::mutex> removal(m_removal);
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto it = std::find(m_list->begin(), m_list->end(), observer);
    if (it == m_list->end()) {
        return;
    }
    auto list = std::make_shared<List>(*m_list);
    list->erase(list->begin() + (it - m_list->begin()));
    replace(std::move(list), lock);
}

void VideoObserverRegistry::replace(std::shared_ptr<const List> list,
                                    std::unique_lock<std::mutex> &lock)
{
    m_list = std::move(list);
    const int old = m_phase;
    m_phase = 1 - m_phase;
    // Waiting with the mutex held would block new scans and registrations.
    lock.unlock();
    // Deliveries are short (a copy or a flag); the wait is a few microseconds.
    while (m_readers[old].load(std::memory_order_acquire) != 0) {
        std::this_thread::yield();
    }
}

bool VideoObserverRegistry::hasVideoObserver(uint32_t uid) const
{
    const Reader reader(*this);
    return std::any_of(reader.list().begin(), reader.list().end(),
                       [uid](const ExtendVideoObserver *o) { return o->uid() == uid; });
}

int VideoObserverRegistry::deliverFrame(uint32_t uid, agora::media::IVideoFrame &frame,
                                        int rotation, bool mirrored)
{
    const Reader reader(*this);
    int result = 0;
    for (ExtendVideoObserver *observer : reader.list()) {
        if (observer->uid() == uid && observer->enabled()) {
            // A refusal does not stop the loop, and or-ing 0 with -1 leaves -1.
            result |= observer->deliverFrame(frame, rotation, mirrored);
        }
    }
    return result;
}
