// The console reporter of the benchmarks that print a ratio: it keeps each run's real time per
// iteration by benchmark name, so main can divide two of them after the run.
#ifndef BENCH_RATIOREPORTER_H
#define BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time per iteration of a benchmark, 0 when it did not run.
    double Time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

    // The name of the median aggregate of a benchmark's repetitions (its name carries the
    // repetition count when the benchmark sets it itself); the benchmark's own name when it ran
    // once, empty when it did not run.
    std::string MedianName(const std::string& benchmark) const
    {
        for (const auto& t : times_) {
            const std::string& name = t.first;
            if (name.compare(0, benchmark.size(), benchmark) == 0 && name.size() > benchmark.size() &&
                (name[benchmark.size()] == '/' || name[benchmark.size()] == '_') &&
                name.compare(name.size() - 7, 7, "_median") == 0)
                return name;
        }
        for (const auto& t : times_)
            if (t.first.compare(0, benchmark.size(), benchmark) == 0 &&
                (t.first.size() == benchmark.size() || t.first[benchmark.size()] == '/'))
                return t.first;
        return std::string();
    }

private:
    std::map<std::string, double> times_;
};

// Starts the benchmark library with the command line, or, when it has none, with repetitions of
// every benchmark in random order, so that engine and reference runs share the machine's ups and
// downs.
inline void InitializeInterleaved(int argc, char** argv, int repetitions, const char* minTime)
{
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true", time;
    reps = "--benchmark_repetitions=" + std::to_string(repetitions);
    time = std::string("--benchmark_min_time=") + minTime;
    std::vector<char*> args(argv, argv + argc);
    if (argc == 1) {
        args.push_back(&reps[0]);
        args.push_back(&interleave[0]);
        args.push_back(&time[0]);
    }
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
}

#endif
