#pragma once

#include "services/imessageservice.h"

#include "base/jsonutil.h"

#include <QHash>
#include <QMap>
#include <QMutex>

class IClient;

class MessageService : public IMessageService
{
    Q_OBJECT

public:
    explicit MessageService(QObject *parent = nullptr);
    ~MessageService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

public slots:
    void getHistory() override;
    QList<Message> messages() override;
    void clear() override;
    void send(const QString &text) override;
    void sendTo(const QString &text, uint32_t topeer = 0) override;

private:
    // pushesBefore: how many pushes had been taken when the request went out;
    // membership: the membership it was asked for.
    void onHistory(const json &reply, quint64 pushesBefore, quint64 membership);
    // A join, a leave or a reset: answers to earlier requests belong to another
    // room, or to a membership that is over.
    void startMembership();
    void onSysPush(const json &body);
    IClient *client();

    mutable QMutex m_mutex;
    QMap<int, Message> m_messages;
    // A history is the server's list at some moment after its request went
    // out; pushes taken meanwhile may or may not be in it. Each push is
    // numbered so that an answer can tell which came after its request.
    quint64 m_pushCount = 0;
    QHash<int, quint64> m_createdAt;
    QHash<int, quint64> m_deletedAt;
    quint64 m_membership = 0;
};
