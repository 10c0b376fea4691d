#pragma once

// A console reporter that keeps the mean time per iteration of every
// benchmark, taken over its repetitions' own rows, so that ratios can be
// printed after the run whatever --benchmark_repetitions says. Aggregate rows
// (median, stddev, cv) are never read as a time; only when the repetitions'
// rows are not reported (--benchmark_report_aggregates_only) is the "mean"
// aggregate used, which is the same figure.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

class MeanTimeReporter : public benchmark::ConsoleReporter
{
public:
    enum class Clock { Real, Cpu };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const double scale = unitPerNanosecond(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                Sum &sum = m_sums[run.run_name.str()];
                sum.real += run.GetAdjustedRealTime() / scale;
                sum.cpu += run.GetAdjustedCPUTime() / scale;
                sum.count += 1;
            } else if (run.aggregate_name == "mean") {
                Sum &sum = m_means[run.run_name.str()];
                sum.real = run.GetAdjustedRealTime() / scale;
                sum.cpu = run.GetAdjustedCPUTime() / scale;
                sum.count = 1;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The mean time per iteration in nanoseconds of the benchmark named
    // (arguments included, suffixes such as "/real_time" ignored); 0 when it
    // did not run.
    double meanNs(const std::string &name, Clock clock = Clock::Real) const
    {
        for (const auto *table : {&m_sums, &m_means}) {
            for (const auto &[key, sum] : *table) {
                if (sum.count > 0 && (key == name || key.rfind(name + "/", 0) == 0)) {
                    return (clock == Clock::Real ? sum.real : sum.cpu) / sum.count;
                }
            }
        }
        return 0.0;
    }

private:
    struct Sum
    {
        double real = 0;
        double cpu = 0;
        int count = 0;
    };

    static double unitPerNanosecond(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e-9;
        case benchmark::kMillisecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        default:
            return 1.0;
        }
    }

    std::map<std::string, Sum> m_sums;
    std::map<std::string, Sum> m_means;
};
