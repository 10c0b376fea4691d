#pragma once

#include "kernel/ikernel.h"

#include <QStringList>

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

    std::vector<InterfaceEntry> m_entries;
};
