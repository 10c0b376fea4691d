#pragma once

#include "base/jsonutil.h"
#include "kernel/iinterface.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>

class QNetworkReply;

// Called with the reply object (HTTP) or the response body (WebSocket).
using RequestCallBack = std::function<void(json)>;
// Called with a code (network error number, or 702 for a socket request that
// got no answer in time) and a message.
using RequestFailCallBack = std::function<void(uint32_t, QString)>;
using DownloadCallBack = std::function<void()>;

Q_DECLARE_METATYPE(RequestCallBack)
Q_DECLARE_METATYPE(RequestFailCallBack)
Q_DECLARE_METATYPE(DownloadCallBack)

// The one transport to the meeting server: HTTPS JSON requests, the access
// token and the WebSocket. It lives on the kernel thread; callbacks run there.
// Other threads reach it by queued calls (the callback types are registered
// metatypes); isConnected may be read from any thread.
class IClient : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "Client"; }

public slots:
    // HTTP requests. Each gets exactly one result: cb with a reply that holds
    // "errcode", or the failure (fb, or sigNetWorkErr without one) for a
    // network error and for an answer that is no such reply.
    virtual void get(const QString &url, RequestCallBack cb = RequestCallBack(),
                     RequestFailCallBack fb = RequestFailCallBack())
        = 0;
    virtual void post(const QString &url, json data = json(),
                      RequestCallBack cb = RequestCallBack(),
                      RequestFailCallBack fb = RequestFailCallBack())
        = 0;
    virtual void upload(const QString &url, const QString &filePath,
                        RequestCallBack cb = RequestCallBack())
        = 0;
    virtual void upload(const QString &url, const QString &filePath, json data,
                        RequestCallBack cb = RequestCallBack())
        = 0;
    // The caller owns the reply; finish is called once it has finished.
    virtual QNetworkReply *download(const QString &url,
                                    DownloadCallBack finish = DownloadCallBack())
        = 0;
    virtual void addHeader(const QString &key, const QString &value) = 0;
    virtual void delHeader(const QString &key) = 0;

    virtual bool isConnected() = 0;
    // True when an access token is held; otherwise starts fetching one.
    virtual bool checkToken() = 0;
    // Closes an open link and opens it anew; opens it when it is down.
    virtual void reconnect() = 0;
    // Server time in seconds: the last clock answer plus the time since.
    virtual uint32_t currentTimestamp() = 0;

    // Requests over the WebSocket. Each gets exactly one result: the response
    // body, or 702 when no answer came in time or the link is down (signalling
    // and setStream report it to cb as {"errcode":702,"errmessage":…}).
    // A request that timed out may still be handled by the server: its
    // response, should it come on the same link, goes to `late` (if given),
    // never to cb.
    virtual void signalling(json body, RequestCallBack cb) = 0;
    virtual void setStream(json body, RequestCallBack cb) = 0;
    virtual void socketBizReq(json body, RequestCallBack cb = RequestCallBack(),
                              RequestFailCallBack fb = RequestFailCallBack(),
                              RequestCallBack late = RequestCallBack())
        = 0;

signals:
    // The server's connection notice arrived (the link is ready for requests).
    void sigSocketConnect();
    // Every disconnection, including every failed attempt to connect.
    void sigSocketDisconnect();
    // The link that is up is about to be closed or aborted by the client (a
    // reopen, missed heartbeats, a reset, the program's exit). Emitted on
    // the kernel thread: a request sent from a direct slot still goes out
    // ahead of the close, and a server reading the link late reads it first.
    // `ending`: nothing is carried over to a next link (a reset, the exit);
    // otherwise a new link follows, and a membership is rejoined on it. At
    // the exit the link then stays open, a short while at most, for the
    // answers to the requests on it.
    void sigSocketClosing(bool ending);
    void sigNetWorkErr(uint32_t code, const QString &msg = QString());
};
