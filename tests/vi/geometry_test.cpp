#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GeoPeer.h"
#include "GeoUtil.h"

namespace {

typedef CVArray<_VPoint, _VPoint> Line;

Line MakeLine(const std::vector<_VPoint>& pts)
{
    Line a;
    for (const _VPoint& p : pts)
        a.SetAtGrow(a.GetSize(), p);
    return a;
}

std::vector<_VPoint> Points(const Line& a)
{
    return std::vector<_VPoint>(a.GetData(), a.GetData() + a.GetSize());
}

std::vector<std::vector<_VPoint>> Parts(const CComplexPt& s)
{
    std::vector<std::vector<_VPoint>> v;
    for (int i = 0; i < s.GetPartSize(); ++i)
        v.push_back(Points(*s.GetPart(i)));
    return v;
}

// A random walk without repeated points (the reference treats a closed line as a ring).
std::vector<_VPoint> RandomWalk(std::mt19937& rng, int n, int step, int32_t x0, int32_t y0)
{
    std::vector<_VPoint> v;
    int32_t x = x0, y = y0;
    for (int i = 0; i < n; ++i) {
        v.push_back(_VPoint{x, y});
        x += (int32_t)(rng() % (2 * step + 1)) - step + 1;  // drifts so that the walk does not close
        y += (int32_t)(rng() % (2 * step + 1)) - step;
    }
    return v;
}

}  // namespace

TEST(Simplify, ToleranceFollowsLevel)
{
    struct { int level; int method; double tol; } cases[] = {
        {18 - 18, SMOOTH_POWER, 4}, {18 - 17, SMOOTH_POWER, 8}, {18 - 20, SMOOTH_POWER, 1},
        {18 - 3, SMOOTH_POWER, 131072},
        {0, SMOOTH_LOG_SQUARE, 100}, {1, SMOOTH_LOG_LINEAR, 65 * log(2.6) + 100},
        {3, SMOOTH_LOG_SQUARE, 2.6 * 9 * log(2.6) * log(2.6) + 100}, {7, 9, 100},
    };
    for (auto& c : cases)
        EXPECT_NEAR(c.tol, level_to_precision(c.level, (SmoothMethod)c.method), 1e-9) << c.level << " " << c.method;
}

TEST(Simplify, LevelsAndThresholds)
{
    CComplexPt src;
    for (int off : {399, 400}) {  // hundredths: 3.99 and 4.00 map units off the chord
        Line l = MakeLine({{0, 0}, {1000, off}, {2000, 0}});
        src.AddPart(&l);
    }
    Line single = MakeLine({{5, 5}});
    Line pair = MakeLine({{5, 5}, {6, 6}});
    src.AddPart(&single);
    src.AddPart(&pair);

    CComplexPt out(_VPoint{1, 2});
    for (int level : {0, 21, -3}) {
        EXPECT_EQ(0, smooth_dp(&src, level, &out)) << level;
        EXPECT_EQ(1, out.GetPartSize());
    }
    EXPECT_EQ(0, smooth_dp(nullptr, 18, &out));
    EXPECT_EQ(0, smooth_dp(&src, 18, nullptr));

    CComplexPt fresh;
    fresh.m_type = VECTOR_TYPE_AREA;
    ASSERT_EQ(3, smooth_dp(&src, 18, &fresh));  // the one-point part vanishes
    EXPECT_EQ((std::vector<std::vector<_VPoint>>{
                  {{0, 0}, {2000, 0}}, {{0, 0}, {1000, 400}, {2000, 0}}, {{5, 5}, {6, 6}}}),
              Parts(fresh));
    EXPECT_EQ(VECTOR_TYPE_AREA, fresh.GetType());  // type and MBR are the caller's

    // Simplifying a shape into itself appends the simplified parts once.
    CComplexPt self(src);
    EXPECT_EQ(7, smooth_dp(&self, 18, &self));

    Line out1 = MakeLine({{9, 9}});
    EXPECT_EQ(-1, douglas_peucker(single, out1, 4));
    EXPECT_EQ((std::vector<_VPoint>{{9, 9}}), Points(out1));
    Line empty;
    EXPECT_EQ(-1, douglas_peucker(empty, out1, 4));
}

