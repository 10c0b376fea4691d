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
// limit passes first. Whatever comes after that is refused.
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

    // The result a caller without a failure callback gets on a time-out.
    static json timeoutResult(const QString &message);

signals:
    // The time limit passed without a response; the failure has been reported.
    void timedOut(const QString &id);

private:
    void failTimeout();

    QString m_id;
    QTimer *m_timer = nullptr;
    RequestCallBack m_cb;
    RequestFailCallBack m_fb;
    bool m_finished = false;
};
