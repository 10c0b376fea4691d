// Before Qt's headers: Qt's "emit" is a word in log4cxx's.
#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

#include "base/logproperties.h"
#include "logchildfiles.h"
#include "logchildrun.h"
#include "testslowdown.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <string>

namespace {
using Read = std::map<std::string, std::string>;

// What log4cxx's own reading makes of the bytes, each character as the byte
// it read it from.
Read log4cxxRead(const QByteArray &text)
{
    // The bytes go in untouched, since log4cxx's loader turns them into characters itself. The
    // result is a sorted map, so two readings compare equal whatever order the keys came in.
    log4cxx::helpers::Properties properties;
    properties.load(std::make_shared<log4cxx::helpers::ByteArrayInputStream>(
        log4cxx::helpers::ByteList(text.cbegin(), text.cend())));
    Read read;
    for (const log4cxx::LogString &key : properties.propertyNames()) {
        // A byte such as 0xE9 is held in the LogString as the two UTF-8 bytes of U+00E9. Going
        // through QString to Latin-1 makes it one byte again, so that it can be compared with what
        // parse() returns.
        read[QString::fromStdString(key).toLatin1().toStdString()]
            = QString::fromStdString(properties.getProperty(key)).toLatin1().toStdString();
    }
    return read;
}

// Text for a failure message. Percent-encoding makes tabs, line ends, NUL and stray bytes visible,
// with spaces left as they are, and the brackets show where an empty key or value stands.
QByteArray shown(const Read &read)
{
    QByteArray text;
    for (const auto &[key, value] : read) {
        text += "[" + QByteArray::fromStdString(key).toPercentEncoding(" ") + "]=["
                + QByteArray::fromStdString(value).toPercentEncoding(" ") + "] ";
    }
    return text;
}

// An appender that writes "good <message>" into <folder>/good.log, on the
// logger the programs' own messages go to; "@" is the folder.
const QByteArray kGood = "log4j.logger.Qt=INHERITED, good\n"
                         "log4j.appender.good=org.apache.log4j.FileAppender\n"
                         "log4j.appender.good.File=@/good.log\n"
                         "log4j.appender.good.layout=org.apache.log4j.PatternLayout\n"
                         "log4j.appender.good.layout.ConversionPattern=good %m%n\n";

// The largest file the child-process rows write, 1048576 bytes. programGoesOnWithAnyFile() checks
// its finished file against it, after "@" has been replaced.
constexpr qint64 kSizeBound = 1024 * 1024;
// Room for the test's folder in place of "@".
constexpr qint64 kFolderRoom = 512;

// Lines made from a pattern with the line's number in it ("%1"), up to
// `size` bytes.
QByteArray lines(const char *pattern, qint64 size)
{
    QByteArray text;
    for (int i = 0;; ++i) {
        const QByteArray line = QByteArray(pattern).replace("%1", QByteArray::number(i));
        // Only whole lines go in, so the text may end up to one line short of size, and a size
        // below the first line gives an empty text. The pattern must not be empty, or the text
        // would never grow and the loop never end.
        if (text.size() + line.size() > size) {
            return text;
        }
        text += line;
    }
}

// A row's log4qt.properties in a folder of its own: the good appender, then
// text, "@" standing for the folder in both.
class PropertiesFile
{
public:
    // m_dir is already made when this body runs, so the folder's name is known. Each "@" is
    // replaced, which means a row cannot hold a literal one. If the folder could not be made,
    // nothing is written and isWritten() stays false.
    explicit PropertiesFile(const QByteArray &text)
    {
        m_written = m_dir.isValid()
                    && writeFile(
                        path(), QByteArray(kGood + text).replace('@', QFile::encodeName(folder())));
    }

