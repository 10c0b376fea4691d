#pragma once

#include "kernel/istorageservice.h"

#include <QMutex>
#include <QVariantMap>

class StorageService : public IStorageService
{
    Q_OBJECT

public:
    // An empty path means ClientSettings::filePath().
    explicit StorageService(const QString &filePath = QString(), QObject *parent = nullptr);
    ~StorageService() override;

    static StorageService *create();

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    QString token() override;
    QDateTime expiry() override;
    void setToken(const QString &token, uint32_t expiresInSeconds) override;
    void clearToken() override;
    bool tokenExpired() override;
    QString identify() override;

    ClientSettings clientSettings() override;

    QString filePath() const { return m_filePath; }
    void load();

private:
    void writeValues(const QVariantMap &values);

    QString m_filePath;
    QString m_token;
    QDateTime m_expiry;
    QString m_identify;

    // The service runs on the kernel thread; the lock only keeps a stray read
    // from another thread safe.
    QMutex m_mutex;
};
