// Start-up of talmire to its first window (the start window, no saved
// sign-in) against a bare Qt Widgets program (bench_bareprogram), both as
// real processes on the display they are given: the time from the start of
// the process to its line saying the window is being shown. Each talmire run
// has a fresh home and ends itself once the window is up; a first, untimed
// run of each fills the disk caches. Needs a display: run under
// xvfb-run -a -s "-screen 0 1280x1024x24".
#include "benchratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kStartTimeoutMs = 30000;

// Seconds from the start to the marker line, or a negative number.
double timeToWindow(const QString &program, const QByteArray &marker, bool privateHome)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (privateHome) {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            env.insert(QLatin1String(name), home.path() + QLatin1Char('/') + QLatin1String(name));
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("TALMIRE_TEST_EXIT_AFTER_FIRST_WINDOW"), QStringLiteral("1"));
    }
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList());
    QByteArray output;
    double seconds = -1;
    while (timer.elapsed() < kStartTimeoutMs) {
        if (!process.waitForReadyRead(kStartTimeoutMs - int(timer.elapsed()))) {
            break;
        }
        output += process.readAll();
        if (output.contains(marker)) {
            seconds = double(timer.nsecsElapsed()) * 1e-9;
            break;
        }
    }
    if (!process.waitForFinished(kStartTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return seconds;
}

void run(benchmark::State &state, const QString &program, const QByteArray &marker, bool home)
{
    if (timeToWindow(program, marker, home) < 0) {
        state.SkipWithError("no window (is there a display?)");
        return;
    }
    for (auto _ : state) {
        const double seconds = timeToWindow(program, marker, home);
        if (seconds < 0) {
            state.SkipWithError("no window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartupBare(benchmark::State &state)
{
    run(state, QStringLiteral(BENCH_BARE_BIN), QByteArrayLiteral("bare: showing the window"),
        false);
}

void BM_StartupTalmire(benchmark::State &state)
{
    run(state, QStringLiteral(TALMIRE_BIN), QByteArrayLiteral("App: showing the start window"),
        true);
}

BENCHMARK(BM_StartupBare)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupTalmire)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MeanTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.meanNs("BM_StartupBare");
    const double talmire = reporter.meanNs("BM_StartupTalmire");
    if (bare > 0 && talmire > 0) {
        std::printf("talmire to its first window / bare Qt program: %.2fx (%.0f ms / %.0f ms)\n",
                    talmire / bare, talmire / 1e6, bare / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