    // Rows check this before configure(), so that a full disk or a missing temporary folder does
    // not pass for a refusal by the code under test.
    bool isWritten() const { return m_written; }
    QString folder() const { return m_dir.path(); }
    QString path() const { return folder() + QStringLiteral("/log4qt.properties"); }
    // Runs in the test's own process and changes log4cxx's process-wide loggers, which cleanup()
    // puts back after the row.
    logproperties::Outcome configure() const
    {
        return logproperties::configureFromProperties(path());
    }

private:
    // Removes the folder with everything in it when the object goes, so the object has to outlive
    // each use of the files.
    QTemporaryDir m_dir;
    bool m_written = false;
};

// ${} names that double each other: d0 is d1 twice, and so on; the last
// name, d<names>, holds last.
QByteArray doublingNames(int names, const QByteArray &last)
{
    // The good appender's Encoding is the way in. With names = 2 the text has d0=${d1}${d1},
    // d1=${d2}${d2} and d2=last, so d0 stands for four copies of last: 2^names in general, from a
    // file of a few hundred bytes.
    QByteArray text = "log4j.appender.good.Encoding=${d0}\n";
    for (int i = 0; i < names; ++i) {
        text += "d" + QByteArray::number(i) + "=${d" + QByteArray::number(i + 1) + "}${d"
                + QByteArray::number(i + 1) + "}\n";
    }
    return text + "d" + QByteArray::number(names) + "=" + last + "\n";
}

// A chain of ${} names: name0 names name1, …, and the last is "end".
QByteArray chain(const char *prefix, int names)
{
    // With names = 2 this gives n0=${n1}, n1=${n2} and n2=end, so a value that uses ${n0} goes
    // through names + 1 names before it reaches plain text.
    QByteArray text;
    for (int i = 0; i < names; ++i) {
        text += prefix + QByteArray::number(i) + "=${" + prefix + QByteArray::number(i + 1) + "}\n";
    }
    return text + prefix + QByteArray::number(names) + "=end\n";
}

// <count> loggers, each on a line of its own.
QByteArray loggers(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "log4j.logger.many." + QByteArray::number(i) + "=INFO\n";
    }
    return text;
}

// One logger under <dots> dots.
QByteArray deepLogger(int dots)
{
    // The name has one part more than dots: 2 gives deep.d.d, three parts.
    QByteArray name = "deep";
    for (int i = 0; i < dots; ++i) {
        name += ".d";
    }
    return "log4j.logger." + name + "=INFO\n";
}

// <count> console appenders, all on the root logger.
QByteArray appenders(int count)
{
    // The root logger's line and the appenders' own lines grow side by side: a count of 2 ends in
    // "log4j.rootLogger=INFO, c0, c1" followed by two lines for each of c0 and c1.
    QByteArray root = "log4j.rootLogger=INFO";
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "c" + QByteArray::number(i);
        root += ", " + name;
        text += "log4j.appender." + name + "=org.apache.log4j.ConsoleAppender\n" + "log4j.appender."
                + name + ".layout=org.apache.log4j.SimpleLayout\n";
    }
    return root + "\n" + text;
}

// Sets no layout itself, so a row that wants one passes it in options, usually with
// kPatternLayout. The options are whole lines, each with its line end.
QByteArray syslog(const QByteArray &options)
{
    return "log4j.rootLogger=DEBUG, s\n"
           "log4j.appender.s=org.apache.log4j.net.SyslogAppender\n"
           + options;
}

const QByteArray kPatternLayout = "log4j.appender.s.layout=org.apache.log4j.PatternLayout\n";

} // namespace

// Qt Test runs the slots in the order they are declared, each once per row of its _data slot if it
// has one. The parser slots only compare readings, the next three pairs configure log4cxx inside
// this process, and the last pair starts a child program for each row.
class tst_LogProperties : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void parserReadsAsLog4cxx_data();
    void parserReadsAsLog4cxx();
    void parserReadsGeneratedTextAsLog4cxx();
    void harmfulFilesAreRefused_data();
    void harmfulFilesAreRefused();
    void filesWithinTheBoundsApply_data();
    void filesWithinTheBoundsApply();
    void leftOutPartsAreTold_data();
    void leftOutPartsAreTold();
    void programGoesOnWithAnyFile_data();
    void programGoesOnWithAnyFile();
};

void tst_LogProperties::cleanup()
{
    // Without this the good appender of one row would still be on the Qt logger in the next, and
    // harmfulFilesAreRefused() would fail there. The row's PropertiesFile is gone by now, so
    // appenders may still hold open files in a removed folder, which Linux allows.
    log4cxx::LogManager::resetConfiguration();
}

