#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

// Records a signal's emissions in the thread the spy lives in. QSignalSpy
// appends in whichever thread emits: for a signal of an engine thread it
// grows there while the test reads it here. This one takes each emission by
// a queued connection, so reads and appends stay on the test's thread.
class QueuedSpy : public QObject
{
public:
    template<typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        connect(
            sender, signal, this,
            [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }

    int count() const { return m_calls.size(); }
    const QVariantList &at(int i) const { return m_calls.at(i); }
    // True once a further emission has arrived within ms.
    bool wait(int ms)
    {
        const int before = count();
        return QTest::qWaitFor([&] { return count() > before; }, ms);
    }

private:
    QList<QVariantList> m_calls;
};
