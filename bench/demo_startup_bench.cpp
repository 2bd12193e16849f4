// Start-up of the demo to its first settled frame: cold (fresh engine folders, every tile from the
// local map service) against warm (the same folders again, tiles from the engine's own stores), in
// one run. Each measurement is one whole demo run (tools/demo on this build); the figure is the
// time from InitMapEngine to the first frame of the settled picture, as the demo prints it.
// Reported: cold_ms, warm_ms and warm/cold (goal: at most 0.6).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Runs the demo; the settle time in ms, or -1.
double RunDemo(bool fresh)
{
    std::string work = std::string(ME_BUILD_DIR) + "/bench-demo";
    std::string cmd = std::string(ME_SOURCE_DIR) + "/tools/demo --prebuilt " ME_BUILD_DIR " --work " + work +
                      " --out " + work + "/map.png" + (fresh ? "" : " --keep") + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char line[512];
    double ms = -1;
    while (fgets(line, sizeof(line), p)) {
        long v;
        if (sscanf(line, "picture settled %ld ms", &v) == 1)
            ms = (double)v;
    }
    if (pclose(p) != 0)
        return -1;
    return ms;
}

void BM_DemoStartup(benchmark::State& state)
{
    double cold = 0, warm = 0;
    for (auto _ : state) {
        cold = RunDemo(true);
        warm = RunDemo(false);
        if (cold <= 0 || warm <= 0) {
            state.SkipWithError("the demo did not run");
            return;
        }
    }
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
    state.counters["warm/cold"] = warm / cold;
}
BENCHMARK(BM_DemoStartup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
