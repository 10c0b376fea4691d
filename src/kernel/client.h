#pragma once

#include "base/jsonskim.h"
#include "config/clientsettings.h"
#include "kernel/iclient.h"
#include "kernel/socketrequest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QQueue>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>

class IStorageService;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class QWebSocket;
class SocketRequest;

constexpr int kHeartbeatIntervalMs = 5000;
// The link is aborted on this many heartbeat ticks without any incoming text.
constexpr int kMaxMissedHeartbeats = 4;
// Each connection attempt is aborted when it has not connected by then.
constexpr int kConnectTimeoutMs = 10000;
// The close code with which the server turns away a link whose access token
// it does not know (the "TOKEN_INVALID" code).
constexpr int kCloseTokenInvalid = 4001;
// Messages over kMaxServerJsonBytes are read and dropped; one over this is not
// even read: the link is closed (1009).
constexpr quint64 kMaxSocketMessageBytes = 16 * 1024 * 1024;
// At the program's exit the link that is up stays open this long at most
// for the answers awaited on it (the leave of a meeting, joins that can
// still be admitted). Closed with pushes unread, a link is reset, and a
// server that writes to it before it has read those requests drops them
// with the link.
constexpr int kExitReadTimeoutMs = 500;
// Ids of timed-out requests remembered so that a late answer can be told
// apart from a stray one; as many timed-out requests with a late handler are
// kept for their answer (the oldest goes first).
constexpr int kMaxRememberedTimeouts = 256;

// The meeting server transport (see IClient). Addresses, the CA file and the
// application key and secret come from the client settings file.
class Client : public IClient
{
    Q_OBJECT

public:
    static Client *create();
    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;
    // The link's close with what is announced on it (the meeting's leave),
    // as at the ordinary end.
    void endForProgramEnd() override;

    void get(const QString &url, RequestCallBack cb = RequestCallBack(),
             RequestFailCallBack fb = RequestFailCallBack()) override;
    void post(const QString &url, json data = json(), RequestCallBack cb = RequestCallBack(),
              RequestFailCallBack fb = RequestFailCallBack()) override;
    void upload(const QString &url, const QString &filePath,
                RequestCallBack cb = RequestCallBack()) override;
    void upload(const QString &url, const QString &filePath, json data,
                RequestCallBack cb = RequestCallBack()) override;
    QNetworkReply *download(const QString &url,
                            DownloadCallBack finish = DownloadCallBack()) override;
    void addHeader(const QString &key, const QString &value) override;
    void delHeader(const QString &key) override;

    bool isConnected() override;
    bool checkToken() override;
    void reconnect() override;
    uint32_t currentTimestamp() override;

    void signalling(json body, RequestCallBack cb) override;
    void setStream(json body, RequestCallBack cb) override;
    void socketBizReq(json body, RequestCallBack cb = RequestCallBack(),
                      RequestFailCallBack fb = RequestFailCallBack(),
                      RequestCallBack late = RequestCallBack()) override;

    // Starts the two-step access-token fetch (server time, then the token).
    void getWsToken();

    // MD5 of key, secret and time (unsigned decimal), as lowercase hex.
    static QString makeSign(const QString &appKey, const QString &appSecret, uint32_t time);
    QString makeSign(uint32_t time) const;

    // Settings are read from the client settings file at construction and
    // taken from the StorageService at init; settings given here win (tests).
    void setSettings(const ClientSettings &settings);
    ClientSettings settings() const { return m_settings; }

    // Timings, shortened by tests.
    void setHeartbeatInterval(int ms);
    void setConnectTimeout(int ms);
    void setRequestTimeout(int ms);
    void setExitReadTimeout(int ms);
    // For tests: every pending request times out now, as if its time limit
    // had passed.
    void expirePendingRequests();

    QString accessToken() const { return m_accessToken; }
    bool isTokenReady() const { return m_tokenReady; }
    int missedHeartbeats() const { return m_missedHeartbeats; }
    int pendingRequestCount() const { return m_pending.size(); }
    int awaitingLateCount() const { return m_awaitingLate.size(); }
    QMap<QString, QString> headers() const;
    QWebSocket *webSocket() const { return m_socket; }

private:
    using MalformedCallBack = std::function<void()>;

    enum class Method { Get, Post, Upload, Download };

