/*
 * Keeps the token, its expiry and the identity in memory and writes changes through to an INI
 * file. init() fills the members from the file; until then the getters return empty values.
 * Getters answer from memory, while setters change the member first and then call writeValues(),
 * all under m_mutex. A failed write is only logged, so memory can be ahead of the file until the
 * next load.
 */
#include "kernel/storageservice.h"

#include "base/privatefile.h"
#include "base/textutils.h"
#include "config/settingsfile.h"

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
{
}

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
    const QSettings settings(m_filePath, QSettings::IniFormat);
    m_token = settings.value(kTokenKey, QString()).toString();
    m_expiry = settings.value(kExpiryKey, QDateTime()).toDateTime();
    m_identify = settings.value(kIdentifyKey, QString()).toString();
    // The first run finds no identity and stores a new one, which later runs read back. If that
    // write fails, the next load generates a different one.
    if (m_identify.isEmpty()) {
        m_identify = randomAlnumString(kIdentifyLength);
        writeValues({{kIdentifyKey, m_identify}});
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
    // With 3600 seconds at 12:00:00 the expiry is 13:00:00, and tokenExpired() turns true at
    // exactly that moment because its comparison is strict.
    m_expiry = QDateTime::currentDateTime().addSecs(qint64(expiresInSeconds));
    writeValues({{kTokenKey, m_token}, {kExpiryKey, m_expiry}});
}

void StorageService::clearToken()
{
    QMutexLocker locker(&m_mutex);
    m_token.clear();
    writeValues({{kTokenKey, QString("")}});
}

bool StorageService::tokenExpired()
{
    QMutexLocker locker(&m_mutex);
    // No token counts as not expired, so false does not mean signed in; after clearToken() the old
    // expiry is thus ignored.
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
    // Loads from the file at each call, bypassing the cached members and m_mutex.
    return ClientSettings::load(m_filePath);
}

// Takes no lock itself: callers already hold m_mutex. Only the keys passed in are set.
void StorageService::writeValues(const QVariantMap &values)
{
    // The file holds the sign-in token and the server's settings: on a full
    // disk it keeps them as they were, whole.
    QString error;
    const bool written = editSettingsFile(
        m_filePath,
        [&values](QSettings &settings) {
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                settings.setValue(it.key(), it.value());
            }
        },
        &error);
    if (!written) {
        // Logs the key names but not their values, which keeps the token out of the log.
        qWarning("StorageService: could not write %s: %s",
                 qUtf8Printable(QStringList(values.keys()).join(QLatin1Char(' '))),
                 qUtf8Printable(error));
    }
}
