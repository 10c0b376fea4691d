/*
 * Builds share records, turns them into bytes and reads them back from memory that the caller
 * owns. Each static builder fills the fields of one id, encode() streams those fields through
 * QDataStream, and decode() picks them up in the same order through Reader, a bounds-checked
 * cursor. decode() fills a local command and copies it out only at the end, so a refused record
 * leaves the caller's object as it was. parseWindowId() stands apart and turns a window id from
 * text into a number.
 */
#include "sharecommand.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <limits>

namespace {

constexpr quint32 kNullString = 0xFFFFFFFFu;

// A cursor over borrowed bytes that refuses to move past their end.
class Reader
{
public:
    // A null pointer or a size below 1 gives an empty reader, so the first read fails before the
    // pointer is used.
    Reader(const char *data, qint64 size)
        : m_data(data)
        , m_size(size > 0 && data ? size : 0)
    {
    }

    qint64 remaining() const { return m_size - m_pos; }

    bool readUInt32(quint32 *value)
    {
        if (remaining() < 4) {
            return false;
        }
        *value = qFromBigEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return true;
    }

    bool readInt32(qint32 *value)
    {
        quint32 raw = 0;
        if (!readUInt32(&raw)) {
            return false;
        }
        *value = qint32(raw);
        return true;
    }

    // A QString: a byte count (0xFFFFFFFF for a null string) and UTF-16BE units.
    bool readString(QString *value)
    {
        quint32 bytes = 0;
        if (!readUInt32(&bytes)) {
            return false;
        }
        if (bytes == kNullString) {
            *value = QString();
            return true;
        }
        // UTF-16 units take two bytes, so an odd count cannot be a string: 6 bytes make 3 units, 7
        // are refused. The comparison is in 64 bits so that a count above 0x7FFFFFFF does not turn
        // negative.
        if ((bytes & 1u) != 0 || qint64(bytes) > remaining()) {
            return false;
        }
        const int units = int(bytes / 2);
        QString text(units, Qt::Uninitialized);
        ushort *out = reinterpret_cast<ushort *>(text.data());
        for (int i = 0; i < units; ++i) {
            out[i] = qFromBigEndian<quint16>(m_data + m_pos + 2 * i);
        }
        m_pos += bytes;
        *value = text;
        return true;
    }

    bool readBytes(qint64 count, QByteArray *value)
    {
        // QByteArray is built with an int length, so a larger count is refused before the cast
        // could cut it.
        if (count < 0 || count > remaining() || count > std::numeric_limits<int>::max()) {
            return false;
        }
        *value = QByteArray(m_data + m_pos, int(count));
        m_pos += count;
        return true;
    }

private:
    const char *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// Returns false in every case, so decode() can set the reason and leave in one statement. A null
// error drops the reason.
bool fail(QString *error, const QString &reason)
{
    if (error) {
        *error = reason;
    }
    return false;
}

} // namespace

ShareCommand ShareCommand::stop()
{
    ShareCommand c;
    c.id = qint32(ShareCommandId::Stop);
    return c;
}

ShareCommand ShareCommand::shareTarget(int type, const QString &targetId)
{
    ShareCommand c;
    c.id = qint32(ShareCommandId::ShareTarget);
    c.targetType = type;
    c.targetId = targetId;
    return c;
}

ShareCommand ShareCommand::excludedWindows(const QStringList &windowIds)
{
    ShareCommand c;
    c.id = qint32(ShareCommandId::ExcludedWindows);
    c.windowIds = windowIds;
    return c;
}

// The sizes are taken unchecked, and reserved stays 0. It is decode() that refuses rows which do
// not fit.
ShareCommand ShareCommand::frame(int width, int height, int stride, const QByteArray &pixels)
{
    ShareCommand c;
    c.id = qint32(ShareCommandId::Frame);
    c.width = width;
    c.height = height;
    c.stride = stride;
    c.pixels = pixels;
    return c;
}

QByteArray ShareCommand::encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << id;
    switch (ShareCommandId(id)) {
    case ShareCommandId::Stop:
        break;
    case ShareCommandId::ShareTarget:
        out << targetType << targetId;
        break;
    case ShareCommandId::ExcludedWindows:
        out << windowIds;
        break;
    case ShareCommandId::Frame:
        // writeRawData() adds no length of its own, so the byte count goes out just before the
        // pixels, where decode() looks for it.
        out << width << height << stride << reserved << qint32(pixels.size());
        out.writeRawData(pixels.constData(), pixels.size());
        break;
    }
    return bytes;
}

