#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "GDIRaster.h"
#include "RasterPeer.h"

using rasterpeer::Canvas;

namespace {

struct Compare {
    int worst = 0;
    double mean = 0;  // over the pixels either side inked
};

Compare Against(const Canvas& cv, const std::vector<unsigned char>& ref) {
    Compare c;
    long sum = 0, n = 0;
    for (int y = 0; y < cv.h; ++y) {
        for (int x = 0; x < cv.w; ++x) {
            const int a = cv.Cover(x, y), b = ref[static_cast<size_t>(y) * cv.w + x];
            if ((a | b) == 0) continue;
            const int d = abs(a - b);
            if (d > c.worst) c.worst = d;
            sum += d;
            ++n;
        }
    }
    c.mean = n ? static_cast<double>(sum) / n : 0;
    return c;
}

std::string PolyLine(const std::vector<double>& xy) {
    std::string s = "poly";
    char buf[64];
    for (double v : xy) {
        snprintf(buf, sizeof buf, " %.6f", v);
        s += buf;
    }
    return s + "\n";
}

std::vector<_VPoint> Fixed(const std::vector<double>& xy) {
    std::vector<_VPoint> p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        p.push_back(_VPoint{static_cast<int>(lround(xy[i] * 256)), static_cast<int>(lround(xy[i + 1] * 256))});
    }
    return p;
}

// The filler's coverage is the exact area of the polygon inside each pixel at 1/256 pixel, as
// Cairo's is: white filled on black gives the coverage in every channel.
TEST(RasterFiller, CoverageMatchesCairo) {
    const double kPi = 3.14159265358979;
    std::vector<double> star, comb, circle;
    for (int i = 0; i < 10; ++i) {  // a star's outline, its inner points at 0.38 of the radius
        const double r = i % 2 ? 18 * 0.381966 : 18;
        star.push_back(24 + r * cos(-kPi / 2 + i * kPi / 5));
        star.push_back(22 + r * sin(-kPi / 2 + i * kPi / 5));
    }
    // 60 thin teeth across a 40-pixel row: far more cells on a row than two a column.
    comb = {2.3, 30.7};
    for (int i = 0; i < 60; ++i) {
        comb.push_back(2.3 + i * 0.6);
        comb.push_back(5.1 + (i % 3));
        comb.push_back(2.6 + i * 0.6);
        comb.push_back(30.2);
    }
    for (int i = 0; i < 40; ++i) {  // counter-clockwise
        circle.push_back(20 + 13.3 * cos(-i * 2 * kPi / 40));
        circle.push_back(20 + 13.3 * sin(-i * 2 * kPi / 40));
    }
    struct Case {
        const char* name;
        std::vector<double> xy;
    } cases[] = {
        {"triangle", {3.2, 2.7, 40.6, 9.4, 14.1, 37.9}},
        {"concave", {4.5, 4.5, 38.25, 6.0, 20.0, 18.75, 37.5, 36.0, 5.1, 33.3}},
        {"star", star},
        {"sliver", {1.1, 20.3, 42.7, 21.1, 42.7, 21.35}},
        {"beyond every side", {-30.0, 12.3, 20.4, -15.6, 70.2, 18.8, 25.5, 60.1}},
        {"beyond the left", {-12.0, 3.3, 22.0, 8.8, -5.0, 35.7}},
        {"beyond the right", {60.0, 2.2, 20.5, 20.5, 70.0, 39.0}},
        {"comb", comb},
        {"circle", circle},
    };
    for (const auto& c : cases) {
        const int W = 44, H = 40;
        Canvas cv(W, H);
        std::vector<_VPoint> pts = Fixed(c.xy);
        ASSERT_EQ(GDIFillPolygonSmoothAlpha(cv.dc, pts.data(), static_cast<int>(pts.size()), 0xFFFFFFFFu, 255), 1)
            << c.name;
        std::vector<unsigned char> ref;
        ASSERT_TRUE(rasterpeer::CairoCoverage(W, H, PolyLine(c.xy), &ref));
        const Compare r = Against(cv, ref);
        EXPECT_LE(r.worst, 4) << c.name;
        EXPECT_LE(r.mean, 1.5) << c.name;
    }
}

