// The road matcher per fix on a 200-km car route of 200 steps and 20000 points: following the car
// along the route (local tracking) and finding it again anywhere (the global search), each against
// a brute-force nearest segment over every segment of the route in the same run.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>

#include <vector>

#include "AlertPeer.h"
#include "CAppLocation.h"
#include "CRoadMatch.h"
#include "RatioReporter.h"

namespace {

const int kSteps = 200, kPointsPerStep = 100;
const double kSpacing = 10;  // metres between points

struct Scene {
    std::vector<alertpeer::StepPlan> steps;
    std::vector<_VPoint> all;  // every point in route order, metres x 100
    CAppDataRef route;
    CAppLocation location;
    CRoadMatch matcher;

    Scene()
    {
        double x = 100000, y = 100000;
        for (int s = 0; s < kSteps; ++s) {
            alertpeer::StepPlan step;
            step.roadType = 1 + s % 7;
            if (s > 0)
                step.path.push_back(all.back());
            for (int i = 0; i < kPointsPerStep; ++i) {
                int k = s * kPointsPerStep + i;
                double heading = (45 + 30 * sin(k / 500.0)) * M_PI / 180;
                x += kSpacing * sin(heading);
                y += kSpacing * cos(heading);
                _VPoint p = {(int32_t)(x * 100), (int32_t)(y * 100)};
                step.path.push_back(p);
                all.push_back(p);
            }
            steps.push_back(step);
        }
        route = alertpeer::MakeRoute(steps, {});
        location.SetLocationMode(4);
        matcher.AttachAppLocation(&location);
        matcher.InitLinkData(&route.As<tag_CarRouteRst>()->route.steps);
    }
    // The car a few metres beside point k of the route, heading along it, at 50 km/h.
    void Feed(int k)
    {
        const _VPoint& a = all[k];
        const _VPoint& b = all[k + 1];
        double bearing = CRoadMatch::CalAngle_PointToPoint(a, b);
        alertpeer::FeedFix((a.x + b.x) / 200.0 + 3, (a.y + b.y) / 200.0 - 2, (float)bearing, 50, 10, 3);
        location.UpdateGPSData();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_LocalTracking(benchmark::State& state)
{
    Scene& s = TheScene();
    int k = 0;
    tagMatchPt p;
    int step = 0;
    s.Feed(k);
    s.matcher.GetRoadMatchPt(p, step);  // the first match is a global search
    for (auto _ : state) {
        k = (k + 1) % ((int)s.all.size() - 2);
        if (k == 0)
            s.matcher.ReleaseLinkData(), s.matcher.InitLinkData(&s.route.As<tag_CarRouteRst>()->route.steps);
        s.Feed(k);
        benchmark::DoNotOptimize(s.matcher.GetRoadMatchPt(p, step));
    }
    if (!s.matcher.IsMatched())
        state.SkipWithError("the car was not matched");
}
BENCHMARK(BM_LocalTracking);

void BM_GlobalSearch(benchmark::State& state)
{
    // Every fix jumps to another part of the route, out of local tracking's reach.
    Scene& s = TheScene();
    std::vector<int> at;
    for (int i = 0; i < 997; ++i)
        at.push_back((i * 7919) % ((int)s.all.size() - 2));
    size_t i = 0;
    tagMatchPt p;
    int step = 0;
    int matched = 0;
    for (auto _ : state) {
        s.Feed(at[i++ % at.size()]);
        matched += s.matcher.GetRoadMatchPt(p, step) == CRoadMatch::MATCHED;
    }
    if (matched == 0)
        state.SkipWithError("nothing was matched");
}
BENCHMARK(BM_GlobalSearch);

void BM_BruteForceNearest(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t i = 0;
    for (auto _ : state) {
        const _VPoint& q = s.all[(i++ * 7919) % (s.all.size() - 2)];
        _VPoint p = {q.x + 300, q.y - 200};
        double best = -1;
        for (size_t k = 0; k + 1 < s.all.size(); ++k) {
            double d = CRoadMatch::CalPt2LineDis(p, s.all[k], s.all[k + 1]);
            if (best < 0 || d < best)
                best = d;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_BruteForceNearest);

}  // namespace

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv, 5, "0.1");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\nmedian of the interleaved repetitions, with its range:\n");
    reporter.PrintRatio("local tracking / brute force (goal <= 0.01)", "BM_LocalTracking", "BM_BruteForceNearest");
    reporter.PrintRatio("global search / brute force (goal <= 0.5)", "BM_GlobalSearch", "BM_BruteForceNearest");
    double brute = reporter.Time("BM_BruteForceNearest");
    if (brute > 0) {
        printf("local tracking / brute force  %.4f  (goal <= 0.01)\n", reporter.Time("BM_LocalTracking") / brute);
        printf("global search / brute force   %.4f  (goal <= 0.5)\n", reporter.Time("BM_GlobalSearch") / brute);
    }
    benchmark::Shutdown();
    return 0;
}
