/*
 * Fetches an address into a local file, blocking the calling thread in a local event loop while
 * the reply runs. execute() makes one request per pass and follows redirects itself, so that each
 * target is checked before it is asked. Only after the last reply has finished is its buffered
 * body copied into the file. Local paths are checked in the constructors, and a refused one is
 * kept as an empty string that execute() turns into an error. The network objects are created,
 * used and destroyed within execute(), on one thread.
 */
#include "ctaskgethttpfile.h"

#include "base/textutils.h"
#include "config/clientsettings.h"
#include "tasks/creplytimeout.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

namespace {

bool isHttps(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Peer verification on; the configured CA file is trusted besides the system's.
QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = ClientSettings::load().caFile;
    if (!caFile.isEmpty()) {
        // FixedString takes the path literally, so characters such as * or [ in it are not read as
        // a pattern.
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
            caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // A CA file that yields nothing is only logged; verification stays on with the default
        // certificates.
        if (certificates.isEmpty()) {
            qWarning() << "cTaskGetHttpFile: no certificate in the CA file" << caFile;
        } else {
            // setCaCertificates() replaces the whole list, so the system's certificates are put in
            // again. With the configured file alone, servers under public authorities would fail
            // verification.
            configuration.setCaCertificates(QSslConfiguration::systemCaCertificates()
                                            + certificates);
        }
    }
    return configuration;
}

// A request that carries nothing of the user's: no stored credentials, no cookies.
QNetworkRequest makeRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Manual makes Qt hand a redirect back as a finished reply. If Qt followed it by itself,
    // redirectAllowed() and the redirect limit would never see the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Decided anew for each request, so a download that starts on http and is redirected to https
    // gets the verifying configuration too.
    if (isHttps(url)) {
        request.setSslConfiguration(tlsConfiguration());
    }
    return request;
}

// The enum's key as text; a value without a key gives an empty string, because valueToKey() then
// returns null.
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// A user's cancel and the watchdog both end in abort(), so Qt reports OperationCanceledError for
// both and only timedOut tells them apart. A reply silent for the whole limit gives TransferFailed
// (202), a cancel gives Canceled (200). NetworkTimeout (99) comes only from Qt's own TimeoutError.
cTask::TaskError taskErrorFor(QNetworkReply::NetworkError error, bool timedOut)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return cTask::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
        return cTask::RemoteHostClosed;
    case QNetworkReply::HostNotFoundError:
        return cTask::HostNotFound;
    case QNetworkReply::TimeoutError:
        return cTask::NetworkTimeout;
    case QNetworkReply::OperationCanceledError:
        return timedOut ? cTask::TransferFailed : cTask::Canceled;
    case QNetworkReply::ContentNotFoundError:
        return cTask::ContentNotFound;
    default:
        return cTask::TransferFailed;
    }
}

// Redirects lead to https only, or to http when the download began over
// http: never to another scheme (a "file:" target would copy a local file)
// and never from TLS down to plain text.
bool redirectAllowed(const QString &originalScheme, const QUrl &target)
{
    // originalScheme stays that of the first address through all redirects, so a download begun on
    // https is refused any http target, however late it comes.
    const QString scheme = target.scheme().toLower();
    if (target.host().isEmpty()) {
        return false;
    }
    return scheme == QLatin1String("https")
           || (scheme == QLatin1String("http") && originalScheme == QLatin1String("http"));
}

// A path given whole is kept unless it could leave its folder or names no file.
QString checkedLocalPath(const QString &path)
{
    // Backslashes become slashes here only on Windows. Elsewhere "dir/a\b" keeps "a\b" as its last
    // segment, safeFileName() makes "b" of it, and the mismatch below refuses the path.
    const QString normalized = QDir::fromNativeSeparators(path);
    const QStringList segments = normalized.split(QLatin1Char('/'));
    // Only a whole segment counts: "/srv/../x" is refused, "/srv/a..b" is not.
    if (segments.contains(QStringLiteral(".."))) {
        return QString();
    }
    const QString fileName = segments.last();
    // The name must come out of safeFileName() unchanged. One with a control character or an outer
    // space is refused, not silently saved under another name.
    if (fileName.isEmpty() || fileName == QLatin1String(".")
        || cTaskGetHttpFile::safeFileName(fileName) != fileName) {
        return QString();
    }
    return path;
}

} // namespace

cTaskGetHttpFile::cTaskGetHttpFile(const cTaskInfo &info, const QString &url,
                                   const QString &localPath, int limitMs)
    : cTask(info, nullptr)
    , m_url(url)
    , m_localPath(checkedLocalPath(localPath))
    , m_limitMs(limitMs)
    , m_requestedPath(localPath)
{
}

