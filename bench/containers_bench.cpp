// Engine containers against the standard ones, in the same run: compare each CV* figure with
// the std:: figure beside it (the ratio is what matters, not the absolute time).
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "CVArray.h"
#include "CVList.h"
#include "CVMemData.h"

namespace {

void CVArrayAppend(benchmark::State& state)
{
    for (auto _ : state) {
        CVArray<int, int> a;
        for (int i = 0; i < state.range(0); ++i)
            a.SetAtGrow(a.m_nSize, i);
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
    CVList<int, int> l(10);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            l.AddTail(i);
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
        for (int i = 0; i < 64; ++i)
            held[i] = pool.Allocate(8 + (i % 8) * 24);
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

BENCHMARK_MAIN();