void tst_LogProperties::parserReadsAsLog4cxx_data()
{
    QTest::addColumn<QByteArray>("text");
    // What the file's users read in it, where it is not plain.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // A null array, unlike an empty one, tells parserReadsAsLog4cxx() that the row has no expected
    // value and that agreement with log4cxx is enough.
    const QByteArray none;
    QTest::newRow("separators") << QByteArray("a=1\nb:2\nc 3\nd\t4\ne = : = 5\nf\n") << none
                                << none;
    QTest::newRow("leading blanks and blank lines")
        << QByteArray("\n \t a=1\r\n\r\n\tb = 2 \n") << QByteArray("b") << QByteArray("2 ");
    // Java's own format counts a form feed as white space. Here it is a key of its own, the space
    // after it ends the key, and the rest of the line is the value.
    QTest::newRow("a form feed is no blank")
        << QByteArray("\f a=1\n") << QByteArray("\f") << QByteArray("a=1");
    // The three backslashes stand before LF, CRLF and a lone CR. Each time the line end goes, and
    // so do the blanks that open the next line.
    QTest::newRow("continued value")
        << QByteArray("a=1\\\n   2\\\r\n\t3\\\r4\n") << QByteArray("a") << QByteArray("1234");
    QTest::newRow("continued key")
        << QByteArray("lo\\\n  ng=1\n") << QByteArray("long") << QByteArray("1");
    // In the file, a's line ends in two backslashes, which are one escaped backslash, and the line
    // is over. b's ends in three: one escaped backslash and one that joins the next line, hence
    // 2\c.
    QTest::newRow("an even number of backslashes ends the line")
        << QByteArray("a=1\\\\\nb=2\\\\\\\nc\n") << QByteArray("b") << QByteArray("2\\c");
    QTest::newRow("comments never go on")
        << QByteArray("# a=1 \\\nb=2\n  ! c \\\nd=3\n") << QByteArray("d") << QByteArray("3");
    QTest::newRow("a continued line is no comment")
        << QByteArray("a=1\\\n# not a comment\n") << QByteArray("a")
        << QByteArray("1# not a comment");
    QTest::newRow("escapes") << QByteArray("a=\\t\\n\\r\\\\\\=\\:\\ \\#\\q\\u0041\n")
                             << QByteArray("a") << QByteArray("\t\n\r\\=: #qu0041");
    QTest::newRow("escapes in a key")
        << QByteArray("k\\=e\\:y\\ x\\u00e9=1\n") << QByteArray("k=e:y xu00e9") << QByteArray("1");
    // The first two lines both have the empty key, so the later one wins and its value is 2.
    QTest::newRow("empty keys and values")
        << QByteArray("=1\n:2\nk=\nj\n") << QByteArray("") << QByteArray("2");
    QTest::newRow("last line without its end")
        << QByteArray("a=1\nb=2") << QByteArray("b") << QByteArray("2");
    QTest::newRow("backslash at the end")
        << QByteArray("a=1\\") << QByteArray("a") << QByteArray("1");
    QTest::newRow("empty key on the last line") << QByteArray("x=0\n=1") << none << none;
    QTest::newRow("the last of equal keys wins")
        << QByteArray("a=1\na=2\n") << QByteArray("a") << QByteArray("2");
    // The lengths are given because a plain QByteArray("...") would stop at the NUL: nine bytes of
    // text and four of value, the NUL among them. fromRawData() does not copy, which is fine for
    // literals, as they last as long as the program.
    QTest::newRow("bytes beyond ASCII and NUL")
        << QByteArray::fromRawData("k\xc3\xa9=v\xe9\0x\n", 9) << QByteArray("k\xc3\xa9")
        << QByteArray::fromRawData("v\xe9\0x", 4);
    QTest::newRow("CR line ends") << QByteArray("a=1\rb=2\r\r c=3") << QByteArray("c")
                                  << QByteArray("3");
}

