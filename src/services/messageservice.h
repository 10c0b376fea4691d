#pragma once

#include "services/imessageservice.h"

#include "base/jsonutil.h"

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
    void onHistory(const json &reply);
    void onSysPush(const json &body);
    IClient *client();

    mutable QMutex m_mutex;
    QMap<int, Message> m_messages;
};
