/*
 * Runs a whole Agora-style RTC engine against a hub on a local socket, with virtual devices and
 * drawn camera pictures. Nearly every API call goes through called(), which records it and may
 * answer with a forced result; otherwise it changes m_config under m_mutex and posts follow-up
 * work. The capture thread makes pictures, and the network thread owns the hub link, the timers
 * and the remote users. Local pictures run from captureTick() or pushExternalFrame() through
 * deliverLocalFrame() to observer, painter and link, and received ones come in through onFrame().
 * initialize() has to come before joinChannel(), and release() stops both threads and deletes the
 * engine.
 */
#include "localrtcengine.h"

#include "canvaspainter.h"
#include "hublink.h"
#include "testpattern.h"

#include "base/jsonutil.h"
#include "base/programend.h"
#include "platform/system/crashhandler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSize>
#include <QTimer>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using namespace agora;
using namespace agora::rtc;

namespace {

constexpr const char *kVersionText = "1.0.0-local";
constexpr int kVersionBuild = 1;
// Goes into the audio statistics only. Audio travels here as levels from sendLevel(), not as
// samples.
constexpr int kSampleRate = 48000;
// One cycle of the made-up microphone level in localLevel(): the sine peaks 325 ms into the cycle
// and bottoms out at 975 ms.
constexpr int kMicWavePeriodMs = 1300;

QString num(qint64 v)
{
    return QString::number(v);
}

QString flag(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// A null pointer is written as the word null, so that the call log tells it from an empty string.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QStringLiteral("null");
}

QString pointer(const void *p)
{
    return p ? QStringLiteral("0x%1").arg(quintptr(p), 0, 16) : QStringLiteral("null");
}

QString real(double v)
{
    return QString::number(v, 'g', 6);
}

// API calls answer 0 for success and a negated error code for failure, so each refusal goes
// through here to get its sign.
int negative(ERROR_CODE_TYPE code)
{
    return -int(code);
}

// Wall-clock time, because the stamp one participant puts on a frame or level is subtracted from
// another participant's nowMs() in onFrame() and onMemberLevel(). Such a clock can be set back,
// which is why both of them clamp the difference at 0.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString canvasText(const VideoCanvas &c)
{
    return QStringLiteral("{%1, %2, %3, %4}")
        .arg(pointer(c.view))
        .arg(c.renderMode)
        .arg(c.uid)
        .arg(c.mirrorMode);
}

// Fits a size into a box keeping its aspect ratio; even sides for I420.
QSize fitInto(int width, int height, int boxWidth, int boxHeight)
{
    // A picture that already fits is returned as it is, odd sides included; nothing is ever
    // enlarged.
    if (width <= boxWidth && height <= boxHeight) {
        return QSize(width, height);
    }
    // Example: 1100x700 into 640x360 scales to 565x360, and clearing the lowest bit below makes it
    // 564x360.
    QSize s = QSize(width, height).scaled(boxWidth, boxHeight, Qt::KeepAspectRatio);
    // The floor of 2 matters for very flat or thin pictures: 4000x10 into 640x360 scales to 640x1,
    // the 1 would be rounded down to 0, and a zero side is not a valid picture size.
    return QSize(qMax(2, s.width() & ~1), qMax(2, s.height() & ~1));
}

// Takes true and false as well as integers, where anything but 0 counts as true, because switches
// arrive both through setBool() and through setInt(). For other types it returns false and leaves
// the output untouched.
bool readBool(const json &value, bool *out)
{
    if (value.is_boolean()) {
        *out = value.get<bool>();
        return true;
    }
    if (value.is_number_integer()) {
        *out = value.get<int64_t>() != 0;
        return true;
    }
    return false;
}

// Leaves the output untouched when the key is missing or not a number, so a caller can preset a
// default and ignore the result for an optional key. Fractions are cut toward zero: 15.9 becomes
// 15.
bool readInt(const json &object, const char *key, int *out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return false;
    }
    *out = int(it->get<double>());
    return true;
}

} // namespace

// --- Interface objects handed out by queryInterface --------------------------

class LocalParameters : public IRtcEngineParameter
{
public:
    explicit LocalParameters(LocalRtcEngine *engine)
        : m_engine(engine)
    {
    }

    int setBool(const char *key, bool value) override
    {
        // The pattern of nearly all API methods: called() records and logs the call first, so even
        // a refused one shows up, and a forced result ends the method before its arguments are
        // checked or any state changes.
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setBool"), {text(key), flag(value)})) {
            return *forced;
        }
        return set(key, json(value));
    }
    int setInt(const char *key, int value) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setInt"), {text(key), num(value)})) {
            return *forced;
        }
        return set(key, json(value));
    }
    int setNumber(const char *key, double value) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setNumber"), {text(key), real(value)})) {
            return *forced;
        }
        return set(key, json(value));
    }
    int setString(const char *key, const char *value) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setString"), {text(key), text(value)})) {
            return *forced;
        }
        // Checked before the conversion below, since building a std::string from a null pointer is
        // undefined.
        if (!value) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return set(key, json(std::string(value)));
    }
    int setObject(const char *key, const char *value) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setObject"), {text(key), text(value)})) {
            return *forced;
        }
        if (!key || !value) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        // The value is JSON text already, so it is not wrapped as in set(). applyParameter()
        // parses it and refuses malformed text.
        return m_engine->applyParameter(QString::fromUtf8(key), QByteArray(value));
    }
    int setParameters(const char *parameters) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("parameter.setParameters"), {text(parameters)})) {
            return *forced;
        }
        if (!parameters) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->applyParameters(QByteArray(parameters));
    }
    void release() override
    {
        // The result is dropped because release() has nothing to return; the call is only
        // recorded. The object was made with new in queryInterface() and ends itself here, so the
        // client's pointer is dead afterwards.
        m_engine->called(QStringLiteral("parameter.release"));
        delete this;
    }

private:
    // Turns the value into JSON text, so that the typed setters, setObject() and setParameters()
    // all end in applyParameter() and follow one set of rules. A string gains its JSON quotes in
    // dump().
    int set(const char *key, const json &value)
    {
        if (!key) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->applyParameter(QString::fromUtf8(key),
                                        QByteArray::fromStdString(value.dump()));
    }

    // Not owned. The engine has to outlive this object, since even release() reports to it; the
    // client releases its interface objects before the engine.
    LocalRtcEngine *m_engine;
};

// Holds no state of its own: it checks what can be judged from the arguments and leaves observer,
// external source and pushed frames to the engine, whose locks guard them.
class LocalMediaEngine : public media::IMediaEngine
{
public:
    explicit LocalMediaEngine(LocalRtcEngine *engine)
        : m_engine(engine)
    {
    }

    int registerVideoFrameObserver(media::IVideoFrameObserver *observer) override
    {
        if (const auto forced = m_engine->called(
                QStringLiteral("mediaEngine.registerVideoFrameObserver"), {pointer(observer)})) {
            return *forced;
        }
        return m_engine->registerObserver(observer);
    }
    int setExternalVideoSource(bool enable, bool useTexture) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("mediaEngine.setExternalVideoSource"),
                               {flag(enable), flag(useTexture)})) {
            return *forced;
        }
        // Pushed pictures are read from plain memory in pushExternalFrame(), so a texture source
        // is refused when it is switched on rather than at each frame.
        if (useTexture) {
            return negative(ERR_NOT_SUPPORTED);
        }
        return m_engine->setExternalSource(enable);
    }
    int pushVideoFrame(media::ExternalVideoFrame *frame) override
    {
        // Frames are not written to the log file: a share would fill it in minutes.
        QStringList args;
        // The arguments are collected before the null check, so that a push without a frame is
        // recorded too.
        if (frame) {
            args << num(frame->type) << num(frame->format) << num(frame->stride)
                 << num(frame->height) << num(frame->timestamp);
        } else {
            args << QStringLiteral("null");
        }
        // Goes straight to the recorder instead of called(). Besides skipping the log file, this
        // means a forced result set under this name has no effect on the call.
        m_engine->m_calls.record(QStringLiteral("mediaEngine.pushVideoFrame"), args);
        if (!frame) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->pushExternalFrame(*frame);
    }
    void release() override
    {
        m_engine->called(QStringLiteral("mediaEngine.release"));
        delete this;
    }

private:
    LocalRtcEngine *m_engine;
};

// A snapshot of the devices of one kind, taken when it is made: an index stays good while devices
// come and go. setDevice() checks the id against the live list, so a device unplugged since the
// snapshot is refused. Deriving from both the audio and the video interface lets one set of
// overrides serve both managers.
class LocalDeviceCollection : public IAudioDeviceCollection, public IVideoDeviceCollection
{
public:
    LocalDeviceCollection(LocalRtcEngine *engine, VirtualDevices::Kind kind, const QString &prefix)
        : m_engine(engine)
        , m_kind(kind)
        , m_prefix(prefix)
        , m_devices(engine->devices(kind))
    {
    }

    int getCount() override
    {
        // The forced result is ignored here: the count always comes from the snapshot.
        m_engine->called(m_prefix + QStringLiteral(".getCount"));
        return m_devices.size();
    }
    int getDevice(int index, char deviceName[MAX_DEVICE_ID_LENGTH],
                  char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (const auto forced
            = m_engine->called(m_prefix + QStringLiteral(".getDevice"), {num(index)})) {
            return *forced;
        }
        if (index < 0 || index >= m_devices.size() || !deviceName || !deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        copyText(m_devices.at(index).name, deviceName);
        copyText(m_devices.at(index).id, deviceId);
        return 0;
    }
    int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (const auto forced
            = m_engine->called(m_prefix + QStringLiteral(".setDevice"), {text(deviceId)})) {
            return *forced;
        }
        if (!deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->setCurrentDevice(m_kind, QString::fromUtf8(deviceId));
    }
    void release() override
    {
        m_engine->called(m_prefix + QStringLiteral(".release"));
        delete this;
    }

    // The buffer has to hold MAX_DEVICE_ID_LENGTH bytes. The text is cut to one byte less, counted
    // in UTF-8 bytes, so that the closing zero always fits; an empty text leaves just that zero.
    static void copyText(const QString &value, char *buffer)
    {
        const QByteArray bytes = value.toUtf8().left(MAX_DEVICE_ID_LENGTH - 1);
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
    }

private:
    LocalRtcEngine *m_engine;
    VirtualDevices::Kind m_kind;
    // Comes before the method name in the call record, so that playbackDevices.getDevice and
    // videoDevices.getDevice can be told apart and forced separately.
    QString m_prefix;
    QVector<VirtualDevices::Device> m_devices;
};

class LocalAudioDeviceManager : public IAudioDeviceManager
{
public:
    explicit LocalAudioDeviceManager(LocalRtcEngine *engine)
        : m_engine(engine)
    {
    }

    IAudioDeviceCollection *enumeratePlaybackDevices() override
    {
        // A pointer cannot carry an error code, so the mere presence of a forced result, even 0,
        // makes the enumeration return null. Otherwise the caller gets a new collection that it
        // has to give back through its release().
        if (m_engine->called(QStringLiteral("audioDevice.enumeratePlaybackDevices"))) {
            return nullptr;
        }
        return new LocalDeviceCollection(m_engine, VirtualDevices::Kind::Playback,
                                         QStringLiteral("playbackDevices"));
    }
    IAudioDeviceCollection *enumerateRecordingDevices() override
    {
        if (m_engine->called(QStringLiteral("audioDevice.enumerateRecordingDevices"))) {
            return nullptr;
        }
        return new LocalDeviceCollection(m_engine, VirtualDevices::Kind::Recording,
                                         QStringLiteral("recordingDevices"));
    }
    int setPlaybackDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return setDevice("audioDevice.setPlaybackDevice", VirtualDevices::Kind::Playback, deviceId);
    }
    int getPlaybackDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return getDevice("audioDevice.getPlaybackDevice", VirtualDevices::Kind::Playback, deviceId);
    }
    int setRecordingDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return setDevice("audioDevice.setRecordingDevice", VirtualDevices::Kind::Recording,
                         deviceId);
    }
    int getRecordingDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return getDevice("audioDevice.getRecordingDevice", VirtualDevices::Kind::Recording,
                         deviceId);
    }
    int setPlaybackDeviceVolume(int volume) override
    {
        if (const auto forced = m_engine->called(
                QStringLiteral("audioDevice.setPlaybackDeviceVolume"), {num(volume)})) {
            return *forced;
        }
        // The first argument of setDeviceVolume() and deviceVolume() picks the side: false for
        // playback, true for recording.
        return m_engine->setDeviceVolume(false, volume);
    }
    int getPlaybackDeviceVolume(int *volume) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("audioDevice.getPlaybackDeviceVolume"))) {
            return *forced;
        }
        return m_engine->deviceVolume(false, volume);
    }
    int setRecordingDeviceVolume(int volume) override
    {
        if (const auto forced = m_engine->called(
                QStringLiteral("audioDevice.setRecordingDeviceVolume"), {num(volume)})) {
            return *forced;
        }
        return m_engine->setDeviceVolume(true, volume);
    }
    int getRecordingDeviceVolume(int *volume) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("audioDevice.getRecordingDeviceVolume"))) {
            return *forced;
        }
        return m_engine->deviceVolume(true, volume);
    }
    int startPlaybackDeviceTest(const char *testAudioFilePath) override
    {
        if (const auto forced = m_engine->called(
                QStringLiteral("audioDevice.startPlaybackDeviceTest"), {text(testAudioFilePath)})) {
            return *forced;
        }
        if (!testAudioFilePath) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->startPlaybackTest(QString::fromUtf8(testAudioFilePath));
    }
    int stopPlaybackDeviceTest() override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("audioDevice.stopPlaybackDeviceTest"))) {
            return *forced;
        }
        return m_engine->stopPlaybackTest();
    }
    int startRecordingDeviceTest(int indicationInterval) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("audioDevice.startRecordingDeviceTest"),
                               {num(indicationInterval)})) {
            return *forced;
        }
        return m_engine->startRecordingTest(indicationInterval);
    }
    int stopRecordingDeviceTest() override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("audioDevice.stopRecordingDeviceTest"))) {
            return *forced;
        }
        return m_engine->stopRecordingTest();
    }
    void release() override
    {
        m_engine->called(QStringLiteral("audioDevice.release"));
        delete this;
    }