// Here the name is reduced instead of refused: "../../a.txt" is saved as a.txt in the folder. Only
// a name with nothing left gives an empty path.
cTaskGetHttpFile::cTaskGetHttpFile(const cTaskInfo &info, const QString &url, const QString &folder,
                                   const QString &fileName, int limitMs)
    : cTask(info, nullptr)
    , m_url(url)
    , m_localPath(localPathFor(folder, fileName))
    , m_limitMs(limitMs)
    , m_requestedPath(folder + QLatin1Char('/') + fileName)
{
}

QString cTaskGetHttpFile::name() const
{
    return QStringLiteral("cTaskGetHttpFile");
}

// Both kinds of slash separate on every platform, since the name may come from another system.
// "..\dir\a.txt " loses everything up to the last separator and then the outer space, which leaves
// "a.txt". A name ending in a slash gives an empty string.
QString cTaskGetHttpFile::safeFileName(const QString &name)
{
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    QString cleaned;
    cleaned.reserve(base.size());
    for (const QChar c : base) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f) {
            cleaned.append(c);
        }
    }
    cleaned = cleaned.trimmed();
    // Tested after the cleaning, which can itself produce these names: " .. " is trimmed to "..".
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) {
        return QString();
    }
    return cleaned;
}

QString cTaskGetHttpFile::localPathFor(const QString &folder, const QString &name)
{
    const QString base = safeFileName(name);
    if (base.isEmpty()) {
        return QString();
    }
    return QDir(folder).filePath(base);
}

// Adds the task's uuid to the progress, so that one receiver can tell several downloads apart.
void cTaskGetHttpFile::TaskProgress(qlonglong Done, qlonglong Total)
{
    emit RecvTaskProgress(uuid(), Done, Total);
}

