#include "sharemailbox.h"

#include <QCryptographicHash>
#include <QDebug>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr const char *kNamePrefix = "/talmire-share-";

// A name the system takes for any key: the key holds a server-given room id,
// which may be long or hold a slash.
QByteArray nativeName(const QString &text)
{
    return QByteArray(kNamePrefix)
           + QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

timespec deadlineAfter(int timeoutMs)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const qint64 ns = qint64(t.tv_nsec) + qint64(qMax(0, timeoutMs)) % 1000 * 1000000;
    t.tv_sec += qMax(0, timeoutMs) / 1000 + ns / 1000000000;
    t.tv_nsec = long(ns % 1000000000);
    return t;
}

} // namespace

// A POSIX named semaphore with bounded waits.
class NamedSemaphore
{
public:
    enum class Wait { Acquired, Timeout, Failed };

    ~NamedSemaphore()
    {
        if (m_sem != SEM_FAILED) {
            sem_close(m_sem);
        }
    }

    // A new semaphore under name with the given count; an old one of that name is removed first.
    static std::unique_ptr<NamedSemaphore> create(const QByteArray &name, unsigned count,
                                                  QString *error)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sem_unlink(name.constData());
            sem_t *sem = sem_open(name.constData(), O_CREAT | O_EXCL, kOwnerOnly, count);
            if (sem != SEM_FAILED) {
                return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(sem));
            }
            if (errno != EEXIST) {
                break;
            }
        }
        *error = systemError();
        return nullptr;
    }

    // The existing semaphore under name, or null.
    static std::unique_ptr<NamedSemaphore> open(const QByteArray &name, QString *error)
    {
        sem_t *sem = sem_open(name.constData(), 0);
        if (sem == SEM_FAILED) {
            *error = systemError();
            return nullptr;
        }
        return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(sem));
    }

    Wait acquire(int timeoutMs)
    {
        const timespec deadline = deadlineAfter(timeoutMs);
        for (;;) {
            if (sem_clockwait(m_sem, CLOCK_MONOTONIC, &deadline) == 0) {
                return Wait::Acquired;
            }
            if (errno == EINTR) {
                continue;
            }
            return errno == ETIMEDOUT ? Wait::Timeout : Wait::Failed;
        }
    }

    bool release() { return sem_post(m_sem) == 0; }

private:
    explicit NamedSemaphore(sem_t *sem)
        : m_sem(sem)
    {
    }

    sem_t *m_sem = SEM_FAILED;
};

QString ShareMailbox::makeKey(const QString &roomId, quint32 uid)
{
    return QLatin1String(kKeyPrefix) + QStringLiteral("_%1_%2").arg(roomId).arg(uid);
}

QByteArray ShareMailbox::segmentName(const QString &key)
{
    return nativeName(key);
}

QByteArray ShareMailbox::semaphoreName(const QString &key, const char *suffix)
{
    return nativeName(key + QLatin1String(suffix));
}

ShareMailbox::ShareMailbox(const QString &key)
    : m_key(key)
{
}

ShareMailbox::~ShareMailbox()
{
    close();
}

bool ShareMailbox::map(int fd, qint64 size)
{
    void *data = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        m_error = systemError();
        return false;
    }
    m_data = static_cast<char *>(data);
    m_size = size;
    return true;
}

bool ShareMailbox::create(qint64 size)
{
    close();
    m_creator = true;
    if (size <= 0) {
        m_error = QStringLiteral("no size");
        close();
        return false;
    }
    // Whatever is left under the name (a crashed client's segment, one an
    // earlier helper still maps) is unlinked; a new object takes the name.
    const QByteArray name = segmentName(m_key);
    shm_unlink(name.constData());
    const int fd = shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, kOwnerOnly);
    if (fd < 0) {
        m_error = systemError();
    } else {
        // A new object reads as zeros.
        const bool mapped = ftruncate(fd, off_t(size)) == 0 ? map(fd, size) : false;
        if (!mapped && m_error.isEmpty()) {
            m_error = systemError();
        }
        ::close(fd);
    }
    if (m_data) {
        m_free = NamedSemaphore::create(semaphoreName(m_key, kFreeSuffix), 1, &m_error);
    }
    if (m_free) {
        m_full = NamedSemaphore::create(semaphoreName(m_key, kFullSuffix), 0, &m_error);
    }
    if (!m_full) {
        qWarning().noquote() << "ShareMailbox: cannot create" << m_key << m_error;
        close();
        return false;
    }
    return true;
}

bool ShareMailbox::open()
{
    if (isReady()) {
        return true;
    }
    close();
    m_creator = false;
    const int fd = shm_open(segmentName(m_key).constData(), O_RDWR, 0);
    if (fd < 0) {
        m_error = systemError();
        return false;
    }
    struct stat info = {};
    const bool mapped = fstat(fd, &info) == 0 && info.st_size > 0 && map(fd, info.st_size);
    ::close(fd);
    if (mapped) {
        m_free = NamedSemaphore::open(semaphoreName(m_key, kFreeSuffix), &m_error);
    }
    if (m_free) {
        m_full = NamedSemaphore::open(semaphoreName(m_key, kFullSuffix), &m_error);
    }
    if (!m_full) {
        close();
        return false;
    }
    return true;
}

bool ShareMailbox::isReady() const
{
    return m_data && m_free && m_full;
}

qint64 ShareMailbox::size() const
{
    return m_data ? m_size : 0;
}

void ShareMailbox::close()
{
    m_free.reset();
    m_full.reset();
    if (m_data) {
        munmap(m_data, size_t(m_size));
        m_data = nullptr;
        m_size = 0;
    }
    if (m_creator) {
        shm_unlink(segmentName(m_key).constData());
        sem_unlink(semaphoreName(m_key, kFreeSuffix).constData());
        sem_unlink(semaphoreName(m_key, kFullSuffix).constData());
        m_creator = false;
    }
}

ShareMailbox::WriteResult ShareMailbox::write(const QByteArray &record, int timeoutMs)
{
    if (size() < record.size()) {
        qDebug() << "Not enough shared memory space!";
        return isReady() ? WriteResult::TooLarge : WriteResult::NotReady;
    }
    if (!isReady()) {
        return WriteResult::NotReady;
    }
    switch (m_free->acquire(timeoutMs)) {
    case NamedSemaphore::Wait::Acquired:
        break;
    case NamedSemaphore::Wait::Timeout:
        return WriteResult::Timeout;
    case NamedSemaphore::Wait::Failed:
        return WriteResult::Failed;
    }
    std::memcpy(m_data, record.constData(), size_t(record.size()));
    return m_full->release() ? WriteResult::Written : WriteResult::Failed;
}

ShareMailbox::ReadResult
ShareMailbox::read(int timeoutMs, const std::function<void(const char *, qint64)> &handler)
{
    if (!isReady()) {
        return ReadResult::NotReady;
    }
    switch (m_full->acquire(timeoutMs)) {
    case NamedSemaphore::Wait::Acquired:
        break;
    case NamedSemaphore::Wait::Timeout:
        return ReadResult::Timeout;
    case NamedSemaphore::Wait::Failed:
        return ReadResult::Failed;
    }
    handler(m_data, m_size);
    m_free->release();
    return ReadResult::Read;
}
