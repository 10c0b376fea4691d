#include "kernel/client.h"

#include "base/events.h"
#include "base/textutils.h"
#include "kernel/callguard.h"
#include "kernel/ikernel.h"
#include "kernel/istorageservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

namespace {
const char kAccessTokenHeader[] = "Access-Token";
const char kAuthorizationHeader[] = "Authorization";
const char kNotConnectedMessage[] = "socket not connected";
const char kEndingMessage[] = "the program ends";
// Server texts and values go to the log compact and cut to a bounded length,
// with their secrets masked.
QString loggable(const QString &text)
{
    return textForLog(text);
}

QString loggable(const json &value)
{
    return jsonForLog(value);
}

QString compactText(const json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// How much of a refused message goes to the log.
constexpr int kRefusedHeadBytes = 256;
constexpr int kMaxLoggedNameChars = 64;

// Reads "meta" "type" and "request_id" of an envelope, whatever its depth and
// without building anything.
class EnvelopePeek
{
public:
    const std::string &type() const { return m_type; }
    const std::string &requestId() const { return m_requestId; }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t &) { return true; }
    bool binary(json::binary_t &) { return true; }
    bool string(json::string_t &value)
    {
        if (m_inMeta && m_depth == 2) {
            if (m_key == "type") {
                m_type = value;
            } else if (m_key == "request_id") {
                m_requestId = value;
            }
        }
        return true;
    }
    bool key(json::string_t &key)
    {
        if (m_depth == 1 || (m_inMeta && m_depth == 2)) {
            m_key = key;
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        ++m_depth;
        if (m_depth == 2 && m_key == "meta" && !m_metaSeen) {
            m_inMeta = true;
            m_metaSeen = true;
            m_key.clear();
        }
        return true;
    }
    bool end_object()
    {
        if (m_inMeta && m_depth == 2) {
            m_inMeta = false;
        }
        --m_depth;
        m_key.clear();
        return true;
    }
    bool start_array(std::size_t)
    {
        ++m_depth;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        m_key.clear();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const json::exception &) { return false; }

private:
    long m_depth = 0;
    bool m_inMeta = false;
    bool m_metaSeen = false;
    std::string m_key;
    std::string m_type;
    std::string m_requestId;
};

// The request that ends the membership of the link.
bool isLeaveRequest(const json &body)
{
    return body.is_object() && JsonRead::text(body, "method") == QLatin1String("leaveRoom");
}

bool isCredentialHeader(const QString &key)
{
    return key.compare(QLatin1String(kAccessTokenHeader), Qt::CaseInsensitive) == 0
           || key.compare(QLatin1String(kAuthorizationHeader), Qt::CaseInsensitive) == 0;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

// A text member, or an empty text when absent or of another type.
QString textMember(const json &object, const char *key)
{
    if (!object.is_object()) {
        return QString();
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return QString();
    }
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

Client *Client::create()
{
    return new Client();
}

Client::Client(QObject *parent)
    : IClient(parent)
{
    qRegisterMetaType<RequestCallBack>("RequestCallBack");
    qRegisterMetaType<RequestFailCallBack>("RequestFailCallBack");
    qRegisterMetaType<DownloadCallBack>("DownloadCallBack");
    qRegisterMetaType<uint32_t>("uint32_t");
    registerJsonMetaType();
    m_headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    applySettings(ClientSettings::load());
}

Client::~Client()
{
    qDeleteAll(m_pending);
    m_pending.clear();
    forgetLateAnswers();
}

void Client::setSettings(const ClientSettings &settings)
{
    m_settingsGiven = true;
    applySettings(settings);
}

void Client::applySettings(const ClientSettings &settings)
{
    m_settings = settings;
    m_apiUrl = QUrl(settings.apiBase, QUrl::TolerantMode);
    m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    if (!settings.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings.caFile);
        if (extra.isEmpty()) {
            qWarning().noquote() << "Client: no certificate read from CA file" << settings.caFile;
        }
        QList<QSslCertificate> all = m_sslConfiguration.caCertificates();
        all += extra;
        m_sslConfiguration.setCaCertificates(all);
    }
    if (m_socket) {
        m_socket->setSslConfiguration(m_sslConfiguration);
    }
}

void Client::setHeartbeatInterval(int ms)
{
    m_heartbeatIntervalMs = ms;
    if (m_heartbeat && m_heartbeat->isActive()) {
        m_heartbeat->start(ms);
    }
}

void Client::setConnectTimeout(int ms)
{
    m_connectTimeoutMs = ms;
}

void Client::setRequestTimeout(int ms)
{
    m_requestTimeoutMs = ms;
}

void Client::setExitReadTimeout(int ms)
{
    m_exitReadTimeoutMs = ms;
}

void Client::expirePendingRequests()
{
    // Each time-out takes its request out of the map; what a caller does on
    // its failure may send others, which wait as usual.
    const QStringList ids = m_pending.keys();
    for (const QString &id : ids) {
        if (SocketRequest *request = m_pending.value(id)) {
            request->failTimeout();
        }
    }
}

QMap<QString, QString> Client::headers() const
{
    QMutexLocker lock(&m_headerMutex);
    return m_headers;
}

// ---------------------------------------------------------------------------
// Service life

void Client::init()
{
    if (IKernel *k = kernel()) {
        m_storage = k->getInterface<IStorageService>();
    }
    // The settings store is the one source of the deployment settings.
    if (m_storage && !m_settingsGiven) {
        applySettings(m_storage->clientSettings());
    }
    ensureSocket();
    // The same guard as checkToken: one fetch at a time.
    m_tokenFetchInFlight = true;
    getWsToken();
}

void Client::uninit()
{
    m_ending = true;
    if (m_socket && m_connected) {
        announceClose(true);
        awaitAnswersOnTheLink();
    }
    resetLink();
}

void Client::endForProgramEnd()
{
    // Bounded by the exit read time-out, and on this thread alone.
    uninit();
}

bool Client::onEvent(QEvent *event)
{
    if (event && event->type() == EventType::AllReset) {
        reset();
    }
    return true;
}

void Client::reset()
{
    if (m_socket && m_connected) {
        announceClose(true);
    }
    resetLink();
}

void Client::awaitAnswersOnTheLink()
{
    if (awaitedOnTheLink() == 0) {
        return;
    }
    // The kernel's own loop has ended. What is still queued on its thread
    // (the meeting's start-up, requests the windows asked for, timers) is
    // work nobody wants any more, and could hold the exit long past its
    // bound: only the link's own events run, the answers' handlers among
    // them.
    auto *transport = m_socket->findChild<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly);
    if (!transport) {
        qWarning() << "the exit cannot read the link: no transport";
        return;
    }
    qInfo() << "the exit waits for the answers to" << awaitedOnTheLink()
            << "requests on the link, at most" << m_exitReadTimeoutMs << "ms";
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        deliverLinkEvents();
        const qint64 left = m_exitReadTimeoutMs - clock.elapsed();
        if (!m_connected || awaitedOnTheLink() == 0 || left <= 0) {
            break;
        }
        if (!transport->waitForReadyRead(int(left))
            && transport->state() != QAbstractSocket::ConnectedState) {
            // Gone: its disconnection is among the link's events.
            deliverLinkEvents();
            break;
        }
    }
    if (m_connected && awaitedOnTheLink() > 0) {
        qWarning() << "the exit closes the link with" << awaitedOnTheLink()
                   << "requests unanswered";
    }
}

int Client::awaitedOnTheLink() const
{
    return m_onTheLink.size() + m_awaitingLate.size();
}

void Client::deliverLinkEvents()
{
    // The WebSocket takes what its transport read, and learns that the
    // transport went, through events it posts to itself.
    QCoreApplication::sendPostedEvents(m_socket, 0);
    // What a handler has just sent (the leave of an admission read during
    // the wait) sits in the transport's buffer. The next wait for a read
    // would send it too, but the wait may end first.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->flush();
    }
}

