#include "messageservice.h"

#include "base/events.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace {

const char kHistoryUrl[] = "api/rtc/msgHistory";
const char kMessageUrl[] = "api/rtc/message";

// Server replies go to the log compact, bounded and masked.
QString pretty(const json &value)
{
    return jsonForLog(value);
}

// A message object must be an object whose id is an integer; Message::fromJson
// skips keys of other types, so that is all that can make it unusable.
bool readMessage(const json &object, Message &message)
{
    if (!object.is_object()) {
        return false;
    }
    const auto id = object.find("id");
    if (id == object.end() || !id->is_number_integer()) {
        return false;
    }
    message.fromJson(object);
    return true;
}

} // namespace

MessageService::MessageService(QObject *parent)
    : IMessageService(parent)
{
    qRegisterMetaType<Message>("Message");
    qRegisterMetaType<QList<Message>>("QList<Message>");
}

MessageService::~MessageService() = default;

void MessageService::init()
{
    if (!kernel()) {
        return;
    }
    if (!kernel()->getInterface<IClient>()) {
        qWarning() << "MessageService dependes on Client, but not found";
    } else if (!kernel()->getInterface<IRoomService>()) {
        qWarning() << "MessageService dependes on RoomService, but not found";
    }
}

void MessageService::uninit()
{
    clear();
}

void MessageService::reset()
{
    startMembership();
    clear();
}

void MessageService::startMembership()
{
    QMutexLocker locker(&m_mutex);
    ++m_membership;
}

bool MessageService::onEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    const int type = int(event->type());
    if (type == EventType::SysPush) {
        onSysPush(static_cast<SysPushEvent *>(event)->data());
    } else if (type == EventType::RoomJoined) {
        if (static_cast<BizEvent *>(event)->payload == 0) {
            // A rejoin after a dropped link too: what was asked before it may
            // have been answered from a room state that is gone.
            startMembership();
            getHistory();
        }
    } else if (type == EventType::RoomLeft) {
        startMembership();
        clear();
    } else if (type == EventType::AllReset) {
        reset();
    }
    return true;
}

IClient *MessageService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

void MessageService::getHistory()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &MessageService::getHistory, Qt::QueuedConnection);
        return;
    }
    IClient *link = client();
    if (!link) {
        qWarning() << "MessageService: no Client, history not loaded";
        return;
    }
    QPointer<MessageService> self(this);
    quint64 pushesBefore = 0;
    quint64 membership = 0;
    {
        QMutexLocker locker(&m_mutex);
        pushesBefore = m_pushCount;
        membership = m_membership;
    }
    link->get(QString::fromLatin1(kHistoryUrl), [self, pushesBefore, membership](json reply) {
        if (self) {
            self->onHistory(reply, pushesBefore, membership);
        }
    });
}

void MessageService::onHistory(const json &reply, quint64 pushesBefore, quint64 membership)
{
    if (JsonRead::value<int>(reply, "errcode", 0) != 0) {
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        if (membership != m_membership) {
            qInfo() << "MessageService: a history asked for before the room was joined or "
                       "left again is dropped";
            return;
        }
    }
    // Read where it stands, not through JsonRead: an empty list is a history,
    // and an absent one would read as one too and drop what the pushes brought.
    const auto found = reply.find("msgs");
    if (found == reply.end() || !found->is_array()) {
        // Not a history at all: keep what is kept.
        qWarning().noquote() << "Could not parse JSON: " << jsonForLog(reply);
        return;
    }
    const json &msgs = *found;
    qWarning().noquote() << pretty(msgs);

    // The history stands for everything the room had when the request went
    // out, so it replaces what was kept then: a history loaded again after a
    // rejoin brings every message once. What the pushes brought or took after
    // the request is merged in, since the answer may have been made before
    // them: a message pushed while the history was on its way is not lost,
    // and one deleted meanwhile does not come back.
    QList<Message> answered;
    for (const json &element : msgs) {
        qDebug().noquote() << jsonForLog(element);
        Message message;
        if (!readMessage(element, message)) {
            qWarning().noquote() << "type error:"
                                 << "Could not parse JSON: " << jsonForLog(element);
            continue;
        }
        answered.append(message);
    }
    QList<Message> list;
    {
        QMutexLocker locker(&m_mutex);
        QMap<int, Message> loaded;
        for (const Message &message : qAsConst(answered)) {
            if (m_deletedAt.value(message.id, 0) <= pushesBefore && !loaded.contains(message.id)) {
                loaded.insert(message.id, message);
            }
        }
        for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
            if (m_createdAt.value(it.key(), 0) > pushesBefore && !loaded.contains(it.key())) {
                loaded.insert(it.key(), it.value());
            }
        }
        m_messages = loaded;
        list = m_messages.values();
    }
    emit sigMessageInit(0, list);
}

QList<Message> MessageService::messages()
{
    QMutexLocker locker(&m_mutex);
    return m_messages.values();
}

void MessageService::clear()
{
    QMutexLocker locker(&m_mutex);
    m_messages.clear();
    m_createdAt.clear();
    m_deletedAt.clear();
}

void MessageService::send(const QString &text)
{
    sendTo(text, 0);
}

void MessageService::sendTo(const QString &text, uint32_t topeer)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text, topeer] { sendTo(text, topeer); }, Qt::QueuedConnection);
        return;
    }
    IClient *link = client();
    if (!link) {
        qWarning() << "MessageService: no Client, message not sent";
        return;
    }
    json body = json::object();
    body["content"] = text.toStdString();
    body["topeer"] = topeer;
    QPointer<MessageService> self(this);
    link->post(QString::fromLatin1(kMessageUrl), body, [self, text, topeer](json reply) {
        if (!self) {
            return;
        }
        const uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
        emit self->sigSendMessageRet(errcode);
        if (errcode != 0) {
            emit self->sigSendMessageRefused(errcode, text, topeer);
        }
    });
}

void MessageService::onSysPush(const json &body)
{
    QString type;
    if (!JsonRead::get(body, "type", type)) {
        return;
    }
    const bool created = type == QLatin1String("MSG_TEXT_CREATED");
    const bool deleted = type == QLatin1String("MSG_TEXT_DELETED");
    if (!created && !deleted) {
        return;
    }
    // Read where it stands: a copy of the object would copy the text once more
    // (up to megabytes) for every push.
    const auto object = body.find("message");
    if (object == body.end() || !object->is_object()) {
        qWarning().noquote() << "type error:"
                             << "Could not parse JSON: " << pretty(body);
        return;
    }
    Message message;
    message.fromJson(*object);

    bool changed = false;
    {
        QMutexLocker locker(&m_mutex);
        ++m_pushCount;
        if (created) {
            m_createdAt.insert(message.id, m_pushCount);
        } else {
            m_deletedAt.insert(message.id, m_pushCount);
        }
        if (created && !m_messages.contains(message.id)) {
            m_messages.insert(message.id, message);
            changed = true;
        } else if (deleted && m_messages.remove(message.id) > 0) {
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    if (created) {
        emit sigNewMessage(message);
    } else {
        emit sigDelMessage(message);
    }
}
