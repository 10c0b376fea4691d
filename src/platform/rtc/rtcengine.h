/*
 * Sets out the contract between a client and an RTC engine as abstract classes, plain structs and
 * enums. A client gets an IRtcEngine from createAgoraRtcEngine(), passes its event handler to
 * initialize(), and then configures the engine and joins a channel. Events and statistics come
 * back through IRtcEngineEventHandler on engine threads. Device managers, parameters and the media
 * engine are separate objects fetched with queryInterface(); raw pictures leave through an
 * observer registered on the media engine and enter through pushVideoFrame(). Engine objects have
 * protected destructors, so clients end them with release() rather than delete.
 */
#pragma once

// The part of the RTC engine's interface that the client and the share helper
// call, declared in our own words. Integer results are 0 for success and a
// negated ERROR_CODE_TYPE for failure. The implementation behind
// createAgoraRtcEngine() is our local engine (localrtcengine.h).

#include <cstdint>

namespace agora {
namespace rtc {

using view_t = void *;

// Length of the char buffers that callers supply for device names and ids. An array parameter is
// really a pointer in C++, so the compiler does not check that a buffer is this long.
constexpr int MAX_DEVICE_ID_LENGTH = 512;

// Methods return these negated: ERR_NOT_READY comes back as -3, so a test for failure is result <
// 0, not a comparison with the positive constant. The numbers have gaps and cannot index a table.
enum ERROR_CODE_TYPE {
    ERR_OK = 0,
    ERR_FAILED = 1,
    ERR_INVALID_ARGUMENT = 2,
    ERR_NOT_READY = 3,
    ERR_NOT_SUPPORTED = 4,
    ERR_REFUSED = 5,
    ERR_NOT_INITIALIZED = 7,
    ERR_JOIN_CHANNEL_REJECTED = 17,
    ERR_LEAVE_CHANNEL_REJECTED = 18,
    ERR_UID_CONFLICT = 19,
    ERR_CONNECTION_LOST = 20,
    ERR_NOT_IN_CHANNEL = 113,
    // The local engine's own: no socket can be made for the channel's hub on
    // this machine, so the channel cannot be joined at all.
    ERR_CHANNEL_HUB_UNUSABLE = 1001,
};

enum WARN_CODE_TYPE {
    WARN_CHANNEL_RECONNECTING = 100,
    WARN_FRAME_DROPPED = 101,
};

// Selects the interface that queryInterface() stores through its void **. Nothing checks the type
// there, so the pointer passed in must match the id: AGORA_IID_MEDIA_ENGINE goes with an
// agora::media::IMediaEngine *, the other ids with classes in this namespace.
enum INTERFACE_ID_TYPE {
    AGORA_IID_AUDIO_DEVICE_MANAGER = 1,
    AGORA_IID_VIDEO_DEVICE_MANAGER = 2,
    AGORA_IID_RTC_ENGINE_PARAMETER = 3,
    AGORA_IID_MEDIA_ENGINE = 4,
};

enum CHANNEL_PROFILE_TYPE {
    CHANNEL_PROFILE_COMMUNICATION = 0,
    CHANNEL_PROFILE_LIVE_BROADCASTING = 1,
};

enum CLIENT_ROLE_TYPE {
    CLIENT_ROLE_BROADCASTER = 1,
    CLIENT_ROLE_AUDIENCE = 2,
};

// The values jump from 2 to 4, so a range check or a loop over the numbers would let 3 through.
enum AUDIO_PROFILE_TYPE {
    AUDIO_PROFILE_DEFAULT = 0,
    AUDIO_PROFILE_SPEECH_STANDARD = 1,
    AUDIO_PROFILE_MUSIC_STANDARD = 2,
    AUDIO_PROFILE_MUSIC_HIGH_QUALITY = 4,
};

enum AUDIO_SCENARIO_TYPE {
    AUDIO_SCENARIO_DEFAULT = 0,
    AUDIO_SCENARIO_CHATROOM_ENTERTAINMENT = 1,
    AUDIO_SCENARIO_EDUCATION = 2,
};

enum REMOTE_VIDEO_STREAM_TYPE {
    REMOTE_VIDEO_STREAM_HIGH = 0,
    REMOTE_VIDEO_STREAM_LOW = 1,
};

enum RENDER_MODE_TYPE {
    RENDER_MODE_HIDDEN = 1, // fills the window, cropping the picture
    RENDER_MODE_FIT = 2,    // the whole picture, letterboxed
};

enum VIDEO_MIRROR_MODE_TYPE {
    VIDEO_MIRROR_MODE_AUTO = 0, // local views mirrored, remote views not
    VIDEO_MIRROR_MODE_ENABLED = 1,
    VIDEO_MIRROR_MODE_DISABLED = 2,
};

enum USER_OFFLINE_REASON_TYPE {
    USER_OFFLINE_QUIT = 0,
    USER_OFFLINE_DROPPED = 1,
};

enum MEDIA_DEVICE_TYPE {
    AUDIO_PLAYOUT_DEVICE = 0,
    AUDIO_RECORDING_DEVICE = 1,
    VIDEO_RENDER_DEVICE = 2,
    VIDEO_CAPTURE_DEVICE = 3,
};

enum MEDIA_DEVICE_STATE_TYPE {
    MEDIA_DEVICE_STATE_ACTIVE = 1,
    MEDIA_DEVICE_STATE_UNPLUGGED = 8,
};

enum LOCAL_VIDEO_STREAM_STATE {
    LOCAL_VIDEO_STREAM_STATE_STOPPED = 0,
    LOCAL_VIDEO_STREAM_STATE_CAPTURING = 1,
    LOCAL_VIDEO_STREAM_STATE_ENCODING = 2,
    LOCAL_VIDEO_STREAM_STATE_FAILED = 3,
};

enum LOCAL_VIDEO_STREAM_ERROR {
    LOCAL_VIDEO_STREAM_ERROR_OK = 0,
    LOCAL_VIDEO_STREAM_ERROR_FAILURE = 1,
    LOCAL_VIDEO_STREAM_ERROR_DEVICE_NOT_FOUND = 2,
};

class IRtcEngineEventHandler;

// Holds raw pointers and owns nothing. The handler has to stay alive until release() returns,
// because engine threads may call it up to that point.
struct RtcEngineContext
{
    IRtcEngineEventHandler *eventHandler = nullptr;
    const char *appId = nullptr;
    void *context = nullptr;
    unsigned int areaCode = 0xFFFFFFFFu;
};

struct VideoDimensions
{
    int width = 640;
    int height = 360;
};

// Left at its defaults, this asks for 640x360 at 15 frames per second with a bitrate of the
// engine's choosing.
struct VideoEncoderConfiguration
{
    VideoDimensions dimensions;
    int frameRate = 15;
    int minFrameRate = -1;
    int bitrate = 0; // kbit/s; 0 lets the engine choose
    int minBitrate = -1;
    int orientationMode = 0;
    int degradationPreference = 0;
    int mirrorMode = 0;
};

// The two mode fields are plain ints that take RENDER_MODE_TYPE and VIDEO_MIRROR_MODE_TYPE values,
// so the compiler does not catch a mix-up. With the defaults, a canvas given to setupLocalVideo()
// shows a mirrored picture and one given to setupRemoteVideo() an unmirrored one, both
// letterboxed.
struct VideoCanvas
{
    view_t view = nullptr; // native window handle; null detaches
    int renderMode = RENDER_MODE_FIT;
    // Tells setupRemoteVideo() whose picture the view shows.
    unsigned int uid = 0;
    int mirrorMode = VIDEO_MIRROR_MODE_AUTO;
};

struct BeautyOptions
{
    int lighteningContrastLevel = 1;
    float lighteningLevel = 0.0f;
    float smoothnessLevel = 0.0f;
    float rednessLevel = 0.0f;
};

struct AudioVolumeInfo
{
    unsigned int uid = 0;    // 0 is the local user
    unsigned int volume = 0; // 0 to 255
    unsigned int vad = 0;
    // Copying the struct copies this pointer and not the text behind it.
    const char *channelId = nullptr;
};

struct RtcStats
{
    unsigned int duration = 0; // seconds in the channel
    unsigned int txBytes = 0;
    unsigned int rxBytes = 0;
    // The rates are in kbit/s, and a 16-bit unsigned short tops out at 65535, about 65 Mbit/s.
    unsigned short txKBitRate = 0;
    unsigned short rxKBitRate = 0;
    unsigned short txVideoKBitRate = 0;
    unsigned short rxVideoKBitRate = 0;
    unsigned short txAudioKBitRate = 0;
    unsigned short rxAudioKBitRate = 0;
    unsigned int userCount = 0;
};

struct LocalVideoStats
{
    int sentBitrate = 0; // kbit/s
    int sentFrameRate = 0;
    int encoderOutputFrameRate = 0;
    int rendererOutputFrameRate = 0;
    int targetBitrate = 0;
    int targetFrameRate = 0;
    int encodedBitrate = 0;
    int encodedFrameWidth = 0;
    int encodedFrameHeight = 0;
    int encodedFrameCount = 0;
    unsigned short txPacketLossRate = 0;
};

struct RemoteVideoStats
{
    unsigned int uid = 0;
    int delay = 0; // ms
    int width = 0;
    int height = 0;
    int receivedBitrate = 0;
    int decoderOutputFrameRate = 0;
    int rendererOutputFrameRate = 0;
    int packetLossRate = 0;
    // Holds a REMOTE_VIDEO_STREAM_TYPE value as an int.
    int rxStreamType = REMOTE_VIDEO_STREAM_HIGH;
    int totalFrozenTime = 0;
    int frozenRate = 0;
};

struct LocalAudioStats
{
    int numChannels = 0;
    int sentSampleRate = 0;
    int sentBitrate = 0;
    unsigned short txPacketLossRate = 0;
};

struct RemoteAudioStats
{
    unsigned int uid = 0;
    int quality = 0;
    int networkTransportDelay = 0;
    int jitterBufferDelay = 0;
    int audioLossRate = 0;
    int numChannels = 0;
    int receivedSampleRate = 0;
    int receivedBitrate = 0;
    int totalFrozenTime = 0;
    int frozenRate = 0;
};

// Called on the engine's own threads. Every callback does nothing by default.
class IRtcEngineEventHandler
{
public:
    // Public, unlike the destructors of the engine's own interfaces, because the client creates
    // and deletes its handler.
    virtual ~IRtcEngineEventHandler() = default;

