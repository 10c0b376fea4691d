/*
 * Sends commands to the room through IClient and filters the ones that arrive. Outgoing commands
 * meet in send(), which wraps them in an envelope and hands the reply's errcode on by signal.
 * Incoming ones pass from onEvent() to onSigling(), where a command that acts on its receiver must
 * get through isAuthorised() before it is emitted. The public senders and knock() may be called
 * from another thread: they repost themselves to the service's own thread first. Nothing is sent
 * unless the room is joined at that moment.
 */
#include "siglingservice.h"

#include "base/events.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

const char kKnockUrl[] = "api/rtc/room/knock";

// Commands that act on the participant who receives them. A plain array: the
// kernel thread can still read it while exit() destroys the static objects.
const char *const kReceiverCommands[] = {
    "require_camera",   "require_microphone", "video_clarity", "send_logs",
    "killprocess",      "rec_permission",     "LiveUpdate",    "LiftScreenShare",
    "LiftHideNoCamara", "lock_focus",         "KickedOut",
};

// A peer id as the wire carries it: a non-negative integer that fits 32 bits.
bool readPeerId(const json &object, const char *key, uint32_t &id)
{
    // id is written only on success, so a caller's initial value survives every refusal.
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return false;
    }
    // The JSON library keeps signed and unsigned integers apart, so each kind gets its own range
    // check before the cast. 4294967296 is refused here; uint32_t() alone would turn it into 0.
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        if (value > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        id = uint32_t(value);
        return true;
    }
    // A negative id must not wrap: -1 would otherwise become 4294967295.
    const int64_t value = it->get<int64_t>();
    if (value < 0 || value > int64_t(std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    id = uint32_t(value);
    return true;
}

QString commandOf(const json &message)
{
    return JsonRead::text(message, "CMD");
}

QString describe(const json &message)
{
    // Only the envelope keys reach the log; BODY is left out. A message that is no object has no
    // keys to pick and is passed on whole.
    if (!message.is_object()) {
        return jsonForLog(message);
    }
    json head = json::object();
    for (const char *key : {"CMD", "FROM", "TO", "SCOPE"}) {
        const auto it = message.find(key);
        if (it != message.end()) {
            head[key] = *it;
        }
    }
    return jsonForLog(head);
}

uint32_t errcodeOf(const json &reply)
{
    return JsonRead::value<uint32_t>(reply, "errcode", 0);
}

} // namespace

SiglingService::SiglingService(QObject *parent)
    : ISiglingService(parent)
    , m_killAction(&SiglingService::endProcessNow)
{
    // Queued connections need these argument types registered by name to carry them between
    // threads.
    qRegisterMetaType<Room::Scope>("Room::Scope");
    registerJsonMetaType();
}

SiglingService::~SiglingService() = default;

void SiglingService::init() {}

void SiglingService::uninit() {}

void SiglingService::reset() {}

void SiglingService::setKillAction(KillAction action)
{
    m_killAction = std::move(action);
}

void SiglingService::endProcessNow()
{
    // _Exit runs neither atexit handlers nor static destructors, so objects that other threads
    // still use are not torn down beneath them.
    std::_Exit(kKillProcessExitCode);
}

bool SiglingService::onEvent(QEvent *event)
{
    // The type number alone decides the cast, so whoever posts EventType::Sigling must post a
    // SiglingEvent.
    if (event && int(event->type()) == EventType::Sigling) {
        onSigling(static_cast<SiglingEvent *>(event)->data());
    }
    return true;
}

IRoomService *SiglingService::roomService()
{
    return kernel() ? kernel()->getInterface<IRoomService>() : nullptr;
}

IClient *SiglingService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

void SiglingService::sendSigling(const QString &cmd, const json &body, Room::Scope scope)
{
    // The lambda copies cmd and body because the caller's references may be gone when the queued
    // call runs. With this as the context object, Qt drops the call if the service is destroyed
    // first.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, cmd, body, scope] { sendSigling(cmd, body, scope); },
            Qt::QueuedConnection);
        return;
    }
    // TO is either the text "all" or, from sendSiglingTo(), a number; isAuthorised() accepts the
    // same two forms on arrival.
    send(cmd, body, json("all"), scope);
}

void SiglingService::sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                                   Room::Scope scope)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, cmd, body, to, scope] { sendSiglingTo(cmd, body, to, scope); },
            Qt::QueuedConnection);
        return;
    }
    send(cmd, body, json(to), scope);
}

