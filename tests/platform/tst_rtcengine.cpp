/*
 * Drives real engines inside one test process and checks what they report to each other over a
 * channel's hub, a local socket below TMPDIR that one of the engines hosts. Most rows build one or
 * more peers, join them to a channel whose name no other row uses, and poll with QTRY macros,
 * because results arrive later through callbacks on other threads. The recording classes keep
 * those results behind a mutex, and the test thread reads copies. Temporary folders have to be set
 * up before the peers that use them and outlive them. Further rows talk to the hub over raw
 * sockets, read shared memory frames directly, or start helper programs that act as another user
 * or exit without releasing the engine.
 */
#include "base/localsocketaddress.h"
#include "base/privatefolder.h"
#include "platform/rtc/hublink.h"
#include "platform/rtc/hubprotocol.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/sharedframepool.h"
#include "platform/rtc/sharedframereader.h"
#include "platform/rtc/testpattern.h"
#include "platform/rtc/virtualdevices.h"
#include "scopedvariable.h"
#include "socketfolders.h"
#include "testslowdown.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtEndian>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace agora;
using namespace agora::rtc;

// Lets the enum travel through a QVariant, which addColumn() and QFETCH need. The macro has to
// stand at global scope, before its first use.
Q_DECLARE_METATYPE(SharedFrameReader::Result)

namespace {

// The tight limit for the first pictures once two engines have met; the other waits use the longer
// kEventWaitMs.
constexpr int kFrameWaitMs = 1000;
// An upper limit and not a delay: the QTRY macros poll and go on as soon as the condition holds,
// so a generous value costs time only when a row fails.
constexpr int kEventWaitMs = 5000;
// A program that starts an engine and ends: its start and its end (the engine
// probe waits up to 20 s for threads that never stop).
constexpr int kProgramMs = TestSlowdown::scaled(90000);

// Records what the engine reported, from whatever thread it reported it.
class RecordingHandler : public IRtcEngineEventHandler
{
public:
    // Audio and video callbacks both store into this one shape and one list, so the list shows the
    // order across both kinds; type tells them apart.
    struct DeviceEvent
    {
        QString id;
        int type = 0;
        int state = 0;
    };

    // Number and message are appended under one lock, so entry i of errors() belongs to entry i of
    // errorMessages().
    void onError(int err, const char *message) override
    {
        QMutexLocker lock(&m_mutex);
        m_errors.append(err);
        m_errorMessages.append(QString::fromUtf8(message));
    }
    // The uid doubles as the mark of a finished join: Peer::joined() looks for a value other than
    // 0, so rows that wait on it must join with a uid that is not 0.
    void onJoinChannelSuccess(const char *channel, unsigned int uid, int) override
    {
        QMutexLocker lock(&m_mutex);
        m_joinedChannel = QString::fromUtf8(channel);
        m_joinedUid = uid;
    }
    // Counted and not just flagged, so that a row can require exactly one answer to one leave.
    void onLeaveChannel(const RtcStats &) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_leaves;
    }
    void onUserJoined(unsigned int uid, int) override
    {
        QMutexLocker lock(&m_mutex);
        m_usersJoined.append(uid);
    }
    // The two lists grow together under the lock and can be compared index by index.
    void onUserOffline(unsigned int uid, USER_OFFLINE_REASON_TYPE reason) override
    {
        QMutexLocker lock(&m_mutex);
        m_usersOffline.append(uid);
        m_offlineReasons.append(reason);
    }
    // The whole history is kept. A row that mutes and then unmutes looks for (21, true) and later
    // (21, false), and neither can overwrite the other.
    void onUserMuteVideo(unsigned int uid, bool muted) override
    {
        QMutexLocker lock(&m_mutex);
        m_videoMutes.append(qMakePair(uid, muted));
    }
    // Only the latest report is kept, with a count beside it: a report full of zeros looks just
    // like the initial value, and the count tells the two apart.
    void onLocalVideoStats(const LocalVideoStats &stats) override
    {
        QMutexLocker lock(&m_mutex);
        m_localVideo = stats;
        ++m_localVideoReports;
    }
    // One entry per sender, replaced by its newer report.
    void onRemoteVideoStats(const RemoteVideoStats &stats) override
    {
        QMutexLocker lock(&m_mutex);
        m_remoteVideo.insert(stats.uid, stats);
    }
    // Turns the array into a map from uid to volume, one map per report. The local user appears
    // under uid 0, and a uid missing from the report is missing from the map.
    void onAudioVolumeIndication(const AudioVolumeInfo *speakers, unsigned int count, int) override
    {
        QMutexLocker lock(&m_mutex);
        QMap<unsigned int, unsigned int> report;
        for (unsigned int i = 0; i < count; ++i) {
            report.insert(speakers[i].uid, speakers[i].volume);
        }
        m_volumes.append(report);
    }
    void onAudioDeviceStateChanged(const char *id, int type, int state) override
    {
        QMutexLocker lock(&m_mutex);
        m_deviceEvents.append({QString::fromUtf8(id), type, state});
    }
    void onVideoDeviceStateChanged(const char *id, int type, int state) override
    {
        QMutexLocker lock(&m_mutex);
        m_deviceEvents.append({QString::fromUtf8(id), type, state});
    }

    // The getters return copies made under the lock, so a caller can walk a list while the
    // engine's threads go on appending to the original.
    unsigned int joinedUid() const
    {
        QMutexLocker l(&m_mutex);
        return m_joinedUid;
    }
    QString joinedChannel() const
    {
        QMutexLocker l(&m_mutex);
        return m_joinedChannel;
    }
    int leaves() const
    {
        QMutexLocker l(&m_mutex);
        return m_leaves;
    }
    QList<int> errors() const
    {
        QMutexLocker l(&m_mutex);
        return m_errors;
    }
    QStringList errorMessages() const
    {
        QMutexLocker l(&m_mutex);
        return m_errorMessages;
    }
    QList<unsigned int> usersJoined() const
    {
        QMutexLocker l(&m_mutex);
        return m_usersJoined;
    }
    QList<unsigned int> usersOffline() const
    {
        QMutexLocker l(&m_mutex);
        return m_usersOffline;
    }
    QList<int> offlineReasons() const
    {
        QMutexLocker l(&m_mutex);
        return m_offlineReasons;
    }
    QList<QPair<unsigned int, bool>> videoMutes() const
    {
        QMutexLocker l(&m_mutex);
        return m_videoMutes;
    }
    int localVideoReports() const
    {
        QMutexLocker l(&m_mutex);
        return m_localVideoReports;
    }
    LocalVideoStats localVideo() const
    {
        QMutexLocker l(&m_mutex);
        return m_localVideo;
    }
    QMap<unsigned int, RemoteVideoStats> remoteVideo() const
    {
        QMutexLocker l(&m_mutex);
        return m_remoteVideo;
    }
    QList<QMap<unsigned int, unsigned int>> volumes() const
    {
        QMutexLocker l(&m_mutex);
        return m_volumes;
    }
    QList<DeviceEvent> deviceEvents() const
    {
        QMutexLocker l(&m_mutex);
        return m_deviceEvents;
    }

private:
    // Mutable because the const getters lock it too.
    mutable QMutex m_mutex;
    QString m_joinedChannel;
    // 0 stands for no join reported yet. Nothing sets it back, so it keeps the uid after a leave
    // as well.
    unsigned int m_joinedUid = 0;
    int m_leaves = 0;
    QList<int> m_errors;
    QStringList m_errorMessages;
    QList<unsigned int> m_usersJoined;
    QList<unsigned int> m_usersOffline;
    QList<int> m_offlineReasons;
    QList<QPair<unsigned int, bool>> m_videoMutes;
    int m_localVideoReports = 0;
    LocalVideoStats m_localVideo;
    QMap<unsigned int, RemoteVideoStats> m_remoteVideo;
    QList<QMap<unsigned int, unsigned int>> m_volumes;
    QList<DeviceEvent> m_deviceEvents;
};

// Counts the frames the engine handed over, per uid, with their last size.
class CountingObserver : public media::IVideoFrameObserver
{
public:
    // Captured frames are passed on uncounted; the engine's own pictures are counted one step
    // later, before encoding.
    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    // Counts what this engine is about to send. The size is the one at the encoder, after any
    // fitting to the configured dimensions.
    bool onPreEncodeVideoFrame(VideoFrame &frame) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_ownFrames;
        m_ownSize = QSize(frame.width, frame.height);
        return true;
    }
    // Keeps the count, the size and the first byte of two planes for each sender. The test
    // pattern's U value depends on the uid, so one byte is enough to tell whose picture arrived.
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &frame) override
    {
        const uint8_t *u = static_cast<const uint8_t *>(frame.uBuffer);
        QMutexLocker lock(&m_mutex);
        ++m_frames[uid];
        m_sizes[uid] = QSize(frame.width, frame.height);
        m_firstU[uid] = u[0];
        m_firstY[uid] = static_cast<const uint8_t *>(frame.yBuffer)[0];
        return true;
    }
    // Names the stages at which the engine should call this observer: after capture, before
    // rendering and before encoding, matching the three overrides above.
    uint32_t getObservedFramePosition() override
    {
        return POSITION_POST_CAPTURER | POSITION_PRE_RENDERER | POSITION_PRE_ENCODER;
    }

    // A uid that has sent nothing answers 0, because value() yields a default and inserts nothing.
    // Rows rely on this to show that no frame came from a uid.
    int frames(unsigned int uid) const
    {
        QMutexLocker l(&m_mutex);
        return m_frames.value(uid);
    }
    // An unseen uid gives a default QSize, which is invalid and so equals none of the sizes the
    // rows compare with.
    QSize size(unsigned int uid) const
    {
        QMutexLocker l(&m_mutex);
        return m_sizes.value(uid);
    }
    int firstU(unsigned int uid) const
    {
        QMutexLocker l(&m_mutex);
        return m_firstU.value(uid);
    }
    int firstY(unsigned int uid) const
    {
        QMutexLocker l(&m_mutex);
        return m_firstY.value(uid);
    }
    int ownFrames() const
    {
        QMutexLocker l(&m_mutex);
        return m_ownFrames;
    }
    QSize ownSize() const
    {
        QMutexLocker l(&m_mutex);
        return m_ownSize;
    }

private:
    mutable QMutex m_mutex;
    QHash<unsigned int, int> m_frames;
    QHash<unsigned int, QSize> m_sizes;
    QHash<unsigned int, int> m_firstU;
    QHash<unsigned int, int> m_firstY;
    int m_ownFrames = 0;
    QSize m_ownSize;
};