void Client::resetLink()
{
    m_tokenReady = false;
    ++m_tokenGeneration;
    m_tokenFetchInFlight = false;
    m_reopenAfterClose = false;
    if (m_heartbeat && m_heartbeat->isActive()) {
        m_heartbeat->stop();
    }
    ++m_attempt; // no watchdog of an earlier attempt may act any more
    if (m_socket) {
        if (m_connected) {
            m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        } else if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            // An attempt still under way would come up with the forgotten token.
            m_socket->abort();
        }
    }
    m_connected = false;
    m_accessToken.clear();
    QMutexLocker lock(&m_headerMutex);
    m_headers.clear();
    m_headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
}

bool Client::onOwnThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread()) {
        return true;
    }
    // Sockets and the network manager belong to the kernel thread.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return false;
}

// ---------------------------------------------------------------------------
// HTTP

QUrl Client::resolve(const QString &url) const
{
    if (url.startsWith(QLatin1String("http"))) {
        return QUrl(url, QUrl::TolerantMode);
    }
    return QUrl(m_settings.apiBase + url, QUrl::TolerantMode);
}

bool Client::isApiHost(const QUrl &url) const
{
    return url.scheme().compare(m_apiUrl.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(m_apiUrl.host(), Qt::CaseInsensitive) == 0
           && effectivePort(url) == effectivePort(m_apiUrl);
}

namespace {
constexpr int kHttpTransferTimeoutMs = 30000;
const char kReplyTooLargeProperty[] = "talmireReplyTooLarge";
} // namespace

QNetworkRequest Client::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_sslConfiguration);
    // A server that accepts and never answers must still end the request, so
    // that every caller gets its one result.
    request.setTransferTimeout(kHttpTransferTimeoutMs);
    return request;
}

