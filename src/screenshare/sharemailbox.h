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
// from the key and the share's instance: every wait is bounded, and the client
// makes new objects under a new instance for each share, so that nothing a
// crashed client or an earlier helper left behind (a full slot, an old record,
// a process still attached) reaches the new share. The names carry the OS user
// and the creating client's process id, but not the instance's random part:
// another account can neither take them beforehand nor open them, and the
// objects of a client that is gone are removed at the next share.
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
    // The client hands its helper the share's instance in this environment variable.
    static constexpr const char *kInstanceEnv = "TALMIRE_SHARE_INSTANCE";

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
    // A new instance for a share of this process: "<pid>-<random hex>".
    static QString newInstance();
    // The process that made the instance; 0 for none or one that is malformed.
    static qint64 instanceOwner(const QString &instance);
    // The native names for the key and instance, the same in both programs.
    static QByteArray segmentName(const QString &key, const QString &instance = QString());
    static QByteArray semaphoreName(const QString &key, const char *suffix,
                                    const QString &instance = QString());
    // Removes this user's mailbox objects whose creating client has ended,
    // whatever their key; returns how many went.
    static int removeLeftovers();

    explicit ShareMailbox(const QString &key, const QString &instance = QString());
    ~ShareMailbox();

    ShareMailbox(const ShareMailbox &) = delete;
    ShareMailbox &operator=(const ShareMailbox &) = delete;

    QString key() const { return m_key; }
    QString instance() const { return m_instance; }

    // Client: a fresh, zeroed segment of the given size and fresh semaphores
    // with a free slot, replacing whatever an earlier share or a crashed client
    // left under these names; leftovers of clients that are gone go first. A
    // helper still holding the old objects keeps them and can no longer reach
    // the new ones.
    bool create(qint64 size = kSegmentSize);
    // Helper: attaches to the segment and opens the semaphores the client made.
    // False, with nothing held, while any of them is missing or the segment is
    // not this user's.
    bool open();
    bool isReady() const;
    // The segment's size; 0 when not attached.
    qint64 size() const;
    // Detaches; the creating side also removes the semaphore names.
    void close();

    // Waits at most timeoutMs for a free slot, then copies the record to offset
    // 0 and marks it present.
    WriteResult write(const QByteArray &record, int timeoutMs);
    // Waits at most timeoutMs for the slot to be free again, that is for the
    // reader to take the last record; leaves it free. Written when it was taken.
    WriteResult waitTaken(int timeoutMs);

    // Waits at most timeoutMs for a record; when one is present, calls handler
    // with the whole segment and then frees the slot.
    ReadResult read(int timeoutMs, const std::function<void(const char *, qint64)> &handler);

    QString errorString() const { return m_error; }

private:
    // Waits for the free slot: Written once taken, else why it was not.
    WriteResult takeFree(int timeoutMs);
    bool map(int fd, qint64 size);

    QString m_key;
    QString m_instance;
    char *m_data = nullptr;
    qint64 m_size = 0;
    std::unique_ptr<NamedSemaphore> m_free;
    std::unique_ptr<NamedSemaphore> m_full;
    bool m_creator = false;
    QString m_error;
};
