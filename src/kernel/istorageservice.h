#pragma once

#include "config/clientsettings.h"
#include "kernel/iinterface.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Keeps the signed-in user's token with its expiry and the installation's random
// identity across runs, in the client settings file. Lives on the kernel thread.
class IStorageService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "StorageService"; }

    virtual QString token() = 0;
    // Not valid when no token was ever stored.
    virtual QDateTime expiry() = 0;
    virtual void setToken(const QString &token, uint32_t expiresInSeconds) = 0;
    // Forgets the token; the stored expiry stays.
    virtual void clearToken() = 0;
    virtual bool tokenExpired() = 0;
    virtual QString identify() = 0;

    // The deployment settings (server, application, RTC and storage values).
    virtual ClientSettings clientSettings() { return ClientSettings::load(); }
};