private:
    // Shared by the playback and recording setters. The API name is handed in, so the record shows
    // the method the client really called.
    int setDevice(const char *name, VirtualDevices::Kind kind, const char *deviceId)
    {
        if (const auto forced = m_engine->called(QString::fromLatin1(name), {text(deviceId)})) {
            return *forced;
        }
        if (!deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->setCurrentDevice(kind, QString::fromUtf8(deviceId));
    }
    int getDevice(const char *name, VirtualDevices::Kind kind, char *deviceId)
    {
        if (const auto forced = m_engine->called(QString::fromLatin1(name))) {
            return *forced;
        }
        if (!deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        const QString id = m_engine->currentDevice(kind);
        // The buffer is filled before the result is chosen: without any device of the kind the
        // caller gets an empty string together with the not-ready error, never an untouched
        // buffer.
        LocalDeviceCollection::copyText(id, deviceId);
        return id.isEmpty() ? negative(ERR_NOT_READY) : 0;
    }

    LocalRtcEngine *m_engine;
};

class LocalVideoDeviceManager : public IVideoDeviceManager
{
public:
    explicit LocalVideoDeviceManager(LocalRtcEngine *engine)
        : m_engine(engine)
    {
    }

    IVideoDeviceCollection *enumerateVideoDevices() override
    {
        if (m_engine->called(QStringLiteral("videoDevice.enumerateVideoDevices"))) {
            return nullptr;
        }
        return new LocalDeviceCollection(m_engine, VirtualDevices::Kind::Camera,
                                         QStringLiteral("videoDevices"));
    }
    int startDeviceTest(view_t hwnd) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("videoDevice.startDeviceTest"), {pointer(hwnd)})) {
            return *forced;
        }
        // The window handle travels as an integer from here on. A null one is refused by
        // startCameraTest().
        return m_engine->startCameraTest(quintptr(hwnd));
    }
    int stopDeviceTest() override
    {
        if (const auto forced = m_engine->called(QStringLiteral("videoDevice.stopDeviceTest"))) {
            return *forced;
        }
        return m_engine->stopCameraTest();
    }
    int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (const auto forced
            = m_engine->called(QStringLiteral("videoDevice.setDevice"), {text(deviceId)})) {
            return *forced;
        }
        if (!deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        return m_engine->setCurrentDevice(VirtualDevices::Kind::Camera,
                                          QString::fromUtf8(deviceId));
    }
    int getDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (const auto forced = m_engine->called(QStringLiteral("videoDevice.getDevice"))) {
            return *forced;
        }
        if (!deviceId) {
            return negative(ERR_INVALID_ARGUMENT);
        }
        // Gives the device in use at this moment, which is the first one left when the chosen
        // camera has been unplugged.
        const QString id = m_engine->currentDevice(VirtualDevices::Kind::Camera);
        LocalDeviceCollection::copyText(id, deviceId);
        return id.isEmpty() ? negative(ERR_NOT_READY) : 0;
    }
    void release() override
    {
        m_engine->called(QStringLiteral("videoDevice.release"));
        delete this;
    }

private:
    LocalRtcEngine *m_engine;
};

// --- The engine ---------------------------------------------------------------

rtc::IRtcEngine *createAgoraRtcEngine()
{
    // The caller holds the only pointer and has to end the engine with release(), which deletes
    // it.
    return new LocalRtcEngine;
}

LocalRtcEngine::LocalRtcEngine()
{
    // The names also appear in the log when stopThreadsAtProgramEnd() finds a thread still
    // running. The threads are only prepared here; initialize() starts them.
    m_networkThread.setObjectName(QStringLiteral("rtc-network"));
    m_captureThread.setObjectName(QStringLiteral("rtc-capture"));
    CrashHandler::prepareOnStart(&m_networkThread);
    CrashHandler::prepareOnStart(&m_captureThread);
}

// Does no teardown of its own. release() stops the threads and frees what they used before it
// deletes the engine; destroying a QThread that still runs aborts the program.
LocalRtcEngine::~LocalRtcEngine() = default;

// Returns null when the engine is another implementation of the interface.
LocalRtcEngine *LocalRtcEngine::fromEngine(IRtcEngine *engine)
{
    return dynamic_cast<LocalRtcEngine *>(engine);
}

// The gate for API calls: writes the call to the record and the log, then looks up a forced result
// by name. No value means that the method goes on; any value, 0 included, is to be returned at
// once with nothing done. It takes m_mutex itself, so callers use it before they lock.
std::optional<int> LocalRtcEngine::called(const QString &name, const QStringList &args)
{
    m_calls.record(name, args);
    logLine(RtcCall{name, args}.toString());
    QMutexLocker lock(&m_mutex);
    const auto it = m_forced.constFind(name);
    if (it != m_forced.constEnd()) {
        return it.value();
    }
    return std::nullopt;
}

void LocalRtcEngine::logLine(const QString &line)
{
    m_log.write(line);
}

// Queues a function for the network thread. It runs after the caller has returned to its event
// loop even when posted from that thread itself, and posts from one thread run in the order they
// were made. Before initialize() there is no context object and the function is dropped.
template<typename F>
void LocalRtcEngine::postToNetwork(F &&function)
{
    if (m_networkContext) {
        QMetaObject::invokeMethod(m_networkContext, std::forward<F>(function),
                                  Qt::QueuedConnection);
    }
}

// Runs an event-handler call on the network thread.
template<typename F>
void LocalRtcEngine::postEvent(F &&function)
{
    // The handler is tested when the event runs, so an engine initialised without a handler simply
    // drops its events.
    postToNetwork([this, function = std::forward<F>(function)]() {
        if (m_handler) {
            function(m_handler);
        }
    });
}

// The name is the one passed to called(), such as parameter.setBool. The result holds for every
// later call of that name until it is replaced or clearForcedResults() runs.
void LocalRtcEngine::setForcedResult(const QString &call, int result)
{
    QMutexLocker lock(&m_mutex);
    m_forced.insert(call, result);
}

void LocalRtcEngine::clearForcedResults()
{
    QMutexLocker lock(&m_mutex);
    m_forced.clear();
}

void LocalRtcEngine::setStatsIntervalMs(int ms)
{
    // Stored as well as applied: without a running network thread the post is dropped, and
    // setUpNetwork() and onWelcomed() take the value from here. The floor of 10 ms keeps a zero or
    // negative value from making the timer fire without pause.
    m_statsIntervalMs = qMax(10, ms);
    postToNetwork([this] {
        if (m_statsTimer) {
            m_statsTimer->setInterval(m_statsIntervalMs);
        }
    });
}

int LocalRtcEngine::paintedFrames(view_t view) const
{
    return m_painter ? m_painter->paintedFrames(quintptr(view)) : 0;
}

QString LocalRtcEngine::appId() const
{
    QMutexLocker lock(&m_mutex);
    return m_config.appId;
}

QString LocalRtcEngine::parameter(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_config.parameters.value(key);
}

bool LocalRtcEngine::isInChannel() const
{
    QMutexLocker lock(&m_mutex);
    // Joining and Lost both count as not in the channel; only a welcome from the hub makes this
    // true.
    return m_config.channelState == ChannelState::Joined;
}

bool LocalRtcEngine::isHosting() const
{
    bool hosting = false;
    // The link belongs to the network thread, so the question is put there and waited for. Asked
    // from the network thread itself, a blocking call would wait for its own thread forever, so it
    // is skipped and the answer is false.
    if (m_networkContext && QThread::currentThread() != &m_networkThread) {
        QMetaObject::invokeMethod(
            m_networkContext, [this, &hosting] { hosting = m_link && m_link->isHosting(); },
            Qt::BlockingQueuedConnection);
    }
    return hosting;
}

unsigned int LocalRtcEngine::channelUid() const
{
    QMutexLocker lock(&m_mutex);
    return m_config.uid;
}

QString LocalRtcEngine::logFilePath() const
{
    return m_log.path();
}

QString LocalRtcEngine::hubFileName(const QString &appId, const QString &channel)
{
    // Hashing keeps any channel text out of the socket path; the application id
    // keeps meetings of different deployments apart.
    const QByteArray digest = QCryptographicHash::hash(appId.toUtf8() + '\n' + channel.toUtf8(),
                                                       QCryptographicHash::Sha256);
    // All participants with the same application id and channel work out the same name and so meet
    // at one hub. The line break in the hashed text keeps the id ab with channel c apart from the
    // id a with channel bc. 32 hex digits keep 128 bits of the digest and give the name a fixed
    // length, however long the channel name is.
    return QStringLiteral("talmire-rtc-") + QString::fromLatin1(digest.toHex().left(32));
}

// Counts from the accepted joinChannel() call, so the times reported with join and first-frame
// events include the wait for the hub. 0 before any join.
int LocalRtcEngine::elapsedMs() const
{
    return m_joinClock.isValid() ? int(m_joinClock.elapsed()) : 0;
}

// --- Life cycle ----------------------------------------------------------------

int LocalRtcEngine::initialize(const RtcEngineContext &context)
{
    // The application id is a credential: the log shows only whether one came.
    if (const auto forced
        = called(QStringLiteral("initialize"),
                 {pointer(context.eventHandler),
                  context.appId && *context.appId ? QStringLiteral("***") : QStringLiteral("null"),
                  pointer(context.context), QStringLiteral("0x%1").arg(context.areaCode, 0, 16)})) {
        return *forced;
    }
    if (!context.appId || !*context.appId) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        // A repeated call succeeds without doing anything: the handler of the first call stays,
        // and the threads are not started twice.
        if (m_config.initialized) {
            return 0;
        }
        m_config.initialized = true;
        m_config.appId = QString::fromUtf8(context.appId);
        // The first device of each kind is the starting choice; the id is empty when there is
        // none. currentDevice() looks again at every use, so a device plugged in later is still
        // found.
        m_config.cameraId = VirtualDevices::firstId(VirtualDevices::Kind::Camera);
        m_config.recordingId = VirtualDevices::firstId(VirtualDevices::Kind::Recording);
        m_config.playbackId = VirtualDevices::firstId(VirtualDevices::Kind::Playback);
    }
    // Set before the threads start, because they read it without a lock.
    m_handler = context.eventHandler;

    // The painter is moved to the application's main thread. Without an application object it
    // stays on the calling thread, and release() tells the two cases apart when deleting it.
    m_painter = new CanvasPainter;
    if (QCoreApplication::instance()) {
        m_painter->moveToThread(QCoreApplication::instance()->thread());
    }

    m_networkThread.start();
    m_captureThread.start();
    // These objects exist for the thread they live on: a function invoked on one of them runs on
    // its thread. A null m_networkContext also marks an engine without a network side for
    // postToNetwork() and isHosting().
    m_networkContext = new QObject;
    m_networkContext->moveToThread(&m_networkThread);
    m_captureContext = new QObject;
    m_captureContext->moveToThread(&m_captureThread);
    // Timers have to be made on the thread that serves them, so the setup runs over there. The
    // wait makes sure that they exist when initialize() returns; stopLink() uses them without a
    // null check.
    QMetaObject::invokeMethod(
        m_networkContext, [this] { setUpNetwork(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        m_captureContext,
        [this] {
            // The timer runs as long as the engine does. With nothing to capture it only checks at
            // the idle interval whether a picture is wanted; captureTick() switches it to the
            // frame rate and back.
            m_captureTimer = new QTimer(m_captureContext);
            m_captureTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_captureTimer, &QTimer::timeout, m_captureContext,
                             [this] { captureTick(); });
            m_captureTimer->start(kIdleCaptureCheckMs);
        },
        Qt::BlockingQueuedConnection);

    // Added only once the network context exists, since onDeviceListChanged() hands its news to
    // that thread and a post without a context is dropped.
    m_deviceListener
        = VirtualDevices::addListener([this](VirtualDevices::Kind kind, const QString &id,
                                             bool added) { onDeviceListChanged(kind, id, added); });

    // A program can end without releasing its engine (exit() on any thread,
    // main returning): the others see it leave, and the threads stop before
    // the static objects they read (the device list, Qt's own) are destroyed.
    // exit() destroys those in the reverse order of their making, so each
    // start asks anew.
    m_programEndLeave = ProgramEnd::add(ProgramEnd::Step::Leave, [this] { leaveAtProgramEnd(); });
    m_programEndStop
        = ProgramEnd::add(ProgramEnd::Step::StopThreads, [this] { stopThreadsAtProgramEnd(); });
    ProgramEnd::armAtExit();
    return 0;
}