void SiglingService::send(const QString &cmd, const json &body, const json &to, Room::Scope scope)
{
    // Checked when the message is really sent: a call queued from another thread while in the room
    // is dropped if the room has been left since.
    IRoomService *room = roomService();
    if (!room || !room->isJoin()) {
        qWarning() << "not in room";
        return;
    }
    IClient *link = client();
    if (!link) {
        qWarning() << "SiglingService: no Client, signalling dropped:" << cmd;
        return;
    }
    json message = json::object();
    message["CMD"] = cmd.toStdString();
    message["BODY"] = body;
    message["FROM"] = room->getCurrentPeer().id;
    message["TO"] = to;
    message["SCOPE"] = int(scope);

    // The reply may come after the service is gone; the QPointer is null by then and the reply is
    // ignored.
    QPointer<SiglingService> self(this);
    link->signalling(message, [self](json reply) {
        if (self) {
            emit self->sigSendSiglingRet(errcodeOf(reply));
        }
    });
}

void SiglingService::knock()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &SiglingService::knock, Qt::QueuedConnection);
        return;
    }
    IRoomService *room = roomService();
    if (!room || !room->isJoin()) {
        qWarning() << "not in room";
        return;
    }
    IClient *link = client();
    if (!link) {
        qWarning() << "SiglingService: no Client, knock dropped";
        return;
    }
    QPointer<SiglingService> self(this);
    link->get(QString::fromLatin1(kKnockUrl), [self](json reply) {
        if (self) {
            emit self->sigKnockRet(errcodeOf(reply));
        }
    });
}

bool SiglingService::actsOnReceiver(const json &message)
{
    // Names must match exactly, case included, as in the "killprocess" test of onSigling().
    const QString cmd = commandOf(message);
    if (std::none_of(std::begin(kReceiverCommands), std::end(kReceiverCommands),
                     [&cmd](const char *command) { return cmd == QLatin1String(command); })) {
        return false;
    }
    // A participant's answer to the host's camera or microphone request only
    // tells the host what was decided.
    if (cmd == QLatin1String("require_camera") || cmd == QLatin1String("require_microphone")) {
        // Only a body whose type is "response" is exempt; any other camera or microphone message
        // still needs a host or co-host as its sender.
        json body;
        JsonRead::get(message, "BODY", body);
        if (JsonRead::text(body, "type") == QLatin1String("response")) {
            return false;
        }
    }
    return true;
}

bool SiglingService::isAuthorised(const json &message, QString *why)
{
    // The checks run from room to sender to role to addressee and stop at the first failure. Each
    // refusal fills *why, so why must not be null; on success it is left untouched.
    IRoomService *room = roomService();
    if (!room || !room->isJoin()) {
        *why = QStringLiteral("not in room");
        return false;
    }
    uint32_t from = 0;
    if (!readPeerId(message, "FROM", from)) {
        *why = QStringLiteral("no valid sender");
        return false;
    }
    PeerInfo sender;
    // getPeer() reports an unknown id by throwing a QString. Caught here, a sender who has already
    // left leads to a refusal and not to an exception escaping the event handler.
    try {
        sender = room->getPeer(from);
    } catch (const QString &) {
        *why = QStringLiteral("sender is not in the room");
        return false;
    }
    // The role comes from the room's own record of the peer, not from anything the message says
    // about its sender.
    if (sender.role != 1 && sender.role != 2) {
        *why = QStringLiteral("sender is neither host nor co-host");
        return false;
    }
    const auto to = message.find("TO");
    if (to != message.end() && to->is_string() && to->get_ref<const std::string &>() == "all") {
        return true;
    }
    // With the own id 7, TO 7 is accepted, while TO 8, the text "7" and a missing TO are refused.
    uint32_t addressee = 0;
    if (readPeerId(message, "TO", addressee) && addressee == room->getCurrentId()) {
        return true;
    }
    *why = QStringLiteral("not addressed to this participant");
    return false;
}

void SiglingService::onSigling(const json &message)
{
    if (actsOnReceiver(message)) {
        QString why;
        if (!isAuthorised(message, &why)) {
            qWarning().noquote() << "SiglingService: dropped" << describe(message) << "-" << why;
            return;
        }
    }
    // Emitted before killMe(), because the default kill action does not return: directly connected
    // listeners still get the command.
    emit sigSigling(message);
    if (commandOf(message) == QLatin1String("killprocess")) {
        killMe();
    }
}

void SiglingService::killMe()
{
    qDebug() << "killMe";
    // An empty action set through setKillAction() leaves "killprocess" with no effect beyond the
    // signal above.
    if (m_killAction) {
        m_killAction();
    }
}
