/*
 * Turns the hub's messages into bytes and back. The builder functions fill a Writer, which puts
 * the length prefix in front; on the receiving side MessageReader cuts the stream into payloads
 * without that prefix, and the parse functions walk through a payload with a Reader. Builders and
 * parsers must agree on the order and width of the fields, since nothing in the bytes names them,
 * so a change of layout touches both sides.
 */
#include "hubprotocol.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace HubProtocol {

namespace {

// Builds one message. Four zero bytes hold the place of the length until finish() fills it in, and
// are not counted in it: leave() gives 01 00 00 00 0b, a length of 1 and the type 11. The reserve
// only saves reallocations.
class Writer
{
public:
    explicit Writer(Type type, int reserve = 16)
    {
        m_data.reserve(4 + reserve);
        m_data.append(4, '\0');
        u8(quint8(type));
    }
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_data.append(b, 8);
    }
    void bytes(const QByteArray &bytes) { m_data.append(bytes); }
    QByteArray finish()
    {
        qToLittleEndian(quint32(m_data.size() - 4), m_data.data());
        return m_data;
    }

private:
    QByteArray m_data;
};

} // namespace

QByteArray hello(quint32 uid, quint8 state, quint8 defaultStream, quint8 receive)
{
    Writer w(Type::Hello);
    w.u16(kVersion);
    w.u32(uid);
    w.u8(state);
    w.u8(defaultStream);
    w.u8(receive);
    return w.finish();
}

QByteArray welcome(const QVector<Member> &members)
{
    Writer w(Type::Welcome, 4 + members.size() * 5);
    w.u32(quint32(members.size()));
    for (const Member &m : members) {
        w.u32(m.uid);
        w.u8(m.state);
    }
    return w.finish();
}

QByteArray joined(const Member &member)
{
    Writer w(Type::Joined);
    w.u32(member.uid);
    w.u8(member.state);
    return w.finish();
}

QByteArray left(quint32 uid, quint8 reason)
{
    Writer w(Type::Left);
    w.u32(uid);
    w.u8(reason);
    return w.finish();
}

QByteArray state(quint32 uid, quint8 state)
{
    Writer w(Type::State);
    w.u32(uid);
    w.u8(state);
    return w.finish();
}

QByteArray subscribe(quint32 target, quint8 stream)
{
    Writer w(Type::Subscribe);
    w.u32(target);
    w.u8(stream);
    return w.finish();
}

QByteArray receive(quint8 flags)
{
    Writer w(Type::Receive);
    w.u8(flags);
    return w.finish();
}

QByteArray level(quint32 uid, quint8 level, qint64 stamp)
{
    Writer w(Type::Level);
    w.u32(uid);
    w.u8(level);
    w.i64(stamp);
    return w.finish();
}

// With the 20 header bytes, type included, a picture of 460800 bytes gives a length of 460820. The
// picture comes last and without a size of its own, so parseFrame() checks it against width and
// height.
QByteArray frame(quint32 uid, quint8 stream, quint16 rotation, qint64 stamp, const I420Image &image)
{
    Writer w(Type::Frame, kFrameHeaderBytes + image.data.size());
    w.u32(uid);
    w.u8(stream);
    w.u16(quint16(image.width));
    w.u16(quint16(image.height));
    w.u16(rotation);
    w.i64(stamp);
    w.bytes(image.data);
    return w.finish();
}

QByteArray sharedFrame(const SharedFrame &frame)
{
    Writer w(Type::SharedFrame, 40 + frame.segment.size());
    w.u32(frame.uid);
    w.u8(frame.stream);
    w.u16(quint16(frame.width));
    w.u16(quint16(frame.height));
    w.u16(frame.rotation);
    w.i64(frame.stamp);
    w.u16(quint16(frame.slot));
    // The sequence travels as the same 64 bits in signed form, and Reader::u64() turns it back.
    w.i64(qint64(frame.sequence));
    w.u8(quint8(frame.segment.size()));
    w.bytes(frame.segment);
    return w.finish();
}

QByteArray demand(bool high, bool low)
{
    Writer w(Type::Demand);
    w.u8(high ? 1 : 0);
    w.u8(low ? 1 : 0);
    return w.finish();
}

QByteArray leave()
{
    return Writer(Type::Leave).finish();
}

QByteArray replaced()
{
    return Writer(Type::Replaced).finish();
}

// The first read past the end clears m_ok for good, so callers can read all their fields and check
// ok() once. Comparing what is left with n avoids an overflow in m_pos + n. The payload is held by
// reference and must outlive the Reader.
const char *Reader::take(int n)
{
    if (!m_ok || n < 0 || m_data.size() - m_pos < n) {
        m_ok = false;
        return nullptr;
    }
    const char *p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
}

Type Reader::type()
{
    return Type(u8());
}

quint8 Reader::u8()
{
    const char *p = take(1);
    return p ? quint8(*p) : 0;
}

quint16 Reader::u16()
{
    const char *p = take(2);
    return p ? qFromLittleEndian<quint16>(p) : 0;
}

quint32 Reader::u32()
{
    const char *p = take(4);
    return p ? qFromLittleEndian<quint32>(p) : 0;
}

qint64 Reader::i64()
{
    const char *p = take(8);
    return p ? qFromLittleEndian<qint64>(p) : 0;
}

