#pragma once

#include "screenshare/sharemailbox.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace agora {
namespace media {
struct ExternalVideoFrame;
}
} // namespace agora

// The helper's reader of the share mailbox: takes one command at a time and
// hands it to its listener, on this thread, until the first Stop.
class WorkThread : public QThread
{
    Q_OBJECT

public:
    // What the commands become. Called on the worker thread, inside the
    // segment's lock.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Valid for the call only.
        virtual void onFrame(agora::media::ExternalVideoFrame *frame) = 0;
        virtual void onFrameSize(int width, int height) = 0;
        virtual void onShareTarget(int type, const QString &id) = 0;
        virtual void onExcludedWindows(const QStringList &ids) = 0;
        virtual void onStop() = 0;
    };

    // The pause after each read, which separates consecutive commands.
    static constexpr int kPauseMs = 20;
    // A wait for a command gives up after this, so that the thread can end.
    static constexpr int kWaitSliceMs = 200;
    // At exit() the command being handled and the wait finish within this.
    static constexpr int kProgramEndStopMs = 3000;

    WorkThread(const QString &key, uint32_t uid, Listener *listener, QObject *parent = nullptr);
    // Ends the reading (within one wait slice) and detaches the segment.
    ~WorkThread() override;

    // One command: waits for it at most one wait slice.
    void readCommand();
    bool isStopped() const { return m_stopped.load(); }

protected:
    void run() override;

private:
    void handle(const char *data, qint64 size);

    // At exit(): no command is handed on any more, and the thread ends.
    void stopAtProgramEnd();

    uint32_t m_uid;
    std::atomic<bool> m_stopped{false};
    int m_programEnd = 0;
    ShareMailbox m_mailbox;
    Listener *m_listener;
};
