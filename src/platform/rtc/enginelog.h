#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// The engine's own log file. Thread-safe. When a line would take the file past
// its size limit, the file moves to "<name>.1" (replacing an older one) and a new
// file starts, so the engine never holds more than twice the limit on disk.
class EngineLog
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    EngineLog() = default;
    ~EngineLog();

    void setMaxBytes(qint64 bytes);
    qint64 maxBytes() const;
    bool open(const QString &path);
    void close();
    QString path() const;
    void write(const QString &line);

private:
    void rotateLocked();
    void ownerOnlyLocked();

    mutable QMutex m_mutex;
    QFile m_file;
    qint64 m_maxBytes = kDefaultMaxBytes;
};