QByteArray Reader::rest()
{
    if (!m_ok) {
        return {};
    }
    const QByteArray r = m_data.mid(m_pos);
    m_pos = m_data.size();
    return r;
}

bool parseHello(const QByteArray &payload, quint32 *uid, quint8 *state, quint8 *defaultStream,
                quint8 *receive)
{
    Reader r(payload);
    // The version is checked before the rest is read, as another version may lay out its fields
    // differently.
    if (r.type() != Type::Hello || r.u16() != kVersion) {
        return false;
    }
    *uid = r.u32();
    *state = r.u8();
    *defaultStream = r.u8();
    *receive = r.u8();
    // Neither 0 nor kDefaultTarget can be a member's uid; the latter means all publishers in a
    // subscription. atEnd() turns away trailing bytes. The outputs may have been written even when
    // the result is false.
    return r.ok() && r.atEnd() && *uid != 0 && *uid != kDefaultTarget
           && *defaultStream <= StreamNone;
}

bool parseWelcome(const QByteArray &payload, QVector<Member> *members)
{
    Reader r(payload);
    if (r.type() != Type::Welcome) {
        return false;
    }
    const quint32 count = r.u32();
    // Checked before the loop, so a wrong count cannot make it append millions of entries. Two
    // members make a payload of 1 + 4 + 2 * 5 = 15 bytes.
    if (!r.ok() || count > quint32(kMaxMembers)) {
        return false;
    }
    members->clear();
    for (quint32 i = 0; i < count; ++i) {
        Member m;
        m.uid = r.u32();
        m.state = r.u8();
        members->append(m);
    }
    return r.ok() && r.atEnd();
}

// Both frame types start with type, uid and stream, so the same reads serve either. StreamNone is
// refused, being a subscriber's choice and not a stream that frames belong to.
bool frameHeader(const QByteArray &payload, quint32 *uid, quint8 *stream)
{
    Reader r(payload);
    const Type type = r.type();
    if (type != Type::Frame && type != Type::SharedFrame) {
        return false;
    }
    *uid = r.u32();
    *stream = r.u8();
    return r.ok() && *stream <= StreamLow;
}

bool parseFrame(const QByteArray &payload, Frame *frame)
{
    Reader r(payload);
    if (r.type() != Type::Frame) {
        return false;
    }
    frame->uid = r.u32();
    frame->stream = r.u8();
    const int width = r.u16();
    const int height = r.u16();
    frame->rotation = r.u16();
    frame->stamp = r.i64();
    if (!r.ok() || frame->stream > StreamLow || !I420Image::validSize(width, height)
        || frame->rotation % 90 != 0 || frame->rotation >= 360) {
        return false;
    }
    // fromPacked() demands the exact size, so missing or extra picture bytes give a null image and
    // the result false.
    frame->image = I420Image::fromPacked(r.rest(), width, height);
    return !frame->image.isNull();
}

bool parseSharedFrame(const QByteArray &payload, SharedFrame *frame)
{
    Reader r(payload);
    if (r.type() != Type::SharedFrame) {
        return false;
    }
    frame->uid = r.u32();
    frame->stream = r.u8();
    frame->width = r.u16();
    frame->height = r.u16();
    frame->rotation = r.u16();
    frame->stamp = r.i64();
    frame->slot = r.u16();
    frame->sequence = r.u64();
    const int nameBytes = r.u8();
    const QByteArray name = r.rest();
    // rest() took all that was left, so comparing the lengths catches a cut name as well as
    // trailing bytes.
    if (!r.ok() || frame->stream > StreamLow || !I420Image::validSize(frame->width, frame->height)
        || frame->rotation % 90 != 0 || frame->rotation >= 360 || frame->sequence == 0
        || nameBytes == 0 || nameBytes > kMaxSegmentNameBytes || name.size() != nameBytes) {
        return false;
    }
    frame->segment = name;
    return true;
}

// Returns false both when more bytes are needed and after a failure; failed() tells the two apart.
// Progress stays in the fill counters: when the header and 10 of 100 payload bytes have come, the
// next call asks for the other 90. A call yields at most one message, so callers loop.
bool MessageReader::next(QIODevice *device, QByteArray *payload)
{
    if (m_failed) {
        return false;
    }
    if (m_headerFilled < 4) {
        const qint64 n = device->read(m_header + m_headerFilled, 4 - m_headerFilled);
        if (n < 0) {
            m_failed = true;
            return false;
        }
        m_headerFilled += int(n);
        if (m_headerFilled < 4) {
            return false;
        }
        const quint32 length = qFromLittleEndian<quint32>(m_header);
        // Tested before the allocation, so a length cannot claim more memory than m_max. The
        // failure is final because the start of the next message can no longer be found.
        if (length == 0 || length > quint32(m_max)) {
            m_failed = true;
            return false;
        }
        m_payload = QByteArray(int(length), Qt::Uninitialized);
        m_payloadFilled = 0;
    }
    const qint64 n
        = device->read(m_payload.data() + m_payloadFilled, m_payload.size() - m_payloadFilled);
    if (n < 0) {
        m_failed = true;
        return false;
    }
    m_payloadFilled += int(n);
    if (m_payloadFilled < m_payload.size()) {
        return false;
    }
    *payload = m_payload;
    m_payload.clear();
    m_payloadFilled = 0;
    m_headerFilled = 0;
    return true;
}

} // namespace HubProtocol
