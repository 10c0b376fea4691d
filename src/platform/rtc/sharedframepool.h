#pragma once

#include "i420image.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <cstddef>

// A publisher's frame slots in one named shared-memory segment, so that the
// hub's sockets carry only small frame headers and every receiver copies a
// picture once, straight from the publisher's memory.
//
// Layout: a 64-byte segment header (magic, slot count, slot capacity), then
// the slots, each a 64-byte header holding its sequence number followed by
// the picture's packed I420 bytes. A slot is rewritten in turn, kSlots frames
// later; a reader that comes after that finds another sequence number and
// drops the frame as late (see SharedFrameReader). The sequence is 0 while a
// slot is being written.
//
// Segments are named after the user and the process, so that a segment left
// behind by a process that died is recognised and removed by the next pool
// (removeLeftovers). The segment is readable by the user only.
class SharedFramePool
{
public:
    static constexpr int kSlots = 12;
    static constexpr int kHeaderBytes = 64;
    static constexpr int kSlotHeaderBytes = 64;
    static constexpr quint32 kMagic = 0x31465654u; // "TVF1"

    SharedFramePool();
    ~SharedFramePool();
    SharedFramePool(const SharedFramePool &) = delete;
    SharedFramePool &operator=(const SharedFramePool &) = delete;

    struct Written
    {
        QByteArray segment;
        int slot = -1;
        quint64 sequence = 0;
        bool ok() const { return slot >= 0; }
    };
    // Copies the picture into the next slot, growing the segment (under a new
    // name) when the picture does not fit; not ok when no segment could be made.
    Written write(const I420Image &image);
    // Unlinks and unmaps the segment.
    void close();
    QByteArray segmentName() const;

    // "/talmire-rtc-<user id>-": every segment of this user starts so.
    static QByteArray namePrefix();
    // Removes this user's segments whose process is gone; returns how many.
    static int removeLeftovers();

private:
    // Both under m_mutex.
    bool open(int slotBytes);
    void unmapAndUnlink();

    mutable QMutex m_mutex;
    QByteArray m_name;
    uchar *m_base = nullptr;
    size_t m_size = 0;
    int m_slotBytes = 0;
    int m_next = 0;
    quint64 m_sequence = 0;
};
