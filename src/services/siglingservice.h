#pragma once

#include "services/isiglingservice.h"

#include <functional>

class IClient;
class IRoomService;

// Exit code of a process ended by the host's "killprocess".
constexpr int kKillProcessExitCode = 0;

class SiglingService : public ISiglingService
{
    Q_OBJECT

public:
    using KillAction = std::function<void()>;

    explicit SiglingService(QObject *parent = nullptr);
    ~SiglingService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // What "killprocess" does. The default ends the process at once, from the
    // thread it runs on, without any clean-up; tests replace it to watch it.
    void setKillAction(KillAction action);
    static void endProcessNow();

    // Whether a command is one that acts on the receiving participant and so
    // needs a host or co-host as its sender.
    static bool actsOnReceiver(const json &message);

public slots:
    void sendSigling(const QString &cmd, const json &body,
                     Room::Scope scope = Room::ScopeRoom) override;
    void sendSiglingTo(const QString &cmd, const json &body, uint32_t to,
                       Room::Scope scope = Room::ScopePeer) override;
    void knock() override;

private:
    void send(const QString &cmd, const json &body, const json &to, Room::Scope scope);
    void onSigling(const json &message);
    bool isAuthorised(const json &message, QString *why);
    void killMe();

    IRoomService *roomService();
    IClient *client();

    KillAction m_killAction;
};
