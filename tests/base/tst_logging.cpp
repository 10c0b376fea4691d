#include "logchildfiles.h"
#include "logchildrun.h"
#include "reportedprocess.h"
#include "silenthost.h"
#include "smalldisk.h"
#include "testslowdown.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kRule[] = "################################################################";
const char kStart[] = "#                          START                               #";
const char kStop[] = "#                          STOP                                #";

// The message part of a TTCC line ("time [thread] LEVEL logger ndc - message").
QString messageOf(const QString &line)
{
    const int at = line.indexOf(QStringLiteral(" - "));
    return at < 0 ? line : line.mid(at + 3);
}

// The environment of a program started under LANG=lang, nothing overriding it.
QProcessEnvironment inLocale(const QString &lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("LC_"))) {
            environment.remove(name);
        }
    }
    environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

// What the child program writes with letters beyond ASCII (logchild.cpp).
const QString kChatLine = QString::fromUtf8(u8"chat: données 会议 😀");

// File permission bits, as the owner-only rule reads them.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The entries from `path` up to `top` (not included) that are not the
// owner's alone (a file 0600, a folder 0700), with their modes.
QStringList laxEntries(const QString &top, const QString &path)
{
    QStringList lax;
    const QString above = QDir::cleanPath(top) + QLatin1Char('/');
    for (QString entry = QDir::cleanPath(path); entry.startsWith(above);
         entry = QFileInfo(entry).path()) {
        const int mode = modeOf(entry);
        if (mode != (QFileInfo(entry).isDir() ? 0700 : 0600)) {
            lax << QStringLiteral("%1 %2").arg(mode, 0, 8).arg(entry);
        }
    }
    return lax;
}

// Bounds of the waits on a child that logs while a row does something to its
// log; each wait ends as soon as what it waits for is there.
constexpr int kChildWaitMs = TestSlowdown::scaled(20000);
// A child whose log's thread is held (a host that never answers) still ends
// within this, far within the two minutes the connect would take.
constexpr int kHeldEndMs = TestSlowdown::scaled(15000);

// A child that a row talks to while it runs: lines on its standard input,
// its standard output and error kept apart.
class LiveChild
{
public:
    QProcess &process() { return m_process; }
    QByteArray out() { return m_process.out(); }
    QByteArray err() { return m_process.err(); }
    QByteArray shown() { return m_process.shown(4000); }
    void say(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten();
    }
    // The child's ticks so far.
    int ticks() { return out().count("tick "); }

private:
    ReportedProcess m_process{ReportedProcess::Channels::Apart};
};

QProcessEnvironment withVariables(const QStringList &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : variables) {
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    }
    return environment;
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString socketAppender(quint16 port)
{
    return QStringLiteral("log4j.rootLogger=DEBUG, remote\n"
                          "log4j.appender.remote=org.apache.log4j.XMLSocketAppender\n"
                          "log4j.appender.remote.RemoteHost=127.0.0.1\n"
                          "log4j.appender.remote.Port=%1\n")
        .arg(port);
}

// A file that changes nothing of what a row looks at.
const QByteArray kHarmless = "log4j.logger.extra=DEBUG\n";

const QString kFullDevice
    = QStringLiteral("log4j.rootLogger=DEBUG, full\n"
                     "log4j.appender.full=org.apache.log4j.FileAppender\n"
                     "log4j.appender.full.File=/dev/full\n"
                     "log4j.appender.full.layout=org.apache.log4j.PatternLayout\n"
                     "log4j.appender.full.layout.ConversionPattern=FULL %m%n\n");

// The lines run on from another: a write that failed half way (a full
// disk) leaves part of a line behind, which must be ended before the next.
// That part alone is no whole line either: it is counted in `parts`.
QStringList runOnLines(const QStringList &lines, int *parts)
{
    static const QRegularExpression head(
        QStringLiteral("\\d+ \\[0x[0-9a-f]+\\] (TRACE|DEBUG|INFO|WARN|ERROR|FATAL) "));
    QStringList runOn;
    *parts = 0;
    for (const QString &line : lines) {
        int heads = 0;
        for (auto it = head.globalMatch(line); it.hasNext(); it.next()) {
            ++heads;
        }
        const QRegularExpressionMatch first = head.match(line);
        if (heads > 1 || (heads == 1 && first.capturedStart() != 0)) {
            runOn << line;
        } else if (heads == 0) {
            ++*parts;
        }
    }
    return runOn;
}
} // namespace

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void bannersAndAppend();
    void rollingKeepsTenBackups();
    void propertiesFileAddsAppender_data();
    void propertiesFileAddsAppender();
    void editedPropertiesKeepTheLogFile_data();
    void editedPropertiesKeepTheLogFile();
    void refusedPropertiesAreTold_data();
    void refusedPropertiesAreTold();
    void filesAreTheOwners_data();
    void filesAreTheOwners();
    void addedAppendersAreTheOwners_data();
    void addedAppendersAreTheOwners();
    void emptyContextLeavesNoTrace();
    void exitWithoutShutdownEndsTheLog_data();
    void exitWithoutShutdownEndsTheLog();
    void logStaysInTheDataFolderInAnyLocale_data();
    void logStaysInTheDataFolderInAnyLocale();
    void logIsTheOwnersWithoutUtf8Locale_data();
    void logIsTheOwnersWithoutUtf8Locale();
    void fullDiskIsOutlived_data();
    void fullDiskIsOutlived();
    void failingAppenderIsToldOnce_data();
    void failingAppenderIsToldOnce();
    void silentHostHoldsNothing_data();
    void silentHostHoldsNothing();
    void earlierBackupsAreTheOwners_data();
    void earlierBackupsAreTheOwners();
    void childrenKeepTheUsersUmask_data();
    void childrenKeepTheUsersUmask();
    void fatalMessageIsWritten_data();
    void fatalMessageIsWritten();
    void linesOfEndedThreadsKeepTheirThread();
};

