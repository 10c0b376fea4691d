/*
 * Appends lines stamped with the time and the calling thread's id in hex to a file kept under a
 * byte limit. The public methods take m_mutex and the Locked helpers expect it to be held already,
 * since the mutex is not recursive. write() does nothing until open() has succeeded, and again
 * once a rotation has failed to reopen the file.
 */
#include "enginelog.h"

#include <QDateTime>
#include <QThread>

EngineLog::~EngineLog()
{
    close();
}

void EngineLog::setMaxBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    // Zero or a negative value restores the default. A smaller limit is acted on only by the next
    // open() or write().
    m_maxBytes = bytes > 0 ? bytes : kDefaultMaxBytes;
}

qint64 EngineLog::maxBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxBytes;
}

bool EngineLog::open(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_file.close();
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return false;
    }
    ownerOnlyLocked();
    if (m_file.size() >= m_maxBytes) {
        rotateLocked();
    }
    // The rotation may have failed to reopen the file, so the state is read again.
    return m_file.isOpen();
}

void EngineLog::close()
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
}

QString EngineLog::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

void EngineLog::write(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen()) {
        return;
    }
    QByteArray text
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
    text += " [";
    text += QByteArray::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    text += "] ";
    text += line.toUtf8();
    text += '\n';
    // A single line longer than the whole limit is cut so that the bound holds.
    if (text.size() > m_maxBytes) {
        // With a limit of 100, a 130-byte line keeps its first 99 bytes plus the newline.
        text = text.left(int(m_maxBytes - 1)) + '\n';
    }
    if (m_file.size() + text.size() > m_maxBytes) {
        rotateLocked();
        if (!m_file.isOpen()) {
            return;
        }
    }
    m_file.write(text);
    m_file.flush();
}

void EngineLog::rotateLocked()
{
    const QString name = m_file.fileName();
    m_file.close();
    const QString backup = name + QStringLiteral(".1");
    // QFile::rename() does not overwrite an existing file, so the older backup has to go first.
    QFile::remove(backup);
    QFile::rename(name, backup);
    m_file.setFileName(name);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        ownerOnlyLocked();
    }
}

void EngineLog::ownerOnlyLocked()
{
    // Calls, channels and uids: the owner's alone, wherever the file lands.
    m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
