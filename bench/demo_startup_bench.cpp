// Start-up of the demo to its first settled frame: cold (fresh engine folders, every tile from the
// local map service) against warm (the folders of the run before, tiles from the engine's own
// stores), interleaved over repetitions. Each measurement is one whole demo run (tools/demo on this
// build); the figure is the time from InitMapEngine to the first frame of the settled picture, as the
// demo prints it. Both must end on the same picture: every run's screenshot is checked against the
// first cold run's, and a run that ends elsewhere (a blank or another view) fails the bench rather
// than give a figure. Reported: warm / cold, median and range (goal: at most 0.5).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "RatioReporter.h"

namespace {

const std::string& Work()
{
    static const std::string work = std::string(ME_BUILD_DIR) + "/bench-demo";
    return work;
}

// FNV-1a of the screenshot the last run wrote; 0 when there is none.
uint64_t PictureChecksum()
{
    std::ifstream f(Work() + "/map.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return 0;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Runs the demo; the settle time in ms, or -1.
double RunDemo(bool fresh)
{
    remove((Work() + "/map.png").c_str());
    std::string cmd = std::string(ME_SOURCE_DIR) + "/tools/demo --prebuilt " ME_BUILD_DIR " --work " + Work() +
                      " --out " + Work() + "/map.png" + (fresh ? "" : " --keep") + " 2>&1";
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

uint64_t g_picture = 0;  // the first cold run's

void Run(benchmark::State& state, bool fresh)
{
    for (auto _ : state) {
        if (AfterFailedRun(state))
            return;
        double ms = RunDemo(fresh);
        if (ms <= 0) {
            FailRun(state, "the demo did not run");
            return;
        }
        if (PictureChecksum() != g_picture) {
            // Kept for a look beside the first run's (first.png).
            rename((Work() + "/map.png").c_str(), (Work() + (fresh ? "/other-cold.png" : "/other-warm.png")).c_str());
            FailRun(state, "the run did not end on the first cold run's picture");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Cold(benchmark::State& state) { Run(state, true); }
void BM_Warm(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_Cold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The demo writes its picture into the work folder, which a fresh build tree does not have yet.
    mkdir(Work().c_str(), 0755);
    // The first cold run gives the picture every run must end on, and leaves the folders a warm run
    // starts from, whichever of the two the interleaving runs first.
    if (RunDemo(true) <= 0 || (g_picture = PictureChecksum()) == 0) {
        fprintf(stderr, "demo_startup_bench: the demo did not run on this build\n");
        return 1;
    }
    {
        std::ifstream from(Work() + "/map.png", std::ios::binary);
        std::ofstream to(Work() + "/first.png", std::ios::binary);
        to << from.rdbuf();
    }
    InitializeInterleaved(argc, argv, 5, "0");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    const char* cold = "BM_Cold/iterations:1/manual_time";
    const char* warm = "BM_Warm/iterations:1/manual_time";
    printf("\nsettled picture %016llx; cold median %.0f ms, warm median %.0f ms\n", (unsigned long long)g_picture,
           reporter.MedianTime(cold), reporter.MedianTime(warm));
    reporter.PrintRatio("warm / cold (goal at most 0.5)", warm, cold);
    benchmark::Shutdown();
    return 0;
}
