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
    // At the program's end the event the kernel handles finishes within this.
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

    // At exit(): every running kernel's thread ends after its current event,
    // its services left as they are.
    static void stopAllAtProgramEnd();

protected:
    void run() override;

private:
    InterfaceEntry *findEntry(const char *key);

    std::vector<InterfaceEntry> m_entries;
    std::atomic<bool> m_stoppedForProgramEnd{false};
};
