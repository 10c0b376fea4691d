#pragma once

#include <QObject>

class QNetworkReply;
class QTimer;

// Inactivity watchdog of a network reply: aborts the reply when it reports no
// progress for one interval. Every progress report pushes the deadline back, so
// the interval bounds a silence, not the whole transfer. A child of the reply,
// living on the reply's thread.
class cReplyTimeout : public QObject
{
    Q_OBJECT

public:
    cReplyTimeout(QNetworkReply *reply, int interval);

    bool isTimeout() const { return m_timedOut; }
    void restartTimer();

signals:
    void timeout();

public slots:
    void TaskRecvProgress(qlonglong Done, qlonglong Total);
    void TaskSendProgress(qlonglong Done, qlonglong Total);
    void onTimeOut();

private:
    QNetworkReply *m_reply;
    int m_interval;
    QTimer *m_timer;
    bool m_timedOut = false;
};
