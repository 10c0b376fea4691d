// A stand-in for the share helper, for the controller's tests: takes the
// helper's command line, reads the share mailbox named by "-s" and appends one
// line per command to the file named by SHARE_STANDIN_LOG ("ARGS ...",
// "TARGET <type> <id>", "EXCLUDED <ids>", "STOP"). It ends after "Stop", as
// the helper does after leaving the channel. With SHARE_STANDIN_EXIT set it
// ends at once with that exit code, as a helper that breaks on start; with
// SHARE_STANDIN_NOREAD set it reads nothing, as a helper that hangs, and only
// a signal ends it.
#include "screenshare/sharecommand.h"
#include "screenshare/sharemailbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

namespace {

constexpr int kReadSliceMs = 100;
// A stand-in nobody stops ends by itself after this long.
constexpr int kLifetimeMs = 120000;

void logLine(const QByteArray &line)
{
    const QString path = qEnvironmentVariable("SHARE_STANDIN_LOG");
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::Append)) {
        file.write(line + '\n');
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    logLine("ARGS " + args.mid(1).join(QLatin1Char(' ')).toUtf8());
    if (qEnvironmentVariableIsSet("SHARE_STANDIN_EXIT")) {
        return qEnvironmentVariableIntValue("SHARE_STANDIN_EXIT");
    }
    const int keyIndex = args.indexOf(QStringLiteral("-s"));
    if (keyIndex < 0 || keyIndex + 1 >= args.size()) {
        return -1;
    }
    ShareMailbox mailbox(args.at(keyIndex + 1), qEnvironmentVariable(ShareMailbox::kInstanceEnv));
    const bool reads = !qEnvironmentVariableIsSet("SHARE_STANDIN_NOREAD");
    bool stopped = false;
    for (int waited = 0; !stopped && waited < kLifetimeMs; waited += kReadSliceMs) {
        if (!reads || !mailbox.open()) {
            QThread::msleep(kReadSliceMs);
            continue;
        }
        mailbox.read(kReadSliceMs, [&stopped](const char *data, qint64 size) {
            ShareCommand command;
            if (!ShareCommand::decode(data, size, &command)) {
                logLine("BAD");
            } else if (command.is(ShareCommandId::Stop)) {
                logLine("STOP");
                stopped = true;
            } else if (command.is(ShareCommandId::ShareTarget)) {
                logLine("TARGET " + QByteArray::number(command.targetType) + ' '
                        + command.targetId.toUtf8());
            } else if (command.is(ShareCommandId::ExcludedWindows)) {
                logLine("EXCLUDED " + command.windowIds.join(QLatin1Char(',')).toUtf8());
            }
        });
    }
    return 0;
}
