#pragma once

#include "kernel/ikernel.h"

#include <QStringList>

#include <atomic>
#include <string>
#include <vector>

struct InterfaceEntry
{
    std::string name;
    IInterface *object = nullptr;
};

class CKernel : public IKernel
{
    Q_OBJECT

public:
    // At exit() the event the kernel handles, and then the services' end for
    // it (the link's close with its leave, which waits for its answers at most
    // kExitReadTimeoutMs), finish within this.
    static constexpr int kProgramEndStopMs = 5000;

    CKernel();
    ~CKernel() override;

    void initAll() override;
    void uninitAll() override;
    bool registerInterface(const char *key, IInterface *service) override;
    IInterface *getInterface(const char *key) override;
    using IKernel::getInterface;
    using IKernel::registerInterface;

    bool broadcastEvent(QEvent *event);

    // The keys in registration order (the order of init, delivery and deletion).
    QStringList registeredNames() const;

protected:
    void run() override;

private:
    InterfaceEntry *findEntry(const char *key);

    // At exit(): the thread ends after its current event, once its services
    // did what the others must see (endForProgramEnd); they stay as they are.
    void stopForProgramEnd();

    std::vector<InterfaceEntry> m_entries;
    std::atomic<bool> m_stoppedForProgramEnd{false};
    int m_programEnd = 0;
};
