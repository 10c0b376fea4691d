#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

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
    void editedPropertiesKeepTheLogFile();
    void filesAreTheOwners_data();
    void filesAreTheOwners();
    void emptyContextLeavesNoTrace();
    void exitWithoutShutdownEndsTheLog_data();
    void exitWithoutShutdownEndsTheLog();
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

void tst_Logging::editedPropertiesKeepTheLogFile()
{
    // The file is watched: an edit is applied while the program runs, and the
    // built-in file keeps receiving everything, the stop banner included.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    const QString first = dir.path() + "/first.log";
    const QString second = dir.path() + "/second.log";
    const QString properties = dir.path() + "/log4qt.properties";
    const QString edited = dir.path() + "/edited.properties";
    const QString appender
        = QStringLiteral("log4j.rootLogger=DEBUG, %1\n"
                         "log4j.appender.%1=org.apache.log4j.FileAppender\n"
                         "log4j.appender.%1.File=%2\n"
                         "log4j.appender.%1.layout=org.apache.log4j.PatternLayout\n"
                         "log4j.appender.%1.layout.ConversionPattern=%3 %m%n\n");
    for (const auto &[path, text] :
         {std::make_pair(properties,
                         appender.arg(QStringLiteral("first"), first, QStringLiteral("FIRST"))),
          std::make_pair(
              edited, appender.arg(QStringLiteral("second"), second, QStringLiteral("SECOND")))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QVERIFY(runChild({folder, "0", properties, "", edited, second}));

    const QStringList firstLines = readLines(first);
    QVERIFY(firstLines.contains(QStringLiteral("FIRST before the edit")));
    QVERIFY(!firstLines.contains(QStringLiteral("FIRST after the edit")));
    QVERIFY(readLines(second).contains(QStringLiteral("SECOND after the edit")));

    const QStringList lines = readLines(folder + "/talmire.log");
    QVERIFY(!lines.filter(QStringLiteral(" - before the edit")).isEmpty());
    QVERIFY(!lines.filter(QStringLiteral(" - after the edit")).isEmpty());
    QVERIFY(!lines.filter(QStringLiteral(" - last message before shutdown")).isEmpty());
    const int n = lines.size();
    QVERIFY(n > 4);
    QCOMPARE(messageOf(lines.at(n - 3)), QString(kStop));
    QCOMPARE(messageOf(lines.at(n - 1)), QString(kRule));
}

void tst_Logging::filesAreTheOwners_data()
{
    QTest::addColumn<bool>("existing"); // a log file from an earlier, laxer run
    QTest::addColumn<int>("maxSize");
    QTest::newRow("new file") << false << 10485760;
    QTest::newRow("existing file") << true << 10485760;
    QTest::newRow("after roll-over") << false << 16384;
}

void tst_Logging::filesAreTheOwners()
{
    // The log holds chat and room names: nobody but the owner may read it.
    QFETCH(bool, existing);
    QFETCH(int, maxSize);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    if (existing) {
        QVERIFY(QDir().mkpath(folder));
        QFile old(folder + "/talmire.log");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                   | QFile::ReadOther));
    }
    QVERIFY(runChild({folder, QString::number(64 * 1024), QString(), QString::number(maxSize)}));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::WriteOther
                                            | QFile::ExeOther;
    QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QVERIFY(files.contains("talmire.log"));
    if (maxSize < 65536) {
        QVERIFY(files.contains("talmire.log.1"));
    }
    for (const QString &name : files) {
        QCOMPARE(QFileInfo(folder + "/" + name).permissions() & others, QFileDevice::Permissions());
    }
}

void tst_Logging::emptyContextLeavesNoTrace()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    QVERIFY(runChild({folder, "400"}));
    const QStringList lines = readLines(folder + "/talmire.log");
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QStringLiteral(" null - ")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("  - ")), qPrintable(line));
    }
    QVERIFY(!lines.filter(QStringLiteral(" INFO Qt - last message before shutdown")).isEmpty());
}

void tst_Logging::exitWithoutShutdownEndsTheLog_data()
{
    QTest::addColumn<bool>("watched");
    QTest::newRow("built-in appenders") << false;
    QTest::newRow("with a watched properties file") << true;
}

void tst_Logging::exitWithoutShutdownEndsTheLog()
{
    // As when the display goes: exit() from inside the program, logging still
    // set up. It ends with the program's status, not a crash, and the log
    // ends as at a shut-down.
    QFETCH(bool, watched);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    QString properties;
    if (watched) {
        properties = dir.path() + "/log4qt.properties";
        QFile file(properties);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("log4j.logger.extra=DEBUG\n");
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALMIRE_LOGCHILD_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(TALMIRE_LOGCHILD), {folder, "400", properties});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QStringList lines = readLines(folder + "/talmire.log");
    QVERIFY(!lines.filter(QStringLiteral("leaving through exit()")).isEmpty());
    QVERIFY(lines.size() >= 4);
    QCOMPARE(messageOf(lines.at(lines.size() - 3)), QString(kStop));
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
