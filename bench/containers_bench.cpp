// Engine containers against the standard ones, in the same run: compare each CV* figure with
// the std:: figure beside it (the ratio is what matters, not the absolute time).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <list>
#include <string>
#include <vector>

#include "CVArray.h"
#include "CVList.h"
#include "CVMemData.h"
#include "RatioReporter.h"

namespace {

// Every pass starts from an empty array, so the figure covers growing from nothing and the array's
// destruction. The index given to SetAtGrow is the current size, one past the last element, so
// each call extends the array by exactly one.
void CVArrayAppend(benchmark::State& state)
{
    for (auto _ : state) {
        CVArray<int, int> a;
        for (int i = 0; i < state.range(0); ++i)
            a.SetAtGrow(a.m_nSize, i);
        // Makes the storage pointer count as used, so that the compiler cannot discard the
        // appends.
        benchmark::DoNotOptimize(a.m_pData);
    }
}
BENCHMARK(CVArrayAppend)->Arg(1000)->Arg(100000);

void StdVectorAppend(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < state.range(0); ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(StdVectorAppend)->Arg(1000)->Arg(100000);

void CVListChurn(benchmark::State& state)
{
    // Built outside the timed loop, so construction is not measured; each pass must therefore
    // leave the list empty for the next.
    CVList<int, int> l(10);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            l.AddTail(i);
        // Stops at one element so that RemoveAll still has something to clear: with 10 elements,
        // nine go from the head and RemoveAll takes the tenth.
        while (l.GetCount() > 1)
            l.RemoveAt(l.GetHeadPosition());
        l.RemoveAll();
    }
}
BENCHMARK(CVListChurn)->Arg(10)->Arg(1000);

void StdListChurn(benchmark::State& state)
{
    std::list<int> l;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            l.push_back(i);
        while (l.size() > 1)
            l.pop_front();
        l.clear();
    }
}
BENCHMARK(StdListChurn)->Arg(10)->Arg(1000);

void PoolSmall(benchmark::State& state)
{
    CVMemData pool;
    void* held[64];
    for (auto _ : state) {
        // Sizes cycle through 8, 32, 56 and so on up to 176 bytes, giving eight blocks of each
        // size.
        for (int i = 0; i < 64; ++i)
            held[i] = pool.Allocate(8 + (i % 8) * 24);
        // Deallocate is told the block's size, so this expression must stay identical to the one
        // used for allocation.
        for (int i = 0; i < 64; ++i)
            pool.Deallocate(held[i], 8 + (i % 8) * 24);
    }
}
BENCHMARK(PoolSmall);

void MallocSmall(benchmark::State& state)
{
    void* held[64];
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            held[i] = malloc(8 + (i % 8) * 24);
        for (int i = 0; i < 64; ++i)
            free(held[i]);
    }
}
BENCHMARK(MallocSmall);

}  // namespace

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nengine container / standard one, time (median of the repetitions, with range):\n");
    // These strings must match the registered function name and Arg, as in "CVArrayAppend/1000"; a
    // changed Arg has to be changed here too.
    for (const char* n : {"1000", "100000"})
        reporter.PrintRatio((std::string("CVArray / std::vector append ") + n).c_str(), std::string("CVArrayAppend/") + n,
                            std::string("StdVectorAppend/") + n);
    for (const char* n : {"10", "1000"})
        reporter.PrintRatio((std::string("CVList / std::list churn ") + n).c_str(), std::string("CVListChurn/") + n,
                            std::string("StdListChurn/") + n);
    reporter.PrintRatio("pool / malloc, small blocks", "PoolSmall", "MallocSmall");
    benchmark::Shutdown();
    return 0;
}