// Lets a unique_ptr own an engine, which is given back through release() and not with delete.
// Passing true asks for the synchronous form, so the engine should be finished when the pointer
// goes; cleanup() looks for leftover segments right after.
struct EngineDeleter
{
    void operator()(IRtcEngine *engine) const { engine->release(true); }
};
using EnginePtr = std::unique_ptr<IRtcEngine, EngineDeleter>;

// One participant: an engine with its handler and observer.
struct Peer
{
    // Handler and observer stand before the engine on purpose: members are destroyed in reverse
    // order, so both outlive the engine whose threads call them.
    RecordingHandler handler;
    CountingObserver observer;
    EnginePtr engine;
    media::IMediaEngine *media = nullptr;

    // Brings an engine up to the point where it can preview or join. The handler goes in with
    // initialize(), so no event is missed, and the media interface is fetched before the observer
    // can be registered. Without arguments a peer sends 320x180 at 15 frames a second.
    explicit Peer(QSize size = QSize(320, 180), int fps = 15)
    {
        engine.reset(createAgoraRtcEngine());
        RtcEngineContext context;
        context.eventHandler = &handler;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine->initialize(context);
        engine->queryInterface(AGORA_IID_MEDIA_ENGINE, reinterpret_cast<void **>(&media));
        media->registerVideoFrameObserver(&observer);
        engine->enableVideo();
        VideoEncoderConfiguration config;
        config.dimensions = {size.width(), size.height()};
        config.frameRate = fps;
        engine->setVideoEncoderConfiguration(config);
    }
    // Runs before the members are destroyed, so the observer is unregistered and the media
    // interface released while the engine still exists.
    ~Peer()
    {
        if (media) {
            media->registerVideoFrameObserver(nullptr);
            media->release();
        }
    }
    // Gives access to what the public interface lacks, such as the call log, the hosting state and
    // the painted frame count.
    LocalRtcEngine *local() const { return LocalRtcEngine::fromEngine(engine.get()); }
    // A result of 0 means that the join was accepted, not that it is done; callers wait for
    // joined() or for a callback. A failing QCOMPARE leaves just this helper, and the calling row
    // carries on after it is marked as failed.
    void join(const QByteArray &channel, unsigned int uid)
    {
        QCOMPARE(engine->joinChannel(nullptr, channel.constData(), nullptr, uid), 0);
    }
    // True from the first successful join on, and still true after a leave.
    // LocalRtcEngine::isInChannel() is the one to ask for the present state.
    bool joined() const { return handler.joinedUid() != 0; }
};

// A temporary folder for the engines of a row: root itself, or a folder of
// length characters below it (0: root).
QString folderIn(const QTemporaryDir &root, int length)
{
    // Callers take an empty result as failure, so it has to be checked before a path is built on
    // it.
    return length == 0 ? root.path() : makeLongFolder(root.path(), length);
}

// The temporary folder of a row, below (when given) a folder of length
// characters or a new one (0): this process's TMPDIR while it lives.
class RowFolder
{
public:
    // Nothing is created for below: a row can pass "/missing" to get a TMPDIR that does not exist.
    // The initialisers build on one another, from root to base to path to variable, so the members
    // must stay declared in that order.
    explicit RowFolder(int length, const QString &below = QString())
        : m_base(folderIn(m_root, length))
        , m_path(m_base + below)
        , m_temporary("TMPDIR", QFile::encodeName(m_path))
    {
    }
    // Looks at the base alone, since the path with below added may be missing or a plain file by
    // intent.
    bool isValid() const { return !m_base.isEmpty(); }
    QString root() const { return m_root.path(); }
    QString path() const { return m_path; }

private:
    // First declared and so last destroyed: TMPDIR has its old value back before the folder it
    // pointed to is removed.
    QTemporaryDir m_root;
    QString m_base;
    QString m_path;
    ScopedVariable m_temporary;
};

void addFolderRows()
{
    // 0 means the temporary folder itself. Linux gives the path in a Unix socket address 108
    // bytes, so with 200 characters the engines cannot simply bind to the full path.
    QTest::addColumn<int>("folderLength");
    QTest::newRow("temporary folder") << 0;
    // Deeper than a socket's address can name.
    QTest::newRow("temporary folder of 200 characters") << 200;
}

// The user's folder of hubs in the temporary folder folder.
QString hubFolder(const QString &folder)
{
    // Just builds the path; the folder may not exist yet.
    return folder + QLatin1Char('/') + HubLink::folderName();
}

// The same, made as the engines make it.
QString makeHubFolder(const QString &folder)
{
    // The reason is dropped here. An empty result means the folder could not be made, and rows
    // check for that.
    QString why;
    return PrivateFolder::make(folder, HubLink::folderName(), &why);
}

// The socket a hub of the channel has in the temporary folder folder, or
// would have.
QString hubSocket(const QString &folder, const Peer &peer, const QByteArray &channel)
{
    // The file name follows from the application id and the channel. Every Peer here uses the same
    // id, so whichever peer is passed, the same channel gives the same path.
    return hubFolder(folder) + QLatin1Char('/')
           + LocalRtcEngine::hubFileName(peer.local()->appId(), QString::fromUtf8(channel));
}

// Process id, random number and counter together keep programs that run side by side out of each
// other's channels, as the application id is shared. Process 1234 with the random value 0x1a2b
// gives "tst-1234-1a2b-1" on the first call and a name ending in "-2" on the next.
QByteArray uniqueChannel()
{
    static int counter = 0;
    return QStringLiteral("tst-%1-%2-%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16)
        .arg(++counter)
        .toUtf8();
}

// The shared frame segments of a process, as the system lists them.
QStringList segmentsOf(qint64 pid)
{
    // Shared memory names begin with a slash that the directory listing lacks, so mid(1) cuts it
    // off. The dash after the number keeps process 12 from matching the segments of process 123.
    const QString prefix = QString::fromLatin1(SharedFramePool::namePrefix().mid(1))
                           + QString::number(pid) + QLatin1Char('-');
    // Linux shows POSIX shared memory as files in /dev/shm. The result holds bare names, so an
    // expected name must lose its leading slash before it is compared.
    return QDir(QStringLiteral("/dev/shm"))
        .entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden);
}

// Creates a segment as if some process had left it. O_EXCL makes it fail when the name is already
// taken, and closing the descriptor does not remove the segment: the caller has to unlink the
// name, also when false comes from a failed resize.
bool makeSegment(const QByteArray &name)
{
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    const bool sized = ftruncate(fd, 4096) == 0;
    close(fd);
    return sized;
}

// How a shared frame's header is spoiled before it is read.
enum class Tamper {
    // The untouched header reads as Ok. Rewritten, OtherSequence and SegmentGone describe a
    // picture that is no longer there and give Late; the other four describe a header that cannot
    // be right and give Invalid.
    None,
    Rewritten,
    OtherSequence,
    SlotOutOfRange,
    BiggerThanSlot,
    ForeignName,
    OddName,
    SegmentGone,
};

// What is found where the user's hub folder or socket belongs.
enum class Spoil {
    // The folder is left alone: the row's TMPDIR itself is what cannot be used.
    Nothing,
    FolderOfAnotherUser,
    FolderOpenToOthers,
    // The link's target belongs to the user and has private permissions, so being a link is the
    // one thing wrong with it.
    FolderIsALink,
    FileForFolder,
    FolderForSocket,
};

// Which path an error names.
enum class Named { TemporaryFolder, HubFolder, HubSocket };

// The user that other users stand for: nobody, unless the suite runs as
// nobody itself.
const uid_t kOtherUid = ::getuid() == 65534 ? 65533 : 65534;

// A folder that every user may write, as /tmp is (sticky, 1777): this
// process's TMPDIR while it lives.
class SharedFolder
{
public:
    // QTemporaryDir makes a folder for its owner alone, so the mode is widened afterwards; chmod()
    // is not narrowed by the umask. With 01777 anyone may create files in it, but the sticky bit
    // stops other users from removing or renaming them.
    SharedFolder()
        : m_dir(QStringLiteral("/tmp/talmire-shared-XXXXXX"))
        , m_temporary("TMPDIR", QFile::encodeName(m_dir.path()))
    {
        m_valid
            = m_dir.isValid() && ::chmod(QFile::encodeName(m_dir.path()).constData(), 01777) == 0;
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }

private:
    // Declared before m_temporary, whose initialiser reads the path, and destroyed after it, so
    // the variable stops pointing here before the folder goes.
    QTemporaryDir m_dir;
    ScopedVariable m_temporary;
    bool m_valid = false;
};

// Another user of the machine, in a process of its own (talmire_otheruser).
class OtherUser
{
public:
    // What the other process holds by the time stand() returns true.
    enum class Stand {
        Socket,        // listening at the path given
        LinkAtHubName, // a socket of its own, and a link to it at the path
        LockAtHubName, // holding the lock file of the path
        Engine,        // its own engine, in the same channel
    };

    // Closing its input is the signal to end. A process that ignores this for kEventWaitMs is
    // killed, so that a failed row leaves no helper behind.
    ~OtherUser()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(kEventWaitMs)) {
                m_process.kill();
                m_process.waitForFinished(kEventWaitMs);
            }
        }
    }

    // Starts the helper with the uid it should take on and what it should do, then waits until it
    // prints the word for being ready. That wait settles the order: whatever it occupies is in
    // place before the row's engines join.
    bool stand(Stand stand, const QString &folder, const QString &path, const QByteArray &channel)
    {
        QStringList arguments{QString::number(kOtherUid)};
        QByteArray ready = "LISTENING";
        switch (stand) {
        case Stand::Socket:
            arguments << QStringLiteral("listen") << path;
            break;
        case Stand::LinkAtHubName:
            // Two paths are passed: the socket to listen on, and the place for the link that leads
            // to it.
            arguments << QStringLiteral("listen") << folder + QStringLiteral("/their-socket")
                      << path;
            break;
        case Stand::LockAtHubName:
            // The same suffix as the lock that waitsForALockHeldByTheUsersOwnProcess() takes
            // beside a hub's socket.
            arguments << QStringLiteral("lock") << path + QStringLiteral(".lock");
            ready = "LOCKED";
            break;
        case Stand::Engine:
            arguments << QStringLiteral("engine") << QString::fromUtf8(channel)
                      << QStringLiteral("97");
            ready = "JOINED";
            break;
        }
        // Error output joins normal output, so that sanitizer reports reach output() and finish()
        // can look for them.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setProcessEnvironment(reportsOnItsOutput());
        m_process.start(QStringLiteral(TALMIRE_OTHERUSER), arguments);
        // The start is awaited first because waitFor() gives up on a process that is not running.
        return m_process.waitForStarted(kEventWaitMs) && waitFor(ready);
    }

    // Searches everything printed so far, so a word that came before the call counts as well. One
    // deadline covers the whole loop, however many pieces the output comes in, and the text is
    // checked before the process state, so the last words of a process that has ended are still
    // found.
    bool waitFor(const QByteArray &line)
    {
        QDeadlineTimer deadline(kEventWaitMs);
        while (!output().contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                return false;
            }
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        }
        return true;
    }

    QByteArray output()
    {
        // readAll() empties the process's buffer, so the text is gathered here and each call
        // returns it from the start.
        m_output += m_process.readAll();
        return m_output;
    }

    // Ends it as its callers end it (its input closed) and tells whether it
    // ended well: status 0 and no sanitizer report.
    bool finish()
    {
        // The exit is awaited before the output is searched, so a report printed on the way out is
        // included.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kEventWaitMs)) {
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0
               && !output().contains("Sanitizer");
    }

