#include "kernel/storageservice.h"

#include "base/privatefile.h"
#include "base/textutils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

namespace {
const QString kTokenKey = QStringLiteral("/auth/token");
const QString kExpiryKey = QStringLiteral("/auth/expr");
const QString kIdentifyKey = QStringLiteral("/app/identify");

constexpr unsigned kIdentifyLength = 32;
} // namespace

StorageService::StorageService(const QString &filePath, QObject *parent)
    : IStorageService(parent)
    , m_filePath(filePath.isEmpty() ? ClientSettings::filePath() : filePath)
    , m_settings(new QSettings(m_filePath, QSettings::IniFormat, this))
{}

StorageService::~StorageService() = default;

StorageService *StorageService::create()
{
    return new StorageService();
}

void StorageService::init()
{
    load();
}

void StorageService::uninit() {}

bool StorageService::onEvent(QEvent *event)
{
    Q_UNUSED(event)
    return true;
}

void StorageService::reset() {}

void StorageService::load()
{
    QMutexLocker locker(&m_mutex);
    if (QFileInfo::exists(m_filePath)) {
        // An older or hand-made file may be readable by others.
        makePrivateFile(m_filePath);
    }
    m_token = m_settings->value(kTokenKey, QString()).toString();
    m_expiry = m_settings->value(kExpiryKey, QDateTime()).toDateTime();
    m_identify = m_settings->value(kIdentifyKey, QString()).toString();
    if (m_identify.isEmpty()) {
        m_identify = randomAlnumString(kIdentifyLength);
        writeValue(kIdentifyKey, m_identify);
    }
}

QString StorageService::token()
{
    QMutexLocker locker(&m_mutex);
    return m_token;
}

QDateTime StorageService::expiry()
{
    QMutexLocker locker(&m_mutex);
    return m_expiry;
}

void StorageService::setToken(const QString &token, uint32_t expiresInSeconds)
{
    QMutexLocker locker(&m_mutex);
    m_token = token;
    writeValue(kTokenKey, m_token);
    m_expiry = QDateTime::currentDateTime().addSecs(qint64(expiresInSeconds));
    writeValue(kExpiryKey, m_expiry);
}

void StorageService::clearToken()
{
    QMutexLocker locker(&m_mutex);
    m_token.clear();
    writeValue(kTokenKey, QString(""));
}

bool StorageService::tokenExpired()
{
    QMutexLocker locker(&m_mutex);
    if (m_token.isEmpty()) {
        return false;
    }
    // An expiry that was never stored counts as past.
    return !(m_expiry > QDateTime::currentDateTime());
}

QString StorageService::identify()
{
    QMutexLocker locker(&m_mutex);
    return m_identify;
}

ClientSettings StorageService::clientSettings()
{
    return ClientSettings::load(m_filePath);
}

void StorageService::writeValue(const QString &key, const QVariant &value)
{
    // The file holds the sign-in token.
    makePrivateFile(m_filePath);
    m_settings->setValue(key, value);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        qWarning("StorageService: could not write %s to %s", qUtf8Printable(key),
                 qUtf8Printable(m_filePath));
    }
}