TEST(Simplify, NearestPointOnSegment)
{
    struct Case {
        _VPoint p, a, b;
        double dist2;
        _VPoint nearest;
    } cases[] = {
        {{3, 4}, {0, 0}, {0, 0}, 25, {0, 0}},        // a = b
        {{13, 1}, {0, 0}, {10, 0}, 10, {10, 0}},     // beyond b
        {{-2, 1}, {0, 0}, {10, 0}, 5, {0, 0}},       // before a
        {{4, 7}, {0, 0}, {10, 0}, 49, {4, 0}},
        {{0, 10}, {0, 0}, {10, 10}, 50, {5, 5}},
        {{0, 3}, {0, 0}, {3, 3}, 4.5, {1, 1}},       // foot (1.5, 1.5) truncated toward zero
        {{0, -3}, {0, 0}, {-3, -3}, 4.5, {-1, -1}},  // toward zero, not down
        {{10, 10}, {0, 10}, {20, 10}, 0, {10, 10}},
        {{5, 5}, {0, 0}, {10, 0}, 25, {5, 0}},
        {{10, 3}, {0, 0}, {20, 0}, 9, {10, 0}},
        // Map-sized coordinates: 32-bit products would overflow here.
        {{0, 2000000000}, {-2000000000, 0}, {2000000000, 0}, 4e18, {0, 0}},
        {{2000000000, 2000000000}, {-2000000000, -2000000000}, {-2000000000, -2000000000}, 32e18,
         {-2000000000, -2000000000}},
    };
    for (const Case& c : cases) {
        MinDistResult r;
        double d = _distance2(c.p, c.a, c.b, r);
        EXPECT_DOUBLE_EQ(c.dist2, d) << c.p.x << "," << c.p.y;
        EXPECT_DOUBLE_EQ(c.dist2, r.dist2);
        EXPECT_EQ(c.p, r.pt);
        EXPECT_EQ(c.nearest, r.nearest) << c.p.x << "," << c.p.y;
    }
}

TEST(Simplify, MatchesReferenceOnRandomPolylines)
{
    std::mt19937 rng(1221);
    struct Job {
        std::vector<_VPoint> pts;
        double tol;  // map units
    };
    std::vector<Job> jobs;
    std::vector<std::string> commands;
    for (int i = 0; i < 60; ++i) {
        Job j;
        int n = 2 + (int)(rng() % (i < 50 ? 400 : 5000));
        int step = 100 + (int)(rng() % 100000);
        // Some lines sit far out on the map, where the coordinates use all 31 bits.
        int32_t x0 = i % 3 == 0 ? 2000000000 - n * step : (int32_t)(rng() % 20000000);
        int32_t y0 = i % 3 == 0 ? -2000000000 + n * step : (int32_t)(rng() % 20000000);
        j.pts = RandomWalk(rng, n, step, x0 / 2, y0 / 2);
        j.tol = (1 << (rng() % 12)) * 0.37;
        std::ostringstream c;
        c.precision(17);
        c << "simplify " << j.tol * 100;
        for (const _VPoint& p : j.pts)
            c << ' ' << p.x << ' ' << p.y;
        commands.push_back(c.str());
        jobs.push_back(j);
    }
    std::vector<std::string> answers = RunGeoPeer(commands);
    ASSERT_EQ(jobs.size(), answers.size()) << "reference peer did not run";
    int dropped = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Line src = MakeLine(jobs[i].pts), out;
        int kept = douglas_peucker(src, out, jobs[i].tol);
        std::vector<_VPoint> expect;
        std::istringstream in(answers[i]);
        long long x, y;
        while (in >> x >> y)
            expect.push_back(_VPoint{(int32_t)x, (int32_t)y});
        EXPECT_EQ((int)expect.size(), kept) << "line " << i;
        EXPECT_EQ(expect, Points(out)) << "line " << i;
        dropped += (int)jobs[i].pts.size() - kept;
    }
    EXPECT_GT(dropped, 1000);  // the tolerances really simplify
}