void tst_LogProperties::parserReadsAsLog4cxx()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const Read ours = logproperties::parse(text);
    const Read theirs = log4cxxRead(text);
    QVERIFY2(ours == theirs, shown(ours) + "\nlog4cxx: " + shown(theirs));
    // Agreement alone would let both readings be other than the row's name says, so a row with a
    // value also pins what is read. An empty expected value would still be checked; a null one is
    // not.
    if (!value.isNull()) {
        const auto found = ours.find(key.toStdString());
        QVERIFY2(found != ours.end() && found->second == value.toStdString(), shown(ours));
    }
}

void tst_LogProperties::parserReadsGeneratedTextAsLog4cxx()
{
    // Short texts of the characters the format gives a meaning to, each
    // read both ways.
    static const char kCharacters[] = "ab=: \t\\\\\\#!\n\n\r\ftnru\xe9";
    // With a NUL of its own, which log4cxx reads as any other character.
    const QByteArray alphabet(kCharacters, sizeof(kCharacters));
    // The number of texts trades time for coverage. Short texts make it likely that special
    // characters meet, and keep a failing one readable.
    constexpr int kTexts = 20000;
    constexpr int kMaxLength = 32;
    // A fixed seed gives the same texts on every run, so a failure can be repeated. Changing the
    // alphabet, the counts or the order of the calls to random changes the texts too.
    QRandomGenerator random(20240611);
    for (int i = 0; i < kTexts; ++i) {
        QByteArray text;
        // The upper end is left out: lengths go from 0, the empty text, to 31.
        const int length = random.bounded(kMaxLength);
        for (int at = 0; at < length; ++at) {
            // Characters that stand more than once in the alphabet come up more often: 3 of its 21
            // are backslashes and 2 are line feeds, so continued lines and runs of backslashes are
            // common.
            text += alphabet.at(random.bounded(alphabet.size()));
        }
        const Read ours = logproperties::parse(text);
        const Read theirs = log4cxxRead(text);
        QVERIFY2(ours == theirs, "[" + text.toPercentEncoding() + "] " + shown(ours)
                                     + "\nlog4cxx: " + shown(theirs));
    }
}

