#pragma once

// Watching a program's log file as the program writes it, to act right after
// a line appears (a signal sent at a given moment of its start, say).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

// Waits until the file at path holds line, for at most timeoutMs and only
// while process runs; *text gets what the file held last. The file is looked
// at as often as it can be: what the caller does next is to come right after
// the line was written, not some time later.
inline bool waitForLogLine(const QString &path, const QByteArray &line, const QProcess &process,
                           int timeoutMs, QByteArray *text)
{
    constexpr unsigned long kLookAgainUs = 100;
    qint64 seenSize = -1;
    QDeadlineTimer deadline(timeoutMs);
    text->clear();
    while (!text->contains(line)) {
        if (process.state() != QProcess::Running || deadline.hasExpired()) {
            return false;
        }
        const qint64 size = QFileInfo(path).size();
        if (size == seenSize) {
            QThread::usleep(kLookAgainUs);
            continue;
        }
        seenSize = size;
        QFile file(path);
        *text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return true;
}
