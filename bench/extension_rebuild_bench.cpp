// The extension data's level-change rebuild of a 20,000-point route against its bare work: the
// simplification of the same route and the ribbon calls on what it keeps. Prints the ratio
// (goal <= 1.2) and the rebuild's share of a 33 ms frame.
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

}  // namespace

int main(int argc, char** argv)
{
    Fixture fix;
    if (!fix.styles.ok) {
        fprintf(stderr, "no line style\n");
        return 1;
    }
    g_fix = &fix;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rebuild = reporter.Time("BM_Rebuild"), bare = reporter.Time("BM_BareSimplifyAndRibbons");
    if (rebuild > 0 && bare > 0)
        printf("route of %d points: rebuild / bare simplify+ribbons %.3f (goal <= 1.20); rebuild %.2f%% of a "
               "33 ms frame\n",
               kPoints, rebuild / bare, 100.0 * (rebuild / 1e6) / 33.0);
    g_fix = nullptr;
    return 0;
}
