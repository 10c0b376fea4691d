/*
 * Passes one record at a time between processes through a POSIX shared memory segment guarded by
 * two named semaphores. The free semaphore starts at 1 and the full one at 0: write() takes free,
 * copies the record and posts full; read() takes full, runs the handler and posts free. create()
 * makes the segment and then the semaphores, and its side unlinks the names in close(); open()
 * attaches to existing ones. Names are hashes that also carry the user id and, for an instance,
 * its creator's process id, by which removeLeftovers() finds the objects of dead processes.
 */
#include "sharemailbox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr const char *kNamePrefix = "/talmire-share-";
// Where the system keeps the named objects (semaphores as "sem.<name>").
constexpr const char *kObjectDir = "/dev/shm";
constexpr const char *kSemaphoreFilePrefix = "sem.";
// SHA-1 gives 40 hex digits, of which 32 are kept. ownerOfName() checks for this length as well,
// so both follow this constant.
constexpr int kHashChars = 32;
// Must stay a multiple of 4, because newInstance() fills the token as quint32 words.
constexpr int kTokenBytes = 8;

// "/talmire-share-<uid>-": the objects of one OS user.
QByteArray userPrefix()
{
    return QByteArray(kNamePrefix) + QByteArray::number(uint(::geteuid())) + '-';
}

// A name the system takes for any key: the key holds a server-given room id,
// which may be long or hold a slash. An instance's process id is in the name
// and its random part only in the hash.
QByteArray nativeName(const QString &instance, const QString &text)
{
    QByteArray name = userPrefix();
    // Without an owner the name has no process part, so removeLeftovers() leaves such objects
    // alone.
    if (const qint64 owner = ShareMailbox::instanceOwner(instance)) {
        name += QByteArray::number(owner) + '-';
    }
    // The line feed keeps the two parts apart: without it, instance "1-a" with "bc" would hash
    // like "1-ab" with "c".
    const QString hashed = instance.isEmpty() ? text : instance + QLatin1Char('\n') + text;
    return name
           + QCryptographicHash::hash(hashed.toUtf8(), QCryptographicHash::Sha1)
                 .toHex()
                 .left(kHashChars);
}

// Signal 0 delivers nothing and only probes. EPERM means that the process exists but may not be
// signalled, so it counts as alive. Zero and negative ids are refused because kill() would address
// process groups with them.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > 0x7FFFFFFF) {
        return false;
    }
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The creating process of an object's name (without its leading slash and
// "sem."), 0 for names without one.
qint64 ownerOfName(const QByteArray &name)
{
    const QByteArray prefix = userPrefix().mid(1);
    if (!name.startsWith(prefix)) {
        return 0;
    }
    const QList<QByteArray> parts = name.mid(prefix.size()).split('-');
    // What follows the user prefix must be a process id and a hash: "4321-" and 32 characters give
    // 4321. A name without an instance has one part only and gives 0.
    if (parts.size() != 2 || parts.at(1).size() != kHashChars) {
        return 0;
    }
    bool ok = false;
    const qint64 pid = parts.at(0).toLongLong(&ok);
    return ok ? pid : 0;
}

// Call it right after the failing call, since a later one may overwrite errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An absolute time on the monotonic clock, which setting the wall clock does not move. Nanoseconds
// carry into seconds: 900000000 ns plus 1200 ms adds 1 s and leaves 1100000000 ns, which becomes
// one more second and 100000000 ns. A negative timeout counts as 0.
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

    // Closes this process's handle only; the name lives on until ShareMailbox::close() or
    // removeLeftovers() unlinks it.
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
        // Another process may create the name between the unlink and the exclusive open. That
        // shows as EEXIST and gets one more try; other errors end the loop at once.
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

    // The deadline is computed once, so a wait restarted after a signal does not grow longer. A
    // count that is available is taken even if the deadline has passed, which makes a timeout of 0
    // a poll.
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

// The process id comes first because instanceOwner() reads it back from there. Process 4321 gives
// "4321-" and 16 hex digits.
QString ShareMailbox::newInstance()
{
    QByteArray token(kTokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()),
                                          kTokenBytes / int(sizeof(quint32)));
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
           + QString::fromLatin1(token.toHex());
}

// Needs a positive number before a dash: "4321-ab" gives 4321, while an empty text, "4321" and
// "x-ab" give 0.
qint64 ShareMailbox::instanceOwner(const QString &instance)
{
    bool ok = false;
    const qint64 pid = instance.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok && pid > 0 && instance.contains(QLatin1Char('-')) ? pid : 0;
}

QByteArray ShareMailbox::segmentName(const QString &key, const QString &instance)
{
    return nativeName(instance, key);
}

// The suffix joins the key before hashing, so the two semaphores of one key get different names.
QByteArray ShareMailbox::semaphoreName(const QString &key, const char *suffix,
                                       const QString &instance)
{
    return nativeName(instance, key + QLatin1String(suffix));
}

// Unlinks this user's objects whose creating process is gone, and counts the names removed, so a
// complete mailbox counts as three. Processes that still have an object open or mapped keep it;
// only the name goes.
int ShareMailbox::removeLeftovers()
{
    const QByteArray prefix = userPrefix().mid(1);
    const QStringList names = QDir(QString::fromLatin1(kObjectDir))
                                  .entryList({QString::fromLatin1(prefix) + QLatin1Char('*'),
                                              QLatin1String(kSemaphoreFilePrefix)
                                                  + QString::fromLatin1(prefix) + QLatin1Char('*')},
                                             QDir::Files | QDir::System | QDir::Hidden);
    int removed = 0;
    for (const QString &file : names) {
        const QByteArray name = file.toLatin1();
        // The listing shows a semaphore with its file prefix, but sem_unlink() wants the name
        // without it.
        const bool semaphore = name.startsWith(kSemaphoreFilePrefix);
        const QByteArray object = semaphore ? name.mid(int(qstrlen(kSemaphoreFilePrefix))) : name;
        const qint64 owner = ownerOfName(object);
        if (owner == 0 || processAlive(owner)) {
            continue;
        }
        const QByteArray path = '/' + object;
        if ((semaphore ? sem_unlink(path.constData()) : shm_unlink(path.constData())) == 0) {
            ++removed;
        }
    }
    return removed;
}

