// The vector data set's tile-id query of a full 1080 x 1920 screen, rotated by 30 degrees, at level
// 17, in the same run as its references: a miss (a new view: enumerate, keep the tiles the view
// touches, sort nearest first, cut to 100) against enumerating plus std::sort; a hit (the same view
// again) against copying the ids. Prints reference time / query time (goals: miss >= 0.3, hit >= 0.5).
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CodePageEnv.h"
#include "RatioReporter.h"
#include "CZVDBBuffer.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataMap.h"
#include "ZVIDGrids.h"

namespace {

const int kLevel = 17;
const int kCx = 12574720, kCy = 3252224;

// Builds the view's four corners around the fixed centre; shift moves the finished shape along x
// only. At level 17 a pixel spans 2 units, so the half sizes are 1080 and 1920. The first corner
// (-1080, -1920) turns to about (24.7, -2202.8), which rounds to (25, -2203) before the centre is
// added.
tagQuadrangle Screen(int shift)
{
    // The shift count needs kLevel to be at most 18, since a negative shift is undefined.
    double unit = 1 << (18 - kLevel), a = 30 * M_PI / 180;
    double hw = 1080 * unit / 2, hh = 1920 * unit / 2;
    double corners[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
    tagQuadrangle q;
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0] * cos(a) - corners[i][1] * sin(a);
        double y = corners[i][0] * sin(a) + corners[i][1] * cos(a);
        q.pt[i].x = kCx + shift + (int)lround(x);
        q.pt[i].y = kCy + (int)lround(y);
    }
    return q;
}

// The map is given pointers to cfg and buffer. Members are destroyed in reverse order of
// declaration, so declaring map last keeps both alive until it is gone.
struct Fixture {
    CodePageEnv pages;
    std::string dir;
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    CZVDEDataMap map;
    Fixture()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/data_query_benchXXXXXX";
        dir = mkdtemp(tmpl);
        cfg.Init(CVString((dir + "/cfg/").c_str()), CVString((dir + "/vmp/").c_str()), CVString((dir + "/tmp/").c_str()));
        buffer.Init(0x40000);
        map.Init(CVString((dir + "/cfg/").c_str()), CVString((dir + "/vmp/").c_str()), CVString((dir + "/tmp/").c_str()),
                 CVString(), &cfg, &buffer, 64, 64, 2, 2000, 10485760);
    }
    ~Fixture()
    {
        // Released first, because the map was set up with paths inside the folder that is deleted
        // next.
        map.Release();
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
};

Fixture* g_fix = nullptr;

void BM_GetIDSetMiss(benchmark::State& state)
{
    // Two views one unit apart, taken in turn by the low bit of i, so consecutive queries in the
    // loop differ and the previous answer cannot simply be repeated.
    tagQuadrangle views[2] = {Screen(0), Screen(1)};
    int i = 0;
    for (auto _ : state) {
        CVArray<CZVDBID, CZVDBID&> ids;
        g_fix->map.GetIDSet(kLevel, &views[i++ & 1], ids, 0);
        benchmark::DoNotOptimize(ids.GetData());
    }
}
BENCHMARK(BM_GetIDSetMiss);

void BM_EnumerateAndSort(benchmark::State& state)
{
    // The bounding rectangle and its centre are worked out once, outside the timing. The loop then
    // enumerates the whole rectangle and sorts all of it, without the query's test against the
    // rotated view or its cut.
    tagQuadrangle view = Screen(0);
    CVRect bound;
    ZVQuadBound(&view, bound);
    CVPoint centre = ZVRectCentre(bound);
    for (auto _ : state) {
        CVArray<CZVDBID, CZVDBID&> ids;
        CZVMDID_Query(kLevel, &bound, ids, 0);
        // Turns the three-way comparison into the "less than" that std::sort requires; equal ids
        // must give false, so the test is < 0 and not <= 0.
        std::sort(ids.GetData(), ids.GetData() + ids.GetSize(), [&](const CZVDBID& a, const CZVDBID& b) {
            return CZVMTCallBack_Compare_ID(&a, &b, &centre) < 0;
        });
        benchmark::DoNotOptimize(ids.GetData());
    }
}
BENCHMARK(BM_EnumerateAndSort);

void BM_GetIDSetHit(benchmark::State& state)
{
    tagQuadrangle view = Screen(0);
    for (auto _ : state) {
        CVArray<CZVDBID, CZVDBID&> ids;
        g_fix->map.GetIDSet(kLevel, &view, ids, 0);
        benchmark::DoNotOptimize(ids.GetData());
    }
}
BENCHMARK(BM_GetIDSetHit);

void BM_IdCopy(benchmark::State& state)
{
    tagQuadrangle view = Screen(0);
    CVArray<CZVDBID, CZVDBID&> source;
    // Filled before the loop, so only the copy into a new array is timed.
    g_fix->map.GetIDSet(kLevel, &view, source, 0);
    for (auto _ : state) {
        CVArray<CZVDBID, CZVDBID&> ids;
        ids.Copy(source);
        benchmark::DoNotOptimize(ids.GetData());
    }
}
BENCHMARK(BM_IdCopy);
}  // namespace

int main(int argc, char** argv)
{
    Fixture fix;
    g_fix = &fix;
    CVArray<CZVDBID, CZVDBID&> ids;
    tagQuadrangle view = Screen(0);
    // An untimed query whose result supplies the tile count for the last line printed.
    fix.map.GetIDSet(kLevel, &view, ids, 0);
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Returning from here still destroys fix, which removes the temporary folder.
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    reporter.PrintRatio("miss: enumerate+sort / query (goal >= 0.3)", "BM_EnumerateAndSort", "BM_GetIDSetMiss");
    reporter.PrintRatio("hit: id copy / query (goal >= 0.5)", "BM_IdCopy", "BM_GetIDSetHit");
    double miss = reporter.Time("BM_GetIDSetMiss"), sorted = reporter.Time("BM_EnumerateAndSort");
    double hit = reporter.Time("BM_GetIDSetHit"), copy = reporter.Time("BM_IdCopy");
    // The ratio is reference over query, so higher is better: a query taking twice as long as its
    // reference gives 0.5. Both query times are divisors and must be positive.
    if (miss > 0 && hit > 0)
        printf("full screen at level %d, %d tiles: miss: enumerate+sort / query %.3f (goal >= 0.3); "
               "hit: id copy / query %.3f (goal >= 0.5)\n",
               kLevel, ids.GetSize(), sorted / miss, copy / hit);
    g_fix = nullptr;
    return 0;
}