    // The empty bodies let a handler override just the events it needs; the void casts keep
    // compilers quiet about unused parameters. An override whose signature differs slightly
    // becomes a new function and the empty body runs instead, so mark overrides with the override
    // keyword.
    virtual void onWarning(int warn, const char *msg)
    {
        (void)warn;
        (void)msg;
    }
    virtual void onError(int err, const char *msg)
    {
        (void)err;
        (void)msg;
    }
    virtual void onJoinChannelSuccess(const char *channel, unsigned int uid, int elapsed)
    {
        (void)channel;
        (void)uid;
        (void)elapsed;
    }
    // Arrives apart from onJoinChannelSuccess(). A handler that overrides only that one hears
    // nothing here, so state set up on joining may need setting in both.
    virtual void onRejoinChannelSuccess(const char *channel, unsigned int uid, int elapsed)
    {
        (void)channel;
        (void)uid;
        (void)elapsed;
    }
    // Copy the struct before handing it to another thread: a reference parameter gives no promise
    // beyond the call.
    virtual void onLeaveChannel(const RtcStats &stats) { (void)stats; }
    virtual void onUserJoined(unsigned int uid, int elapsed)
    {
        (void)uid;
        (void)elapsed;
    }
    virtual void onUserOffline(unsigned int uid, USER_OFFLINE_REASON_TYPE reason)
    {
        (void)uid;
        (void)reason;
    }
    virtual void onRtcStats(const RtcStats &stats) { (void)stats; }
    virtual void onLocalVideoStats(const LocalVideoStats &stats) { (void)stats; }
    virtual void onRemoteVideoStats(const RemoteVideoStats &stats) { (void)stats; }
    virtual void onLocalAudioStats(const LocalAudioStats &stats) { (void)stats; }
    virtual void onRemoteAudioStats(const RemoteAudioStats &stats) { (void)stats; }
    // speakers points to the first of speakerNumber entries, so loop by that count; there is no
    // end marker. To use the entries later, copy both the structs and the texts their channelId
    // pointers refer to.
    virtual void onAudioVolumeIndication(const AudioVolumeInfo *speakers,
                                         unsigned int speakerNumber, int totalVolume)
    {
        (void)speakers;
        (void)speakerNumber;
        (void)totalVolume;
    }
    virtual void onVideoStopped() {}
    virtual void onFirstLocalVideoFrame(int width, int height, int elapsed)
    {
        (void)width;
        (void)height;
        (void)elapsed;
    }
    virtual void onFirstRemoteVideoDecoded(unsigned int uid, int width, int height, int elapsed)
    {
        (void)uid;
        (void)width;
        (void)height;
        (void)elapsed;
    }
    virtual void onFirstRemoteVideoFrame(unsigned int uid, int width, int height, int elapsed)
    {
        (void)uid;
        (void)width;
        (void)height;
        (void)elapsed;
    }
    virtual void onUserMuteAudio(unsigned int uid, bool muted)
    {
        (void)uid;
        (void)muted;
    }
    virtual void onUserMuteVideo(unsigned int uid, bool muted)
    {
        (void)uid;
        (void)muted;
    }
    // The type and state arrive as plain ints; compare them with MEDIA_DEVICE_TYPE and
    // MEDIA_DEVICE_STATE_TYPE. The type is what separates a speaker (0) from a microphone (1),
    // since both report through this callback.
    virtual void onAudioDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
    {
        (void)deviceId;
        (void)deviceType;
        (void)deviceState;
    }
    virtual void onVideoDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
    {
        (void)deviceId;
        (void)deviceType;
        (void)deviceState;
    }
    virtual void onLocalVideoStateChanged(LOCAL_VIDEO_STREAM_STATE state,
                                          LOCAL_VIDEO_STREAM_ERROR error)
    {
        (void)state;
        (void)error;
    }
    virtual void onConnectionLost() {}
};

// A list of cameras from enumerateVideoDevices(). The caller reads getCount(), fetches the entries
// by index, and ends the list with its own release(), separate from the manager's.
class IVideoDeviceCollection
{
public:
    virtual int getCount() = 0;
    // Fills two caller-owned buffers, name first and id second. Both have the same type, so
    // swapped arguments still compile; setDevice() needs the id.
    virtual int getDevice(int index, char deviceName[MAX_DEVICE_ID_LENGTH],
                          char deviceId[MAX_DEVICE_ID_LENGTH])
        = 0;
    virtual int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IVideoDeviceCollection() = default;
};

// Obtained from queryInterface() with AGORA_IID_VIDEO_DEVICE_MANAGER, and given back with
// release().
class IVideoDeviceManager
{
public:
    virtual IVideoDeviceCollection *enumerateVideoDevices() = 0;
    // Takes the native window for the test picture; each started test needs a stopDeviceTest().
    virtual int startDeviceTest(view_t hwnd) = 0;
    virtual int stopDeviceTest() = 0;
    virtual int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int getDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IVideoDeviceManager() = default;
};

// Has the same methods as IVideoDeviceCollection but shares no base class with it, so code for one
// does not accept the other. It serves both playback and recording devices, and the type does not
// say which kind a given list holds.
class IAudioDeviceCollection
{
public:
    virtual int getCount() = 0;
    virtual int getDevice(int index, char deviceName[MAX_DEVICE_ID_LENGTH],
                          char deviceId[MAX_DEVICE_ID_LENGTH])
        = 0;
    virtual int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual void release() = 0;

protected:
    virtual ~IAudioDeviceCollection() = default;
};

// Playback and recording each have their own device, volume and test, and the calls differ only by
// that word. Choosing a playback device therefore says nothing about the microphone.
class IAudioDeviceManager
{
public:
    virtual IAudioDeviceCollection *enumeratePlaybackDevices() = 0;
    virtual IAudioDeviceCollection *enumerateRecordingDevices() = 0;
    virtual int setPlaybackDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int getPlaybackDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int setRecordingDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int getRecordingDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) = 0;
    virtual int setPlaybackDeviceVolume(int volume) = 0;
    // The volume goes out through the pointer. The return value is only the result code, so a 0
    // from this call means success and not silence.
    virtual int getPlaybackDeviceVolume(int *volume) = 0;
    virtual int setRecordingDeviceVolume(int volume) = 0;
    virtual int getRecordingDeviceVolume(int *volume) = 0;
    virtual int startPlaybackDeviceTest(const char *testAudioFilePath) = 0;
    virtual int stopPlaybackDeviceTest() = 0;
    virtual int startRecordingDeviceTest(int indicationInterval) = 0;
    virtual int stopRecordingDeviceTest() = 0;
    virtual void release() = 0;

protected:
    virtual ~IAudioDeviceManager() = default;
};

// Engine parameters as JSON texts ({"key":value,...}) or one key at a time.
class IRtcEngineParameter
{
public:
    // Each setter covers one key of the JSON form: setInt("k", 5) corresponds to
    // setParameters("{\"k\":5}").
    virtual int setBool(const char *key, bool value) = 0;
    virtual int setInt(const char *key, int value) = 0;
    virtual int setNumber(const char *key, double value) = 0;
    virtual int setString(const char *key, const char *value) = 0;
    // The text is taken as JSON, where setString() takes it as a plain string: "[1,2]" is an array
    // of two numbers here and a five-character string there.
    virtual int setObject(const char *key, const char *value) = 0; // value: a JSON text
    virtual int setParameters(const char *parameters) = 0;
    virtual void release() = 0;

protected:
    virtual ~IRtcEngineParameter() = default;
};

// The expected order is initialize(), then settings, joinChannel(), leaveChannel() and release().
// Most methods report only a result code; what happens in the channel afterwards arrives through
// the event handler, on another thread.
class IRtcEngine
{
public:
    virtual int initialize(const RtcEngineContext &context) = 0;
    // Stops the engine's threads (no callback runs after it returns) and deletes
    // the engine. Must not be called from inside a callback.
    virtual void release(bool sync = false) = 0;
    virtual const char *getVersion(int *build) = 0;
    // Fills *inter with a new interface object that the caller releases.
    virtual int queryInterface(INTERFACE_ID_TYPE iid, void **inter) = 0;

