#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

// One call that the client made on the engine, with its arguments as texts.
struct RtcCall
{
    QString name;
    QStringList args;

    // "name(arg1, arg2)"
    QString toString() const;
    bool operator==(const RtcCall &other) const { return name == other.name && args == other.args; }
};

// What the client asked of the engine, for tests. Thread-safe; keeps the newest
// kMaxEntries calls.
class RtcCallLog
{
public:
    static constexpr int kMaxEntries = 20000;

    void record(const QString &name, const QStringList &args = {});
    QVector<RtcCall> calls() const;
    // The calls whose name is one of names, in order.
    QVector<RtcCall> calls(const QStringList &names) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QVector<RtcCall> m_calls;
};
