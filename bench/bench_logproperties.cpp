// Reading, checking and applying a log4qt.properties file, as the program
// does at start and at each edit: a file of comments just under the 1 MiB
// bound, a chain of 9,990 ${} names (refused), a file at the bound full of
// keys, an ordinary file, and the two shapes that cost log4cxx the most
// within the bounds (as many appenders and loggers as they let through, the
// rest of the file full of keys log4cxx reads). Each must take well under a
// second.
#include <log4cxx/logmanager.h>

#include "base/logproperties.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSizeBound = 1024 * 1024;
// Room for the folder's name in place of "@".
constexpr int kFolderRoom = 512;

QByteArray upToTheBound(QByteArray text, const std::function<QByteArray(int)> &line)
{
    for (int i = 0;; ++i) {
        const QByteArray next = line(i);
        if (text.size() + next.size() > kSizeBound - kFolderRoom) {
            return text;
        }
        text += next;
    }
}

const QByteArray kAppender = "log4j.rootLogger=INFO, extra\n"
                             "log4j.appender.extra=org.apache.log4j.FileAppender\n"
                             "log4j.appender.extra.File=@/extra.log\n"
                             "log4j.appender.extra.layout=org.apache.log4j.PatternLayout\n"
                             "log4j.appender.extra.layout.ConversionPattern=%d %-5p %c - %m%n\n";

QByteArray comments()
{
    return upToTheBound(kAppender, [](int i) {
        return "# a comment line that says nothing, number " + QByteArray::number(i) + "\n";
    });
}

QByteArray chain()
{
    QByteArray text = kAppender + "log4j.appender.extra.File=@/${n0}.log\n";
    constexpr int kNames = 9990;
    for (int i = 0; i < kNames; ++i) {
        text += "n" + QByteArray::number(i) + "=${n" + QByteArray::number(i + 1) + "}\n";
    }
    return text + "n" + QByteArray::number(kNames) + "=end\n";
}

QByteArray keys()
{
    return upToTheBound(
        kAppender, [](int i) { return "some.key." + QByteArray::number(i) + "=some value\n"; });
}

QByteArray ordinary()
{
    return "log4j.rootLogger=INFO, file, rolling\n"
           "log4j.logger.Qt=DEBUG\n"
           "log4j.logger.kernel=WARN, console\n"
           "log4j.additivity.kernel=false\n"
           "log4j.appender.file=org.apache.log4j.FileAppender\n"
           "log4j.appender.file.File=@/file.log\n"
           "log4j.appender.file.layout=org.apache.log4j.PatternLayout\n"
           "log4j.appender.file.layout.ConversionPattern=%d{ISO8601} %-5p [%t] %c - %m%n\n"
           "log4j.appender.rolling=org.apache.log4j.rolling.RollingFileAppender\n"
           "log4j.appender.rolling.rollingPolicy=org.apache.log4j.rolling.TimeBasedRollingPolicy\n"
           "log4j.appender.rolling.rollingPolicy.FileNamePattern=@/rolling.%d{yyyy-MM-dd}.log.gz\n"
           "log4j.appender.rolling.layout=org.apache.log4j.JSONLayout\n"
           "log4j.appender.console=org.apache.log4j.ConsoleAppender\n"
           "log4j.appender.console.Target=System.err\n"
           "log4j.appender.console.layout=org.apache.log4j.SimpleLayout\n";
}

// 32 appenders and the rest of the file keys of log4cxx's own, which it
// looks through once for each appender and its layout.
QByteArray appendersAtTheBound()
{
    QByteArray root = "log4j.rootLogger=INFO";
    QByteArray text;
    for (int i = 0; i < 32; ++i) {
        const QByteArray name = "a" + QByteArray::number(i);
        root += ", " + name;
        const QByteArray prefix = "log4j.appender." + name;
        text += prefix + "=org.apache.log4j.FileAppender\n" + prefix + ".File=/dev/null\n" + prefix
                + ".layout=org.apache.log4j.SimpleLayout\n";
    }
    return upToTheBound(root + "\n" + text, [](int i) {
        return "log4j.other." + QByteArray::number(i) + "=some value\n";
    });
}

// 1,000 loggers, the rest of the file keys.
QByteArray loggersAtTheBound()
{
    QByteArray text;
    for (int i = 0; i < 1000; ++i) {
        text += "log4j.logger.talmire.part" + QByteArray::number(i % 10) + ".logger"
                + QByteArray::number(i) + "=DEBUG\n";
    }
    return upToTheBound(
        text, [](int i) { return "some.key." + QByteArray::number(i) + "=some value\n"; });
}

void BM_Read(benchmark::State &state, const std::function<QByteArray()> &make, bool applied)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log4qt.properties";
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(make().replace('@', QFile::encodeName(dir.path()))) < 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    file.close();
    // The refusals and notices go to standard error at every read.
    std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        const logproperties::Outcome outcome = logproperties::configureFromProperties(path);
        if (outcome.refusal.isEmpty() != applied) {
            state.SkipWithError(qPrintable(outcome.refusal));
            break;
        }
        state.PauseTiming();
        log4cxx::LogManager::resetConfiguration();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}

} // namespace

BENCHMARK_CAPTURE(BM_Read, comments_under_1MiB, comments, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, chain_of_9990_names, chain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, keys_at_1MiB, keys, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, ordinary, ordinary, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, appenders_at_the_bound, appendersAtTheBound, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, loggers_at_the_bound, loggersAtTheBound, true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