private:
    // The user it becomes cannot write where a sanitizer's log_path points:
    // its reports come on its output, which the test reads.
    static QProcessEnvironment reportsOnItsOutput()
    {
        // Starts from a copy of this process's environment, so the helper differs in nothing but
        // the sanitizer options.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const QString key = QString::fromLatin1(name);
            if (!environment.contains(key)) {
                // A variable that is not set stays unset; inserting an empty one would change the
                // helper's environment.
                continue;
            }
            // The options are separated by colons: "halt_on_error=1:log_path=/x/log" becomes
            // "halt_on_error=1".
            QStringList options = environment.value(key).split(QLatin1Char(':'));
            // remove_if() moves the options to keep to the front in their old order, and erase()
            // cuts off the rest.
            options.erase(std::remove_if(options.begin(), options.end(),
                                         [](const QString &option) {
                                             return option.startsWith(QLatin1String("log_path="));
                                         }),
                          options.end());
            environment.insert(key, options.join(QLatin1Char(':')));
        }
        return environment;
    }

    QProcess m_process;
    QByteArray m_output;
};

// Size and uid are the only things that vary, so two calls with the same arguments describe the
// same picture.
I420Image pattern(int width, int height, unsigned int uid)
{
    I420Image image = I420Image::allocate(width, height);
    TestPattern::render(image, uid, 0, 0);
    return image;
}

} // namespace

// These follow the closed anonymous namespace because the macro must be used at global scope, and
// they precede the rows that fetch the types.
Q_DECLARE_METATYPE(Tamper)
Q_DECLARE_METATYPE(Spoil)
Q_DECLARE_METATYPE(Named)
Q_DECLARE_METATYPE(OtherUser::Stand)

class tst_RtcEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the slots by name: a slot ending in _data fills the table for the one without
    // the ending, which then runs once per row. This one runs after each of those runs.
    void cleanup();
    void callLogKeepsEveryCallWithItsArguments();
    void parameters_data();
    void parameters();
    void logFileStaysWithinItsSize();
    void twoEnginesMeetAndExchangeFrames_data();
    void twoEnginesMeetAndExchangeFrames();
    void foldersKeepTheirHubsApart_data();
    void foldersKeepTheirHubsApart();
    void hubLeftByADeadHostIsTakenOver_data();
    void hubLeftByADeadHostIsTakenOver();
    void hubThatCannotBeMadeIsReportedOnce_data();
    void hubThatCannotBeMadeIsReportedOnce();
    void waitsForALockHeldByTheUsersOwnProcess();
    void otherUsersFilesAreNeverReached_data();
    void otherUsersFilesAreNeverReached();
    void linkToAnotherUsersHubIsNotSpokenTo();
    void lowStreamIsTheScaledBigFrame();
    void muteReachesTheOthers();
    void hostLeavingHandsTheHubOver();
    void newerJoinOfAUidReplacesTheOlder();
    void lostLinkStillAnswersTheLeave_data();
    void lostLinkStillAnswersTheLeave();
    void hubDropsOversizedMessagesAndForgedUids();
    void externalSourcePublishesPushedFrames();
    void statisticsCountWhatWasSent();
    void volumeReportsCoverLocalAndRemote();
    void deviceHookFiresCallbacks();
    void canvasIsPaintedWithFrames();
    void sharedFrameHeaders_data();
    void sharedFrameHeaders();
    void sharedSegmentFollowsAGrowingPicture();
    void leftoverSegmentsOfDeadProcessesAreRemoved();
    void membersGoneMidFrameLeaveTheOthersServed();
    void programEndingWithoutReleaseStopsTheEngineFirst_data();
    void programEndingWithoutReleaseStopsTheEngineFirst();
};

// By now the row's local objects are destroyed, so a segment still listed for this process was
// left by one of its engines or pools. Resetting the devices gives the next row the same cameras
// and microphones to start from.
void tst_RtcEngine::cleanup()
{
    VirtualDevices::reset();
    // Every engine is gone: so must be its frame segments.
    QCOMPARE(segmentsOf(QCoreApplication::applicationPid()), QStringList());
}

// Compares the log with the exact calls, then checks that a forced result replaces the engine's
// own answer until it is cleared.
void tst_RtcEngine::callLogKeepsEveryCallWithItsArguments()
{
    Peer peer;
    LocalRtcEngine *engine = peer.local();
    QVERIFY(engine);
    QCOMPARE(engine->appId(), QStringLiteral("0123456789abcdef0123456789abcdef"));

    const QVector<RtcCall> start = engine->callLog().calls();
    // The Peer constructor makes at least these engine calls: initialize, queryInterface,
    // enableVideo and setVideoEncoderConfiguration.
    QVERIFY(start.size() >= 4);
    QCOMPARE(start.at(0).name, QStringLiteral("initialize"));
    // The application id is a credential and is never written out.
    QCOMPARE(start.at(0).args.at(1), QStringLiteral("***"));
    QCOMPARE(start.at(0).args.at(3), QStringLiteral("0xffffffff"));
    // Enumerators are logged as numbers, and the pointer for the result is left out of the
    // arguments.
    QCOMPARE(start.at(1), (RtcCall{"queryInterface", {"4"}}));

    // Drops the constructor's calls, so that the whole log can be compared with the expected list
    // below.
    engine->clearCallLog();
    peer.engine->setParameters("{\"che.video.enableAutoVideoResize\":0}");
    IRtcEngineParameter *params = nullptr;
    QCOMPARE(peer.engine->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER,
                                         reinterpret_cast<void **>(&params)),
             0);
    params->setObject("che.audio.volume_indication", "{\"interval\":200,\"smooth\":3,\"vad\":1}");
    // The interface has its own release(), which is logged too, as "parameter.release".
    params->release();
    peer.engine->muteRemoteVideoStream(42, true);

    const QVector<RtcCall> expected = {
        {"setParameters", {"{\"che.video.enableAutoVideoResize\":0}"}},
        {"queryInterface", {"3"}},
        {"parameter.setObject",
         {"che.audio.volume_indication", "{\"interval\":200,\"smooth\":3,\"vad\":1}"}},
        {"parameter.release", {}},
        {"muteRemoteVideoStream", {"42", "true"}},
    };
    QCOMPARE(engine->callLog().calls(), expected);
    // The stored text equals the input here because the input has no spaces and its keys already
    // stand in alphabetical order; parameters_data() has a row where they do not.
    QCOMPARE(engine->parameter("che.audio.volume_indication"),
             QStringLiteral("{\"interval\":200,\"smooth\":3,\"vad\":1}"));

    // A forced result answers instead of the engine.
    engine->setForcedResult("leaveChannel", -5);
    // Differs from the engine's real answer for this state, so it can only have come from the
    // forced result.
    QCOMPARE(peer.engine->leaveChannel(), -5);
    engine->clearForcedResults();
    // The peer has not joined, so the real answer is back and shows that the forced one is gone.
    QCOMPARE(peer.engine->leaveChannel(), -int(ERR_NOT_IN_CHANNEL));
}

// Rows with the result -2 expect nothing under the key: a refused text must not leave a value
// behind.
void tst_RtcEngine::parameters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    // The value is stored in compact form with its keys sorted, so "width" comes last although the
    // client wrote it first.
    QTest::newRow("low stream, the client's spacing")
        << QByteArray("{\"che.video.lowBitRateStreamParameter\":{\"width\":202, \"height\" : 360, "
                      "\"frameRate\" : 15, \"bitRate\" : 400}}")
        << 0 << "che.video.lowBitRateStreamParameter"
        << "{\"bitRate\":400,\"frameRate\":15,\"height\":360,\"width\":202}";
    // Frame rate alone is not enough for a low stream, and the refusal covers the whole object.
    QTest::newRow("low stream without size")
        << QByteArray("{\"che.video.lowBitRateStreamParameter\":{\"frameRate\":15}}") << -2
        << "che.video.lowBitRateStreamParameter"
        << "";
    // One text may carry several keys. The last of the four is looked up, which shows that reading
    // did not stop at the first.
    QTest::newRow("local video switches")
        << QByteArray("{\"rtc.video.capture\":false,\"che.video.local.capture\":false,"
                      "\"che.video.local.render\":false,\"che.video.local.send\":false}")
        << 0 << "che.video.local.send"
        << "false";
    QTest::newRow("switch of the wrong type")
        << QByteArray("{\"che.video.local.send\":\"no\"}") << -2 << "che.video.local.send"
        << "";
    QTest::newRow("not JSON") << QByteArray("{\"che.video.local.send\":") << -2
                              << "che.video.local.send"
                              << "";
    QTest::newRow("not an object") << QByteArray("[1,2]") << -2 << "x"
                                   << "";
    // Accepted and readable later although the engine has no special handling to show for it.
    QTest::newRow("unknown key is kept")
        << QByteArray("{\"che.video.videoCaptureType\":2}") << 0 << "che.video.videoCaptureType"
        << "2";
}

// A new peer for each row, so a stored value cannot stem from an earlier one.
void tst_RtcEngine::parameters()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    Peer peer;
    QCOMPARE(peer.engine->setParameters(text.constData()), result);
    QCOMPARE(peer.local()->parameter(key), stored);
}

