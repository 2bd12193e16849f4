// Label placement and drawing: SetData for N point labels plus 200 road names on a 1080 x 1920
// screen, flat and tilted by 45 degrees, and one frame of N placed labels. Printed: t(2N) / t(N)
// (placement should grow about linearly, goal <= 2.2) and placement against a plain memset of the
// collision mask, the least any placement costs.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <GLES/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "CPoiMarkLayer.h"
#include "CVZGL.h"
#include "CZVDBEntiySet.h"
#include "GLBench.h"
#include "LabelFixture.h"
#include "LabelPeer.h"
#include "RatioReporter.h"
#include "RenderPeer.h"

namespace {

// The road and point generators, the GL surface and the collision-mask size all use this one
// screen size, so changing it shifts every figure together.
const int BW = 1080, BH = 1920;
const int32_t BX = 1000000, BY = 2000000;

// One scene serves both label benchmarks. If the GL surface cannot be opened, the constructor
// returns early: ok stays false and env, styles and query stay null, so a benchmark must test ok
// before it calls Make.
struct Scene {
    glbench::GLBench bench;
    std::unique_ptr<renderpeer::RenderEnv> env;
    std::unique_ptr<gridpeer::StyleEnv> styles;
    labelpeer::FakeTextRasteriser raster;
    std::unique_ptr<labelpeer::LabelQuery> query;
    CPoiMarkLayer layer;
    CVZGL gl;
    CPOIData data;
    bool ok = false;

    Scene()
    {
        // Mesa's software rasteriser reads this variable when it starts, so it has to be set
        // before Open. The last argument overwrites a value inherited from the shell, which keeps
        // the thread count at 4 on every machine.
        setenv("LP_NUM_THREADS", "4", 1);
        if (!bench.Open(BW, BH))
            return;
        env.reset(new renderpeer::RenderEnv);
        styles = labelfix::MakeStyles();
        CVZGL::VZGLInit(&gl);
        CVZGL::VZGLResize(BW, BH, 400, 5000, 1200);
        data.m_pOwner = &layer;
        query.reset(new labelpeer::LabelQuery);
        ok = true;
    }

    CMapStatus Status(float overlook) const
    {
        return labelpeer::LabelStatus(18.0f, BX, BY, BW, BH, overlook);
    }