// Ranking the points once gives, level by level, exactly the points (and the count) that the
// simplification keeps: on random walks near and far from the origin, with repeated points, on a
// winding road and on the zigzag whose splits nest as deep as the line is long.
TEST(Simplify, RanksPickEachLevelsPoints)
{
    std::mt19937 rng(77);
    std::vector<Line> lines;
    for (int i = 0; i < 40; ++i) {
        int n = 2 + (int)(rng() % (i < 30 ? 300 : 4000));
        int step = 50 + (int)(rng() % (i % 2 ? 3000 : 200000));
        int32_t x0 = i % 4 == 0 ? 2000000000 - n * step : (int32_t)(rng() % 20000000);
        lines.push_back(MakeLine(RandomWalk(rng, n, step, x0 / 2, x0 / 3)));
    }
    lines.push_back(MakeLine({{5, 5}, {5, 5}, {5, 5}, {900, 5}, {900, 5}}));
    lines.push_back(MakeLine({{0, 0}, {100000, 0}}));
    Line road, zigzag;
    double x = 1e8, y = 1e8, heading = 0;
    for (int i = 0; i < 5000; ++i) {
        heading += sin(i * 0.37) * 0.6;
        x += 4000 * cos(heading);
        y += 4000 * sin(heading);
        road.SetAtGrow(i, _VPoint{(int32_t)x, (int32_t)y});
        zigzag.SetAtGrow(i, _VPoint{i * 10, (i % 2 ? 1 : -1) * i * 10});
    }
    lines.push_back(road);
    lines.push_back(zigzag);
    int differentLevels = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        CVArray<double, double> ranks;
        ASSERT_EQ(lines[i].GetSize(), dp_ranks(lines[i], ranks)) << "line " << i;
        int previous = -1;
        for (int level = 1; level <= 20; ++level) {
            Line simple, ranked;
            int kept = smooth_dp(lines[i], simple, level);
            ASSERT_EQ(kept, smooth_dp_ranked(lines[i], ranks.GetData(), ranked, level)) << "line " << i << " level " << level;
            ASSERT_EQ(Points(simple), Points(ranked)) << "line " << i << " level " << level;
            differentLevels += kept != previous;
            previous = kept;
        }
        Line out;
        EXPECT_EQ(-1, smooth_dp_ranked(lines[i], ranks.GetData(), out, 0));
        EXPECT_EQ(-1, smooth_dp_ranked(lines[i], ranks.GetData(), out, 21));
    }
    EXPECT_GT(differentLevels, 200);  // the levels really keep different points
    Line one = MakeLine({{1, 1}}), out;
    CVArray<double, double> ranks;
    EXPECT_EQ(1, dp_ranks(one, ranks));
    EXPECT_EQ(-1, smooth_dp_ranked(one, ranks.GetData(), out, 18));
    EXPECT_EQ(-1, dp_ranks(Line(), ranks));
}

TEST(Simplify, DeepSplitsNeedNoRecursion)
{
    // A zigzag of growing amplitude: every split falls next to the right end, so the chain of
    // pending ranges is as long as the line.
    const int n = 20000;
    Line z;
    for (int i = 0; i < n; ++i)
        z.SetAtGrow(i, _VPoint{i * 10, (i % 2 ? 1 : -1) * i * 10});
    Line out;
    EXPECT_EQ(n, douglas_peucker(z, out, 0.01));
    EXPECT_EQ(Points(z), Points(out));

    // Flags threaded as a stack come back as plain keep flags.
    std::vector<int> keep(7, 1);
    Line w = MakeLine({{0, 0}, {1, 500}, {2, 0}, {3, 1}, {4, 0}, {5, -700}, {6, 0}});
    EXPECT_EQ(0, _douglas_peucker(w, keep.data(), 0, 6, 1));
    EXPECT_EQ((std::vector<int>{1, 1, 0, 0, 0, 1, 1}), keep);
}

TEST(Sphere, Distances)
{
    EXPECT_EQ(0.0, getDistance(0, 0, 0.7, 0.7));  // cosine clamped to 1
    EXPECT_EQ(0.0, getDistance(1.2, 1.2, -0.3, -0.3));
    EXPECT_NEAR(111194.87, getDistance(0, 0, 0, toRadians(1)), 0.005);
    EXPECT_NEAR(6370996.81 * acos(-1.0), getDistance(0, 3.1415927410125732, 0, 0), 1.0);  // antipodes
    EXPECT_DOUBLE_EQ(3.1415927410125732, toRadians(180));
    EXPECT_DOUBLE_EQ(90, toDegrees(toRadians(90)));

    struct { double v, lo, hi, range, loop; } clamp[] = {
        {190, -180, 180, 180, -170}, {-190, -180, 180, -180, 170}, {80, -74, 74, 74, -68},
        {-74, -74, 74, -74, -74}, {540, -180, 180, 180, 180}, {1e12, -180, 180, 180, -80},
        {3, -180, 180, 3, 3},
    };
    for (auto& c : clamp) {
        EXPECT_DOUBLE_EQ(c.range, getRange(c.v, c.lo, c.hi)) << c.v;
        EXPECT_NEAR(c.loop, getLoop(c.v, c.lo, c.hi), 1e-9 * fabs(c.v)) << c.v;
    }
    EXPECT_TRUE(isinf(getLoop(INFINITY, -180, 180)));  // no number of periods brings it back

    // Longitude 190 is -170 and latitude 80 counts as 74.
    EXPECT_DOUBLE_EQ(getDistanceByLL(_VDPoint{-170, 74}, _VDPoint{10, 20}),
                     getDistanceByLL(_VDPoint{190, 80}, _VDPoint{10, 20}));
    EXPECT_DOUBLE_EQ(getDistanceByLL(_VDPoint{-170, -74}, _VDPoint{170, 0}),
                     getDistanceByLL(_VDPoint{190, -89}, _VDPoint{-550, 0}));
}