void tst_Logging::bannersAndAppend()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    QVERIFY(runLogChild({folder, "1000"}));
    const QString file = folder + "/talmire.log";
    QStringList lines = readLines(file);
    QVERIFY(lines.size() >= 5);
    QCOMPARE(messageOf(lines.at(0)), QString(kRule));
    QCOMPARE(messageOf(lines.at(1)), QString(kStart));
    QVERIFY(QRegularExpression("^# {17}\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3} {22}#$")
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
    QVERIFY(runLogChild({folder, "0"}));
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
    QVERIFY(runLogChild({folder, QString::number(11 * 1024 * 1024), QString(), "10485760"}));
    QVERIFY(QFile::exists(folder + "/talmire.log.1"));
    QVERIFY(QFileInfo(folder + "/talmire.log.1").size() <= 10485760 + 4096);
    QVERIFY(!QFile::exists(folder + "/talmire.log.2"));

    // A small limit shows the cap: the current file and ten backups at most.
    const QString small = dir.path() + "/small";
    QVERIFY(runLogChild({small, QString::number(400 * 1024), QString(), "16384"}));
    const QStringList files = QDir(small).entryList(QDir::Files);
    QCOMPARE(files.size(), 11);
    QVERIFY(files.contains("talmire.log.10"));
    QVERIFY(!files.contains("talmire.log.11"));
    // ".1" is the newest backup.
    QVERIFY(QFileInfo(small + "/talmire.log.1").lastModified()
            >= QFileInfo(small + "/talmire.log.10").lastModified());
}

void tst_Logging::propertiesFileAddsAppender_data()
{
    QTest::addColumn<QString>("extraName"); // inside the test's folder
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<bool>("latin1");        // written by an editor set to ISO-8859-1
    QTest::addColumn<QByteArray>("comment"); // bytes just before the File line
    QTest::addColumn<int>("latin1Line");     // the line said to be read as ISO-8859-1
    const QString ascii = QStringLiteral("extra.log");
    const QString beyondAscii = QString::fromUtf8(u8"journal données 会议/extra é.log");
    const QString withinLatin1 = QString::fromUtf8(u8"journal données/extra é.log");
    const QString utf8 = QStringLiteral("C.UTF-8");
    const QByteArray none;
    QTest::newRow("ASCII name") << ascii << utf8 << false << false << none << 0;
    QTest::newRow("folder beyond ASCII") << beyondAscii << utf8 << false << false << none << 0;
    QTest::newRow("folder beyond ASCII, C locale")
        << beyondAscii << "C" << false << false << none << 0;
    QTest::newRow("byte-order mark") << ascii << utf8 << true << false << none << 0;
    QTest::newRow("ISO-8859-1 file") << withinLatin1 << utf8 << false << true << none << 3;
    QTest::newRow("ISO-8859-1 file, C locale") << withinLatin1 << "C" << false << true << none << 3;
    // Not UTF-8 after all: the mark is no text either.
    QTest::newRow("byte-order mark, ISO-8859-1 file")
        << withinLatin1 << utf8 << true << true << none << 3;
    // One stray byte leaves the UTF-8 lines as they are.
    QTest::newRow("UTF-8 file, ISO-8859-1 comment")
        << beyondAscii << utf8 << false << false << QByteArray("# r\xe9glages\n") << 3;
    QTest::newRow("UTF-8 file, ISO-8859-1 comment, C locale")
        << beyondAscii << "C" << true << false << QByteArray("  # r\xe9glages\r\n") << 3;
    // A comment does not go on in the next line, whatever its end.
    QTest::newRow("UTF-8 file, ISO-8859-1 comment ending in a backslash")
        << beyondAscii << utf8 << false << false << QByteArray("! r\xe9glages \\\n") << 3;
}

