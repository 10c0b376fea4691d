#pragma once

#include "base/jsonutil.h"
#include "services/peerinfo.h"

#include <QMap>
#include <QString>

#include <cstdint>

// The room commands that the clients relay to each other, in one place: their
// names, the readers of a received envelope and body, and the builders of the
// bodies this client sends. Readers never throw; a body whose keys have other
// types than the command defines reads as invalid, and its receiver ignores it.
namespace SiglingCmd {

inline const char kRequireCamera[] = "require_camera";
inline const char kRequireMicrophone[] = "require_microphone";
inline const char kVideoClarity[] = "video_clarity";
inline const char kSendLogs[] = "send_logs";
inline const char kKillProcess[] = "killprocess";
inline const char kLiftScreenShare[] = "LiftScreenShare";
inline const char kLiftHideNoCamera[] = "LiftHideNoCamara";
inline const char kKickedOut[] = "KickedOut";
inline const char kShareUpdate[] = "share_update";
inline const char kLockFocus[] = "lock_focus";
inline const char kSubscribe[] = "subscribe";
inline const char kRecPermission[] = "rec_permission";
inline const char kLiveUpdate[] = "LiveUpdate";

// "video_clarity" actions.
constexpr int kClarityStandard = 1;
constexpr int kClarityHigh = 3;

} // namespace SiglingCmd

// A received envelope: "CMD", "BODY", "FROM" and "TO" read once.
struct SiglingEnvelope
{
    enum class Addressee { Missing, Room, Peer };

    static SiglingEnvelope read(const json &message);

    // A command names something only when "CMD" is a string.
    bool hasCmd() const { return !cmd.isEmpty(); }
    bool is(const char *name) const { return cmd == QLatin1String(name); }
    // "TO" is the room-wide text or this id.
    bool isAddressedTo(uint32_t selfId) const;
    // The sender is a host or co-host of the room whose peers are given, and
    // the message is addressed to selfId or to the room: the only commands that
    // may act on this participant.
    bool mayCommand(const QMap<uint32_t, PeerInfo> &peers, uint32_t selfId) const;

    QString cmd;
    bool hasBody = false;
    json body;
    // "FROM" is a number (the sender's peer id).
    bool hasFrom = false;
    uint32_t from = 0;
    Addressee addressee = Addressee::Missing;
    uint32_t to = 0;
};

// Bodies of the commands, read and built.
namespace SiglingBody {

// "require_camera" / "require_microphone": a request or an answer.
struct DeviceMessage
{
    enum class Kind { Invalid, Request, Accept, Reject, OtherResponse };
    Kind kind = Kind::Invalid;
};
DeviceMessage readDevice(const json &body);
json deviceRequest();
json deviceAnswer(bool accept);

// "video_clarity": valid only for a request with a number action.
struct Clarity
{
    bool valid = false;
    int action = 0;
};
Clarity readClarity(const json &body);
json clarity(int action);

// "send_logs": a body whose "type" is the text "request".
bool isRequest(const json &body);
json sendLogs();

// "share_update".
struct ShareUpdate
{
    bool valid = false;
    int status = 0;
    QString streamId;
    int style = -1;
    QString speaker;
    QString content;
};
ShareUpdate readShareUpdate(const json &body);
// The host's compulsory end of a share.
json shareEnd(const QString &streamId);

// "lock_focus".
struct LockFocus
{
    bool valid = false;
    int status = 0;
    QString streamId;
};
LockFocus readLockFocus(const json &body);
json lockFocus(const QString &streamId);

// "subscribe".
struct Subscribe
{
    bool valid = false;
    int status = 0;
    QString streamId;
};
Subscribe readSubscribe(const json &body);
json subscribe(int status, uint32_t peerId, const QString &streamId);

} // namespace SiglingBody