QNetworkAccessManager *Client::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
    }
    return m_manager;
}

void Client::get(const QString &url, RequestCallBack cb, RequestFailCallBack fb)
{
    if (!onOwnThread([=] { get(url, cb, fb); })) {
        return;
    }
    qDebug().noquote() << "IClient::get" << loggable(url);
    sendGet(url, std::move(cb), std::move(fb), MalformedCallBack());
}

void Client::sendGet(const QString &url, RequestCallBack cb, RequestFailCallBack fb,
                     MalformedCallBack malformed)
{
    const QUrl target = resolve(url);
    QNetworkRequest request = makeRequest(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    const bool credentials = isApiHost(target);
    {
        QMutexLocker lock(&m_headerMutex);
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
            if (credentials || !isCredentialHeader(it.key())) {
                request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
            }
        }
    }
    QNetworkReply *reply = manager()->get(request);
    watchReply(reply, url, std::move(cb), std::move(fb), std::move(malformed));
}

void Client::post(const QString &url, json data, RequestCallBack cb, RequestFailCallBack fb)
{
    if (!onOwnThread([=] { post(url, data, cb, fb); })) {
        return;
    }
    const QByteArray body
        = QByteArray::fromStdString(data.dump(-1, ' ', false, json::error_handler_t::replace));
    qDebug().noquote() << "IClient::Post" << loggable(url) << loggable(data);

    const QUrl target = resolve(url);
    QNetworkRequest request = makeRequest(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/json; charset=utf-8"));
    const bool credentials = isApiHost(target);
    {
        QMutexLocker lock(&m_headerMutex);
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
            if (credentials || !isCredentialHeader(it.key())) {
                request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
            }
        }
    }
    QNetworkReply *reply = manager()->post(request, body);
    watchReply(reply, url, std::move(cb), std::move(fb), MalformedCallBack());
}

void Client::upload(const QString &url, const QString &filePath, RequestCallBack cb)
{
    upload(url, filePath, json(), std::move(cb));
}

void Client::upload(const QString &url, const QString &filePath, json data, RequestCallBack cb)
{
    if (!onOwnThread([=] { upload(url, filePath, data, cb); })) {
        return;
    }
    qDebug().noquote() << "IClient::upload" << loggable(url) << filePath;
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (data.is_object()) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
            part.setHeader(
                QNetworkRequest::ContentDispositionHeader,
                QStringLiteral("form-data; name=\"%1\"").arg(QString::fromStdString(it.key())));
            part.setBody(QByteArray::fromStdString(
                it.value().dump(-1, ' ', false, json::error_handler_t::replace)));
            form->append(part);
        }
    }
    auto *file = new QFile(filePath, form);
    if (file->open(QIODevice::ReadOnly)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\";filename=\"%1\";").arg(filePath));
        part.setBodyDevice(file);
        form->append(part);
    } else {
        qWarning().noquote() << "IClient::upload: cannot open" << filePath;
        delete file;
    }

    const QUrl target = resolve(url);
    QNetworkRequest request = makeRequest(target);
    const bool credentials = isApiHost(target);
    {
        QMutexLocker lock(&m_headerMutex);
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
            if (credentials || !isCredentialHeader(it.key())) {
                request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
            }
        }
    }
    QNetworkReply *reply = manager()->post(request, form);
    form->setParent(reply);
    watchReply(reply, url, std::move(cb), RequestFailCallBack(), MalformedCallBack());
}

QNetworkReply *Client::download(const QString &url, DownloadCallBack finish)
{
    if (QThread::currentThread() != thread()) {
        QNetworkReply *result = nullptr;
        if (!thread()->isRunning()) {
            qWarning() << "IClient::download: the client's thread is not running";
            return nullptr;
        }
        QMetaObject::invokeMethod(
            this, [&] { result = download(url, finish); }, Qt::BlockingQueuedConnection);
        return result;
    }
    qDebug().noquote() << "IClient::download" << loggable(url);
    const QUrl target = resolve(url);
    QNetworkRequest request = makeRequest(target);
    const bool credentials = isApiHost(target);
    {
        QMutexLocker lock(&m_headerMutex);
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
            if (credentials || !isCredentialHeader(it.key())) {
                request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
            }
        }
    }
    QNetworkReply *reply = manager()->get(request);
    if (finish) {
        connect(reply, &QNetworkReply::finished, this, [finish, url] {
            runGuarded(QStringLiteral("IClient download handler of %1").arg(loggable(url)), finish);
        });
    }
    return reply;
}

void Client::addHeader(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_headerMutex);
    m_headers.insert(key, value);
}

void Client::delHeader(const QString &key)
{
    QMutexLocker lock(&m_headerMutex);
    m_headers.remove(key);
}