void tst_Logging::propertiesFileAddsAppender()
{
    // The file is UTF-8, as editors write it, or else ISO-8859-1: a folder it
    // names is that folder, in any locale, and nothing is made beside it.
    QFETCH(QString, extraName);
    QFETCH(QString, lang);
    QFETCH(bool, byteOrderMark);
    QFETCH(bool, latin1);
    QFETCH(QByteArray, comment);
    QFETCH(int, latin1Line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    const QString extra = dir.path() + "/" + extraName;
    const QString properties = dir.path() + "/log4qt.properties";
    QFile file(properties);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (byteOrderMark) {
        file.write("\xEF\xBB\xBF");
    }
    const QString head = QStringLiteral("log4j.rootLogger=DEBUG, extra\n"
                                        "log4j.appender.extra=org.apache.log4j.FileAppender\n");
    const QString tail
        = QStringLiteral("log4j.appender.extra.File=%1\n"
                         "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n"
                         "log4j.appender.extra.layout.ConversionPattern=EXTRA %m%n\n");
    // ISO-8859-1 cannot spell every temporary folder: its appender's file is
    // named from the program's working folder.
    file.write(head.toUtf8() + comment
               + (latin1 ? tail.arg(extraName).toLatin1() : tail.arg(extra).toUtf8()));
    file.close();
    const LogChildRun run = runLogChild({folder, "400", properties}, inLocale(lang), dir.path());
    QVERIFY2(run, run.output.constData());
    QStringList made = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList expected{"log", "log4qt.properties", extraName.section('/', 0, 0)};
    made.sort();
    expected.sort();
    QVERIFY2(made == expected, qPrintable(made.join(QStringLiteral(" | "))));
    const QStringList extraLines = readLines(extra);
    QVERIFY(extraLines.contains(QStringLiteral("EXTRA last message before shutdown")));
    QVERIFY2(extraLines.contains(QStringLiteral("EXTRA ") + kChatLine),
             qPrintable(extraLines.filter(QStringLiteral("chat")).join('\n')));
    const QStringList mainLines = readLines(folder + "/talmire.log");
    QVERIFY(!mainLines.filter(QStringLiteral("last message before shutdown")).isEmpty());
    // The message names the line to mend, and only that one.
    const QByteArray told = "logging: " + QFile::encodeName(properties) + " line "
                            + QByteArray::number(latin1Line)
                            + " is not UTF-8, read as ISO-8859-1\n";
    QVERIFY2(run.output.contains(told) == (latin1Line != 0), run.output.constData());
    QVERIFY2(run.output.count("not UTF-8") == (latin1Line != 0 ? 1 : 0), run.output.constData());
}

void tst_Logging::editedPropertiesKeepTheLogFile_data()
{
    QTest::addColumn<QString>("secondName");
    QTest::newRow("ASCII name") << "second.log";
    // The re-read takes the file as UTF-8 too.
    QTest::newRow("name beyond ASCII") << QString::fromUtf8(u8"second données 会议.log");
}

void tst_Logging::editedPropertiesKeepTheLogFile()
{
    // The file is watched: an edit is applied while the program runs, and the
    // built-in file keeps receiving everything, the stop banner included.
    QFETCH(QString, secondName);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    const QString first = dir.path() + "/first.log";
    const QString second = dir.path() + "/" + secondName;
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
    const LogChildRun run = runLogChild({folder, "0", properties, "", edited, second});
    QVERIFY2(run, run.output.constData());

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

void tst_Logging::refusedPropertiesAreTold_data()
{
    QTest::addColumn<bool>("reRead");     // the refused text is an edit made while it runs
    QTest::addColumn<QString>("refused"); // its appender "bad"; "@" is the test's folder
    QTest::addColumn<QString>("reason");
    // log4cxx throws at this one as it activates the policy.
    const QString noDate
        = QStringLiteral("log4j.appender.bad=org.apache.log4j.rolling.RollingFileAppender\n"
                         "log4j.appender.bad.rollingPolicy="
                         "org.apache.log4j.rolling.TimeBasedRollingPolicy\n"
                         "log4j.appender.bad.rollingPolicy.FileNamePattern=@/bad.log.gz\n"
                         "log4j.appender.bad.layout=org.apache.log4j.PatternLayout\n");
    // Opening this one would wait for a reader for ever.
    const QString pipe
        = QStringLiteral("log4j.appender.bad=org.apache.log4j.FileAppender\n"
                         "log4j.appender.bad.File=@/pipe\n"
                         "log4j.appender.bad.layout=org.apache.log4j.PatternLayout\n");
    // log4cxx would replace "${loop}" for ever, until its stack overflows.
    const QString loop = QStringLiteral("log4j.appender.bad=org.apache.log4j.FileAppender\n"
                                        "log4j.appender.bad.File=@/${loop}.log\n"
                                        "loop=${loop}\n");
    const QString thrown = QStringLiteral("log4cxx refused it (");
    const QString stalls = QStringLiteral("a pipe that nobody reads");
    QTest::newRow("time-based policy without a date, at start") << false << noDate << thrown;
    QTest::newRow("time-based policy without a date, re-read") << true << noDate << thrown;
    QTest::newRow("pipe nobody reads, at start") << false << pipe << stalls;
    QTest::newRow("pipe nobody reads, re-read") << true << pipe << stalls;
    QTest::newRow("names that name themselves, at start")
        << false << loop << QStringLiteral("never end");
}

void tst_Logging::refusedPropertiesAreTold()
{
    // A file the user edits can hold anything: what log4cxx refuses, or what
    // would hold the program, is refused whole and told, on standard error
    // and in the log, and the program goes on with its built-in log. The
    // file's other appender, and what an earlier read had set up, are undone.
    QFETCH(bool, reRead);
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    const LogChildFiles files;
    QVERIFY(files.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(files.path() + "/pipe").constData(), S_IRUSR | S_IWUSR)
            == 0);
    const QString log = files.log();
    const QString properties = files.properties();
    const QString appender
        = QStringLiteral("log4j.appender.%1=org.apache.log4j.FileAppender\n"
                         "log4j.appender.%1.File=%2/%1.log\n"
                         "log4j.appender.%1.layout=org.apache.log4j.PatternLayout\n"
                         "log4j.appender.%1.layout.ConversionPattern=%1 %m%n\n");
    const QString bad = QStringLiteral("log4j.rootLogger=DEBUG, good, bad\n")
                        + appender.arg(QStringLiteral("good"), files.path())
                        + QString(refused).replace('@', files.path());
    const QString earlier = QStringLiteral("log4j.rootLogger=DEBUG, first\n")
                            + appender.arg(QStringLiteral("first"), files.path());
    QVERIFY(files.writeProperties(bad.toUtf8(), reRead, earlier.toUtf8()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The re-read is seen through its refusal in the log.
    const QString told = properties + QStringLiteral(" is not applied: ");
    environment.insert(QStringLiteral("TALMIRE_LOGCHILD_MARK_TEXT"), told);
    const LogChildRun run = runLogChild(files.arguments("400", reRead, log), environment);
    QVERIFY2(run, run.output.constData());

    const QString output = QString::fromUtf8(run.output);
    QVERIFY2(output.contains("logging: " + told) && output.contains(reason), qPrintable(output));
    const QStringList lines = readLines(log);
    const QStringList refusals = lines.filter(told);
    QVERIFY2(!refusals.isEmpty() && refusals.first().contains(reason),
             qPrintable(lines.join('\n')));
    if (!reRead) {
        // One read, one message.
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(output.count(told), 1);
    }
    QVERIFY(!lines.filter(QStringLiteral(" - last message before shutdown")).isEmpty());
    QCOMPARE(messageOf(lines.last()), QString(kRule));
    QCOMPARE(messageOf(lines.at(lines.size() - 3)), QString(kStop));
    QVERIFY(!readLines(files.path() + "/good.log").contains("good last message before shutdown"));
    if (reRead) {
        QVERIFY(!lines.filter(QStringLiteral(" - after the edit")).isEmpty());
        const QStringList first = readLines(files.path() + "/first.log");
        QVERIFY(first.contains("first before the edit"));
        QVERIFY(!first.contains("first last message before shutdown"));
    }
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
    QVERIFY(runLogChild({folder, QString::number(64 * 1024), QString(), QString::number(maxSize)}));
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

void tst_Logging::addedAppendersAreTheOwners_data()
{
    // The appender's options: "@" is the folder made for it.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("options");
    // What shows it wrote (and rolled): <count> files under the folder
    // matching <wildcard>; a time-based roll-over waits for the clock.
    QTest::addColumn<QString>("wildcard");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("existing"); // its file left laxer by an earlier run
    // The process umask tightened around each action, as where the system
    // refuses the log's thread a umask of its own.
    QTest::addColumn<bool>("processUmask");
    const QString fileAppender = QStringLiteral("org.apache.log4j.FileAppender");
    const QString rollingFileAppender
        = QStringLiteral("org.apache.log4j.rolling.RollingFileAppender");
    const QString file = QStringLiteral("File=@/extra.log");
    const QString fixedWindow
        = QStringLiteral("rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy");
    const QString timeBased
        = QStringLiteral("rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy");
    const QString bySize
        = QStringLiteral("triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy");
    const QString kilobyte = QStringLiteral("triggeringPolicy.MaxFileSize=1024");
    const QString everySecond = QStringLiteral("%d{yyyy-MM-dd-HH-mm-ss}");
    const QString daily = QStringLiteral("DatePattern='.'yyyy-MM-dd");

    QTest::newRow("FileAppender") << fileAppender << QStringList{file} << "extra.log" << 1 << false
                                  << false;
    QTest::newRow("FileAppender, short name")
        << "FileAppender" << QStringList{file} << "extra.log" << 1 << false << false;
    QTest::newRow("FileAppender, log4cxx name in lower case")
        << "log4cxx.fileappender" << QStringList{file} << "extra.log" << 1 << false << false;
    QTest::newRow("FileAppender, earlier file")
        << fileAppender << QStringList{file} << "extra.log" << 1 << true << false;
    QTest::newRow("RollingFileAppender") << "org.apache.log4j.RollingFileAppender"
                                         << QStringList{file, "MaxFileSize=1KB", "MaxBackupIndex=3"}
                                         << "extra.log.1" << 1 << false << false;
    QTest::newRow("rolling.RollingFileAppender, no backup count")
        << rollingFileAppender << QStringList{file, "MaxFileSize=1KB"} << "extra.log.1" << 1
        << false << false;
    // Either spelling log4cxx knows for it (this log4cxx takes it for a rolling
    // file appender and leaves its DatePattern aside).
    QTest::newRow("DailyRollingFileAppender")
        << "org.apache.log4j.DailyRollingFileAppender" << QStringList{file, daily} << "extra.log"
        << 1 << false << false;
    QTest::newRow("DailyRollingFileAppender, log4cxx name")
        << "log4cxx.DailyRollingFileAppender" << QStringList{file, daily} << "extra.log" << 1
        << false << false;
    // Without a File, each period's file has a folder of its own, made at the
    // roll-over.
    QTest::newRow("time-based roll-over into a new folder")
        << rollingFileAppender
        << QStringList{timeBased, "rollingPolicy.FileNamePattern=@/" + everySecond + "/extra.log"}
        << "extra.log" << 2 << false << false;
    for (const QString &suffix : {QStringLiteral("gz"), QStringLiteral("zip")}) {
        for (const bool processUmask : {false, true}) {
            QTest::newRow(qPrintable("fixed window, ." + suffix + " backups"
                                     + (processUmask ? ", process umask" : "")))
                << rollingFileAppender
                << QStringList{file, fixedWindow,
                               "rollingPolicy.FileNamePattern=@/extra.%i.log." + suffix, bySize,
                               kilobyte}
                << "*." + suffix << 2 << false << processUmask;
        }
        QTest::newRow(qPrintable("time-based, ." + suffix + " backups"))
            << rollingFileAppender
            << QStringList{file, timeBased,
                           "rollingPolicy.FileNamePattern=@/extra." + everySecond + ".log."
                               + suffix}
            << "*." + suffix << 1 << false << false;
    }
}

void tst_Logging::addedAppendersAreTheOwners()
{
    // What a properties file adds holds the same chat as the built-in log:
    // its files, backups and compressed backups included, and the folders
    // made for them are the owner's alone, whatever class and policy it names.
    QFETCH(QString, className);
    QFETCH(QStringList, options);
    QFETCH(QString, wildcard);
    QFETCH(int, count);
    QFETCH(bool, existing);
    QFETCH(bool, processUmask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString made = dir.path() + "/made";
    const QString folder = made + "/deeper";
    if (existing) {
        QVERIFY(QDir().mkpath(folder));
        QFile old(folder + "/extra.log");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                   | QFile::ReadOther));
    }
    const QString properties = dir.path() + "/log4qt.properties";
    QString text = QStringLiteral("log4j.rootLogger=DEBUG, extra\n"
                                  "log4j.appender.extra=%1\n"
                                  "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n"
                                  "log4j.appender.extra.layout.ConversionPattern=EXTRA %m%n\n")
                       .arg(className);
    for (const QString &option : qAsConst(options)) {
        text += QStringLiteral("log4j.appender.extra.") + QString(option).replace('@', folder)
                + QLatin1Char('\n');
    }
    QFile file(properties);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (processUmask) {
        environment.insert(QStringLiteral("TALMIRE_LOGCHILD_PROCESS_UMASK"), QStringLiteral("1"));
    }
    environment.insert(QStringLiteral("TALMIRE_LOGCHILD_UNTIL"),
                       QStringLiteral("%1|%2|%3").arg(folder, wildcard).arg(count));
    const LogChildRun run
        = runLogChild({dir.path() + "/log", QString::number(64 * 1024), properties}, environment);
    QVERIFY2(run, run.output.constData());

    QStringList written;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The folders of an earlier run are the user's affair.
        const QStringList lax = laxEntries(existing ? folder : dir.path(), path);
        QVERIFY2(lax.isEmpty(), qPrintable(lax.join(", ")));
        if (QFileInfo(path).isFile() && !path.endsWith(QLatin1String(".gz"))
            && !path.endsWith(QLatin1String(".zip"))) {
            written += readLines(path).filter(QStringLiteral("EXTRA "));
        }
    }
    QVERIFY(!written.isEmpty());
}

void tst_Logging::emptyContextLeavesNoTrace()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/log";
    QVERIFY(runLogChild({folder, "400"}));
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
        QVERIFY(writeFile(properties, kHarmless));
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

void tst_Logging::logStaysInTheDataFolderInAnyLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("UTF-8 locale") << "C.UTF-8";
    // As services, containers and remote shells often have it.
    QTest::newRow("C locale") << "C";
}

void tst_Logging::logStaysInTheDataFolderInAnyLocale()
{
    // A data folder with letters beyond ASCII (a home such as /home/josé):
    // the log, chat included, is where that folder says and the owner's alone,
    // and nothing is made beside it.
    QFETCH(QString, lang);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataName = QString::fromUtf8(u8"données");
    QProcessEnvironment environment = inLocale(lang);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + "/" + dataName);
    const LogChildRun run = runLogChild({"-", "400"}, environment);
    QVERIFY2(run, run.output.constData());

    const QStringList made
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY2(made == QStringList{dataName}, qPrintable(made.join(QStringLiteral(" | "))));
    const QString folder = dir.path() + "/" + dataName + "/talmire/talmire/alluser/log";
    const QString file = folder + "/talmire.log";
    QVERIFY2(QFileInfo::exists(file), qPrintable(QDir(folder).entryList(QDir::Files).join(", ")));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(file), 0600);
    const QStringList lines = readLines(file);
    const QStringList chat = lines.filter(QStringLiteral("chat: "));
    QVERIFY2(chat.size() == 1 && messageOf(chat.first()) == kChatLine, qPrintable(chat.join('\n')));
}

