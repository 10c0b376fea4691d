#pragma once

#include "i420image.h"

#include <QByteArray>
#include <QVector>

class QIODevice;

// The messages that engines on one machine exchange through a channel hub.
// Each message is a 32-bit little-endian payload length followed by the
// payload; the payload's first byte is the type. Integers are little-endian.
namespace HubProtocol {

constexpr quint16 kVersion = 1;
constexpr int kFrameHeaderBytes = 1 + 4 + 1 + 2 + 2 + 2 + 8;
constexpr int kMaxMessageBytes
    = kFrameHeaderBytes + I420Image::kMaxDimension * I420Image::kMaxDimension * 3 / 2 + 64;
constexpr int kMaxMembers = 64;

enum class Type : quint8 {
    Hello = 1,     // member -> hub: version, uid, state, default stream, receive flags
    Welcome = 2,   // hub -> member: the other members
    Joined = 3,    // hub -> members: uid, state
    Left = 4,      // hub -> members: uid, reason
    State = 5,     // member -> hub -> members: uid, state
    Subscribe = 6, // member -> hub: publisher uid (kDefaultTarget for all), stream
    Receive = 7,   // member -> hub: receive flags
    Level = 8,     // member -> hub -> members: uid, level, stamp
    Frame = 9,     // member -> hub -> members: uid, stream, width, height, rotation, stamp, I420
    Demand = 10,   // hub -> member: which of its streams somebody wants
    Leave = 11,    // member -> hub
    Replaced = 12, // hub -> member: a newer member took the uid
    // member -> hub -> members: uid, stream, width, height, rotation, stamp,
    // slot, sequence, segment name; the picture waits in shared memory.
    SharedFrame = 13,
};

enum StateBits : quint8 {
    AudioMuted = 1,
    VideoMuted = 2,
    DualStream = 4,
};

enum Stream : quint8 {
    StreamHigh = 0,
    StreamLow = 1,
    StreamNone = 2,
};

enum ReceiveBits : quint8 {
    ReceiveVideo = 1,
    ReceiveAudio = 2,
};

constexpr quint32 kDefaultTarget = 0xFFFFFFFFu;

struct Member
{
    quint32 uid = 0;
    quint8 state = 0;
};

// A frame whose picture waits in a publisher's shared segment.
struct SharedFrame
{
    quint32 uid = 0;
    quint8 stream = StreamHigh;
    int width = 0;
    int height = 0;
    quint16 rotation = 0;
    qint64 stamp = 0;
    int slot = 0;
    quint64 sequence = 0;
    QByteArray segment;
};

constexpr int kMaxSegmentNameBytes = 64;

struct Frame
{
    quint32 uid = 0;
    quint8 stream = StreamHigh;
    quint16 rotation = 0;
    qint64 stamp = 0;
    I420Image image;
};

QByteArray hello(quint32 uid, quint8 state, quint8 defaultStream, quint8 receive);
QByteArray welcome(const QVector<Member> &members);
QByteArray joined(const Member &member);
QByteArray left(quint32 uid, quint8 reason);
QByteArray state(quint32 uid, quint8 state);
QByteArray subscribe(quint32 target, quint8 stream);
QByteArray receive(quint8 flags);
QByteArray level(quint32 uid, quint8 level, qint64 stamp);
QByteArray frame(quint32 uid, quint8 stream, quint16 rotation, qint64 stamp,
                 const I420Image &image);
QByteArray sharedFrame(const SharedFrame &frame);
QByteArray demand(bool high, bool low);
QByteArray leave();
QByteArray replaced();

// Reads fields from a payload; any read past the end clears ok() and yields 0.
class Reader
{
public:
    explicit Reader(const QByteArray &payload)
        : m_data(payload)
    {
    }
    Type type();
    quint8 u8();
    quint16 u16();
    quint32 u32();
    qint64 i64();
    quint64 u64() { return quint64(i64()); }
    QByteArray rest();
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    const char *take(int n);

    const QByteArray &m_data;
    int m_pos = 0;
    bool m_ok = true;
};

bool parseHello(const QByteArray &payload, quint32 *uid, quint8 *state, quint8 *defaultStream,
                quint8 *receive);
bool parseWelcome(const QByteArray &payload, QVector<Member> *members);
bool parseFrame(const QByteArray &payload, Frame *frame);
bool parseSharedFrame(const QByteArray &payload, SharedFrame *frame);
// The publisher uid of a frame payload (inline or shared), without parsing the picture.
bool frameHeader(const QByteArray &payload, quint32 *uid, quint8 *stream);

// Splits a byte stream into payloads. It never holds more than one message and
// rejects a length of 0 or above kMaxMessageBytes, after which the connection
// must be dropped.
class MessageReader
{
public:
    explicit MessageReader(int maxMessageBytes = kMaxMessageBytes)
        : m_max(maxMessageBytes)
    {
    }
    // True with *payload set when a whole message has arrived.
    bool next(QIODevice *device, QByteArray *payload);
    bool failed() const { return m_failed; }

private:
    int m_max;
    char m_header[4] = {};
    int m_headerFilled = 0;
    QByteArray m_payload;
    int m_payloadFilled = 0;
    bool m_failed = false;
};

} // namespace HubProtocol