TEST(Sphere, MatchesReferenceGreatCircles)
{
    // The engine's angles go through the single-precision pi; the reference gets the same angles.
    const double scale = 3.1415927410125732 / acos(-1.0);
    std::mt19937 rng(99);
    // Longitudes stay inside -180..180 (a wrap by 360 degrees of the engine's pi is not one of the
    // reference's turns).
    std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-73.9, 73.9), small(-0.01, 0.01);
    struct Pair { double lon1, lat1, lon2, lat2; };
    std::vector<Pair> pairs;
    std::vector<std::string> commands;
    for (int i = 0; i < 400; ++i) {
        Pair p{lon(rng), lat(rng), 0, 0};
        if (i % 4 == 0) {  // short distances, where the arc cosine is at its weakest
            p.lon2 = p.lon1 + small(rng);
            p.lat2 = getRange(p.lat1 + small(rng), -73.9, 73.9);
        } else {
            p.lon2 = lon(rng);
            p.lat2 = lat(rng);
        }
        pairs.push_back(p);
        char c[200];
        snprintf(c, sizeof c, "sphere 6370996.81 %.17g %.17g %.17g %.17g", p.lon1 * scale, p.lat1 * scale,
                 p.lon2 * scale, p.lat2 * scale);
        commands.push_back(c);
    }
    std::vector<std::string> answers = RunGeoPeer(commands);
    ASSERT_EQ(pairs.size(), answers.size()) << "reference peer did not run";
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        double expect = atof(answers[i].c_str());
        double got = getDistanceByLL(_VDPoint{p.lon1, p.lat1}, _VDPoint{p.lon2, p.lat2});
        EXPECT_NEAR(expect, got, 1e-9 * expect + 0.05) << i;
    }
}

TEST(Clip, LiangBarsky)
{
    const tagMBR r{0, 0, 100, 100};
    struct Case {
        _VPoint p0, p1;
        int code;
        _VPoint o0, o1;
    } cases[] = {
        {{10, 10}, {90, 90}, 0, {10, 10}, {90, 90}},
        {{0, 0}, {100, 100}, 0, {0, 0}, {100, 100}},          // edges count as inside
        {{-50, 50}, {150, 50}, 11, {0, 50}, {100, 50}},
        {{50, 50}, {150, 50}, 10, {50, 50}, {100, 50}},
        {{-50, 50}, {50, 50}, 1, {0, 50}, {50, 50}},
        {{-10, -10}, {110, 110}, 11, {0, 0}, {100, 100}},
        {{-10, 110}, {-10, -10}, -1, {-10, 110}, {-10, -10}},  // parallel to and outside an edge
        {{-10, -5}, {50, -5}, -1, {-10, -5}, {50, -5}},
        {{-100, 50}, {50, -100}, -1, {-100, 50}, {50, -100}},  // crosses the corner's outside
        {{-3, 50}, {7, 51}, 1, {0, 50}, {7, 51}},               // clipped start truncated toward zero
        {{50, 50}, {50, 50}, 0, {50, 50}, {50, 50}},
    };
    for (const Case& c : cases) {
        _VPoint o0{7, 7}, o1{7, 7};
        EXPECT_EQ(c.code, liang_barsky(c.p0, c.p1, r, &o0, &o1)) << c.p0.x << "," << c.p0.y;
        EXPECT_EQ(c.o0, o0) << c.p0.x << "," << c.p0.y;
        EXPECT_EQ(c.o1, o1) << c.p0.x << "," << c.p0.y;
    }
    // Map-sized coordinates, and outputs that alias the inputs.
    _VPoint a{-2000000000, 0}, b{2000000000, 0};
    EXPECT_EQ(11, liang_barsky(a, b, tagMBR{-1000000000, -5, 1000000000, 5}, &a, &b));
    EXPECT_EQ((_VPoint{-1000000000, 0}), a);
    EXPECT_EQ((_VPoint{1000000000, 0}), b);
    EXPECT_EQ(0, liang_barsky(_VPoint{1, 1}, _VPoint{2, 2}, r, nullptr, nullptr));

    struct { int code, s, e; } status[] = {{1, 1, 0}, {10, 0, 1}, {11, 1, 1}, {0, 0, 0}, {-1, 0, 0}, {5, 0, 0}};
    for (auto& s : status) {
        int sc = 9, ec = 9;
        _get_status_(s.code, sc, ec);
        EXPECT_EQ(s.s, sc);
        EXPECT_EQ(s.e, ec);
    }
}