void tst_Logging::logIsTheOwnersWithoutUtf8Locale_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("viaProperties");
    QTest::newRow("built-in log") << "talmire.log" << false;
    QTest::newRow("appender of the properties file") << "extra.log" << true;
}

void tst_Logging::logIsTheOwnersWithoutUtf8Locale()
{
    // LANG=C where C.UTF-8 is missing: log4cxx names files in ASCII, so a
    // folder with letters beyond it is not the folder Qt names. Wherever the
    // log lands, it and the folders made for it are the owner's alone, and
    // the chat in it is what was said.
    QFETCH(QString, fileName);
    QFETCH(bool, viaProperties);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString properties;
    if (viaProperties) {
        properties = dir.path() + "/log4qt.properties";
        QFile file(properties);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(u8"log4j.rootLogger=DEBUG, extra\n"
                                     "log4j.appender.extra=org.apache.log4j.FileAppender\n"
                                     "log4j.appender.extra.File=journal données/extra.log\n"
                                     "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n"
                                     "log4j.appender.extra.layout.ConversionPattern=%m%n\n")
                       .toUtf8());
    }
    QProcessEnvironment environment = inLocale(QStringLiteral("C"));
    environment.insert(QStringLiteral("TALMIRE_LOGCHILD_UTF8_LOCALE"),
                       QStringLiteral("missing.UTF-8"));
    // Names from the working folder: in ASCII, a temporary folder beyond it
    // would be another folder too, outside this test's.
    const LogChildRun run = runLogChild({QString::fromUtf8(u8"données/log"), "400", properties},
                                        environment, dir.path());
    QVERIFY2(run, run.output.constData());
    QVERIFY2(run.output.contains("missing.UTF-8 is missing"), run.output.constData());

    QStringList found;
    QDirIterator it(dir.path(), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    QVERIFY(!found.isEmpty());
    QStringList chat;
    for (const QString &path : qAsConst(found)) {
        const QStringList lax = laxEntries(dir.path(), path);
        QVERIFY2(lax.isEmpty(), qPrintable(lax.join(", ")));
        chat += readLines(path).filter(QStringLiteral("chat: "));
    }
    QVERIFY2(chat.size() == 1 && messageOf(chat.first()) == kChatLine, qPrintable(chat.join('\n')));
}