void Client::watchReply(QNetworkReply *reply, const QString &url, RequestCallBack cb,
                        RequestFailCallBack fb, MalformedCallBack malformed)
{
    // A reply larger than any real one is cut off while it arrives, before it
    // is held in memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if ((received > kMaxServerJsonBytes || total > kMaxServerJsonBytes)
            && !reply->property(kReplyTooLargeProperty).toBool()) {
            reply->setProperty(kReplyTooLargeProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, cb = std::move(cb), fb = std::move(fb),
             malformed = std::move(malformed)] {
                handleReply(reply, url, cb, fb, malformed);
                reply->deleteLater();
            });
}

void Client::failRequest(const RequestFailCallBack &fb, uint32_t code, const QString &message,
                         const QString &url)
{
    if (fb) {
        runGuarded(QStringLiteral("IClient failure handler of %1").arg(loggable(url)),
                   [&] { fb(code, message); });
    } else {
        emit sigNetWorkErr(code, message);
    }
}

void Client::handleReply(QNetworkReply *reply, const QString &url, const RequestCallBack &cb,
                         const RequestFailCallBack &fb, const MalformedCallBack &malformed)
{
    const QString address = reply->url().toString();
    if (reply->property(kReplyTooLargeProperty).toBool()) {
        refuseReply(url, QStringLiteral("more than %1 bytes").arg(kMaxServerJsonBytes), fb);
        return;
    }
    const QByteArray body = reply->readAll();

    if (reply->error() != QNetworkReply::NoError) {
        const auto code = static_cast<uint32_t>(reply->error());
        QString message = QStringLiteral("Network Error:[%1] %2")
                              .arg(int(reply->error()))
                              .arg(reply->errorString());
        if (!body.isEmpty()) {
            message += QStringLiteral("Response: %1").arg(QString::fromUtf8(body));
        }
        // The network layer's text names the address: what the caller shows
        // or logs is bounded and masked like the log line.
        message = loggable(message);
        qWarning().noquote() << message;
        failRequest(fb, code, message, url);
        return;
    }
    // An answer that is no server reply (a captive portal's page, a 204) is
    // the caller's failure unless it handles such answers itself.
    auto notUnderstood = [&] {
        if (malformed) {
            malformed();
        } else {
            refuseReply(url, QStringLiteral("not a server answer"), fb);
        }
    };
    if (body.isEmpty()) {
        // An empty answer (a 204, or a 200 without a body) is as malformed as
        // one without "errcode".
        qCritical().noquote() << "http response format error on api :" << loggable(address);
        qCritical().noquote() << "response: (empty)";
        notUnderstood();
        return;
    }

    json object;
    QString why;
    const JsonRefusal refusal = parseServerJson(body, object, &why);
    if (refusal == JsonRefusal::TooDeep || refusal == JsonRefusal::TooLarge) {
        refuseReply(url, why, fb);
        return;
    }
    const bool wellFormed = refusal == JsonRefusal::None && object.is_object();
    if (wellFormed) {
        qDebug().noquote() << "IClient reply" << loggable(url) << loggable(object);
    }
    const auto errcode = wellFormed ? object.find("errcode") : object.end();
    if (!wellFormed || errcode == object.end() || !errcode->is_number()) {
        qCritical().noquote() << "http response format error on api :" << loggable(address);
        qCritical().noquote() << "response:"
                              << (refusal != JsonRefusal::None ? loggable(QString::fromUtf8(body))
                                                               : loggable(object));
        notUnderstood();
        return;
    }
    const bool failed
        = errcode->is_number_float() ? errcode->get<double>() != 0.0 : errcode->get<int64_t>() != 0;
    if (failed && object.contains("errmessage")) {
        qWarning().noquote() << "http error: " << loggable(object["errmessage"]);
        qWarning().noquote() << "api : " << loggable(address);
    }
    if (cb) {
        runGuarded(QStringLiteral("IClient reply handler of %1").arg(loggable(url)),
                   [&] { cb(object); });
    }
}

// A reply refused before it was built: the caller gets its failure.
void Client::refuseReply(const QString &url, const QString &why, const RequestFailCallBack &fb)
{
    qWarning().noquote() << "http reply refused on api :" << loggable(url) << "-" << why;
    const auto code = static_cast<uint32_t>(QNetworkReply::ProtocolFailure);
    failRequest(fb, code,
                QStringLiteral("Network Error:[%1] server reply refused: %2").arg(code).arg(why),
                url);
}

// ---------------------------------------------------------------------------
// Server time and access token

