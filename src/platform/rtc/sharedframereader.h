#pragma once

#include "i420image.h"

#include <QByteArray>
#include <QHash>


// The receiving side of SharedFramePool: maps the publishers' segments
// read-only (one per publisher, replaced when it announces another) and copies
// a frame out of its slot into a recycled picture. Everything a header says is
// checked against the mapped segment; a segment name outside this user's
// prefix is never opened. One thread only (the engine's network thread).
class SharedFrameReader
{
public:
    enum class Result { Ok, Late, Invalid };

    SharedFrameReader() = default;
    ~SharedFrameReader();
    SharedFrameReader(const SharedFrameReader &) = delete;
    SharedFrameReader &operator=(const SharedFrameReader &) = delete;

    // Copies the frame of the slot into *image (a picture of the pool below,
    // reused once nobody holds it any more). Late: the slot was rewritten or is
    // being written, or the segment is gone.
    Result read(quint32 publisher, const QByteArray &segment, int slot, quint64 sequence,
                int width, int height, I420Image *image);
    // Unmaps the publisher's segment.
    void forget(quint32 publisher);
    void clear();
    int mappedCount() const { return m_maps.size(); }

private:
    struct Mapping
    {
        QByteArray name;
        const uchar *base = nullptr;
        size_t size = 0;
        int slotCount = 0;
        int slotBytes = 0;
    };
    static bool acceptableName(const QByteArray &name);
    bool map(const QByteArray &name, Mapping *mapping);
    static void unmap(Mapping &mapping);

    QHash<quint32, Mapping> m_maps;
    I420ImagePool m_pictures;
};