void tst_Logging::fullDiskIsOutlived_data()
{
    QTest::addColumn<bool>("fullAtStart");
    QTest::newRow("full at start") << true;
    QTest::newRow("fills while it logs") << false;
}

void tst_Logging::fullDiskIsOutlived()
{
    // The log's disk full: the program runs on, says so once, and once the
    // disk has room again the log goes on in the same file, whole lines
    // only, saying how many were lost.
    QFETCH(bool, fullAtStart);
    QString why;
    if (!SmallDisk::available(&why)) {
        QSKIP(qPrintable(why));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    const QString copy = dir.path() + "/copy.log";
    QVERIFY(QDir().mkpath(folder));
    LiveChild child;
    child.process().setProcessEnvironment(
        withVariables({"TALMIRE_LOGCHILD_START_ON_INPUT=1", "TALMIRE_LOGCHILD_TICKS=1",
                       "TALMIRE_LOGCHILD_COPY_TO=" + copy}));
    SmallDisk::start(child.process(), folder, 256 * 1024, TALMIRE_LOGCHILD, {folder, "0"});
    QVERIFY2(QTest::qWaitFor([&] { return child.out().contains("ready"); }, kChildWaitMs),
             child.shown().constData());
    const qint64 pid = child.process().processId();
    const QString log = SmallDisk::reach(pid, folder) + "/talmire.log";
    if (fullAtStart) {
        QVERIFY(SmallDisk::fill(pid, folder));
    }
    child.say("go");
    if (!fullAtStart) {
        QVERIFY2(QTest::qWaitFor([&] { return fileText(log).contains(" - tick "); }, kChildWaitMs),
                 child.shown().constData());
        QVERIFY(SmallDisk::fill(pid, folder));
    }
    const QByteArray told = "(" + QFile::encodeName(folder) + "/talmire.log) cannot write: ";
    QVERIFY2(QTest::qWaitFor([&] { return child.err().contains(told); }, kChildWaitMs),
             child.shown().constData());
    // Lines go on being lost, and the program on running.
    const int ticks = child.ticks();
    QVERIFY2(QTest::qWaitFor([&] { return child.ticks() >= ticks + 20; }, kChildWaitMs),
             child.shown().constData());
    QVERIFY(SmallDisk::free(pid, folder));
    QVERIFY2(QTest::qWaitFor([&] { return fileText(log).contains("writes again"); }, kChildWaitMs),
             child.shown().constData());
    child.say("end");
    QVERIFY2(child.process().waitForFinished(kChildWaitMs), child.shown().constData());
    QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.process().exitCode() == 0, child.shown().constData());
    QCOMPARE(child.err().count(told), 1);

    const QStringList lines = readLines(copy);
    const QStringList again = lines.filter(QStringLiteral("writes again"));
    QVERIFY2(again.size() == 1, qPrintable(lines.join('\n')));
    const QRegularExpressionMatch lost
        = QRegularExpression(QStringLiteral("; (\\d+) lines were lost since "))
              .match(again.first());
    QVERIFY2(lost.hasMatch() && lost.captured(1).toInt() > 0, qPrintable(again.first()));
    QVERIFY(again.first().contains(QStringLiteral("No space left on device")));
    int parts = 0;
    const QStringList runOn = runOnLines(lines, &parts);
    QVERIFY2(runOn.isEmpty(), qPrintable(runOn.join('\n')));
    // Filled to the last byte, the disk cuts one line at most.
    QVERIFY2(parts <= 1, qPrintable(lines.join('\n')));
    QVERIFY(lines.size() > 4);
    if (!fullAtStart) {
        QCOMPARE(messageOf(lines.at(1)), QString(kStart));
    }
    QCOMPARE(messageOf(lines.at(lines.size() - 3)), QString(kStop));
    QVERIFY(!lines.filter(QStringLiteral(" - last message before shutdown")).isEmpty());
}

