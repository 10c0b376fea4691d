/*
 * Asks for the newest version record and downloads its package on request. init() leads to
 * checkUpdate(), whose reply stores the package address and checksum and emits sigNewVersion;
 * until an address is stored, downloadLatest() does nothing. Arriving chunks go to the file and
 * the hash together, and onDownloadFinished() checks the result before announcing the path.
 * m_reply, m_file and m_canceled describe the one running download, and release() tears it down.
 * m_generation tells a replaced download's late finish from the current one.
 */
#include "versionservice.h"

#include "base/appversion.h"
#include "base/paths.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QUrl>

namespace {
const char kDefaultPackageName[] = "package";
} // namespace

VersionService::VersionService(QObject *parent)
    : IVersionService(parent)
{
    qRegisterMetaType<TmVerison>("TmVerison");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

VersionService::~VersionService()
{
    // Stops a running download and closes its file before the members go.
    release();
    delete m_packagesDir;
}

void VersionService::init()
{
    // Prepared before the Client check, so packagesFolder() is valid even when init() stops there.
    const QString folder = writableDataPath() + QDir::separator() + QStringLiteral("packages");
    QDir().mkpath(folder);
    delete m_packagesDir;
    m_packagesDir = new QDir(folder);

    IKernel *k = kernel() ? kernel() : getKernel();
    if (!k->getInterface<IClient>()) {
        qCritical("VersionService dependes on Client, but not found");
        return;
    }
    checkUpdate();
}

void VersionService::uninit() {}

bool VersionService::onEvent(QEvent *)
{
    return true;
}

void VersionService::reset() {}

QString VersionService::packagesFolder() const
{
    return m_packagesDir ? m_packagesDir->absolutePath() : QString();
}

QString VersionService::safePackageName(const QString &decodedPath)
{
    QString name = decodedPath;
    // Backslashes are turned first so that both separators are cut by the next step:
    // "/pkg\x\setup.exe" gives "setup.exe".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Control characters and those Windows forbids in file names become underscores:
        // "a:b?.exe" turns into "a_b_.exe".
        if (c.category() == QChar::Other_Control || QStringLiteral("<>:\"|?*").contains(c)) {
            out.append(QLatin1Char('_'));
        } else {
            out.append(c);
        }
    }
    out = out.trimmed();
    // No hidden names, and never "." or "..".
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    // Reached with nothing left by a path ending in a slash, or by "..", whose dots were just
    // removed.
    if (out.isEmpty()) {
        return QLatin1String(kDefaultPackageName);
    }
    return out;
}

QString VersionService::packageFilePath(const QString &address) const
{
    // Decoding comes before the name is cut, so an encoded slash separates too: "a%2Fb.exe" ends
    // up as "b.exe". path() also leaves out any query.
    const QString path = QUrl(address, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    return packagesFolder() + QLatin1Char('/') + safePackageName(path);
}

void VersionService::checkUpdate()
{
    IKernel *k = kernel() ? kernel() : getKernel();
    IClient *client = k->getInterface<IClient>();
    if (!client) {
        return;
    }
    QPointer<VersionService> self(this);
    client->get(QStringLiteral("api/rtc/version/update?platform=%1&version=%2")
                    .arg(QLatin1String(kPlatformName), QLatin1String(kAppVersion)),
                [self](json reply) {
                    if (self) {
                        self->onCheckUpdateReply(reply);
                    }
                });
}

void VersionService::onCheckUpdateReply(const json &reply)
{
    if (JsonRead::value<int64_t>(reply, "errcode", 0) != 0) {
        return;
    }
    // Without a version object there is nothing to offer: type 0 is ignored by
    // the update decision (3 would force an empty update on every start).
    TmVerison record;
    record.updatetype = 0;
    json version;
    if (JsonRead::get(reply, "version", version) && version.is_object()) {
        record = TmVerison::parse(version);
        // Address and checksum are replaced together, so a download is never compared with the
        // checksum of another record.
        m_packageUrl = record.file;
        // toHex() yields lower-case digits, so "AB12" has to be stored as "ab12" to match.
        m_expectedSha256 = JsonRead::text(version, "sha256").trimmed().toLower();
    }
    qInfo("VersionService: version record %s", qPrintable(record.version));
    emit sigNewVersion(record);
}

void VersionService::downloadLatest()
{
    if (m_packageUrl.isEmpty()) {
        return;
    }
    // A second request replaces a running download.
    release();
    // Must follow release(), which sets the flag; left set, it would make the finish and error
    // handlers ignore the new download.
    m_canceled = false;

    const QUrl url(m_packageUrl, QUrl::TolerantMode);
    if (url.scheme() != QLatin1String("https")) {
        // The package is run afterwards: it must come over verified TLS.
        qWarning("VersionService: refusing a package address that is not https");
        m_canceled = true;
        emit sigDownloadError(QNetworkReply::ProtocolUnknownError);
        return;
    }

    IKernel *k = kernel() ? kernel() : getKernel();
    IClient *client = k->getInterface<IClient>();
    if (!client) {
        return;
    }

    // Opened before the request starts, so the first chunk already has a place to go. Truncate
    // drops what an earlier attempt left under the same name.
    m_file = new QFile(packageFilePath(m_packageUrl));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("VersionService: cannot write %s: %s", qPrintable(m_file->fileName()),
                 qPrintable(m_file->errorString()));
        delete m_file;
        m_file = nullptr;
        return;
    }
    m_hash.reset();

    // If download 1 is replaced by download 2, a late finish callback still carries 1 and is
    // ignored, although m_canceled is false again by then.
    const quint64 generation = ++m_generation;
    QPointer<VersionService> self(this);
    QNetworkReply *reply = client->download(m_packageUrl, [self, generation] {
        if (self) {
            self->onDownloadFinished(generation);
        }
    });
    // Without a reply nothing will ever finish, so the file just opened is closed here.
    if (!reply) {
        release();
        return;
    }
    m_reply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &VersionService::onDownloadError);
    connect(reply, &QNetworkReply::readyRead, this, &VersionService::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &VersionService::onDownloadProgress);
}