    virtual int setChannelProfile(CHANNEL_PROFILE_TYPE profile) = 0;
    virtual int setClientRole(CLIENT_ROLE_TYPE role) = 0;
    virtual int setAudioProfile(AUDIO_PROFILE_TYPE profile, AUDIO_SCENARIO_TYPE scenario) = 0;
    // Success is announced by onJoinChannelSuccess(), which carries the channel and the uid. Wait
    // for that event before treating the channel as joined, even when this returns 0.
    virtual int joinChannel(const char *token, const char *channelId, const char *info,
                            unsigned int uid)
        = 0;
    // The matching event is onLeaveChannel(), which brings the call's statistics.
    virtual int leaveChannel() = 0;
    virtual int startPreview() = 0;
    virtual int stopPreview() = 0;

    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int enableAudio() = 0;
    virtual int disableAudio() = 0;
    virtual int enableLocalVideo(bool enabled) = 0;
    // Muting is a switch of its own beside enableAudio() and enableLocalVideo(), so track the two
    // states separately. The remote variants act on one uid or on all remote users.
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteLocalVideoStream(bool mute) = 0;
    virtual int muteRemoteAudioStream(unsigned int uid, bool mute) = 0;
    virtual int muteRemoteVideoStream(unsigned int uid, bool mute) = 0;
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    // C++ picks a default argument from the static type of the pointer, not from the override that
    // runs. An implementation that repeats the default has to repeat the same value, or the call
    // would differ between the two types; release() is alike.
    virtual int enableLoopbackRecording(bool enabled, const char *deviceName = nullptr) = 0;
    virtual int startAudioMixing(const char *filePath, bool loopback, bool replace, int cycle) = 0;
    virtual int stopAudioMixing() = 0;
    // Turns on the reports that arrive in onAudioVolumeIndication().
    virtual int enableAudioVolumeIndication(int interval, int smooth, bool reportVad) = 0;

    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration &config) = 0;
    virtual int enableDualStreamMode(bool enabled) = 0;
    // Sets the choice for remote users in general, while setRemoteVideoStreamType() sets it for
    // one uid.
    virtual int setRemoteDefaultVideoStreamType(REMOTE_VIDEO_STREAM_TYPE streamType) = 0;
    virtual int setRemoteVideoStreamType(unsigned int uid, REMOTE_VIDEO_STREAM_TYPE streamType) = 0;
    virtual int setupLocalVideo(const VideoCanvas &canvas) = 0;
    virtual int setupRemoteVideo(const VideoCanvas &canvas) = 0;
    // The options are passed by value, so the caller's struct may change or vanish afterwards.
    virtual int setBeautyEffectOptions(bool enabled, BeautyOptions options) = 0;