void tst_Logging::failingAppenderIsToldOnce_data()
{
    QTest::addColumn<bool>("reRead");
    QTest::newRow("at start") << false;
    QTest::newRow("on a re-read") << true;
}

void tst_Logging::failingAppenderIsToldOnce()
{
    // An appender of the properties file that cannot write (its File is
    // /dev/full) is told once, on standard error and in the log; every other
    // appender gets every line, and the program ends in order.
    QFETCH(bool, reRead);
    const LogChildFiles files;
    QVERIFY(files.isValid());
    QVERIFY(files.writeProperties(kFullDevice.toUtf8(), reRead, kHarmless));
    const QString told = QStringLiteral("appender \"full\" (/dev/full) cannot write: ");
    const QString log = files.log();
    const LogChildRun run = runLogChild(files.arguments("400", reRead, log),
                                        withVariables({"TALMIRE_LOGCHILD_MARK_TEXT=" + told}));
    QVERIFY2(run, run.output.constData());
    const QString output = QString::fromUtf8(run.output);
    QCOMPARE(output.count(told), 1);
    QVERIFY2(output.contains(QStringLiteral("No space left on device")), qPrintable(output));

    const QStringList lines = readLines(log);
    QCOMPARE(lines.filter(told).size(), 1);
    QVERIFY(lines.filter(told).first().contains(QStringLiteral(" ERROR logging - ")));
    QCOMPARE(messageOf(lines.at(1)), QString(kStart));
    QCOMPARE(messageOf(lines.at(4)), QString(kRule));
    QVERIFY(!lines.filter(QStringLiteral(" - last message before shutdown")).isEmpty());
    QVERIFY(!lines.filter(kChatLine).isEmpty());
    QCOMPARE(messageOf(lines.at(lines.size() - 3)), QString(kStop));
}