void tst_LogProperties::harmfulFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text"); // "@" is the test's folder
    // A part of the refusal, not the whole of it: the test checks the opening and the ending by
    // itself. "@" is replaced here as well.
    QTest::addColumn<QString>("reason");
    QTest::newRow("syslog appender without a layout")
        << syslog("")
        << "appender s needs a layout and has none (log4j.appender.s.layout is not set)";
    QTest::newRow("layout of an unknown class")
        << syslog("log4j.appender.s.layout=org.apache.log4j.PatternLayuot\n")
        << "(log4j.appender.s.layout=org.apache.log4j.PatternLayuot is no class log4cxx knows)";
    QTest::newRow("syslog lines cut into nothing")
        << syslog(kPatternLayout + "log4j.appender.s.MaxMessageLength=12\n")
        << "the MaxMessageLength of appender s is 12, not between 128 and 65000";
    // The number before m is a least width, so each message would be filled up with blanks to two
    // billion characters.
    QTest::newRow("pattern padding each line to gigabytes")
        << syslog(kPatternLayout
                  + "log4j.appender.s.layout.ConversionPattern=%-5p %2000000000m%n\n")
        << "the ConversionPattern of appender s pads each line to more than 65536 characters";
    // In log4j's format a level may be written as level#class, where the class is to supply the
    // level. Here it names an appender.
    QTest::newRow("level of another class")
        << QByteArray("log4j.logger.a=DEBUG#org.apache.log4j.FileAppender\n")
        << "log4j.logger.a=DEBUG#org.apache.log4j.FileAppender names "
           "org.apache.log4j.FileAppender, "
           "which is not a level class";
    QTest::newRow("threshold of another class")
        << QByteArray("log4j.threshold=INFO#PatternLayout\n")
        << "log4j.threshold=INFO#PatternLayout names PatternLayout, which is not a level class";
    QTest::newRow("logger factory")
        << QByteArray("log4j.loggerFactory=org.apache.log4j.PatternLayout\nlog4j.logger.a=DEBUG\n")
        << "log4j.loggerFactory=org.apache.log4j.PatternLayout names no logger factory";
    QTest::newRow("telnet server")
        << QByteArray("log4j.rootLogger=DEBUG, t\n"
                      "log4j.appender.t=org.apache.log4j.net.TelnetAppender\n"
                      "log4j.appender.t.layout=org.apache.log4j.SimpleLayout\n")
        << "appender t is a TelnetAppender, which would serve the log";
    QTest::newRow("mail buffer past its bound")
        << QByteArray("log4j.rootLogger=DEBUG, m\n"
                      "log4j.appender.m=org.apache.log4j.net.SMTPAppender\n"
                      "log4j.appender.m.layout=org.apache.log4j.SimpleLayout\n"
                      "log4j.appender.m.bufferSize=50000\n")
        << "log4j.appender.m.bufferSize=50000 keeps more than 10000 events";
    // The good appender's Qt logger comes on top of these; the row that must apply has 999 and
    // reaches 1000 with it.
    QTest::newRow("more loggers than the bound") << loggers(1001) << "more than 1000 loggers";
    QTest::newRow("logger nested past the bound")
        << deepLogger(64) << "is nested deeper than 64 levels";
    // With the good appender these make 33, one past the bound.
    QTest::newRow("more appenders than the bound") << appenders(32) << "more than 32 appenders";
    // Replacing ${loop} gives a value with ${loop} in it again, so plain replacement would never
    // come to an end.
    QTest::newRow("${} name naming itself")
        << QByteArray("log4j.appender.good.File=@/${loop}.log\nloop=a${loop}\n")
        << "the ${} names in log4j.appender.good.File name each other";
    QTest::newRow("${} chain of 9,990 names")
        << "log4j.appender.good.File=@/${n0}.log\n" + chain("n", 9990)
        << "the ${} names in log4j.appender.good.File nest deeper than 32 levels";
    // Written out in full, d0 would take about two billion replacements (2 + 4 + … + 2^30), from a
    // file of 31 short names. The bound is on the work, whatever the length of the result.
    QTest::newRow("${} names doubling each other")
        << doublingNames(30, "") << "its values have more than 100000 ${} names to replace in all";
    // Here it is the length that counts: d0 would be 2^24 = 16777216 bytes of "x", sixteen times
    // the bound.
    QTest::newRow("${} names growing past a megabyte")
        << doublingNames(24, "x") << "the ${} names in d0 grow it past 1048576 bytes";
    // log4cxx says "Illegal state" alone: the refusal says where.
    QTest::newRow("time-based policy without a date")
        << QByteArray(
               "log4j.rootLogger=DEBUG, bad\n"
               "log4j.appender.bad=org.apache.log4j.rolling.RollingFileAppender\n"
               "log4j.appender.bad.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy\n"
               "log4j.appender.bad.rollingPolicy.FileNamePattern=@/bad.log.gz\n"
               "log4j.appender.bad.layout=org.apache.log4j.PatternLayout\n")
        << "log4cxx refused it (log4cxx::helpers::IllegalStateException: Illegal state) at "
           "log4j.appender.bad.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy "
           "(FileNamePattern=@/bad.log.gz), whose FileNamePattern needs %d";
    // No FileNamePattern is set at all. The refusal lists the options the policy does have, here
    // MaxIndex=3, to help find the place in the file.
    QTest::newRow("fixed window without a number")
        << QByteArray("log4j.rootLogger=DEBUG, bad\n"
                      "log4j.appender.bad=org.apache.log4j.rolling.RollingFileAppender\n"
                      "log4j.appender.bad.File=@/bad.log\n"
                      "log4j.appender.bad.rollingPolicy=org.apache.log4j.rolling."
                      "FixedWindowRollingPolicy\n"
                      "log4j.appender.bad.rollingPolicy.MaxIndex=3\n"
                      "log4j.appender.bad.layout=org.apache.log4j.PatternLayout\n")
        << "at log4j.appender.bad.rollingPolicy=org.apache.log4j.rolling.FixedWindowRollingPolicy "
           "(MaxIndex=3), which needs a FileNamePattern with %i";
    // The text in brackets holds log4cxx's own exception type and message, so this row, like the
    // time-based one, depends on their wording.
    QTest::newRow("unknown encoding")
        << QByteArray("log4j.rootLogger=DEBUG, bad\n"
                      "log4j.appender.bad=org.apache.log4j.FileAppender\n"
                      "log4j.appender.bad.File=@/bad.log\n"
                      "log4j.appender.bad.Encoding=Klingon\n"
                      "log4j.appender.bad.layout=org.apache.log4j.PatternLayout\n")
        << "(log4cxx::helpers::IllegalArgumentException: Klingon) at "
           "log4j.appender.bad.Encoding=Klingon";
}

