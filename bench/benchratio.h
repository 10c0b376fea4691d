#pragma once

// A console reporter that keeps the mean time per iteration of every
// benchmark, taken over its repetitions' own rows (never from an aggregate
// row such as mean, median or stddev), so that ratios can be printed after
// the run whatever --benchmark_repetitions says.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

class MeanTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            Sum &sum = m_sums[run.run_name.str()];
            // Per iteration, in nanoseconds, whatever unit the row prints in.
            sum.total += run.GetAdjustedRealTime() / unitPerNanosecond(run.time_unit);
            sum.count += 1;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The mean real time per iteration in nanoseconds of the benchmark named
    // (arguments included, time-type suffixes such as "/real_time" ignored);
    // 0 when it did not run.
    double meanNs(const std::string &name) const
    {
        for (const auto &[key, sum] : m_sums) {
            if (sum.count > 0 && (key == name || key.rfind(name + "/", 0) == 0)) {
                return sum.total / sum.count;
            }
        }
        return 0.0;
    }

private:
    struct Sum
    {
        double total = 0;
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
};