void tst_Logging::silentHostHoldsNothing_data()
{
    QTest::addColumn<bool>("reRead");
    QTest::addColumn<bool>("refusedLater"); // the host refuses once the row has seen the connect
    QTest::newRow("at start") << false << false;
    QTest::newRow("on a re-read") << true << false;
    // The lines the log's thread could not take meanwhile are told.
    QTest::newRow("at start, refused later") << false << true;
}

void tst_Logging::silentHostHoldsNothing()
{
    // A socket appender whose host never answers holds its connect for two
    // minutes, on the log's thread alone: the program logs on and ends in
    // order, within a bound far shorter.
    QFETCH(bool, reRead);
    QFETCH(bool, refusedLater);
    SilentHost host;
    if (!host.silent()) {
        QSKIP("no port on this machine leaves a connect unanswered");
    }
    const int before = host.connecting();
    const LogChildFiles files;
    QVERIFY(files.isValid());
    QVERIFY(files.writeProperties(socketAppender(host.port()).toUtf8(), reRead, kHarmless));
    const QString log = files.log();
    LiveChild child;
    child.process().setProcessEnvironment(
        withVariables({"TALMIRE_LOGCHILD_TICKS=1", "TALMIRE_LOGCHILD_QUEUE_LINES=50"}));
    // The edit names no file that would show it read: the child goes on at once.
    child.process().start(TALMIRE_LOGCHILD, files.arguments("0", reRead, QString()));
    QVERIFY2(QTest::qWaitFor([&] { return host.connecting() > before; }, kChildWaitMs),
             child.shown().constData());
    // The program goes on while the log's thread waits for the host.
    const int ticks = child.ticks();
    QVERIFY2(QTest::qWaitFor([&] { return child.ticks() >= ticks + 60; }, kChildWaitMs),
             child.shown().constData());
    if (refusedLater) {
        host.close();
        QVERIFY2(QTest::qWaitFor([&] { return fileText(log).contains("lines were dropped"); },
                                 kHeldEndMs),
                 child.shown().constData());
    }
    QElapsedTimer ending;
    ending.start();
    child.say("end");
    QVERIFY2(child.process().waitForFinished(kHeldEndMs), child.shown().constData());
    QVERIFY2(ending.elapsed() < kHeldEndMs, child.shown().constData());
    QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.process().exitCode() == 0, child.shown().constData());

    const QStringList lines = readLines(log);
    if (refusedLater) {
        const QStringList dropped = lines.filter(QStringLiteral("lines were dropped"));
        QVERIFY2(dropped.size() >= 1, qPrintable(lines.join('\n')));
        const QRegularExpressionMatch count
            = QRegularExpression(
                  QStringLiteral(" - (\\d+) lines were dropped: the log's queue was full"))
                  .match(dropped.first());
        QVERIFY2(count.hasMatch() && count.captured(1).toInt() > 0, qPrintable(dropped.first()));
        // What was taken before is in order, the banner first.
        QCOMPARE(messageOf(lines.at(1)), QString(kStart));
        QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral(".* - tick 0$"))) > 4);
    } else {
        QVERIFY2(child.err().contains("logging: the log's thread is held ("),
                 child.shown().constData());
    }
    if (reRead) {
        QVERIFY(!lines.filter(QStringLiteral(" - before the edit")).isEmpty());
    }
}

void tst_Logging::earlierBackupsAreTheOwners_data()
{
    // The options of an appender "extra" (none: the built-in log alone); "@"
    // is the folder. Files an earlier run left open to others ("!" after
    // the name: a file that must stay as it is).
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("link"); // a link by a backup's name, to a file elsewhere
    const QString rolling = QStringLiteral("org.apache.log4j.rolling.RollingFileAppender");
    QTest::newRow("built-in log") << QStringList()
                                  << QStringList{"talmire.log.1", "talmire.log.10", "notes.txt!"}
                                  << "talmire.log.7";
    QTest::newRow("fixed window, .gz backups")
        << QStringList{"=" + rolling, ".File=@/extra.log",
                       ".rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy",
                       ".rollingPolicy.FileNamePattern=@/extra.%i.log.gz",
                       ".triggeringPolicy=org.apache.log4j.rolling.SizeBasedTriggeringPolicy"}
        << QStringList{"extra.1.log.gz", "extra.3.log.gz", "extra.2.log", "extra.x.log.gz!"}
        << "extra.7.log.gz";
    QTest::newRow("time-based, .zip backups in dated folders")
        << QStringList{"=" + rolling, ".File=@/extra.log",
                       ".rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy",
                       ".rollingPolicy.FileNamePattern=@/%d{yyyy/MM}/extra-%d{dd}.log.zip"}
        << QStringList{"2020/01/extra-05.log.zip", "2021/12/extra-31.log.zip",
                       "2021/extra-31.log.zip!"}
        << "2020/01/extra-07.log.zip";
}