void tst_RtcEngine::logFileStaysWithinItsSize()
{
    // Declared before the peer, so the engine has let go of its log before the folder is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath("engine.log");
    Peer peer;
    // The size is given in kilobytes: 1 stands for the 1024 bytes checked below.
    QCOMPARE(peer.engine->setLogFileSize(1), 0);
    QCOMPARE(peer.engine->setLogFile(path.toUtf8().constData()), 0);
    // The call's text alone is 52 characters, so 100 calls write more than 5200 bytes into files
    // of at most 1024, and the log must roll over several times.
    for (int i = 0; i < 100; ++i) {
        peer.engine->setParameters("{\"che.video.enableAutoVideoResize\":0}");
    }
    // The previous file is kept under the name with ".1" added, and both files have to respect the
    // limit.
    QVERIFY(QFile::exists(path + ".1"));
    QVERIFY(QFileInfo(path).size() <= 1024);
    QVERIFY(QFileInfo(path + ".1").size() <= 1024);
    // Both are the owner's alone, whatever the umask.
    for (const QString &name : {path, path + ".1"}) {
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &status), 0);
        // The mask drops the file type bits, leaving the permissions to compare.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After all the rolling over, the current file still holds a readable call.
    QVERIFY(file.readAll().contains("setParameters({\"che.video.enableAutoVideoResize\":0})"));
}

void tst_RtcEngine::twoEnginesMeetAndExchangeFrames_data()
{
    addFolderRows();
}

void tst_RtcEngine::twoEnginesMeetAndExchangeFrames()
{
    QFETCH(int, folderLength);
    // Made before the peers, so TMPDIR is set when they join, and destroyed after them.
    const RowFolder row(folderLength);
    QVERIFY(row.isValid());
    const QString folder = row.path();

    const QByteArray channel = uniqueChannel();
    Peer a;
    // The sizes differ, 320x180 against 256x144, so a picture credited to the wrong sender shows
    // in its size as well as its colour.
    Peer b(QSize(256, 144));
    a.engine->startPreview();
    b.engine->startPreview();
    // The first peer has to be in the channel before the second joins. This settles who hosts,
    // which the checks below depend on.
    a.join(channel, 1001);
    QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs);
    QCOMPARE(a.handler.joinedChannel(), QString::fromUtf8(channel));
    QVERIFY(a.local()->isHosting());
    // The hub is a socket of that folder, whatever its depth.
    QVERIFY(isSocket(hubSocket(folder, a, channel)));
    b.join(channel, 1002);
    QTRY_COMPARE_WITH_TIMEOUT(b.handler.usersJoined(), QList<unsigned int>{1001}, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.usersJoined(), QList<unsigned int>{1002}, kEventWaitMs);

    // Frames of the other arrive within a second, in its size and colours.
    QTRY_VERIFY_WITH_TIMEOUT(a.observer.frames(1002) > 0, kFrameWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(b.observer.frames(1001) > 0, kFrameWaitMs);
    QCOMPARE(a.observer.size(1002), QSize(256, 144));
    QCOMPARE(b.observer.size(1001), QSize(320, 180));
    // Matching colour shows that the pixels came through and not just the header with the size.
    QCOMPARE(a.observer.firstU(1002), int(TestPattern::chromaU(1002)));
    QCOMPARE(b.observer.firstU(1001), int(TestPattern::chromaU(1001)));
    QVERIFY(a.observer.ownFrames() > 0);

    QCOMPARE(b.engine->leaveChannel(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(b.handler.leaves(), 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.usersOffline(), QList<unsigned int>{1002}, kEventWaitMs);
    // A regular leave must be reported as quitting, which is a different reason from a lost
    // connection.
    QCOMPARE(a.handler.offlineReasons(), QList<int>{USER_OFFLINE_QUIT});
    // The one who leaves is not told that the others went offline.
    QVERIFY(b.handler.usersOffline().isEmpty());
}

void tst_RtcEngine::foldersKeepTheirHubsApart_data()
{
    QTest::addColumn<int>("folderLength");
    QTest::addColumn<bool>("linked");
    QTest::newRow("two folders") << 0 << false;
    QTest::newRow("two folders of 200 characters") << 200 << false;
    // As two machines of one network: the one's hub is reached from the other.
    QTest::newRow("two folders of 200 characters, the hub linked across") << 200 << true;
}

void tst_RtcEngine::foldersKeepTheirHubsApart()
{
    // Engines whose temporary folders differ are on two networks: the same
    // channel gets a hub in each, unless the one is linked into the other.
    QFETCH(int, folderLength);
    QFETCH(bool, linked);
    // Both folders come before the peers, so they are still there when the engines shut down.
    const QTemporaryDir first;
    const QTemporaryDir second;
    const QString folderA = folderIn(first, folderLength);
    const QString folderB = folderIn(second, folderLength);
    QVERIFY(!folderA.isEmpty() && !folderB.isEmpty());

    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    {
        // joinChannel() returns before the join is done, so the wait stands inside this scope:
        // TMPDIR has to keep its value until the engine has found the place for its hub.
        const ScopedVariable temporary("TMPDIR", QFile::encodeName(folderA));
        a.join(channel, 71);
        QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs);
    }
    QVERIFY(a.local()->isHosting());
    if (linked) {
        // b has not joined yet, so its hub folder must be made before a link can be placed there.
        // QFile::link() takes the target first and the link's own name second.
        QVERIFY(!makeHubFolder(folderB).isEmpty());
        QVERIFY(QFile::link(hubSocket(folderA, a, channel), hubSocket(folderB, b, channel)));
    }
    {
        const ScopedVariable temporary("TMPDIR", QFile::encodeName(folderB));
        b.join(channel, 72);
        QTRY_VERIFY_WITH_TIMEOUT(b.joined(), kEventWaitMs);
    }
    // With the link b finds a working hub and joins as a guest; without it b finds none and hosts
    // its own.
    QCOMPARE(b.local()->isHosting(), !linked);
    if (linked) {
        QTRY_COMPARE_WITH_TIMEOUT(b.handler.usersJoined(), QList<unsigned int>{71}, kEventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(a.handler.usersJoined(), QList<unsigned int>{72}, kEventWaitMs);
    } else {
        QVERIFY(isSocket(hubSocket(folderB, b, channel)));
        // Both peers have joined the same channel name by now, and still neither has heard of the
        // other.
        QVERIFY(b.handler.usersJoined().isEmpty());
        QVERIFY(a.handler.usersJoined().isEmpty());
    }
}

void tst_RtcEngine::hubLeftByADeadHostIsTakenOver_data()
{
    addFolderRows();
}

// A socket file outlives the process that listened on it, and binding to its name fails while the
// file exists. The engine must recognise that nobody answers there and host in its place.
void tst_RtcEngine::hubLeftByADeadHostIsTakenOver()
{
    QFETCH(int, folderLength);
    const RowFolder row(folderLength);
    QVERIFY(row.isValid());
    const QString folder = row.path();

    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    // The engines would make this folder themselves, but the dead socket has to lie in it before
    // they come.
    QVERIFY(!makeHubFolder(folder).isEmpty());
    QVERIFY(leaveDeadSocket(hubSocket(folder, a, channel)));
    a.join(channel, 81);
    QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs);
    QVERIFY(a.local()->isHosting());
    // A second peer gets in, so the hub that was taken over accepts connections and does not
    // merely report itself as hosting.
    b.join(channel, 82);
    QTRY_COMPARE_WITH_TIMEOUT(b.handler.usersJoined(), QList<unsigned int>{81}, kEventWaitMs);
    QVERIFY(a.handler.errors().isEmpty());
}

// Each row names what is wrong, which path the error must mention and the reason that must follow
// it.
void tst_RtcEngine::hubThatCannotBeMadeIsReportedOnce_data()
{
    QTest::addColumn<int>("folderLength");
    QTest::addColumn<QString>("below");
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<Named>("named");
    QTest::addColumn<QString>("reason");
    // The test body does not create "/missing", so TMPDIR names a folder that is not there.
    QTest::newRow("missing temporary folder")
        << 0 << QStringLiteral("/missing") << Spoil::Nothing << Named::TemporaryFolder
        << QStringLiteral("No such file or directory");
    QTest::newRow("missing temporary folder of 200 characters")
        << 200 << QStringLiteral("/missing") << Spoil::Nothing << Named::TemporaryFolder
        << QStringLiteral("No such file or directory");
    // The body writes the file "plain" into the root folder. With length 0 the root is also the
    // base, so "/plain" leads to that file.
    QTest::newRow("temporary folder that is a file")
        << 0 << QStringLiteral("/plain") << Spoil::Nothing << Named::TemporaryFolder
        << QStringLiteral("Not a directory");
    // What another user (or an accident) left where the user's own folder
    // belongs is neither used nor changed.
    QTest::newRow("hub folder of another user")
        << 0 << QString() << Spoil::FolderOfAnotherUser << Named::HubFolder
        << QStringLiteral("belongs to user %1").arg(kOtherUid);
    QTest::newRow("hub folder open to other users")
        << 0 << QString() << Spoil::FolderOpenToOthers << Named::HubFolder
        << QStringLiteral("open to other users (mode 0777)");
    QTest::newRow("hub folder that is a link to a folder of the user's")
        << 0 << QString() << Spoil::FolderIsALink << Named::HubFolder
        << QStringLiteral("a link, where a folder of this user's own belongs");
    QTest::newRow("hub folder of 200 characters that is a link")
        << 200 << QString() << Spoil::FolderIsALink << Named::HubFolder
        << QStringLiteral("a link, where a folder of this user's own belongs");
    QTest::newRow("file where the hub folder belongs")
        << 0 << QString() << Spoil::FileForFolder << Named::HubFolder
        << QStringLiteral("Not a directory");
    // The listen fails for good: trying again would not help.
    QTest::newRow("folder where the hub's socket belongs")
        << 0 << QString() << Spoil::FolderForSocket << Named::HubSocket << QString();
}

void tst_RtcEngine::hubThatCannotBeMadeIsReportedOnce()
{
    // Trying again would fail the same way: the engine says where and why,
    // once, at the first attempt.
    QFETCH(int, folderLength);
    QFETCH(QString, below);
    QFETCH(Spoil, spoil);
    QFETCH(Named, named);
    QFETCH(QString, reason);
    const RowFolder row(folderLength, below);
    QVERIFY(row.isValid());
    const QString folder = row.path();
    // Serves two rows: as the thing TMPDIR points to, and as the source of the copy placed where
    // the hub folder belongs.
    QFile plain(row.root() + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QByteArray channel = uniqueChannel();
    Peer a;
    const QString socket = hubSocket(folder, a, channel);
    const QByteArray ownFolder = QFile::encodeName(hubFolder(folder));
    switch (spoil) {
    case Spoil::Nothing:
        break;
    case Spoil::FolderOfAnotherUser:
        // Giving a folder away takes root, so this row is skipped for an ordinary user.
        if (::geteuid() != 0) {
            QSKIP("Only root can give a folder to another user");
        }
        // The folder is first made just as an engine makes it, so its owner is the one thing that
        // differs from a usable folder.
        QVERIFY(!makeHubFolder(folder).isEmpty());
        QCOMPARE(::chown(ownFolder.constData(), kOtherUid, kOtherUid), 0);
        break;
    case Spoil::FolderOpenToOthers:
        QVERIFY(!makeHubFolder(folder).isEmpty());
        QCOMPARE(::chmod(ownFolder.constData(), 0777), 0);
        break;
    case Spoil::FolderIsALink: {
        const QString elsewhere = row.root() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        // Private permissions on the target leave the link itself as the only possible reason for
        // the refusal.
        QVERIFY(QFile::setPermissions(elsewhere,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(elsewhere, hubFolder(folder)));
        break;
    }
    case Spoil::FileForFolder:
        QVERIFY(QFile::copy(plain.fileName(), hubFolder(folder)));
        break;
    case Spoil::FolderForSocket:
        QVERIFY(!makeHubFolder(folder).isEmpty());
        // A folder under the socket's own name lets the hub folder pass its checks and moves the
        // failure on to the listening.
        QVERIFY(QDir().mkdir(socket));
        break;
    }

    a.join(channel, 91);
    // joinChannel() accepted the join, and the failure follows through onError(). Comparing with a
    // list of one also fails when the engine has already reported twice.
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.errors(), QList<int>{ERR_CHANNEL_HUB_UNUSABLE},
                              kEventWaitMs);
    const QString message = a.handler.errorMessages().value(0);
    // Picks the path that the message must name. The missing folder row, for instance, expects
    // "<root>/missing: No such file or directory".
    const QString where = named == Named::TemporaryFolder ? folder
                          : named == Named::HubFolder     ? hubFolder(folder)
                                                          : socket;
    QVERIFY2(message.contains(where + QStringLiteral(": ") + reason), qPrintable(message));
    QVERIFY(!a.joined());
    QVERIFY(!a.local()->isInChannel());
    // Nothing was changed or removed in its place.
    if (spoil == Spoil::FolderOfAnotherUser || spoil == Spoil::FolderOpenToOthers) {
        // lstat() looks at the entry itself and would not follow a link put in its place. The row
        // with another owner expects that owner and the mode 0700 from makeHubFolder(); the open
        // folder expects this user and 0777.
        struct stat status = {};
        QCOMPARE(::lstat(ownFolder.constData(), &status), 0);
        QCOMPARE(status.st_uid == kOtherUid, spoil == Spoil::FolderOfAnotherUser);
        QCOMPARE(int(status.st_mode & 0777), spoil == Spoil::FolderOpenToOthers ? 0777 : 0700);
    }
}

void tst_RtcEngine::waitsForALockHeldByTheUsersOwnProcess()
{
    // Another engine of the user deciding who hosts holds the lock for a
    // while: this one waits its turn and then joins, it does not give up.
    const RowFolder row(0);
    QVERIFY(row.isValid());
    const QByteArray channel = uniqueChannel();
    Peer a;
    // The lock file lies in the hub folder, which no engine has made yet.
    QVERIFY(!makeHubFolder(row.path()).isEmpty());
    QLockFile held(hubSocket(row.path(), a, channel) + QStringLiteral(".lock"));
    // Taken without waiting: the name is new, so somebody else holding it would be an error in the
    // setup.
    QVERIFY(held.tryLock(0));
    // Longer than one wait for the lock: the link tries again.
    QTimer::singleShot(HubLink::kLockWaitMs + HubLink::kLockWaitMs / 2, [&held] { held.unlock(); });
    a.join(channel, 93);
    // QTRY runs the event loop, which lets the timer above fire and free the lock. The lock is
    // held for one and a half waits, so the limit is extended by two.
    QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs + 2 * HubLink::kLockWaitMs);
    QVERIFY(a.handler.errors().isEmpty());
    QVERIFY(a.local()->isHosting());
}

void tst_RtcEngine::otherUsersFilesAreNeverReached_data()
{
    QTest::addColumn<OtherUser::Stand>("stand");
    QTest::newRow("another user's socket at the hub's name in the temporary folder")
        << OtherUser::Stand::Socket;
    QTest::newRow("a link there to another user's socket") << OtherUser::Stand::LinkAtHubName;
    QTest::newRow("another user's lock file there") << OtherUser::Stand::LockAtHubName;
    QTest::newRow("another user's engine in the channel") << OtherUser::Stand::Engine;
}

void tst_RtcEngine::otherUsersFilesAreNeverReached()
{
    // Two engines of the user share a temporary folder that anyone can write,
    // as /tmp: whatever another user put there first, they meet each other
    // and nothing of theirs reaches it.
    QFETCH(OtherUser::Stand, stand);
    // The helper must take on another uid, which needs root.
    if (::geteuid() != 0) {
        QSKIP("Standing for another user takes root");
    }
    const SharedFolder shared;
    QVERIFY(shared.isValid());
    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    // Lies directly in the shared folder, where another user can write. The engines' real socket,
    // which hubSocket() names, is one level down in the user's private folder.
    const QString atHubName
        = shared.path() + QLatin1Char('/')
          + LocalRtcEngine::hubFileName(a.local()->appId(), QString::fromUtf8(channel));
    OtherUser other;
    QVERIFY2(other.stand(stand, shared.path(), atHubName, channel), qPrintable(other.output()));

    // a joins alone first, so it must become the host even though the other user got there
    // earlier.
    a.join(channel, 94);
    QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs);
    b.join(channel, 95);
    QTRY_COMPARE_WITH_TIMEOUT(b.handler.usersJoined(), QList<unsigned int>{94}, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.usersJoined(), QList<unsigned int>{95}, kEventWaitMs);
    QVERIFY(a.local()->isHosting());
    QVERIFY(isSocket(hubSocket(shared.path(), a, channel)));
    QVERIFY(a.handler.errors().isEmpty());
    // The squatted name is no reason for an error, as the engines do not depend on it.
    QVERIFY(b.handler.errors().isEmpty());
    // The other user heard nothing of them, and they nothing of it.
    const QByteArray heard = other.output();
    // Either word in the helper's output would mean that it had contact with one of the engines.
    QVERIFY2(!heard.contains("CONNECTED") && !heard.contains("USER"), heard.constData());
    // Comes last, as it ends the helper, which had to keep its place until the peers had met.
    QVERIFY2(other.finish(), other.output().constData());
}

