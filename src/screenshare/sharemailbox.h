#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class NamedSemaphore;

// The one-slot mailbox through which the client commands the share helper: a
// shared memory segment holding one record (ShareCommand) at offset 0, and two
// named semaphores that hand the slot back and forth: "<key>lockSrc" counts a
// free slot (1 at creation), "<key>lockDst" a record waiting (0 at creation).
// The client creates all three and writes; the helper opens them and reads.
// Only the side that holds the slot touches the segment.
//
// All three are POSIX named objects (owner-only) whose names both sides derive
// from the key: every wait is bounded, and the client removes the names and
// makes new objects before each share, so that nothing a crashed client or an
// earlier helper left behind (a full slot, an old record, a process still
// attached) reaches the new share.
//
// One object per side and thread; the two sides meet only through the
// system objects.
class ShareMailbox
{
public:
    static constexpr qint64 kSegmentSize = 41943040; // 40 MiB
    static constexpr const char *kKeyPrefix = "TalmireSocksServer";
    static constexpr const char *kFreeSuffix = "lockSrc";
    static constexpr const char *kFullSuffix = "lockDst";

    enum class WriteResult {
        Written,
        NotReady, // no segment or semaphores (create failed or not called)
        TooLarge, // the record does not fit the segment
        Timeout,  // the slot stayed full: no reader took the last record
        Failed,   // a system call failed
    };

    enum class ReadResult {
        Read,
        NotReady, // the client's objects are not there (yet)
        Timeout,  // no record arrived in time
        Failed,
    };

    // The key of a room's mailbox: "TalmireSocksServer_<roomId>_<uid>", with the
    // sharer's own user id (not the helper's, which is 1000 higher).
    static QString makeKey(const QString &roomId, quint32 uid);
    // The native names for the key, the same in both programs.
    static QByteArray segmentName(const QString &key);
    static QByteArray semaphoreName(const QString &key, const char *suffix);

    explicit ShareMailbox(const QString &key);
    ~ShareMailbox();

    ShareMailbox(const ShareMailbox &) = delete;
    ShareMailbox &operator=(const ShareMailbox &) = delete;

    QString key() const { return m_key; }

    // Client: a fresh, zeroed segment of the given size and fresh semaphores
    // with a free slot, replacing whatever an earlier share or a crashed client
    // left under this key. A helper still holding the old objects keeps them
    // and can no longer reach the new ones.
    bool create(qint64 size = kSegmentSize);
    // Helper: attaches to the segment and opens the semaphores the client made.
    // False, with nothing held, while any of them is missing.
    bool open();
    bool isReady() const;
    // The segment's size; 0 when not attached.
    qint64 size() const;
    // Detaches; the creating side also removes the semaphore names.
    void close();

    // Waits at most timeoutMs for a free slot, then copies the record to offset
    // 0 and marks it present.
    WriteResult write(const QByteArray &record, int timeoutMs);

    // Waits at most timeoutMs for a record; when one is present, calls handler
    // with the whole segment and then frees the slot.
    ReadResult read(int timeoutMs, const std::function<void(const char *, qint64)> &handler);

    QString errorString() const { return m_error; }

private:
    bool map(int fd, qint64 size);

    QString m_key;
    char *m_data = nullptr;
    qint64 m_size = 0;
    std::unique_ptr<NamedSemaphore> m_free;
    std::unique_ptr<NamedSemaphore> m_full;
    bool m_creator = false;
    QString m_error;
};