    // N point labels and 200 roads spread over the screen of the flat view (same seed each time).
    void Make(int n)
    {
        // The flat view is applied here even for a tilted run; a caller that wants another view
        // applies it after Make returns.
        const CMapStatus s = Status(0);
        labelpeer::ApplyView(s);
        // The seed is local, so points are a prefix of each other across sizes: the first 250
        // points of the 500 run are the points of the 250 run. Roads draw from the same sequence
        // after the points, so they differ with n.
        uint32_t seed = 12345;
        auto rnd = [&](int m) {
            // Unsigned arithmetic wraps by definition, and the shift drops the low bits, which
            // repeat with short periods in this kind of generator.
            seed = seed * 1103515245u + 12345u;
            return (int)((seed >> 8) % (uint32_t)m);
        };
        std::vector<labelpeer::Poi> pois;
        for (int k = 0; k < n; ++k) {
            labelpeer::Poi p;
            // rnd(1080) gives 0 to 1079, so x runs from 999460 to 1000539, centred on BX.
            p.x = BX - BW / 2 + rnd(BW);
            p.y = BY - BH / 2 + rnd(BH);
            p.style = k % 3 ? labelfix::POI : labelfix::TEXT;
            p.name = "P" + std::to_string(k);
            pois.push_back(p);
        }
        std::vector<labelpeer::Road> roads;
        for (int k = 0; k < 200; ++k) {
            labelpeer::Road r;
            // Every fourth road, k = 0, 4, 8 and so on, is a shield: 50 shields and 150 plain
            // roads.
            r.style = k % 4 ? labelfix::ROAD : labelfix::SHIELD;
            r.name = "ROAD" + std::to_string(k);
            int x = BX - BW / 2 + rnd(BW), y = BY - BH / 2 + rnd(BH);
            // Four points make three segments, each 100 to 299 units to the right and -30 to 29 in
            // y, so a road that starts near the right edge runs off the screen.
            for (int i = 0; i < 4; ++i) {
                r.points.push_back({x, y});
                x += 100 + rnd(200);
                y += rnd(60) - 30;
            }
            roads.push_back(r);
        }
        query->Set(pois, roads);
    }
};

Scene& S()
{
    // Built on the first call, not at program start, so main has already initialised the benchmark
    // library by then.
    static Scene scene;
    return scene;
}

void BM_SetData(benchmark::State& state)
{
    Scene& s = S();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    s.Make((int)state.range(0));
    const CMapStatus status = s.Status(state.range(1) ? -45.0f : 0.0f);
    // Make has left the flat view applied, so this call must follow it or the tilted runs would be
    // set up with the wrong view.
    labelpeer::ApplyView(status);
    size_t placed = 0;
    for (auto _ : state) {
        // Release is inside the timed loop, so each figure covers dropping the previous marks as
        // well as placing new ones.
        s.data.Release();
        // A fresh copy gives each pass the same starting status, whatever SetData does to its
        // argument.
        CMapStatus copy = status;
        s.data.SetData(nullptr, s.query->Labels(), copy, MAPSTYLE_VECTOR, 0);
        placed = (size_t)(s.data.m_poiMarks.GetCount() + s.data.m_arcMarks.GetCount());
    }
    state.counters["placed"] = (double)placed;
    s.data.Release();
}
// Registers eight runs named BM_SetData/size/tilt; main rebuilds these names to look up the times.
BENCHMARK(BM_SetData)->ArgsProduct({{250, 500, 1000, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_MaskMemset(benchmark::State& state)
{
    // One byte per cell with an extra row and column: 1081 * 1921 = 2076601 bytes.
    std::vector<unsigned char> mask((size_t)(BW + 1) * (BH + 1));
    for (auto _ : state) {
        memset(mask.data(), 0, mask.size());
        benchmark::DoNotOptimize(mask.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaskMemset)->Unit(benchmark::kMillisecond);

void BM_Draw(benchmark::State& state)
{
    Scene& s = S();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    s.Make((int)state.range(0));
    CMapStatus& g_status = labelfix::g_status;
    g_status = s.Status(0);
    labelpeer::ApplyView(g_status);
    labelfix::g_layer = &s.layer;
    s.gl.VZGLSetRender(labelfix::RenderLabels);
    s.layer.ClearLayer();
    s.layer.m_nReloadReason = UPDATA_FORCE;
    s.layer.Req(g_status);
    // Until every texture exists (no new one for three frames) and every label is opaque.
    renderpeer::FakeClock clock;
    // last starts at -1, so the first frame cannot count as steady and at least four frames are
    // drawn. A new texture resets steady to 0; after 400 frames the measurement starts regardless.
    for (int i = 0, last = -1, steady = 0; i < 400 && steady < 3; ++i) {
        CVZGL::RenderThread(&s.gl);
        clock.Advance(600);
        steady = s.raster.created.load() == last ? steady + 1 : 0;
        last = s.raster.created.load();
    }
    glFinish();
    for (auto _ : state) {
        CVZGL::RenderThread(&s.gl);
        // Without the wait, the loop could time only the queuing of GL commands and not the
        // drawing.
        glFinish();
    }
    CPOIData* front = static_cast<CPOIData*>(s.layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    state.counters["labels"] = front ? (double)(front->m_poiMarks.GetCount() + front->m_arcMarks.GetCount()) : 0;
}
BENCHMARK(BM_Draw)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    const double memsetTime = reporter.Time("BM_MaskMemset");
    // n stops at 1000 because 2n must also be a registered size.
    for (int tilt = 0; tilt < 2; ++tilt)
        for (int n : {250, 500, 1000}) {
            char a[64], b[64];
            snprintf(a, sizeof a, "BM_SetData/%d/%d", 2 * n, tilt);
            snprintf(b, sizeof b, "BM_SetData/%d/%d", n, tilt);
            // A pair without both times prints nothing, which also keeps the division away from
            // zero.
            if (reporter.Time(a) > 0 && reporter.Time(b) > 0)
                printf("SetData %s t(%d)/t(%d)  %.2fx  (goal <= 2.2x)\n", tilt ? "tilted" : "flat  ", 2 * n, n,
                       reporter.Time(a) / reporter.Time(b));
        }
    for (int tilt = 0; tilt < 2; ++tilt)
        for (int n : {250, 2000}) {
            char a[64];
            snprintf(a, sizeof a, "BM_SetData/%d/%d", n, tilt);
            if (reporter.Time(a) > 0 && memsetTime > 0)
                printf("SetData %s %d / mask memset  %.1fx\n", tilt ? "tilted" : "flat  ", n,
                       reporter.Time(a) / memsetTime);
        }
    // For n = 250 this divides BM_Draw/500 by BM_Draw/250; a cost that is purely per label would
    // print 2.00x.
    for (int n : {250, 500, 1000}) {
        char a[64], b[64];
        snprintf(a, sizeof a, "BM_Draw/%d", 2 * n);
        snprintf(b, sizeof b, "BM_Draw/%d", n);
        if (reporter.Time(a) > 0 && reporter.Time(b) > 0)
            printf("Draw t(%d)/t(%d)  %.2fx\n", 2 * n, n, reporter.Time(a) / reporter.Time(b));
    }
    benchmark::Shutdown();
    return 0;
}