void LocalRtcEngine::release(bool sync)
{
    // The sync argument is recorded but changes nothing. The steps below run in a fixed order:
    // first the sources of new work (device news, observer, capture), then the link, then the
    // threads, and last the objects that lived on them.
    called(QStringLiteral("release"), {flag(sync)});
    // Always synchronous: the client deletes its handler and observer right after.
    if (QThread::currentThread() == &m_networkThread
        || QThread::currentThread() == &m_captureThread) {
        // Waiting for a thread from within that same thread would never end, so the call is turned
        // down and the engine stays alive.
        logLine(QStringLiteral("release called from an engine callback; refused"));
        return;
    }
    // Waits for either of them while it runs on another thread.
    ProgramEnd::remove(std::exchange(m_programEndLeave, 0));
    ProgramEnd::remove(std::exchange(m_programEndStop, 0));
    // By a static object's end, after exit() stopped the threads: no thread
    // is left to tear down on, and the program ends anyway.
    if (m_stoppedForProgramEnd) {
        return;
    }
    // Cut off first, so that no device news is posted while the network side is taken down.
    if (m_deviceListener) {
        VirtualDevices::removeListener(m_deviceListener);
        m_deviceListener = 0;
    }
    {
        // The exclusive lock waits until an observer call in progress has returned, as those hold
        // the lock shared. After this block no new call can start, and the client may delete its
        // observer.
        std::unique_lock<std::shared_mutex> lock(m_observerMutex);
        m_observer = nullptr;
    }
    // A timer has to be deleted on its own thread. A tick in progress finishes before this runs,
    // and once the wait is over no further tick comes.
    if (m_captureContext) {
        QMetaObject::invokeMethod(
            m_captureContext,
            [this] {
                delete m_captureTimer;
                m_captureTimer = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    // Comes after the end of capturing, so that what the last tick posted lies ahead of the
    // teardown in the queue and still finds the link and timers it was meant for.
    if (m_networkContext) {
        QMetaObject::invokeMethod(
            m_networkContext, [this] { tearDownNetwork(); }, Qt::BlockingQueuedConnection);
    }
    m_captureThread.quit();
    m_captureThread.wait();
    m_networkThread.quit();
    m_networkThread.wait();
    // The context objects are deleted only when their threads have ended; until then a queued call
    // could still be running on them.
    delete m_captureContext;
    m_captureContext = nullptr;
    delete m_networkContext;
    m_networkContext = nullptr;
    if (m_painter) {
        // The painter may only be deleted directly on its own thread; from elsewhere the deletion
        // is left to that thread's event loop.
        if (m_painter->thread() == QThread::currentThread()) {
            delete m_painter;
        } else {
            m_painter->deleteLater();
        }
        m_painter = nullptr;
    }
    m_log.close();
    // The last step: no member may be touched after it, and the client's pointer is dead.
    delete this;
}

// Leaves the channel when the program ends without release(). The link is taken down on the
// network thread, and the wait for it is limited to kProgramEndStopMs, so that a busy thread
// cannot keep the program from ending.
void LocalRtcEngine::leaveAtProgramEnd()
{
    // From an engine callback the link goes with the process.
    if (QThread::currentThread() == &m_networkThread || !m_networkContext) {
        return;
    }
    {
        // Set before the link goes: deliverLocalFrame() looks at the live state and stops sending,
        // and a welcome still on its way is ignored by onWelcomed().
        QMutexLocker lock(&m_mutex);
        m_config.channelState = ChannelState::Idle;
    }
    // The others see the leave at once, and a hub hosted here closes, its
    // socket file with it. The application hears nothing: it is ending.
    auto done = std::make_shared<QSemaphore>();
    // Queued rather than blocking, so that the wait below can time out. The semaphore is shared
    // because the function may run after that timeout, when this method has already returned.
    QMetaObject::invokeMethod(
        m_networkContext,
        [this, done] {
            stopLink(true);
            done->release();
        },
        Qt::QueuedConnection);
    if (!done->tryAcquire(1, kProgramEndStopMs)) {
        logLine(QStringLiteral("the leave at the program's end did not finish in time"));
    }
}

void LocalRtcEngine::stopThreadsAtProgramEnd()
{
    // Only the threads stop: the program ends, and whatever else runs may hold
    // anything a release would take.
    m_stoppedForProgramEnd = true;
    // Both are told at once; then each is waited for.
    m_captureThread.quit();
    m_networkThread.quit();
    for (QThread *thread : {&m_captureThread, &m_networkThread}) {
        if (!ProgramEnd::quitThread(thread, kProgramEndStopMs)) {
            logLine(QStringLiteral("a thread did not end at the program's end: ")
                    + thread->objectName());
        }
    }
}

// The text is a constant that the caller must not free; the build number is optional.
const char *LocalRtcEngine::getVersion(int *build)
{
    called(QStringLiteral("getVersion"));
    if (build) {
        *build = kVersionBuild;
    }
    return kVersionText;
}

int LocalRtcEngine::queryInterface(INTERFACE_ID_TYPE iid, void **inter)
{
    if (const auto forced = called(QStringLiteral("queryInterface"), {num(iid)})) {
        return *forced;
    }
    // The checks come in this order so that the output can be cleared before anything else fails:
    // on every later error the caller finds a null pointer and not an old one.
    if (!inter) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    *inter = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_config.initialized) {
            return negative(ERR_NOT_INITIALIZED);
        }
    }
    switch (iid) {
    // The client turns the void pointer straight back into the interface type. The cast to that
    // same type has to happen before the conversion to void, since the address of a base can
    // differ from that of the whole object. The new object belongs to the caller, who ends it with
    // its release().
    case AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = static_cast<IAudioDeviceManager *>(new LocalAudioDeviceManager(this));
        return 0;
    case AGORA_IID_VIDEO_DEVICE_MANAGER:
        *inter = static_cast<IVideoDeviceManager *>(new LocalVideoDeviceManager(this));
        return 0;
    case AGORA_IID_RTC_ENGINE_PARAMETER:
        *inter = static_cast<IRtcEngineParameter *>(new LocalParameters(this));
        return 0;
    case AGORA_IID_MEDIA_ENGINE:
        *inter = static_cast<media::IMediaEngine *>(new LocalMediaEngine(this));
        return 0;
    }
    return negative(ERR_INVALID_ARGUMENT);
}

// --- Plain settings --------------------------------------------------------------

int LocalRtcEngine::setChannelProfile(CHANNEL_PROFILE_TYPE profile)
{
    if (const auto forced = called(QStringLiteral("setChannelProfile"), {num(profile)})) {
        return *forced;
    }
    if (profile != CHANNEL_PROFILE_COMMUNICATION && profile != CHANNEL_PROFILE_LIVE_BROADCASTING) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    m_config.channelProfile = profile;
    return 0;
}

int LocalRtcEngine::setClientRole(CLIENT_ROLE_TYPE role)
{
    if (const auto forced = called(QStringLiteral("setClientRole"), {num(role)})) {
        return *forced;
    }
    if (role != CLIENT_ROLE_BROADCASTER && role != CLIENT_ROLE_AUDIENCE) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.clientRole = role;
    }
    // The role is part of the published state: for an audience member both audio and video count
    // as muted, whatever the other switches say. The state is worked out on the network thread, so
    // the lock is given up first.
    publishStateChanged();
    return 0;
}

// Accepts any profile and scenario and changes nothing; only the call is recorded.
int LocalRtcEngine::setAudioProfile(AUDIO_PROFILE_TYPE profile, AUDIO_SCENARIO_TYPE scenario)
{
    if (const auto forced
        = called(QStringLiteral("setAudioProfile"), {num(profile), num(scenario)})) {
        return *forced;
    }
    return 0;
}

int LocalRtcEngine::startPreview()
{
    if (const auto forced = called(QStringLiteral("startPreview"))) {
        return *forced;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_config.initialized) {
        return negative(ERR_NOT_INITIALIZED);
    }
    // Only a flag: captureTick() sees it at its next idle check, so the camera starts shortly
    // after this call and not within it.
    m_config.previewRunning = true;
    return 0;
}

int LocalRtcEngine::stopPreview()
{
    if (const auto forced = called(QStringLiteral("stopPreview"))) {
        return *forced;
    }
    QMutexLocker lock(&m_mutex);
    // Capturing goes on if the channel or a camera test still needs it; captureTick() weighs all
    // three reasons together.
    m_config.previewRunning = false;
    return 0;
}