// Drawn as a self-crossing pentagram, the star fills its centre (winding 2) in full, and differs
// from its outline only in the pixels where two edges of one direction cross: there the cells add
// the doubly wound part twice.
TEST(RasterFiller, PentagramIsItsOutlineBarTheCrossingPixels) {
    const double kPi = 3.14159265358979;
    std::vector<double> pentagram, outline;
    std::vector<std::pair<double, double>> crossings;
    for (int i = 0; i < 5; ++i) {
        pentagram.push_back(24 + 18 * cos(-kPi / 2 + i * 4 * kPi / 5));
        pentagram.push_back(22 + 18 * sin(-kPi / 2 + i * 4 * kPi / 5));
    }
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 18 * 0.381966 : 18;
        outline.push_back(24 + r * cos(-kPi / 2 + i * kPi / 5));
        outline.push_back(22 + r * sin(-kPi / 2 + i * kPi / 5));
        if (i % 2) crossings.push_back({outline[outline.size() - 2], outline.back()});
    }
    Canvas a(48, 44), b(48, 44);
    std::vector<_VPoint> p = Fixed(pentagram), q = Fixed(outline);
    GDIFillPolygonSmoothAlpha(a.dc, p.data(), 5, 0xFFFFFFFFu, 255);
    GDIFillPolygonSmoothAlpha(b.dc, q.data(), 10, 0xFFFFFFFFu, 255);
    EXPECT_EQ(a.Cover(24, 22), 255);
    int differing = 0;
    for (int y = 0; y < 44; ++y) {
        for (int x = 0; x < 48; ++x) {
            if (abs(a.Cover(x, y) - b.Cover(x, y)) <= 2) continue;
            ++differing;
            bool nearCrossing = false;
            for (const auto& c : crossings) nearCrossing |= fabs(x + 0.5 - c.first) < 1.5 && fabs(y + 0.5 - c.second) < 1.5;
            EXPECT_TRUE(nearCrossing) << x << "," << y;
            EXPECT_GT(a.Cover(x, y), b.Cover(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(differing, 0);
}

TEST(RasterFiller, FullCoverageStoresTheColourAndAlphaBlends) {
    const std::vector<_VPoint> square = Fixed({2, 2, 8, 2, 8, 8, 2, 8});
    Canvas cv(10, 10, 0xFF204060u);
    std::vector<_VPoint> p = square;
    ASSERT_EQ(GDIFillPolygonSmoothAlpha(cv.dc, p.data(), 4, 0x80FF8040u, 255), 1);
    EXPECT_EQ(cv.At(2, 2), 0x80FF8040u);  // alpha byte included
    EXPECT_EQ(cv.At(7, 7), 0x80FF8040u);
    EXPECT_EQ(cv.At(1, 1), 0xFF204060u);
    EXPECT_EQ(cv.At(8, 8), 0xFF204060u);
    Canvas half(10, 10, 0xFF204060u);
    ASSERT_EQ(GDIFillPolygonSmoothAlpha(half.dc, p.data(), 4, 0xFFFF8040u, 128), 1);
    const uint32_t want = 0xFF000000u | (((128 * 0xFF + 127 * 0x20) >> 8) << 16) | (((128 * 0x80 + 127 * 0x40) >> 8) << 8) |
                          ((128 * 0x40 + 127 * 0x60) >> 8);
    EXPECT_EQ(half.At(5, 5), want);
}

TEST(RasterFiller, WindingAndOutside) {
    // Two overlapping squares of one direction fill as one area; of opposite directions cancel.
    const std::vector<_VPoint> same = Fixed({2, 2, 10, 2, 10, 10, 2, 10, 2, 2, 6, 6, 14, 6, 14, 14, 6, 14, 6, 6});
    const std::vector<_VPoint> opposite = Fixed({2, 2, 10, 2, 10, 10, 2, 10, 2, 2, 6, 6, 6, 14, 14, 14, 14, 6, 6, 6});
    Canvas a(16, 16), b(16, 16);
    std::vector<_VPoint> p = same;
    GDIFillPolygonSmoothAlpha(a.dc, p.data(), static_cast<int>(p.size()), 0xFFFFFFFFu, 255);
    p = opposite;
    GDIFillPolygonSmoothAlpha(b.dc, p.data(), static_cast<int>(p.size()), 0xFFFFFFFFu, 255);
    EXPECT_EQ(a.Cover(8, 8), 255);
    EXPECT_EQ(b.Cover(8, 8), 0);
    EXPECT_EQ(b.Cover(3, 3), 255);
    EXPECT_EQ(b.Cover(12, 12), 255);
    // A bounding box wholly outside: 0, nothing touched.
    Canvas c(8, 8);
    for (const auto& off : std::vector<std::vector<double>>{{-9, 1, -2, 1, -2, 6}, {1, 9, 6, 9, 3, 15}, {9, 1, 12, 1, 10, 5}}) {
        p = Fixed(off);
        EXPECT_EQ(GDIFillPolygonSmoothAlpha(c.dc, p.data(), 3, 0xFFFFFFFFu, 255), 0);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(c.At(x, y), 0xFF000000u);
}

// The outline of a two-point polyline: half-octagon caps, ten points.
TEST(RasterOutline, TwoPointsGiveTheTenPointOutline) {
    rasterpeer::EnsureGlobal();
    const int W = 40, H = 20;
    Canvas cv(W, H);
    _VPoint line[2] = {{8 * 256, 10 * 256}, {30 * 256, 10 * 256}};
    ASSERT_EQ(GDIPolylineAGGEx(cv.dc, line, 2, 8, 0xFFFFFFFFu, 255), 1);
    // Half-width 4: caps through (x +- 4, 10) and the 45-degree points at 181/256 of 4 pixels.
    const double d = (4 * 256 * 181 >> 8) / 256.0;
    const std::vector<double> outline = {30, 6, 30 + d, 10 - d, 34, 10, 30 + d, 10 + d, 30, 14,
                                         8, 14, 8 - d, 10 + d, 4, 10, 8 - d, 10 - d, 8, 6};
    std::vector<unsigned char> ref;
    ASSERT_TRUE(rasterpeer::CairoCoverage(W, H, PolyLine(outline), &ref));
    const Compare r = Against(cv, ref);
    EXPECT_LE(r.worst, 4);
    // All points equal: nothing drawn, success.
    Canvas empty(8, 8);
    _VPoint same[3] = {{3 * 256, 3 * 256}, {3 * 256, 3 * 256}, {3 * 256, 3 * 256}};
    EXPECT_EQ(GDIPolylineAGGEx(empty.dc, same, 3, 4, 0xFFFFFFFFu, 255), 1);
    _VPoint whole[2] = {{3, 3}, {3, 3}};
    EXPECT_EQ(GDIPolylineAGG(empty.dc, whole, 2, 255), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(empty.At(x, y), 0xFF000000u);
}

// Away from its ends and bends, a wide polyline covers what a stroke of the same width does.
TEST(RasterOutline, BodyMatchesCairoStroke) {
    const int W = 60, H = 50;
    Canvas cv(W, H);
    const std::vector<double> xy = {6, 8, 50, 20, 30, 44};
    std::vector<_VPoint> p = Fixed(xy);
    ASSERT_EQ(GDIPolylineAGGEx(cv.dc, p.data(), 3, 6, 0xFFFFFFFFu, 255), 1);
    std::vector<unsigned char> ref;
    ASSERT_TRUE(rasterpeer::CairoCoverage(W, H, "stroke 6 6 8 50 20 30 44\n", &ref));
    // Compare only pixels farther than 8 pixels from the three points (caps and the join differ
    // by design: half octagons and a bevel with a folded inner side here, butt and round there).
    int worst = 0, compared = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            bool nearPoint = false;
            for (size_t i = 0; i < xy.size(); i += 2) {
                if (hypot(x + 0.5 - xy[i], y + 0.5 - xy[i + 1]) < 8) nearPoint = true;
            }
            if (nearPoint) continue;
            worst = std::max(worst, abs(cv.Cover(x, y) - ref[static_cast<size_t>(y) * W + x]));
            compared += ref[static_cast<size_t>(y) * W + x] != 0;
        }
    }
    EXPECT_GT(compared, 200);
    EXPECT_LE(worst, 8);
}

TEST(RasterShapes, EllipsesMatchCairo) {
    struct Case { int l, t, r, b; } cases[] = {{4, 5, 40, 33}, {10, 3, 31, 40}, {-20, -10, 30, 25}, {6, 20, 30, 40}, {-680, -820, 720, 40}};
    for (const auto& c : cases) {
        const int W = 44, H = 44;
        Canvas cv(W, H);
        GDISetBrushColor(GDIGetCurrentBrush(cv.dc), 0xFFFFFFFFu);
        GDISetPenStyle(GDIGetCurrentPen(cv.dc), V_PS_NULL);
        ASSERT_EQ(GDIEllipse(cv.dc, c.l, c.t, c.r, c.b, 255), 1);
        const int rx = abs(c.r - c.l) / 2, ry = abs(c.b - c.t) / 2;
        const int cx = (c.l + c.r) >> 1, cy = (c.t + c.b) >> 1;
        char shape[128];
        snprintf(shape, sizeof shape, "ellipse %d %d %d %d\n", cx, cy, rx, ry);
        std::vector<unsigned char> ref;
        ASSERT_TRUE(rasterpeer::CairoCoverage(W, H, shape, &ref));
        const Compare r = Against(cv, ref);
        // rx + ry chords stand for the curve: their sagitta stays within about 1/8 pixel.
        EXPECT_LE(r.worst, 32) << c.l << "," << c.t;
        EXPECT_LE(r.mean, 4.0) << c.l << "," << c.t;
    }
}

TEST(RasterShapes, SmallestEllipseIsTheFourPointDiamond) {
    Canvas cv(8, 8);
    GDISetBrushColor(GDIGetCurrentBrush(cv.dc), 0xFFFFFFFFu);
    GDISetPenStyle(GDIGetCurrentPen(cv.dc), V_PS_NULL);
    ASSERT_EQ(GDIEllipse(cv.dc, 2, 2, 4, 4, 255), 1);
    std::vector<unsigned char> ref;
    ASSERT_TRUE(rasterpeer::CairoCoverage(8, 8, PolyLine({4, 3, 3, 2, 2, 3, 3, 4}), &ref));
    EXPECT_LE(Against(cv, ref).worst, 2);
    // Half of each of the four pixels around the centre: alpha 128, so 128 x 255 >> 8 of white.
    EXPECT_EQ(cv.Cover(2, 2), 127);
    EXPECT_EQ(GDIEllipse(cv.dc, 2, 2, 3, 9, 255), 0);
    EXPECT_EQ(GDIEllipse(cv.dc, 2, 2, 9, 3, 255), 0);
    EXPECT_EQ(GDIEllipse(nullptr, 0, 0, 9, 9, 255), 0);
}

TEST(RasterShapes, PolygonFillsAndOutlines) {
    Canvas cv(12, 12);
    GDISetBrushColor(GDIGetCurrentBrush(cv.dc), 0xFF0000FFu);
    GDISetPenColor(GDIGetCurrentPen(cv.dc), 0xFFFF0000u);
    _VPoint tri[3] = {{1, 1}, {10, 1}, {1, 10}};
    EXPECT_EQ(GDIPolygon(cv.dc, tri, 2, 255), 0);
    ASSERT_EQ(GDIPolygon(cv.dc, tri, 3, 255), 1);
    EXPECT_EQ(cv.At(3, 3), 0xFF0000FFu);  // inside: the brush
    EXPECT_EQ(cv.At(5, 1), 0xFFFF0000u);  // on the top edge: the pen's one-pixel line
    EXPECT_EQ(cv.At(1, 5), 0xFFFF0000u);
    // Hollow brush and null pen: nothing to draw.
    GDISetBrushStyle(GDIGetCurrentBrush(cv.dc), V_BS_HOLLOW);
    GDISetPenStyle(GDIGetCurrentPen(cv.dc), V_PS_NULL);
    EXPECT_EQ(GDIPolygon(cv.dc, tri, 3, 255), 0);
    // Hollow brush alone: the outline only.
    Canvas ol(12, 12);
    GDISetBrushStyle(GDIGetCurrentBrush(ol.dc), V_BS_HOLLOW);
    GDISetPenColor(GDIGetCurrentPen(ol.dc), 0xFFFFFFFFu);
    ASSERT_EQ(GDIPolygon(ol.dc, tri, 3, 255), 1);
    EXPECT_EQ(ol.At(3, 3), 0xFF000000u);
    EXPECT_EQ(ol.At(5, 1), 0xFFFFFFFFu);
}

TEST(RasterShapes, RoundRect) {
    Canvas cv(40, 30);
    EXPECT_EQ(GDIFillRoundRect(cv.dc, 2, 2, 30, 20, 0, 0xFFFFFFFFu, 255, 0, 1, 0, 255), 0);
    EXPECT_EQ(GDIFillRoundRect(nullptr, 2, 2, 30, 20, 3, 0xFFFFFFFFu, 255, 0, 1, 0, 255), 0);
    // Radius 1: four points, one a quarter, each pushed out by the straight half-extents
    // (13, 8) from its point on the unit circle around the centre (16, 11).
    ASSERT_EQ(GDIFillRoundRect(cv.dc, 2, 2, 30, 20, 1, 0xFFFFFFFFu, 255, 0, 1, 0, 255), 1);
    std::vector<unsigned char> ref;
    ASSERT_TRUE(rasterpeer::CairoCoverage(40, 30, PolyLine({30, 19, 3, 20, 2, 3, 29, 2}), &ref));
    EXPECT_LE(Against(cv, ref).worst, 4);
    Canvas big(40, 30);
    ASSERT_EQ(GDIFillRoundRect(big.dc, 4, 4, 36, 26, 6, 0xFFFFFFFFu, 255, 1, 2, 0xFF0000FFu, 255), 1);
    EXPECT_EQ(big.At(20, 15), 0xFFFFFFFFu);  // fill
    EXPECT_EQ(big.At(1, 1), 0xFF000000u);    // outside the corner
    EXPECT_EQ(big.At(20, 4) & 0xFF, 0xFFu);  // the border's blue on the top side
}

}  // namespace

namespace {

// Coordinates at the ends of the integer range draw what lies inside and nothing else.
TEST(RasterShapes, ExtremeCoordinates) {
    const int M = INT32_MAX, m = INT32_MIN;
    Canvas cv(16, 16);
    GDISetBrushColor(GDIGetCurrentBrush(cv.dc), 0xFFFFFFFFu);
    GDISetPenColor(GDIGetCurrentPen(cv.dc), 0xFFFFFFFFu);
    _VPoint huge[4] = {{m, m}, {M, m}, {M, M}, {m, M}};
    EXPECT_EQ(GDIFillPolygonSmoothAlpha(cv.dc, huge, 4, 0xFFFFFFFFu, 255), 1);
    EXPECT_EQ(cv.Cover(8, 8), 255);
    _VPoint whole[3] = {{m / 2, 3}, {M / 2, 5}, {3, M / 2}};
    EXPECT_EQ(GDIPolygon(cv.dc, whole, 3, 255), 1);
    GDISetPenWidth(GDIGetCurrentPen(cv.dc), 5);
    EXPECT_EQ(GDIPolyline(cv.dc, whole, 3, 255), 1);
    EXPECT_EQ(GDIPolylineAGGEx(cv.dc, huge, 4, 1000000, 0xFFFFFFFFu, 255), 1);
    EXPECT_EQ(GDIEllipse(cv.dc, m, m, M, M, 255), 1);
    EXPECT_EQ(GDIFillRoundRect(cv.dc, m, m, M, M, M, 0xFFFFFFFFu, 255, 1, 3, 0xFFFFFFFFu, 255), 1);
    GDISetPenWidth(GDIGetCurrentPen(cv.dc), 1);
    EXPECT_EQ(GDIDrawLine(cv.dc, m, m, M, M, 255), 1);
    EXPECT_EQ(GDIDrawLine(cv.dc, m, 3, M, 4, 255), 1);
    GDISetViewportOrg(cv.dc, M, M);
    EXPECT_EQ(GDIDrawLine(cv.dc, M, 0, 0, M, 255), 1);
    EXPECT_EQ(GDISetRectColor(cv.dc, m, m, M, M, 0xFF000000u), 1);
    EXPECT_EQ(cv.At(15, 15), 0xFF000000u);
}

}  // namespace
