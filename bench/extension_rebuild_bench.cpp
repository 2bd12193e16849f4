// The extension data's level-change rebuild of a 20,000-point route, which runs on the GL thread:
// its median time against the goal of 5 ms, and its share of a 33 ms frame. Beside it, interleaved,
// the work a rebuild would do without the points ranked at SetData (the simplification of the
// route anew and the ribbon calls on what it keeps), and SetData itself, which the loader thread
// runs and which now ranks the points.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include "CExtensionData.h"
#include "CExtensionLayer.h"
#include "GeoUtil.h"
#include "OverlayPeer.h"
#include "RatioReporter.h"
#include "RenderPeer.h"
#include "ZGLRibbon.h"

namespace {

const int kPoints = 20000;
const int kLine = 60;
const unsigned kWeight = 6;

struct Fixture {
    renderpeer::RenderEnv env;
    overlaypeer::OverlayStyles styles{{}, {{kLine, 200, 40, 40, kWeight}}};
    CExtensionLayer layer;
    CExtensionData data;
    tagDataset set;
    CMapStatus levels[2];

    Fixture()
    {
        data.m_pOwner = &layer;
        std::vector<std::pair<int32_t, int32_t>> route;
        // A winding road: each point 40 units on, turning enough to survive the simplification.
        double x = 1e6, y = 1e6, heading = 0;
        for (int i = 0; i < kPoints; ++i) {
            heading += sin(i * 0.37) * 0.6;
            x += 40 * cos(heading);
            y += 40 * sin(heading);
            route.push_back({(int32_t)x, (int32_t)y});
        }
        CGeoElement line = overlaypeer::Polyline({route}, kLine);
        set.arrElements.Add(line);
        levels[0].fLevel = 17;
        levels[1].fLevel = 18;
        data.SetData(set, levels[0]);
    }
};

Fixture* g_fix = nullptr;

void BM_Rebuild(benchmark::State& state)
{
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        g_fix->data.CalculateLine(g_fix->levels[k]);
        benchmark::DoNotOptimize(g_fix->data.m_arrIndices.GetSize());
    }
}
BENCHMARK(BM_Rebuild);

void BM_BareSimplifyAndRibbons(benchmark::State& state)
{
    const CGeoElement& e = g_fix->set.arrElements[0];
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        const int level = 17 + k;
        CComplexPt out;
        smooth_dp(&e.m_geo, level, &out);
        VRibbonVertices v;
        VRibbonTexCoords t;
        VRibbonIndices idx;
        v.SetSize(0, 1024);
        t.SetSize(0, 1024);
        idx.SetSize(0, 1024);
        const float width = (float)(kWeight * pow(2.0, 18.0 - level));
        for (int p = 0; p < out.GetPartSize(); ++p) {
            CVPointArray* part = out.GetPart(p);
            CVArray<_VPoint3, _VPoint3&> pts;
            pts.SetSize(part->GetSize());
            for (int i = 0; i < part->GetSize(); ++i)
                pts[i] = _VPoint3{(*part)[i].x / 100, (*part)[i].y / 100, 0};
            ZGLCreatePolyLineCropFixedList(v, t, idx, pts.GetData(), (unsigned)pts.GetSize(), 0, width, 1);
        }
        benchmark::DoNotOptimize(idx.GetSize());
    }
}
BENCHMARK(BM_BareSimplifyAndRibbons);

void BM_SetData(benchmark::State& state)
{
    CExtensionData data;
    data.m_pOwner = &g_fix->layer;
    for (auto _ : state) {
        data.SetData(g_fix->set, g_fix->levels[0]);
        benchmark::DoNotOptimize(data.m_arrIndices.GetSize());
        data.Release();
    }
}
BENCHMARK(BM_SetData);

}  // namespace

int main(int argc, char** argv)
{
    Fixture fix;
    if (!fix.styles.ok) {
        fprintf(stderr, "no line style\n");
        return 1;
    }
    g_fix = &fix;
    if (fix.data.m_arrIndices.GetSize() == 0) {
        fprintf(stderr, "the route built no ribbons\n");
        return 1;
    }
    InitializeInterleaved(argc, argv, 7, "0.3");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    const double rebuild = reporter.MedianTime("BM_Rebuild"), setData = reporter.MedianTime("BM_SetData");
    if (rebuild <= 0) {
        fprintf(stderr, "no figure: the rebuild did not run\n");
        return 1;
    }
    const std::vector<double>& reps = reporter.Repetitions("BM_Rebuild");
    printf("route of %d points: level-change rebuild on the GL thread, median %.2f ms (range %.2f .. %.2f; goal "
           "<= 5 ms), %.1f%% of a 33 ms frame\n",
           kPoints, rebuild / 1e6, *std::min_element(reps.begin(), reps.end()) / 1e6,
           *std::max_element(reps.begin(), reps.end()) / 1e6, 100.0 * (rebuild / 1e6) / 33.0);
    reporter.PrintRatio("rebuild / simplifying anew and ribbons", "BM_Rebuild", "BM_BareSimplifyAndRibbons");
    if (setData > 0)
        printf("SetData on the loader thread (ranks the points, builds the first level): median %.2f ms\n",
               setData / 1e6);
    g_fix = nullptr;
    return 0;
}
