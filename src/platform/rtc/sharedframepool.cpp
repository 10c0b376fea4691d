/*
 * Hands I420 pictures to readers through a POSIX shared memory segment split into a ring of slots.
 * write() copies a picture into the next slot and returns the segment name, slot and sequence
 * number that identify it. It opens a segment on first use and replaces it when a picture outgrows
 * the slots. The mutex guards the mapping and the ring position; open() and unmapAndUnlink() do
 * not take it themselves, so write() and close() hold it around them.
 */
#include "sharedframepool.h"

#include <QDir>
#include <QMutexLocker>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the system keeps named segments, to find the leftovers.
const char kSegmentDir[] = "/dev/shm";

std::atomic<int> g_segmentCounter{0};

bool processAlive(qint64 pid)
{
    // kill() gives zero and negative pids a group meaning, and a larger number would be cut by the
    // pid_t cast.
    if (pid <= 0 || pid > 0x7FFFFFFF) {
        return false;
    }
    // Signal 0 only tests for existence; EPERM means the process exists but may not be signalled.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

quint64 *sequenceOf(uchar *base, int slotBytes, int slot)
{
    return reinterpret_cast<quint64 *>(base + SharedFramePool::kHeaderBytes
                                       + size_t(slot)
                                             * (SharedFramePool::kSlotHeaderBytes + slotBytes));
}

} // namespace

SharedFramePool::SharedFramePool() = default;

SharedFramePool::~SharedFramePool()
{
    close();
}

QByteArray SharedFramePool::namePrefix()
{
    return "/talmire-rtc-" + QByteArray::number(uint(::getuid())) + '-';
}

int SharedFramePool::removeLeftovers()
{
    // Names in the directory lack the leading slash.
    const QByteArray prefix = namePrefix().mid(1);
    int removed = 0;
    const QStringList names = QDir(QString::fromLatin1(kSegmentDir))
                                  .entryList({QString::fromLatin1(prefix) + QLatin1Char('*')},
                                             QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        // <prefix><pid>-<counter>
        const QStringList rest = name.mid(prefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = rest.value(0).toLongLong(&ok);
        // Skips names of another shape and segments whose owner still runs, this process included.
        if (rest.size() != 2 || !ok || processAlive(pid)) {
            continue;
        }
        if (::shm_unlink(('/' + name.toLatin1()).constData()) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool SharedFramePool::open(int slotBytes)
{
    // Old pictures stay readable to those who mapped them; new readers get
    // the new name with the next header.
    unmapAndUnlink();
    // The sweep runs once per process, at the first open().
    static std::atomic<bool> swept{false};
    if (!swept.exchange(true)) {
        removeLeftovers();
    }
    // Rounds up to a multiple of 64: 100 becomes 128, and 128 stays 128.
    slotBytes = (slotBytes + 63) & ~63;
    const size_t size = kHeaderBytes + size_t(kSlots) * (kSlotHeaderBytes + size_t(slotBytes));
    const QByteArray name = namePrefix() + QByteArray::number(qint64(::getpid())) + '-'
                            + QByteArray::number(g_segmentCounter.fetch_add(1));
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    void *base = MAP_FAILED;
    if (::ftruncate(fd, off_t(size)) == 0) {
        base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    ::close(fd);
    // The mapping outlives the closed descriptor. On failure the name must go too, or the segment
    // would linger.
    if (base == MAP_FAILED) {
        ::shm_unlink(name.constData());
        return false;
    }
    m_name = name;
    m_base = static_cast<uchar *>(base);
    m_size = size;
    m_slotBytes = slotBytes;
    m_next = 0;
    // The segment is fresh (all zeros): every slot reads as being written.
    qToLittleEndian(kMagic, m_base);
    qToLittleEndian(quint32(kSlots), m_base + 4);
    qToLittleEndian(quint32(slotBytes), m_base + 8);
    return true;
}

void SharedFramePool::close()
{
    QMutexLocker lock(&m_mutex);
    unmapAndUnlink();
}

void SharedFramePool::unmapAndUnlink()
{
    if (m_base) {
        ::munmap(m_base, m_size);
        ::shm_unlink(m_name.constData());
    }
    m_base = nullptr;
    m_size = 0;
    m_name.clear();
    m_slotBytes = 0;
}

SharedFramePool::Written SharedFramePool::write(const I420Image &image)
{
    Written written;
    if (image.isNull()) {
        return written;
    }
    QMutexLocker lock(&m_mutex);
    const int bytes = image.data.size();
    // qMax keeps slots from shrinking when a segment is replaced.
    if ((!m_base || bytes > m_slotBytes) && !open(qMax(bytes, m_slotBytes))) {
        return written;
    }
    const int slot = m_next;
    m_next = (m_next + 1) % kSlots;
    // open() leaves m_sequence alone, so numbers keep rising across segments.
    const quint64 sequence = ++m_sequence;
    quint64 *stamp = sequenceOf(m_base, m_slotBytes, slot);
    // A reader that finds 0, or another number after its copy, drops the frame.
    __atomic_store_n(stamp, quint64(0), __ATOMIC_RELAXED);
    // Keeps the pixel writes from becoming visible before the 0; the release store below likewise
    // publishes the number only after the pixels.
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(reinterpret_cast<uchar *>(stamp) + kSlotHeaderBytes, image.data.constData(),
                size_t(bytes));
    __atomic_store_n(stamp, sequence, __ATOMIC_RELEASE);
    written.segment = m_name;
    written.slot = slot;
    written.sequence = sequence;
    return written;
}

QByteArray SharedFramePool::segmentName() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}