void tst_RtcEngine::linkToAnotherUsersHubIsNotSpokenTo()
{
    // A link in the user's own folder can still lead to another user's
    // socket: the engine sends it nothing and says so at once.
    if (::geteuid() != 0) {
        QSKIP("Standing for another user takes root");
    }
    const SharedFolder shared;
    QVERIFY(shared.isValid());
    const QByteArray channel = uniqueChannel();
    Peer a;
    const QString theirs = shared.path() + QStringLiteral("/their-socket");
    OtherUser other;
    // The socket lies under a name of its own in the shared folder; it takes the link made below
    // to bring an engine there.
    QVERIFY2(other.stand(OtherUser::Stand::Socket, shared.path(), theirs, channel),
             qPrintable(other.output()));
    QVERIFY(!makeHubFolder(shared.path()).isEmpty());
    const QString socket = hubSocket(shared.path(), a, channel);
    // The link belongs to this user and lies in the private folder, so checking the folder alone
    // would not reveal whose socket is behind it.
    QVERIFY(QFile::link(theirs, socket));

    a.join(channel, 96);
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.errors(), QList<int>{ERR_CHANNEL_HUB_UNUSABLE},
                              kEventWaitMs);
    const QString message = a.handler.errorMessages().value(0);
    // The message names the path the engine tried, which is the link and not its target, and the
    // uid of the process that answered.
    QVERIFY2(
        message.contains(socket + QStringLiteral(": the other end runs as user %1").arg(kOtherUid)),
        qPrintable(message));
    QVERIFY(!a.joined());
    // It connected and hung up without a byte.
    QVERIFY2(other.waitFor("CLOSED"), other.output().constData());
    // Looked at after "CLOSED" has come: the connection is over by then, so bytes that had been
    // received would already be in the output.
    QVERIFY2(!other.output().contains("RECEIVED"), other.output().constData());
    // The other user's socket was left in place.
    QVERIFY(isSocket(theirs));
    QVERIFY2(other.finish(), other.output().constData());
}

// The same picture has to arrive small or big, depending on what the receiver asks for.
void tst_RtcEngine::lowStreamIsTheScaledBigFrame()
{
    const QByteArray channel = uniqueChannel();
    Peer sender(QSize(640, 360), 24);
    Peer receiver;
    sender.engine->enableDualStreamMode(true);
    // 160x90 is the 640x360 picture divided by four on both sides, so scaling keeps its shape.
    QCOMPARE(
        sender.engine->setParameters("{\"che.video.lowBitRateStreamParameter\":{\"width\":160, "
                                     "\"height\" : 90, \"frameRate\" : 15, \"bitRate\" : 100}}"),
        0);
    sender.engine->startPreview();
    // Set before the join, so the first frame from uid 7 is already a small one; its size is
    // compared without a further wait.
    receiver.engine->setRemoteDefaultVideoStreamType(REMOTE_VIDEO_STREAM_LOW);
    sender.join(channel, 7);
    receiver.join(channel, 8);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.observer.frames(7) > 0, kEventWaitMs);
    QCOMPARE(receiver.observer.size(7), QSize(160, 90));
    // The colour of uid 7 in the small picture shows that it was made from the sender's frame.
    QCOMPARE(receiver.observer.firstU(7), int(TestPattern::chromaU(7)));

    receiver.engine->setRemoteVideoStreamType(7, REMOTE_VIDEO_STREAM_HIGH);
    // Small frames may still arrive after the switch, so the size is polled until a big one has
    // come.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.observer.size(7), QSize(640, 360), kEventWaitMs);
}