void VersionService::onReadyRead()
{
    if (!m_reply || !m_file) {
        return;
    }
    // The hash takes the same bytes in the same order as the file, which saves reading the package
    // again at the end.
    const QByteArray chunk = m_reply->readAll();
    m_hash.addData(chunk);
    if (m_file->write(chunk) != chunk.size()) {
        failWrite();
    }
}

void VersionService::failWrite()
{
    // A package that did not reach the disk whole must not be offered to run.
    const QString path = m_file ? m_file->fileName() : QString();
    qWarning("VersionService: cannot write %s: %s", qPrintable(path),
             m_file ? qPrintable(m_file->errorString()) : "");
    // Closes the file before it is removed, since Windows does not delete an open one. It also
    // deletes m_file, which is why the path was copied first.
    release();
    QFile::remove(path);
    emit sigDownloadError(kWriteFailedError);
}

void VersionService::onDownloadProgress(qint64 received, qint64 total)
{
    qInfo("progress: %lld/%lld", received, total);
    emit sigProgress(received, total);
}

void VersionService::onDownloadError(QNetworkReply::NetworkError code)
{
    // release() leaves the flag set, so an error arriving after the download was dropped is not
    // reported.
    if (m_canceled) {
        return;
    }
    qWarning("VersionService: download failed: %d", int(code));
    failDownload(code);
}

void VersionService::failDownload(QNetworkReply::NetworkError code)
{
    // Torn down before the signal, so a slot may call downloadLatest() at once without its new
    // download being released here.
    release();
    emit sigDownloadError(code);
}

void VersionService::onDownloadFinished(quint64 generation)
{
    // After a reported error m_canceled is already true, so the finish that follows does not
    // report it again.
    if (m_canceled || generation != m_generation || !m_file) {
        return;
    }
    if (m_reply && m_reply->error() != QNetworkReply::NoError) {
        failDownload(m_reply->error());
        return;
    }
    // Takes the bytes still buffered in the reply before the hash is concluded.
    onReadyRead();
    if (!m_file) {
        return; // the last write failed and was reported
    }
    // QFile buffers its writes, so a full disk may show only at this point.
    if (!m_file->flush()) {
        failWrite();
        return;
    }
    const QString path = m_file->fileName();

    if (!m_expectedSha256.isEmpty()) {
        const QString actual = QString::fromLatin1(m_hash.result().toHex());
        if (actual != m_expectedSha256) {
            qWarning("VersionService: package checksum mismatch, removing %s", qPrintable(path));
            release();
            QFile::remove(path);
            emit sigDownloadError(QNetworkReply::UnknownContentError);
            return;
        }
    }
    // Closed before the notice, so that whoever opens it reads it whole.
    release();
    emit sigDownloadFinish(path);
}

void VersionService::cancel()
{
    // Ends the download without a signal; the partly written file stays on disk.
    m_canceled = true;
    release();
}

void VersionService::release()
{
    // Set before abort(), which can trigger the client's finish callback: that one is not cut by
    // the disconnect below and relies on this flag.
    m_canceled = true;
    if (m_reply) {
        // abort() emits its signals at once. Clearing m_reply and disconnecting first keeps them
        // from re-entering the handlers and this method.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        // A reply that reported an error finishes by itself; aborting it
        // from within that report would fail it twice.
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError) {
            reply->abort();
        }
        // It may still be delivering the notice that brought us here.
        reply->deleteLater();
    }
    if (m_file) {
        if (m_file->isOpen()) {
            m_file->close();
        }
        delete m_file;
        m_file = nullptr;
    }
}