QString Client::makeSign(const QString &appKey, const QString &appSecret, uint32_t time)
{
    const QString text = appKey + appSecret + QString::number(time);
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

QString Client::makeSign(uint32_t time) const
{
    return makeSign(m_settings.appKey, m_settings.appSecret, time);
}

// A reset forgets the token for good: answers to a fetch started before it
// are dropped, or they would bring a token back.
template<typename Step>
auto Client::currentFetchOnly(Step step)
{
    const quint64 generation = m_tokenGeneration;
    return [this, generation, step](auto &&...arguments) {
        if (generation != m_tokenGeneration) {
            qDebug() << "access token answer after a reset dropped";
            return;
        }
        step(std::forward<decltype(arguments)>(arguments)...);
    };
}

void Client::getWsToken()
{
    if (!onOwnThread([this] { getWsToken(); })) {
        return;
    }
    qDebug() << "getWsToken current thread" << QThread::currentThreadId();
    sendGet(QStringLiteral("api/timestamp"),
            currentFetchOnly([this](json reply) { onTimestampReply(reply); }),
            currentFetchOnly(
                [this](uint32_t code, QString message) { onTokenRequestFailed(code, message); }),
            currentFetchOnly([this] { tokenFailed(); }));
}

bool Client::checkToken()
{
    {
        QMutexLocker lock(&m_headerMutex);
        if (!m_headers.value(QLatin1String(kAccessTokenHeader)).isEmpty()) {
            return true;
        }
    }
    // One fetch at a time: a second one would announce the token twice and
    // make the room service reconnect and rejoin twice.
    if (m_tokenFetchInFlight.exchange(true)) {
        return false;
    }
    getWsToken();
    return false;
}

uint32_t Client::currentTimestamp()
{
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    return m_serverTime + static_cast<uint32_t>(elapsed / 1000);
}

void Client::onTimestampReply(const json &reply)
{
    const int64_t errcode = JsonRead::value<int64_t>(reply, "errcode", 0);
    const auto time = reply.find("time");
    const bool timeUsable = time == reply.end() || time->is_null() || time->is_number();
    if (errcode != 0 || !timeUsable) {
        qCritical().noquote() << "getWsToken error:" << loggable(reply);
        tokenFailed();
        return;
    }
    const int64_t seconds = JsonRead::value<int64_t>(reply, "time", 0);
    qDebug() << "get timestamp result:" << seconds;
    m_serverTime = static_cast<uint32_t>(seconds);
    m_clock.restart();

    const QString sign = makeSign(static_cast<uint32_t>(seconds));
    const QString url = QStringLiteral("api/accesstoken?appkey=%1&timestamp=%2&sign=%3")
                            .arg(m_settings.appKey)
                            .arg(seconds)
                            .arg(sign);
    qDebug().noquote() << "IClient::get" << loggable(url);
    sendGet(url, currentFetchOnly([this](json reply) { onAccessTokenReply(reply); }),
            currentFetchOnly(
                [this](uint32_t code, QString message) { onTokenRequestFailed(code, message); }),
            currentFetchOnly([this] { tokenFailed(); }));
}

void Client::onAccessTokenReply(const json &reply)
{
    const int64_t errcode = JsonRead::value<int64_t>(reply, "errcode", -1);
    const QString token = textMember(reply, "accesstoken");
    if (errcode != 0 || token.isEmpty()) {
        qCritical().noquote() << "getWsToken error:" << loggable(reply);
        tokenFailed();
        return;
    }
    m_accessToken = token;
    addHeader(QLatin1String(kAccessTokenHeader), token);
    m_tokenReady = true;
    m_tokenFetchInFlight = false;
    BizEvent event(EventType::AccessTokenReady);
    emit fireEvent(&event);
}

void Client::onTokenRequestFailed(uint32_t code, const QString &message)
{
    emit sigNetWorkErr(code, message);
    tokenFailed();
}

void Client::tokenFailed()
{
    m_tokenFetchInFlight = false;
    BizEvent event(EventType::AccessTokenFailed);
    emit fireEvent(&event);
}

// ---------------------------------------------------------------------------
// WebSocket

void Client::ensureSocket()
{
    if (m_socket) {
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setSslConfiguration(m_sslConfiguration);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxSocketMessageBytes);
    connect(m_socket, &QWebSocket::connected, this, &Client::onSockConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &Client::onTextMessageReceived);
    connect(m_socket, &QWebSocket::disconnected, this, &Client::onSockDisConnected);
    // The socket keeps the code of an earlier close when a link is merely cut;
    // a close handshake of this link (either side) announces itself here.
    connect(m_socket, &QWebSocket::aboutToClose, this,
            [this] { m_closeCode = int(m_socket->closeCode()); });
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) { onErrors(int(error)); });
    // Certificate errors are logged and not ignored: the attempt fails.
    connect(m_socket, &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &error : errors) {
            qWarning().noquote() << "websocket TLS error:" << error.errorString();
        }
    });

    m_heartbeat = new QTimer(this);
    m_heartbeat->setSingleShot(false);
    connect(m_heartbeat, &QTimer::timeout, this, &Client::ping);
}

QString Client::socketAddress() const
{
    return m_settings.wsBase + QStringLiteral("?token=") + m_accessToken;
}

bool Client::isConnected()
{
    return m_connected;
}