cTask::RESULT cTaskGetHttpFile::execute()
{
    // This failure sets no error code, so the result carries Failure together with NoError.
    if (m_url.isEmpty()) {
        return Failure;
    }
    if (m_localPath.isEmpty()) {
        qWarning() << "cTaskGetHttpFile::execute"
                   << "refused local path:" << m_requestedPath << uuid() << int(FileOpenFailed);
        setError(FileOpenFailed);
        return Failure;
    }

    // A cancel may come from any thread: the flag is set at once, the reply is
    // aborted on this thread (queued into the local event loop).
    const QMetaObject::Connection cancelFlag = connect(
        this, &cTask::TaskCanceled, this, [this] { m_abort = true; }, Qt::DirectConnection);

    // Declared outside the loop because the last pass's reply, which the manager owns, is still
    // read after it.
    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkReply *reply = nullptr;
    cReplyTimeout *watchdog = nullptr;
    int redirects = 0;
    QString redirectFailure;
    const QString originalScheme = QUrl(m_url, QUrl::TolerantMode).scheme().toLower();

    for (;;) {
        if (m_url.isEmpty()) {
            disconnect(cancelFlag);
            return Failure;
        }
        // The previous pass's manager goes, with its reply and watchdog.
        manager = std::make_unique<QNetworkAccessManager>();
        const QNetworkRequest request = makeRequest(m_url);
        qDebug() << "cTaskGetHttpFile start download file :" << maskSecrets(m_url);

        reply = manager->get(request);
        watchdog = new cReplyTimeout(reply, m_limitMs);
        // The task object belongs to the thread that created it, while the reply lives on this
        // one. A direct connection passes progress on at once; an automatic one would queue it to
        // the creator's thread.
        connect(reply, &QNetworkReply::downloadProgress, this, &cTask::TaskProgress,
                Qt::DirectConnection);
        connect(reply, &QNetworkReply::downloadProgress, this, &cTaskGetHttpFile::TaskProgress,
                Qt::DirectConnection);
        connect(this, &cTask::TaskCanceled, reply, &QNetworkReply::abort);

        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Catches a cancel that came before this reply was connected, for instance between two
        // redirects. The check follows the connect, so a cancel in between is not lost either.
        if (m_abort) {
            reply->abort();
        }
        // abort() may already have emitted finished. A quit() before exec() has no effect, so
        // entering the loop then would wait for a signal that has passed.
        if (!reply->isFinished()) {
            loop.exec();
        }

        // HTTP statuses of 400 and above arrive here as errors too, so an error page is never
        // saved as the file.
        if (reply->error() != QNetworkReply::NoError) {
            break;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only 301 and 302 lead to another pass; any other status makes this the final reply.
        if (status != 301 && status != 302) {
            break;
        }
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isEmpty()) {
            redirectFailure = QStringLiteral("redirect without a target");
            break;
        }
        // Ten redirects are followed; the eleventh makes the count 11 > 10 and fails, so at most
        // eleven requests are made.
        if (++redirects > kDownloadMaxRedirects) {
            redirectFailure = QStringLiteral("too many redirects");
            break;
        }
        // A relative target is resolved against the address that sent it.
        const QUrl next = QUrl(m_url, QUrl::TolerantMode).resolved(target);
        if (!redirectAllowed(originalScheme, next)) {
            redirectFailure
                = QStringLiteral("redirect to a refused address: ") + maskSecrets(next.toString());
            break;
        }
        qDebug() << "statusCode: " << status << " path: " << maskSecrets(m_url);
        // The next pass requests this address and resolves relative targets against it. After a
        // refused redirect m_url still names the address that sent it.
        m_url = next.toString();
        qDebug() << "statusCode: " << status << " new path: " << maskSecrets(m_url);
    }
    disconnect(cancelFlag);

    // A lambda, so that each early return still passes through the cleanup below it.
    const RESULT result = [&] {
        const QNetworkReply::NetworkError networkError = reply->error();
        const bool timedOut = watchdog->isTimeout();
        if (!redirectFailure.isEmpty() || networkError != QNetworkReply::NoError || timedOut) {
            const QString what
                = redirectFailure.isEmpty()
                      ? errorName(networkError) + QLatin1Char(' ') + reply->errorString()
                      : redirectFailure;
            qWarning().noquote() << "cTaskGetHttpFile::execute"
                                 << "download url:" << maskSecrets(m_url)
                                 << "local file:" << m_localPath << "error:" << what
                                 << "isTimeout:" << (timedOut ? "true" : "false");
            // On a redirect failure the reply itself has no network error to translate, so the
            // code is fixed.
            setError(redirectFailure.isEmpty() ? taskErrorFor(networkError, timedOut)
                                               : TransferFailed);
            return Failure;
        }

        QFile file(m_localPath);
        // ReadWrite creates a missing file but does not truncate an existing one. The old content
        // therefore survives an empty body; it is cleared only once there is something to write.
        if (!file.open(QIODevice::ReadWrite)) {
            setError(FileOpenFailed);
        } else if (!file.isWritable()) {
            file.close();
            setError(FileNotWritable);
        } else if (reply->bytesAvailable() <= 0) {
            file.close();
            setError(TransferFailed);
        }
        // The branches above report only through error(), which is still NoError when the file is
        // open and the body has bytes.
        if (error() != NoError) {
            qWarning() << "cTaskGetHttpFile::execute" << m_localPath << uuid() << int(error());
            return Failure;
        }

        file.resize(0);
        file.seek(0);
        qDebug() << "cTaskGetHttpFile::execute" << reply->bytesAvailable()
                 << reply->readBufferSize() << m_localPath << uuid();
        bool written = true;
        while (!m_abort) {
            // The body is already complete in the reply's buffer, so an empty read means its end.
            // A body of 25000000 bytes is written as 10485760, 10485760 and 4028480.
            const QByteArray chunk = reply->read(kDownloadCopyChunkBytes);
            if (chunk.isEmpty()) {
                break;
            }
            // A short write (disk full) must not pass as a finished download.
            if (file.write(chunk) != chunk.size() || !file.flush()) {
                written = false;
                break;
            }
        }
        file.close();
        // What was written before the failure stays in the file.
        if (!written) {
            setError(FileNotWritable);
            qWarning() << "cTaskGetHttpFile::execute" << m_localPath << uuid() << int(error())
                       << file.errorString();
            return Failure;
        }
        if (m_abort) {
            setError(TransferFailed);
            qWarning() << "cTaskGetHttpFile::execute" << m_localPath << uuid() << int(error())
                       << "abort:" << true;
            return Failure;
        }
        setError(NoError);
        return Success;
    }();

    // The manager takes the reply and the watchdog with it. This comes after the last use of both,
    // and on the thread they live on.
    manager.reset();
    // Objects the network stack released with deleteLater must not pile up on
    // a pool thread that runs no event loop of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// Asks one address and returns where it leads: the address itself for an answer that is no 301 or
// 302, the resolved target for an allowed redirect, an empty string for a network error or a
// refused target. The target itself is not requested.
QString cTaskGetHttpFile::networkRequest(QString checkUrl)
{
    qDebug() << "checkURL: " << maskSecrets(checkUrl);
    QNetworkAccessManager manager;
    QNetworkRequest request = makeRequest(checkUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vornel 1.0"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/Vornel"));
    QNetworkReply *reply = manager.get(request);
    connect(this, &cTask::TaskCanceled, reply, &QNetworkReply::abort, Qt::QueuedConnection);

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        loop.exec();
    }
    QString result;
    if (reply->error() == QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 301 || status == 302) {
            const QUrl target
                = QUrl(checkUrl, QUrl::TolerantMode)
                      .resolved(
                          reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            const QString scheme = QUrl(checkUrl, QUrl::TolerantMode).scheme().toLower();
            if (redirectAllowed(scheme, target)) {
                result = target.toString();
            }
        } else {
            result = checkUrl;
        }
    }
    delete reply;
    return result;
}