bool ShareCommand::decode(const char *data, qint64 size, ShareCommand *command, QString *error)
{
    Reader in(data, size);
    ShareCommand c;
    if (!in.readInt32(&c.id)) {
        return fail(error, QStringLiteral("no command id"));
    }
    // The enum has a fixed underlying type, so casting an unknown id is well defined; it matches
    // no case and no further fields are read.
    switch (ShareCommandId(c.id)) {
    case ShareCommandId::Stop:
        break;
    case ShareCommandId::ShareTarget:
        if (!in.readInt32(&c.targetType) || !in.readString(&c.targetId)) {
            return fail(error, QStringLiteral("share target cut off or malformed"));
        }
        break;
    case ShareCommandId::ExcludedWindows: {
        quint32 count = 0;
        // Each element takes at least its 4-byte length, so a count beyond the
        // bytes left cannot be true and nothing is reserved for it.
        bool ok = in.readUInt32(&count) && qint64(count) * 4 <= in.remaining();
        // The first string that fails ends the loop. Its empty entry is still appended, but the
        // list is cleared below.
        for (quint32 i = 0; ok && i < count; ++i) {
            QString windowId;
            ok = in.readString(&windowId);
            c.windowIds.append(windowId);
        }
        if (!ok) {
            c.windowIds.clear();
        }
        break;
    }
    case ShareCommandId::Frame: {
        qint32 bytes = 0;
        if (!in.readInt32(&c.width) || !in.readInt32(&c.height) || !in.readInt32(&c.stride)
            || !in.readInt32(&c.reserved) || !in.readInt32(&bytes)) {
            return fail(error, QStringLiteral("frame header cut off"));
        }
        // Comes before the row test, which a negative width or height would pass too easily. A
        // 1280 x 720 frame with a stride of 5120 then needs at least 5120 * 720 = 3686400 bytes; a
        // larger byte count is accepted.
        if (c.width <= 0 || c.height <= 0 || bytes < 0) {
            return fail(error, QStringLiteral("frame of %1 x %2 with %3 bytes")
                                   .arg(c.width)
                                   .arg(c.height)
                                   .arg(bytes));
        }
        // Rows of whole 32-bit pixels, at least as wide as the picture, all
        // inside the pixel bytes: the engine reads stride x height of them.
        if (c.stride % 4 != 0 || qint64(c.stride) < qint64(c.width) * 4
            || qint64(c.stride) * c.height > bytes) {
            return fail(error, QStringLiteral("frame rows of %1 bytes x %2 do not fit in %3 bytes")
                                   .arg(c.stride)
                                   .arg(c.height)
                                   .arg(bytes));
        }
        if (!in.readBytes(bytes, &c.pixels)) {
            return fail(error, QStringLiteral("frame of %1 bytes beyond the record").arg(bytes));
        }
        break;
    }
    }
    *command = c;
    // Bytes after the record are not looked at, so the caller may pass a buffer longer than the
    // record.
    return true;
}

bool parseWindowId(const QString &text, quint64 *id)
{
    // Unsigned decimal only: no sign, blank, base prefix or group separator.
    if (text.isEmpty() || text.size() > 20) {
        return false;
    }
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
            return false;
        }
    }
    // Twenty digits can still be too many: 18446744073709551615 fits, while 18446744073709551616
    // overflows and clears ok. Leading zeros are accepted, so "007" gives 7.
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    if (!ok || value == 0) {
        return false;
    }
    *id = value;
    return true;
}