void tst_Logging::earlierBackupsAreTheOwners()
{
    // Backups an earlier run left open to others hold its chat: every file
    // the appenders' rolling policies name is the owner's alone after the
    // start; what they do not name, and what a link leads to, stays.
    QFETCH(QStringList, options);
    QFETCH(QStringList, files);
    QFETCH(QString, link);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    QVERIFY(QDir().mkpath(folder));
    const QString outside = dir.path() + "/outside.log";
    QVERIFY(writeFile(outside, "elsewhere\n"));
    QVERIFY(QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                               | QFile::ReadOther));
    QStringList laxOnes;
    QStringList keptOnes{outside};
    for (QString name : qAsConst(files)) {
        const bool kept = name.endsWith('!');
        name.remove('!');
        const QString path = folder + "/" + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(writeFile(path, "earlier run\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther));
        (kept ? keptOnes : laxOnes) << path;
    }
    // A link by a backup's name leads elsewhere: never followed.
    QVERIFY(QFile::link(outside, folder + "/" + link));
    QString properties;
    if (!options.isEmpty()) {
        properties = dir.path() + "/log4qt.properties";
        QString text
            = QStringLiteral("log4j.rootLogger=DEBUG, extra\n"
                             "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n");
        for (const QString &option : qAsConst(options)) {
            text += "log4j.appender.extra" + QString(option).replace('@', folder) + '\n';
        }
        QVERIFY(writeFile(properties, text.toUtf8()));
    }
    const LogChildRun run = runLogChild({folder, "0", properties});
    QVERIFY2(run, run.output.constData());
    for (const QString &path : qAsConst(laxOnes)) {
        QVERIFY2(modeOf(path) == 0600,
                 qPrintable(QStringLiteral("%1 %2").arg(modeOf(path), 0, 8).arg(path)));
    }
    for (const QString &path : qAsConst(keptOnes)) {
        QVERIFY2(modeOf(path) == 0644,
                 qPrintable(QStringLiteral("%1 %2").arg(modeOf(path), 0, 8).arg(path)));
    }
}

void tst_Logging::childrenKeepTheUsersUmask_data()
{
    QTest::addColumn<QStringList>("variables");
    // A roll-over at every 16 KiB, each compressed by a gzip of its own.
    QTest::newRow("compressing roll-overs") << QStringList();
    QTest::newRow("re-reads") << QStringList{"TALMIRE_LOGCHILD_UMASK_REREAD=1"};
}

void tst_Logging::childrenKeepTheUsersUmask()
{
    // The files the log's thread makes are the owner's alone, but a program
    // another thread starts meanwhile (the share helper, a browser) keeps
    // the user's umask for its whole life.
    QFETCH(QStringList, variables);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    const QString properties = dir.path() + "/log4qt.properties";
    QVERIFY(writeFile(
        properties,
        QStringLiteral("log4j.rootLogger=DEBUG, extra\n"
                       "log4j.appender.extra=org.apache.log4j.rolling.RollingFileAppender\n"
                       "log4j.appender.extra.File=%1/extra.log\n"
                       "log4j.appender.extra.rollingPolicy="
                       "org.apache.log4j.rolling.FixedWindowRollingPolicy\n"
                       "log4j.appender.extra.rollingPolicy.FileNamePattern=%1/extra.%i.log.gz\n"
                       "log4j.appender.extra.triggeringPolicy="
                       "org.apache.log4j.rolling.SizeBasedTriggeringPolicy\n"
                       "log4j.appender.extra.triggeringPolicy.MaxFileSize=16384\n"
                       "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n")
            .arg(dir.path())
            .toUtf8()));
    const LogChildRun run = runLogChild(
        {folder, "0", properties}, withVariables(variables << "TALMIRE_LOGCHILD_UMASK_PROBES=100"));
    QVERIFY2(run, run.output.constData());
    const QStringList gz = QDir(dir.path()).entryList({"*.gz"}, QDir::Files);
    QVERIFY(!gz.isEmpty());
    for (const QString &name : gz) {
        QCOMPARE(modeOf(dir.path() + "/" + name), 0600);
    }
}

void tst_Logging::fatalMessageIsWritten_data()
{
    QTest::addColumn<bool>("failingAppender"); // beside an appender that cannot write
    QTest::newRow("built-in log") << false;
    QTest::newRow("beside /dev/full") << true;
}

void tst_Logging::fatalMessageIsWritten()
{
    // Qt aborts the program once a fatal message is handled: it is in the
    // log before that, what it says is why the program ended.
    QFETCH(bool, failingAppender);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    QString properties;
    if (failingAppender) {
        properties = dir.path() + "/log4qt.properties";
        QVERIFY(writeFile(properties, kFullDevice.toUtf8()));
    }
    QProcess child;
    child.setProcessEnvironment(withVariables({"TALMIRE_LOGCHILD_FATAL=the reason to end"}));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TALMIRE_LOGCHILD), {folder, "4000", properties});
    QVERIFY(child.waitForFinished(kChildWaitMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList lines = readLines(folder + "/talmire.log");
    QVERIFY2(!lines.filter(QStringLiteral(" FATAL Qt - the reason to end")).isEmpty(),
             qPrintable(lines.mid(lines.size() - 5).join('\n') + "\n" + child.readAll()));
}

void tst_Logging::linesOfEndedThreadsKeepTheirThread()
{
    // Threads that log and end at once leave most of their lines to the log's
    // thread, which writes them after their threads are gone: each line still
    // names the thread that wrote it, and nothing of the gone thread is read
    // (the address sanitizer's tree shows it).
    constexpr int kThreads = 20;
    // What each of them writes (the child's own count).
    constexpr int kLinesPerThread = 200;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/log";
    const LogChildRun run
        = runLogChild({folder, "0"},
                      withVariables({QStringLiteral("TALMIRE_LOGCHILD_THREADS=%1").arg(kThreads)}));
    QVERIFY2(run, run.output.constData());
    const QStringList lines = readLines(folder + "/talmire.log");
    const QRegularExpression written(QStringLiteral("^\\d+ \\[(0x[0-9a-f]+)\\] INFO Qt - "
                                                    "from thread (0x[0-9a-f]+) (\\d+)$"));
    int found = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = written.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        ++found;
        QCOMPARE(match.captured(1), match.captured(2));
    }
    QCOMPARE(found, kThreads * kLinesPerThread);
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"
