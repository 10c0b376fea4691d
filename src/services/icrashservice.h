#pragma once

#include "kernel/iinterface.h"

// Uploads crash dumps (after every successful join) and, on request, the log
// files to the object storage and reports their addresses to the server.
class ICrashService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "CrashService"; }

public slots:
    virtual void uploadLogs() = 0;
};
