#pragma once

// A program that a row starts. A row that fails shows what it wrote; one
// still running when it goes (a wait for it ran out) also shows where its
// threads wait, and is killed.

#include "processwait.h"

#include <QDebug>
#include <QProcess>
#include <QTest>

class ReportedProcess : public QProcess
{
public:
    // Its standard output and error as one, or kept apart.
    enum class Channels { Merged, Apart };

    // What a report shows of each of its outputs: the end.
    static constexpr int kShownChars = 12000;

    explicit ReportedProcess(Channels channels = Channels::Merged)
    {
        setProcessChannelMode(channels == Channels::Merged ? QProcess::MergedChannels
                                                           : QProcess::SeparateChannels);
    }
    ~ReportedProcess() override
    {
        const bool running = state() != QProcess::NotRunning;
        if (running || QTest::currentTestFailed()) {
            QString report = QStringLiteral("%1 %2 wrote:\n")
                                 .arg(program(), arguments().join(QLatin1Char(' ')))
                             + QString::fromUtf8(shown(kShownChars));
            if (running) {
                report += QStringLiteral("\nIt still runs.\n") + runningProgramReport(processId());
            }
            qWarning().noquote() << report;
        }
        if (running) {
            kill();
            waitForFinished();
        }
    }

    // All that it wrote so far to its standard output (with merged
    // channels, to either).
    QByteArray out()
    {
        m_out += readAllStandardOutput();
        return m_out;
    }
    // All that it wrote so far to its standard error; nothing with merged
    // channels.
    QByteArray err()
    {
        m_err += readAllStandardError();
        return m_err;
    }
    QString output() { return QString::fromUtf8(out()); }

    // What a failed check shows: the end of each output, at most chars of it.
    QByteArray shown(int chars)
    {
        if (processChannelMode() == QProcess::MergedChannels) {
            return out().right(chars);
        }
        return "stderr:\n" + err().right(chars) + "\nstdout:\n" + out().right(chars);
    }

private:
    QByteArray m_out;
    QByteArray m_err;
};
