// Usage: talmire_logchild <folder> <bytes to write> [properties file] [max file size]
// Sets logging up into <folder>/talmire.log, writes about <bytes> of messages,
// shuts logging down, then logs once more (that line must not reach the file).
#include "base/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        return 2;
    }
    LogOptions options;
    options.folder = args.at(1);
    options.console = false;
    if (args.size() > 3 && !args.at(3).isEmpty()) {
        options.propertiesFile = args.at(3);
    } else {
        options.propertiesFile = args.at(1) + QStringLiteral("/none.properties");
    }
    if (args.size() > 4) {
        options.maxFileSize = args.at(4).toLongLong();
    }
    setupLogging(options);
    const qint64 bytes = args.at(2).toLongLong();
    const QString line(200, QLatin1Char('x'));
    for (qint64 written = 0; written < bytes; written += line.size()) {
        qDebug().noquote() << line;
    }
    qInfo() << "last message before shutdown";
    shutdownLogging();
    qWarning() << "message after shutdown";
    return 0;
}