void tst_RtcEngine::muteReachesTheOthers()
{
    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    a.engine->startPreview();
    // Muted before the join, so there is no change to announce later; the state has to travel with
    // the join itself.
    b.engine->muteLocalVideoStream(true);
    a.join(channel, 21);
    b.join(channel, 22);
    QTRY_VERIFY_WITH_TIMEOUT(b.observer.frames(21) > 0, kEventWaitMs);
    // b joined with its video muted: a hears of it with the join.
    QTRY_VERIFY_WITH_TIMEOUT(a.handler.videoMutes().contains(qMakePair(22u, true)), kEventWaitMs);

    // The client's way of switching its camera off, without a mute call. The others must see it as
    // a mute all the same.
    a.engine->setParameters("{\"rtc.video.capture\":false,\"che.video.local.capture\":false,"
                            "\"che.video.local.render\":false,\"che.video.local.send\":false}");
    QTRY_VERIFY_WITH_TIMEOUT(b.handler.videoMutes().contains(qMakePair(21u, true)), kEventWaitMs);
    a.engine->setParameters("{\"rtc.video.capture\":true,\"che.video.local.capture\":true,"
                            "\"che.video.local.render\":true,\"che.video.local.send\":true}");
    // Switching the four back on has to be announced as well, as an entry with false.
    QTRY_VERIFY_WITH_TIMEOUT(b.handler.videoMutes().contains(qMakePair(21u, false)), kEventWaitMs);
}

void tst_RtcEngine::hostLeavingHandsTheHubOver()
{
    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    Peer c;
    // c is the one whose picture is followed: b's count of frames from 33 shows whether the
    // channel carries data before and after the handover.
    c.engine->startPreview();
    a.join(channel, 31);
    // a is in first and therefore hosts, so its leave takes the hub away.
    QTRY_VERIFY_WITH_TIMEOUT(a.joined(), kEventWaitMs);
    b.join(channel, 32);
    c.join(channel, 33);
    QTRY_VERIFY_WITH_TIMEOUT(b.observer.frames(33) > 0, kEventWaitMs);
    // The host has to know both others before it leaves; otherwise one could still be joining and
    // the handover would not be tested with two guests.
    QTRY_COMPARE_WITH_TIMEOUT(a.handler.usersJoined().size(), 2, kEventWaitMs);

    a.engine->leaveChannel();
    // The exact list also shows that nobody but the host was reported as gone.
    QTRY_COMPARE_WITH_TIMEOUT(b.handler.usersOffline(), QList<unsigned int>{31}, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.handler.usersOffline(), QList<unsigned int>{31}, kEventWaitMs);
    // Which of the two takes over depends on timing, so either is accepted.
    QTRY_VERIFY_WITH_TIMEOUT(b.local()->isHosting() || c.local()->isHosting(), kEventWaitMs);
    // Counting starts once a new host is there. More than three further frames are asked for:
    // after 20, the count has to reach 24.
    const int before = b.observer.frames(33);
    QTRY_VERIFY_WITH_TIMEOUT(b.observer.frames(33) > before + 3, kEventWaitMs);
    // Rejoining the new hub is not a departure.
    QVERIFY(!b.handler.usersOffline().contains(33));
    QVERIFY(!c.handler.usersOffline().contains(32));
}

void tst_RtcEngine::newerJoinOfAUidReplacesTheOlder()
{
    const QByteArray channel = uniqueChannel();
    Peer first;
    Peer second;
    // The first join is complete before the second begins, so it is certain which one is the
    // older.
    first.join(channel, 55);
    QTRY_VERIFY_WITH_TIMEOUT(first.joined(), kEventWaitMs);
    second.join(channel, 55);
    QTRY_VERIFY_WITH_TIMEOUT(second.joined(), kEventWaitMs);
    // The older engine is told by an error and is out of the channel, while the newer one stays.
    QTRY_COMPARE_WITH_TIMEOUT(first.handler.errors(), QList<int>{ERR_UID_CONFLICT}, kEventWaitMs);
    QVERIFY(!first.local()->isInChannel());
    QVERIFY(second.local()->isInChannel());
}

// Two ways to lose the link: one before the join could succeed, the other after it.
void tst_RtcEngine::lostLinkStillAnswersTheLeave_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("channel hub cannot be made") << int(ERR_CHANNEL_HUB_UNUSABLE);
    QTest::newRow("uid taken by a newer join") << int(ERR_UID_CONFLICT);
}

void tst_RtcEngine::lostLinkStillAnswersTheLeave()
{
    // The application joined and has not left: callers wait for the answer to
    // their leave, which must come as after a working meeting, and the engine
    // is free for the next join after it.
    QFETCH(int, error);
    // Only the first row needs a broken TMPDIR; the other needs a working hub in which two peers
    // can meet.
    const RowFolder row(0,
                        error == ERR_CHANNEL_HUB_UNUSABLE ? QStringLiteral("/missing") : QString());
    QVERIFY(row.isValid());
    const QByteArray channel = uniqueChannel();
    Peer lost;
    Peer newer;
    // Accepted in both rows: that the hub cannot be made is known later and comes through
    // onError().
    lost.join(channel, 95);
    if (error == ERR_UID_CONFLICT) {
        QTRY_VERIFY_WITH_TIMEOUT(lost.joined(), kEventWaitMs);
        newer.join(channel, 95);
    }
    QTRY_COMPARE_WITH_TIMEOUT(lost.handler.errors(), QList<int>{error}, kEventWaitMs);

    // The engine still counts as joined from the application's side. Without a join the answer
    // would be -ERR_NOT_IN_CHANNEL, as in callLogKeepsEveryCallWithItsArguments().
    QCOMPARE(lost.engine->leaveChannel(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(lost.handler.leaves(), 1, kEventWaitMs);
    // A result of 0 shows that the engine left its old state behind. Nothing waits for this join,
    // which in the first row has no usable folder either.
    QCOMPARE(lost.engine->joinChannel(nullptr, channel.constData(), nullptr, 96), 0);
}

// Speaks to the hub over raw sockets, to send what a proper engine would not: a length over the
// limit, and pictures under another member's uid.
void tst_RtcEngine::hubDropsOversizedMessagesAndForgedUids()
{
    const QByteArray channel = uniqueChannel();
    Peer receiver;
    Peer quiet; // in the channel, publishing nothing
    // Publishes nothing, so a frame seen under uid 62 could only be a forged one.
    quiet.engine->muteLocalVideoStream(true);
    receiver.join(channel, 61);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.joined(), kEventWaitMs);
    quiet.join(channel, 62);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.handler.usersJoined(), QList<unsigned int>{62},
                              kEventWaitMs);

    // This row sets no TMPDIR of its own, so the hub lies in the process's usual temporary folder.
    const LocalSocketAddress hub(hubSocket(QDir::tempPath(), receiver, channel));
    QLocalSocket oversized;
    oversized.connectToServer(hub.name());
    QVERIFY(oversized.waitForConnected(kEventWaitMs));
    char header[4];
    // A message starts with its length as four little-endian bytes. The value is one more than
    // allowed and no body follows, so the hub has to hang up on the length alone instead of
    // waiting for the rest.
    qToLittleEndian(quint32(HubProtocol::kMaxMessageBytes + 1), header);
    oversized.write(header, 4);
    QTRY_COMPARE_WITH_TIMEOUT(oversized.state(), QLocalSocket::UnconnectedState, kEventWaitMs);

    QLocalSocket forger;
    forger.connectToServer(hub.name());
    QVERIFY(forger.waitForConnected(kEventWaitMs));
    // This link introduces itself as uid 63, and from then on the hub knows whose messages may
    // come over it.
    forger.write(HubProtocol::hello(63, 0, HubProtocol::StreamHigh, 0));
    I420Image image = I420Image::allocate(32, 16);
    TestPattern::render(image, 63, 0, 0);
    // Claims the uid of the quiet member. The honest frame follows on the same link, so once that
    // one has arrived, this one has been dealt with before it.
    forger.write(HubProtocol::frame(62, HubProtocol::StreamHigh, 0, 0, image));
    forger.write(HubProtocol::frame(63, HubProtocol::StreamHigh, 0, 0, image));
    // The same for a picture in shared memory.
    SharedFramePool pool;
    const SharedFramePool::Written written = pool.write(image);
    QVERIFY(written.ok());
    HubProtocol::SharedFrame shared;
    // Everything about the reference is right except the uid, so the uid alone must lead to its
    // being dropped.
    shared.uid = 62;
    shared.width = image.width;
    shared.height = image.height;
    shared.slot = written.slot;
    shared.sequence = written.sequence;
    shared.segment = written.segment;
    forger.write(HubProtocol::sharedFrame(shared));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.observer.frames(63) > 0, kEventWaitMs);
    // The same slot and sequence under the link's own uid: this one is delivered, which shows that
    // the picture was readable all along.
    shared.uid = 63;
    forger.write(HubProtocol::sharedFrame(shared));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.observer.frames(63) > 1, kEventWaitMs);
    // Checked after the last honest message has arrived, when both forged ones sent before it have
    // been handled.
    QCOMPARE(receiver.observer.frames(62), 0);
}

// Frames come from the application and not from a camera, as when a screen is shared.
void tst_RtcEngine::externalSourcePublishesPushedFrames()
{
    const QByteArray channel = uniqueChannel();
    Peer share(QSize(640, 360));
    Peer viewer;
    QCOMPARE(share.media->setExternalVideoSource(true, false), 0);
    share.join(channel, 2001);
    viewer.join(channel, 1);
    QTRY_COMPARE_WITH_TIMEOUT(viewer.handler.usersJoined(), QList<unsigned int>{2001},
                              kEventWaitMs);

    // A white 1280x720 BGRA screen is fitted into the 640x360 encoder.
    QByteArray pixels(1280 * 720 * 4, char(0xFF));
    media::ExternalVideoFrame frame;
    frame.type = media::ExternalVideoFrame::VIDEO_BUFFER_RAW_DATA;
    frame.format = media::ExternalVideoFrame::VIDEO_PIXEL_BGRA;
    frame.buffer = pixels.data();
    // Counted in pixels and not in bytes: the buffer has 1280 * 4 bytes to a line.
    frame.stride = 1280;
    frame.height = 720;
    QTimer pusher;
    // The timer fires inside the QTRY waits, every 40 ms or 25 times a second. It captures the
    // frame by reference, so the frame and its pixels are declared before it.
    connect(&pusher, &QTimer::timeout, this, [&] { share.media->pushVideoFrame(&frame); });
    pusher.start(40);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.observer.frames(2001) > 0, kEventWaitMs);
    QCOMPARE(viewer.observer.size(2001), QSize(640, 360));
    // White has a luma of 235 in the usual video range. The limit of 230 leaves room for rounding;
    // both sizes are 16:9, so the first pixel is picture and not border.
    QVERIFY(viewer.observer.firstY(2001) > 230);

    // No event loop runs between here and the end, so the timer does not push this broken frame as
    // well.
    frame.stride = 0;
    QCOMPARE(share.media->pushVideoFrame(&frame), -int(ERR_INVALID_ARGUMENT));
    QCOMPARE(share.media->pushVideoFrame(nullptr), -int(ERR_INVALID_ARGUMENT));
}

