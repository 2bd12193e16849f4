// The route alerts' geometry on route points: bearings, heading differences, point-to-segment
// distances, rectangle and segment tests, orientation and projection, and the included angle of a
// tip. Coordinates near the ends of the 32-bit range check that nothing overflows (the sanitizer
// build traps signed overflow and out-of-range conversions).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include "CRoadMatch.h"
#include "CRoadTipScan.h"

namespace {

_VPoint P(int64_t x, int64_t y) { return _VPoint{(int32_t)x, (int32_t)y}; }

const int32_t kMax = INT32_MAX, kMin = INT32_MIN;

TEST(RouteGeometryTest, Bearings)
{
    struct Case {
        _VPoint a, b;
        double bearing;
    };
    const Case cases[] = {
        {P(0, 0), P(0, 100), 0},
        {P(0, 0), P(100, 0), 90},
        {P(0, 0), P(-100, -100), 225.00000125223903},
        {P(0, 0), P(0, -100), 180},
        {P(0, 0), P(-100, 0), 270},
        {P(5, 5), P(5, 5), -1},
        // The single-precision pi puts diagonals a hair off 45 degrees: 90 - atan(1) x 180 / pi_f.
        {P(0, 0), P(100, 100), 45.000001252239045},
        {P(kMin, kMin), P(kMax, kMax), 45.000001252239045},
        {P(kMax, kMin), P(kMin, kMax), 314.99999874776097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y);
        EXPECT_NEAR(CRoadMatch::CalAngle_PointToPoint(c.a, c.b), c.bearing, 1e-9);
    }
}

TEST(RouteGeometryTest, HeadingDifferencesAndMatchDistances)
{
    struct Case {
        double heading, bearing;
        int difference;
    };
    const Case cases[] = {
        {350, 10, 20}, {10, 350, 20}, {90, 270, 180}, {0, 181.5, 179}, {45.9, 45, 0}, {-1, 90, 0}, {-0.5, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRoadMatch::HeadingDifference(c.heading, c.bearing), c.difference) << c.heading << " " << c.bearing;

    const double byType[] = {50, 100, 100, 50, 50, 40, 40, 30, 50};
    for (int type = 0; type <= 8; ++type)
        EXPECT_EQ(CRoadMatch::GetMatchDisbyRoadType(type), byType[type]) << type;
}

TEST(RouteGeometryTest, PointToSegmentDistanceAndProjection)
{
    struct Case {
        _VPoint p, a, b;
        double distance;
        _VPoint onLine;
    };
    const Case cases[] = {
        {P(50, 80), P(0, 0), P(100, 0), 80, P(50, 0)},
        {P(-30, 40), P(0, 0), P(100, 0), 50, P(0, 0)},        // before A
        {P(160, 80), P(0, 0), P(100, 0), 100, P(100, 0)},     // past B
        {P(3, 4), P(0, 0), P(0, 0), 5, P(0, 0)},              // zero length
        {P(1, 1), P(0, 0), P(3, 0), 1, P(1, 0)},              // projection truncated
        {P(-1, -2), P(0, 0), P(-3, -3), sqrt(0.5), P(-1, -1)},  // toward zero
        {P(kMax, kMin), P(kMin, kMin), P(kMax, kMax), 4294967295.0 / sqrt(2.0), P(0, 0)},  // -0.5 truncates to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_NEAR(CRoadMatch::CalPt2LineDis(c.p, c.a, c.b), c.distance, 1e-6 * (1 + c.distance));
        _VPoint on = CRoadMatch::CalPtOnLine(c.p, c.a, c.b);
        EXPECT_EQ(on.x, c.onLine.x);
        EXPECT_EQ(on.y, c.onLine.y);
    }
}

TEST(RouteGeometryTest, OrientationAndSegmentIntersection)
{
    struct Side {
        _VPoint p, l1, l2;
        int side;
    };
    const Side sides[] = {
        {P(0, 100), P(0, 0), P(100, 0), 1},
        {P(0, -100), P(0, 0), P(100, 0), -1},
        {P(300, 0), P(0, 0), P(100, 0), 0},
        // Products of differences near 2^32: 64 bits would wrap and flip the sign.
        {P(kMax, kMax), P(kMin, kMin), P(kMax, kMin), 1},
        {P(kMin, kMax), P(kMax, kMin), P(kMin, kMin), -1},
        {P(kMin, kMin), P(0, 0), P(kMax, kMax), 0},
        {P(2000000000, -2000000000), P(-2000000000, -2000000000), P(2000000000, 2000000000), -1},
    };
    for (const Side& c : sides)
        EXPECT_EQ(CRoadMatch::PointAtLineLeftRight(c.p, c.l1, c.l2), c.side) << c.p.x << "," << c.p.y;

    struct Cross {
        _VPoint a, b, c, d;
        bool crosses;
    };
    const Cross crosses[] = {
        {P(0, 0), P(100, 100), P(0, 100), P(100, 0), true},
        {P(0, 0), P(100, 0), P(0, 10), P(100, 10), false},   // parallel
        {P(0, 0), P(50, 50), P(50, 50), P(100, 0), true},    // meet at an end
        {P(0, 0), P(40, 40), P(0, 100), P(100, 0), false},   // stops short
        {P(0, 0), P(1, 0), P(2, 0), P(3, 0), true},          // collinear: all orientations 0
        {P(kMin, kMin), P(kMax, kMax), P(kMin, kMax), P(kMax, kMin), true},
        {P(kMin, kMin), P(kMin + 1, kMin), P(kMax, kMax), P(kMax - 1, kMax), false},
    };
    for (const Cross& c : crosses)
        EXPECT_EQ(CRoadMatch::IsTwoLineIntersect(c.a, c.b, c.c, c.d), c.crosses) << c.a.x << "," << c.b.x;
}

TEST(RouteGeometryTest, SegmentAgainstRectangle)
{
    const CVRect box(0, 0, 100, 100);
    struct Case {
        _VPoint a, b;
        bool touches;
    };
    const Case cases[] = {
        {P(10, 10), P(500, 500), true},    // one end inside
        {P(-50, 50), P(150, 50), true},    // straight through
        {P(200, 200), P(300, 300), false},
        {P(100, 50), P(200, 50), true},    // starts on the right edge (outside the point test, on the edge)
        {P(-10, 120), P(120, -10), true},  // cuts a corner
        {P(150, -10), P(210, 50), false},
        {P(kMin, kMin), P(kMax, kMax), true},
        {P(kMin, kMax), P(kMin + 5, kMax), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRoadMatch::IsLineIntersectRect(c.a, c.b, box), c.touches) << c.a.x << "," << c.a.y;
    const CVRect far(kMax - 100, kMax - 100, kMax, kMax);
    EXPECT_TRUE(CRoadMatch::IsLineIntersectRect(P(kMax - 50, kMin), P(kMax - 50, kMax), far));
}

TEST(RouteGeometryTest, IncludedAngles)
{
    struct Case {
        double dx, dy, heading, angle;
    };
    const Case cases[] = {
        {0, 100, 0, 0},
        {100, 0, 0, 89.99999749552191},
        {-100, 0, 0, -89.99999749552191},  // 270 folds to -90
        {sin(10 * M_PI / 180), cos(10 * M_PI / 180), 350, 20},
        {sin(350 * M_PI / 180), cos(350 * M_PI / 180), 10, -20},
        {0, -100, 0, 180},
        {0, -100, 90, 90},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CRoadTipScan::GetIncludedAngle(c.dx, c.dy, c.heading), c.angle, 1e-4) << c.dx << "," << c.dy;
    // The point form takes the tip minus the point, without overflow at the ends of the range.
    EXPECT_NEAR(CRoadTipScan::GetIncludedAngle(kMax, kMax, kMin, kMin, 0), 44.999998747760955, 1e-9);
}

}  // namespace
