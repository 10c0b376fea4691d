#pragma once

#include "kernel/iinterface.h"
#include "services/tmverison.h"

#include <QNetworkReply>
#include <QString>

// The name the server knows this build's system by, in update checks and
// upload reports.
#if defined(Q_OS_WIN)
inline constexpr const char kPlatformName[] = "WINDOWS";
#elif defined(Q_OS_MACOS)
inline constexpr const char kPlatformName[] = "MAC";
#else
inline constexpr const char kPlatformName[] = "LINUX";
#endif

// The update check at start-up and the download of the newer package into the
// "packages" folder. Lives on the kernel thread; the update dialog calls the
// slots through queued connections.
class IVersionService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "VersionService"; }

public slots:
    virtual void downloadLatest() = 0;
    virtual void cancel() = 0;

signals:
    void sigNewVersion(TmVerison version);
    void sigProgress(qlonglong received, qlonglong total);
    // The full path of the finished (and, when the record has a checksum,
    // verified) package.
    void sigDownloadFinish(QString path);
    void sigDownloadError(QNetworkReply::NetworkError code);
};