void Client::reconnect()
{
    if (!onOwnThread([this] { reconnect(); })) {
        return;
    }
    if (m_ending) {
        return;
    }
    ensureSocket();
    if (m_connected) {
        announceClose(false);
        // A fresh link is wanted: open again once the close has gone through.
        m_reopenAfterClose = true;
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    }
    openSocket();
}

void Client::openSocket()
{
    if (m_connected || m_ending) {
        return;
    }
    ensureSocket();
    const QString address = socketAddress();
    qDebug().noquote() << "do websocket connect to url: " << loggable(address);
    if (!m_socket->isValid()) {
        qWarning() << "websocket invalid";
    }
    qDebug().noquote() << "client connect to url: " << loggable(address);
    const quint64 disconnectsBefore = m_disconnects;
    m_socket->open(QUrl(address));
    if (m_socket->state() == QAbstractSocket::UnconnectedState
        && m_disconnects == disconnectsBefore) {
        // An address that does not parse (or a scheme the socket refuses)
        // fails inside open() with an error but no disconnect; report one, so
        // that whoever retries a failed attempt hears of this one too.
        qWarning().noquote() << "websocket open refused:" << m_socket->errorString();
        QMetaObject::invokeMethod(this, &Client::onSockDisConnected, Qt::QueuedConnection);
        return;
    }

    const quint64 attempt = ++m_attempt;
    QTimer::singleShot(m_connectTimeoutMs, this, [this, attempt] {
        if (attempt == m_attempt && !m_connected) {
            qWarning() << "websocket connect timeout, abort";
            m_socket->abort();
        }
    });
}

void Client::announceClose(bool ending)
{
    emit sigSocketClosing(ending);
    // An abort drops what the socket still buffers: what was just sent goes
    // to the network now.
    m_socket->flush();
}

void Client::onSockConnected()
{
    qDebug() << "onSockConnected";
    if (!m_tokenReady) {
        return;
    }
    m_missedHeartbeats = 0;
    m_connected = true;
    if (!m_heartbeat->isActive()) {
        m_heartbeat->start(m_heartbeatIntervalMs);
    }
}

void Client::onSockDisConnected()
{
    qWarning() << "onSockDisConnected";
    ++m_disconnects;
    // The link is gone whatever the token state: nothing may be sent into it.
    if (m_heartbeat->isActive()) {
        m_heartbeat->stop();
    }
    m_connected = false;
    m_onTheLink.clear();
    forgetLateAnswers();
    const bool tokenRefused = m_closeCode == kCloseTokenInvalid;
    m_closeCode = 0;
    if (tokenRefused) {
        // A restarted server has forgotten the token; with the old one every
        // retry would be turned away. The new token's ready event reconnects.
        qWarning() << "websocket: the server refused the access token, fetching a new one";
        m_accessToken.clear();
        m_tokenReady = false;
        delHeader(QLatin1String(kAccessTokenHeader));
        checkToken();
    }
    emit sigSocketDisconnect();
    if (m_reopenAfterClose) {
        m_reopenAfterClose = false;
        QMetaObject::invokeMethod(this, &Client::openSocket, Qt::QueuedConnection);
    }
}

void Client::onErrors(int error)
{
    if (m_ending && error == int(QAbstractSocket::SocketTimeoutError)) {
        // The exit's wait ran out on the socket's clock: no network failure.
        return;
    }
    qWarning().noquote() << "websocket::onErrors: " << error << m_socket->errorString();
    emit sigNetWorkErr(static_cast<uint32_t>(error), QString());
}

void Client::ping()
{
    ++m_missedHeartbeats;
    m_socket->sendTextMessage(QStringLiteral("{\"type\":\"ping\"}"));
    if (m_missedHeartbeats >= kMaxMissedHeartbeats) {
        qWarning() << "websocket heartbeat lost, abort";
        if (m_connected) {
            announceClose(false);
        }
        m_socket->abort();
    }
}

