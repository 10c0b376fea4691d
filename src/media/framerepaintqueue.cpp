/*
 * Moves views from whichever thread calls request to the thread the queue lives on, where event
 * runs drain and each view gets its repaintDue. Two lists under one mutex carry them: request
 * fills the waiting one, drain swaps it with the emptied draining one, and forget takes a view out
 * of both. The posted flag keeps further requests from posting until drain lowers it.
 */
#include "framerepaintqueue.h"

#include "media/renderinnerwidget.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

QEvent::Type drainEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

FrameRepaintQueue *FrameRepaintQueue::instance()
{
    // Left to the end of the process: views and engine threads may still
    // reach it while statics are torn down.
    static FrameRepaintQueue *queue = [] {
        auto *created = new FrameRepaintQueue;
        // The first caller may be on another thread, and posted events run on the thread an object
        // lives on.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return queue;
}

FrameRepaintQueue::FrameRepaintQueue() = default;

void FrameRepaintQueue::request(RenderInnerWidget *view)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(view);
        post = !m_posted;
        m_posted = true;
    }
    if (post) {
        QCoreApplication::postEvent(this, new QEvent(drainEventType()));
    }
}

void FrameRepaintQueue::forget(RenderInnerWidget *view)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), view), m_waiting.end());
    // Nulled, not erased: drain may be walking this list by index, and erasing would shift the
    // next view into a slot already passed.
    std::replace(m_draining.begin(), m_draining.end(), view,
                 static_cast<RenderInnerWidget *>(nullptr));
}

bool FrameRepaintQueue::event(QEvent *event)
{
    if (event->type() == drainEventType()) {
        drain();
        return true;
    }
    return QObject::event(event);
}

void FrameRepaintQueue::drain()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Lowered under the same lock as the swap, so a request made during the repaints posts an
        // event of its own.
        m_posted = false;
        m_draining.swap(m_waiting);
    }
    // One at a time: a repaint may destroy another view, which forgets itself.
    for (size_t i = 0;; ++i) {
        RenderInnerWidget *view = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (i >= m_draining.size()) {
                m_draining.clear();
                break;
            }
            view = m_draining[i];
        }
        // Called with the mutex free, as a view destroyed in here takes it again in forget.
        if (view) {
            view->repaintDue();
        }
    }
}