    void applySettings(const ClientSettings &settings);
    bool onOwnThread(std::function<void()> call);
    QUrl resolve(const QString &url) const;
    bool isApiHost(const QUrl &url) const;
    QNetworkRequest makeRequest(const QUrl &url) const;
    QNetworkAccessManager *manager();
    void sendGet(const QString &url, RequestCallBack cb, RequestFailCallBack fb,
                 MalformedCallBack malformed);
    void watchReply(QNetworkReply *reply, const QString &url, RequestCallBack cb,
                    RequestFailCallBack fb, MalformedCallBack malformed);
    void handleReply(QNetworkReply *reply, const QString &url, const RequestCallBack &cb,
                     const RequestFailCallBack &fb, const MalformedCallBack &malformed);
    void failRequest(const RequestFailCallBack &fb, uint32_t code, const QString &message,
                     const QString &url);
    void refuseReply(const QString &url, const QString &why, const RequestFailCallBack &fb);

    template<typename Step>
    auto currentFetchOnly(Step step);
    void onTimestampReply(const json &reply);
    void onAccessTokenReply(const json &reply);
    void onTokenRequestFailed(uint32_t code, const QString &message);
    void tokenFailed();

    void ensureSocket();
    QString socketAddress() const;
    void openSocket();
    // Before the client closes or aborts the link that is up.
    void announceClose(bool ending);
    // The exit: handles the link's own events, and nothing else queued on
    // the thread, until no answer is awaited on the link, the link goes, or
    // kExitReadTimeoutMs has passed.
    void awaitAnswersOnTheLink();
    // How many requests sent on the link that is up still wait for their
    // answer: within their time-out, or past it for a late handler.
    int awaitedOnTheLink() const;
    // Delivers what the link's socket has queued on the thread (the reads
    // and the close of its transport), and sends what is buffered.
    void deliverLinkEvents();
    // Closes the link without a notice and forgets the access token.
    void resetLink();
    void onSockConnected();
    void onSockDisConnected();
    void onErrors(int error);
    void ping();
    void onTextMessageReceived(const QString &message);
    bool dispatchSkimmed(const QString &message, bool rewritten);
    void refuseMessage(const QByteArray &text, const QString &why);
    void onResponse(const QString &id, const json &body);
    void sendRequest(const json &body, const QString &channel, SocketRequest *request);
    void makeSocketRequest(const json &body, const QString &channel, RequestCallBack cb,
                           RequestFailCallBack fb, RequestCallBack late = RequestCallBack());
    void onRequestTimedOut(const QString &id);
    // The timed-out request `id` whose late answer is awaited, taken out of
    // the records of time-outs; null when there is none.
    SocketRequest *takeAwaitingLate(const QString &id);
    // The link went: late answers of its requests can no longer come.
    void forgetLateAnswers();

    ClientSettings m_settings;
    bool m_settingsGiven = false;
    QUrl m_apiUrl;
    QSslConfiguration m_sslConfiguration;
    IStorageService *m_storage = nullptr;
    QNetworkAccessManager *m_manager = nullptr;

    QWebSocket *m_socket = nullptr;
    QTimer *m_heartbeat = nullptr;
    int m_missedHeartbeats = 0;
    QString m_accessToken;
    mutable QMutex m_headerMutex;
    QMap<QString, QString> m_headers;
    bool m_tokenReady = false;
    std::atomic<bool> m_tokenFetchInFlight{false};
    quint64 m_tokenGeneration = 0; // counts resets
    std::atomic<bool> m_connected{false};
    QMap<QString, SocketRequest *> m_pending;
    // Ids of the requests sent on the link that is up, neither answered (nor
    // refused) nor timed out.
    QSet<QString> m_onTheLink;
    JsonSkim m_skim; // reused: skimming allocates nothing once it has grown
    QSet<QString> m_timedOut;
    QQueue<QString> m_timedOutOrder;
    // Timed out on the link that is up, kept for a late handler; in time-out order.
    QMap<QString, SocketRequest *> m_awaitingLate;
    QQueue<QString> m_awaitingLateOrder;
    uint32_t m_serverTime = 0;
    QElapsedTimer m_clock;

    quint64 m_attempt = 0;
    int m_closeCode = 0; // of the close handshake of the current link; 0: none
    quint64 m_disconnects = 0;
    bool m_reopenAfterClose = false;
    // The program ends: no link is opened any more, and the one that is up
    // carries nothing but leaves and brings nothing but answers.
    bool m_ending = false;
    int m_heartbeatIntervalMs = kHeartbeatIntervalMs;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    int m_requestTimeoutMs = kSocketRequestTimeoutMs;
    int m_exitReadTimeoutMs = kExitReadTimeoutMs;
};
