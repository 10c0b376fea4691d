#pragma once

#include "kernel/iinterface.h"
#include "services/message.h"

#include <QList>
#include <QString>

#include <cstdint>

// The in-meeting text chat: the room's history after every successful join,
// sending to everybody or to one peer, and the pushes of created and deleted
// messages. Messages are kept by id, so a history that arrives again (after a
// rejoin, or because a panel asked) never holds a message twice.
//
// Threads: the service lives on the kernel thread; the chat panel reaches
// getHistory and sendTo through queued connections. The kept messages are
// guarded by a lock; messages() may be called from any thread.
class IMessageService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "MessageService"; }

public slots:
    virtual void getHistory() = 0;
    // The kept messages in ascending id order.
    virtual QList<Message> messages() = 0;
    virtual void clear() = 0;
    virtual void send(const QString &text) { Q_UNUSED(text) }
    // topeer 0 addresses everybody.
    virtual void sendTo(const QString &text, uint32_t topeer = 0)
    {
        Q_UNUSED(text)
        Q_UNUSED(topeer)
    }

signals:
    // errcode is always 0; the list holds every kept message once.
    void sigMessageInit(uint32_t errcode, QList<Message> messages);
    void sigNewMessage(Message message);
    void sigDelMessage(Message message);
    void sigSendMessageRet(uint32_t errcode);
    // A sent text that the server answered with an errcode other than 0, after
    // sigSendMessageRet.
    void sigSendMessageRefused(uint32_t errcode, QString text, uint32_t topeer);
};