    // Takes the same JSON form as IRtcEngineParameter::setParameters(), without the need to query
    // for that interface.
    virtual int setParameters(const char *parameters) = 0;
    virtual int setLogFile(const char *filePath) = 0;
    // The unit is kilobytes, so 1024 stands for one megabyte.
    virtual int setLogFileSize(unsigned int fileSizeInKBytes) = 0;

protected:
    virtual ~IRtcEngine() = default;
};

} // namespace rtc

namespace media {

class IVideoFrame
{
public:
    // NUM_OF_PLANES is the bound for a loop over the planes and not a plane to ask for.
    enum PLANE_TYPE { Y_PLANE = 0, U_PLANE = 1, V_PLANE = 2, NUM_OF_PLANES = 3 };
    enum VIDEO_TYPE {
        VIDEO_TYPE_UNKNOWN = 0,
        VIDEO_TYPE_I420 = 1,
        VIDEO_TYPE_IYUV = 2,
        VIDEO_TYPE_RGB24 = 3,
        VIDEO_TYPE_ABGR = 4,
        VIDEO_TYPE_ARGB = 5,
        VIDEO_TYPE_ARGB4444 = 6,
        VIDEO_TYPE_RGB565 = 7,
        VIDEO_TYPE_ARGB1555 = 8,
        VIDEO_TYPE_YUY2 = 9,
        VIDEO_TYPE_YV12 = 10,
        VIDEO_TYPE_UYVY = 11,
        VIDEO_TYPE_MJPG = 12,
        VIDEO_TYPE_NV21 = 13,
        VIDEO_TYPE_NV12 = 14,
        VIDEO_TYPE_BGRA = 15,
        VIDEO_TYPE_RGBA = 16,
        VIDEO_TYPE_I422 = 17,
    };