int LocalRtcEngine::enableVideo()
{
    if (const auto forced = called(QStringLiteral("enableVideo"))) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.videoEnabled = true;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::disableVideo()
{
    if (const auto forced = called(QStringLiteral("disableVideo"))) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Stops the camera as well as the publishing, since both captureTick() and
        // publishedStateLocked() look at this switch. Whether the camera itself is on is kept
        // apart in localVideoEnabled and survives.
        m_config.videoEnabled = false;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::enableAudio()
{
    if (const auto forced = called(QStringLiteral("enableAudio"))) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.audioEnabled = true;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::disableAudio()
{
    if (const auto forced = called(QStringLiteral("disableAudio"))) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.audioEnabled = false;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::enableLocalVideo(bool enabled)
{
    if (const auto forced = called(QStringLiteral("enableLocalVideo"), {flag(enabled)})) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Turns the camera itself off, so the local picture stops too. It does not touch an
        // external source: publishedStateLocked() asks for either that source or the camera.
        m_config.localVideoEnabled = enabled;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::muteLocalAudioStream(bool mute)
{
    if (const auto forced = called(QStringLiteral("muteLocalAudioStream"), {flag(mute)})) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        // While muted, localLevel() gives 0, except during a recording test, where the user wants
        // to see the microphone move.
        m_config.localAudioMuted = mute;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::muteLocalVideoStream(bool mute)
{
    if (const auto forced = called(QStringLiteral("muteLocalVideoStream"), {flag(mute)})) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Muting ends the publishing only. captureTick() does not look at this flag, so the local
        // view goes on.
        m_config.localVideoMuted = mute;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::muteRemoteAudioStream(unsigned int uid, bool mute)
{
    if (const auto forced
        = called(QStringLiteral("muteRemoteAudioStream"), {num(uid), flag(mute)})) {
        return *forced;
    }
    QMutexLocker lock(&m_mutex);
    if (mute) {
        // Nothing goes to the hub for this: the user's level still arrives and reportVolumes()
        // counts it as silence. The uid may be set before that user joins.
        m_config.remoteAudioMuted.insert(uid);
    } else {
        m_config.remoteAudioMuted.remove(uid);
    }
    return 0;
}

int LocalRtcEngine::muteRemoteVideoStream(unsigned int uid, bool mute)
{
    if (const auto forced
        = called(QStringLiteral("muteRemoteVideoStream"), {num(uid), flag(mute)})) {
        return *forced;
    }
    // What the hub is asked to send: nothing while muted. After unmuting it is the stream picked
    // for this user in setRemoteVideoStreamType(), or else the default one, so that a user set to
    // the low stream comes back on the low stream.
    quint8 stream = HubProtocol::StreamNone;
    {
        QMutexLocker lock(&m_mutex);
        if (mute) {
            m_config.remoteVideoMuted.insert(uid);
        } else {
            m_config.remoteVideoMuted.remove(uid);
            stream = quint8(m_config.remoteStreamTypes.value(uid, m_config.remoteDefaultStream));
        }
    }
    postToNetwork([this, uid, stream] {
        // Without a link nothing needs sending, since startLink() hands the stored mutes and
        // stream choices to each new link.
        if (m_link) {
            m_link->setSubscription(uid, stream);
        }
    });
    return 0;
}

int LocalRtcEngine::muteAllRemoteAudioStreams(bool mute)
{
    if (const auto forced = called(QStringLiteral("muteAllRemoteAudioStreams"), {flag(mute)})) {
        return *forced;
    }
    // Goes the way of the parameter, so that the method and the parameter key drive one and the
    // same switch. The mutes of single users are kept apart: lifting the general mute leaves those
    // in force.
    return applyParameter(QStringLiteral("rtc.audio.mute_peers"), mute ? "true" : "false");
}

int LocalRtcEngine::muteAllRemoteVideoStreams(bool mute)
{
    if (const auto forced = called(QStringLiteral("muteAllRemoteVideoStreams"), {flag(mute)})) {
        return *forced;
    }
    return applyParameter(QStringLiteral("rtc.video.mute_peers"), mute ? "true" : "false");
}

int LocalRtcEngine::enableLoopbackRecording(bool enabled, const char *deviceName)
{
    if (const auto forced
        = called(QStringLiteral("enableLoopbackRecording"), {flag(enabled), text(deviceName)})) {
        return *forced;
    }
    QMutexLocker lock(&m_mutex);
    m_config.loopback = enabled;
    return 0;
}

int LocalRtcEngine::startAudioMixing(const char *filePath, bool loopback, bool replace, int cycle)
{
    if (const auto forced = called(QStringLiteral("startAudioMixing"),
                                   {text(filePath), flag(loopback), flag(replace), num(cycle)})) {
        return *forced;
    }
    // The cycle count has to be positive or exactly -1; 0 and anything below -1 are refused.
    if (!filePath || (cycle <= 0 && cycle != -1)) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    // No sound output: the file only has to be there.
    return QFileInfo(QString::fromUtf8(filePath)).isFile() ? 0 : negative(ERR_INVALID_ARGUMENT);
}

int LocalRtcEngine::stopAudioMixing()
{
    if (const auto forced = called(QStringLiteral("stopAudioMixing"))) {
        return *forced;
    }
    return 0;
}

int LocalRtcEngine::enableAudioVolumeIndication(int interval, int smooth, bool reportVad)
{
    if (const auto forced = called(QStringLiteral("enableAudioVolumeIndication"),
                                   {num(interval), num(smooth), flag(reportVad)})) {
        return *forced;
    }
    // Built as the parameter value, so the lower limit of the interval and the range of the
    // smoothing are enforced in one place, applyParameter().
    json value = {{"interval", interval}, {"smooth", smooth}, {"vad", reportVad ? 1 : 0}};
    return applyParameter(QStringLiteral("che.audio.volume_indication"),
                          QByteArray::fromStdString(value.dump()));
}

int LocalRtcEngine::setVideoEncoderConfiguration(const VideoEncoderConfiguration &config)
{
    if (const auto forced = called(QStringLiteral("setVideoEncoderConfiguration"),
                                   {QStringLiteral("{%1, %2, %3, %4, %5, %6, %7, %8, %9}")
                                        .arg(config.dimensions.width)
                                        .arg(config.dimensions.height)
                                        .arg(config.frameRate)
                                        .arg(config.minFrameRate)
                                        .arg(config.bitrate)
                                        .arg(config.minBitrate)
                                        .arg(config.orientationMode)
                                        .arg(config.degradationPreference)
                                        .arg(config.mirrorMode)})) {
        return *forced;
    }
    // The frame rate has to be above 0 because captureTick() and pushExternalFrame() divide by it.
    // For the bitrate, -1 is the lowest value taken.
    if (!I420Image::validSize(config.dimensions.width, config.dimensions.height)
        || config.frameRate <= 0 || config.bitrate < -1) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    m_config.width = config.dimensions.width;
    m_config.height = config.dimensions.height;
    // A higher rate is capped without an error. A running capture picks up new size and rate at
    // its next tick, because each tick works on a fresh copy of the settings.
    m_config.frameRate = qMin(config.frameRate, kMaxFrameRate);
    m_config.bitrate = config.bitrate;
    return 0;
}

int LocalRtcEngine::enableDualStreamMode(bool enabled)
{
    if (const auto forced = called(QStringLiteral("enableDualStreamMode"), {flag(enabled)})) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Has two effects: the published state tells the others that a low stream exists, and
        // deliverLocalFrame() starts to set aside pictures for it.
        m_config.dualStream = enabled;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::setRemoteDefaultVideoStreamType(REMOTE_VIDEO_STREAM_TYPE streamType)
{
    if (const auto forced
        = called(QStringLiteral("setRemoteDefaultVideoStreamType"), {num(streamType)})) {
        return *forced;
    }
    if (streamType != REMOTE_VIDEO_STREAM_HIGH && streamType != REMOTE_VIDEO_STREAM_LOW) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.remoteDefaultStream = streamType;
    }
    postToNetwork([this, streamType] {
        if (m_link) {
            m_link->setDefaultStream(quint8(streamType));
        }
    });
    return 0;
}

int LocalRtcEngine::setRemoteVideoStreamType(unsigned int uid, REMOTE_VIDEO_STREAM_TYPE streamType)
{
    if (const auto forced
        = called(QStringLiteral("setRemoteVideoStreamType"), {num(uid), num(streamType)})) {
        return *forced;
    }
    if (streamType != REMOTE_VIDEO_STREAM_HIGH && streamType != REMOTE_VIDEO_STREAM_LOW) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    bool muted = false;
    {
        QMutexLocker lock(&m_mutex);
        m_config.remoteStreamTypes.insert(uid, streamType);
        // For a muted user the choice is only stored. Sending it would replace the request for no
        // stream and bring the video back; muteRemoteVideoStream() applies it on unmuting.
        muted = m_config.remoteVideoMuted.contains(uid);
    }
    if (!muted) {
        postToNetwork([this, uid, streamType] {
            if (m_link) {
                m_link->setSubscription(uid, quint8(streamType));
            }
        });
    }
    return 0;
}

int LocalRtcEngine::setupLocalVideo(const VideoCanvas &canvas)
{
    if (const auto forced = called(QStringLiteral("setupLocalVideo"), {canvasText(canvas)})) {
        return *forced;
    }
    quintptr previous = 0;
    {
        QMutexLocker lock(&m_mutex);
        previous = m_config.localCanvas.view;
        m_config.localCanvas = Canvas{quintptr(canvas.view), canvas.renderMode, canvas.mirrorMode};
    }
    // The painter drops the old view only when the view really changes. Setting the same view
    // again with another render or mirror mode keeps it and takes effect with the next picture.
    if (previous && previous != quintptr(canvas.view) && m_painter) {
        m_painter->forget(previous);
    }
    return 0;
}

int LocalRtcEngine::setupRemoteVideo(const VideoCanvas &canvas)
{
    if (const auto forced = called(QStringLiteral("setupRemoteVideo"), {canvasText(canvas)})) {
        return *forced;
    }
    // uid 0 stands for the local user, as in reportVolumes(), so it can never name a remote one;
    // joinChannel() swaps a 0 for a random uid.
    if (canvas.uid == 0) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    quintptr previous = 0;
    {
        QMutexLocker lock(&m_mutex);
        previous = m_config.remoteCanvases.value(canvas.uid).view;
        // A canvas may be set before its user joins, as it is stored by uid and looked up for each
        // frame. A null view removes the entry, and onFrame() then paints nothing for that user.
        if (canvas.view) {
            m_config.remoteCanvases.insert(
                canvas.uid, Canvas{quintptr(canvas.view), canvas.renderMode, canvas.mirrorMode});
        } else {
            m_config.remoteCanvases.remove(canvas.uid);
        }
    }
    if (previous && previous != quintptr(canvas.view) && m_painter) {
        m_painter->forget(previous);
    }
    return 0;
}

int LocalRtcEngine::setBeautyEffectOptions(bool enabled, BeautyOptions options)
{
    if (const auto forced = called(QStringLiteral("setBeautyEffectOptions"),
                                   {flag(enabled), QStringLiteral("{%1, %2, %3, %4}")
                                                       .arg(options.lighteningContrastLevel)
                                                       .arg(real(options.lighteningLevel))
                                                       .arg(real(options.smoothnessLevel))
                                                       .arg(real(options.rednessLevel))})) {
        return *forced;
    }
    // Written as two positive comparisons, so that a NaN fails and is refused like any value
    // outside 0 to 1. The options are checked even when the effect is being switched off.
    auto inUnit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    if (options.lighteningContrastLevel < 0 || options.lighteningContrastLevel > 2
        || !inUnit(options.lighteningLevel) || !inUnit(options.smoothnessLevel)
        || !inUnit(options.rednessLevel)) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    m_config.beautyOn = enabled;
    m_config.beauty = options;
    return 0;
}

int LocalRtcEngine::setParameters(const char *parameters)
{
    if (const auto forced = called(QStringLiteral("setParameters"), {text(parameters)})) {
        return *forced;
    }
    if (!parameters) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    return applyParameters(QByteArray(parameters));
}

int LocalRtcEngine::setLogFile(const char *filePath)
{
    if (const auto forced = called(QStringLiteral("setLogFile"), {text(filePath)})) {
        return *forced;
    }
    if (!filePath || !*filePath) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    if (!m_log.open(QString::fromUtf8(filePath))) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    logLine(QStringLiteral("log file opened, engine %1").arg(QLatin1String(kVersionText)));
    return 0;
}

int LocalRtcEngine::setLogFileSize(unsigned int fileSizeInKBytes)
{
    if (const auto forced = called(QStringLiteral("setLogFileSize"), {num(fileSizeInKBytes)})) {
        return *forced;
    }
    if (fileSizeInKBytes == 0) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    // Widened before the multiplication: 4194304 KB times 1024 is 2 to the power 32, which would
    // wrap to 0 in 32 bits.
    m_log.setMaxBytes(qint64(fileSizeInKBytes) * 1024);
    return 0;
}

// --- Parameters -------------------------------------------------------------------

int LocalRtcEngine::applyParameters(const QByteArray &jsonText)
{
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which is tested below, instead of throwing through the API.
    const json object
        = json::parse(jsonText.constData(), jsonText.constData() + jsonText.size(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    int result = 0;
    // Each key is applied on its own. A refused one does not stop the rest or undo earlier ones,
    // and the call returns the code of the last failure: with one good and one bad key, the good
    // one holds and the result is still an error.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const int r = applyParameter(QString::fromStdString(it.key()),
                                     QByteArray::fromStdString(it.value().dump()));
        if (r != 0) {
            result = r;
        }
    }
    return result;
}

int LocalRtcEngine::applyParameter(const QString &key, const QByteArray &jsonValue)
{
    // The value has to be valid JSON whatever the key. An unknown key is stored too, so
    // parameter() can read it back. A refused value of a known key returns before that, and the
    // earlier stored text stays.
    const json value = json::parse(jsonValue.constData(), jsonValue.constData() + jsonValue.size(),
                                   nullptr, false);
    if (value.is_discarded()) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    bool on = false;
    // These three note what the network thread has to be told. The posts follow after the lock is
    // given up, and a key that concerns nobody else sets none of them.
    bool stateChanged = false;
    bool receiveChanged = false;
    bool volumeChanged = false;
    {
        QMutexLocker lock(&m_mutex);
        Config &c = m_config;
        if (key == QLatin1String("che.video.lowBitRateStreamParameter")) {
            int width = 0;
            int height = 0;
            int frameRate = 0;
            int bitRate = 0;
            // Width, height and frame rate are all required, and nothing is stored until each has
            // passed, so a bad value leaves the old low stream settings whole.
            if (!value.is_object() || !readInt(value, "width", &width)
                || !readInt(value, "height", &height) || !readInt(value, "frameRate", &frameRate)
                || !I420Image::validSize(width, height) || frameRate <= 0) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            // Optional: without the key the bitrate stays at the 0 set above.
            readInt(value, "bitRate", &bitRate);
            c.lowWidth = width;
            c.lowHeight = height;
            c.lowFrameRate = qMin(frameRate, kMaxFrameRate);
            c.lowBitrate = bitRate;
        } else if (key == QLatin1String("rtc.video.capture")
                   || key == QLatin1String("che.video.local.capture")) {
            if (!readBool(value, &on)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            // Two keys drive this one switch, so the last one written wins. It works next to
            // enableLocalVideo(): the camera runs only when both are on.
            c.paramCapture = on;
            stateChanged = true;
        } else if (key == QLatin1String("che.video.local.render")) {
            if (!readBool(value, &on)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            // Read for each picture in deliverLocalFrame(). The others cannot notice it, so no
            // state change is announced.
            c.paramRender = on;
        } else if (key == QLatin1String("che.video.local.send")) {
            if (!readBool(value, &on)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            // Switched off, the camera and the local view go on while the published state shows
            // the video as muted.
            c.paramSend = on;
            stateChanged = true;
        } else if (key == QLatin1String("che.audio.volume_indication")) {
            int interval = 0;
            int smooth = 3;
            int vad = 0;
            if (!value.is_object() || !readInt(value, "interval", &interval)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            readInt(value, "smooth", &smooth);
            readInt(value, "vad", &vad);
            // 0 or less turns the reports off; anything shorter than the minimum is raised to it
            // rather than refused.
            c.volumeIntervalMs = interval <= 0 ? 0 : qMax(interval, kMinVolumeIntervalMs);
            // The weight of the previous level in reportVolumes(): 0 passes each level on
            // unsmoothed, 10 is the slowest.
            c.volumeSmooth = qBound(0, smooth, 10);
            c.volumeVad = vad != 0;
            volumeChanged = true;
        } else if (key == QLatin1String("rtc.audio.mute_peers")) {
            if (!readBool(value, &on)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            c.allRemoteAudioMuted = on;
            receiveChanged = true;
        } else if (key == QLatin1String("rtc.video.mute_peers")) {
            if (!readBool(value, &on)) {
                return negative(ERR_INVALID_ARGUMENT);
            }
            c.allRemoteVideoMuted = on;
            receiveChanged = true;
        }
        // Other keys (resize, capture type, H.264 interoperation) change nothing here.
        c.parameters.insert(key, QString::fromStdString(value.dump()));
    }
    if (stateChanged) {
        publishStateChanged();
    }
    if (receiveChanged) {
        postToNetwork([this] {
            if (!m_link) {
                return;
            }
            // Read again when the post runs, so that after several quick switches the hub still
            // ends up with the latest values. The lock is given up before the call, so that the
            // link never runs its own code under m_mutex.
            QMutexLocker lock(&m_mutex);
            const quint8 flags = (m_config.allRemoteVideoMuted ? 0 : HubProtocol::ReceiveVideo)
                                 | (m_config.allRemoteAudioMuted ? 0 : HubProtocol::ReceiveAudio);
            lock.unlock();
            m_link->setReceive(flags);
        });
    }
    if (volumeChanged) {
        postToNetwork([this] { updateVolumeTimer(); });
    }
    return 0;
}

// --- Devices ------------------------------------------------------------------------

QVector<VirtualDevices::Device> LocalRtcEngine::devices(VirtualDevices::Kind kind) const
{
    return VirtualDevices::devices(kind);
}

QString LocalRtcEngine::currentDevice(VirtualDevices::Kind kind) const
{
    // Only the id is copied under the lock; the device list is asked afterwards, without holding
    // m_mutex.
    QString chosen;
    {
        QMutexLocker lock(&m_mutex);
        switch (kind) {
        case VirtualDevices::Kind::Recording:
            chosen = m_config.recordingId;
            break;
        case VirtualDevices::Kind::Playback:
            chosen = m_config.playbackId;
            break;
        case VirtualDevices::Kind::Camera:
            chosen = m_config.cameraId;
            break;
        }
    }
    // An unplugged device gives way to the first one left, as the system does.
    if (!chosen.isEmpty() && VirtualDevices::contains(kind, chosen)) {
        return chosen;
    }
    // Empty when no device of the kind is left. The stored choice is not overwritten, so the
    // chosen device is used again once it is plugged back in.
    return VirtualDevices::firstId(kind);
}

int LocalRtcEngine::setCurrentDevice(VirtualDevices::Kind kind, const QString &id)
{
    // Checked against the live list, so an id remembered from an earlier snapshot is refused when
    // its device is gone.
    if (!VirtualDevices::contains(kind, id)) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        switch (kind) {
        case VirtualDevices::Kind::Recording:
            m_config.recordingId = id;
            break;
        case VirtualDevices::Kind::Playback:
            m_config.playbackId = id;
            break;
        case VirtualDevices::Kind::Camera:
            m_config.cameraId = id;
            break;
        }
    }
    // Only the camera enters the published state. For the audio kinds the state comes out the
    // same, and publishStateChanged() then sends nothing.
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::setDeviceVolume(bool recording, int volume)
{
    // The scale on which localLevel() applies the recording volume: 255 is the full level, 128
    // about half.
    if (volume < 0 || volume > 255) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    (recording ? m_config.recordingVolume : m_config.playbackVolume) = volume;
    return 0;
}

int LocalRtcEngine::deviceVolume(bool recording, int *volume) const
{
    if (!volume) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    *volume = recording ? m_config.recordingVolume : m_config.playbackVolume;
    return 0;
}

int LocalRtcEngine::startRecordingTest(int intervalMs)
{
    // Unlike the volume_indication parameter, which raises a short interval to the minimum, a test
    // refuses it.
    if (intervalMs < kMinVolumeIntervalMs) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_config.recordingTest = true;
        m_config.recordingTestIntervalMs = intervalMs;
    }
    // Needs no channel: updateVolumeTimer() runs the reports for a test even without a link, and
    // its interval goes before that of the channel.
    postToNetwork([this] { updateVolumeTimer(); });
    return 0;
}

int LocalRtcEngine::stopRecordingTest()
{
    {
        QMutexLocker lock(&m_mutex);
        m_config.recordingTest = false;
    }
    postToNetwork([this] { updateVolumeTimer(); });
    return 0;
}

int LocalRtcEngine::startPlaybackTest(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    QMutexLocker lock(&m_mutex);
    m_config.playbackTest = true;
    return 0;
}

int LocalRtcEngine::stopPlaybackTest()
{
    QMutexLocker lock(&m_mutex);
    m_config.playbackTest = false;
    return 0;
}

int LocalRtcEngine::startCameraTest(quintptr view)
{
    QMutexLocker lock(&m_mutex);
    if (!view) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    // The view alone is reason enough for captureTick() to run the camera, without preview or
    // channel.
    m_config.cameraTestView = view;
    return 0;
}

int LocalRtcEngine::stopCameraTest()
{
    quintptr view = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Taken and cleared in one step under the lock, so that new ticks no longer paint there;
        // the painter is told after the lock is gone.
        view = m_config.cameraTestView;
        m_config.cameraTestView = 0;
    }
    if (view && m_painter) {
        m_painter->forget(view);
    }
    return 0;
}

void LocalRtcEngine::onDeviceListChanged(VirtualDevices::Kind kind, const QString &id, bool added)
{
    // Called with the device list locked: only hand the news to our thread.
    const int state = added ? MEDIA_DEVICE_STATE_ACTIVE : MEDIA_DEVICE_STATE_UNPLUGGED;
    // The bytes are captured by value in the events below, so the pointer given to the handler
    // stays good for the length of the call, long after the id passed in here has gone.
    const QByteArray deviceId = id.toUtf8();
    if (kind == VirtualDevices::Kind::Camera) {
        postEvent([deviceId, state](IRtcEngineEventHandler *handler) {
            handler->onVideoDeviceStateChanged(deviceId.constData(), VIDEO_CAPTURE_DEVICE, state);
        });
        // Whether the camera is there is part of the published state, so the others may have to
        // learn of the change.
        postToNetwork([this] { publishStateChanged(); });
    } else {
        const int type = kind == VirtualDevices::Kind::Recording ? AUDIO_RECORDING_DEVICE
                                                                 : AUDIO_PLAYOUT_DEVICE;
        postEvent([deviceId, type, state](IRtcEngineEventHandler *handler) {
            handler->onAudioDeviceStateChanged(deviceId.constData(), type, state);
        });
    }
}

// --- Frame observer and external source ----------------------------------------------

int LocalRtcEngine::registerObserver(media::IVideoFrameObserver *observer)
{
    // Takes the lock exclusively, while observer calls hold it shared: when this returns, no call
    // to the previous observer is still running and it may be deleted. For the same reason it must
    // not be called from within an observer callback, where it would wait for itself.
    std::unique_lock<std::shared_mutex> lock(m_observerMutex);
    m_observer = observer;
    return 0;
}

int LocalRtcEngine::setExternalSource(bool enable)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_config.initialized) {
            return negative(ERR_NOT_INITIALIZED);
        }
        // Replaces the camera: captureTick() stops at its next tick, and the video can be
        // published even with no camera plugged in.
        m_config.externalSource = enable;
    }
    publishStateChanged();
    return 0;
}

int LocalRtcEngine::pushExternalFrame(const media::ExternalVideoFrame &frame)
{
    // One copy serves the whole push, so size, frame rate and canvas belong together even if a
    // setting changes meanwhile.
    Config config;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_config.externalSource) {
            return negative(ERR_NOT_READY);
        }
        config = m_config;
    }
    // The stride counts pixels, not bytes, and stands for the full width before cropping. With a
    // stride of 1920 and 8 pixels cropped on each side, 1904 columns are left.
    const int fullWidth = frame.stride;
    const int fullHeight = frame.height;
    const int width = fullWidth - frame.cropLeft - frame.cropRight;
    const int height = fullHeight - frame.cropTop - frame.cropBottom;
    // The limit on the full size keeps the row and offset arithmetic below well within its types.
    // The picture left after cropping needs at least 2x2 pixels.
    if (frame.type != media::ExternalVideoFrame::VIDEO_BUFFER_RAW_DATA || !frame.buffer
        || fullWidth <= 0 || fullHeight <= 0 || fullWidth > 4 * I420Image::kMaxDimension
        || fullHeight > 4 * I420Image::kMaxDimension || frame.cropLeft < 0 || frame.cropTop < 0
        || frame.cropRight < 0 || frame.cropBottom < 0 || width < 2 || height < 2) {
        return negative(ERR_INVALID_ARGUMENT);
    }

    // The encoder size bounds what is sent; the pushed picture is fitted into it.
    const QSize size = fitInto(width, height, config.width, config.height);
    I420Image full = I420Image::allocate(qMin(width, I420Image::kMaxDimension),
                                         qMin(height, I420Image::kMaxDimension));
    const uint8_t *base = static_cast<const uint8_t *>(frame.buffer);
    switch (frame.format) {
    case media::ExternalVideoFrame::VIDEO_PIXEL_BGRA:
    case media::ExternalVideoFrame::VIDEO_PIXEL_RGBA: {
        const int rowBytes = fullWidth * 4;
        // Skips the cropped rows, then the cropped pixels of the first row. With a stride of 1920,
        // a top crop of 10 and a left crop of 8 this is 10 * 7680 + 32 = 76832 bytes. Cropping on
        // the right and at the bottom needs no step here, as the smaller width and height leave it
        // out.
        const uint8_t *src = base + qint64(frame.cropTop) * rowBytes + frame.cropLeft * 4;
        // libyuv names formats by their order in a 32-bit word: BGRA bytes are "ARGB".
        auto convert = frame.format == media::ExternalVideoFrame::VIDEO_PIXEL_BGRA
                           ? libyuv::ARGBToI420
                           : libyuv::ABGRToI420;
        convert(src, rowBytes, full.mutableY(), full.yStride(), full.mutableU(), full.uvStride(),
                full.mutableV(), full.uvStride(), full.width, full.height);
        break;
    }
    case media::ExternalVideoFrame::VIDEO_PIXEL_I420: {
        // The planes of the pushed picture lie one after another at the full, uncropped size, so
        // the starts of U and V follow from the full width and height, not from the cropped ones.
        const int chromaStride = I420Image::chromaWidth(fullWidth);
        const uint8_t *y = base;
        const uint8_t *u = y + qint64(fullWidth) * fullHeight;
        const uint8_t *v = u + qint64(chromaStride) * I420Image::chromaHeight(fullHeight);
        // Chroma has half the resolution, so its crop is half as large, rounded down: with a left
        // crop of 5 the luma starts at column 5 and the chroma at column 2.
        const int cx = frame.cropLeft / 2;
        const int cy = frame.cropTop / 2;
        libyuv::I420Copy(y + qint64(frame.cropTop) * fullWidth + frame.cropLeft, fullWidth,
                         u + qint64(cy) * chromaStride + cx, chromaStride,
                         v + qint64(cy) * chromaStride + cx, chromaStride, full.mutableY(),
                         full.yStride(), full.mutableU(), full.uvStride(), full.mutableV(),
                         full.uvStride(), full.width, full.height);
        break;
    }
    default:
        return negative(ERR_NOT_SUPPORTED);
    }
    const I420Image image = full.scaled(size.width(), size.height());

    {
        // Pushes faster than the encoder's frame rate are thinned out.
        QMutexLocker lock(&m_publishMutex);
        const qint64 now = nowMs();
        // Half a frame period is the least distance between two accepted pushes. At 15 frames a
        // second a period is 66 ms, so a push less than 33 ms after the last accepted one is
        // dropped, still with a result of 0. A stored time of 0 means that nothing was accepted
        // yet.
        if (m_lastExternalMs && now - m_lastExternalMs < 1000 / config.frameRate / 2) {
            return 0;
        }
        m_lastExternalMs = now;
    }
    m_capturedFrames++;
    // A positive stamp of the client is kept and travels with the frame, and receivers work out
    // their delay from it; without one the present time is used.
    deliverLocalFrame(image, frame.timestamp > 0 ? frame.timestamp : nowMs(), config);
    return 0;
}

// --- Capture and publishing ---------------------------------------------------------------

quint8 LocalRtcEngine::publishedStateLocked() const
{
    // The caller has to hold m_mutex, since the settings are read in place. Example: a broadcaster
    // with audio on, video muted and dual stream on yields the bits VideoMuted and DualStream.
    const Config &c = m_config;
    const bool broadcaster = c.clientRole == CLIENT_ROLE_BROADCASTER;
    const bool cameraOn
        = c.localVideoEnabled && c.paramCapture
          && VirtualDevices::contains(VirtualDevices::Kind::Camera,
                                      c.cameraId.isEmpty()
                                          ? VirtualDevices::firstId(VirtualDevices::Kind::Camera)
                                          : c.cameraId);
    // All of these have to hold at once, and the picture may come from the external source or from
    // the camera. This is also the last word on sending: deliverLocalFrame() asks for the same bit
    // before each picture.
    const bool videoOn = broadcaster && c.videoEnabled && !c.localVideoMuted && c.paramSend
                         && (c.externalSource || cameraOn);
    const bool audioOn = broadcaster && c.audioEnabled && !c.localAudioMuted;
    quint8 state = 0;
    if (!audioOn) {
        state |= HubProtocol::AudioMuted;
    }
    if (!videoOn) {
        state |= HubProtocol::VideoMuted;
    }
    if (c.dualStream) {
        state |= HubProtocol::DualStream;
    }
    return state;
}

void LocalRtcEngine::publishStateChanged()
{
    postToNetwork([this] {
        if (!m_link) {
            return;
        }
        QMutexLocker lock(&m_mutex);
        const quint8 state = publishedStateLocked();
        lock.unlock();
        // Only a real change goes out, so setters may call this freely after any change.
        // m_sentState is used on the network thread alone and needs no lock. Without a link
        // nothing is lost, because startLink() works the state out afresh.
        if (state != m_sentState) {
            m_sentState = state;
            m_link->setState(state);
        }
    });
}

void LocalRtcEngine::captureTick()
{
    Config config;
    QString camera;
    {
        QMutexLocker lock(&m_mutex);
        config = m_config;
    }
    // Outside the block above, because currentDevice() takes m_mutex itself.
    camera = currentDevice(VirtualDevices::Kind::Camera);
    const bool inChannel = config.channelState == ChannelState::Joined;
    // The switches all have to be on, and beyond that somebody has to want the picture: the
    // preview, the channel or a camera test. An external source takes the place of the camera and
    // stops the capture here.
    const bool wanted = config.initialized && config.videoEnabled && config.localVideoEnabled
                        && config.paramCapture && !config.externalSource && !camera.isEmpty()
                        && (config.previewRunning || inChannel || config.cameraTestView);
    if (!wanted) {
        // Acts only on the change from running to stopped, so the client hears of the stop once
        // and not at every idle check.
        if (m_capturing) {
            m_capturing = false;
            m_captureTimer->setInterval(kIdleCaptureCheckMs);
            // Tells the two reasons for a stop apart: a missing camera is reported as a failure
            // with device-not-found, everything else as an ordinary stop.
            const bool noCamera = camera.isEmpty();
            postEvent([noCamera](IRtcEngineEventHandler *handler) {
                handler->onLocalVideoStateChanged(
                    noCamera ? LOCAL_VIDEO_STREAM_STATE_FAILED : LOCAL_VIDEO_STREAM_STATE_STOPPED,
                    noCamera ? LOCAL_VIDEO_STREAM_ERROR_DEVICE_NOT_FOUND
                             : LOCAL_VIDEO_STREAM_ERROR_OK);
                handler->onVideoStopped();
            });
        }
        return;
    }
    if (!m_capturing) {
        m_capturing = true;
        {
            // deliverLocalFrame() reads both of these under the same mutex, possibly on the thread
            // of an external pusher. The reset makes each new start of the capture report its
            // first picture again, with the time counted from here.
            QMutexLocker lock(&m_publishMutex);
            m_firstLocalFrame = false;
            m_captureClock.start();
        }
        postEvent([](IRtcEngineEventHandler *handler) {
            handler->onLocalVideoStateChanged(LOCAL_VIDEO_STREAM_STATE_CAPTURING,
                                              LOCAL_VIDEO_STREAM_ERROR_OK);
        });
    }
    // Whole milliseconds: 30 frames a second give 33 ms, 15 give 66. The interval is set only when
    // it differs, since setting it starts the running wait over.
    const int interval = qMax(1, 1000 / config.frameRate);
    if (m_captureTimer->interval() != interval) {
        m_captureTimer->setInterval(interval);
    }

    // The pool hands out a picture that nobody else holds, so that the drawing below writes in
    // place and makes no copy.
    I420Image image = m_capturePictures.take(config.width, config.height);
    const qint64 now = nowMs();
    // Outside a channel the pattern gets uid 0, and deliverLocalFrame() does not send such a
    // picture.
    TestPattern::render(image, inChannel ? config.uid : 0, now, m_frameIndex++);
    if (config.beautyOn && config.beauty.lighteningLevel > 0.0f) {
        // Lightening only: lift every luma value toward white.
        uint8_t *y = image.mutableY();
        // Moves each luma value by lift/256 of its distance to 255, at most a quarter at level 1.
        // At level 0.5 the lift is 32, so a value of 55 gains 200 * 32 / 256 = 25 and becomes 80,
        // while 255 stays as it is. The result cannot pass 255.
        const int lift = int(config.beauty.lighteningLevel * 64.0f);
        for (int i = 0, n = image.width * image.height; i < n; ++i) {
            y[i] = uint8_t(y[i] + ((255 - y[i]) * lift >> 8));
        }
    }
    m_capturePictures.keep(image);
    m_capturedFrames++;
    deliverLocalFrame(image, now, config);
}

void LocalRtcEngine::deliverLocalFrame(const I420Image &image, qint64 stampMs, const Config &config)
{
    // Runs on the capture thread or on the thread of an external pusher. The settings handed in
    // date from the start of the picture; the live ones are looked at again further down, before
    // anything is sent.
    bool first = false;
    bool sendLow = false;
    int elapsed = 0;
    {
        QMutexLocker lock(&m_publishMutex);
        if (!m_firstLocalFrame) {
            m_firstLocalFrame = true;
            first = true;
            elapsed = m_captureClock.isValid() ? int(m_captureClock.elapsed()) : 0;
        }
        if (config.dualStream) {
            // Spreads the low stream evenly over the pictures. At 30 frames a second with a low
            // rate of 10 the budget goes 10, 20, 30; the third picture is sent, 30 is taken off,
            // and the count begins again.
            m_lowBudget += config.lowFrameRate;
            if (m_lowBudget >= config.frameRate) {
                m_lowBudget -= config.frameRate;
                sendLow = true;
            }
        }
    }
    // Called directly and not through postEvent(), so the client gets this event on the thread
    // that delivers the picture, ahead of the observer and the painter.
    if (first && m_handler) {
        m_handler->onFirstLocalVideoFrame(image.width, image.height, elapsed);
    }

    {
        // Held shared for the length of the observer calls, so that registerObserver() and
        // release() wait for them to return. The positions are bits, and an observer may ask for
        // both of these.
        std::shared_lock<std::shared_mutex> lock(m_observerMutex);
        if (m_observer) {
            const uint32_t positions = m_observer->getObservedFramePosition();
            if (positions & media::IVideoFrameObserver::POSITION_POST_CAPTURER) {
                media::IVideoFrameObserver::VideoFrame frame = image.videoFrame(stampMs);
                m_observer->onCaptureVideoFrame(frame);
            }
            if (positions & media::IVideoFrameObserver::POSITION_PRE_ENCODER) {
                media::IVideoFrameObserver::VideoFrame frame = image.videoFrame(stampMs);
                m_observer->onPreEncodeVideoFrame(frame);
            }
        }
    }

    if (m_painter) {
        const Canvas &canvas = config.localCanvas;
        // The local picture is mirrored unless that is switched off outright, so the automatic
        // mode mirrors it. onFrame() does the opposite for remote pictures, which are mirrored
        // only on request.
        if (config.paramRender && canvas.view) {
            m_painter->post(canvas.view, image, canvas.renderMode,
                            canvas.mirrorMode != VIDEO_MIRROR_MODE_DISABLED);
            m_renderedLocal++;
        }
        if (config.cameraTestView) {
            m_painter->post(config.cameraTestView, image, RENDER_MODE_FIT, true);
        }
    }

    // A picture made before the join (it carries no uid) is not sent.
    if (config.channelState != ChannelState::Joined) {
        return;
    }
    QMutexLocker stateLock(&m_mutex);
    // Checked against the live settings, because the client may have left or muted since the copy
    // was made, and a picture must not go out after that.
    const bool publishing = m_config.channelState == ChannelState::Joined
                            && !(publishedStateLocked() & HubProtocol::VideoMuted);
    const unsigned int uid = m_config.uid;
    stateLock.unlock();
    if (!publishing) {
        return;
    }
    // A picture counts once in the sent frame rate, on the larger stream that
    // carries it: when only the low stream is wanted, that one.
    auto publish = [this, uid, stampMs](quint8 stream, const I420Image &picture, bool counted) {
        // Counts the pictures posted to the network thread that it has not got to yet. When the
        // thread falls behind, new pictures are dropped instead of piling up in its queue.
        if (m_framesInFlight.load() >= kMaxFramesInFlight) {
            return;
        }
        // The picture goes into shared memory and only its header to the hub;
        // inline when no segment can be had.
        const SharedFramePool::Written written = m_framePool.write(picture);
        QByteArray message;
        if (written.ok()) {
            HubProtocol::SharedFrame header;
            header.uid = uid;
            header.stream = stream;
            header.width = picture.width;
            header.height = picture.height;
            header.stamp = stampMs;
            header.slot = written.slot;
            header.sequence = written.sequence;
            header.segment = written.segment;
            message = HubProtocol::sharedFrame(header);
        } else {
            message = HubProtocol::frame(uid, stream, 0, stampMs, picture);
        }
        // Counted as what the picture weighs, wherever its bytes travel.
        const qint64 bytes = 4 + HubProtocol::kFrameHeaderBytes + picture.data.size();
        // Only these numbers go into the posted function and not the picture, so that the wait in
        // the queue does not hold on to bytes the pool wants to use again.
        const int width = picture.width;
        const int height = picture.height;
        // Raised before the post and lowered first thing in the posted function, whether or not a
        // link is left to send on; otherwise dropped pictures would use up the limit for good.
        m_framesInFlight++;
        postToNetwork([this, message, counted, width, height, bytes] {
            m_framesInFlight--;
            if (m_link && m_link->sendFrame(message)) {
                if (counted) {
                    m_sentFrames++;
                    // Width and height share one 64-bit value, with the width in the upper half,
                    // so that reportStats() always reads a matching pair.
                    m_sentSize = (qint64(width) << 32) | quint32(height);
                }
                m_sentVideoBytes += bytes;
                m_totalSentBytes += bytes;
            }
        });
    };
    // Taken from what the hub last reported: while nobody wants the high stream, no picture is
    // written for it.
    const bool high = m_demandHigh.load();
    if (high) {
        publish(HubProtocol::StreamHigh, image, true);
    }
    if (sendLow && m_demandLow.load()) {
        // The capture thread and an external pusher may both come here.
        I420Image low;
        {
            QMutexLocker lock(&m_publishMutex);
            low = m_lowPictures.take(config.lowWidth, config.lowHeight);
        }
        // Scaling is the slow part and runs without the lock. That is possible because take()
        // hands out a picture with no other holder.
        image.scaleInto(low);
        {
            QMutexLocker lock(&m_publishMutex);
            m_lowPictures.keep(low);
        }
        publish(HubProtocol::StreamLow, low, !high);
    }
}

// --- Network thread ---------------------------------------------------------------------

void LocalRtcEngine::setUpNetwork()
{
    // Only makes the timers. The stats and level timers start in onWelcomed(), the grace timer
    // after a rejoin, and the volume timer whenever updateVolumeTimer() finds a use for it.
    m_statsTimer = new QTimer(m_networkContext);
    m_statsTimer->setInterval(m_statsIntervalMs);
    QObject::connect(m_statsTimer, &QTimer::timeout, m_networkContext, [this] { reportStats(); });
    m_volumeTimer = new QTimer(m_networkContext);
    QObject::connect(m_volumeTimer, &QTimer::timeout, m_networkContext,
                     [this] { reportVolumes(); });
    m_levelTimer = new QTimer(m_networkContext);
    m_levelTimer->setInterval(kLevelIntervalMs);
    QObject::connect(m_levelTimer, &QTimer::timeout, m_networkContext, [this] { sendLevel(); });
    m_graceTimer = new QTimer(m_networkContext);
    // Looks four times per grace period, so a member who does not come back is reported at the
    // latest about a quarter of the period late.
    m_graceTimer->setInterval(kRejoinGraceMs / 4);
    QObject::connect(m_graceTimer, &QTimer::timeout, m_networkContext,
                     [this] { expirePendingOffline(); });
}

void LocalRtcEngine::tearDownNetwork()
{
    // Has to come first, since stopLink() still uses the timers deleted below. The link is deleted
    // at once, because this thread is about to stop and a deferred deletion might not run any
    // more.
    stopLink(true);
    delete m_statsTimer;
    m_statsTimer = nullptr;
    delete m_volumeTimer;
    m_volumeTimer = nullptr;
    delete m_levelTimer;
    m_levelTimer = nullptr;
    delete m_graceTimer;
    m_graceTimer = nullptr;
}

int LocalRtcEngine::joinChannel(const char *token, const char *channelId, const char *info,
                                unsigned int uid)
{
    if (const auto forced = called(QStringLiteral("joinChannel"),
                                   {token ? QStringLiteral("***") : QStringLiteral("null"),
                                    text(channelId), text(info), num(uid)})) {
        return *forced;
    }
    // The limit counts the bytes of the name, not its characters.
    if (!channelId || !*channelId || std::strlen(channelId) > size_t(kMaxChannelNameBytes)) {
        return negative(ERR_INVALID_ARGUMENT);
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!m_config.initialized) {
            return negative(ERR_NOT_INITIALIZED);
        }
        // Only an idle engine may join. After a lost link the state is Lost, so the client has to
        // call leaveChannel() before it can join again.
        if (m_config.channelState != ChannelState::Idle) {
            return negative(ERR_JOIN_CHANNEL_REJECTED);
        }
        m_config.channelState = ChannelState::Joining;
        m_config.channel = QString::fromUtf8(channelId);
        // bounded() gives 0 up to one less than its argument, so a random uid lies between 1 and
        // 0x7FFFFFFE: never 0, which means the local user, and positive as a signed number too.
        m_config.uid = uid ? uid : 1 + QRandomGenerator::global()->bounded(0x7FFFFFFE);
        m_joinClock.start();
    }
    // A result of 0 only means that the attempt has begun. The outcome comes as
    // onJoinChannelSuccess() or as an error event.
    postToNetwork([this] { startLink(); });
    return 0;
}

int LocalRtcEngine::leaveChannel()
{
    if (const auto forced = called(QStringLiteral("leaveChannel"))) {
        return *forced;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_config.channelState == ChannelState::Idle) {
            return negative(ERR_NOT_IN_CHANNEL);
        }
        // Idle at once, so that a new joinChannel() may follow directly. The posted leave and the
        // posted start keep their order on the network thread.
        m_config.channelState = ChannelState::Idle;
    }
    postToNetwork([this] {
        // Collected before stopLink(), which clears the remote users. The count adds 1 for this
        // participant.
        RtcStats stats;
        stats.duration = m_channelClock.isValid() ? unsigned(m_channelClock.elapsed() / 1000) : 0;
        stats.txBytes = unsigned(m_totalSentBytes.load());
        stats.rxBytes = unsigned(m_totalReceivedBytes.load());
        stats.userCount = unsigned(m_remotes.size() + 1);
        stopLink();
        if (m_handler) {
            m_handler->onLeaveChannel(stats);
        }
    });
    return 0;
}

void LocalRtcEngine::startLink()
{
    // Clears away anything left of an earlier link before a new one is made.
    stopLink();
    Config config;
    {
        QMutexLocker lock(&m_mutex);
        if (m_config.channelState != ChannelState::Joining) {
            return; // left again before we got here
        }
        config = m_config;
        // Taken under the same lock as the settings and announced with the join, so
        // publishStateChanged() later compares with what the hub was really told.
        m_sentState = publishedStateLocked();
    }
    m_link = new HubLink(hubFileName(config.appId, config.channel), m_networkContext);
    // Each connection names m_networkContext as its receiver, which lets stopLink() cut all of
    // them with a single disconnect().
    QObject::connect(m_link, &HubLink::welcomed, m_networkContext,
                     [this](const QVector<HubProtocol::Member> &others, bool rejoined) {
                         onWelcomed(others, rejoined);
                     });
    QObject::connect(m_link, &HubLink::memberJoined, m_networkContext,
                     [this](const HubProtocol::Member &member) { onMemberJoined(member); });
    QObject::connect(m_link, &HubLink::memberLeft, m_networkContext,
                     [this](quint32 uid, quint8 reason) { onMemberLeft(uid, reason); });
    QObject::connect(m_link, &HubLink::memberState, m_networkContext,
                     [this](quint32 uid, quint8 state) { onMemberState(uid, state); });
    QObject::connect(
        m_link, &HubLink::memberLevel, m_networkContext,
        [this](quint32 uid, quint8 level, qint64 stamp) { onMemberLevel(uid, level, stamp); });
    QObject::connect(m_link, &HubLink::frameReceived, m_networkContext,
                     [this](const QByteArray &payload) { onFrame(payload); });
    QObject::connect(m_link, &HubLink::demandChanged, m_networkContext,
                     [this](bool high, bool low) {
                         // Written here and read by the delivering thread before each picture,
                         // which is why both are atomic.
                         m_demandHigh = high;
                         m_demandLow = low;
                     });
    QObject::connect(m_link, &HubLink::reconnecting, m_networkContext, [this] {
        if (m_handler) {
            m_handler->onWarning(WARN_CHANNEL_RECONNECTING, "channel hub lost, joining again");
        }
    });
    QObject::connect(m_link, &HubLink::replaced, m_networkContext, [this] {
        onLinkLost(ERR_UID_CONFLICT, "another participant joined with this uid");
    });
    QObject::connect(m_link, &HubLink::failed, m_networkContext,
                     [this] { onLinkLost(ERR_CONNECTION_LOST, "channel hub unreachable"); });
    QObject::connect(m_link, &HubLink::unusable, m_networkContext, [this](const QString &why) {
        onLinkLost(ERR_CHANNEL_HUB_UNUSABLE, "channel hub cannot be made: " + why.toUtf8());
    });

    // Everything set while there was no link is handed over before join(): default stream, general
    // mutes, and the choices for single users. Muted users are skipped in the first loop and asked
    // for with no stream in the second.
    m_link->setDefaultStream(quint8(config.remoteDefaultStream));
    m_link->setReceive((config.allRemoteVideoMuted ? 0 : HubProtocol::ReceiveVideo)
                       | (config.allRemoteAudioMuted ? 0 : HubProtocol::ReceiveAudio));
    for (auto it = config.remoteStreamTypes.cbegin(); it != config.remoteStreamTypes.cend(); ++it) {
        if (!config.remoteVideoMuted.contains(it.key())) {
            m_link->setSubscription(it.key(), quint8(it.value()));
        }
    }
    for (unsigned int uid : qAsConst(config.remoteVideoMuted)) {
        m_link->setSubscription(uid, HubProtocol::StreamNone);
    }
    // Nothing is sent until the new hub reports that somebody wants a stream.
    m_demandHigh = false;
    m_demandLow = false;
    m_link->join(config.uid, m_sentState);
}

void LocalRtcEngine::stopLink(bool immediately)
{
    // Runs on the network thread only. It may be called without a link, as startLink() does, and
    // then just resets the timers, remote users and frame memory.
    m_statsTimer->stop();
    m_levelTimer->stop();
    m_graceTimer->stop();
    m_remotes.clear();
    m_frameReader.clear();
    m_framePool.close();
    m_demandHigh = false;
    m_demandLow = false;
    if (m_link) {
        HubLink *link = m_link;
        // Cleared and disconnected before leave(), so that nothing the link does while leaving
        // comes back into the engine or finds it still using this link.
        m_link = nullptr;
        link->disconnect(m_networkContext);
        link->leave();
        // Inside one of the link's own signals it must outlive the call.
        if (immediately) {
            delete link;
        } else {
            link->deleteLater();
        }
    }
    // Comes last, because the answer depends on m_link being null: channel reports end here, while
    // a running recording test keeps its timer.
    updateVolumeTimer();
}

void LocalRtcEngine::onWelcomed(const QVector<HubProtocol::Member> &others, bool rejoined)
{
    QByteArray channel;
    unsigned int uid = 0;
    {
        QMutexLocker lock(&m_mutex);
        // A leave on its way. (A lost link is cut off before its state is
        // Lost, so it welcomes nobody.)
        if (m_config.channelState == ChannelState::Idle) {
            return;
        }
        m_config.channelState = ChannelState::Joined;
        channel = m_config.channel.toUtf8();
        uid = m_config.uid;
    }
    // A first welcome begins a new stay: clocks and totals start at zero, and the client hears of
    // its own success before it hears of the others.
    if (!rejoined) {
        m_channelClock.start();
        m_statsClock.start();
        m_totalSentBytes = 0;
        m_totalReceivedBytes = 0;
        m_sentSize = 0;
        if (m_handler) {
            m_handler->onJoinChannelSuccess(channel.constData(), uid, elapsedMs());
        }
        m_statsTimer->start(m_statsIntervalMs);
        m_levelTimer->start();
        updateVolumeTimer();
        for (const HubProtocol::Member &member : others) {
            onMemberJoined(member);
        }
        return;
    }
    // After a rejoin the clocks, totals and timers run on, so the statistics cover the whole stay
    // and not only the time on the new hub.
    if (m_handler) {
        m_handler->onRejoinChannelSuccess(channel.constData(), uid, elapsedMs());
    }
    // Members who have not come back yet may still be rejoining the new hub.
    QSet<unsigned int> present;
    for (const HubProtocol::Member &member : others) {
        present.insert(member.uid);
        // For a user already known this only ends the waiting and takes over the new state; no
        // second onUserJoined() is sent.
        onMemberJoined(member);
    }
    const qint64 now = nowMs();
    for (auto it = m_remotes.begin(); it != m_remotes.end(); ++it) {
        // A member already waiting keeps the earlier time, so that several rejoins in a row cannot
        // stretch the grace period.
        if (!present.contains(it.key()) && !it->pendingOffline) {
            it->pendingOffline = true;
            it->pendingSinceMs = now;
        }
    }
    m_graceTimer->start();
}

void LocalRtcEngine::onMemberJoined(const HubProtocol::Member &member)
{
    auto it = m_remotes.find(member.uid);
    if (it != m_remotes.end()) {
        it->pendingOffline = false;
        applyRemoteState(member.uid, *it, member.state);
        return;
    }
    addRemote(member);
}

void LocalRtcEngine::addRemote(const HubProtocol::Member &member)
{
    RemoteUser &user = m_remotes[member.uid];
    // Starts from a state with nothing muted, as the client assumes for a new user.
    // applyRemoteState() then reports the differences only: a member who joins with video muted
    // causes a mute event, one with everything on causes none.
    user.state = 0;
    if (m_handler) {
        m_handler->onUserJoined(member.uid, elapsedMs());
    }
    // The handler may have left the channel meanwhile.
    auto it = m_remotes.find(member.uid);
    if (it != m_remotes.end()) {
        applyRemoteState(member.uid, *it, member.state);
    }
}

void LocalRtcEngine::applyRemoteState(unsigned int uid, RemoteUser &user, quint8 state)
{
    // The changed bits. From no bits to VideoMuted and AudioMuted both events fire; a change of
    // DualStream alone fires none. The state is stored first, and the user is not touched after a
    // handler call, since the handler may cause it to be removed.
    const quint8 changed = user.state ^ state;
    user.state = state;
    if (!m_handler) {
        return;
    }
    if (changed & HubProtocol::VideoMuted) {
        m_handler->onUserMuteVideo(uid, state & HubProtocol::VideoMuted);
    }
    if (changed & HubProtocol::AudioMuted) {
        m_handler->onUserMuteAudio(uid, state & HubProtocol::AudioMuted);
    }
}

void LocalRtcEngine::onMemberLeft(quint32 uid, quint8 reason)
{
    // An unknown uid is ignored, so a user is reported offline once, even if the end of the grace
    // period and a message from the hub both come here.
    if (!m_remotes.remove(uid)) {
        return;
    }
    m_frameReader.forget(uid);
    if (m_handler) {
        // Reason 0 is a proper leave and any other counts as dropped; expirePendingOffline()
        // passes 1.
        m_handler->onUserOffline(uid, reason == 0 ? USER_OFFLINE_QUIT : USER_OFFLINE_DROPPED);
    }
}

void LocalRtcEngine::onMemberState(quint32 uid, quint8 state)
{
    auto it = m_remotes.find(uid);
    if (it != m_remotes.end()) {
        applyRemoteState(uid, *it, state);
    }
}

void LocalRtcEngine::onMemberLevel(quint32 uid, quint8 level, qint64 stamp)
{
    auto it = m_remotes.find(uid);
    if (it == m_remotes.end()) {
        return;
    }
    it->level = level;
    // Kept as the local arrival time: reportVolumes() counts a user as silent when no level has
    // come for more than a second.
    it->levelAtMs = nowMs();
    // The same size that sendLevel() counts on the sending side, so both ends report matching
    // audio rates.
    it->audioBytes += 4 + 14;
    it->audioDelaySum += qMax<qint64>(0, it->levelAtMs - stamp);
    it->audioDelayCount++;
    m_totalReceivedBytes += 4 + 14;
}

void LocalRtcEngine::onFrame(const QByteArray &payload)
{
    HubProtocol::Frame frame;
    HubProtocol::SharedFrame shared;
    // A frame comes in one of two forms: with its picture inside, or as a header that points into
    // shared memory. For the second only the header is read here; the picture follows once the
    // user is known and not muted, so unwanted frames cost little.
    const bool isShared = HubProtocol::Reader(payload).type() == HubProtocol::Type::SharedFrame;
    if (isShared) {
        if (!HubProtocol::parseSharedFrame(payload, &shared)) {
            return;
        }
        frame.uid = shared.uid;
        frame.stream = shared.stream;
        frame.rotation = shared.rotation;
        frame.stamp = shared.stamp;
    } else if (!HubProtocol::parseFrame(payload, &frame)) {
        return;
    }
    auto it = m_remotes.find(frame.uid);
    if (it == m_remotes.end()) {
        return;
    }
    Canvas canvas;
    {
        QMutexLocker lock(&m_mutex);
        // A mute reaches the hub a moment later; what is muted here is not shown.
        if (m_config.allRemoteVideoMuted || m_config.remoteVideoMuted.contains(frame.uid)) {
            return;
        }
        canvas = m_config.remoteCanvases.value(frame.uid);
    }
    qint64 wireBytes = payload.size() + 4;
    if (isShared) {
        const SharedFrameReader::Result result
            = m_frameReader.read(shared.uid, shared.segment, shared.slot, shared.sequence,
                                 shared.width, shared.height, &frame.image);
        // A late picture is counted and shows up as packet loss in reportStats(). Any other
        // failure drops the frame without a count.
        if (result == SharedFrameReader::Result::Late) {
            it->late++;
        }
        if (result != SharedFrameReader::Result::Ok) {
            return;
        }
        // Replaces the size of the small header message with what the picture weighs, just as the
        // sender counts it, so that the rates of both sides agree.
        wireBytes = 4 + HubProtocol::kFrameHeaderBytes + frame.image.data.size();
    }
    RemoteUser &user = *it;
    const qint64 now = nowMs();
    user.frames++;
    user.videoBytes += wireBytes;
    user.delaySum += qMax<qint64>(0, now - frame.stamp);
    user.delayCount++;
    user.width = frame.image.width;
    user.height = frame.image.height;
    user.stream = frame.stream;
    m_totalReceivedBytes += wireBytes;
    // True once for each stay of a user, since the flag goes with the entry in m_remotes. The
    // client first hears that a picture was decoded and, after it was handed to observer and
    // painter, that it was the first frame.
    const bool first = !user.firstFrame;
    user.firstFrame = true;
    const unsigned int uid = frame.uid;
    if (first && m_handler) {
        m_handler->onFirstRemoteVideoDecoded(uid, frame.image.width, frame.image.height,
                                             elapsedMs());
    }

    bool rendered = false;
    {
        std::shared_lock<std::shared_mutex> lock(m_observerMutex);
        // Asked for each frame, so the observer may change the positions it wants at any time. The
        // lock stays shared during the call, as in deliverLocalFrame().
        if (m_observer
            && (m_observer->getObservedFramePosition()
                & media::IVideoFrameObserver::POSITION_PRE_RENDERER)) {
            media::IVideoFrameObserver::VideoFrame vf = frame.image.videoFrame(frame.stamp);
            vf.rotation = frame.rotation;
            m_observer->onRenderVideoFrame(uid, vf);
            rendered = true;
        }
    }
    if (canvas.view && m_painter) {
        m_painter->post(canvas.view, frame.image, canvas.renderMode,
                        canvas.mirrorMode == VIDEO_MIRROR_MODE_ENABLED);
        rendered = true;
    }
    // Looked up again, because the handler and the observer ran in between and the user may be
    // gone; the earlier reference is not used after them.
    auto again = m_remotes.find(uid);
    if (again == m_remotes.end()) {
        return;
    }
    // Counts once per frame, even when both the observer and the painter had it.
    if (rendered) {
        again->rendered++;
    }
    if (first && m_handler) {
        m_handler->onFirstRemoteVideoFrame(uid, frame.image.width, frame.image.height, elapsedMs());
    }
}

void LocalRtcEngine::onLinkLost(int error, const QByteArray &message)
{
    logLine(QStringLiteral("link lost (%1): %2").arg(error).arg(QString::fromUtf8(message)));
    {
        QMutexLocker lock(&m_mutex);
        // A leave already on its way stays the last word.
        if (m_config.channelState != ChannelState::Idle) {
            // Lost is not Idle: the client has to call leaveChannel() before it can join again.
            m_config.channelState = ChannelState::Lost;
        }
    }
    // Copied before stopLink(), which empties m_remotes; each of these users is still reported
    // offline below. The link is deleted later and not here, as this runs inside one of its own
    // signals.
    const QList<unsigned int> gone = m_remotes.keys();
    stopLink();
    if (!m_handler) {
        return;
    }
    m_handler->onError(error, message.constData());
    for (unsigned int uid : gone) {
        m_handler->onUserOffline(uid, USER_OFFLINE_DROPPED);
    }
    m_handler->onConnectionLost();
}

void LocalRtcEngine::expirePendingOffline()
{
    const qint64 now = nowMs();
    // Collected first and removed after the loop, since onMemberLeft() takes entries out of
    // m_remotes and would break the iteration.
    QList<unsigned int> expired;
    bool waiting = false;
    for (auto it = m_remotes.cbegin(); it != m_remotes.cend(); ++it) {
        if (it->pendingOffline) {
            if (now - it->pendingSinceMs >= kRejoinGraceMs) {
                expired.append(it.key());
            } else {
                waiting = true;
            }
        }
    }
    // The timer only runs while somebody is still being waited for; the next rejoin starts it
    // again.
    if (!waiting) {
        m_graceTimer->stop();
    }
    for (unsigned int uid : expired) {
        onMemberLeft(uid, 1);
    }
}

void LocalRtcEngine::reportStats()
{
    if (!m_handler) {
        return;
    }
    // restart() returns the time since the last report, so the rates rest on the real distance and
    // not on the nominal interval. At least 1 ms is assumed, which rules out a division by zero.
    const double seconds = qMax<qint64>(1, m_statsClock.restart()) / 1000.0;
    Config config;
    {
        QMutexLocker lock(&m_mutex);
        config = m_config;
    }
    auto rate = [seconds](qint64 count) { return int(std::lround(count / seconds)); };
    // Example: 250000 bytes in 2 seconds are 250000 * 8 / 1000 / 2 = 1000 kbit/s.
    auto kbps
        = [seconds](qint64 bytes) { return int(std::lround(bytes * 8.0 / 1000.0 / seconds)); };

    // Reading and clearing in one step loses nothing that the capture thread adds at the same
    // moment; it falls into the next report.
    const qint64 sentFrames = m_sentFrames.exchange(0);
    const qint64 sentVideoBytes = m_sentVideoBytes.exchange(0);
    const qint64 captured = m_capturedFrames.exchange(0);
    const qint64 renderedLocal = m_renderedLocal.exchange(0);
    const qint64 sentAudioBytes = m_sentAudioBytes.exchange(0);

    LocalVideoStats video;
    video.sentBitrate = kbps(sentVideoBytes);
    video.sentFrameRate = rate(sentFrames);
    video.encoderOutputFrameRate = rate(captured);
    video.rendererOutputFrameRate = rate(renderedLocal);
    video.targetBitrate = config.bitrate;
    video.targetFrameRate = config.frameRate;
    video.encodedBitrate = video.sentBitrate;
    // The size of the pictures really sent; the configured one until any was.
    const qint64 sentSize = m_sentSize.load();
    // Undoes the packing from deliverLocalFrame(): width in the upper 32 bits, height in the
    // lower.
    video.encodedFrameWidth = sentSize ? int(sentSize >> 32) : config.width;
    video.encodedFrameHeight = sentSize ? int(quint32(sentSize)) : config.height;
    video.encodedFrameCount = int(captured);
    m_handler->onLocalVideoStats(video);

    LocalAudioStats audio;
    audio.numChannels = 1;
    audio.sentSampleRate = kSampleRate;
    audio.sentBitrate = kbps(sentAudioBytes);
    m_handler->onLocalAudioStats(audio);

    // Goes over a copy of the uids and looks each one up again, because the handler is called
    // inside the loop and the set of users may change under it.
    const QList<unsigned int> uids = m_remotes.keys();
    for (unsigned int uid : uids) {
        auto it = m_remotes.find(uid);
        if (it == m_remotes.end()) {
            continue;
        }
        RemoteVideoStats rv;
        rv.uid = uid;
        rv.delay = it->delayCount ? int(it->delaySum / it->delayCount) : 0;
        rv.width = it->width;
        rv.height = it->height;
        rv.receivedBitrate = kbps(it->videoBytes);
        rv.decoderOutputFrameRate = rate(it->frames);
        rv.rendererOutputFrameRate = rate(it->rendered);
        rv.rxStreamType = it->stream;
        // Late pictures as a share of all that were announced: 28 read and 2 late give 2 * 100 /
        // 30 = 6 percent. With none late the division is skipped, which also covers a period
        // without any frame.
        rv.packetLossRate = it->late ? it->late * 100 / (it->frames + it->late) : 0;
        RemoteAudioStats ra;
        ra.uid = uid;
        ra.networkTransportDelay
            = it->audioDelayCount ? int(it->audioDelaySum / it->audioDelayCount) : 0;
        ra.numChannels = 1;
        ra.receivedSampleRate = kSampleRate;
        ra.receivedBitrate = kbps(it->audioBytes);
        // In the Agora API 1 stands for excellent quality and 0 for unknown, so a user from whom
        // no level came is shown as unknown.
        ra.quality = it->audioBytes > 0 ? 1 : 0;
        // The counters cover one report period. They are cleared before the handler is called,
        // since the entry may be gone afterwards.
        it->frames = 0;
        it->late = 0;
        it->rendered = 0;
        it->videoBytes = 0;
        it->delaySum = 0;
        it->delayCount = 0;
        it->audioBytes = 0;
        it->audioDelaySum = 0;
        it->audioDelayCount = 0;
        m_handler->onRemoteVideoStats(rv);
        m_handler->onRemoteAudioStats(ra);
    }

    RtcStats rtc;
    rtc.duration = unsigned(m_channelClock.elapsed() / 1000);
    rtc.txBytes = unsigned(m_totalSentBytes.load());
    rtc.rxBytes = unsigned(m_totalReceivedBytes.load());
    rtc.txVideoKBitRate = ushort(video.sentBitrate);
    rtc.txAudioKBitRate = ushort(audio.sentBitrate);
    rtc.txKBitRate = ushort(video.sentBitrate + audio.sentBitrate);
    rtc.userCount = unsigned(m_remotes.size() + 1);
    m_handler->onRtcStats(rtc);
}

// The level of the made-up microphone, from 0 to 255. It follows from the time alone, so calls at
// the same moment from sendLevel() and reportVolumes() agree.
int LocalRtcEngine::localLevel(qint64 now) const
{
    Config config;
    {
        QMutexLocker lock(&m_mutex);
        config = m_config;
    }
    const bool microphone = !currentDevice(VirtualDevices::Kind::Recording).isEmpty();
    // No level without a microphone or with audio off. A muted microphone is silent too, except
    // while a recording test runs.
    if (!config.audioEnabled || !microphone || (config.localAudioMuted && !config.recordingTest)) {
        return 0;
    }
    const double phase = double(now % kMicWavePeriodMs) / kMicWavePeriodMs;
    // Swings between 20 and 160 and is then scaled by the recording volume: the peak of 160 comes
    // out as 160 at volume 255 and as 80 at volume 128.
    const double wave = 90.0 + 70.0 * std::sin(2.0 * M_PI * phase);
    return qBound(0, int(wave * config.recordingVolume / 255.0), 255);
}

void LocalRtcEngine::sendLevel()
{
    if (!m_link) {
        return;
    }
    const qint64 now = nowMs();
    // A level of 0 is sent as well, so that a muted participant still counts as heard from in the
    // audio statistics of the others.
    m_link->sendLevel(quint8(localLevel(now)), now);
    m_sentAudioBytes += 4 + 14;
    m_totalSentBytes += 4 + 14;
}

void LocalRtcEngine::updateVolumeTimer()
{
    if (!m_volumeTimer) {
        return;
    }
    int interval = 0;
    {
        QMutexLocker lock(&m_mutex);
        // A recording test goes first and needs no link. Otherwise the channel's interval counts,
        // but only while there is a link; with neither, the interval stays 0 and the timer stops.
        if (m_config.recordingTest) {
            interval = m_config.recordingTestIntervalMs;
        } else if (m_link) {
            interval = m_config.volumeIntervalMs;
        }
    }
    if (interval <= 0) {
        m_volumeTimer->stop();
        return;
    }
    // Left alone when it already runs at the right interval: start() would begin the wait anew,
    // and repeated calls could put off the next report again and again.
    if (!m_volumeTimer->isActive() || m_volumeTimer->interval() != interval) {
        m_volumeTimer->start(interval);
    }
}

void LocalRtcEngine::reportVolumes()
{
    if (!m_handler) {
        return;
    }
    Config config;
    {
        QMutexLocker lock(&m_mutex);
        config = m_config;
    }
    const qint64 now = nowMs();
    auto smooth = [&config](int previous, int current) {
        // A weighted mean of the last value and the new level. With a smoothing of 3 and a level
        // that jumps from 0 to 100 the reports go 25, 43 and on upward; with 0 the new level is
        // taken as it is.
        return (previous * config.volumeSmooth + current) / (config.volumeSmooth + 1);
    };
    QVector<QByteArray> channels;
    QVector<AudioVolumeInfo> speakers;
    // Every entry below points into this text, so it has to live until the handler returns. The
    // handler must copy whatever it wants to keep.
    const QByteArray channel = config.channel.toUtf8();
    m_localSmoothedLevel = smooth(m_localSmoothedLevel, localLevel(now));
    AudioVolumeInfo local;
    local.uid = 0;
    local.volume = unsigned(m_localSmoothedLevel);
    local.vad = config.volumeVad && m_localSmoothedLevel > 20 ? 1 : 0;
    local.channelId = channel.constData();
    speakers.append(local);
    // A recording test outside a channel reports the local microphone alone.
    if (!config.recordingTest || m_link) {
        for (auto it = m_remotes.begin(); it != m_remotes.end(); ++it) {
            // A silent user is fed into the smoothing as 0 and not cut off, so the shown volume
            // falls step by step. A level older than a second counts as silence, so the last value
            // of somebody who stopped sending does not stay up.
            const bool silent = (it->state & HubProtocol::AudioMuted) || config.allRemoteAudioMuted
                                || config.remoteAudioMuted.contains(it.key())
                                || now - it->levelAtMs > 1000;
            it->smoothedLevel = smooth(it->smoothedLevel, silent ? 0 : it->level);
            AudioVolumeInfo info;
            info.uid = it.key();
            info.volume = unsigned(it->smoothedLevel);
            info.vad = config.volumeVad && it->smoothedLevel > 20 ? 1 : 0;
            info.channelId = channel.constData();
            speakers.append(info);
        }
    }
    int total = 0;
    for (const AudioVolumeInfo &info : qAsConst(speakers)) {
        // The total is the loudest single volume and not a sum, so it stays on the same scale as
        // the speakers.
        total = qMax(total, int(info.volume));
    }
    m_handler->onAudioVolumeIndication(speakers.constData(), unsigned(speakers.size()), total);
}
