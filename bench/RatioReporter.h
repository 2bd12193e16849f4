// The console reporter of the benchmarks that print a ratio: it keeps each run's real time per
// iteration by benchmark name, so main can divide two of them after the run, and every repetition's
// time, so that a ratio is printed as the median of the repetitions' ratios with their range: one
// noisy repetition on a shared machine then moves the range, not the verdict.
#ifndef BENCH_RATIOREPORTER_H
#define BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                repetitions_[r.run_name.str()].push_back(r.GetAdjustedRealTime());
                cpuRepetitions_[r.run_name.str()].push_back(r.GetAdjustedCPUTime());
                for (const auto& c : r.counters)
                    counters_[r.run_name.str()][c.first] = c.second.value;
            }
            if (r.error_occurred) failed_ = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A user counter of a benchmark's last repetition (as the benchmark set it, before any rate
    // conversion), 0 when it did not run or has no such counter.
    double Counter(const std::string& name, const std::string& counter) const
    {
        auto it = counters_.find(name);
        if (it == counters_.end())
            return 0;
        auto c = it->second.find(counter);
        return c == it->second.end() ? 0 : c->second;
    }

    // Whether any benchmark stopped with an error (a set-up that could not be completed).
    bool Failed() const { return failed_; }

    // The real (or CPU) time per iteration of every repetition of a benchmark, in run order; empty
    // when it did not run. The name is the benchmark's, with its arguments.
    const std::vector<double>& Repetitions(const std::string& name, bool cpu = false) const
    {
        static const std::vector<double> none;
        const auto& all = cpu ? cpuRepetitions_ : repetitions_;
        auto it = all.find(name);
        return it == all.end() ? none : it->second;
    }

    // The engine's time over the reference's, repetition by repetition (the n-th of one against the
    // n-th of the other: with interleaving they ran close together); printed as the median with the
    // lowest and highest. Returns the median, or a negative number (after saying so) when either
    // did not run: a missing figure must not read as a good one.
    double PrintRatio(const char* label, const std::string& engine, const std::string& reference,
                      bool cpu = false) const
    {
        const std::vector<double>& e = Repetitions(engine, cpu);
        const std::vector<double>& r = Repetitions(reference, cpu);
        size_t n = std::min(e.size(), r.size());
        std::vector<double> ratios;
        for (size_t i = 0; i < n; ++i)
            if (r[i] > 0) ratios.push_back(e[i] / r[i]);
        if (ratios.empty()) {
            printf("  %-44s   no figure: %s or %s did not run\n", label, engine.c_str(), reference.c_str());
            return -1;
        }
        double median = Median(ratios);
        printf("  %-44s %8.3f  (range %.3f .. %.3f over %zu repetitions)\n", label, median,
               *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
               ratios.size());
        return median;
    }

    // The median time of a benchmark's repetitions, 0 when it did not run.
    double MedianTime(const std::string& name, bool cpu = false) const
    {
        std::vector<double> v = Repetitions(name, cpu);
        return v.empty() ? 0 : Median(v);
    }

    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // Real time per iteration of a benchmark: the median of its repetitions when it ran more than
    // once, 0 when it did not run. The name may also be an aggregate's ("..._median").
    double Time(const std::string& name) const
    {
        auto r = repetitions_.find(name);
        if (r != repetitions_.end() && !r->second.empty())
            return Median(r->second);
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
    std::map<std::string, std::vector<double>> repetitions_, cpuRepetitions_;
    std::map<std::string, std::map<std::string, double>> counters_;
    bool failed_ = false;
};

// A run that cannot give a figure. The benchmark library (1.7) builds a benchmark's statistics
// from the record of its first repetition, which a failed run leaves without them: a failed first
// repetition followed by two good ones crashed the bench in the library. Once a run has failed the
// bench has failed, so every later run fails at once (AfterFailedRun at the top of the loop) and no
// benchmark gets two good repetitions after a failed one.
inline bool& RunFailed()
{
    static bool failed = false;
    return failed;
}
inline void FailRun(benchmark::State& state, const char* why)
{
    RunFailed() = true;
    state.SkipWithError(why);
}
// True (the run skipped with an error) when an earlier run failed.
inline bool AfterFailedRun(benchmark::State& state)
{
    if (RunFailed())
        state.SkipWithError("an earlier run failed");
    return RunFailed();
}

// Starts the benchmark library with the command line plus, for whatever it does not set itself,
// repetitions of every benchmark (at least five) in random order and a minimum time per
// repetition, so that engine and reference runs share the machine's ups and downs.
inline void InitializeInterleaved(int argc, char** argv, int repetitions, const char* minTime)
{
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true", time;
    reps = "--benchmark_repetitions=" + std::to_string(repetitions < 5 ? 5 : repetitions);
    time = std::string("--benchmark_min_time=") + minTime;
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* prefix) {
        for (int i = 1; i < argc; ++i)
            if (strncmp(argv[i], prefix, strlen(prefix)) == 0)
                return true;
        return false;
    };
    if (!given("--benchmark_repetitions"))
        args.push_back(&reps[0]);
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(&interleave[0]);
    if (!given("--benchmark_min_time"))
        args.push_back(&time[0]);
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
}

#endif
