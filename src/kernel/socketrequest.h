#pragma once

#include "kernel/iclient.h"

#include <QObject>
#include <QString>

class QTimer;

// How long a request over the WebSocket waits for its response.
constexpr int kSocketRequestTimeoutMs = 10000;
// The local code of a request that got no answer (in time, or at all).
constexpr uint32_t kSocketRequestTimeoutCode = 702;

// One request over the WebSocket while its response is awaited. It reports
// exactly one result: the response body, or the 702 failure when the time
// limit passes first. A time-out is no answer yet, not none: the server may
// still handle the request, and a caller that must act on that (a join
// admitted after its time-out is left) gives a late handler, which gets the
// response should it come on the same link. Nothing else is answered twice.
class SocketRequest : public QObject
{
    Q_OBJECT

public:
    SocketRequest(RequestCallBack cb, RequestFailCallBack fb, QObject *parent = nullptr,
                  int timeoutMs = kSocketRequestTimeoutMs);
    ~SocketRequest() override;

    QString id() const { return m_id; }
    bool isFinished() const { return m_finished; }

    // Hands the response body to the caller; false when the request had
    // already been answered or timed out (the body is then dropped).
    bool response(const json &body);
    // Reports the 702 failure with the message now (no-op once finished).
    void fail(const QString &message);

    void setLateHandler(RequestCallBack late) { m_late = std::move(late); }
    bool hasLateHandler() const { return bool(m_late); }
    // Hands a response that came after the time-out to the late handler.
    void lateResponse(const json &body);

    // The result a caller without a failure callback gets on a time-out.
    static json timeoutResult(const QString &message);

    // The time limit passed: the 702 failure, then timedOut. Its timer calls
    // it; tests call it to end the wait at once.
    void failTimeout();

signals:
    // The time limit passed without a response; the failure has been reported.
    void timedOut(const QString &id);

private:
    QString m_id;
    QTimer *m_timer = nullptr;
    RequestCallBack m_cb;
    RequestFailCallBack m_fb;
    RequestCallBack m_late;
    bool m_finished = false;
};