void tst_RtcEngine::statisticsCountWhatWasSent()
{
    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    // Shorter intervals bring the reports within the waiting time.
    a.local()->setStatsIntervalMs(200);
    b.local()->setStatsIntervalMs(200);
    a.engine->startPreview();
    b.engine->muteLocalVideoStream(true);
    a.join(channel, 71);
    b.join(channel, 72);
    QTRY_VERIFY_WITH_TIMEOUT(b.observer.frames(71) > 5, kEventWaitMs);
    // The first reports may cover a time before the first frame was sent, so the rate is polled
    // until it rises above 0.
    QTRY_VERIFY_WITH_TIMEOUT(a.handler.localVideo().sentFrameRate > 0, kEventWaitMs);
    QCOMPARE(a.handler.localVideo().encodedFrameWidth, 320);
    QTRY_VERIFY_WITH_TIMEOUT(b.handler.remoteVideo().value(71).receivedBitrate > 0, kEventWaitMs);
    // One copy for the three checks, so that they look at the same report. Before it, value(71)
    // would give a default full of zeros, hence the wait above.
    const RemoteVideoStats remote = b.handler.remoteVideo().value(71);
    QCOMPARE(remote.width, 320);
    QCOMPARE(remote.height, 180);
    QVERIFY(remote.decoderOutputFrameRate > 0);
    // b's video is muted: its sending rate stays 0.
    QTRY_VERIFY_WITH_TIMEOUT(b.handler.localVideoReports() > 0, kEventWaitMs);
    // Means something only after the wait for a report: the initial value is 0 too.
    QCOMPARE(b.handler.localVideo().sentFrameRate, 0);
}