ShareMailbox::ShareMailbox(const QString &key, const QString &instance)
    : m_key(key)
    , m_instance(instance)
{
}

ShareMailbox::~ShareMailbox()
{
    close();
}

// The mapping outlives the descriptor, so callers close fd whether or not this succeeds. On
// failure m_data is left unchanged.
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
    // Set before anything is made, so that close() on a failure path also unlinks what was half
    // created. A size of 0 or less takes that path too and removes objects already under these
    // names.
    m_creator = true;
    if (size <= 0) {
        m_error = QStringLiteral("no size");
        close();
        return false;
    }
    removeLeftovers();
    // Whatever is left under the name (a crashed client's segment, one an
    // earlier helper still maps) is unlinked; a new object takes the name.
    const QByteArray name = segmentName(m_key, m_instance);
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
    // Each step runs only if the one before it succeeded, so a missing m_full below stands for a
    // failure at any stage. Counts of 1 and 0 mean an empty slot: the first write() passes, and
    // read() waits for it.
    if (m_data) {
        m_free = NamedSemaphore::create(semaphoreName(m_key, kFreeSuffix, m_instance), 1, &m_error);
    }
    if (m_free) {
        m_full = NamedSemaphore::create(semaphoreName(m_key, kFullSuffix, m_instance), 0, &m_error);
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
    // A mailbox that is attached stays with its objects, even if the names have since been given
    // to new ones.
    if (isReady()) {
        return true;
    }
    close();
    m_creator = false;
    const int fd = shm_open(segmentName(m_key, m_instance).constData(), O_RDWR, 0);
    if (fd < 0) {
        m_error = systemError();
        return false;
    }
    struct stat info = {};
    bool mapped = false;
    if (fstat(fd, &info) != 0) {
        m_error = systemError();
    } else if (info.st_uid != ::geteuid()) {
        // Commands come only from this user's client.
        m_error = QStringLiteral("the segment belongs to another user");
    } else {
        // The size comes from the segment itself. It is still 0 while the creator is between
        // shm_open() and ftruncate(), and mmap() refuses a length of 0.
        mapped = info.st_size > 0 && map(fd, info.st_size);
    }
    ::close(fd);
    if (mapped) {
        m_free = NamedSemaphore::open(semaphoreName(m_key, kFreeSuffix, m_instance), &m_error);
    }
    if (m_free) {
        m_full = NamedSemaphore::open(semaphoreName(m_key, kFullSuffix, m_instance), &m_error);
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

// May be called repeatedly and on a half-built mailbox. Only the creating side unlinks the names;
// the other just lets go of its own handles and mapping. m_error is kept, so the reason for a
// failure outlives the cleanup.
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
        shm_unlink(segmentName(m_key, m_instance).constData());
        sem_unlink(semaphoreName(m_key, kFreeSuffix, m_instance).constData());
        sem_unlink(semaphoreName(m_key, kFullSuffix, m_instance).constData());
        m_creator = false;
    }
}

// Written here means only that the free slot was taken. The caller must then post m_full, or post
// m_free to give the slot back, or later writes will time out.
ShareMailbox::WriteResult ShareMailbox::takeFree(int timeoutMs)
{
    switch (m_free->acquire(timeoutMs)) {
    case NamedSemaphore::Wait::Acquired:
        return WriteResult::Written;
    case NamedSemaphore::Wait::Timeout:
        return WriteResult::Timeout;
    case NamedSemaphore::Wait::Failed:
        break;
    }
    return WriteResult::Failed;
}

ShareMailbox::WriteResult ShareMailbox::write(const QByteArray &record, int timeoutMs)
{
    // size() is 0 without a mapping, so a record with bytes lands here even when nothing is
    // attached; isReady() tells the two cases apart.
    if (size() < record.size()) {
        qDebug() << "Not enough shared memory space!";
        return isReady() ? WriteResult::TooLarge : WriteResult::NotReady;
    }
    if (!isReady()) {
        return WriteResult::NotReady;
    }
    if (const WriteResult taken = takeFree(timeoutMs); taken != WriteResult::Written) {
        return taken;
    }
    // The record's length is not stored, and a shorter record leaves the tail of an earlier one
    // behind it. The reader has to find the end from the record's own fields.
    std::memcpy(m_data, record.constData(), size_t(record.size()));
    // Posted only after the copy, so the reader never wakes to a partly written record.
    return m_full->release() ? WriteResult::Written : WriteResult::Failed;
}

// Gets the free slot and hands it straight back. Success means that the last record was read and
// its handler has returned, or that none was written.
ShareMailbox::WriteResult ShareMailbox::waitTaken(int timeoutMs)
{
    if (!isReady()) {
        return WriteResult::NotReady;
    }
    if (const WriteResult taken = takeFree(timeoutMs); taken != WriteResult::Written) {
        return taken;
    }
    return m_free->release() ? WriteResult::Written : WriteResult::Failed;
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
    // The handler gets the shared memory itself and the size of the whole segment, not of the
    // record. It must copy what it wants to keep, because the next write() may overwrite the bytes
    // once m_free is posted.
    handler(m_data, m_size);
    m_free->release();
    return ReadResult::Read;
}
