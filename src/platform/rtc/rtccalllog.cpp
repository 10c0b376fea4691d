/*
 * Keeps a mutex-guarded list of engine calls that one thread can append to while another takes
 * copies of it to inspect.
 */
#include "rtccalllog.h"

QString RtcCall::toString() const
{
    return name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void RtcCallLog::record(const QString &name, const QStringList &args)
{
    QMutexLocker lock(&m_mutex);
    // A full list of 20000 loses its oldest 2000 at once, so the shift happens once per 2000
    // appends.
    if (m_calls.size() >= kMaxEntries) {
        m_calls.remove(0, kMaxEntries / 10);
    }
    m_calls.append(RtcCall{name, args});
}

QVector<RtcCall> RtcCallLog::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QVector<RtcCall> RtcCallLog::calls(const QStringList &names) const
{
    QMutexLocker lock(&m_mutex);
    QVector<RtcCall> result;
    for (const RtcCall &call : m_calls) {
        if (names.contains(call.name)) {
            result.append(call);
        }
    }
    return result;
}

void RtcCallLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}
