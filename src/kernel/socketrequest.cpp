/*
 * Settles one awaited request: the first of an answer, an explicit failure or the timer's expiry
 * wins, and later ones find m_finished set and do nothing. The timer starts in the constructor, so
 * the time limit runs from creation, not from sending. Late answers take a separate path that does
 * not look at m_finished.
 */
#include "kernel/socketrequest.h"

#include "base/textutils.h"
#include "kernel/callguard.h"

#include <QDebug>
#include <QTimer>

#include <utility>

namespace {
constexpr unsigned kRequestIdLength = 16;
const char kTimeoutMessage[] = "request timeout";
} // namespace

SocketRequest::SocketRequest(RequestCallBack cb, RequestFailCallBack fb, QObject *parent,
                             int timeoutMs)
    : QObject(parent)
    , m_id(randomAlnumString(kRequestIdLength))
    , m_timer(new QTimer(this))
    , m_cb(std::move(cb))
    , m_fb(std::move(fb))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SocketRequest::failTimeout);
    m_timer->start(timeoutMs);
}

SocketRequest::~SocketRequest()
{
    m_timer->stop();
}

json SocketRequest::timeoutResult(const QString &message)
{
    return json{{"errcode", kSocketRequestTimeoutCode}, {"errmessage", message.toStdString()}};
}

bool SocketRequest::response(const json &body)
{
    if (m_finished) {
        return false;
    }
    // Set before the handler runs, so a handler that calls response() or fail() again gets no
    // second result.
    m_finished = true;
    m_timer->stop();
    if (m_cb) {
        runGuarded(QStringLiteral("answer handler [id:%1]").arg(m_id), [&] { m_cb(body); });
    }
    return true;
}

void SocketRequest::lateResponse(const json &body)
{
    // The handler is moved out before it is called: a second late answer finds none, and
    // hasLateHandler() is already false inside the call.
    if (const RequestCallBack late = std::exchange(m_late, RequestCallBack())) {
        runGuarded(QStringLiteral("late answer handler [id:%1]").arg(m_id), [&] { late(body); });
    }
}

void SocketRequest::fail(const QString &message)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_timer->stop();
    const QString what = QStringLiteral("failure handler [id:%1]").arg(m_id);
    if (m_fb) {
        runGuarded(what, [&] { m_fb(kSocketRequestTimeoutCode, message); });
    } else if (m_cb) {
        // Without a failure callback the caller still gets its one result, as a body with errcode
        // 702 passed to m_cb.
        runGuarded(what, [&] { m_cb(timeoutResult(message)); });
    }
}

void SocketRequest::failTimeout()
{
    if (m_finished) {
        return;
    }
    fail(QString::fromLatin1(kTimeoutMessage));
    qWarning().noquote() << QStringLiteral("request failed [id:%1]: timeout").arg(m_id);
    emit timedOut(m_id);
}