void tst_LogProperties::harmfulFilesAreRefused()
{
    // Whatever would crash or stall the program, and whatever log4cxx
    // throws at, refuses the file whole, with a reason the user can act on:
    // the file's good appender is undone with it.
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const PropertiesFile file(text);
    QVERIFY(file.isWritten());
    const QString refusal = file.configure().refusal;
    // The opening names the file, the middle gives the cause and the ending says what happens
    // next. All three are checked, because the user sees them as one sentence.
    QVERIFY2(refusal.startsWith(file.path() + " is not applied: ")
                 && refusal.contains(QString(reason).replace('@', file.folder()))
                 && refusal.endsWith("; the built-in log goes on without it"),
             qPrintable(refusal));
    // kGood alone would put one appender on this logger, so an empty list shows that nothing of
    // the file was kept, not even the parts that were in order.
    QVERIFY(log4cxx::Logger::getLogger("Qt")->getAllAppenders().empty());
    QVERIFY(log4cxx::Logger::getRootLogger()->getAllAppenders().empty());
}

void tst_LogProperties::filesWithinTheBoundsApply_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ordinary file") << QByteArray(
        "log4j.rootLogger=INFO, s\n"
        "log4j.logger.talmire.chat=DEBUG\n"
        "log4j.appender.s=org.apache.log4j.net.SyslogAppender\n"
        "log4j.appender.s.layout=org.apache.log4j.PatternLayout\n"
        "log4j.appender.s.layout.ConversionPattern=%d{ISO8601} %-5p [%20.20t] %c - %m%n\n");
    // The Qt logger in kGood is the thousandth. In the same way 63 dots make a name of 64 parts,
    // and 31 console appenders and the good one make 32.
    QTest::newRow("loggers at the bound") << loggers(999);
    QTest::newRow("logger nested to the bound") << deepLogger(63);
    QTest::newRow("appenders at the bound") << appenders(31);
    // n0 to n31 are 32 names, one inside the other, as deep as the bound allows. The log's name
    // comes out as end.log.
    QTest::newRow("${} names nested to the bound")
        << "log4j.appender.good.File=@/${n0}.log\n" + chain("n", 31);
    QTest::newRow("syslog lines cut as short as the bound")
        << syslog(kPatternLayout + "log4j.appender.s.MaxMessageLength=128\n");
}

void tst_LogProperties::filesWithinTheBoundsApply()
{
    // The bounds are far from what a real file holds: one up to them applies.
    QFETCH(QByteArray, text);
    const PropertiesFile file(text);
    QVERIFY(file.isWritten());
    const logproperties::Outcome outcome = file.configure();
    QVERIFY2(outcome.refusal.isEmpty(), qPrintable(outcome.refusal));
    // A file within the bounds must also pass without a remark, or users would be warned about
    // ordinary settings.
    QVERIFY2(outcome.notices.isEmpty(), qPrintable(outcome.notices.join('\n')));
    // Just the good appender: the rows' other appenders are on the root logger, so a second one
    // here would mean that it was attached twice.
    QCOMPARE(log4cxx::Logger::getLogger("Qt")->getAllAppenders().size(), size_t(1));
}