    virtual void release() = 0;
    virtual const unsigned char *buffer(PLANE_TYPE type) const = 0;
    // Stores in *dest_frame a deep copy; the caller owns it.
    virtual int copyFrame(IVideoFrame **dest_frame) const = 0;
    // Writes into a buffer that the caller allocates, so it has to be big enough for the target
    // format: at 640x480, I420 takes 640 * 480 * 3 / 2 = 460800 bytes and RGBA takes 640 * 480 * 4
    // = 1228800.
    virtual int convertFrame(VIDEO_TYPE dst_video_type, int dst_sample_size,
                             unsigned char *dst_frame) const = 0;
    virtual int allocated_size(PLANE_TYPE type) const = 0;
    // Rows may be padded, so step from row to row by the stride and read only the plane's width
    // from each.
    virtual int stride(PLANE_TYPE type) const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual unsigned int timestamp() const = 0;
    virtual int64_t render_time_ms() const = 0;
    virtual bool IsZeroSize() const = 0;
    virtual VIDEO_TYPE GetVideoType() const = 0;

    // Owners delete frames themselves; release() only empties one.
    virtual ~IVideoFrame() = default;
};

class IVideoFrameObserver
{
public:
    enum VIDEO_FRAME_TYPE {
        FRAME_TYPE_YUV420 = 0,
        FRAME_TYPE_YUV422 = 1,
        FRAME_TYPE_RGBA = 2,
    };
    // Bit flags to be combined with |, which is why the values are 1, 2 and 4.
    enum VIDEO_OBSERVER_POSITION {
        POSITION_POST_CAPTURER = 1,
        POSITION_PRE_RENDERER = 2,
        POSITION_PRE_ENCODER = 4,
    };