void Client::onTextMessageReceived(const QString &message)
{
    m_missedHeartbeats = 0;
    // The envelope is read where it stands in the text; the body is built only
    // when a service reads it.
    QString why;
    const JsonRefusal refusal = m_skim.skim(message, &why);
    if (refusal == JsonRefusal::Syntax) {
        qCritical().noquote() << "Could not parse JSON: " << why;
        return;
    }
    if (refusal != JsonRefusal::None) {
        refuseMessage(message.toUtf8(), why);
        return;
    }
    try {
        if (dispatchSkimmed(message, false)) {
            return;
        }
        // Names written with escapes cannot be matched in the text: the value
        // is built and written out again, which writes plain names.
        json value;
        const QByteArray text = message.toUtf8();
        if (parseServerJson(text, value, &why) != JsonRefusal::None) {
            refuseMessage(text, why);
            return;
        }
        const QString plain = QString::fromStdString(value.dump());
        if (m_skim.skim(plain, &why) == JsonRefusal::None) {
            dispatchSkimmed(plain, true);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "websocket message dropped:" << e.what() << loggable(message);
    }
}

// Routes a skimmed message by its envelope. Returns false, having done
// nothing, when a name it needs may be written with escapes; `rewritten` text
// escapes only what no envelope name holds.
bool Client::dispatchSkimmed(const QString &message, bool rewritten)
{
    if (!m_skim.rootIsObject()) {
        return true;
    }
    if (m_skim.escapedKeys() && !rewritten) {
        return false;
    }
    const int meta = m_skim.find(-1, QLatin1String("meta"));
    if (meta < 0 || m_skim.member(meta).kind != JsonSkim::Kind::Object) {
        return true;
    }
    const int typeAt = m_skim.find(meta, QLatin1String("type"));
    if (typeAt < 0 || m_skim.member(typeAt).kind != JsonSkim::Kind::String) {
        return true;
    }
    QStringView type;
    if (!m_skim.plainString(typeAt, type)) {
        return rewritten;
    }
    if (m_ending && type.compare(QLatin1String("response")) != 0) {
        // The exit waits for answers only: a push would start work for a
        // meeting that is over here.
        return true;
    }
    const int bodyAt = m_skim.find(-1, QLatin1String("body"));
    const auto deferredBody = [&] {
        if (bodyAt < 0) {
            return DeferredJson();
        }
        const JsonSkim::Member &body = m_skim.member(bodyAt);
        return DeferredJson(message, body.valueBegin, body.valueEnd);
    };

    if (type.compare(QLatin1String("notice")) == 0) {
        const bool bodyIsObject
            = bodyAt >= 0 && m_skim.member(bodyAt).kind == JsonSkim::Kind::Object;
        const int noticeType = bodyIsObject ? m_skim.find(bodyAt, QLatin1String("type")) : -1;
        if (noticeType >= 0 && m_skim.member(noticeType).kind != JsonSkim::Kind::String) {
            qWarning().noquote() << "notice with a malformed type dropped:"
                                 << loggable(deferredBody().value());
            return true;
        }
        QStringView noticeName;
        if (noticeType >= 0 && !m_skim.plainString(noticeType, noticeName) && !rewritten) {
            return false;
        }
        if (noticeType >= 0 && noticeName.compare(QLatin1String("CONNECT_SUCCESS")) == 0) {
            m_connected = true;
            emit sigSocketConnect();
            if (!m_heartbeat->isActive()) {
                m_heartbeat->start(m_heartbeatIntervalMs);
            }
            return true;
        }
        SysPushEvent event(deferredBody());
        emit fireEvent(&event);
    } else if (type.compare(QLatin1String("response")) == 0) {
        const int idAt = m_skim.find(meta, QLatin1String("request_id"));
        if (idAt < 0 || m_skim.member(idAt).kind != JsonSkim::Kind::String) {
            return true;
        }
        QStringView id;
        if (!m_skim.plainString(idAt, id)) {
            if (!rewritten) {
                return false;
            }
            // An id with a quote or a control character: answers nothing pending.
            return true;
        }
        json body;
        if (bodyAt >= 0) {
            QString why;
            const QByteArray text = m_skim.value(bodyAt).toUtf8();
            if (parseServerJson(text, body, &why) != JsonRefusal::None) {
                refuseMessage(message.toUtf8(), why);
                return true;
            }
        }
        onResponse(id.toString(), body);
    } else if (type.compare(QLatin1String("signalling")) == 0) {
        SiglingEvent event(deferredBody());
        emit fireEvent(&event);
    } else if (type.compare(QLatin1String("media")) == 0) {
        MediaEvent event(deferredBody());
        emit fireEvent(&event);
    }
    return true;
}

// A message refused before it was built. Its envelope is read without
// building anything, so that the request it answers fails now instead of
// waiting for its time-out.
void Client::refuseMessage(const QByteArray &text, const QString &why)
{
    EnvelopePeek peek;
    json::sax_parse(text.constData(), text.constData() + text.size(), &peek);
    const QString type = QString::fromStdString(peek.type());
    const QString id = QString::fromStdString(peek.requestId());
    qWarning().noquote() << QStringLiteral("websocket message refused (%1, type \"%2\"): %3 - %4")
                                .arg(why, type.left(kMaxLoggedNameChars),
                                     QString::number(text.size()) + QStringLiteral(" bytes"),
                                     loggable(QString::fromUtf8(text.left(kRefusedHeadBytes))));
    if (type != QLatin1String("response")) {
        return;
    }
    // Refused, it was answered all the same: nothing more comes for it.
    m_onTheLink.remove(id);
    if (SocketRequest *late = takeAwaitingLate(id)) {
        late->deleteLater();
        return;
    }
    SocketRequest *request = m_pending.take(id);
    if (!request) {
        return;
    }
    request->fail(QStringLiteral("response refused: %1").arg(why));
    request->deleteLater();
}

void Client::onResponse(const QString &id, const json &body)
{
    SocketRequest *request = m_pending.take(id);
    m_onTheLink.remove(id);
    if (!request) {
        if (SocketRequest *late = takeAwaitingLate(id)) {
            qInfo().noquote() << QStringLiteral("response after timeout [id:%1]").arg(id);
            late->lateResponse(body);
            late->deleteLater();
        } else if (m_timedOut.remove(id)) {
            m_timedOutOrder.removeOne(id);
            qWarning().noquote()
                << QStringLiteral("response after timeout dropped [id:%1]").arg(id);
        }
        return;
    }
    request->response(body);
    request->deleteLater();
}

void Client::onRequestTimedOut(const QString &id)
{
    SocketRequest *request = m_pending.take(id);
    m_onTheLink.remove(id);
    if (!request) {
        return;
    }
    m_timedOut.insert(id);
    m_timedOutOrder.enqueue(id);
    while (m_timedOutOrder.size() > kMaxRememberedTimeouts) {
        m_timedOut.remove(m_timedOutOrder.dequeue());
    }
    if (!request->hasLateHandler()) {
        request->deleteLater();
        return;
    }
    m_awaitingLate.insert(id, request);
    m_awaitingLateOrder.enqueue(id);
    while (m_awaitingLateOrder.size() > kMaxRememberedTimeouts) {
        if (SocketRequest *oldest = m_awaitingLate.take(m_awaitingLateOrder.dequeue())) {
            oldest->deleteLater();
        }
    }
}

SocketRequest *Client::takeAwaitingLate(const QString &id)
{
    SocketRequest *late = m_awaitingLate.take(id);
    if (late) {
        m_awaitingLateOrder.removeOne(id);
        m_timedOut.remove(id);
        m_timedOutOrder.removeOne(id);
    }
    return late;
}

void Client::forgetLateAnswers()
{
    // No answer comes on another link than the request's.
    for (SocketRequest *request : qAsConst(m_pending)) {
        request->setLateHandler(RequestCallBack());
    }
    qDeleteAll(m_awaitingLate);
    m_awaitingLate.clear();
    m_awaitingLateOrder.clear();
}

void Client::signalling(json body, RequestCallBack cb)
{
    if (!onOwnThread([=] { signalling(body, cb); })) {
        return;
    }
    qDebug().noquote() << "send signalling" << loggable(body);
    makeSocketRequest(body, QStringLiteral("signalling"), std::move(cb), RequestFailCallBack());
}

void Client::setStream(json body, RequestCallBack cb)
{
    if (!onOwnThread([=] { setStream(body, cb); })) {
        return;
    }
    qDebug().noquote() << "send setStream" << loggable(body);
    makeSocketRequest(body, QStringLiteral("media"), std::move(cb), RequestFailCallBack());
}

void Client::socketBizReq(json body, RequestCallBack cb, RequestFailCallBack fb,
                          RequestCallBack late)
{
    if (!onOwnThread([=] { socketBizReq(body, cb, fb, late); })) {
        return;
    }
    makeSocketRequest(body, QStringLiteral("biz"), std::move(cb), std::move(fb), std::move(late));
}

void Client::makeSocketRequest(const json &body, const QString &channel, RequestCallBack cb,
                               RequestFailCallBack fb, RequestCallBack late)
{
    auto *request = new SocketRequest(std::move(cb), std::move(fb), nullptr, m_requestTimeoutMs);
    // At the exit the link carries nothing after the leave but what ends a
    // membership: the rest is for a meeting that is over here.
    const bool refused = m_ending && !(channel == QLatin1String("biz") && isLeaveRequest(body));
    if (!m_connected || refused) {
        const QLatin1String why(refused ? kEndingMessage : kNotConnectedMessage);
        qWarning().noquote()
            << QStringLiteral("request failed [id:%1]: %2").arg(request->id(), why);
        // Reported from the event loop, so that callers never see their
        // callback run inside their own call.
        request->setParent(this);
        QTimer::singleShot(0, this, [request, why] {
            request->fail(why);
            delete request;
        });
        return;
    }
    request->setLateHandler(std::move(late));
    connect(request, &SocketRequest::timedOut, this, &Client::onRequestTimedOut);
    sendRequest(body, channel, request);
}

void Client::sendRequest(const json &body, const QString &channel, SocketRequest *request)
{
    const json envelope = {{"body", body},
                           {"meta",
                            {{"channel", channel.toStdString()},
                             {"request_id", request->id().toStdString()},
                             {"type", "request"}}}};
    qDebug().noquote() << QStringLiteral("send to channel:[%1]:").arg(channel) << loggable(body);
    m_pending.insert(request->id(), request);
    m_onTheLink.insert(request->id());
    const QString text = compactText(envelope);
    qDebug().noquote() << "sendTextMessage" << loggable(text);
    m_socket->sendTextMessage(text);
}