void tst_LogProperties::leftOutPartsAreTold_data()
{
    QTest::addColumn<QByteArray>("text");
    // Follows the path directly, which is why most notices open with a colon and the one about a
    // line opens with a space.
    QTest::addColumn<QString>("notice"); // after the file's path
    QTest::newRow("misspelt appender class")
        << QByteArray("log4j.rootLogger=DEBUG, s\n"
                      "log4j.appender.s=org.apache.log4j.FileApender\n"
                      "log4j.appender.s.File=@/s.log\n")
        << ": appender s has an unknown class org.apache.log4j.FileApender; it is left out";
    QTest::newRow("appender class that Linux lacks")
        << QByteArray("log4j.rootLogger=DEBUG, s\n"
                      "log4j.appender.s=org.apache.log4j.nt.NTEventLogAppender\n")
        << ": appender s has an unknown class org.apache.log4j.nt.NTEventLogAppender; it is "
           "left out";
    QTest::newRow("appender without a class")
        << QByteArray("log4j.rootLogger=DEBUG, s\n")
        << ": appender s has no class (log4j.appender.s is not set); it is left out";
    QTest::newRow("appender class log4cxx cannot make")
        << QByteArray("log4j.rootLogger=DEBUG, s\n"
                      "log4j.appender.s=org.apache.log4j.WriterAppender\n")
        << ": appender s: log4cxx cannot make an appender of class "
           "org.apache.log4j.WriterAppender; it is left out";
    // This sets log4j.logger.Qt a second time. The last of equal keys wins, so the line has to
    // name good again, or the good appender would drop out and the test's last check would fail.
    QTest::newRow("rolling policy of an unknown class")
        << QByteArray("log4j.logger.Qt=INHERITED, good, r\n"
                      "log4j.appender.r=org.apache.log4j.rolling.RollingFileAppender\n"
                      "log4j.appender.r.File=@/r.log\n"
                      "log4j.appender.r.layout=org.apache.log4j.SimpleLayout\n"
                      "log4j.appender.r.rollingPolicy=FixedWindowRolingPolicy\n")
        << ": log4j.appender.r.rollingPolicy=FixedWindowRolingPolicy is an unknown class; it is "
           "left out";
    QTest::newRow("line in ISO-8859-1")
        << QByteArray("# r\xe9glages\n") << " line 6 is not UTF-8, read as ISO-8859-1";
}

void tst_LogProperties::leftOutPartsAreTold()
{
    // log4cxx leaves out what it cannot make and says so only in words of
    // its own on standard error: the reading tells it, and the rest applies.
    QFETCH(QByteArray, text);
    QFETCH(QString, notice);
    const PropertiesFile file(text);
    QVERIFY(file.isWritten());
    const logproperties::Outcome outcome = file.configure();
    QVERIFY2(outcome.refusal.isEmpty(), qPrintable(outcome.refusal));
    // The whole list is compared, so a second notice, or the same one told twice, fails too.
    QCOMPARE(outcome.notices, QStringList{file.path() + notice});
    QVERIFY(!log4cxx::Logger::getLogger("Qt")->getAllAppenders().empty());
}

void tst_LogProperties::programGoesOnWithAnyFile_data()
{
    QTest::addColumn<QByteArray>("text"); // "@" is the test's folder
    QTest::addColumn<bool>("reRead");     // the text is an edit made while the program runs
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("told"); // said once per read, on standard error and in the log
    // The good appender goes in front of this text, and its one "@" grows to the folder's path.
    // Both are taken off beforehand, so that the finished file comes close to the bound without
    // passing it.
    const QByteArray comments = lines("# a comment line that says nothing, number %1\n",
                                      kSizeBound - kGood.size() - kFolderRoom);
    const QByteArray keys
        = lines("some.key.%1=some value\n", kSizeBound - kGood.size() - kFolderRoom);
    const QByteArray longChain = "log4j.appender.good.File=@/${n0}.log\n" + chain("n", 9990);
    // Sets the Qt logger again and so has to repeat good: the row expects the file to apply and
    // good.log to be written.
    const QByteArray misspelt = "log4j.logger.Qt=INHERITED, good, s\n"
                                "log4j.appender.s=org.apache.log4j.FileApender\n";
    // These four rows run twice, since a file read at start and one edited under a running program
    // are told apart by reRead throughout the test.
    for (const bool reRead : {false, true}) {
        const char *const when = reRead ? ", re-read" : ", at start";
        QTest::newRow(qPrintable(QStringLiteral("syslog appender without a layout") + when))
            << syslog("") << reRead << false << "appender s needs a layout and has none";
        QTest::newRow(qPrintable(QStringLiteral("comments up to the size bound") + when))
            << comments << reRead << true << QString();
        QTest::newRow(qPrintable(QStringLiteral("${} chain of 9,990 names") + when))
            << longChain << reRead << false << "nest deeper than 32 levels";
        QTest::newRow(qPrintable(QStringLiteral("misspelt appender class") + when))
            << misspelt << reRead << true
            << "appender s has an unknown class org.apache.log4j.FileApender; it is left out";
    }
    QTest::newRow("keys up to the size bound, at start") << keys << false << true << QString();
    QTest::newRow("level of another class, re-read")
        << QByteArray("log4j.logger.a=DEBUG#org.apache.log4j.FileAppender\n") << true << false
        << "which is not a level class";
    QTest::newRow("logger factory, at start")
        << QByteArray("log4j.loggerFactory=org.apache.log4j.PatternLayout\nlog4j.logger.a=DEBUG\n")
        << false << false << "names no logger factory";
    QTest::newRow("pattern padding each line to gigabytes, at start")
        << syslog(kPatternLayout + "log4j.appender.s.layout.ConversionPattern=%2000000000m%n\n")
        << false << false << "pads each line to more than 65536 characters";
}