    // A frame lent to the observer for the duration of one callback.
    struct VideoFrame
    {
        VIDEO_FRAME_TYPE type = FRAME_TYPE_YUV420;
        int width = 0;
        int height = 0;
        // Each plane has its own stride. In YUV420 the U and V planes have half the width and
        // height of Y, so a 640x360 picture has 320x180 chroma planes.
        int yStride = 0;
        int uStride = 0;
        int vStride = 0;
        // Copying the struct copies only these pointers. To keep a picture past the callback, copy
        // the pixels row by row.
        void *yBuffer = nullptr;
        void *uBuffer = nullptr;
        void *vBuffer = nullptr;
        int rotation = 0; // degrees
        int64_t renderTimeMs = 0;
        int avsync_type = 0;
    };

    virtual ~IVideoFrameObserver() = default;

    virtual bool onCaptureVideoFrame(VideoFrame &videoFrame) = 0;
    // Not among the default positions, so an override also needs getObservedFramePosition() to
    // include POSITION_PRE_ENCODER.
    virtual bool onPreEncodeVideoFrame(VideoFrame &videoFrame)
    {
        (void)videoFrame;
        return true;
    }
    virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame) = 0;
    virtual VIDEO_FRAME_TYPE getVideoFormatPreference() { return FRAME_TYPE_YUV420; }
    virtual bool getRotationApplied() { return false; }
    virtual bool getMirrorApplied() { return false; }
    virtual bool getSmoothRenderingEnabled() { return false; }
    virtual uint32_t getObservedFramePosition()
    {
        // Gives 1 | 2 = 3; adding POSITION_PRE_ENCODER makes 7.
        return POSITION_POST_CAPTURER | POSITION_PRE_RENDERER;
    }
    virtual bool isMultipleChannelFrameWanted() { return false; }
    // Carries the channel as well, which tells apart equal uids in different channels.
    virtual bool onRenderVideoFrameEx(const char *channelId, unsigned int uid,
                                      VideoFrame &videoFrame)
    {
        (void)channelId;
        (void)uid;
        (void)videoFrame;
        return true;
    }
};

