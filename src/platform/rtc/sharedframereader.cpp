/*
 * Turns the claims of a frame header into a picture copied out of shared memory. read() keeps one
 * mapping per publisher in m_maps, swaps it through unmap() and map() when the segment name
 * changes, then checks the slot against that mapping. It loads the slot's sequence number before
 * and after the copy, and only two matches give Ok. Mapping has no destructor that unmaps, so an
 * entry must go through unmap() before it leaves m_maps.
 */
#include "sharedframereader.h"

#include "sharedframepool.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kMaxNameBytes = 64;
} // namespace

SharedFrameReader::~SharedFrameReader()
{
    clear();
}

// The length limit counts the prefix too. After the prefix only digits and dashes pass, so the
// rest of a name cannot bring in another slash.
bool SharedFrameReader::acceptableName(const QByteArray &name)
{
    if (name.size() > kMaxNameBytes || !name.startsWith(SharedFramePool::namePrefix())) {
        return false;
    }
    for (int i = SharedFramePool::namePrefix().size(); i < name.size(); ++i) {
        const char c = name.at(i);
        if (!(c >= '0' && c <= '9') && c != '-') {
            return false;
        }
    }
    return true;
}

bool SharedFrameReader::map(const QByteArray &name, Mapping *mapping)
{
    if (!acceptableName(name)) {
        return false;
    }
    const int fd = ::shm_open(name.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat info = {};
    // Stays MAP_FAILED when a check refuses the segment, so one test below covers that and a
    // failed mmap(). The minimum size keeps the header reads inside the mapping.
    void *base = MAP_FAILED;
    // Only the user's own segments: the name says so, the owner must too.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::getuid()
        && info.st_size >= SharedFramePool::kHeaderBytes) {
        base = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    }
    ::close(fd);
    if (base == MAP_FAILED) {
        return false;
    }
    const auto *bytes = static_cast<const uchar *>(base);
    const size_t size = size_t(info.st_size);
    const quint32 magic = qFromLittleEndian<quint32>(bytes);
    const quint32 slotCount = qFromLittleEndian<quint32>(bytes + 4);
    const quint32 slotBytes = qFromLittleEndian<quint32>(bytes + 8);
    // Widened to 64 bits before multiplying, since the two header values are not bounded until the
    // next check. With 12 slots of 1382400 bytes (1280x720) this is 64 + 12 * 1382464 = 16589632.
    const quint64 needed = SharedFramePool::kHeaderBytes
                           + quint64(slotCount) * (SharedFramePool::kSlotHeaderBytes + quint64(slotBytes));
    // A capacity in multiples of 8 keeps each slot's sequence number on an 8-byte boundary for the
    // 64-bit atomic loads in read().
    if (magic != SharedFramePool::kMagic || slotCount == 0 || slotCount > 1024 || slotBytes % 8 != 0
        || slotBytes > quint32(I420Image::byteSize(I420Image::kMaxDimension,
                                                   I420Image::kMaxDimension))
        || needed > size) {
        ::munmap(base, size);
        return false;
    }
    mapping->name = name;
    mapping->base = bytes;
    mapping->size = size;
    mapping->slotCount = int(slotCount);
    mapping->slotBytes = int(slotBytes);
    return true;
}

// The reset clears base and name as well, so a second call unmaps nothing.
void SharedFrameReader::unmap(Mapping &mapping)
{
    if (mapping.base) {
        ::munmap(const_cast<uchar *>(mapping.base), mapping.size);
    }
    mapping = Mapping();
}

SharedFrameReader::Result SharedFrameReader::read(quint32 publisher, const QByteArray &segment,
                                                  int slot, quint64 sequence, int width,
                                                  int height, I420Image *image)
{
    if (!I420Image::validSize(width, height) || sequence == 0) {
        return Result::Invalid;
    }
    // operator[] adds an empty entry for a new publisher. The failure exits of the branch below
    // remove it again, so that mappedCount() does not count it.
    Mapping &mapping = m_maps[publisher];
    if (mapping.name != segment) {
        unmap(mapping);
        if (!acceptableName(segment)) {
            m_maps.remove(publisher);
            return Result::Invalid;
        }
        if (!map(segment, &mapping)) {
            // Gone already (the publisher moved to a bigger one, or left).
            m_maps.remove(publisher);
            return Result::Late;
        }
    }
    const int bytes = I420Image::byteSize(width, height);
    // A picture may be smaller than its slot, never larger: the copy would run into the next slot
    // or past the mapping.
    if (slot < 0 || slot >= mapping.slotCount || bytes > mapping.slotBytes) {
        return Result::Invalid;
    }
    // With a capacity of 1382400, slot 2 starts at 64 + 2 * 1382464 = 2764992.
    const uchar *at = mapping.base + SharedFramePool::kHeaderBytes
                      + size_t(slot) * (SharedFramePool::kSlotHeaderBytes + size_t(mapping.slotBytes));
    const auto *stamp = reinterpret_cast<const quint64 *>(at);
    // Acquire order keeps the copy below from being moved ahead of this check.
    if (__atomic_load_n(stamp, __ATOMIC_ACQUIRE) != sequence) {
        return Result::Late;
    }
    I420Image picture = m_pictures.take(width, height);
    std::memcpy(picture.mutableY(), at + SharedFramePool::kSlotHeaderBytes, size_t(bytes));
    // Keeps the reads of the copy ahead of the second load; without the fence that load could be
    // done early and miss a rewrite.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (__atomic_load_n(stamp, __ATOMIC_RELAXED) != sequence) {
        // Rewritten while we copied: the picture may be torn.
        m_pictures.keep(picture);
        return Result::Late;
    }
    m_pictures.keep(picture);
    *image = picture;
    return Result::Ok;
}

void SharedFrameReader::forget(quint32 publisher)
{
    auto it = m_maps.find(publisher);
    if (it != m_maps.end()) {
        unmap(*it);
        m_maps.erase(it);
    }
}

void SharedFrameReader::clear()
{
    for (Mapping &mapping : m_maps) {
        unmap(mapping);
    }
    m_maps.clear();
    m_pictures.clear();
}