void tst_LogProperties::programGoesOnWithAnyFile()
{
    // No content of the file ends or stalls the program, at start or when it
    // is read again while the program runs: the file is applied, or refused
    // and told, and the built-in log goes on to its end.
    QFETCH(QByteArray, text);
    QFETCH(bool, reRead);
    QFETCH(bool, applied);
    QFETCH(QString, told);
    const LogChildFiles files;
    QVERIFY(files.isValid());
    const QString log = files.log();
    const QString good = files.path() + "/good.log";
    const QString properties = files.properties();
    const QByteArray file = QByteArray(kGood + text).replace('@', QFile::encodeName(files.path()));
    // Fails if the folder's path is longer than kFolderRoom allows for; the row would then be
    // testing a file past the bound.
    QVERIFY(file.size() <= kSizeBound);
    QVERIFY(files.writeProperties(file, reRead, "log4j.logger.a=INFO\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A refused edit leaves no line in good.log to wait for, so the child is given the start of
    // the refusal as the text that marks the edit, and the built-in log as the file to find it in.
    if (reRead && !applied) {
        environment.insert(QStringLiteral("TALMIRE_LOGCHILD_MARK_TEXT"),
                           properties + QStringLiteral(" is not applied: "));
    }
    // The edit shows in the good appender's file, or in the refusal.
    const LogChildRun run
        = runLogChild(files.arguments("400", reRead, applied ? good : log), environment);
    // On failure the child's output is shown, as it is the best clue to why the child did not
    // finish.
    QVERIFY2(run, run.output.constData());

    const QString output = QString::fromUtf8(run.output);
    const QString refused
        = QStringLiteral("logging: ") + properties + QStringLiteral(" is not applied: ");
    // One read, one message; an edit can be seen as more than one.
    const auto toldOnce = [reRead](int count) { return reRead ? count >= 1 : count == 1; };
    // An applied file must show no refusal at all, also when an edit is read several times. A
    // refused one shows it exactly once at start, and at least once after an edit.
    QVERIFY2(applied ? output.count(refused) == 0 : toldOnce(output.count(refused)),
             qPrintable(output));
    // For an applied file this is the notice about a part left out. Rows without a text only have
    // the absence of a refusal checked.
    if (!told.isEmpty()) {
        QVERIFY2(toldOnce(output.count(told)), qPrintable(output));
    }
    const QStringList lines = readLines(log);
    // The child's closing message in the built-in log shows that it got to its shutdown and was
    // still logging there, whatever became of the file.
    QVERIFY(!lines.filter(QStringLiteral(" - last message before shutdown")).isEmpty());
    // A refusal has to reach the log as well as standard error. For notices of applied files only
    // standard error is checked here.
    if (!applied) {
        QVERIFY2(!lines.filter(told).isEmpty(), qPrintable(lines.join('\n')));
    }
    // The pattern "good %m%n" gives this exact line. An applied file must therefore still be in
    // force at shutdown, and a refused one must not have left its good appender behind.
    QCOMPARE(readLines(good).contains(QStringLiteral("good last message before shutdown")),
             applied);
}

// Gives the test a QCoreApplication, so it needs no display. The .moc include has to follow
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LogProperties)
#include "tst_logproperties.moc"