TEST(Clip, PointsAndLines)
{
    const tagMBR r{0, 0, 100, 100};
    CComplexPt src;
    Line a = MakeLine({{50, 50}, {0, 50}, {100, 10}, {10, 100}, {99, 1}, {-5, 5}});  // edges are outside
    Line b = MakeLine({{200, 200}});
    Line c = MakeLine({{1, 99}});
    src.AddPart(&a);
    src.AddPart(&b);
    src.AddPart(&c);
    CComplexPt out(_VPoint{3, 3});
    EXPECT_EQ(2, point_clip(&src, r, &out));
    EXPECT_EQ((std::vector<std::vector<_VPoint>>{{{50, 50}, {99, 1}}, {{1, 99}}}), Parts(out));
    EXPECT_EQ(-1, point_clip(nullptr, r, &out));
    EXPECT_EQ(-1, point_clip(&src, r, nullptr));
    EXPECT_EQ(-1, point_clip(&src, r, &src));

    typedef std::vector<_VPoint> V;
    struct Case {
        V in;
        int result;
        V out;
    } cases[] = {
        {{{10, 10}, {20, 20}, {30, 10}}, 3, {{10, 10}, {20, 20}, {30, 10}}},
        // Out, in, out, in again: two runs, one after the other.
        {{{-50, 50}, {50, 50}, {150, 50}, {150, 80}, {50, 80}}, 5,
         {{0, 50}, {50, 50}, {100, 50}, {100, 80}, {50, 80}}},
        {{{50, 50}, {60, 60}, {150, 60}}, 3, {{50, 50}, {60, 60}, {100, 60}}},
        {{{-10, -10}, {-20, -20}, {-30, 5}}, 0, {}},
        {{{-10, 50}, {110, 50}, {120, 60}}, 2, {{0, 50}, {100, 50}}},
    };
    for (const Case& k : cases) {
        Line in = MakeLine(k.in), o = MakeLine({{1, 1}});
        EXPECT_EQ(k.result, line_clip(&in, r, &o)) << k.in.size();
        EXPECT_EQ(k.out, Points(o)) << k.in.size();
    }
    Line one = MakeLine({{5, 5}}), o;
    EXPECT_EQ(-1, line_clip(&one, r, &o));
    EXPECT_EQ(-1, line_clip((const Line*)nullptr, r, &o));
    EXPECT_EQ(-1, line_clip(&one, r, (Line*)nullptr));

    CComplexPt lines;
    Line l1 = MakeLine({{-50, 50}, {50, 50}}), l2 = MakeLine({{-50, -50}, {-60, -50}}), l3 = MakeLine({{5, 5}, {6, 6}});
    lines.AddPart(&l1);
    lines.AddPart(&l2);
    lines.AddPart(&l3);
    CComplexPt clipped;
    EXPECT_EQ(2, line_clip(&lines, r, &clipped));
    EXPECT_EQ((std::vector<std::vector<_VPoint>>{{{0, 50}, {50, 50}}, {{5, 5}, {6, 6}}}), Parts(clipped));
    // A part too short to clip stops the loop; parts already added stay.
    lines.AddPart(&one);
    lines.AddPart(&l1);
    EXPECT_EQ(-2, line_clip(&lines, r, &clipped));
    EXPECT_EQ(2, clipped.GetPartSize());
    EXPECT_EQ(-1, line_clip((const CComplexPt*)nullptr, r, &clipped));
}