// A frame pushed by an external video source (the share helper's screen).
struct ExternalVideoFrame
{
    enum VIDEO_BUFFER_TYPE {
        VIDEO_BUFFER_RAW_DATA = 1,
    };
    enum VIDEO_PIXEL_FORMAT {
        VIDEO_PIXEL_UNKNOWN = 0,
        VIDEO_PIXEL_I420 = 1,
        VIDEO_PIXEL_BGRA = 2,
        VIDEO_PIXEL_RGBA = 4,
    };

    VIDEO_BUFFER_TYPE type = VIDEO_BUFFER_RAW_DATA;
    // Starts as unknown, so the sender has to set it along with the buffer, stride and height.
    VIDEO_PIXEL_FORMAT format = VIDEO_PIXEL_UNKNOWN;
    void *buffer = nullptr;
    // Multiply by the pixel size to get bytes: a BGRA stride of 1920 is 7680 bytes per row. There
    // is no width field, so this is also what gives the row length.
    int stride = 0; // in pixels
    int height = 0;
    int cropLeft = 0;
    int cropTop = 0;
    int cropRight = 0;
    int cropBottom = 0;
    int rotation = 0;
    long long timestamp = 0; // ms
};

// Obtained from queryInterface() with AGORA_IID_MEDIA_ENGINE. An observer must be unregistered
// with null before it is deleted, since a callback may still be running until that call returns.
class IMediaEngine
{
public:
    // Null unregisters; once that returns, no observer callback is running.
    virtual int registerVideoFrameObserver(IVideoFrameObserver *observer) = 0;
    // Switch the external source on here before sending pictures with pushVideoFrame().
    virtual int setExternalVideoSource(bool enable, bool useTexture) = 0;
    virtual int pushVideoFrame(ExternalVideoFrame *frame) = 0;
    virtual void release() = 0;

protected:
    virtual ~IMediaEngine() = default;
};

} // namespace media
} // namespace agora

// A new engine each call (one per process in normal use; tests make several).
agora::rtc::IRtcEngine *createAgoraRtcEngine();