void tst_RtcEngine::volumeReportsCoverLocalAndRemote()
{
    const QByteArray channel = uniqueChannel();
    Peer a;
    Peer b;
    // A report every 50 ms, so that several come within the wait.
    a.engine->setParameters(
        "{\"che.audio.volume_indication\":{\"interval\":50,\"smooth\":0,\"vad\":1}}");
    a.join(channel, 81);
    b.join(channel, 82);
    // One and the same report has to contain the remote voice and an entry for the local user. The
    // whole history is searched, as the volume may drop again later.
    auto remoteHeard = [&] {
        for (const auto &report : a.handler.volumes()) {
            if (report.value(82) > 0 && report.contains(0)) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(remoteHeard(), kEventWaitMs);

    b.engine->muteLocalAudioStream(true);
    a.engine->muteLocalAudioStream(true);
    // Looks at the newest report alone, because the older ones still hold sound from before the
    // mute. value() gives 0 for a missing uid, so a speaker left out of the report counts as
    // silent.
    auto allSilent = [&] {
        // Copied once, so that the checks refer to one list while new reports keep coming in.
        const auto reports = a.handler.volumes();
        return !reports.isEmpty() && reports.last().value(0) == 0 && reports.last().value(82) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allSilent(), kEventWaitMs);
}

// Plugs virtual devices in and out and follows both the callbacks and the device managers. The
// events share one list, so each step expects the next index.
void tst_RtcEngine::deviceHookFiresCallbacks()
{
    Peer peer;
    IVideoDeviceManager *video = nullptr;
    QCOMPARE(peer.engine->queryInterface(AGORA_IID_VIDEO_DEVICE_MANAGER,
                                         reinterpret_cast<void **>(&video)),
             0);
    IVideoDeviceCollection *cameras = video->enumerateVideoDevices();
    QCOMPARE(cameras->getCount(), 1);
    char name[MAX_DEVICE_ID_LENGTH];
    char id[MAX_DEVICE_ID_LENGTH];
    QCOMPARE(cameras->getDevice(0, name, id), 0);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("Virtual Camera"));
    // With one camera the valid index is 0, so 1 is just past the end.
    QVERIFY(cameras->getDevice(1, name, id) != 0);
    cameras->release();

    QVERIFY(VirtualDevices::addDevice(VirtualDevices::Kind::Camera, "USB Camera", "usb-cam"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.handler.deviceEvents().size(), 1, kEventWaitMs);
    QCOMPARE(peer.handler.deviceEvents().at(0).id, QStringLiteral("usb-cam"));
    QCOMPARE(peer.handler.deviceEvents().at(0).type, int(VIDEO_CAPTURE_DEVICE));
    QCOMPARE(peer.handler.deviceEvents().at(0).state, int(MEDIA_DEVICE_STATE_ACTIVE));
    // Enumerated anew to see the added camera; the first collection was given back before it was
    // plugged in.
    cameras = video->enumerateVideoDevices();
    QCOMPARE(cameras->getCount(), 2);
    cameras->release();
    QCOMPARE(video->setDevice("usb-cam"), 0);
    QCOMPARE(video->setDevice("no-such-camera"), -int(ERR_INVALID_ARGUMENT));
    // Read after the refused setDevice(), which must not have changed the choice.
    QCOMPARE(video->getDevice(id), 0);
    QCOMPARE(QString::fromUtf8(id), QStringLiteral("usb-cam"));

    // Pulling the camera in use falls back to the one left.
    QVERIFY(VirtualDevices::removeDevice(VirtualDevices::Kind::Camera, "usb-cam"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.handler.deviceEvents().size(), 2, kEventWaitMs);
    QCOMPARE(peer.handler.deviceEvents().at(1).state, int(MEDIA_DEVICE_STATE_UNPLUGGED));
    QCOMPARE(video->getDevice(id), 0);
    QCOMPARE(QString::fromUtf8(id), QStringLiteral("virtual-camera-0"));
    video->release();

    // The third event comes through the audio callback, which the type tells.
    QVERIFY(VirtualDevices::removeDevice(VirtualDevices::Kind::Recording, "virtual-microphone-0"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.handler.deviceEvents().size(), 3, kEventWaitMs);
    QCOMPARE(peer.handler.deviceEvents().at(2).type, int(AUDIO_RECORDING_DEVICE));
    IAudioDeviceManager *audio = nullptr;
    peer.engine->queryInterface(AGORA_IID_AUDIO_DEVICE_MANAGER, reinterpret_cast<void **>(&audio));
    IAudioDeviceCollection *microphones = audio->enumerateRecordingDevices();
    QCOMPARE(microphones->getCount(), 0);
    microphones->release();
    // With the last microphone gone there is no device to fall back to, so asking for the current
    // one must fail.
    QVERIFY(audio->getRecordingDevice(id) != 0);
    audio->release();
}

void tst_RtcEngine::canvasIsPaintedWithFrames()
{
    QWidget canvas;
    // Gives the widget a window of its own in the window system, whose id the engine can paint
    // into.
    canvas.setAttribute(Qt::WA_NativeWindow);
    canvas.resize(160, 90);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // Keeps Qt from painting the widget's background over the engine's frames.
    canvas.setUpdatesEnabled(false);

    Peer peer;
    VideoCanvas local;
    local.view = reinterpret_cast<view_t>(canvas.winId());
    local.renderMode = RENDER_MODE_FIT;
    QCOMPARE(peer.engine->setupLocalVideo(local), 0);
    peer.engine->startPreview();
    // A few painted frames make sure that the picture is on the screen before it is grabbed.
    QTRY_VERIFY_WITH_TIMEOUT(peer.local()->paintedFrames(local.view) > 2, kEventWaitMs);

    // The test pattern's text box in the top-left corner is nearly black, the
    // rest is the grey gradient.
    const QImage shot = canvas.windowHandle()->screen()->grabWindow(canvas.winId()).toImage();
    QCOMPARE(shot.size(), QSize(160, 90));
    // 320x180 fits into 160x90 without borders, so this point near the bottom centre lies in the
    // gradient, away from the text box. An unpainted black window would give a grey value near 0.
    QVERIFY(qGray(shot.pixel(80, 80)) > 40);

    peer.engine->stopPreview();
    // A null view takes the canvas away from the engine again.
    local.view = nullptr;
    QCOMPARE(peer.engine->setupLocalVideo(local), 0);
}

void tst_RtcEngine::sharedFrameHeaders_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<SharedFrameReader::Result>("expected");
    using R = SharedFrameReader::Result;
    // Late means that a sound header came after its picture was gone, which can happen in normal
    // use; Invalid means that the header itself must be refused.
    QTest::newRow("as written") << Tamper::None << R::Ok;
    QTest::newRow("slot written again since") << Tamper::Rewritten << R::Late;
    QTest::newRow("another frame's sequence") << Tamper::OtherSequence << R::Late;
    QTest::newRow("segment removed") << Tamper::SegmentGone << R::Late;
    QTest::newRow("slot past the last") << Tamper::SlotOutOfRange << R::Invalid;
    QTest::newRow("picture bigger than a slot") << Tamper::BiggerThanSlot << R::Invalid;
    QTest::newRow("segment of another program") << Tamper::ForeignName << R::Invalid;
    QTest::newRow("path in the name") << Tamper::OddName << R::Invalid;
}

// Writes one picture, changes a single part of its description and reads it back.
void tst_RtcEngine::sharedFrameHeaders()
{
    QFETCH(Tamper, tamper);
    QFETCH(SharedFrameReader::Result, expected);
    SharedFramePool pool;
    const I420Image image = pattern(64, 36, 5);
    const SharedFramePool::Written written = pool.write(image);
    QVERIFY(written.ok());
    QByteArray segment = written.segment;
    int slot = written.slot;
    quint64 sequence = written.sequence;
    int width = image.width;
    int height = image.height;
    switch (tamper) {
    case Tamper::None:
        break;
    case Tamper::Rewritten:
        // As many writes as there are slots go once round the pool, so the first picture's slot
        // has been used again and holds a newer sequence.
        for (int i = 0; i < SharedFramePool::kSlots; ++i) {
            QVERIFY(pool.write(pattern(64, 36, 6)).ok());
        }
        break;
    case Tamper::OtherSequence:
        sequence += 1;
        break;
    case Tamper::SlotOutOfRange:
        // Slots count from 0, so the number of slots is the first one out of range.
        slot = SharedFramePool::kSlots;
        break;
    case Tamper::BiggerThanSlot:
        // At 1.5 bytes a pixel this asks for 345600 bytes, where the written picture has 3456.
        width = 640;
        height = 360;
        break;
    case Tamper::ForeignName:
        segment = "/some-other-program";
        break;
    case Tamper::OddName:
        // Starts with the right prefix, so the check has to look at the rest of the name too.
        segment = SharedFramePool::namePrefix() + "../1-0";
        break;
    case Tamper::SegmentGone:
        pool.close();
        break;
    }
    SharedFrameReader reader;
    I420Image out;
    QCOMPARE(reader.read(5, segment, slot, sequence, width, height, &out), expected);
    if (expected == SharedFrameReader::Result::Ok) {
        QCOMPARE(out.width, 64);
        QCOMPARE(out.height, 36);
        QCOMPARE(out.data, image.data);
    } else {
        // A refused read must hand out nothing, not even a partly filled picture.
        QVERIFY(out.isNull());
    }
}

void tst_RtcEngine::sharedSegmentFollowsAGrowingPicture()
{
    SharedFramePool pool;
    SharedFrameReader reader;
    const SharedFramePool::Written small = pool.write(pattern(64, 36, 7));
    I420Image out;
    QCOMPARE(reader.read(7, small.segment, small.slot, small.sequence, 64, 36, &out),
             SharedFrameReader::Result::Ok);
    // Once a received picture is let go, the next one reuses its bytes.
    const char *bytes = out.data.constData();
    // Lets go of the last copy, so the bytes are free for reuse. The old pointer is just compared
    // from here on and not read through.
    out = I420Image();
    const SharedFramePool::Written next = pool.write(pattern(64, 36, 7));
    QCOMPARE(reader.read(7, next.segment, next.slot, next.sequence, 64, 36, &out),
             SharedFrameReader::Result::Ok);
    QCOMPARE(out.data.constData(), bytes);

    // A picture that does not fit moves the pool to a new segment; the old one goes.
    const I420Image big = pattern(320, 180, 8);
    // 320x180 needs 86400 bytes against 3456 before, more than the slots of the first segment were
    // made for.
    const SharedFramePool::Written grown = pool.write(big);
    QVERIFY(grown.ok());
    QVERIFY(grown.segment != small.segment);
    // The list has exactly one entry: the pool removed its old segment, and no engine is running
    // in this row to add others.
    QCOMPARE(segmentsOf(QCoreApplication::applicationPid()),
             QStringList{QString::fromLatin1(grown.segment.mid(1))});
    QCOMPARE(reader.read(7, grown.segment, grown.slot, grown.sequence, 320, 180, &out),
             SharedFrameReader::Result::Ok);
    QCOMPARE(out.data, big.data);
    // Still the same uid, so the new mapping took the place of the old one instead of adding to
    // it.
    QCOMPARE(reader.mappedCount(), 1);
    reader.forget(7);
    QCOMPARE(reader.mappedCount(), 0);
}

void tst_RtcEngine::leftoverSegmentsOfDeadProcessesAreRemoved()
{
    // A process that held a segment is killed; this one's own segment stays.
    QProcess victim;
    // Any program that stays alive for a while will do; what is needed is a real process id that
    // can be made to die.
    victim.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(victim.waitForStarted());
    // Kept now: an ended QProcess answers 0.
    const qint64 victimPid = victim.processId();
    const QByteArray prefix = SharedFramePool::namePrefix();
    // Follows the pattern of prefix, process id, dash and number, from which the owner of a
    // segment can be told.
    const QByteArray killed = prefix + QByteArray::number(victimPid) + "-0";
    const QByteArray mine
        = prefix + QByteArray::number(QCoreApplication::applicationPid()) + "-999999";
    const QByteArray odd = prefix + "not-a-pid";
    // Whatever way the row ends, it leaves nothing behind for the next run.
    shm_unlink(odd.constData());
    // Also runs when a check fails and leaves the function early. Unlinking a name that is already
    // gone does no harm.
    const auto removeOwn = qScopeGuard([&] {
        shm_unlink(killed.constData());
        shm_unlink(mine.constData());
        shm_unlink(odd.constData());
    });
    QVERIFY(makeSegment(killed));
    QVERIFY(makeSegment(mine));
    QVERIFY(makeSegment(odd));
    // Killed after the segments exist. Waiting for the end also collects the child, so that its id
    // no longer names a process.
    victim.kill();
    QVERIFY(victim.waitForFinished());

    // Another test's engine, starting meanwhile, may have cleared it first.
    SharedFramePool::removeLeftovers();
    QCOMPARE(segmentsOf(victimPid), QStringList());
    QCOMPARE(segmentsOf(QCoreApplication::applicationPid()),
             QStringList{QString::fromLatin1(mine.mid(1))});
    // A name without a process id does not tell who owns it, so the segment is left alone.
    QVERIFY(QFile::exists(QStringLiteral("/dev/shm/") + QString::fromLatin1(odd.mid(1))));
}

void tst_RtcEngine::membersGoneMidFrameLeaveTheOthersServed()
{
    const QByteArray channel = uniqueChannel();
    Peer publisher(QSize(640, 360));
    Peer receiver;
    // Publishes nothing, so the publisher is the only engine with a picture in the channel.
    receiver.engine->muteLocalVideoStream(true);
    publisher.join(channel, 91);
    QTRY_VERIFY_WITH_TIMEOUT(publisher.joined(), kEventWaitMs);
    receiver.join(channel, 92);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.observer.frames(91) > 0, kEventWaitMs);
    const LocalSocketAddress hub(hubSocket(QDir::tempPath(), publisher, channel));
    // For a member that sends neither sound nor picture and just takes up a place as a receiver.
    const quint8 silent = HubProtocol::AudioMuted | HubProtocol::VideoMuted;

    // A receiver goes away with a frame half read.
    QLocalSocket reader;
    reader.connectToServer(hub.name());
    QVERIFY(reader.waitForConnected(kEventWaitMs));
    reader.write(HubProtocol::hello(93, silent, HubProtocol::StreamHigh,
                                    HubProtocol::ReceiveVideo));
    QByteArray seen;
    // Reads until the type byte of a shared frame has passed, but tries to leave 8 bytes in the
    // socket so that a message stays unfinished. With 100 bytes waiting it takes 92; with 5 it
    // takes 1, as max() keeps the loop moving. When nothing more comes, the loop ends and the
    // check below fails.
    while (!seen.contains(char(HubProtocol::Type::SharedFrame)) && reader.waitForReadyRead(kEventWaitMs)) {
        seen += reader.read(qMax<qint64>(1, reader.bytesAvailable() - 8));
    }
    QVERIFY(seen.contains(char(HubProtocol::Type::SharedFrame)));
    // abort() closes at once, without reading the rest or saying goodbye.
    reader.abort();

    // A sender goes away in the middle of an inline picture.
    QLocalSocket sender;
    sender.connectToServer(hub.name());
    QVERIFY(sender.waitForConnected(kEventWaitMs));
    sender.write(HubProtocol::hello(94, 0, HubProtocol::StreamHigh, 0));
    const QByteArray frame
        = HubProtocol::frame(94, HubProtocol::StreamHigh, 0, 0, pattern(640, 360, 94));
    // The header announces the full picture of over 345600 bytes, so the hub is left waiting for
    // the second half.
    sender.write(frame.left(frame.size() / 2));
    // abort() drops what has not been written, so part of the picture must be on its way first.
    QVERIFY(sender.waitForBytesWritten(kEventWaitMs));
    sender.abort();

    // Both raw members must be reported as gone, in whatever order the hub notices.
    const auto gone = [&] {
        const QList<unsigned int> offline = publisher.handler.usersOffline();
        return offline.contains(93) && offline.contains(94);
    };
    QTRY_VERIFY_WITH_TIMEOUT(gone(), kEventWaitMs);
    const int before = receiver.observer.frames(91);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.observer.frames(91) > before + 5, kEventWaitMs);
    // The half picture was not passed on.
    QCOMPARE(receiver.observer.frames(94), 0);
    QCOMPARE(receiver.observer.size(91), QSize(640, 360));
    // Right size and colour show that the remains of the broken messages did not get mixed into
    // the publisher's frames.
    QCOMPARE(receiver.observer.firstU(91), int(TestPattern::chromaU(91)));
}

void tst_RtcEngine::programEndingWithoutReleaseStopsTheEngineFirst_data()
{
    QTest::addColumn<QString>("how");

    // A lost display ends a client with exit() on its GUI thread.
    QTest::newRow("exit() on the main thread") << QStringLiteral("exit");
    QTest::newRow("exit() on another thread") << QStringLiteral("exit-on-thread");
    QTest::newRow("main returns") << QStringLiteral("return");
    // As the share helper's capture, which nothing stops at exit().
    QTest::newRow("exit() while a thread pushes frames") << QStringLiteral("exit-while-pushing");
}

void tst_RtcEngine::programEndingWithoutReleaseStopsTheEngineFirst()
{
    QFETCH(QString, how);

    // The static objects the engine's threads read (the device list above
    // all) go at exit: a thread still running reads freed memory, which the
    // address sanitizer reports and a plain build can crash on.
    QProcess program;
    // Reports on the error output land in the same text as the probe's own lines.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TALMIRE_ENGINE_EXIT_PROBE), {how});
    const bool ended = program.waitForFinished(kProgramMs);
    // Read before a hanging program is killed, so the failure message shows how far it got.
    const QString output = QString::fromUtf8(program.readAll());
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, qPrintable(output));
    // Puts the way the program ended in front of its output, for the messages of the checks that
    // follow.
    const QString told
        = (program.exitStatus() == QProcess::NormalExit ? QStringLiteral("status %1:\n")
                                                        : QStringLiteral("ended by signal %1:\n"))
              .arg(program.exitCode())
          + output;
    // Without this line the probe may have ended before its engine was running, and a clean end
    // would prove nothing.
    QVERIFY2(output.contains(QStringLiteral("RUNNING\n")), qPrintable(told));
    QVERIFY2(output.contains(QStringLiteral("ENGINE THREADS ENDED")), qPrintable(told));
    // A report on the way out can be cut short before it fails the status.
    QVERIFY2(!output.contains(QStringLiteral("Sanitizer")), qPrintable(told));
    // The probe ends with status 3 in every way of ending, so a different status means that
    // something else decided the exit.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 3,
             qPrintable(told));
}

// Supplies main() with the application object that the event loop, the timers and the canvas row
// need. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(tst_RtcEngine)
#include "tst_rtcengine.moc"
