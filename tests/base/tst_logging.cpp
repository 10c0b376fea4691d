#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char kRule[] = "################################################################";
const char kStart[] = "#                          START                               #";
const char kStop[] = "#                          STOP                                #";

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The message part of a TTCC line ("time [thread] LEVEL logger ndc - message").
QString messageOf(const QString &line)
{
    const int at = line.indexOf(QStringLiteral(" - "));
    return at < 0 ? line : line.mid(at + 3);
}

bool runChild(const QStringList &args)
{
    QProcess child;
    child.start(QStringLiteral(TALMIRE_LOGCHILD), args);
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit
           && child.exitCode() == 0;
}
} // namespace

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void bannersAndAppend();
    void rollingKeepsTenBackups();
    void propertiesFileAddsAppender();
};

void tst_Logging::bannersAndAppend()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    QVERIFY(runChild({folder, "1000"}));
    const QString file = folder + "/talmire.log";
    QStringList lines = readLines(file);
    QVERIFY(lines.size() >= 5);
    QCOMPARE(messageOf(lines.at(0)), QString(kRule));
    QCOMPARE(messageOf(lines.at(1)), QString(kStart));
    QVERIFY(QRegularExpression(
                "^# {17}\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3} {22}#$")
                .match(messageOf(lines.at(2)))
                .hasMatch());
    QCOMPARE(messageOf(lines.at(2)).size(), 64);
    QCOMPARE(messageOf(lines.at(3)), QStringLiteral("2.21.06252"));
    QCOMPARE(messageOf(lines.at(4)), QString(kRule));
    QVERIFY(lines.at(5).contains(QStringLiteral(" DEBUG Qt ")));
    // The stop banner ends the file: rule, stop, time, rule; nothing after shut-down.
    const int n = lines.size();
    QCOMPARE(messageOf(lines.at(n - 4)), QString(kRule));
    QCOMPARE(messageOf(lines.at(n - 3)), QString(kStop));
    QCOMPARE(messageOf(lines.at(n - 1)), QString(kRule));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("message after shutdown")));

    // A second start appends after the stop banner.
    QVERIFY(runChild({folder, "0"}));
    lines = readLines(file);
    QCOMPARE(messageOf(lines.at(n)), QString(kRule));
    QCOMPARE(messageOf(lines.at(n + 1)), QString(kStart));
    QCOMPARE(messageOf(lines.at(n - 3)), QString(kStop));
}

void tst_Logging::rollingKeepsTenBackups()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    // The real size: a little over 10 MiB rolls once.
    QVERIFY(runChild({folder, QString::number(11 * 1024 * 1024), QString(), "10485760"}));
    QVERIFY(QFile::exists(folder + "/talmire.log.1"));
    QVERIFY(QFileInfo(folder + "/talmire.log.1").size() <= 10485760 + 4096);
    QVERIFY(!QFile::exists(folder + "/talmire.log.2"));

    // A small limit shows the cap: the current file and ten backups at most.
    const QString small = dir.path() + "/small";
    QVERIFY(runChild({small, QString::number(400 * 1024), QString(), "16384"}));
    const QStringList files = QDir(small).entryList(QDir::Files);
    QCOMPARE(files.size(), 11);
    QVERIFY(files.contains("talmire.log.10"));
    QVERIFY(!files.contains("talmire.log.11"));
    // ".1" is the newest backup.
    QVERIFY(QFileInfo(small + "/talmire.log.1").lastModified()
            >= QFileInfo(small + "/talmire.log.10").lastModified());
}

void tst_Logging::propertiesFileAddsAppender()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    const QString extra = dir.path() + "/extra.log";
    const QString properties = dir.path() + "/log4qt.properties";
    QFile file(properties);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("log4j.rootLogger=DEBUG, extra\n"
                              "log4j.appender.extra=org.apache.log4j.FileAppender\n"
                              "log4j.appender.extra.File=%1\n"
                              "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n"
                              "log4j.appender.extra.layout.ConversionPattern=EXTRA %m%n\n")
                   .arg(extra)
                   .toUtf8());
    file.close();
    QVERIFY(runChild({folder, "400", properties}));
    const QStringList extraLines = readLines(extra);
    QVERIFY(extraLines.contains(QStringLiteral("EXTRA last message before shutdown")));
    const QStringList mainLines = readLines(folder + "/talmire.log");
    QVERIFY(!mainLines.filter(QStringLiteral("last message before shutdown")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
