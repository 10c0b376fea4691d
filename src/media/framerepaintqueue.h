#pragma once

#include <QObject>

#include <mutex>
#include <vector>

class RenderInnerWidget;

// Carries the repaint requests of the render views from the engine threads to
// the GUI thread with one posted event per batch instead of one queued signal
// per view and frame: waking the GUI thread is the expensive part of a
// delivery, and a frame shown in many views needs it only once. A view is
// queued at most once (its own flag, see RenderInnerWidget) and forgotten
// when it is destroyed.
class FrameRepaintQueue : public QObject
{
    Q_OBJECT

public:
    // The one queue, living on the GUI thread.
    static FrameRepaintQueue *instance();

    // Any thread: view's repaint becomes due on the GUI thread.
    void request(RenderInnerWidget *view);
    // GUI thread: view goes away; a waiting request of it is dropped.
    void forget(RenderInnerWidget *view);

protected:
    bool event(QEvent *event) override;

private:
    FrameRepaintQueue();
    void drain();

    std::mutex m_mutex;
    std::vector<RenderInnerWidget *> m_waiting;
    // GUI thread, under the mutex as well so that forget can clear entries.
    std::vector<RenderInnerWidget *> m_draining;
    bool m_posted = false;
};
