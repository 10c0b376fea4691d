#pragma once

#include "platform/rtc/rtcengine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ExtendVideoObserver;

// The frame dispatch to the video views: the observers in registration order
// (not owned; one registered twice is called twice). The engine threads ask
// and deliver, the GUI thread registers.
//
// The list is copy-on-write: a delivery holds the mutex only to take the
// current list and mark itself as running, then calls the observers without
// it, so registration, the recording-program operations that share the mutex
// and deliveries on other threads never wait for a view. Once
// removeVideoObserver has returned, no thread is inside that observer: removal
// waits for the deliveries that may still hold the old list. Observers must
// not call back into the registry.
class VideoObserverRegistry
{
public:
    VideoObserverRegistry();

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
    using List = std::vector<ExtendVideoObserver *>;

    // A running scan of the list: registered under the mutex, left without.
    class Reader
    {
    public:
        explicit Reader(const VideoObserverRegistry &registry);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;
        const List &list() const { return *m_list; }

    private:
        std::shared_ptr<const List> m_list;
        std::atomic<int> *m_counter;
    };

    // Publishes a new list and waits until no scan of an older one runs.
    void replace(std::shared_ptr<const List> list, std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_mutex;
    std::shared_ptr<const List> m_list;
    // Scans running per phase; a removal flips the phase under the mutex and
    // waits for the old phase to drain, which only scans begun before it hold.
    mutable std::atomic<int> m_readers[2];
    int m_phase = 0;
    // One removal drains at a time.
    std::mutex m_removal;
};
