#pragma once

#include "services/iversionservice.h"

#include "base/jsonutil.h"

#include <QCryptographicHash>
#include <QPointer>

class QDir;
class QFile;

class VersionService : public IVersionService
{
    Q_OBJECT

public:
    // Reported when the package cannot be written to disk (the network
    // layer has no code for a local failure).
    static constexpr QNetworkReply::NetworkError kWriteFailedError
        = QNetworkReply::UnknownContentError;

    explicit VersionService(QObject *parent = nullptr);
    ~VersionService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // The file a package address is saved to: its decoded last path segment
    // reduced to a safe base name inside the packages folder.
    QString packageFilePath(const QString &address) const;
    QString packagesFolder() const;

    // The file-name part of a decoded URL path, safe to create in one folder.
    static QString safePackageName(const QString &decodedPath);

public slots:
    void downloadLatest() override;
    void cancel() override;

private:
    void checkUpdate();
    void onCheckUpdateReply(const json &reply);
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadError(QNetworkReply::NetworkError code);
    void onDownloadFinished(quint64 generation);
    void release();
    void failDownload(QNetworkReply::NetworkError code);
    void failWrite();

    QString m_packageUrl;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    bool m_canceled = false;
    QDir *m_packagesDir = nullptr;

    // The hex SHA-256 the version record gave under "sha256", lower case;
    // empty when it gave none.
    QString m_expectedSha256;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    // Tells a finish notice of an earlier download from the current one.
    quint64 m_generation = 0;
};
