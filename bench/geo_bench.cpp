// Douglas-Peucker on long polylines against GEOS's simplifier on the same coordinates, and the map
// projection in both directions on a million points against the plain spherical Mercator formula.
// Prints points per second and the ratios (engine / reference).
#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <math.h>
#include <stdio.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CVArray.h"
#include "CVRect.h"
#include "GeoUtil.h"
#include "MapCoord.h"
#include "RatioReporter.h"

namespace {

const int kLinePoints = 100000;
const int kProjectPoints = 1000000;
const double kTolerance = 4.0;  // map units: level 18

// The inputs below are filled once by MakeInputs and only read by the benchmarks, so all
// repetitions work on the same data.
CVArray<_VPoint, _VPoint> g_line;
std::vector<_VDPoint> g_ll, g_mc;
GEOSContextHandle_t g_geos;
GEOSGeometry* g_geosLine;

// A road-like walk in hundredths of a map unit around the middle of the map's east.
void MakeInputs()
{
    // The fixed seed repeats the same inputs from run to run with a given standard library.
    std::mt19937 rng(42);
    std::normal_distribution<double> turn(0, 0.25), step(1500, 600);
    double x = 1295817500, y = 482592376, heading = 0;
    g_line.SetSize(kLinePoints, -1);
    // The position is kept in double and truncated only when stored, so rounding does not build up
    // along the walk. Even in a straight line, 100,000 steps of about 1500 cover some 150 million,
    // well inside the roughly 850 million left between the starting x and the int32 limit.
    for (int i = 0; i < kLinePoints; ++i) {
        g_line[i] = _VPoint{(int32_t)x, (int32_t)y};
        heading += turn(rng);
        // The absolute value plus one keeps the length at 1 or more, so the walk never stalls or
        // steps backwards: a draw of -200 becomes 201.
        double s = fabs(step(rng)) + 1;
        x += s * cos(heading);
        y += s * sin(heading);
    }
    g_geos = GEOS_init_r();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g_geos, kLinePoints, 2);
    for (int i = 0; i < kLinePoints; ++i)
        GEOSCoordSeq_setXY_r(g_geos, seq, i, g_line[i].x, g_line[i].y);
    // The line string takes ownership of seq, so the sequence must not be destroyed separately.
    g_geosLine = GEOSGeom_createLineString_r(g_geos, seq);

    std::uniform_real_distribution<double> lng(73, 135), lat(3, 54);
    g_ll.resize(kProjectPoints);
    g_mc.resize(kProjectPoints);
    for (int i = 0; i < kProjectPoints; ++i) {
        // Braces evaluate left to right, so longitude is drawn from the generator before latitude
        // whatever the compiler.
        g_ll[i] = _VDPoint{lng(rng), lat(rng)};
        // The inverse benchmark gets its input from the engine's own forward projection, so both
        // directions cover the same places.
        g_mc[i] = ll2mc(g_ll[i]);
    }
}

void BM_EngineSimplify(benchmark::State& state)
{
    int kept = 0;
    for (auto _ : state) {
        CVArray<_VPoint, _VPoint> out;
        kept = douglas_peucker(g_line, out, kTolerance);
        benchmark::DoNotOptimize(out.GetData());
    }
    // Reported for both simplifiers, so that a difference in time can be read beside the number of
    // points each one kept.
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}

void BM_GeosSimplify(benchmark::State& state)
{
    int kept = 0;
    for (auto _ : state) {
        // GEOS sees the raw coordinates in hundredths, so the tolerance is scaled to match: 4.0
        // map units become 400. The result is a new geometry owned by the caller and is destroyed
        // within the timed pass.
        GEOSGeometry* s = GEOSSimplify_r(g_geos, g_geosLine, kTolerance * 100);
        kept = GEOSGeomGetNumPoints_r(g_geos, s);
        GEOSGeom_destroy_r(g_geos, s);
    }
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}

void BM_EngineLl2mc(benchmark::State& state)
{
    // Adding up one coordinate and passing on the sum keeps the compiler from dropping the
    // projection calls.
    for (auto _ : state) {
        double sum = 0;
        for (const _VDPoint& p : g_ll)
            sum += ll2mc(p).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProjectPoints);
}

void BM_EngineMc2ll(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        for (const _VDPoint& p : g_mc)
            sum += mc2ll(p).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProjectPoints);
}

// The textbook spherical Mercator, forward, as the yardstick of a cheap projection.
void BM_SphericalMercator(benchmark::State& state)
{
    // d turns degrees into radians. At latitude 0 the tangent is 1 and its logarithm 0, leaving
    // only the x term; the formula diverges at the poles, which the input range of 3 to 54 degrees
    // stays far from.
    const double r = 6378137.0, d = M_PI / 180;
    for (auto _ : state) {
        double sum = 0;
        for (const _VDPoint& p : g_ll)
            sum += r * p.x * d + r * log(tan(M_PI / 4 + p.y * d / 2));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kProjectPoints);
}

// The unit matters to main, which divides the reported times by 1e3 to get seconds; another unit
// here would falsify the points per second, though not the ratios.
BENCHMARK(BM_EngineSimplify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosSimplify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLl2mc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineMc2ll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphericalMercator)->Unit(benchmark::kMillisecond);

// Collects the per-iteration times so that the ratios can be printed after the run.

}  // namespace

int main(int argc, char** argv)
{
    // Has to run before the benchmarks, which use the global inputs without checking that they are
    // filled.
    MakeInputs();
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    reporter.PrintRatio("Douglas-Peucker, engine / GEOS time (goal <= 1.5)", "BM_EngineSimplify", "BM_GeosSimplify");
    reporter.PrintRatio("ll2mc / spherical Mercator time", "BM_EngineLl2mc", "BM_SphericalMercator");
    reporter.PrintRatio("mc2ll / spherical Mercator time", "BM_EngineMc2ll", "BM_SphericalMercator");
    // In seconds (the benchmarks report milliseconds).
    double eng = reporter.Time("BM_EngineSimplify") / 1e3, geos = reporter.Time("BM_GeosSimplify") / 1e3;
    double fwd = reporter.Time("BM_EngineLl2mc") / 1e3, inv = reporter.Time("BM_EngineMc2ll") / 1e3;
    double ref = reporter.Time("BM_SphericalMercator") / 1e3;
    // For example, 0.02 s for 100,000 points prints 5e+06 points/s, and against 0.016 s for GEOS a
    // ratio of 1.25. The times are divisors, so the line is left out unless both are positive.
    if (eng > 0 && geos > 0)
        printf("Douglas-Peucker, %d points: %.3g points/s; engine / GEOS time %.3f (goal <= 1.5)\n", kLinePoints,
               kLinePoints / eng, eng / geos);
    if (fwd > 0 && inv > 0 && ref > 0)
        printf("ll2mc %.3g points/s, mc2ll %.3g points/s; time against spherical Mercator %.3f and %.3f\n",
               kProjectPoints / fwd, kProjectPoints / inv, fwd / ref, inv / ref);
    // The geometry goes first, since destroying it needs the context that the next call ends.
    GEOSGeom_destroy_r(g_geos, g_geosLine);
    GEOS_finish_r(g_geos);
    return 0;
}
