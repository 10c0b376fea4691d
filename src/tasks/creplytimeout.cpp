/*
 * Restarts one timer at each download or upload progress signal of the reply. If the timer runs
 * out first, onTimeOut() records the fact and emits timeout(), which is connected to the reply's
 * abort.
 */
#include "creplytimeout.h"

#include <QNetworkReply>
#include <QTimer>

cReplyTimeout::cReplyTimeout(QNetworkReply *reply, int interval)
    : QObject(reply)
    , m_reply(reply)
    , m_interval(interval)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &cReplyTimeout::onTimeOut);
    connect(this, &cReplyTimeout::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::downloadProgress, this, &cReplyTimeout::TaskRecvProgress);
    connect(reply, &QNetworkReply::uploadProgress, this, &cReplyTimeout::TaskSendProgress);
    connect(reply, &QNetworkReply::finished, m_timer, &QTimer::stop);
    m_timer->start();
}

void cReplyTimeout::restartTimer()
{
    if (m_timer->isActive()) {
        m_timer->stop();
    }
    m_timer->start();
}

void cReplyTimeout::TaskRecvProgress(qlonglong Done, qlonglong Total)
{
    Q_UNUSED(Done)
    Q_UNUSED(Total)
    restartTimer();
}

void cReplyTimeout::TaskSendProgress(qlonglong Done, qlonglong Total)
{
    Q_UNUSED(Done)
    Q_UNUSED(Total)
    restartTimer();
}

void cReplyTimeout::onTimeOut()
{
    // The timer repeats by default, so it is stopped by hand.
    m_timer->stop();
    if (m_reply->isRunning()) {
        // Set before the signal: abort() can emit finished at once, and its receivers may already
        // ask isTimeout().
        m_timedOut = true;
        emit timeout();
    }
}
