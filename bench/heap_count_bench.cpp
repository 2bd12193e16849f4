// What the heap accounting costs an allocation: CVMem::Allocate and CVMem::Deallocate (malloc and
// free plus the relaxed counters) against plain malloc and free doing the same work, interleaved
// in one run. The work is a churn of blocks of the sizes the engine asks for most (strings' 8 to
// 200 bytes, arrays' few kilobytes, now and then a tile's 60 KB), with a window of live blocks so
// that frees do not simply undo the last allocation. Reported: ns per allocate-and-free pair for
// both and engine/plain (what the accounting adds).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "CVMem.h"
#include "RatioReporter.h"

namespace {

const size_t kWindow = 256;

const std::vector<size_t>& Sizes()
{
    static const std::vector<size_t> sizes = [] {
        std::mt19937 rng(7);
        std::vector<size_t> s(4096);
        for (size_t& n : s) {
            unsigned r = rng() % 100;
            n = r < 80 ? 8 + rng() % 192 : r < 99 ? 256 + rng() % 4096 : 60000;
        }
        return s;
    }();
    return sizes;
}

template <class Alloc, class Free>
void Churn(benchmark::State& state, Alloc alloc, Free release)
{
    const std::vector<size_t>& sizes = Sizes();
    std::vector<void*> live(kWindow, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        size_t slot = i % kWindow;
        release(live[slot]);
        live[slot] = alloc(sizes[i % sizes.size()]);
        ((char*)live[slot])[0] = 1;
        benchmark::DoNotOptimize(live[slot]);
        ++i;
    }
    for (void* p : live)
        release(p);
}

void BM_Engine_Churn(benchmark::State& state)
{
    Churn(state, [](size_t n) { return CVMem::Allocate(n); }, [](void* p) { CVMem::Deallocate(p); });
}
BENCHMARK(BM_Engine_Churn);

void BM_Plain_Churn(benchmark::State& state)
{
    Churn(state, [](size_t n) { return malloc(n); }, [](void* p) { free(p); });
}
BENCHMARK(BM_Plain_Churn);

// The same from four threads at once: the counters are shared, so this is where their cache line
// would show.
BENCHMARK(BM_Engine_Churn)->Threads(4);
BENCHMARK(BM_Plain_Churn)->Threads(4);

}  // namespace

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv, 7, "0.2");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int failed = 0;
    printf("\naccounted allocation against plain malloc/free (median of the repetitions):\n");
    for (const char* threads : {"", "/threads:4"}) {
        // Exact names: the one-thread benchmark's name is a prefix of the four-thread one's.
        double engine = reporter.Time(std::string("BM_Engine_Churn") + threads + "_median");
        double plain = reporter.Time(std::string("BM_Plain_Churn") + threads + "_median");
        if (engine <= 0 || plain <= 0) {
            fprintf(stderr, "a run is missing\n");
            failed = 1;
            continue;
        }
        printf("  %-12s engine %.1f ns, plain %.1f ns, engine/plain %.2f\n",
               *threads ? "4 threads" : "one thread", engine, plain, engine / plain);
    }
    return failed;
}
