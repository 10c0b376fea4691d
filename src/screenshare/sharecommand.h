#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ids of the records that the client writes into the share mailbox.
enum class ShareCommandId : qint32 {
    Stop = 1,
    ShareTarget = 2,
    ExcludedWindows = 3,
    Frame = 9,
};

// One record of the share mailbox, as a Qt data stream (big-endian) of an
// int32 id followed by the fields of that id:
//   Stop             nothing
//   ShareTarget      int32 type (0 screen, 1 window), QString id
//   ExcludedWindows  QStringList of window ids in unsigned decimal
//   Frame            int32 width, height, stride (bytes per row), reserved,
//                    byte count n, then n bytes of 32-bit BGRA pixels
// The client writes it with encode(); the helper reads it with decode(), which
// checks every count against the bytes it was given before it reads.
struct ShareCommand
{
    static constexpr int kTargetScreen = 0;
    static constexpr int kTargetWindow = 1;

    qint32 id = 0;

    // ShareTarget
    qint32 targetType = kTargetScreen;
    QString targetId;

    // ExcludedWindows
    QStringList windowIds;

    // Frame
    qint32 width = 0;
    qint32 height = 0;
    qint32 stride = 0;
    qint32 reserved = 0;
    QByteArray pixels;

    static ShareCommand stop();
    static ShareCommand shareTarget(int type, const QString &targetId);
    static ShareCommand excludedWindows(const QStringList &windowIds);
    static ShareCommand frame(int width, int height, int stride, const QByteArray &pixels);

    bool is(ShareCommandId command) const { return id == qint32(command); }

    // The record's bytes as a write-only QDataStream with default settings makes them.
    QByteArray encode() const;

    // Reads the record at the start of [data, data + size) and never outside it.
    // False (with the reason in *error) for a record that cannot be what it
    // claims: a ShareTarget whose id is cut off or malformed, or a Frame whose
    // sizes are negative, beyond the bytes given, or whose rows do not fit in
    // its pixel bytes. An ExcludedWindows list that fails to read becomes an
    // empty list, as Qt's own list reader makes it. An unknown id is read as
    // just that id.
    static bool decode(const char *data, qint64 size, ShareCommand *command,
                       QString *error = nullptr);
};

// Window ids travel as unsigned 64-bit decimal. True and the id for a decimal
// number of 1 to 2^64-1 without sign or blanks; false for anything else (0 is
// no window).
bool parseWindowId(const QString &text, quint64 *id);
