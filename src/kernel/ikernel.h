#pragma once

#include "kernel/iinterface.h"

#include <QThread>

// The service registry and event bus. Services are registered by the key of
// their interface (IClient::name() == "Client", …) and run on the kernel thread.
class IKernel : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    virtual void initAll() = 0;
    virtual void uninitAll() = 0;
    virtual bool registerInterface(const char *key, IInterface *service) = 0;
    virtual IInterface *getInterface(const char *key) = 0;

    // Registers a service under the key of interface T (a fake may stand in for
    // the real service as long as it derives from T).
    template<typename T>
    bool registerInterface(T *service)
    {
        return registerInterface(T::name(), service);
    }

    template<typename T>
    T *getInterface()
    {
        return static_cast<T *>(getInterface(T::name()));
    }
};

// The process-wide kernel; the first call creates it.
IKernel *getKernel();
// Stops the kernel thread (services are uninitialised and deleted there),
// deletes the kernel and forgets it.
void releaseKernel();
